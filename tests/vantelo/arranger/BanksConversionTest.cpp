/*
 * Runs the conversion of the one old bank file into a file per bank, and checks the bank files,
 * the progress messages and the log. A test writes the old file or leaves it out, calls convert(),
 * then looks at what appeared on disk. The marker file links one run to the next: while it exists
 * a further call does nothing, and JSON that does not parse leaves it out, so the next start tries
 * again.
 */
#include "vantelo/arranger/BanksConversion.h"

#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/Bank.h"

#include "support/LogCapture.h"
#include "support/RecordingProgress.h"
#include "support/arranger/BankFolders.h"

#include <gtest/gtest.h>

using namespace vantelo;
using testing_support::LogCapture;

namespace
{
constexpr char const* kConverting = "Converting bank memories to the new format...";

class BanksConversionTest : public ::testing::Test
{
protected:
    juce::File support() const { return getAppSupportDirectory(); }
    juce::File marker() const { return support().getChildFile("memory_banks_v4_converted"); }
    juce::File old() const { return support().getChildFile("memory_banks.json"); }
    juce::Array<juce::File> bankFiles() const
    {
        return m_folders.m_banks.findChildFiles(juce::File::findFiles, false, "*.json");
    }

    // Clears the messages but not the log, so m_messages shows the latest call alone while log
    // entries add up until a test clears them.
    void convert()
    {
        m_progress.m_messages.clear();
        convertMemoryBanks(&m_progress);
    }

    testing_support::BankFolders m_folders;
    testing_support::RecordingProgress m_progress;
    LogCapture m_log;
};
} // namespace

TEST_F(BanksConversionTest, TheMarkerStopsEverything)
{
    // One empty bank is enough to show a conversion: index 0 gives a file even without memories,
    // as the second half of the test relies on.
    old().replaceWithText(R"({"banks": [{"index": 0, "memories": []}]})");
    ASSERT_TRUE(marker().create());

    convert();

    EXPECT_TRUE(m_progress.m_messages.isEmpty());
    EXPECT_TRUE(bankFiles().isEmpty());

    // A folder of that name is no marker.
    ASSERT_TRUE(marker().deleteFile());
    ASSERT_TRUE(marker().createDirectory());
    convert();
    EXPECT_EQ(bankFiles().size(), 1);
    EXPECT_EQ(m_progress.m_messages, juce::StringArray(kConverting));
}

TEST_F(BanksConversionTest, WithoutTheOldFileOnlyTheMarkerIsMade)
{
    convert();

    EXPECT_EQ(m_progress.m_messages, juce::StringArray(kConverting));
    EXPECT_TRUE(marker().existsAsFile());
    EXPECT_TRUE(bankFiles().isEmpty());
    EXPECT_TRUE(m_log.texts().empty());
}

TEST_F(BanksConversionTest, BrokenJsonIsReportedAtEveryStartAndLeavesNoMarker)
{
    old().replaceWithText("{\"banks\": [");
    // Only the start of the message is compared; the parser's own reason follows the colon.
    auto const expected = "Failed to read memory banks " + old().getFullPathName().toStdString() + ": ";

    // The second round shows that the failure is not remembered. The log is cleared in each round,
    // so the count of one holds per start.
    for (int start = 0; start < 2; ++start)
    {
        m_log.clear();
        convert();
        auto texts = m_log.texts(spdlog::level::critical);
        ASSERT_EQ(texts.size(), 1u);
        // Searching backwards from position 0 can match only there, so 0 means that the text
        // begins with the expected words.
        EXPECT_EQ(texts[0].rfind(expected, 0), 0u) << texts[0];
        EXPECT_FALSE(marker().exists());
    }
    EXPECT_TRUE(bankFiles().isEmpty());
}

TEST_F(BanksConversionTest, ConvertsEachBankIntoItsOwnFileByTheReadingRules)
{
    m_folders.m_banks.createDirectory();
    // Index 0 becomes "Bank 1", so this file is already there when the conversion runs. The old
    // file does not name slot 3, which must survive, but does name slot 5, which must be replaced.
    Bank existing(m_folders.bankFile("Bank 1"));
    existing.setMemory(3, std::make_shared<Bank::Memory>(Resource::Style, "/Kept.mid"));
    existing.setMemory(5, std::make_shared<Bank::Memory>(Resource::Style, "/Replaced.mid"));
    ASSERT_TRUE(existing.write());

    // Slots run from 0 to 15 and bank indexes from 0 to 255. Entries outside these ranges, without
    // an index or of unknown type are dropped, and so is bank 4, whose memories are no array.
    auto const text = R"({"version": 3, "banks": [
        {"index": 0, "memories": [
            {"index": 5, "type": "style", "relative_path": "/Rock.mid"},
            {"index": 15, "type": "preset", "relative_path": "/Last.json"},
            {"index": 16, "type": "style", "relative_path": "/Sixteen.mid"},
            {"index": -2, "type": "style", "relative_path": "/Negative.mid"},
            {"type": "style", "relative_path": "/NoIndex.mid"},
            {"index": 7, "type": "nothing", "relative_path": "/Unknown.mid"}]},
        {"index": 255, "memories": []},
        {"index": 256, "memories": [{"index": 0, "type": "style", "relative_path": "/A.mid"}]},
        {"memories": [{"index": 0, "type": "style", "relative_path": "/B.mid"}]},
        {"index": -3, "memories": [{"index": 0, "type": "style", "relative_path": "/C.mid"}]},
        {"index": 4, "memories": "not an array"},
        "not an object"
    ]})";
    old().replaceWithText(text);
    auto const oldBefore = old().loadFileAsString();

    convert();

    EXPECT_TRUE(marker().existsAsFile());
    EXPECT_EQ(old().loadFileAsString(), oldBefore);
    juce::StringArray names;
    for (auto const& file : bankFiles())
        names.add(file.getFileName());
    // The directory listing promises no order.
    names.sort(false);
    EXPECT_EQ(names.joinIntoString("|"), "Bank 1.json|Bank 256.json");

    Bank first(m_folders.bankFile("Bank 1"));
    ASSERT_NE(first.getMemory(3), nullptr);
    EXPECT_EQ(first.getMemory(3)->m_relativePath, "/Kept.mid");
    ASSERT_NE(first.getMemory(5), nullptr);
    EXPECT_EQ(first.getMemory(5)->m_relativePath, "/Rock.mid");
    ASSERT_NE(first.getMemory(15), nullptr);
    EXPECT_EQ(first.getMemory(15)->m_type, Resource::Preset);
    // Slot 0 would be filled if a missing index were read as 0, and slot 7 if the unknown type
    // were accepted.
    for (int slot : { 0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14 })
        EXPECT_EQ(first.getMemory((size_t) slot), nullptr) << slot;
    EXPECT_EQ(juce::JSON::parse(m_folders.bankFile("Bank 256"))["memories"].getArray()->size(), 0);
    EXPECT_TRUE(m_log.texts().empty());

    // Converted once: a second start touches nothing although the old file is still there.
    ASSERT_TRUE(m_folders.bankFile("Bank 256").deleteFile());
    convert();
    EXPECT_FALSE(m_folders.bankFile("Bank 256").exists());
    EXPECT_TRUE(m_progress.m_messages.isEmpty());
}

TEST_F(BanksConversionTest, ARootWithoutABanksArrayWritesNothingButTheMarker)
{
    for (auto const* text : { R"({"other": 1})", R"({"banks": {"index": 0}})", "[1, 2]" })
    {
        // A marker left by the previous round would stop the conversion before it read this text.
        marker().deleteFile();
        old().replaceWithText(text);
        convert();
        EXPECT_TRUE(marker().existsAsFile()) << text;
        EXPECT_TRUE(bankFiles().isEmpty()) << text;
    }
}
