/*
 * Drives the lyrics browser through choosing, editing, renaming and delete checks, with an offline
 * arranger behind it and a recording host in front. The fixture puts its files and bank on disk,
 * then builds the banks, and initialises the browser last. Each test calls the browser directly
 * and reads the effect from the preset's lyrics file, the host's log or the active bank memory.
 * Taking the log also empties it, while the notice counter keeps adding up through a test.
 */
#include "vantelo/ui/browsers/LyricsTreeComponent.h"

#include "vantelo/arranger/Banks.h"

#include "support/XServer.h"
#include "support/arranger/SimpleArranger.h"
#include "support/arranger/BankFolders.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

namespace
{
namespace lyrics_browser_test
{
using vantelo::ui::LyricsTreeComponent;

/** The real arranger offline with the stand-in page following its lyrics, a lyrics
    folder, and a bank whose slot 5 names "Song.txt". */
class LyricsBrowserTest : public ::testing::Test
{
protected:
    LyricsBrowserTest()
    {
        // Attached before the tests make any choice, so that each lyrics change is counted from
        // zero.
        m_host.listen(m_rig->arranger());
        m_lyrics.createDirectory();
        m_song = m_lyrics.getChildFile("Song.txt");
        m_song.replaceWithText("la la");
        m_sheet = m_lyrics.getChildFile("Sheet.pdf");
        m_sheet.replaceWithText("%PDF");
        // The upper-case extension is there to show that the edit check ignores case.
        m_shout = m_lyrics.getChildFile("Shout.TXT");
        m_shout.replaceWithText("LA");
        m_folders.bankWith("Bank 1", 5, vantelo::Resource::Lyrics, "/Song.txt");
        // Created here and not as a plain member, because members are built before the constructor
        // body, when the bank of the line above would not exist yet.
        m_banks = std::make_unique<vantelo::Banks>();
        m_browser.initialise();
    }

    // Gives the path held by the active slot, such as "/Song.txt", or "none" when no slot is
    // active.
    juce::String activeMemory() const { return testing_support::BankFolders::activeMemoryPath(*m_banks); }

    testing_support::SimpleArranger m_arranger;
    // Not owned: it points into m_arranger, which is declared first and so outlives it.
    testing_support::ArrangerRig* m_rig = m_arranger.m_rig.get();
    testing_support::BankFolders m_folders;
    juce::File m_lyrics = m_folders.m_home.folder().getChildFile("lyrics");
    // Needs the path in m_lyrics and must be in place when m_browser is constructed, so it stands
    // between the two.
    vantelo::Settings::AutoReinstate m_lyricsDirectory { vantelo::Settings::Id::lyrics_directory,
                                                         m_lyrics.getFullPathName() };
    testing_support::RecordingExplorerHost m_host;
    std::unique_ptr<vantelo::Banks> m_banks;
    LyricsTreeComponent m_browser;
    juce::File m_song, m_sheet, m_shout;
};

TEST_F(LyricsBrowserTest, ChoosingSetsThePresetsLyricsOnceAndMarksTheMemory)
{
    EXPECT_EQ(m_browser.getName(), "Lyrics Explorer");
    // The folder does exist here, so this checks the text the label holds, not that it is shown.
    EXPECT_EQ(m_browser.m_errorLabel.getText(), "The Lyrics Directory defined in Settings does not exist");
    EXPECT_TRUE(m_browser.fileFilter().isFileSuitable(m_sheet)) << "every file is listed";

    m_browser.setFile(m_song, false);
    EXPECT_EQ(m_rig->preset().m_lyrics, m_song);
    EXPECT_EQ(m_host.m_lyricsNotices, 1);
    EXPECT_EQ(m_host.lyricsViewerFile(), m_song);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "showLyricsViewer" }));
    EXPECT_EQ(activeMemory(), "/Song.txt");
    EXPECT_TRUE(m_browser.fileFilter().isSelected(m_song));
    EXPECT_FALSE(m_browser.fileFilter().isSelected(m_sheet));
    juce::String reason;
    EXPECT_FALSE(m_browser.canDelete(m_song, reason));
    EXPECT_EQ(reason, "You may not delete the active lyrics file");
    EXPECT_TRUE(m_browser.canDelete(m_sheet, reason));

    // Any file can be chosen; editing takes ".txt" in any case, and marks no memory.
    m_browser.setFile(m_sheet, false);
    EXPECT_EQ(m_rig->preset().m_lyrics, m_sheet);
    // No slot names Sheet.pdf, so the mark left by Song.txt has to be cleared, not kept.
    EXPECT_EQ(activeMemory(), "none");
    m_host.take();
    m_browser.editFile(m_shout);
    // Editing also chooses: the file becomes the preset's lyrics before the text gets the focus.
    EXPECT_EQ(m_rig->preset().m_lyrics, m_shout);
    // One notice each for Song.txt, Sheet.pdf and Shout.TXT.
    EXPECT_EQ(m_host.m_lyricsNotices, 3);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "showLyricsViewer", "focusLyricsText" }));
    EXPECT_EQ(activeMemory(), "none");
}

TEST_F(LyricsBrowserTest, RenameKeepsTheViewerOnTheShownFile)
{
    m_browser.setFile(m_song, false);
    m_host.take();
    // Sheet.pdf is not in the viewer, so its renaming must not reach the host.
    m_browser.onFileRenamed(m_sheet, m_sheet.getSiblingFile("Other.pdf"));
    EXPECT_TRUE(m_host.take().empty());
    auto const renamed = m_song.getSiblingFile("Ballad.txt");
    // Just the callback is called; nothing is moved on disk.
    m_browser.onFileRenamed(m_song, renamed);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "setLyricsViewerFile Ballad.txt" }));
    EXPECT_EQ(m_rig->preset().m_lyrics, m_song) << "the preset is not changed";
    juce::String reason;
    // The preset still holds Song.txt, so this refusal cannot come from the preset alone: the file
    // now in the viewer counts as active too.
    EXPECT_FALSE(m_browser.canDelete(renamed, reason));
    m_browser.newFile(m_lyrics);
    // The second word is the name of the folder passed in.
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "newLyrics lyrics" }));
}

TEST_F(LyricsBrowserTest, OnlyTextFilesAreEdited)
{
    testing_support::withDesktopWindows([this] {
        m_browser.editFile(m_sheet);
        // The box is reported as title and message with a bar between them.
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(), "Error|You may only edit txt files");
        // The refusal comes before anything is chosen: no notice, and the preset's lyrics file is
        // still empty.
        EXPECT_EQ(m_host.m_lyricsNotices, 0);
        EXPECT_EQ(m_rig->preset().m_lyrics, juce::File());
    });
}
} // namespace lyrics_browser_test
} // namespace
