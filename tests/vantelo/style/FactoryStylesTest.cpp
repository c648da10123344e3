// The factory styles the build composed (target factory_styles): complete, following
// the chords played, and sounding through the General MIDI SoundFont.
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/PlaybackRig.h"
#include "support/audio/SineSoundfont.h"

#include "kormi/JSON.h"
#include "kormi/midi/EventHolder.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace
{
using namespace vantelo;
using testing_support::PlaybackRig;

struct FactoryStyle
{
    char const* name;
    int tempo;
    int numerator;
    int denominator;
    /** The least share (percent) of the drum notes of the mains played soft, at velocity 40 or less. */
    int softShare;
};

/*  Every style the factory ships, with the tempo and signature it must carry: a suite's
    name, the style's, its tempo, numerator and denominator, and the share of soft drum
    notes its genre lives on (brushes, ghost notes, a light hand: 20; every other: 10).
    Each style's checks are suites of their own (Pop8Beat/FactoryStylesTest,
    Pop8Beat/FactoryStylesSoundTest...), so that each runs as a short test beside the
    other styles' rather than all in a row.
*/
#define FACTORY_STYLES(STYLE)                             \
    STYLE(Pop8Beat, "Pop 8 Beat", 100, 4, 4, 10)          \
    STYLE(Pop16Beat, "Pop 16 Beat", 92, 4, 4, 10)         \
    STYLE(RockDrive, "Rock Drive", 126, 4, 4, 10)         \
    STYLE(SoftBallad, "Soft Ballad", 72, 4, 4, 20)        \
    STYLE(BluesShuffle, "Blues Shuffle", 108, 4, 4, 10)   \
    STYLE(SwingBand, "Swing Band", 138, 4, 4, 20)         \
    STYLE(JazzWaltz, "Jazz Waltz", 150, 3, 4, 20)         \
    STYLE(BossaNova, "Bossa Nova", 132, 4, 4, 20)         \
    STYLE(LatinPop, "Latin Pop", 104, 4, 4, 20)           \
    STYLE(CountryRoad, "Country Road", 116, 4, 4, 10)     \
    STYLE(ReggaeOneDrop, "Reggae One Drop", 76, 4, 4, 10) \
    STYLE(DiscoNight, "Disco Night", 120, 4, 4, 10)       \
    STYLE(FunkStreet, "Funk Street", 98, 4, 4, 10)        \
    STYLE(VienneseWaltz, "Viennese Waltz", 174, 3, 4, 10) \
    STYLE(Ballad68, "Ballad 6-8", 58, 6, 8, 20)

#define FACTORY_STYLE_ENTRY(suite, name, tempo, numerator, denominator, soft) \
    { name, tempo, numerator, denominator, soft },
FactoryStyle const kFactoryStyles[] = { FACTORY_STYLES(FACTORY_STYLE_ENTRY) };
#undef FACTORY_STYLE_ENTRY

char const* const kSectionNames[] = { "Intro A",    "Intro B", "Intro C",    "Main A",     "Main B",
                                      "Main C",     "Main D",  "Fill In AA", "Fill In BB", "Fill In CC",
                                      "Fill In DD", "Break",   "Ending A",   "Ending B",   "Ending C" };

// The parts by track name, on the format's channels: the main kit on 10, the sub rhythm on 9.
struct Part
{
    char const* name;
    int channel;
};
Part const kParts[] = { { "Drums", 10 },   { "Percussion", 9 }, { "Bass", 11 },     { "Chord 1", 12 },
                        { "Chord 2", 13 }, { "Pad", 14 },       { "Phrase 1", 15 }, { "Phrase 2", 16 } };
constexpr size_t kDrums = 0, kPercussion = 1, kBass = 2, kChord1 = 3, kChord2 = 4, kPad = 5;

char const* const kChords[] = { "C", "Am", "Dm7", "G7", "F/A", "Bb", "E7" };

// 120 bpm at 768 ticks a beat and 48 kHz: every bar of 4/4, 3/4 and 6/8 is a whole
// number of these blocks, so a section ends on a block's edge.
constexpr int kBlock = 1000;

juce::File styleFile(char const* name)
{
    return juce::File(testing_support::build::factoryStylesFolder()).getChildFile(juce::String(name) + ".sty");
}

/** The pitch classes (from A) of a chord: its root plus its type's intervals. */
std::set<int> pitchClasses(Chord const& chord)
{
    std::set<int> classes;
    for (auto i : chord.m_pScale->m_intervals)
        classes.insert(((chord.m_root.pitchClass() + i) % 12 + 12) % 12);
    return classes;
}

class FactoryStylesTest : public ::testing::TestWithParam<FactoryStyle>
{
protected:
    void SetUp() override
    {
        if (Scale::m_pScales == nullptr)
        {
            Scale::createScales();
            m_ownsScales = true;
        }
        // The user's General MIDI set, as a first start links it: here the tests' TimGM6mb.
        auto const font = generalMidiFont();
        ASSERT_TRUE(font.existsAsFile()) << font.getFullPathName() << " is missing";
        auto const link = SoundfontList::fallbackFile();
        ASSERT_TRUE(link.getParentDirectory().createDirectory());
        ASSERT_TRUE(font.createSymbolicLink(link, true));
        m_list.readSoundfontsFile();
        ASSERT_EQ(m_list.findByFileName("FluidR3 GM.sf2"), link);
    }

    void TearDown() override
    {
        testing_support::pumpMessages(1);
        if (m_ownsScales)
            Scale::deleteScales();
    }

    /** The SoundFont linked as the user's General MIDI set: the tests' small TimGM6mb. */
    virtual juce::File generalMidiFont() const { return testing_support::timGM6mbFile(); }

    std::shared_ptr<Style> read()
    {
        auto style = std::make_shared<Style>();
        EXPECT_TRUE(style->read(styleFile(GetParam().name), nullptr)) << GetParam().name;
        return style;
    }

    testing_support::TempHome m_home;
    SoundfontList m_list;
    bool m_ownsScales = false;
};

/** The fixture of the two renders through the General MIDI SoundFont, a suite each. */
class FactoryStylesSoundTest : public FactoryStylesTest
{};
class FactoryStylesChordChangeTest : public FactoryStylesTest
{};
/** The fixture of the render at each style's own tempo, through the set the styles are made for. */
class FactoryStylesMixTest : public FactoryStylesTest
{
protected:
    juce::File generalMidiFont() const override { return testing_support::fluidR3GMFile(); }
};

unsigned barTicksOf(Style const& style, FactoryStyle const& s)
{
    return style.m_ppq * 4u * (unsigned) s.numerator / (unsigned) s.denominator;
}

/** The note-ons of a track inside [start, end), as (tick from start, key). */
std::vector<std::pair<unsigned, int>> notesIn(Track const& track, unsigned start, unsigned end)
{
    std::vector<std::pair<unsigned, int>> notes;
    for (auto const* holder : track.m_events)
    {
        auto const& m = holder->m_message;
        if (m.isNoteOn() && m.getTimeStamp() >= start && m.getTimeStamp() < end)
            notes.emplace_back((unsigned) m.getTimeStamp() - start, m.getNoteNumber());
    }
    return notes;
}
/** The note-ons of a track inside [start, end) with their velocities, as (tick from start, key, velocity). */
std::vector<std::tuple<unsigned, int, int>> hitsIn(Track const& track, unsigned start, unsigned end)
{
    std::vector<std::tuple<unsigned, int, int>> hits;
    for (auto const* holder : track.m_events)
    {
        auto const& m = holder->m_message;
        if (m.isNoteOn() && m.getTimeStamp() >= start && m.getTimeStamp() < end)
            hits.emplace_back((unsigned) m.getTimeStamp() - start, m.getNoteNumber(), m.getVelocity());
    }
    return hits;
}

/** The pitch classes (from C) of the bass's first note in each bar of a section, as the file holds them. */
std::vector<int> barRootsOf(Style const& style, Style::Section const& section, unsigned bar)
{
    std::vector<int> roots;
    for (auto from = section.m_start; from < section.m_end; from += bar)
    {
        auto const notes = notesIn(*style.m_tracks[kBass], from, from + style.m_ppq / 4);
        roots.push_back(notes.empty() ? -1 : notes.front().second % 12);
    }
    return roots;
}

/** Whether the pitch classes (from A) are all tones of one chord of the chord-type table. */
bool formsAChord(std::set<int> const& classes)
{
    for (auto const& [name, scale] : *Scale::m_pScales)
        for (int root = 0; root < 12; ++root)
        {
            std::set<int> tones;
            for (auto i : scale->m_intervals)
                tones.insert((root + i) % 12);
            if (std::includes(tones.begin(), tones.end(), classes.begin(), classes.end()))
                return true;
        }
    return false;
}
} // namespace

TEST(FactoryStylesFolder, HoldsEveryStyleAndItsVersionInAFactoryFolder)
{
    juce::File const folder(testing_support::build::factoryStylesFolder());
    EXPECT_EQ(folder.getFileName(), "factory");
    EXPECT_EQ(folder.getParentDirectory().getFileName(), "styles");
    EXPECT_EQ(folder.getChildFile("version.txt").loadFileAsString(), "1.0.0.0");
    for (auto const& s : kFactoryStyles)
        EXPECT_TRUE(styleFile(s.name).existsAsFile()) << s.name;
    auto const files = folder.findChildFiles(juce::File::findFiles, false, "*.sty");
    EXPECT_EQ((size_t) files.size(), std::size(kFactoryStyles));

    // Installed below a styles folder, they are factory content.
    testing_support::TempHome home;
    auto const styles = home.folder().getChildFile("styles");
    Settings::AutoReinstate directory { Settings::Id::styles_directory, styles.getFullPathName() };
    EXPECT_TRUE(Resource::isFactory(Resource::Style, styles.getChildFile("factory/Pop 8 Beat.sty")));
}

TEST(FactoryStylesFolder, TheFirstBanksMemoriesRecallTheirStylesAtTheFilesTempo)
{
    // A memory that recalls a factory style keeps the tempo its style is written at, so a
    // style sounds the same from a memory, the browser or the remote API.
    auto const file = juce::File(testing_support::build::sourceFolder()).getChildFile("content/first-bank.json");
    auto const bank = kormi::readJSON(file);
    auto const* memories = bank["memories"].getArray();
    ASSERT_NE(memories, nullptr);
    ASSERT_FALSE(memories->isEmpty());
    for (auto const& memory : *memories)
    {
        auto const style = memory["style"]
                               .toString()
                               .fromLastOccurrenceOf("/", false, false)
                               .upToLastOccurrenceOf(".sty", false, false);
        auto const* s = std::find_if(std::begin(kFactoryStyles), std::end(kFactoryStyles),
                                     [&](FactoryStyle const& f) { return style == f.name; });
        ASSERT_NE(s, std::end(kFactoryStyles)) << memory["name"].toString() << ": " << style;
        EXPECT_EQ((int) memory["tempo"], s->tempo) << memory["name"].toString() << " recalls " << style;
    }
}

TEST(FactoryStylesFolder, ASecondRunOfTheToolWritesTheSameBytes)
{
    // The build's tool, run again into a folder of its own: the same bytes, file by file.
    juce::File const tool(testing_support::build::factoryStylesTool());
    ASSERT_TRUE(tool.existsAsFile());
    testing_support::TempHome home;
    auto const again = home.folder().getChildFile("again");
    juce::ChildProcess process;
    ASSERT_TRUE(process.start(juce::StringArray { tool.getFullPathName(), again.getFullPathName() }));
    ASSERT_TRUE(process.waitForProcessToFinish(60000));
    ASSERT_EQ(process.getExitCode(), 0u);
    for (auto const& s : kFactoryStyles)
    {
        juce::MemoryBlock built, rebuilt;
        ASSERT_TRUE(styleFile(s.name).loadFileAsData(built)) << s.name;
        ASSERT_TRUE(again.getChildFile(juce::String(s.name) + ".sty").loadFileAsData(rebuilt)) << s.name;
        EXPECT_TRUE(built == rebuilt) << s.name;
    }
}

TEST(FactoryStylesFolder, EveryStyleVoicesItsPadItsOwnWay)
{
    auto const ownScales = Scale::m_pScales == nullptr;
    if (ownScales)
        Scale::createScales();
    std::map<std::set<int>, std::string> voicings; // the pad's first chord of Main B, by style
    for (auto const& s : kFactoryStyles)
    {
        Style style;
        ASSERT_TRUE(style.read(styleFile(s.name), nullptr)) << s.name;
        auto const* main = style.section("Main B");
        auto const pad = notesIn(*style.m_tracks[kPad], main->m_start, main->m_end);
        ASSERT_FALSE(pad.empty()) << s.name;
        std::set<int> chord;
        for (auto const& [tick, key] : pad)
            if (tick < pad.front().first + 24)
                chord.insert(key);
        auto const [at, added] = voicings.emplace(chord, s.name);
        EXPECT_TRUE(added) << s.name << " voices its pad as " << at->second << " does";
    }
    if (ownScales)
        Scale::deleteScales();
}

TEST(FactoryStylesFolder, EveryStyleMixesItsPartsItsOwnWay)
{
    // The volume, pan, reverb and chorus each part opens with: no two styles share the set.
    std::map<std::vector<int>, std::string> mixes;
    for (auto const& s : kFactoryStyles)
    {
        Style style;
        ASSERT_TRUE(style.read(styleFile(s.name), nullptr)) << s.name;
        std::vector<int> mix;
        for (auto const* track : style.m_tracks)
            for (int number : { 7, 10, 91, 93 })
            {
                int value = -1;
                for (auto const* holder : track->m_events)
                    if (auto const& m = holder->m_message; m.isController() && m.getControllerNumber() == number)
                    {
                        value = m.getControllerValue();
                        break;
                    }
                EXPECT_GE(value, 0) << s.name << " " << track->getName() << ": no controller " << number;
                mix.push_back(value);
            }
        auto const [at, added] = mixes.emplace(mix, s.name);
        EXPECT_TRUE(added) << s.name << " mixes its parts as " << at->second << " does";
    }
}

TEST_P(FactoryStylesTest, IsACompleteStyleOfItsOwn)
{
    auto const& s = GetParam();
    auto style = read();
    EXPECT_NEAR(style->m_tempo, s.tempo, 0.01);
    auto const signature = style->timeSignatureAt(0);
    EXPECT_EQ(signature.m_numerator, s.numerator);
    EXPECT_EQ(signature.m_denominator, s.denominator);

    ASSERT_EQ(style->m_sections.size(), std::size(kSectionNames));
    for (size_t i = 0; i < std::size(kSectionNames); ++i)
        EXPECT_EQ(style->m_sections[i]->m_name, kSectionNames[i]);
    for (auto const* name : { "Fill In AA", "Fill In BB", "Fill In CC", "Fill In DD" })
        EXPECT_EQ(style->section(name)->m_pSuccessor, style->section(juce::String("Main ") + name[9])) << name;
    for (auto const* name : { "Ending A", "Ending B", "Ending C" })
        EXPECT_NE(style->section(name)->m_flags & Style::Section::FLAG_STOP, 0u) << name;

    ASSERT_EQ(style->m_tracks.size(), std::size(kParts));
    for (size_t t = 0; t < std::size(kParts); ++t)
    {
        auto const* track = style->m_tracks[t];
        SCOPED_TRACE(kParts[t].name);
        EXPECT_EQ(track->getName(), kParts[t].name);
        EXPECT_EQ(track->m_channel, kParts[t].channel);
        ASSERT_NE(track->m_pCTA, nullptr);
        auto const isDrum = t == kDrums || t == kPercussion;
        EXPECT_EQ(track->m_pCTA->type() == CTA::TYPE_NULL, isDrum);
        if (t == kBass)
        {
            EXPECT_EQ(track->m_pCTA->m_kind, CTA::KIND_BASS);
        }
        if (t == kChord1 || t == kChord2 || t == kPad)
        {
            EXPECT_EQ(track->m_pCTA->m_kind, CTA::KIND_CHORD);
        }
        // The General MIDI SoundFont, found through the user's list, at the track's bank and program.
        auto const* instrument = dynamic_cast<SFInstrument const*>(track->getInstrument().get());
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(juce::File(instrument->m_path), SoundfontList::fallbackFile());
        EXPECT_EQ(instrument->m_program.bank, isDrum ? 128 : 0);

        // A player's hand: velocities and timing vary.
        std::set<int> velocities;
        int offGrid = 0, notes = 0;
        for (auto const* holder : track->m_events)
            if (auto const& m = holder->m_message; m.isNoteOn())
            {
                ++notes;
                velocities.insert(m.getVelocity());
                offGrid += ((int) m.getTimeStamp() % 64) != 0 ? 1 : 0;
            }
        EXPECT_GT(notes, 0);
        EXPECT_GE(velocities.size(), notes >= 24 ? 4u : 2u);
        EXPECT_GT(offGrid, notes / 3);
    }

    // The mains grow: each level plays more parts or more notes, and a rhythm of its own.
    auto const bar = barTicksOf(*style, s);
    size_t previousParts = 0, previousNotes = 0;
    std::vector<std::pair<unsigned, int>> previousDrums;
    for (char level = 'A'; level <= 'D'; ++level)
    {
        auto const* main = style->section(juce::String("Main ") + level);
        size_t parts = 0, notes = 0;
        for (auto const* track : style->m_tracks)
        {
            auto const n = notesIn(*track, main->m_start, main->m_end).size();
            parts += n > 0 ? 1 : 0;
            notes += n;
        }
        auto drums = notesIn(*style->m_tracks[kDrums], main->m_start, main->m_end);
        for (auto& [tick, key] : drums)
            tick = (tick + 96) / 192; // the step, whatever the feel
        EXPECT_GE(parts, previousParts) << "Main " << level;
        EXPECT_GT(notes, previousNotes) << "Main " << level;
        EXPECT_NE(drums, previousDrums) << "Main " << level;
        previousParts = parts;
        previousNotes = notes;
        previousDrums = drums;
    }
    EXPECT_EQ(previousParts, std::size(kParts));

    // Every fill is its own.
    std::set<std::vector<std::pair<unsigned, int>>> fills;
    for (auto const* name : { "Fill In AA", "Fill In BB", "Fill In CC", "Fill In DD" })
    {
        auto const* fill = style->section(name);
        EXPECT_EQ(fill->m_end - fill->m_start, bar);
        fills.insert(notesIn(*style->m_tracks[kDrums], fill->m_start, fill->m_end));
    }
    EXPECT_EQ(fills.size(), 4u);

    // Each part's sound and place in the mix at every section's start: bank, program,
    // volume, pan, reverb and chorus, on the part's channel; the kits in the drum bank.
    for (size_t t = 0; t < std::size(kParts); ++t)
    {
        auto const* track = style->m_tracks[t];
        for (auto const* section : style->m_sections)
        {
            std::map<int, int> controllers;
            int program = -1;
            for (auto const* holder : track->m_events)
                if (auto const& m = holder->m_message; (unsigned) m.getTimeStamp() == section->m_start)
                {
                    if (m.isController())
                        controllers[m.getControllerNumber()] = m.getControllerValue();
                    if (m.isProgramChange())
                        program = m.getProgramChangeNumber();
                    if (m.isController() || m.isProgramChange())
                    {
                        EXPECT_EQ(m.getChannel(), kParts[t].channel) << kParts[t].name;
                    }
                }
            SCOPED_TRACE(std::string(kParts[t].name) + " in " + section->m_name.toStdString());
            for (int number : { 0, 7, 10, 91, 93 })
                EXPECT_EQ(controllers.count(number), 1u) << "controller " << number;
            EXPECT_EQ(controllers[0], t == kDrums || t == kPercussion ? 127 : 0);
            EXPECT_GE(program, 0);
            EXPECT_GE(controllers[7], 28);
        }
    }
    // Kick and snare on the main kit's channel.
    for (auto const* holder : style->m_tracks[kDrums]->m_events)
        if (auto const& m = holder->m_message; m.isNoteOn() && (m.getNoteNumber() == 36 || m.getNoteNumber() == 38))
        {
            ASSERT_EQ(m.getChannel(), 10);
        }

    // Main A is a band already: four parts, four drum keys; the mains play ghost notes.
    auto const* mainA = style->section("Main A");
    size_t partsA = 0;
    for (auto const* track : style->m_tracks)
        partsA += notesIn(*track, mainA->m_start, mainA->m_end).empty() ? 0u : 1u;
    EXPECT_GE(partsA, 4u);
    std::set<int> keysA;
    for (auto const& [tick, key] : notesIn(*style->m_tracks[kDrums], mainA->m_start, mainA->m_end))
        keysA.insert(key);
    EXPECT_GE(keysA.size(), 4u);
    int softest = 127;
    for (char level = 'A'; level <= 'D'; ++level)
    {
        auto const* main = style->section(juce::String("Main ") + level);
        for (auto const* track : style->m_tracks)
            for (auto const& [tick, key, velocity] : hitsIn(*track, main->m_start, main->m_end))
                softest = std::min(softest, velocity);

        // The same drum hit at the same step of the bar lies at the same tick in every bar.
        std::map<std::pair<int, unsigned>, std::set<unsigned>> places; // (key, step) -> tick in the bar
        auto const step = style->m_ppq / 4;
        for (auto const& [tick, key] : notesIn(*style->m_tracks[kDrums], main->m_start, main->m_end))
        {
            auto const inBar = tick % bar;
            auto const nearest = (inBar + step / 2) / step;
            places[{ key, nearest }].insert(inBar);
        }
        for (auto const& [hit, ticks] : places)
            EXPECT_EQ(ticks.size(), 1u) << "Main " << level << ": key " << hit.first << " at step " << hit.second;
    }
    EXPECT_LE(softest, 25);

    // Every fill drives as hard as its main: at least 0.9 of its notes a bar, the chord
    // parts (not only the pad) playing on after the fill's first beat.
    auto const beat = bar / (unsigned) s.numerator;
    for (char level = 'A'; level <= 'D'; ++level)
    {
        auto const* main = style->section(juce::String("Main ") + level);
        auto const* fill = style->section(juce::String("Fill In ") + level + level);
        size_t mainNotes = 0, fillNotes = 0, chordsLater = 0;
        for (size_t t = 0; t < style->m_tracks.size(); ++t)
        {
            mainNotes += notesIn(*style->m_tracks[t], main->m_start, main->m_end).size();
            auto const notes = notesIn(*style->m_tracks[t], fill->m_start, fill->m_end);
            fillNotes += notes.size();
            if (t == kChord1 || t == kChord2)
                for (auto const& [tick, key] : notes)
                    chordsLater += tick >= beat ? 1 : 0;
        }
        auto const mainBars = (main->m_end - main->m_start) / bar;
        EXPECT_GE((double) fillNotes, 0.9 * (double) mainNotes / (double) mainBars) << "Fill In " << level << level;
        EXPECT_GT(chordsLater, 0u) << "Fill In " << level << level;
    }

    // Intros and endings play a progression of their own; the longest ones at least two
    // roots, and every ending closes on the key's root from another one.
    for (auto const* name : { "Intro C", "Ending C" })
    {
        auto const roots = barRootsOf(*style, *style->section(name), bar);
        EXPECT_GE(std::set<int>(roots.begin(), roots.end()).size(), 2u) << name;
    }
    for (auto const* name : { "Ending A", "Ending B", "Ending C" })
    {
        auto const roots = barRootsOf(*style, *style->section(name), bar);
        ASSERT_GE(roots.size(), 2u);
        EXPECT_EQ(roots.back(), 0) << name;
        EXPECT_NE(roots[roots.size() - 2], 0) << name;
    }
}

/*  Main A is a full groove of its genre already, and each main above it adds parts and
    notes; the drummer uses the kit (hats, ride, rim, toms, percussion) and plays soft
    notes where the genre lives on them.
*/
TEST_P(FactoryStylesTest, PlaysAFullGrooveFromMainAWithTheWholeKit)
{
    auto const& s = GetParam();
    auto style = read();
    auto const bar = barTicksOf(*style, s);
    auto notesPerBar = [&](char level) {
        auto const* main = style->section(juce::String("Main ") + level);
        size_t notes = 0;
        for (auto const* track : style->m_tracks)
            notes += notesIn(*track, main->m_start, main->m_end).size();
        return (double) notes * bar / (double) (main->m_end - main->m_start);
    };
    auto const a = notesPerBar('A'), d = notesPerBar('D');
    EXPECT_GE(a, s.numerator == 4 ? 32.0 : 24.0) << "Main A's notes a bar";
    EXPECT_GT(d, a) << "Main D's notes a bar";

    auto const* mainA = style->section("Main A");
    std::set<int> keysA, keys;
    for (auto const& [tick, key] : notesIn(*style->m_tracks[kDrums], mainA->m_start, mainA->m_end))
        keysA.insert(key);
    for (size_t t : { kDrums, kPercussion })
        for (auto const& [tick, key] : notesIn(*style->m_tracks[t], 0, style->m_sections.back()->m_end))
            keys.insert(key);
    EXPECT_GE(keysA.size(), 5u) << "drum keys in Main A";
    EXPECT_GE(keys.size(), 12u) << "drum and percussion keys in the style";

    size_t soft = 0, drumNotes = 0;
    for (char level = 'A'; level <= 'D'; ++level)
    {
        auto const* main = style->section(juce::String("Main ") + level);
        for (size_t t : { kDrums, kPercussion })
            for (auto const& [tick, key, velocity] : hitsIn(*style->m_tracks[t], main->m_start, main->m_end))
            {
                ++drumNotes;
                soft += velocity <= 40 ? 1 : 0;
            }
    }
    ASSERT_GT(drumNotes, 0u);
    auto const softShare = 100.0 * (double) soft / (double) drumNotes;
    EXPECT_GE(softShare, (double) s.softShare) << "percent of the mains' drum notes at velocity 40 or less";
    std::printf("%-16s Main A %5.1f notes a bar, Main D %5.1f; drum keys Main A %zu, style %zu; "
                "soft drum notes %4.1f %%\n",
                s.name, a, d, keysA.size(), keys.size(), softShare);
}

/*  Intro A, B and C, each main with its fill, the break and the three endings, played in
    a row while the chords change every bar: the chord parts sound the chord's tones, the
    bass its root (or the slash bass) on the first beat, the drums their own keys, and an
    ending leaves no note on. Which notes play does not hang on the tempo: played fast, the
    run renders half the audio.
*/
TEST_P(FactoryStylesTest, FollowsTheChordsInEverySection)
{
    auto const& s = GetParam();
    auto style = read();
    std::map<int, std::set<int>> keysOf; // drum and percussion keys of the file, by track
    for (size_t t : { kDrums, kPercussion })
        for (auto const* holder : style->m_tracks[t]->m_events)
            if (auto const& m = holder->m_message; m.isNoteOn())
                keysOf[(int) t].insert(m.getNoteNumber());

    PlaybackRig rig([&style] { return style; }, false, kBlock);
    auto& preset = rig.m_arranger.m_preset;
    preset.m_tempo = 240;
    auto const speed = 120.0 / preset.m_tempo;
    auto const bar = (long) barTicksOf(*style, s);
    auto const barSamples = std::lround((double) testing_support::sampleOf((double) bar) * speed);
    auto const beatSamples = barSamples / s.numerator;
    ASSERT_EQ(beatSamples % kBlock, 0);
    // The end of a bar whose notes a chord change at the next bar may move: in ticks, a block at 120 bpm.
    auto const lastOfBar = std::lround(kBlock * speed);

    std::vector<std::pair<long, Chord>> chordAt; // from which sample each chord holds
    std::vector<std::pair<char const*, long>> sectionStarts;
    std::vector<std::pair<long, int>> barRoots; // each bar's start and the bass it asks for
    auto renderBefore = [&](long sample) {
        while (rig.renderedSamples() + kBlock <= sample)
            rig.render(1);
    };

    long nextBar = 0;
    int chordIndex = 0;
    char const* const order[] = { "Intro A",    "Intro B",    "Intro C",  "Main A",     "Fill In AA",
                                  "Main B",     "Fill In BB", "Main C",   "Fill In CC", "Main D",
                                  "Fill In DD", "Break",      "Ending A", "Ending B",   "Ending C" };
    std::vector<PlaybackRig::Event> events;
    preset.setChord(testing_support::chord(kChords[0]));
    for (size_t i = 0; i < std::size(order); ++i)
    {
        auto const* section = style->section(order[i]);
        auto const bars = (long) ((section->m_end - section->m_start) / (unsigned) bar);
        if (i == 0)
            rig.play(section);
        else
            preset.m_pSection = section;
        sectionStarts.emplace_back(order[i], nextBar);
        for (long b = 0; b < bars; ++b)
        {
            // The performer's chord lands with the bar: before the block that holds its first sample.
            renderBefore(nextBar);
            auto const c = testing_support::chord(kChords[(size_t) chordIndex++ % std::size(kChords)]);
            preset.setChord(c);
            chordAt.emplace_back(rig.renderedSamples(), c);
            barRoots.emplace_back(nextBar, c.m_hasBass ? c.m_bass.pitchClass() : c.m_root.pitchClass());
            nextBar += barSamples;
            if (b == bars - 1 && i + 1 < std::size(order))
            {
                // The next section is asked for in the last bar, as a player presses it.
                renderBefore(nextBar - beatSamples);
                preset.m_pSection = style->section(order[i + 1]);
            }
        }
        renderBefore(nextBar);
        if (juce::String(order[i]).startsWith("Ending"))
        {
            // Every key the ending struck is released by its last sample (a second
            // release of a key is harmless, a missing one hangs).
            std::map<std::pair<int, int>, bool> sounding;
            for (auto const& e : rig.m_events)
                if (e.sample < nextBar && e.message.isNoteOnOrOff())
                    sounding[{ e.track, e.message.getNoteNumber() }] = e.message.isNoteOn();
            for (auto const& [note, on] : sounding)
                EXPECT_FALSE(on) << order[i] << ": track " << kParts[(size_t) note.first].name << " key "
                                 << note.second;
        }
    }
    auto all = rig.take();

    auto chordFor = [&](long sample) -> Chord const& {
        size_t k = 0;
        while (k + 1 < chordAt.size() && chordAt[k + 1].first <= sample)
            ++k;
        return chordAt[k].second;
    };
    auto sectionFor = [&](long sample) {
        char const* name = sectionStarts.front().first;
        for (auto const& [n, start] : sectionStarts)
            if (start <= sample)
                name = n;
        return name;
    };
    auto sectionStartAfter = [&](juce::String const& section) {
        for (size_t k = 0; k + 1 < sectionStarts.size(); ++k)
            if (section == sectionStarts[k].first)
                return sectionStarts[k + 1].second;
        return nextBar;
    };

    // An intro or an ending plays its own progression in the key of the chord held.
    auto ownProgression = [](juce::String const& section) {
        return section.startsWith("Intro") || section.startsWith("Ending");
    };
    std::map<long, std::set<int>> chordTonesOfBar; // intros and endings: the chord parts' tones of each bar
    std::map<std::string, std::set<int>> partsBySection;
    for (auto const& e : all)
    {
        if (!e.message.isNoteOn() || e.sample >= nextBar)
            continue;
        partsBySection[sectionFor(e.sample)].insert(e.track);
        auto const t = (size_t) e.track;
        if (t == kDrums || t == kPercussion)
        {
            EXPECT_EQ(keysOf[(int) t].count(e.message.getNoteNumber()), 1u)
                << sectionFor(e.sample) << ": " << kParts[t].name << " played key " << e.message.getNoteNumber();
        }
        if ((t == kChord1 || t == kChord2 || t == kPad) && ownProgression(sectionFor(e.sample)))
        {
            // By bar, leaving out the notes that a chord change just before the bar moved.
            for (auto const& [start, pitchClass] : barRoots)
                if (e.sample >= start && e.sample < start + barSamples - lastOfBar)
                    chordTonesOfBar[start].insert(Note::pitchClassOf(e.message.getNoteNumber()));
        }
        else if (t == kChord1 || t == kChord2 || t == kPad)
        {
            auto const& c = chordFor(e.sample);
            EXPECT_EQ(pitchClasses(c).count(Note::pitchClassOf(e.message.getNoteNumber())), 1u)
                << sectionFor(e.sample) << ": " << kParts[t].name << " played key " << e.message.getNoteNumber()
                << " under " << c.toString() << " at sample " << e.sample;
        }
    }
    for (auto const* name : order)
        EXPECT_GE(partsBySection[name].size(), 3u) << name;

    /*  The bass: the root, or the slash bass, on every bar's first beat. In an intro or
        an ending, the bar's own chord over its bass, and an ending's last bar on the
        root of the chord held.
    */
    for (auto const& [start, pitchClass] : barRoots)
    {
        int first = -1;
        for (auto const& e : all)
            if (e.track == (int) kBass && e.message.isNoteOn() && e.sample >= start - 2
                && e.sample < start + beatSamples / 4)
            {
                first = e.message.getNoteNumber();
                break;
            }
        ASSERT_GE(first, 0) << sectionFor(start) << ": no bass at sample " << start;
        juce::String const section = sectionFor(start);
        if (!ownProgression(section))
        {
            EXPECT_EQ(Note::pitchClassOf(first), pitchClass)
                << section << ": bass key " << first << " under " << chordFor(start).toString();
            continue;
        }
        auto tones = chordTonesOfBar[start];
        tones.insert(Note::pitchClassOf(first));
        EXPECT_TRUE(formsAChord(tones)) << section << ": the bar at sample " << start << " under "
                                        << chordFor(start).toString() << " is no chord over its bass " << first << " ("
                                        << juce::StringArray([&] {
                                               juce::StringArray names;
                                               for (auto pc : tones)
                                                   names.add(Note(57 + pc).toString());
                                               return names;
                                           }())
                                               .joinIntoString(" ")
                                        << ")";
        auto const last = start + barSamples >= sectionStartAfter(section);
        if (section.startsWith("Ending") && last)
        {
            EXPECT_EQ(Note::pitchClassOf(first), chordFor(start).m_root.pitchClass())
                << section << " ends on bass key " << first << " under " << chordFor(start).toString();
        }
    }
}

/*  The same sections, a bar each, through the tracks' own instruments: the General MIDI
    SoundFont (TimGM6mb here) at each track's program sounds in every one.
*/
TEST_P(FactoryStylesSoundTest, SoundsInEverySectionThroughTheGeneralMidiSoundFont)
{
    auto const& s = GetParam();
    Settings::AutoReinstate layers { AudioEngine::kOptionLayers, 7 };
    PlaybackRig rig([this] { return read(); }, true, kBlock);
    auto style = rig.m_style;
    for (auto const* track : style->m_tracks)
    {
        auto const* instrument = dynamic_cast<SFInstrument const*>(track->getInstrument().get());
        ASSERT_NE(instrument, nullptr);
        ASSERT_NE(instrument->getSynth(), nullptr) << track->getName();
        EXPECT_TRUE(instrument->getSynth()->isLoaded()) << track->getName();
    }
    auto& preset = rig.m_arranger.m_preset;
    // Whether a section sounds does not hang on its tempo: a fast one renders half the audio.
    preset.m_tempo = 240;
    preset.setChord(testing_support::chord("C"));
    auto const bar = (long) barTicksOf(*style, s);
    auto const blocksPerBar = (int) (testing_support::sampleOf((double) bar) * 120 / preset.m_tempo / kBlock);

    for (size_t i = 0; i < std::size(kSectionNames); ++i)
    {
        auto const* section = style->section(kSectionNames[i]);
        if (i == 0)
            rig.play(section);
        else
            preset.m_pSection = section;
        preset.setChord(testing_support::chord(kChords[i % std::size(kChords)]));
        auto const first = rig.m_blockPeaks.size();
        rig.render(blocksPerBar);
        float peak = 0.0f;
        for (auto k = first; k < rig.m_blockPeaks.size(); ++k)
            peak = std::max(peak, rig.m_blockPeaks[k]);
        EXPECT_GT(peak, 0.01f) << kSectionNames[i] << " is silent";
        // Headroom: at the default master, no section comes above -1 dBFS.
        EXPECT_LE(peak, std::pow(10.0f, -1.0f / 20.0f)) << kSectionNames[i];
        // Sections switch at a bar's end: the next one is asked for within this bar.
    }
}

/*  The style as a band plays it, at its own tempo under the chord C, rendered once
    through FluidR3 GM, the set it is made for: every section in a row (each main twice
    over, the endings each from a stop). Every section keeps 3 dB of headroom at the
    default master; Main D is fuller than Main A, not much louder or softer; the mains
    sound as a stereo picture, not as one channel twice, and never fall silent for 50 ms.
*/
TEST_P(FactoryStylesMixTest, KeepsItsHeadroomItsStereoPictureAndNoHoleAtItsOwnTempo)
{
    auto const& s = GetParam();
    PlaybackRig rig([this] { return read(); }, true, kBlock);
    rig.m_keepAudio = true;
    auto style = rig.m_style;
    auto& preset = rig.m_arranger.m_preset;
    preset.m_tempo = s.tempo;
    preset.setChord(testing_support::chord("C"));
    auto const samplesPerTick = 60.0 / (s.tempo * (double) style->m_ppq) * 48000.0;
    auto const barSamples = barTicksOf(*style, s) * samplesPerTick;
    auto renderTo = [&](double sample) {
        while ((double) rig.renderedSamples() < sample)
            rig.render(1);
    };

    // Each section and how many times over it plays.
    std::pair<char const*, int> const order[] = {
        { "Intro A", 1 },    { "Intro B", 1 },    { "Intro C", 1 },  { "Main A", 2 },     { "Fill In AA", 1 },
        { "Main B", 2 },     { "Fill In BB", 1 }, { "Main C", 2 },   { "Fill In CC", 1 }, { "Main D", 2 },
        { "Fill In DD", 1 }, { "Break", 1 },      { "Ending A", 1 }, { "Ending B", 1 },   { "Ending C", 1 },
    };
    struct Span
    {
        std::string name;
        long from, to;
    };
    std::vector<Span> spans;
    double at = 0.0;
    for (size_t i = 0; i < std::size(order); ++i)
    {
        auto const* section = style->section(order[i].first);
        ASSERT_NE(section, nullptr) << order[i].first;
        auto const bars = (int) ((section->m_end - section->m_start) / barTicksOf(*style, s)) * order[i].second;
        auto const ending = juce::String(order[i].first).startsWith("Ending");
        if (i == 0 || ending)
        {
            // The first section and each ending start from a stop, so that every ending is heard whole.
            renderTo(at);
            rig.play(section);
            at = (double) rig.renderedSamples();
        }
        else
        {
            preset.m_pSection = section;
        }
        auto const end = at + bars * barSamples;
        spans.push_back({ order[i].first, (long) at, (long) end });
        // The next section is asked for in the last beat, so that a fill or the break, which
        // starts at the next beat, starts with the bar too.
        renderTo(end - barSamples / s.numerator / 2);
        at = end;
        if (ending)
        {
            renderTo(at + 48000.0); // its last chord rings out
            at = (double) rig.renderedSamples();
        }
    }
    renderTo(at);
    auto const& left = rig.m_audioOut[0];
    auto const& right = rig.m_audioOut[1];
    auto decibels = [](double power) { return 10.0 * std::log10(power + 1e-20); };

    std::string peaks;
    double rmsA = 0.0, rmsD = 0.0, lr = 0.0, ll = 0.0, rr = 0.0, quietest = 0.0;
    std::string quietestAt;
    for (auto const& span : spans)
    {
        float peak = 0.0f;
        double power = 0.0;
        for (auto i = span.from; i < span.to; ++i)
        {
            peak = std::max({ peak, std::abs(left[(size_t) i]), std::abs(right[(size_t) i]) });
            power += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        }
        auto const peakDb = 20.0 * std::log10(std::max(peak, 1e-9f));
        EXPECT_LE(peakDb, -3.0) << span.name << "'s peak, dBFS";
        peaks += (peaks.empty() ? " " : ", ") + span.name + " " + juce::String(peakDb, 1).toStdString();
        if (!span.name.starts_with("Main "))
            continue;
        if (span.name == "Main A")
            rmsA = decibels(power / (2.0 * (double) (span.to - span.from)));
        if (span.name == "Main D")
            rmsD = decibels(power / (2.0 * (double) (span.to - span.from)));
        for (auto i = span.from; i < span.to; ++i)
        {
            lr += (double) left[(size_t) i] * right[(size_t) i];
            ll += (double) left[(size_t) i] * left[(size_t) i];
            rr += (double) right[(size_t) i] * right[(size_t) i];
        }
        // Every 50 ms, each 10 ms.
        constexpr long kWindow = 2400, kHop = 480;
        for (auto from = span.from; from + kWindow <= span.to; from += kHop)
        {
            double window = 0.0;
            for (auto i = from; i < from + kWindow; ++i)
                window += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
            auto const level = decibels(window / (2.0 * kWindow));
            if (quietestAt.empty() || level < quietest)
            {
                quietest = level;
                quietestAt = span.name + " at " + std::to_string((from - span.from) * 1000 / 48000) + " ms";
            }
        }
    }
    auto const correlation = lr / std::sqrt(ll * rr + 1e-30);
    EXPECT_LE(rmsD - rmsA, 4.0) << "Main D against Main A, dB RMS";
    EXPECT_GE(rmsD - rmsA, -4.0) << "Main D against Main A, dB RMS";
    EXPECT_LE(correlation, 0.9) << "the mains' left and right";
    EXPECT_GE(quietest, -45.0) << "the quietest 50 ms of the mains, dBFS, " << quietestAt;
    std::printf(
        "%-16s RMS Main A %5.1f, Main D %5.1f dBFS (%+4.1f dB); L/R correlation %4.2f; quietest 50 ms %5.1f dBFS "
        "(%s); peaks dBFS:%s\n",
        s.name, rmsA, rmsD, rmsD - rmsA, correlation, quietest, quietestAt.c_str(), peaks.c_str());
}

/*  A chord played a 16th after a bar's first beat, in every main: the mix keeps sounding
    through the change. Each main's third bar repeats its first, note for note; the chord
    changes from C to Bb (no tone in common, every pitched note moves) in the third, and
    each 50 ms of the rest of that bar is compared with the same place of the first.
*/
TEST_P(FactoryStylesChordChangeTest, KeepsSoundingThroughAChordChangeOffTheBeat)
{
    auto const& s = GetParam();
    PlaybackRig rig([this] { return read(); }, true, kBlock);
    rig.m_keepAudio = true;
    auto style = rig.m_style;
    auto& preset = rig.m_arranger.m_preset;
    preset.m_tempo = 240;
    preset.setChord(testing_support::chord("C"));
    auto const speed = 120.0 / preset.m_tempo;
    auto const barSamples =
        (long) std::lround((double) testing_support::sampleOf((double) barTicksOf(*style, s)) * speed);
    auto const sixteenth = (long) std::lround((double) testing_support::sampleOf(style->m_ppq / 4.0) * speed);
    ASSERT_EQ(barSamples % kBlock, 0);
    ASSERT_EQ(sixteenth % kBlock, 0);
    auto renderTo = [&](long sample) {
        while (rig.renderedSamples() < sample)
            rig.render(1);
    };

    constexpr long kWindow = 2400, kHop = 480; // 50 ms, every 10 ms
    auto level = [&](long from) {
        double sum = 0.0;
        for (long i = from; i < from + kWindow; ++i)
            for (auto const& channel : rig.m_audioOut)
                sum += (double) channel[(size_t) i] * channel[(size_t) i];
        return 10.0 * std::log10(sum / (2.0 * kWindow) + 1e-12);
    };

    long sectionStart = 0;
    for (char main = 'A'; main <= 'D'; ++main)
    {
        auto const* section = style->section(juce::String("Main ") + main);
        ASSERT_EQ(section->m_end - section->m_start, 2 * barTicksOf(*style, s));
        if (main == 'A')
            rig.play(section);
        else
            preset.m_pSection = section;
        auto const changed = sectionStart + 2 * barSamples;
        renderTo(changed + sixteenth);
        preset.setChord(testing_support::chord("Bb"));
        // The next main is asked for within this bar, the chord C again for its start.
        renderTo(changed + barSamples - kBlock);
        if (main < 'D')
            preset.m_pSection = style->section(juce::String("Main ") + (char) (main + 1));
        renderTo(changed + barSamples);
        preset.setChord(testing_support::chord("C"));

        double worst = 1000.0;
        long worstAt = 0;
        for (long at = sixteenth; at + kWindow <= barSamples; at += kHop)
        {
            auto const reference = level(sectionStart + at);
            if (reference < -60.0)
                continue; // a rest in the unchanged bar too
            auto const drop = level(changed + at) - reference;
            if (drop < worst)
            {
                worst = drop;
                worstAt = at;
            }
        }
        EXPECT_GE(worst, -12.0) << "Main " << main << ": " << worst << " dB at " << worstAt * 1000 / 48000
                                << " ms into the bar";
        sectionStart = changed + barSamples;
    }
}

/*  The next factory style asked for in mid-bar while this one plays, in blocks of 512
    that do not meet the bar line: the new style takes over at the bar line; the old one is
    heard up to it in the block of the handover and its notes ring out after it, so no
    block comes out silent; once its release has died away it is bypassed.
*/
TEST_P(FactoryStylesTest, HandsOverToTheNextStyleAtTheBarLineWithoutASilentBlock)
{
    auto const& s = GetParam();
    size_t index = 0;
    while (index < std::size(kFactoryStyles) && std::strcmp(kFactoryStyles[index].name, s.name) != 0)
        ++index;
    auto const& next = kFactoryStyles[(index + 1) % std::size(kFactoryStyles)];
    constexpr int block = 512;
    PlaybackRig rig([this] { return read(); }, true, block);
    rig.m_keepAudio = true;
    auto& preset = rig.m_arranger.m_preset;
    preset.m_tempo = 120;
    preset.setChord(testing_support::chord("C"));
    rig.play(rig.m_style->section("Main A"));
    auto other = std::make_shared<Style>();
    ASSERT_TRUE(other->read(styleFile(next.name), nullptr)) << next.name;
    rig.addWaitingStyle(other, true);
    auto const bar = testing_support::sampleOf((double) barTicksOf(*rig.m_style, s));
    // Asked for in the first bar, it takes over at the first bar line.
    auto const handover = bar;
    ASSERT_NE(handover % block, 0) << "the bar line must fall inside a block";
    auto renderTo = [&](long sample) {
        while (rig.renderedSamples() < sample)
            rig.render(1);
    };

    renderTo(bar / 2);
    preset.m_pStyle = other;
    preset.m_pSection = other->section("Main A");
    renderTo(handover + 2 * bar);
    EXPECT_FALSE(other->isByPassFlag()) << next.name << " has not taken over";

    float before = 0.0f;
    for (auto i = handover / block * block; i < handover; ++i)
        for (auto const& channel : rig.m_audioOut)
            before = std::max(before, std::abs(channel[(size_t) i]));
    EXPECT_GT(before, 0.0f) << "the old style is silent in the handover's block before the bar line";
    for (auto k = (size_t) (handover / block) - 4; k < rig.m_blockPeaks.size(); ++k)
        EXPECT_GT(rig.m_blockPeaks[k], 0.0f)
            << "a silent block " << (long) k * block - handover << " samples after the handover to " << next.name;

    // Bypassed once its release has died away, at the latest RETIRE_SECONDS after the bar line.
    renderTo(handover + (long) (IArranger::Engine::RETIRE_SECONDS * 48000.0) + block);
    EXPECT_TRUE(rig.m_style->isByPassFlag()) << "the old style is still rendered";
}

namespace
{
std::string styleName(::testing::TestParamInfo<FactoryStyle> const& info)
{
    return juce::String(info.param.name)
        .retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        .toStdString();
}
} // namespace

#define FACTORY_STYLE_SUITES(suite, name, tempo, numerator, denominator, soft)                              \
    INSTANTIATE_TEST_SUITE_P(suite, FactoryStylesTest,                                                      \
                             ::testing::Values(FactoryStyle { name, tempo, numerator, denominator, soft }), \
                             styleName);                                                                    \
    INSTANTIATE_TEST_SUITE_P(suite, FactoryStylesSoundTest,                                                 \
                             ::testing::Values(FactoryStyle { name, tempo, numerator, denominator, soft }), \
                             styleName);                                                                    \
    INSTANTIATE_TEST_SUITE_P(suite, FactoryStylesChordChangeTest,                                           \
                             ::testing::Values(FactoryStyle { name, tempo, numerator, denominator, soft }), \
                             styleName);                                                                    \
    INSTANTIATE_TEST_SUITE_P(suite, FactoryStylesMixTest,                                                   \
                             ::testing::Values(FactoryStyle { name, tempo, numerator, denominator, soft }), \
                             styleName);
FACTORY_STYLES(FACTORY_STYLE_SUITES)
#undef FACTORY_STYLE_SUITES
