// A bank file ("Bank <n>.json") as the bank reads it when it is made for that file.
// Whatever the bytes, the bank ends with its 16 slots (filled or empty) and no fault;
// what it read, written and read again, is the same.
#include "FuzzSupport.h"

#include "vantelo/arranger/Bank.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

namespace
{
struct Folders
{
    vantelo::Settings::AutoReinstate styles { vantelo::Settings::Id::styles_directory,
                                              fuzz::scratchFile("styles").getFullPathName() };
    vantelo::Settings::AutoReinstate presets { vantelo::Settings::Id::presets_directory,
                                               fuzz::scratchFile("presets").getFullPathName() };
    vantelo::Settings::AutoReinstate banks { vantelo::Settings::Id::banks_directory,
                                             fuzz::scratchFile("banks").getFullPathName() };
};

juce::StringArray describe(vantelo::Bank::Slots const& slots)
{
    juce::StringArray lines;
    for (auto const& memory : slots)
        lines.add(memory == nullptr ? juce::String("-")
                                    : juce::String((int) memory->m_type) + ":" + memory->m_relativePath);
    return lines;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    Folders folders;
    vantelo::Bank::Slots slots;
    seeds.add("empty", vantelo::Bank::toJSON(slots));
    slots[0] = std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Style, "/Pop/Ballad.mid");
    slots[3] = std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Preset, "/Live set.json");
    slots[15] = std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Song, "/Songs/Encore.yaml");
    seeds.add("three", vantelo::Bank::toJSON(slots));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    Folders folders;
    auto const file = writeScratch("Bank 1.json", data, size);
    vantelo::Bank first(file);
    auto const read = describe(first.getMemories());
    if (!first.write())
        fail("a bank read from a file cannot be written back");
    vantelo::Bank again(file);
    check(describe(again.getMemories()) == read, "a written bank reads back different");
}
