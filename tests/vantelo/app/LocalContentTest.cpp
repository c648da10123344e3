/*
 * Calls the installing functions of LocalContent one at a time, without the start-up chain, and
 * compares the working folders with what the resources carried. A test puts files into m_content,
 * runs install(), installSamplerLibrary() or writeFirstBank(), and then reads the results from
 * disk. Two rules run through the tests: a version file comes last, so an interrupted installation
 * is not taken for a complete one, and what the user already has is kept. The first bank depends
 * on the sampler library, so the tests that need both install the library first.
 */
#include "vantelo/app/LocalContent.h"

#include "../resources/ResourceFixture.h"
#include "kormi/JSON.h"
#include "support/BuildPaths.h"
#include "support/RecordingProgress.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vantelo::testing
{
namespace
{
using startup::LocalContent;

/*  A content folder of the resources, a stand-in for the system's SoundFont, and the
    working folders of a fresh settings manager.
*/
class LocalContentTest : public SettingsFixture
{
protected:
    // Replaces the file if it is there, which lets a test change a source between two
    // installations. The checks are EXPECT and not ASSERT because a fatal assertion cannot be used
    // in a function that returns a value.
    juce::File put(juce::String const& path, juce::String const& text)
    {
        auto const file = m_content.getChildFile(path);
        EXPECT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // The type chooses the folder, so "factory/Pop.sty" as a style and "factory/Warm.json" as a
    // preset lie below different roots although both begin with "factory".
    static juce::File working(Resource::Type type, juce::String const& path)
    {
        return Resource::workingDirectory(type).getChildFile(path);
    }

    /** The sampler's factory library the build made, carried by the content folder. */
    void carrySamplerLibrary()
    {
        // A failed ASSERT returns from this helper only and the calling test carries on; its own
        // check of the installation result then stops it.
        juce::File const built(testing_support::build::factoryLibraryFolder());
        ASSERT_TRUE(m_content.getChildFile("ombrix").createDirectory().wasOk());
        for (auto const* name : { "Factory.onzp", "About.txt", "version.txt" })
            ASSERT_TRUE(built.getChildFile(name).copyFileTo(m_content.getChildFile("ombrix").getChildFile(name)))
                << name;
    }

    static juce::File samplerFactory()
    {
        return ui::getOmbrixWorkingDirectory().getChildFile("Library/(0) Polvane Audio/(0) Factory");
    }

    /** Every file below the sampler's folder, by its path there, with its size. */
    static std::map<juce::String, juce::int64> samplerFiles()
    {
        // A snapshot to compare two states of the sampler's folder. It holds paths and sizes but
        // not contents, so an edit that keeps the length goes unnoticed, and so does an empty
        // folder. Logs are left out so that writing a log does not count as a difference.
        std::map<juce::String, juce::int64> files;
        auto const sampler = ui::getOmbrixWorkingDirectory();
        for (auto const& f : sampler.findChildFiles(juce::File::findFiles, true))
            if (!f.isAChildOf(sampler.getChildFile("Logs")))
                files[f.getRelativePathFrom(sampler)] = f.getSize();
        return files;
    }

    // Both are computed from the home in the base class, which is constructed first. They are only
    // paths: a test that needs the SoundFont creates it, and one that leaves it out gets the case
    // of a system without one.
    juce::File m_content = m_home.folder().getChildFile("res/Content");
    juce::File m_soundFont = m_home.folder().getChildFile("system/FluidR3_GM.sf2");
};

// Covers each way a file can be treated in one installation: copied, copied from a subfolder, kept
// because the user has one of that name, and passed over because it is a link or belongs to no
// resource kind.
TEST_F(LocalContentTest, FilesGoToTheirWorkingFoldersVersionsLastUserFilesKept)
{
    put("styles/factory/Pop.sty", "pop");
    put("styles/factory/version.txt", "1.0.0.0");
    put("styles/factory/Jazz/Waltz.sty", "waltz");
    put("presets/factory/Warm.json", "{}");
    put("misc/readme.txt", "not a resource kind");
    // The same name exists in the resources and, two lines on, in the working folder with other
    // text. The text found after the installation therefore tells which of the two won.
    put("styles/factory/Mine.sty", "factory copy");
    ASSERT_TRUE(working(Resource::Style, "factory").createDirectory().wasOk());
    ASSERT_TRUE(working(Resource::Style, "factory/Mine.sty").replaceWithText("the user's own"));
    // A link inside the content folder to a style that does exist. Its target is readable, so its
    // absence afterwards comes from its being a link and not from a failed copy.
    ASSERT_TRUE(m_content.getChildFile("styles/factory/Mine.sty")
                    .createSymbolicLink(m_content.getChildFile("styles/factory/Linked.sty"), true));
    ASSERT_TRUE(m_soundFont.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(m_soundFont.replaceWithText("sf2"));

    testing_support::RecordingProgress progress;
    auto const result = LocalContent::install(m_content, m_soundFont, &progress);
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();

    struct Case
    {
        Resource::Type type;
        char const* path;
        char const* text; // null: not there
    };
    for (auto const& c : { Case { Resource::Style, "factory/Pop.sty", "pop" },
                           Case { Resource::Style, "factory/version.txt", "1.0.0.0" },
                           Case { Resource::Style, "factory/Jazz/Waltz.sty", "waltz" },
                           Case { Resource::Preset, "factory/Warm.json", "{}" },
                           Case { Resource::Style, "factory/Mine.sty", "the user's own" },
                           Case { Resource::Style, "factory/Linked.sty", nullptr } })
    {
        auto const file = working(c.type, c.path);
        // Existence is compared with whether a text is expected, so one table holds both outcomes:
        // "factory/Linked.sty" has a null text and must be missing.
        EXPECT_EQ(file.existsAsFile(), c.text != nullptr) << c.path;
        if (c.text != nullptr)
        {
            EXPECT_EQ(file.loadFileAsString(), c.text) << c.path;
        }
    }
    // Nothing is made for "misc", not even an empty folder, and the installation still counts as
    // successful.
    EXPECT_FALSE(getAppUserDirectory().getChildFile("misc").exists());

    auto const link = LocalContent::soundFontLink();
    // The SoundFont is linked and not copied, so the big file stays in one place. Reading through
    // the link must give the target's text.
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(link.getLinkedTarget(), m_soundFont);
    EXPECT_EQ(link.loadFileAsString(), "sf2");

    // An installation cut short leaves no version file behind the files it names.
    auto const versionAt = progress.m_messages.indexOf("version.txt");
    // indexOf() returns -1 for a message that never came, so this has to hold before the position
    // means anything.
    ASSERT_GE(versionAt, 0) << progress.m_messages.joinIntoString("|");
    // "Warm.json" is a preset while the version file belongs to the styles, so the version comes
    // after the files of all kinds and not just after those of its own folder.
    for (auto const* name : { "Pop.sty", "Waltz.sty", "Warm.json" })
        EXPECT_LT(progress.m_messages.indexOf(name), versionAt) << name;
    ASSERT_FALSE(progress.m_values.empty());
    EXPECT_EQ(progress.m_values.back(), 1.0);
}

// Follows one library through its life: not installed, installed, edited by the user, and then
// without its version file. The later steps build on the earlier ones, so their order cannot be
// changed.
TEST_F(LocalContentTest, TheSamplerImportsItsFactoryLibraryIntoItsOwnFoldersOnceVersionLast)
{
    // The package the build made, as the resources carry it; the sampler is the one the
    // build installs beside the test program, loaded by a plug-ins manager of its own.
    ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    juce::File const built(testing_support::build::factoryLibraryFolder());
    for (auto const* name : { "Factory.onzp", "About.txt", "version.txt" })
    {
        ASSERT_TRUE(m_content.getChildFile("ombrix").createDirectory().wasOk());
        ASSERT_TRUE(built.getChildFile(name).copyFileTo(m_content.getChildFile("ombrix").getChildFile(name))) << name;
    }
    using Descr = ui::DownloadManager::Descr;
    auto const sampler = ui::getOmbrixWorkingDirectory();
    EXPECT_EQ(sampler, juce::File("~/.ombrix")) << "the sampler's own folder on this platform";
    // Checked before the import, so that the version found later is known to come from it.
    EXPECT_TRUE(Descr(Descr::SamplerLibrary).m_localVersion.isNone());

    testing_support::RecordingProgress progress;
    auto const result = LocalContent::installSamplerLibrary(m_content, &progress);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

    auto const factory = sampler.getChildFile("Library/(0) Polvane Audio/(0) Factory");
    for (auto const* path :
         { "(1) Pianos/Grand Piano.oinst", "(1) Pianos/Electric Piano.oinst", "(2) Organs/Drawbar Organ.oinst",
           "(3) Strings/String Ensemble.oinst", "(4) Pads/Warm Pad.oinst", "(5) Choirs/Choir.oinst",
           "(6) Guitars/Nylon Guitar.oinst", "(6) Guitars/Steel Guitar.oinst", "(7) Basses/Finger Bass.oinst",
           "(8) Brass/Brass Section.oinst", "(9) Winds/Alto Sax.oinst", "(10) Drums/Standard Kit.oinst" })
        EXPECT_TRUE(factory.getChildFile(path).existsAsFile()) << path;
    // The sample maps and samples go to folders beside "Library" and not into the factory folder.
    // There are 14 of each for the 12 instruments listed above, so the counts are not one per
    // instrument.
    EXPECT_EQ(sampler.getChildFile("SampleMaps").findChildFiles(juce::File::findFiles, false, "Factory *.osamp").size(),
              14);
    EXPECT_EQ(sampler.getChildFile("Samples").findChildFiles(juce::File::findFiles, false, "Factory *.ospl").size(),
              14);
    // Both sides are parsed and compared as versions and not as text.
    EXPECT_TRUE(kormi::version::fromText(factory.getChildFile("version.txt").loadFileAsString())
                == kormi::version::fromText(built.getChildFile("version.txt").loadFileAsString()));
    EXPECT_TRUE(factory.getChildFile("About.txt").loadFileAsString().contains("MIT licence"));

    // The version comparison sees the library as current against the catalogue's.
    Descr installed(Descr::SamplerLibrary);
    // The download manager reads the installed version through the same description, so this is
    // the value its comparison with a catalogue uses. It must equal the package's version and not
    // be below 1.0.0.0.
    EXPECT_TRUE(installed.m_localVersion
                == kormi::version::fromText(built.getChildFile("version.txt").loadFileAsString()));
    EXPECT_FALSE(installed.m_localVersion < kormi::version::fromText("1.0.0.0"));

    // Once installed it is never imported again over what the user changed.
    auto const piano = factory.getChildFile("(1) Pianos/Grand Piano.oinst");
    // The edit is the probe: an import that ran again would put the factory instrument back.
    // Having nothing to do is still reported as success.
    ASSERT_TRUE(piano.replaceWithText("the user's edit"));
    ASSERT_TRUE(LocalContent::installSamplerLibrary(m_content, nullptr).wasOk());
    EXPECT_EQ(piano.loadFileAsString(), "the user's edit");

    // Nor into a factory folder that holds instruments but no version file.
    ASSERT_TRUE(factory.getChildFile("version.txt").deleteFile());
    ASSERT_TRUE(LocalContent::installSamplerLibrary(m_content, nullptr).wasOk());
    EXPECT_EQ(piano.loadFileAsString(), "the user's edit");
    EXPECT_FALSE(factory.getChildFile("version.txt").exists());
}

// Each case damages a whole library in the way a kill at one step would, and the next import must
// bring back exactly the same files. The repaired library is the starting point of the next case,
// so a failed repair ends the test through its ASSERT.
TEST_F(LocalContentTest, TheSamplerLibraryImportCutShortAtAnyStepIsDoneAgainWhole)
{
    ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    carrySamplerLibrary();
    ASSERT_TRUE(LocalContent::installSamplerLibrary(m_content, nullptr).wasOk());
    auto const whole = samplerFiles();
    // The snapshot is the yardstick for the cases, so it is first checked to hold the version and
    // licence files. An incomplete one would let incomplete repairs pass.
    ASSERT_EQ(whole.count("Library/(0) Polvane Audio/(0) Factory/version.txt"), 1u);
    ASSERT_EQ(whole.count("Library/(0) Polvane Audio/(0) Factory/About.txt"), 1u);

    auto const factory = samplerFactory();
    auto const staging = LocalContent::samplerStagingFolder();
    auto const stagedFactory = staging.getChildFile("(0) Polvane Audio/(0) Factory");
    // Makes the parent folders as well, since some cases have just deleted them.
    auto write = [](juce::File const& f, juce::String const& text) {
        ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(f.replaceWithText(text));
    };
    struct Case
    {
        char const* when;
        // Runs in the loop and not when the table is built, because each state starts from the
        // library as the case before left it. The lambdas capture by reference and are used only
        // while those variables are alive.
        std::function<void()> leave; // the state a kill at that step leaves, from a whole library
    };
    Case const cases[] = {
        { "killed while the library is unpacked into the staging folder",
          [&] {
              // The installed instruments are gone and one half-written file lies in staging. The
              // "_temp" and hex digits follow the pattern of JUCE's temporary files. The sample
              // folders stay, so the new import also has to cope with samples that are already
              // there.
              factory.getParentDirectory().deleteRecursively();
              write(stagedFactory.getChildFile("(1) Pianos/Grand Piano_temp1f2e3d.oinst"), "half");
          } },
        { "killed while the staged library is moved into place",
          [&] {
              // The version file goes because it would not have been written yet. Moving "(5)
              // Choirs" back then splits the library between its final place and staging, so
              // neither part is complete.
              ASSERT_TRUE(factory.getChildFile("version.txt").deleteFile());
              ASSERT_TRUE(stagedFactory.createDirectory().wasOk());
              ASSERT_TRUE(factory.getChildFile("(5) Choirs").moveFileTo(stagedFactory.getChildFile("(5) Choirs")));
          } },
        { "killed while the version file is written",
          [&] {
              // The instruments are complete, but the version exists only as a temporary file with
              // the beginning of its text. With the empty staging folder this shows an unfinished
              // import, although the factory folder holds instruments.
              ASSERT_TRUE(factory.getChildFile("version.txt").deleteFile());
              write(factory.getChildFile("version_temp4b5c6d.txt"), "1.");
              ASSERT_TRUE(staging.createDirectory().wasOk());
          } },
        { "an import that stopped at its temporary instrument, without a staging folder",
          [&] {
              // Here the half-written instrument is in the factory folder itself and there is no
              // staging folder. The temporary file must not pass for an instrument the user has,
              // or the library would stay empty for good.
              factory.getParentDirectory().deleteRecursively();
              write(factory.getChildFile("(1) Pianos/Grand Piano_temp9a8b7c.oinst"), "half");
          } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.when);
        c.leave();
        // The state has to read as not installed before the repair; otherwise the case would not
        // show what it claims to.
        EXPECT_TRUE(ui::DownloadManager::Descr(ui::DownloadManager::Descr::SamplerLibrary).m_localVersion.isNone());
        auto const result = LocalContent::installSamplerLibrary(m_content, nullptr);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(samplerFiles(), whole) << "the whole library, nothing else: no staging, no temporary file";
        // Asked separately because the snapshot lists files only and would miss an empty staging
        // folder.
        EXPECT_FALSE(staging.exists());
    }
}

// Three steps in order: an import that fails, an ordinary installation while the library is
// missing, and then both again with room to write. The bank must appear in the last step only.
TEST_F(LocalContentTest, AFailedSamplerLibraryImportLeavesNothingAndTheFirstBankWaitsForTheLibrary)
{
    ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    carrySamplerLibrary();
    ASSERT_TRUE(m_soundFont.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(m_soundFont.replaceWithText("sf2"));
    put("first-bank.json", R"({ "name": "Starter", "memories": [
        { "name": "Piano", "style": "factory/Pop.sty",
          "voices": { "Right 1": { "ombrix": "(1) Pianos/Grand Piano.oinst", "gm": [0, 0] } } } ] })");
    auto const bankFile = working(Resource::Bank, "Starter.json");
    // Taken before the attempt, so the check afterwards does not depend on whether the sampler's
    // folder was empty.
    auto const before = samplerFiles();
    {
        // The samples files are larger: their writes fail as on a full disk.
        testing_support::FileSizeLimit disk(256 * 1024);
        // The limit is 256 * 1024 = 262144 bytes per file, so small files can be written and the
        // large sample files cannot. It holds for this block only, since the imports below need to
        // write those large files.
        auto const result = LocalContent::installSamplerLibrary(m_content, nullptr);
        EXPECT_TRUE(result.failed());
    }
    EXPECT_EQ(samplerFiles(), before) << "nothing of the library in place, no version file, no staging";
    EXPECT_FALSE(LocalContent::samplerStagingFolder().exists());
    EXPECT_TRUE(ui::DownloadManager::Descr(ui::DownloadManager::Descr::SamplerLibrary).m_localVersion.isNone());
    // Holding the bank back is not an error: the installation succeeds and simply leaves it out.
    // The voice does name a General MIDI program, but writing it now would settle on that for
    // good, because an existing bank is not written again.
    EXPECT_TRUE(LocalContent::install(m_content, m_soundFont, nullptr).wasOk());
    EXPECT_FALSE(bankFile.exists()) << "a bank written now would play the SoundFont in place of the sampler";

    // The next start, with room.
    ASSERT_TRUE(LocalContent::installSamplerLibrary(m_content, nullptr).wasOk());
    EXPECT_TRUE(samplerFactory().getChildFile("version.txt").existsAsFile());
    // The library is in place at this point, so the same call that left the bank out now writes
    // it.
    EXPECT_TRUE(LocalContent::install(m_content, m_soundFont, nullptr).wasOk());
    ASSERT_TRUE(bankFile.existsAsFile());
    // The preset's name is the memory's place in the bank, counted from 1 in two digits, and its
    // name: the first memory, "Piano", gives "01 Piano.json". Index 1 of the sources is "Right 1",
    // as "Left" comes first.
    auto const preset = kormi::readJSON(working(Resource::Preset, "factory/Starter/01 Piano.json"));
    auto const right1 = preset["mixer"]["melody"]["sources"][1];
    EXPECT_EQ(right1["name"].toString(), "Right 1");
    EXPECT_EQ(right1["vinstrument"]["name"].toString(), "ombrix");
    EXPECT_EQ((juce::int64) right1["vinstrument"]["uniqueId"], (juce::int64) PluginsManager::samplerUniqueId);
}

// A missing SoundFont makes the result a failure but does not stop the files from being installed.
// The message has to name the package, so the user knows what to install.
TEST_F(LocalContentTest, WithoutTheSystemSoundFontTheRestIsInstalledAndTheFailureNamed)
{
    put("styles/factory/version.txt", "1.0.0.0");
    auto const result = LocalContent::install(m_content, m_soundFont, nullptr);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("fluid-soundfont-gm")) << result.getErrorMessage();
    EXPECT_TRUE(working(Resource::Style, "factory/version.txt").existsAsFile());
    EXPECT_FALSE(LocalContent::soundFontLink().exists());
    // exists() follows a link and is also false for one whose target is missing, so a dangling
    // link is ruled out by asking for the link itself.
    EXPECT_FALSE(LocalContent::soundFontLink().isSymbolicLink());

    // A link whose target went is made again once the SoundFont is there.
    ASSERT_TRUE(m_soundFont.getParentDirectory().createDirectory().wasOk());
    // This file is never created, so the link made to it dangles from the start. The installation
    // must replace such a link and not take the name as already in use.
    auto const gone = m_home.folder().getChildFile("gone.sf2");
    ASSERT_TRUE(LocalContent::soundFontLink().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(gone.createSymbolicLink(LocalContent::soundFontLink(), true));
    ASSERT_TRUE(m_soundFont.replaceWithText("sf2"));
    EXPECT_TRUE(LocalContent::install(m_content, m_soundFont, nullptr).wasOk());
    EXPECT_EQ(LocalContent::soundFontLink().getLinkedTarget(), m_soundFont);
}

/** The SoundFont program a preset's melody strip names, from its stored instrument. */
std::optional<std::pair<int, int>> stripProgram(juce::var const& preset, int strip, juce::String* path = nullptr)
{
    // Returns nullopt when the strip is not there, holds no instrument, holds one that is not a
    // SoundFont, or has a state that cannot be read. A sampler voice therefore gives nullopt too.
    auto const sources = preset["mixer"]["melody"]["sources"];
    if (!sources.isArray() || strip >= sources.size())
        return std::nullopt;
    auto const instrument = sources[strip]["vinstrument"];
    if (!instrument.isObject() || (int) instrument["uniqueId"] != SFInstrument::kUniqueId)
        return std::nullopt;
    // The state is stored as hex text. It is turned back into bytes and read by the instrument's
    // own reader, so the test does not repeat the format.
    juce::MemoryBlock state;
    state.loadFromHexString(instrument["state"].toString());
    juce::File file;
    sf::Program program;
    sf::Reverb reverb;
    sf::Chorus chorus;
    if (!SFInstrument::readStateInformation(state.getData(), (int) state.getSize(), file, program, reverb, chorus))
        return std::nullopt;
    // Written only on success; in the other cases the caller's string stays as it was.
    if (path != nullptr)
        *path = file.getFullPathName();
    return std::pair { program.bank, program.program };
}

// One memory holds both outcomes: "Right 1" names an instrument the library has, and "Right 2" one
// it lacks. The first is then really played, because a correct name in the preset does not prove
// that sound comes out.
TEST_F(LocalContentTest, AFirstBankVoiceOfTheSamplerPlaysItsFactoryInstrumentOrTheSoundFontWithoutIt)
{
    // The sampler's library installed as at a first start, with the sampler the build made.
    ScopedEnv resources("VANTELO_RESOURCES_DIR", "");
    juce::File const built(testing_support::build::factoryLibraryFolder());
    ASSERT_TRUE(m_content.getChildFile("ombrix").createDirectory().wasOk());
    // The licence text is not carried here, and the import must succeed without it.
    for (auto const* name : { "Factory.onzp", "version.txt" })
        ASSERT_TRUE(built.getChildFile(name).copyFileTo(m_content.getChildFile("ombrix").getChildFile(name))) << name;
    ASSERT_TRUE(LocalContent::installSamplerLibrary(m_content, nullptr).wasOk());

    auto const source = put("first-bank.json", R"({ "name": "Starter", "memories": [
        { "name": "Piano", "style": "factory/Pop.sty",
          "voices": { "Right 1": { "ombrix": "(1) Pianos/Grand Piano.oinst", "gm": [0, 0] },
                      "Right 2": { "ombrix": "(1) Pianos/Missing.oinst", "gm": [0, 48] } } } ] })");
    ASSERT_TRUE(LocalContent::writeFirstBank(source).wasOk());
    auto const preset = kormi::readJSON(working(Resource::Preset, "factory/Starter/01 Piano.json"));
    auto const strips = preset["mixer"]["melody"]["sources"];
    EXPECT_FALSE((bool) strips[1]["mute"]) << "a sampler voice sounds";
    // "Missing.oinst" is not in the library, so the voice falls back to its "gm" pair [0, 48],
    // which is bank 0, program 48.
    EXPECT_EQ(stripProgram(preset, 2), (std::pair<int, int> { 0, 48 })) << "an instrument not installed: the SoundFont";

    // The stored voice is the sampler, and it plays the piano.
    auto const* object = strips[1]["vinstrument"].getDynamicObject();
    // getDynamicObject() gives null when the strip stores no instrument, and the object is
    // dereferenced below.
    ASSERT_NE(object, nullptr);
    PluginsManager manager;
    manager.initialise();
    auto instrument = manager.createInstrument(*object, nullptr);
    // Asks for the sampler's own class, so that another instrument returned in its place does not
    // pass.
    ASSERT_NE(dynamic_cast<OmbrixInstrument*>(instrument.get()), nullptr);
    auto* plugin = instrument->getInstance();
    ASSERT_NE(plugin, nullptr);
    // The loop processes blocks as fast as it can and not at the pace of a sound device, and the
    // plug-in is told so before it is prepared.
    plugin->setNonRealtime(true);
    plugin->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    float loudest = 0.0f;
    // Eight blocks of 512 samples are 4096 samples, about 85 ms at 48000 Hz. That is the time the
    // note has to become audible.
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        // The note is sent once, at the first sample of the first block, and held; the later
        // blocks get an empty MIDI buffer and let it sound on.
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        buffer.clear();
        plugin->processBlock(buffer, midi);
        // Keeps the peak of the first channel over all blocks, so a start with some silent blocks
        // does not matter. The buffer is cleared before each block, so the level is not left over
        // from the one before.
        loudest = std::max(loudest, buffer.getMagnitude(0, 0, 512));
    }
    plugin->releaseResources();
    EXPECT_GT(loudest, 0.01f);
}

// Reads the bank through Bank and the presets as JSON, which checks the stored form without
// building a style or an instrument. The style files named here do not exist, and the bank is
// written all the same.
TEST_F(LocalContentTest, FirstBankIsWrittenOnceAsPresetsOfStylesWithVoices)
{
    auto const source = put("first-bank.json", R"({ "name": "Starter", "memories": [
        { "name": "Piano Pop", "style": "factory/Pop.sty", "tempo": 96,
          "voices": { "Right 1": [0, 0], "Right 2": [0, 48], "Left": [0, 4] } },
        { "name": "Organ", "style": "factory/Blues.sty", "voices": { "Right 1": [0, 16] }, "sounding": ["Right 2"] } ] })");
    ASSERT_TRUE(LocalContent::writeFirstBank(source).wasOk());

    auto const bankFile = working(Resource::Bank, "Starter.json");
    ASSERT_TRUE(bankFile.existsAsFile());
    Bank bank(bankFile);
    struct Case
    {
        size_t slot;
        char const* preset; // as the bank stores it: relative to the presets folder
        char const* style;
        int tempo;
        // The strips are in the order of the stored sources: Left, Right 1, Right 2, Right 3. An
        // empty optional means that no SoundFont voice is stored for the strip.
        std::optional<std::pair<int, int>> left, right1, right2, right3;
        std::array<bool, 4> muted;
    };
    using P = std::pair<int, int>;
    // Without "sounding", the strips with a voice sound: in slot 0 only Right 3 is muted. Slot 1
    // lists Right 2 as sounding, and the list decides: Right 2 is open though it has no voice, and
    // Right 1 is muted though it has program 16.
    for (auto const& c : { Case { 0,
                                  "/factory/Starter/01 Piano Pop.json",
                                  "factory/Pop.sty",
                                  96,
                                  P { 0, 4 },
                                  P { 0, 0 },
                                  P { 0, 48 },
                                  std::nullopt,
                                  { false, false, false, true } },
                           Case { 1,
                                  "/factory/Starter/02 Organ.json",
                                  "factory/Blues.sty",
                                  0,
                                  std::nullopt,
                                  P { 0, 16 },
                                  std::nullopt,
                                  std::nullopt,
                                  { true, true, false, true } } })
    {
        SCOPED_TRACE(c.preset);
        auto const memory = bank.getMemory(c.slot);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->m_type, Resource::Preset);
        EXPECT_EQ(memory->m_relativePath, c.preset);
        auto const preset = kormi::readJSON(memory->getFile());
        ASSERT_TRUE(preset.isObject());
        EXPECT_EQ((int) preset["version"], 2);
        EXPECT_EQ(preset["style"].toString(), c.style);
        // The source of slot 1 has no tempo, so the fallback 0 is expected there. It shows that no
        // tempo was made up in the stored preset.
        EXPECT_EQ(kormi::jsonInt(preset["tempo"], 0), c.tempo);
        auto const flags = IArranger::Preset::flags(preset, 0);
        EXPECT_NE(flags & IArranger::Preset::FLAG_MELODY, 0u);
        EXPECT_NE(flags & IArranger::Preset::FLAG_STYLE, 0u);
        juce::String path;
        EXPECT_EQ(stripProgram(preset, 0), c.left);
        EXPECT_EQ(stripProgram(preset, 1, &path), c.right1);
        EXPECT_EQ(stripProgram(preset, 2), c.right2);
        EXPECT_EQ(stripProgram(preset, 3), c.right3);
        // Filled from Right 1, which has a voice in both cases. The preset names the link in the
        // user's folder and not the file behind it, so it stays valid when the link is pointed at
        // another SoundFont.
        EXPECT_EQ(path, LocalContent::soundFontLink().getFullPathName());
        // Every strip keeps its name and level: a strip read without them would be silent.
        for (int i = 0; i < 4; ++i)
        {
            // The strips without a voice are checked too. They are stored with full gain and
            // centred pan, and only the mute flag keeps them quiet.
            auto const strip = preset["mixer"]["melody"]["sources"][i];
            EXPECT_EQ(strip["name"].toString(), juce::StringArray({ "Left", "Right 1", "Right 2", "Right 3" })[i]);
            EXPECT_EQ((double) strip["gain"], 1.0) << i;
            EXPECT_EQ((double) strip["pan"], 0.0) << i;
            EXPECT_EQ((bool) strip["mute"], c.muted[(size_t) i]) << i;
        }
    }
    // The source has two memories, so slot 2 is empty and gives a null pointer.
    EXPECT_EQ(bank.getMemory(2), nullptr);

    // Once the bank is there it is the user's: a second installation changes nothing.
    auto const first = working(Resource::Preset, "factory/Starter/01 Piano Pop.json");
    ASSERT_TRUE(first.replaceWithText("{\"edited\": true}"));
    // Overwrites the file that source refers to. The bank's name is the same but the memory is
    // another, so a second writing would show up either as the lost edit or as a new "01
    // Other.json".
    put("first-bank.json", R"({ "name": "Starter", "memories": [ { "name": "Other", "style": "x.sty" } ] })");
    EXPECT_TRUE(LocalContent::writeFirstBank(source).wasOk());
    EXPECT_EQ(first.loadFileAsString(), "{\"edited\": true}");
    EXPECT_FALSE(working(Resource::Preset, "factory/Starter/01 Other.json").exists());
}

// Five sources, each unusable for its own reason: text that is not JSON, no bank name, a bank name
// that leads out of the folder, no memories, and a memory name with a slash. Bank and memory names
// become file names, which is why their characters matter.
TEST_F(LocalContentTest, FirstBankSourcesThatCannotBeUsedWriteNothing)
{
    for (auto const* text :
         { "not json", R"({ "memories": [] })", R"({ "name": "../Out", "memories": [] })", R"({ "name": "Bank" })",
           R"({ "name": "Bank", "memories": [ { "name": "a/b", "style": "x.sty" } ] })" })
    {
        SCOPED_TRACE(text);
        auto const source = put("first-bank.json", text);
        EXPECT_TRUE(LocalContent::writeFirstBank(source).failed());
        // The last source has a usable bank name and fails only at its memory, yet there must be
        // no bank file. A bank left behind would count as the user's and keep a corrected source
        // from being written.
        EXPECT_TRUE(Resource::workingDirectory(Resource::Bank).findChildFiles(juce::File::findFiles, true).isEmpty());
    }
}
} // namespace
} // namespace vantelo::testing
