#pragma once

#include "kormi/audio/PluginInstanceDefaults.h"

#include "vantelo/plugins/DefaultInstanceFactory.h"
#include "vantelo/audio/VInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support
{
/*  A tiny plug-in for tests and benchmarks: a generator (DC, ramp or sine at a level)
    that records the MIDI it receives with its sample offsets, and can be made to
    cost time per block, report latency, refuse MIDI or have one or four outputs.
    Its state is its wave and level, so state round trips can be checked.
    Plug-in format "TEST"; uniqueId 0x7E57.
*/
class TestProcessor : public kormi::audio::PluginInstanceDefaults<>
{
public:
    enum class Wave
    {
        dc,
        ramp, ///< 0, 1/n, 2/n ... over one block of n samples, times the level
        sine ///< 440 Hz at the prepared rate, times the level
    };

    struct Options
    {
        Wave wave = Wave::dc;
        float level = 1.0f;
        int outputs = 2;
        bool acceptsMidi = true;
        int latency = 0;
        /** Busy-loop iterations per block, to give the plug-in a cost. */
        int cost = 0;
        juce::String name = "Test Instrument";
        /** Called from the destructor, on the thread that destroys the plug-in. */
        std::function<void()> onDestroy = {};
    };

    struct Event
    {
        juce::MidiMessage message;
        int offset;
    };

    static constexpr int uniqueIdValue = 0x7E57;
    static constexpr const char* formatName = "TEST";

    explicit TestProcessor(Options options);
    ~TestProcessor() override;

    const juce::String getName() const override { return m_options.name; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override { m_prepared = false; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool acceptsMidi() const override { return m_options.acceptsMidi; }
    int getNumPrograms() override { return 4; }
    int getCurrentProgram() override { return m_program; }
    void setCurrentProgram(int index) override { m_program = index; }
    const juce::String getProgramName(int index) override { return "Program " + juce::String(index); }
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    /** Events received so far, in order (read when no render runs). */
    std::vector<Event> const& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    int blocksProcessed() const { return m_blocks.load(); }
    int stateWrites() const { return m_stateWrites; }
    Options const& options() const { return m_options; }
    void setLevel(float level) { m_options.level = level; }

    using PluginInstanceDefaults::processBlock;

private:
    static BusesProperties testBuses(int outputs);

    Options m_options;
    std::vector<Event> m_events;
    std::atomic<int> m_blocks { 0 };
    double m_phase = 0.0;
    double m_sampleRate = 48000.0;
    int m_program = 0;
    int m_stateWrites = 0;
    bool m_prepared = false;
};

/** A VInstrument over a new TestProcessor; processor() reaches the plug-in. */
struct TestInstrument
{
    std::shared_ptr<vantelo::VInstrument> instrument;
    TestProcessor* processor = nullptr;
};
TestInstrument makeTestInstrument(TestProcessor::Options options = {});

/*  A pass-through insert that counts its blocks, remembers the first sample of each
    channel it was given, records its MIDI and can scale, report latency or refuse MIDI.
*/
class SpyProcessor : public kormi::audio::PluginInstanceDefaults<>
{
public:
    struct Options
    {
        float gain = 1.0f;
        int latency = 0;
        bool acceptsMidi = true;
        juce::String name = "Spy";
        int uniqueId = 0x5B1;
    };

    explicit SpyProcessor(Options options);

    const juce::String getName() const override { return m_options.name; }
    void prepareToPlay(double, int) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool acceptsMidi() const override { return m_options.acceptsMidi; }
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    int blocks() const { return m_blocks.load(); }
    /** First sample of channels 0 and 1 in the latest block. */
    float lastInput(int channel) const { return m_lastInput[channel & 1].load(); }
    std::vector<juce::MidiMessage> const& midi() const { return m_midi; }
    int stateWrites() const { return m_stateWrites; }

    using PluginInstanceDefaults::processBlock;

private:
    Options m_options;
    std::atomic<int> m_blocks { 0 };
    std::atomic<float> m_lastInput[2] {};
    std::vector<juce::MidiMessage> m_midi;
    juce::MemoryBlock m_state;
    int m_stateWrites = 0;
};

struct SpyInsert
{
    std::shared_ptr<vantelo::AudioPlugin> plugin;
    SpyProcessor* processor = nullptr;
};
SpyInsert makeSpyInsert(SpyProcessor::Options options = {});

/*  Instance factory that loads TestProcessor for format "TEST" and SpyProcessor for
    format "SPY"; everything else becomes a placeholder as in the default factory.
    Installs itself for its lifetime.
*/
class TestInstanceFactory : public vantelo::DefaultInstanceFactory
{
public:
    TestInstanceFactory() { install(this); }
    ~TestInstanceFactory() override { install(nullptr); }

    int loads() const { return m_loads; }

protected:
    std::unique_ptr<juce::AudioPluginInstance> loadInstance(juce::String const& format, int uid, int uniqueId,
                                                            juce::String const& name) override;

private:
    int m_loads = 0;
};
} // namespace testing_support
