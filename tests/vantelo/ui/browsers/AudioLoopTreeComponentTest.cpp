/*
 * Runs three audio loop explorers side by side on one folder setting and checks that they share
 * nothing else. Two are initialised and build a tree, the third never is and serves through its
 * filter alone. Changing the setting through the manager must rebuild both trees, while closing
 * one tree or changing another option must leave the rest as it was.
 */
#include "vantelo/ui/browsers/AudioLoopTreeComponent.h"

#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
namespace audio_loop_browser_test
{
using vantelo::ui::AudioLoopTreeComponent;
namespace Id = vantelo::Settings::Id;

// Gives the file names directly under the root, in tree order, and nothing if there is no root.
// The browser must have been initialised, since m_pTreeView is null before that.
std::vector<std::string> rootNames(AudioLoopTreeComponent& browser)
{
    std::vector<std::string> names;
    if (auto* root = browser.m_pTreeView->getRootItem())
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(root->getSubItem(i)))
                names.push_back(item->m_file.getFileName().toStdString());
    return names;
}

TEST(AudioLoopBrowser, InstancesAreIndependentAndAnUninitialisedOneKeepsItsFilter)
{
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    auto const loops = home.folder().getChildFile("loops");
    auto const more = home.folder().getChildFile("more loops");
    ASSERT_TRUE(loops.createDirectory() && more.createDirectory());
    // The extension is in capitals and the file is still expected in the tree, while notes.txt
    // beside it is not.
    loops.getChildFile("Groove_T120.WAV").replaceWithText("x");
    loops.getChildFile("notes.txt").replaceWithText("x");
    more.getChildFile("Break.ogg").replaceWithText("x");
    // Set before the browsers are initialised, so that their first trees already show this folder.
    manager->setValue(Id::audio_loops_directory, loops.getFullPathName());

    {
        // The browsers live in an inner block so that they are destroyed before manager.reset().
        AudioLoopTreeComponent first, second, filterOnly;
        first.initialise();
        second.initialise();
        EXPECT_EQ(first.getName(), "Audio Loops Explorer");
        EXPECT_EQ(first.fileFilter().parent(), &first);
        EXPECT_EQ(second.fileFilter().parent(), &second);
        EXPECT_EQ(filterOnly.fileFilter().parent(), &filterOnly);
        EXPECT_EQ(rootNames(first), std::vector<std::string>({ "Groove_T120.WAV" }));
        EXPECT_TRUE(filterOnly.fileFilter().isFileSuitable(loops.getChildFile("Groove_T120.WAV")));
        EXPECT_EQ(filterOnly.fileFilter().getDragSourceDescription(loops)["id"].toString(), "audio loop");
        EXPECT_EQ(filterOnly.m_pTreeView, nullptr);

        // A new folder option rebuilds every initialised instance; the other keeps its filter.
        manager->setValue(Id::audio_loops_directory, more.getFullPathName());
        EXPECT_EQ(rootNames(first), std::vector<std::string>({ "Break.ogg" }));
        EXPECT_EQ(rootNames(second), std::vector<std::string>({ "Break.ogg" }));
        EXPECT_EQ(filterOnly.m_pTreeView, nullptr);
        EXPECT_TRUE(filterOnly.fileFilter().isFileSuitable(more.getChildFile("Break.ogg")));

        // Closing the root of one leaves the other as it is.
        first.m_pTreeView->getRootItem()->setOpen(false);
        EXPECT_TRUE(second.m_pTreeView->getRootItem()->isOpen());
        EXPECT_EQ(rootNames(second), std::vector<std::string>({ "Break.ogg" }));

        // Another option does nothing.
        auto* root = first.m_pTreeView->getRootItem();
        manager->setValue(Id::styles_directory, loops.getFullPathName());
        // Compares pointers: the same root item means that the tree was not rebuilt.
        EXPECT_EQ(first.m_pTreeView->getRootItem(), root);

        juce::String reason = "unchanged";
        EXPECT_FALSE(first.canDelete(more.getChildFile("Break.ogg"), reason));
        EXPECT_EQ(reason, "unchanged") << "refused without a reason of its own";
        EXPECT_FALSE(first.fileFilter().isSelected(more.getChildFile("Break.ogg")));
        first.setFile(more.getChildFile("Break.ogg"), false);
        EXPECT_TRUE(more.getChildFile("Break.ogg").existsAsFile());
    }
    manager.reset();
    // Comes after the manager is gone, so the temporary folders set above do not stay behind as
    // options for later tests.
    vantelo::Settings::resetToDefaults();
}
} // namespace audio_loop_browser_test
} // namespace
