#pragma once

#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/audio/VInstrument.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vantelo
{
/*  The instrument that plays one program (bank and preset) of a SoundFont. It hosts
    no plug-in: it owns one MIDI channel of a shared FluidSynth node for its file,
    queues its MIDI there and, each block, adds that channel's stereo pair from the
    node's render to the source's buffer. It keeps the channel's reverb and chorus
    and saves file, program and effects in a small chunked state ("SFLD").

    Threads: set, setStateInformation, the listener operations and destruction on the
    message thread; send (and releaseEvents) on any thread; processBlock on the audio
    thread that renders its source, after its node rendered (layer 0, or an earlier
    pass of layer 1 when bit 0 of the layer mask is clear).
*/
class SFInstrument : public VInstrument, public FluidSynth::Listener
{
public:
    static constexpr const char* kPluginName = "soundfont";
    static constexpr const char* kErrorName = "Soundfont Error";
    static constexpr int kUniqueId = 60610027;
    static constexpr int kDeprecatedUid = -1392718955;

    SFInstrument();
    ~SFInstrument() override;

    /*  Attaches to a node for file (null keeps the current node) and selects bank and
        program; -1 for either keeps what the channel plays. A node is shared by up to 16
        instruments on the same file (path compared ignoring case); a new one is attached
        at the end of the audio graph's root. Effects are not applied here.
    */
    void set(juce::File const* file, int bank, int program);
    /** The held-event record's entry (kept visible beside the attaching set above). */
    using kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>::set;

    /*  Parses a state ("SFLD", bare or wrapped as binary XML with an "IComponent" child).
        Out-parameters whose chunk is missing stay as they are. Reads nothing outside
        data: lengths, chunk sizes, records and the path offset are checked. A missing
        file is looked up by file name in the SoundFont list. True when the data was a
        readable state.
    */
    static bool readStateInformation(void const* data, int size, juce::File& file, sf::Program& program,
                                     sf::Reverb& reverb, sf::Chorus& chorus);

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    /*  The SoundFont editor is a view: the views install its maker here (message
        thread, before any window opens). Without one there is no editor.
    */
    static inline std::function<juce::AudioProcessorEditor*(SFInstrument&)> m_createEditor_S;
    juce::AudioProcessorEditor* createEditor() override { return m_createEditor_S ? m_createEditor_S(*this) : nullptr; }
    bool hasEditor() const override { return static_cast<bool>(m_createEditor_S); }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    // AudioPlugin and VInstrument
    /** Adds the channel's pair when the node rendered exactly one block since the last copy. */
    void processBlock(juce::AudioBuffer<float>& buffer) override;
    using VInstrument::processBlock;
    /** The channel argument is not used: channel messages go to the instrument's channel. */
    void send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin) override;
    /** True: the node moves a sounding note's voices to another pitch (FluidSynth::shiftMessage). */
    bool canShiftNotes() const noexcept override { return true; }
    void shiftNote(int from, int to, int samplePosition) noexcept override;
    /** Releases what is held on the instrument's channel of its node (the argument is not used). */
    void releaseEvents(int channel) override;
    void getChannelEventsState(
        kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>& out) const override;
    void setMidiOutputChannel(int) override {}
    bool asyncProcess() const override { return m_async.load(std::memory_order_relaxed); }

    // FluidSynth::Listener
    void onSountfontChanged(juce::File const& file, int channel, int bank, int program) override;
    void onEffectChanged(int channel, sf::Reverb const& reverb, void const* changedField) override;
    void onEffectChanged(int channel, sf::Chorus const& chorus, void const* changedField) override;
    void onPrepared(FluidSynth* synth) override;

    std::shared_ptr<FluidSynth> const& getSynth() const noexcept { return m_spSynth; }
    int getChannel() const noexcept { return m_channel.load(std::memory_order_relaxed); }

    /** Its channel in the node, from 1 (0 without a node). */
    std::atomic<int> m_channel { 0 };
    std::shared_ptr<FluidSynth> m_spSynth;
    juce::String m_path;
    sf::Program m_program;
    sf::Reverb m_reverb;
    sf::Chorus m_chorus;
    /** The node's block count at the last copy (audio thread). */
    uint64_t m_lastBlock = 0;
    std::atomic<bool> m_async { true };

private:
    /** Queues releases of what is held on the channel to the node (caller holds m_lock). */
    void releaseHeldLocked();
    /** Leaves the current node: releases held notes, stops listening, frees the channel. */
    void leaveNode();
    void notifySource();
};
} // namespace vantelo
