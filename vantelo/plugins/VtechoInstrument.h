#pragma once

#include "kormi/audio/PluginInstanceDefaults.h"
#include "vantelo/audio/VInstrument.h"

namespace vantelo
{
/*  A silent instrument that hosts no plug-in ("VTVT", "vtecho"): a node that is to take
    MIDI without a sound generator of its own plays it. MIDI sent to it is kept, block by
    block, in a buffer offered through getMidiBufferBlock(); its output is silence.

    Threads: send() from any thread; processBlock(AudioBuffer&) on the thread that renders
    the node; the rest on the message thread. The block MIDI is written only by
    processBlock and read after it, on the rendering side.
*/
class VtechoInstrument : public kormi::audio::PluginInstanceDefaults<VInstrument>
{
public:
    static constexpr const char* formatName = "VTVT";
    static constexpr const char* instrumentName = "vtecho";

    VtechoInstrument();
    ~VtechoInstrument() override;

    const juce::String getName() const override { return instrumentName; }
    /** Stores rate and block size (and reserves the MIDI buffers); nothing else. */
    void prepareToPlay(double newSampleRate, int newBlockSize) override;
    /** Empties the block MIDI; rate and block size become 0. */
    void releaseResources() override;
    bool acceptsMidi() const override { return true; }
    const juce::String getProgramName(int) override { return "?"; }
    void addListener(juce::AudioProcessorListener*) override {}
    void removeListener(juce::AudioProcessorListener*) override {}
    /** "VTVT", uniqueId 0, name "vtecho"; other fields are left as they were. */
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    /*  Queues a copy at samplePosition; a channel message gets the MIDI output channel
        (the channel argument is not used). No held notes are recorded. Any thread.
    */
    void send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin) override;

    /*  Takes the events queued since the previous block into the block MIDI, then
        clears the node's buffer (unless already marked clear). No allocation once prepared.
    */
    void processBlock(juce::AudioBuffer<float>& buffer) override;
    using PluginInstanceDefaults::processBlock;

    /** The events of the last processed block; owned by the instrument. */
    juce::MidiBuffer* getMidiBufferBlock() override { return &m_blockMidi; }

private:
    juce::MidiBuffer m_blockMidi;
};
} // namespace vantelo
