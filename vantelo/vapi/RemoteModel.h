#pragma once

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Cursor.h"
#include "vapi/Model.h"

#include <atomic>

namespace vantelo
{
/*  The application as the remote-control server sees it: reads the settings, the
    running preset, the arranger's cursor and the audio engine's fade, drives the single
    arranger, and forwards the arranger's and the cursor's notifications to the server.

    Threads: as vapi::Model says; the forwarded callbacks run on the thread of the
    change, onCursorChanged on the audio thread (no lock, no allocation).
*/
class RemoteModel : public vapi::Model, public Arranger::Listener, public Cursor::Listener
{
public:
    ~RemoteModel() override;

    int enabledOption() override;
    std::string addressOption() override;
    std::vector<std::string> allowedOrigins() override;
    vapi::ArrangerState state() override;
    vapi::CursorValues cursor() override;
    void attach(vapi::server& s) override;
    void detach(vapi::server& s) override;

    bool play() override;
    void stop() override;
    void setSplitNoteNumber(int note) override;
    void setTempo(int bpm) override;
    void setTempoLocked(int locked) override;
    void tapTempoReset() override;
    void setTransposition(int semitones) override;
    void setOctave(int octave) override;
    void toggleSyncro(unsigned bits) override;
    void toggleManualBass() override;
    void togglePercussionOnly() override;
    void toggleChordsLocked() override;
    void fadeIn() override;
    void fadeOut() override;
    void midiPanic() override;

    /** The cursor's values as the cursor document shows them. */
    static vapi::CursorValues valuesOf(Cursor const& cursor);

    // Arranger::Listener
    void onPlay() override;
    void onStop() override;
    void onSyncroChanged(unsigned const& flags) override;
    void onPercussionOnlyChanged(bool const& on) override;
    void onChordsLockedChanged(bool const& on) override;
    void onManualBassChanged(bool const& on) override;
    void onTempoChanged(int const& bpm) override;
    void onTempoLocked(int const& option) override;
    void onTranspositionChanged(int const& semitones) override;
    void onSplitNoteNumberChanged(int const& note) override;
    void onOctaveChanged(int const& octave) override;

    // Cursor::Listener
    void onCursorChanged(Cursor const* cursor) override;

private:
    std::atomic<vapi::server*> m_pServer { nullptr };
};
} // namespace vantelo
