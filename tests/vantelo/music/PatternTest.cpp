/*
 * Exercises a pattern, which is a key plus twelve chord slots, through its JSON file, key changes,
 * copying and lookup by MIDI key. The fixture builds the chord-type table and a scratch folder
 * before each test and removes both afterwards. Tests start from one small pattern in C and
 * compare slots as text, with "-" for an empty one. Reading is all or nothing for the file's
 * structure, but forgiving for a single chord that cannot be used.
 */
#include "ScalesFixture.h"
#include "support/LogCapture.h"
#include "vantelo/music/Pattern.h"

using vantelo::Chord;
using vantelo::Note;
using vantelo::Pattern;
using vantelo::Scale;

namespace
{
// Adds a scratch folder to the chord-type table of the base fixture. The base SetUp runs first and
// its TearDown last, so the table exists for as long as the tests handle chords.
class PatternFiles : public testing_support::ScalesFixture
{
protected:
    void SetUp() override
    {
        ScalesFixture::SetUp();
        ASSERT_TRUE(m_folder.getFile().createDirectory());
    }
    void TearDown() override
    {
        m_folder.getFile().deleteRecursively();
        ScalesFixture::TearDown();
    }

    // Gives a path in the scratch folder. With no text nothing is written, which suits a target
    // that the pattern itself will write.
    juce::File file(juce::String const& name, juce::String const& text = {}) const
    {
        auto f = m_folder.getFile().getChildFile(name);
        if (text.isNotEmpty())
            f.replaceWithText(text);
        return f;
    }

    static Chord chord(char const* symbol)
    {
        Chord c;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failure the chord is still returned and the test goes on.
        EXPECT_TRUE(c.parse(symbol)) << symbol;
        return c;
    }

    // Key C with Cmaj7 in slot 0, Fm/A in slot 5 and G7 in slot 7.
    static Pattern cPattern()
    {
        Pattern p;
        p.m_key = Note(24);
        auto const a = chord("Cmaj7"), b = chord("Fm/A"), c = chord("G7");
        // The three chords are locals, so the slots must keep their own copies to stay valid once
        // the pattern is returned.
        p.setSlot(0, &a);
        p.setSlot(5, &b);
        p.setSlot(7, &c);
        return p;
    }

    static juce::StringArray symbols(Pattern const& p)
    {
        juce::StringArray list;
        for (int s = 0; s < Pattern::SLOTS_COUNT_S; ++s)
            list.add(p.slot(s) != nullptr ? p.slot(s)->toString() : "-");
        return list;
    }

    // Only reserves an unused path and creates nothing there. SetUp turns it into a directory, and
    // TearDown deletes it with its contents.
    juce::TemporaryFile m_folder;
};
} // namespace

TEST_F(PatternFiles, NewPatternIsEmptyInC)
{
    Pattern const p;
    EXPECT_EQ(p.m_key.m_number, 24);
    EXPECT_EQ(p.m_key.m_accidental, Note::Natural);
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(p.slot(s), nullptr);
    // An index just outside 0 to 11 gives null, the same answer as an empty slot.
    EXPECT_EQ(p.slot(12), nullptr);
    EXPECT_EQ(p.slot(-1), nullptr);
    EXPECT_TRUE(Pattern::m_keyAdapt);
}

TEST_F(PatternFiles, WritesAndReadsBack)
{
    auto const target = file("Pop.json");
    auto written = cPattern();
    // Key 25 could be written C# or Db, so the flat spelling has to survive the file as well as
    // the number.
    written.m_key = Note(25, Note::Flat);
    ASSERT_TRUE(written.write(target));
    EXPECT_EQ(written.m_file, target);

    auto const json = juce::JSON::parse(target.loadFileAsString());
    EXPECT_EQ(json["key"].toString(), "Db");
    ASSERT_EQ(json["chords"].size(), 12);
    EXPECT_EQ(json["chords"][0].toString(), "Cmaj7");
    EXPECT_EQ(json["chords"][5].toString(), "Fm/A");
    // An empty slot is stored as the string "null", not as a JSON null. The distinction matters
    // when reading, where only the string is accepted without a warning.
    EXPECT_EQ(json["chords"][1].toString(), "null");
    // Compares positions in the raw text, since the parsed object would not show that the key is
    // written before the chords.
    EXPECT_TRUE(target.loadFileAsString().indexOf("\"key\"") < target.loadFileAsString().indexOf("\"chords\""));

    Pattern read;
    ASSERT_TRUE(read.read(target));
    EXPECT_EQ(read.m_file, target);
    EXPECT_EQ(read.m_key.toString(), "Db");
    EXPECT_EQ(symbols(read), symbols(written));

    Pattern empty;
    ASSERT_TRUE(empty.write(target));
    EXPECT_EQ(juce::JSON::parse(target.loadFileAsString())["chords"][11].toString(), "null");
}

TEST_F(PatternFiles, BadFilesAreRefusedAndBadSlotsLeftEmpty)
{
    // One entry short of the twelve required, though each entry is valid by itself.
    juce::String const eleven =
        "[\"C\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\"]";
    struct Case
    {
        char const* what;
        juce::String text;
    };
    Case const refused[] = {
        { "eleven chords", "{\"key\":\"C\",\"chords\":" + eleven + "}" },
        { "missing key",
          "{\"chords\":[\"C\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\"]}" },
        { "bad key",
          "{\"key\":\"Cm\",\"chords\":[\"C\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\"]}" },
        { "chords not an array", "{\"key\":\"C\",\"chords\":\"C\"}" },
        { "not JSON", "{\"key\":" },
        { "not an object", "[1,2]" },
    };

    auto const before = cPattern();
    for (auto const& c : refused)
    {
        // A fresh capture for each case, so an error logged for one file cannot satisfy the check
        // for the next.
        testing_support::LogCapture log;
        // Starts from a filled pattern, so a read that cleared or replaced slots before finding
        // the fault would be noticed. The file member must stay unset too.
        auto p = before;
        EXPECT_FALSE(p.read(file("bad.json", c.text))) << c.what;
        EXPECT_EQ(symbols(p), symbols(before)) << c.what;
        EXPECT_EQ(p.m_file, juce::File()) << c.what;
        EXPECT_FALSE(log.texts(spdlog::level::err).empty()) << c.what;
    }

    testing_support::LogCapture log;
    Pattern p;
    // The members come in the opposite order to the written one and an unknown "comment" is
    // present; neither stops the read. Slots 1, 2 and 4 hold a JSON null, an unknown chord and a
    // misspelt type: each is left empty and logs one warning, while the "null" strings log none.
    ASSERT_TRUE(p.read(file(
        "mixed.json",
        "{\"chords\":[\"Am\",null,\"Xyz\",\"null\",\"Bb7_b9\",\"D/F#\",\"null\",\"null\",\"null\",\"null\",\"null\",\"null\"],"
        "\"key\":\"A\",\"comment\":1}")));
    EXPECT_EQ(symbols(p), juce::StringArray({ "Am", "-", "-", "-", "-", "D/F#", "-", "-", "-", "-", "-", "-" }));
    EXPECT_EQ(log.texts(spdlog::level::warn).size(), 3u); // null, "Xyz", "Bb7_b9"
}

TEST_F(PatternFiles, SwitchKeyMovesRootsAndBassesByTheFoldedDifference)
{
    struct Case
    {
        int key;
        juce::StringArray expected; // slots 0, 5, 7
        int bass; // of slot 5
    };
    // The shift is the key difference modulo 12, folded into -5 to 6 so that chords move the short
    // way. From 24 to 31 the difference is 7, which becomes -5, so the bass goes from 57 to 52.
    // From 24 to 60 it is 36, which becomes 0, and nothing moves although the key number changes.
    Case const cases[] = {
        { 26, { "Dmaj7", "Gm/B", "A7" }, 59 }, // C -> D: +2
        { 21, { "Amaj7", "Dm/F#", "E7" }, 54 }, // C -> A: -3
        { 30, { "F#maj7", "Bm/D#", "C#7" }, 63 }, // C -> F#: +6
        { 31, { "Gmaj7", "Cm/E", "D7" }, 52 }, // C -> G: -5
        { 60, { "Cmaj7", "Fm/A", "G7" }, 57 }, // same pitch class
    };
    for (auto const& c : cases)
    {
        auto p = cPattern();
        auto const oldRoot = p.slot(0)->m_root.m_number;
        p.switchKey(Note(c.key));
        EXPECT_EQ(p.m_key.m_number, c.key);
        EXPECT_EQ(juce::StringArray(std::initializer_list<juce::String> { p.slot(0)->toString(), p.slot(5)->toString(),
                                                                          p.slot(7)->toString() }),
                  c.expected)
            << c.key;
        EXPECT_EQ(p.slot(5)->m_bass.m_number, c.bass) << c.key;
        // Transposing must not give a bass to a chord that had none.
        EXPECT_FALSE(p.slot(0)->m_hasBass) << c.key;
        EXPECT_LE(std::abs(p.slot(0)->m_root.m_number - oldRoot), 6);
    }

    // At the edges of the MIDI range each note of a chord keeps its key when the shift
    // would take it out of 0..127; the other note still moves.
    struct Edge
    {
        int root;
        int bass; // -1: no bass
        int key; // from C (24)
        int expectedRoot;
        int expectedBass;
    };
    // Root and bass are tested against the range separately. With root 1, bass 0 and a shift of
    // -1, the root moves to 0 while the bass would become -1 and so stays at 0. The bounds
    // themselves are allowed, as 126 + 1 = 127 shows.
    Edge const edges[] = {
        { 126, -1, 26, 126, -1 }, // +2: the root would pass 127
        { 60, 127, 26, 62, 127 }, // +2: the bass would pass 127
        { 60, 126, 25, 61, 127 }, // +1: the bass reaches 127
        { 126, 50, 26, 126, 52 }, // +2: the root stays, the bass moves
        { 1, 0, 23, 0, 0 }, // -1: the root reaches 0, the bass would pass it
        { 5, 2, 21, 2, 2 }, // -3: the bass would pass 0
    };
    for (auto const& e : edges)
    {
        Chord chord(Note(e.root), Scale::find("m"));
        if (e.bass >= 0)
            chord.setBass(Note(e.bass));
        Pattern edge;
        edge.setSlot(0, &chord);
        // The new key is taken with its spelling, not just its number.
        edge.switchKey(Note(e.key, Note::Flat));
        EXPECT_EQ(edge.slot(0)->m_root.m_number, e.expectedRoot) << e.root << "/" << e.bass << " to " << e.key;
        EXPECT_EQ(edge.slot(0)->m_hasBass, e.bass >= 0);
        if (e.bass >= 0)
        {
            EXPECT_EQ(edge.slot(0)->m_bass.m_number, e.expectedBass) << e.root << "/" << e.bass << " to " << e.key;
        }
        EXPECT_EQ(edge.m_key.m_accidental, Note::Flat);
    }
}

TEST_F(PatternFiles, CopiesDoNotAliasAndKeysFindTheirSlots)
{
    auto const original = cPattern();
    auto copy = original;
    // Copying must duplicate the chords. With shared pointers, the changes made to the copy below
    // would show in the original.
    EXPECT_NE(copy.slot(0), original.slot(0));
    Chord const d(Note(50), Scale::find("m"));
    copy.setSlot(0, &d);
    // A null pointer empties the slot.
    copy.setSlot(7, nullptr);
    copy.switchKey(Note(26));

    EXPECT_EQ(original.slot(0)->toString(), "Cmaj7");
    EXPECT_EQ(original.slot(7)->toString(), "G7");
    EXPECT_EQ(original.m_key.m_number, 24);

    // The slot is found by the key's place in its octave, whatever the octave: 60 gives 0, 55
    // gives 7 and 41 gives 5. Key 61 gives slot 1, which is empty, so the result is null.
    EXPECT_EQ(original.chordForKey(60)->toString(), "Cmaj7");
    EXPECT_EQ(original.chordForKey(55)->toString(), "G7");
    EXPECT_EQ(original.chordForKey(41)->toString(), "Fm/A");
    EXPECT_EQ(original.chordForKey(61), nullptr);
}
