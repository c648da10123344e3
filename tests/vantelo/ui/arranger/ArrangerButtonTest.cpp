#include "vantelo/ui/arranger/ArrangerButton.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace arranger_button_test
{
using Button = vantelo::ui::ArrangerComponent::Button;
using Buttons = vantelo::ui::ArrangerComponent::Buttons;

/** The lamps the buttons ask for, in order: "on 301", "off 360", "neutral 5". */
struct LampRecorder : Button::Feedback
{
    void on(int f) override { calls.push_back("on " + std::to_string(f)); }
    void off(int f) override { calls.push_back("off " + std::to_string(f)); }
    void neutral(int f) override { calls.push_back("neutral " + std::to_string(f)); }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

struct ForceTextInside
{
    explicit ForceTextInside(bool on) : m_saved(Button::m_forceTextInside) { Button::m_forceTextInside = on; }
    ~ForceTextInside() { Button::m_forceTextInside = m_saved; }
    bool m_saved;
};

/** Paints the button into an image so its paint records its lamp and text box. */
juce::Image paintOf(Button& b)
{
    juce::Image image(juce::Image::ARGB, std::max(1, b.getWidth()), std::max(1, b.getHeight()), true);
    juce::Graphics g(image);
    b.paintEntireComponent(g, true);
    return image;
}

struct Clicks : Button::Listener
{
    void buttonClicked(juce::Button* inner, juce::ModifierKeys const& modifiers) override
    {
        seen.push_back(inner);
        mods.push_back(modifiers);
    }
    std::vector<juce::Button*> seen;
    std::vector<juce::ModifierKeys> mods;
};

// A tall button keeps its caption on the strip above a body 13 px shorter; below 38 px,
// or with the class-wide flag (which every registered button follows once laid out
// again), the caption goes inside.
TEST(ArrangerButtonTest, CaptionStripOrTextInsideByHeight)
{
    struct Case
    {
        int height;
        bool ownRequest;
        bool force;
        bool strip;
        int bodyHeight;
    };
    for (auto const c : { Case { 38, false, false, true, 25 }, Case { 37, false, false, false, 37 },
                          Case { 60, true, false, false, 60 }, Case { 60, false, true, false, 60 } })
    {
        ForceTextInside force(c.force);
        Button b;
        b.setText("PLAY", c.ownRequest);
        b.setSize(80, c.height);
        EXPECT_EQ(b.isStripVisible(), c.strip) << c.height;
        EXPECT_EQ(b.isTextInside(), !c.strip) << c.height;
        EXPECT_EQ(b.inner()->getHeight(), c.bodyHeight) << c.height;
        EXPECT_EQ(b.inner()->getY(), c.strip ? 13 : 0) << c.height;
    }

    ForceTextInside off(false);
    Button tall;
    Button other;
    for (auto* b : { &tall, &other })
        b->setSize(80, 60);
    ASSERT_TRUE(tall.isStripVisible());
    Button::m_forceTextInside = true;
    for (auto* b : Button::m_instances)
        b->resized();
    EXPECT_FALSE(tall.isStripVisible());
    EXPECT_FALSE(other.isStripVisible());
    EXPECT_TRUE(other.isTextInside());
}

TEST(ArrangerButtonTest, TwoWordCaptionsShortenToAnInitial)
{
    struct Case
    {
        char const* caption;
        char const* shown;
    };
    for (auto const c : { Case { "Right Hand", "R. Hand" }, Case { "Left Right Hand", "Left Right Hand" },
                          Case { "Right  Hand", "Right  Hand" }, Case { "RECORD", "RECORD" },
                          Case { "\xc3\x89t\xc3\xa9 Soir", "\xc3\x89. Soir" } })
        EXPECT_EQ(Button::shortCaption(juce::String::fromUTF8(c.caption)), juce::String::fromUTF8(c.shown))
            << c.caption;
}

// The lamp's height follows the body's; the text box sits below it.
TEST(ArrangerButtonTest, LampAndTextBoxFollowTheBody)
{
    ForceTextInside inside(true);
    struct Case
    {
        int height;
        bool toggleable;
        int lamp;
        float textTop; // below the reduced body's top
        float textBottom; // above its bottom
    };
    // A body 36 high is 30 once reduced by 3 on each side: lamp 27 / 5 = 5.
    for (auto const c :
         { Case { 36, true, 5, 10.0f, 7.0f }, Case { 36, false, 7, 12.0f, 9.0f }, Case { 60, true, 7, 12.0f, 9.0f } })
    {
        Button b;
        b.setText("SEMI BAR");
        b.inner()->setToggleable(c.toggleable);
        b.setSize(90, c.height);
        paintOf(b);
        EXPECT_EQ(b.m_lastLampHeight, c.lamp) << c.height;
        EXPECT_FLOAT_EQ(b.m_lastTextBox.getY(), 3.0f + c.textTop) << c.height;
        EXPECT_FLOAT_EQ(b.m_lastTextBox.getBottom(), static_cast<float>(c.height) - 3.0f - c.textBottom) << c.height;
        EXPECT_FLOAT_EQ(b.m_lastTextBox.getX(), 6.0f);
    }
}

// The functions' lamps follow the state; the melody mutes (359 to 362) are lit while off.
TEST(ArrangerButtonTest, ToggleStateDrivesTheControllersLamps)
{
    LampRecorder lamps;
    Button b;
    b.setFeedback(&lamps);
    b.func(360).func(301);
    b.setToggleState(true, true);
    EXPECT_EQ(lamps.take(), (std::vector<std::string> { "off 360", "on 301" }));
    EXPECT_TRUE(b.getToggleState());
    b.setToggleStateIfNeeded(true);
    EXPECT_TRUE(lamps.take().empty()) << "no change, nothing sent";
    b.setToggleStateIfNeeded(false);
    EXPECT_EQ(lamps.take(), (std::vector<std::string> { "on 360", "off 301" }));
    b.setToggleState(false, false);
    EXPECT_EQ(lamps.take(), (std::vector<std::string> { "neutral 360", "neutral 301" }));

    struct Case
    {
        int id;
        bool inverted;
    };
    for (auto const c : { Case { 358, false }, Case { 359, true }, Case { 362, true }, Case { 363, false } })
    {
        Button one;
        one.setFeedback(&lamps);
        one.func(c.id).func(c.id);
        one.setToggleState(true, true);
        auto const expected = std::string(c.inverted ? "off " : "on ") + std::to_string(c.id);
        EXPECT_EQ(lamps.take(), (std::vector<std::string> { expected, expected })) << c.id;
    }
}

// A click reports the inner button and the modifiers, and never changes the state.
TEST(ArrangerButtonTest, ClicksReachTheListenersOnce)
{
    Button b;
    b.setSize(80, 40);
    b.inner()->setToggleable(true);
    Clicks clicks;
    b.addListener(&clicks);
    b.addListener(&clicks);
    auto* inner = b.inner();
    inner->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !clicks.seen.empty(); }, 1000));
    testing_support::pumpMessages(20);
    ASSERT_EQ(clicks.seen.size(), 1u);
    EXPECT_EQ(clicks.seen[0], inner);
    EXPECT_FALSE(b.getToggleState());
}

// A row lays its buttons out in equal columns: 7 px gaps and margins, none above.
TEST(ArrangerButtonTest, RowOfEqualColumns)
{
    Buttons row;
    Button a, b, c;
    row.push(a).push(b).push(c);
    row.setSize(7 + 3 * 100 + 2 * 7 + 7, 57);
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(7, 0, 100, 50));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(114, 0, 100, 50));
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(221, 0, 100, 50));
    EXPECT_TRUE(c.isVisible());
}

/** A little square icon. */
struct IconPool : kormi::ui::IDrawablePool
{
    IconPool()
    {
        auto square = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
        square->setPath(p);
        square->setFill(juce::Colours::limegreen);
        m_icon = std::move(square);
    }
    juce::Drawable* getDrawable(void*) override { return m_icon.get(); }
    std::unique_ptr<juce::Drawable> m_icon;
};

// A sheet of the states a performer must tell apart at a glance.
TEST(ArrangerButtonTest, SnapshotOfTheButtonStates)
{
    ForceTextInside off(false);
    LampRecorder lamps;
    juce::Component sheet;
    sheet.setSize(6 * 110 + 10, 80);
    IconPool icons;
    std::vector<std::unique_ptr<Button>> buttons;
    for (int i = 0; i < 6; ++i)
    {
        auto b = std::make_unique<Button>();
        b->setFeedback(&lamps);
        b->inner()->setToggleable(i != 4);
        sheet.addAndMakeVisible(*b);
        b->setBounds(10 + i * 110, 10, 100, i == 3 ? 36 : 60);
        buttons.push_back(std::move(b));
    }
    buttons[0]->setText("OFF");
    buttons[1]->setText("LIT");
    buttons[1]->setToggleState(true, true);
    buttons[2]->setText("PRESSED");
    buttons[3]->setText("INSIDE");
    buttons[4]->setText("ICON");
    buttons[4]->m_pDrawablePool = &icons;
    buttons[5]->setText("RECORD");
    buttons[5]->m_lampColour = juce::Colour(0xFFC20A0A);
    buttons[5]->setToggleState(true, true);

    juce::Image image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xFF26374E));
        sheet.paintEntireComponent(g, true);
        // The pressed look: painted as the inner button paints it with the left button held.
        g.reduceClipRegion(buttons[2]->inner()->getBounds() + buttons[2]->getPosition());
        g.fillAll(juce::Colour(0xFF26374E));
        g.setOrigin(buttons[2]->getPosition() + buttons[2]->inner()->getPosition());
        juce::Rectangle<float> area(0, 0, (float) buttons[2]->inner()->getWidth(),
                                    (float) buttons[2]->inner()->getHeight());
        buttons[2]->paintButton(g, area, false, true);
    }
    testing_support::saveSnapshot(image, "vantelo/ui/arranger/arranger_buttons.png");

    // Lamp centres: the middle of the lamp's top strip of each body.
    auto const lampAt = [&](Button const& b) {
        auto const body = b.getBounds().withTrimmedTop(b.isStripVisible() ? 13 : 0);
        return image.getPixelAt(body.getCentreX(), body.getY() + 3 + 5);
    };
    EXPECT_EQ(lampAt(*buttons[0]), juce::Colour(0xFF787882));
    EXPECT_EQ(lampAt(*buttons[1]), kormi::ui::Constants::Color::SELECTION_MENU);
    EXPECT_EQ(lampAt(*buttons[5]), juce::Colour(0xFFC20A0A));
    // The icon in the middle of the body, no caption there.
    auto const icon = buttons[4]->getBounds().withTrimmedTop(13);
    EXPECT_EQ(image.getPixelAt(icon.getCentreX(), icon.getCentreY()), juce::Colours::limegreen);
    // Captions: white ink on the strip of a tall button and inside the short one.
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.85f; };
    EXPECT_GT(testing_support::countWhere(image, buttons[0]->getBounds().withHeight(13), white), 10);
    auto const inside = buttons[3]->getBounds().reduced(10, 8).withTrimmedTop(8);
    EXPECT_GT(testing_support::countWhere(image, inside, white), 10);
    // The frame colour at the body's edge.
    EXPECT_EQ(image.getPixelAt(buttons[0]->getX() + 1, buttons[0]->getBounds().getCentreY()), juce::Colour(0xFF0B1C30));
}
} // namespace arranger_button_test
} // namespace
