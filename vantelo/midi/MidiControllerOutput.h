#pragma once

#include "vantelo/midi/MidiControllerFunctional.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vantelo
{
/*  A controller's LED feedback: binds a MIDI output device of the MIDI engine to the
    controller's function map, whose attributes hold the LED messages per function.

    The controller creates it when it finds its feedback device (the input's paired
    output, or the one its map names) and drops it when that device closes.
*/
class MidiController::Output
{
public:
    class AntiSpam;

    Output(MidiEngine::Device* device, Functional* functional);

    /** Shows function id as on or off (the other arguments are not used). */
    void on(int id, int, bool);
    void off(int id, int, bool);
    /** Repaints every LED from the arranger's state. */
    void reset();

    MidiEngine::Device* m_pDevice;  // not owned; compared by the engine before sending
    Functional* m_pFunctional;      // not owned
    std::array<int32_t, Functional::FUNCTIONS_COUNT> m_states {};
    std::array<int32_t, Functional::FUNCTIONS_COUNT> m_pending {};
};

/*  While a scope is open, LED changes are collected; closing it sends them as one burst. */
class MidiController::Output::AntiSpam
{
public:
    AntiSpam(Output* output, int& position);
    ~AntiSpam();

    AntiSpam(AntiSpam const&) = delete;
    AntiSpam& operator=(AntiSpam const&) = delete;

    static void finalize(Output* output);

    Output* m_pOutput;
    int& m_pPosition;
    static inline std::atomic<int> m_instances { 0 };
};
} // namespace vantelo
