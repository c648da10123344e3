#pragma once

#include "kormi/midi/InstrumentChange.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kormi::midi
{
/*  The catalogue of GM, XG and GS sounds, read from "msb_lsb_pgm.dat" in a folder.

    Each line holds comma-separated columns (any column, numbers included, may be
    enclosed in double quotes, and then may hold commas): bank-select MSB,
    bank-select LSB and program (decimal), then three texts. Lines with fewer than six columns, or whose numbers are not 0..127,
    are skipped. Entries are ordered by MSB, then LSB, then program. A missing file
    gives an empty catalogue.
*/
class XGMSLibrary
{
public:
    static constexpr char const* FILE_NAME_S = "msb_lsb_pgm.dat";

    struct Entry
    {
        InstrumentChange m_change;
        juce::String m_texts[3];
    };

    explicit XGMSLibrary(juce::File const& folder);

    /*  The catalogue of the process, read from folder on the first call; later calls
        return it whatever folder they give. Thread-safe.
    */
    static XGMSLibrary const& get(juce::File const& folder);

    std::vector<Entry> const& entries() const noexcept { return m_entries; }

    /** The entry of that bank and program, or null. */
    Entry const* find(InstrumentChange const& change) const noexcept;

private:
    std::vector<Entry> m_entries;
};
} // namespace kormi::midi
