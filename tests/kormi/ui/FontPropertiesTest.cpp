/*
 * Sets the size and the controls of a font panel and reads back its layout, its list of families
 * and what its two callbacks receive. Choosing a family sets the font and fills the style box, and
 * the slider sets the height; each change is passed on through the font callback. The expected
 * families and styles are asked of JUCE at run time, so the tests fit whatever fonts are
 * installed, but need at least one.
 */
#include "kormi/ui/FontProperties.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace font_properties_test
{
using kormi::ui::FontProperties;

TEST(FontPropertiesTest, LayoutAt300Pixels)
{
    FontProperties panel;
    panel.setSize(300, 120);
    // The list takes a third of the 300 pixels and the controls the last 103, from 197. Their rows
    // are 26 high with a gap of 7, so they start at 0, 33 and 66.
    EXPECT_EQ(panel.m_familyList.getBounds(), juce::Rectangle<int>(0, 0, 100, 120));
    EXPECT_EQ(panel.m_justification.getBounds(), juce::Rectangle<int>(197, 0, 103, 26));
    EXPECT_EQ(panel.m_style.getBounds(), juce::Rectangle<int>(197, 33, 103, 26));
    EXPECT_EQ(panel.m_size.getBounds(), juce::Rectangle<int>(197, 66, 103, 26));
    // The labels sit in the 90 pixels left of their controls.
    EXPECT_EQ(panel.m_justificationLabel.getText(), "Justification:");
    EXPECT_LE(panel.m_justificationLabel.getRight(), 197);
    EXPECT_GE(panel.m_justificationLabel.getX(), 107);
    // Short panels cut the rows.
    panel.setSize(300, 40);
    // Of 40 pixels 7 are left below 33; the third row would start at 66 and is held at the bottom
    // edge with no height.
    EXPECT_EQ(panel.m_style.getBounds(), juce::Rectangle<int>(197, 33, 103, 7));
    EXPECT_EQ(panel.m_size.getBounds(), juce::Rectangle<int>(197, 40, 103, 0));
}

TEST(FontPropertiesTest, FamiliesWithTheirRegularOrFirstStyle)
{
    FontProperties panel;
    auto const names = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(names.isEmpty());
    ASSERT_EQ(panel.getNumRows(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        auto const& font = panel.m_families.getReference(i);
        EXPECT_EQ(font.getTypefaceName(), names[i]);
        EXPECT_EQ(font.getHeight(), 14.0f);
        auto const styles = juce::Font::findAllTypefaceStyles(names[i]);
        // The search ignores case, but the expected name is always spelled "Regular".
        auto const expected = styles.contains("Regular", true) ? juce::String("Regular") : styles[0];
        EXPECT_EQ(font.getTypefaceStyle(), expected) << names[i];
    }
}

TEST(FontPropertiesTest, ChangesReachTheCallbacks)
{
    FontProperties panel;
    panel.setSize(300, 200);
    std::vector<juce::Font> fonts;
    std::vector<int> justifications;
    panel.m_fontCallback = [&](juce::Font const& font) { fonts.push_back(font); };
    panel.m_justificationCallback = [&](int id) { justifications.push_back(id); };

    // A synchronous notification runs the callback inside this call, so no message loop is needed.
    panel.m_size.setValue(150.0, juce::sendNotificationSync);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts.back().getHeight(), 150.0f);

    panel.m_justification.setSelectedId(FontProperties::CENTER, juce::sendNotificationSync);
    EXPECT_EQ(justifications, std::vector<int> { 12 });

    // Choosing a family keeps the slider's size and fills the style box with its styles.
    panel.m_size.setValue(20.0, juce::dontSendNotification);
    fonts.clear();
    panel.m_familyList.selectRow(0);
    // Only the last report is checked, so one selection may report the font more than once.
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(fonts.back().getTypefaceName(), panel.m_families[0].getTypefaceName());
    EXPECT_EQ(fonts.back().getHeight(), 20.0f);
    EXPECT_EQ(panel.m_styles, juce::Font::findAllTypefaceStyles(panel.m_families[0].getTypefaceName()));
    EXPECT_EQ(panel.m_style.getNumItems(), panel.m_styles.size());
    testing_support::pumpMessages(20); // the style box reports its new selection later
    EXPECT_EQ(panel.m_font.getTypefaceStyle(), panel.m_style.getText());

    // The same styles again leave the box untouched.
    panel.m_style.setSelectedItemIndex(panel.m_style.getNumItems() - 1, juce::dontSendNotification);
    // Filling the box again would lose the selection made above, which is how an unwanted refill
    // would show.
    panel.updateStyles(panel.m_font);
    EXPECT_EQ(panel.m_style.getSelectedItemIndex(), panel.m_style.getNumItems() - 1);

    // Without callbacks nothing else happens.
    panel.m_fontCallback = nullptr;
    panel.m_size.setValue(30.0, juce::sendNotificationSync);
    // A missing callback is skipped, and the panel's own font still takes the new height.
    EXPECT_EQ(panel.m_font.getHeight(), 30.0f);
}
} // namespace font_properties_test
} // namespace
