/*
 * Reads a comma-separated table of bank and program numbers with their texts into a vector, sorts
 * it by those numbers and answers lookups by binary search. The constructor does all the parsing,
 * and find depends on the order it leaves; both compare through key, so the two cannot drift
 * apart.
 */
#include "kormi/midi/XGMSLibrary.h"

#include "kormi/Strings.h"

#include <algorithm>
#include <tuple>

namespace kormi::midi
{
namespace
{
auto key(InstrumentChange const& change) noexcept
{
    return std::make_tuple(change.m_msb, change.m_lsb, change.m_program);
}

// A column without its surrounding blanks and the double quotes that enclose it.
juce::String columnText(juce::String const& column)
{
    auto const trimmed = column.trim();
    if (trimmed.length() >= 2 && trimmed.startsWithChar('"') && trimmed.endsWithChar('"'))
        return trimmed.substring(1, trimmed.length() - 1);
    return trimmed;
}

bool readByte(juce::String const& column, int& value)
{
    // Trims a second time because columnText keeps blanks inside the quotes: " 12 " in quotes
    // still reads as 12.
    auto const trimmed = columnText(column).trim();
    if (trimmed.isEmpty() || trimmed.length() > 3 || !trimmed.containsOnly("0123456789"))
        return false;
    value = trimmed.getIntValue();
    // Three digits allow up to 999, so 128 to 999 fail here, after value has already been written.
    return value <= 127;
}
} // namespace

XGMSLibrary::XGMSLibrary(juce::File const& folder)
{
    auto const file = folder.getChildFile(FILE_NAME_S);
    if (!file.existsAsFile())
        return;

    juce::StringArray lines;
    lines.addLines(kormi::loadText(file));
    for (auto const& line : lines)
    {
        juce::StringArray columns;
        columns.addTokens(line, ",", "\"");
        if (columns.size() < 6)
            continue;

        Entry entry;
        if (!readByte(columns[0], entry.m_change.m_msb) || !readByte(columns[1], entry.m_change.m_lsb)
            || !readByte(columns[2], entry.m_change.m_program))
            continue;
        for (int i = 0; i < 3; ++i)
            entry.m_texts[i] = columnText(columns[3 + i]);
        m_entries.push_back(std::move(entry));
    }

    // Lines with equal numbers are all kept in their order of reading, and lower_bound in find
    // lands on the first of them.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](Entry const& a, Entry const& b) { return key(a.m_change) < key(b.m_change); });
}

XGMSLibrary const& XGMSLibrary::get(juce::File const& folder)
{
    static XGMSLibrary const library(folder);
    return library;
}

XGMSLibrary::Entry const* XGMSLibrary::find(InstrumentChange const& change) const noexcept
{
    auto const it =
        std::lower_bound(m_entries.begin(), m_entries.end(), change,
                         [](Entry const& entry, InstrumentChange const& c) { return key(entry.m_change) < key(c); });
    // lower_bound gives the first entry not below change, which may be a later sound, hence the
    // equality test.
    return it != m_entries.end() && it->m_change == change ? &*it : nullptr;
}
} // namespace kormi::midi
