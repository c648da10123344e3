#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kormi::audio
{
/*  The answers a processor gives for what it does not have: no tail, no MIDI output,
    one unnamed program that nobody renames or changes. Plug-in processors and hosted
    stand-ins derive from it and override what they do have. Base is
    juce::AudioProcessor or one of its abstract subclasses (juce::AudioPluginInstance).
*/
template <class Base = juce::AudioProcessor>
class ProcessorDefaults : public Base
{
public:
    using Base::Base;

    double getTailLengthSeconds() const override { return 0.0; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
};
} // namespace kormi::audio
