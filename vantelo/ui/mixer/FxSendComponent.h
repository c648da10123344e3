#pragma once

#include "kormi/ui/Knob.h"
#include "vantelo/audio/AudioSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vantelo::ui
{
/*  The send levels of one source to the first four buses of a return container, one
    gain knob per bus under a link with the bus's name. A link opens the bus's effect
    editor when the bus holds exactly one post-instrument effect, else the bus's track
    pop-up. With fewer buses, only as many columns show.

    The panel listens to nothing itself: its host forwards the source's notifications
    and those of the buses. Message thread, except sourcePropertyChanged and reset,
    which from another thread only post their work (dropped when the panel has gone).
*/
class FxSendComponent : public juce::Component, public juce::Slider::Listener
{
public:
    static constexpr int BUSES = 4;
    static constexpr int KNOB_STYLE = 7;
    static constexpr int COLUMN_STEP = 54;
    static constexpr int COLUMN_WIDTH = 64;
    static constexpr int LINK_HEIGHT = 18;
    static constexpr int KNOB_TOP = 20;
    static constexpr float FONT_HEIGHT = 11.0f;

    FxSendComponent(AudioSource* source, AudioSource::Returns* returns);
    ~FxSendComponent() override;

    /** Binds the panel to a source and a container and refreshes links and knobs. */
    void reset(AudioSource* source, AudioSource::Returns* returns);
    /** Sets each knob from the source's send levels (0 for a bus without a send). */
    virtual void updateUI();
    /** The host's forwarding of the source's and the buses' notifications. */
    virtual void sourcePropertyChanged(AudioSource* source, void* what);

    void resized() override;
    void sliderValueChanged(juce::Slider* knob) override;

    /** Bus i of the container, or null. */
    AudioSource::Return* bus(int i) const;
    AudioSource* source() const noexcept { return m_pSource; }

    std::array<juce::HyperlinkButton, BUSES> m_links;
    std::array<std::unique_ptr<kormi::ui::KnobGain>, BUSES> m_knobs;

private:
    void refreshAll();
    void openBus(int i);

    AudioSource* m_pSource = nullptr;
    AudioSource::Returns* m_pReturns = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FxSendComponent)
};
} // namespace vantelo::ui
