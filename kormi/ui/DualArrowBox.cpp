/*
 * Keeps a number that two arrow buttons step up or down, passing each click from buttonClicked to
 * the listeners and then to paint.
 */
#include "kormi/ui/DualArrowBox.h"

#include "kormi/ui/uidef.h"

namespace kormi::ui
{
DualArrowBox::DualArrowBox() : m_background(Constants::Color::BACKGROUND_TEXT_EDITOR)
{
    addAndMakeVisible(m_decrement);
    addAndMakeVisible(m_increment);
    m_decrement.addListener(this);
    m_increment.addListener(this);
}

DualArrowBox::~DualArrowBox()
{
    m_increment.removeListener(this);
    m_decrement.removeListener(this);
}

void DualArrowBox::buttonClicked(juce::Button* b)
{
    m_value += b == &m_decrement ? -m_step : m_step;
    if (!m_muted)
    {
        // A copy: a listener may remove itself while being told.
        auto const listeners = m_listeners;
        // Each listener gets the value this click produced, even when an earlier one has corrected
        // m_value: the argument is a reference, here to a local copy.
        auto const value = m_value;
        for (auto* l : listeners)
            l->dualArrowBoxValueChanged(this, value);
    }
    // Comes after the listeners, so the text drawn includes their corrections.
    repaint();
}

void DualArrowBox::resized()
{
    // A height of 30 gives arrows of 20 x 20; below 10 the size stays at 0 instead of going
    // negative.
    int const s = std::max(0, getHeight() - 10);
    m_decrement.setBounds(5, 6, s, s);
    m_increment.setBounds(std::max(0, getWidth() - 10) - s / 2, 6, s, s);
}

void DualArrowBox::paint(juce::Graphics& g)
{
    g.fillAll(m_background);
    g.setColour(findColour(juce::TextEditor::outlineColourId));
    g.drawRect(getLocalBounds(), 1);
    g.setColour(findColour(juce::TextEditor::textColourId));
    g.setFont(m_fontHeight);
    g.drawText(m_formatter ? m_formatter(m_value) : juce::String(m_value), getLocalBounds(),
               juce::Justification::centred, true);
}
} // namespace kormi::ui
