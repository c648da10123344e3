/*
 * Checks how a YAML song text is compiled into a list of arranger instructions in playing order,
 * and which log record a refused song leaves. The fixture writes real style files into a temporary
 * folder and points the styles setting at it. A test then compiles a text through compile() and
 * compares the lines from describe(), or the records from errors() when the song is refused. The
 * fake progress front and the fake search are never handed to the song; they only have to be alive
 * while it compiles. Times are in ticks, 768 to a beat in the 4/4 style.
 */
#include "vantelo/arranger/Song.h"

#include "kormi/IShowProgressAsync.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantelo;
using testing_support::LogCapture;
using testing_support::StyleBuilder;

namespace
{
using Instruction = Arranger::Instruction;

/** One line per instruction: "kind@tick payload". */
std::vector<std::string> describe(Arranger::Instructions const& list)
{
    std::vector<std::string> lines;
    for (auto const& item : list.m_items)
    {
        juce::String line;
        auto const at = "@" + juce::String(item->m_time);
        // The casts below rely on type() naming the concrete class, so a new branch must cast to
        // the class that reports that type.
        switch (item->type())
        {
            case Instruction::TYPE_SET_STYLE:
            {
                auto const& i = static_cast<Instruction::SetStyle const&>(*item);
                // A style instruction may come without a section; it then prints "null" instead of
                // dereferencing the pointer.
                line << "style" << at << " " << i.m_pStyle->m_file.getFileName() << ":"
                     << (i.m_pSection != nullptr ? i.m_pSection->m_name : "null");
                break;
            }
            case Instruction::TYPE_SET_TEMPO:
                line << "tempo" << at << " " << static_cast<Instruction::SetTempo const&>(*item).m_tempo;
                break;
            case Instruction::TYPE_SET_KEY_NOTE:
            {
                auto const& key = static_cast<Instruction::SetKeyNote const&>(*item).m_keyNote;
                line << "key" << at << " " << key.toString() << " " << CTA::KeyNote::directionName(key.m_direction);
                break;
            }
            case Instruction::TYPE_SET_CHORD:
                line << "chord" << at << " " << static_cast<Instruction::SetChord const&>(*item).m_pChord->toString();
                break;
            case Instruction::TYPE_COUNTER:
                line << "count" << at << " " << static_cast<Instruction::Counter const&>(*item).m_count;
                break;
            case Instruction::TYPE_STOP: line << "stop" << at; break;
            // A kind without its own branch prints only its number, with no tick, so it cannot
            // match an expected line by accident.
            default: line << "type " << item->type();
        }
        lines.push_back(line.toStdString());
    }
    return lines;
}

/** A progress front end that records what it was asked to show and runs the task. */
class RecordingProgressFront : public IShowProgressAsync
{
public:
    bool show(juce::String const& title, bool canCancel, std::function<void(IProgress*)> task) override
    {
        m_titles.add(title);
        m_canCancel.push_back(canCancel);
        // The task runs inside show(), before it returns, so the loading is finished when the
        // caller goes on. It gets a null IProgress, which the task has to accept.
        task(nullptr);
        return true;
    }
    juce::StringArray m_titles;
    std::vector<bool> m_canCancel;
};

/** A resource search that relocates every style to one file (or throws). */
class FakeSearch : public Resource::Search
{
public:
    bool findMissingResource(Resource::Type type, juce::File& file) override
    {
        // Counted before the throw and the refusals, so m_calls tells how often the search was
        // asked, not how often it succeeded.
        ++m_calls;
        if (m_throw)
            throw std::runtime_error("search failed");
        // A default-constructed target means "nothing to offer": the search refuses and leaves the
        // caller's file untouched.
        if (type != Resource::Style || m_target == juce::File())
            return false;
        file = m_target;
        return true;
    }
    juce::File m_target;
    int m_calls = 0;
    bool m_throw = false;
};

/*  A style folder in a temporary home with style files written by Style::write:
    "Pop/Rock.mid" (PPQ 768, 4/4: Intro A, Main A, Main B, Ending A) and "Waltz.mid"
    (PPQ 768, 6/8: Main A). The chord-type table lives as long as the fixture.
*/
class SongTest : public ::testing::Test
{
protected:
    SongTest()
    {
        // The members are initialised before this body runs, so the setting already points at
        // m_styles while the folder is still being filled. The files only have to be there when a
        // song is compiled.
        m_styles.getChildFile("Pop").createDirectory();
        auto& rock = m_rock;
        rock.section("Intro A", 0, 1);
        rock.section("Main A", 100, 2);
        rock.section("Main B", 100, 2);
        rock.section("Ending A", 300, 1);
        writeStyle(rock, "Pop/Rock.mid");
        StyleBuilder waltz(768, 6, 8);
        waltz.section("Main A", 100, 2);
        writeStyle(waltz, "Waltz.mid");
    }

    void writeStyle(StyleBuilder& builder, juce::String const& name)
    {
        // Adds the track here so that the callers only describe sections. ASSERT_TRUE needs a
        // function returning void, which a constructor is not; a failed write therefore leaves
        // this helper only, and the rest of the constructor still runs.
        builder.track("Bass");
        ASSERT_TRUE(builder.build()->write(m_styles.getChildFile(name))) << name;
    }

    /** Compiles text; the log records of this compilation at critical level. */
    bool compile(Song& song, std::string const& text)
    {
        // Clearing first keeps errors() limited to the latest compilation, even when a test
        // compiles several songs in a row.
        m_log.clear();
        return song.parse(text.c_str());
    }

    // Reads the critical level alone. The note about a relocated style is logged at the err level
    // and does not show up here.
    std::vector<std::string> errors() const { return m_log.texts(spdlog::level::critical); }

    // The order of these members matters: m_styles is derived from m_home, and m_stylesDirectory
    // from m_styles. Destruction runs backwards, so the setting's guard goes before the temporary
    // home does.
    testing_support::TempHome m_home;
    juce::File m_styles = m_home.folder().getChildFile("styles");
    Settings::AutoReinstate m_stylesDirectory { Settings::Id::styles_directory, m_styles.getFullPathName() };
    StyleBuilder m_rock;
    LogCapture m_log;
};

std::string segment(std::string const& style, std::string const& chords)
{
    return "song:\n  segments: [a]\na:\n  style: [" + style + "]\n  chords: [" + chords + "]\n";
}

TEST_F(SongTest, ChordDurationsFollowTheStylesBeat)
{
    struct Case
    {
        char const* style;
        char const* token;
        uint32_t ticks;
    };
    // A whole number counts beats of the style: C(3) is 3 * 768 = 2304 ticks in 4/4 but 3 * 384 =
    // 1152 in 6/8. A fraction is taken of four such beats: C(1/3) is 3072 / 3 = 1024, and C(1/4)
    // in the 6/8 style is 1536 / 4 = 384. Text after the number is ignored, as in C(2x), and a
    // leading blank or plus sign is accepted.
    Case const cases[] = {
        { "/Pop/Rock, Main A", "C(1)", 768 },    { "/Pop/Rock, Main A", "C(1/4)", 768 },
        { "/Pop/Rock, Main A", "C(2/8)", 768 },  { "/Pop/Rock, Main A", "C(1/3)", 1024 },
        { "/Pop/Rock, Main A", "C(4)", 3072 },   { "/Pop/Rock, Main A", "C(1/1)", 3072 },
        { "/Pop/Rock, Main A", "Am7(2)", 1536 }, { "/Pop/Rock, Main A", "F(1/8)", 384 },
        { "/Pop/Rock, Main A", "C(2x)", 1536 },  { "/Pop/Rock, Main A", "C( +2)", 1536 },
        { "/Pop/Rock, Main A", "C(0)", 0 },      { "/Waltz, Main A", "C(3)", 1152 },
        { "/Waltz, Main A", "C(1/4)", 384 },     { "/Pop/Rock, Main A", "G7_b9/B(1)", 768 },
    };
    for (auto const& c : cases)
    {
        Song song;
        ASSERT_TRUE(compile(song, segment(c.style, c.token))) << c.token;
        // Style, chord and stop. A chord of zero length still gets its instruction, so C(0) also
        // gives three items. The check must end the test on failure, because back() on an empty
        // list is undefined.
        ASSERT_EQ(song.m_items.size(), 3u) << c.token;
        EXPECT_EQ(song.m_items.back()->type(), Instruction::TYPE_STOP);
        // The stop sits where the last chord ends, so with a single chord its tick is that chord's
        // duration.
        EXPECT_EQ(song.m_items.back()->m_time, c.ticks) << c.style << " " << c.token;
    }
    Song ninth;
    ASSERT_TRUE(compile(ninth, segment("/Pop/Rock, Main A", "G7_b9/B(1)")));
    // Item 0 is the style and item 1 the chord. The underscore form in the text comes back as a
    // parenthesised tension.
    EXPECT_EQ(describe(ninth)[1], "chord@0 G7(b9)/B");
}

TEST_F(SongTest, CompilesInPlayingOrder)
{
    Song song;
    // The text covers inheritance and overriding. The intro takes the song's transposition but its
    // own style, while the verse takes the song's style but its own tempo, key and transposition.
    // The segment "unused" holds a chord that cannot be parsed, which does no harm because the
    // segments list does not name it.
    ASSERT_TRUE(compile(song, R"(
song:
  title: Night drive
  tempo: 100
  key: F#
  count: 4
  transposition: 14
  style: [/Pop/Rock, Main A]
  segments: [intro, verse, empty]
intro:
  style: [/Pop/Rock, Intro A]
  chords: [C(4), C/E(4)]
verse:
  tempo: 90
  key: Bb [-]
  transposition: -1
  chords: [G7(2), Am(1/2)]
empty:
  style: [/Pop/Rock, Ending A]
unused:
  chords: [X]
)")) << ::testing::PrintToString(errors());
    EXPECT_EQ(song.m_title, "Night drive");
    EXPECT_EQ(song.m_transposition, 14);
    ASSERT_NE(song.m_pStyle, nullptr);
    // Transposition 14 moves C to D, an octave and two semitones up with the octave dropped, and
    // the bass note follows: C/E becomes D/F#. The verse's -1 replaces the 14 instead of adding to
    // it, so G7 becomes F#7. Keys are not transposed. The intro lasts 8 beats, 6144 ticks, and the
    // verse 2 + 2 beats, which puts the end at 9216. A segment without chords still emits its
    // style, at the same tick as the stop.
    std::vector<std::string> const expected = {
        "tempo@0 100",
        "key@0 F# Near",
        "count@0 4",
        "style@0 Rock.mid:Intro A",
        "chord@0 D",
        "chord@3072 D/F#",
        "tempo@6144 90",
        "key@6144 Bb Down",
        "style@6144 Rock.mid:Main A",
        "chord@6144 F#7",
        "chord@7680 G#m",
        "style@9216 Rock.mid:Ending A",
        "stop@9216",
    };
    EXPECT_EQ(describe(song), expected);
}

TEST_F(SongTest, KeyNotes)
{
    struct Case
    {
        char const* key;
        char const* expected; // the instruction, or the error
    };
    // The direction in brackets is optional and defaults to Near. Anything left over after the key
    // is refused, even a single trailing blank, and that message ends with a full stop while the
    // one for an unknown note does not.
    Case const cases[] = {
        { "F#", "key@0 F# Near" },
        { "Bb [-]", "key@0 Bb Down" },
        { "E [+]", "key@0 E Up" },
        { "H", "Failed to parse content: Failed to parse key H" },
        { "C x", "Failed to parse content: Failed to parse key C x." },
        { "C [+] ", "Failed to parse content: Failed to parse key C [+] ." },
    };
    for (auto const& c : cases)
    {
        Song song;
        // The quotes keep YAML from trimming the trailing blank or reading the brackets as a list.
        // An empty segments list lets the song compile without a style.
        auto const ok = compile(song, "song:\n  key: \"" + std::string(c.key) + "\"\n  segments: []\n");
        // Either branch catches a wrong outcome: a key accepted by mistake yields an instruction
        // that differs from the expected error, and a key refused by mistake yields an error that
        // differs from the expected instruction.
        if (ok)
            EXPECT_EQ(describe(song).front(), c.expected);
        else
            EXPECT_EQ(errors(), std::vector<std::string> { c.expected });
    }
}

TEST_F(SongTest, EmptySegmentsAndPlaySegment)
{
    // Segment d cannot be compiled because of its chord X, so the cases below that succeed also
    // prove that it was not compiled.
    std::string const song4 = R"(
song:
  tempo: 100
  style: [/Pop/Rock, Main A]
  segments: [a, b, c, d]
a:
  chords: [C(4)]
b:
  chords: [F(4)]
c:
  style: [/Pop/Rock, Main B]
  chords: [G(2), A(2)]
d:
  chords: [X]
)";
    {
        Song song;
        ASSERT_TRUE(compile(song, "song:\n  tempo: 80\n  segments: []\n"));
        EXPECT_EQ(describe(song), (std::vector<std::string> { "tempo@0 80", "stop@0" }));
    }
    {
        Song song;
        // Playing one segment drops the others and the time they would take: c starts at tick 0,
        // not at 6144 after a and b. The song's own tempo is still emitted.
        song.m_playSegment = "c";
        ASSERT_TRUE(compile(song, song4));
        EXPECT_EQ(describe(song), (std::vector<std::string> { "tempo@0 100", "style@0 Rock.mid:Main B", "chord@0 G",
                                                              "chord@1536 A", "stop@3072" }));
    }
    {
        Song song;
        // A name that is not in the list is no error; what remains is the song's header and a stop
        // at tick 0.
        song.m_playSegment = "z";
        ASSERT_TRUE(compile(song, song4));
        EXPECT_EQ(describe(song), (std::vector<std::string> { "tempo@0 100", "stop@0" }));
    }
    {
        // The names before the one played must still exist.
        Song song;
        song.m_playSegment = "c";
        EXPECT_FALSE(compile(song, "song:\n  style: [/Pop/Rock, Main A]\n  segments: [x, c]\nc:\n  chords: [C(1)]\n"));
        EXPECT_EQ(errors(), std::vector<std::string> { "Failed to parse content: Song segment x is not defined" });
    }
}

TEST_F(SongTest, ASegmentListedTwiceCompilesTwiceAndLoadsItsStyleOnce)
{
    // Has to exist before the compilation, since the song finds the front end by itself.
    RecordingProgressFront progress;
    Song song;
    ASSERT_TRUE(compile(song, "song:\n  segments: [a, a]\na:\n  style: [/Pop/Rock, Main A]\n  chords: [C(4), F(2)]\n"));
    EXPECT_EQ(describe(song),
              (std::vector<std::string> { "style@0 Rock.mid:Main A", "chord@0 C", "chord@3072 F",
                                          "style@4608 Rock.mid:Main A", "chord@4608 C", "chord@7680 F", "stop@9216" }));
    // Each pass emits three items, so the second pass starts at index 3. Equal pointers show that
    // both passes share one loaded style, and the single title below shows that it was loaded
    // once.
    auto const& first = static_cast<Instruction::SetStyle const&>(*song.m_items[0]);
    auto const& second = static_cast<Instruction::SetStyle const&>(*song.m_items[3]);
    EXPECT_EQ(first.m_pStyle, second.m_pStyle);
    EXPECT_EQ(progress.m_titles, juce::StringArray { "Loading style Rock.mid" });
    EXPECT_EQ(progress.m_canCancel, std::vector<bool> { true });
}

TEST_F(SongTest, EveryErrorIsReportedWithItsText)
{
    std::string const rock = "/Pop/Rock, Main A";
    struct Case
    {
        std::string text;
        std::string error;
    };
    Case const cases[] = {
        { "", "Song segment does not exist" },
        { "title: x\n", "Song segment does not exist" },
        { "song: 5\n", "Song segment is not in valid format" },
        { "song:\n  title: x\n", "No song segments found" },
        { "song:\n  segments: [a]\n", "Song segment a is not defined" },
        { "song:\n  segments: [a]\na:\n  chords: [C(4)]\n",
          "Segment a does has not define a style and there is no song style either" },
        { segment(rock, "C"), "Failed to parse chord C. Missing parenthesis" },
        { segment(rock, "C(4"), "Failed to parse chord C(4. Missing parenthesis" },
        { segment(rock, "C()"), "Failed to parse chord C(). Cannot extract duration" },
        { segment(rock, "C(x)"), "Failed to parse chord C(x). Cannot extract duration" },
        { segment(rock, "C(1/)"), "Failed to parse chord C(1/). Cannot extract duration" },
        { segment(rock, "C(99999999999)"), "Failed to parse chord C(99999999999). Cannot extract duration" },
        { segment(rock, "X(4)"), "Failed to parse chord X" },
        { segment(rock, "Cxyz/E(4)"), "Failed to parse chord Cxyz/E" },
        { segment("/Pop/Rock", "C(4)"), "Invalid style node" },
        { segment("/Pop/Rock, Main A, x", "C(4)"), "Invalid style node" },
        { segment("/Pop/Nope, Main A", "C(4)"), "Cannot create style /Pop/Nope" },
        { segment("/Pop/Rock, main a", "C(4)"), "Invalid style section main a for style /Pop/Rock" },
        // User text is an argument, never a format: braces and percent signs stay as written.
        { segment(rock, "\"C{0}%s(4)\""), "Failed to parse chord C{0}%s" },
        { "song:\n  segments: [\"{}\"]\n", "Song segment {} is not defined" },
        // Refused values, at their line and column.
        { "song:\n  tempo: 0\n  segments: []\n", "Invalid tempo 0: the tempo must be above 0[line 1, col 9]" },
        { "song:\n  tempo: -5\n  segments: []\n", "Invalid tempo -5: the tempo must be above 0[line 1, col 9]" },
        { "song:\n  count: -2\n  segments: []\n", "Invalid count -2: the count-in cannot be below -1[line 1, col 9]" },
        { segment(rock, "C(-1)"), "Failed to parse chord C(-1). The duration is negative[line 4, col 11]" },
        { segment(rock, "C(-1/4)"), "Failed to parse chord C(-1/4). The duration is negative[line 4, col 11]" },
        { segment(rock, "C(1/-4)"), "Failed to parse chord C(1/-4). The duration is negative[line 4, col 11]" },
        { segment(rock, "C(1/0)"), "Failed to parse chord C(1/0). The duration divides by zero[line 4, col 11]" },
        { segment(rock, "C(2000000), D(2000000), E(2000000)"),
          "Failed to parse chord E(2000000). The song runs past the longest playing time[line 4, col 35]" },
        { segment(rock, "C(2000000000/1)"),
          "Failed to parse chord C(2000000000/1). The song runs past the longest playing time[line 4, col 11]" },
    };
    for (auto const& c : cases)
    {
        Song song;
        EXPECT_FALSE(compile(song, c.text)) << c.text;
        // Comparing the full list also makes sure that a refused song logs exactly one critical
        // record.
        EXPECT_EQ(errors(), std::vector<std::string> { "Failed to parse content: " + c.error }) << c.text;
    }
}

TEST_F(SongTest, YamlErrorsCarryTheLibrarysPosition)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    // These texts come from the YAML library, so only a fragment is compared: the position, and
    // "bad conversion" where a value has the wrong type. A plain word where a list is expected
    // counts as such a conversion.
    Case const cases[] = {
        { "song: a: b\n", "[line 0, col" },
        { "song:\n  tempo: fast\n  segments: []\n", "bad conversion[line 1, col 9]" },
        { "song:\n  segments: a\n", "bad conversion[line 1, col 12]" },
        { "song:\n  style: Rock\n  segments: []\n", "bad conversion[line 1, col 9]" },
    };
    for (auto const& c : cases)
    {
        Song song;
        EXPECT_FALSE(compile(song, c.text)) << c.text;
        auto const logged = errors();
        ASSERT_EQ(logged.size(), 1u) << c.text;
        // rfind with position 0 only tries a match at the start, so this checks the prefix.
        EXPECT_EQ(logged[0].rfind("Failed to parse content: ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find(c.error), std::string::npos) << logged[0];
    }

    FakeSearch search;
    // An exception from the search must not escape parse(). It ends as a failed compilation, and
    // its own text, "search failed", does not reach the log.
    search.m_throw = true;
    Song song;
    EXPECT_FALSE(compile(song, segment("/Pop/Nope, Main A", "C(4)")));
    EXPECT_EQ(errors(), std::vector<std::string> { "Failed to parse content: Unknown error" });
}

TEST_F(SongTest, FileFormNamesTheFile)
{
    auto const file = m_home.folder().getChildFile("songs/bad.yaml");
    // create() also makes the missing "songs" folder.
    ASSERT_TRUE(file.create().wasOk());
    ASSERT_TRUE(file.replaceWithText("song:\n  segments: [a]\n"));
    Song song;
    // The file form does not go through compile(), so the log has to be cleared by hand.
    m_log.clear();
    EXPECT_FALSE(song.parse(file));
    // The path is kept even though the song was refused.
    EXPECT_EQ(song.m_path, file.getFullPathName());
    EXPECT_EQ(errors(), std::vector<std::string> { "Failed to parse " + file.getFullPathName().toStdString()
                                                   + ": Song segment a is not defined" });

    auto const missing = m_home.folder().getChildFile("songs/missing.yaml");
    Song none;
    m_log.clear();
    EXPECT_FALSE(none.parse(missing));
    EXPECT_EQ(errors(),
              std::vector<std::string> { "File " + missing.getFullPathName().toStdString() + " does not exist" });

    ASSERT_TRUE(file.replaceWithText(segment("/Pop/Rock, Main A", "C(4)")));
    Song good;
    EXPECT_TRUE(good.parse(file));
    EXPECT_EQ(describe(good).back(), "stop@3072");
}

// ---- Style references ------------------------------------------------------------

TEST_F(SongTest, AStyleWithoutExtensionTakesTheFirstExtensionThatIsAFile)
{
    // ".mid" comes first but is a folder; ".pmid" is absent; ".sty" is a file; ".prs" too.
    m_styles.getChildFile("Ext.mid").createDirectory();
    StyleBuilder sty;
    sty.section("Sty", 100, 1);
    writeStyle(sty, "Ext.sty");
    StyleBuilder prs;
    prs.section("Prs", 100, 1);
    writeStyle(prs, "Ext.prs");

    Song song;
    ASSERT_TRUE(compile(song, segment("/Ext, Sty", "C(4)"))) << ::testing::PrintToString(errors());
    EXPECT_EQ(describe(song)[0], "style@0 Ext.sty:Sty");
    Song other;
    // The first file found decides. Ext.prs does contain the section Prs, but the lookup does not
    // go on to it once Ext.sty has been chosen.
    EXPECT_FALSE(compile(other, segment("/Ext, Prs", "C(4)")));
    EXPECT_EQ(errors(),
              std::vector<std::string> { "Failed to parse content: Invalid style section Prs for style /Ext" });
}

TEST_F(SongTest, AMissingStyleIsRelocatedByTheSearch)
{
    FakeSearch search;
    // The song asks for /Moved/Rock, which no file matches, so its style can only come from this
    // target.
    search.m_target = m_styles.getChildFile("Pop/Rock.mid");
    Song song;
    ASSERT_TRUE(compile(song, segment("/Moved/Rock, Main B", "C(4)")));
    EXPECT_EQ(describe(song)[0], "style@0 Rock.mid:Main B");
    EXPECT_EQ(search.m_calls, 1);
    // Relocation is logged at the err level while the compilation still succeeds, so errors()
    // would be empty here.
    auto const notes = m_log.texts(spdlog::level::err);
    EXPECT_EQ(notes, std::vector<std::string> { "Using matching reseource \"style\" as original has not been found" });

    // A file that exists is never looked for.
    Song found;
    ASSERT_TRUE(compile(found, segment("/Pop/Rock, Main B", "C(4)")));
    EXPECT_EQ(search.m_calls, 1);
}

TEST_F(SongTest, StylesAreSharedAcrossLetterCase)
{
    Song song;
    ASSERT_TRUE(compile(song, R"(
song:
  style: [/Pop/Rock.mid, Main A]
  segments: [a, b]
a:
  chords: [C(4)]
b:
  style: [/POP/ROCK.MID, Main B]
  chords: [C(4)]
)")) << ::testing::PrintToString(errors());
    auto const& a = static_cast<Instruction::SetStyle const&>(*song.m_items[0]);
    auto const& b = static_cast<Instruction::SetStyle const&>(*song.m_items[2]);
    // Both paths lead to the object loaded for the song itself, since they differ only in letter
    // case. The section is still chosen per reference: a plays Main A and b plays Main B. Item 1
    // is the chord of a, which makes item 2 the second style.
    EXPECT_EQ(a.m_pStyle, song.m_pStyle);
    EXPECT_EQ(b.m_pStyle, song.m_pStyle);
    EXPECT_EQ(b.m_pSection->m_name, "Main B");
}

TEST_F(SongTest, TheRunningStyleIsNotLoadedAgain)
{
    StyleBuilder other;
    other.section("Main A", 100, 1);
    testing_support::ArrangerRig rig(other);
    auto running = std::make_shared<Style>();
    ASSERT_TRUE(running->read(m_styles.getChildFile("Pop/Rock.mid"), nullptr));
    // Puts the style into the arranger's preset, replacing the rig's own, so that the song can
    // meet a matching style already in use.
    rig.m_arranger->preset()->m_pStyle = running;

    RecordingProgressFront progress;
    Song song;
    ASSERT_TRUE(compile(song, segment("/Pop/rock.MID, Main B", "C(4)")));
    auto const& setStyle = static_cast<Instruction::SetStyle const&>(*song.m_items[0]);
    EXPECT_EQ(setStyle.m_pStyle, running);
    // Index 2 is Main B, after Intro A and Main A. The pointer must be the running style's own
    // section, not an equal one from a second copy.
    EXPECT_EQ(setStyle.m_pSection, running->m_sections[2]);
    EXPECT_TRUE(progress.m_titles.isEmpty());
}

TEST_F(SongTest, ALoadedStyleIsBypassedAndAttachedToTheAudioEngine)
{
    AudioEngine audio;
    // Counted before anything is loaded, so the final comparison shows whether the style has left
    // the engine again.
    auto const children = audio.getChildren().size();
    RecordingProgressFront progress;
    std::weak_ptr<Style> loaded;
    {
        Song song;
        ASSERT_TRUE(compile(song, segment("/Waltz, Main A", "C(4)")));
        // This local is a second owner besides the song. Both end with the block, which is what
        // allows the weak pointer to expire; an owner outside the block would keep the style
        // alive.
        auto const style = static_cast<Instruction::SetStyle const&>(*song.m_items[0]).m_pStyle;
        EXPECT_TRUE(style->isByPassFlag());
        EXPECT_EQ(style->getAudioParent(), &audio);
        EXPECT_EQ(progress.m_titles, juce::StringArray { "Loading style Waltz.mid" });
        loaded = style;
    }
    // The song owned it: gone with the song, and out of the graph.
    EXPECT_TRUE(loaded.expired());
    EXPECT_EQ(audio.getChildren().size(), children);
}
} // namespace
