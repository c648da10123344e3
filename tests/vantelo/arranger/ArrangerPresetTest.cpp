/*
 * Takes arranger presets through their whole life: the running preset is written to a JSON object
 * or a file, read back into a separate Preset, and applied with setPreset, with checks after each
 * stage. Reading has to leave the running style, groups and pads as they are; applying then moves
 * in the parts the preset's flags name. The fixture gives a test its own style, folders and rig,
 * so a test may change the running preset freely. Log captures and recording listeners turn
 * messages and notification order into values that can be compared. Settings are changed through
 * scoped objects, usually for the rest of a test or block.
 */
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include "kormi/JSON.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/RecordingProgress.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/TestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace vantelo;
using testing_support::LogCapture;
using testing_support::PresetFolders;
using testing_support::writePadStyle;
using testing_support::writeWav;
using testing_support::StyleBuilder;
using Preset = IArranger::Preset;

namespace
{
// Text that is not a JSON object is reported but still returned. ASSERT macros leave with a bare
// return, which a function that yields a value cannot use, so a bad literal also shows up as later
// failures in the calling test.
juce::var presetJson(char const* text)
{
    auto value = juce::JSON::parse(juce::String(text));
    EXPECT_TRUE(value.isObject()) << text;
    return value;
}

/*  The real arranger over a style stored in the styles folder ("Rock.mid": Intro, Main A
    returning to the previous main, Main B, Fill), with a test instrument on the first
    melody track.
*/
class ArrangerPresetTest : public ::testing::Test
{
protected:
    // The builder that writes Rock.mid also feeds the rig, so a preset naming that file resolves
    // to the style the rig is running. Tests that expect a shared style pointer depend on this. A
    // constructor cannot use ASSERT macros, hence the EXPECT on the write: after a failed write
    // the test body still runs.
    ArrangerPresetTest()
    {
        m_builder.section("Intro", 0, 1);
        m_builder.section("Main A", 100, 2);
        m_builder.section("Main B", 100, 2);
        m_builder.section("Fill", 200, 1);
        auto& bass = m_builder.track("Bass");
        m_builder.note(bass, 0, 100, 36);
        EXPECT_TRUE(m_builder.build()->write(m_folders.m_styles.getChildFile("Rock.mid")));
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        auto& melody = *m_rig->preset().m_pMelody;
        m_melodyInstrument = testing_support::makeTestInstrument();
        melody.track(0)->setInstrument(m_melodyInstrument.instrument, false);
    }

    Preset& running() { return m_rig->preset(); }
    Arranger& arranger() { return m_rig->arranger(); }

    // Declaration order matters here. Members are built from top to bottom and destroyed from
    // bottom to top, so the factory, the folders and the builder exist before the rig and outlive
    // it. All of them, m_log included, are constructed before the constructor body writes the
    // style and makes the rig.
    testing_support::TestInstanceFactory m_factory;
    PresetFolders m_folders;
    StyleBuilder m_builder;
    // Held by pointer because the rig takes a builder that already has its sections and track, and
    // those are added in the constructor body, too late for an initialiser.
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    testing_support::TestInstrument m_melodyInstrument;
    LogCapture m_log;
};

// A flat copy of the plain values of a preset, detached from it, so that the expected values stay
// fixed whatever happens to the running preset later. The section is kept by name, and an empty
// name stands for no section.
struct Fields
{
    bool hasStyle;
    juce::String section;
    int tempo, transposition, keyNote, direction, split, octave, syncro;
    bool percussion, locked, bass;
    juce::File lyrics;

    // The list is matched to the members by position, so its order has to follow the declarations
    // above. Two neighbouring ints swapped here would still compile, and since both sides of a
    // comparison may come from this function, the mistake could go unseen.
    static Fields of(Preset const& p)
    {
        return { p.m_pStyle != nullptr,
                 p.m_pSection != nullptr ? p.m_pSection->m_name : juce::String(),
                 p.m_tempo,
                 p.m_transposition,
                 p.m_keyNote.m_number,
                 p.m_keyNote.m_direction,
                 p.m_splitNote,
                 p.m_octave,
                 p.m_syncro,
                 p.m_percussionOnly,
                 p.m_chordsLocked,
                 p.m_manualBass,
                 p.m_lyrics };
    }
};
} // namespace

// Writes the running preset once for each mask and reads the result into a fresh Preset. A field
// must come back with the written value when its flag is in the mask, and with the default
// otherwise. The values are set away from the defaults, so both a lost part and a part that slips
// in without its flag show up.
TEST_F(ArrangerPresetTest, ObjectRoundTripKeepsExactlyTheMaskedParts)
{
    auto& r = running();
    arranger().setStyle(m_rig->m_style, m_rig->section("Main B"));
    r.m_tempo = 97;
    r.m_transposition = -3;
    r.m_keyNote = CTA::KeyNote(Note(32), CTA::KeyNote::Down);
    r.m_splitNote = 60;
    r.m_octave = 1;
    r.m_syncro = 3;
    r.m_percussionOnly = true;
    r.m_chordsLocked = false;
    r.m_manualBass = false;
    r.m_lyrics = m_folders.m_lyrics.getChildFile("Song.txt");
    // The chord, the half bar and the metronome are set so that their absence after the read means
    // something: no mask may carry them over.
    r.setChord(testing_support::chord("G7"));
    r.m_semiBar = true;
    r.m_metronome = true;
    auto const expected = Fields::of(r);
    Preset const defaults;

    std::vector<uint32_t> masks;
    // Doubles the bit from 1 up to FLAG_PADS_MIXER, which tries the flags one at a time. Each bit
    // in that span has to be a flag the reader gives back, because m_flags is compared with the
    // mask below. A flag added above FLAG_PADS_MIXER would not be reached until the bound is
    // moved.
    for (uint32_t bit = 1; bit <= Preset::FLAG_PADS_MIXER; bit <<= 1)
        masks.push_back(bit);
    masks.push_back(Preset::FLAGS_STATE);
    masks.push_back(Preset::FLAGS_STATE | Preset::FLAG_HEADER | Preset::FLAG_PADS | Preset::FLAG_PADS_MIXER);

    for (auto const mask : masks)
    {
        SCOPED_TRACE(mask);
        juce::var object;
        r.write(object, "Name", mask);
        EXPECT_EQ((int) object["version"], 2);
        EXPECT_EQ(object.hasProperty("this"), (mask & Preset::FLAG_HEADER) != 0);
        EXPECT_EQ(object.hasProperty("mixer"), (mask & Preset::FLAGS_MIXER) != 0);
        // The flags and the name are stored in the header object "this". Without a header both
        // helpers return their fallback argument, so there is nothing to compare.
        if ((mask & Preset::FLAG_HEADER) != 0)
        {
            EXPECT_EQ(Preset::flags(object, 0), mask);
            EXPECT_EQ(Preset::name(object, "x"), "Name");
        }

        Preset read;
        ASSERT_TRUE(read.read(object, nullptr));
        // The reader builds m_flags from the parts it finds. The header is not such a part, so its
        // bit is taken out of the expected mask; a mask of FLAG_HEADER alone reads back as 0.
        EXPECT_EQ(read.m_flags, mask & ~Preset::FLAG_HEADER);
        auto const got = Fields::of(read);
        // Gives the written value if the mask holds the flag and the default if not. With
        // FLAG_TEMPO alone, the tempo must read 97 while the transposition must be 0 rather than
        // the -3 of the running preset.
        auto const pick = [mask](uint32_t flag, auto mine, auto theirs) { return (mask & flag) != 0 ? mine : theirs; };
        EXPECT_EQ(got.hasStyle, pick(Preset::FLAG_STYLE, true, false));
        EXPECT_EQ(got.section, pick(Preset::FLAG_STYLE, expected.section, juce::String()));
        EXPECT_EQ(got.tempo, pick(Preset::FLAG_TEMPO, expected.tempo, defaults.m_tempo));
        EXPECT_EQ(got.transposition, pick(Preset::FLAG_TRANSPOSITION, expected.transposition, 0));
        // The note is stored as its distance from 21 within the octave: 32 becomes 11 and reads
        // back as 21 + 11 = 32. A note outside 21 to 32 would not survive the trip, as 60 is
        // stored as 3 and 3 reads 24.
        EXPECT_EQ(got.keyNote, pick(Preset::FLAG_KEY_NOTE, 32, 24));
        EXPECT_EQ(got.direction, pick(Preset::FLAG_KEY_NOTE, 2, 1));
        EXPECT_EQ(got.split, pick(Preset::FLAG_SPLIT_NOTE, 60, defaults.m_splitNote));
        EXPECT_EQ(got.octave, pick(Preset::FLAG_OCTAVE, 1, 0));
        EXPECT_EQ(got.syncro, pick(Preset::FLAG_SYNCRO, 3, 0));
        EXPECT_EQ(got.percussion, pick(Preset::FLAG_CHORDS, true, false));
        EXPECT_EQ(got.locked, pick(Preset::FLAG_CHORDS, false, true));
        // False for both kinds of mask, since the written value and the default agree. This line
        // therefore cannot tell a stored value from an untouched one, unlike the two above it,
        // whose values differ from their defaults.
        EXPECT_EQ(got.bass, false);
        EXPECT_EQ(got.lyrics, pick(Preset::FLAG_LYRICS, expected.lyrics, juce::File()));
        // Running state only.
        EXPECT_FALSE(read.m_chord.isChord());
        EXPECT_FALSE(read.m_semiBar);
        EXPECT_FALSE(read.m_metronome);
        // The returns belong to the melody group, so either flag is enough to create it. In the
        // same way the pads or their mixer alone create the pads container.
        EXPECT_EQ(read.m_pMelody != nullptr, (mask & (Preset::FLAG_MELODY | Preset::FLAG_RETURNS)) != 0);
        EXPECT_EQ(read.m_pPhysical != nullptr, (mask & Preset::FLAG_PHYSICAL) != 0);
        EXPECT_EQ(read.m_pPads != nullptr, (mask & (Preset::FLAG_PADS | Preset::FLAG_PADS_MIXER)) != 0);
    }
}

// Writing to a file has an effect on the preset itself: on success it remembers the file and takes
// the mask as its flags. A read from a file likewise records where it came from.
TEST_F(ArrangerPresetTest, StateFileRoundTripThroughTheFile)
{
    auto& r = running();
    r.m_tempo = 133;
    r.m_transposition = 4;
    auto const file = m_folders.m_home.folder().getChildFile("arranger.state");
    ASSERT_TRUE(r.write(file, Preset::FLAGS_STATE));
    EXPECT_TRUE(m_log.contains("Preset arranger.state was written successfully", spdlog::level::warn));
    ASSERT_NE(r.m_pFile, nullptr);
    EXPECT_EQ(*r.m_pFile, file);
    EXPECT_EQ(r.m_flags, Preset::FLAGS_STATE);
    EXPECT_EQ(r.m_stylePresetNumber, 0u);

    auto read = std::make_shared<Preset>();
    ASSERT_TRUE(read->read(file, nullptr));
    EXPECT_EQ(read->m_flags, Preset::FLAGS_STATE);
    EXPECT_EQ(read->m_tempo, 133);
    EXPECT_EQ(read->m_transposition, 4);
    EXPECT_EQ(read->m_pStyle, r.m_pStyle) << "the running style is shared, not loaded again";
    ASSERT_NE(read->m_pFile, nullptr);
    EXPECT_EQ(*read->m_pFile, file);

    // Text that does not parse makes the read fail, and the preset must not claim the file as its
    // own: m_pFile stays null.
    file.replaceWithText("{ not json");
    Preset broken;
    EXPECT_FALSE(broken.read(file, nullptr));
    EXPECT_EQ(broken.m_pFile, nullptr);
}

// U+1F3B9 and U+20000 lie past the BMP (a surrogate pair in the file's escapes), U+00E9 within it.
TEST_F(ArrangerPresetTest, ANamePastTheBasicPlaneReadsBackEqual)
{
    // The characters are spelled as UTF-8 bytes, so the test does not depend on the encoding the
    // compiler assumes for this source.
    auto const name = juce::String::fromUTF8("Ballad \xF0\x9F\x8E\xB9 \xF0\xA0\x80\x80 \xC3\xA9");
    auto const file = m_folders.m_home.folder().getChildFile(name + ".json");
    ASSERT_TRUE(running().write(file, Preset::FLAGS_STATE | Preset::FLAG_HEADER));
    auto const stored = kormi::readJSON(file);
    // No name was passed to the write, so the stored one comes from the file name without its
    // extension. The empty fallback makes a missing name fail the comparison, and comparing as
    // std::string checks the UTF-8 bytes.
    EXPECT_EQ(Preset::name(stored, {}).toStdString(), name.toStdString());
    auto read = std::make_shared<Preset>();
    ASSERT_TRUE(read->read(file, nullptr));
    EXPECT_TRUE(m_log.texts(spdlog::level::err).empty());
}

// A good write comes first so that there is a remembered file and a remembered mask to lose. The
// failing writes use another mask, FLAGS_STATE instead of FLAG_TEMPO, so a preset that took over
// the flags before the write had succeeded would be noticed.
TEST_F(ArrangerPresetTest, FailedWritesChangeNothing)
{
    auto& r = running();
    auto const good = m_folders.m_home.folder().getChildFile("good.json");
    ASSERT_TRUE(r.write(good, Preset::FLAG_TEMPO));
    auto const goodText = good.loadFileAsString();

    auto const folder = m_folders.m_home.folder().getChildFile("taken");
    ASSERT_TRUE(folder.createDirectory());
    // The file inside keeps the folder from being empty. An empty folder can be removed like a
    // file to make room for the target, and the write might then succeed.
    ASSERT_TRUE(folder.getChildFile("inside.txt").replaceWithText("kept"));
    // Two ways to fail: the first target's parent folder does not exist, and the second target's
    // path is taken by a folder.
    juce::File const targets[] = { m_folders.m_home.folder().getChildFile("missing/preset.json"), folder };
    for (auto const& target : targets)
    {
        SCOPED_TRACE(target.getFullPathName());
        m_log.clear();
        EXPECT_FALSE(r.write(target, Preset::FLAGS_STATE));
        EXPECT_TRUE(m_log.contains("Failed to write preset " + target.getFullPathName().toStdString(),
                                   spdlog::level::critical));
        for (auto const& line : m_log.texts())
            EXPECT_EQ(line.find("was written successfully"), std::string::npos) << line;
        ASSERT_NE(r.m_pFile, nullptr);
        EXPECT_EQ(*r.m_pFile, good);
        EXPECT_EQ(r.m_flags, Preset::FLAG_TEMPO);
    }
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(good.loadFileAsString(), goodText);
}

// Each row gives a preset text, whether the read succeeds, the flags it must leave and an optional
// closer look. A missing version, 0 and 3 are refused, while 1 and 2 are read. A value that is out
// of range is dropped without failing the read: it sets no flag and its field keeps the default.
TEST_F(ArrangerPresetTest, ReaderRulesForAbsentAndOddValues)
{
    struct Case
    {
        char const* text;
        bool ok;
        uint32_t flags;
        // May be left empty, and the loop below tests it before the call, because calling an empty
        // std::function throws.
        std::function<void(Preset const&)> check;
    };
    Preset const defaults;
    Case const cases[] = {
        { "{}", false, 0, {} },
        { R"({"version": 3})", false, 0, {} },
        { R"({"version": 0})", false, 0, {} },
        { R"({"version": 1})", true, 0, {} },
        { R"({"version": 2, "tempo": 0, "transposition": 5000, "keyboard_split_note": -1})", true, 0,
          [&](Preset const& p) {
              EXPECT_EQ(p.m_tempo, 120);
              EXPECT_EQ(p.m_transposition, 0);
              EXPECT_EQ(p.m_splitNote, defaults.m_splitNote);
          } },
        { R"({"version": 2, "key_note": {"note": 3}})", true, Preset::FLAG_KEY_NOTE,
          [](Preset const& p) {
              // 3 steps up from 21 is 24, and a missing direction reads 1. The next row leaves out
              // the note as well, which counts as 0 and gives 21.
              EXPECT_EQ(p.m_keyNote.m_number, 24);
              EXPECT_EQ(p.m_keyNote.m_direction, 1);
          } },
        { R"({"version": 2, "key_note": {}})", true, Preset::FLAG_KEY_NOTE,
          [](Preset const& p) { EXPECT_EQ(p.m_keyNote.m_number, 21) << "no note reads A"; } },
        { R"({"version": 2, "percussion_only": true})", true, Preset::FLAG_CHORDS,
          [](Preset const& p) {
              // One of the three chord keys is enough to set FLAG_CHORDS, and the two that are
              // missing then read true. For manual_bass this differs from a preset without any
              // chord key, which keeps its default of false.
              EXPECT_TRUE(p.m_percussionOnly);
              EXPECT_TRUE(p.m_chordsLocked);
              EXPECT_TRUE(p.m_manualBass) << "an absent manual_bass reads true";
          } },
        { R"({"version": 2, "lyrics": ""})", true, Preset::FLAG_LYRICS,
          [](Preset const& p) { EXPECT_EQ(p.m_lyrics, juce::File()); } },
        { R"({"version": 2, "style": "nullptr"})", true, Preset::FLAG_STYLE,
          [](Preset const& p) { EXPECT_EQ(p.m_pStyle, nullptr); } },
        { R"({"version": 2, "style": ""})", true, 0, {} },
        { R"({"version": 2, "mixer": 5, "syncro": 2, "keyboard_octave": -1})", true,
          Preset::FLAG_SYNCRO | Preset::FLAG_OCTAVE,
          [](Preset const& p) {
              // A mixer that is not an object adds no flag and does not stop the keys beside it
              // from being read. A negative octave is a valid value, while the negative split note
              // in the earlier row was dropped.
              EXPECT_EQ(p.m_syncro, 2);
              EXPECT_EQ(p.m_octave, -1);
          } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_log.clear();
        Preset p;
        EXPECT_EQ(p.read(presetJson(c.text), nullptr), c.ok);
        EXPECT_EQ(p.m_flags, c.flags);
        // The message has to appear exactly when the read is refused. In this table the version is
        // the one reason for refusal, so the two conditions can be compared directly.
        EXPECT_EQ(m_log.contains("Failed to read preset: Its version is not supported", spdlog::level::critical),
                  !c.ok);
        if (c.check)
            c.check(p);
    }
}

TEST_F(ArrangerPresetTest, KeyNotesAreWrittenAsPitchClassesFromA)
{
    // The stored note is (number - 21) modulo 12. 24 gives 3, 21 gives 0 and 32 gives 11, while 60
    // gives 39 modulo 12 = 3, the same as 24: the octave is not stored.
    std::pair<int, int> const cases[] = { { 24, 3 }, { 21, 0 }, { 32, 11 }, { 60, 3 } };
    for (auto const& [number, note] : cases)
    {
        Preset p;
        p.m_keyNote = CTA::KeyNote(Note(number), CTA::KeyNote::Up);
        juce::var o;
        p.write(o, {}, Preset::FLAG_KEY_NOTE);
        EXPECT_EQ((int) o["key_note"]["note"], note) << number;
        EXPECT_EQ((int) o["key_note"]["direction"], 0);
    }

    // A preset without a style writes the string "nullptr" instead of leaving the key out. The
    // reader takes that string as a style part that holds no style, so "no style" survives a round
    // trip and stays distinct from "says nothing about the style".
    Preset empty;
    juce::var o;
    empty.write(o, {}, Preset::FLAG_STYLE | Preset::FLAG_MELODY);
    EXPECT_EQ(o["style"].toString(), "nullptr");
    EXPECT_FALSE(o.hasProperty("section"));
    EXPECT_FALSE(o.hasProperty("successor_previous"));
    ASSERT_TRUE(o["mixer"].isObject());
    EXPECT_EQ(o["mixer"].getDynamicObject()->getProperties().size(), 0) << "no melody group: an empty mixer";
}

// These helpers look at the raw JSON, so a stored preset can be described without building a
// Preset from it. They accept both a preset with a header and a memory entry, which points to a
// file by type and relative path.
TEST_F(ArrangerPresetTest, HelpersOverPresetObjects)
{
    auto const file = presetJson(R"({"version": 2, "tempo": 100})");
    EXPECT_EQ(Preset::flags(file, 77u), 77u);
    EXPECT_EQ(Preset::name(file, "fallback"), "fallback");
    EXPECT_FALSE(Preset::isPreselect(file));

    auto const headerless = presetJson(R"({"this": {}})");
    EXPECT_EQ(Preset::flags(headerless, 5u), 5u);
    EXPECT_EQ(Preset::name(headerless, "fb"), "fb");

    // Carries a header and a memory entry's keys together, with opposite preselect values: the
    // true one in the entry decides the result. setPreselect then has to change both places, or
    // the two would disagree again.
    auto both =
        presetJson(R"({"this": {"name": "A", "flags": 32769, "preselect": false}, "is_memory": 1, "preselect": true})");
    EXPECT_TRUE(Preset::isPreselect(both));
    EXPECT_EQ(Preset::flags(both, 0), 32769u);
    Preset::setPreselect(both, false);
    EXPECT_FALSE((bool) both["this"]["preselect"]);
    EXPECT_FALSE((bool) both["preselect"]);
    Preset::setPreselect(both, true);
    EXPECT_TRUE((bool) both["this"]["preselect"]);
    EXPECT_TRUE((bool) both["preselect"]);

    auto plain = presetJson(R"({"version": 2})");
    // With neither a header nor is_memory there is no place for the mark, so the object is left
    // without the key.
    Preset::setPreselect(plain, true);
    EXPECT_FALSE(plain.hasProperty("preselect"));

    auto const memory = presetJson(R"({"is_memory": false, "type": "preset", "relative_path": "a.json"})");
    Resource::Type type = Resource::Unknown;
    juce::File target;
    // The presence of is_memory makes an object a memory entry, not its value, which is false
    // here. Both output pointers are optional, as the call with two nulls below shows.
    EXPECT_TRUE(Preset::memory(memory, &type, &target));
    EXPECT_EQ(type, Resource::Preset);
    EXPECT_EQ(target.getFileName(), "a.json");
    EXPECT_TRUE(Preset::memory(memory, nullptr, nullptr));
    // Without a header the name falls back to the file name of the relative path, with folder and
    // extension removed: "a.json" gives "a", and "GM/Percussion.json" gives "Percussion".
    EXPECT_EQ(Preset::name(memory, "fb"), "a");
    EXPECT_FALSE(Preset::memory(file, &type, &target));

    auto const gm = presetJson(R"({"is_memory": true, "type": "program", "relative_path": "GM/Percussion.json"})");
    EXPECT_EQ(Preset::name(gm, "fb"), "Percussion");
}

// Reads a preset that names the running style and groups but differs from them in the plug-in
// state and the successor. Nothing that is running may change while the read preset exists or
// after it is destroyed. Applying is the step that sets the successor.
TEST_F(ArrangerPresetTest, ReadingLeavesTheRunningArrangerAlone)
{
    auto& r = running();
    // The rig hands out const sections, but the flag has to be set on the live section itself,
    // since the test watches that object's m_pSuccessor.
    auto* mainA = const_cast<Style::Section*>(m_rig->section("Main A"));
    mainA->m_flags |= Style::Section::FLAG_PREVIOUS;
    arranger().setStyle(m_rig->m_style, mainA);
    auto* processor = m_melodyInstrument.processor;
    processor->setLevel(0.5f);

    juce::var object;
    r.write(object, {}, Preset::FLAG_STYLE | Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL | Preset::FLAG_RETURNS);
    // Replaces the successor in the stored object so that applying it later has a known result,
    // Main B.
    object.getDynamicObject()->setProperty("successor_previous", "Main B");
    processor->setLevel(0.25f); // the running plug-in has moved on since the preset was written

    auto* audio = &m_rig->m_audio;
    auto const children = audio->getChildren().size();
    // Taken before the read, together with the number of children and the successor, for
    // comparison while the read preset is alive and again when it is gone.
    auto const melodyInstrument = r.m_pMelody->track(0)->getInstrument();
    auto const successor = mainA->m_pSuccessor;
    {
        auto read = std::make_shared<Preset>();
        ASSERT_TRUE(read->read(object, nullptr));
        EXPECT_EQ(read->m_pStyle, r.m_pStyle);
        EXPECT_EQ(mainA->m_pSuccessor, successor) << "the successor waits until the preset is applied";
        EXPECT_FLOAT_EQ(processor->options().level, 0.25f) << "the running plug-in keeps its state";
        ASSERT_NE(read->m_pMelody->track(0)->getInstrument(), nullptr);
        EXPECT_NE(read->m_pMelody->track(0)->getInstrument(), melodyInstrument) << "an own instance for another state";
        EXPECT_EQ(audio->getChildren().size(), children) << "the read groups join no graph";
        for (auto* track : read->m_pMelody->m_tracks)
            EXPECT_FALSE(track->isListeningToMidiInput());
        EXPECT_EQ(read->m_pMelody->returns()->getAudioParent(), nullptr);
    }
    // The read preset went out of scope just above. Repeating the checks shows that destroying its
    // groups and its own plug-in instance does not disturb the running ones either.
    EXPECT_EQ(mainA->m_pSuccessor, successor);
    EXPECT_EQ(r.m_pMelody->track(0)->getInstrument(), melodyInstrument);
    EXPECT_FLOAT_EQ(processor->options().level, 0.25f);
    EXPECT_EQ(audio->getChildren().size(), children);

    // Same state: the running plug-in is shared, not loaded again.
    juce::var same;
    // Written after the level was moved to 0.25, so this object holds the state the plug-in has
    // now. That match is what allows sharing; the earlier object was written at 0.5 and needed its
    // own instance.
    r.write(same, {}, Preset::FLAG_MELODY);
    Preset shared;
    ASSERT_TRUE(shared.read(same, nullptr));
    EXPECT_EQ(shared.m_pMelody->track(0)->getInstrument(), melodyInstrument);

    // Applying it sets the successor.
    auto applied = std::make_shared<Preset>();
    ASSERT_TRUE(applied->read(object, nullptr));
    arranger().setPreset(applied);
    EXPECT_EQ(mainA->m_pSuccessor, m_rig->section("Main B"));
}

namespace
{
/** Records the arranger's notifications by name, in order. */
class PresetRecorder : public Arranger::Listener, public ArrangerPads::Listener
{
public:
    void onSyncroChanged(unsigned const&) override { m_calls.push_back("syncro"); }
    void onStyleChanged(std::shared_ptr<Style>) override { m_calls.push_back("style"); }
    void onSectionChanged(Style::Section const*) override { m_calls.push_back("section"); }
    void onPercussionOnlyChanged(bool const&) override { m_calls.push_back("percussion"); }
    void onLyricsChanged(juce::File const&) override { m_calls.push_back("lyrics"); }
    // Tells an emptied chord from a played one, so that a test can check when the chord was
    // cleared and not merely that it changed.
    void onChordChanged(Chord const& chord) override { m_calls.push_back(chord.isChord() ? "chord" : "no chord"); }
    void onPresetChanged(IArranger::Preset const*) override { m_calls.push_back("preset"); }
    void onPadAssigned(ArrangerPad*) override { m_calls.push_back("assigned"); }
    void onPadDeassigned(ArrangerPad*) override { m_calls.push_back("deassigned"); }
    void onPadStatusChanged(ArrangerPad*) override { m_calls.push_back("status"); }

    std::vector<std::string> m_calls;
};

// Returns a shared pointer because setPreset takes one. A failed read is reported with its text,
// yet the preset is still returned, so callers see whatever had been read by then.
std::shared_ptr<Preset> readPreset(char const* text)
{
    auto p = std::make_shared<Preset>();
    EXPECT_TRUE(p->read(presetJson(text), nullptr)) << text;
    return p;
}
} // namespace

// Applies small presets one after another to the same arranger, each step starting from the state
// the last one left. The recorder is cleared just before the call under test where its list is
// compared, so the expected lists are exact, order included.
TEST_F(ArrangerPresetTest, SetPresetAppliesThePartsItHolds)
{
    PresetRecorder recorder;
    arranger().addListener(&recorder);
    auto& r = running();
    auto const* mainA = m_rig->section("Main A");
    auto const* mainB = m_rig->section("Main B");

    // Same style while a successor waits: style and section stay.
    arranger().setStyle(m_rig->m_style, mainA);
    auto* handler = arranger().m_pSuccessors.get();
    // The waiting successor is put in place by hand, which spares the test from playing up to a
    // section change. It has to be cleared again before the second attempt, as the same preset
    // then moves to Main B.
    handler->next = mainA;
    auto const toMainB = R"({"version": 2, "style": "Rock.mid", "section": "Main B"})";
    arranger().setPreset(readPreset(toMainB));
    EXPECT_EQ(r.m_pSection, mainA);
    handler->next = nullptr;
    arranger().setPreset(readPreset(toMainB));
    EXPECT_EQ(r.m_pSection, mainB);

    // Percussion only: the empty chord comes before the switch's report.
    arranger().setChord(testing_support::chord("C"));
    recorder.m_calls.clear();
    arranger().setPreset(
        readPreset(R"({"version": 2, "percussion_only": true, "chords_locked": true, "manual_bass": false})"));
    EXPECT_EQ(recorder.m_calls, (std::vector<std::string> { "no chord", "percussion", "preset" }));
    EXPECT_TRUE(r.m_percussionOnly);
    EXPECT_FALSE(r.m_chord.isChord());

    // Lyrics and syncro report also when nothing changes.
    r.m_syncro = 1;
    recorder.m_calls.clear();
    arranger().setPreset(readPreset(R"({"version": 2, "lyrics": "", "syncro": 1})"));
    EXPECT_EQ(recorder.m_calls, (std::vector<std::string> { "lyrics", "syncro", "preset" }));
    // The running preset takes the flags of the preset just applied, in place of those from
    // earlier steps.
    EXPECT_EQ(r.m_flags, Preset::FLAG_LYRICS | Preset::FLAG_SYNCRO);

    // Without pads: they stay, or with lib::pads_serialization bit 0 every pad is emptied.
    r.m_pPads->assign(0, ArrangerPad::KEEP, m_folders.m_pads.getChildFile("a.mid"), nullptr);
    r.m_pPads->addListener(&recorder);
    recorder.m_calls.clear();
    arranger().setPreset(readPreset(R"({"version": 2, "tempo": 90})"));
    EXPECT_EQ(r.m_pPads->pad(0)->m_type.load(), ArrangerPad::KEEP);
    EXPECT_EQ(r.m_tempo, 90);
    {
        Settings::AutoReinstate serialization { Settings::Id::pads_serialization, 1 };
        recorder.m_calls.clear();
        arranger().setPreset(readPreset(R"({"version": 2})"));
    }
    EXPECT_EQ(r.m_pPads->pad(0)->m_type.load(), ArrangerPad::EMPTY);
    // Four reports, although pad 0 was the one pad in use: emptying is announced for pads that
    // were empty already.
    EXPECT_EQ(std::count(recorder.m_calls.begin(), recorder.m_calls.end(), "deassigned"), 4);
    // The recorder is a local of this test and is destroyed before the fixture's rig. Left
    // registered, it would be a dangling listener while the rig is torn down.
    r.m_pPads->removeListener(&recorder);
    arranger().removeListener(&recorder);
}

// Gives each level its own gain so that the source of a result can be read from its number. In the
// JSON the melody group has 0.7, its third track 0.6, the style 0.9 and the master 0.8, while the
// running group and style had 0.3 and 0.4 when the preset was read.
TEST_F(ArrangerPresetTest, KeepingGroupStripsStillAppliesTracksSnapshotAndMaster)
{
    auto& r = running();
    r.m_pMelody->setGain(0.3f, false);
    m_rig->m_style->setGain(0.4f, false);
    juce::var object;
    r.write(object, {}, Preset::FLAG_MELODY | Preset::FLAG_STYLE_MIXER | Preset::FLAG_MASTER);
    auto* mixer = object["mixer"].getDynamicObject();
    // A juce::var holding an object refers to it rather than copying it, so these edits through
    // temporaries change the stored preset itself.
    mixer->getProperty("melody")["master"].getDynamicObject()->setProperty("gain", 0.7);
    mixer->getProperty("melody")["sources"][2].getDynamicObject()->setProperty("gain", 0.6);
    mixer->getProperty("style")["master"].getDynamicObject()->setProperty("gain", 0.9);
    mixer->getProperty("master").getDynamicObject()->setProperty("gain", 0.8);

    Settings::AutoReinstate keep { Settings::Id::preset_recall, 2 };
    auto preset = std::make_shared<Preset>();
    ASSERT_TRUE(preset->read(object, nullptr));
    ASSERT_TRUE(preset->m_styleMixerSnapshot.isObject());
    // Moves the style away after the read. Ending at 0.4 then shows that applying restored what
    // the style had at the time of the read: 0.2 would mean it was left alone, and 0.9 that the
    // stored group strip was used.
    m_rig->m_style->setGain(0.2f, false);
    arranger().setPreset(preset);
    EXPECT_FLOAT_EQ(r.m_pMelody->getGain(), 0.3f) << "the group strip stays";
    EXPECT_FLOAT_EQ(r.m_pMelody->track(2)->getGain(), 0.6f) << "the tracks take theirs";
    EXPECT_FLOAT_EQ(m_rig->m_style->getGain(), 0.4f) << "the style takes the snapshot of the read";
    EXPECT_FLOAT_EQ(m_rig->m_audio.getGain(), 0.8f) << "the master is applied whatever the setting";
}

// A strip for a track whose instrument is still echoing is held back until the echo ends, and the
// group's strip is held back until no track is waiting. Tracks without an echo take theirs at
// once.
TEST_F(ArrangerPresetTest, MelodyStripsWaitForTheEchoInstruments)
{
    juce::MessageManager::getInstance(); // this thread is the message thread: strips arrive at once
    auto& melody = *running().m_pMelody;
    std::vector<testing_support::TestInstrument> instruments;
    // The fixture gave an instrument to the first track alone; the other three get theirs here, so
    // that any of the four can be used for an echo.
    for (int i = 1; i < 4; ++i)
    {
        instruments.push_back(testing_support::makeTestInstrument());
        melody.track(i)->setInstrument(instruments.back().instrument, false);
    }
    // Writes the running melody group and sets one gain on its strip and on all its tracks. A gain
    // seen later therefore tells which preset it came from.
    auto presetWithGain = [&](double gain) {
        juce::var object;
        running().write(object, {}, Preset::FLAG_MELODY);
        auto melodyObject = object["mixer"]["melody"];
        melodyObject["master"].getDynamicObject()->setProperty("gain", gain);
        for (auto const& source : *melodyObject["sources"].getArray())
            source.getDynamicObject()->setProperty("gain", gain);
        auto preset = std::make_shared<Preset>();
        EXPECT_TRUE(preset->read(object, nullptr));
        return preset;
    };

    melody.track(0)->echoInstrument(true);
    melody.track(1)->echoInstrument(true);
    arranger().setPreset(presetWithGain(0.5));
    EXPECT_FLOAT_EQ(melody.track(2)->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(melody.track(3)->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(melody.track(0)->getGain(), 1.0f);
    EXPECT_FLOAT_EQ(melody.getGain(), 1.0f) << "the group strip waits";
    // Ends one of the two echoes. Track 0 gets its 0.5, but track 1 is still waiting, so the group
    // stays at 1.0 until the second echo ends.
    melody.track(0)->echoInstrument(false);
    EXPECT_FLOAT_EQ(melody.track(0)->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(melody.track(1)->getGain(), 1.0f);
    EXPECT_FLOAT_EQ(melody.getGain(), 1.0f);
    melody.track(1)->echoInstrument(false);
    EXPECT_FLOAT_EQ(melody.track(1)->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(melody.getGain(), 0.5f);

    // Two presets in a row while an echo sounds: the second one's strip arrives.
    melody.track(2)->echoInstrument(true);
    arranger().setPreset(presetWithGain(0.25));
    arranger().setPreset(presetWithGain(0.75));
    // Still 0.5, left by the first part of the test, so neither preset has reached the track. When
    // the echo ends it must go to 0.75, and the older 0.25 must not arrive late and replace it.
    EXPECT_FLOAT_EQ(melody.track(2)->getGain(), 0.5f);
    melody.track(2)->echoInstrument(false);
    EXPECT_FLOAT_EQ(melody.track(2)->getGain(), 0.75f);
}

// A pad style may have one playable section and one track. The refused files go to pad 1, which
// has to stay empty and silent towards listeners; later assignments show what is accepted and how
// the occupied pads are written out.
TEST_F(ArrangerPresetTest, PadsRefuseWhatTheyCannotPlay)
{
    auto& pads = *running().m_pPads;
    PresetRecorder recorder;
    pads.addListener(&recorder);
    auto const dir = m_folders.m_pads;
    writePadStyle(dir.getChildFile("two-sections.mid"), { { "A", 100 }, { "B", 100 } }, 1);
    writePadStyle(dir.getChildFile("two-tracks.mid"), { { "A", 100 } }, 2);
    // Has two sections like the refused file, yet it is accepted: EvBase does not count as a
    // section to play, and the pad selects Loop.
    writePadStyle(dir.getChildFile("based.mid"), { { "EvBase", 99999 }, { "Loop", 100 } }, 1);
    ASSERT_TRUE(dir.getChildFile("noise.wav").replaceWithText("not audio"));
    writeWav(dir.getChildFile("hit.wav"), 4800);

    struct Case
    {
        char const* file;
        int type;
        // Null where no particular text is expected; the row then just requires that something was
        // logged as an error.
        char const* message;
    };
    Case const refused[] = {
        { "two-sections.mid", ArrangerPad::MIDI, "Cannot assign a style which contains more than one section" },
        { "two-tracks.mid", ArrangerPad::MIDI, "Cannot assign a style which contains more than one track" },
        { "noise.wav", ArrangerPad::AUDIO, nullptr },
        { "missing.mid", ArrangerPad::MIDI, nullptr },
    };
    for (auto const& c : refused)
    {
        SCOPED_TRACE(c.file);
        recorder.m_calls.clear();
        m_log.clear();
        pads.assign(1, c.type, dir.getChildFile(c.file), nullptr);
        EXPECT_EQ(pads.pad(1)->m_type.load(), ArrangerPad::EMPTY);
        // Refused before the pad is touched: it changes nothing, so nothing is told.
        EXPECT_TRUE(recorder.m_calls.empty());
        if (c.message != nullptr)
        {
            EXPECT_TRUE(m_log.contains(c.message, spdlog::level::critical));
        }
        EXPECT_FALSE(m_log.texts(spdlog::level::err).empty()) << "a refusal is logged";
    }

    pads.assign(0, ArrangerPad::MIDI, dir.getChildFile("based.mid"), nullptr);
    ASSERT_EQ(pads.pad(0)->m_type.load(), ArrangerPad::MIDI);
    ASSERT_NE(pads.pad(0)->m_spPreset->m_pSection, nullptr);
    EXPECT_EQ(pads.pad(0)->m_spPreset->m_pSection->m_name, "Loop");
    pads.assign(2, ArrangerPad::AUDIO, dir.getChildFile("hit.wav"), nullptr);
    EXPECT_EQ(pads.pad(2)->m_type.load(), ArrangerPad::AUDIO);

    m_log.clear();
    // The same file in another case. It counts as already assigned, so the comparison of files
    // ignores case; the earlier pad keeps it and pad 3 stays empty.
    pads.assign(3, ArrangerPad::MIDI, dir.getChildFile("BASED.MID"), nullptr);
    EXPECT_TRUE(m_log.contains("Pad already assigned", spdlog::level::err));
    EXPECT_EQ(pads.pad(3)->m_type.load(), ArrangerPad::EMPTY);
    EXPECT_EQ(pads.pad(0)->m_type.load(), ArrangerPad::MIDI);

    // One entry per pad, in order, with null for an empty pad so that positions are kept. The
    // files are written relative to the pads folder with a leading slash, and the second argument
    // puts the JSON on one line, which the exact comparison needs.
    auto const json = juce::JSON::toString(pads.toVar(), true);
    EXPECT_EQ(json, R"([{"type": "Midi", "file": "/based.mid"}, null, {"type": "Audio", "file": "/hit.wav"}, null])");

    pads.assign(3, ArrangerPad::KEEP, dir.getChildFile("kept.mid"), nullptr);
    EXPECT_EQ(pads.pad(3)->m_type.load(), ArrangerPad::KEEP);
    EXPECT_EQ(recorder.m_calls.back(), "assigned");
    pads.removeListener(&recorder);
}

TEST_F(ArrangerPresetTest, PadsPlayOnTheEngine)
{
    juce::MessageManager::getInstance();
    auto& pads = *running().m_pPads;
    auto const dir = m_folders.m_pads;
    writePadStyle(dir.getChildFile("loop.mid"), { { "Loop", 100 } }, 1);
    writeWav(dir.getChildFile("hit.wav"), 4800);
    pads.assign(0, ArrangerPad::MIDI, dir.getChildFile("loop.mid"), nullptr);
    pads.assign(1, ArrangerPad::AUDIO, dir.getChildFile("hit.wav"), nullptr);
    auto* pad = pads.pad(0);
    ASSERT_EQ(pad->m_type.load(), ArrangerPad::MIDI);
    auto instrument = testing_support::makeTestInstrument();
    // Puts a test instrument on the pad's track, so that the notes the pad plays can be read from
    // its recorded events.
    pad->m_spPreset->m_pStyle->m_tracks.front()->setInstrument(instrument.instrument, false);
    pad->m_spPreset->m_pStyle->m_flags |= Style::FLAG_ONE_SHOT;

    // A style pad starts at once while the arranger is stopped, and plays its note.
    EXPECT_TRUE(pads.play(0));
    m_rig->render(4);
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    EXPECT_FALSE(pads.play(0)) << "a sounding pad does not start again";
    // With true the sounding pads count as playing; with false the arranger alone is asked, and it
    // is still stopped.
    EXPECT_TRUE(arranger().isPlaying(true));
    EXPECT_FALSE(arranger().isPlaying(false));
    bool noteOn = false;
    for (auto const& e : instrument.processor->events())
        noteOn = noteOn || (e.message.isNoteOn() && e.message.getNoteNumber() == 60);
    EXPECT_TRUE(noteOn);

    // One shot: when the section comes round again the pad stops and leaves syncro.
    pad->setFlags(ArrangerPad::PAD_SYNCRO);
    m_rig->render(200); // one bar at 120 bpm is 187.5 blocks
    testing_support::pumpMessages(20);
    EXPECT_FALSE(pad->isSounding());
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_SYNCRO));
    EXPECT_FALSE(pad->m_pEngine->isStarted());

    // An audio pad plays its file once and is rewound at its end.
    EXPECT_TRUE(pads.play(1));
    auto* audio = pads.pad(1);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return audio->hasFlag(ArrangerPad::PAD_PLAYING); }, 1000));
    // The pad moves on as blocks are rendered, so each poll renders one block and then looks at
    // the flag. The limit keeps a pad that never ends from hanging the test.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] {
            m_rig->render(1);
            return !audio->hasFlag(ArrangerPad::PAD_PLAYING);
        },
        1500));
    EXPECT_EQ(audio->m_spTransport->getNextReadPosition(), 0);
}

namespace
{
/** Records the pads' assignments as "assigned 0", "deassigned 1" ... */
class PadAssignments : public ArrangerPads::Listener
{
public:
    void onPadAssigned(ArrangerPad* pad) override { m_calls.push_back("assigned " + std::to_string(pad->index())); }
    void onPadDeassigned(ArrangerPad* pad) override { m_calls.push_back("deassigned " + std::to_string(pad->index())); }
    std::vector<std::string> m_calls;
};
} // namespace

// The running pads are prepared so that the four positions cover different changes: a sounding
// style pad gets another style, an audio pad gets null, an empty pad gets an audio file, and a
// style pad gets an entry of unknown type.
TEST_F(ArrangerPresetTest, SetPresetTakesOverTheReadPads)
{
    juce::MessageManager::getInstance();
    auto& pads = *running().m_pPads;
    auto const dir = m_folders.m_pads;
    for (auto const* name : { "old.mid", "loop.mid", "other.mid" })
        writePadStyle(dir.getChildFile(name), { { "Loop", 100 } }, 1);
    writeWav(dir.getChildFile("hit.wav"), 4800);
    writeWav(dir.getChildFile("old.wav"), 4800);
    pads.assign(0, ArrangerPad::MIDI, dir.getChildFile("old.mid"), nullptr);
    pads.assign(1, ArrangerPad::AUDIO, dir.getChildFile("old.wav"), nullptr);
    pads.assign(3, ArrangerPad::MIDI, dir.getChildFile("other.mid"), nullptr);
    ASSERT_TRUE(pads.play(0));
    m_rig->render(1);
    ASSERT_TRUE(pads.pad(0)->isSounding());

    // Six entries: four pads are read; an unknown type leaves its pad empty.
    auto const text = R"({"version": 2, "pads": [{"type": "Midi", "file": "loop.mid"}, null,
        {"type": "Audio", "file": "hit.wav"}, {"type": "Video", "file": "other.mid"},
        {"type": "Midi", "file": "five.mid"}, {"type": "Midi", "file": "six.mid"}]})";
    auto preset = readPreset(text);
    EXPECT_EQ(preset->m_flags, Preset::FLAG_PADS);
    auto& read = *preset->m_pPads;
    ASSERT_EQ(read.pad(0)->m_type.load(), ArrangerPad::MIDI);
    EXPECT_EQ(read.pad(0)->m_pEngine, nullptr) << "a read pad gets no engine";
    ASSERT_EQ(read.pad(2)->m_type.load(), ArrangerPad::AUDIO);
    EXPECT_EQ(read.pad(3)->m_type.load(), ArrangerPad::EMPTY);
    EXPECT_TRUE(pads.pad(0)->isSounding()) << "reading leaves the running pads alone";

    PadAssignments assignments;
    pads.addListener(&assignments);
    arranger().setPreset(preset);
    // One report per pad in index order, also for the two pads that end up empty.
    EXPECT_EQ(assignments.m_calls,
              (std::vector<std::string> { "assigned 0", "deassigned 1", "assigned 2", "deassigned 3" }));
    auto* style = pads.pad(0);
    EXPECT_FALSE(style->isSounding()) << "a sounding pad is stopped first";
    EXPECT_EQ(style->m_type.load(), ArrangerPad::MIDI);
    EXPECT_EQ(style->m_file, dir.getChildFile("loop.mid"));
    // The running pad takes over the loaded objects of the read pad instead of loading the files a
    // second time; the audio pad's transport and reader source below are shared in the same way.
    EXPECT_EQ(style->m_spPreset, read.pad(0)->m_spPreset);
    ASSERT_NE(style->m_pEngine, nullptr);
    EXPECT_TRUE(style->m_spPreset->m_pStyle->isPrepared()) << "prepared with the running pad's block size";
    EXPECT_EQ(pads.pad(1)->m_type.load(), ArrangerPad::EMPTY);
    auto* audio = pads.pad(2);
    EXPECT_EQ(audio->m_type.load(), ArrangerPad::AUDIO);
    EXPECT_EQ(audio->m_spTransport, read.pad(2)->m_spTransport);
    EXPECT_EQ(audio->m_spReaderSource, read.pad(2)->m_spReaderSource);
    EXPECT_EQ(pads.pad(3)->m_type.load(), ArrangerPad::EMPTY);

    // The taken pads play in the running graph.
    auto instrument = testing_support::makeTestInstrument();
    style->m_spPreset->m_pStyle->m_tracks.front()->setInstrument(instrument.instrument, false);
    ASSERT_TRUE(pads.play(0));
    m_rig->render(2);
    ASSERT_EQ(instrument.processor->events().size(), 1u);
    EXPECT_TRUE(instrument.processor->events().front().message.isNoteOn());
    ASSERT_TRUE(pads.play(2));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return audio->hasFlag(ArrangerPad::PAD_PLAYING); }, 1000))
        << "the running pad hears its transport";
    // Lets the audio pad run to its end, so that the second recall meets a pad that is loaded but
    // no longer playing.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] {
            m_rig->render(1);
            return !audio->hasFlag(ArrangerPad::PAD_PLAYING);
        },
        1500));

    // Read again: the loaded audio pad is kept as it is; the style pad is loaded anew.
    auto again = readPreset(text);
    // KEEP stands for "the running pad already has this file". Applying it leaves the pad's type
    // at AUDIO and its transport untouched, though the pad is still reported as assigned.
    EXPECT_EQ(again->m_pPads->pad(2)->m_type.load(), ArrangerPad::KEEP);
    EXPECT_EQ(again->m_pPads->pad(0)->m_type.load(), ArrangerPad::MIDI);
    auto const transport = audio->m_spTransport;
    assignments.m_calls.clear();
    arranger().setPreset(again);
    EXPECT_EQ(audio->m_spTransport, transport);
    EXPECT_EQ(audio->m_type.load(), ArrangerPad::AUDIO);
    EXPECT_EQ(style->m_spPreset, again->m_pPads->pad(0)->m_spPreset);
    EXPECT_EQ(assignments.m_calls,
              (std::vector<std::string> { "assigned 0", "deassigned 1", "assigned 2", "deassigned 3" }));
    pads.removeListener(&assignments);
}

TEST_F(ArrangerPresetTest, APadTheRecallFillsRendersFromTheNextBlock)
{
    // The engine keeps what it asked of the pads from one block to the next until a
    // change is announced. A recall that fills an empty pad and keeps every other one as
    // it is (nothing else changes) must still have the filled pad rendered at once.
    juce::MessageManager::getInstance();
    auto& pads = *running().m_pPads;
    auto const dir = m_folders.m_pads;
    for (auto const* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
        writeWav(dir.getChildFile(name), 4800);
    // Pads 1 to 3 get b.wav, c.wav and d.wav, as 'a' + 1 is 'b'. They match the preset's last
    // three entries, which is why those are read as KEEP and pad 0 is the one to fill.
    for (int i = 1; i < ArrangerPads::PADS; ++i)
        pads.assign(i, ArrangerPad::AUDIO,
                    dir.getChildFile(juce::String::charToString((juce::juce_wchar)('a' + i)) + ".wav"), nullptr);
    auto preset =
        readPreset(R"({"version": 2, "pads": [{"type": "Audio", "file": "a.wav"}, {"type": "Audio", "file": "b.wav"},
        {"type": "Audio", "file": "c.wav"}, {"type": "Audio", "file": "d.wav"}]})");
    for (int i = 1; i < ArrangerPads::PADS; ++i)
        ASSERT_EQ(preset->m_pPads->pad(i)->m_type.load(), ArrangerPad::KEEP) << "pad " << i;
    // These blocks are rendered while pad 0 is empty, so whatever the engine holds on to between
    // blocks was gathered without that pad.
    m_rig->render(2);
    auto* filled = pads.pad(0);
    ASSERT_EQ(filled->m_type.load(), ArrangerPad::EMPTY);

    arranger().setPreset(preset);
    ASSERT_EQ(filled->m_type.load(), ArrangerPad::AUDIO);
    // Reset after the recall, so that a value above 0 can come from nothing but the single block
    // rendered next.
    filled->load().last.store(0);
    m_rig->render(1);
    EXPECT_GT(filled->load().last.load(), 0) << "the filled pad was left out of the block";
}

TEST_F(ArrangerPresetTest, PadsComeFromTheStyleWhenThePresetHasNone)
{
    juce::MessageManager::getInstance();
    writePadStyle(m_folders.m_pads.getChildFile("loop.mid"), { { "Loop", 100 } }, 1);
    juce::var stored;
    // Starts from the mixer of the running pads, which gives an object of the right shape; two
    // gains are then changed to values that can be recognised later.
    running().write(stored, {}, Preset::FLAG_PADS_MIXER);
    auto padsMixer = stored["mixer"]["pads"];
    padsMixer["master"].getDynamicObject()->setProperty("gain", 0.5);
    padsMixer["sources"][1].getDynamicObject()->setProperty("gain", 0.25);
    auto* definition = new juce::DynamicObject();
    // The array is wrapped in an object because presetJson reports any text that is not one; the
    // "p" property then takes it out again. The raw DynamicObject pointers here are counted by the
    // juce::var they end up in, so nothing deletes them by hand.
    definition->setProperty("pads", presetJson(R"({"p": [null, {"type": "Midi", "file": "loop.mid"}]})")["p"]);
    auto* mixer = new juce::DynamicObject();
    mixer->setProperty("pads", padsMixer);
    definition->setProperty("mixer", juce::var(mixer));
    m_rig->m_style->m_pads = juce::var(definition);

    // The preset's own pads win over the style's.
    auto own = readPreset(R"({"version": 2, "style": "Rock.mid", "pads": []})");
    // An empty array counts as having pads. The style's pads are used when the key is missing, not
    // when it lists nothing.
    EXPECT_EQ(own->m_flags, Preset::FLAG_STYLE | Preset::FLAG_PADS);
    EXPECT_EQ(own->m_padsFromStyle, 0u);

    auto preset = readPreset(R"({"version": 2, "style": "Rock.mid"})");
    EXPECT_EQ(preset->m_flags, Preset::FLAG_STYLE) << "neither the pads nor their mixer are the preset's";
    EXPECT_EQ(preset->m_padsFromStyle & 1u, 1u);
    ASSERT_NE(preset->m_pPads, nullptr);
    EXPECT_EQ(preset->m_pPads->pad(1)->m_type.load(), ArrangerPad::MIDI);
    EXPECT_FLOAT_EQ(preset->m_pPads->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(preset->m_pPads->pad(1)->getGain(), 0.25f);

    auto& pads = *running().m_pPads;
    arranger().setPreset(preset);
    EXPECT_EQ(pads.pad(1)->m_type.load(), ArrangerPad::MIDI);
    EXPECT_FLOAT_EQ(pads.getGain(), 0.5f);
    EXPECT_FLOAT_EQ(pads.pad(1)->getGain(), 0.25f);
    EXPECT_EQ(pads.pad(1)->getName(), "Pad 2");

    // Keeping the group strips: the container keeps its own, the pads take theirs.
    pads.setGain(1.0f, false);
    pads.pad(1)->setGain(1.0f, false);
    Settings::AutoReinstate keep { Settings::Id::preset_recall, 2 };
    arranger().setPreset(readPreset(R"({"version": 2, "style": "Rock.mid"})"));
    EXPECT_FLOAT_EQ(pads.getGain(), 1.0f);
    EXPECT_FLOAT_EQ(pads.pad(1)->getGain(), 0.25f);
}

// Counts the progress values a read gives and cancels after a chosen number. The read then returns
// false, while the tempo and the groups finished by then stay in the preset with their flags; the
// group that was cut short sets none.
TEST_F(ArrangerPresetTest, CancellingTheReadStopsAtTheNextSource)
{
    juce::var object;
    running().m_tempo = 101;
    running().write(object, {},
                    Preset::FLAG_TEMPO | Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL | Preset::FLAG_PADS_MIXER);
    juce::StringArray const tracks { "Track 1", "Track 2", "Track 3", "Track 4" };
    // The messages of a complete read, 15 in all: 1 + 4 for the melody, 1 + 4 for the physical
    // tracks, then 5 for the pads. Cancelling after 2 ends at "Track 1", and cancelling after 12
    // ends at "Pad 2", in the middle of the pads.
    juce::StringArray all { "" };
    all.addArray(tracks);
    all.add("");
    all.addArray(tracks);
    all.addArray({ "Pad 1", "Pad 2", "Pad 3", "Pad 4", "" });

    struct Case
    {
        int cancelAfter; ///< values given before the cancel; -1 never
        bool ok;
        int messages; ///< of `all`
        uint32_t flags;
        char const* title;
    };
    // Each group gives a 0 when it begins and one value per source restored.
    Case const cases[] = {
        { -1, true, all.size(),
          Preset::FLAG_TEMPO | Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL | Preset::FLAG_PADS_MIXER,
          "Loading Returns..." },
        { 2, false, 2, Preset::FLAG_TEMPO, "Loading Melody Tracks..." },
        { 12, false, 12, Preset::FLAG_TEMPO | Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL,
          "Loading Physical Tracks..." },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.cancelAfter);
        testing_support::RecordingProgress progress;
        progress.m_cancelAfter = c.cancelAfter;
        Preset p;
        EXPECT_EQ(p.read(object, &progress), c.ok);
        juce::StringArray expected;
        for (int i = 0; i < c.messages; ++i)
            expected.add(all[i]);
        EXPECT_EQ(progress.m_messages.joinIntoString("|"), expected.joinIntoString("|"));
        EXPECT_EQ(p.m_flags, c.flags);
        EXPECT_EQ(p.m_tempo, 101) << "what was read stays";
        EXPECT_EQ(progress.m_title, c.title);
    }

    // A shorter array restores that many sources and shows one message more.
    auto sources = object["mixer"]["melody"]["sources"];
    // Leaves two of the four sources. Index 0 is the opening empty message, 1 to 3 show "Track 1"
    // to "Track 3", and the physical group follows at index 4 instead of 5.
    sources.getArray()->removeRange(2, 2);
    testing_support::RecordingProgress progress;
    Preset p;
    ASSERT_TRUE(p.read(object, &progress));
    EXPECT_EQ(progress.m_messages[1], "Track 1");
    EXPECT_EQ(progress.m_messages[3], "Track 3");
    EXPECT_EQ(progress.m_messages[4], "") << "the physical group begins";
}

namespace
{
/** A resource search that finds every style as one file, or none. */
class OneStyleSearch : public Resource::Search
{
public:
    explicit OneStyleSearch(juce::File target) : m_target(std::move(target)) {}
    bool findMissingResource(Resource::Type type, juce::File& file) override
    {
        // Other resource types and an empty target are declined, and the caller's file is left as
        // it was.
        if (type != Resource::Style || m_target == juce::File())
            return false;
        file = m_target;
        return true;
    }
    juce::File m_target;
};
} // namespace

// Two kinds of failure, a style that is missing and one that cannot be read, are tried with
// preset_recall at 0 and 1. At 0 the read stops and fails; at 1 it goes on without the style and
// succeeds. A search that finds a replacement makes the read succeed without that setting.
TEST_F(ArrangerPresetTest, MissingStylesAreSearchedOrSkippedOnRequest)
{
    ASSERT_TRUE(m_folders.m_styles.getChildFile("Broken.mid").replaceWithText("not a style"));
    auto const rock = m_folders.m_styles.getChildFile("Rock.mid");
    struct Case
    {
        char const* style;
        int recall;
        bool search;
        bool ok;
        char const* message;
        spdlog::level::level_enum level;
        bool keepsStyle; ///< else: the running style when ok through the search, none otherwise
    };
    // These texts are compared with the log as they stand, spelling included, so a change to a
    // logged message has to be made here too.
    char const* const missing = "Failed to read preset: Cannot find style Gone.mid. The file may have been moved or "
                                "deleted. Try editing the preset file manually";
    char const* const found = "Using matching reseource \"style\" as original has not been found";
    char const* const unreadable = "Failed to read preset: Cannot read style";
    Case const cases[] = {
        { "Gone.mid", 0, false, false, missing, spdlog::level::critical, true },
        { "Gone.mid", 1, false, true, missing, spdlog::level::critical, true },
        { "Gone.mid", 0, true, true, found, spdlog::level::err, false },
        { "Broken.mid", 0, false, false, unreadable, spdlog::level::critical, false },
        { "Broken.mid", 1, false, true, unreadable, spdlog::level::critical, false },
    };
    auto const other = std::make_shared<Style>();
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.style << ", recall " << c.recall << ", search " << c.search);
        Settings::AutoReinstate recall { Settings::Id::preset_recall, c.recall };
        // The search is not handed to the read; it takes part by existing. The optional limits it
        // to the rows that want it and to a single pass of the loop.
        std::optional<OneStyleSearch> search;
        if (c.search)
            search.emplace(rock);
        m_log.clear();
        Preset p;
        // A style put in beforehand tells two outcomes apart: a missing file leaves it in place,
        // while an unreadable one clears it to null.
        p.m_pStyle = other;
        auto const text = "{\"version\": 2, \"style\": \"" + juce::String(c.style) + "\", \"tempo\": 90}";
        EXPECT_EQ(p.read(presetJson(text.toRawUTF8()), nullptr), c.ok);
        EXPECT_TRUE(m_log.contains(c.message, c.level));
        if (c.keepsStyle)
            EXPECT_EQ(p.m_pStyle, other);
        else if (c.search)
            EXPECT_EQ(p.m_pStyle, m_rig->m_style) << "the found file is the running style's";
        else
            EXPECT_EQ(p.m_pStyle, nullptr);
        EXPECT_EQ(p.m_tempo, c.ok ? 90 : 120) << "the other keys are read when the read goes on";
        // The style flag is set in all the rows, including those where the read fails, so it tells
        // that the preset names a style and not that one was loaded.
        EXPECT_EQ((p.m_flags & Preset::FLAG_STYLE) != 0, true);
    }
}

// A version 1 preset drops the inserts of the melody tracks in both chains but keeps the gain, and
// its physical tracks keep their inserts. The group's older key "solo" is understood whatever the
// version, so the key and the loss of inserts are tested independently.
TEST_F(ArrangerPresetTest, OlderPresetsLoseTheMelodyInsertsAndMayCallThemSolo)
{
    auto& r = running();
    for (AudioSource* source : { (AudioSource*) r.m_pMelody->track(1), (AudioSource*) r.m_pPhysical->track(1) })
    {
        source->pushEffect(AudioSource::chainPre, testing_support::makeSpyInsert({ 1.0f, 0, true, "Pre", 11 }).plugin);
        source->pushEffect(AudioSource::chainPost, testing_support::makeSpyInsert({ 1.0f, 0, true, "Eq", 12 }).plugin);
    }
    r.m_pMelody->track(1)->setGain(0.5f, false);
    juce::var object;
    r.write(object, {}, Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL);

    struct Case
    {
        int version;
        bool solo; ///< the melody group stored under its older key
        size_t melodyInserts;
    };
    Case const cases[] = { { 2, false, 1 }, { 1, false, 0 }, { 1, true, 0 }, { 2, true, 1 } };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << (c.solo ? ", solo" : ""));
        // A deep copy, so that the changed version and the renamed group do not carry over into
        // the next row.
        auto copy = object.clone();
        copy.getDynamicObject()->setProperty("version", c.version);
        if (c.solo)
        {
            auto* mixer = copy["mixer"].getDynamicObject();
            mixer->setProperty("solo", mixer->getProperty("melody"));
            mixer->removeProperty("melody");
        }
        Preset p;
        ASSERT_TRUE(p.read(copy, nullptr));
        EXPECT_EQ(p.m_flags, Preset::FLAG_MELODY | Preset::FLAG_PHYSICAL);
        auto* melody = p.m_pMelody->track(1);
        EXPECT_FLOAT_EQ(melody->getGain(), 0.5f);
        EXPECT_EQ(melody->getChain(AudioSource::chainPre).size(), c.melodyInserts);
        EXPECT_EQ(melody->getChain(AudioSource::chainPost).size(), c.melodyInserts);
        EXPECT_EQ(p.m_pPhysical->track(1)->getChain(AudioSource::chainPre).size(), 1u) << "physical tracks keep theirs";
        EXPECT_EQ(r.m_pMelody->track(1)->getChain(AudioSource::chainPre).size(), 1u) << "the running track keeps its";
    }
}

// A song's SetStyle assigns the running style on the clock thread, under the block lock;
// a preset read meanwhile that names the running style's file shares it, taking it under
// the same lock (run under ThreadSanitizer to see the race).
TEST_F(ArrangerPresetTest, AReadSharesTheRunningStyleWhileASongReplacesIt)
{
    auto const file = m_folders.m_styles.getChildFile("Rock.mid");
    auto first = running().m_pStyle;
    StyleBuilder otherBuilder;
    otherBuilder.section("Main A", 100, 1);
    otherBuilder.track("Bass");
    auto second = otherBuilder.build();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    first->m_file = file;
    second->m_file = file;
    std::atomic<bool> done { false };
    std::promise<void> started;
    std::thread clock([&] {
        bool signalled = false;
        for (int i = 0; !done.load(); ++i)
        {
            {
                // The inner block frees the lock after each swap. Held across the loop, it would
                // leave the reading thread no chance to take it.
                AudioSource::AudioBlock::Lock lock(true);
                running().m_pStyle = i % 2 == 0 ? second : first;
            }
            // A promise may be fulfilled once, and a second set_value would throw, so the flag
            // lets just the first swap signal.
            if (!signalled)
            {
                signalled = true;
                started.set_value();
            }
        }
    });
    // Without the wait, the 20 reads could be over before the other thread had swapped anything.
    started.get_future().wait();
    for (int i = 0; i < 20; ++i)
    {
        // An ASSERT in this loop could leave the test while the thread is still joinable, and
        // destroying a joinable std::thread ends the program. The checks therefore use EXPECT, and
        // the join below is reached after a failure too.
        auto const read = readPreset(R"({"version": 2, "style": "Rock.mid"})");
        EXPECT_TRUE(read->m_pStyle == first || read->m_pStyle == second) << "shared, not read again";
    }
    done = true;
    clock.join();
    AudioSource::AudioBlock::Lock lock(true);
    // The number of swaps is not fixed, so either style may be the running one by now. The rig's
    // own style is put back before the fixture is torn down.
    running().m_pStyle = first;
}
