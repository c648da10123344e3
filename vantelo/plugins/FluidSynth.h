#pragma once

#include "kormi/InstancesContainer.h"
#include "kormi/PIRecursiveMutex.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/plugins/SFChannelState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

// The library's handles, kept opaque here so that only FluidSynth.cpp sees its header.
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_sequencer_t fluid_sequencer_t;
typedef struct _fluid_event_t fluid_event_t;
typedef struct _fluid_voice_t fluid_voice_t;
typedef struct _fluid_sfont_t fluid_sfont_t;

namespace sf
{
/** A channel's reverb, as stored in the SoundFont instrument's state (five 32-bit fields). */
struct Reverb
{
    int32_t on = 0;
    float roomsize = 0.0f;
    float damp = 0.0f;
    float width = 0.0f;
    float level = 0.0f;
};

/** A channel's chorus, as stored in the SoundFont instrument's state (six 32-bit fields). */
struct Chorus
{
    int32_t on = 0;
    int32_t nr = 0;
    float level = 0.0f;
    float speed = 0.1f;
    float depth = 0.0f;
    int32_t type = 0;
};

/** The program of a SoundFont instrument's state: name is an offset into its string table. */
struct Program
{
    uint32_t name = 0;
    int32_t bank = 0;
    int32_t program = 0;
    uint32_t reserved[2] = { 0, 0 };
};

static_assert(sizeof(Reverb) == 20 && sizeof(Chorus) == 24 && sizeof(Program) == 20);
} // namespace sf

namespace vantelo
{
/*  One synthesiser of the SoundFont library playing one SoundFont file on 16 MIDI
    channels, as a node of the audio graph. Channel k+1 renders to its own stereo
    pair (m_dry channels 2k, 2k+1); SoundFont instruments each take one channel of a
    node, queue their MIDI in m_pending and copy their pair after the node rendered.

    The synthesiser has only the output groups the channels held need (outputGroups):
    the library clears every group's buffer however few sound. An instrument taking a
    higher channel makes the node grow (channelTaken) without cutting a note.

    The file is read through our own loader, so protected (AES) SoundFonts play as
    plain ones. Reverb and chorus are per channel; the library renders its effects
    only while some channel has one switched on, and changing that mode rebuilds the
    synthesiser (listeners re-apply programs and effects in onPrepared).

    Threads
    - Message thread: construction, prepareToPlay, releaseResources, setProgram,
      setEffect, resetFx, info, listeners, destruction (shared nodes are owned through
      mtd::Deleter).
    - Audio thread of layer proc(): createNextAudioBlock; it takes a grown synthesiser
      at a block's start and hands a silent replaced one back (lock-free, fixed slots).
      It never allocates: the pending MIDI is swapped with a buffer reserved at
      preparation, and program changes found in the stream go through a fixed queue
      that the message thread drains (a node destroyed meanwhile is never reached).
    - Any thread: the instruments append to m_pending under m_cs.

    Every live node is listed in InstancesContainer::m_instances (under m_lock); only
    shareable nodes (made for instruments) give channels to instruments.
*/
class FluidSynth : public AudioSource,
                   public std::enable_shared_from_this<FluidSynth>,
                   public InstancesContainer<FluidSynth, juce::CriticalSection>
{
public:
    static constexpr int kChannels = 16;

    /** Observer of a node: instruments and the SoundFont editor. Message thread. */
    class Listener
    {
    public:
        /** A channel's program changed (channel from 1). */
        virtual void onSountfontChanged(juce::File const& file, int channel, int bank, int program) = 0;
        /** changedField: null when the whole record was applied, else the address of the field in record. */
        virtual void onEffectChanged(int channel, sf::Reverb const& reverb, void const* changedField) = 0;
        virtual void onEffectChanged(int channel, sf::Chorus const& chorus, void const* changedField) = 0;
        /** The synthesiser was built or rebuilt: re-apply what the observer owns. */
        virtual void onPrepared(FluidSynth* synth) = 0;
        virtual ~Listener() = default;
    };

    /** The banks and presets of the loaded SoundFont, in the SoundFont's order. */
    struct Info
    {
        struct Bank
        {
            int number = 0;
            std::vector<int> presets;
        };
        std::vector<Bank> banks;
        /** Bank 0 holds exactly 128 presets and bank 128 at least one. */
        bool standard = false;
    };

    /*  Registers the node in the live list; nothing is loaded until prepareToPlay.
        shareable: instruments may take channels of it (only SFInstrument::set makes such nodes).
    */
    explicit FluidSynth(juce::File const& file, bool shareable = false);
    ~FluidSynth() override;

    void prepareToPlay(int samplesPerBlock, double sampleRate) override;
    void releaseResources() override;
    void createNextAudioBlock(InputBuffer const* input) noexcept override;
    /** False: MIDI reaches the node only through its instruments. */
    bool send(juce::MidiMessage const& message, int samplePosition) override;
    bool isByPass() const override { return false; }
    /** A leaf with no instrument: rendered before the synchronous tracks of its layer. */
    bool asyncProcess() const override { return true; }
    Proc proc() const override { return static_cast<Proc>(m_proc); }

    /*  Selects a program on a channel (from 1), falling back to bank 0 for a melodic
        bank and to program 0 of bank 128, the standard kit, for a drum kit. In a
        SoundFont with drum kits (a General MIDI set) a melodic program missing from
        bank 0 too falls back to the first program of its family (the eight programs
        from 8 x (program / 8)) that the SoundFont has. The kit and family fallbacks are
        logged once per node and program. False (nothing told) when nothing is found or
        the node is not prepared. Message thread.
    */
    bool setProgram(int channel, int bank, int program);
    /*  The SoundFont bank a bank select asks for a program: MSB 127 (the drum kits) is
        the SoundFont's drum bank 128, unless the SoundFont has that program in a bank 127.
        Message thread.
    */
    int kitBank(int bank, int program);
    /*  Applies a channel's effect (one field, or every field when changedField is null)
        and tells the listeners. False, nothing told, for a channel out of range or when
        the synthesiser refuses the one changed value while it renders effects (a value
        out of its range); without effects the values are kept for the rebuild.
    */
    bool setEffect(int channel, sf::Reverb const& reverb, void const* changedField);
    bool setEffect(int channel, sf::Chorus const& chorus, void const* changedField);
    /** The synthesiser's effects groups; 0 while it is not built. */
    int effectsGroups() const;
    /** Re-evaluates the effects mode; a change rebuilds the synthesiser. */
    void resetFx();
    /*  The bank and preset list, built on the first call after a successful load. A node
        not prepared yet (no audio device is open) answers from the file's listing.
    */
    Info const* info();

    /*  Loads a preset's samples, so that selecting it later (setProgram, or a program
        change in the MIDI stream, which the audio thread defers to the message thread)
        reads nothing from the file. The SoundFont's samples are read as their presets
        are used: a preset stays loaded until the synthesiser is rebuilt or released, so
        no sample is freed while a voice may still play it. The file is read under the
        loading synthesiser's own lock, never the rendering one's: a render never waits
        for it. A preset not read yet is refused, with one error in the log, once the file
        has changed since the load (its samples would be read at the old offsets). False
        when the preset is missing, cannot be read, or nothing is loaded. Message thread.
    */
    bool prepareProgram(int bank, int program);

    /*  The node's own message that moves the note a channel (from 1) holds on key from to
        key to without a new attack (SFInstrument::shiftNote): a system-exclusive message
        under the non-commercial id, which never leaves the node. The note's voices keep
        their key in the library and are retuned; its later note-off for to releases them.
    */
    static juce::MidiMessage shiftMessage(int channel, int from, int to) noexcept;

    /** The program on a channel (from 1) as the synthesiser reports it; false when it cannot. */
    bool getProgram(int channel, int& bank, int& program) const;
    /*  The name of a preset in the loaded SoundFont (Latin-1), or in the file's listing
        while the node is not prepared; empty when missing.
    */
    juce::String getPresetName(int bank, int program) const;

    /*  Loads the file into a synthesiser of its own with the library's plain loader
        (the SoundFont scan: the node is never attached or prepared). True on success.
    */
    bool loadForListing();

    /** A SoundFont's banks, presets and preset names, read without audio. */
    struct Listing
    {
        Info info;
        /** Keyed by bank * 128 + preset. */
        std::map<int, juce::String> names;
    };
    /*  The listing of a file, read once through a synthesiser of its own (freed once
        read) and kept for the process's life, read again when the file's size or time
        changed. Empty banks when the file cannot be read. Any thread; the first call
        for a file reads the whole SoundFont.
    */
    static std::shared_ptr<Listing const> listing(juce::File const& file);

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    juce::File const& getFile() const noexcept { return m_file; }
    bool isShareable() const noexcept { return m_shareable; }
    bool isLoaded() const noexcept { return m_sfontId.load(std::memory_order_acquire) != -1; }
    /*  True when the SoundFont cannot be used: a load was tried and failed, or the file
        is missing. A node that was never prepared (no audio device is open) has not
        failed: it loads when the engine is prepared.
    */
    bool hasFailed() const;
    bool effectsMode() const noexcept { return m_effects; }
    /*  The synthesiser the message thread works on: the newest one, which plays every note
        struck from the next block on (a growth hands it to the rendering thread there).
        Message thread.
    */
    fluid_synth_t* synth() const noexcept { return m_synth; }

    /*  Output groups (and effects groups in effects mode) of synth(); 0 while not built.
        The library mixes channel c (from 0) into group c % groups: every channel an
        instrument holds is below it. Message thread.
    */
    int outputGroups() const noexcept;
    /*  The smallest of 1, 2, 4, 8 and 16 above highestChannel (from 0; -1 for none). */
    static int groupsFor(int highestChannel) noexcept;

    /*  An instrument has taken channel (from 1) of this node, and none of its MIDI has been
        sent yet (SFInstrument::set). A built node whose groups do not reach the channel
        grows without cutting a note: a synthesiser with more groups is made here, with the
        same SoundFont, programs and effects units, and handed to the rendering thread,
        which plays every later note on it while the previous one goes on rendering what
        it sounds until it is silent, then hands it back to be freed here. Message thread.
    */
    void channelTaken(int channel);
    /*  The synthesisers the node keeps: one, and for a while after a growth the ones that
        still sound or wait to be freed. Message thread.
    */
    int synthesiserCount() const noexcept { return (int) m_engines.size(); }

    // Members the instruments and the editor use directly (see SFInstrument).
    /** The listing's own settings (loadForListing); a built node keeps its engines' own. */
    fluid_settings_t* m_settings = nullptr;
    /** Message thread: see synth(). */
    fluid_synth_t* m_synth = nullptr;
    juce::File const m_file;
    std::atomic<int> m_sfontId { -1 };
    std::atomic<bool> m_loadTried { false };
    /** Changed only under InstancesContainer::m_lock. */
    std::array<bool, kChannels> m_channelUsed {};
    std::unique_ptr<juce::AudioBuffer<float>> m_dry;
    std::unique_ptr<juce::AudioBuffer<float>> m_fx;
    /** MIDI for the next block, with sample positions; guarded by m_cs. */
    juce::MidiBuffer m_pending;
    mutable kormi::PIRecursiveMutex m_cs;
    /** Appends to m_pending and marks it (caller holds m_cs). */
    void addPending(juce::MidiMessage const& message, int samplePosition)
    {
        m_pending.addEvent(message, samplePosition);
        m_midiPending.store(true, std::memory_order_release);
    }
    int m_proc = procShared;
    std::array<std::atomic<int>, kChannels> m_bank {};
    std::array<bool, kChannels> m_reverbOn {};
    std::array<bool, kChannels> m_chorusOn {};
    /** Blocks rendered; after the largest value it continues at 1. */
    std::atomic<uint64_t> m_renderedBlocks { 0 };
    bool m_effects = false;
    Info m_info;
    // Bank x 128 + program of the fallbacks already logged.
    std::vector<int> m_fallbacksLogged;
    /** The file's listing, taken while the node is not prepared (message thread). */
    mutable std::shared_ptr<Listing const> m_listing;
    std::vector<Listener*> m_synthListeners;

    /*  Voices one node sounds at once. A style of 16 tracks on a General MIDI SoundFont
        stays well below it (bench/SoundfontBench measures its peak); past it a new note
        takes over a sounding voice, which is reported in the log.
    */
    static constexpr int kPolyphony = 512;
    /*  Channels (bit k for channel k+1) that may have sounded in the block last rendered:
        those with a voice when it began or ended, a note started in it, or an effect on.
        An instrument copies its pair only when its bit is set; every other pair is
        silence. Written by the rendering thread before m_renderedBlocks.
    */
    std::atomic<uint32_t> m_soundingChannels { 0 };
    /** The most voices found sounding at once since the node was built (rendering thread). */
    std::atomic<int> m_peakVoices { 0 };
    /*  Times a render found every voice in use: a note started then cuts off a sounding
        one. The rendering thread counts; the message thread logs and resets it.
    */
    std::atomic<uint32_t> m_voicesExhausted { 0 };

    /** Logs the nodes whose voices ran out since the last report (message thread; at most every few seconds per node). */
    static void reportVoiceStealing();

    /*  What the nodes read of their SoundFont files, for diagnostics: the bytes, and the
        reads made inside a render (createNextAudioBlock on any thread), which stay 0.
    */
    struct FileReads
    {
        std::atomic<uint64_t> bytes { 0 };
        std::atomic<uint32_t> whileRendering { 0 };
    };
    static FileReads fileReads_S;

    /** Room reserved for a block's pending MIDI, so appending rarely allocates. */
    static constexpr size_t kMidiReserveBytes = 32768;
    /** Program changes one block may defer to the message thread; more are dropped. */
    static constexpr int kProgramQueueSize = 64;

    /** Applies the program changes the audio thread deferred (message thread). */
    static void drainProgramChanges();
    /** Frees the synthesisers the rendering threads handed back after a growth (message thread). */
    static void freeRetiredEngines();

    /*  A growth leaves the previous synthesiser rendering in effects mode until its tail
        has stayed below kTailFloor (-120 dB) on every mixed effects pair for
        kTailQuietSeconds, longer than the library's reverb and chorus delay lines, so
        what remains of it is below the floor; and never longer than kTailMaxSeconds
        after its last voice, should the tail not reach the floor.
    */
    static constexpr float kTailFloor = 1.0e-6f;
    static constexpr double kTailQuietSeconds = 0.25;
    static constexpr double kTailMaxSeconds = 30.0;
    /*  Synthesisers that may still render after growths: the groups double at least at
        each growth, from 1 to 16, so a node built once grows at most four times.
    */
    static constexpr int kMaxRetiring = 4;

private:
    class Drain;
    /*  One synthesiser of the library with its own sequencer. Made and freed on the
        message thread (m_engines owns them); the rendering thread plays on m_live and
        the retiring ones.
    */
    struct Engine
    {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        fluid_sequencer_t* sequencer = nullptr;
        fluid_event_t* event = nullptr;
        int16_t seqId = -1;
        int groups = 0;
        /** Made later than every engine with a smaller number. */
        uint32_t generation = 0;
        // Rendering thread.
        bool ran = false;
        /** Samples rendered since it had neither voice nor event, and since its tail was under the floor. */
        int64_t silentSamples = 0;
        int64_t quietSamples = 0;
        /** Blocks its sequencer may still hold an event placed in it (as m_startHold counts). */
        int eventHold = 0;
    };
    struct ProgramChange
    {
        int channel = 0;
        int program = 0;
    };

    /** Settings, buffers, synthesiser with our loader, sequencer; loads the SoundFont. */
    void build();
    /** A synthesiser with groups output groups (and effects groups in effects mode), its units as the record has them. */
    std::unique_ptr<Engine> makeEngine(int groups);
    void freeEngine(Engine* engine);
    /** The highest channel (from 0) an instrument holds, -1 for none. */
    int highestHeldChannel() const;
    /** Rendering thread, at a block's start: takes the synthesiser a growth offered. */
    void takeOffered() noexcept;
    /** Rendering thread: whether a synthesiser a growth replaced still sounds. */
    bool retiring() const noexcept
    {
        return std::any_of(m_retiring.begin(), m_retiring.end(), [](Engine const* e) { return e != nullptr; });
    }
    /** Rendering thread: the channel counts as sounding for m_startHoldBlocks blocks. */
    void holdStart(int channel) noexcept;
    /** Rendering thread: whether the dry pair of every channel in channels has a sample other than 0. */
    bool pairsSound(uint32_t channels, int samples) const noexcept;
    /** Rendering thread, at a block's end: hands back the retiring synthesisers that are silent. */
    void retireSilent(int samples, bool tailQuiet) noexcept;
    /** Rendering thread: gives a synthesiser that no longer plays back to the message thread. */
    void handBack(Engine* engine) noexcept;
    /** Rendering thread: fn(Engine&) for m_live, then every retiring synthesiser. */
    template <class Fn>
    void forRendering(Fn&& fn) noexcept;
    /** Message thread: fn(fluid_synth_t*) on synth(), then on every other synthesiser; synth()'s result. */
    template <class Fn>
    int onEverySynth(Fn&& fn);
    /*  Loads the file into m_loader (preset headers only: samples are read as presets
        are used) and shares the SoundFont with m_synth; the id, or -1 on failure.
    */
    int loadSoundfont();
    /** prepareProgram, then the preset selected on a channel (from 0). */
    bool selectProgram(int channel, int bank, int program);
    void destroySynth();
    bool wantsEffects() const noexcept;
    void renderEvents(juce::MidiBuffer const& events, double sampleRate) noexcept;
    /** Channels with a voice sounding now (bit k for channel k+1), of those in voiceable
        (the channels a voice can be on); updates the peak. Rendering thread. */
    uint32_t voicedChannels(uint32_t voiceable) noexcept;
    void deferProgramChange(int channel, int program) noexcept;
    /*  Rendering thread, at the block's start: moves the note held on key from of channel
        (from 0) to key to, as shiftMessage asks. A note struck in this block and not started
        yet is not found and keeps its pitch. */
    void shiftNote(int channel, int from, int to) noexcept;
    /*  Rendering thread: releases the note moved to key of channel (from 0), at the block's
        start; false when no moved note answers to key. */
    bool releaseShifted(int channel, int key) noexcept;
    /*  Rendering thread: the library releases a key's voices when that key is struck again,
        the voices of a note moved away from it included. Such a note is struck again on the
        key it answers to, at the same moment, so that it goes on sounding; play sends one
        note-on as the new note's was sent. */
    template <class Play>
    void restrikeMovedFrom(int channel, int key, Play&& play) noexcept;
    void applyDeferredProgramChanges();
    /** Whether a single field's change was refused (logged); whole: every field applied, never refused. */
    bool refused(int result, bool whole) const;

    bool const m_shareable;
    /** Set while the listeners answer onPrepared: resetFx leaves the switch to prepareToPlay. */
    bool m_preparing = false;
    juce::MidiBuffer m_taken;
    /** Single producer (the rendering thread), single consumer (the message thread). */
    juce::AbstractFifo m_programFifo { kProgramQueueSize };
    std::array<ProgramChange, kProgramQueueSize> m_programQueue {};
    /*  Rendering thread: channels voiced at the end of the last block (or, while no note
        can start, whose pairs sounded in it), and the blocks a channel still counts as
        sounding after a note was sent to it (a note placed inside a block may start in
        the next: the sequencer counts whole milliseconds).
    */
    uint32_t m_voicedChannels = 0;
    std::array<int, kChannels> m_startHold {};
    uint32_t m_startHeld = 0; // the channels whose m_startHold is above 0
    int m_startHoldBlocks = 2;
    /*  The synthesiser that owns the loaded SoundFont and reads its samples (never
        renders); m_synth plays the same SoundFont. Message thread.
    */
    fluid_settings_t* m_loaderSettings = nullptr;
    fluid_synth_t* m_loader = nullptr;
    fluid_sfont_t* m_sharedFont = nullptr;
    /** The file as it was when loaded: size, time and file number. */
    struct FileStamp
    {
        juce::int64 size = -1;
        juce::int64 modified = 0;
        uint64_t inode = 0;
        bool operator==(FileStamp const&) const = default;
    };
    static FileStamp stampOf(juce::File const& file);
    FileStamp m_loadedStamp;
    bool m_changeLogged = false;
    /** Presets prepared since the load, bank x 128 + program. */
    std::set<int> m_prepared;
    /** Message thread: every synthesiser of the node (the newest last), the listing's apart. */
    std::vector<std::unique_ptr<Engine>> m_engines;
    uint32_t m_generations = 0;
    /** Rendering thread (set while no render runs by build): the synthesiser notes start on. */
    Engine* m_live = nullptr;
    /** Rendering thread: synthesisers a growth replaced, still sounding. */
    std::array<Engine*, kMaxRetiring> m_retiring {};
    /** Message thread to rendering thread: a synthesiser made by a growth, taken at a block's start. */
    std::atomic<Engine*> m_offered { nullptr };
    /** Rendering thread to message thread: silent synthesisers to free. */
    std::array<std::atomic<Engine*>, kMaxRetiring> m_retired {};
    /*  Set under m_cs when an event joins m_pending, cleared when a block takes them: a
        block with nothing pending takes no lock.
    */
    std::atomic<bool> m_midiPending { false };
    std::array<fluid_voice_t*, kPolyphony> m_voices {};
    /*  A note moved to another key: one more than the library's id of it (0: none), the key
        it was struck on and its velocity. Rendering thread, per channel and the key it
        answers to now.
    */
    struct ShiftedNote
    {
        /** The synthesiser that plays it. */
        fluid_synth_t* owner = nullptr;
        unsigned int id = 0;
        uint8_t struck = 0;
        uint8_t velocity = 0;
    };
    std::array<std::array<ShiftedNote, 128>, kChannels> m_shiftedNotes {};
    /*  The controller state each channel handed the library (rendering thread, in
        renderEvents), given to every synthesiser built anew before its listeners
        re-apply their programs: a rebuild (an effect switched on or off, a new device)
        keeps what the channels play.
    */
    std::array<SFChannelState, kChannels> m_channelState {};
    /** Message thread: when the last report of exhausted voices was logged (ms counter; 0 never). */
    juce::uint32 m_lastStealReport = 0;

    JUCE_DECLARE_NON_COPYABLE(FluidSynth)
};
} // namespace vantelo
