/*
 * Checks how the banks explorer follows the registry's current bank: a double click changes it,
 * renaming its file carries it along, and deleting it is refused. The fixture writes two bank
 * files, builds the registry and then initialises the browser, so that "Bank 1" is current from
 * the start. The last test puts leftover copies of a bank write in the folder and expects both
 * views to leave them out.
 */
#include "vantelo/ui/browsers/BankTreeComponent.h"

#include "vantelo/arranger/Banks.h"

#include "support/XServer.h"
#include "support/arranger/BankFolders.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

namespace
{
namespace bank_browser_test
{
using testing_support::BrowserDriver;
using vantelo::ui::BankTreeComponent;

/** Two bank files in the banks folder, "Bank 1" the registry's current one. */
class BankBrowserTest : public ::testing::Test
{
protected:
    BankBrowserTest()
    {
        // The message manager is created first, ahead of the registry and the browser's
        // initialisation. The files are written before the registry is built, which then takes
        // "Bank 1" as its current bank.
        juce::MessageManager::getInstance();
        // The memory in slot 0 lets the rename test see that the bank's contents are still there
        // afterwards.
        m_first = m_folders.bank("Bank 1", { { 0, "Bossa" } });
        m_second = m_folders.bank("Bank 2", {});
        m_banks = std::make_unique<vantelo::Banks>();
        m_browser.initialise();
    }

    // Gives an empty juce::File when no bank is set, so a comparison with a real file fails
    // instead of dereferencing null.
    juce::File current() const { return m_banks->getBank() != nullptr ? m_banks->getBank()->getFile() : juce::File(); }

    testing_support::BankFolders m_folders;
    testing_support::RecordingExplorerHost m_host;
    std::unique_ptr<vantelo::Banks> m_banks;
    BankTreeComponent m_browser;
    juce::File m_first, m_second;
};

TEST_F(BankBrowserTest, ADoubleClickSetsTheBankAndTheCurrentOneIsKept)
{
    testing_support::withDesktopWindows([this] {
        ASSERT_EQ(current(), m_first);
        BrowserDriver driver(m_browser);
        driver.doubleClick(driver.onRow("Bank 2.json"));
        EXPECT_EQ(current(), m_second);
        EXPECT_TRUE(m_browser.fileFilter().isSelected(m_second));
        EXPECT_FALSE(m_browser.fileFilter().isSelected(m_first));

        // The current bank gets an error box and its file stays; the other one gets a question,
        // and the answer 1 deletes it.
        m_browser.deleteFile(m_second);
        EXPECT_EQ(BrowserDriver::answerBox(), "Error|You may not delete the active bank");
        EXPECT_TRUE(m_second.existsAsFile());
        m_browser.deleteFile(m_first);
        // Compares the title before the "|" and leaves the wording of the question open.
        EXPECT_EQ(BrowserDriver::answerBox(1).upToFirstOccurrenceOf("|", false, false), "Delete bank");
        EXPECT_FALSE(m_first.exists());
    });
}

TEST_F(BankBrowserTest, RenamingTheCurrentBankFollowsIt)
{
    auto const renamed = m_first.getSiblingFile("Live.json");
    // Moves the file on disk first and tells the browser afterwards. m_first keeps the old path,
    // which is what the registry still reports until it hears of the rename.
    ASSERT_TRUE(m_first.moveFileTo(renamed));
    m_browser.onFileRenamed(m_second, m_second.getSiblingFile("x.json"));
    EXPECT_EQ(current(), m_first) << "another bank: nothing";
    m_browser.onFileRenamed(m_first, renamed);
    EXPECT_EQ(current(), renamed);
    EXPECT_TRUE(m_browser.fileFilter().isSelected(renamed));
    ASSERT_NE(m_banks->getBank()->getMemory(0), nullptr) << "not read again";
    juce::String reason;
    // The refusal goes with the current bank to its new path, while the other bank stays free to
    // be deleted.
    EXPECT_FALSE(m_browser.canDelete(renamed, reason));
    EXPECT_TRUE(m_browser.canDelete(m_second, reason));

    m_browser.newFile(m_folders.m_banks);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "newBank banks" }));
    EXPECT_EQ(m_browser.getName(), "Banks Explorer");
    EXPECT_EQ(m_browser.fileFilter().getDragSourceDescription(renamed)["id"].toString(), "bank");
    EXPECT_FALSE(m_browser.canEdit());
}

// The copy a bank write makes beside its bank, left as a write killed before its move
// leaves it (plain, or hidden as juce::File::replaceWithText makes it), is in neither view,
// and a rename to such a name is refused.
TEST_F(BankBrowserTest, AWritersCopyIsNeverListed)
{
    for (int const flags : { 0, (int) juce::TemporaryFile::useHiddenFile })
    {
        juce::File left;
        {
            juce::TemporaryFile temp(m_first, flags);
            // The destructor of juce::TemporaryFile deletes its file, so the name is taken out of
            // the block and the file is written after it. The loop leaves two such files, one per
            // flag.
            left = temp.getFile();
        }
        ASSERT_TRUE(left.replaceWithText("{\"memories\": ["));
    }
    // Turns on both views, then rebuilds from the root so that the folder is scanned again with
    // the leftover files in it.
    m_browser.m_viewFlags =
        vantelo::ui::FileTreeComponentBase::VIEW_TREE | vantelo::ui::FileTreeComponentBase::VIEW_PAGED;
    m_browser.resetRootItem();
    std::vector<std::string> tree, tiles;
    auto* root = m_browser.m_pTreeView->getRootItem();
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < root->getNumSubItems(); ++i)
        tree.push_back(dynamic_cast<kormi::ui::FileTreeItem&>(*root->getSubItem(i)).m_file.getFileName().toStdString());
    // The paged view lists the children of its current item, so that item is compared with the
    // root of the tree.
    auto* node = m_browser.m_pSoleView->m_pCurrentItem;
    ASSERT_NE(node, nullptr);
    for (int i = 0; i < node->getNumSubItems(); ++i)
        tiles.push_back(
            dynamic_cast<kormi::ui::FileTreeItem&>(*node->getSubItem(i)).m_file.getFileName().toStdString());
    std::vector<std::string> const banks { "Bank 1.json", "Bank 2.json" };
    EXPECT_EQ(tree, banks);
    EXPECT_EQ(tiles, banks);
    // "_temp" followed by hexadecimal digits is refused as a name. "_tempo" starts the same way
    // but goes on with an "o", which is no such digit, and is accepted.
    EXPECT_FALSE(vantelo::ui::FileTreeComponentBase::isAcceptableName("Bank 1_temp5f1a09c2"));
    EXPECT_TRUE(vantelo::ui::FileTreeComponentBase::isAcceptableName("Bank 1_tempo"));
}
} // namespace bank_browser_test
} // namespace
