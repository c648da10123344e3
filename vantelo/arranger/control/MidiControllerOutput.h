#pragma once

#include "kormi/InstancesContainer.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vantelo
{
/*  A controller's LED feedback: binds a MIDI output device of the MIDI engine to the
    controller's function map, whose attributes hold the LED messages per function.

    The controller creates it when it finds its feedback device (the input's paired
    output, or the one its map names) and drops it when that device closes.

    Threads: on, off, flash and reset run on the message thread (the arranger page,
    map loading) and on the MIDI input thread (controller processing). The remembered
    and pending states are changed under the output's own short lock; a change made
    while any AntiSpam scope is open, on any thread, waits in m_pending and is sent by
    the closing of a scope that covers the output, or else by the closing of the last
    open scope. Every live output is listed (InstancesContainer) for that last flush.
*/
class MidiController::Output : public InstancesContainer<MidiController::Output, juce::CriticalSection>
{
public:
    class AntiSpam;

    Output(MidiEngine::Device* device, Functional* functional);

    /** Shows function id as on or off (the other arguments are not used). */
    void on(int id, int, bool);
    void off(int id, int, bool);
    /** Returns one LED to "not present": when its state is not neutral already and the
        map gives it a LED, sends its null message (queued under an AntiSpam scope). */
    void neutral(int id);
    /** Repaints every LED from the arranger's state, in two bursts: every LED "not
        present", then each function's current state. */
    void reset();
    /** The volatile flash after a stateless function's trigger: its "off" message,
        even when the LED is believed off already. */
    void flash(int id);

    MidiEngine::Device* m_pDevice; // not owned; compared by the engine before sending
    Functional* m_pFunctional; // not owned
    std::array<int32_t, Functional::FUNCTIONS_COUNT> m_states {};
    std::array<int32_t, Functional::FUNCTIONS_COUNT> m_pending {};

private:
    void show(int id, int state);
    void showSections(Style const& style, Style::Section const* current);

    std::mutex m_stateLock; // guards m_states and m_pending
};

/*  While a scope is open, LED changes are collected; closing it sends them as one burst,
    paced four messages per 64 samples at 48 kHz from the caller's position counter
    (callers start it at 8; the scopes of one batch share it and it goes on counting).
    A null output stands for the outputs of every controller.
*/
class MidiController::Output::AntiSpam
{
public:
    AntiSpam(Output* output, int& position);
    ~AntiSpam();

    AntiSpam(AntiSpam const&) = delete;
    AntiSpam& operator=(AntiSpam const&) = delete;

    /** Sends an output's pending changes as one burst from position 8. */
    static void finalize(Output* output);
    /** The same from a batch's counter, which it advances by 64 after every fourth message. */
    static void finalize(Output* output, int& position);

    Output* m_pOutput;
    int& m_pPosition;
    static inline std::atomic<int> m_instances { 0 };
};
} // namespace vantelo
