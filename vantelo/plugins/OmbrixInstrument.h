#pragma once

#include "ombrix/ipc/ipc.h"
#include "vantelo/audio/VInstrument.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantelo
{
/*  The instrument that hosts the sampler plug-in. The plug-in is loaded through the VST3
    format like any other instrument; in addition the two sides talk directly in this
    process: the instrument offers ombrix::ipc::host to the plug-in and the plug-in
    registers its ombrix::ipc::client in return. The host address goes to the plug-in in a
    32-byte connect block, given as the plug-in's component state; the block carries the
    process's token, without which the plug-in ignores it.

    General MIDI program changes load the factory program files ("*.pjson" below
    "Programs"/"Polvane Audio" of the factory library) into the instrument's node; program
    128 is the drum kit. The program change itself never reaches the plug-in.

    The sampler renders straight into its node's output buffer of ten channels: the main
    pair, then one pair per send while it plays a drum kit.

    Threads: the host operations run on the plug-in's threads (set_client during the
    constructor, set_percussion_instrument from its audio processing, the others on
    whatever thread needs the answer) and take no lock. send() from any MIDI-producing
    thread; programs always load on the message thread. processBlock on the thread that
    renders the node; the rest on the message thread.
*/
class OmbrixInstrument : public VInstrument, public ombrix::ipc::host, private juce::AsyncUpdater
{
public:
    /** Links the plug-in: on return it has registered its client when it took the block. */
    explicit OmbrixInstrument(std::unique_ptr<juce::AudioPluginInstance> instance);
    ~OmbrixInstrument() override;

    /*  The sampler's fixed description: "ombrix", VST3, "Kormion", unique id 0xF2A2DC24,
        the bundle "ombrix.vst3" in the "VST3" folder of the application's resources.
    */
    static juce::PluginDescription getPseudoDescr();

    /** Prepares the plug-in with every bus and gives the node a ten-channel output buffer. */
    void prepareToPlay(double newSampleRate, int newBlockSize) override;
    void releaseResources() override;
    /*  The pending MIDI and the node's buffer go to the plug-in as they are (no bypass,
        no mixing). A buffer with fewer channels than the plug-in has (no node yet) is
        served through the wrapper's scratch channels instead. No allocation.
    */
    void processBlock(juce::AudioBuffer<float>& buffer) override;
    using VInstrument::processBlock;
    /*  Whether the sampler rests: its output has stayed under kQuietFloor for
        kRestAfterSeconds. While it rests and no editor window is open (whose keyboard and
        audition sound without the host's MIDI), a block without MIDI is silence and the
        plug-in is not called; the first MIDI wakes it in its own block. The thread that
        renders the node.
    */
    bool isResting() const noexcept;
    static constexpr float kQuietFloor = 1.0e-5f; // -100 dBFS
    static constexpr double kRestAfterSeconds = 3.0;
    /** Program changes load factory programs (see the class comment); the rest goes to the plug-in. */
    void send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin) override;
    /** A node given after preparation gets its ten-channel output buffer. */
    void setSource(AudioSource* source) override;
    bool isOmbrixPercussion() const override { return m_percussion.load(std::memory_order_relaxed); }

    // ombrix::ipc::host
    void set_client(ombrix::ipc::client* registered) override;
    bool get_primary_display_user_area(int& width, int& height) override;
    void set_percussion_instrument(bool percussion) override;
    /** The content-key text of that index; the pointer stays valid for the process's life. */
    char const* get_default_aes_key(int index) override;
    /** The running preset's transposition in semitones; 0 without an arranger. */
    int get_transposition() override;
    /** Hands the key to m_onUnusedKey_S on the message thread; false elsewhere or without one. */
    bool key_pressed(int key_code, int modifiers, int text_character) override;

    /** What takes the keys the sampler's editor leaves unused: the application's
        shortcuts (the main window fills it). Message thread only. */
    static inline std::function<bool(juce::KeyPress const&)> m_onUnusedKey_S;

    /** The plug-in's client, or null when it never registered one. */
    ombrix::ipc::client* client() const noexcept;
    /** The block as sent, with the client registered since in its client field. */
    ombrix::ipc::ConnectBlock const& connectBlock() const noexcept { return m_connectBlock; }
    /** Full path of the last program file a program change asked for. */
    juce::String currentProgramPath() const;

    /*  Whether an instrument plays a drum part (bound to the arranger at start-up); may be
        empty. Consulted for every program change.
    */
    static inline std::function<bool(VInstrument*)> isPercussionCallback;
    /*  Where the sampler's client reads the transposition in semitones: bound by the
        arranger as it is built (it reads the live arranger's running preset, 0 without
        one); null gives 0. Any thread.
    */
    static inline std::atomic<int (*)()> transpositionSource { nullptr };

    /** Slots 0..127 the General MIDI programs, 128 the drum kit; filled by the first instance. */
    static constexpr int kProgramSlots = 129;
    /** The factory's default drum-kit program: slot 128 even though its name gives no number. */
    static constexpr char const* kDefaultDrumKitFile = "Standard Kit.pjson";
    /** The table of factory programs (empty until an instance fills it). Message thread. */
    static std::vector<juce::var> const& programTable();
    /** Empties the table; the next instance reads the factory programs again (shutdown, tests). */
    static void clearProgramTable();

private:
    static void fillProgramTable();
    void handleAsyncUpdate() override;
    void loadProgram(juce::var const& program, VInstrument* origin);
    /** After a block the plug-in rendered: counts the samples the output stayed quiet. */
    void followQuiet(juce::AudioBuffer<float> const& output) noexcept;

    static constexpr int kOutputChannels = 10;

    ombrix::ipc::ConnectBlock m_connectBlock;
    std::atomic<bool> m_percussion { false };
    // Samples of the plug-in's output under kQuietFloor since it last sounded (the
    // rendering thread).
    int64_t m_quietSamples = 0;
    // kRestAfterSeconds at the prepared rate; never before a preparation.
    int64_t m_restAfterSamples = INT64_MAX;

    // The program path is written by send() on MIDI threads and read on the message
    // thread: a short spin lock keeps the string whole.
    mutable juce::SpinLock m_programLock;
    juce::String m_currentProgramPath;
    // A program change waiting for the message thread: slot + 1 (0 none) and its origin.
    std::atomic<int> m_pendingSlot { 0 };
    std::atomic<VInstrument*> m_pendingOrigin { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrixInstrument)
};
} // namespace vantelo
