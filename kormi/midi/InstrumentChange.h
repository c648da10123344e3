#pragma once

namespace kormi::midi
{
/** A bank and program choice: bank select MSB, bank select LSB, program. Copied by value. */
struct InstrumentChange
{
    bool operator==(InstrumentChange const& other) const noexcept = default;

    int m_msb = 0;
    int m_lsb = 0;
    int m_program = 0;
};
} // namespace kormi::midi
