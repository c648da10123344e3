/*
 * Checks that the component reports its initial non-zero values through the message loop, that a
 * value typed into a slider is limited and reported, and that its layout arguments place sliders
 * and background. Reports are collected in a vector by the callback, which is attached after
 * construction, so the pumping before or after that point decides which reports a test sees.
 */
#include "kormi/ui/InstrumentChangeComponent.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace instrument_change_test
{
using kormi::midi::InstrumentChange;
using kormi::ui::InstrumentChangeComponent;

// A field that is not 0 is reported once, shortly after construction.
TEST(InstrumentChangeComponentTest, DeferredNotificationOnlyForFieldsNotZero)
{
    // Pairs an initial change with the number of reports expected: one for each field that is not
    // 0. { 3, 0, 5 } gives two, and both carry the whole change, not just one field.
    struct Case
    {
        InstrumentChange change;
        size_t calls;
    };
    for (auto const& c : { Case { { 0, 0, 0 }, 0 }, Case { { 0, 0, 5 }, 1 }, Case { { 3, 0, 5 }, 2 } })
    {
        InstrumentChangeComponent component(c.change, {});
        std::vector<InstrumentChange> seen;
        component.m_callback = [&](InstrumentChange const& change) { seen.push_back(change); };
        // Nothing may arrive before messages are pumped. That delay is what lets a callback set
        // after construction still receive the initial values.
        EXPECT_TRUE(seen.empty());
        testing_support::pumpMessages(50);
        ASSERT_EQ(seen.size(), c.calls) << c.change.m_program;
        for (auto const& change : seen)
            EXPECT_EQ(change, c.change);
    }
}

TEST(InstrumentChangeComponentTest, TypedValueIsClampedAndReported)
{
    InstrumentChangeComponent component({ 1, 2, 3 }, { 300, 120, 0, 120, false });
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
    // Uses up the three deferred reports for 1, 2 and 3 while no callback is attached, so that
    // seen holds only the typed value.
    testing_support::pumpMessages(20);
    std::vector<InstrumentChange> seen;
    component.m_callback = [&](InstrumentChange const& change) { seen.push_back(change); };

    auto& msb = component.m_sliders[0];
    juce::Label* box = nullptr;
    for (auto* child : msb.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    box->showEditor();
    ASSERT_NE(box->getCurrentTextEditor(), nullptr);
    box->getCurrentTextEditor()->setText("200", false);
    // The argument false keeps the typed text; true would discard it.
    box->hideEditor(false); // as Return does
    testing_support::pumpUntil([&] { return !seen.empty(); }, 1000);
    ASSERT_EQ(seen.size(), 1u);
    // 200 is limited to 127, and the other two fields keep their values.
    EXPECT_EQ(seen.back(), (InstrumentChange { 127, 2, 3 }));
    EXPECT_EQ(component.m_change.m_msb, 127);
}

TEST(InstrumentChangeComponentTest, LayoutAndBackground)
{
    // Margin 10 in 300 × 120: sliders at y 10, 43 and 76, right of the labels' 120 pixels.
    InstrumentChangeComponent framed({}, { 300, 120, 10, 120, false });
    std::vector<juce::Rectangle<int>> bounds;
    for (auto& slider : framed.m_sliders)
        bounds.push_back(slider.getBounds());
    // x is the margin plus the label width, 10 + 120 = 130, and the width is 300 - 130 - 10 = 160.
    EXPECT_EQ(bounds,
              (std::vector<juce::Rectangle<int>> { { 130, 10, 160, 26 }, { 130, 43, 160, 26 }, { 130, 76, 160, 26 } }));
    EXPECT_EQ(framed.m_labels[2].getText(), "Program: ");
    auto const withBackground = framed.createComponentSnapshot(framed.getLocalBounds(), false);
    EXPECT_EQ(withBackground.getPixelAt(150, 5), kormi::ui::Constants::Color::BACKGROUND_WINDOW);

    // (0, 0, 0, 120, true): the owner's size, no background, sliders from x 120.
    InstrumentChangeComponent bare({}, { 0, 0, 0, 120, true });
    EXPECT_EQ(bare.getBounds(), juce::Rectangle<int>());
    bare.setSize(400, 100);
    EXPECT_EQ(bare.m_sliders[0].getBounds(), juce::Rectangle<int>(120, 0, 280, 26));
    auto const transparent = bare.createComponentSnapshot(bare.getLocalBounds(), false);
    // The point lies in the label column below the first row, where a painted background would
    // show.
    EXPECT_EQ(transparent.getPixelAt(60, 30).getAlpha(), 0);
}
} // namespace instrument_change_test
} // namespace
