#include "vantelo/style/SectionNames.h"

namespace vantelo
{
namespace
{
struct Prefix
{
    char const* text;
    int kind;
};

// Longer prefixes first: "Fill In" must win over "Fill".
Prefix const PREFIXES[] = {
    { "Intro", SectionNames::KIND_INTRO },  { "Main", SectionNames::KIND_MAIN },
    { "Fill In", SectionNames::KIND_FILL }, { "Fill", SectionNames::KIND_FILL },
    { "Break", SectionNames::KIND_FILL },   { "Ending", SectionNames::KIND_ENDING },
};

/** The text after the kind's prefix, such as "A" of "Main A" or "AB" of "Fill In AB". */
juce::String suffixOf(juce::String const& name)
{
    for (auto const& p : PREFIXES)
        if (name.startsWith(p.text))
            return name.substring((int) std::strlen(p.text)).trim();
    return {};
}
} // namespace

int SectionNames::kindOf(juce::String const& marker, juce::String& name)
{
    auto const text = marker.trim();
    if (text == MARKER_EVENTS_BASE)
    {
        name = NAME_EVENTS_BASE;
        return KIND_EVENTS_BASE;
    }
    for (auto const& p : PREFIXES)
        if (text.startsWith(p.text))
        {
            name = text;
            return p.kind;
        }
    return -1;
}

std::vector<int> SectionNames::successors(juce::StringArray const& names, std::vector<int> const& kinds)
{
    std::vector<int> result(kinds.size(), -1);
    int firstMain = -1;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == KIND_MAIN)
        {
            firstMain = (int) i;
            break;
        }

    auto mainOfLetter = [&](juce::juce_wchar letter) {
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == KIND_MAIN && suffixOf(names[(int) i]).getLastCharacter() == letter)
                return (int) i;
        return firstMain;
    };

    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == KIND_INTRO || kinds[i] == KIND_FILL)
        {
            auto suffix = suffixOf(names[(int) i]);
            result[i] = suffix.isEmpty() ? firstMain : mainOfLetter(suffix.getLastCharacter());
        }
    return result;
}
} // namespace vantelo
