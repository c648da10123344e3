#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace chords_font_test
{
using kormi::ui::ChordsFont;

// The code points the chord formatter writes: sharp, flat, maj, add, sus4, sus2, sus.
constexpr juce::juce_wchar CHORD_SIGNS[] = { 0x266F, 0x266D, 0xE020, 0xE025, 0xE027, 0xE026, 0xE024 };
// Not in the font: what a missing glyph looks like.
constexpr juce::juce_wchar ABSENT = 0xE030;

/** "C♯maj7 D♭sus4 Gadd9" as the chord formatter writes it. */
juce::String chordText()
{
    juce::String text;
    for (juce::juce_wchar c : std::initializer_list<juce::juce_wchar> { 'C', 0x266F, 0xE020, '7', ' ', 'D', 0x266D,
                                                                        0xE027, ' ', 'G', 0xE025, '9' })
        text += juce::String::charToString(c);
    return text;
}

juce::Path outlineOf(juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Path path;
    typeface.getOutlineForGlyph(static_cast<int>(c), path);
    return path;
}

// The look-and-feel is the default while a test runs, with a fresh typeface cache, as in
// the application; both are put back after.
class ChordsFontTest : public ::testing::Test
{
protected:
    kormi::ui::DefaultLookAndFeel lnf;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lnf);
        juce::Typeface::clearTypefaceCache();
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};

TEST_F(ChordsFontTest, EmbeddedTypefaceDrawsTheChordSigns)
{
    auto typeface = ChordsFont::getTypeface();
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Chords");
    EXPECT_EQ(ChordsFont::get(14.0f).getTypefaceName(), "Chords");

    auto const missing = outlineOf(*typeface, ABSENT);
    for (auto c : CHORD_SIGNS)
    {
        auto const outline = outlineOf(*typeface, c);
        EXPECT_FALSE(outline.getBounds().isEmpty()) << std::hex << static_cast<int>(c);
        EXPECT_NE(outline.toString(), missing.toString()) << std::hex << static_cast<int>(c);
    }
    // The lettering is its own glyph, narrower than the letters it stands for.
    auto const font = ChordsFont::get(20.0f);
    EXPECT_LT(font.getStringWidthFloat(juce::String::charToString(0xE020)), font.getStringWidthFloat("maj"));
    EXPECT_GT(font.getStringWidthFloat(juce::String::charToString(0xE020)), font.getStringWidthFloat("m"));
}

TEST_F(ChordsFontTest, HeightIsSharedButCopiesKeepTheirs)
{
    auto& first = ChordsFont::get(16.0f);
    juce::Font const copy = first;
    auto& second = ChordsFont::get(20.0f);
    EXPECT_EQ(&first, &second) << "one shared font";
    EXPECT_FLOAT_EQ(copy.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(second.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(ChordsFont::get(20.0f).getHeight(), 20.0f);
    EXPECT_EQ(copy.getTypefacePtr(), second.getTypefacePtr());
}

// A font asked for by name, in a style the font does not have, still finds the embedded
// typeface through the look-and-feel; JUCE's own look-and-feel would not.
TEST_F(ChordsFontTest, NamedFontInAnyStyleIsTheEmbeddedOne)
{
    auto const embedded = ChordsFont::getTypeface();
    for (int style : std::initializer_list<int> { juce::Font::plain, juce::Font::bold, juce::Font::italic,
                                                  juce::Font::bold | juce::Font::italic })
    {
        juce::Font const font("Chords", 14.0f, style);
        EXPECT_EQ(font.getTypefacePtr(), embedded) << style;
    }
    auto restyled = ChordsFont::get(14.0f);
    restyled.setBold(true);
    EXPECT_EQ(restyled.getTypefacePtr(), embedded) << "a style change keeps the chord signs";

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(juce::Font("Chords", 14.0f, juce::Font::bold), juce::String::charToString(0xE020), 0, 0);
    ASSERT_EQ(glyphs.getNumGlyphs(), 1);
    juce::Path drawn;
    glyphs.getGlyph(0).createPath(drawn);
    EXPECT_FALSE(drawn.getBounds().isEmpty());

    juce::LookAndFeel_V4 stock;
    juce::LookAndFeel::setDefaultLookAndFeel(&stock);
    juce::Typeface::clearTypefaceCache();
    EXPECT_NE(juce::Font("Chords", 14.0f, juce::Font::bold).getTypefacePtr(), embedded);
    juce::LookAndFeel::setDefaultLookAndFeel(&lnf);
    juce::Typeface::clearTypefaceCache();
}

// The chord text in the chord font above the same text in the plain font, which lacks
// the lettering. Saved for a person to look at.
TEST_F(ChordsFontTest, ChordTextSnapshot)
{
    struct Sample : juce::Component
    {
        juce::Rectangle<int> chordLine { 10, 10, 380, 40 }, plainLine { 10, 60, 380, 40 },
            boldLine { 10, 110, 380, 40 };
        void paint(juce::Graphics& g) override
        {
            g.fillAll(juce::Colours::white);
            g.setColour(juce::Colours::black);
            g.setFont(ChordsFont::get(28.0f));
            g.drawText(chordText(), chordLine, juce::Justification::centredLeft, false);
            g.setFont(juce::Font(28.0f));
            g.drawText(chordText(), plainLine, juce::Justification::centredLeft, false);
            g.setFont(juce::Font("Chords", 28.0f, juce::Font::bold));
            g.drawText(chordText(), boldLine, juce::Justification::centredLeft, false);
        }
    } sample;
    sample.setSize(400, 160);
    auto const image = testing_support::snapshotOf(sample, "kormi/ui/chords.png");

    auto const inkOf = [&](juce::Rectangle<int> line) {
        return testing_support::boundsWhere(
            image, line, [](juce::Colour c) { return testing_support::isInk(c, juce::Colours::white); });
    };
    auto const chords = inkOf(sample.chordLine), plain = inkOf(sample.plainLine), bold = inkOf(sample.boldLine);
    ASSERT_FALSE(chords.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_FALSE(bold.isEmpty());
    EXPECT_GT(std::abs(chords.getWidth() - plain.getWidth()), 10) << "the lettering is drawn, not the fallback";
    EXPECT_LE(std::abs(chords.getWidth() - bold.getWidth()), 2) << "the named font draws the same glyphs";
    EXPECT_GT(chords.getWidth(), 200);
}
} // namespace chords_font_test
} // namespace
