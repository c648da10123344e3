/*
 * Checks how a bank of 16 memory slots is read from and written to its JSON file. Most tests fill
 * a bank from text or through setMemory, flatten its slots to strings with describe() and compare
 * them with literals or with a second bank read from the same file. Captured log messages tell
 * silent tolerance, as for a missing file, from reported failures. The remaining tests look at the
 * JSON itself, at the path form used for bundles and at a write that cannot succeed.
 */
#include "vantelo/arranger/Bank.h"

#include "kormi/Strings.h"
#include "support/LogCapture.h"
#include "support/arranger/BankFolders.h"

#include <gtest/gtest.h>

using namespace vantelo;
using testing_support::LogCapture;

namespace
{
/** Slot contents as "type:path", "" for an empty slot. */
std::vector<std::string> describe(Bank const& bank)
{
    // The result has one entry per slot, so positions are slot numbers. The number before the
    // colon is the enum value of the type: a style reads as "0:/Last.mid", a preset as
    // "1:/Second.json".
    std::vector<std::string> out;
    for (auto const& memory : bank.getMemories())
        out.push_back(
            memory == nullptr ? "" : std::to_string((int) memory->m_type) + ":" + memory->m_relativePath.toStdString());
    return out;
}

class BankTest : public ::testing::Test
{
protected:
    testing_support::BankFolders m_folders;
    LogCapture m_log;
};
} // namespace

TEST_F(BankTest, ReadingKeepsTheValidElementsAndTheLastOneOfASlot)
{
    auto file = m_folders.bankFile("Read");
    m_folders.m_banks.createDirectory();
    // Valid indices run from 0 to 15, so 16, -1 and -5 fall outside. Index 3 comes twice with
    // different types, and the later element replaces both type and path. The text is a raw
    // string, so the two backslashes are a JSON escape for one.
    file.replaceWithText(R"({"memories": [
        {"index": 3, "type": "style", "relative_path": "/First.mid"},
        {"index": 3, "type": "preset", "relative_path": "/Second.json"},
        {"index": 16, "type": "style", "relative_path": "/Sixteen.mid"},
        {"index": -1, "type": "style", "relative_path": "/MinusOne.mid"},
        {"index": -5, "type": "style", "relative_path": "/MinusFive.mid"},
        {"index": 4, "type": "no such kind", "relative_path": "/Unknown.mid"},
        {"index": 6, "relative_path": "/NoType.mid"},
        {"type": "style", "relative_path": "/NoIndex.mid"},
        "not an object",
        {"index": 0, "type": "style", "relative_path": "sub\\Deep.mid"},
        {"index": 15, "type": "style", "relative_path": "/Last.mid"}
    ]})");

    Bank bank(file);

    auto slots = describe(bank);
    EXPECT_EQ(slots[3], "1:/Second.json");
    EXPECT_EQ(slots[15], "0:/Last.mid");
    // The stored path is brought to the form the working folders give ("\\" reads as "/").
    EXPECT_EQ(slots[0], "0:/sub/Deep.mid");
    for (int i : { 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 })
        EXPECT_EQ(slots[(size_t) i], "") << "slot " << i;
    // Elements that cannot be used are passed over without a message; one bad entry costs neither
    // the rest of the file nor a log line.
    EXPECT_TRUE(m_log.texts().empty());
}

TEST_F(BankTest, AFileThatDoesNotParseGivesEmptySlotsAndTheMessage)
{
    auto file = m_folders.bankFile("Broken");
    m_folders.m_banks.createDirectory();
    // The text breaks off inside an object, after a usable index. Nothing of it may reach a slot:
    // a parse failure discards the whole file.
    file.replaceWithText("{\"memories\": [ {\"index\": 1, ");

    Bank bank(file);

    EXPECT_EQ(describe(bank), std::vector<std::string>(16, ""));
    auto texts = m_log.texts(spdlog::level::critical);
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests a prefix; the parser's own
    // wording after the colon is left open.
    EXPECT_EQ(texts[0].rfind("Failed to read memory banks " + file.getFullPathName().toStdString() + ": ", 0), 0u)
        << texts[0];

    // A missing file is no error: the bank is empty and made on its first write.
    m_log.clear();
    Bank missing(m_folders.bankFile("Missing"));
    EXPECT_EQ(describe(missing), std::vector<std::string>(16, ""));
    EXPECT_TRUE(m_log.texts().empty());
}

TEST_F(BankTest, WritingListsTheFilledSlotsInOrderAndReadsBack)
{
    auto file = m_folders.bankFile("Written");
    Bank bank(file);
    // Slot 5 is filled before slot 0 on purpose for this check: the file must list them by slot
    // number, not in the order they were set.
    bank.setMemory(5, std::make_shared<Bank::Memory>(Resource::Preset, "/Ballad.json"));
    bank.setMemory(0, std::make_shared<Bank::Memory>(Resource::Style, "/Rock.mid"));
    ASSERT_TRUE(bank.write());

    auto root = juce::JSON::parse(file);
    auto const* memories = root["memories"].getArray();
    // getArray() gives null when the property is missing or not an array. The pointer refers into
    // root, which therefore has to stay alive for the checks below.
    ASSERT_NE(memories, nullptr);
    ASSERT_EQ(memories->size(), 2);
    auto& first = *memories->getReference(0).getDynamicObject();
    // A DynamicObject keeps its properties in the order of insertion, so the names can be checked
    // by position as well as by value.
    ASSERT_EQ(first.getProperties().size(), 3);
    EXPECT_EQ(first.getProperties().getName(0).toString(), "index");
    EXPECT_EQ(first.getProperties().getName(1).toString(), "type");
    EXPECT_EQ(first.getProperties().getName(2).toString(), "relative_path");
    EXPECT_EQ((int) first.getProperty("index"), 0);
    EXPECT_EQ(first.getProperty("type").toString(), "style");
    EXPECT_EQ((int) (*memories)[1]["index"], 5);
    EXPECT_EQ((*memories)[1]["type"].toString(), "preset");
    EXPECT_EQ((*memories)[1]["relative_path"].toString(), "/Ballad.json");
    // No temporary file may remain beside the bank after a successful write.
    EXPECT_FALSE(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.tmp").size() > 0);

    EXPECT_EQ(describe(Bank(file)), describe(bank));

    // An empty bank still writes its (empty) array.
    auto empty = m_folders.bankFile("Empty");
    ASSERT_TRUE(Bank(empty).write());
    EXPECT_EQ(juce::JSON::parse(empty)["memories"].getArray()->size(), 0);
}

// U+1F3B9 and U+20000 lie past the BMP (a surrogate pair in the file's escapes), U+00E9 within it.
TEST_F(BankTest, ANameAndPathsPastTheBasicPlaneReadBackEqual)
{
    // The same characters go into the file name and a stored path, so both the file system and the
    // JSON escapes have to carry them.
    auto const characters = juce::String::fromUTF8("\xF0\x9F\x8E\xB9 \xF0\xA0\x80\x80 \xC3\xA9");
    auto const file = m_folders.bankFile("Bank " + characters);
    Bank bank(file);
    bank.setMemory(2, std::make_shared<Bank::Memory>(Resource::Preset, "/" + characters + ".json"));
    ASSERT_TRUE(bank.write());
    Bank const read(file);
    EXPECT_EQ(describe(read), describe(bank));
    ASSERT_NE(read.getMemories()[2], nullptr);
    // Guards against half a surrogate pair being left in the string; the null check above must
    // come first, as this line dereferences the slot.
    EXPECT_TRUE(kormi::isWellFormed(read.getMemories()[2]->m_relativePath));
    EXPECT_EQ(file.getFileNameWithoutExtension(), "Bank " + characters);
}

TEST_F(BankTest, WritingForABundleRewritesThePathsInTheBundleForm)
{
    m_folders.style("Rock");
    Bank bank(m_folders.bankFile("Export"));
    bank.setMemory(2, std::make_shared<Bank::Memory>(Resource::Style, "/Rock.mid"));

    juce::MemoryOutputStream plain, scoped;
    // A null bundle name leaves paths as they are stored, while a name puts "@/Bundle/<name>" in
    // front, so "/Rock.mid" becomes "@/Bundle/MyBundle/Rock.mid".
    bank.write(plain, nullptr);
    bank.write(scoped, "MyBundle");

    EXPECT_EQ(juce::JSON::parse(plain.toString())["memories"][0]["relative_path"].toString(), "/Rock.mid");
    EXPECT_EQ(juce::JSON::parse(scoped.toString())["memories"][0]["relative_path"].toString(),
              "@/Bundle/MyBundle/Rock.mid");
    // The scope ends with the write.
    EXPECT_EQ(Resource::bundleScope(), "");
}

TEST_F(BankTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    // A folder that is not empty where the file should be: nothing can replace it.
    auto file = m_folders.bankFile("Blocked");
    // create() also makes the parent folders, which turns the bank's own path into a folder with a
    // file in it.
    ASSERT_TRUE(file.getChildFile("inside").create());
    Bank bank(file);
    bank.setMemory(1, std::make_shared<Bank::Memory>(Resource::Style, "/Rock.mid"));

    EXPECT_FALSE(bank.write());

    // The failed write must leave what stood at the path untouched, and the log message has to
    // name that path in full.
    EXPECT_TRUE(file.isDirectory());
    EXPECT_TRUE(
        m_log.contains("Failed to write memory bank " + file.getFullPathName().toStdString(), spdlog::level::critical));
}
