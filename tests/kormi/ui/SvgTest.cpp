/*
 * Checks the built-in icon set: each slot's SVG is fetched by number, turned into a drawable,
 * painted on white and judged by counting pixels of a given colour. SVG::get() hands out a shared
 * element that is parsed once, so callers must not delete it, and returns null for the one empty
 * slot and for numbers out of range. Tinting is done on the drawable, which is made afresh for
 * each painting, so the shared element keeps its colours.
 */
#include "kormi/ui/svg.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
namespace svg_test
{
using kormi::ui::SVG;

// A slot inside the valid range that holds no icon; each loop over the set has to treat it apart.
constexpr int EMPTY = 42;
constexpr int ICON_SIZE = 48;

// The logo (0) and the two-tone icons (4 and 32) have parts that a tint of black must leave alone,
// so the rule for plain icons does not apply to them.
bool hasOwnColours(int icon)
{
    return icon == 0 || icon == 4 || icon == 32;
}

bool isBlackish(juce::Colour c)
{
    return c.getRed() < 60 && c.getGreen() < 60 && c.getBlue() < 60;
}

// Accepts channels from 83 to 121 around 0x66 = 102, which cannot overlap the blackish range below
// 60.
bool isGrey(juce::Colour c)
{
    return std::abs(c.getRed() - 0x66) < 20 && std::abs(c.getGreen() - 0x66) < 20 && std::abs(c.getBlue() - 0x66) < 20;
}

// Red ink blended with the white ground gains green and blue: at coverage c they are 255 x (1 -
// c). The limit of 120 thus counts pixels that are a little over half covered or more.
bool isRed(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 120;
}

/** The icon drawn fitted into a square on white, tinted from black to tint unless tint is black. */
juce::Image render(int icon, juce::Colour tint, int size = ICON_SIZE)
{
    juce::Image image(juce::Image::ARGB, size, size, false);
    juce::Graphics g(image);
    // The image is created without being cleared, so the white fill is what gives it defined
    // content.
    g.fillAll(juce::Colours::white);
    // The element is dereferenced unchecked, so the icon must be a filled slot; callers leave out
    // the empty one. If no drawable can be made, the image stays white and the ink counts fail.
    if (auto drawable = juce::Drawable::createFromSVG(*SVG::get(icon)))
    {
        if (tint != juce::Colours::black)
            drawable->replaceColour(juce::Colours::black, tint);
        drawable->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

TEST(IconSet, SlotsAndSharing)
{
    EXPECT_EQ(SVG::get(EMPTY), nullptr);
    for (int i = 0; i < SVG::COUNT; ++i)
    {
        if (i == EMPTY)
            continue;
        auto* element = SVG::get(i);
        ASSERT_NE(element, nullptr) << "icon " << i;
        EXPECT_TRUE(element->hasTagName("svg")) << "icon " << i;
        // The same pointer twice shows that the element is kept and not parsed again.
        EXPECT_EQ(SVG::get(i), element) << "parsed once: icon " << i;
        auto drawable = juce::Drawable::createFromSVG(*element);
        ASSERT_NE(drawable, nullptr) << "icon " << i;
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty()) << "icon " << i;
    }
    // Slots 62 and 65 hold the same drawing as two separate elements. The false makes the order of
    // attributes count as well, and slot 61 shows that the comparison can tell icons apart.
    ASSERT_NE(SVG::get(62), SVG::get(65));
    EXPECT_TRUE(SVG::get(62)->isEquivalentTo(SVG::get(65), false));
    EXPECT_FALSE(SVG::get(62)->isEquivalentTo(SVG::get(61), false));
    EXPECT_EQ(SVG::get(-1), nullptr);
    EXPECT_EQ(SVG::get(SVG::COUNT), nullptr);
}

// A tint by black replacement reaches the whole of every plain icon; the two-tone icons
// keep their grey, and the logo is drawn in its own colours.
TEST(IconSet, TintReplacesAllBlack)
{
    for (int i = 0; i < SVG::COUNT; ++i)
    {
        if (i == EMPTY)
            continue;
        auto const plain = render(i, juce::Colours::black);
        auto const tinted = render(i, juce::Colours::red);
        auto const area = plain.getBounds();
        if (!hasOwnColours(i))
        {
            EXPECT_GT(testing_support::countWhere(plain, area, isBlackish), 20) << "black ink: icon " << i;
            // replaceColour() swaps exact matches only, so a shape in a nearly black shade would
            // stay behind and be counted here.
            EXPECT_EQ(testing_support::countWhere(tinted, area, isBlackish), 0) << "black left after tint: icon " << i;
            EXPECT_GT(testing_support::countWhere(tinted, area, isRed), 20) << "tinted ink: icon " << i;
        }
    }
    for (int i : { 4, 32 })
    {
        auto const tinted = render(i, juce::Colours::red);
        EXPECT_GT(testing_support::countWhere(tinted, tinted.getBounds(), isGrey), 10) << "grey part: icon " << i;
        EXPECT_GT(testing_support::countWhere(tinted, tinted.getBounds(), isRed), 10) << "tinted part: icon " << i;
    }
    auto const logo = render(0, juce::Colours::red);
    // Matches a yellowish green; the low limit on blue keeps the white ground out, which has full
    // red and green too.
    auto const greenYellow = [](juce::Colour c) {
        return std::abs(c.getRed() - 0xAD) < 30 && c.getGreen() > 220 && c.getBlue() < 90;
    };
    EXPECT_GT(testing_support::countWhere(logo, logo.getBounds(), greenYellow), 20);
    EXPECT_EQ(testing_support::countWhere(logo, logo.getBounds(), isRed), 0);
}

// The sheet a person checks by eye: every icon with its number, ink in every cell.
TEST(IconSet, Sheet)
{
    constexpr int columns = 10, cell = 64, label = 14;
    // Rounds up so that a part-filled last row gets its place: 66 icons would need (66 + 9) / 10 =
    // 7 rows.
    constexpr int rows = (SVG::COUNT + columns - 1) / columns;
    juce::Image sheet(juce::Image::ARGB, columns * cell, rows * cell, false);
    {
        // The block ends the Graphics before the image is saved and its pixels are read.
        juce::Graphics g(sheet);
        g.fillAll(juce::Colours::white);
        g.setFont(12.0f);
        for (int i = 0; i < SVG::COUNT; ++i)
        {
            // Cells fill row by row: icon 42 is in column 2, row 4, so its box starts at (128,
            // 256).
            juce::Rectangle<int> const box { (i % columns) * cell, (i / columns) * cell, cell, cell };
            g.setColour(juce::Colours::lightgrey);
            g.drawRect(box);
            g.setColour(juce::Colours::grey);
            g.drawText(juce::String(i), box.withTrimmedTop(cell - label), juce::Justification::centred);
            if (auto* element = SVG::get(i))
                if (auto drawable = juce::Drawable::createFromSVG(*element))
                    drawable->drawWithin(g, box.withTrimmedBottom(label).reduced(6).toFloat(),
                                         juce::RectanglePlacement::centred, 1.0f);
        }
    }
    testing_support::saveSnapshot(sheet, "kormi/ui/icons.png");

    for (int i = 0; i < SVG::COUNT; ++i)
    {
        // The same rectangle the icon was drawn into: 64 x 64 less the 14 pixel label and 6 on
        // each side gives 52 x 38. The number and the cell's frame lie outside, so an empty slot
        // must count no ink at all.
        juce::Rectangle<int> const icon =
            juce::Rectangle<int> { (i % columns) * cell, (i / columns) * cell, cell, cell }
                .withTrimmedBottom(label)
                .reduced(6);
        auto const ink = testing_support::countWhere(
            sheet, icon, [](juce::Colour c) { return testing_support::isInk(c, juce::Colours::white); });
        if (i == EMPTY)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 40) << "icon " << i;
    }
}
} // namespace svg_test
} // namespace
