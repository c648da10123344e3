#pragma once

#include "ombrix/ui/EntitySkin.h"
#include "ombrix/ui/ParameterComponent.h"
#include "ombrix/ui/SamplingComponent.h"

namespace ombrix::ui
{
/*  Volume, pan, fine tune and envelope of the selected sounds' own chains. Each
    selected sound gets a chain with an AMP, a Pitch and an envelope on the AMP's gain;
    the knobs edit the first sound's and a multi-selection repeats every edit on the
    others. When the selection moves on, defaults left untouched are removed again and
    a chain holding nothing audible is deleted, so sound chains exist only where the
    user changed something.

    On destruction the panel stops its multi-selection and leaves the entities it
    listens to that still exist. Message thread.
*/
class SamplingComponent::ChainControls : public juce::Component, public Entity::Listener
{
public:
    explicit ChainControls(SamplingComponent* owner);
    ~ChainControls() override;

    /** Retires the chains of the previous selection and prepares those of the
        current one (the instrument's listeners are held by the caller). */
    void rebuild();

    void onParameterChanged(Entity*, Entity::Parameter<int>*) override {}
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override;
    void onBypassChanged(Entity*, bool) override {}

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The chain's AMP, its envelope on the AMP's gain and its Pitch (first or last of
        each kind). */
    struct Entities
    {
        Processor* amp = nullptr;
        Modulator* envelope = nullptr;
        Processor* pitch = nullptr;
    };
    static Entities entitiesOf(Chain* chain, bool last);

    SamplingComponent* m_owner;
    Hierarchy m_hierarchy;
    std::vector<std::weak_ptr<Sound>> m_shownSounds;
    AMPSkin m_ampSkin;
    PitchSkin m_pitchSkin;
    AHDSRSkin m_envelopeSkin;
    juce::OwnedArray<ParameterComponent> m_widgets;
    Chain::MultiSelection m_multiSelection;
    /** The default entities made here, which this panel listens to. */
    std::vector<juce::WeakReference<Entity>> m_listened;

    static constexpr int KNOB = 48;
    static constexpr int OVERLAP = 8;
    static constexpr int EDGE = 4;

private:
    /** Leaves every entity it listens to that still exists (shown sounds' chains). */
    void leaveEntities();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainControls)
};
} // namespace ombrix::ui
