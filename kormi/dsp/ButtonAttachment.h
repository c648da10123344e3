#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kormi::dsp
{
/*  Binds a button to a parameter, as the effect editors want it. The button's component
    property "krmi_behavior" (a boolean, true when absent) says how a click is written,
    as one complete gesture:
    - true: the inverse of the toggle state, for a button that does not toggle itself
      (the click flips the parameter, which then sets the button);
    - false: the toggle state the click gave the button, 1 for on and 0 for off.
    A change of the parameter, from anywhere, sets the toggle state (on from 0.5) with
    synchronous notification, so the button's other listeners hear every change; a
    click made while the attachment sets the state writes nothing. The current value is
    pushed into the button at construction. Message thread only; the parameter's changes
    from other threads reach the button through JUCE's ParameterAttachment.
*/
class ButtonAttachment : private juce::Button::Listener
{
public:
    static constexpr char const* behaviourProperty = "krmi_behavior";

    ButtonAttachment(juce::RangedAudioParameter& parameter, juce::Button& button);
    ButtonAttachment(juce::AudioProcessorValueTreeState& tree, juce::String const& parameterId, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void buttonClicked(juce::Button*) override;
    void setButton(float value);

    juce::Button& m_button;
    juce::ParameterAttachment m_attachment;
    bool m_setting = false;

    JUCE_DECLARE_NON_COPYABLE(ButtonAttachment)
};
} // namespace kormi::dsp
