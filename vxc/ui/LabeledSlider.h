#pragma once

#include "kormi/ui/TooltipSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vxc
{
/*  A titled knob: a centred title above a rotary knob (dragged either way, value text
    below, no mouse wheel) that shows its value in the application's tooltip window
    while dragged. The owner creates the attachment that binds the knob to a parameter
    and stores it here; it goes before the knob. Message thread only.
*/
class LabeledSlider : public juce::Component
{
public:
    /** parent is not used: the owner adds the labelled slider itself. */
    explicit LabeledSlider(juce::Component* parent = nullptr);
    ~LabeledSlider() override;

    void resized() override;

    kormi::ui::TooltipSlider m_slider;
    juce::Label m_label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> m_attachment;
};
} // namespace vxc
