#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace uidef_test
{
namespace C = kormi::ui::Constants::Color;
using kormi::ui::DefaultLookAndFeel;

struct NamedColour
{
    char const* name;
    juce::Colour const& colour;
    juce::uint32 argb;
};

TEST(Palette, EveryNamedColour)
{
    NamedColour const table[] = {
        { "LOGGER_TIME", C::LOGGER_TIME, 0xFF78DCE8 },
        { "BACKGROUND_WINDOW", C::BACKGROUND_WINDOW, 0xFF2F4454 },
        { "BACKGROUND_TAB", C::BACKGROUND_TAB, 0xFF1F3044 },
        { "BACKGROUND_TEXT_EDITOR", C::BACKGROUND_TEXT_EDITOR, 0xFF1F3044 },
        { "BACKGROUND_COMBO", C::BACKGROUND_COMBO, 0xFF1F3044 },
        { "BACKGROUND_TREE_VIEW", C::BACKGROUND_TREE_VIEW, 0xFF1F3044 },
        { "BACKGROUND_SLIDER", C::BACKGROUND_SLIDER, 0xFF1F3044 },
        { "BACKGROUND_MENU", C::BACKGROUND_MENU, 0xFF1F3044 },
        { "BACKGROUND_TABLE", C::BACKGROUND_TABLE, 0xFF1F3044 },
        { "BACKGROUND_TRACK", C::BACKGROUND_TRACK, 0xFF646C79 },
        { "BACKGROUND_MIXER", C::BACKGROUND_MIXER, 0xFF303A41 },
        { "TAB_HEADER", C::TAB_HEADER, 0xFF2D5885 },
        { "TAB_INDICATOR", C::TAB_INDICATOR, 0xFFFB9039 },
        { "TAB_LABEL_ENABLED", C::TAB_LABEL_ENABLED, 0xFFFAFAFA },
        { "TAB_LABEL_DISABLED", C::TAB_LABEL_DISABLED, 0xFFCACACA },
        { "PAGE_NAV_ENABLED", C::PAGE_NAV_ENABLED, 0xFF9CB0C3 },
        { "PAGE_NAV_DISABLED", C::PAGE_NAV_DISABLED, 0xFF787878 },
        { "KNOB_ARC", C::KNOB_ARC, 0xFF5B90C7 },
        { "KNOB_LINE_DISABLED", C::KNOB_LINE_DISABLED, 0xFF8C8C8C },
        { "SELECTION_MENU", C::SELECTION_MENU, 0xFFFB9039 },
        { "STD_OUTLINE", C::STD_OUTLINE, 0xFFD1E8E2 },
        { "MIDI_EDITOR_HEADER_SECTION", C::MIDI_EDITOR_HEADER_SECTION, 0xFFCF6766 },
        { "MIDI_EDITOR_HEADER_SECTION_ECHO", C::MIDI_EDITOR_HEADER_SECTION_ECHO, 0x96CF6766 },
        { "MIDI_EDITOR_HEADER_MEASURE", C::MIDI_EDITOR_HEADER_MEASURE, 0xFFD1E8E2 },
        { "MIDI_EDITOR_WHITE_NOTES", C::MIDI_EDITOR_WHITE_NOTES, 0xFF116466 },
        { "MIDI_EDITOR_BLACK_NOTES", C::MIDI_EDITOR_BLACK_NOTES, 0xFF254E58 },
        { "MIDI_EDITOR_CONTROL_CELL_ODD", C::MIDI_EDITOR_CONTROL_CELL_ODD, 0xFF2F4A47 },
        { "MIDI_EDITOR_CONTROL_CELL_EVEN", C::MIDI_EDITOR_CONTROL_CELL_EVEN, 0xFF3A5C58 },
        { "MIDI_EDITOR_NOTE_EVENT", C::MIDI_EDITOR_NOTE_EVENT, 0xFFADFF2F },
        { "MIDI_EDITOR_CONTROL_EVENT", C::MIDI_EDITOR_CONTROL_EVENT, 0xFF6C6CFF },
        { "MIDI_EDITOR_META_EVENT", C::MIDI_EDITOR_META_EVENT, 0xFF7DACF6 },
        { "MIDI_EDITOR_LINE_MAIN", C::MIDI_EDITOR_LINE_MAIN, 0xFFFFFFFF },
        { "MIDI_EDITOR_LINE_SEC", C::MIDI_EDITOR_LINE_SEC, 0xFFE3C4A0 },
        { "TRACK_HEADER", C::TRACK_HEADER, 0xFF273E58 },
        { "TRACK_BACKGROUND", C::TRACK_BACKGROUND, 0xFF444E55 },
        { "TRACK_CONTROL", C::TRACK_CONTROL, 0xFF303A41 },
        { "TRACK_TAB", C::TRACK_TAB, 0xFF38444B },
    };
    EXPECT_EQ(std::size(table), 37u);
    for (auto const& entry : table)
        EXPECT_EQ(entry.colour.getARGB(), entry.argb) << entry.name;
    EXPECT_EQ(C::MIDI_EDITOR_NOTE_EVENT, juce::Colours::greenyellow);
}

// Ids as JUCE 7 numbers them, so a wrong enum would show.
TEST(DefaultLookAndFeelColours, TwentyFourIds)
{
    auto const defaultText = juce::LookAndFeel::getDefaultLookAndFeel().findColour(0x1000201).getARGB();
    DefaultLookAndFeel lnf;
    EXPECT_EQ(DefaultLookAndFeel::instance(), &lnf);

    struct Expected
    {
        int id;
        juce::uint32 argb;
    };
    Expected const table[] = {
        { 0x1005700, 0xFF2F4454 }, { 0x1000200, 0xFF1F3044 }, { 0x100E401, 0xFF1F3044 }, { 0x1008300, 0xFF1F3044 },
        { 0x1000B00, 0xFF1F3044 }, { 0x1000500, 0xFF1F3044 }, { 0x1001200, 0xFF1F3044 }, { 0x1000700, 0xFF1F3044 },
        { 0x1000900, 0xFFFB9039 }, { 0x1000503, 0xFFFB9039 }, { 0x1000540, 0xFFFB9039 }, { 0x1000100, 0xFF1F3044 },
        { 0x1002800, 0xFF1F3044 }, { 0x1003810, 0xFF2D5885 }, { 0x1001F00, 0xFF2A82DA }, { 0x1003800, defaultText },
        { 0x1001B00, 0xFFD1E8E2 }, { 0x1001C00, 0xFF2D5885 }, { 0x1001C10, 0xFFD1E8E2 }, { 0x1005400, 0xFFD1E8E2 },
        { 0x1001310, 0xFFADFF2F }, { 0x1001800, 0xFF1F3044 }, { 0x1001900, 0xFF293A4E }, { 0x1001A00, 0xFF528ADF },
    };
    for (auto const& entry : table)
    {
        EXPECT_TRUE(lnf.isColourSpecified(entry.id)) << std::hex << entry.id;
        EXPECT_EQ(lnf.findColour(entry.id).getARGB(), entry.argb) << std::hex << entry.id;
    }
    // Ids it leaves alone keep V4's dark scheme.
    juce::LookAndFeel_V4 v4;
    EXPECT_EQ(lnf.findColour(juce::Label::textColourId), v4.findColour(juce::Label::textColourId));
    EXPECT_EQ(lnf.m_tooltipPlacement, DefaultLookAndFeel::TOOLTIP_BY_QUARTER);
}

TEST(DefaultLookAndFeelColours, RegistrationEndsWithTheObject)
{
    {
        DefaultLookAndFeel lnf;
        EXPECT_EQ(DefaultLookAndFeel::instance(), &lnf);
    }
    EXPECT_EQ(DefaultLookAndFeel::instance(), nullptr);
}

struct Placement
{
    char const* what;
    juce::Point<int> size, pointer;
    juce::Rectangle<int> area;
    int placement;
    juce::Rectangle<int> expected;
};

TEST(TooltipPlacement, Table)
{
    juce::Rectangle<int> const screen { 0, 0, 1920, 1080 };
    Placement const table[] = {
        { "upper-left quarter: right of and below the pointer",
          { 200, 40 },
          { 100, 100 },
          screen,
          36,
          { 124, 106, 200, 40 } },
        { "lower-right quarter: left of and above the pointer",
          { 200, 40 },
          { 1800, 1000 },
          screen,
          36,
          { 1588, 954, 200, 40 } },
        { "above-left, kept inside from (-112, 54)", { 200, 40 }, { 100, 100 }, screen, 1, { 0, 54, 200, 40 } },
        { "above-left with room", { 200, 40 }, { 900, 500 }, screen, 1, { 688, 454, 200, 40 } },
        { "pointer on the centre: right and below", { 200, 40 }, { 960, 540 }, screen, 36, { 984, 546, 200, 40 } },
        { "one past the centre: left and above", { 200, 40 }, { 961, 541 }, screen, 36, { 749, 495, 200, 40 } },
        { "wider than the area: its width, its left edge",
          { 300, 40 },
          { 100, 100 },
          { 50, 0, 200, 1080 },
          36,
          { 50, 106, 200, 40 } },
        { "taller than the area: its height, its top",
          { 100, 90 },
          { 10, 30 },
          { 0, 20, 500, 60 },
          36,
          { 34, 20, 100, 60 } },
        { "second screen: centre of that area",
          { 200, 40 },
          { 2000, 100 },
          { 1920, 0, 1280, 1024 },
          36,
          { 2024, 106, 200, 40 } },
        { "near the lower-right corner, kept inside",
          { 200, 40 },
          { 1919, 1079 },
          screen,
          36,
          { 1707, 1033, 200, 40 } },
    };
    for (auto const& c : table)
        EXPECT_EQ(DefaultLookAndFeel::placeTooltip(c.size, c.pointer, c.area, c.placement), c.expected) << c.what;
}

// The tip is the text as V4 lays it out, plus 14 by 6; placed as the table says.
TEST(TooltipPlacement, BoundsAreTheMeasuredTextPlusMargin)
{
    DefaultLookAndFeel lnf;
    juce::Rectangle<int> const screen { 0, 0, 1920, 1080 };
    juce::String const longTip =
        juce::String::repeatedString("Loads the style and keeps the current tempo and transposition. ", 3);
    for (auto const& tip : { juce::String("Save"), longTip })
    {
        juce::AttributedString text;
        text.setJustification(juce::Justification::centred);
        text.append(tip, juce::Font(13.0f, juce::Font::bold), juce::Colours::black);
        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths(text, 400.0f);
        auto const w = static_cast<int>(layout.getWidth() + 14.0f), h = static_cast<int>(layout.getHeight() + 6.0f);

        EXPECT_EQ(lnf.getTooltipBounds(tip, { 100, 100 }, screen), juce::Rectangle<int>(124, 106, w, h)) << tip;
        lnf.m_tooltipPlacement = DefaultLookAndFeel::TOOLTIP_ABOVE_LEFT;
        EXPECT_EQ(lnf.getTooltipBounds(tip, { 1000, 500 }, screen),
                  juce::Rectangle<int>(1000 - w - 12, 500 - h - 6, w, h))
            << tip;
        lnf.m_tooltipPlacement = DefaultLookAndFeel::TOOLTIP_BY_QUARTER;
    }
    auto const longBounds = lnf.getTooltipBounds(longTip, { 0, 0 }, screen);
    EXPECT_LE(longBounds.getWidth(), 400 + 14) << "long tips wrap at 400";
    EXPECT_GT(longBounds.getHeight(), lnf.getTooltipBounds("Save", { 0, 0 }, screen).getHeight());
}

// A tip drawn in its own bounds: pale ground, dark-blue text, none of it cut off.
TEST(TooltipPlacement, DrawnTipFitsItsBounds)
{
    DefaultLookAndFeel lnf;
    juce::String const tip = "Recall the style memory";
    auto const bounds = lnf.getTooltipBounds(tip, { 0, 0 }, { 0, 0, 1920, 1080 });
    juce::Image image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g(image);
        lnf.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
    }
    testing_support::saveSnapshot(image, "kormi/ui/tooltip.png");

    auto const ground = juce::Colour(0xFFD1E8E2);
    EXPECT_EQ(image.getPixelAt(bounds.getWidth() / 2, 1).getARGB(), ground.getARGB());
    auto const ink = testing_support::boundsWhere(
        image, image.getBounds().reduced(2), [&](juce::Colour c) { return testing_support::isInk(c, ground, 80); });
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.getX(), 2);
    EXPECT_LT(ink.getRight(), bounds.getWidth() - 2);
    EXPECT_GT(ink.getY(), 1);
    EXPECT_LT(ink.getBottom(), bounds.getHeight() - 1);
    // The darkest ink is the text colour.
    auto const darkest = testing_support::countWhere(image, ink, [](juce::Colour c) {
        return std::abs(c.getBlue() - 0x85) < 24 && std::abs(c.getRed() - 0x2D) < 24;
    });
    EXPECT_GT(darkest, 20);
}

// A subclass counts as a slider; one inside a group stays as it was.
TEST(ScrollWheel, OnlyDirectChildSlidersStop)
{
    struct OwnSlider : juce::Slider
    {};
    juce::Component panel;
    juce::Slider direct;
    OwnSlider derived;
    juce::GroupComponent group;
    juce::Slider nested;
    juce::Label label;
    panel.addChildComponent(direct);
    panel.addChildComponent(derived);
    panel.addChildComponent(group);
    panel.addChildComponent(label);
    group.addChildComponent(nested);

    kormi::ui::disableScrollWheelInChildrenSliders(panel);

    EXPECT_FALSE(direct.isScrollWheelEnabled());
    EXPECT_FALSE(derived.isScrollWheelEnabled());
    EXPECT_TRUE(nested.isScrollWheelEnabled());
}
kormi::ui::FocusedCaret* caretOf(juce::Component& c)
{
    if (auto* caret = dynamic_cast<kormi::ui::FocusedCaret*>(&c))
        return caret;
    for (auto* child : c.getChildren())
        if (auto* caret = caretOf(*child))
            return caret;
    return nullptr;
}

// A text editor's caret blinks only while the editor has the keys: two editors in one
// window, the keys moving from one to the other and away.
TEST(FocusedCaret, BlinksOnlyInTheEditorThatHasTheKeys)
{
    testing_support::withDesktopWindows([] {
        DefaultLookAndFeel look;
        juce::Component window;
        juce::TextEditor first, second;
        for (auto* e : { &first, &second })
        {
            e->setText("text");
            window.addAndMakeVisible(*e);
        }
        window.setLookAndFeel(&look); // the editors make their carets again from it
        first.setBounds(0, 0, 100, 24);
        second.setBounds(0, 30, 100, 24);
        window.setBounds(0, 0, 120, 60);
        window.addToDesktop(0);
        window.setVisible(true);
        auto* firstCaret = caretOf(first);
        auto* secondCaret = caretOf(second);
        ASSERT_NE(firstCaret, nullptr);
        ASSERT_NE(secondCaret, nullptr);
        EXPECT_FALSE(firstCaret->blinking());
        EXPECT_FALSE(secondCaret->blinking());

        for (auto* e : { &first, &second })
        {
            ASSERT_TRUE(testing_support::pumpUntil(
                [&] {
                    e->grabKeyboardFocus();
                    return e->hasKeyboardFocus(false);
                },
                2000));
            EXPECT_EQ(firstCaret->blinking(), e == &first);
            EXPECT_EQ(secondCaret->blinking(), e == &second);
            EXPECT_EQ(caretOf(*e)->isVisible(), true) << "shown at once where the keys went";
        }
        second.giveAwayKeyboardFocus();
        EXPECT_FALSE(secondCaret->blinking());
        EXPECT_FALSE(secondCaret->isVisible());
        window.removeFromDesktop();
        window.setLookAndFeel(nullptr);
    });
}
} // namespace uidef_test
} // namespace
