#pragma once

#include "ombrix/ui/SamplingComponent.h"

#include "kormi/ui/SVGButton.h"
#include "kormi/ui/SpinSlider.h"

#include <array>

namespace ombrix::ui
{
/*  The strip under the waveform: root key, key range, velocity range, loop and sample
    bounds of the current sound in nine spin sliders, the loop mode and the group
    filter. A slider's change becomes a difference against the current sound, added to
    every selected sound (a key range's neighbours follow its edge). Message thread.
*/
class SamplingComponent::RegionControls : public juce::Component, public juce::Slider::Listener
{
public:
    enum Field
    {
        RootKey = 0,
        LowKey,
        HighKey,
        LowVelocity,
        HighVelocity,
        LoopStart,
        LoopEnd,
        SampleStart,
        SampleEnd,
        FIELDS
    };

    explicit RegionControls(SamplingComponent* owner);
    ~RegionControls() override;

    /** Ranges, values and the loop mode from the current sound. */
    void update();
    void sliderValueChanged(juce::Slider* slider) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Sets the loop mode of every selected sound from the box's id. */
    void loopModeChanged();
    /** The group filter's menu. */
    juce::PopupMenu groupMenu();

    juce::Slider& slider(int field) { return m_sliders[(size_t) field].m_slider; }

    SamplingComponent* m_owner;
    std::array<kormi::ui::SpinSlider, FIELDS> m_sliders;
    kormi::ui::SpinSlider::LaF m_lookAndFeel;
    juce::ComboBox m_loopMode { "Mode" };
    kormi::ui::SVGButton m_groupFilter;

    static constexpr int SLIDER_WIDTH = 90;
    static constexpr int GAP = 7;
    static constexpr int INSET = 3;
    static constexpr int FILTER_INSET = 7;
    static constexpr int FILTER_RIGHT = 14;
    static constexpr int START_RANGE = 4096;
    static constexpr int GROUP_ICON = 66;
    static constexpr int MENU_ITEM_HEIGHT = 22;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RegionControls)
};
} // namespace ombrix::ui
