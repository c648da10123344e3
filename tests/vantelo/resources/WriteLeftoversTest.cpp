#include "vantelo/resources/WriteLeftovers.h"

#include "kormi/DurableFile.h"
#include "kormi/WriterTemporary.h"
#include "support/TempHome.h"
#include "support/arranger/BankFolders.h"
#include "vantelo/arranger/Bank.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
namespace write_leftovers_test
{
using vantelo::WriteLeftovers;

/** The names of the files below folder, relative to it, sorted. */
std::vector<std::string> filesBelow(juce::File const& folder)
{
    std::vector<std::string> names;
    for (auto const& f : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.push_back(f.getRelativePathFrom(folder).toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

/** The copy juce::TemporaryFile makes beside target, as a write killed before its move leaves it. */
juce::File leftBeside(juce::File const& target, int flags = 0)
{
    juce::File left;
    {
        juce::TemporaryFile temp(target, flags);
        left = temp.getFile();
    }
    left.getParentDirectory().createDirectory();
    left.replaceWithText("{\"memories\": [");
    return left;
}

// A bank write killed between its copy and the move (the process gone at the copy's flush)
// leaves the old bank whole and its copy beside it; the next start removes the copy only.
TEST(WriteLeftovers, AKilledBankWriteLeavesTheOldBankAndTheNextStartRemovesItsCopy)
{
    testing_support::BankFolders folders;
    auto const bank = folders.bank("First Bank", { { 0, "Bossa" } });
    auto const before = bank.loadFileAsString();
    ASSERT_TRUE(before.contains("Bossa"));

    // A fork of this process writes and is killed at the flush of its copy.
    auto const style = std::string(GTEST_FLAG_GET(death_test_style));
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            kormi::setSyncObserver([](juce::File const&) { std::raise(SIGKILL); });
            vantelo::Bank writer(bank);
            writer.setMemory(1, std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Style, "/Jazz.mid"));
            writer.write();
        },
        ::testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);

    EXPECT_EQ(bank.loadFileAsString(), before) << "the old bank is whole";
    auto const left = filesBelow(folders.m_banks);
    ASSERT_EQ(left.size(), 2u) << "the writer's copy is there, as a killed write leaves it";
    EXPECT_TRUE(kormi::isWriterTemporaryName(left[1])) << left[1];

    EXPECT_EQ(WriteLeftovers::removeAtStart(), 1);
    EXPECT_EQ(filesBelow(folders.m_banks), std::vector<std::string>({ "First Bank.json" }));
    EXPECT_EQ(bank.loadFileAsString(), before);
}

// Copies go from the deep folders at every depth and from the direct entries of the shallow
// ones, hidden ones too; resource files, and copies in a shallow folder's sub-folders or
// behind a link, stay.
TEST(WriteLeftovers, RemovesCopiesWhereWritersWriteAndNothingElse)
{
    testing_support::TempHome home;
    auto const deep = home.folder().getChildFile("styles");
    auto const shallow = home.folder().getChildFile("support");
    auto const elsewhere = home.folder().getChildFile("elsewhere");
    for (auto const* path :
         { "Pop.sty", "Latin/Bossa.sty", "Latin/Old/Samba.mid", "Bass_tempo.sty", "Chorus_temp.sty" })
        ASSERT_TRUE(deep.getChildFile(path).create());
    ASSERT_TRUE(shallow.getChildFile("settings.xml").create());
    leftBeside(deep.getChildFile("Pop.sty"));
    leftBeside(deep.getChildFile("Latin/Bossa.sty"), juce::TemporaryFile::useHiddenFile);
    leftBeside(deep.getChildFile("Latin/Old/Samba.mid"));
    leftBeside(shallow.getChildFile("settings.xml"), juce::TemporaryFile::useHiddenFile);
    leftBeside(shallow.getChildFile("backup/bk1.mid"));
    leftBeside(elsewhere.getChildFile("Rock.sty"));
    ASSERT_TRUE(elsewhere.createSymbolicLink(deep.getChildFile("Linked"), true));

    EXPECT_EQ(WriteLeftovers::remove({ deep, home.folder().getChildFile("missing") }, { shallow }), 4);
    EXPECT_EQ(filesBelow(deep), std::vector<std::string>({ "Bass_tempo.sty", "Chorus_temp.sty", "Latin/Bossa.sty",
                                                           "Latin/Old/Samba.mid", "Pop.sty" }));
    auto const kept = filesBelow(shallow);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(juce::String(kept[0]).startsWith("backup/bk1_temp")) << kept[0];
    EXPECT_EQ(kept[1], "settings.xml");
    EXPECT_EQ(filesBelow(elsewhere).size(), 1u) << "behind a link";
}
} // namespace write_leftovers_test
} // namespace
