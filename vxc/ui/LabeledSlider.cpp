/*
 * Sets a centred title over a rotary knob and shares the component's height between them on each
 * resize.
 */
#include "vxc/ui/LabeledSlider.h"

#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/zsf.h"

#include <algorithm>

namespace vxc
{
using kormi::ui::zsf;

LabeledSlider::LabeledSlider(juce::Component*)
    : m_slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    m_slider.setScrollWheelEnabled(false);
    m_slider.m_pTooltipWindow = kormi::ui::TooltipWindow::instance();
    m_slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::white.withAlpha(0.0f));
    addAndMakeVisible(m_slider);
    m_label.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_label);
}

LabeledSlider::~LabeledSlider()
{
    // The attachment refers to m_slider, so it is released here while the knob is still whole.
    m_attachment.reset();
}

void LabeledSlider::resized()
{
    m_label.setFont(juce::Font(zsf::scaled(13.0f)));
    int const t = (int) m_label.getFont().getHeight();
    int const margin = zsf::scaled(2);
    int const w = std::max(0, getWidth() - 2 * margin);
    int const h = std::max(0, getHeight() - 2 * margin);
    m_label.setBounds(margin, margin, w, std::max(0, t));
    // With a height of 100, a margin of 2 and a title 15 high, h is 96 and the knob gets 81
    // starting at y = 17. If h is less than t, the knob's height ends at 0 instead of going
    // negative.
    m_slider.setBounds(margin, margin + std::min(h, t), w, h - std::min(h, t));
}
} // namespace vxc
