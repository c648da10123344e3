/*
 * Tests the function tree from its catalogue to the rows on screen. The catalogue tests build the
 * bare nodes through a factory callback and check counts, order, captions and ids without any
 * view. The tree tests hand such nodes to a KeyMapTree, open groups and then look at the editors
 * made for the rows. Keys live in the nodes while views and editors come and go with their group,
 * so several tests change a node first and check the editor later, or the other way round.
 */
#include "KeyMapTreeKit.h"

#include "kormi/ui/KeyMapEditor.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace
{
namespace key_map_tree_test
{
using namespace vantelo::testing;
using vantelo::ui::createControllersRootItem;
using Functional = vantelo::MidiController::Functional;

// The simplest factory: it refuses no id and sets no flags, so the nodes carry neither a key nor a
// MIDI editor flag. The node is returned as a raw pointer, and the catalogue places it in the
// tree.
DataItem* acceptEverything(juce::String const& caption, int id)
{
    return new DataItem(caption, 0, (uint32_t) id);
}

// Its base supplies the settings from which the catalogue takes the number of style sections.
struct CatalogueFixture : SettingsFixture
{
    // Wraps the raw root in a unique_ptr, so the nodes are freed when a test replaces or drops its
    // root.
    std::unique_ptr<DataItem> build(vantelo::ui::ControllerRowFactory const& factory = acceptEverything)
    {
        return std::unique_ptr<DataItem>(createControllersRootItem(factory));
    }
};

// Everything accepted: 19 groups and 241 + N rows, N from option 109 (capped at 128, none
// below 1); the numbered style sections run from id 126.
TEST_F(CatalogueFixture, GroupsAndRowsFollowTheStyleSectionsOption)
{
    auto root = build();
    EXPECT_EQ(root->m_name, "Root");
    EXPECT_EQ(countOf(root.get()).groups, 19);
    // With the option untouched, 273 rows mean 241 fixed ones plus 32 numbered style sections.
    EXPECT_EQ(countOf(root.get()).rows, 273);

    // Each case follows from N, the capped option: 241 + N rows in all, 2 + N in the section
    // group, and 125 + N as the last id. An option of 200 is capped to 128, giving 369, 130 and
    // 253. With N at 0 the last row is the fixed one with id 125.
    struct Case
    {
        int option;
        int rows;
        int sectionRows;
        juce::String lastCaption;
        int lastId;
    };
    for (auto const& c :
         { Case { 3, 244, 5, "Style Section 3", 128 }, Case { 200, 369, 130, "Style Section 128", 253 },
           Case { 0, 241, 2, "Next Style Section", 125 }, Case { -4, 241, 2, "Next Style Section", 125 } })
    {
        SCOPED_TRACE(c.option);
        // Must be set before the rebuild, because a catalogue that is already built does not
        // change with the option.
        manager().setValue(vantelo::Settings::Id::max_midi_map_style_sections, c.option);
        root = build();
        // The group count stays at 19 even without numbered sections, since two fixed rows keep
        // the section group alive.
        EXPECT_EQ(countOf(root.get()).groups, 19);
        EXPECT_EQ(countOf(root.get()).rows, c.rows);
        auto* sections = findGroup(root.get(), "Style Sections (by index)");
        ASSERT_NE(sections, nullptr);
        // An assertion rather than an expectation, because the next lines call back(), which needs
        // at least one row.
        ASSERT_EQ((int) sections->m_children.size(), c.sectionRows);
        EXPECT_EQ(sections->m_children.back()->m_name, c.lastCaption);
        EXPECT_EQ(sections->m_children.back()->functionId(), c.lastId);
    }
}

// The fixed order (not id order), the captions of numbered rows, and a name for every id
// the catalogue offers up to 400, so each row can be stored and read back.
TEST_F(CatalogueFixture, OrderCaptionsAndNames)
{
    auto root = build();
    juce::StringArray groups;
    for (auto const& g : root->m_children)
        groups.add(g->m_name);
    EXPECT_EQ(
        groups.joinIntoString("|"),
        "Modifiers|Generic|Midi Editor|Player|Tempo|Transposition|Views|Encoders Navigation|Style Sections (by index)|"
        "Style Sections (by group)|Bank Memories|Style Memories|Pads|Mixer|Style Tracks|Melody Tracks|Physical Tracks|"
        "Pads Tracks|Virtual Keyboard");
    // The index is the zero-based position in the group, so a case pins the place of a row as well
    // as its caption and id.
    struct Row
    {
        char const* group;
        int index;
        char const* caption;
        int id;
    };
    // "Back" with id 80 stands directly before "File 1" with id 63, and "Toggle Snap" has id 409
    // in one of the first groups: sorting by id would break these cases.
    for (auto const& r :
         { Row { "Midi Editor", 2, "Toggle Snap", 409 }, Row { "Views", 32, "Back", 80 },
           Row { "Views", 33, "File 1", 63 }, Row { "Encoders Navigation", 0, "Select", 61 },
           Row { "Encoders Navigation", 8, "Lyrics", 50 }, Row { "Style Tracks", 16, "T16 Volume", 334 },
           Row { "Melody Tracks", 13, "LH Octave Down", 369 }, Row { "Pads Tracks", 8, "Pad 4 Mute", 394 },
           Row { "Style Sections (by group)", 39, "Style Ending 8", 297 } })
    {
        auto* group = findGroup(root.get(), r.group);
        ASSERT_NE(group, nullptr) << r.group;
        // Stops the test before the index is used on a group that is too short.
        ASSERT_LT(r.index, (int) group->m_children.size()) << r.group;
        EXPECT_EQ(group->m_children[(size_t) r.index]->m_name, r.caption) << r.group;
        EXPECT_EQ(group->m_children[(size_t) r.index]->functionId(), r.id) << r.caption;
    }
    DataItem::recursiveCallbackToSubItems(root.get(), [](DataItem* item) {
        // Ids above 400, such as 409 for "Toggle Snap", are skipped here. The MIDI catalogue of
        // the test kit leaves them out as well.
        if (!item->isGroup() && item->functionId() <= 400)
        {
            EXPECT_TRUE(Functional::funcToString(item->functionId()).isNotEmpty()) << item->functionId();
        }
    });
    // The numbered sections start at id 126 and their names count from 1, so 130 is the fifth.
    EXPECT_EQ(Functional::funcToString(130), "style_section_5");

    // A factory that refuses a whole group leaves the group out.
    root =
        build([](juce::String const& caption, int id) { return id == 400 ? nullptr : acceptEverything(caption, id); });
    // Refusing the single id 400 is enough to remove "Generic", so a group left without rows is
    // not kept and the count falls from 19 to 18.
    EXPECT_EQ(findGroup(root.get(), "Generic"), nullptr);
    EXPECT_EQ(countOf(root.get()).groups, 18);
}

// Duplicate keys: same modifiers, characters equal or one of them 0, codes equal or equal
// in lower case up to 255.
TEST(KeyMapTree, WhichKeysCountAsTheSameKey)
{
    auto const shift = juce::ModifierKeys::shiftModifier;
    auto const ctrl = juce::ModifierKeys::ctrlModifier;
    // Two keys and the expected answer. A KeyPress made from a code alone has no modifiers and a
    // text character of 0, which matches any character.
    struct Case
    {
        juce::KeyPress a, b;
        bool same;
    };
    for (auto const& c : {
             // Compare the second and third case: codes 65 and 97 fold to the same letter, but the
             // characters 'A' and 'a' differ and decide against a match. With one character at 0
             // the codes decide, and the keys match.
             Case { juce::KeyPress('a'), juce::KeyPress('a'), true },
             Case { juce::KeyPress(65, {}, 'A'), juce::KeyPress(97, {}, 'a'), false },
             Case { juce::KeyPress(65, {}, 0), juce::KeyPress(97, {}, 'a'), true },
             Case { juce::KeyPress(65), juce::KeyPress(97), true },
             Case { juce::KeyPress('a', shift, 0), juce::KeyPress('a'), false },
             Case { juce::KeyPress('a', ctrl, 0), juce::KeyPress('a', shift, 0), false },
             Case { juce::KeyPress('a', ctrl, 'x'), juce::KeyPress('a', ctrl, 0), true },
             Case { juce::KeyPress(juce::KeyPress::F5Key), juce::KeyPress(juce::KeyPress::F5Key), true },
             Case { juce::KeyPress(juce::KeyPress::F5Key), juce::KeyPress(juce::KeyPress::F6Key), false },
             // Over 255 no case folding: codes must be equal.
             Case { juce::KeyPress(0x141), juce::KeyPress(0x161), false },
         })
        EXPECT_EQ(RowComponent::sameKey(c.a, c.b), c.same)
            << c.a.getTextDescription() << " / " << c.b.getTextDescription();
}

// A tree in which each function row carries the key flag, so an opened row gets a key editor.
struct KeyTreeFixture : SettingsFixture
{
    void SetUp() override
    {
        // The base has to run first, because building the catalogue reads the settings.
        SettingsFixture::SetUp();
        // A TreeView makes components for the rows in its visible area, so without a size there
        // would be no editors to test.
        m_tree.setSize(600, 400);
        m_tree.rebuild(createControllersRootItem([](juce::String const& caption, int id) {
                           return new DataItem(caption, KeyMapTree::FLAG_KEY, (uint32_t) id);
                       }),
                       nullptr);
    }
    // Returns null while the row has no component, for example when its group is closed, so tests
    // check the result before using it.
    kormi::ui::KeyMapEditor* keyField(int id)
    {
        auto* row = rowOf(m_tree.root(), id);
        return row != nullptr ? row->m_pKeyEditor.get() : nullptr;
    }
    KeyMapTree m_tree;
};

// A captured key leaves every other node that held it (shown rows repaint as
// "(Unassigned)"); closing and reopening a group keeps the keys in the nodes.
TEST_F(KeyTreeFixture, CapturingAKeyTakesItFromEveryOtherRow)
{
    // The lookup goes through the nodes and not the views, so it also finds functions whose group
    // is closed.
    auto* play = findFunction(m_tree.root(), Functional::play);
    auto* stop = findFunction(m_tree.root(), Functional::stop);
    auto* tempoUp = findFunction(m_tree.root(), Functional::tempo_up);
    // Set while the group is still closed: the editor made on opening has to take its key from the
    // node.
    stop->m_keyPress = juce::KeyPress('s');
    tempoUp->m_keyPress = juce::KeyPress('s', juce::ModifierKeys::shiftModifier, 0);
    ASSERT_TRUE(openGroup(m_tree, "Player"));
    ASSERT_NE(keyField(Functional::stop), nullptr);
    EXPECT_EQ(keyField(Functional::stop)->m_key, juce::KeyPress('s'));

    auto* field = keyField(Functional::play);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->m_accept);
    // The test plays the editor's part: it asks m_accept first and then reports the key through
    // m_changed. Code 'S' without a character equals the 's' held by stop, because codes up to 255
    // are compared in lower case.
    EXPECT_TRUE(field->m_accept(field, juce::KeyPress('S', {}, 0)));
    field->m_changed(field, juce::KeyPress('S', {}, 0));
    // The node keeps the code as it was captured; the lower case serves the comparison and is not
    // stored.
    EXPECT_EQ(play->m_keyPress.getKeyCode(), 'S');
    // A key code of 0 means that no key is assigned.
    EXPECT_EQ(stop->m_keyPress.getKeyCode(), 0);
    EXPECT_EQ(keyField(Functional::stop)->m_key.getKeyCode(), 0) << "the shown row is cleared at once";
    EXPECT_EQ(tempoUp->m_keyPress.getKeyCode(), 's') << "other modifiers are another key";

    // Closing the group drops the views of its rows, so the editor pointer fetched above must not
    // be used from here on.
    findGroup(m_tree.root(), "Player")->m_pView->setOpen(false);
    EXPECT_EQ(play->m_pView, nullptr);
    ASSERT_TRUE(openGroup(m_tree, "Player"));
    // This is a new editor, so the key it shows can have come from the node alone.
    EXPECT_EQ(keyField(Functional::play)->m_key.getKeyCode(), 'S');
}

// Groups start closed unless flagged open, keep their openness by name through a state
// (two groups of one name never share an entry), and a null root empties the view.
TEST(KeyMapTree, OpennessFollowsGroupNames)
{
    // Builds an equal but separate set of nodes on each call, because a root handed to the tree
    // belongs to it and cannot be handed over again.
    auto makeRoot = [] {
        auto* root = new DataItem("Root", 0, KeyMapTree::GROUP_ID);
        // The name "Tracks" is used twice on purpose, to show that openness is not mixed up
        // between the two groups.
        for (auto const* name : { "Tracks", "Tracks", "Pads" })
        {
            auto* group = root->push(new DataItem(name, 0, KeyMapTree::GROUP_ID));
            group->push(new DataItem("Row", KeyMapTree::FLAG_KEY, 7));
        }
        auto* open = root->push(new DataItem("Open", KeyMapTree::FLAG_OPEN, KeyMapTree::GROUP_ID));
        open->push(new DataItem("Row", KeyMapTree::FLAG_KEY, 8));
        return root;
    };
    KeyMapTree tree;
    tree.setSize(400, 300);
    tree.rebuild(makeRoot(), nullptr);
    auto* root = tree.root();
    // The first group keeps its plain name and the repeated one gets a number. A function row uses
    // its id instead, here "7".
    EXPECT_EQ(root->m_children[0]->m_uniqueName, "Tracks");
    EXPECT_EQ(root->m_children[1]->m_uniqueName, "Tracks (2)");
    EXPECT_EQ(root->m_children[0]->m_children[0]->m_uniqueName, "7");
    EXPECT_TRUE(root->m_children[3]->m_pView->isOpen());
    EXPECT_FALSE(root->m_children[0]->m_pView->isOpen());
    EXPECT_EQ(root->m_children[0]->m_children[0]->m_pView, nullptr) << "rows are made when their group opens";

    // Both changes go against the default: the second "Tracks" starts closed and "Open" starts
    // open. After the rebuild, the defaults alone could not produce the same picture.
    root->m_children[1]->m_pView->setOpen(true);
    root->m_children[3]->m_pView->setOpen(false);
    // Has to be taken before the rebuild, which replaces the items it describes. The argument true
    // adds the scroll position to the state.
    auto const state = tree.getOpennessState(true);
    ASSERT_NE(state, nullptr);
    tree.rebuild(makeRoot(), state.get());
    // Fetched again because the rebuild replaced the nodes, and the old root pointer is no longer
    // valid.
    root = tree.root();
    EXPECT_FALSE(root->m_children[0]->m_pView->isOpen());
    EXPECT_TRUE(root->m_children[1]->m_pView->isOpen());
    // The saved state wins over FLAG_OPEN, which this group still carries.
    EXPECT_FALSE(root->m_children[3]->m_pView->isOpen());

    tree.rebuild(nullptr, nullptr);
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.getRootItem(), nullptr);
}

// The MIDI tree with "Player" open: "(Unassigned)" fields, a learned control with its
// channel, a settings cog on every row; group rows show only their name.
struct MidiTreeFixture : SettingsFixture
{};

TEST_F(MidiTreeFixture, SnapshotWithPlayerOpen)
{
    // Declared before the tree and so destroyed after it, since the nodes keep a raw pointer to
    // the controller.
    vantelo::MidiController controller(nullptr);
    auto const cc = juce::MidiMessage::controllerEvent(1, 64, 127);
    // Assigned before the tree is built, so the field has to read the existing assignment when it
    // is made rather than learn it from a message.
    controller.functional().assign(Functional::play, &cc, 0);
    KeyMapTree tree;
    tree.setSize(560, 330);
    tree.setColour(juce::TreeView::backgroundColourId, kormi::ui::Constants::Color::BACKGROUND_WINDOW);
    tree.rebuild(midiCatalogue(controller), nullptr);
    ASSERT_TRUE(openGroup(tree, "Player"));
    auto* field = fieldOf(tree.root(), Functional::play);
    ASSERT_NE(field, nullptr);
    // One control change at 127 was assigned and no off message, so the off value after the slash
    // shows as 0.
    EXPECT_EQ(field->getText(), "cc 64 127/0");
    EXPECT_EQ(field->m_channel, 1);
    EXPECT_EQ(fieldOf(tree.root(), Functional::stop)->getText(), "");
    // The field's text stays empty and "(Unassigned)" is a placeholder, so code that reads the
    // text does not mistake it for an assignment.
    EXPECT_EQ(fieldOf(tree.root(), Functional::stop)->getTextToShowWhenEmpty(), "(Unassigned)");
    auto* row = rowOf(tree.root(), Functional::play);
    ASSERT_NE(row->m_pSettingsButton, nullptr);
    EXPECT_EQ(row->m_pSettingsButton->getTooltip(), "Settings");
    // The button is 24 wide and starts 27 before the right edge, which leaves a margin of 3 on the
    // right as well as above and below.
    EXPECT_EQ(row->m_pSettingsButton->getBounds(),
              juce::Rectangle<int>(row->getWidth() - 27, 3, 24, row->getHeight() - 6));
    EXPECT_EQ(field->getX(), 181);
    auto const image = testing_support::snapshotOf(tree, "settings/midi_controls_tree.png");
    // The channel text right of the field.
    auto const rowTop = tree.getLocalPoint(row, juce::Point<int>()).y;
    // Starts 16 to the right of the field and is one row high, so that neither the field nor a
    // neighbouring row adds bright pixels.
    auto const channelArea = juce::Rectangle<int>(field->getRight() + 16, rowTop, 80, row->getHeight());
    // Counts nearly white pixels instead of comparing images, so the check proves that text is
    // drawn there without depending on the exact shape of the font.
    EXPECT_GT(testing_support::countWhere(image, channelArea, [](juce::Colour c) { return c.getBrightness() > 0.9f; }),
              10);
}
} // namespace key_map_tree_test
} // namespace
