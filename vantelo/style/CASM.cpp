#include "vantelo/style/CASM.h"

#include "kormi/Strings.h"
#include "vantelo/style/MidiFile.h"

namespace vantelo
{
juce::Result CASM::parse(juce::MemoryBlock const& bytes)
{
    m_bytes = bytes;
    m_segments.clear();

    std::vector<MidiFile::Record> segments;
    if (auto r = MidiFile::parseRecords(bytes, segments); r.failed())
        return juce::Result::fail("CASM: " + r.getErrorMessage());

    std::vector<CSEG> parsed;
    for (auto const& s : segments)
    {
        if (s.tag != "CSEG")
            continue;
        std::vector<MidiFile::Record> records;
        if (auto r = MidiFile::parseRecords(s.data, records); r.failed())
            return juce::Result::fail("CASM CSEG: " + r.getErrorMessage());
        CSEG segment;
        for (auto const& r : records)
        {
            auto data = static_cast<uint8_t const*>(r.data.getData());
            if (r.tag == "Sdec")
            {
                auto text = kormi::textFromBytes(r.data.getData(), r.data.getSize());
                segment.sections.addTokens(text, ",", "");
                segment.sections.trim();
            }
            else if (r.tag == "Ctab" || r.tag == "Ctb2")
            {
                if (r.data.getSize() < 10)
                    return juce::Result::fail("CASM: truncated channel entry");
                CTAB entry;
                entry.source = data[0] & 0x0F;
                for (int i = 1; i <= 8 && data[i] != 0; ++i)
                    entry.name += juce::String::charToString(data[i] >= 0x20 && data[i] < 0x7F ? (juce::juce_wchar) data[i] : '?');
                entry.name = entry.name.trimEnd();
                entry.destination = data[9] & 0x0F;
                segment.ctabs.push_back(entry);
            }
        }
        parsed.push_back(std::move(segment));
    }
    m_segments = std::move(parsed);
    return juce::Result::ok();
}

CASM::CTAB const* CASM::ctab(CSEG const* segment, int channel) const
{
    if (segment != nullptr)
    {
        for (auto const& entry : segment->ctabs)
            if (entry.source + 1 == channel)
                return &entry;
        return nullptr;
    }
    for (auto const& s : m_segments)
        if (auto found = ctab(&s, channel))
            return found;
    return nullptr;
}
} // namespace vantelo
