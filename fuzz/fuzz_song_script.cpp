// A song script (YAML) as the song parser compiles it into timed instructions. The
// styles it names are looked up in a styles folder of this process holding one small
// style. Whatever the text, parsing ends (true or false) without a fault, and a song
// that compiled holds its instructions in time order.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

namespace
{
juce::File stylesFolder()
{
    auto folder = fuzz::scratchFile("styles");
    if (!folder.isDirectory())
    {
        folder.createDirectory();
        auto rich = fuzz::buildRichStyle();
        auto const bytes = fuzz::styleBytes(*rich);
        folder.getChildFile("Rich.mid").replaceWithData(bytes.getData(), bytes.getSize());
    }
    return folder;
}

juce::String sectionNames()
{
    juce::StringArray names;
    if (auto rich = fuzz::buildRichStyle())
        for (auto const* section : rich->m_sections)
            names.add(section->m_name);
    return names.joinIntoString(", ");
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto rich = fuzz::buildRichStyle();
    juce::String first = rich->m_sections.empty() ? juce::String("Main A") : rich->m_sections.front()->m_name;
    juce::String last = rich->m_sections.empty() ? juce::String("Main A") : rich->m_sections.back()->m_name;
    seeds.add("full", "song:\n  count: 4\n  tempo: 100\n  key: C\n  transposition: 2\n  style: [/Rich, " + first
                          + "]\n  segments: [a, b]\na:\n  chords: [C(4), Am7(2), F/A(2), G7(4)]\nb:\n  tempo: 140\n"
                            "  key: F\n  style: [/Rich, "
                          + last + "]\n  chords: [Dm(2), G(1), C(1)]\n");
    seeds.add("no-style", juce::String("song:\n  segments: [x]\nx:\n  chords: [C(4), F(4)]\n"));
    seeds.add("sections",
              "# " + sectionNames() + "\nsong:\n  style: [/Rich]\n  segments: [a]\na:\n  chords: [Bb(2)]\n");
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    vantelo::Settings::AutoReinstate const styles { vantelo::Settings::Id::styles_directory,
                                                    stylesFolder().getFullPathName() };
    auto const text = textOf(data, size);
    vantelo::Song song;
    if (!song.parse(text.toRawUTF8()))
        return;
    uint32_t previous = 0;
    for (auto const& item : song.m_items)
    {
        check(item != nullptr, "a compiled song holds an empty instruction");
        check(item->m_time >= previous, "a compiled song's instructions are out of time order");
        previous = item->m_time;
    }
}
