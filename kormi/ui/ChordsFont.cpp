#include "kormi/ui/ChordsFont.h"

#include "kormi/EmbeddedFile.h"

#include <cstring>

namespace kormi::ui
{
namespace embedded_fonts
{
extern kormi::EmbeddedFile const files[];
extern std::size_t const fileCount;
} // namespace embedded_fonts

namespace
{
constexpr char const* FONT_FILE = "Chords.ttf";

juce::Typeface::Ptr makeTypeface()
{
    for (std::size_t i = 0; i < embedded_fonts::fileCount; ++i)
    {
        auto const& file = embedded_fonts::files[i];
        if (std::strcmp(file.name, FONT_FILE) == 0)
            return juce::Typeface::createSystemTypefaceFor(file.data, file.size);
    }
    jassertfalse; // the font is compiled in
    return {};
}
} // namespace

// Without a typeface (never with the embedded data) the font is JUCE's default sans-serif.
ChordsFont::ChordsFont()
    : m_typeface(makeTypeface()), m_font(m_typeface != nullptr ? juce::Font(m_typeface) : juce::Font())
{
    // Loads a glyph now, so that JUCE's per-class leak counters of the glyph cache exist
    // before this static does: they are then destroyed after it, and the glyphs it still
    // holds at exit are released before they are counted.
    if (m_typeface != nullptr)
        m_typeface->getStringWidth(juce::String::charToString(0xE020));
}

ChordsFont::~ChordsFont() = default;

ChordsFont& ChordsFont::instance()
{
    static ChordsFont instance;
    return instance;
}

juce::Font& ChordsFont::get(float const& height)
{
    auto& font = instance().m_font;
    if (font.getHeight() != height)
        font.setHeight(height);
    return font;
}

juce::Typeface::Ptr ChordsFont::getTypeface()
{
    return instance().m_typeface;
}
} // namespace kormi::ui
