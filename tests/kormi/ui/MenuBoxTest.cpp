/*
 * Exercises a box that opens a popup menu, and a value box with two arrow buttons, mostly by
 * reading their public fields and child components. Layout and enablement are checked straight
 * after the call, and painting by counting or comparing pixels in an image. Clicks are posted, so
 * messages are pumped before their effects are read. The last menu test opens real popup menus in
 * a desktop window, and destroys the owner of one while it is open.
 */
#include "kormi/ui/DualArrowBox.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/zsf.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace menu_box_test
{
using kormi::ui::DualArrowBox;
using kormi::ui::MenuBox;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

struct ArrowCase
{
    int w, h;
    juce::Rectangle<int> arrow, text, editor;
};

// Height 24 gives the 15 x 15 arrow at (w - 20, 6); height 10 or less a text of no height.
TEST(MenuBoxLayout, ArrowTextAndEditorTable)
{
    // In each row the text is w - h - 10 wide and h - 10 high, the editor w - h - 2 by h - 2. For
    // 120 x 24 that gives 86 x 14 and 94 x 22.
    ArrowCase const table[] = {
        { 120, 24, { 100, 6, 15, 15 }, { 5, 5, 86, 14 }, { 1, 1, 94, 22 } },
        { 200, 24, { 180, 6, 15, 15 }, { 5, 5, 166, 14 }, { 1, 1, 174, 22 } },
        { 100, 30, { 76, 9, 18, 18 }, { 5, 5, 60, 20 }, { 1, 1, 68, 28 } },
        { 60, 10, { 52, 3, 6, 6 }, { 5, 5, 40, 0 }, { 1, 1, 48, 8 } },
    };
    for (auto const& c : table)
    {
        MenuBox box;
        box.setSize(c.w, c.h);
        EXPECT_EQ(box.m_arrow.getBounds(), c.arrow) << c.w << "x" << c.h;
        EXPECT_EQ(box.m_textButton.getBounds(), c.text) << c.w << "x" << c.h;
        EXPECT_EQ(box.m_textEditor.getBounds(), c.editor) << c.w << "x" << c.h;
    }
}

TEST(MenuBoxLayout, EnablementShowsTheArrowOnlyWhenEnabled)
{
    juce::Component parent;
    MenuBox box;
    parent.addAndMakeVisible(box);
    EXPECT_TRUE(box.m_arrow.isVisible());
    // Disabling the parent is enough: JUCE treats a child of a disabled component as disabled and
    // notifies it.
    parent.setEnabled(false);
    EXPECT_FALSE(box.m_arrow.isVisible());
    EXPECT_TRUE(box.m_textButton.isVisible());
    EXPECT_FALSE(box.m_textEditor.isVisible());
    parent.setEnabled(true);
    EXPECT_TRUE(box.m_arrow.isVisible());

    // The field is set directly, so the box is disabled and enabled again to make it choose
    // between editor and text button anew.
    box.m_editable = true;
    box.setEnabled(false);
    box.setEnabled(true);
    EXPECT_TRUE(box.m_textEditor.isVisible());
    EXPECT_FALSE(box.m_textButton.isVisible());
}

TEST(MenuBox, MissingTextInIndianRedThenNormalAgain)
{
    MenuBox box;
    box.setSize(160, 24);
    box.m_backgroundColour = juce::Colours::black;
    // Counts pixels that are clearly red. Indian red is (205, 92, 92) and passes, while white,
    // grey and black do not; the loose limits also admit some of the blended edge pixels of the
    // letters.
    auto const redCount = [&](juce::String const& name) {
        auto const image = testing_support::snapshotOf(box, "kormi/ui/menubox-" + name + ".png");
        return testing_support::countWhere(image, image.getBounds(), [](juce::Colour c) {
            return c.getRed() > 150 && c.getGreen() < 120 && c.getBlue() < 120;
        });
    };
    box.setText("Grand Piano", true);
    EXPECT_TRUE(box.m_missing);
    EXPECT_EQ(box.m_textEditor.getText(), "Grand Piano");
    EXPECT_GT(redCount("missing"), 20);
    // The same text again, so only the flag differs; the red must go even though the string has
    // not changed.
    box.setText("Grand Piano", false);
    EXPECT_FALSE(box.m_missing);
    EXPECT_EQ(redCount("normal"), 0);
    EXPECT_EQ(box.m_textButton.getButtonText(), "Grand Piano");
}

// Square: filled, a one-pixel outline round it; rounded (corner 5): the outline as a
// rounded rim, the background inside; without the outline, background only.
TEST(MenuBox, SquareAndRoundedBoxesWithAndWithoutOutline)
{
    MenuBox box;
    box.setSize(100, 24);
    box.setColour(juce::TextEditor::outlineColourId, juce::Colours::red);
    box.m_backgroundColour = juce::Colours::blue;
    // Calls paint directly on a cleared, transparent image. Child components are not drawn, and a
    // pixel that paint leaves alone keeps alpha 0, which is how the cut corners are recognised.
    auto const render = [&](bool rounded, bool outline) {
        box.m_rounded = rounded;
        box.m_outline = outline;
        juce::Image image(juce::Image::ARGB, 100, 24, true);
        juce::Graphics g(image);
        box.paint(g);
        return image;
    };
    auto const argb = [](juce::Image const& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); };
    juce::uint32 const red = 0xFFFF0000, blue = 0xFF0000FF;

    auto const square = render(false, true);
    EXPECT_EQ(argb(square, 0, 0), red);
    // Row 23 is the last of 24, so the outline has to lie inside the bounds on the bottom edge as
    // well.
    EXPECT_EQ(argb(square, 50, 23), red);
    EXPECT_EQ(argb(square, 1, 1), blue);
    EXPECT_EQ(argb(render(false, false), 0, 0), blue);

    auto const rounded = render(true, true);
    EXPECT_EQ(rounded.getPixelAt(0, 0).getAlpha(), 0) << "the corner is cut";
    EXPECT_EQ(argb(rounded, 50, 0), red);
    EXPECT_EQ(argb(rounded, 50, 1), blue);
    EXPECT_EQ(argb(rounded, 50, 12), blue);
    auto const plain = render(true, false);
    EXPECT_EQ(plain.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(argb(plain, 50, 0), blue);
}

TEST(MenuBox, ChordsTypefaceSelectsTheChordFont)
{
    MenuBox box;
    box.setSize(160, 24);
    box.m_backgroundColour = juce::Colours::black;
    // The literal is split before the 7 because 7 is a hex digit: joined up, the compiler would
    // read it as part of the preceding escape.
    box.setText(juce::String::fromUTF8("C\xe2\x99\xaf\xee\x80\xa0"
                                       "7"),
                false); // C sharp maj 7
    // Returns the bounds of the bright pixels within the text button only, so that the arrow
    // beside it cannot affect the comparison.
    auto const ink = [&](juce::String const& name) {
        auto const image = testing_support::snapshotOf(box, "kormi/ui/menubox-" + name + ".png");
        return testing_support::boundsWhere(image, box.m_textButton.getBounds(),
                                            [](juce::Colour c) { return c.getBrightness() > 0.5f; });
    };
    auto const plain = ink("plain");
    box.m_typeface = MenuBox::CHORDS_TYPEFACE;
    auto const chords = ink("chords");
    EXPECT_FALSE(chords.isEmpty());
    EXPECT_NE(chords, plain) << "the chord lettering differs from the plain font's";
}

TEST(MenuBox, ClicksReachTheRightHook)
{
    MenuBox box;
    box.setSize(120, 24);
    int clicks = 0, menus = 0;

    // triggerClick only posts the click, so messages must be pumped before the counters mean
    // anything.
    box.m_textButton.triggerClick();
    box.m_arrow.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(clicks + menus, 0) << "no hooks: nothing";

    box.m_onClick = [&] { ++clicks; };
    box.m_arrow.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(clicks, 1) << "arrow without a menu: the click handler";

    box.m_onResult = [](int) {};
    box.m_menuProvider = [&] {
        ++menus;
        // A null pointer stands for a provider with no menu to offer. The box still has to ask for
        // it, which the counter shows, and then open nothing.
        return std::shared_ptr<juce::PopupMenu>();
    };
    box.m_textButton.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(clicks, 2) << "text with a click handler: the handler, not the menu";
    EXPECT_EQ(menus, 0);
    box.m_arrow.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(menus, 1) << "arrow: the menu";
    EXPECT_EQ(clicks, 2) << "an empty menu does nothing";
}

// The values fit 22 * (1 + zoom) / 2: 33 at zoom 2, and at 0.01 it is 11.11, cut to 11. However
// small the zoom, an item keeps about half its height.
TEST(MenuBox, MenuItemHeightFollowsHalfTheZoom)
{
    EXPECT_EQ(MenuBox::menuItemHeight(), 22);
    kormi::ui::zsf::m_multiplier = 2.0f;
    EXPECT_EQ(MenuBox::menuItemHeight(), 33);
    kormi::ui::zsf::m_multiplier = 0.01f;
    EXPECT_EQ(MenuBox::menuItemHeight(), 11);
    // The multiplier is shared by the whole process, so it is reset here to keep later tests from
    // running zoomed.
    kormi::ui::zsf::m_multiplier.reset();
}

// The chooser owning the box goes away while its menu is open; a result must not reach
// it (AddressSanitizer would stop the process on the dead chooser).
TEST(MenuBox, DeletedWhileItsMenuIsOpenGetsNoResult)
{
    testing_support::withDesktopWindows([] {
        struct Chooser
        {
            MenuBox box;
            std::vector<int> results;
            Chooser()
            {
                box.m_menuProvider = [] {
                    auto menu = std::make_shared<juce::PopupMenu>();
                    menu->addItem(7, "Seven");
                    menu->addItem(8, "Eight");
                    return menu;
                };
                // The callback captures this, so a Chooser must stay at one address; the test
                // holds each one in a unique_ptr and never moves the object itself.
                box.m_onResult = [this](int r) { results.push_back(r); };
            }
        };
        juce::Component window;
        window.setBounds(100, 100, 300, 200);
        window.addToDesktop(0);
        window.setVisible(true);

        // Clicks the box and waits until a modal component appears, which is the open menu.
        // Returns null after 2000 ms, so callers assert on the result before using it.
        auto const openMenu = [&](Chooser& chooser) -> juce::Component* {
            chooser.box.defaultClick();
            juce::Component* menu = nullptr;
            pumpUntil(
                [&] {
                    menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
                    return menu != nullptr;
                },
                2000);
            return menu;
        };
        auto const chooseFirst = [](juce::Component* menu) {
            // Down highlights the first item and Return picks it, so the expected result is 7, the
            // id of "Seven".
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        };

        auto live = std::make_unique<Chooser>();
        window.addAndMakeVisible(live->box);
        live->box.setBounds(10, 10, 150, 24);
        auto* menu = openMenu(*live);
        ASSERT_NE(menu, nullptr);
        juce::Component::SafePointer<juce::Component> safeMenu(menu);
        chooseFirst(menu);
        EXPECT_TRUE(pumpUntil([&] { return !live->results.empty(); }, 2000));
        EXPECT_EQ(live->results, std::vector<int>({ 7 }));

        // A parent provider: the menu opens inside the component it gives.
        juce::Component host;
        window.addAndMakeVisible(host);
        host.setBounds(0, 70, 300, 130);
        live->box.m_parentProvider = [&host] { return &host; };
        menu = openMenu(*live);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getParentComponent(), &host);
        // Escape closes the menu without a choice. This is still reported, as 0, so the results
        // grow from one entry to two.
        menu->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_TRUE(pumpUntil([&] { return live->results.size() == 2u; }, 2000));
        EXPECT_EQ(live->results.back(), 0) << "dismissed";
        // The provider holds a reference to the local host, so it is cleared once this part is
        // done.
        live->box.m_parentProvider = nullptr;

        auto doomed = std::make_unique<Chooser>();
        window.addAndMakeVisible(doomed->box);
        doomed->box.setBounds(10, 40, 150, 24);
        menu = openMenu(*doomed);
        ASSERT_NE(menu, nullptr);
        safeMenu = menu;
        // Destroys the box and its callback target while the menu is still open.
        doomed.reset();
        // The menu may close along with its owner, in which case the SafePointer is null. If it is
        // still there, an item is picked to provoke the result that must not be delivered.
        if (safeMenu != nullptr)
            chooseFirst(safeMenu);
        EXPECT_TRUE(
            pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000));
        // Leaves time for a result that was posted late, while a failure would still fall inside
        // this test.
        pumpMessages(100);
        window.removeFromDesktop();
    });
}

struct Recorder : DualArrowBox::Listener
{
    std::vector<float> values;
    void dualArrowBoxValueChanged(DualArrowBox*, float const& value) override { values.push_back(value); }
};

TEST(DualArrowBox, StepsWithoutLimitsAndMutes)
{
    DualArrowBox box;
    box.setSize(100, 24);
    EXPECT_EQ(box.m_decrement.getBounds(), juce::Rectangle<int>(5, 6, 14, 14));
    EXPECT_EQ(box.m_increment.getBounds(), juce::Rectangle<int>(83, 6, 14, 14));

    Recorder first, second;
    // Both listeners must get the same values in the same order.
    box.m_listeners = { &first, &second };
    box.m_decrement.triggerClick();
    box.m_decrement.triggerClick();
    pumpMessages(30);
    // The value starts at 0 and the step at 1, so two clicks down report -1 and -2.
    EXPECT_EQ(first.values, std::vector<float>({ -1.0f, -2.0f })) << "never clamped";
    EXPECT_EQ(second.values, first.values);

    box.m_step = 0.5f;
    box.m_muted = true;
    box.m_increment.triggerClick();
    pumpMessages(30);
    // From -2 one step of 0.5 up gives -1.5. Muting stops the notice to the listeners, not the
    // change of the value.
    EXPECT_EQ(box.m_value, -1.5f);
    EXPECT_EQ(first.values.size(), 2u) << "muted";

    box.m_formatter = [](float v) { return juce::String(v, 1) + " st"; };
    box.m_background = juce::Colours::black;
    auto const image = testing_support::snapshotOf(box, "kormi/ui/dualarrowbox.png");
    // Looks only at x from 25 to 75. The left button ends at 19 and the right one starts at 83, so
    // only the text counts; its centre should be near 50, half the width.
    auto const ink =
        testing_support::boundsWhere(image, { 25, 2, 50, 20 }, [](juce::Colour c) { return c.getBrightness() > 0.5f; });
    EXPECT_NEAR(ink.getCentreX(), 50, 3) << "the text is centred";
}
} // namespace menu_box_test
} // namespace
