#pragma once

#include "kormi/midi/EventsFilter.h"
#include "kormi/midi/InstructionsIterator.h"
#include "kormi/midi/MessageSequence.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/style/AtomicKeyRange.h"
#include "vantelo/music/Chord.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantelo
{
/*  A style track (or a live track): an audio-graph node with a MIDI channel, its
    events, its chord-transposition rules and its live MIDI inputs.

    Threads
    - Message thread: construction, setters, clone, JSON, setChannel.
    - Audio thread: the playback engine reads the events, the iterators, the rules and
      the mute cache (isCTAMuted) inside the block lock; setCTA swaps rules under it.
    - MIDI driver thread: filterMidiInput and send.
    The track listens to the MIDI input devices only while it is prepared (attached
    to the running audio graph), so scratch copies and undo snapshots never do.
*/
class Track : public AudioSource, public MidiInputDevices::Listener
{
public:
    class AutoSustain;

    /*  One live MIDI input of the track. device is the open input it is bound to
        (not owned, compared only; null while not open or while the entry follows the
        main input).
    */
    struct MidiInput
    {
        static constexpr uint32_t FLAG_MAIN = 1; // follows the main input
        static constexpr uint32_t FLAG_NOTES = 2; // passes note-on and note-off
        static constexpr uint32_t FLAG_OTHERS = 4; // passes every other message
        static constexpr char const* ID_MAIN = "__main__";

        juce::String name;
        juce::String id { ID_MAIN };
        MidiInputPort* device = nullptr;
        int32_t channel = 0; // 0 every channel, else 1 to 16
        uint32_t flags = FLAG_MAIN | FLAG_NOTES | FLAG_OTHERS;

        juce::DynamicObject::Ptr toObject() const;
        /** Missing "flags" reads 6; a legacy "main" true sets bit 0; an entry with bit 0
            gets the id "__main__". */
        void fromObject(juce::DynamicObject const& object);
    };

    /*  The track's MIDI inputs as an immutable list swapped whole: the MIDI thread
        takes the current list with load() and keeps it alive while it reads, so an edit
        on the message thread never changes a list under it. Writes (assignment,
        edit, push_back, clear) build a new list and publish it at once; they come from
        one thread at a time (the message thread, or the thread opening or closing a
        device). The reads without load() are for that writing thread. The last holder
        frees a replaced list: the writer, or the MIDI thread (never the audio thread).
    */
    class MidiInputList
    {
    public:
        using List = std::vector<MidiInput>;

        MidiInputList() : m_list(std::make_shared<List const>()) {}
        MidiInputList(MidiInputList const& other) : m_list(other.load()) {}
        MidiInputList& operator=(MidiInputList const& other)
        {
            store(other.load());
            return *this;
        }
        MidiInputList& operator=(List list)
        {
            store(std::make_shared<List const>(std::move(list)));
            return *this;
        }

        /** The current list, kept alive by the caller. Any thread. */
        std::shared_ptr<List const> load() const { return std::atomic_load(&m_list); }

        /** Copies the list, lets edit change the copy, then publishes it. */
        template <typename Edit>
        void edit(Edit&& change)
        {
            List copy = *m_list;
            change(copy);
            *this = std::move(copy);
        }
        void push_back(MidiInput const& input)
        {
            edit([&](List& l) { l.push_back(input); });
        }
        void clear() { *this = List(); }

        List const& get() const noexcept { return *m_list; }
        bool empty() const noexcept { return m_list->empty(); }
        size_t size() const noexcept { return m_list->size(); }
        MidiInput const& front() const { return m_list->front(); }
        MidiInput const& operator[](size_t i) const { return (*m_list)[i]; }
        List::const_iterator begin() const noexcept { return m_list->begin(); }
        List::const_iterator end() const noexcept { return m_list->end(); }

    private:
        void store(std::shared_ptr<List const> list)
        {
            // The old list leaves with `list` after the swap, outside any reader's hold.
            list = std::atomic_exchange(&m_list, std::move(list));
        }

        std::shared_ptr<List const> m_list;
    };

    static juce::Range<int> const MIDI_RANGE_FULL; // (0, 128)
    static juce::Range<int> const MIDI_RANGE_CHORDS; // (-1, -1): keys below the split
    static juce::Range<int> const MIDI_RANGE_MELODY; // (-2, -2): keys from the split up

    /*  How clone (and so Style::operator=) copies plug-ins: 0 the copy shares the same
        instances (the value outside the operations that change it); 1 the copy gets new
        instances; 2 the copy gets placeholders keeping the description, the state and
        the bypass flag, and nothing is loaded. Message thread.
    */
    static inline int m_clonePluins = 0;

    /** An empty track with one default MIDI input and the default rule (N-Shift). */
    Track();
    ~Track() override;

    /*  Sets the MIDI channel (1 to 16); with rewrite, every channel message of the
        events (status below 0xF0) moves to it.
    */
    void setChannel(int const& channel, bool const& rewrite);

    /*  Under the block lock: with a null section replaces the default rule; with a
        section removes that section's rule and inserts rule when given. Takes
        ownership of rule.
    */
    void setCTA(CTA* rule, void* section);

    /*  Replaces the default rule and every section rule at once, in one hold of the
        block lock, so the audio thread sees either the old rules or the new ones; the
        old rules are destroyed after the lock is released.
    */
    void setCTAs(std::unique_ptr<CTA> rule, std::unordered_map<void*, std::unique_ptr<CTA>> sections);

    /** The rule for a section: its own, else the default (may be null). */
    CTA* getCTA(void* section) const;

    /** Whether the rule for the section mutes under the chord (no rule: muted). Audio thread. */
    bool isCTAMuted(void* section, Chord const* chord);

    /** True (filter out) unless a MIDI-input entry accepts the message from input. */
    bool filterMidiInput(MidiInputPort* input, juce::MidiMessage const& message) const;

    /** The instruction state (bank, program, controllers) of the track's own MIDI channel. */
    kormi::midi::InstructionsIterator::Channel const&
    instructionState(kormi::midi::InstructionsIterator const& state) const
    {
        return state.channel(m_channel);
    }

    /*  Replaces the track's own events filter (null: the track inherits the style's) in
        one hold of the block lock, as the engine reads it while it plays; the old
        filter is destroyed after the lock is released.
    */
    void setEventsFilter(std::unique_ptr<kormi::midi::EventsFilter> filter);

    /** Stores the output transposition (semitones) and notifies the listeners. */
    void setMidiOutputTransposition(int transposition);

    /*  Delivers live MIDI: through the auto-sustain of the track or else of its parent
        track, to the sound of the parent track (of the track itself when it has none).
        The MIDI recorder is offered each message once, where it is handed to the sound.
    */
    bool send(juce::MidiMessage const& message, int samplePosition) override;
    using AudioSource::send;

    /** Offers a message on its way to the track's sound to the MIDI recorder, if any. Any thread. */
    static void record(Track const* track, juce::MidiMessage const& message, int samplePosition);

    /** The track whose sound plays this track's MIDI: its parent, else itself. */
    Track* soundingTrack() noexcept;

    /*  A deep copy (uuid, events, rules, MIDI inputs, strip) moved from style `from`
        to style `to`: rules keyed by a section of `from` are keyed by the section at
        the same place in `to`. With pairs, each variation of this track is copied
        too (its parent is the new copy) and one pair per variation is appended.
        With newIdentity the copies keep identities of their own (a second track in the
        same style must never share a Uuid with its source: the undo history matches
        live plug-ins by it).
    */
    Track* clone(AudioSource const* from, AudioSource* to, std::vector<std::pair<Track*, Track*>>* pairs,
                 bool newIdentity = false) const;
    /** Marks copy (and each variation copy of pairs) as a clone of its source within one style. */
    static void linkClones(Track const& source, Track& copy, std::vector<std::pair<Track*, Track*>> const& pairs);

    juce::DynamicObject::Ptr toObject(bool full) const override;
    void fromObject(juce::DynamicObject const& object) override;

    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;

    // MidiInputDevices::Listener
    void onInputMidiDevicedOpened(std::shared_ptr<MidiInputPort> input) override;
    void onInputMidiDevicedClosed(juce::String const& identifier) override;
    bool onInputMidiMessage(MidiInputPort*, juce::MidiMessage const&) override { return true; }

    /** Gives the track a stored identity (style files, copies). */
    void setIdentity(juce::Uuid const& identity) { m_identity = identity; }

    /** Whether this track is in the input devices' listener list (tests, diagnostics). */
    bool isListeningToMidiInput() const noexcept { return m_listening; }

    int m_index = 0;
    int m_channel = 0;
    Track* m_pParentTrack = nullptr; // variation parent; null for a main track
    /*  The identity of the track of the same style this one was cloned from (null: not
        a clone). Kept by copies of the style; a clone has no strip of its own in presets.
    */
    juce::Uuid m_cloneOf = juce::Uuid::null();
    kormi::midi::MessageSequence m_events;
    kormi::midi::EventHolder* const* m_ppMain = nullptr;
    kormi::midi::EventHolder* const* m_ppEcho = nullptr;
    std::unique_ptr<CTA> m_pCTA;
    std::unordered_map<void*, std::unique_ptr<CTA>> m_ctas;
    std::unique_ptr<kormi::midi::EventsFilter> m_pEventsFilter;
    std::unique_ptr<AutoSustain> m_pAutoSustain;
    MidiInputList m_midiInputs;
    AtomicKeyRange m_midiRange { { 0, 128 } }; // read whole by the MIDI thread routing notes
    // Read by the MIDI thread while the message thread edits them (the track pages).
    std::atomic<int32_t> m_midiOutputTransposition { 0 };
    std::atomic<int32_t> m_midiVelocity { -100 };
    bool m_audioLoop = false;

private:
    void listenToMidiInput(bool listen);

    // One-entry mute cache, keyed by the rule's section and the chord's value.
    struct MuteCache
    {
        bool valid = false;
        void* section = nullptr;
        bool hasChord = false;
        Chord chord;
        bool muted = false;
    } m_muteCache;

    bool m_listening = false;
};

/*  Sustain emulation for instruments that ignore the sustain pedal. While enabled it
    takes the pedal (controller 64) itself and holds back the note-offs of keys
    released under the pedal until the pedal goes up. Called on the MIDI thread;
    allocates nothing.
*/
class Track::AutoSustain
{
public:
    explicit AutoSustain(Track* track) : m_pTrack(track) {}

    void send(juce::MidiMessage const& message, int samplePosition);
    /** Sends the note-offs of every note held back. */
    void releaseNotes();

    bool m_active = true;

private:
    void deliver(juce::MidiMessage const& message, int samplePosition);

    Track* m_pTrack;
    bool m_pedal = false;
    std::array<std::bitset<128>, 16> m_held;
};
} // namespace vantelo
