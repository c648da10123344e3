#pragma once

#include "kormi/audio/ProcessorDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kormi::audio
{
/*  Do-nothing answers to every pure virtual of juce::AudioPluginInstance: no sound,
    no MIDI, no editor, one unnamed program (ProcessorDefaults), an empty state.
    Placeholders, stand-ins and test processors derive from it and override only what
    they do. Base is juce::AudioPluginInstance or one of its abstract subclasses.
*/
template <class Base = juce::AudioPluginInstance>
class PluginInstanceDefaults : public ProcessorDefaults<Base>
{
public:
    using ProcessorDefaults<Base>::ProcessorDefaults;

    const juce::String getName() const override { return {}; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using Base::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    void fillInPluginDescription(juce::PluginDescription&) const override {}
};
} // namespace kormi::audio
