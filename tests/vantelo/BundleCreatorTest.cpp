/*
 * The tests drive `Creator` the way a bundle is made: files go into `m_selected`, `prepare()`
 * follows their references and queues entries in `m_builder`, and `finalizeBuilder()` writes the
 * archive into `m_outputFolder`. Entries outside the selection, such as SoundFonts and
 * "info.json", are queued through `addStream()` between those two calls. Results are then read
 * back with `juce::ZipFile`, or taken from the creator's own members where no archive is needed.
 * All tests share one fixture, which builds a small library of files that refer to each other and
 * points the directory settings at it.
 */
#include "vantelo/BundleCreator.h"

#include "kormi/JSON.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "support/LogCapture.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/resources/ContentKeys.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vantelo;

namespace
{
using Creator = Bundle::Creator;

/*  A temporary library: every resource folder of a kind the creator writes, a content-key
    table, and a style "Rock.mid" with a preset that names it, a bank holding the preset,
    a song playing the style and an audio loop.
*/
class BundleCreatorTest : public ::testing::Test
{
protected:
    // The members are initialised before this body runs, so every path and directory setting is in
    // place when the files are written. Checks here use EXPECT because a googletest ASSERT returns
    // from its function, which a constructor does not allow.
    BundleCreatorTest()
    {
        juce::String keys;
        for (int i = 0; i < 64; ++i)
            keys << "key text " << i << "\n";
        // The key file has to be written before `reload()`, which would otherwise find no table in
        // the temporary home.
        ContentKeys::file().getParentDirectory().createDirectory();
        ContentKeys::file().replaceWithText(keys);
        ContentKeys::reload();
        for (auto const& f : { m_songs, m_banks, m_loops, m_out, m_presets })
            f.createDirectory();

        // The section name has to match the song below, which plays "Main A" of "/Rock".
        m_builder.section("Main A", 100, 1);
        m_builder.note(m_builder.track("Bass"), 0, 100, 36);
        EXPECT_TRUE(m_builder.build()->write(m_style));
        // References start with "/" and are relative to the folder of their kind: "/Rock.mid" is
        // `m_style` and "/Live.json" is `m_preset`. The song names its style without the
        // extension.
        m_preset.replaceWithText(R"({"version": 2, "style": "/Rock.mid"})");
        m_bank.replaceWithText(R"({"memories": [{"index": 0, "type": "preset", "relative_path": "/Live.json"}]})");
        m_song.replaceWithText("song:\n  segments: [a]\na:\n  style: [/Rock, Main A]\n  chords: [C(4)]\n");
        m_loop.replaceWithText("loop bytes");
        m_soundFont.replaceWithText("sf2 bytes");
    }

    ~BundleCreatorTest() override { ContentKeys::reload(); }

    // Fills the selection sets directly, one file per kind. Nothing is read or checked until
    // `prepare()` runs.
    void selectAll(Creator& c)
    {
        c.m_selected[Resource::Style].insert(m_style);
        c.m_selected[Resource::Preset].insert(m_preset);
        c.m_selected[Resource::Bank].insert(m_bank);
        c.m_selected[Resource::Song].insert(m_song);
        c.m_selected[Resource::AudioLoop].insert(m_loop);
    }

    /** The wizard's own entries after preparation: the SoundFont, then "info.json". */
    static void addWizardEntries(Creator& c, juce::File const& soundFont)
    {
        // The font goes into the list first because `soundFontEntryName()` takes an index into it;
        // `size() - 1` is then the font just added.
        c.m_soundFonts.push_back(soundFont);
        c.addStream(*c.m_builder, new Creator::RuntimeStream(&c, Resource::ProgramGM, soundFont, nullptr),
                    c.soundFontEntryName(c.m_soundFonts.size() - 1), Creator::newEntryTime());
        // Kind -1 with an empty file has no source on disk: the text is made from the creator that
        // is passed in.
        c.addStream(*c.m_builder, new Creator::RuntimeStream(&c, -1, {}, nullptr), "info.json",
                    Creator::newEntryTime());
    }

    // A name that is not in the archive gives an empty block, just like an entry without bytes, so
    // a missing entry shows up as a failed comparison of contents and not as a crash.
    static juce::MemoryBlock entryBytes(juce::ZipFile& zip, juce::String const& name)
    {
        juce::MemoryBlock block;
        auto const index = zip.getIndexOfFileName(name);
        if (index < 0)
            return block;
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
        if (in != nullptr)
            in->readIntoMemoryBlock(block);
        return block;
    }

    static bool isProtected(juce::MemoryBlock const& block)
    {
        // The size is tested first so that `memcmp` never reads past a block shorter than the four
        // marker bytes; an empty block counts as unprotected.
        return block.getSize() >= 4 && std::memcmp(block.getData(), "QUAM", 4) == 0;
    }

    static juce::StringArray names(juce::ZipFile& zip)
    {
        juce::StringArray result;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            result.add(zip.getEntry(i)->filename);
        return result;
    }

    // Keep this member first: the paths below derive from it in declaration order. Destruction
    // runs in reverse, so the setting guards go before the folders they point to.
    testing_support::PresetFolders m_folders;
    juce::File m_home = m_folders.m_home.folder();
    juce::File m_songs = m_home.getChildFile("songs");
    juce::File m_banks = m_home.getChildFile("banks");
    juce::File m_loops = m_home.getChildFile("loops");
    juce::File m_presets = m_home.getChildFile("presets");
    juce::File m_out = m_home.getChildFile("out");
    // These three settings decide which folder a kind's files must lie in and what a leading "/"
    // in a reference means.
    Settings::AutoReinstate m_songsDirectory { Settings::Id::songs_directory, m_songs.getFullPathName() };
    Settings::AutoReinstate m_banksDirectory { Settings::Id::banks_directory, m_banks.getFullPathName() };
    Settings::AutoReinstate m_loopsDirectory { Settings::Id::audio_loops_directory, m_loops.getFullPathName() };
    testing_support::StyleBuilder m_builder;
    juce::File m_style = m_folders.m_styles.getChildFile("Rock.mid");
    juce::File m_preset = m_presets.getChildFile("Live.json");
    juce::File m_bank = m_banks.getChildFile("Gig.json");
    juce::File m_song = m_songs.getChildFile("Night.yaml");
    juce::File m_loop = m_loops.getChildFile("Groove.wav");
    juce::File m_soundFont = m_home.getChildFile("fonts/Piano.sf2");
    testing_support::LogCapture m_log;
    // Exists for its side effect: the "fonts" folder is created during member initialisation,
    // before the constructor body writes the SoundFont into it. It must stay below `m_soundFont`.
    bool m_fontFolder = m_soundFont.getParentDirectory().createDirectory();
};

TEST_F(BundleCreatorTest, RoundTripKeepsTheOrderAndRewritesPathsIntoTheBundle)
{
    Creator c;
    c.m_name = "Pop";
    // The id is used twice: in the file name "Pop.P1.vbnl" and as the path step in rewritten
    // references, "@/Bundle/P1/...".
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    selectAll(c);
    auto const prepared = c.prepare(nullptr);
    ASSERT_TRUE(prepared.wasOk()) << prepared.getErrorMessage();
    EXPECT_FALSE(c.m_failed);
    addWizardEntries(c, m_soundFont);
    auto const written = c.finalizeBuilder(*c.m_builder);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();

    auto const file = m_out.getChildFile("Pop.P1.vbnl");
    ASSERT_TRUE(file.existsAsFile());
    juce::ZipFile zip(file);
    // Kind order of the preparation; a resource follows what it pulled in.
    EXPECT_EQ(names(zip), juce::StringArray({ "audio_loops/Groove.wav", "styles/Rock.mid", "songs/Night.yaml",
                                              "presets/Live.json", "banks/Gig.json", "soundfonts/Piano.sf2",
                                              "info.json" }));
    // A fixed entry time keeps the archive independent of when it was made. 1980 is the first year
    // a zip time can hold, and JUCE counts months from 0, so 0 is January.
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto const t = zip.getEntry(i)->fileTime;
        EXPECT_EQ(t.getYear(), 1980) << zip.getEntry(i)->filename;
        EXPECT_EQ(t.getMonth(), 0);
        EXPECT_EQ(t.getDayOfMonth(), 1);
    }

    auto const info = entryBytes(zip, "info.json").toString();
    juce::var json;
    ASSERT_TRUE(kormi::parseJSON(info, json).wasOk());
    auto* o = json.getDynamicObject();
    ASSERT_NE(o, nullptr);
    // The properties keep their insertion order, so this checks the order of the keys as well.
    // There is no "end_user" key because `m_endUser` is empty here.
    juce::StringArray keys;
    for (auto const& p : o->getProperties())
        keys.add(p.name.toString());
    EXPECT_EQ(keys, juce::StringArray({ "id", "name", "resources", "dependencies" }));
    // The kinds are listed in another order than the archive's entries, where loops come first and
    // presets follow songs.
    juce::StringArray kinds;
    for (auto const& p : json["resources"].getDynamicObject()->getProperties())
        kinds.add(p.name.toString());
    EXPECT_EQ(kinds, juce::StringArray({ "styles", "presets", "songs", "audio_loops", "banks" }));
    EXPECT_EQ(json["resources"]["styles"][0].toString(), "/Rock.mid");
    // A dependency records where the font lies on this machine, not its entry name
    // "soundfonts/Piano.sf2".
    EXPECT_EQ(json["dependencies"]["soundfonts"][0].toString(), m_soundFont.getFullPathName());

    // Only presets and banks are rewritten: "/Rock.mid" becomes "@/Bundle/P1/Rock.mid". The song
    // keeps its "/Rock" and goes in unchanged.
    auto const preset = entryBytes(zip, "presets/Live.json").toString();
    EXPECT_TRUE(preset.contains("\"@/Bundle/P1/Rock.mid\"")) << preset;
    auto const bank = entryBytes(zip, "banks/Gig.json").toString();
    EXPECT_TRUE(bank.contains("@/Bundle/P1/Live.json")) << bank;
    EXPECT_EQ(entryBytes(zip, "songs/Night.yaml").toString(), m_song.loadFileAsString());
    EXPECT_EQ(entryBytes(zip, "audio_loops/Groove.wav").toString(), "loop bytes");

    // The same selection prepared again gives the same entries.
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    // The sum is five, one for each selected file; the SoundFont and "info.json" came in through
    // `addStream()` and are not counted in `m_added`.
    size_t added = 0;
    for (auto const& set : c.m_added)
        added += set.size();
    EXPECT_EQ(added, 5u);
}

TEST_F(BundleCreatorTest, EndUserProtectsStylesLoopsAndSoundFontsOnly)
{
    // A loop that is protected already is copied as it is.
    auto const already = m_loops.getChildFile("Ready.wav");
    {
        juce::MemoryOutputStream bytes;
        {
            // The inner scope ends the AES stream before `bytes` is read, so that anything it
            // still holds back is written. `false` leaves `bytes` with this function, while `true`
            // hands the handler over to the stream.
            kormi::crypto::AESOutputStream out(
                juce::OptionalScopedPointer<juce::OutputStream>(&bytes, false),
                juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(
                    new Resource::AESHandler(Resource::AudioLoop), true));
            out.writeString("ready");
        }
        already.replaceWithData(bytes.getData(), bytes.getDataSize());
    }

    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    // A non-empty end user turns protection on. The file name gets "ann.example" with the "@"
    // replaced, while "info.json" keeps the text as entered.
    c.m_endUser = "ann@example";
    c.m_outputFolder = m_out;
    selectAll(c);
    c.m_selected[Resource::AudioLoop].insert(already);
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    addWizardEntries(c, m_soundFont);
    ASSERT_TRUE(c.finalizeBuilder(*c.m_builder).wasOk());

    auto const file = m_out.getChildFile("Pop.P1.ann.example.vbnl");
    ASSERT_TRUE(file.existsAsFile());
    juce::ZipFile zip(file);

    struct Case
    {
        char const* entry;
        Resource::Type kind;
        bool protectedEntry;
    };
    Case const cases[] = {
        { "styles/Rock.mid", Resource::Style, true },         { "audio_loops/Groove.wav", Resource::AudioLoop, true },
        { "soundfonts/Piano.sf2", Resource::Program, true },  { "presets/Live.json", Resource::Preset, false },
        { "banks/Gig.json", Resource::Bank, false },          { "songs/Night.yaml", Resource::Song, false },
        { "info.json", Resource::Unknown, false },
    };
    for (auto const& k : cases)
        EXPECT_EQ(isProtected(entryBytes(zip, k.entry)), k.protectedEntry) << k.entry;

    // Decrypts an entry with the handler for a kind. The SoundFont was queued as `ProgramGM` but
    // is read back with the handler for `Program`.
    auto readBack = [&](char const* entry, Resource::Type kind) {
        auto block = entryBytes(zip, entry);
        kormi::crypto::AESInputStream in(new juce::MemoryInputStream(block, true), new Resource::AESHandler(kind));
        return in.readEntireStreamAsString();
    };
    EXPECT_EQ(readBack("audio_loops/Groove.wav", Resource::AudioLoop), "loop bytes");
    EXPECT_EQ(readBack("soundfonts/Piano.sf2", Resource::Program), "sf2 bytes");
    // The protected entry went in byte for byte.
    juce::MemoryBlock original;
    // Encrypting the file a second time would change its bytes, so equality shows that it was
    // recognised as protected.
    already.loadFileAsData(original);
    EXPECT_EQ(entryBytes(zip, "audio_loops/Ready.wav"), original);

    auto const info = entryBytes(zip, "info.json").toString();
    EXPECT_TRUE(info.contains("\"end_user\": \"ann@example\"")) << info;
}

TEST_F(BundleCreatorTest, DependenciesCountUsesAndFollowIdentity)
{
    Creator c;
    // `uid` fills the deprecated identifier, which decides only when `uniqueId` is 0.
    auto descr = [](char const* format, int uid, int uniqueId, char const* name) {
        juce::PluginDescription d;
        d.pluginFormatName = format;
        d.deprecatedUid = uid;
        d.uniqueId = uniqueId;
        d.name = name;
        d.descriptiveName = name;
        return d;
    };
    c.addPluginDependency(c.m_instruments, descr("VST3", 1, 77, "Synth"));
    c.addPluginDependency(c.m_instruments, descr("VST3", 2, 77, "Synth"));     // same uniqueId: one plug-in
    c.addPluginDependency(c.m_instruments, descr("VST3", 5, 0, "OldA"));       // uniqueId 0: by uid
    c.addPluginDependency(c.m_instruments, descr("VST3", 6, 0, "OldB"));
    c.addPluginDependency(c.m_instruments, descr("AudioUnit", 1, 77, "Synth")); // other format
    ASSERT_EQ(c.m_instruments.size(), 2u);
    auto const& vst3 = c.m_instruments.at("VST3");
    // Four VST3 calls leave three entries in the order of first use: Synth with a count of 2, then
    // OldA and OldB, which share `uniqueId` 0 but differ in uid (5 and 6).
    ASSERT_EQ(vst3.size(), 3u);
    EXPECT_EQ(vst3[0].second, 2);
    EXPECT_EQ(vst3[1].first.name, "OldA");
    EXPECT_EQ(vst3[2].first.name, "OldB");
    EXPECT_EQ(c.m_instruments.begin()->first, "AudioUnit"); // code-point order of formats
}

TEST_F(BundleCreatorTest, SoundFontsWithOneFileNameGetDistinctEntries)
{
    Creator c;
    // Names are compared without case, since "Piano.sf2" and "piano.sf2" would be one file on many
    // systems. The suffix counts uses of the name, not the index: the third font is the second
    // piano and gets "(2)", the fourth gets "(3)". Each keeps its own spelling.
    c.m_soundFonts = { juce::File("/a/Piano.sf2"), juce::File("/b/Strings.sf2"), juce::File("/c/piano.sf2"),
                       juce::File("/d/Piano.sf2") };
    juce::StringArray names;
    for (size_t i = 0; i < c.m_soundFonts.size(); ++i)
        names.add(c.soundFontEntryName(i));
    EXPECT_EQ(names, juce::StringArray({ "soundfonts/Piano.sf2", "soundfonts/Strings.sf2", "soundfonts/piano (2).sf2",
                                         "soundfonts/Piano (3).sf2" }));
}

TEST_F(BundleCreatorTest, AStyleWhosePresetNamesItPreparesOnce)
{
    // Memory slot 0 of the style refers to the preset file, whose style is the style.
    {
        // Closes a cycle on disk, style to preset and back to the style. Preparation has to notice
        // files it has already taken up, or it would follow the references forever.
        Style style;
        ASSERT_TRUE(style.read(m_style, nullptr));
        auto* slot = new juce::DynamicObject();
        slot->setProperty("is_memory", true);
        slot->setProperty("type", "preset");
        slot->setProperty("relative_path", "/Live.json");
        // The `var` takes a counted reference to the object, so `slot` needs no delete.
        style.m_presets[0] = juce::var(slot);
        ASSERT_TRUE(style.write(m_style));
    }
    Creator c;
    c.m_id = "P1";
    // Only the style is selected; the preset counted below arrives through the memory slot.
    c.m_selected[Resource::Style].insert(m_style);
    auto const result = c.prepare(nullptr);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(c.m_added[Resource::Style].size(), 1u);
    EXPECT_EQ(c.m_added[Resource::Preset].size(), 1u);
}

TEST_F(BundleCreatorTest, HostileNamesNeverLeaveTheirFolders)
{
    // An empty result means refused. The last name goes down two folders and up two, which
    // resolves to a plain "x", and is refused all the same.
    for (auto const* name : { "/abs", "../x", "a/../../b", "a\\b", "C:/x", "", "__SAMPLER__/__SAMPLES__/../../x" })
        EXPECT_TRUE(Creator::safeEntryName(name).isEmpty()) << name;
    EXPECT_EQ(Creator::safeEntryName("styles/Latin/Samba.sty"), "styles/Latin/Samba.sty");

    // A resource outside its kind's folder is refused with a message.
    auto const outside = m_home.getChildFile("elsewhere.wav");
    outside.replaceWithText("x");
    Creator c;
    c.m_selected[Resource::AudioLoop].insert(outside);
    auto const result = c.prepare(nullptr);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("does not lie inside its folder")) << result.getErrorMessage();

    // A bundle name with path steps stays a file inside the output folder.
    Creator named;
    // Seen from `m_out`, "../x" would land in `m_home`, which is why that folder is checked too.
    // `m_out` starts empty, so the single file found there is the bundle.
    named.m_name = "../x";
    named.m_id = "../../y";
    named.m_outputFolder = m_out;
    named.m_selected[Resource::AudioLoop].insert(m_loop);
    ASSERT_TRUE(named.prepare(nullptr).wasOk());
    ASSERT_TRUE(named.finalizeBuilder(*named.m_builder).wasOk());
    juce::Array<juce::File> made;
    m_out.findChildFiles(made, juce::File::findFiles, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].isAChildOf(m_out));
    EXPECT_FALSE(m_home.getChildFile("x.y.vbnl").exists());

    // An existing bundle whose entry name climbs out is refused when it is re-added.
    EXPECT_FALSE(named.addStream(*named.m_builder, new juce::MemoryInputStream("z", 1, false),
                                 "__SAMPLER__/__SAMPLES__/../../x", Creator::newEntryTime()));
}

TEST_F(BundleCreatorTest, AStreamThatNeverEndsFailsTheWrite)
{
    // Claims to have more data but delivers none: the length is unknown (-1), `isExhausted()`
    // stays false and `read()` returns 0. A copy loop that waits only for exhaustion would spin
    // forever, so the write has to give up on a read without progress.
    struct Endless : juce::InputStream
    {
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read(void*, int) override { return 0; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition(juce::int64) override { return false; }
    };
    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    // No `prepare()` is needed here: a new creator already has a builder that takes streams.
    c.addStream(*c.m_builder, new Endless(), "__SAMPLER__/__SAMPLES__/a.wav", Creator::newEntryTime());
    auto const start = std::chrono::steady_clock::now();
    auto const result = c.finalizeBuilder(*c.m_builder);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(c.m_failed);
    EXPECT_FALSE(m_out.getChildFile("Pop.P1.vbnl").exists()); // nothing half-written in place

    // A new entry that produces no byte fails too; a program variant kind has no producer.
    Creator empty;
    // `m_loop` holds ten bytes, so the size of 0 comes from the kind and not from an empty source
    // file.
    empty.m_outputFolder = m_out;
    empty.addStream(*empty.m_builder, new Creator::RuntimeStream(&empty, Resource::ProgramRH1, m_loop, nullptr),
                    "x", Creator::newEntryTime());
    EXPECT_EQ(empty.finalizeBuilder(*empty.m_builder).getErrorMessage(), "Unexpected stream size == 0");
}

TEST_F(BundleCreatorTest, FromExistingReadsNameAndId)
{
    auto const text = m_out.getChildFile("plain.vbnl");
    text.replaceWithText("not a zip");
    Creator c;
    EXPECT_EQ(c.fromExisting(nullptr, text).getErrorMessage(), "Not a valid Vantelo bundle");

    auto const zipFile = m_out.getChildFile("b.vbnl");
    {
        // The scope closes the output stream, which flushes the archive to disk before
        // `fromExisting()` opens it.
        juce::ZipFile::Builder b;
        // 11 is the length of {"id": "Q"} without the terminating zero. `true` makes the stream
        // keep its own copy, needed because the block is a temporary and the builder reads it only
        // in `writeToStream()`.
        b.addEntry(new juce::MemoryInputStream(juce::MemoryBlock("{\"id\": \"Q\"}", 11), true), 9, "info.json",
                   Creator::newEntryTime());
        juce::FileOutputStream out(zipFile);
        ASSERT_TRUE(b.writeToStream(out, nullptr));
    }
    ASSERT_TRUE(c.fromExisting(nullptr, zipFile).wasOk());
    EXPECT_EQ(c.m_id, "Q");
    // A bundle without a "name" key is accepted and leaves the name empty.
    EXPECT_EQ(c.m_name, "");

    c.m_selected[Resource::Style].insert(m_style);
    // The path differs from the selected one only in case. Where `juce::File` compares with case,
    // as on Linux, a plain lookup in the set would miss it, so `remove()` has to match without
    // case.
    c.remove(Resource::Style, juce::File(m_style.getFullPathName().toUpperCase()));
    EXPECT_TRUE(c.m_selected[Resource::Style].empty());
}
} // namespace
