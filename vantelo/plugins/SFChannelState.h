#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

typedef struct _fluid_synth_t fluid_synth_t;

namespace vantelo
{
/*  The controller state one channel of a SoundFont node has handed its synthesiser:
    controllers as last received, pitch bend, and what data entry set through RPN
    (pitch bend range, fine and coarse tune) and the SoundFont NRPNs (generators).
    It follows the library's own reading of the messages (reset all controllers keeps
    volume, pan, balance, bank, sound controllers and effect depths; data entry acts on
    the parameter selected last), so that a synthesiser built anew is given the same
    state by apply().

    Fixed size, nothing allocated: the rendering thread writes it where it hands the
    events to the library (noexcept, no lock). apply() runs on the message thread while
    no render runs (the node is being built).
*/
class SFChannelState
{
public:
    /** Generators the SoundFont NRPNs can address (the library has fewer). */
    static constexpr int kGenerators = 64;

    /** A control change (number 0 to 127, value 0 to 127) as the library was given it. */
    void controller(int number, int value) noexcept;
    /** Pitch bend, 0 to 16383 (8192 is centre). */
    void pitchBend(int value) noexcept;

    /*  Gives a new synthesiser's channel (from 0) this state: what was never received
        keeps the library's default. Message thread, before the channel plays a note.
    */
    void apply(fluid_synth_t* synth, int channel) const;

private:
    static constexpr int16_t kUnset = -1;
    /** Data entry for the RPN (0 to 2) or the generator selected, as the library reads it. */
    void dataEntry(int msb) noexcept;

    std::array<int16_t, 128> m_cc = filled();
    int16_t m_pitchBend = kUnset;
    /** RPN 0: semitones. */
    int16_t m_bendRange = kUnset;
    /** RPN 1 and 2: their 14-bit data entry. */
    std::array<int16_t, 2> m_tune { kUnset, kUnset };
    /** The 14-bit data entry of each generator set through an NRPN. */
    std::array<int16_t, kGenerators> m_generators = filled<kGenerators>();
    /** The library's NRPN selection: the last parameter number selected was an NRPN. */
    bool m_nrpnActive = false;
    int m_nrpnSelect = 0;

    template <std::size_t N = 128>
    static constexpr std::array<int16_t, N> filled() noexcept
    {
        std::array<int16_t, N> values {};
        values.fill(kUnset);
        return values;
    }
};
} // namespace vantelo
