/*
 * Checks how a wrapper places one child inside its margins, and who deletes that child. Sizes go
 * in through setSize and the child's bounds are read back, including margins larger than the
 * space; the second test ends a scope and looks at which children survive.
 */
#include "kormi/ui/MarginedComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace margined_test
{
using kormi::ui::MarginedComponent;

TEST(MarginedComponent, ContentBoundsTable)
{
    struct Case
    {
        int w, h;
        float left, right, top, bottom;
        juce::Rectangle<int> bounds;
    } const cases[] = {
        { 100, 50, 4, 6, 3, 2, { 4, 3, 90, 45 } },
        { 100, 10, 0, 0, 8, 5, { 0, 8, 100, 0 } }, // bottom gets what the top left
        { 100, 10, 0, 0, 12, 5, { 0, 10, 100, 0 } }, // top beyond the height
        { 20, 10, 15, 15, 0, 0, { 15, 0, 0, 10 } }, // left before right
        { 20, 10, 30, 1, 0, 0, { 20, 0, 0, 10 } },
        { 100, 50, 2.9f, 2.9f, 2.9f, 2.9f, { 2, 2, 96, 46 } }, // fractions dropped
    };
    for (auto const& c : cases)
    {
        MarginedComponent margined(new juce::Component(), c.left, c.right, c.top, c.bottom, true);
        margined.setSize(c.w, c.h);
        ASSERT_EQ(margined.getNumChildComponents(), 1);
        EXPECT_EQ(margined.getChildComponent(0)->getBounds(), c.bounds)
            << c.w << "x" << c.h << " " << c.left << "/" << c.right << "/" << c.top << "/" << c.bottom;
        EXPECT_TRUE(margined.getChildComponent(0)->isVisible());
    }
}

TEST(MarginedComponent, OwnershipAndNoContent)
{
    // A SafePointer turns null when its component is deleted, which makes the deletion visible
    // after the scope.
    juce::Component::SafePointer<juce::Component> owned(new juce::Component());
    juce::Component kept;
    {
        MarginedComponent a(owned.getComponent(), 1, 1, 1, 1, true);
        // This child lives on the stack, so ownership must be false; the wrapper may only detach
        // it.
        MarginedComponent b(&kept, 1, 1, 1, 1, false);
        MarginedComponent empty(nullptr, 1, 1, 1, 1, true);
        empty.setSize(30, 30); // lays nothing out
        EXPECT_EQ(empty.getNumChildComponents(), 0);
        EXPECT_EQ(kept.getParentComponent(), &b);
    }
    EXPECT_EQ(owned.getComponent(), nullptr);
    EXPECT_EQ(kept.getParentComponent(), nullptr);
}
} // namespace margined_test
} // namespace
