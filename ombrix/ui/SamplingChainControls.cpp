/*
 * Keeps a small set of knobs in step with the chains of the selected sounds. rebuild() does the
 * main work: it retires the defaults of the last selection, copies the owner's hierarchy and
 * selection, fills in missing chain entities and creates knobs for the first usable sound, with
 * the other chains added as slaves. resized() then places the knobs purely by index, so it depends
 * on the order in which rebuild() added them. Changes in entities made here come back through
 * onParameterChanged(), which updates a knob or marks the samples map as modified.
 */
#include "ombrix/ui/SamplingChainControls.h"

#include "ombrix/Instrument.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/LayoutCursor.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
/** The envelope parameters without a knob: Delay, Release, R. Curve, Intensity. */
bool withoutKnob(unsigned id)
{
    // rebuild() uses this test to create knobs and resized() uses it to place them. Both must skip
    // the same ids, or the knobs land in the wrong cells.
    return id == Modulator::AHDSR::Delay || id == Modulator::AHDSR::Release || id == Modulator::AHDSR::ReleaseCurve
           || id == Modulator::AHDSR::Intensity;
}
} // namespace

SamplingComponent::ChainControls::ChainControls(SamplingComponent* owner) : m_owner(owner)
{
    // The envelope skin is declared after the AMP skin and so is destroyed before it, which keeps
    // this pointer valid for its whole life.
    m_envelopeSkin.m_pParent = &m_ampSkin;
}

SamplingComponent::ChainControls::~ChainControls()
{
    m_widgets.clear();
    // The multi-selection is stopped only while the first shown sound lives and its chain is still
    // the master; a sound or chain that has gone in the meantime is left alone.
    if (!m_shownSounds.empty())
        if (auto first = m_shownSounds.front().lock();
            first != nullptr && first->chain.get() == m_multiSelection.master)
            m_multiSelection.stopListening();
    leaveEntities();
}

void SamplingComponent::ChainControls::leaveEntities()
{
    // The list holds weak references, so an entity deleted along with its chain reads as null here
    // and is skipped.
    for (auto& e : m_listened)
        if (auto* entity = e.get())
            entity->removeListener(this);
    m_listened.clear();
}

// With last false, the result is the first AMP, the first Pitch and the first AHDSR on that same
// AMP that targets its gain. With last true, later finds overwrite earlier ones and the target is
// not checked. For a chain with AMP A carrying an envelope followed by a bare AMP B, last true
// returns B together with A's envelope, while last false returns A with its envelope. A null chain
// gives three null pointers.
SamplingComponent::ChainControls::Entities SamplingComponent::ChainControls::entitiesOf(Chain* chain, bool last)
{
    Entities found;
    if (chain == nullptr)
        return found;
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        if (p->getClass() == Processor::AMPClass && (last || found.amp == nullptr))
        {
            if (!last)
                found.amp = p;
            auto const* gain = p->floatParameter(Processor::AMP::Gain);
            for (int k = 0; k < p->numModulators(); ++k)
            {
                auto* m = p->modulator(k);
                if (m->getClass() != Modulator::AHDSRClass)
                    continue;
                if (last)
                {
                    found.envelope = m;
                }
                else if (found.envelope == nullptr && (gain == nullptr || m->target == gain))
                {
                    found.envelope = m;
                }
            }
            if (last)
                found.amp = p;
        }
        else if (p->getClass() == Processor::PitchClass && (last || found.pitch == nullptr))
        {
            found.pitch = p;
        }
    }
    return found;
}

// Step 1 needs m_hierarchy and m_shownSounds as the last call left them, because they name the
// chains to retire. Step 4 may overwrite them only after that.
void SamplingComponent::ChainControls::rebuild()
{
    // 1. The previous selection's untouched defaults go; a chain left with nothing
    //    audible goes with them.
    auto* previous = m_hierarchy.instrument.get();
    if (previous != nullptr)
        for (auto const& w : m_shownSounds)
        {
            auto sound = w.lock();
            if (sound == nullptr || sound->chain == nullptr)
                continue;
            auto* chain = sound->chain.get();
            if (chain->isGhost())
            {
                // The chain's own synth is preferred as the layer, with the remembered layer as
                // the fallback when it is not a Synth. The entities need no separate removal after
                // this, hence the continue.
                auto* layer = dynamic_cast<Synth*>(chain->synth);
                previous->destroySoundChain(layer != nullptr ? layer : m_hierarchy.layer, sound.get());
                continue;
            }
            // The envelope found this way sits on e.amp, so it is tested and removed before the
            // AMP that carries it can go.
            auto const e = entitiesOf(chain, false);
            if (e.envelope != nullptr && e.envelope->isGhost())
                previous->removeModulator(chain, e.envelope);
            if (e.amp != nullptr && e.amp->isGhost())
                previous->removeProcessor(chain, e.amp);
            if (e.pitch != nullptr && e.pitch->isGhost())
                previous->removeProcessor(chain, e.pitch);
        }

    // 2., 3.
    m_widgets.clear();
    if (!m_shownSounds.empty())
        if (auto first = m_shownSounds.front().lock(); first != nullptr && first->chain != nullptr)
            m_multiSelection.stopListening();
    m_multiSelection.master = nullptr;
    m_multiSelection.slaves.clear();
    // Entities gone with a retired chain drop out of the list by themselves.
    m_listened.erase(std::remove_if(m_listened.begin(), m_listened.end(), [](auto& e) { return e.get() == nullptr; }),
                     m_listened.end());

    // 4.
    m_hierarchy = m_owner->m_hierarchy;
    // This is a copy, so the next rebuild() can still find these sounds after the grid's selection
    // has changed.
    m_shownSounds = m_owner->m_samplesMapEditor.m_selectedSounds;
    auto* instrument = m_hierarchy.instrument.get();
    auto* layer = m_hierarchy.layer;

    // 5.
    bool first = true;
    for (auto const& w : m_shownSounds)
    {
        auto sound = w.lock();
        if (sound == nullptr || instrument == nullptr)
            continue;
        if (sound->chain == nullptr)
            instrument->createSoundChain(layer, sound.get());
        auto* chain = sound->chain.get();
        if (chain == nullptr)
            continue;
        // The flag falls only at the end of a pass that got a chain. Expired sounds and sounds
        // without a chain are passed over, and the next usable one becomes the master.
        if (first)
        {
            if (m_multiSelection.listening)
                m_multiSelection.stopListening();
            m_multiSelection.master = chain;
            m_multiSelection.slaves.clear();
        }
        else
        {
            m_multiSelection.add(chain);
        }
        // Asking for the last of each kind accepts an AHDSR on any AMP, so a new envelope is made
        // only when no AMP in the chain carries one.
        auto e = entitiesOf(chain, true);
        // Only entities created below are listened to. The weak reference stays in m_listened
        // across rebuilds until the entity dies or the panel is destroyed.
        auto listen = [this](Entity* entity) {
            entity->addListener(this);
            m_listened.emplace_back(entity);
        };
        if (e.amp == nullptr)
        {
            e.amp = new Processor::AMP();
            listen(e.amp);
            instrument->addProcessor(chain, e.amp);
        }
        if (e.pitch == nullptr)
        {
            e.pitch = new Processor::Pitch();
            listen(e.pitch);
            instrument->addProcessor(chain, e.pitch);
        }
        // This comes after the AMP step because the new envelope is built from e.amp and its gain
        // parameter, which exist by now in either case.
        if (e.envelope == nullptr)
        {
            e.envelope = new Modulator::AHDSR(e.amp, e.amp->floatParameter(Processor::AMP::Gain));
            listen(e.envelope);
            instrument->addModulator(chain, e.amp, e.envelope);
        }
        if (first)
        {
            // Each knob gets its own copy of the hierarchy, pointed at one float parameter.
            // Without a modulator the copy keeps the one from m_hierarchy, and an empty caption
            // leaves the widget's own text.
            auto add = [&](EntitySkin& skin, Processor* processor, Modulator* modulator, Entity* entity, unsigned id,
                           juce::String const& caption) {
                auto h = m_hierarchy;
                h.processor = processor;
                h.modulator = modulator != nullptr ? modulator : m_hierarchy.modulator;
                h.entity = entity;
                h.floatParameter = entity->floatParameter(id);
                h.intParameter = nullptr;
                auto* widget = m_widgets.add(new ParameterComponent(&skin, 0, h));
                if (caption.isNotEmpty())
                    widget->caption().setButtonText(caption);
                addAndMakeVisible(widget);
            };
            add(m_ampSkin, e.amp, nullptr, e.amp, Processor::AMP::Gain, "Vol");
            add(m_ampSkin, e.amp, nullptr, e.amp, Processor::AMP::Pan, {});
            add(m_pitchSkin, e.pitch, nullptr, e.pitch, Processor::Pitch::Cents, "Pitch");
            for (auto const& p : e.envelope->floatParameters())
                if (!withoutKnob(p.id))
                    add(m_envelopeSkin, e.amp, e.envelope, e.envelope, p.id, {});
        }
        first = false;
    }
    // New knobs have no bounds yet, and JUCE calls resized() by itself only when the panel's size
    // changes.
    resized();
}

// A parameter shown by a knob is passed to that knob and the method ends there. A parameter
// without one, such as Release or a value in another selected sound's chain, marks the map as
// modified unless it is embedded.
void SamplingComponent::ChainControls::onParameterChanged(Entity*, Entity::Parameter<float>* parameter)
{
    for (auto* widget : m_widgets)
        if (widget->parameter() == parameter)
        {
            widget->control().setValue(parameter->value, juce::sendNotificationAsync);
            return;
        }
    if (auto map = m_owner->m_samplesMapEditor.m_samplesMap.lock(); map != nullptr && !map->embedded)
        map->modified = true;
}

void SamplingComponent::ChainControls::paint(juce::Graphics& g)
{
    g.setColour(editorSkin().sampling_controls_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zsf::scaled(8.0f));
}

// The first row takes the three knobs for volume, pan and pitch, and the envelope fills the two
// rows below. If scaled() returns its input, knobs are 48 wide and 40 apart, and the rows start at
// y = 4, 56 and 108. In a panel too low for that, the row offsets are limited to the inner height.
void SamplingComponent::ChainControls::resized()
{
    if (m_shownSounds.empty() || m_widgets.isEmpty())
        return;
    auto const sound = m_shownSounds.front().lock();
    if (sound == nullptr || sound->chain == nullptr)
        return;
    auto const e = entitiesOf(sound->chain.get(), false);
    if (e.amp == nullptr)
        return;
    int const w = getWidth(), h = getHeight();
    int const s = zsf::scaled(KNOB);
    int const step = s - zsf::scaled(OVERLAP);
    int const z4 = zsf::scaled(EDGE);
    int widget = 0;
    auto place = [&](int x, int y) {
        if (widget < m_widgets.size())
            m_widgets[widget++]->setBounds(x, y, s, s);
    };
    LayoutCursor x { EDGE, std::max(0, w - 2 * EDGE) };
    for (int i = 0; i < 3; ++i)
    {
        place(x.position, EDGE);
        x.advance(step);
    }
    if (e.envelope == nullptr)
        return;
    int y = EDGE + std::min(std::max(0, h - 2 * EDGE), z4 + s);
    x = { EDGE, std::max(0, w - 2 * EDGE) };
    for (auto const& p : e.envelope->floatParameters())
    {
        if (withoutKnob(p.id))
            continue;
        place(x.position, y);
        // Sustain ends the second row. The envelope parameters listed after it start again at the
        // left edge, one row down.
        if (p.id == Modulator::AHDSR::Sustain)
        {
            x = { z4, std::max(0, w - 2 * z4) };
            y = z4 + std::min(std::max(0, h - 2 * z4), 2 * (z4 + s));
        }
        else
        {
            x.advance(step);
        }
    }
}
} // namespace ombrix::ui
