#pragma once

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/resources/Resource.h"
#include "vapi/Model.h"
#include "kormi/Highlander.h"
#include "kormi/MessageThreadRelay.h"

#include <atomic>
#include <functional>

namespace vantelo
{
/*  The application as the remote-control server sees it: reads the settings, the
    running preset, the arranger's cursor and the audio engine's fade, drives the single
    arranger, and forwards the arranger's and the cursor's notifications to the server.

    Threads: as vapi::Model says; the forwarded callbacks run on the thread of the
    change, onCursorChanged on the audio thread (no lock, no allocation). A start, a
    stop, a tempo or a section reported off the message thread (the clock thread, which
    can be the audio thread) is only stored and marked there: the server, which locks
    and queues, hears of it on the message thread, on the relay's next tick, the newest
    report of each kind winning. A beat's cursor frame goes once per beat, with the
    cursor's newest state at that beat, when the cursor has moved on from it and no
    section report waits: a client hears of a new section before its first beat.
    Made and destroyed on the message thread.
*/
class RemoteModel : public vapi::Model,
                    public Arranger::Listener,
                    public Cursor::Listener,
                    public ArrangerPads::Listener,
                    public Banks::Listener,
                    public Highlander<RemoteModel>
{
public:
    /*  Opens a style, preset or lyrics file as a click in that kind's browser does (its
        setFile(file, false)); false when no browser of the kind exists. Filled by the main
        window while it exists, message thread only.
    */
    using OpenInBrowser = std::function<bool(Resource::Type kind, juce::File const& file)>;
    OpenInBrowser m_openInBrowser;

    RemoteModel();
    ~RemoteModel() override;

    int enabledOption() override;
    std::string addressOption() override;
    std::vector<std::string> allowedOrigins() override;
    vapi::ArrangerState state() override;
    vapi::CursorValues cursor() override;
    vapi::PadState pad(int index) override;
    vapi::StyleState style() override;
    vapi::BankState bank() override;
    std::string presetFile() override;
    std::string lyricsFile() override;
    std::string resolve(int kind, std::string const& stored) override;
    std::vector<std::string> roots(int kind, std::string const& absolute) override;
    std::vector<std::string> extensions(int kind) override;
    std::string toStored(int kind, std::string const& absolute) override;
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
    /*  Message thread. A bank through Banks::set; a style, a preset or lyrics through the
        browsers (m_openInBrowser), as a click there: the browser does nothing when it
        does not exist. Without a main window (m_openInBrowser unset, the engines alone):
        a style through Arranger::setStyle, a preset read and set, lyrics kept as the
        current lyrics file and published, the bank's memory of the file made active. */
    void open(int kind, std::string const& absolute) override;
    void setSection(int index) override;
    void selectStylePreset(int slot) override;

    static vapi::StyleState stateOf(Style const* style, Style::Section const* active);
    static vapi::BankState stateOf(Bank const* bank);

    /** A pad as the pads document shows it; converts its path, so never on the audio thread. */
    static vapi::PadState stateOf(ArrangerPad const& pad);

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
    void onPresetChanged(IArranger::Preset const* preset) override;
    void onStyleChanged(std::shared_ptr<Style> style) override;
    void onSectionChanged(Style::Section const* section) override;
    void onLyricsChanged(juce::File const& file) override;

    // Banks::Listener, on the message thread.
    void onBankSet(std::shared_ptr<Bank> bank) override;
    void onMemorySet(std::shared_ptr<Bank> bank, Banks::Memory const* memory) override;
    void onBankMemoryAssigned(Resource::Type type, juce::File const& file, size_t index) override;
    void onBankMemoryDeasssigned(size_t index) override;

    // Cursor::Listener
    void onCursorChanged(Cursor const* cursor) override;

    // ArrangerPads::Listener: assignments on the message thread (or a loading task),
    // status changes also on the clock thread.
    void onPadAssigned(ArrangerPad* pad) override;
    void onPadDeassigned(ArrangerPad* pad) override;
    void onPadStatusChanged(ArrangerPad* pad) override;

private:
    /** Listens to the running preset's pads container, leaving the previous one. */
    void followPads();

    std::atomic<vapi::server*> m_pServer { nullptr };
    /** The pads container listened to (message thread). */
    ArrangerPads* m_pPads = nullptr;
    /** The current lyrics file (message thread). */
    juce::File m_lyrics;

    // The arranger's reports that reach the server through m_relay.
    static constexpr int REPORT_TRANSPORT = 0; // m_playingReported
    static constexpr int REPORT_TEMPO = 1; // m_tempoReported
    static constexpr int REPORT_SECTION = 2; // the arranger's section, read on the message thread
    /** Message thread: the section as the server shows it (index, successor). */
    void forwardSection(Style::Section const* section);
    /*  Section reports made (any thread) and shown to the server (the relay's action, on
        the message thread): while they differ, a beat's cursor frame is held back on the
        clock thread and sent at its first notification after the section. */
    std::atomic<uint32_t> m_sectionsReported { 0 };
    std::atomic<uint32_t> m_sectionsForwarded { 0 };
    // The clock thread's (or under the audio block lock): the ticks played at the beat
    // last sent and at the beat held, whose frame goes once the cursor has moved on.
    std::atomic<double> m_lastBeatTicks { -1.0 }; // also reset by onPlay
    double m_heldTicks = 0.0;
    std::atomic<bool> m_cursorHeld { false };
    vapi::CursorValues m_heldCursor;
    std::atomic<bool> m_playingReported { false };
    std::atomic<int> m_tempoReported { 0 };
    kormi::MessageThreadRelay m_relay;
};
} // namespace vantelo
