/*
 * Checks the list of SoundFonts: how it is read from and written to its XML file, filled by a scan
 * of the folders in the settings, and used to make instruments. The tests put entries in by hand,
 * through the file or by a scan. Some then read the file with a second SoundfontList, which knows
 * only what was really saved. useFolders() has to run before a scan that should find something,
 * since without the setting the scan just empties the list.
 */
#include "SoundfontTestRig.h"

#include "support/LogCapture.h"
#include "support/RecordingProgress.h"

#include "kormi/XmlHelpers.h"

#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/plugins/SoundfontList.h"

using soundfont_test::Rig;
using vantelo::SoundfontDescription;
using vantelo::SoundfontList;

namespace
{
/** The list file, a folder of SoundFonts and the settings' folder list, in a temporary home. */
class SoundfontListTest : public ::testing::Test
{
protected:
    juce::File fonts(juce::String const& folder) const { return m_rig.m_folder.getChildFile(folder); }

    /** Points the SoundFont folders setting at the given folders for the test's length. */
    void useFolders(juce::StringArray const& folders)
    {
        std::vector<juce::String> paths;
        for (auto const& f : folders)
            paths.push_back(fonts(f).getFullPathName());
        auto xml = kormi::toXmlElement("lib::soundfont_directories", "directory", paths);
        m_folders = std::make_unique<vantelo::Settings::AutoReinstate>(
            SoundfontList::kOptionDirectories,
            xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    }

    // Members are destroyed in reverse order, so the setting's guard goes first, then the list,
    // and the rig they were used with last.
    Rig m_rig { 7, false };
    SoundfontList m_list;
    std::unique_ptr<vantelo::Settings::AutoReinstate> m_folders;
};
} // namespace

TEST_F(SoundfontListTest, WithoutAFileTheFallbackIsListedWhenItExists)
{
    m_list.readSoundfontsFile();
    EXPECT_TRUE(m_list.m_soundfonts.isEmpty());
    {
        testing_support::LogCapture log;
        // Without a file the default entry is wanted, and an empty list has none.
        EXPECT_EQ(m_list.createSoundfont(nullptr, 0, 0, {}), nullptr);
        EXPECT_TRUE(
            log.contains("Cannot create soundfont because none has been set as default", spdlog::level::critical));
    }

    auto const fallback = SoundfontList::fallbackFile();
    EXPECT_EQ(fallback, vantelo::getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2"));
    ASSERT_TRUE(testing_support::writeSineSoundfont(fallback));
    m_list.readSoundfontsFile();
    // Reading alone lists the fallback, without a scan, and marks it as the default, so that
    // createSoundfont has an entry to use when no file is given.
    ASSERT_EQ(m_list.m_soundfonts.size(), 1);
    auto const& entry = m_list.m_soundfonts.getReference(0);
    EXPECT_EQ(entry.file, fallback);
    EXPECT_EQ(entry.banks, 5);
    EXPECT_EQ(entry.presets, 189);
    EXPECT_TRUE(entry.std);
    EXPECT_TRUE(entry.isDefault);

    // A root without children is an empty list, fallback or not.
    ASSERT_TRUE(SoundfontList::soundfontsFile().replaceWithText("<SOUNDFONTS/>"));
    m_list.readSoundfontsFile();
    EXPECT_TRUE(m_list.m_soundfonts.isEmpty());
}

TEST_F(SoundfontListTest, ReadingIsLaxAndWritingIsExact)
{
    // Element names do not matter, only the attributes do. Numbers are read as far as their digits
    // go: "12abc" gives 12 and "x" gives 0. The flags are numbers too, true when not zero, so
    // default="2" is true and a missing one is false.
    ASSERT_TRUE(SoundfontList::soundfontsFile().replaceWithText(
        "<?xml version=\"1.0\"?>\n<anything>"
        "<SOUNDFONT file=\"/a/one.sf2\" banks=\"12abc\" presets=\"x\" std=\"true\" default=\"2\"/>"
        "<other file=\"/b/two.sf3\" banks=\"3\" presets=\"40\" std=\"1\"/>"
        "</anything>"));
    m_list.readSoundfontsFile();
    ASSERT_EQ(m_list.m_soundfonts.size(), 2);
    auto const& one = m_list.m_soundfonts.getReference(0);
    EXPECT_EQ(one.file.getFullPathName(), "/a/one.sf2");
    EXPECT_EQ(one.banks, 12);
    EXPECT_EQ(one.presets, 0);
    EXPECT_FALSE(one.std) << "\"true\" is no number";
    EXPECT_TRUE(one.isDefault);
    auto const& two = m_list.m_soundfonts.getReference(1);
    EXPECT_EQ(two.presets, 40);
    EXPECT_TRUE(two.std);
    EXPECT_FALSE(two.isDefault);

    // Writing brings the lax input into one form: "12abc" becomes 12, default="2" becomes 1, and
    // the root is SOUNDFONTS whatever it was called before.
    m_list.writeSoundfontsFile();
    auto const text = SoundfontList::soundfontsFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_TRUE(text.contains("<SOUNDFONTS>"));
    EXPECT_TRUE(text.contains("<SOUNDFONT file=\"/a/one.sf2\" banks=\"12\" presets=\"0\" std=\"0\" default=\"1\"/>"));

    // A fresh list shows that both entries come from the file and not from memory.
    SoundfontList again;
    again.readSoundfontsFile();
    ASSERT_EQ(again.m_soundfonts.size(), 2);
    EXPECT_EQ(again.m_soundfonts.getReference(1).file.getFullPathName(), "/b/two.sf3");
    EXPECT_EQ(again.m_soundfonts.getReference(1).banks, 3);
}

TEST_F(SoundfontListTest, AnUnreadableListIsLoggedAndPutAside)
{
    auto const file = SoundfontList::soundfontsFile();
    auto const kept = file.getSiblingFile("vantelo.soundfonts.unreadable");
    // An empty file counts as unreadable, unlike a root without children, which is a valid empty
    // list.
    for (auto const* text : { "", "\x01garbage<<", "<SOUNDFONTS><SOUNDFONT file=\"/a/one.sf2\"", "<S>a<?x?> b/>" })
    {
        SCOPED_TRACE(text);
        // Clears the copy of the round before, so that the text compared below was put aside in
        // this round.
        kept.deleteFile();
        ASSERT_TRUE(file.replaceWithText(text));
        testing_support::LogCapture log;
        m_list.readSoundfontsFile();
        EXPECT_TRUE(m_list.m_soundfonts.isEmpty());
        auto const errors = log.texts(spdlog::level::err);
        // One error per unreadable file, naming both the list file and the place where its content
        // was kept.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(file.getFullPathName().toStdString()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(kept.getFullPathName().toStdString()), std::string::npos) << errors[0];
        EXPECT_EQ(kept.loadFileAsString(), juce::String(text));
        EXPECT_FALSE(file.exists());
    }
}

TEST_F(SoundfontListTest, ScanListsSf2BeforeSf3AcrossFoldersAndKeepsTheDefault)
{
    // The sf3 file lies in the first folder and must still come last: the type decides before the
    // order of the folders does.
    ASSERT_TRUE(testing_support::writeSineSoundfont(fonts("first/only.sf3")));
    ASSERT_TRUE(
        testing_support::writeSineSoundfont(fonts("second/deep/gm.sf2"), testing_support::generalMidiPresets()));
    // Banks 0 and 8 with three presets in all: the scan must count 2 and 3, replacing the 1 and 1
    // entered by hand below.
    ASSERT_TRUE(testing_support::writeSineSoundfont(fonts("second/tiny.sf2"), { { 0, 0 }, { 0, 1 }, { 8, 0 } }));
    // The extension gets this file tried and reported to the progress, but it cannot be loaded and
    // so is not among the three entries.
    ASSERT_TRUE(fonts("second/broken.sf2").replaceWithText("not a soundfont"));
    useFolders({ "first", "second" });

    // The file marks tiny.sf2 default twice over with another entry: the earlier mark is kept.
    m_list.m_soundfonts.add({ fonts("second/tiny.sf2"), 1, 1, false, true });
    m_list.m_soundfonts.add({ fonts("second/deep/gm.sf2"), 1, 1, true, true });
    m_list.writeSoundfontsFile();
    auto made = m_list.createSoundfont(nullptr, 0, 0, {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPluginDescription().fileOrIdentifier, fonts("second/deep/gm.sf2").getFullPathName())
        << "createSoundfont takes the later default";

    testing_support::RecordingProgress progress;
    m_list.scanSoundfonts(&progress);
    ASSERT_EQ(m_list.m_soundfonts.size(), 3);
    EXPECT_EQ(m_list.m_soundfonts[0].file, fonts("second/deep/gm.sf2"));
    EXPECT_EQ(m_list.m_soundfonts[1].file, fonts("second/tiny.sf2"));
    EXPECT_EQ(m_list.m_soundfonts[2].file, fonts("first/only.sf3"));

    auto const& gm = m_list.m_soundfonts.getReference(0);
    EXPECT_EQ(gm.banks, 2);
    EXPECT_EQ(gm.presets, 129);
    EXPECT_TRUE(gm.std);
    // The scan leaves one default. tiny.sf2 keeps it because its mark came first in the old list,
    // although gm.sf2 is the General MIDI set and now stands before it.
    EXPECT_FALSE(gm.isDefault);
    auto const& tiny = m_list.m_soundfonts.getReference(1);
    EXPECT_EQ(tiny.banks, 2);
    EXPECT_EQ(tiny.presets, 3);
    EXPECT_FALSE(tiny.std);
    EXPECT_TRUE(tiny.isDefault);

    EXPECT_EQ(progress.m_messages[0], "Preparing...");
    EXPECT_TRUE(progress.m_messages.contains("Scanning: " + fonts("second/broken.sf2").getFullPathName()));
    ASSERT_FALSE(progress.m_values.empty());
    EXPECT_EQ(progress.m_values.front(), 0.0);
    EXPECT_EQ(progress.m_values.back(), 1.0);

    // The scan saves its result itself: nothing here calls writeSoundfontsFile() after it.
    SoundfontList saved;
    saved.readSoundfontsFile();
    EXPECT_EQ(saved.m_soundfonts.size(), 3);

    // The default file gone: the first General MIDI set becomes the default.
    ASSERT_TRUE(fonts("second/tiny.sf2").deleteFile());
    m_list.scanSoundfonts(nullptr);
    ASSERT_EQ(m_list.m_soundfonts.size(), 2);
    EXPECT_TRUE(m_list.m_soundfonts[0].isDefault);
    EXPECT_FALSE(m_list.m_soundfonts[1].isDefault);
}

TEST_F(SoundfontListTest, WithoutAFolderSettingTheScanTouchesNoFile)
{
    m_list.m_soundfonts.add({ fonts("x.sf2"), 1, 1, false, true });
    m_list.writeSoundfontsFile();
    auto const before = SoundfontList::soundfontsFile().loadFileAsString();
    // useFolders() was not called, so there is nothing to scan. The list in memory is emptied but
    // not saved, and the entry in the file survives for the next readSoundfontsFile().
    m_list.scanSoundfonts(nullptr);
    EXPECT_TRUE(m_list.m_soundfonts.isEmpty());
    EXPECT_EQ(SoundfontList::soundfontsFile().loadFileAsString(), before);
}

TEST_F(SoundfontListTest, CreateSoundfontKeepsAnInstrumentOnItsOwnFile)
{
    m_rig.m_engine->prepareToPlay(soundfont_test::kBlock, soundfont_test::kRate);
    auto const file = fonts("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(file, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto existing = m_list.createSoundfont(&file, 1, 3, {});
    // A view into existing. It can be used for the checks further down because createSoundfont
    // hands back the same object there.
    auto* instrument = dynamic_cast<vantelo::SFInstrument*>(existing.get());
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getName(), "Bank One");

    // Bank -1: no program change; the stored program follows the synthesiser.
    instrument->m_program = { 0, 9, 9 };
    EXPECT_EQ(m_list.createSoundfont(&file, -1, 0, existing), existing);
    EXPECT_EQ(instrument->m_program.bank, 1);
    EXPECT_EQ(instrument->m_program.program, 3);

    // Same file, so the instrument stays and only its program changes, from bank 1, program 3 to
    // bank 0, program 0.
    EXPECT_EQ(m_list.createSoundfont(&file, 0, 0, existing), existing);
    EXPECT_EQ(instrument->getName(), "Zero");

    // Another file means a new instrument: the one passed in is not moved over to it.
    auto other = m_list.createSoundfont(&m_rig.m_tiny, 0, 0, existing);
    EXPECT_NE(other, existing);
    EXPECT_EQ(other->getName(), "Sine");
}
