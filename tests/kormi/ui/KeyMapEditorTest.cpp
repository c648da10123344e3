/*
 * Feeds key presses straight into the editor and checks the key it holds, what it reports, what
 * text it shows and where its caret stands. The fixture owns the field, records the reported key
 * codes and sets the global modifier state along with each press. Since that state is shared by
 * the whole process, the fixture clears it when a test ends.
 */
#include "kormi/ui/KeyMapEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace key_map_editor_test
{
using kormi::ui::KeyMapEditor;

struct Calls
{
    std::vector<int> keyCodes;
};

// Each test gets a fresh field that holds no key, with a callback that checks the sender and
// appends the key code to changes.
class KeyField : public ::testing::Test
{
protected:
    KeyField()
    {
        field.setSize(200, 26);
        field.m_changed = [this](KeyMapEditor const* from, juce::KeyPress const& key) {
            EXPECT_EQ(from, &field);
            changes.push_back(key.getKeyCode());
        };
    }
    ~KeyField() override { juce::ModifierKeys::currentModifiers = {}; }

    /** Presses key with these modifiers held (as the keyboard would report them). */
    bool press(int keyCode, int modifiers = 0)
    {
        // The modifiers go into the global state as well as into the key press, so the field sees
        // the same ones whichever it reads.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(modifiers);
        return field.keyPressed(juce::KeyPress(keyCode, juce::ModifierKeys(modifiers), 0));
    }

    KeyMapEditor field;
    std::vector<int> changes;
};

// The steps build on each other, so their order matters. Tab is taken as a key while Ctrl+K is
// held, but after Escape has emptied the field the same Tab is returned unconsumed. A rejected key
// is still consumed: it drops the Q held before and reports code 0.
TEST_F(KeyField, KeyPressTable)
{
    int const ctrl = juce::ModifierKeys::ctrlModifier;
    int const escape = juce::KeyPress::escapeKey;
    int const tab = juce::KeyPress::tabKey;
    struct Step
    {
        char const* name;
        int keyCode, modifiers;
        bool accept;
        bool consumed;
        int keyAfter; // key code held afterwards
        int reported; // key code the callback gets; -1 none
    };
    Step const steps[] = {
        { "a shortcut", 'K', ctrl, true, true, 'K', 'K' },
        { "Tab after a shortcut with modifiers", tab, 0, true, true, tab, tab },
        { "Escape clears", escape, 0, true, true, 0, 0 },
        { "Tab with nothing held is left to the parent", tab, 0, true, false, 0, -1 },
        { "a plain key", 'Q', 0, true, true, 'Q', 'Q' },
        { "a rejected key clears", 'R', ctrl, false, true, 0, 0 },
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.name);
        changes.clear();
        field.m_accept = [&step](KeyMapEditor const*, juce::KeyPress const&) { return step.accept; };
        EXPECT_EQ(press(step.keyCode, step.modifiers), step.consumed);
        EXPECT_EQ(field.m_key.getKeyCode(), step.keyAfter);
        EXPECT_EQ(changes, step.reported < 0 ? std::vector<int> {} : std::vector<int> { step.reported });
    }
    EXPECT_TRUE(field.keyStateChanged(true));
}

TEST_F(KeyField, DisabledFieldSwallowsKeys)
{
    juce::Component parent;
    parent.addAndMakeVisible(field);
    // No m_accept is set here, and the key is still taken. That leaves K in the field for the
    // disabled presses to preserve.
    press('K', juce::ModifierKeys::ctrlModifier);
    changes.clear();
    // Disabling the parent is enough, because a JUCE component counts as enabled only if its
    // parents are too. Keys are then consumed without effect, and even Escape does not clear.
    parent.setEnabled(false);
    EXPECT_TRUE(press('L'));
    EXPECT_TRUE(press(juce::KeyPress::escapeKey));
    EXPECT_EQ(field.m_key.getKeyCode(), 'K');
    EXPECT_TRUE(changes.empty());
    parent.removeChildComponent(&field);
}

TEST_F(KeyField, TextPlaceholderAndCaret)
{
    field.m_placeholder = "(Unassigned)";
    field.m_placeholderColour = juce::Colours::grey;
    EXPECT_EQ(field.getText(), "");
    EXPECT_EQ(field.m_caret->getBounds().isEmpty(), true);
    auto const background = field.findColour(juce::TextEditor::backgroundColourId);
    auto const unfocused = field.createComponentSnapshot(field.getLocalBounds(), false);
    // Accepts colours near mid grey with almost no saturation. The tolerance of 40 lets
    // antialiased glyph edges count, and the loop below leaves out pixels equal to the background.
    auto const grey = [](juce::Colour c) { return std::abs(c.getRed() - 128) < 40 && c.getSaturation() < 0.1f; };
    int greyInk = 0;
    for (int y = 4; y < 22; ++y)
        for (int x = 4; x < 120; ++x)
            greyInk += grey(unfocused.getPixelAt(x, y)) && unfocused.getPixelAt(x, y) != background ? 1 : 0;
    EXPECT_GT(greyInk, 10);

    // Focused and empty: no placeholder, the caret at x 4.
    field.focusGained(juce::Component::focusChangedDirectly);
    // (JUCE's caret keeps its own width of 2.)
    EXPECT_EQ(field.m_caret->getBounds().withWidth(1), juce::Rectangle<int>(4, 5, 1, 16));
    // The scan of this image starts at x 6 because the caret covers 4 and 5.
    auto const focused = field.createComponentSnapshot(field.getLocalBounds(), false);
    for (int y = 4; y < 22; ++y)
        for (int x = 6; x < 120; ++x)
            ASSERT_EQ(focused.getPixelAt(x, y), background) << x << "," << y;

    // Modifiers alone, then a key; the caret follows the measured text.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    field.m_modifiers = juce::ModifierKeys::currentModifiers;
    // The expected text is taken from JUCE's description of a full shortcut with its letter
    // removed, so the test does not depend on how modifiers are spelled.
    EXPECT_EQ(field.getText(),
              juce::KeyPress('A', field.m_modifiers, 0).getTextDescriptionWithIcons().removeCharacters("A"));
    field.m_suffix = " (global)";
    press('K', juce::ModifierKeys::ctrlModifier);
    auto const text =
        juce::KeyPress('K', juce::ModifierKeys(juce::ModifierKeys::ctrlModifier), 0).getTextDescriptionWithIcons()
        + " (global)";
    EXPECT_EQ(field.getText(), text);
    int const width = (int) std::ceil(field.m_font.getStringWidthFloat(text));
    // The text starts 4 px from the left edge, so a text 90 px wide puts the caret at x 94. The
    // suffix counts towards the width.
    EXPECT_EQ(field.m_caret->getBounds().withWidth(1), juce::Rectangle<int>(width + 4, 5, 1, 16));
    field.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_TRUE(field.m_caret->getBounds().isEmpty());
}
} // namespace key_map_editor_test
} // namespace
