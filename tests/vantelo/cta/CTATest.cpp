/*
 * Checks how the CTA rules turn a note written over one chord into a note for a target chord, and
 * how such rules are grouped, muted, cloned, saved and loaded. Most mapping checks go through the
 * fixture's map(), which calls processNote with a fixed source chord on C and a key note; -1 as
 * the result means the note is dropped. Other tests call process() with whole MIDI events, or send
 * rules through toObject and fromObject and compare the JSON text. Chords depend on the global
 * Scale table, which the fixture builds before a suite's first test and deletes after its last.
 */
#include "kormi/midi/EventHolder.h"
#include "support/LogCapture.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/cta/CTAFixed.h"
#include "vantelo/cta/CTAFree.h"
#include "vantelo/cta/CTAGuitar.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/cta/CTAVoid.h"
#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

using namespace vantelo;

namespace cta_test
{
namespace
{
constexpr int C4 = 60; // middle C in this system's numbering is "C3"; only pitch classes matter here

// The chord-type table lives for the whole test.
class CTATest : public ::testing::Test
{
protected:
    // Chords hold pointers into this table, so it must exist before a test calls Scale::find or
    // parses a symbol. Test parameters are created earlier than this, while the tests are being
    // registered, which is why the parameter structs carry plain numbers, symbols and factories
    // instead of ready Chords.
    static void SetUpTestSuite() { Scale::createScales(); }
    static void TearDownTestSuite() { Scale::deleteScales(); }

    static Chord chord(juce::String const& symbol)
    {
        Chord c;
        // A non-fatal check, because ASSERT_TRUE can't be used in a function that returns a value.
        // After a failed parse the test is marked as failed but still runs on with c.
        EXPECT_TRUE(c.parse(symbol)) << symbol;
        return c;
    }

    // The direction says which way the key stage moves from the source root to this key note. It
    // makes no difference while both have the same pitch class, as with the default key in map().
    static CTA::KeyNote key(int number, int direction = CTA::Direction::Near)
    {
        return CTA::KeyNote(Note(number), direction);
    }

    // Maps a note with the style in C major and the key note on C.
    static int map(CTA const& rule, int note, Chord const* target, int transposition = 0,
                   CTA::KeyNote const& keyNote = key(C4))
    {
        // The source chord's root and the default key note are both C4, so the key stage moves by
        // 0 and the result shows the chord stage alone. A rule with its own m_spRoot uses that
        // chord as the source instead of the one passed here.
        return rule.processNote(note, Chord(Note(C4), Scale::find("")), keyNote, target, transposition);
    }
};

// Roots as semitones above C: 0 C, 1 C#, ... 11 B.
Chord majorOn(int semitonesAboveC)
{
    // The root stays within 60 to 71. Expected values are written as semitones above C4, so they
    // don't depend on the pitch class numbering, which starts elsewhere (C is 3).
    return Chord(Note(C4 + semitonesAboveC), Scale::find(""));
}
} // namespace

// One row of the shift table: a rule, its limit key and its twelve expected moves.
struct ShiftCase
{
    const char* name;
    // A factory rather than a rule, since gtest copies parameter values and a unique_ptr can't be
    // copied. It also gives the test a fresh rule whose fields it may change.
    std::function<std::unique_ptr<CTA>()> make;
    int limitKey; // -1 none
    std::array<int, 12> shift; // expected move of every note, per target root above C

    // gtest finds this by argument-dependent lookup and prints the name in its messages instead of
    // the raw bytes of the struct.
    friend void PrintTo(ShiftCase const& c, std::ostream* os) { *os << c.name; }
};

class CTAShiftTable : public CTATest, public ::testing::WithParamInterface<ShiftCase>
{};

TEST_P(CTAShiftTable, MovesRootAndThirdToEachOfTheTwelveRoots)
{
    auto const& param = GetParam();
    auto rule = param.make();
    // Set for every row, so a row without a limit writes Note(-1) over the default. Note must
    // therefore accept -1 and keep it as the "no limit" number.
    rule->m_limitKey = Note(param.limitKey);
    for (int j = 0; j < 12; ++j)
    {
        auto const target = majorOn(j);
        // Root, third and fifth must move by the same amount. Source and target are the same type
        // of chord, so a correct shift lands on chord tones and no tone adaptation alters the
        // result.
        EXPECT_EQ(map(*rule, C4, &target), C4 + param.shift[(size_t) j]) << param.name << " root +" << j;
        EXPECT_EQ(map(*rule, C4 + 4, &target), C4 + 4 + param.shift[(size_t) j]) << param.name << " third +" << j;
        EXPECT_EQ(map(*rule, C4 + 7, &target), C4 + 7 + param.shift[(size_t) j]) << param.name << " fifth +" << j;
    }
}

// Index 6 is the tie for N-Shift: F# is six semitones away both up and down, and +6 is expected.
// From index 7 down is shorter, so G gives -5 instead of +7. With limit F, U-Shift to F# would
// reach 66, above 65, and so becomes -6. D-Shift to E would reach 52, below the F at 53, and so
// becomes +4, while F itself is still reached with -7. The names returned by the lambda become
// part of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roots, CTAShiftTable,
    ::testing::Values(
        ShiftCase {
            "UShift", [] { return std::make_unique<CTAUShift>(); }, -1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        ShiftCase {
            "NShift", [] { return std::make_unique<CTANShift>(); }, -1, { 0, 1, 2, 3, 4, 5, 6, -5, -4, -3, -2, -1 } },
        ShiftCase { "DShift",
                    [] { return std::make_unique<CTADShift>(); },
                    -1,
                    { 0, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1 } },
        ShiftCase {
            "Guitar", [] { return std::make_unique<CTAGuitar>(); }, -1, { 0, 1, 2, 3, 4, 5, 6, -5, -4, -3, -2, -1 } },
        // Limit key F (C4 + 5): U-Shift goes up to F and wraps below it above F;
        // D-Shift goes down to F and wraps above it below F.
        ShiftCase { "UShiftLimitF",
                    [] { return std::make_unique<CTAUShift>(); },
                    C4 + 5,
                    { 0, 1, 2, 3, 4, 5, -6, -5, -4, -3, -2, -1 } },
        ShiftCase { "DShiftLimitF",
                    [] { return std::make_unique<CTADShift>(); },
                    C4 + 5,
                    { 0, 1, 2, 3, 4, -7, -6, -5, -4, -3, -2, -1 } },
        // The limit key's octave does not matter, only its pitch class.
        ShiftCase { "UShiftLimitFLowOctave",
                    [] { return std::make_unique<CTAUShift>(); },
                    C4 + 5 - 36,
                    { 0, 1, 2, 3, 4, 5, -6, -5, -4, -3, -2, -1 } },
        // The limit key is ignored by N-Shift.
        ShiftCase { "NShiftIgnoresLimit",
                    [] { return std::make_unique<CTANShift>(); },
                    C4 + 2,
                    { 0, 1, 2, 3, 4, 5, 6, -5, -4, -3, -2, -1 } }),
    [](auto const& p) { return std::string(p.param.name); });

// With the key note away from the style's root, the key stage moves first by the key
// note's direction, then the chord stage from the key note to the target root.
TEST_F(CTATest, KeyNoteDirectionFoldsTheKeyStage)
{
    // The total move is the sum of the two stages. With Up the first line gives 60 + 7 + 5 = 72,
    // while Near folds +7 to -5 and gives 60 - 5 + 5 = 60.
    CTANShift rule;
    auto const c = majorOn(0);
    auto const g = majorOn(7);
    // Key G, target C: the key stage +7 (Up), -5 (Near, Down); the chord stage +5.
    EXPECT_EQ(map(rule, C4, &c, 0, key(C4 + 7, CTA::Direction::Up)), C4 + 12);
    EXPECT_EQ(map(rule, C4, &c, 0, key(C4 + 7, CTA::Direction::Near)), C4);
    EXPECT_EQ(map(rule, C4, &c, 0, key(C4 + 7, CTA::Direction::Down)), C4);
    // Key G, target G: chord stage 0.
    EXPECT_EQ(map(rule, C4, &g, 0, key(C4 + 7, CTA::Direction::Up)), C4 + 7);
    EXPECT_EQ(map(rule, C4, &g, 0, key(C4 + 7, CTA::Direction::Down)), C4 - 5);
    // Key D (+2), Down: -10; target D: chord stage 0.
    auto const d = majorOn(2);
    // Down turns +2 into 2 - 12 = -10 even though up is much shorter: the direction outranks the
    // distance. Since the key note already has the target's root, the chord stage adds nothing.
    EXPECT_EQ(map(rule, C4, &d, 0, key(C4 + 2, CTA::Direction::Down)), C4 - 10);
    // The key note's octave does not count.
    EXPECT_EQ(map(rule, C4, &g, 0, key(C4 + 7 - 24, CTA::Direction::Up)), C4 + 7);

    // The rule's own root chord replaces the style's as the source: written in D, key
    // on D, so the D of the track lands on the target root.
    rule.m_spRoot = std::make_shared<Chord>(chord("D"));
    // Source root and key note are both D, so the key stage is 0 and the chord stage from D to C
    // is -2: 62 becomes 60.
    EXPECT_EQ(map(rule, C4 + 2, &c, 0, key(C4 + 2)), C4);
}

// One row of the tone table: a note over a source chord, and where it must land over the target
// for a given kind of track.
struct ToneCase
{
    const char* name;
    int kind;
    const char* source; // the chord the track is written in
    const char* target;
    int note; // semitones above C4
    // map() reports a dropped note as -1, which would read as -61 after subtracting C4. The test
    // turns it into -100 so that a drop can't be mistaken for a low note.
    int expected; // semitones above C4, -100 dropped

    friend void PrintTo(ToneCase const& c, std::ostream* os) { *os << c.name; }
};

class CTATones : public CTATest, public ::testing::WithParamInterface<ToneCase>
{};

TEST_P(CTATones, AdaptToTheTargetType)
{
    auto const& p = GetParam();
    // N-Shift serves as the carrier because it takes the short way to the target root. The source
    // chord goes in through m_spRoot, which also tells the rule which type the track was written
    // in, for example whether it had a seventh.
    CTANShift rule;
    rule.m_kind = p.kind;
    rule.m_spRoot = std::make_shared<Chord>(chord(p.source));
    auto const target = chord(p.target);
    auto const out = map(rule, C4 + p.note, &target);
    EXPECT_EQ(out < 0 ? -100 : out - C4, p.expected) << p.name;
}

// The kinds differ in what happens to notes outside the target chord. KIND_CHORD pulls them to the
// nearest chord tone: 10 over C is 2 below the upper C and 3 above G, so it becomes 12.
// KIND_MELODY leaves passing tones alone, so 2 over Cm stays 2, but it still alters thirds, fifths
// and sevenths. A move comes before the adaptation: from C to Dm the E first goes to F# (6) and
// then to the minor third F (5). A seventh changes only if both chords have one, and the sixth in
// C6 doesn't count as one.
INSTANTIATE_TEST_SUITE_P(Types, CTATones,
                         ::testing::Values(ToneCase { "ChordEOverCmIsEb", CTA::KIND_CHORD, "C", "Cm", 4, 3 },
                                           ToneCase { "MelodyEOverCmIsEb", CTA::KIND_MELODY, "C", "Cm", 4, 3 },
                                           ToneCase { "ChordBbStaysOverC7", CTA::KIND_CHORD, "C", "C7", 10, 10 },
                                           ToneCase { "MelodyBbStaysOverC7", CTA::KIND_MELODY, "C", "C7", 10, 10 },
                                           ToneCase { "ChordSnapsToNearestTone", CTA::KIND_CHORD, "C", "Cm", 6, 7 },
                                           ToneCase { "ChordTieGoesDown", CTA::KIND_CHORD, "C", "Caug", 2, 0 },
                                           ToneCase { "ChordBbOverCSnapsToC", CTA::KIND_CHORD, "C", "C", 10, 12 },
                                           ToneCase { "MelodyKeepsPassingTones", CTA::KIND_MELODY, "C", "Cm", 2, 2 },
                                           ToneCase { "MelodyFifthToDiminished", CTA::KIND_MELODY, "C", "Cdim", 7, 6 },
                                           ToneCase { "MelodyThirdToSus4", CTA::KIND_MELODY, "C", "Csus4", 4, 5 },
                                           ToneCase { "RiffSeventhToMaj7", CTA::KIND_RIFF, "C7", "Cmaj7", 10, 11 },
                                           ToneCase { "RiffSeventhWithoutTargetSeventhStays", CTA::KIND_RIFF, "C7", "C",
                                                      10, 10 },
                                           ToneCase { "MelodySeventhToDim7", CTA::KIND_MELODY, "C7", "Cdim7", 10, 9 },
                                           ToneCase { "MelodySixthIsNoSeventh", CTA::KIND_MELODY, "C6", "Cmaj7", 9, 9 },
                                           ToneCase { "MelodyThirdMovesWithRoot", CTA::KIND_MELODY, "C", "Dm", 4, 5 },
                                           // Bass follows the target's bass note; its tones still belong to the chord.
                                           ToneCase { "BassFollowsSlashBass", CTA::KIND_BASS, "C", "C/E", 0, 4 },
                                           ToneCase { "BassFifthOverSlashChord", CTA::KIND_BASS, "C", "Cm/G", 7, 7 },
                                           ToneCase { "ChordIgnoresSlashBass", CTA::KIND_CHORD, "C", "C/E", 0, 0 }),
                         [](auto const& p) { return std::string(p.param.name); });

TEST_F(CTATest, RangesDropPassAndFold)
{
    auto const d = majorOn(2);
    CTANShift rule;

    // The playable range is tested on the incoming note, not on the result: 81 is dropped as
    // input, yet 80 may come out as 81. Both ends belong to the range.
    rule.m_playableRange = { 40, 80 };
    EXPECT_EQ(map(rule, 39, &d), -1);
    EXPECT_EQ(map(rule, 81, &d), -1);
    EXPECT_EQ(map(rule, 40, &d), 42); // E -> F#, ends included
    // The shift alone gives 82, which is no tone of D major. The default kind is KIND_CHORD, so
    // the note is pulled to the nearest one, A at 81.
    EXPECT_EQ(map(rule, 80, &d), 81); // G# -> A

    // Outside the CTA range: untransposed, no forced range, but the transposition applies.
    rule.m_playableRange = {};
    // Empty braces in the line above mean the full key range, not an empty one; otherwise the
    // notes below would be dropped.
    rule.m_ctaRange = { 50, 70 };
    rule.m_forcedRange = { 60, 71 };
    EXPECT_EQ(map(rule, 48, &d), 48);
    EXPECT_EQ(map(rule, 48, &d, 3), 51);
    // 72 lies above the forced range too, but stays where it is: a note outside the CTA range
    // skips the shift and the fold together.
    EXPECT_EQ(map(rule, 72, &d), 72);

    // Forced range of an octave or more: whole octaves until inside.
    rule.m_ctaRange = {};
    // The fold comes after the chord mapping: 36 becomes 38, which then rises by 24 to 62. Folding
    // moves by whole octaves, so the pitch class chosen for the chord survives.
    EXPECT_EQ(map(rule, 36, &d), 62); // C -> D, two octaves up
    EXPECT_EQ(map(rule, 60 + 36, &d), 62); // three octaves down
    EXPECT_EQ(map(rule, 71, &d), 62); // B -> C# -> D (74), one octave down

    // Narrower than an octave: the nearest octave when none lies inside.
    rule.m_forcedRange = { 60, 64 };
    EXPECT_EQ(map(rule, 43, &d), 57); // G -> A: 57 is 3 below, 69 is 5 above
    EXPECT_EQ(map(rule, 40, &d), 66); // E -> F#: 66 is 2 above, 54 is 6 below
    // The shift gives 52, an E that is as far from D (50) as from F# (54). The tie goes down to
    // 50, and one octave up puts it at 62.
    EXPECT_EQ(map(rule, 50, &d), 62); // D inside
    // An end below the start stands for the start key alone.
    rule.m_forcedRange = { 62, 50 };
    // The range becomes 62 to 62. The note maps to D at 38, which has an octave exactly on 62.
    EXPECT_EQ(map(rule, 38, &d), 62);

    // A tie between the octave below and above goes down.
    CTAFixed fixed;
    // Both candidates miss the range by the same distance, 60 - 55 and 67 - 62, so this case
    // isolates the tie rule. Fixed leaves the G unchanged here, so the numbers come from the fold
    // alone.
    fixed.m_forcedRange = { 60, 62 };
    auto const c = majorOn(0);
    EXPECT_EQ(map(fixed, 43, &c), 55); // G: 55 and 67 are both 5 away

    // Free plays the note as written, then folds it like the other rules: inside its
    // CTA range and under a chord.
    struct FreeCase
    {
        // Printed when the row fails, since the loop has no test name per row.
        char const* what;
        CTA::KeyRange forced;
        CTA::KeyRange cta;
        int note;
        bool withChord;
        int transposition;
        int expected;
    };
    // The target is D major throughout, but the results keep the written pitch class: 40 becomes
    // 64, still an E, where N-Shift would have made it F#. In the narrow range, 43 can reach 55, 5
    // below the start, or 67, 3 above the end, so 67 is expected. The last two rows show that the
    // fold is skipped outside the CTA range and when there is no chord.
    FreeCase const freeCases[] = {
        { "range above the note", { 60, 71 }, {}, 40, true, 0, 64 },
        { "note inside the range", { 60, 71 }, {}, 65, true, 0, 65 },
        { "range below the note", { 60, 71 }, {}, 90, true, 0, 66 },
        { "range ends included", { 60, 71 }, {}, 71, true, 0, 71 },
        { "transposition after the fold", { 60, 71 }, {}, 40, true, 3, 67 },
        { "narrow range, nearest octave", { 60, 64 }, {}, 43, true, 0, 67 },
        { "end below start: the start key", { 62, 50 }, {}, 38, true, 0, 62 },
        { "outside the CTA range", { 60, 71 }, { 50, 70 }, 40, true, 0, 40 },
        { "no chord", { 60, 71 }, {}, 40, false, 0, 40 },
    };
    for (auto const& f : freeCases)
    {
        // A new rule per row, so that no range is left over from the row before.
        CTAFree freeRule;
        freeRule.m_forcedRange = f.forced;
        freeRule.m_ctaRange = f.cta;
        EXPECT_EQ(map(freeRule, f.note, f.withChord ? &d : nullptr, f.transposition), f.expected) << f.what;
    }
}

TEST_F(CTATest, NoChordDependsOnExpectsChord)
{
    CTANShift shift;
    CTAFree freeRule;
    // A chord with a root but a null scale pointer. Rules must test the type as well as the chord
    // pointer before they use either.
    Chord const noType(Note(C4 + 2), nullptr);

    EXPECT_EQ(map(shift, C4, nullptr), -1);
    EXPECT_EQ(map(shift, C4, &noType), -1); // a chord without type is no chord
    EXPECT_EQ(map(freeRule, C4, nullptr, 5), C4 + 5);

    // Whether a chord is needed is a flag on the instance, not a fixed property of the class. With
    // the flag cleared, even N-Shift passes the written note on, plus the transposition, when
    // there is no chord.
    shift.m_flags &= ~CTA::FLAG_EXPECTS_CHORD;
    EXPECT_TRUE(shift.handlesNullChord());
    EXPECT_EQ(map(shift, C4, nullptr), C4);
    EXPECT_EQ(map(shift, C4, nullptr, -2), C4 - 2);
    shift.m_playableRange = { 0, 10 };
    EXPECT_EQ(map(shift, C4, nullptr), -1); // the playable range still applies
}

TEST_F(CTATest, TranspositionAndTheMidiRange)
{
    auto const c = majorOn(0);
    CTANull null;
    CTAVoid voidRule;
    CTAFree freeRule;
    CTANShift shift;

    // Null and Void bypass the transposition as well as the chord, while Free skips the chord
    // mapping but adds the transposition.
    EXPECT_EQ(map(null, C4, &c, 7), C4);
    EXPECT_EQ(map(voidRule, C4, &c, 7), C4);
    EXPECT_EQ(map(voidRule, C4 + 1, nullptr, 7), C4 + 1);
    EXPECT_EQ(map(freeRule, C4 + 1, &c, 7), C4 + 8);
    EXPECT_EQ(map(shift, C4, &c, -12), C4 - 12);

    // The limits apply to the transposed result: 120 + 7 = 127 is still a key, whereas 121 + 7 =
    // 128 is dropped rather than clamped or folded. Null at 127 survives because nothing is added
    // to it.
    EXPECT_EQ(map(freeRule, 120, &c, 7), 127);
    EXPECT_EQ(map(freeRule, 121, &c, 7), -1);
    EXPECT_EQ(map(freeRule, 3, &c, -4), -1);
    EXPECT_EQ(map(null, 127, &c, 7), 127);
}

TEST_F(CTATest, ProcessKeepsStatusChannelAndVelocityAndPassesOtherMessages)
{
    CTANShift rule;
    auto const source = majorOn(0);
    auto const target = majorOn(2);

    kormi::midi::EventHolder on(juce::MidiMessage::noteOn(5, C4 + 4, (juce::uint8) 77));
    // The tick must come back as the time stamp of the result, so the mapped event keeps its place
    // in time.
    on.setTick(480);
    // E over C becomes F# over D, +2, which is the only thing that may differ from the input.
    auto out = rule.process(&on, source, key(C4), &target, 0);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->isNoteOn());
    EXPECT_EQ(out->getChannel(), 5);
    EXPECT_EQ(out->getVelocity(), 77);
    EXPECT_EQ(out->getNoteNumber(), C4 + 6);
    EXPECT_EQ(out->getTimeStamp(), 480);

    kormi::midi::EventHolder cc(juce::MidiMessage::controllerEvent(5, 7, 100));
    // A controller isn't a note, so neither the missing chord nor the transposition of 3 may drop
    // or change it. The same null chord makes the note-on below vanish.
    out = rule.process(&cc, source, key(C4), nullptr, 3);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->getRawDataSize(), 3);
    EXPECT_EQ(out->getControllerValue(), 100);

    EXPECT_FALSE(rule.process(&on, source, key(C4), nullptr, 0).has_value());
    // A null event gives an empty result, the same answer as for a dropped note.
    EXPECT_FALSE(rule.process(nullptr, source, key(C4), &target, 0).has_value());

    on.setPlayed(true);
    // The result is ignored on purpose: the point is that process() leaves the input event's
    // played mark as it was.
    rule.process(&on, source, key(C4), &target, 0);
    EXPECT_TRUE(on.isPlayed()); // the played mark is the engine's
}

// A note-on and its note-off must always land on the same key, or both be dropped:
// otherwise a note hangs.
TEST_F(CTATest, NoteOnAndNoteOffMapAlikeOverRandomChordsAndKeyNotes)
{
    // Collects the whole chord-type table, so a newly added type is drawn here without a change to
    // the test.
    std::vector<Scale const*> types;
    for (auto const& [name, scale] : *Scale::m_pScales)
        types.push_back(scale);
    ASSERT_FALSE(types.empty());

    std::vector<std::unique_ptr<CTA>> rules;
    // The type numbers have gaps: create(2) returns null, which the next line would dereference.
    // Nine types with four kinds give 36 rules, and the limited U-Shift below makes 37.
    for (int type : { 0, 1, 4, 5, 6, 7, 8, 9, 10 })
    {
        for (int kind : { CTA::KIND_CHORD, CTA::KIND_BASS, CTA::KIND_RIFF, CTA::KIND_MELODY })
        {
            auto r = CTA::create(type);
            r->m_kind = kind;
            rules.push_back(std::move(r));
        }
    }
    auto limited = std::make_unique<CTAUShift>();
    limited->m_limitKey = Note(C4 + 7);
    // Narrower than an octave, so this rule also exercises the nearest-octave fold together with a
    // limit key.
    limited->m_forcedRange = { 50, 55 };
    rules.push_back(std::move(limited));

    // A fixed seed, so the case number in a failure message leads back to the same case on the
    // next run of the same build. Adding or moving a draw inside the loop changes all the cases
    // after it.
    juce::Random random(20240611);
    for (int i = 0; i < 4000; ++i)
    {
        auto const& rule = *rules[(size_t) random.nextInt((int) rules.size())];
        Chord source(Note(random.nextInt(128)), types[(size_t) random.nextInt((int) types.size())]);
        // About one target in eight has no type. It is passed to process() as a null pointer, to
        // cover the path without a chord.
        Chord target(Note(random.nextInt(128)),
                     random.nextInt(8) == 0 ? nullptr : types[(size_t) random.nextInt((int) types.size())]);
        if (random.nextBool())
            target.setBass(Note(random.nextInt(128)));
        CTA::KeyNote keyNote(Note(random.nextInt(128)), random.nextInt(3));
        auto const note = random.nextInt(128);
        auto const channel = 1 + random.nextInt(16);
        auto const transposition = random.nextInt(25) - 12;

        // Velocity starts at 1, because a note-on with velocity 0 counts as a note-off in MIDI.
        kormi::midi::EventHolder on(juce::MidiMessage::noteOn(channel, note, (juce::uint8)(1 + random.nextInt(127))));
        // Covers both forms of a note-off: the real message, and a note-on status with velocity 0.
        // The raw status byte holds the channel counted from 0, hence channel - 1. A rule that
        // treated the second form differently would leave notes hanging.
        kormi::midi::EventHolder off(random.nextBool()
                                         ? juce::MidiMessage::noteOff(channel, note, (juce::uint8) random.nextInt(128))
                                         : juce::MidiMessage(0x90 | (channel - 1), note, 0));
        auto const a =
            rule.process(&on, source, keyNote, target.m_pScale != nullptr ? &target : nullptr, transposition);
        auto const b =
            rule.process(&off, source, keyNote, target.m_pScale != nullptr ? &target : nullptr, transposition);
        // Both must be kept or both dropped before the notes can be compared. ASSERT stops at the
        // first bad case, so one fault doesn't print thousands of lines.
        ASSERT_EQ(a.has_value(), b.has_value()) << rule.name() << " note " << note << " case " << i;
        if (a)
        {
            ASSERT_EQ(a->getNoteNumber(), b->getNoteNumber()) << rule.name() << " case " << i;
            ASSERT_TRUE(a->isNoteOn());
            ASSERT_TRUE(b->isNoteOff());
            ASSERT_EQ(a->getChannel(), channel);
            ASSERT_EQ(b->getChannel(), channel);
        }
    }
}

TEST_F(CTATest, ContainerPicksTheSubRuleByNote)
{
    // A new container works at once: its three slots already hold Free rules, so child() can be
    // used without a null check here.
    CTAContainer container;
    EXPECT_EQ(container.m_middleStart, 36);
    EXPECT_EQ(container.m_middleEnd, 83);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(container.child(i)->type(), CTA::TYPE_FREE);

    auto* low = container.child(CTAContainer::LOW);
    auto* middle = container.child(CTAContainer::MIDDLE);
    auto* high = container.child(CTAContainer::HIGH);
    // The middle zone includes its start but not its end: 36 and 82 belong to it, and 83 is
    // already high.
    EXPECT_EQ(container.ofNote(35), low);
    EXPECT_EQ(container.ofNote(36), middle);
    EXPECT_EQ(container.ofNote(82), middle);
    EXPECT_EQ(container.ofNote(83), high);

    // The chosen sub-rule's fields apply, from the playable range on.
    container.setChild(CTAContainer::MIDDLE, std::make_unique<CTANShift>());
    container.setChild(CTAContainer::HIGH, std::make_unique<CTANull>());
    // Asks child() again instead of using the pointers taken above, which needn't be the current
    // sub-rules once setChild has replaced a slot.
    container.child(CTAContainer::LOW)->m_playableRange = { 30, 127 };
    auto const d = majorOn(2);
    EXPECT_EQ(map(container, 29, &d, 1), -1);
    EXPECT_EQ(map(container, 30, &d, 1), 31); // Free adds the transposition
    // The middle N-Shift adds 2 for the move to D and 1 for the transposition. The container
    // itself adds nothing on top.
    EXPECT_EQ(map(container, C4, &d, 1), C4 + 3);
    EXPECT_EQ(map(container, 90, &d, 1), 90); // Bypass changes nothing

    EXPECT_FALSE(container.isNull());
    EXPECT_TRUE(container.handlesNullChord()); // low sub-rule is Free
    container.setChild(CTAContainer::LOW, std::make_unique<CTAVoid>());
    // True although the middle slot still holds an N-Shift, so isNull() on a container doesn't
    // mean that all three sub-rules do nothing.
    EXPECT_TRUE(container.isNull());

    // Bad indexes and null rules change nothing.
    auto* before = container.child(0);
    container.setChild(3, std::make_unique<CTAFree>());
    container.setChild(-1, std::make_unique<CTAFree>());
    container.setChild(0, nullptr);
    EXPECT_EQ(container.child(0), before);
}

TEST_F(CTATest, MutedByRootAndTypeBits)
{
    CTANShift rule;
    auto const cm = chord("Cm");
    auto const c = chord("C");
    auto const dm = chord("Dm");
    EXPECT_FALSE(rule.isMuted(&cm));

    // The bit index is the pitch class in this system's numbering: (60 + 3) mod 12 = 3. Using
    // semitones above C as the index would mute a different root.
    rule.m_mutedRoots.set((size_t) Note(C4).pitchClass()); // bit (n + 3) mod 12: 3 for C
    EXPECT_EQ(Note(C4).pitchClass(), 3);
    EXPECT_TRUE(rule.isMuted(&cm));
    EXPECT_TRUE(rule.isMuted(&c));
    EXPECT_FALSE(rule.isMuted(&dm));
    // processNote checks the muting itself, so a caller gets -1 without asking isMuted first.
    EXPECT_EQ(map(rule, C4, &c), -1);
    EXPECT_FALSE(rule.isMuted(nullptr));

    // Cleared so that the following checks can only succeed through the type bits. The index there
    // is the scale's m_id, which must stay below the 38 bits of the set.
    rule.m_mutedRoots.reset();
    rule.m_mutedTypes.set((size_t) Scale::find("m")->m_id);
    EXPECT_TRUE(rule.isMuted(&cm));
    EXPECT_TRUE(rule.isMuted(&dm));
    EXPECT_FALSE(rule.isMuted(&c));

    // A container is silent only when all its sub-rules are.
    CTAContainer container;
    container.child(0)->m_mutedTypes.set((size_t) Scale::find("m")->m_id);
    container.child(1)->m_mutedTypes.set((size_t) Scale::find("m")->m_id);
    EXPECT_FALSE(container.isMuted(&cm));
    container.child(2)->m_mutedTypes.set((size_t) Scale::find("m")->m_id);
    EXPECT_TRUE(container.isMuted(&cm));
}

TEST_F(CTATest, ClassesNamesAndDefaults)
{
    struct Expect
    {
        int type;
        const char* name;
        bool subScales, isNull, expectsChord;
        int tjp;
    };
    // Expected properties per class, in the order of the struct above. Null and Void differ from
    // the others in two ways: isNull() is true and m_tjp starts at 0 instead of 1.
    for (auto const& e : std::vector<Expect> {
             { 0, "Bypass", false, true, false, 0 },
             { 1, "Void", false, true, false, 0 },
             { 4, "U-Shift", true, false, true, 1 },
             { 5, "N-Shift", true, false, true, 1 },
             { 6, "D-Shift", true, false, true, 1 },
             { 7, "Fixed", false, false, true, 1 },
             { 8, "Guitar", false, false, true, 1 },
             { 9, "Container", false, false, true, 1 },
             { 10, "Free", false, false, false, 1 },
         })
    {
        auto rule = CTA::create(e.type);
        ASSERT_NE(rule, nullptr) << e.type;
        EXPECT_EQ(rule->type(), e.type);
        EXPECT_EQ(rule->name(), e.name);
        EXPECT_EQ(rule->subScales(), e.subScales) << e.name;
        EXPECT_EQ(rule->isNull(), e.isNull) << e.name;
        EXPECT_EQ((rule->m_flags & CTA::FLAG_EXPECTS_CHORD) != 0, e.expectsChord) << e.name;
        EXPECT_EQ(rule->m_tjp, e.tjp) << e.name;
        EXPECT_EQ(rule->m_rtr, CTA::RTR_HARD_RETRIGGER);
        EXPECT_EQ(rule->m_kind, CTA::KIND_CHORD);
        EXPECT_EQ(rule->m_spRoot, nullptr);
        EXPECT_EQ(rule->m_playableRange, (CTA::KeyRange { 0, 127 }));
        EXPECT_TRUE(rule->m_mutedRoots.none());
        EXPECT_TRUE(rule->m_mutedTypes.none());
    }
    EXPECT_EQ(CTA::create(2), nullptr);

    EXPECT_EQ(CTA::rtrName(2), "Root Ptich Shift");
    EXPECT_EQ(CTA::rtrName(5), "Note Generator");
    // The name functions answer "?" for a number they don't know. The kind numbers have gaps, so 2
    // is unknown although 7 is a valid kind.
    EXPECT_EQ(CTA::rtrName(7), "?");
    EXPECT_EQ(CTA::tjpName(1), "Retrigger");
    EXPECT_EQ(CTA::tjpName(2), "?");
    EXPECT_EQ(CTA::kindName(7), "Riff");
    EXPECT_EQ(CTA::kindName(2), "?");
}

namespace
{
// Sets every field of a rule away from its default.
void fillFields(CTA& rule, std::shared_ptr<Chord> const& root)
{
    // May be null, for a rule without its own root chord. A new field in CTA should be given a
    // value here, or the clone and JSON tests will compare nothing but its default.
    rule.m_spRoot = root;
    rule.m_kind = CTA::KIND_RIFF;
    rule.m_limitKey = Note(C4 + 5);
    rule.m_forcedRange = { 40, 90 };
    rule.m_ctaRange = { 20, 100 };
    rule.m_playableRange = { 10, 110 };
    rule.m_rtr = CTA::RTR_ROOT_RETRIGGER;
    rule.m_tjp = CTA::TJP_STOP;
    rule.m_mutedRoots = std::bitset<12>(0xa05);
    // The type mask has bits 0, 8 and 37 set; the last is the top of the 38 bits and is lost if
    // the mask passes through a 32-bit number. Likewise bit 31 of the flags below turns negative
    // if handled as a signed int.
    rule.m_mutedTypes = std::bitset<38>(0x2000000101ull);
    rule.m_flags = 0x80000006u;
}

juce::String jsonOf(CTA const& rule)
{
    // The comparisons of whole rules rest on this text, so they notice just the fields that
    // toObject writes.
    return juce::JSON::toString(rule.toObject(), true);
}
} // namespace

TEST_F(CTATest, CloneCopiesEveryFieldAndSharesTheRootChord)
{
    auto root = std::make_shared<Chord>(chord("Bbm7/F"));
    for (int type : { 0, 1, 4, 5, 6, 7, 8, 9, 10 })
    {
        auto rule = CTA::create(type);
        fillFields(*rule, root);
        // Applies to type 9 alone. The child gets its own root chord, so that a mix-up with the
        // container's root would show in the JSON.
        if (auto* container = dynamic_cast<CTAContainer*>(rule.get()))
        {
            container->m_middleStart = 40;
            container->m_middleEnd = 70;
            container->setChild(1, std::make_unique<CTADShift>());
            fillFields(*container->child(1), std::make_shared<Chord>(chord("G7")));
        }

        auto copy = rule->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->type(), type);
        // Compares the pointers, not the chords: a clone refers to the same Chord object as its
        // source, so changing that chord in place affects both rules.
        EXPECT_EQ(copy->m_spRoot.get(), root.get()) << type;
        EXPECT_EQ(jsonOf(*copy), jsonOf(*rule)) << type;

        if (auto* container = dynamic_cast<CTAContainer*>(rule.get()))
        {
            auto* copied = dynamic_cast<CTAContainer*>(copy.get());
            ASSERT_NE(copied, nullptr);
            for (int i = 0; i < 3; ++i)
                EXPECT_NE(copied->child(i), container->child(i)); // sub-rules are cloned
            EXPECT_EQ(copied->child(1)->m_spRoot, container->child(1)->m_spRoot);
            // Writes through the copy and then reads the source, to prove that the sub-rules are
            // separate objects even though they share a root chord.
            copied->child(1)->m_rtr = 0;
            EXPECT_EQ(container->child(1)->m_rtr, CTA::RTR_ROOT_RETRIGGER);
        }
    }
}

TEST_F(CTATest, JsonRoundTripForEveryClass)
{
    auto root = std::make_shared<Chord>(chord("Bbm7/F"));
    for (int type : { 0, 1, 4, 5, 6, 7, 8, 9, 10 })
    {
        // Two rules per class: one left at its defaults, to cover an absent root and limit key,
        // and one with its fields filled in.
        auto fresh = CTA::create(type);
        auto rule = CTA::create(type);
        fillFields(*rule, root);
        if (auto* container = dynamic_cast<CTAContainer*>(rule.get()))
        {
            container->m_middleStart = 48;
            container->m_middleEnd = 72;
            container->setChild(0, std::make_unique<CTAGuitar>());
            container->setChild(2, std::make_unique<CTANull>());
            // A filled sub-rule without a root, so a null root is also saved and loaded inside a
            // container.
            fillFields(*container->child(2), nullptr);
        }

        for (auto const* r : { fresh.get(), rule.get() })
        {
            auto const text = jsonOf(*r);
            auto back = CTA::fromObject(juce::JSON::parse(text));
            ASSERT_NE(back, nullptr) << text;
            EXPECT_EQ(back->type(), type);
            EXPECT_EQ(jsonOf(*back), text);
            EXPECT_EQ(back->m_limitKey.m_number, r->m_limitKey.m_number);
            if (r->m_spRoot != nullptr)
            {
                ASSERT_NE(back->m_spRoot, nullptr);
                // Loading builds a new Chord, so here the values are compared and not the
                // pointers, unlike in the clone test.
                EXPECT_TRUE(*back->m_spRoot == *r->m_spRoot);
            }
        }
    }

    auto object = CTANShift().toObject();
    auto* o = object.getDynamicObject();
    // Pins the key names. If a key were renamed in both toObject and fromObject, the round trip
    // above would still pass, but JSON saved earlier would no longer load.
    for (auto const* keyName : { "type", "kind", "root", "limit", "forced", "range", "playable", "rtr", "tjp",
                                 "muted_roots", "muted_types", "flags" })
        EXPECT_TRUE(o->hasProperty(keyName)) << keyName;
    auto containerObject = CTAContainer().toObject();
    EXPECT_TRUE(containerObject.getDynamicObject()->hasProperty("middle"));
    EXPECT_EQ(containerObject.getDynamicObject()->getProperty("children").size(), 3);
}

TEST_F(CTATest, BadJsonIsRefusedOrRepaired)
{
    // Must exist before the first fromObject call, as the check at the end expects at least one
    // message from the bad input.
    testing_support::LogCapture log;
    EXPECT_EQ(CTA::fromObject(juce::var()), nullptr);
    EXPECT_EQ(CTA::fromObject(juce::JSON::parse("{\"type\": 3}")), nullptr);
    EXPECT_EQ(CTA::fromObject(juce::JSON::parse("[1,2]")), nullptr);

    // Missing members keep the defaults; ranges are clamped to keys.
    auto rule = CTA::fromObject(juce::JSON::parse(
        "{\"type\": 4, \"forced\": [-50, 300], \"range\": [1], \"root\": \"Hm\", \"muted_types\": -1}"));
    ASSERT_NE(rule, nullptr);
    // -50 and 300 are clamped to 0 and 127. The one-element "range" is ignored and leaves the
    // default, and the root "Hm" can't be parsed, so the rule has no root of its own.
    EXPECT_EQ(rule->m_forcedRange, (CTA::KeyRange { 0, 127 }));
    EXPECT_EQ(rule->m_ctaRange, (CTA::KeyRange { 0, 127 }));
    EXPECT_EQ(rule->m_spRoot, nullptr);
    EXPECT_EQ(rule->m_limitKey.m_number, CTA::NO_LIMIT_KEY);
    // -1 has all its bits set, and the 38 that fit in the mask are kept.
    EXPECT_EQ(rule->m_mutedTypes.count(), 38u);
    EXPECT_EQ(rule->m_flags, CTA::FLAG_EXPECTS_CHORD);

    // A container with a bad sub-rule keeps a free rule in its place.
    auto container = CTA::fromObject(
        juce::JSON::parse("{\"type\": 9, \"middle\": [40, 60], \"children\": [{\"type\": 5}, {\"type\": 77}]}"));
    ASSERT_NE(container, nullptr);
    auto* c = dynamic_cast<CTAContainer*>(container.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_middleStart, 40);
    EXPECT_EQ(c->child(0)->type(), CTA::TYPE_NSHIFT);
    // Type 77 is refused, and the array has no third element; in both cases the slot keeps its
    // Free rule, so a loaded container has no null sub-rules.
    EXPECT_EQ(c->child(1)->type(), CTA::TYPE_FREE);
    EXPECT_EQ(c->child(2)->type(), CTA::TYPE_FREE);
    EXPECT_FALSE(log.records().empty());
}

TEST_F(CTATest, OutOfRangeMembersAreClampedToTheKnownValues)
{
    // Numbers such as 1e300 are clamped, never cast to int out of range.
    struct Case
    {
        char const* json;
        int kind;
        int rtr;
        int tjp;
    };
    // The three members are repaired differently. An unknown kind isn't moved to the nearest one:
    // 5 and both huge numbers give KIND_CHORD. tjp goes to the nearer end, so -3 gives TJP_STOP
    // and 1e300 gives TJP_RETRIGGER. For rtr a huge negative number gives RTR_STOP, while 99,
    // 1e300 and the text "x" end at RTR_HARD_RETRIGGER, which is also the default.
    Case const cases[] = {
        { "{\"type\": 5, \"kind\": 7, \"rtr\": 3, \"tjp\": 0}", CTA::KIND_RIFF, CTA::RTR_SOFT_RETRIGGER,
          CTA::TJP_STOP },
        { "{\"type\": 5, \"kind\": 5, \"rtr\": 99, \"tjp\": -3}", CTA::KIND_CHORD, CTA::RTR_HARD_RETRIGGER,
          CTA::TJP_STOP },
        { "{\"type\": 5, \"kind\": 1e300, \"rtr\": 1e300, \"tjp\": 1e300}", CTA::KIND_CHORD, CTA::RTR_HARD_RETRIGGER,
          CTA::TJP_RETRIGGER },
        { "{\"type\": 5, \"kind\": -1e300, \"rtr\": -1e300, \"tjp\": -1e300}", CTA::KIND_CHORD, CTA::RTR_STOP,
          CTA::TJP_STOP },
        { "{\"type\": 5, \"kind\": 8.5, \"rtr\": \"x\", \"tjp\": true}", CTA::KIND_MELODY, CTA::RTR_HARD_RETRIGGER,
          CTA::TJP_RETRIGGER },
    };
    for (auto const& c : cases)
    {
        auto rule = CTA::fromObject(juce::JSON::parse(c.json));
        ASSERT_NE(rule, nullptr) << c.json;
        EXPECT_EQ(rule->m_kind, c.kind) << c.json;
        EXPECT_EQ(rule->m_rtr, c.rtr) << c.json;
        EXPECT_EQ(rule->m_tjp, c.tjp) << c.json;
    }

    // In C++ converting a double that doesn't fit into an int is undefined, so the value has to be
    // limited while it is still a double.
    auto huge =
        CTA::fromObject(juce::JSON::parse("{\"type\": 9, \"limit\": 1e300, \"forced\": [-1e300, 1e300], "
                                          "\"muted_types\": 1e300, \"flags\": -1e300, \"middle\": [1e300, -1e300]}"));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->m_limitKey.m_number, 127);
    EXPECT_EQ(huge->m_forcedRange, (CTA::KeyRange { 0, 127 }));
    auto* container = dynamic_cast<CTAContainer*>(huge.get());
    ASSERT_NE(container, nullptr);
    // The middle limits go up to 128, one more than a key, because the end is exclusive: an end of
    // 128 is needed for key 127 to be in the middle zone. The two limits are clamped separately
    // and aren't swapped when the start is above the end.
    EXPECT_EQ(container->m_middleStart, 128);
    EXPECT_EQ(container->m_middleEnd, 0);
}

} // namespace cta_test
