#pragma once

#include "kormi/Highlander.h"
#include "kormi/PIRecursiveMutex.h"
#include "vantelo/midi/HighResolutionTimer.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantelo
{
/*  What drives the style playback engine, and the MIDI clock it sends or follows.

    - Audio clock (mode 1): the engine runs once per audio block; no clock is sent.
    - Master (2): the timer ticks 24 times per beat on "HighResolutionTimerThread";
      each tick sends 0xF8 to the configured outputs and runs one engine frame.
    - Silent master (10): the timer drives the engine and sends nothing.
    - Slave (4): the 0xF8 pulses of one configured input run the frames, their rate
      sets the tempo, and start, stop, continue (and with bit 16 song position)
      messages drive the listener (the arranger).
    Bit 16 adds song position pointers to master and slave. Settings: option 38.

    Threads
    - Message thread: fromXml, construction, destruction, timer registration.
    - Timer thread: hiResTimerCallback; the MIDI input thread: onInputMidiMessage.
      Either way the active timers run with m_lock held, and the playback engine takes
      the audio-block lock inside: m_lock always comes first.
    - setTempo: the playback engine's thread (also from inside a tick).
*/
class MidiClock : public Highlander<MidiClock>,
                  public HighResolutionTimer,
                  public MidiInputDevices::Listener,
                  public MidiEngine::Listener
{
public:
    /** Bits of m_mode, tested one by one. */
    enum Mode : uint32_t
    {
        AUDIO_CLOCK = 1, // the audio device clocks the engine and the MIDI output timing
        MASTER = 2, // send the clock to the configured outputs
        SLAVE = 4, // follow the configured input
        SILENT = 8, // send nothing from the timer
        SPP = 16, // song position pointers, with master or slave
    };

    /** Settings option of the clock. */
    static constexpr unsigned OPTION_ID = 38;
    /** Clock pulses per beat. */
    static constexpr int PULSES_PER_BEAT = 24;

    /*  Pulse-rate measurement while following: after the first pulse, each group of 25
        pulses yields one tempo, the mean of 24 intervals. Allocates nothing per pulse.
    */
    class TempoMeter
    {
    public:
        static constexpr size_t SAMPLES = 24;

        TempoMeter() { samples.reserve(SAMPLES); }

        /*  One pulse at nowMs: the tempo in beats per minute, rounded half to even, when
            this pulse completes a group, else −1. A pulse at the time of the previous
            one adds no interval.
        */
        int measure(double nowMs);

        double last = 0.0; // time of the previous pulse in ms; 0 = none yet
        std::vector<double> samples;
    };

    /** The arranger's side; called on the MIDI input thread, or the timer thread for midiClockSPP(). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiClockStarted() {}
        virtual void midiClockStopped() {}
        virtual void midiClockContinue() {}
        /** A measured tempo in beats per minute, or −1 for a pulse that completes no measurement. */
        virtual void midiClockTempo(int) {}
        /** A song position pointer arrived, in MIDI beats (sixteenth notes). */
        virtual void midiClockSPP(int) {}
        /** Asked on every master tick with bit 16: the position to announce in MIDI beats, or −1. */
        virtual int midiClockSPP() { return -1; }
    };

    /** A receiver of pulses (the playback engine): called once per pulse while active, under m_lock. */
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void midiClockInterrupt() = 0;
        std::atomic<bool> m_bActive { false };
    };

    explicit MidiClock(Listener* listener, MidiTime& time = MidiTime::system());
    /** Stops the timer (waiting for a tick), then leaves the input devices and the MIDI engine. */
    ~MidiClock() override;

    /*  Applies option 38: mode, followed input, driven outputs. Rebuilds the followed
        input (putting the clock first among the input listeners), or the output list,
        from scratch; a configured device that is not open is logged (critical).
        Without a readable option nothing changes.
    */
    void fromXml();

    /*  The master tick period for a tempo: 60000 / (bpm × 24) ms, exact. The timer
        (re)starts with it unless it runs with that period already; 0 or less stops it.
    */
    void setTempo(int bpm);

    /** One master tick (timer thread). */
    void hiResTimerCallback() override;

    // MidiInputDevices::Listener: following (MIDI input thread).
    bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message) override;
    bool wantsRealTimeMessages() const override { return true; }
    void onInputMidiDevicedClosed(juce::String const& identifier) override;

    // MidiEngine::Listener: a closed output leaves m_outputs before it is deleted.
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override;

    /** Appends a timer under m_lock unless listed; removal waits for a pulse in progress. */
    void addTimer(Timer* timer);
    void removeTimer(Timer* timer);

    uint32_t mode() const noexcept { return m_mode.load(std::memory_order_relaxed); }

    /** Sends a message at once to every clock output (start, stop, song position), under m_lock. */
    void sendToOutputs(juce::MidiMessage const& message);

    std::atomic<uint32_t> m_mode { AUDIO_CLOCK };
    /** The input to follow, as configured. */
    std::optional<juce::MidiDeviceInfo> m_inputInfo;
    /** The open input being followed (compared, never dereferenced); null unless following. */
    std::atomic<MidiInputPort*> m_pInput { nullptr };
    std::unique_ptr<TempoMeter> m_tempoMeter;
    /** The outputs to drive, as configured. */
    std::vector<juce::MidiDeviceInfo> m_outputsInfo;
    /** Their open ports (owned by the MIDI engine). Walk under m_lock. */
    std::vector<MidiOutputPort*> m_outputs;
    Listener* const m_pListener;
    /** Engines run on each pulse. Changed only under m_lock. */
    std::vector<Timer*> m_timers;
    /** Guards the timers, the outputs and the meter; held while the timers run. */
    kormi::PIRecursiveMutex m_lock;

private:
    void runTimers();

    MidiTime& m_time;
};
} // namespace vantelo
