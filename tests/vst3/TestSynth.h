#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  The test instrument the tests and benchmarks host as a real VST3 plug-in.
    Two stereo output buses, "Main" and "Aux" (no inputs). While a note is held, the
    main bus carries DC at the last note-on velocity / 127 on both channels and the aux
    bus carries 0.3 on its left and 0.4 on its right channel; otherwise silence. It has
    four named programs, and its state is an opaque block of bytes kept exactly as set.
*/
class TestSynth : public juce::AudioProcessor
{
public:
    TestSynth();

    const juce::String getName() const override { return "TestSynth"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 4; }
    int getCurrentProgram() override { return m_program; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;

private:
    void render(juce::AudioBuffer<float>& buffer, int start, int end) const;

    juce::MemoryBlock m_state;
    int m_program = 0;
    int m_held = 0;
    float m_level = 0.0f;
};
