/*
 * Checks how Banks chooses, switches, edits and steps through memory banks, using real bank files
 * and recorders for listener events, loads and log messages. Most tests start with open(), which
 * writes the bank file and the setting naming it before Banks is constructed, because the
 * constructor picks the current bank. The current bank and the active memory are separate state:
 * set() changes the first, a recall of a loadable memory changes the second. The active memory can
 * therefore belong to a bank that is not shown, or to no slot at all.
 */
#include "vantelo/arranger/Banks.h"

#include "vantelo/settings/Manager.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/arranger/BankFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace vantelo;
using testing_support::LogCapture;

namespace
{
/** Records every notification as text; a memory is named by its stored path. */
class RecordingBanksListener : public Banks::Listener
{
public:
    void onBankSet(std::shared_ptr<Bank> bank) override { add("bank " + bank->getFile().getFileName()); }
    // Null means that no memory is to be marked, and is recorded as "none".
    void onMemorySet(std::shared_ptr<Bank>, Bank::Memory const* memory) override
    {
        add("memory " + (memory == nullptr ? juce::String("none") : memory->m_relativePath));
    }
    void onBankMemoryAssigned(Resource::Type type, juce::File const& file, size_t index) override
    {
        // The hook runs before the event is stored, so a test can inspect the state at the very
        // moment the listener is told.
        if (m_onAssigned)
            m_onAssigned();
        add("assigned " + juce::String((int) type) + " " + file.getFileName() + " " + juce::String((int) index));
    }
    void onBankMemoryDeasssigned(size_t index) override { add("deassigned " + juce::String((int) index)); }

    std::vector<std::string> m_events;
    std::function<void()> m_onAssigned;

private:
    void add(juce::String const& text) { m_events.push_back(text.toStdString()); }
};

class BanksTest : public ::testing::Test
{
protected:
    /** Opens the registry on "Main" (slots as given) with the listener registered. */
    void open(std::vector<std::pair<int, juce::String>> const& styles)
    {
        // The order counts: the file must exist and the setting must name it before the
        // constructor looks for its bank. The listener comes last, so nothing announced during
        // construction is recorded.
        m_main = m_folders.bank("Main", styles);
        m_activeBank.emplace(Settings::Id::bank_active_file, m_main.getFullPathName());
        m_banks = std::make_unique<Banks>();
        m_banks->addListener(&m_listener);
    }

    /** Recalls slot i of the current bank on the message thread. */
    void activate(size_t slot)
    {
        // On the message thread the recall runs within this call, so clearing the records
        // afterwards removes its traces and later checks see only what follows. The slot must be
        // filled, since the pointer is used without a check.
        m_banks->getBank()->getMemory(slot)->set(false);
        m_set.m_loads.clear();
        m_listener.m_events.clear();
    }

    // Looks the active memory up in the bank shown now, so the result is a slot only while that
    // bank holds the memory.
    size_t activeSlot() const
    {
        auto active = m_banks->getActiveMemory();
        return m_banks->getBank()->indexOf(active.memory.get());
    }

    testing_support::BankFolders m_folders;
    // Records a load as type, file name and the flag given to the recall: set(true) on Rock gives
    // "0:Rock.mid:1".
    testing_support::RecordingMemorySet m_set;
    RecordingBanksListener m_listener;
    LogCapture m_log;
    juce::File m_main;
    std::optional<Settings::AutoReinstate> m_activeBank;
    // Declared last and so destroyed first: Banks closes while the listener still exists and
    // before the setting guard ends.
    std::unique_ptr<Banks> m_banks;
};
} // namespace

TEST_F(BanksTest, WithoutACurrentBankEveryOperationSaysSoAndDoesNothing)
{
    // With no banks folder there is no place to look for a bank or to make one, so the registry
    // starts with a null current bank.
    Settings::AutoReinstate noFolder(Settings::Id::banks_directory, juce::String());
    Banks banks;
    banks.addListener(&m_listener);
    ASSERT_EQ(banks.getBank(), nullptr);

    banks.setNextMemoryActive(false);
    banks.setPrevMemoryActive(false);
    banks.assignMemory(0, Resource::Style, m_folders.style("Rock"));
    banks.deassignMemory(0);
    banks.indirectSetMemory(Resource::Style, m_folders.style("Rock"));

    // Five calls give four messages: indirectSetMemory returns silently without a bank.
    EXPECT_EQ(m_log.texts(spdlog::level::critical),
              (std::vector<std::string> { "Cannot move to next memory because there is no active bank",
                                          "Cannot move to previous memory because there is no active bank",
                                          "Cannot assign in memory because there is no active bank",
                                          "Cannot deassign from memory because there is no active bank" }));
    EXPECT_TRUE(m_listener.m_events.empty());
    EXPECT_TRUE(m_set.m_loads.empty());
}

TEST_F(BanksTest, RecallingLoadsTheFileAndMakesTheMemoryActive)
{
    open({ { 2, "Rock" } });
    m_folders.m_styles.getChildFile("Folder").createDirectory();
    // Three special memories are put straight into the bank object: slot 4 points to a folder,
    // slot 6 to a file that does not exist and slot 7 to another bank.
    m_banks->getBank()->setMemory(4, std::make_shared<Bank::Memory>(Resource::Style, "/Folder"));
    m_banks->getBank()->setMemory(6, std::make_shared<Bank::Memory>(Resource::Style, "/Gone.mid"));
    m_banks->getBank()->setMemory(7, std::make_shared<Bank::Memory>(Resource::Bank, "/Other.json"));
    m_folders.bank("Other", {});

    m_banks->getBank()->getMemory(2)->set(true);
    EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "0:Rock.mid:1" }));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string> { "memory /Rock.mid" }));
    EXPECT_EQ(activeSlot(), 2u);
    EXPECT_EQ(m_banks->getActiveMemory().bank, m_banks->getBank());

    // A bank memory only switches the shown bank, a folder loads but is no memory to show.
    m_set.m_loads.clear();
    m_listener.m_events.clear();
    m_banks->getBank()->getMemory(7)->set(false);
    m_banks->getBank()->getMemory(4)->set(false);
    EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "13:Other.json:0", "0:Folder:0" }));
    EXPECT_TRUE(m_listener.m_events.empty());
    // Slot 2 stays active through both recalls, so a later step would still start from it.
    EXPECT_EQ(activeSlot(), 2u);

    // A memory whose file was deleted: the message, nothing else.
    m_set.m_loads.clear();
    m_banks->getBank()->getMemory(6)->set(false);
    EXPECT_TRUE(m_set.m_loads.empty());
    EXPECT_TRUE(m_listener.m_events.empty());
    EXPECT_EQ(activeSlot(), 2u);
    EXPECT_TRUE(
        m_log.contains("Failed to set memory Gone: Cannot find the corresponding file", spdlog::level::critical));
}

namespace
{
struct StepCase
{
    char const* name;
    std::vector<int> filled;
    int active; // -1 none, 99 a memory of another bank
    bool next;
    int expected; // -1 nothing recalled
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(StepCase const& c, std::ostream* os)
{
    *os << c.name;
}

class BanksStepTest : public BanksTest, public ::testing::WithParamInterface<StepCase>
{};

// Becomes the last part of the test name, so the names in the table must be unique and made of
// letters, digits and underscores.
std::string stepName(::testing::TestParamInfo<StepCase> const& info)
{
    return info.param.name;
}
} // namespace

TEST_P(BanksStepTest, StepsToTheNextFilledSlotWrappingOnlyAtTheEnds)
{
    auto const& param = GetParam();
    std::vector<std::pair<int, juce::String>> styles;
    // The file is named after its slot, so the recorded load alone tells which slot was recalled:
    // "S7.mid" is slot 7.
    for (int slot : param.filled)
        styles.emplace_back(slot, "S" + juce::String(slot));
    open(styles);
    if (param.active == 99)
    {
        // Recalls slot 9 of a second bank and then shows Main again. Changing the shown bank
        // leaves the active memory where it was, so none of Main's slots is active when the step
        // begins.
        auto other = m_folders.bank("Other", { { 9, "Elsewhere" } });
        m_banks->set(other);
        activate(9);
        m_banks->set(m_main);
    }
    else if (param.active >= 0)
    {
        activate((size_t) param.active);
    }
    // The preparation above may itself have recorded a recall and bank changes.
    m_set.m_loads.clear();
    m_listener.m_events.clear();

    if (param.next)
        m_banks->setNextMemoryActive(true);
    else
        m_banks->setPrevMemoryActive(true);

    if (param.expected < 0)
    {
        EXPECT_TRUE(m_set.m_loads.empty());
        EXPECT_TRUE(m_listener.m_events.empty());
    }
    else
    {
        auto name = "S" + std::to_string(param.expected) + ".mid";
        // The flag is 0 although the step was called with true, so the argument of the step is not
        // the one that reaches the loader.
        EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "0:" + name + ":0" }));
        EXPECT_EQ(activeSlot(), (size_t) param.expected);
        EXPECT_EQ(m_banks->getActiveMemory().bank, m_banks->getBank());
    }
}

// A step wraps only when it begins on the outermost slot. From 15, next goes on at 0 and finds 2;
// from 14 it looks at 15, finds it empty and stops, although 2 is filled. Likewise prev from 0
// goes on at 15 and comes down to 9, while prev from 2 ends at 0. With no active memory in this
// bank, next searches from slot 0 and prev from slot 15, which gives 5 and 8 for the slots 5 and
// 8.
INSTANTIATE_TEST_SUITE_P(Table, BanksStepTest,
                         ::testing::Values(StepCase { "NextFromNone", { 3, 7 }, -1, true, 3 },
                                           StepCase { "NextSkipsEmptySlots", { 3, 7 }, 3, true, 7 },
                                           StepCase { "NextFromLastWraps", { 2, 15 }, 15, true, 2 },
                                           StepCase { "NextBeforeEmptyTailStays", { 2, 14 }, 14, true, -1 },
                                           StepCase { "PrevFromFirstWraps", { 0, 4, 9 }, 0, false, 9 },
                                           StepCase { "PrevSkipsEmptySlots", { 1, 4, 9 }, 9, false, 4 },
                                           StepCase { "PrevBeforeEmptyHeadStays", { 2, 9 }, 2, false, -1 },
                                           StepCase { "NextWithActiveInOtherBank", { 5, 8 }, 99, true, 5 },
                                           StepCase { "PrevWithActiveInOtherBank", { 5, 8 }, 99, false, 8 },
                                           StepCase { "EmptyBank", {}, -1, true, -1 }),
                         stepName);

TEST_F(BanksTest, SettingTheBankOfTheActiveMemoryReusesItWithoutReading)
{
    open({ { 1, "Rock" } });
    auto const bank = m_banks->getBank();
    activate(1);

    // The file changes on disk; the bank in memory is the one that counts.
    m_main.replaceWithText("{\"memories\": []}");
    // The name in capitals must still be taken for the same bank. The event then says "Main.json",
    // the name held by the reused object, not the one passed in.
    auto const otherCase = m_main.getParentDirectory().getChildFile(m_main.getFileName().toUpperCase());
    m_banks->set(otherCase);
    EXPECT_EQ(m_banks->getBank(), bank);
    EXPECT_NE(bank->getMemory(1), nullptr);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string> { "bank Main.json" }));

    // Any other file is read afresh.
    auto other = m_folders.bank("Other", { { 4, "Jazz" } });
    m_banks->set(other);
    EXPECT_NE(m_banks->getBank(), bank);
    EXPECT_NE(m_banks->getBank()->getMemory(4), nullptr);
    // Showing the other bank did not change the active memory, which still belongs to the first
    // object. That object comes back with slot 1 filled, although its file now holds no memories.
    m_banks->set(m_main);
    EXPECT_EQ(m_banks->getBank(), bank);
}

TEST_F(BanksTest, BrowsersMarkTheMatchingMemoryExceptDuringARecall)
{
    open({ { 1, "Rock" }, { 6, "Jazz" } });

    m_banks->indirectSetMemory(Resource::Style, m_folders.style("Jazz"));
    m_banks->indirectSetMemory(Resource::Preset, m_folders.style("Rock")); // the kind is not compared
    // A file that matches no memory is still announced, with null, so that an earlier mark is
    // taken away.
    m_banks->indirectSetMemory(Resource::Style, m_folders.style("Blues"));
    m_banks->indirectSetMemory(Resource::Style, juce::File());
    EXPECT_EQ(m_listener.m_events,
              (std::vector<std::string> { "memory /Jazz.mid", "memory none", "memory none", "memory none" }));

    // The browser that loads a recalled file reports it back: ignored while the recall runs.
    m_listener.m_events.clear();
    // The hook runs inside the load and reports a different memory on purpose: if the report were
    // not ignored, a Jazz event would join the one for Rock.
    m_set.m_onSet = [this](Resource::Type, juce::File const&) {
        EXPECT_TRUE(m_banks->isRecalling());
        m_banks->indirectSetMemory(Resource::Style, m_folders.style("Jazz"));
    };
    m_banks->getBank()->getMemory(1)->set(false);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string> { "memory /Rock.mid" }));
    EXPECT_FALSE(m_banks->isRecalling());
}

TEST_F(BanksTest, AssigningWritesTheBankBeforeTheListenersHear)
{
    open({});
    auto const jazz = m_folders.style("Jazz");
    // A new Bank reads the file from disk, so this proves that the change was written and not
    // merely made in memory.
    m_listener.m_onAssigned = [this] { EXPECT_NE(Bank(m_main).getMemory(3), nullptr) << "told before written"; };

    m_banks->assignMemory(3, Resource::Style, jazz);
    // The slots end at 15, so 16 is refused and leaves no event behind.
    m_banks->assignMemory(16, Resource::Style, jazz);

    EXPECT_EQ(m_listener.m_events, (std::vector<std::string> { "assigned 0 Jazz.mid 3" }));
    ASSERT_NE(m_banks->getBank()->getMemory(3), nullptr);
    EXPECT_EQ(m_banks->getBank()->getMemory(3)->m_relativePath, "/Jazz.mid");

    m_banks->deassignMemory(3);
    EXPECT_EQ(m_listener.m_events.back(), "deassigned 3");
    EXPECT_EQ(m_banks->getBank()->getMemory(3), nullptr);
    EXPECT_EQ(Bank(m_main).getMemory(3), nullptr);
}

TEST_F(BanksTest, AnAssignmentThatCannotBeWrittenChangesNothing)
{
    open({ { 2, "Rock" } });
    // With a folder in place of the bank file, writing must fail. create() also makes the missing
    // parent, which turns Main.json itself into that folder.
    ASSERT_TRUE(m_main.deleteFile());
    ASSERT_TRUE(m_main.getChildFile("inside").create()); // a folder that is not empty: nothing replaces it

    m_banks->assignMemory(5, Resource::Style, m_folders.style("Jazz"));
    m_banks->deassignMemory(2);

    EXPECT_TRUE(m_listener.m_events.empty());
    // A failed write must leave the bank in memory as it was: slot 5 stays empty, slot 2 stays
    // filled, and each of the two calls logs one critical message.
    EXPECT_EQ(m_banks->getBank()->getMemory(5), nullptr);
    EXPECT_NE(m_banks->getBank()->getMemory(2), nullptr);
    EXPECT_EQ(m_log.texts(spdlog::level::critical).size(), 2u);
}

TEST_F(BanksTest, EmptyingOrReplacingTheActiveSlotLeavesAMemoryThatStaysValid)
{
    open({ { 2, "Rock" }, { 5, "Jazz" }, { 9, "Blues" } });
    activate(5);

    // The slot gives up its memory, but the registry shares ownership of the active one, so the
    // pointer read next remains valid.
    m_banks->deassignMemory(5);
    auto active = m_banks->getActiveMemory();
    ASSERT_NE(active.memory, nullptr);
    EXPECT_EQ(active.memory->m_relativePath, "/Jazz.mid");

    // No slot holds it now: stepping starts from the first slot.
    m_banks->setNextMemoryActive(false);
    // Had the search gone on from the emptied slot 5, it would have loaded Blues from slot 9.
    EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "0:Rock.mid:0" }));

    m_set.m_loads.clear();
    m_banks->assignMemory(2, Resource::Style, m_folders.style("Funk"));
    EXPECT_EQ(m_banks->getActiveMemory().memory->m_relativePath, "/Rock.mid");
    // Rock is active but its slot now holds Funk, so the search begins at slot 15 and meets Blues
    // at 9. If Funk had become active in its place, a step back from slot 2 would find 1 and 0
    // empty and load nothing.
    m_banks->setPrevMemoryActive(false);
    EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "0:Blues.mid:0" }));
}

TEST_F(BanksTest, ARecallPostedFromAnotherThreadKeepsItsMemoryAlive)
{
    open({ { 4, "Rock" } });

    // Away from the message thread set() only posts the recall. join() makes sure it is posted
    // before the slot is emptied, and the lambda's own pointer no longer keeps the memory alive.
    std::thread([memory = m_banks->getBank()->getMemory(4)] { memory->set(false); }).join();
    m_banks->deassignMemory(4);
    // Neither the slot nor the shown bank leads to the memory any more, so the posted recall has
    // to own it.
    m_banks->set(m_folders.bank("Other", {}));
    EXPECT_TRUE(m_set.m_loads.empty()) << "the recall runs on the message thread";

    // Running the message loop lets the posted recall happen; the wait has a limit, so a lost
    // recall fails the test instead of hanging it.
    ASSERT_TRUE(testing_support::pumpUntil([this] { return !m_set.m_loads.empty(); }, 2000));
    EXPECT_EQ(m_set.m_loads, (std::vector<std::string> { "0:Rock.mid:0" }));
    ASSERT_NE(m_banks->getActiveMemory().memory, nullptr);
    EXPECT_EQ(m_banks->getActiveMemory().memory->m_relativePath, "/Rock.mid");
}

TEST_F(BanksTest, AtFirstStartEightEmptyBanksAreMadeAndTheFirstIsCurrent)
{
    Banks banks;

    ASSERT_NE(banks.getBank(), nullptr);
    EXPECT_EQ(banks.getBank()->getFile(), m_folders.bankFile("Bank 1"));
    for (int n = 1; n <= 8; ++n)
    {
        auto file = m_folders.bankFile("Bank " + juce::String(n));
        ASSERT_TRUE(file.existsAsFile()) << n;
        auto root = juce::JSON::parse(file);
        ASSERT_TRUE(root["memories"].isArray()) << n;
        EXPECT_EQ(root["memories"].getArray()->size(), 0);
    }
    // No name pattern is given, so a stray file of any kind would spoil the count as well.
    EXPECT_EQ(m_folders.m_banks.findChildFiles(juce::File::findFiles, false).size(), 8);
}

TEST_F(BanksTest, StartUpTakesTheStoredBankElseTheFirstBankFileFound)
{
    auto nested = m_folders.m_banks.getChildFile("Live");
    nested.createDirectory();
    // Both files lie in a subfolder, so the search has to go below the banks folder. Zeta is
    // written first, so taking the oldest file would not give Alpha.
    Bank(nested.getChildFile("Zeta.json")).write();
    Bank(nested.getChildFile("Alpha.json")).write();
    {
        Banks banks;
        ASSERT_NE(banks.getBank(), nullptr);
        EXPECT_EQ(banks.getBank()->getFile(), nested.getChildFile("Alpha.json"));
    }
    {
        // Each case has its own block: its registry and its setting are gone before the next one
        // starts.
        Settings::AutoReinstate stored(Settings::Id::bank_active_file,
                                       nested.getChildFile("Zeta.json").getFullPathName());
        Banks banks;
        EXPECT_EQ(banks.getBank()->getFile(), nested.getChildFile("Zeta.json"));
    }
    {
        // A stored path whose file is missing counts as no choice, and the start falls back to the
        // search.
        Settings::AutoReinstate missing(Settings::Id::bank_active_file,
                                        nested.getChildFile("Gone.json").getFullPathName());
        Banks banks;
        EXPECT_EQ(banks.getBank()->getFile(), nested.getChildFile("Alpha.json"));
    }
    // One bank file anywhere below the folder is enough to keep the eight empty banks from being
    // made.
    EXPECT_FALSE(m_folders.bankFile("Bank 1").exists());
}

TEST_F(BanksTest, ClosingStoresTheCurrentBankForTheNextStart)
{
    auto manager = Settings::Manager::create();
    Settings::AutoReinstate folder(Settings::Id::banks_directory, m_folders.m_banks.getFullPathName());
    Settings::AutoReinstate stored(Settings::Id::bank_active_file, juce::String());
    auto other = m_folders.bank("Other", {});
    {
        // The block ends the life of Banks while the setting guards are still in force; the value
        // is stored on destruction and has to be read before the guards end.
        Banks banks;
        banks.set(other);
    }
    EXPECT_EQ(Settings::getString(Settings::Id::bank_active_file), other.getFullPathName());
    EXPECT_TRUE(manager->isModified());
    manager.reset();
    Settings::resetToDefaults();
}

// A bank file that does not parse (here text that once overflowed the parser's stack) is
// moved aside at the start and when set, so the empty bank in its place writes a new
// file and the old bytes stay whole; a second one set aside does not replace the first.
TEST_F(BanksTest, AnUnreadableBankIsSetAsideAndItsPlaceStartsEmpty)
{
    // The parser stops at the minus sign. The brace is column 1, the quoted name 2 to 11, the
    // colon 12, the blank 13 and the bracket 14, hence the 1:15 in the message below.
    auto const hostile = "{\"memories\": [-'," + std::string(2000, '[') + "]}";
    auto const main = m_folders.bankFile("Main");
    ASSERT_TRUE(main.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(main.replaceWithText(hostile));
    auto const keep = main.getSiblingFile("Main.json.unreadable");

    {
        Settings::AutoReinstate active(Settings::Id::bank_active_file, main.getFullPathName());
        Banks banks;
        ASSERT_NE(banks.getBank(), nullptr);
        EXPECT_EQ(banks.getBank()->getMemories(), Bank::Slots {});
        // The file is moved, not copied; its place stays free until something is written to the
        // bank.
        EXPECT_FALSE(main.exists());
        EXPECT_EQ(keep.loadFileAsString().toStdString(), hostile);
        auto const errors = m_log.texts(spdlog::level::err); // the critical reason first, then what was done
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "Failed to read memory banks " + main.getFullPathName().toStdString()
                                 + ": 1:15: error: Syntax error");
        EXPECT_EQ(errors[1], "Memory bank " + main.getFullPathName().toStdString()
                                 + " cannot be read; it is set aside as " + keep.getFullPathName().toStdString()
                                 + "; the bank starts empty");

        // This first write creates a new Main.json, and the bytes set aside must not change.
        banks.assignMemory(1, Resource::Style, m_folders.style("Jazz"));
        EXPECT_NE(Bank(main).getMemory(1), nullptr);
        EXPECT_EQ(keep.loadFileAsString().toStdString(), hostile);

        // Set again while another unreadable copy is already aside.
        ASSERT_TRUE(main.replaceWithText("[1, 2"));
        // Nothing has been recalled, so no active memory keeps this bank in use and set() reads
        // the broken file from disk.
        banks.set(main);
        EXPECT_FALSE(main.exists());
        EXPECT_EQ(keep.loadFileAsString().toStdString(), hostile);
        // The second copy needs a name of its own that still ends in ".unreadable", or it would
        // overwrite the first or be missed here.
        auto const aside = main.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.unreadable");
        EXPECT_EQ(aside.size(), 2);
        // The listing the start takes its bank from finds neither.
        EXPECT_TRUE(main.getParentDirectory().findChildFiles(juce::File::findFiles, true, "*.json").isEmpty());
    }
}
