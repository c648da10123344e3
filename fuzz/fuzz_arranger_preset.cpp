// An arranger preset file (JSON) as the preset reader takes it: the text parsed as the
// reader parses it, then read into a preset object. A style it names is looked up in a
// styles folder of this process holding one small style, so section and pad lookups run
// too. Whatever the bytes, reading ends (true or false) without a fault; what it read
// writes again and reads back.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "kormi/JSON.h"
#include "vantelo/arranger/IArranger.h"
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

struct Folders
{
    vantelo::Settings::AutoReinstate styles { vantelo::Settings::Id::styles_directory,
                                              stylesFolder().getFullPathName() };
    vantelo::Settings::AutoReinstate presets { vantelo::Settings::Id::presets_directory,
                                               fuzz::scratchFile("presets").getFullPathName() };
};

juce::var objectOf(juce::String const& text)
{
    juce::var parsed;
    if (kormi::parseJSON(text, parsed).failed())
        return {};
    return parsed;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    Folders folders;
    vantelo::IArranger::Preset preset;
    auto const write = [&](juce::String const& name, unsigned flags) {
        juce::var out;
        preset.write(out, name, flags);
        seeds.add(name, juce::JSON::toString(out));
    };
    write("state", vantelo::IArranger::Preset::FLAGS_STATE);
    write("everything", 0xFFFFFFFF);
    auto style = std::make_shared<vantelo::Style>();
    if (style->read(stylesFolder().getChildFile("Rich.mid"), nullptr) && !style->m_sections.empty())
    {
        preset.m_pStyle = style;
        preset.m_pSection = style->m_sections.back();
        preset.m_tempo = 96;
        preset.m_transposition = -3;
        write("with-style", 0xFFFFFFFF);
    }
    seeds.add("minimal", juce::String(R"({"version": 2, "style": "nullptr", "tempo": 100})"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    Folders folders;
    auto const object = objectOf(textOf(data, size));
    juce::String written;
    {
        vantelo::IArranger::Preset preset;
        if (!preset.read(object, nullptr))
            return;
        juce::var out;
        preset.write(out, "again", preset.m_flags | vantelo::IArranger::Preset::FLAG_HEADER);
        written = juce::JSON::toString(out);
    }
    vantelo::IArranger::Preset again;
    check(again.read(objectOf(written), nullptr), "a preset the reader took does not read back once written");
}
