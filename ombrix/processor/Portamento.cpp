/*
 * Glides a voice's pitch between two notes and fades its level over the same time. A context
 * marked pending is turned into a glide by the next processPitchRatios call, which then moves the
 * pitch once per block. process applies the gain sample by sample, using the duration and gliding
 * flag which the pitch pass keeps, so the pitch pass has to come first in a block. Note offsets
 * come from a linked scale unless it is bypassed.
 */
#include "ombrix/processor/Portamento.h"

#include "ombrix/Modulator.h"
#include "ombrix/processor/Scale.h"

#include <cmath>

namespace ombrix
{
Processor::Portamento::Portamento()
{
    using P = Parameter<int>;
    addParameter<int>(TimeMode, "Time Mode", 1, 0, 0, 1, 1, P::Choice)
        .addParameter<int>(RefPt, "Ref Pt", 1, 0, 0, 3, 1, P::Choice)
        .addParameter<int>(PortamentoMode, "Portamento Mode", 1, 1, 0, 1, 1, P::Choice)
        .addParameter<int>(TriggerMode, "Trigger Mode", 1, 0, 0, 1, 1, P::Choice)
        .addParameter<int>(VelocityMode, "Velocity", 1, 1, 0, 1, 1, P::Choice)
        .addParameter<int>(Poly, "Poly", 1, 1, 0, 1, 1, P::Choice);
    using F = Parameter<float>;
    addParameter<float>(Time, "Time", F::GlideTime, 0.025f, 0.0f, 2.0f, 0.000000001f, 1)
        .addParameter<float>(URefPt, "URef Pt", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Curve, "Curve", F::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(StLimit, "St Limit", F::Semitones, 0.0f, 0.0f, 24.0f, 1.0f, 1);
}

void Processor::Portamento::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    timeValues.prepare(size);
    // The shortest glide is one block plus a millisecond, about 11.7 ms for 512 samples at 48 kHz.
    // The pitch moves once per block, so a glide spans more than one full block.
    minimumTime = size / rate + 0.001;
}

juce::String Processor::Portamento::intParameterToString(int, int parameterIndex, int value) const
{
    // The outer order follows the order in which the constructor adds the integer parameters:
    // index 3 with value 1 gives "Re-Pitch".
    static std::array<juce::StringArray, 6> const texts { juce::StringArray { "Absolute", "Relative" },
                                                          juce::StringArray { "Auto", "Smpl Start", "Loop Start",
                                                                              "User" },
                                                          juce::StringArray { "Mono", "Legato" },
                                                          juce::StringArray { "Re-Trigger", "Re-Pitch" },
                                                          juce::StringArray { "Vel Static", "Vel Dynamic" },
                                                          juce::StringArray { "Poly On", "Poly Off" } };
    if (parameterIndex < 0 || parameterIndex >= 6 || value < 0
        || value >= texts[static_cast<size_t>(parameterIndex)].size())
        return "?";
    return texts[static_cast<size_t>(parameterIndex)][value];
}

bool Processor::Portamento::canModulateParameter(int cls, int parameterId) const
{
    return parameterId == Time && (cls == 0 || cls == 1 || cls == 3);
}

Processor::Scale* Processor::Portamento::usableScale() const
{
    return scale != nullptr && !scale->isBypassed() ? scale : nullptr;
}

void Processor::Portamento::noteOn(Contexter* c, juce::MidiMessage const& m)
{
    // The plain pointer is tested instead of usableScale(), so a bypassed scale still receives the
    // notes.
    if (scale != nullptr)
        scale->noteOn(c, m);
}

// Works out start and end in octaves from a reference note, then the duration. A new voice refers
// to toNote, a continuing one to fromNote. From 60 to 67 without a scale, a new voice runs from
// -0.583 to 0 and a continuing one from 0 to 0.583.
void Processor::Portamento::setUpGlide(Contexter* c, Cxt& x, int n)
{
    auto* sc = usableScale();
    double s;
    float l;
    if (x.gliding)
    {
        // An interrupted glide hands its position and level to the next one. This must be read
        // before referenceNote changes below: reference 60 and position 0.25 give a start at note
        // 63.
        s = x.referenceNote + 12.0 * x.position;
        l = x.level;
    }
    else
    {
        s = static_cast<float>(x.fromNote) + (sc != nullptr ? sc->offsetFor(x.fromNote) : 0.0f);
        l = x.onNewVoice ? 0.0f : 1.0f;
    }
    x.level = l;
    x.startLevel = l;
    x.referenceNote = x.onNewVoice ? x.toNote : x.fromNote;
    x.startOctaves = (s - x.referenceNote) / 12.0;
    double const toOffset = sc != nullptr ? sc->offsetFor(x.toNote) : 0.0;
    double const e = x.onNewVoice ? toOffset : x.toNote + toOffset - x.fromNote;
    x.endOctaves = e / 12.0;

    double const interval = std::abs((x.endOctaves - x.startOctaves) * 12.0);
    if (interval < 0.000001)
    {
        x.gliding = false;
        x.position = static_cast<float>(x.endOctaves);
    }
    else
    {
        // In absolute mode Time is the length of the whole glide; in relative mode it is the time
        // per semitone, so 0.025 s over 7 semitones takes 0.175 s.
        double const distance = intValue(TimeMode) == 0 ? 1.0 : interval;
        timeValues.setSingle(1.0f);
        for (int i = 0; i < numModulators(); ++i)
        {
            auto* m = modulator(i);
            if (m->isBypassed() || m->target == nullptr || m->target->id != Time)
                continue;
            // The target note's velocity has to reach the modulator before nextValues asks for its
            // output. A positive second velocity takes precedence over the first.
            if (m->getClass() == Modulator::VelocityClass)
            {
                auto const& record = notes[static_cast<size_t>(juce::jlimit(0, 127, static_cast<int>(x.toNote)))];
                int v = (record.secondVelocity > 0 ? record.secondVelocity : record.velocity) & 0xff;
                v = std::min(v, 127);
                m->noteOn(c, juce::MidiMessage(0x90, 60, v));
            }
            m->nextValues(c, timeValues, n);
        }
        // Just the first modulated value is used, so the length is settled here and later
        // modulation does not stretch a running glide.
        double t = distance * floatValue(Time) * timeValues.at(0);
        if (t < minimumTime)
            t = minimumTime;
        x.duration = t * sampleRate;
        x.elapsed = 0.0;
        x.fadeElapsed = 0.0;
        x.position = static_cast<float>(x.startOctaves);
        // A glide runs only with a positive duration, because processPitchRatios divides by it.
        x.gliding = x.duration > 0.0;
        if (!x.gliding)
            x.position = static_cast<float>(x.endOctaves);
    }
    x.pending = false;
}

void Processor::Portamento::processPitchRatios(Contexter* c, FlexArray& ratios, int n)
{
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    auto multiply = [&ratios](double r) {
        juce::FloatVectorOperations::multiply(ratios.data(), static_cast<float>(r), static_cast<int>(ratios.size()));
    };
    if (!x->active)
    {
        if (auto* sc = usableScale())
        {
            // The scale's link back to this processor is cleared for the length of the call and
            // must be restored afterwards, as the scale outlives this block.
            auto* link = sc->portamento;
            sc->portamento = nullptr;
            sc->processPitchRatios(c, ratios, n);
            sc->portamento = link;
        }
        return;
    }
    if (x->pending)
        setUpGlide(c, *x, n);
    // A frozen voice repeats its last ratio and elapsed stands still, so the glide can resume
    // where it stopped.
    if (x->frozen)
    {
        multiply(static_cast<float>(x->lastRatio));
        return;
    }
    if (x->gliding)
    {
        double const k = floatValue(Curve);
        // Near a curve of 0 the exponential form approaches 0/0, so a straight line takes over. A
        // curve of 5 has covered about 0.076 of the way at half time; negative curves start fast
        // instead.
        double y = k > -0.01 && k < 0.01 ? x->elapsed / x->duration
                                         : (std::exp(x->elapsed * k / x->duration) - 1.0) / (std::exp(k) - 1.0);
        y = juce::jlimit(0.0, 1.0, y);
        // The whole block gets the ratio of its first sample, since elapsed advances afterwards;
        // the first block therefore sounds at the start pitch.
        double const r = std::pow(2.0, x->startOctaves + x->offsetOctaves + (x->endOctaves - x->startOctaves) * y);
        x->lastRatio = r;
        multiply(r);
        x->elapsed += n;
        x->position = static_cast<float>(
            x->startOctaves + (x->endOctaves - x->startOctaves) * juce::jlimit(0.0, 1.0, x->elapsed / x->duration));
        if (x->elapsed >= x->duration)
        {
            x->elapsed = x->duration;
            x->gliding = false;
        }
        return;
    }
    double r;
    // Once the glide is over, a new voice needs the scale offset alone, while a continuing one
    // keeps its distance from fromNote: 60 to 67 holds a ratio of about 1.498 without further
    // offsets.
    if (x->onNewVoice)
    {
        auto* sc = usableScale();
        r = sc != nullptr ? std::pow(2.0, sc->offsetFor(x->toNote) / 12.0) : 1.0;
    }
    else
    {
        r = std::pow(2.0, x->endOctaves + x->offsetOctaves);
    }
    x->lastRatio = r;
    multiply(r);
    x->position = 0.0f;
}

void Processor::Portamento::process(Contexter* c, juce::AudioBuffer<float>& buffer, int n)
{
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    if (x->frozen || (!x->fading && !x->gliding))
    {
        if (buffer.getNumChannels() > 0 && !buffer.hasBeenCleared())
            buffer.applyGain(x->level);
        return;
    }
    // The first block switches the fade on, and later blocks follow the glide. When the pitch pass
    // has just ended the glide, the flag drops here but the loop still renders this last block.
    x->fading = x->fading ? x->gliding : true;
    for (int i = 0; i < n; ++i)
    {
        double const y = x->duration <= 0.0 ? 1.0 : juce::jlimit(0.0, 1.0, x->fadeElapsed / x->duration);
        float const a = static_cast<float>(y) * 1.5707964f;
        // Rising levels follow a quarter sine and falling ones a quarter cosine. Halfway between 0
        // and 1 both give about 0.707, so the squares of two opposite fades add up to one.
        float const g = x->targetLevel > x->startLevel
                            ? x->startLevel + (x->targetLevel - x->startLevel) * std::sin(a)
                            : x->targetLevel + (x->startLevel - x->targetLevel) * std::cos(a);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.getWritePointer(ch)[i] *= g;
        x->level = g;
        if (x->fadeElapsed < x->duration)
            x->fadeElapsed += 1.0;
    }
    // Ends on the exact target, so the constant gain of later blocks carries no remainder of the
    // curve.
    if (!x->fading)
        x->level = x->targetLevel;
}
} // namespace ombrix
