// A style file as it comes from disk (Style::read): plain or protected, ours or
// foreign, bare or in a RIFF wrapper. What reads must write, and what the writer
// wrote must read back and write again byte for byte.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "vantelo/style/Style.h"

namespace
{
void useTestKeys()
{
    vantelo::Style::m_protectionHandlerFactory = [] { return std::make_unique<fuzz::TestKeys>(); };
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    useTestKeys();
    auto rich = buildRichStyle();
    auto const own = styleBytes(*rich);
    seeds.add("own", own);
    seeds.add("own-protected", protect(own));
    seeds.add("own-riff", riffWrapped(own));
    vantelo::Style empty;
    seeds.add("empty", styleBytes(empty));
    seeds.add("foreign", foreignStyleFile());
    seeds.add("foreign-riff", riffWrapped(foreignStyleFile()));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    useTestKeys();
    auto const file = writeScratch("input.sty", data, size);
    vantelo::Style style;
    if (!style.read(file, nullptr))
    {
        check(style.m_tracks.empty() && style.m_sections.empty(), "a failed read left tracks or sections");
        return;
    }

    auto const first = styleBytes(style);
    auto const written = writeScratch("written.sty", static_cast<uint8_t const*>(first.getData()), first.getSize());
    vantelo::Style again;
    check(again.read(written, nullptr), "a style that was read does not read back once written");
    check(styleBytes(again) == first, "a written style reads back different");
}
