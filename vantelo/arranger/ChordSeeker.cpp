/*
 * Collects held keys and, after a quiet period, turns them into a chord. Key events change m_keys
 * under m_lock, then restart the wait of the recognition thread through trigger() and report the
 * key count. When the wait runs out, detect() copies and sorts the keys, lets the current mode
 * name the chord and tells the listeners; findChord() serves modes that look up interval lists.
 * The mode, pattern and listener list sit behind m_objectsLock as shared pointers, which users
 * copy before use, so neither lock is held while a mode or a listener runs.
 */
#include "vantelo/arranger/ChordSeeker.h"

#include "vantelo/arranger/ChordSeekerModes.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Options.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace vantelo
{
/*  "ChordSeekThread": waits for the delay of the latest trigger, restarting the wait at
    every trigger, and runs one detection when a wait runs out. A negative delay waits
    until the next trigger.
*/
class ChordSeeker::ProcessThread : public juce::Thread
{
public:
    explicit ProcessThread(ChordSeeker& seeker) : juce::Thread("ChordSeekThread"), m_pSeeker(&seeker) {}

    void run() override
    {
        // JUCE names the thread before run(): from here on it is "ChordSeekThread".
        m_started.signal();
        // Nothing is detected before the first trigger.
        int timeout = -1;
        for (;;)
        {
            // True means notify() was called, false that the time ran out. With a delay of 20 ms,
            // triggers at 0 and 15 ms give a single detection at about 35 ms. A notify() that
            // arrives during detect() is kept, so the next wait returns at once and takes up the
            // new delay.
            bool const signalled = wait(timeout);
            // Tested before the signal, because stopThread() wakes the wait in the same way as a
            // trigger.
            if (threadShouldExit())
                return;
            if (signalled)
            {
                timeout = m_delay.load();
                continue;
            }
            m_pSeeker->detect();
            timeout = -1;
        }
    }

    ChordSeeker* m_pSeeker;
    // Manual reset: once signalled it stays so, and late or repeated waits return at once.
    juce::WaitableEvent m_started { true };
    // Stored by trigger() before it signals; read once the thread is woken.
    std::atomic<int> m_delay { 0 };
};

// ---------------------------------------------------------------------------------
// Construction

ChordSeeker::ChordSeeker()
    : m_listeners(std::make_shared<Listeners const>()), m_spAlive(std::make_shared<std::atomic<ChordSeeker*>>(this))
{
    // Room made in advance spares the MIDI thread an allocation when it adds a key.
    m_keys.reserve(MAX_KEYS_S + 1);
    m_intervals.reserve(TABLES_COUNT_S);

    m_spMode = Mode::create(Settings::getInt(Settings::Id::chord_seek_mode), this);

    auto const alternatives = Settings::getString(Settings::Id::chord_seek_mode_alts);
    // Read as binary with the highest bit first: "1011" selects modes 0, 1 and 3.
    if (alternatives.isNotEmpty())
        m_alternatives.parseString(alternatives, 2);
    m_alternatives.setBit(m_spMode->type());

    buildIntervalTables();

    // Started last, since detect() uses the mode and the interval tables. The tables are not
    // changed after this, so the thread reads them without a lock.
    m_pThread = std::make_unique<ProcessThread>(*this);
    m_pThread->startThread(juce::Thread::Priority::high);
}

bool ChordSeeker::waitForThreadStart(int timeoutMs) const
{
    return m_pThread != nullptr && m_pThread->m_started.wait(timeoutMs);
}

ChordSeeker::~ChordSeeker()
{
    // Cleared first, so a swapMode still waiting in the message queue finds no seeker. The thread
    // is stopped next, while the members it uses still exist.
    m_spAlive->store(nullptr);
    m_pThread->stopThread(1000);
    m_pThread.reset();
}

// Mixes in the length and then each interval in order: {0, 4, 7} gives 3, 93, 2887 and finally
// 89504.
size_t ChordSeeker::IntervalsHash::operator()(std::vector<int> const& intervals) const noexcept
{
    size_t hash = intervals.size();
    for (auto const interval : intervals)
        hash = hash * 31 + (size_t) interval;
    return hash;
}

void ChordSeeker::buildIntervalTables()
{
    if (Scale::m_pScales == nullptr)
        return;

    // The first list inserted stays, so name order decides between equal lists.
    auto insert = [this](std::vector<int> const& intervals, Scale const* type) {
        auto const k = intervals.size();
        // Lists of ten or more intervals have no table and are left out.
        if (k >= TABLES_COUNT_S)
            return;
        auto& table = m_intervalTables[k];
        if (table == nullptr)
        {
            table = std::make_unique<IntervalTable>();
            table->max_load_factor(1.0f);
        }
        table->emplace(intervals, type);
    };

    for (auto const& [name, type] : *Scale::m_pScales)
    {
        if (name == "maj" || name == "min")
            continue;
        // The tables keep plain pointers, so the scales must live as long as detections run. Full
        // and incomplete lists go in during the same pass: an incomplete list of an earlier name
        // therefore wins over an equal full list of a later one.
        insert(type->m_intervals, type);
        // The incomplete variant answers for its full chord type.
        if (auto const* incomplete = type->incomplete())
            insert(incomplete->m_intervals, type);
    }
}

// ---------------------------------------------------------------------------------
// Keys and triggering

void ChordSeeker::addKey(int note)
{
    size_t count = 0;
    {
        juce::ScopedLock const lock(m_lock);
        // Added even while seek-locked, so that unlocking finds the keys pressed meanwhile.
        m_keys.push_back(note);
        if (m_seekLocked)
            return;
        count = m_keys.size();
    }
    trigger(Settings::getInt(Settings::Id::chord_seek_note_on_delay));
    notifyStateChanged(count);
}

void ChordSeeker::releaseKey(int note)
{
    size_t count = 0;
    {
        juce::ScopedLock const lock(m_lock);
        // Drops all repeats of the note: releasing 60 from {60, 64, 60} leaves {64} and a count of
        // 1. For a note that is not held, the early return leaves a running wait undisturbed.
        auto const end = std::remove(m_keys.begin(), m_keys.end(), note);
        if (end == m_keys.end())
            return;
        m_keys.erase(end, m_keys.end());
        if (m_seekLocked)
            return;
        count = m_keys.size();
    }
    applyReleaseRule(count);
    notifyStateChanged(count);
}

void ChordSeeker::removeAll()
{
    {
        juce::ScopedLock const lock(m_lock);
        m_keys.clear();
        if (m_seekLocked)
            return;
    }
    // Runs even if no key was held, unlike releaseKey().
    applyReleaseRule(0);
    notifyStateChanged(0);
}

// m_keys is not touched, so a detection that follows still works from the keys held, although the
// listeners have just been told 0.
void ChordSeeker::releaseKeepingKeys()
{
    applyReleaseRule(0);
    notifyStateChanged(0);
}

void ChordSeeker::setSeekLocked(bool locked)
{
    size_t count = 0;
    {
        juce::ScopedLock const lock(m_lock);
        m_seekLocked = locked;
        // Locking does not cancel a wait already running; its detection still takes place.
        if (locked)
            return;
        count = m_keys.size();
    }
    trigger(Settings::getInt(Settings::Id::chord_seek_note_on_delay));
    notifyStateChanged(count);
}

void ChordSeeker::setChordsLocked(bool locked)
{
    m_chordsLocked.store(locked);
    // If the release delay is -1, this trigger ends a running wait without a detection.
    trigger(releaseDelay());
}

void ChordSeeker::setReleaseDelayOverride(int ms)
{
    m_releaseDelayOverride.store(ms);
    trigger(releaseDelay());
}

int ChordSeeker::releaseDelay() const
{
    auto const delayOverride = m_releaseDelayOverride.load();
    return delayOverride != -1 ? delayOverride : Settings::getInt(Settings::Id::chord_seek_note_off_delay);
}

// An override comes before suppression. Without one, and with suppression on, releasing one of
// three keys returns without a trigger, so the chord stays; releasing the last key triggers only
// if chords are not locked. Returning leaves a wait started by an earlier key event running.
void ChordSeeker::applyReleaseRule(size_t heldKeys)
{
    auto const delayOverride = m_releaseDelayOverride.load();
    if (delayOverride != -1)
        trigger(delayOverride);
    else if (Settings::getBool(Settings::Id::chord_seek_note_off_suppress) && (m_chordsLocked.load() || heldKeys > 0))
        return; // the chord stays while keys are held or chords are locked
    else
        trigger(Settings::getInt(Settings::Id::chord_seek_note_off_delay));
}

void ChordSeeker::trigger(int ms)
{
    // One value, not a queue: if two triggers come before the thread wakes, the later delay counts
    // for both.
    m_pThread->m_delay.store(ms);
    m_pThread->notify();
}

size_t ChordSeeker::heldKeys() const
{
    juce::ScopedLock const lock(m_lock);
    return m_keys.size();
}

// ---------------------------------------------------------------------------------
// Detection

void ChordSeeker::detect()
{
    std::array<int, MAX_KEYS_S> keys;
    // Keeps the true count, repeats included, even when there are too many keys to copy; the
    // listeners receive it with the empty chord.
    size_t count = 0;
    {
        juce::ScopedLock const lock(m_lock);
        count = m_keys.size();
        if (count > 0 && count <= MAX_KEYS_S)
            std::copy(m_keys.begin(), m_keys.end(), keys.begin());
    }

    Chord chord;
    if (count > 0 && count <= MAX_KEYS_S)
    {
        // Modes rely on ascending keys, while m_keys is in the order of playing.
        std::sort(keys.begin(), keys.begin() + (std::ptrdiff_t) count);
        auto const mode = currentMode(); // kept alive for the call, whatever replaces it
        chord = mode->process(keys.data(), count);
    }

    auto const list = listeners();
    for (auto* listener : *list)
        listener->onChordDetect(chord, count);
}

// Needs at least one key, since keys[0] is read at once. For 64, 67, 72 the lists are {0, 3, 8},
// then {0, 5, 9} for 67, 72, 76, then {0, 4, 7} for 72, 76, 79; if only the last is in the table,
// the chord gets root 72. A doubled octave vanishes: 60, 64, 67, 72 folds to 60, 60, 64, 67 and is
// looked up as three keys.
Chord ChordSeeker::findChord(int* keys, size_t count)
{
    // Fold every key into the octave above the lowest (truncating remainder: a key below
    // the first stays below it), sort, and move the distinct keys to the front.
    auto const first = keys[0];
    for (size_t i = 1; i < count; ++i)
        keys[i] = first + (keys[i] - first) % 12;
    std::sort(keys, keys + count);

    size_t distinct = 1;
    for (size_t i = 1; i < count; ++i)
        if (keys[i] != keys[i - 1])
            keys[distinct++] = keys[i];

    if (distinct >= TABLES_COUNT_S || m_intervalTables[distinct] == nullptr)
        return {};
    auto const& table = *m_intervalTables[distinct];

    // Try each distinct key as root, from the lowest up; a missed root moves an octave up.
    m_intervals.resize(distinct);
    for (size_t attempt = 0; attempt < distinct; ++attempt)
    {
        for (size_t i = 0; i < distinct; ++i)
            m_intervals[i] = keys[i] - keys[0];
        auto const found = table.find(m_intervals);
        if (found != table.end())
            return Chord(Note(keys[0]), found->second);

        auto const dropped = keys[0];
        // When the lowest key came first, the folded keys span less than an octave. The dropped
        // key plus 12 is then above all the others, and the list stays ascending without another
        // sort.
        std::move(keys + 1, keys + distinct, keys);
        keys[distinct - 1] = dropped + 12;
    }
    return {};
}

// ---------------------------------------------------------------------------------
// Modes

int ChordSeeker::mode() const
{
    return currentMode()->type();
}

void ChordSeeker::setMode(int id)
{
    // The mode is made before the lock is taken. No detection is triggered; the new mode serves
    // the next one.
    setCurrentMode(Mode::create(id, this));
}

void ChordSeeker::setCurrentMode(std::shared_ptr<Mode> mode)
{
    // Declared outside the locked block, so a mode that ends here is destroyed with m_objectsLock
    // free.
    std::shared_ptr<Mode> old;
    {
        std::lock_guard<std::mutex> const lock(m_objectsLock);
        old = std::exchange(m_spMode, std::move(mode));
    }
    // old dies here, or with the last detection still using it
}

std::shared_ptr<ChordSeeker::Mode> ChordSeeker::currentMode() const
{
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    return m_spMode;
}

void ChordSeeker::setAlternativeModes(const juce::BigInteger& modes)
{
    // Read before locking, because mode() takes m_objectsLock itself and the mutex is not
    // recursive.
    auto const current = mode();
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    m_alternatives = modes;
    m_alternatives.setBit(current);
}

juce::BigInteger ChordSeeker::alternativeModes() const
{
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    return m_alternatives;
}

void ChordSeeker::swapMode()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        swapModeNow();
        return;
    }
    // Captures the shared flag rather than this, as the seeker may be gone when the message is
    // handled.
    juce::MessageManager::callAsync([alive = m_spAlive] {
        if (auto* seeker = alive->load())
            seeker->swapModeNow();
    });
}

void ChordSeeker::swapModeNow()
{
    auto const current = mode();
    auto const alternatives = alternativeModes();
    // Starts after the current id and stops on returning to it, so that id must lie in 0..8. From
    // mode 7 with bits 1 and 7 set it passes 8 and 0 and takes 1; with only bit 7 set nothing
    // changes.
    for (int id = (current + 1) % MODES_COUNT_S; id != current; id = (id + 1) % MODES_COUNT_S)
    {
        if (alternatives[id])
        {
            setCurrentMode(Mode::create(id, this));
            auto const list = listeners();
            for (auto* listener : *list)
                listener->onChordDetectModeChanged();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------
// Pattern and listeners

void ChordSeeker::setPattern(std::shared_ptr<Pattern> pattern)
{
    // Outlives the lock, so a pattern whose last reference this is gets destroyed after the lock
    // is left.
    std::shared_ptr<Pattern> old;
    {
        std::lock_guard<std::mutex> const lock(m_objectsLock);
        old = std::exchange(m_spPattern, std::move(pattern));
    }
}

std::shared_ptr<Pattern> ChordSeeker::pattern() const
{
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    return m_spPattern;
}

void ChordSeeker::addListener(Listener* listener)
{
    // Declared before the lock and so destroyed after it, which frees a replaced list outside the
    // lock.
    std::shared_ptr<Listeners const> old;
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    if (std::find(m_listeners->begin(), m_listeners->end(), listener) != m_listeners->end())
        return;
    // The shared list is never edited in place: a report on another thread may be walking it, so a
    // changed copy takes its place.
    auto list = std::make_shared<Listeners>(*m_listeners);
    list->push_back(listener);
    old = std::exchange(m_listeners, std::move(list));
}

void ChordSeeker::removeListener(Listener* listener)
{
    // Same order as in addListener(): the old list goes after the lock, or later with the last
    // report that uses it.
    std::shared_ptr<Listeners const> old;
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    if (std::find(m_listeners->begin(), m_listeners->end(), listener) == m_listeners->end())
        return;
    auto list = std::make_shared<Listeners>(*m_listeners);
    list->erase(std::remove(list->begin(), list->end(), listener), list->end());
    old = std::exchange(m_listeners, std::move(list));
}

std::shared_ptr<ChordSeeker::Listeners const> ChordSeeker::listeners() const
{
    std::lock_guard<std::mutex> const lock(m_objectsLock);
    return m_listeners;
}

void ChordSeeker::notifyStateChanged(size_t heldKeys) const
{
    // Holding this reference keeps the list intact if a listener adds or removes one during the
    // loop.
    auto const list = listeners();
    for (auto* listener : *list)
        listener->onChordStateChanged(heldKeys);
}
} // namespace vantelo
