#include "vantelo/arranger/Arranger.h"

#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <thread>

namespace vantelo
{
namespace
{
thread_local int t_notifying = 0;
} // namespace

//==============================================================================
// Construction

Arranger::Arranger(MidiTime& time) : m_midiClock(this, time)
{
    m_pSuccessors = std::make_unique<SucessorsHandler>();
    m_listeners = std::make_shared<Listeners const>();
    m_pEngine = std::make_unique<Engine>();
}

void Arranger::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_spPreset = std::make_shared<Preset>();
    m_spPreset->m_pMelody = std::make_unique<Melody>();
    m_spPreset->m_pPhysical = std::make_unique<Physical>();
    m_pEngine->initialise(this, m_pAudioClock);
    m_pTapTempoReset = std::make_unique<TapTempoReset>(*this);
    spdlog::info("Arranger has been created successfully");
}

Arranger::~Arranger()
{
    m_listeners.reset();
    m_syncroTimer.stopTimer();
    m_syncroTimer.setCallback({});
    m_pSuccessors.reset();
    m_spPlayback.reset();
    m_spManualBass.reset();
    m_pTapTempoReset.reset();
    m_spInstructions.reset();
    m_pEngine.reset();
    m_spPreset.reset();
}

juce::AudioPlayHead* Arranger::getAudioPlayHead() { return m_pEngine.get(); }

//==============================================================================
// Listeners

Arranger::Listener::~Listener()
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
}

std::shared_ptr<Arranger::Listeners const> Arranger::listeners() const
{
    juce::SpinLock::ScopedLockType lock(m_listenersLock);
    return m_listeners;
}

void Arranger::replaceListeners(std::shared_ptr<Listeners const> list)
{
    std::shared_ptr<Listeners const> old;
    {
        juce::SpinLock::ScopedLockType lock(m_listenersLock);
        old = std::move(m_listeners);
        m_listeners = std::move(list);
    }
    // Notifications in flight hold the old list: let them end before it goes, so that a
    // removed listener is called no more and no notifier frees the list.
    if (t_notifying == 0)
        while (old != nullptr && old.use_count() > 1)
            std::this_thread::yield();
}

void Arranger::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    auto current = listeners();
    if (current == nullptr || std::find(current->begin(), current->end(), listener) != current->end())
        return;
    auto list = std::make_shared<Listeners>(*current);
    list->push_back(listener);
    current.reset();
    replaceListeners(std::move(list));
}

void Arranger::removeListener(Listener* listener)
{
    auto current = listeners();
    if (current == nullptr || std::find(current->begin(), current->end(), listener) == current->end())
        return;
    auto list = std::make_shared<Listeners>(*current);
    list->erase(std::remove(list->begin(), list->end(), listener), list->end());
    current.reset();
    replaceListeners(std::move(list));
}

template <class Call>
void Arranger::notify(Call&& call)
{
    ++t_notifying;
    if (auto list = listeners())
        for (auto* listener : *list)
            call(listener);
    --t_notifying;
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
        if (m_spInstructions != nullptr)
            m_spInstructions->m_next = 0;
        notify([&](Listener* listener) { listener->onInstructionsChanged(instructions.get()); });
    }
}

//==============================================================================
// Placeholders: the operations below are completed step by step.

bool Arranger::play() { return false; }
void Arranger::stop() {}
bool Arranger::setSection(Style::Section const*, unsigned) { return false; }
void Arranger::updateManualBass(Preset*) {}
bool Arranger::prepareTimerCallback() { return true; }
void Arranger::onCursorTempoChanged(int) {}
bool Arranger::trySwitchSuccessor() { return true; }
bool Arranger::isPlaying(bool) const { return m_state.load() == 0; }
void Arranger::fadeIn() {}
void Arranger::fadeOut() {}
bool Arranger::setStyle(std::shared_ptr<Style>, Style::Section const*, bool) { return false; }
Style::Section const* Arranger::getDefaultSection(Style*) const { return nullptr; }
void Arranger::setCursorPos(unsigned int, bool) {}
void Arranger::addCursorListener(Cursor::Listener* listener) { m_pEngine->m_cursor.addListener(listener); }
void Arranger::setChord(Chord const&) {}
void Arranger::setKeyNote(CTA::KeyNote const&) {}
bool Arranger::setTempo(int, bool) { return false; }
void Arranger::setTempoLocked(int, bool) {}
void Arranger::tapTempoReset() {}
void Arranger::setTransposition(int const&) {}
void Arranger::setOctave(int) {}
void Arranger::setSplitNoteNumber(int) {}
void Arranger::toggleChordsLocked() {}
void Arranger::togglePercussionOnly() {}
void Arranger::toggleManualBass() {}
void Arranger::toggleSemiBar() {}
void Arranger::toggleSyncro(unsigned) {}
void Arranger::setMetronome(bool) {}
void Arranger::setPattern(std::shared_ptr<Pattern>) {}
void Arranger::midiPanic() {}
bool Arranger::isPercussionCallback(VInstrument*) { return false; }
void Arranger::syncroStart(bool) {}
void Arranger::setPreset(std::shared_ptr<Preset>) {}
void Arranger::toggleRecording() {}
void Arranger::setLiveMidiInput(bool) {}
void Arranger::midiClockStarted() {}
void Arranger::midiClockStopped() {}
void Arranger::midiClockContinue() {}
void Arranger::midiClockTempo(int) {}
void Arranger::midiClockSPP(int) {}
int Arranger::midiClockSPP() { return -1; }
void Arranger::onChordDetect(Chord const&, size_t) {}
void Arranger::onChordStateChanged(size_t const&) {}
void Arranger::changeListenerCallback(juce::ChangeBroadcaster*) {}
bool Arranger::isTempoLockApplied() const { return false; }
void Arranger::setSustainEmulation(bool) {}
Style::Section const* Arranger::sectionAt(Style*, unsigned int) const { return nullptr; }
bool Arranger::tempoLockApplies(bool) const { return false; }

void Arranger::TapTempoReset::timerCallback()
{
    stopTimer();
    m_arranger.play();
}

Style::Section const* Arranger::SucessorsHandler::loop(Style::Section const*) { return nullptr; }
void Arranger::SucessorsHandler::newStyle(Style const*, Style::Section const*, juce::String const&) {}
} // namespace vantelo
