/*
 * Runs the arranger's transport: it starts, stops and fades playback and chooses which style
 * section plays next. The message thread and the clock thread both call in, so m_state (1 stopped,
 * 0 playing) is atomic, the running style and section change under the audio block lock, and
 * listeners are kept in a list replaced whole. setSection() plans the successor and passes the
 * section to setStyle(), which updates preset, cursor and listeners; at a section's start
 * trySwitchSuccessor() feeds the planned one back into setSection(). initialise() must come before
 * these calls, as it makes the preset.
 */
#include "vantelo/arranger/Arranger.h"

#include "vantelo/arranger/ArrangerClock.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/SectionNames.h"

#include <cmath>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <thread>

namespace vantelo
{
//==============================================================================
// Construction

/** The running preset's transposition, for the sampler's client (any thread). */
static int runningTransposition()
{
    auto* arranger = Highlander<Arranger>::m_pInstance.load();
    if (arranger == nullptr)
        return 0;
    auto* preset = arranger->m_spPreset.get();
    return preset != nullptr ? preset->m_transposition : 0;
}

Arranger::Arranger(MidiTime& time) : m_midiClock(this, time)
{
    // Published before there is a preset; until initialise() has made one, runningTransposition()
    // answers 0.
    OmbrixInstrument::transpositionSource.store(&runningTransposition);
    m_listeners = std::make_shared<Listeners const>();
    m_pSuccessors = std::make_unique<SucessorsHandler>();
    // Set once here: a chord arriving on another thread never races the first arming.
    m_syncroTimer.setCallback([this](juce::Timer* timer) {
        play();
        if (Settings::getBool(Settings::Id::syncro_play_auto_reset) && (m_spPreset->m_syncro & SYNCRO_START) != 0)
        {
            m_spPreset->m_syncro &= ~SYNCRO_START;
            auto const value = (unsigned) m_spPreset->m_syncro;
            notify([value](Listener* l) { l->onSyncroChanged(value); });
        }
        // One shot: the timer stops even when play() refused to start.
        timer->stopTimer();
    });
    m_pEngine = std::make_unique<Engine>();
}

void Arranger::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    auto* engine = Highlander<AudioEngine>::instance();

    m_spPreset = std::make_shared<Preset>();
    m_spPreset->m_pMelody = std::make_unique<Melody>();
    // Without an audio engine the parts are still made but stay unattached, so the preset is
    // complete either way.
    if (engine != nullptr)
        m_spPreset->m_pMelody->setAudioParent(engine, -1);
    if (auto* manager = Settings::Manager::instance())
        if (auto* json = manager->getJson())
            json->addWriter(m_spPreset->m_pMelody.get());
    m_spPreset->m_pPhysical = std::make_unique<Physical>();
    if (engine != nullptr)
        m_spPreset->m_pPhysical->setAudioParent(engine, -1);
    m_spPreset->createPads(true);
    if (engine != nullptr)
        m_spPreset->m_pPads->setAudioParent(engine, -1);

    m_pEngine->initialise(this, m_pAudioClock);
    m_pEngine->resetCursorType();

    AudioSource::m_pReturns = m_spPreset->m_pMelody->returns();

    m_spPlayback = std::make_shared<PlaybackAudioSource>();
    {
        // JUCE wants change listeners added on the message thread or with it locked, so the lock
        // lets initialise() run on another thread too.
        juce::MessageManagerLock lock;
        m_spPlayback->transport().addChangeListener(this);
    }
    m_pTapTempoReset = std::make_unique<TapTempoReset>(*this);
    if (auto* seeker = ChordSeeker::instance())
        seeker->addListener(this);
    // Any thread: the task runs on the message thread whenever the clock thread hands over.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        m_clockRequests = std::make_unique<kormi::MessageThreadWake::Task>([this] { return clockRequestsWaiting(); },
                                                                           [this] { applyClockRequests(); });
    spdlog::info("Arranger has been created successfully");
}

Arranger::~Arranger()
{
    {
        juce::SpinLock::ScopedLockType lock(m_listenersLock);
        // With the list gone, editListeners() returns at once, so additions and removals during
        // the teardown do nothing.
        m_listeners.reset();
    }
    if (auto* seeker = ChordSeeker::instance())
        seeker->removeListener(this);
    // The callback uses m_spPreset and the engine through play(), so the timer is stopped and
    // emptied while both still exist.
    m_syncroTimer.stopTimer();
    m_syncroTimer.setCallback({});
    // The task's functions capture this object, so it goes before the members they work on.
    m_clockRequests.reset();
    m_pSuccessors.reset();
    if (m_spPlayback != nullptr)
    {
        m_spPlayback->transport().removeChangeListener(this);
        m_spPlayback.reset();
    }
    publishManualBass(nullptr);
    m_pTapTempoReset.reset();
    m_spInstructions.reset();
    m_spRetiredInstructions.reset();
    m_preparedStyles.clear();
    // The engine stops playing the preset before the preset goes.
    if (m_pEngine != nullptr && m_pEngine->isStarted())
        m_pEngine->stop();
    if (m_spPreset != nullptr)
    {
        if (m_spPreset->m_pStyle != nullptr
            && m_spPreset->m_pStyle->getAudioParent() == Highlander<AudioEngine>::instance())
            m_spPreset->m_pStyle->setAudioParent(nullptr, -1);
        if (m_spPreset->m_pMelody != nullptr)
            m_spPreset->m_pMelody->setAudioParent(nullptr, -1);
        if (m_spPreset->m_pPhysical != nullptr)
            m_spPreset->m_pPhysical->setAudioParent(nullptr, -1);
        if (m_spPreset->m_pPads != nullptr)
        {
            m_spPreset->m_pPads->stop(-1);
            m_spPreset->m_pPads->setAudioParent(nullptr, -1);
            // The pads leave the engine's cursor before the engine goes.
            m_spPreset->m_pPads.reset();
        }
    }
    m_pEngine.reset();
    m_spPreset.reset();
}

juce::AudioPlayHead* Arranger::getAudioPlayHead()
{
    return m_pEngine.get();
}

//==============================================================================
// Listeners

Arranger::Listener::~Listener()
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
}

std::shared_ptr<Arranger::Listeners const> Arranger::listeners() const
{
    // The lock covers just the copying of the pointer. The caller then walks its own snapshot
    // without a lock, and an edit made meanwhile puts a new list in place instead of changing that
    // one.
    juce::SpinLock::ScopedLockType lock(m_listenersLock);
    return m_listeners;
}

void Arranger::editListeners(std::function<bool(Listeners&)> const& edit)
{
    std::shared_ptr<Listeners const> old;
    {
        // Editors take turns. Otherwise two of them could copy the same list and the second swap
        // would lose the first one's change.
        std::lock_guard<std::mutex> registration(m_registrationLock);
        auto current = listeners();
        if (current == nullptr)
            return;
        auto list = std::make_shared<Listeners>(*current);
        if (!edit(*list))
            return;
        current.reset();
        juce::SpinLock::ScopedLockType lock(m_listenersLock);
        // The old list is carried out of the block, so that waiting for its readers and freeing it
        // happen with both locks released.
        old = std::move(m_listeners);
        m_listeners = std::move(list);
    }
    // Notifications in flight hold the old list: let them end before it goes, so that a
    // removed listener is called no more and no notifier frees the list.
    if (m_notifying_S == 0)
        while (old != nullptr && old.use_count() > 1)
            std::this_thread::yield();
}

void Arranger::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    editListeners([listener](Listeners& list) {
        // A listener added twice is kept once. Returning false leaves the current list in place,
        // with no swap and no wait for notifications.
        if (std::find(list.begin(), list.end(), listener) != list.end())
            return false;
        list.push_back(listener);
        return true;
    });
}

void Arranger::removeListener(Listener* listener)
{
    editListeners([listener](Listeners& list) {
        auto const end = std::remove(list.begin(), list.end(), listener);
        if (end == list.end())
            return false;
        list.erase(end, list.end());
        return true;
    });
}

//==============================================================================
// Transport

namespace
{
AudioEngine* audioEngine()
{
    return Highlander<AudioEngine>::instance();
}

bool isMessageThread()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager each thread counts as the message thread, so work is done on the
    // spot instead of being left for a message loop that is not there.
    return messages == nullptr || messages->isThisTheMessageThread();
}
} // namespace

bool Arranger::debugLog()
{
    // Bit 0 of the setting turns the arranger's messages on: 3 logs them, 2 does not.
    return (Settings::getInt(Settings::Id::debug_log) & 1) != 0;
}

bool Arranger::play()
{
    // One start or stop at a time holds m_transportBusy. A second start arriving meanwhile is
    // refused, whereas stop() leaves a note for the start at work.
    TransportWork work(m_transportBusy);
    if (!work.owns())
    {
        if (debugLog())
            spdlog::debug("Start request for arranger while it is starting or stopping");
        return false;
    }
    if (m_state.load() != 1)
    {
        if (debugLog())
            spdlog::debug("Start request for arranger but it is already Playing");
        return false;
    }
    // A stop left from before this start (one that came during a stop) is not for it.
    m_stopPending.store(false);
    // The listeners are asked before anything is touched, so a refused start leaves the recorder,
    // the fade and the pads as they were.
    bool vetoed = false;
    notify([&](Listener* l) { return vetoed = !l->onPreparePlay(); });
    if (vetoed)
        return false;
    // An instruction list is enough without a style, because one of its items can set the style
    // once playing.
    if (m_spPreset == nullptr || (m_spPreset->m_pStyle == nullptr && m_spInstructions == nullptr))
    {
        spdlog::error("Cannot start playing without a style or song has been set");
        return false;
    }
    if (!m_pEngine->canStart())
        return false;
    m_spRetiredInstructions.reset();

    // An armed MIDI recorder records from this start.
    if (auto* recorder = Highlander<MidiRecorder>::instance(); recorder != nullptr && recorder->isArmed())
        recorder->start();

    if (auto* engine = audioEngine())
    {
        // A start drops whatever fade was set. This is why fadeIn() sets up its own fade after
        // play() has returned: set before, it would be wiped here.
        AudioSource::AudioBlock::Lock lock(true);
        auto fade = engine->getFade();
        fade.m_position = 0;
        fade.m_repeats = 0;
        fade.m_mode = 0;
        engine->setFade(fade);
    }

    {
        // Sounding pads stop before the engine starts and start again after it.
        Pads::Restart restart(m_spPreset->m_pPads.get());
        if (auto* pads = m_spPreset->m_pPads.get())
            for (int i = 0; i < Pads::PADS; ++i)
                if (auto* pad = pads->pad(i); pad->isSounding())
                {
                    pad->stop();
                    restart.m_restart[(size_t) i] = true;
                }
        m_pEngine->start();
    }
    setSustainEmulation(true);

    if (debugLog())
        spdlog::debug("Start playing");
    // Set before the claim is released and the listeners are told, so that a stop() called from
    // onPlay finds 0 to exchange and is not turned away as already stopped.
    m_state.store(0);
    work.release(); // a listener may stop at once
    notify([](Listener* l) { l->onPlay(); });
    // A stop that came while this start held the claim could only set the flag, so it is carried
    // out here. The result is still true, as the start did happen.
    if (m_stopPending.exchange(false))
        stop();
    return true;
}

void Arranger::stop()
{
    TransportWork work(m_transportBusy);
    if (!work.owns())
    {
        // Kept for the play at work, which stops once it has started; if it ended
        // meanwhile, this stop is carried out here after all.
        m_stopPending.store(true);
        TransportWork retry(m_transportBusy);
        // Covers the moment between the failed claim and the stored flag, in which the start may
        // have ended without seeing it. The exchange hands the pending stop to one side alone, so
        // it is not done twice.
        if (!retry.owns() || !m_stopPending.exchange(false))
        {
            if (debugLog())
                spdlog::debug("Stop request for arranger while it is starting or stopping: kept");
            return;
        }
        // The nested stop() makes its own claim and would find this one in its way.
        retry.release();
        stop();
        return;
    }
    int32_t playing = 0;
    // The exchange lets one caller through for each start. From here on setSection() and
    // setStyle() see a stopped arranger, which the choice of section further down relies on: it
    // makes setStyle() move the engine's cursor as well.
    if (!m_state.compare_exchange_strong(playing, 1))
    {
        if (debugLog())
            spdlog::debug("Stop request for arranger but it is already stopped");
        return;
    }

    // Playback from a file ends through its own transport. The pads, the engine, the fade and the
    // successors are left alone on this path.
    if (m_spPlayback != nullptr && m_spPlayback->getFile() != juce::File() && !m_spPlayback->isByPassFlag())
    {
        m_spPlayback->transport().stop();
        m_spPlayback->setAudioParent(nullptr, -1);
        m_spPlayback->setByPass(true);
        retireInstructions();
        m_playFlags.store(PLAY_NO_SUCCESSORS);
        work.release(); // a listener may start again at once
        notify([](Listener* l) { l->onStop(); });
        return;
    }

    // A running MIDI recording ends and is written (off the audio thread).
    if (auto* recorder = Highlander<MidiRecorder>::instance(); recorder != nullptr && recorder->isRecording())
        recorder->stop();

    if (auto* pads = m_spPreset->m_pPads.get())
    {
        pads->stop(-1);
        if (Settings::getBool(Settings::Id::pads_syncro_stop))
            pads->syncro(-1, false);
    }
    m_pEngine->stop();
    setSustainEmulation(false);

    if (auto* engine = audioEngine())
    {
        AudioSource::AudioBlock::Lock lock(true);
        auto fade = engine->getFade();
        // A fade with no repeats left, such as a fade in, is cleared. A fade out still counting
        // the repeats of its reset duration stays set beyond the stop.
        if (fade.m_mode != 0 && fade.m_repeats == 0)
        {
            fade.m_position = 0;
            fade.m_repeats = 0;
            fade.m_mode = 0;
            engine->setFade(fade);
        }
    }

    retireInstructions();

    // Leaves the arranger on the section the next start should begin with. Stopped during an intro
    // that leads to a main section, it selects that main section. Stopped in a section flagged to
    // stop, with nothing queued, it goes back to the last main section.
    if ((m_playFlags.load() & PLAY_NO_SUCCESSORS) == 0)
    {
        if (m_pSuccessors->next != nullptr)
            setSection(m_pSuccessors->next, 0);
        else if (auto const* section = m_spPreset->m_pSection; section != nullptr
                                                               && (section->m_flags & Style::Section::FLAG_STOP) != 0
                                                               && m_pSuccessors->prev != nullptr)
            setSection(m_pSuccessors->prev, 0);
    }
    // Stored, not combined: the timeline and live input flags go too and have to be set again for
    // the next start.
    m_playFlags.store(PLAY_NO_SUCCESSORS);

    work.release(); // a listener may start again at once
    notify([](Listener* l) { l->onStop(); });
    if (debugLog())
        spdlog::debug("Playing stopped");
}

void Arranger::retireInstructions()
{
    {
        AudioSource::AudioBlock::Lock lock(true);
        // The message thread frees the list here. Another thread, possibly the audio thread, must
        // not spend time on that, so it sets the list aside and the next play() or
        // setInstructions() lets it go.
        if (isMessageThread())
            m_spInstructions.reset();
        else
            m_spRetiredInstructions = std::move(m_spInstructions);
    }
    notify([](Listener* l) { l->onInstructionsChanged(nullptr); });
}

bool Arranger::isPlaying(bool withPads) const
{
    if (m_state.load() != 1)
        return true;
    // Pads can sound without the arranger, so with withPads a single sounding pad counts as
    // playing even when m_state says stopped.
    if (withPads && m_spPreset != nullptr && m_spPreset->m_pPads != nullptr)
        for (auto* pad : m_spPreset->m_pPads->m_pads)
            if (pad->isSounding())
                return true;
    return false;
}

bool Arranger::isWaitingForClock() const
{
    if (m_state.load() == 1 || m_pEngine == nullptr)
        return false;
    // Started, but the engine's playing copy holds no style yet. With no copy at all the answer is
    // false.
    auto const copy = m_pEngine->playing();
    return copy != nullptr && copy->m_pStyle == nullptr;
}

bool Arranger::stopIfOnlyWaiting()
{
    if (!isWaitingForClock())
        return false;
    if (m_spPreset != nullptr && m_spPreset->m_pPads != nullptr)
        for (auto* pad : m_spPreset->m_pPads->m_pads)
            if (pad->isSounding())
                return false;
    stop();
    // Asks again instead of assuming: a stop that was kept because the transport was busy leaves
    // the arranger playing, and the answer is then false.
    return !isPlaying(true);
}

bool Arranger::prepareTimerCallback()
{
    if (auto* engine = audioEngine())
    {
        auto const fade = engine->getFade();
        // Mode 2 is the fade out, which ends playback when it reaches its length. A fade of 0
        // blocks at position 0 is already there and stops at the first check.
        if (fade.m_mode == 2 && fade.m_position == fade.m_length)
        {
            stop();
            return false;
        }
    }
    return true;
}

void Arranger::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (m_spPlayback == nullptr || source != &m_spPlayback->transport())
        return;
    // The transport's state is read now, because JUCE delivers change messages later and several
    // changes may arrive as one.
    if (m_spPlayback->transport().isPlaying())
    {
        m_state.store(0);
        notify([](Listener* l) { l->onPlay(); });
    }
    // stop() halts the transport itself, and the change message that follows finds m_state at 1
    // here, so it does not stop a second time.
    if (!m_spPlayback->transport().isPlaying() && m_state.load() != 1)
        stop();
}

//==============================================================================
// Instruction lists (the application step is with the instructions)

void Arranger::setInstructions(std::shared_ptr<Instructions> instructions)
{
    // Lists let go here die after the lock, on this thread.
    std::shared_ptr<Instructions> previous, retired;
    {
        AudioSource::AudioBlock::Lock lock(true);
        retired = std::move(m_spRetiredInstructions);
        if (instructions != m_spInstructions)
        {
            previous = std::move(m_spInstructions);
            m_spInstructions = instructions;
        }
        // Applies to the same list given again as well: it starts over from its first item.
        if (m_spInstructions != nullptr)
            m_spInstructions->m_next = 0;
        notify([&](Listener* listener) { listener->onInstructionsChanged(instructions.get()); });
    }
    // Done with the lock released, since attaching styles may take long and would hold up the
    // audio. With a null list, what stays readied is just the running style.
    prepareStyles(instructions.get());
}

//==============================================================================
// Fades

int32_t Arranger::blocksFor(int milliseconds) const
{
    double rate = 0.0;
    int block = 0;
    if (m_pAudioClock != nullptr)
    {
        rate = m_pAudioClock->interruptSampleRate();
        block = m_pAudioClock->interruptSamplesPerBlock();
    }
    else if (auto* engine = audioEngine())
    {
        rate = engine->interruptSampleRate();
        block = engine->interruptSamplesPerBlock();
    }
    if (rate <= 0.0 || block <= 0)
        return 0; // no clock: a fade of no blocks
    // At 48000 Hz, a block of 480 samples lasts 10 ms, so 2000 ms gives 200 blocks. A remaining
    // part of a block is dropped.
    auto const blockMs = block * 1000.0 / rate;
    return (int32_t) (milliseconds / blockMs);
}

namespace
{
/*  The position in a fade of newLength blocks at which the level is the one the
    current fade has now: the level depends only on the progress through the fade, so
    a reversal keeps the progress, mirrored.
*/
int32_t mirroredPosition(AudioSource::Fade const& fade, int32_t newLength)
{
    if (fade.m_length <= 0)
        return 0;
    // A fade of 200 blocks at position 50 is a quarter done; reversed into 100 blocks it starts at
    // 75. The position is held within the length first, so the result stays between 0 and
    // newLength.
    auto const done = (double) juce::jlimit(0, fade.m_length, fade.m_position) / fade.m_length;
    return (int32_t) std::lround((1.0 - done) * newLength);
}
} // namespace

void Arranger::fadeIn()
{
    auto* engine = audioEngine();
    if (engine == nullptr)
        return;
    // What the call does depends on the fade it finds. A fade out is reversed while playing and
    // cleared when stopped, a fade in is cancelled, and without a fade a stopped arranger is
    // started. The lock is taken afresh on each turn.
    for (;;)
    {
        AudioSource::AudioBlock::Lock lock(true);
        auto fade = engine->getFade();
        if (fade.m_mode == 2 && isPlaying())
        {
            auto const length = blocksFor(Settings::getInt(Settings::Id::arragner_fade_in_duration));
            fade.m_position = mirroredPosition(fade, length);
            fade.m_length = length;
            fade.m_repeats = 0;
            fade.m_mode = 1;
            engine->setFade(fade);
            return;
        }
        if (fade.m_mode == 2)
        {
            fade.m_position = fade.m_repeats = fade.m_mode = 0;
            engine->setFade(fade);
            // With the left-over fade cleared, the next turn finds mode 0 and goes on to the
            // start.
            continue;
        }
        // A second call during a fade in cancels it, and fadeOut() does the same for a fade out.
        if (fade.m_mode == 1)
        {
            fade.m_position = fade.m_repeats = fade.m_mode = 0;
            engine->setFade(fade);
            return;
        }
        if (isPlaying())
        {
            spdlog::error("Cannot fade in while the arranger is playing");
            return;
        }
        // Leaving the loop also releases the audio lock, which must not be held while play()
        // starts the engine and calls listeners.
        break;
    }
    if (!play())
        return;
    AudioSource::AudioBlock::Lock lock(true);
    auto fade = engine->getFade();
    // play() has just set the position to 0, so the fade begins at its start.
    fade.m_length = blocksFor(Settings::getInt(Settings::Id::arragner_fade_in_duration));
    fade.m_repeats = 0;
    fade.m_mode = 1;
    engine->setFade(fade);
}

void Arranger::fadeOut()
{
    auto* engine = audioEngine();
    if (engine == nullptr)
        return;
    AudioSource::AudioBlock::Lock lock(true);
    auto fade = engine->getFade();
    if (fade.m_mode == 2)
    {
        fade.m_position = fade.m_repeats = fade.m_mode = 0;
        engine->setFade(fade);
        return;
    }
    if (fade.m_mode == 0 && !isPlaying())
    {
        spdlog::error("Cannot fade out while the arranger is stopped");
        return;
    }
    auto const length = blocksFor(Settings::getInt(Settings::Id::arragner_fade_out_duration));
    // Turning a running fade in around keeps the level where it is, without a jump. From mode 0
    // the position is left as it stands.
    if (fade.m_mode == 1)
        fade.m_position = mirroredPosition(fade, length);
    fade.m_length = length;
    fade.m_mode = 2;
    // Blocks counted for the reset duration. While some are left, stop() does not clear the fade.
    fade.m_repeats = blocksFor(Settings::getInt(Settings::Id::arragner_fade_out_reset_duration));
    engine->setFade(fade);
}

//==============================================================================
// Sections and successors

namespace
{
constexpr int KIND_INTRO = SectionNames::KIND_INTRO;
constexpr int KIND_MAIN = SectionNames::KIND_MAIN;
constexpr int KIND_FILL = SectionNames::KIND_FILL;
constexpr int KIND_ENDING = SectionNames::KIND_ENDING;
constexpr int KIND_EVENTS_BASE = SectionNames::KIND_EVENTS_BASE;

using arranger_detail::clockMode;

/** The section after s in its style's order, or null for the last. */
Style::Section const* nextInStyle(Style::Section const* s)
{
    auto const& sections = s->m_pStyle->m_sections;
    auto it = std::find(sections.begin(), sections.end(), s);
    if (it == sections.end() || ++it == sections.end())
        return nullptr;
    return *it;
}

/** How a clock mode is named in messages. */
juce::String describeClockMode(uint32_t mode)
{
    // The closing bracket belongs to this part, so a master with SPP reads "Midi Clock (Master +
    // SPP)". A silent master is named just "Midi Clock" and takes no bracket.
    auto const spp = (mode & MidiClock::SPP) != 0 ? juce::String(" + SPP)") : juce::String(")");
    if ((mode & MidiClock::MASTER) != 0)
        return "Midi Clock" + ((mode & MidiClock::SILENT) == 0 ? " (Master" + spp : juce::String());
    if ((mode & MidiClock::SLAVE) != 0)
        return "Midi Clock (Slave" + spp;
    return {};
}

using arranger_detail::bpmOfTempoEvent;

// Compared with == in the code below, so a mode that has further bits set does not count as this
// one.
constexpr uint32_t CLOCK_SLAVE_SPP = MidiClock::SLAVE | MidiClock::SPP;
} // namespace

// Plans ahead before switching: next is what follows the chosen section, prev is the main section
// to come back to, and a null next lets the section repeat. The section finally passed to
// setStyle() may be a fill in place of the one asked for.
bool Arranger::setSection(Style::Section const* section, unsigned flags)
{
    // A section of another style (a button still showing the previous style's list
    // after a song switched styles) is refused: nothing changes.
    auto const* running = m_spPreset->m_pStyle.get();
    if (section == nullptr || running == nullptr || section->m_pStyle != running
        || std::find(running->m_sections.begin(), running->m_sections.end(), section) == running->m_sections.end())
        return false;
    auto& h = *m_pSuccessors;
    auto const* current = m_spPreset->m_pSection;
    auto const stopped = m_state.load() == 1;
    auto const* chosen = section;
    // A new choice ends any hold still in force from the one before.
    h.hold = 0;
    h.count = 0;

    switch (section->m_kind)
    {
        case KIND_INTRO:
        case KIND_FILL:
            if ((flags & SWITCH_HOLD) != 0)
            {
                // Hold 2 has no end of its own: loop() answers null each time, so the section
                // repeats until another one is chosen.
                h.hold = 2;
                h.next = nullptr;
            }
            else if (section != current || stopped)
            {
                // A section flagged to return leads back to the last main section and leaves prev
                // alone. Otherwise its fixed successor becomes both the next section and the one
                // to come back to.
                if ((section->m_flags & Style::Section::FLAG_PREVIOUS) != 0)
                    h.next = h.prev;
                else
                    h.prev = h.next = section->m_pSuccessor;
            }
            else
            {
                // Choosing the intro or fill that is already playing asks for one more pass of it;
                // loop() counts that pass.
                h.hold = 1;
                h.next = nullptr;
            }
            break;
        case KIND_MAIN:
        {
            // Read before prev is overwritten: a main section flagged to return leads to the main
            // section chosen before it.
            auto const* oldPrev = h.prev;
            h.prev = section;
            Style::Section const* fill = nullptr;
            // The first fill whose successor is this section is played in its place. Choosing main
            // section B while A plays starts the fill that leads to B, with B queued as next.
            if ((flags & SWITCH_AUTO_FILL) != 0 && Settings::getInt(Settings::Id::section_auto_fill) != 0)
                for (auto const* s : section->m_pStyle->m_sections)
                    if (s->m_kind == KIND_FILL && s->m_pSuccessor == section)
                    {
                        fill = s;
                        break;
                    }
            if (fill != nullptr)
            {
                // Stopped with that fill already selected, a further choice of the main section
                // selects the section itself and skips the fill.
                if (stopped && fill == current)
                    h.next = nullptr;
                else
                {
                    h.next = section;
                    chosen = fill;
                }
            }
            else
                h.next = (section->m_flags & Style::Section::FLAG_PREVIOUS) != 0 ? oldPrev : section->m_pSuccessor;
            break;
        }
        // Nothing follows an ending, but prev is kept so that stop() can go back to the last main
        // section.
        case KIND_ENDING:
        case KIND_EVENTS_BASE: h.next = nullptr; break;
        default: break;
    }
    return setStyle(m_spPreset->m_pStyle, chosen, (flags & SWITCH_NO_FOLLOW_CHECK) != 0);
}

// False means that playback was stopped here. In the other cases, including those where nothing
// was switched, the answer is true.
bool Arranger::trySwitchSuccessor()
{
    // A count-in walks the cursor through the section the performer started (often a
    // one-bar intro): its wraps are not the section's end, or the count-in would hand
    // bar 1 to the successor.
    if (m_pEngine->m_countIn.load() >= 0)
        return true;
    auto const playing = m_pEngine->playing();
    auto const* s = playing != nullptr ? playing->m_pSection : nullptr;
    if (s == nullptr)
        return true;
    auto const& cursor = m_pEngine->m_cursor;
    // A cursor within one sample of the section's start is at a boundary. The tolerance is needed
    // because the position is a fractional number that may miss the exact tick.
    if (std::abs(cursor.m_frameStart - (double) s->m_start) > cursor.oneSample())
        return true;

    if (clockMode() == CLOCK_SLAVE_SPP)
    {
        // The external clock walks the style from front to back, so sections follow in style order
        // and the last leads to the first. The flag in the call below is needed, as setStyle()
        // refuses section changes in this mode without it.
        auto const* next = nextInStyle(s);
        if (next == nullptr && playing->m_pStyle != nullptr && !playing->m_pStyle->m_sections.empty())
            next = playing->m_pStyle->m_sections.front();
        if (next != nullptr)
            setSection(next, SWITCH_NO_FOLLOW_CHECK);
        return true;
    }
    // Another section has been chosen but the engine has not taken it yet. Planning a successor
    // now would overwrite that choice.
    if (m_spPreset->m_pSection != s)
        return true;
    // Tested before PLAY_NO_SUCCESSORS, so a timeline plays each section once in style order and
    // stops after the last, even when both flags are set.
    if ((m_playFlags.load() & PLAY_TIMELINE) != 0)
    {
        if (auto const* next = nextInStyle(s))
        {
            setSection(next, 0);
            return true;
        }
        stop();
        return false;
    }
    if ((m_playFlags.load() & PLAY_NO_SUCCESSORS) != 0)
        return true;
    if ((s->m_flags & Style::Section::FLAG_STOP) != 0)
    {
        stop();
        return false;
    }
    // Null from loop() means no switch, and the section plays again.
    if (auto const* n = m_pSuccessors->loop(s))
        setSection(n, 0);
    return true;
}

Style::Section const* Arranger::SucessorsHandler::loop(Style::Section const* s)
{
    switch (hold)
    {
        case 2: return nullptr;
        case 1:
            // The first call after the hold was set ends it and queues the successor, but still
            // answers null, which gives the extra pass. The call after that takes the default
            // branch and leads on.
            if (count++ != 0)
                return nullptr;
            hold = 0;
            next = (s->m_flags & Style::Section::FLAG_PREVIOUS) != 0 ? prev : s->m_pSuccessor;
            return nullptr;
        default: return next;
    }
}

void Arranger::SucessorsHandler::newStyle(Style const* style, Style::Section const* section, juce::String const& prefix)
{
    prev = next = nullptr;
    hold = count = 0;
    if (style == nullptr)
        return;
    // Looks for the main section to come back to: the given section if it is one, else its
    // successor if that is one, else the first whose name starts with prefix, else the first in
    // the style. Starting on an intro that leads to a main section gives that main section as both
    // prev and next.
    Style::Section const* base = nullptr;
    if (section != nullptr && section->m_kind == KIND_MAIN)
        base = section;
    else if (section != nullptr && section->m_pSuccessor != nullptr && section->m_pSuccessor->m_kind == KIND_MAIN)
        base = section->m_pSuccessor;
    else
    {
        if (prefix.isNotEmpty())
            for (auto const* s : style->m_sections)
                if (s->m_kind == KIND_MAIN && s->m_name.startsWithIgnoreCase(prefix))
                {
                    base = s;
                    break;
                }
        if (base == nullptr)
            for (auto const* s : style->m_sections)
                if (s->m_kind == KIND_MAIN)
                {
                    base = s;
                    break;
                }
    }
    prev = base;
    if (section != nullptr && section->m_pSuccessor != nullptr)
        next = section->m_pSuccessor;
    else if (section != nullptr && (section->m_flags & Style::Section::FLAG_PREVIOUS) != 0)
        next = base;
}

// Everything is changed first and the listeners are told last, so a callback finds style and
// section both in place. The result is false just for a style that the clock mode cannot play, and
// then nothing has changed.
bool Arranger::setStyle(std::shared_ptr<Style> style, Style::Section const* section, bool noFollowCheck)
{
    auto& preset = *m_spPreset;
    auto const stopped = m_state.load() == 1;
    auto const mode = clockMode();
    bool styleChanged = false;

    if (style == nullptr && preset.m_pStyle != nullptr)
    {
        // While playing, the old style stays attached, because the engine's own playing copy may
        // still be using it.
        if (stopped)
            preset.m_pStyle->setAudioParent(nullptr, -1);
        {
            AudioSource::AudioBlock::Lock lock(true);
            preset.m_pStyle.reset();
        }
        m_tempoRatio = 1.0f;
        styleChanged = true;
    }
    else if (style != nullptr)
    {
        // A style without tracks plays on the audio clock alone, so it is turned away before the
        // running style is touched.
        if (style->m_tracks.empty() && (mode & MidiClock::AUDIO_CLOCK) == 0)
        {
            spdlog::error("Vast requires Audio Clock to be set. {} is not supported",
                          describeClockMode(mode).toStdString());
            return false;
        }
        if (style != preset.m_pStyle)
        {
            auto old = preset.m_pStyle;
            if (old != nullptr)
                style->inherit(*old, true);
            style->setByPass(!stopped);
            if (auto* engine = audioEngine())
                style->setAudioParent(engine, -1);
            if (stopped && old != nullptr)
                old->setAudioParent(nullptr, -1);
            {
                // Inheriting and attaching are done by now, so the audio thread waits for little
                // more than the change of pointer.
                AudioSource::AudioBlock::Lock lock(true);
                preset.m_pStyle = style;
                // A song may switch away from it on the clock thread: never free it there.
                if (m_spInstructions != nullptr
                    && std::find(m_preparedStyles.begin(), m_preparedStyles.end(), style) == m_preparedStyles.end())
                    m_preparedStyles.push_back(style);
            }
            m_tempoRatio = 1.0f;
            styleChanged = true;
        }
        // A section that was asked for is remembered in the style, where getDefaultSection() can
        // find it the next time the style is taken without one.
        if (section == nullptr)
            section = getDefaultSection(style.get());
        else
            style->m_pLastSection = const_cast<Style::Section*>(section);
    }

    bool refused = false;
    if (section != nullptr && !noFollowCheck && mode == CLOCK_SLAVE_SPP)
    {
        spdlog::error("Midi Clock (Slave + SPP): Cannot switch to section {}", section->m_name.toStdString());
        refused = true;
    }
    // Comes after getDefaultSection(), which still needs the name of the old successor, and before
    // any further use of the successors, which point into the old style's sections.
    if (styleChanged)
        m_pSuccessors->newStyle(preset.m_pStyle.get(), section, Settings::getString(Settings::Id::section_name_match));

    bool sectionChanged = false;
    if (!refused && section != preset.m_pSection)
    {
        // A section whose preset is -1 has no preset of its own, so the current one stays.
        if (section != nullptr && section->m_preset != -1)
        {
            // Off the message thread (a successor taken on the clock thread, which can be
            // the audio thread) the recall is left for applyClockRequests.
            if (!isMessageThread())
            {
                m_stylePresetRequest.store(section->m_preset);
                // Woken after the request is stored; the other way round the message thread could
                // look too early and find nothing.
                kormi::MessageThreadWake::wake();
            }
            else if (auto* selection = MidiController::Functional::ISelection::m_pInstance.load())
                selection->selectStylePreset(section->m_preset);
        }
        AudioSource::AudioBlock::Lock lock(true);
        preset.m_pSection = section;
        // A style under edit (a live AutoInstructionsReset) may be inconsistent.
        if (section != nullptr && tempoLockApplies(!stopped) && !AutoInstructionsReset::isAlive())
        {
            kormi::midi::InstructionsIterator at(&section->m_pStyle->m_instructions, section->m_start);
            // A locked tempo of 120 over a section whose tempo event says 100 gives a ratio of
            // 1.2. Where no usable tempo is found, the ratio stays as it was.
            if (auto const bpm = bpmOfTempoEvent(at.m_pTempo); bpm > 0)
                m_tempoRatio = (float) preset.m_tempo / (float) bpm;
        }
        sectionChanged = true;
    }

    if (styleChanged)
    {
        // A copy of its own keeps the style alive through the calls, even if a listener sets
        // another one.
        auto spStyle = preset.m_pStyle;
        notify([&](Listener* l) { l->onStyleChanged(spStyle); });
        if (debugLog())
            spdlog::debug("Style set to {}", spStyle != nullptr
                                                 ? spStyle->m_file.getFileNameWithoutExtension().toStdString()
                                                 : std::string("nothing"));
        // A style without tracks gives its own tempo to the preset, rounded to a whole number:
        // 119.6 becomes 120. A locked tempo is left alone.
        if (spStyle != nullptr && spStyle->m_tracks.empty() && !tempoLockApplies(!stopped))
            setTempo((int) std::lround(spStyle->m_tempo), false);
    }
    if (sectionChanged)
    {
        notify([&](Listener* l) { l->onSectionChanged(section); });
        if (debugLog())
            spdlog::debug("Style section set to {}",
                          section != nullptr ? section->m_name.toStdString() : std::string("nothing"));
        // When stopped, the cursor is moved at once so that the next start begins in this section.
        // While playing it must not jump from here.
        if (m_state.load() == 1 && preset.m_pStyle != nullptr)
        {
            bindManualBass(&preset);
            if (section != nullptr && !AutoInstructionsReset::isAlive())
                m_pEngine->resetCursor(preset.m_pStyle.get(), section);
        }
    }
    return true;
}

// Does ahead, on the message thread, the slow part of what setStyle() does for a new style.
// switchToPreparedStyle() can then change styles on the clock thread without attaching or
// allocating.
void Arranger::prepareStyles(Instructions const* list)
{
    std::shared_ptr<Style> running;
    {
        AudioSource::AudioBlock::Lock lock(true);
        running = m_spPreset != nullptr ? m_spPreset->m_pStyle : nullptr;
    }
    std::vector<std::shared_ptr<Style>> prepared;
    // The running style is held as well, so that switching away from it on the clock thread does
    // not drop its last reference there.
    if (running != nullptr)
        prepared.push_back(running);
    if (list != nullptr)
    {
        auto const audioClock = (clockMode() & MidiClock::AUDIO_CLOCK) != 0;
        auto* engine = audioEngine();
        auto const* previous = running.get();
        for (auto const& item : list->m_items)
        {
            if (item->type() != Instruction::TYPE_SET_STYLE)
                continue;
            auto const& style = static_cast<Instruction::SetStyle const&>(*item).m_pStyle;
            if (style == nullptr || (style->m_tracks.empty() && !audioClock))
                continue; // setStyle refuses it on the clock thread as it would here
            if (std::find(prepared.begin(), prepared.end(), style) == prepared.end())
            {
                if (previous != nullptr)
                    style->inherit(*previous, true);
                style->setByPass(true); // as a style switched to while playing
                if (engine != nullptr)
                    style->setAudioParent(engine, -1);
                prepared.push_back(style);
            }
            // Set for a style met before too. In a list A, B, A, the style B inherits from A, and
            // the second A is not prepared again but is the one a following style inherits from.
            previous = style.get();
        }
    }
    size_t tracks = 1;
    for (auto const& style : prepared)
        tracks = std::max(tracks, style->m_tracks.size());
    auto const match = Settings::getString(Settings::Id::section_name_match);
    {
        AudioSource::AudioBlock::Lock lock(true);
        m_preparedStyles.swap(prepared);
        // Kept for the clock thread, which passes it to newStyle() and so has no settings text to
        // read during a switch.
        m_sectionNameMatch = match;
        // Taking a style sizes the engine's note state by its tracks: room for the
        // largest readied style now, so the switch allocates nothing.
        if (auto* state = m_pEngine != nullptr ? m_pEngine->m_pEventsState.get() : nullptr)
        {
            state->m_channels.reserve(tracks);
            state->m_crossing.reserve(tracks);
            state->m_pedalSent.reserve(tracks);
            state->m_bend.reserve(tracks);
        }
    }
    // The styles of the previous list go here, on the message thread.
}

bool Arranger::switchToPreparedStyle(std::shared_ptr<Style> const& style, Style::Section const* section)
{
    auto& preset = *m_spPreset;
    // These cases need what the short path leaves out: moving the cursor when stopped, the refusal
    // while following an external position, and attaching a style that was not readied.
    if (style == nullptr || m_state.load() == 1 || clockMode() == CLOCK_SLAVE_SPP
        || std::find(m_preparedStyles.begin(), m_preparedStyles.end(), style) == m_preparedStyles.end())
        return setStyle(style, section, false);

    AudioSource::AudioBlock::Lock lock(true);
    bool const styleChanged = style != preset.m_pStyle;
    if (styleChanged)
    {
        preset.m_pStyle = style; // the one let go of stays held by m_preparedStyles
        m_tempoRatio = 1.0f;
    }
    if (section == nullptr)
        section = getDefaultSection(style.get());
    else
        style->m_pLastSection = const_cast<Style::Section*>(section);
    if (styleChanged)
        m_pSuccessors->newStyle(style.get(), section, m_sectionNameMatch);

    bool sectionChanged = false;
    if (section != preset.m_pSection)
    {
        // Stored without asking which thread this is; recalling a preset is left to the message
        // thread.
        if (section != nullptr && section->m_preset != -1)
            m_stylePresetRequest.store(section->m_preset);
        preset.m_pSection = section;
        if (section != nullptr && tempoLockApplies(true) && !AutoInstructionsReset::isAlive())
        {
            kormi::midi::InstructionsIterator at(&section->m_pStyle->m_instructions, section->m_start);
            if (auto const bpm = bpmOfTempoEvent(at.m_pTempo); bpm > 0)
                m_tempoRatio = (float) preset.m_tempo / (float) bpm;
        }
        sectionChanged = true;
    }
    // Listeners are not called from here. The notices tell the message thread what has changed, so
    // that it can pass the news on.
    if (styleChanged)
        m_styleNotice.store(true);
    if (sectionChanged)
        m_sectionNotice.store(true);
    // Every request of this switch is stored: the message thread may look at once.
    if (styleChanged || sectionChanged)
        kormi::MessageThreadWake::wake();
    if (styleChanged && style->m_tracks.empty() && !tempoLockApplies(true))
        setTempo((int) std::lround(style->m_tempo), false);
    return true;
}

Style::Section const* Arranger::getDefaultSection(Style* style) const
{
    if (style == nullptr)
        return nullptr;
    // The bits are tried in the order 4 (same name), 8 (name prefix) and 1 (first section), with
    // the style's last section as the fallback. A failed search by name skips the prefix, so 5
    // looks for the name and then takes the first section, while 12 falls back to the last one.
    auto const v = Settings::getInt(Settings::Id::style_switch);
    auto const& sections = style->m_sections;
    auto const* current = m_spPreset != nullptr ? m_spPreset->m_pSection : nullptr;
    bool decided = false;
    if ((v & 4) != 0 && current != nullptr)
    {
        // A queued successor counts for more than the section playing: during a fill that leads to
        // a main section, it is the main section's name that is looked for.
        auto const& name = m_pSuccessors->next != nullptr ? m_pSuccessors->next->m_name : current->m_name;
        for (auto const* s : sections)
            if (s->m_name == name)
                return s;
        decided = true;
    }
    if (!decided && (v & 8) != 0)
    {
        auto const prefix = Settings::getString(Settings::Id::section_name_match);
        for (auto const* s : sections)
            if (s->m_name.startsWithIgnoreCase(prefix))
                return s;
    }
    if ((v & 1) != 0)
    {
        // Sections of the events kind are passed over. The first section is taken regardless when
        // the style has no other kind, and an empty style gives null.
        for (auto const* s : sections)
            if (s->m_kind != KIND_EVENTS_BASE)
                return s;
        return sections.empty() ? nullptr : sections.front();
    }
    return style->m_pLastSection;
}

Style::Section const* Arranger::sectionAt(Style const* style, unsigned int tick) const
{
    if (style == nullptr)
        return nullptr;
    for (auto const* s : style->m_sections)
    {
        // The end is not part of the section: with sections from 0 to 1920 and from 1920 to 3840,
        // tick 1920 belongs to the second.
        if (s->m_start <= tick && tick < s->m_end)
            return s;
        if (s->m_pEcho != nullptr && s->m_pEcho->m_start <= tick)
        {
            if (tick < s->m_pEcho->m_end)
                return nullptr; // a tick inside an echo is no target
        }
    }
    return nullptr;
}

void Arranger::setCursorPos(unsigned int tick, bool)
{
    // The local copy keeps the style, and with it the section found, alive to the end of the call.
    auto const style = m_spPreset->m_pStyle;
    if (auto const* section = sectionAt(style.get(), tick))
    {
        // Selected first, so that preset and engine agree on the section when the cursor is placed
        // at the tick inside it. A tick that belongs to no section changes nothing.
        setSection(section, SWITCH_NO_FOLLOW_CHECK);
        m_pEngine->setCursorPos(tick, section);
    }
}

void Arranger::addCursorListener(Cursor::Listener* listener)
{
    m_pEngine->m_cursor.addListener(listener);
}

//==============================================================================
// Live MIDI input and recording

void Arranger::setLiveMidiInput(bool on)
{
    if (m_spPreset->m_pStyle == nullptr)
    {
        spdlog::error("Cannot switch to recording without a style has been set");
        return;
    }
    // Refused while playing, so the flag does not change under a running engine.
    if (m_state.load() != 1)
    {
        if (debugLog())
            spdlog::debug("Cannot switch to recording while playing");
        return;
    }
    // Sets or clears this one bit and leaves the other play flags as they are. stop() clears it
    // again together with them.
    if (on)
        m_playFlags.fetch_or(PLAY_LIVE_MIDI_INPUT);
    else
        m_playFlags.fetch_and(~PLAY_LIVE_MIDI_INPUT);
    notify([on](Listener* l) { l->onLiveMidiInput(on); });
}

} // namespace vantelo
