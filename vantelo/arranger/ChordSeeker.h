#pragma once

#include "kormi/Highlander.h"
#include "vantelo/music/Chord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vantelo
{
class Pattern;
class Scale;

/*  Chord recognition: turns the keys held in the chord zone into a chord symbol.

    The MIDI controllers add and remove keys as note-ons and note-offs arrive. Every key
    event restarts a short wait on "ChordSeekThread"; once no key event has come for
    that long, the thread sorts a copy of the held keys, hands it to the current
    detection mode and reports the chord to the listeners (also the empty chord).

    The single instance is reached through Highlander<ChordSeeker>.

    Threads:
    - addKey, releaseKey and setSeekLocked run on MIDI input threads (addKey and
      releaseKey inside the calling controller's lock, which always comes first).
    - removeAll, setMode, setAlternativeModes, setPattern, setChordsLocked and
      setReleaseDelayOverride run wherever the arranger, a view or the playback engine
      calls them. swapMode may be called anywhere; its work runs on the message thread.
    - The current mode, the pattern and the listener list may be replaced from any of
      those threads while the recognition thread uses them: every user takes its own
      reference first, so a replaced object lives until its last user is done.
    - Listeners: onChordDetect arrives on "ChordSeekThread", onChordStateChanged on the
      thread that changed the keys, onChordDetectModeChanged on the message thread. No
      lock of the seeker is held while a listener runs, so a listener may call back in.
      A listener removed while a report is running on another thread can still get that
      one report: remove it before destroying it, on the thread of its reports or once
      the seeker is stopped.
    - Destroy the seeker on the message thread (a posted swapMode then finds it gone).
*/
class ChordSeeker : public Highlander<ChordSeeker>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A detection has run; heldKeys is the number of keys held when it started. */
        virtual void onChordDetect(const Chord& chord, size_t heldKeys) = 0;
        /** The held keys changed (not reported while seek-locked). */
        virtual void onChordStateChanged(const size_t& heldKeys) = 0;
        /** swapMode switched the detection mode. */
        virtual void onChordDetectModeChanged() {}
    };

    class Mode;
    class SingleFinger;
    class Fingered;
    class FingeredIncomplete;
    class FingeredBass;
    class MultiFinger;
    class FullKeyboard;
    class FullKeyboardNoInterval;
    class FingeredBassTashrin;
    class SingleFingerPatterns;
    class Tashrin;
    class ProcessThread;

    /** Mode ids: the argument of Mode::create and the result of Mode::type. */
    static constexpr int MODES_COUNT_S = 9;
    /** More held keys than this make the empty chord without asking the mode. */
    static constexpr size_t MAX_KEYS_S = 127;
    /** Interval tables 0..9: a chord type with k intervals lives in table k. */
    static constexpr size_t TABLES_COUNT_S = 10;

    /*  Registers the instance, makes the mode of option 51 and the alternatives of
        option 52, builds the interval tables from Scale::m_pScales (which must exist to
        recognise fingered chords) and starts "ChordSeekThread".
    */
    ChordSeeker();
    /** Stops the thread (waiting up to a second), then frees everything. */
    ~ChordSeeker() override;

    /** Waits until "ChordSeekThread" runs (named and in its loop); false when it has
        not started within timeoutMs (-1: no limit). Any thread. */
    bool waitForThreadStart(int timeoutMs) const;

    ChordSeeker(ChordSeeker const&) = delete;
    ChordSeeker& operator=(ChordSeeker const&) = delete;

    /** Note-on in the chord zone: holds the key (again, if already held) and triggers with option 53. */
    void addKey(int note);
    /** Note-off: drops every occurrence of the key and applies the release rule. A key
        that is not held changes and reports nothing. */
    void releaseKey(int note);
    /** Drops every key and, unless seek-locked, applies the release rule with no keys. */
    void removeAll();
    /** A release that keeps the held keys (the role-5 input): the release rule with no
        keys and a report of 0 keys, whatever the seek lock. */
    void releaseKeepingKeys();

    /** While locked, keys are collected but nothing is triggered or reported; unlocking
        reports the key count and triggers with option 53. */
    void setSeekLocked(bool locked);
    /** Mirror of the arranger's chords-locked switch (it only matters for the release
        rule); triggers with releaseDelay(). */
    void setChordsLocked(bool locked);
    /** -1: the settings decide the release delay; any other value (ms) replaces the
        note-off delay and turns release suppression off. Triggers with releaseDelay(). */
    void setReleaseDelayOverride(int ms);
    /** The override when set, else option 54 (ms; -1 waits for the next trigger). */
    int releaseDelay() const;

    /** Restarts the thread's wait with this delay (ms); a negative delay waits until the
        next trigger. Any thread. */
    void trigger(int ms);

    /** The current mode's id. */
    int mode() const;
    /** Replaces the current mode by Mode::create(id); no listener is told. */
    void setMode(int id);
    /** The modes swapMode cycles through (bit k = mode id k); the current mode's bit is added. */
    void setAlternativeModes(const juce::BigInteger& modes);
    juce::BigInteger alternativeModes() const;
    /*  Switches to the next mode id (after the current one, 8 wrapping to 0) whose bit is
        set and tells the listeners; nothing when there is none. Not stored in the
        settings. Any thread; the work runs on the message thread (posted when needed).
    */
    void swapMode();

    /** The chord pattern that SingleFingerPatterns plays; null for none. */
    void setPattern(std::shared_ptr<Pattern> pattern);
    std::shared_ptr<Pattern> pattern() const;

    /** Appends the listener unless it is already there. */
    void addListener(Listener* listener);
    /** Removes every occurrence of the listener. */
    void removeListener(Listener* listener);

    /** The number of keys held now (duplicates count). */
    size_t heldKeys() const;

private:
    // Interval list (semitones above a root, ascending, from 0) -> chord type.
    struct IntervalsHash
    {
        size_t operator()(std::vector<int> const& intervals) const noexcept;
    };
    using IntervalTable = std::unordered_map<std::vector<int>, Scale const*, IntervalsHash>;
    using Listeners = std::vector<Listener*>;

    void buildIntervalTables();
    // Runs on "ChordSeekThread" when its wait runs out.
    void detect();
    void applyReleaseRule(size_t heldKeys);
    void swapModeNow();
    void setCurrentMode(std::shared_ptr<Mode> mode);
    std::shared_ptr<Mode> currentMode() const;
    std::shared_ptr<Listeners const> listeners() const;
    void notifyStateChanged(size_t heldKeys) const;

    // The fingered family's lookup: folds, sorts and de-duplicates count keys in place
    // and tries each distinct key as root. Uses m_intervals: recognition thread only
    // (or a caller that owns the seeker alone).
    Chord findChord(int* keys, size_t count);

    std::array<std::unique_ptr<IntervalTable>, TABLES_COUNT_S> m_intervalTables;
    std::vector<int> m_keys; // guarded by m_lock
    std::shared_ptr<Pattern> m_spPattern; // guarded by m_objectsLock
    std::unique_ptr<ProcessThread> m_pThread;
    juce::CriticalSection m_lock;
    std::shared_ptr<Mode> m_spMode; // guarded by m_objectsLock, never null
    juce::BigInteger m_alternatives; // guarded by m_objectsLock
    std::atomic<int> m_releaseDelayOverride { -1 };
    std::atomic<bool> m_chordsLocked { true };
    bool m_seekLocked = false; // guarded by m_lock
    std::vector<int> m_intervals; // recognition thread's scratch list
    std::shared_ptr<Listeners const> m_listeners; // copy-on-write, guarded by m_objectsLock

    // Held only to copy or swap the shared objects above, never while one is used.
    mutable std::mutex m_objectsLock;
    // Cleared by the destructor; a posted swapMode checks it before it runs.
    std::shared_ptr<std::atomic<ChordSeeker*>> m_spAlive;
};

/*  A detection mode: one algorithm that turns sorted keys into a chord.

    process() receives the sorted copy of the held keys and may rearrange and overwrite
    it (the fingered family works in place); callers pass a copy. Cases that cannot be
    recognised give the empty chord.
*/
class ChordSeeker::Mode
{
public:
    explicit Mode(ChordSeeker* seeker) noexcept : m_pSeeker(seeker) {}
    virtual int type() const = 0;
    virtual Chord process(int* keys, size_t count) = 0;
    virtual ~Mode() = default;

    /** A new mode of that id for the live seeker; ids outside 1..8 make a SingleFinger. */
    static std::unique_ptr<Mode> create(int id);
    /** The same for a given seeker (which may be null: fingered modes then find nothing). */
    static std::unique_ptr<Mode> create(int id, ChordSeeker* seeker);

    /** The name under which the settings page offers the mode; "" for an unknown id. */
    static juce::String displayName(int id);

    ChordSeeker* m_pSeeker;
};
} // namespace vantelo
