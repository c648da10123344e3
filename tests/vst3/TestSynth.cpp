/*
 * Renders each block in stretches between MIDI events, each with the note count and level left by
 * the events before it. Both carry over from block to block, so a held note keeps sounding. The
 * program index and state bytes are only stored and handed back; they do not affect the sound.
 */
#include "TestSynth.h"

namespace
{
const char* const programNames[] = { "Alpha", "Beta", "Gamma", "Delta" };
constexpr float auxLeft = 0.3f;
constexpr float auxRight = 0.4f;
} // namespace

TestSynth::TestSynth()
    : juce::AudioProcessor(BusesProperties()
                               .withOutput("Main", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Aux", juce::AudioChannelSet::stereo(), true))
{
}

bool TestSynth::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!layouts.inputBuses.isEmpty() && !layouts.getMainInputChannelSet().isDisabled())
        return false;
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    // Buses after the main one may be switched off, which leaves the buffer with fewer than four
    // channels.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        auto const& set = layouts.outputBuses.getReference(bus);
        if (set != juce::AudioChannelSet::stereo() && !set.isDisabled())
            return false;
    }
    return true;
}

void TestSynth::setCurrentProgram(int index)
{
    // An index out of range keeps the current program.
    if (index >= 0 && index < getNumPrograms())
        m_program = index;
}

const juce::String TestSynth::getProgramName(int index)
{
    return index >= 0 && index < getNumPrograms() ? juce::String(programNames[index]) : juce::String();
}

void TestSynth::getStateInformation(juce::MemoryBlock& destination)
{
    // Copying an empty block hands memcpy a null pointer.
    if (m_state.isEmpty())
        destination.reset();
    else
        destination = m_state;
}

void TestSynth::setStateInformation(const void* data, int size)
{
    // The size test comes before the cast, which would turn a negative size into a huge one.
    if (data == nullptr || size <= 0)
        m_state.reset();
    else
        m_state.replaceAll(data, (size_t) size);
}

void TestSynth::render(juce::AudioBuffer<float>& buffer, int start, int end) const
{
    // Two events at the same position give an empty stretch.
    if (end <= start || m_held == 0)
        return;
    const float levels[] = { m_level, m_level, auxLeft, auxRight };
    for (int channel = 0; channel < juce::jmin(4, buffer.getNumChannels()); ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel, start), levels[channel], end - start);
}

void TestSynth::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Needed because render writes nothing while no note is held.
    buffer.clear();
    int position = 0;
    for (auto const event : midi)
    {
        const auto message = event.getMessage();
        const int at = juce::jlimit(0, buffer.getNumSamples(), event.samplePosition);
        // With 64 samples, a note-on at 16 and its note-off at 48, samples 16 to 47 carry the
        // level and the rest stay silent.
        render(buffer, position, at);
        position = at;
        // JUCE reports a note-on of velocity 0 as a note-off, so it lowers the count.
        if (message.isNoteOn())
        {
            ++m_held;
            m_level = message.getVelocity() / 127.0f;
        }
        else if (message.isNoteOff() && m_held > 0)
        {
            // Notes are counted, not matched by number, and the level stays at the latest velocity
            // until the count reaches 0.
            --m_held;
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            m_held = 0;
        }
    }
    render(buffer, position, buffer.getNumSamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestSynth();
}
