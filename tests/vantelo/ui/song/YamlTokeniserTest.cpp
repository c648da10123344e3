/*
 * Checks how YAML song text is cut into typed tokens, which names an inline segment list yields,
 * and the colours of the token types. A helper runs a text through a juce::CodeDocument and turns
 * the result into short strings such as "K:title:", which are compared with a table. The segment
 * test passes its text straight to the static segmentsOf. The number returned by readNextToken is
 * an index into both the helper's letters and the colour scheme, so the two orders have to agree.
 */
#include "vantelo/ui/song/YamlTokeniser.h"

#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace yaml_tokeniser_test
{
using vantelo::ui::YamlTokeniser;

// Holds the global scale table for the length of a test. Being a local object, it also deletes the
// scales when a failed assertion leaves the test early.
struct ScaleTable
{
    ScaleTable() { vantelo::Scale::createScales(); }
    ~ScaleTable() { vantelo::Scale::deleteScales(); }
};

/** The tokens of a whole document as "<type letter>:<text>", white space left out. */
std::vector<std::string> tokens(juce::String const& text)
{
    static char const letters[] = "IEcKBNSC";
    juce::CodeDocument document;
    document.replaceAllContent(text);
    YamlTokeniser tokeniser;
    juce::CodeDocument::Iterator it(document);
    std::vector<std::string> out;
    auto const all = document.getAllContent();
    while (!it.isEOF())
    {
        // The probe is a copy that runs ahead over white space to find where the token starts,
        // while "it" stays put for the tokeniser. White space at the end of the text stops the
        // loop here, before a token is read from nothing.
        auto probe = it;
        probe.skipWhitespace();
        if (probe.isEOF())
            break;
        int const start = probe.getPosition();
        int const type = tokeniser.readNextToken(it);
        auto const token = all.substring(start, it.getPosition()).trimEnd();
        out.push_back(std::string(1, letters[type]) + ":" + token.toStdString());
    }
    return out;
}

// Whole documents and their tokens.
TEST(YamlTokeniser, TokensOfDocuments)
{
    ScaleTable scales;
    struct Case
    {
        char const* text;
        std::vector<std::string> tokens;
    };
    Case const cases[] = {
        { "title: \"My Song\"", { "K:title:", "S:\"My Song\"" } },
        { "key:C", { "K:key:", "I:C" } },
        { "C#m/E(4) C#m/E", { "C:C#m/E", "B:(", "N:4", "B:)", "I:C#m/E" } },
        { "x # note\nb", { "I:x", "c:# note", "I:b" } },
        { "x\t# note", { "I:x", "I:#", "I:note" } },
        { "#top\nb", { "c:#top", "I:b" } },
        { "a\r\n# c\r\nb", { "I:a", "c:# c", "I:b" } },
        { "a : b", { "I:a", "E::", "I:b" } },
        { "[1, -2.5, 0x1F]", { "B:[", "N:1", "K:,", "N:-2.5", "K:,", "N:0x1F", "B:]" } },
        { "'it\\'s' \"two\nlines\"", { "S:'it\\'s'", "S:\"two\nlines\"" } },
        { "-x !", { "I:-", "I:x", "E:!" } },
        { "\xc3\xa9t\xc3\xa9_a: 1", { "K:\xc3\xa9t\xc3\xa9_a:", "N:1" } },
        { "abcdefghijklmnopq(1)", { "I:abcdefghijklmnopq", "B:(", "N:1", "B:)" } },
        { "Am(2) Xy(2)", { "C:Am", "B:(", "N:2", "B:)", "I:Xy", "B:(", "N:2", "B:)" } },
        { "{a/b}", { "B:{", "I:a/b", "B:}" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(juce::String::fromUTF8(c.text)), c.tokens);
    }
}

// The inline segment list: spaces dropped, duplicates once, comments inside, block lists none, the last key wins.
TEST(YamlTokeniser, SegmentNames)
{
    ScaleTable scales;
    struct Case
    {
        char const* text;
        juce::StringArray names;
    };
    Case const cases[] = {
        { "segments: [Intro, Verse A, Chorus]\n", { "Intro", "VerseA", "Chorus" } },
        { "segments: [A, A, B]", { "A", "B" } },
        { "segments:\n  - Intro\n  - Verse\nsections:\n  x: 1\n", {} },
        { "segments: [Intro, # the start\n   Verse]\n", { "Intro", "Verse" } },
        { "segments: [Intro]\nsegments: [Outro, End]\n", { "Outro", "End" } },
        { "tempo: 120\n", {} },
        { "song:\r\n  segments: [Intro,\r\n Coda]\r\n", { "Intro", "Coda" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YamlTokeniser::segmentsOf(c.text), c.names);
    }
}

// The colour scheme's eight types in order.
TEST(YamlTokeniser, ColourScheme)
{
    YamlTokeniser tokeniser;
    auto const scheme = tokeniser.getDefaultColourScheme();
    std::vector<std::pair<juce::String, juce::uint32>> const expected = {
        { "Identifier", 0xFFFAFAFA }, { "Error", 0xFFDC0000 },  { "Comment", 0xFFA9DC76 }, { "Key", 0xFF78DCE8 },
        { "Bracket", 0xFFAB9DF2 },    { "Number", 0xFFFBD05F }, { "String", 0xFFE6DB74 },  { "Chord", 0xFFFF6188 }
    };
    // Stops the test on a wrong size, since the loop below indexes both lists with the same i.
    ASSERT_EQ(scheme.types.size(), static_cast<int>(expected.size()));
    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ(scheme.types[i].name, expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(scheme.types[i].colour.getARGB(), expected[static_cast<size_t>(i)].second);
    }
}
} // namespace yaml_tokeniser_test
} // namespace
