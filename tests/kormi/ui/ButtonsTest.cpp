/*
 * Paints buttons into in-memory images and judges them by their pixels. The mouse-over and pressed
 * states are passed straight to the paint call, so no window or real mouse is needed. Test colours
 * are picked so that a single channel or the brightness tells which part was drawn, and the
 * helpers then count matching pixels or find the box around them. Tooltips, names, cursors and
 * clicks are checked directly on the components.
 */
#include "kormi/ui/DualColorButton.h"
#include "kormi/ui/LinkButton.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace buttons_test
{
using kormi::ui::SVGButton;
using testing_support::boundsWhere;
using testing_support::countWhere;

// Through the concrete type: juce::Button keeps paintButton protected.
template <class B>
juce::Image paintButton(B& b, bool over, bool down, juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g(image);
    // The default opaque black gives bare areas a brightness of 0, so whatever passes lit() was
    // drawn by the button.
    g.fillAll(background);
    b.paintButton(g, over, down);
    return image;
}

bool lit(juce::Colour c)
{
    return c.getBrightness() > 0.3f;
}

TEST(SVGButton, PressedIconIsOnePixelSmallerOnEachSide)
{
    EXPECT_EQ(SVGButton::iconArea({ 0, 0, 24, 24 }, false), juce::Rectangle<int>(0, 0, 24, 24));
    EXPECT_EQ(SVGButton::iconArea({ 0, 0, 24, 24 }, true), juce::Rectangle<int>(1, 1, 22, 22));
    // Taking one pixel from each side of a 1 by 1 area would give a width of -1; the size stops at
    // zero while the origin still moves to 1,1.
    EXPECT_EQ(SVGButton::iconArea({ 0, 0, 1, 1 }, true), juce::Rectangle<int>(1, 1, 0, 0));

    // A square icon drawn into a square button: its ink moves in on every side.
    kormi::ui::AddButton add("Add a track");
    add.setSize(48, 48);
    auto const normal = boundsWhere(paintButton(add, false, false), { 0, 0, 48, 48 }, lit);
    auto const pressed = boundsWhere(paintButton(add, false, true), { 0, 0, 48, 48 }, lit);
    // An empty box would make the comparisons below meaningless, so the test stops here if nothing
    // was drawn.
    ASSERT_FALSE(normal.isEmpty());
    EXPECT_TRUE(normal.contains(pressed));
    EXPECT_GT(pressed.getX(), normal.getX());
    EXPECT_GT(pressed.getY(), normal.getY());
    EXPECT_LT(pressed.getRight(), normal.getRight());
    EXPECT_LT(pressed.getBottom(), normal.getBottom());

    EXPECT_EQ(add.getName(), "Add");
    EXPECT_EQ(add.getTooltip(), "Add a track");
    kormi::ui::RemoveButton remove("Remove the track");
    EXPECT_EQ(remove.getName(), "Remove");
    EXPECT_NE(remove.m_pNormal, nullptr);
}

TEST(SVGButton, TintedNormallyWhiteUnderTheMouseNothingWithoutAnIcon)
{
    SVGButton red("Red", "tip", 43, juce::Colours::red);
    red.setSize(32, 32);
    // The two tests cannot both match a pixel: red needs green below 80 and white needs it above
    // 150. Blended edge pixels in between count as neither, which is why more than 20 solid ones
    // are asked for.
    auto const isRed = [](juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 80; };
    auto const isWhite = [](juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
    auto const normal = paintButton(red, false, false);
    EXPECT_GT(countWhere(normal, normal.getBounds(), isRed), 20);
    EXPECT_EQ(countWhere(normal, normal.getBounds(), isWhite), 0);
    auto const over = paintButton(red, true, false);
    EXPECT_GT(countWhere(over, over.getBounds(), isWhite), 20);
    EXPECT_EQ(countWhere(over, over.getBounds(), isRed), 0);

    SVGButton empty("Empty", "still a tip", 42, juce::Colours::red);
    empty.setSize(32, 32);
    EXPECT_EQ(empty.m_pNormal, nullptr);
    // Painted with both flags set, so neither the mouse-over nor the pressed path may rely on the
    // missing drawable.
    auto const nothing = paintButton(empty, true, true);
    EXPECT_EQ(countWhere(nothing, nothing.getBounds(), lit), 0);
    EXPECT_EQ(empty.getTooltip(), "still a tip");
    int clicks = 0;
    empty.onClick = [&] { ++clicks; };
    empty.triggerClick();
    // triggerClick() posts a message instead of calling onClick at once, so the loop has to run
    // before the click can be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(clicks, 1);
}

// Gives the four fills pure, distinct colours, makes the outline selectable and records the area
// handed to the content painter. It draws no content of its own, so the pixels show only the fills
// and the outline.
struct Halves : kormi::ui::DualColorButton
{
    bool outline;
    juce::Rectangle<int> content;
    explicit Halves(bool withOutline) : DualColorButton("halves"), outline(withOutline)
    {
        m_topOff = juce::Colour(0xFFFF0000);
        m_bottomOff = juce::Colour(0xFF0000FF);
        m_topOn = juce::Colour(0xFF00FF00);
        m_bottomOn = juce::Colour(0xFFFFFF00);
    }
    void paintContent(juce::Graphics&, juce::Rectangle<int> const& area, bool, bool) override { content = area; }
    bool hasOutline() const override { return outline; }
};

// Height 21: the bottom colour starts at t + 10, t being 1 with the outline, else 0.
TEST(DualColorButton, HalvesSplitAtHalfTheHeight)
{
    auto const isTop = [](juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; };
    auto const isBottom = [](juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50; };
    for (bool outline : { true, false })
    {
        Halves b(outline);
        b.setSize(60, 21);
        int const t = outline ? 1 : 0;
        auto const image = paintButton(b, false, false);
        EXPECT_TRUE(isTop(image.getPixelAt(30, t + 9))) << outline;
        EXPECT_TRUE(isBottom(image.getPixelAt(30, t + 10))) << outline;
        // Five pixels come off each side, 60 - 10 = 50 and 21 - 10 = 11, whether or not there is
        // an outline.
        EXPECT_EQ(b.content, juce::Rectangle<int>(5, 5, 50, 11)) << outline;
        if (outline)
        {
            // A 1 px outline centred on the edge: half of 0x0a over black, no fill.
            for (int y : { 0, 20 })
            {
                auto const edge = image.getPixelAt(30, y);
                EXPECT_GT(edge.getRed() + edge.getBlue(), 0) << y;
                // A half colour spilling onto the outline's row would put 255 in one of these
                // channels, far above the limit of 10.
                EXPECT_LE(std::max(edge.getRed(), edge.getBlue()), 0x0a) << y;
            }
        }
        else
        {
            EXPECT_TRUE(isTop(image.getPixelAt(30, 0))) << "fills reach the edges";
            EXPECT_TRUE(isBottom(image.getPixelAt(30, 20)));
        }
    }
    Halves on(true);
    on.setSize(60, 21);
    on.setToggleState(true, juce::dontSendNotification);
    auto const image = paintButton(on, false, true);
    EXPECT_EQ(image.getPixelAt(30, 5).getARGB(), 0xFF00FF00u);
    EXPECT_EQ(image.getPixelAt(30, 15).getARGB(), 0xFFFFFF00u);
    // The normal inset of 5 grows to 6 while pressed: 60 - 12 = 48 and 21 - 12 = 9.
    EXPECT_EQ(on.content, juce::Rectangle<int>(6, 6, 48, 9)) << "pressed: one pixel in";
}

TEST(LinkButton, DisabledIsPaleAndLongTextStaysInside)
{
    juce::Component parent;
    kormi::ui::LinkButton link("Download the user manual and the factory content of this instrument");
    parent.addAndMakeVisible(link);
    link.setBounds(0, 0, 120, 80);
    // White text on black makes the red channel of a pixel a direct reading of the text's opacity,
    // which brightest() uses below.
    link.setColour(juce::HyperlinkButton::textColourId, juce::Colours::white);
    EXPECT_EQ(link.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    auto const enabled = paintButton(link, false, false);
    auto const ink = boundsWhere(enabled, enabled.getBounds(), lit);
    // The 120 by 80 bounds less 2 px on each side leave 116 by 76.
    EXPECT_TRUE(juce::Rectangle<int>(2, 2, 116, 76).contains(ink)) << "wrapped inside the bounds less 2 px";
    EXPECT_GT(ink.getHeight(), 30) << "several lines, not squeezed onto one";

    auto brightest = [](juce::Image const& image) {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max(best, (int) image.getPixelAt(x, y).getRed());
        return best;
    };
    // Underline and glyphs overlap here and there; a plain font shows the alpha alone.
    link.m_font = juce::Font(13.0f);
    EXPECT_EQ(brightest(paintButton(link, false, false)), 255);
    // A component counts as enabled only while its parents are too, so this also checks that the
    // link follows its parent's state.
    parent.setEnabled(false);
    auto const disabled = paintButton(link, false, false);
    // 0.4 * 255 = 102; the margin of 3 absorbs rounding in the blend.
    EXPECT_NEAR(brightest(disabled), 102, 3) << "40 % of the colour's alpha";

    parent.setEnabled(true);
    // Pure blue has no red, so brightest() still measures the text alone, even over a filled
    // background.
    link.m_background = juce::Colours::blue;
    auto const over = paintButton(link, true, true);
    // The corner lies in the 2 px margin that the text keeps clear, so it shows the bare
    // background.
    EXPECT_EQ(over.getPixelAt(0, 0).getARGB(), 0xFF0000FFu) << "a background fills the button";
    EXPECT_LE(brightest(over), 111) << "darker under the mouse while pressed";
}
} // namespace buttons_test
} // namespace
