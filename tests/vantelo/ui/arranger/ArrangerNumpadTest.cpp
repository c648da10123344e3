/*
 * Types key sequences into the numeric pad for tempo, transposition and octave, and checks the
 * display, whether the pad closed and what the arranger's preset then holds. open() builds a pad
 * around a new handler, and that handler reaches the offline arranger without being given it, so a
 * rig must exist first. Enter makes the pad delete itself during the key press. The sequence test
 * therefore watches it through a SafePointer, while the tests that own a pad by unique_ptr never
 * press Enter.
 */
#include "vantelo/ui/arranger/ArrangerNumpad.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "vantelo/ui/main/CommandTestKit.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_numpad_test
{
using Numpad = vantelo::ui::ArrangerComponent::NumpadComponent;

/** The arranger offline, for the three handlers. */
struct NumpadRig : testing_support::ArrangerAtHome
{
    NumpadRig() : ArrangerAtHome(1) {}
    // The preset the three handlers read from and write to, so a test can set a value before
    // opening a pad and look at it after Enter.
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
};

/** A press by its caption: the keys as the table names them. */
juce::KeyPress keyOf(juce::String const& caption)
{
    // The three word captions stand for special keys and have to be caught before the last line,
    // which would otherwise turn "Enter" into a plain 'E'.
    if (caption == "Enter")
        return juce::KeyPress(juce::KeyPress::returnKey);
    if (caption == "Clear")
        return juce::KeyPress(juce::KeyPress::escapeKey);
    if (caption == "Back")
        return juce::KeyPress(juce::KeyPress::backspaceKey);
    // A digit, "-" or "." is its own key code, so the first character is enough. The caption must
    // not be empty.
    return juce::KeyPress(caption[0]);
}

// Lets a case in the table name its handler, since each pad needs a handler object of its own.
enum class Handler
{
    tempo,
    transposition,
    octave
};

// Returns a raw pointer because ownership depends on the keys that follow: an accepted Enter
// deletes the pad, otherwise the caller has to.
Numpad* open(Handler h)
{
    switch (h)
    {
        case Handler::tempo: return new Numpad(new vantelo::ui::NumpadTempoHandler());
        case Handler::transposition: return new Numpad(new vantelo::ui::NumpadTranspositionHandler());
        case Handler::octave: return new Numpad(new vantelo::ui::NumpadOctaveHandler());
    }
    // Not reached for the three enumerators; it gives the function a result on the path after the
    // switch.
    return nullptr;
}

// Key sequences: what the display shows, whether the pad closed and what the arranger holds.
TEST(ArrangerNumpadTest, SequencesOfKeys)
{
    // One rig serves the whole table, so a value set by one case is still there in the next.
    NumpadRig rig;
    struct Case
    {
        char const* name;
        Handler handler;
        std::vector<char const*> keys;
        char const* shown; // while open
        bool closed;
        // The three values expected after the case. All are compared each time, so a handler that
        // wrote to another's field would be noticed.
        int tempo;
        int transposition;
        int octave;
    };
    // The numbers build up from 120, 0, 0. "7 . 5 Enter" stores 7, and that 7 stays until "Back,
    // Enter" stores 0. A minus drops what was typed, so 5, -, 3 shows "-3". Four digits fit and
    // the sign is not counted, so five nines store 9999. For the tempo, 39 and 241 close the pad
    // but leave 120, while 96 is taken.
    std::vector<Case> const cases {
        { "a digit replaces the selected value", Handler::tempo, { "9" }, "9", false, 120, 0, 0 },
        { "minus starts afresh", Handler::transposition, { "5", "-", "3" }, "-3", false, 120, 0, 0 },
        { "back on the sign", Handler::transposition, { "-", "Back" }, "", false, 120, 0, 0 },
        { "back on nothing", Handler::transposition, { "Back", "Back" }, "", false, 120, 0, 0 },
        { "clear stays open", Handler::tempo, { "1", "Clear" }, "", false, 120, 0, 0 },
        { "a fifth digit is refused", Handler::tempo, { "1", "2", "3", "4", "5" }, "1234", false, 120, 0, 0 },
        { "and a sign does not count", Handler::octave, { "-", "9", "9", "9", "9", "9" }, "-9999", false, 120, 0, 0 },
        { "enter at once keeps the tempo", Handler::tempo, { "Enter" }, "", true, 120, 0, 0 },
        { "a decimal point ends the number", Handler::transposition, { "7", ".", "5", "Enter" }, "", true, 120, 7, 0 },
        { "enter at once keeps the transposition", Handler::transposition, { "Enter" }, "", true, 120, 7, 0 },
        { "back on the shown value starts afresh", Handler::transposition, { "Back", "Enter" }, "", true, 120, 0, 0 },
        { "a typed value replaces it", Handler::transposition, { "7", "Enter" }, "", true, 120, 7, 0 },
        { "39 is ignored", Handler::tempo, { "3", "9", "Enter" }, "", true, 120, 7, 0 },
        { "241 is ignored", Handler::tempo, { "2", "4", "1", "Enter" }, "", true, 120, 7, 0 },
        { "96 is set", Handler::tempo, { "9", "6", "Enter" }, "", true, 96, 7, 0 },
        { "octave -2", Handler::octave, { "-", "2", "Enter" }, "", true, 96, 7, -2 },
        { "the biggest number fits",
          Handler::transposition,
          { "9", "9", "9", "9", "9", "Enter" },
          "",
          true,
          96,
          9999,
          -2 },
    };
    for (auto const& c : cases)
    {
        // Turns null when the pad deletes itself, which is how the closing is detected.
        juce::Component::SafePointer<Numpad> pad(open(c.handler));
        for (auto const* key : c.keys)
        {
            // Stops the test if the pad closed before its last key, as the next line would then
            // use a null pointer.
            ASSERT_NE(pad.getComponent(), nullptr) << c.name;
            // Enter also has to report the key as taken, although the pad is gone by the time the
            // call returns.
            EXPECT_TRUE(pad->keyPressed(keyOf(key))) << c.name << " " << key;
        }
        EXPECT_EQ(pad.getComponent() == nullptr, c.closed) << c.name;
        if (pad != nullptr)
        {
            EXPECT_EQ(pad->display().getText(), juce::String(c.shown)) << c.name;
            // A pad that is still open belongs to the test.
            delete pad.getComponent();
        }
        // Checked for open pads too: digits typed without Enter must not reach the preset.
        EXPECT_EQ(rig.preset().m_tempo, c.tempo) << c.name;
        EXPECT_EQ(rig.preset().m_transposition, c.transposition) << c.name;
        EXPECT_EQ(rig.preset().m_octave, c.octave) << c.name;
    }
}

// The pad opens on the value, all of it selected; modified keys and other keys are not taken.
TEST(ArrangerNumpadTest, OpensOnTheValueAndTakesOnlyItsKeys)
{
    NumpadRig rig;
    // Set before the pad is opened, because the display takes the value at that moment.
    rig.preset().m_tempo = 132;
    std::unique_ptr<Numpad> pad(open(Handler::tempo));
    EXPECT_EQ(pad->display().getText(), "132");
    // The selection is what makes the first digit replace the value: the 7 pressed below gives "7"
    // and not "1327".
    EXPECT_EQ(pad->display().getHighlightedText(), "132");
    EXPECT_TRUE(pad->display().isReadOnly());
    // A digit with a modifier is refused, so the press stays available to other key handlers.
    for (auto const mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE(pad->keyPressed(juce::KeyPress('5', juce::ModifierKeys(mods), 0)));
    EXPECT_FALSE(pad->keyPressed(juce::KeyPress('a')));
    // The number pad's point and minus are refused, whereas its digits are accepted, as the 7
    // below shows.
    EXPECT_FALSE(pad->keyPressed(juce::KeyPress(juce::KeyPress::numberPadDecimalPoint)));
    EXPECT_FALSE(pad->keyPressed(juce::KeyPress(juce::KeyPress::numberPadSubtract)));
    EXPECT_EQ(pad->display().getText(), "132");
    EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::numberPad7)));
    EXPECT_EQ(pad->display().getText(), "7");

    // A click on a key's button does what its key does.
    pad->button(4).inner()->triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before the 4 is appended
    // to the 7.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pad->display().getText() == "74"; }, 1000));
}

// Reading stops at the first character that cannot belong to the number, so "12.7" gives 12 and "
// +5x" gives 5 after skipping the blank and the plus. Text without digits gives 0, and a number
// too big for int is held at the largest int instead of wrapping round.
TEST(ArrangerNumpadTest, LeadingIntegerOfTheText)
{
    struct Case
    {
        char const* text;
        int value;
    };
    for (auto const c : { Case { "", 0 }, Case { "-", 0 }, Case { ".", 0 }, Case { "12.7", 12 }, Case { " +5x", 5 },
                          Case { "-3", -3 }, Case { "99999999999999", std::numeric_limits<int>::max() } })
        EXPECT_EQ(Numpad::leadingInteger(c.text), c.value) << c.text;
}

// Display on top, a 4 x 4 grid below it with "Enter" over two rows.
TEST(ArrangerNumpadTest, LayoutAndSnapshot)
{
    NumpadRig rig;
    std::unique_ptr<Numpad> pad(open(Handler::tempo));
    EXPECT_EQ(pad->getWidth(), 240);
    EXPECT_EQ(pad->getHeight(), 290);
    // A margin of 7 on both sides leaves 240 - 14 = 226 for the width.
    EXPECT_EQ(pad->display().getBounds(), juce::Rectangle<int>(7, 7, 226, 52));
    auto const enter = pad->button(Numpad::ENTER).getBounds();
    // Digit keys are indexed by their digit; the others have named constants.
    auto const three = pad->button(3).getBounds();
    auto const point = pad->button(Numpad::POINT).getBounds();
    EXPECT_EQ(enter.getY(), three.getY()) << "rows 3 and 4";
    EXPECT_EQ(enter.getBottom(), point.getBottom());
    EXPECT_EQ(enter.getBottom(), 290 - 7);
    // The grid starts one gap below the display: 7 + 52 + 7 = 66.
    EXPECT_EQ(pad->button(7).getBounds().getTopLeft(), juce::Point<int>(7, 66));
    EXPECT_EQ(pad->button(Numpad::CLEAR).getRight(), 240 - 7);
    // From 66 to 283 there are 217 pixels. Less three gaps of 7, four rows get 49 each, and two
    // rows with the gap between them make 105. One pixel is allowed for rounding.
    EXPECT_NEAR(enter.getHeight(), 105, 1);
    for (int i = 0; i < Numpad::KEYS; ++i)
        EXPECT_TRUE(pad->button(i).isTextInside()) << i;

    auto const image = testing_support::snapshotOf(*pad, "vantelo/ui/arranger/numpad.png");
    // Row 63 lies in the gap between the display's bottom at 59 and the grid's top at 66, so only
    // background can be there.
    EXPECT_EQ(image.getPixelAt(120, 63), juce::Colour(Numpad::BACKGROUND));
    // The button is shrunk by 8 on each side, which keeps its border out of the count of bright
    // pixels.
    EXPECT_GT(
        testing_support::countWhere(image, enter.reduced(8), [](juce::Colour c) { return c.getBrightness() > 0.85f; }),
        10)
        << "the Enter caption";
}
} // namespace arranger_numpad_test
} // namespace
