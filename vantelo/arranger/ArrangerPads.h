#pragma once

#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/audio/AudioSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vantelo
{
class ArrangerPad;
class IProgress;

/*  The four pads of a preset ("Pads", reached as Arranger::Pads): extra players that
    sound beside the arranger, each an audio file or a one-section, one-track pad style
    played by an engine of its own. Only the running preset's container is attached to
    the graph and follows the arranger's cursor; the containers of presets that are
    only read are filled and copied, never played.

    Threads: assign, play, stop, syncro and the listener registrations on the message
    thread (or a progress task for assign); the pads' engine callbacks on the clock
    thread. The listener list is replaced whole under a spin lock, so the clock thread
    can walk a list while the message thread edits it.
*/
class ArrangerPads : public AudioSource
{
public:
    class Listener;
    class Restart;

    static constexpr int PADS = 4;

    /** running: the pads follow the arranger's cursor (the running preset's container). */
    explicit ArrangerPads(bool running = false);
    ~ArrangerPads() override;

    /** Loads a file into pad index as type (ArrangerPad::Type); see the pad types. */
    void assign(int index, int type, juce::File const& file, IProgress* progress);
    /** Starts one pad, or all four for -1 (the result is pad 3's). */
    bool play(int index);
    /** Stops the addressed pads that sound. */
    void stop(int index);
    /** The addressed playing pads restart their section at their next frame. */
    void tapTempoReset(int index);
    void syncro(int index, bool on);
    /** [{"type", "file"} or null] per pad. */
    juce::var toVar() const;

    ArrangerPad* pad(int index) const { return index >= 0 && index < PADS ? m_pads[(size_t) index] : nullptr; }
    bool isRunning() const noexcept { return m_running; }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void notifyAssigned(ArrangerPad* pad);
    void notifyDeassigned(ArrangerPad* pad);
    void notifyStatusChanged(ArrangerPad* pad);

    std::array<ArrangerPad*, PADS> m_pads {};

private:
    using Listeners = std::vector<Listener*>;
    template <class Call>
    void notify(Call&& call);

    bool m_running;
    mutable juce::SpinLock m_padListenersLock;
    std::shared_ptr<Listeners const> m_padListeners;
};

class ArrangerPads::Listener
{
public:
    virtual ~Listener() = default;
    virtual void onPadAssigned(ArrangerPad*) {}
    virtual void onPadDeassigned(ArrangerPad*) {}
    virtual void onPadStatusChanged(ArrangerPad*) {}
};

/** The pads the arranger's start stopped; restarts them, pad 0 first, when it goes. */
class ArrangerPads::Restart
{
public:
    explicit Restart(ArrangerPads* pads) : m_pPads(pads) {}
    ~Restart();
    Restart(Restart const&) = delete;
    Restart& operator=(Restart const&) = delete;

    ArrangerPads* m_pPads;
    std::array<bool, PADS> m_restart {};
};

/*  One pad ("Pad 1" to "Pad 4"): an audio file through a transport, or a pad style
    with its own engine and preset that follows the arranger's chord, key,
    transposition and (synchronized styles) tempo and bar position.
*/
class ArrangerPad : public AudioSource, public IArranger, public Cursor::Listener, public juce::ChangeListener
{
public:
    enum Type : int32_t
    {
        EMPTY = 0,
        MIDI = 1,
        AUDIO = 2,
        /** A style pad of a preset that is only read: no engine. */
        READ = 3,
        /** The running pad already holds the file: applying leaves it alone. */
        KEEP = 4
    };

    static constexpr uint32_t PAD_PLAYING = 1;
    static constexpr uint32_t PAD_WAITING = 2;
    static constexpr uint32_t PAD_SYNCRO = 4;
    static constexpr uint32_t PAD_SYNC_CURSOR = 8;
    static constexpr uint32_t PAD_WAIT_BAR = 16;

    ArrangerPad(ArrangerPads& owner, int index);
    ~ArrangerPad() override;

    /** Empties the pad (stops it first); the engine is kept. */
    void deassign();
    /** A style pad with PAD_PLAYING, or an audio pad whose transport plays. */
    bool isSounding() const;
    /** A style pad whose engine runs (sounding, waiting, or started before its first step). */
    bool isStarting() const;
    bool hasFlag(uint32_t flag) const noexcept { return (m_flags.load() & flag) != 0; }
    void setFlags(uint32_t set, uint32_t clear = 0) noexcept;
    int index() const noexcept { return m_index; }
    ArrangerPads& owner() noexcept { return m_owner; }
    uint32_t styleOptions() const;

    // IArranger
    Preset* preset() override { return m_spPreset.get(); }
    bool play() override;
    void stop() override;
    bool setSection(Style::Section const*, unsigned) override { return false; }
    void updateManualBass(Preset*) override {}
    bool prepareTimerCallback() override;
    bool trySwitchSuccessor() override;
    void syncCursor() override;

    // Cursor::Listener: the arranger's cursor.
    void onCursorChanged(Cursor const* cursor) override;
    // juce::ChangeListener: the pad's transport.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // AudioSource
    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    void createNextAudioBlock(InputBuffer const* input) noexcept override;
    bool processNextAudioBlock(InputBuffer const* input) noexcept override;
    bool asyncProcess() const override { return true; }
    /** An empty pad is bypassed; a filled one renders even without an instrument of its own. */
    bool isByPass() const override;

    /** Prepares a style for this pad while the play-head override points at the pad's engine. */
    void prepareStyle(Style& style, int blockSize, double sampleRate);

    /*  Sets the type and announces it: isByPass() answers with it, and the engine keeps
        what it asked of every node until a change is announced.
    */
    void setType(int32_t type) noexcept
    {
        m_type.store(type);
        graphChanged();
    }

    std::atomic<int32_t> m_type { EMPTY };
    juce::File m_file;
    std::shared_ptr<juce::AudioFormatReaderSource> m_spReaderSource;
    std::shared_ptr<juce::AudioTransportSource> m_spTransport;
    std::unique_ptr<IArranger::Engine> m_pEngine;
    std::shared_ptr<Preset> m_spPreset;
    std::atomic<uint32_t> m_flags { PAD_SYNC_CURSOR };

private:
    /** Stops the engine on the message thread after a one shot ended on the clock thread. */
    class EngineStop : public juce::AsyncUpdater
    {
    public:
        explicit EngineStop(ArrangerPad& pad) : m_pad(pad) {}
        ~EngineStop() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        ArrangerPad& m_pad;
    };

    void startSteps();
    void followArranger();

    ArrangerPads& m_owner;
    int m_index;
    EngineStop m_engineStop { *this };
};
} // namespace vantelo
