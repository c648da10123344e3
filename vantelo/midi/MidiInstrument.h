#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/audio/VInstrument.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantelo
{
/*  The instrument of an external MIDI device (plug-in format "VTMI"): it makes no
    sound and passes every message its source sends, on its own MIDI output channel,
    to one open output of the MIDI engine or to all of them. Before a note it brings
    the device's bank and program up to date, and it keeps the device's volume and pan
    in step with the source's gross gain and pan.

    Device binding: an empty identifier means every open output; an identifier whose
    output is open binds that output; one whose output is not open drops everything
    until the engine reports it opened.

    Threads
    - send(): the audio thread (style playback) and MIDI input threads. It reads the
      device handle atomically and reaches the output only through the engine, which
      checks under its own lock that the output is still open, so a handle rebound or
      closed meanwhile is never dereferenced.
    - sourcePropertyChanged(): whichever thread changes the gain or pan.
    - Everything else: the message thread. The engine's open and close reports come
      from where the engine opens and closes outputs.
    The editor (MidiInstrument::Editor, with the views: vantelo/ui/mixer) chooses the
    device, the channel and the bank and program; the window it opens in is closed
    whenever an output opens or closes.
*/
class MidiInstrument : public VInstrument,
                       public AudioSource::Listener,
                       public MidiEngine::Listener,
                       private juce::AsyncUpdater
{
public:
    class Editor;

    static constexpr char const* FORMAT_NAME = "VTMI";
    /** Selection kinds: a bank selection shown as numbers, a General MIDI program, and
        the kind of older states converted on reading. */
    static constexpr int KIND_BANK = 0;
    static constexpr int KIND_GM = 1;
    static constexpr int KIND_LEGACY = 2;

    /** The stored state: 536 bytes, little-endian 32-bit integers, two 256-byte texts. */
    static constexpr int STATE_SIZE = 536;
    static constexpr int STATE_VERSION = 3;
    static constexpr int NAME_FIELD_SIZE = 256;
    static constexpr int NAME_MAX_BYTES = 254;

    /** Option 37 (lib::midi_engine_pg_opt): 0 sends bank and program when they changed,
        1 before every note, 2 never. */
    static constexpr int PROGRAM_OPTION_ID = 37;

    /** No device (every output), bank 0/0, program 0, channel 1, kind General MIDI. */
    MidiInstrument();
    ~MidiInstrument() override;

    // ---- Plug-in instance ------------------------------------------------------------

    /** "msb:lsb:program" for a bank selection; else "Percussion" on channel 10, else the
        program's General MIDI name (empty from 128 on). */
    const juce::String getName() const override;
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    /** Makes the instrument's editor: set by the views at start-up
        (MidiInstrument::Editor::install). Message thread. */
    static inline std::function<juce::AudioProcessorEditor*(MidiInstrument&)> m_createEditor_S;
    /** A new MidiInstrument::Editor from the views; null before they set the factory.
        Message thread. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "?"; }
    void changeProgramName(int, const juce::String&) override {}
    /** Appends the 536-byte state record (version 3). */
    void getStateInformation(juce::MemoryBlock& destData) override;
    /*  Reads a state record; fewer than 536 bytes are ignored. Versions 1 and 2 are
        converted; a text field without a zero byte ends at the field's end; bytes that
        are not UTF-8 read as U+FFFD. The channel is applied with logging silenced;
        one outside 0 to 16 keeps the current channel.
    */
    void setStateInformation(const void* data, int sizeInBytes) override;
    /** Name "midi", descriptive name the display name, format "VTMI", id 0, file "None". */
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    /** Silence: clears the buffer. */
    void processBlock(juce::AudioBuffer<float>& out) override { out.clear(); }
    using VInstrument::processBlock;

    /*  Plays a message on the instrument's channel (the channel and origin arguments
        are ignored). Controllers 0 and 32 are kept as the bank and not passed on; a
        program change selects the program and is passed on; a note-on first sends bank
        and program as option 37 asks, then the source's volume and pan when changed.
        Nothing goes out while a chosen device is not open. Audio or MIDI thread.
    */
    void send(juce::MidiMessage const& message, int channel, int sampleOffset, VInstrument* origin) override;

    /** Moves the listener registration to the new source, caps its gain at 1 and gives
        its meter two channels. Null only unregisters. */
    void setSource(AudioSource* source) override;

    /*  1 to 16 takes the channel (conflicts with the source's group are logged as
        errors); 0 asks for the first free channel of the group. Anything else is
        refused with an error and the channel stays.
    */
    void setMidiOutputChannel(int channel) override;

    // ---- Own operations ----------------------------------------------------------------

    /** Sets kind, bank (the two integers at bank, or 0/0 when null) and program, and tells
        the source's listeners. Message thread. */
    void setInstrument(int kind, int const* bank, int program);
    /** Binds a device by identifier (empty: every device). Message thread. */
    void setDeviceInfo(juce::MidiDeviceInfo const& info);

    int getKind() const noexcept { return m_kind.load(std::memory_order_relaxed); }
    int getBankMsb() const noexcept { return m_bankMsb.load(std::memory_order_relaxed); }
    int getBankLsb() const noexcept { return m_bankLsb.load(std::memory_order_relaxed); }
    int getProgram() const noexcept { return m_program.load(std::memory_order_relaxed); }
    juce::String const& getDeviceName() const noexcept { return m_deviceName; }
    juce::String const& getDeviceIdentifier() const noexcept { return m_deviceIdentifier; }
    /** The bound open device, or null (every device, or a chosen device not open). */
    MidiEngine::Device* getDevice() const noexcept { return m_pDevice.load(std::memory_order_acquire); }

    // ---- Listeners ---------------------------------------------------------------------

    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource* source) override;
    void onMidiOutputDeviceOpened(juce::MidiDeviceInfo const& info) override;
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override;

    /** The controller-10 value of a source: the gross pan's side, full left 0, centre 64,
        full right 127. */
    static int panValueOf(AudioSource const& source);

private:
    void handleAsyncUpdate() override;
    /** Tells the source's listeners now on the message thread, else soon. */
    void instrumentChanged();
    /** Closes the editor's window now on the message thread, else soon. */
    void closeEditorWindow();
    /** Bank, program and the repeats of volume and pan before a note (option 37). */
    void sendSelection(MidiEngine& engine, MidiEngine::Device* target, int channel, int option);
    /** Volume and pan of the source to the device (or every device), when changed. */
    void sendLevels(MidiEngine& engine, AudioSource& source, bool volume, bool pan);
    /** False while a chosen device is not open: nothing may go out. */
    bool canSend() const noexcept;

    MidiEngine* m_pEngine = nullptr; // the engine registered with at construction
    juce::String m_deviceName;
    juce::String m_deviceIdentifier;
    std::atomic<bool> m_hasIdentifier { false };
    std::atomic<MidiEngine::Device*> m_pDevice { nullptr };
    std::atomic<int32_t> m_kind { KIND_GM };
    std::atomic<int32_t> m_bankMsb { 0 };
    std::atomic<int32_t> m_bankLsb { 0 };
    std::atomic<int32_t> m_program { 0 };
    AudioSource* m_pListenedSource = nullptr; // the source this listens to (message thread)
    std::atomic<bool> m_changePending { false }; // posted: tell the source's listeners
    std::atomic<bool> m_closeWindowPending { false }; // posted: close the editor's window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInstrument)
};
} // namespace vantelo
