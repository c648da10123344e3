#include "vantelo/ui/arranger/ArrangerMemories.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/BankFolders.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/settings/Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace
{
namespace arranger_memories_test
{
using Memories = vantelo::ui::ArrangerComponent::Memories;
using vantelo::Resource;

/** Real banks over a temporary folder: "Main" with "Strings" in slot 0 and a GM-named style in slot 3. */
struct MemoriesRig
{
    MemoriesRig()
    {
        m_main = m_folders.bank("Main", { { 0, "Strings" }, { 3, "(12) Strings Ensemble" } });
        m_activeBank.emplace(vantelo::Settings::Id::bank_active_file, m_main.getFullPathName());
        m_banks = std::make_unique<vantelo::Banks>();
        m_panel = std::make_unique<Memories>();
        m_panel->setSize(800, 100);
    }
    ~MemoriesRig()
    {
        m_panel.reset();
        m_banks.reset();
    }

    Memories::Memory& memory(size_t i) { return m_panel->memory(i); }
    /** The slot as the bank file holds it now: "type path" or "empty". */
    juce::String stored(size_t slot) const
    {
        vantelo::Bank bank(m_main);
        auto const m = bank.getMemory(slot);
        return m == nullptr ? juce::String("empty")
                            : juce::String(static_cast<int>(m->m_type)) + " " + m->m_relativePath;
    }
    juce::DragAndDropTarget::SourceDetails drag(juce::String const& id, juce::File const& file, bool directory = false)
    {
        auto* d = new juce::DynamicObject();
        d->setProperty("id", id);
        d->setProperty("value", file.getFullPathName());
        d->setProperty("directory", directory);
        return { juce::var(d), nullptr, {} };
    }
    juce::StringArray lit() const
    {
        juce::StringArray texts;
        for (size_t i = 0; i < Memories::COUNT; ++i)
            if (m_panel->memory(i).getToggleState())
                texts.add(m_panel->memory(i).getText());
        return texts;
    }

    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::BankFolders m_folders;
    juce::File m_main;
    std::optional<vantelo::Settings::AutoReinstate> m_activeBank;
    std::unique_ptr<vantelo::Banks> m_banks;
    std::unique_ptr<Memories> m_panel;
};

// What each button shows, what lights, and the layout in two rows of eight.
TEST(ArrangerMemoriesTest, ShowsTheBank)
{
    MemoriesRig rig;
    EXPECT_EQ(rig.memory(0).getText(), "Strings");
    EXPECT_EQ(rig.memory(3).getText(), "Strings Ensemble");
    EXPECT_EQ(rig.memory(6).getText(), "7");
    EXPECT_EQ(rig.memory(6).m_fillColour, kormi::ui::Constants::Color::BACKGROUND_TAB);
    EXPECT_EQ(rig.memory(15).getText(), "16");
    EXPECT_EQ(rig.memory(15).funcs(), (std::vector<int> { 316 }));
    EXPECT_TRUE(rig.lit().isEmpty());
    // A name cut to the button's width shows whole as its tooltip; an empty slot has none.
    EXPECT_EQ(rig.memory(3).inner()->getTooltip(), "Strings Ensemble");
    EXPECT_EQ(rig.memory(6).inner()->getTooltip(), "");

    // A left click on an empty slot does nothing; on a filled one it recalls it, and only it lights.
    rig.memory(6).clicked(juce::ModifierKeys::leftButtonModifier);
    testing_support::pumpUntil([] { return false; }, 0);
    EXPECT_EQ(testing_support::BankFolders::activeMemoryPath(*rig.m_banks), "none");
    rig.memory(3).clicked(juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.lit().size() == 1; }, 1000));
    EXPECT_EQ(rig.lit()[0], "Strings Ensemble");
    rig.memory(0).clicked(juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.lit().joinIntoString(",") == "Strings"; }, 1000));

    // Memories 1 to 8 on top, 9 to 16 below, 7 px apart, none above.
    EXPECT_EQ(rig.memory(0).getPosition(), juce::Point<int>(7, 0));
    EXPECT_EQ(rig.memory(8).getX(), 7);
    EXPECT_EQ(rig.memory(8).getY(), rig.memory(0).getBottom() + 7);
    EXPECT_NEAR(rig.memory(7).getRight(), 793, 1);
    EXPECT_NEAR(rig.memory(15).getBottom(), 93, 1);

    auto const image =
        testing_support::snapshotOn(*rig.m_panel, juce::Colour(vantelo::ui::ArrangerComponent::BACKGROUND),
                                    "vantelo/ui/arranger/bank_memories.png");
    auto const lamp = rig.memory(0).m_lampColour;
    auto const lampPixels = [&](size_t i) {
        return testing_support::countWhere(image, rig.memory(i).getBounds(),
                                           [lamp](juce::Colour c) { return !testing_support::isInk(c, lamp, 40); });
    };
    EXPECT_GT(lampPixels(0), 20);
    for (size_t i = 1; i < Memories::COUNT; ++i)
        EXPECT_EQ(lampPixels(i), 0) << i;
}

// Drops store links in the bank file; "Clear" empties the slot.
TEST(ArrangerMemoriesTest, DropsAndClear)
{
    MemoriesRig rig;
    struct Interest
    {
        char const* id;
        bool wanted;
    };
    for (auto const c :
         { Interest { "style", true }, Interest { "instrument", true }, Interest { "bank", true },
           Interest { "audio", true }, Interest { "pad", false }, Interest { "Style", false }, Interest { "", false } })
        EXPECT_EQ(rig.memory(2).isInterestedInDragSource(rig.drag(c.id, {})), c.wanted) << c.id;

    auto const waltz = rig.m_folders.style("Waltz");
    rig.memory(2).itemDropped(rig.drag("style", waltz));
    EXPECT_EQ(rig.stored(2), "0 /Waltz.mid");
    EXPECT_EQ(rig.memory(2).getText(), "Waltz");
    EXPECT_EQ(rig.m_banks->getBank()->getMemory(2)->m_relativePath, "/Waltz.mid");

    // A program file asks which part it is for.
    juce::File const program = rig.m_folders.m_home.folder().getChildFile("Piano.json");
    auto menu = rig.memory(4).programMenu(program);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            items.add(it.getItem().text);
    EXPECT_EQ(items.joinIntoString(","), "Selected Track,Left Hand 1,Right Hand 1,Right Hand 2,Right Hand 3,Cancel");
    auto const choose = [&menu](juce::String const& text) {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
    };
    choose("Cancel");
    EXPECT_EQ(rig.stored(4), "empty");
    choose("Right Hand 2");
    EXPECT_EQ(rig.m_banks->getBank()->getMemory(4)->m_type, Resource::ProgramRH2);
    EXPECT_TRUE(rig.stored(4).startsWith("6 "));

    // "Clear" is offered only where there is something to clear.
    auto const clearEnabled = [&](size_t i) {
        auto const clearMenu = rig.memory(i).menu();
        juce::PopupMenu::MenuItemIterator it(clearMenu);
        return it.next() && it.getItem().text == "Clear" && it.getItem().isEnabled;
    };
    EXPECT_TRUE(clearEnabled(2));
    EXPECT_FALSE(clearEnabled(9));
    rig.memory(2).clear();
    EXPECT_EQ(rig.stored(2), "empty");
    EXPECT_EQ(rig.memory(2).getText(), "3");
    EXPECT_FALSE(clearEnabled(2));
}

// Without banks nothing is stored and one line says why; a program part without its source does nothing.
TEST(ArrangerMemoriesTest, GuardsSaySo)
{
    testing_support::LogCapture log;
    MemoriesRig rig;
    auto const before = rig.stored(0);
    rig.m_panel->set(Resource::ProgramRH2, rig.m_folders.m_home.folder().getChildFile("Piano.json"), false);
    auto const texts = log.texts(spdlog::level::warn);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](std::string const& t) { return t.rfind("Cannot set program", 0) == 0; }),
              1)
        << ::testing::PrintToString(texts);
    rig.m_banks.reset();
    rig.memory(0).assign(Resource::Style, rig.m_folders.style("Waltz"));
    rig.memory(0).clear();
    EXPECT_TRUE(log.contains("Cannot assign in memory because there is no active bank", spdlog::level::critical));
    EXPECT_TRUE(log.contains("Cannot deassign from memory because there is no active bank", spdlog::level::critical));
    EXPECT_EQ(rig.stored(0), before);
}

// Reports from another thread reach the buttons on the message thread.
TEST(ArrangerMemoriesTest, BankSetFromAnotherThread)
{
    MemoriesRig rig;
    auto const other = rig.m_folders.bank("Other", { { 6, "Tango" } });
    auto bank = std::make_shared<vantelo::Bank>(other);
    std::thread([&] { rig.m_panel->onBankSet(bank); }).join();
    EXPECT_EQ(rig.memory(6).getText(), "7");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.memory(6).getText() == "Tango"; }, 1000));
    EXPECT_EQ(rig.memory(0).getText(), "1");
}

// A plug-in instrument is refused, and a bank that cannot be written says so.
TEST(ArrangerMemoriesTest, RefusalsOpenABox)
{
    testing_support::withDesktopWindows([] {
        MemoriesRig rig;
        auto const openBox = [] {
            return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        };
        auto const closeBox = [&]() -> juce::String {
            if (!testing_support::pumpUntil([&] { return openBox() != nullptr; }, 2000))
                return "no box";
            auto* box = openBox();
            auto const title = box->m_child->m_title.getText();
            box->exitModalState(0);
            testing_support::pumpUntil([&] { return openBox() != box; }, 1000);
            return title;
        };
        rig.memory(1).itemDropped(rig.drag("instrument", rig.m_folders.m_home.folder()));
        EXPECT_EQ(closeBox(), "Error");
        EXPECT_EQ(rig.stored(1), "empty");

        // A bank file that cannot be written (a folder that is not empty took its place): the slot stays
        // as it was and the user hears of it.
        ASSERT_TRUE(rig.m_main.deleteFile());
        ASSERT_TRUE(rig.m_main.getChildFile("inside").create());
        rig.memory(1).itemDropped(rig.drag("style", rig.m_folders.style("Waltz")));
        EXPECT_EQ(closeBox(), "Error");
        EXPECT_EQ(rig.m_banks->getBank()->getMemory(1), nullptr);
        EXPECT_EQ(rig.memory(1).getText(), "2");
    });
}
} // namespace arranger_memories_test
} // namespace

namespace
{
namespace arranger_memories_recall_test
{
using Memories = vantelo::ui::ArrangerComponent::Memories;
using vantelo::Resource;

// Recalls: a program part goes to its melody source with its path; a bank link makes
// that bank the active one (the bank browser hands it to the banks).
TEST(ArrangerMemoriesTest, RecallProgramPartsAndBankLinks)
{
    arranger_memories_test::MemoriesRig rig;
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.note(builder.track("Bass"), 0, 100, 40);
    testing_support::ArrangerRig arranger(builder);
    auto& melody = arranger.preset().m_pMelody->m_tracks;

    auto const program = rig.m_folders.m_home.folder().getChildFile("Piano.json");
    program.replaceWithText(R"({"program": {"version": 2}})");
    struct Case
    {
        Resource::Type type;
        char const* source;
    };
    for (auto const& c : std::vector<Case> { { Resource::ProgramRH2, "Right 2" },
                                             { Resource::ProgramLH1, "Left" },
                                             { Resource::ProgramRH3, "Right 3" },
                                             { Resource::ProgramRH1, "Right 1" } })
    {
        rig.m_panel->set(c.type, program, false);
        for (auto* source : melody)
            EXPECT_EQ(source->getProgram() == program.getFullPathName(), source->getName() == c.source)
                << c.source << " / " << source->getName();
        for (auto* source : melody)
            source->setProgram(juce::File());
    }
    // An array root changes nothing.
    program.replaceWithText(R"([{"program": {"version": 2}}])");
    rig.m_panel->set(Resource::ProgramRH2, program, false);
    for (auto* source : melody)
        EXPECT_TRUE(source->getProgram().isEmpty()) << source->getName();

    vantelo::ui::BankTreeComponent browser;
    auto const other = rig.m_folders.bank("Other", { { 5, "Tango" } });
    rig.m_banks->assignMemory(7, Resource::Bank, other);
    rig.memory(7).clicked(juce::ModifierKeys::leftButtonModifier);
    ASSERT_NE(rig.m_banks->getBank(), nullptr);
    EXPECT_EQ(rig.m_banks->getBank()->getFile(), other);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.memory(5).getText() == "Tango"; }, 1000))
        << "the panel shows the new bank";
    EXPECT_EQ(rig.memory(0).getText(), "1");
}
} // namespace arranger_memories_recall_test
} // namespace
