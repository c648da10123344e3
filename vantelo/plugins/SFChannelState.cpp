#include "vantelo/plugins/SFChannelState.h"

#include <fluidsynth.h>

namespace vantelo
{
namespace
{
// Control change numbers the library reads specially.
constexpr int kDataEntryMsb = 6;
constexpr int kDataEntryLsb = 38;
constexpr int kPortamentoControl = 84;
constexpr int kNrpnLsb = 98;
constexpr int kNrpnMsb = 99;
constexpr int kRpnLsb = 100;
constexpr int kRpnMsb = 101;
constexpr int kAllSoundOff = 120;
constexpr int kResetAllControllers = 121;
// NRPN MSB 120 addresses the SoundFont generators (NRPN LSB below 100 adds to the number).
constexpr int kSoundfontNrpn = 120;

static_assert(GEN_LAST <= SFChannelState::kGenerators);

/** The library's value of a controller on a new channel. */
int defaultValue(int number) noexcept
{
    switch (number)
    {
        case 7: // volume
            return 100;
        case 8: // balance
        case 10: // pan
            return 64;
        case 11: // expression
        case 43:
        case kNrpnLsb:
        case kNrpnMsb:
        case kRpnLsb:
        case kRpnMsb: return 127;
        default: return number >= 70 && number <= 79 ? 64 : 0; // sound controllers
    }
}

/** Controllers that reset all controllers leaves as they are. */
bool keptByReset(int number) noexcept
{
    return number == 0 || number == 32 || number == 7 || number == 39 || number == 10 || number == 42 || number == 8
           || number == 40 || (number >= 70 && number <= 79) || (number >= 91 && number <= 95)
           || number >= kAllSoundOff;
}
} // namespace

void SFChannelState::controller(int number, int value) noexcept
{
    if (number < 0 || number > 127)
        return;
    if (number == kResetAllControllers)
    {
        for (int n = 0; n < 128; ++n)
            if (!keptByReset(n))
                m_cc[(size_t) n] = kUnset;
        m_pitchBend = kUnset;
        m_tune.fill(kUnset);
        m_generators.fill(kUnset);
        return;
    }
    // Sound and notes off and the mode messages leave no controller state behind.
    if (number >= kAllSoundOff)
        return;
    m_cc[(size_t) number] = (int16_t) (value & 0x7F);
    switch (number)
    {
        case kDataEntryMsb: dataEntry(value & 0x7F); break;
        case kNrpnMsb:
            m_cc[kNrpnLsb] = 0;
            m_nrpnSelect = 0;
            m_nrpnActive = true;
            break;
        case kNrpnLsb:
            if (m_cc[kNrpnMsb] == kSoundfontNrpn)
            {
                if (value == 100)
                    m_nrpnSelect += 100;
                else if (value == 101)
                    m_nrpnSelect += 1000;
                else if (value == 102)
                    m_nrpnSelect += 10000;
                else if (value < 100)
                    m_nrpnSelect += value;
            }
            m_nrpnActive = true;
            break;
        case kRpnMsb:
        case kRpnLsb: m_nrpnActive = false; break;
        default: break;
    }
}

void SFChannelState::pitchBend(int value) noexcept
{
    m_pitchBend = (int16_t) (value & 0x3FFF);
}

void SFChannelState::dataEntry(int msb) noexcept
{
    auto cc = [this](int n) { return m_cc[(size_t) n] == kUnset ? defaultValue(n) : m_cc[(size_t) n]; };
    const auto data = (int16_t) ((msb << 7) + cc(kDataEntryLsb));
    if (m_nrpnActive)
    {
        if (cc(kNrpnMsb) == kSoundfontNrpn && cc(kNrpnLsb) < 100)
        {
            if (m_nrpnSelect >= 0 && m_nrpnSelect < GEN_LAST)
                m_generators[(size_t) m_nrpnSelect] = data;
            m_nrpnSelect = 0;
        }
        return;
    }
    if (cc(kRpnMsb) != 0)
        return;
    switch (cc(kRpnLsb))
    {
        case 0: // pitch bend range, semitones
            m_bendRange = (int16_t) msb;
            break;
        case 1: // fine tune
        case 2: // coarse tune
            m_tune[(size_t) (cc(kRpnLsb) - 1)] = data;
            break;
        default: break;
    }
}

void SFChannelState::apply(fluid_synth_t* synth, int channel) const
{
    if (synth == nullptr)
        return;
    auto cc = [this](int n) { return m_cc[(size_t) n] == kUnset ? defaultValue(n) : m_cc[(size_t) n]; };
    auto send = [&](int n, int value) { fluid_synth_cc(synth, channel, n, value); };

    // Plain controllers first. Data entry and the parameter numbers come last, as the
    // library acts on them; portamento control only names the next note's start.
    for (int n = 0; n < kAllSoundOff; ++n)
    {
        if (m_cc[(size_t) n] == kUnset || n == kDataEntryMsb || n == kDataEntryLsb || n == kPortamentoControl
            || (n >= kNrpnLsb && n <= kRpnMsb))
            continue;
        send(n, m_cc[(size_t) n]);
    }
    if (m_pitchBend != kUnset)
        fluid_synth_pitch_bend(synth, channel, m_pitchBend);
    if (m_bendRange != kUnset)
        fluid_synth_pitch_wheel_sens(synth, channel, m_bendRange);

    // What data entry set is entered again the way it came, so the library converts it.
    auto enter = [&](int data) {
        send(kDataEntryLsb, data & 0x7F);
        send(kDataEntryMsb, (data >> 7) & 0x7F);
    };
    for (int k = 0; k < (int) m_tune.size(); ++k)
        if (m_tune[(size_t) k] != kUnset)
        {
            send(kRpnMsb, 0);
            send(kRpnLsb, k + 1);
            enter(m_tune[(size_t) k]);
        }
    for (int g = 0; g < GEN_LAST; ++g)
        if (m_generators[(size_t) g] != kUnset)
        {
            send(kNrpnMsb, kSoundfontNrpn);
            send(kNrpnLsb, g);
            enter(m_generators[(size_t) g]);
        }

    // The data entry values with no parameter selected (nothing acts on them), then the
    // selection as it was: the kind selected last is the one data entry acts on.
    send(kRpnMsb, 127);
    send(kRpnLsb, 127);
    send(kDataEntryLsb, cc(kDataEntryLsb));
    send(kDataEntryMsb, cc(kDataEntryMsb));
    auto rpn = [&] {
        send(kRpnMsb, cc(kRpnMsb));
        send(kRpnLsb, cc(kRpnLsb));
    };
    auto nrpn = [&] {
        send(kNrpnMsb, cc(kNrpnMsb));
        send(kNrpnLsb, cc(kNrpnLsb));
    };
    if (m_nrpnActive)
    {
        rpn();
        nrpn();
    }
    else
    {
        nrpn();
        rpn();
    }
}
} // namespace vantelo
