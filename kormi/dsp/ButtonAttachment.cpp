/*
 * Keeps a button's toggle state and one parameter in step: parameter changes arrive through the
 * attachment's callback and set the button, clicks go back as whole gestures, and a flag raised on
 * the first path keeps it from feeding the second.
 */
#include "kormi/dsp/ButtonAttachment.h"

namespace kormi::dsp
{
ButtonAttachment::ButtonAttachment(juce::RangedAudioParameter& parameter, juce::Button& button)
    : m_button(button), m_attachment(
                            parameter, [this](float value) { setButton(value); }, nullptr)
{
    // The synchronous notification of the initial update already reaches buttonClicked, where
    // m_setting stops it from being written back to the parameter.
    m_button.addListener(this);
    m_attachment.sendInitialUpdate();
}

// parameterId must name a parameter of the tree, because the lookup result is dereferenced at
// once.
ButtonAttachment::ButtonAttachment(juce::AudioProcessorValueTreeState& tree, juce::String const& parameterId,
                                   juce::Button& button)
    : ButtonAttachment(*tree.getParameter(parameterId), button)
{
}

ButtonAttachment::~ButtonAttachment()
{
    m_button.removeListener(this);
}

void ButtonAttachment::setButton(float value)
{
    juce::ScopedValueSetter<bool> setting(m_setting, true);
    m_button.setToggleState(value >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked(juce::Button*)
{
    if (m_setting)
        return;
    bool const on = m_button.getToggleState();
    bool const inverts = m_button.getProperties().getWithDefault(behaviourProperty, true);
    m_attachment.setValueAsCompleteGesture(inverts ? (on ? 0.0f : 1.0f) : (on ? 1.0f : 0.0f));
}
} // namespace kormi::dsp
