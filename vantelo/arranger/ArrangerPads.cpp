/*
 * Runs a row of pads, each of which plays one audio file or one single-section, single-track style
 * beside the arranger. The container's assign() loads a file and hands the pad a transport, or a
 * preset with an engine; play() and stop() then work on those and on the pad's atomic flags. For a
 * style pad, play() starts the engine, and prepareTimerCallback() holds it silent until its waits
 * are over, then copies chord and key from the arranger at every step it lets through. A waiting
 * pad therefore has a running engine but no PAD_PLAYING. Audio pads take their playing state from
 * the transport's change messages. Preset and transport change hands under the audio-block lock,
 * with slow loading and freeing kept outside it.
 */
#include "vantelo/arranger/ArrangerPads.h"

#include "kormi/IProgress.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Track.h"

#include "kormi/audio/GuardedWavOpener.h"
#include "kormi/midi/InstructionsIterator.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <mutex>

namespace vantelo
{
namespace
{
// The result can be null, and the callers test it: pads also work without a running arranger.
Arranger* arranger()
{
    return Highlander<Arranger>::instance();
}

/** Destroys a style on the message thread (at once when already there). */
void deleteOnMessageThread(Style* style)
{
    // Without a message manager there is no thread to post to, so the style is deleted on the
    // calling thread.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        delete style;
    else
        juce::MessageManager::callAsync([style] { delete style; });
}

/*  The read-ahead thread of the audio pads, shared by every transport that reads
    through it and stopped when the last one goes.
*/
std::shared_ptr<juce::TimeSliceThread> readAheadThread()
{
    static std::mutex lock;
    // The weak pointer lets the thread end with its last user, while the mutex keeps two callers
    // from each finding it expired and starting a second one.
    static std::weak_ptr<juce::TimeSliceThread> shared;
    std::lock_guard<std::mutex> guard(lock);
    auto thread = shared.lock();
    if (thread == nullptr)
    {
        thread = std::shared_ptr<juce::TimeSliceThread>(new juce::TimeSliceThread("Pads Read-Ahead"),
                                                        [](juce::TimeSliceThread* t) {
                                                            // Waits up to 2000 ms for the thread to finish, so
                                                            // whoever drops the last reference may block for
                                                            // that long.
                                                            t->stopThread(2000);
                                                            delete t;
                                                        });
        thread->startThread();
        shared = thread;
    }
    return thread;
}

// At 44100 Hz this is about 0.74 s of audio buffered ahead of the play position.
constexpr int kReadAheadSamples = 32768;

/** The style's tempo at tick 0 (120 when its instructions set none). */
int styleTempoAtStart(Style const& style)
{
    // Standing at tick 0, the iterator holds the tempo in force there; a tempo change later in the
    // style doesn't count.
    kormi::midi::InstructionsIterator it(&style.m_instructions, 0);
    return it.m_tempo > 0 ? it.m_tempo : 120;
}
} // namespace

//==============================================================================
// Container

ArrangerPads::ArrangerPads(bool running) : m_running(running)
{
    // The list must exist before the first addListener(), which dereferences it. It is never
    // edited in place: each change publishes a new copy.
    m_padListeners = std::make_shared<Listeners const>();
    setName("Pads");
    for (int i = 0; i < PADS; ++i)
        m_pads[(size_t) i] = new ArrangerPad(*this, i);
}

ArrangerPads::~ArrangerPads()
{
    // The pads go while the container's members are still alive, because a pad's destructor calls
    // back into its owner.
    for (auto*& pad : m_pads)
    {
        delete pad;
        pad = nullptr;
    }
}

// Takes a reference to the current list under the spin lock and calls the listeners after
// releasing it. A callback may therefore add or remove listeners without deadlock; such a change
// counts from the next notification, and the round under way still uses the old list.
template <class Call>
void ArrangerPads::notify(Call&& call)
{
    std::shared_ptr<Listeners const> list;
    {
        juce::SpinLock::ScopedLockType lock(m_padListenersLock);
        list = m_padListeners;
    }
    if (list != nullptr)
        for (auto* listener : *list)
            call(listener);
}

void ArrangerPads::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    juce::SpinLock::ScopedLockType lock(m_padListenersLock);
    // A listener that is already registered is not added twice, so it gets each notification once.
    if (std::find(m_padListeners->begin(), m_padListeners->end(), listener) != m_padListeners->end())
        return;
    auto list = std::make_shared<Listeners>(*m_padListeners);
    list->push_back(listener);
    m_padListeners = std::move(list);
}

void ArrangerPads::removeListener(Listener* listener)
{
    // Declared before the lock so that it is destroyed after it: the old list is freed, if this
    // was its last reference, once the spin lock is released.
    std::shared_ptr<Listeners const> old;
    juce::SpinLock::ScopedLockType lock(m_padListenersLock);
    auto list = std::make_shared<Listeners>(*m_padListeners);
    list->erase(std::remove(list->begin(), list->end(), listener), list->end());
    old = std::move(m_padListeners);
    m_padListeners = std::move(list);
}

void ArrangerPads::notifyAssigned(ArrangerPad* pad)
{
    notify([pad](Listener* l) { l->onPadAssigned(pad); });
}

void ArrangerPads::notifyDeassigned(ArrangerPad* pad)
{
    notify([pad](Listener* l) { l->onPadDeassigned(pad); });
}

void ArrangerPads::notifyStatusChanged(ArrangerPad* pad)
{
    notify([pad](Listener* l) { l->onPadStatusChanged(pad); });
}

// Loads a file into a pad in three stages: refuse duplicates, open and check the new content, and
// only then empty the pad and install it. Each early return comes before deassign(), so a failed
// call changes nothing on the pad. KEEP loads nothing and just marks the pad with that type.
void ArrangerPads::assign(int index, int type, juce::File const& file, IProgress* progress)
{
    auto* target = pad(index);
    if (target == nullptr)
        return;
    // The target pad is part of the search, so assigning the file it already holds is refused too.
    // Paths are compared without regard to case.
    for (auto* other : m_pads)
        if (other->m_file != juce::File() && other->m_file.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
        {
            spdlog::error("Pad already assigned");
            return;
        }

    // The new file is opened (and a style checked) first: a file that cannot be used
    // leaves the pad with what it had.
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<Style> style;
    if (type == ArrangerPad::AUDIO)
    {
        juce::String error;
        if (auto* playback = Highlander<PlaybackAudioSource>::instance())
            reader = kormi::GuardedWavOpener::open(playback->m_formats, file, error);
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            reader = kormi::GuardedWavOpener::open(formats, file, error);
        }
        if (reader == nullptr)
        {
            spdlog::error("Cannot assign the audio file {0} to a pad: {1}", file.getFullPathName().toStdString(),
                          error.toStdString());
            return;
        }
    }
    else if (type != ArrangerPad::KEEP)
    {
        // The last reference to a style may be dropped on another thread; the custom deleter moves
        // the destruction to the message thread.
        style = std::shared_ptr<Style>(new Style(), &deleteOnMessageThread);
        style->m_resourceType = Resource::Pad;
        if (progress != nullptr)
            progress->title("Loading pad " + file.getFileName());
        if (!style->read(file, progress))
            return;
        // A leading section of kind 99999 is left out of the count: a style with that section and
        // one other counts as 1 and passes, while two ordinary sections count as 2 and are
        // refused.
        auto sections = (int) style->m_sections.size();
        if (sections > 0 && style->m_sections.front()->m_kind == 99999)
            --sections;
        if (sections >= 2)
        {
            spdlog::critical("Cannot assign a style which contains more than one section");
            return;
        }
        // Only tracks without a parent count, so one track with several child tracks is still
        // accepted.
        int topTracks = 0;
        for (auto* track : style->m_tracks)
            if (track->m_pParentTrack == nullptr)
                ++topTracks;
        if (topTracks >= 2)
        {
            spdlog::critical("Cannot assign a style which contains more than one track");
            return;
        }
    }

    target->deassign();
    // Read once and used for the locks and the preparation below, so both act on the same answer.
    auto const prepared = target->isPrepared();

    if (type == ArrangerPad::KEEP)
    {
        target->setType(ArrangerPad::KEEP);
    }
    else if (type == ArrangerPad::AUDIO)
    {
        // The rate has to be read before release() gives the reader to the source, which deletes
        // it along with itself.
        auto const rate = reader->sampleRate;
        auto source = std::make_shared<juce::AudioFormatReaderSource>(reader.release(), true);
        auto thread = readAheadThread();
        // The deleter's captured reference keeps the read-ahead thread alive as long as the
        // transport. Detaching the source first takes it off that thread before the transport is
        // deleted.
        std::shared_ptr<juce::AudioTransportSource> transport(new juce::AudioTransportSource(),
                                                              [thread](juce::AudioTransportSource* t) {
                                                                  t->setSource(nullptr);
                                                                  delete t;
                                                              });
        // The transport gets only a raw pointer to the source, so m_spReaderSource must outlive
        // it. The file's own rate is passed so that playback is corrected to the device rate.
        transport->setSource(source.get(), kReadAheadSamples, thread.get(), rate);
        if (prepared)
            transport->prepareToPlay(target->getBlockSize(), target->getSampleRate());
        transport->addChangeListener(target);
        {
            LockIfPrepared lock(prepared);
            target->m_spReaderSource = source;
            target->m_spTransport = transport;
        }
        target->setType(ArrangerPad::AUDIO);
        target->m_file = file;
    }
    else
    {
        // The engine is made before the style is prepared, since prepareStyle() uses it as the
        // play head. READ creates no engine, and play() refuses a style pad that has none.
        if (type != ArrangerPad::READ)
            target->m_pEngine = std::make_unique<IArranger::Engine>();
        if (prepared && isPrepared())
            target->prepareStyle(*style, target->getBlockSize(), target->getSampleRate());
        auto preset = std::make_shared<IArranger::Preset>();
        preset->m_pStyle = style;
        // Picks the first section whose kind is not 99999 and falls back to the first section of
        // all. With no sections the pointer stays null, which the code using it tests for.
        for (auto* section : style->m_sections)
            if (section->m_kind != 99999)
            {
                preset->m_pSection = section;
                break;
            }
        if (preset->m_pSection == nullptr && !style->m_sections.empty())
            preset->m_pSection = style->m_sections.front();
        {
            LockIfPrepared lock(prepared);
            target->m_spPreset = preset;
        }
        if (type != ArrangerPad::READ)
        {
            auto* running = arranger();
            target->m_pEngine->initialise(target, running != nullptr ? running->m_pAudioClock : nullptr);
        }
        // The type is set after preset and engine are in place: rendering and the clock step
        // branch on it, and an EMPTY pad counts as bypassed until then.
        target->setType(ArrangerPad::MIDI);
        target->m_file = file;
    }
    notifyAssigned(target);
}

bool ArrangerPads::play(int index)
{
    if (index == -1)
    {
        bool result = false;
        for (auto* p : m_pads)
            result = p->play();
        return result;
    }
    auto* p = pad(index);
    return p != nullptr && p->play();
}

void ArrangerPads::stop(int index)
{
    // For a style pad, sounding means PAD_PLAYING, so one that is merely waiting is left to wait.
    // An index of -1 addresses all pads.
    for (int i = 0; i < PADS; ++i)
        if ((index == -1 || index == i) && m_pads[(size_t) i]->isSounding())
            m_pads[(size_t) i]->stop();
}

void ArrangerPads::tapTempoReset(int index)
{
    for (int i = 0; i < PADS; ++i)
    {
        if (index != -1 && index != i)
            continue;
        auto* p = m_pads[(size_t) i];
        if (p->m_pEngine == nullptr)
            continue;
        if (auto playing = p->m_pEngine->playing(); playing != nullptr && playing->m_pSection != nullptr)
        {
            // The jump is only requested here, under the audio-block lock, so it can't change in
            // the middle of a block.
            AudioSource::AudioBlock::Lock lock(true);
            playing->m_positionRequest = playing->m_pSection->m_start;
        }
    }
}

// Switches the syncro flag of one style pad, or of all with -1. Switching it off also stops the
// engine of a waiting pad, which would otherwise run on silently. When the flag already has the
// wanted value, a waiting pad just loses its wait.
void ArrangerPads::syncro(int index, bool on)
{
    for (int i = 0; i < PADS; ++i)
    {
        if (index != -1 && index != i)
            continue;
        auto* p = m_pads[(size_t) i];
        if (p->m_type.load() != ArrangerPad::MIDI)
            continue;
        if (on != p->hasFlag(ArrangerPad::PAD_SYNCRO))
        {
            if (!on)
            {
                p->setFlags(0, ArrangerPad::PAD_SYNCRO);
                if (p->hasFlag(ArrangerPad::PAD_WAITING))
                {
                    if (p->m_pEngine != nullptr)
                        p->m_pEngine->stop();
                    p->setFlags(0, ArrangerPad::PAD_WAITING);
                }
            }
            else
                p->setFlags(ArrangerPad::PAD_SYNCRO);
            notifyStatusChanged(p);
        }
        else if (p->hasFlag(ArrangerPad::PAD_WAITING))
        {
            p->setFlags(0, ArrangerPad::PAD_WAITING);
            notifyStatusChanged(p);
        }
    }
}

juce::var ArrangerPads::toVar() const
{
    juce::Array<juce::var> array;
    for (auto* p : m_pads)
    {
        auto const type = p->m_type.load();
        if (type == ArrangerPad::EMPTY)
        {
            // An empty pad still takes a slot, so that an entry's position in the array equals its
            // pad index.
            array.add(juce::var());
            continue;
        }
        // The object is reference counted and the var made from it below takes it over, so it
        // needs no delete.
        auto* entry = new juce::DynamicObject();
        entry->setProperty("type", type == ArrangerPad::MIDI ? "Midi" : "Audio");
        entry->setProperty("file", Resource::absoluteToRelative(Resource::Pad, p->m_file));
        array.add(juce::var(entry));
    }
    return array;
}

// Starts the marked pads again when the object's life ends, so the restart happens on whichever
// path the caller's scope is left. Without a container it does nothing.
ArrangerPads::Restart::~Restart()
{
    if (m_pPads == nullptr)
        return;
    for (int i = 0; i < PADS; ++i)
        if (m_restart[(size_t) i])
            m_pPads->m_pads[(size_t) i]->play();
}

//==============================================================================
// Pad

ArrangerPad::ArrangerPad(ArrangerPads& owner, int index) : m_owner(owner), m_index(index)
{
    if (owner.isRunning())
        if (auto* running = arranger())
            running->addCursorListener(this);
    setName("Pad " + juce::String(index + 1));
    setAudioParent(&owner, -1);
}

// Tears down from the outside in: first the cursor callbacks end, then the engine stops while its
// preset still exists, and only then are the objects released.
ArrangerPad::~ArrangerPad()
{
    if (m_owner.isRunning())
        if (auto* running = arranger(); running != nullptr && running->m_pEngine != nullptr)
            running->m_pEngine->m_cursor.removeListener(this);
    if (m_pEngine != nullptr && m_pEngine->isStarted())
        m_pEngine->stop();
    if (m_spTransport != nullptr)
        m_spTransport->removeChangeListener(this);
    setAudioParent(nullptr, -1);
    m_spPreset.reset();
    m_pEngine.reset();
    // The transport goes before the reader source, because it holds just a raw pointer to it.
    m_spTransport.reset();
    m_spReaderSource.reset();
}

// Clears and sets bits in one atomic step, so other threads never see a half-made change. Clearing
// comes first, so a bit named in both ends up set: flags 0101 with set 0010 and clear 0001 give
// 0110. When another thread got in between, the exchange reloads the current value and the loop
// tries again.
void ArrangerPad::setFlags(uint32_t set, uint32_t clear) noexcept
{
    auto current = m_flags.load();
    while (!m_flags.compare_exchange_weak(current, (current & ~clear) | set))
    {
    }
}

// Without a style the answer is 0, so every option test reads as off.
uint32_t ArrangerPad::styleOptions() const
{
    auto const* preset = m_spPreset.get();
    return preset != nullptr && preset->m_pStyle != nullptr ? preset->m_pStyle->m_flags : 0u;
}

bool ArrangerPad::isByPass() const
{
    if (m_type.load() == EMPTY || isByPassFlag())
        return true;
    // A bypass on any ancestor silences the pad as well, not just its own.
    for (auto const* parent = getAudioParent(); parent != nullptr; parent = parent->getAudioParent())
        if (parent->isByPassFlag())
            return true;
    return false;
}

// True from the engine's start, even while the pad waits or before its first clock step;
// isSounding() turns true later, once PAD_PLAYING is set.
bool ArrangerPad::isStarting() const
{
    return m_type.load() == MIDI && m_pEngine != nullptr && m_pEngine->isStarted();
}

bool ArrangerPad::isSounding() const
{
    switch (m_type.load())
    {
        case MIDI: return hasFlag(PAD_PLAYING);
        case AUDIO: return m_spTransport != nullptr && m_spTransport->isPlaying();
        default: return false;
    }
}

void ArrangerPad::deassign()
{
    // A pad started in this block has not passed its first clock step yet, but its engine
    // runs: it stops too, before the preset its engine plays goes.
    if (isSounding() || hasFlag(PAD_WAITING) || isStarting())
    {
        // With syncro still set, stop() would put the pad back to waiting and leave the engine
        // running.
        setFlags(0, PAD_SYNCRO);
        stop();
    }
    auto const prepared = isPrepared();
    if (m_type.load() == AUDIO)
    {
        // The transport is moved out under the lock and shut down outside it, so the audio thread
        // isn't held up by the release.
        std::shared_ptr<juce::AudioTransportSource> transport;
        {
            LockIfPrepared lock(prepared);
            transport = std::move(m_spTransport);
            m_spTransport.reset();
        }
        if (transport != nullptr)
        {
            transport->removeChangeListener(this);
            transport->releaseResources();
        }
        transport.reset();
        m_spReaderSource.reset();
    }
    else if (m_type.load() != EMPTY)
    {
        // Declared outside the locked scope: the last reference to the preset, and with it perhaps
        // the style, is dropped after the lock is released.
        std::shared_ptr<Preset> preset;
        {
            LockIfPrepared lock(prepared);
            preset = std::move(m_spPreset);
            m_spPreset.reset();
        }
    }
    setType(EMPTY);
    m_file = juce::File();
    m_flags = PAD_SYNC_CURSOR;
    m_owner.notifyStatusChanged(this);
}

// Starts the pad and returns false if it already sounds or waits, or has nothing to play. For a
// style the flags are set before the engine starts, since the first clock step reads them.
// PAD_PLAYING isn't set here: prepareTimerCallback() does that for styles and
// changeListenerCallback() for audio.
bool ArrangerPad::play()
{
    auto const type = m_type.load();
    if (isSounding() || hasFlag(PAD_WAITING))
        return false;
    if (type == MIDI)
    {
        if (m_pEngine == nullptr || m_spPreset == nullptr)
            return false;
        if (!m_pEngine->canStart())
            return false;
        m_engineStop.cancelPendingUpdate(); // a one shot's late stop must not end this start
        if (hasFlag(PAD_SYNCRO))
            setFlags(PAD_WAITING | PAD_SYNC_CURSOR);
        else
            setFlags(PAD_SYNC_CURSOR, PAD_WAITING);
        auto* running = arranger();
        // While the arranger's state is not 1, a start-on-measure style waits for a bar line even
        // without syncro; onCursorChanged() lifts that second wait.
        if (running != nullptr && running->m_state.load() != 1 && (styleOptions() & Style::FLAG_START_ON_MEASURE) != 0)
            setFlags(PAD_WAITING | PAD_WAIT_BAR);
        m_pEngine->start();
        m_owner.notifyStatusChanged(this);
        return true;
    }
    if (type == AUDIO)
    {
        if (m_spTransport == nullptr)
            return false;
        m_spTransport->start();
        return true;
    }
    return false;
}

void ArrangerPad::stop()
{
    auto const type = m_type.load();
    if (type == MIDI)
    {
        // With syncro on, a stop only goes back to waiting: the engine keeps running and the pad
        // comes in again when prepareTimerCallback() finds the arranger moving.
        if (hasFlag(PAD_SYNCRO))
        {
            setFlags(PAD_WAITING, PAD_PLAYING);
            if (m_pEngine != nullptr)
            {
                AudioSource::AudioBlock::Lock lock(true);
                m_pEngine->m_position.setIsPlaying(false);
            }
        }
        else
        {
            if (m_pEngine != nullptr)
                m_pEngine->stop();
            setFlags(0, PAD_PLAYING | PAD_WAITING);
        }
        m_owner.notifyStatusChanged(this);
    }
    else if (type == AUDIO)
    {
        if (m_spTransport != nullptr)
            m_spTransport->stop();
    }
}

// Decides at each clock step whether the pad takes part; false keeps it silent for this step. A
// bar wait blocks first, then a syncro wait, which lasts while the arranger's tick total is 0. The
// first step that passes sets PAD_PLAYING and runs startSteps() once, before the arranger's chord
// and key are copied.
bool ArrangerPad::prepareTimerCallback()
{
    if (m_type.load() != MIDI || m_spPreset == nullptr)
        return false;
    if (hasFlag(PAD_WAIT_BAR))
        return false;
    if (hasFlag(PAD_WAITING))
    {
        auto* running = arranger();
        if (running == nullptr || running->m_pEngine == nullptr || running->m_pEngine->m_cursor.m_totalTicks == 0.0)
            return false;
        setFlags(PAD_PLAYING, PAD_WAITING);
        startSteps();
    }
    else if (!hasFlag(PAD_PLAYING))
    {
        setFlags(PAD_PLAYING);
        startSteps();
    }
    followArranger();
    return true;
}

void ArrangerPad::startSteps()
{
    auto* preset = m_spPreset.get();
    if (preset->m_pSection != nullptr)
    {
        m_pEngine->m_cursor.set(preset->m_pSection->m_start, preset->m_pSection);
        // An engine that ran on while the pad waited has its track events past the start:
        // the jump to the start takes the section again, events included.
        if (auto playing = m_pEngine->playing(); playing != nullptr && playing->m_pSection != nullptr)
            playing->m_positionRequest = preset->m_pSection->m_start;
    }
    // A style that isn't synchronized keeps its own starting tempo; a synchronized one gets the
    // arranger's in followArranger().
    if ((styleOptions() & Style::FLAG_SYNCHRONIZED) == 0 && preset->m_pStyle != nullptr)
        preset->m_tempo = styleTempoAtStart(*preset->m_pStyle);
    m_owner.notifyStatusChanged(this);
}

void ArrangerPad::followArranger()
{
    auto* running = arranger();
    if (running == nullptr)
        return;
    // The preset the engine is playing comes first, as it can differ from the one selected; the
    // arranger's own preset serves when nothing plays.
    std::shared_ptr<Preset> playing = running->m_pEngine != nullptr ? running->m_pEngine->playing() : nullptr;
    auto const* source = playing != nullptr ? playing.get() : running->preset();
    if (source == nullptr)
        return;
    auto& mine = *m_spPreset;
    mine.setChord(source->m_chord);
    if ((styleOptions() & Style::FLAG_SYNCHRONIZED) != 0)
        mine.m_tempo = source->m_tempo;
    mine.m_transposition = source->m_transposition;
    mine.m_keyNote = source->m_keyNote;
    mine.m_percussionOnly = source->m_percussionOnly;
    mine.m_chordsLocked = source->m_chordsLocked;
}

// Lifts the bar wait when the arranger's cursor is at tick 0 or on the first beat of a bar.
// PAD_WAITING stays set, and the next prepareTimerCallback() turns it into playing.
void ArrangerPad::onCursorChanged(Cursor const*)
{
    if ((styleOptions() & Style::FLAG_START_ON_MEASURE) == 0 || !hasFlag(PAD_WAITING))
        return;
    auto* running = arranger();
    if (running == nullptr || running->m_pEngine == nullptr)
        return;
    auto const& cursor = running->m_pEngine->m_cursor;
    if (cursor.m_totalTicks == 0.0 || (cursor.m_posInBeat == 0.0 && cursor.m_beat == 0))
        setFlags(0, PAD_WAIT_BAR);
}

// Places a synchronized pad at the matching point of the bar instead of at its section start. It
// acts once per start: play() sets PAD_SYNC_CURSOR, and both ways of finishing here clear it. The
// position comes from the arranger or, when its state is 1, from the first other pad that sounds.
void ArrangerPad::syncCursor()
{
    if ((styleOptions() & Style::FLAG_SYNCHRONIZED) == 0 || !hasFlag(PAD_SYNC_CURSOR) || m_spPreset == nullptr
        || m_spPreset->m_pSection == nullptr)
        return;
    auto* running = arranger();
    if (running == nullptr || running->m_pEngine == nullptr)
        return;
    auto const* section = m_spPreset->m_pSection;
    double position = 0.0;
    unsigned int referencePpq = 0;
    if (running->m_state.load() == 1)
    {
        ArrangerPad* reference = nullptr;
        for (auto* other : m_owner.m_pads)
            if (other != this && other->isSounding())
            {
                reference = other;
                break;
            }
        if (reference == nullptr || reference->m_type.load() != MIDI || reference->m_pEngine == nullptr)
        {
            // An audio pad has no bar position: the pad starts at its section start.
            setFlags(0, PAD_SYNC_CURSOR);
            return;
        }
        auto const& cursor = reference->m_pEngine->m_cursor;
        // For a reference with a higher index the bar position is worked out from beat and offset:
        // beat 2 at 480 ticks per beat plus 120 ticks gives 1080.
        position = reference->m_index < m_index ? cursor.m_barPosition
                                                : cursor.m_posInBeat + cursor.m_beat * cursor.m_ticksPerBeat;
        if (reference->m_spPreset != nullptr && reference->m_spPreset->m_pStyle != nullptr)
            referencePpq = reference->m_spPreset->m_pStyle->m_ppq;
    }
    else
    {
        position = running->m_pEngine->m_cursor.m_barPosition;
        if (auto* preset = running->preset(); preset != nullptr && preset->m_pStyle != nullptr)
            referencePpq = preset->m_pStyle->m_ppq;
    }

    auto const padPpq = m_spPreset->m_pStyle->m_ppq;
    // Units first: the reference position in the pad's ticks, then wrapped by the pad section's length.
    auto p = (double) (long long) std::round(position);
    // Position 1440 at 480 PPQ becomes 576 for a pad at 192 PPQ. In a section of 384 ticks that
    // wraps to 192, so with a section start of 768 the cursor is set to 960.
    if (referencePpq != 0 && referencePpq != padPpq)
        p = std::trunc(p * padPpq / referencePpq);
    auto const length = (double) (section->m_end - section->m_start);
    if (length > 0 && p >= length)
        p = std::fmod(p, length);
    m_pEngine->setCursorPos(section->m_start + (unsigned) p, section);
    setFlags(0, PAD_SYNC_CURSOR);
}

// Returns true to let playback go on and false when a one-shot style has come round to its section
// start. The comparison allows one sample of difference, as a frame need not begin exactly on that
// tick.
bool ArrangerPad::trySwitchSuccessor()
{
    if ((styleOptions() & Style::FLAG_ONE_SHOT) == 0 || m_pEngine == nullptr)
        return true;
    auto playing = m_pEngine->m_pPlaying.get();
    if (playing == nullptr || playing->m_pSection == nullptr)
        return true;
    auto const& cursor = m_pEngine->m_cursor;
    if (std::abs(cursor.m_frameStart - playing->m_pSection->m_start) <= cursor.oneSample())
    {
        // Syncro goes too, so the finished pad doesn't stay armed for its next start.
        setFlags(0, PAD_SYNCRO);
        // On the clock thread the engine cannot stop itself: the pad goes quiet and the
        // message thread stops the engine (unless the pad was emptied or started meanwhile).
        setFlags(0, PAD_PLAYING | PAD_WAITING);
        m_pEngine->m_position.setIsPlaying(false);
        m_engineStop.triggerAsyncUpdate();
        m_owner.notifyStatusChanged(this);
        return false;
    }
    return true;
}

// Checks the state afresh, since it may have changed after the request. A pad just started without
// a wait has neither flag until its first clock step and would pass these tests, which is why
// play() also cancels the pending call.
void ArrangerPad::EngineStop::handleAsyncUpdate()
{
    auto& pad = m_pad;
    if (pad.m_type.load() == MIDI && pad.m_pEngine != nullptr && pad.m_pEngine->isStarted() && !pad.hasFlag(PAD_PLAYING)
        && !pad.hasFlag(PAD_WAITING))
        pad.m_pEngine->stop();
}

void ArrangerPad::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // A message may still arrive from a transport that has since been replaced; it must not change
    // the flags of the new one.
    if (m_spTransport == nullptr || source != m_spTransport.get())
        return;
    if (m_spTransport->isPlaying())
        setFlags(PAD_PLAYING);
    else
    {
        // Rewinds after a stop or at the end of the file, so the next play() starts from the
        // beginning.
        m_spTransport->setNextReadPosition(0);
        setFlags(0, PAD_PLAYING);
    }
    m_owner.notifyStatusChanged(this);
}

// Lends the pad's engine to the arranger as its play head while the style is prepared, so whatever
// asks the arranger for it gets this pad's timing. The previous one must be put back afterwards,
// or the arranger would go on using the pad's engine.
void ArrangerPad::prepareStyle(Style& style, int blockSize, double sampleRate)
{
    auto* running = arranger();
    juce::AudioPlayHead* saved = nullptr;
    if (running != nullptr)
    {
        saved = running->m_pAudioPlayHead;
        running->m_pAudioPlayHead = m_pEngine.get();
    }
    style.prepareToPlay(blockSize, sampleRate);
    if (running != nullptr)
        running->m_pAudioPlayHead = saved;
}

void ArrangerPad::prepareToPlay(int blockSize, double sampleRate)
{
    AudioSource::prepareToPlay(blockSize, sampleRate);
    if (m_spTransport != nullptr)
        m_spTransport->prepareToPlay(blockSize, sampleRate);
    if (m_type.load() == MIDI && m_spPreset != nullptr && m_spPreset->m_pStyle != nullptr)
        prepareStyle(*m_spPreset->m_pStyle, blockSize, sampleRate);
    reallocateOutputBuffer(10, blockSize);
}

void ArrangerPad::releaseResources()
{
    if (m_spTransport != nullptr)
    {
        m_spTransport->removeChangeListener(this);
        m_spTransport->releaseResources();
    }
    if (m_type.load() == MIDI && m_spPreset != nullptr && m_spPreset->m_pStyle != nullptr)
        m_spPreset->m_pStyle->releaseResources();
    AudioSource::releaseResources();
}

bool ArrangerPad::processNextAudioBlock(InputBuffer const* input) noexcept
{
    auto& buffer = getOutputBuffer();
    auto const samples = getBlockSize();
    // The buffer is cleared first, so a pad with nothing to render puts out silence and not the
    // previous block.
    buffer.clear();
    auto const type = m_type.load();
    if (type == AUDIO && m_spTransport != nullptr)
    {
        juce::AudioSourceChannelInfo info(&buffer, 0, juce::jmin(samples, buffer.getNumSamples()));
        m_spTransport->getNextAudioBlock(info);
    }
    else if (type == MIDI && m_spPreset != nullptr && m_spPreset->m_pStyle != nullptr
             && !m_spPreset->m_pStyle->m_tracks.empty())
    {
        // Rendering the first track is enough, because assign() refuses styles with more than one
        // top-level track.
        auto* track = m_spPreset->m_pStyle->m_tracks.front();
        if (track->isPrepared())
        {
            // The track's own sends are held back here because createNextAudioBlock() feeds them
            // itself from the pad's buffer; otherwise the returns would get the signal twice.
            track->suppressSends(true);
            track->createNextAudioBlock(input);
            track->suppressSends(false);
            auto const& rendered = track->getOutputBuffer();
            auto const channels = juce::jmin(buffer.getNumChannels(), rendered.getNumChannels());
            auto const n = juce::jmin(buffer.getNumSamples(), rendered.getNumSamples());
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom(c, 0, rendered, c, 0, n);
        }
    }
    return true;
}

void ArrangerPad::createNextAudioBlock(InputBuffer const* input) noexcept
{
    // The block is produced first, as the sends below read the pad's finished output buffer. A
    // muted container feeds no returns.
    AudioSource::createNextAudioBlock(input);
    if (m_type.load() != MIDI || m_spPreset == nullptr || m_spPreset->m_pStyle == nullptr
        || m_spPreset->m_pStyle->m_tracks.empty() || m_owner.isMuted())
        return;
    auto* track = m_spPreset->m_pStyle->m_tracks.front();
    auto const thread = getAssignedThread() != nullptr ? getAssignedThread()->audioThreadIndex() : 0;
    auto const percussion = track->getInstrument() != nullptr && track->getInstrument()->isOmbrixPercussion();
    for (auto const& send : track->getSends())
    {
        if (send->m_pReturn == nullptr)
            continue;
        auto const pair = juce::jmax(0, (int) send->m_returnIndex);
        // Percussion sends use their own stereo pair after the main one: pair 0 reads channels 2
        // and 3, pair 1 channels 4 and 5. Other instruments send the main pair 0 and 1. A pair
        // that the buffer doesn't fully hold is skipped.
        auto const first = percussion ? 2 * pair + 2 : 0;
        if (first + 1 >= getOutputBuffer().getNumChannels())
            continue;
        // The send level is scaled by the container's gain, so turning the pads down lowers their
        // effect share as well.
        send->m_pReturn->send(thread, &getOutputBuffer(), first, send->m_level * m_owner.getGain());
    }
}
} // namespace vantelo
