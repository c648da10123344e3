/*
 * Drives the preset browser against a real offline arranger and real files in temporary folders.
 * The fixture writes two presets and a bank, and each test then calls setFile() with a preload
 * flag: true reads a file into the shared slot, false applies a preset to the arranger, from that
 * slot when it holds the right one. Four observers tell the two apart: the count of progress
 * displays, the arranger's running file, the slot's emptiness and the bank's active memory. The
 * last test also follows renames and the static instance pointer.
 */
#include "vantelo/ui/browsers/PresetTreeComponent.h"

#include "kormi/InMemory.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/browsers/FileTreeSelect.h"

#include "support/FakeProgressFront.h"
#include "support/arranger/SimpleArranger.h"
#include "support/arranger/BankFolders.h"

#include <gtest/gtest.h>

namespace
{
namespace preset_browser_test
{
using vantelo::IArranger;
using vantelo::ui::PresetTreeComponent;

/** The real arranger offline, the presets and banks folders, the preload slot and a
    progress front that counts the reads; a bank whose slot 3 names "Warm.json". */
class PresetBrowserTest : public ::testing::Test
{
protected:
    // Folders, presets and the bank file come first, then the banks object, and the browser is
    // initialised last. activeMemory() dereferences m_banks, so it can be called only once this
    // constructor has set it.
    PresetBrowserTest()
    {
        m_warm = write("Warm", 3);
        m_cool = write("Cool", -2);
        m_folders.bankWith("Bank 1", 3, vantelo::Resource::Preset, "/Warm.json");
        m_banks = std::make_unique<vantelo::Banks>();
        m_browser.initialise();
    }

    // Saves only the transposition, which makes it the value that tells one preset's content from
    // another: 3 for Warm, -2 for Cool.
    juce::File write(juce::String const& name, int transposition)
    {
        auto const file = m_folders.m_presets.getChildFile(name + ".json");
        IArranger::Preset preset;
        preset.m_transposition = transposition;
        EXPECT_TRUE(preset.write(file, IArranger::Preset::FLAG_TRANSPOSITION));
        return file;
    }

    int reads() const { return (int) m_front.m_shown.size(); }
    // A preset without a file yields an empty juce::File, so a test can compare against
    // juce::File() to say that no file is running.
    juce::File runningFile() { return m_rig->preset().m_pFile != nullptr ? *m_rig->preset().m_pFile : juce::File(); }
    juce::String activeMemory() const { return testing_support::BankFolders::activeMemoryPath(*m_banks); }

    testing_support::SimpleArranger m_arranger;
    // Borrowed from m_arranger, so it must stay declared after it: members are initialised in
    // declaration order.
    testing_support::ArrangerRig* m_rig = m_arranger.m_rig.get();
    testing_support::BankFolders m_folders;
    testing_support::FakeProgressFront m_front;
    kormi::InMemory m_slot;
    std::unique_ptr<vantelo::Banks> m_banks;
    // Declared after the arranger, folders, front, slot and banks, so it is destroyed before them.
    PresetTreeComponent m_browser;
    juce::File m_warm, m_cool;
};

TEST_F(PresetBrowserTest, PreloadThenClickReadsOnceAndAppliesFromMemory)
{
    EXPECT_EQ(m_browser.getName(), "Presets Explorer");
    EXPECT_EQ(PresetTreeComponent::m_pInstance.load(), &m_browser);

    m_browser.setFile(m_warm, true);
    ASSERT_EQ(reads(), 1);
    EXPECT_EQ(m_front.m_shown[0].title, "Loading Preset Warm.json...");
    EXPECT_TRUE(m_front.m_shown[0].canCancel);
    EXPECT_EQ(runningFile(), juce::File()) << "a preload leaves the arranger alone";
    EXPECT_FALSE(m_slot.isEmpty());
    EXPECT_EQ(activeMemory(), "/Warm.json") << "the preload marks the bank memory";

    // The same file as the preload: the slot supplies the preset and is emptied, so the count
    // stays at 1.
    m_browser.setFile(m_warm, false);
    EXPECT_EQ(reads(), 1) << "taken from memory";
    EXPECT_EQ(runningFile(), m_warm);
    EXPECT_TRUE(m_slot.isEmpty());
    EXPECT_TRUE(m_browser.fileFilter().isSelected(m_warm));
    EXPECT_FALSE(m_browser.fileFilter().isSelected(m_cool));
    juce::String reason;
    EXPECT_FALSE(m_browser.canDelete(m_warm, reason));
    EXPECT_EQ(reason, "You may not delete the active preset");
    EXPECT_TRUE(m_browser.canDelete(m_cool, reason));

    // The slot was emptied by the previous click, so there is nothing to take and the count goes
    // from 1 to 2.
    m_browser.setFile(m_warm, false);
    EXPECT_EQ(reads(), 2) << "a second click reads again";

    m_browser.setFile(m_cool, false);
    EXPECT_EQ(runningFile(), m_cool);
    EXPECT_EQ(activeMemory(), "none") << "no memory of the bank names it";
}

TEST_F(PresetBrowserTest, AFailedReadChangesNothing)
{
    // Sets up two different states to protect: Warm running in the arranger and Cool held in the
    // slot.
    m_browser.setFile(m_warm, false);
    m_browser.setFile(m_cool, true);
    auto const broken = m_folders.m_presets.getChildFile("Broken.json");
    ASSERT_TRUE(broken.replaceWithText("{ not json"));
    // The address is compared as well as the file, so replacing the running preset by an equal one
    // would also fail the test.
    auto* running = &m_rig->preset();
    for (bool preload : { false, true })
    {
        m_browser.setFile(broken, preload);
        EXPECT_EQ(&m_rig->preset(), running);
        EXPECT_EQ(runningFile(), m_warm) << preload;
        EXPECT_FALSE(m_slot.isEmpty()) << "the held preset stays";
        EXPECT_EQ(activeMemory(), "none") << preload;
    }
}

TEST_F(PresetBrowserTest, NeverTakesAnotherKindOrAChangedFile)
{
    // A style held for the same file (its inode): read fresh, the style is not taken.
    m_slot.set(m_warm, std::make_shared<vantelo::Style>());
    m_browser.setFile(m_warm, false);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(runningFile(), m_warm);
    // 3 is what the constructor wrote for Warm, which proves that the content came from the file.
    EXPECT_EQ(m_rig->preset().m_transposition, 3);
    EXPECT_FALSE(m_slot.isEmpty());

    // Preloaded, then rewritten in place: the new content is read.
    m_browser.setFile(m_cool, true);
    {
        // Writing through a stream keeps the same file on disk, whereas replaceWithText() would
        // move a new one into its place. The stream opens at the end of an existing file, hence
        // the rewind and truncate. The enclosing block closes it before the click, so the whole
        // text is on disk by then.
        juce::FileOutputStream out(m_cool);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        juce::var object;
        IArranger::Preset rewritten;
        rewritten.m_transposition = 5;
        rewritten.write(object, "Cool", IArranger::Preset::FLAG_TRANSPOSITION);
        out.writeText(juce::JSON::toString(object), false, false, nullptr);
    }
    m_browser.setFile(m_cool, false);
    // Three reads: Warm, the preload of Cool, and Cool again because its content changed after the
    // preload.
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(m_rig->preset().m_transposition, 5);
}

TEST_F(PresetBrowserTest, RenameFollowsTheRunningPresetAndThePickerLeavesTheRegistration)
{
    m_browser.setFile(m_warm, false);
    auto const renamed = m_warm.getSiblingFile("Warmer.json");
    ASSERT_TRUE(m_warm.moveFileTo(renamed));
    // The file has already moved on disk, yet the preset still names the old path, because a
    // rename of Cool does not concern it. Only the next call, whose old name matches the running
    // file, updates it.
    m_browser.onFileRenamed(m_cool, m_cool.getSiblingFile("x.json"));
    EXPECT_EQ(runningFile(), m_warm) << "another preset: nothing";
    m_browser.onFileRenamed(m_warm, renamed);
    EXPECT_EQ(runningFile(), renamed);
    EXPECT_TRUE(m_browser.fileFilter().isSelected(renamed));

    {
        // The picker owns a browser of its own, which holds the instance pointer while the picker
        // lives. The block ends its life, after which the pointer must be back at the fixture's
        // browser.
        vantelo::ui::FileTreeSelect<PresetTreeComponent> picker;
        EXPECT_EQ(PresetTreeComponent::m_pInstance.load(), &picker.browser());
        EXPECT_EQ(picker.browser().fileFilter().parent(), &picker.browser());
    }
    EXPECT_EQ(PresetTreeComponent::m_pInstance.load(), &m_browser);
    EXPECT_EQ(m_browser.fileFilter().getDragSourceDescription(renamed)["id"].toString(), "preset");
}
} // namespace preset_browser_test
} // namespace
