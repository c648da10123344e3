#include "support/audio/TestInstrument.h"

#include <cmath>

namespace testing_support
{
namespace
{} // namespace

// Up to one output gives a single mono bus; beyond that there is one stereo bus per full pair, so
// 5 outputs give two buses with 4 channels.
juce::AudioProcessor::BusesProperties TestProcessor::testBuses(int outputs)
{
    juce::AudioProcessor::BusesProperties buses;
    if (outputs <= 1)
        buses.addBus(false, "Output", juce::AudioChannelSet::mono(), true);
    else
        for (int pair = 0; pair < outputs / 2; ++pair)
            buses.addBus(false, "Output " + juce::String(pair + 1), juce::AudioChannelSet::stereo(), true);
    return buses;
}

namespace
{
// Events a test instrument keeps; beyond this it drops them rather than allocate.
constexpr size_t eventCapacity = 4096;
} // namespace

// The base is initialised before the members, so testBuses() reads options before they are moved
// from.
TestProcessor::TestProcessor(Options options)
    : PluginInstanceDefaults(testBuses(options.outputs)), m_options(std::move(options))
{
    m_events.reserve(eventCapacity);
}

TestProcessor::~TestProcessor()
{
    // Runs at the start of destruction, while the members are still alive; an empty function is
    // skipped.
    if (m_options.onDestroy)
        m_options.onDestroy();
}

void TestProcessor::prepareToPlay(double sampleRate, int)
{
    m_sampleRate = sampleRate;
    // A new prepare restarts the sine at phase zero, which makes the first block after it
    // repeatable.
    m_phase = 0.0;
    m_prepared = true;
    setLatencySamples(m_options.latency);
}

void TestProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    m_blocks.fetch_add(1);
    for (auto const metadata : midi)
        if (m_events.size() < m_events.capacity())
            m_events.push_back({ metadata.getMessage(), metadata.samplePosition });

    const int samples = buffer.getNumSamples();
    // Channels beyond the output buses are left as they came in; those within are overwritten, not
    // added to.
    const int channels = juce::jmin(buffer.getNumChannels(), getTotalNumOutputChannels());
    const float level = m_options.level;
    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer(c);
        switch (m_options.wave)
        {
            case Wave::dc: juce::FloatVectorOperations::fill(data, level, samples); break;
            case Wave::ramp:
                // The ramp starts over in each block and stops just short of the level: 4 samples
                // at level 1 are 0, 0.25, 0.5 and 0.75.
                for (int i = 0; i < samples; ++i)
                    data[i] = level * (float) i / (float) samples;
                break;
            case Wave::sine:
            {
                // Each channel starts from the same stored phase, so all carry the same sine.
                // m_phase must not move until the channel loop is done.
                double phase = m_phase;
                const double step = juce::MathConstants<double>::twoPi * 440.0 / m_sampleRate;
                for (int i = 0; i < samples; ++i, phase += step)
                    data[i] = level * (float) std::sin(phase);
                break;
            }
        }
    }
    // Moves the phase on once per block so the next one continues without a jump, and wraps it to
    // stay below a full turn: 64 samples at 48000 Hz add about 0.587 of a turn.
    if (m_options.wave == Wave::sine)
        m_phase = std::fmod(m_phase + juce::MathConstants<double>::twoPi * 440.0 / m_sampleRate * samples,
                            juce::MathConstants<double>::twoPi);

    // A cost that the optimiser cannot remove.
    volatile float sink = 0.0f;
    for (int i = 0; i < m_options.cost; ++i)
        sink = sink + 1.0f;
}

// The state is the raw bytes of the wave as an int, then the level as a float.
// setStateInformation() reads this same layout, so the two must change together.
void TestProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    destination.reset();
    const int wave = (int) m_options.wave;
    destination.append(&wave, sizeof(wave));
    destination.append(&m_options.level, sizeof(m_options.level));
}

void TestProcessor::setStateInformation(const void* data, int size)
{
    // Counts the call before the size check, so data too short to use still shows up as a write,
    // though wave and level stay unchanged.
    ++m_stateWrites;
    if (size < (int) (sizeof(int) + sizeof(float)))
        return;
    int wave = 0;
    std::memcpy(&wave, data, sizeof(wave));
    std::memcpy(&m_options.level, static_cast<const char*>(data) + sizeof(wave), sizeof(float));
    // Clamped before the cast, so a stored 7 becomes 2 and an unknown number cannot become a wave
    // outside that range.
    m_options.wave = (Wave) juce::jlimit(0, 2, wave);
}

void TestProcessor::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.pluginFormatName = formatName;
    d.name = m_options.name;
    d.descriptiveName = m_options.name;
    d.uniqueId = uniqueIdValue;
    d.deprecatedUid = uniqueIdValue;
    d.fileOrIdentifier = "test:" + m_options.name;
    d.isInstrument = true;
    d.numOutputChannels = getTotalNumOutputChannels();
}

TestInstrument makeTestInstrument(TestProcessor::Options options)
{
    auto processor = std::make_unique<TestProcessor>(std::move(options));
    // Taken before the move empties the unique_ptr. The pointer does not own the processor and may
    // be used only while the instrument keeps it alive.
    auto* raw = processor.get();
    return { std::make_shared<vantelo::VInstrument>(std::move(processor)), raw };
}

SpyProcessor::SpyProcessor(Options options)
    : PluginInstanceDefaults(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      m_options(std::move(options))
{
    m_midi.reserve(eventCapacity);
}

void SpyProcessor::prepareToPlay(double, int)
{
    setLatencySamples(m_options.latency);
}

void SpyProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    m_blocks.fetch_add(1);
    for (auto const metadata : midi)
        if (m_midi.size() < m_midi.capacity())
            m_midi.push_back(metadata.getMessage());
    // Notes the first sample of up to two channels before the gain is applied, so it shows what
    // arrived, not what is sent on. An empty block stores 0.
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
        m_lastInput[c].store(buffer.getNumSamples() > 0 ? buffer.getSample(c, 0) : 0.0f);
    // A gain of exactly 1 leaves the buffer untouched.
    if (m_options.gain != 1.0f)
        buffer.applyGain(m_options.gain);
}

// Gives back the bytes last passed to setStateInformation() unchanged, or an empty block when
// there are none.
void SpyProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    if (m_state.getSize() > 0)
        destination = m_state;
    else
        destination.reset();
}

void SpyProcessor::setStateInformation(const void* data, int size)
{
    ++m_stateWrites;
    // A negative size counts as 0 and leaves the stored state empty.
    m_state.replaceAll(data, (size_t) juce::jmax(0, size));
}

void SpyProcessor::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.pluginFormatName = "SPY";
    d.name = m_options.name;
    d.descriptiveName = m_options.name;
    // The id comes from the options, so spies with the same name can still be told apart.
    d.uniqueId = m_options.uniqueId;
    d.deprecatedUid = m_options.uniqueId;
    d.fileOrIdentifier = "spy:" + m_options.name;
}

SpyInsert makeSpyInsert(SpyProcessor::Options options)
{
    auto processor = std::make_unique<SpyProcessor>(std::move(options));
    auto* raw = processor.get();
    return { std::make_shared<vantelo::AudioPlugin>(std::move(processor)), raw };
}

// The format alone picks the class. A TestProcessor takes only the name, a SpyProcessor also the
// id; the remaining options keep their defaults, so a level or gain set on an earlier instance is
// not carried over. An unknown format gives null and is not counted as a load.
std::unique_ptr<juce::AudioPluginInstance> TestInstanceFactory::loadInstance(juce::String const& format, int,
                                                                             int uniqueId, juce::String const& name)
{
    if (format == TestProcessor::formatName)
    {
        ++m_loads;
        TestProcessor::Options options;
        options.name = name;
        return std::make_unique<TestProcessor>(options);
    }
    if (format == "SPY")
    {
        ++m_loads;
        SpyProcessor::Options options;
        options.name = name;
        options.uniqueId = uniqueId;
        return std::make_unique<SpyProcessor>(options);
    }
    return nullptr;
}
} // namespace testing_support
