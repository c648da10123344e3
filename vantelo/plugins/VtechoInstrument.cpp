/*
 * Collects MIDI and plays silence: send queues messages, and each processBlock call takes the
 * queued ones into m_blockMidi and clears the audio buffer. Preparing reserves the MIDI room
 * before blocks run; releasing empties that buffer and resets the stored rate and size to zero.
 */
#include "vantelo/plugins/VtechoInstrument.h"

namespace vantelo
{
namespace
{
// As much room as the wrapper reserves for its own queues.
constexpr int blockMidiReserveBytes = 8192;
} // namespace

VtechoInstrument::VtechoInstrument() : PluginInstanceDefaults<VInstrument>(nullptr) {}

VtechoInstrument::~VtechoInstrument() = default;

void VtechoInstrument::prepareToPlay(double newSampleRate, int newBlockSize)
{
    m_preparedSampleRate = newSampleRate;
    m_preparedBlockSize = newBlockSize;
    reserveMidi();
    m_blockMidi.ensureSize(blockMidiReserveBytes);
}

void VtechoInstrument::releaseResources()
{
    m_blockMidi.clear();
    m_preparedSampleRate = 0.0;
    m_preparedBlockSize = 0;
}

void VtechoInstrument::fillInPluginDescription(juce::PluginDescription& description) const
{
    description.pluginFormatName = formatName;
    description.uniqueId = 0;
    description.name = instrumentName;
    description.descriptiveName = instrumentName;
}

void VtechoInstrument::send(juce::MidiMessage const& message, int, int samplePosition, VInstrument*)
{
    juce::MidiMessage copy(message);
    const auto* raw = copy.getRawData();
    // Only status bytes 0x80 to 0xEF carry a channel, so system messages pass unchanged. The
    // instrument's output channel replaces the message's own, limited to 1 to 16: 0 becomes 1.
    if (copy.getRawDataSize() > 0 && raw[0] >= 0x80 && raw[0] < 0xF0)
        copy.setChannel(juce::jlimit(1, 16, getMidiOutputChannel()));
    queueMidi(copy, samplePosition);
}

void VtechoInstrument::processBlock(juce::AudioBuffer<float>& buffer)
{
    exchangePendingMidi(m_blockMidi);
    if (!buffer.hasBeenCleared())
        buffer.clear();
}
} // namespace vantelo
