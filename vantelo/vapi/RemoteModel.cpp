/*
 * Answers the remote-control server from the live settings, arranger and audio engine, passes its
 * commands to the arranger and sends the arranger's changes back. No musical state is cached:
 * reads and commands look up the current arranger when they run, and a command without one is
 * dropped. attach() stores the server and registers for notifications, while detach() unregisters
 * first and clears the pointer last. That atomic pointer is the only state of its own, and the
 * forwarding callbacks do nothing while it is null.
 */
#include "vantelo/vapi/RemoteModel.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiController.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vapi/Server.h"

namespace vantelo
{
namespace remote_model
{
Arranger* arranger() { return Highlander<Arranger>::instance(); }

// Runs call only when there is an arranger, so the operations built on it do nothing before it
// exists or after it is gone.
template <class Call>
void withArranger(Call&& call)
{
    if (auto* a = arranger())
        call(*a);
}
} // namespace remote_model

RemoteModel::~RemoteModel()
{
    // The arranger and its cursor were given this object as a listener, so a server still attached
    // is detached before the object goes.
    if (auto* s = m_pServer.load())
        detach(*s);
}

int RemoteModel::enabledOption() { return Settings::getInt(Settings::Id::vapi_enabled); }

std::string RemoteModel::addressOption() { return Settings::getString(Settings::Id::vapi_ip).toStdString(); }

std::vector<std::string> RemoteModel::allowedOrigins()
{
    std::vector<std::string> origins;
    auto* manager = Highlander<Settings::Manager>::instance();
    if (manager == nullptr)
        return origins;
    auto const text = manager->getProperties().getValue(Settings::FreeKey::vapi_allowed_origins);
    juce::StringArray list;
    // Splits at each space and comma, without quoting: "one, two" gives "one", "" and "two", and
    // the empty token is then removed.
    list.addTokens(text, " ,", "");
    list.removeEmptyStrings();
    for (auto const& origin : list)
        origins.push_back(origin.toStdString());
    return origins;
}

vapi::ArrangerState RemoteModel::state()
{
    // A source may be absent, and its fields then keep the defaults of ArrangerState. The tempo
    // lock and the fade are read first because they do not depend on an arranger.
    vapi::ArrangerState s;
    s.tempoLockOption = Settings::getInt(Settings::Id::tempo_lock);
    if (auto* engine = Highlander<AudioEngine>::instance())
        s.fadeState = engine->getFade().m_mode;
    auto* a = remote_model::arranger();
    if (a == nullptr)
        return s;
    s.playing = a->isPlaying(false);
    s.hasManualBass = a->manualBass() != nullptr;
    s.splitNoteNumber = arranger_split_note_number();
    if (auto* preset = a->preset())
    {
        s.tempo = preset->m_tempo;
        s.transposition = preset->m_transposition;
        s.octave = preset->m_octave;
        s.syncro = (uint32_t)preset->m_syncro;
        s.percussionOnly = preset->m_percussionOnly;
        s.chordsLocked = preset->m_chordsLocked;
        s.manualBassFlag = preset->m_manualBass;
    }
    if (a->m_pEngine != nullptr)
    {
        auto const& c = a->m_pEngine->m_cursor;
        if (c.m_pStyle != nullptr)
        {
            // A negative m_frameStart is raised to 0, since converting a negative double to
            // unsigned is undefined.
            auto const signature = c.m_pStyle->timeSignatureAt((unsigned)std::max(0.0, c.m_frameStart));
            s.numerator = signature.m_numerator;
            s.denominator = signature.m_denominator;
        }
    }
    return s;
}

vapi::CursorValues RemoteModel::valuesOf(Cursor const& c)
{
    vapi::CursorValues v;
    v.timestamp = c.m_frameStart;
    // m_beat and m_bar count from zero, the published values from one: bar 0, beat 3 becomes
    // measure 1, beat 4.
    v.beat = (int32_t)c.m_beat + 1;
    v.measure = (int32_t)c.m_bar + 1;
    v.rmeasure = v.measure;
    // A section with a successor, or with either of the two low flag bits set, counts down to its
    // end instead: with 4 measures, bar 0 gives -4 and bar 3 gives -1. Otherwise rmeasure equals
    // measure.
    if (auto const* section = c.m_pSection;
        section != nullptr && (section->m_pSuccessor != nullptr || (section->m_flags & 3u) != 0))
        v.rmeasure = (int32_t)c.m_bar - (int32_t)section->getMeasuresCount(false);
    v.loops = (int32_t)c.m_loops;
    return v;
}

vapi::CursorValues RemoteModel::cursor()
{
    auto* a = remote_model::arranger();
    return a != nullptr && a->m_pEngine != nullptr ? valuesOf(a->m_pEngine->m_cursor) : vapi::CursorValues {};
}

void RemoteModel::attach(vapi::server& s)
{
    // Stored before registering, so that a notification arriving at once already finds the server.
    m_pServer = &s;
    if (auto* a = remote_model::arranger())
    {
        a->addListener(this);
        a->addCursorListener(this);
    }
}

void RemoteModel::detach(vapi::server&)
{
    if (auto* a = remote_model::arranger())
    {
        // Both wait for a notification in flight on another thread.
        a->removeListener(this);
        if (a->m_pEngine != nullptr)
            a->m_pEngine->m_cursor.removeListener(this);
    }
    // Cleared after the removals, so a callback in flight during them still has its server; the
    // caller must keep the server alive until detach() returns.
    m_pServer = nullptr;
}

// Operations (message thread)

bool RemoteModel::play()
{
    // Unlike the other operations this one reports back: false without an arranger, otherwise what
    // Arranger::play() returns.
    auto* a = remote_model::arranger();
    return a != nullptr && a->play();
}
void RemoteModel::stop() { remote_model::withArranger([&](Arranger& a) { a.stop(); }); }
void RemoteModel::setSplitNoteNumber(int note) { remote_model::withArranger([&](Arranger& a) { a.setSplitNoteNumber(note); }); }
void RemoteModel::setTempo(int bpm) { remote_model::withArranger([&](Arranger& a) { a.setTempo(bpm, false); }); }
void RemoteModel::setTempoLocked(int locked) { remote_model::withArranger([&](Arranger& a) { a.setTempoLocked(locked, false); }); }
void RemoteModel::tapTempoReset() { remote_model::withArranger([&](Arranger& a) { a.tapTempoReset(); }); }
void RemoteModel::setTransposition(int semitones) { remote_model::withArranger([&](Arranger& a) { a.setTransposition(semitones); }); }
void RemoteModel::setOctave(int octave) { remote_model::withArranger([&](Arranger& a) { a.setOctave(octave); }); }
void RemoteModel::toggleSyncro(unsigned bits) { remote_model::withArranger([&](Arranger& a) { a.toggleSyncro(bits); }); }
void RemoteModel::toggleManualBass() { remote_model::withArranger([&](Arranger& a) { a.toggleManualBass(); }); }
void RemoteModel::togglePercussionOnly() { remote_model::withArranger([&](Arranger& a) { a.togglePercussionOnly(); }); }
void RemoteModel::toggleChordsLocked() { remote_model::withArranger([&](Arranger& a) { a.toggleChordsLocked(); }); }
void RemoteModel::fadeIn() { remote_model::withArranger([&](Arranger& a) { a.fadeIn(); }); }
void RemoteModel::fadeOut() { remote_model::withArranger([&](Arranger& a) { a.fadeOut(); }); }
void RemoteModel::midiPanic() { remote_model::withArranger([&](Arranger& a) { a.midiPanic(); }); }

// Notifications, forwarded on the thread of the change

void RemoteModel::onPlay()
{
    // Loaded once into a local, so the test and the call use the same pointer even if detach()
    // clears the member in between. The callbacks below do the same.
    if (auto* s = m_pServer.load())
        s->onPlay();
}
void RemoteModel::onStop()
{
    if (auto* s = m_pServer.load())
        s->onStop();
}
void RemoteModel::onSyncroChanged(unsigned const& flags)
{
    if (auto* s = m_pServer.load())
        s->onSyncroChanged(flags);
}
void RemoteModel::onPercussionOnlyChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onPercussionOnlyChanged(on);
}
void RemoteModel::onChordsLockedChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onChordsLockedChanged(on);
}
void RemoteModel::onManualBassChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onManualBassChanged(on);
}
void RemoteModel::onTempoChanged(int const& bpm)
{
    if (auto* s = m_pServer.load())
        s->onTempoChanged(bpm);
}
void RemoteModel::onTempoLocked(int const& option)
{
    if (auto* s = m_pServer.load())
        s->onTempoLocked(option);
}
void RemoteModel::onTranspositionChanged(int const& semitones)
{
    if (auto* s = m_pServer.load())
        s->onTranspositionChanged(semitones);
}
void RemoteModel::onSplitNoteNumberChanged(int const& note)
{
    if (auto* s = m_pServer.load())
        s->onSplitNoteNumberChanged(note);
}
void RemoteModel::onOctaveChanged(int const& octave)
{
    if (auto* s = m_pServer.load())
        s->onOctaveChanged(octave);
}

void RemoteModel::onCursorChanged(Cursor const* cursor)
{
    // Once per beat, at its start.
    if (cursor == nullptr || cursor->m_posInBeat != 0.0)
        return;
    // The values are copied out here, so the server gets no pointer to the cursor, which goes on
    // changing.
    if (auto* s = m_pServer.load())
        s->onCursorChanged(valuesOf(*cursor));
}
} // namespace vantelo
