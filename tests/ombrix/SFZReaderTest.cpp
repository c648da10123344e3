/*
 * Feeds SFZ texts to the reader and checks the regions, errors and elements it hands to its
 * callbacks. The helper parse collects regions and errors in order, and the table tests turn each
 * region into one line of text to compare with the expected one. Errors and refusals are separate
 * channels: an error goes to the callback and parsing usually goes on, while a refusal is stored
 * in the region, which is still delivered. Values stay close to what the text says; fitting them
 * to a sample or a key range is left to the importer.
 */
#include "ombrix/SFZReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using sfzero::Reader;
using sfzero::Region;

/** What a parse produced: each finished region and each error, in order. */
struct Parsed
{
    std::vector<Region> regions;
    std::vector<std::string> errors;
};

Parsed parse(std::string const& text)
{
    Parsed out;
    // Each region is copied inside the callback, so the result doesn't depend on how long the
    // reader keeps the object behind the pointer.
    Reader reader([&](Region* r) { out.regions.push_back(*r); },
                  [&](juce::String const& e) { out.errors.push_back(e.toStdString()); });
    reader.parse(text.data(), text.size());
    return out;
}

/** The fields a case looks at, in one line. */
std::string summary(Region const& r)
{
    // Shows the fields as the reader left them, so a high key may read 200 here. The numbers after
    // c, g and m are the key centre, the group ordinal and the loop mode, with defaults of 60, 0
    // and 0.
    return r.sample + "|" + r.defaultPath + "|" + r.groupLabel + "|" + std::to_string(r.lokey) + "-"
           + std::to_string(r.hikey) + "|c" + std::to_string(r.pitchKeycenter) + "|g" + std::to_string(r.groupOrdinal)
           + "|m" + std::to_string(r.loopMode);
}

// One row of a table test: the text, then the summaries and the error texts it has to give, both
// in order. The first field names the row in a failure message.
struct Case
{
    char const* what;
    std::string text;
    std::vector<std::string> regions;
    std::vector<std::string> errors;
};

TEST(SFZReader, TextsGiveRegionsAndErrors)
{
    // A path ends at a tab, a line end or the blank before the next "opcode=", so other blanks
    // stay in it, trailing ones included. In the malformed row, "lokey", "5" and "lovel=" each
    // give one error. A region inherits from its group but not from the region before it: lokey=2
    // is gone in the next region. A <control> header ends the group, so the region after it is
    // back to no label and ordinal 0. An unsupported loop mode leaves the inherited one, which is
    // why loop_sustain and forward both show m2.
    std::vector<Case> const cases = {
        { "paths hold blanks, and a comment after a path belongs to it",
          "<region> sample=Grand Piano C4.wav lokey=60\n<region> sample=Piano.wav // note\n",
          { "Grand Piano C4.wav|||60-127|c60|g0|m0", "Piano.wav // note|||0-127|c60|g0|m0" },
          {} },
        { "trailing blanks before a line end and a tab end",
          "<region>sample=a b.wav  \r\n<region>sample=c.wav\thikey=70\r",
          { "a b.wav  |||0-127|c60|g0|m0", "c.wav|||0-70|c60|g0|m0" },
          {} },
        { "note names and numbers",
          "<region>key=c4\n<region>lokey=eb2 hikey=c#4 pitch_keycenter=a3\n<region>lokey=-1 hikey=C\n"
          "<region>lokey=c-1 hikey=100",
          { "|||60-60|c60|g0|m0", "|||39-61|c57|g0|m0", "|||21-12|c60|g0|m0", "|||0-100|c60|g0|m0" },
          {} },
        { "malformed parameters are skipped",
          "<region> lokey 5 hikey=9 lovel=",
          { "|||0-9|c60|g0|m0" },
          { "Malformed parameter", "Malformed parameter", "Malformed parameter" } },
        { "a broken header stops the parse after finishing the region",
          "<region>key=40\n<regi\non>key=50\n<region>key=60",
          { "|||40-40|c40|g0|m0" },
          { "Unterminated tag" } },
        { "a header at the very end applies", "<group>sample=x.wav\n<region>", { "x.wav|||0-127|c60|g0|m0" }, {} },
        { "an unknown header changes nothing",
          "<region>key=40 <curve> key=41\n<global>\n",
          { "|||41-41|c41|g0|m0" },
          { "Illegal tag", "Illegal tag" } },
        { "default_path belongs to the control header",
          "<control>default_path=My Samples/ lokey=3\n<region>sample=a.wav default_path=x/\n",
          { "a.wav|My Samples/||0-127|c60|g0|m0" },
          { "\"default_path\" outside of <control> tag" } },
        { "opcodes before any header report and change nothing",
          "sample=a.wav lokey=3\n<region>hikey=9",
          { "|||0-9|c60|g0|m0" },
          { "Adding sample outside a group or region", "Setting a parameter outside a region or group" } },
        { "regions inherit their group; ordinals count group headers",
          "<region>key=1\n<group>sample=s.wav group_label=Str\xe9 lovel=5\n<region>lokey=2\n<region>hikey=3 sample=t.wav\n"
          "<group>\n<region>key=4\n<control>\n<region>key=5",
          { "|||1-1|c1|g0|m0", "s.wav||Str\xc3\xa9|2-127|c60|g0|m0", "t.wav||Str\xc3\xa9|0-3|c60|g0|m0",
            "|||4-4|c4|g1|m0", "|||5-5|c5|g0|m0" },
          {} },
        { "only three loop modes are taken",
          "<group>loop_mode=one_shot\n<region>loop_mode=loop_sustain\n<region>loop_mode=forward\n"
          "<region>loop_mode=loop_continuous\n<region>loop_mode=no_loop",
          { "|||0-127|c60|g0|m2", "|||0-127|c60|g0|m2", "|||0-127|c60|g0|m3", "|||0-127|c60|g0|m1" },
          {} },
        { "a \"=\" before any blank gives an empty path and parsing resumes after it",
          "<region>sample==x.wav key=7\n<region>sample=\n",
          { "|||7-7|c7|g0|m0", "|||0-127|c60|g0|m0" },
          { "Empty sample path", "Malformed parameter", "Empty sample path" } },
        { "comments and blank lines",
          "// a comment\n   / also one\n\n\t<region> key=9 // trailing\n",
          { "|||9-9|c9|g0|m0" },
          {} },
    };
    // Every row runs even after a mismatch, as the expectations don't stop the test, and the row's
    // description tells which one failed.
    for (auto const& c : cases)
    {
        auto const parsed = parse(c.text);
        std::vector<std::string> regions;
        for (auto const& r : parsed.regions)
            regions.push_back(summary(r));
        EXPECT_EQ(regions, c.regions) << c.what;
        EXPECT_EQ(parsed.errors, c.errors) << c.what;
    }
}

/** A region with its refusal, if any: "refused@line: reason". */
std::string refusalSummary(Region const& r)
{
    // The line is kept apart from the reason, because the reader's refusal text has no line number
    // in it, unlike its error texts.
    return summary(r) + (r.refusal.empty() ? "" : "|refused@" + std::to_string(r.refusalLine) + ": " + r.refusal);
}

// Checks what happens to numbers, variables and bytes that can't be used as they are. Sample
// paths, keys and velocities refuse the region when they are bad, since it would otherwise play
// the wrong thing; pan, tune and pitch_keycenter give an error and keep their earlier value.
TEST(SFZReader, OutsideBytesAreCheckedBeforeTheyBecomeValues)
{
    std::vector<Case> const cases = {
        { "a leading byte-order mark is skipped", "\xEF\xBB\xBF<region>key=5\n", { "|||5-5|c5|g0|m0" }, {} },
        { "a number out of range is refused with its line; the record keeps its value",
          "<region>\r\n  pan=1e30 volume=-6\r\n<region>pan=-101 tune=99999999999999999999 pan=-20",
          { "|||0-127|c60|g0|m0", "|||0-127|c60|g0|m0" },
          { "Line 2: pan=1e30 is out of range -100..100", "Line 3: pan=-101 is out of range -100..100",
            "Line 3: tune=99999999999999999999 is out of range -9600..9600" } },
        { "an exponent of many digits reads as infinite or zero, never past the int range",
          "<region>pan=-4444E4444444444444 volume=1e-99999999999 pan=nan\n<region>pan=0.5e+99999999999",
          { "|||0-127|c60|g0|m0", "|||0-127|c60|g0|m0" },
          { "Line 1: pan=-4444E4444444444444 is out of range -100..100", "Line 1: pan=nan is out of range -100..100",
            "Line 2: pan=0.5e+99999999999 is out of range -100..100" } },
        { "a low key or velocity past 127 refuses the region, a high one is kept for clamping",
          "<region>lokey=99999999999\n<region>hikey=200\n<region>hivel=99999999999\n<group>\nlovel=128\n<region>key=1",
          { "|||0-127|c60|g0|m0|refused@1: lokey=99999999999 is out of range 0..127", "|||0-200|c60|g0|m0",
            "|||0-127|c60|g0|m0|refused@3: hivel=99999999999 is out of range 0..127",
            "|||1-1|c1|g0|m0|refused@5: lovel=128 is out of range 0..127" },
          {} },
        { "a huge octave is no key",
          "<region>hikey=c99999999999999999999\n<region>pitch_keycenter=c99999999999",
          { "|||0-127|c60|g0|m0|refused@1: hikey=c99999999999999999999 is out of range 0..127", "|||0-127|c60|g0|m0" },
          { "Line 2: pitch_keycenter=c99999999999 is out of range 0..127" } },
        { "defined variables are replaced; an undefined one refuses its region",
          "#define $KEY 62\n#define $DIR Strings\n<region>key=$KEY sample=$DIR/a.wav\n<region>key=$UNDEFINED\n"
          "<group>lokey=$NONE\n<region>\n",
          { "Strings/a.wav|||62-62|c62|g0|m0",
            "|||0-127|c60|g0|m0|refused@4: key uses $UNDEFINED, which no #define names",
            "|||0-127|c60|g0|m0|refused@5: lokey uses $NONE, which no #define names" },
          {} },
        { "a sample path that is not UTF-8 refuses its region; value bytes are Latin-1",
          "<region>sample=c\xF6.// key=3\n<region>sample=\xC3\xA9t\xC3\xA9.wav group_label=\xF6 pan=\xF6\n",
          { "|||3-3|c3|g0|m0|refused@1: the sample path is not UTF-8 text",
            "\xC3\xA9t\xC3\xA9.wav||\xC3\xB6|0-127|c60|g0|m0" },
          {} },
        { "a default path that is not UTF-8 is refused and the previous one stays",
          "<control>default_path=ok/\n<control>default_path=\xFF\xFE/\n<region>sample=a.wav\n",
          { "a.wav|ok/||0-127|c60|g0|m0" },
          { "Line 2: the default path is not UTF-8 text" } },
    };
    for (auto const& c : cases)
    {
        auto const parsed = parse(c.text);
        std::vector<std::string> regions;
        for (auto const& r : parsed.regions)
            regions.push_back(refusalSummary(r));
        EXPECT_EQ(regions, c.regions) << c.what;
        EXPECT_EQ(parsed.errors, c.errors) << c.what;
    }
}

// The optional third callback hears of each header, directive and opcode, whether or not the
// reader uses it. The importer's "is not imported" report uses the same names and lines.
TEST(SFZReader, TellsEveryElementWithItsLine)
{
    std::vector<std::string> elements;
    Reader reader([](Region*) {}, [](juce::String const&) {},
                  [&](std::string const& e, int line) { elements.push_back(e + "@" + std::to_string(line)); });
    std::string const text = "#include \"other.sfz\"\n<master>\n<region>tune=5 sample=a b.wav lokey=2\r\n\r\n"
                             "<region>loop_mode=loop_sustain loop_mode=one_shot\n";
    reader.parse(text.data(), text.size());
    EXPECT_EQ(elements,
              (std::vector<std::string> { "#include@1", "<master>@2", "<region>@3", "tune@3", "sample@3", "lokey@3",
                                          "<region>@5", "loop_mode@5", "loop_mode=loop_sustain@5", "loop_mode@5" }));
}

TEST(SFZReader, OpcodesSetTheirFields)
{
    // The group's values reach the first region unless it sets its own. ampeg_vel2start and
    // unknown have no effect and give no error.
    auto const parsed = parse("<group>group=3 volume=-6.5 pan=-50\n<region>lovel=10 hivel=90 trigger=release "
                              "off_by=2 offset=100 end=-1 loop_start=10 loop_end=99 transpose=-12 tune=5 "
                              "pitch_keytrack=0 bend_up=1200 bend_down=-1200 amp_veltrack=50 ampeg_attack=0.25 "
                              "ampeg_sustain=40 ampeg_vel2release=1.5 ampeg_vel2start=9 unknown=1\n"
                              "<region>end=480000 trigger=first");
    ASSERT_EQ(parsed.regions.size(), 2u);
    auto const& r = parsed.regions[0];
    // The group opcode is a number of its own, separate from the ordinal that counts group headers
    // and from the label.
    EXPECT_EQ(r.group, 3);
    EXPECT_TRUE(r.groupLabel.empty());
    EXPECT_FLOAT_EQ(r.volume, -6.5f);
    EXPECT_FLOAT_EQ(r.pan, -50.0f);
    EXPECT_EQ(r.lovel, 10);
    EXPECT_EQ(r.hivel, 90);
    EXPECT_EQ(r.trigger, Region::release);
    EXPECT_EQ(r.offBy, 2);
    EXPECT_EQ(r.offset, 100);
    // A negative end is stored as 0 plus a flag, so that end=-1 can be told from an end that was
    // never set.
    EXPECT_EQ(r.end, 0);
    EXPECT_TRUE(r.negativeEnd);
    EXPECT_EQ(r.loopStart, 10);
    // Kept as written, with the last frame inclusive; the importer adds the one that makes it
    // exclusive.
    EXPECT_EQ(r.loopEnd, 99);
    EXPECT_EQ(r.transpose, -12);
    EXPECT_EQ(r.tune, 5);
    EXPECT_EQ(r.pitchKeytrack, 0);
    EXPECT_EQ(r.bendUp, 1200);
    EXPECT_EQ(r.bendDown, -1200);
    EXPECT_FLOAT_EQ(r.ampVeltrack, 50.0f);
    EXPECT_FLOAT_EQ(r.ampeg.attack, 0.25f);
    EXPECT_FLOAT_EQ(r.ampeg.sustain, 40.0f);
    EXPECT_FLOAT_EQ(r.ampegVeltrack.release, 1.5f);
    EXPECT_FLOAT_EQ(r.ampegVeltrack.start, 0.0f);
    EXPECT_EQ(parsed.regions[1].end, 480000);
    EXPECT_FALSE(parsed.regions[1].negativeEnd);
    EXPECT_EQ(parsed.regions[1].trigger, Region::first);
    EXPECT_TRUE(parsed.errors.empty());
}

TEST(SFZReader, LongPathsAreKeptWhole)
{
    // The path is 4996 characters long with a blank near its end. The reader has to keep that
    // blank and still stop at the one before lokey=, however far it has read.
    std::string const path = std::string(4990, 'p') + " x.wav";
    auto const parsed =
        parse("<control>default_path=" + std::string(5000, 'd') + "\n<region>sample=" + path + " lokey=4\n");
    ASSERT_EQ(parsed.regions.size(), 1u);
    EXPECT_EQ(parsed.regions[0].sample, path);
    EXPECT_EQ(parsed.regions[0].defaultPath, std::string(5000, 'd'));
    EXPECT_EQ(parsed.regions[0].lokey, 4);
}

TEST(SFZReader, ValueConversions)
{
    struct KeyCase
    {
        char const* text;
        int key;
    };
    // A note name gives 12 * (octave + 1) plus its semitone: eb2 is 36 + 4 - 1 = 39 and a3 is 48 +
    // 9 = 57. Without an octave, 0 is used, so C is 12. "-1" is read as a name and not as a
    // negative number, and gives 21; an empty text gives 0.
    for (auto const& c : { KeyCase { "60", 60 }, KeyCase { "c4", 60 }, KeyCase { "a3", 57 }, KeyCase { "c#4", 61 },
                           KeyCase { "eb2", 39 }, KeyCase { "c-1", 0 }, KeyCase { "-1", 21 }, KeyCase { "C", 12 },
                           KeyCase { "x5", 69 }, KeyCase { "", 0 } })
        EXPECT_EQ(Reader::keyValue(c.text), c.key) << c.text;
    EXPECT_EQ(Reader::triggerValue("release"), 1);
    EXPECT_EQ(Reader::triggerValue("legato"), 3);
    EXPECT_EQ(Reader::triggerValue("attack"), 0);
    // The conversion knows loop_sustain as 4, although parsing a region doesn't take that mode
    // over.
    EXPECT_EQ(Reader::loopModeValue("loop_sustain"), 4);
    EXPECT_EQ(Reader::loopModeValue("one_shot"), 2);
    // Mode names are case-sensitive, unlike note letters. An unknown one gives 0, the same as a
    // region without a loop_mode.
    EXPECT_EQ(Reader::loopModeValue("Loop_Continuous"), 0);
}
} // namespace
