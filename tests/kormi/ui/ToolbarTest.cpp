/*
 * Builds a Toolbar, gives it a size and checks the child bounds, the painted pixels and the clicks
 * that result. Exact coordinates follow from a height of 36, because buttons are as wide as the
 * bar is high and items are placed one after another from x 0. Colours are read from images: a
 * snapshot of the whole bar, or a button painted straight into a black image. Clicks travel
 * through the message loop, so the tests run it briefly before they look at the outcome. The last
 * test hands over a control group and follows it from being added to being deleted by the toolbar.
 */
#include "kormi/ui/Toolbar.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace toolbar_test
{
using kormi::ui::Toolbar;

struct Counter : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked(juce::Button*) override { ++clicks; }
};

// Items [icon, separator, icon, Combo 150] in a toolbar 36 high: buttons 36 x 36 at
// x 0 and 52, the separator line at x 44 from y 8 to y 26, the Combo at x 88.
TEST(Toolbar, LayoutOfButtonsSeparatorAndCombo)
{
    // Declared before the toolbar, so it is destroyed after the buttons that hold it as their
    // listener.
    Counter counter;
    Toolbar bar;
    auto* play = bar.addSVGButton(&counter, "Play", "Play the song", 20, 3);
    // A null component makes a separator, and the width passed with it does not count: the next
    // button starts at 36 + 16 = 52, not past 999.
    bar.add(nullptr, 999, 0);
    auto* stop = bar.addSVGButton(&counter, "Stop", "Stop", 21, 5);
    auto* combo = new Toolbar::Combo("Key", 40, 100, nullptr);
    bar.add(combo, 150, 0);
    auto* editor = new juce::TextEditor();
    bar.add(editor, 60, 0);
    bar.setSize(400, 36);

    ASSERT_NE(play, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(play->getBounds(), juce::Rectangle<int>(0, 0, 36, 36));
    EXPECT_EQ(stop->getBounds(), juce::Rectangle<int>(52, 0, 36, 36));
    EXPECT_EQ(combo->getBounds(), juce::Rectangle<int>(88, 0, 150, 36));
    // x is the Combo's end, 88 + 150 = 238, and y centres the field: (36 - 26) / 2 = 5.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(238, 5, 60, 26)) << "a text editor is 26 high";
    EXPECT_EQ(play->m_inset, 3);
    EXPECT_EQ(stop->m_inset, 5);
    EXPECT_FALSE(play->getWantsKeyboardFocus());
    EXPECT_EQ(play->getTooltip(), "Play the song");

    // On the tab strip's colour, as the toolbar shows at the end of its tabs.
    auto const image =
        testing_support::snapshotOn(bar, kormi::ui::Constants::Color::TAB_HEADER, "kormi/ui/toolbar.png");
    // The search covers just the 16 px gap between the two buttons, so bright icon pixels cannot
    // widen the result.
    auto const line =
        testing_support::boundsWhere(image, { 36, 0, 16, 36 }, [](juce::Colour c) { return c.getGreen() > 200; });
    EXPECT_EQ(line, juce::Rectangle<int>(44, 8, 1, 18));
    EXPECT_GT(
        testing_support::countWhere(image, play->getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.9f; }),
        30)
        << "a white icon";

    // triggerClick posts a message instead of calling the listener, so the count is still 0 until
    // the loop has run.
    stop->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(counter.clicks, 1);

    // Combo: caption (7, 7, 40, 22), box at 7 + 42.
    EXPECT_EQ(combo->m_label.getBounds(), juce::Rectangle<int>(7, 7, 40, 22));
    // The box starts 2 px after the caption, 7 + 40 + 2 = 49, and 7 px above and below leave 36 -
    // 14 = 22 of height.
    EXPECT_EQ(combo->m_combo.getBounds(), juce::Rectangle<int>(49, 7, 100, 22));
    EXPECT_EQ(combo->m_combo.getName(), "Key");
    EXPECT_EQ(combo->m_combo.findColour(juce::ComboBox::backgroundColourId), juce::Colours::white);

    // No icon: no button, nothing added.
    auto const children = bar.getNumChildComponents();
    EXPECT_EQ(bar.addSVGButton(&counter, "None", {}, 42, 3), nullptr);
    EXPECT_EQ(bar.getNumChildComponents(), children);

    // A captioned slider lays out like the Combo.
    Toolbar::Slider tempo("Tempo", 50, 110);
    tempo.setSize(180, 36);
    EXPECT_EQ(tempo.m_label.getBounds(), juce::Rectangle<int>(7, 7, 50, 22));
    EXPECT_EQ(tempo.m_slider.getBounds(), juce::Rectangle<int>(59, 7, 110, 22));
    EXPECT_EQ(tempo.m_slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(tempo.m_slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);

    // Narrower than the items: the last ones are cut, not squeezed.
    bar.setSize(100, 36);
    EXPECT_EQ(combo->getBounds(), juce::Rectangle<int>(88, 0, 150, 36));
}

TEST(Toolbar, IconButtonUnderlineAndPressedIcon)
{
    // The inset comes off both sides, 36 - 2 * 3 = 30. A pressed button adds 1 px to the inset,
    // which gives 36 - 2 * 4 = 28.
    EXPECT_EQ(Toolbar::SVGButton::iconArea(36, 36, 3, false), juce::Rectangle<int>(3, 3, 30, 30));
    EXPECT_EQ(Toolbar::SVGButton::iconArea(36, 36, 3, true), juce::Rectangle<int>(4, 4, 28, 28));

    Toolbar bar;
    auto* b = bar.addSVGButton(nullptr, "Loop", {}, 43, 3);
    ASSERT_NE(b, nullptr);
    bar.setSize(36, 36);
    // Hover and press are passed in as arguments, so no mouse is needed, but the toggle state is
    // read from the button and must be set before the call. The black background makes unpainted
    // pixels testable.
    auto const render = [&](bool over, bool down) {
        juce::Image image(juce::Image::ARGB, 36, 36, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        b->paintButton(g, over, down);
        return image;
    };
    b->setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(render(false, false).getPixelAt(18, 35), juce::Colours::yellowgreen) << "toggled on";
    auto const pressedOver = render(true, true);
    EXPECT_EQ(pressedOver.getPixelAt(18, 34).getARGB(), 0xffd1e8e2u) << "over wins over toggled";
    EXPECT_EQ(pressedOver.getPixelAt(1, 35).getARGB(), 0xFF000000u) << "the bar starts at x 2";
    b->setToggleState(false, juce::dontSendNotification);
    EXPECT_EQ(render(false, false).getPixelAt(18, 35).getARGB(), 0xFF000000u);

    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.5f; };
    // The area stops at y 33, which keeps the underline rows at the bottom out of the icon's
    // bounds.
    auto const normal = testing_support::boundsWhere(render(false, false), { 0, 0, 36, 33 }, white);
    auto const pressed = testing_support::boundsWhere(render(false, true), { 0, 0, 36, 33 }, white);
    EXPECT_TRUE(normal.contains(pressed));
    EXPECT_LT(pressed.getWidth(), normal.getWidth());
}

// A group that is also the listener of its own button. The toolbar calls addToToolbar first, which
// sets play, and then updateToolbarComponents, which dereferences it; the other order would use a
// null pointer.
struct TransportGroup : Toolbar::Group
{
    bool playing = false;
    juce::Button* play = nullptr;
    int updates = 0;
    bool* deleted;
    explicit TransportGroup(bool* d) : deleted(d) {}
    ~TransportGroup() override { *deleted = true; }
    void addToToolbar(Toolbar& toolbar) override { play = toolbar.addSVGButton(this, "Play", {}, 20, 3); }
    void updateToolbarComponents() override
    {
        ++updates;
        // No notification here: a notifying change would count as a click and run buttonClicked
        // again, flipping playing back.
        play->setToggleState(playing, juce::dontSendNotification);
    }
    void buttonClicked(juce::Button*) override
    {
        playing = !playing;
        updateToolbarComponents();
    }
};

TEST(Toolbar, GroupsAddTheirControlsAndDieWithTheToolbar)
{
    // The flag lives outside the inner scope because the group's destructor writes to it when the
    // toolbar goes.
    bool deleted = false;
    {
        Toolbar bar;
        auto* group = new TransportGroup(&deleted);
        bar.add(group);
        EXPECT_EQ(group->m_pToolbar, &bar);
        EXPECT_EQ(group->updates, 1);
        ASSERT_NE(group->play, nullptr);
        group->play->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(group->play->getToggleState());
    }
    EXPECT_TRUE(deleted);
}
} // namespace toolbar_test
} // namespace
