#include "KeyMapTreeKit.h"

#include "kormi/ui/KeyMapEditor.h"
#include "kormi/ui/uidef.h"
#include "support/Snapshot.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/SettingsFixture.h"
#include "vantelo/ui/main/KeyboardMapController.h"
#include "vantelo/ui/settings/SettingsKeyboardMap.h"

#include <gtest/gtest.h>

namespace
{
namespace keyboard_map_page_test
{
using namespace vantelo::testing;
using Functional = vantelo::MidiController::Functional;
using KeysPage = vantelo::ui::SettingsComponent::Modules::KeyboardControlsMap;
using vantelo::ui::KeyboardMapController;
constexpr unsigned kOption = vantelo::Settings::Id::keyboard_map;

struct KeyboardPageFixture : SettingsFixture
{
    void TearDown() override
    {
        m_page.reset();
        SettingsFixture::TearDown();
    }
    KeysPage& page()
    {
        if (m_page == nullptr)
        {
            m_page = std::make_unique<KeysPage>(m_map);
            m_page->setSize(593, 490);
        }
        return *m_page;
    }
    DataItem* row(int id) { return findFunction(page().m_tree.root(), id); }
    /** The key a command answers to in the command manager's mappings, or -1. */
    int commandOf(juce::KeyPress const& key) { return m_commands.getKeyMappings()->findCommandForKeyPress(key); }
    std::unique_ptr<juce::XmlElement> stored() { return vantelo::Settings::getXml(kOption); }

    juce::ApplicationCommandManager m_commands;
    KeyboardMapController m_map { m_commands };
    std::unique_ptr<KeysPage> m_page;
};

// The page's rows: no modifiers, no encoder navigation, no continuous functions; the
// editor's functions are there. 16 groups, 193 + N rows.
TEST_F(KeyboardPageFixture, RowsLeaveOutWhatNoKeyTriggers)
{
    auto const counts = countOf(page().m_tree.root());
    EXPECT_EQ(counts.groups, 16);
    EXPECT_EQ(counts.rows, 225);
    for (auto const* group : { "Modifiers", "Encoders Navigation", "Mixer" })
        EXPECT_EQ(findGroup(page().m_tree.root(), group), nullptr) << group;
    ASSERT_NE(findGroup(page().m_tree.root(), "Midi Editor"), nullptr);
    for (int id : { 1, 3, 20, 24, 61, 62, 319, 318, 397 })
        EXPECT_EQ(row(id), nullptr) << id;
    for (int id : { 5, 21, 336, 364, 401, 411 })
        EXPECT_NE(row(id), nullptr) << id;
}

// apply registers the rows' keys (the commands answer them at once) and stores them as
// option 113, which reads back into the same keys; a removed key unregisters; applying
// twice gives the same result; the rows start from the registered keys.
TEST_F(KeyboardPageFixture, ApplyRegistersAndStoresTheKeys)
{
    m_map.assign(Functional::stop, juce::KeyPress('s'));
    EXPECT_EQ(row(Functional::stop)->m_keyPress.getKeyCode(), 's') << "rows start from the registered keys";

    auto const f5 = juce::KeyPress(juce::KeyPress::F5Key);
    auto const gridKey = juce::KeyPress('g', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    row(Functional::play)->m_keyPress = f5;
    row(407)->m_keyPress = gridKey;
    row(Functional::stop)->m_keyPress = juce::KeyPress();
    page().apply(false);

    EXPECT_EQ(commandOf(f5), m_map.m_baseCommandId + Functional::play);
    EXPECT_EQ(commandOf(gridKey), m_map.m_baseCommandId + 407);
    EXPECT_EQ(commandOf(juce::KeyPress('s')), 0) << "the removed key is gone at once";
    EXPECT_EQ(m_map.m_assigned[Functional::stop], 0);

    auto xml = stored();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "ui::keyboard_map");
    juce::StringArray names;
    for (auto* child : xml->getChildIterator())
        names.add(child->getTagName());
    EXPECT_EQ(names, juce::StringArray({ "play", "midi_editor_grid_size_plus" })) << "ascending function ids";
    EXPECT_EQ(xml->getChildByName("play")->getStringAttribute("key_press"), f5.getTextDescription());
    EXPECT_EQ(juce::KeyPress::createFromDescription(xml->getChildByName("play")->getStringAttribute("key_press")), f5);
    auto const grid = juce::KeyPress::createFromDescription(
        xml->getChildByName("midi_editor_grid_size_plus")->getStringAttribute("key_press"));
    EXPECT_EQ(grid.getModifiers(), gridKey.getModifiers());
    EXPECT_EQ(juce::CharacterFunctions::toLowerCase((juce::juce_wchar) grid.getKeyCode()), 'g');

    auto const first = xml->toString();
    page().apply(true);
    EXPECT_EQ(stored()->toString(), first) << "Apply twice: the same option";
    EXPECT_EQ(commandOf(f5), m_map.m_baseCommandId + Functional::play);

    // The stored option is what the main window loads at the next start.
    m_map.unassignAll();
    EXPECT_EQ(commandOf(f5), 0);
    m_map.load(*stored());
    EXPECT_EQ(commandOf(f5), m_map.m_baseCommandId + Functional::play);
    EXPECT_EQ(commandOf(gridKey), m_map.m_baseCommandId + 407);
}

// The tree's openness outlives the page: a group collapsed stays collapsed next time.
TEST_F(KeyboardPageFixture, OpennessSurvivesThePage)
{
    ASSERT_TRUE(openGroup(page().m_tree, "Player"));
    ASSERT_TRUE(openGroup(page().m_tree, "Tempo"));
    auto* field = rowOf(page().m_tree.root(), Functional::play);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->m_pKeyEditor, nullptr);
    EXPECT_EQ(field->m_pKeyEditor->m_placeholder, "(Unassigned)");
    testing_support::snapshotOn(page(), kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                "settings/keyboard_map_page.png");
    findGroup(page().m_tree.root(), "Player")->m_pView->setOpen(false);
    m_page.reset();
    EXPECT_FALSE(findGroup(page().m_tree.root(), "Player")->m_pView->isOpen());
    EXPECT_TRUE(findGroup(page().m_tree.root(), "Tempo")->m_pView->isOpen());
}
} // namespace keyboard_map_page_test
} // namespace
