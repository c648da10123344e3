/*
 * Turns a modulator, or the portamento, into a list of y values and hands it to the plot.
 * createHandler picks the handler for a modulator. The note, velocity, pressure, envelope and
 * oscillator handlers evaluate a clone, while the CC and attenuation ones compute a multiplier
 * from the live parameters and let the owner fold it in. In a clone-based handler the constructor
 * builds the copy and its contexts, onParameterChanged keeps the copy in step, and update()
 * reloads m_target, evaluates into m_values and plots. If cloning failed, update() leaves the plot
 * as it was.
 */
#include "ombrix/ui/dev/GraphPlotHandlers.h"

#include "ombrix/Instrument.h"
#include "ombrix/Settings.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Portamento.h"

#include <algorithm>
#include <vector>

namespace ombrix::ui::dev
{
namespace
{
/** The sample rate the one-value copies run at: low enough that the pressure smoothing
    has no ramp, so every point shows the pressure itself. */
constexpr double kSweepRate = 1.0;

/** Visits m's direct sub-modulators in list order, then m. */
template <typename F>
void visitCopy(Modulator* m, F&& f)
{
    // The order fixes the context indices: with two sub-modulators they get 0 and 1, and m gets 2.
    // Deeper levels are not visited.
    for (int i = 0; i < m->numModulators(); ++i)
        f(m->modulator(i));
    f(m);
}

/** With "ui::graph_real_yrange" set, the y axis spans the parameter's modulation range. */
void applyYRange(cmp::Plot& plot, Entity const* entity, Entity::Parameter<float> const* p)
{
    if (entity == nullptr || p == nullptr || (int) Settings::getValue(Settings::ui_graph_real_yrange) == 0)
        return;
    // The plain range is the starting point for modulatedRange, which works on lo and hi by
    // reference. Callers run this before plot(), so the limits are in place when the curve
    // arrives.
    float lo = p->minimum, hi = p->maximum;
    entity->modulatedRange(p, lo, hi);
    plot.updateYLim({ lo, hi });
    plot.setHomeYLim({ lo, hi });
    plot.setAutoScaleY(false);
}

juce::String truncated(float x)
{
    // The cast cuts toward zero: 63.9 reads "63".
    return juce::String((int) x);
}

juce::String twoDecimals(double v)
{
    return juce::String(v, 2);
}

juce::MidiMessage plotNoteOn()
{
    // The cast picks the overload with an integer velocity; a float would mean 0 to 1. Note 64
    // matches the key pressure sent by sendAftertouchToModulator.
    return juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100);
}
} // namespace

void sendAftertouchToModulator(Contexter* contexter, Modulator* modulator, int value)
{
    // The mask wraps rather than clamps: 127 stays 127, but 128 becomes 0.
    modulator->midiMessage(contexter, juce::MidiMessage::aftertouchChange(1, 64, value & 0x7F));
    modulator->midiMessage(contexter, juce::MidiMessage::channelPressureChange(1, value & 0x7F));
}

std::unique_ptr<GraphPlot::Handler> createHandler(Modulator* m)
{
    // The handlers dereference owner and target without checking them again, so a modulator
    // lacking either gets no handler.
    if (m == nullptr || m->owner == nullptr || m->target == nullptr)
        return nullptr;
    switch (m->getClass())
    {
        case Modulator::NoteNumberClass: return std::make_unique<GraphPlot::NoteNumberHandler>(m);
        case Modulator::VelocityClass: return std::make_unique<GraphPlot::VelocityHandler>(m);
        case Modulator::AftertouchClass: return std::make_unique<GraphPlot::AftertouchHandler>(m);
        case Modulator::CCClass: return std::make_unique<GraphPlot::CCHandler>(m);
        case Modulator::AttenuationClass: return std::make_unique<GraphPlot::AttenuationHandler>(m);
        case Modulator::OscillatorClass: return std::make_unique<GraphPlot::OscillatorHandler>(m);
        case Modulator::AHDSRClass: return std::make_unique<GraphPlot::AHDSRHandler>(m);
        default: return nullptr;
    }
}

//==============================================================================
Context* GraphPlot::Handler::context(int index)
{
    if (m_contexts.size() == 1)
        return m_contexts.getFirst();
    // A negative index turns into a huge unsigned number, so one comparison rejects both ends.
    // With no contexts the answer is null.
    return (unsigned) index < (unsigned) m_contexts.size() ? m_contexts[index] : nullptr;
}

GraphPlot::Handler::~Handler()
{
    // Runs after the derived destructor, so the copy is already gone when its contexts are
    // deleted, last one first.
    for (int i = m_contexts.size(); --i >= 0;)
        m_contexts.remove(i);
}

//==============================================================================
ClonedModulatorHandler::ClonedModulatorHandler(Modulator* modulator) : Handler(modulator)
{
    m_clone.reset(Instrument::clone(modulator));
    if (m_clone == nullptr)
        return;
    // The counter and the array grow together, so a modulator's index is also the position of its
    // context, which context(m_clone->index) relies on.
    int counter = 0;
    visitCopy(m_clone.get(), [&](Modulator* x) {
        x->index = counter++;
        m_contexts.add(x->createContext());
    });
    // The copy folds into the live parameter's entity but belongs to nothing: the
    // entity does not list it, so nothing renders it.
    m_clone->owner = modulator->owner;
    // The copy targets a member of this handler and not the live parameter, so the handler has to
    // stay in place for as long as the copy exists.
    m_target = *modulator->target;
    m_clone->target = &m_target;
}

ClonedModulatorHandler::~ClonedModulatorHandler()
{
    // The copy points at m_target, which is declared later and would be destroyed first. Resetting
    // here ends the copy while its target and contexts still exist.
    m_clone.reset();
}

FlexArray& ClonedModulatorHandler::targetValues(int capacity)
{
    // Starts again from the live parameter, so a new value or range is picked up and nothing is
    // left from the previous evaluation. The result is the member array itself: read it before the
    // next call.
    m_target = *target();
    m_target.refreshModulationCache();
    m_values.prepare(capacity);
    m_values.setSingle(m_target.value);
    m_values.sampleCount = 1;
    return m_values;
}

Modulator* ClonedModulatorHandler::counterpart(Entity const* entity) const
{
    if (m_clone == nullptr || entity == nullptr)
        return nullptr;
    if (entity == live())
        return m_clone.get();
    // Sub-modulators are paired by list position, which holds as long as the live list keeps the
    // order it had when cloned. The owner matches nothing and gives null.
    for (int i = 0; i < live()->numModulators() && i < m_clone->numModulators(); ++i)
        if (live()->modulator(i) == entity)
            return m_clone->modulator(i);
    return nullptr;
}

void ClonedModulatorHandler::onParameterChanged(Entity* entity, Entity::Parameter<int>* p)
{
    auto* x = counterpart(entity);
    if (x == nullptr || p == nullptr)
        return;
    // The parameter is found by id in the copy, since p belongs to the live modulator.
    if (auto* q = x->intParameter(p->id))
    {
        q->value = p->value;
        x->announce(q);
    }
}

void ClonedModulatorHandler::onParameterChanged(Entity* entity, Entity::Parameter<float>* p)
{
    auto* x = counterpart(entity);
    if (x == nullptr || p == nullptr)
        return;
    auto* q = x->floatParameter(p->id);
    if (q == nullptr)
        return;
    if (q->value != p->value)
    {
        q->value = p->value;
        x->announce(q);
    }
    // Called even when the values were equal. The oscillator needs this: if its copy holds a
    // mapped 10 and the live frequency becomes 10, nothing is written above, yet the mapping must
    // still run.
    copied(x, q);
}

//==============================================================================
InputSweepHandler::InputSweepHandler(Modulator* modulator) : ClonedModulatorHandler(modulator)
{
    // Prepared once for one-sample blocks; every later update() reuses this.
    if (m_clone != nullptr)
        m_clone->prepareToPlay(kSweepRate, 1);
}

void InputSweepHandler::update(cmp::Plot& plot)
{
    if (m_clone == nullptr)
        return;
    std::vector<float> ys;
    ys.reserve(128);
    for (int i = 0; i < 128; ++i)
    {
        // The input goes in first, then the base value is reloaded, because nextValues folds into
        // the array in place and the previous result would otherwise carry over. The point's
        // position equals the input, so x = 60 is note or value 60.
        setInput(i);
        auto& values = targetValues(1);
        {
            Processor::AMP::LinearGainScope linear;
            m_clone->nextValues(this, values, 1);
        }
        ys.push_back(values.at(0));
    }
    applyYRange(plot, parentEntity(), target());
    plot.plot({ ys });
}

juce::String InputSweepHandler::xValueToString(float x) const
{
    return truncated(x);
}

void GraphPlot::NoteNumberHandler::setInput(int i)
{
    if (auto* c = static_cast<Modulator::NoteNumber::Cxt*>(cloneContext()))
        c->note = (float) i;
}

void GraphPlot::VelocityHandler::setInput(int i)
{
    if (auto* c = static_cast<Modulator::Velocity::Cxt*>(cloneContext()))
    {
        c->velocity = (float) i;
        // Drops what was cached for the previous velocity, so the new one is evaluated.
        c->hasCached = false;
    }
}

void GraphPlot::AftertouchHandler::setInput(int i)
{
    if (auto* c = static_cast<Modulator::Aftertouch::Cxt*>(cloneContext()))
    {
        // The context has to hold the note that the key pressure message names. Clearing the
        // smoother makes this pressure start afresh instead of gliding from the one before.
        c->note = 64;
        c->hasSmoother = false;
    }
    sendAftertouchToModulator(this, m_clone.get(), i);
}

//==============================================================================
MultiplierCurveHandler::MultiplierCurveHandler(Modulator* modulator, int points, int cls, unsigned curveId,
                                               unsigned intensityId)
    : Handler(modulator), m_points(points), m_class(cls), m_curveId(curveId), m_intensityId(intensityId)
{
    // One value is enough, since update() folds one point at a time.
    m_values.prepare(1);
    m_multipliers.prepare(1);
}

void MultiplierCurveHandler::update(cmp::Plot& plot)
{
    auto* m = static_cast<Modulator*>(m_entity);
    auto const* p = m->target;
    auto const* e = m->owner;
    std::vector<float> ys;
    if (m_class == Modulator::CCClass)
        ys.reserve((size_t) m_points);
    float const intensity = m->floatValue(m_intensityId);
    float const k = m->floatValue(m_curveId);
    // Both ends stay at 1, a neutral multiplier, unless the owner sets them for this parameter and
    // intensity.
    float start = 1.0f, end = 1.0f;
    e->ADSRRanges(p, intensity, &start, nullptr, nullptr, nullptr, &end);
    for (int i = 0; i < m_points; ++i)
    {
        // Runs from 0 to exactly 1, so at least two points are required. With 1001 points, i = 500
        // gives 0.5.
        double const t = (double) i / (double) (m_points - 1);
        m_values.setSingle(p->value);
        // With start 1, end 0.5 and a curve value of 0.5 the multiplier is 0.75. The base value is
        // set again for each point because the fold overwrites it.
        m_multipliers.setSingle((float) (start + curve(t, k) * (end - start)));
        {
            Processor::AMP::LinearGainScope linear;
            e->adaptToMultipliers(m_class, p, intensity, m_multipliers, m_values);
        }
        ys.push_back(m_values.at(0));
    }
    applyYRange(plot, e, p);
    plot.plot({ ys });
}

GraphPlot::CCHandler::CCHandler(Modulator* modulator)
    : MultiplierCurveHandler(modulator, 128, Modulator::CCClass, Modulator::CC::Curve, Modulator::CC::Intensity)
{
}

juce::String GraphPlot::CCHandler::xValueToString(float x) const
{
    return truncated(x);
}

// 1001 points put the last one at x = 1000, which is why the label divides by 1000.
GraphPlot::AttenuationHandler::AttenuationHandler(Modulator* modulator)
    : MultiplierCurveHandler(modulator, 1001, Modulator::AttenuationClass, Modulator::Attenuation::Curve,
                             Modulator::Attenuation::Intensity)
{
}

juce::String GraphPlot::AttenuationHandler::xValueToString(float x) const
{
    // Reads the live Time, so labels follow its changes: with Time at 4, x = 250 reads "1.00".
    return twoDecimals((double) x * m_entity->floatValue(Modulator::Attenuation::Time) / 1000.0);
}

//==============================================================================
GraphPlot::AHDSRHandler::AHDSRHandler(Modulator* modulator) : ClonedModulatorHandler(modulator) {}

void GraphPlot::AHDSRHandler::update(cmp::Plot& plot)
{
    if (m_clone == nullptr)
        return;
    constexpr int block = (int) RATE;
    std::vector<float> ys;
    ys.reserve(9600);
    auto const noteOn = plotNoteOn();
    // The sub-modulators are started along with the copy, before the first block, so that they
    // contribute from the first sample.
    visitCopy(m_clone.get(), [&](Modulator* x) {
        x->prepareToPlay(RATE, block);
        x->noteOn(this, noteOn);
        sendAftertouchToModulator(this, x, 64);
    });
    int sustainCountdown = 2;
    for (int i = 0; i < MAX_BLOCKS; ++i)
    {
        // The stage is tested before a block is rendered, so a bypassed copy yields no points and
        // the old curve stays.
        auto* c = static_cast<Modulator::AHDSR::Cxt*>(context(m_clone->index));
        if (c == nullptr || c->stage == Modulator::AHDSR::Idle || m_clone->isBypassed())
            break;
        auto& values = targetValues(block);
        m_clone->nextValues(this, values, block);
        for (size_t k = 0; k < (size_t) block; ++k)
            ys.push_back(values.at(k));
        // If blocks 1 and 2 both end in sustain, the note-off comes after 960 samples, so the
        // release begins at "2.00". The countdown then goes below zero, so the note-off is sent
        // once.
        if (c->stage == Modulator::AHDSR::SustainStage && --sustainCountdown == 0)
            m_clone->noteOff(this);
    }
    if (ys.empty())
        return;
    applyYRange(plot, parentEntity(), target());
    plot.plot({ ys });
}

juce::String GraphPlot::AHDSRHandler::xValueToString(float x) const
{
    return twoDecimals((double) x / RATE);
}

//==============================================================================
GraphPlot::OscillatorHandler::OscillatorHandler(Modulator* modulator) : ClonedModulatorHandler(modulator)
{
    if (m_clone == nullptr)
        return;
    // The fresh copy still holds the live frequency, which has to be mapped here because no change
    // callback has arrived yet.
    auto const* f = m_clone->floatParameter(Modulator::Oscillator::Frequency);
    mapFrequency(f->value, f->minimum, f->maximum);
}

void GraphPlot::OscillatorHandler::mapFrequency(float v, float min, float max)
{
    auto* f = m_clone->floatParameter(Modulator::Oscillator::Frequency);
    // A value of 5 over 0 to 20 gives 1.5 + 18.5 * 0.25 = 6.125. An empty range gives 1.5 and
    // avoids the division by zero.
    float const mapped = max > min ? 1.5f + 18.5f * (v - min) / (max - min) : 1.5f;
    if (mapped != f->value)
    {
        f->value = mapped;
        m_clone->announce(f);
    }
}

void GraphPlot::OscillatorHandler::copied(Modulator* m, Entity::Parameter<float>* p)
{
    // The live frequency reaches the copy mapped (the raw value it was given is replaced).
    if (m == m_clone.get() && p->id == Modulator::Oscillator::Frequency)
    {
        // The qualified call is needed because the variable being declared hides the method of the
        // same name.
        auto const* live = ClonedModulatorHandler::live()->floatParameter(Modulator::Oscillator::Frequency);
        mapFrequency(live->value, live->minimum, live->maximum);
    }
}

void GraphPlot::OscillatorHandler::update(cmp::Plot& plot)
{
    if (m_clone == nullptr)
        return;
    constexpr int count = (int) RATE;
    std::vector<float> ys;
    ys.reserve((size_t) count);
    m_clone->prepareToPlay(RATE, count);
    auto const noteOn = plotNoteOn();
    visitCopy(m_clone.get(), [&](Modulator* x) {
        x->noteOn(this, noteOn);
        sendAftertouchToModulator(this, x, 64);
    });
    auto& values = targetValues(count);
    m_clone->nextValues(this, values, count);
    float lo = 1.0f, hi = 0.0f;
    for (size_t k = 0; k < (size_t) count; ++k)
    {
        float const v = values.at(k);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ys.push_back(v);
    }
    // Samples that all sit at 0.5 leave both bounds at 0.5, and samples that are all NaN leave
    // them at 1 and 0. Either way the plot keeps its previous curve.
    if (!(lo < hi))
        return;
    applyYRange(plot, parentEntity(), target());
    plot.plot({ ys });
}

juce::String GraphPlot::OscillatorHandler::xValueToString(float x) const
{
    return twoDecimals((double) x / RATE);
}

//==============================================================================
void GraphPlot::PortamentoHandler::update(cmp::Plot& plot)
{
    auto const* curveParameter = m_entity->floatParameter(Processor::Portamento::Curve);
    float const k = curveParameter != nullptr ? curveParameter->value : 0.0f;
    std::vector<float> ys;
    ys.reserve(128);
    // The input i / 127 covers 0 to 1 including both ends, and the clamp keeps the shape inside
    // the fixed y range set below.
    for (int i = 0; i < 128; ++i)
        ys.push_back((float) juce::jlimit(0.0, 1.0, curve((double) i / 127.0, k)));
    plot.updateYLim({ 0.0f, 1.0f });
    plot.setHomeYLim({ 0.0f, 1.0f });
    plot.setAutoScaleY(false);
    plot.plot({ ys });
}

juce::String GraphPlot::PortamentoHandler::xValueToString(float x) const
{
    return truncated(x);
}
} // namespace ombrix::ui::dev
