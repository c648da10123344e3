/*
 * Checks a container that lays components out in a row or column with draggable bars between them
 * and keeps their preferred sizes in a settings store as one line of XML. Sizes are read back for
 * the items that are pushed, and are written when a dragged bar is released and when the container
 * is destroyed. The tests therefore wrap containers in blocks and look at the store after the
 * block ends. The container does not own the components or the store: the components must outlive
 * it, and a store that goes first must be detached with detachAll().
 */
#include "kormi/XmlHelpers.h"
#include "kormi/ui/StretchableContainer.h"

#include <gtest/gtest.h>

namespace
{
namespace stretchable_test
{
using kormi::ui::StretchableContainer;

/** A settings store in memory: what is written under a key comes back as XML. */
struct FakeStore : juce::PropertySet
{
    // PropertySet calls propertyChanged() when a value differs from the one held, so this counts
    // changes, including those made by the tests themselves. Checks compare it with a count taken
    // just before.
    int writes = 0;
    void propertyChanged() override { ++writes; }
};

juce::String stored(FakeStore& store, char const* key)
{
    return store.getValue(key);
}

TEST(StretchableContainer, PushedItemsAndBarsAreStoredOnOneLine)
{
    FakeStore store;
    juce::Component owner, a, b;
    {
        // With false as the last argument the items are stacked from top to bottom; with true, as
        // in the drag test, they lie side by side.
        StretchableContainer container(&store, "ui::stretchable_test", false);
        container.push(&owner, &a, 50, 1000, 200);
        // A negative size is a share of the total length, as in JUCE's layout manager: -0.5 asks
        // for half.
        container.push(&owner, &b, 50, 1000, -0.5);
        EXPECT_EQ(owner.getNumChildComponents(), 3) << "A, bar, B";
        // The wishes add up to 200 + 4 + 202 = 406 for a length of 404, so the layout has to give
        // up 2 pixels. A may be off by one for that, but the items must still join without gaps
        // and end at 404.
        container.resize({ 0, 0, 300, 404 });
        auto const bar = owner.getChildComponent(1)->getBounds();
        EXPECT_EQ(a.getY(), 0);
        EXPECT_EQ(bar.getY(), a.getBottom());
        EXPECT_EQ(bar.getHeight(), 4);
        EXPECT_EQ(b.getY(), bar.getBottom());
        EXPECT_EQ(b.getBottom(), 404);
        EXPECT_EQ(b.getWidth(), 300);
        EXPECT_NEAR(a.getHeight(), 200, 1);
    }
    EXPECT_EQ(owner.getNumChildComponents(), 2) << "bars deleted, components kept";
    // The preferred sizes are stored, not the laid out pixels, so B stays -0.5. Indices count the
    // bars too: the bar between A and B is item 1 and B is item 2.
    EXPECT_EQ(stored(store, "ui::stretchable_test"),
              "<ui::stretchable_test size_pref0=\"200.0\" size_pref1=\"4.0\" size_pref2=\"-0.5\"/>");

    // Round trip: a new container reads the sizes back; extra stored indices are ignored.
    store.setValue("ui::stretchable_test",
                   juce::String("<ui::stretchable_test size_pref0=\"120.0\" size_pref1=\"4.0\" size_pref2=\"-0.25\" "
                                "size_pref3=\"4.0\" size_pref4=\"99.0\"/>"));
    {
        StretchableContainer container(&store, "ui::stretchable_test", false);
        container.push(&owner, &a, 50, 1000, 200);
        container.push(&owner, &b, 50, 1000, -0.5);
        double lo, hi, pref;
        // No resize() has run yet, so the sizes read here come from the store and not from a
        // layout pass.
        container.getLayout().getItemLayout(0, lo, hi, pref);
        EXPECT_EQ(pref, 120.0);
        container.getLayout().getItemLayout(2, lo, hi, pref);
        EXPECT_EQ(pref, -0.25) << "a proportion stays a proportion";
    }
    EXPECT_EQ(stored(store, "ui::stretchable_test"),
              "<ui::stretchable_test size_pref0=\"120.0\" size_pref1=\"4.0\" size_pref2=\"-0.25\"/>");

    // Stored sizes the layout cannot use keep the pushed ones: infinite, NaN, an exponent
    // JUCE's reader overflows, past any screen, a proportion beyond the whole.
    for (auto const* size : { "inf", "-inf", "nan", "1e99999999999", "-0.3E3333333331", "1e300", "-7.5" })
    {
        // The line is written anew in each round, because the container of the round before stored
        // its own sizes when it was destroyed.
        store.setValue("ui::stretchable_test", "<ui::stretchable_test size_pref0=\"" + juce::String(size)
                                                   + "\" size_pref2=\"" + juce::String(size) + "\"/>");
        StretchableContainer container(&store, "ui::stretchable_test", false);
        container.push(&owner, &a, 50, 1000, 200);
        container.push(&owner, &b, 50, 1000, -0.5);
        double lo, hi, pref;
        container.getLayout().getItemLayout(0, lo, hi, pref);
        EXPECT_EQ(pref, 200.0) << size;
        container.getLayout().getItemLayout(2, lo, hi, pref);
        EXPECT_EQ(pref, -0.5) << size;
        // A size that slipped through would also upset the arithmetic of the layout, so the last
        // item must still end exactly at the full length.
        container.resize({ 0, 0, 300, 404 });
        EXPECT_EQ(b.getBottom(), 404) << size;
    }

    // Not reinstating: the pushed sizes count, but they are still written.
    store.setValue("ui::reinstate_windows_pos", false);
    {
        StretchableContainer container(&store, "ui::stretchable_test", false);
        container.push(&owner, &a, 50, 1000, 200);
        container.push(&owner, &b, 50, 1000, -0.5);
    }
    EXPECT_EQ(stored(store, "ui::stretchable_test"),
              "<ui::stretchable_test size_pref0=\"200.0\" size_pref1=\"4.0\" size_pref2=\"-0.5\"/>");

    // Unparsable text: no stored sizes; null settings: nothing read or written.
    store.setValue("ui::reinstate_windows_pos", true);
    store.setValue("ui::stretchable_test", juce::String("<broken"));
    {
        StretchableContainer container(&store, "ui::stretchable_test", true);
        container.push(&owner, &a, 10, 100, 30);
        double lo, hi, pref;
        container.getLayout().getItemLayout(0, lo, hi, pref);
        EXPECT_EQ(pref, 30.0);
    }
    // Taken after the container above has been destroyed, so that its write is already in the
    // count and the block below must add none.
    int const writes = store.writes;
    {
        StretchableContainer container(nullptr, "ui::stretchable_none", true);
        container.push(&owner, &a, 10, 100, 30);
        // A null component is pushed as well; together with the null store this must neither crash
        // nor touch the other store.
        container.push(&owner, nullptr, 10, 100, 30);
    }
    EXPECT_EQ(store.writes, writes);
}

// A drag of a bar writes when the user lets go; a store going away is detached first.
TEST(StretchableContainer, WritesOnChangeAndNeverThroughAGoneStore)
{
    juce::Component owner, a, b;
    // 200 + 4 + 200 fills the width of 404 exactly, so the drag starts from the pushed sizes with
    // the bar at x = 200.
    owner.setSize(404, 100);
    // Held by pointer so that the store can be destroyed at the end while the container still
    // lives.
    auto store = std::make_unique<FakeStore>();
    StretchableContainer container(store.get(), "ui::stretchable_drag", true);
    container.push(&owner, &a, 50, 1000, 200);
    container.push(&owner, &b, 50, 1000, 200);
    container.resize(owner.getLocalBounds());
    auto* bar = dynamic_cast<juce::StretchableLayoutResizerBar*>(owner.getChildComponent(1));
    ASSERT_NE(bar, nullptr);

    // Builds an event in the bar's own coordinates. The press position is fixed at (2, 50), the
    // middle of the 4 pixel bar, and JUCE moves the bar by the distance from there.
    auto const at = [&](juce::Point<float> p, juce::ModifierKeys mods) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, p, mods, 1.0f, 0, 0, 0, 0, bar, bar, juce::Time::getCurrentTime(),
                                { 2.0f, 50.0f }, juce::Time::getCurrentTime(), 1, false);
    };
    bar->mouseDown(at({ 2.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier));
    // The distance is -48 - 2 = -50, so the bar goes from 200 to 150 and the right item keeps 404
    // - 154 = 250.
    bar->mouseDrag(at({ -48.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier));
    // During the drag the layout changes but the store does not; the key appears only with the
    // release.
    EXPECT_FALSE(store->containsKey("ui::stretchable_drag"));
    bar->mouseUp(at({ -48.0f, 50.0f }, {}));
    EXPECT_EQ(stored(*store, "ui::stretchable_drag"),
              "<ui::stretchable_drag size_pref0=\"150.0\" size_pref1=\"4.0\" size_pref2=\"250.0\"/>");
    int const writes = store->writes;
    // A second release without a move leaves the sizes as they were, so the count must stand
    // still.
    bar->mouseUp(at({ -48.0f, 50.0f }, {}));
    EXPECT_EQ(store->writes, writes) << "unchanged: not written again";

    // Proportions dragged by the user are written back as proportions.
    {
        juce::Component parent, c, d;
        parent.setSize(404, 100);
        StretchableContainer halves(store.get(), "ui::stretchable_halves", true);
        halves.push(&parent, &c, 50, 1000, -0.5);
        halves.push(&parent, &d, 50, 1000, -0.5);
        halves.resize(parent.getLocalBounds());
        auto* split = dynamic_cast<juce::StretchableLayoutResizerBar*>(parent.getChildComponent(1));
        ASSERT_NE(split, nullptr);
        auto const on = [&](float x, juce::ModifierKeys mods) {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            return juce::MouseEvent(source, { x, 50.0f }, mods, 1.0f, 0, 0, 0, 0, split, split,
                                    juce::Time::getCurrentTime(), { 2.0f, 50.0f }, juce::Time::getCurrentTime(), 1,
                                    false);
        };
        // Each half starts at about 200 of 404 pixels. Moving the bar 100 to the left leaves about
        // 100 / 404 = 0.25 for the first and 300 / 404 = 0.74 for the second, stored as negative
        // shares.
        split->mouseDown(on(2.0f, juce::ModifierKeys::leftButtonModifier));
        split->mouseDrag(on(-98.0f, juce::ModifierKeys::leftButtonModifier));
        split->mouseUp(on(-98.0f, {}));
        auto const xml = kormi::parseXml(store->getValue("ui::stretchable_halves"));
        ASSERT_NE(xml, nullptr);
        EXPECT_LT(xml->getDoubleAttribute("size_pref0"), 0.0);
        // Shares are negative, so a smaller item has the greater number: -0.25 lies above -0.5,
        // and the grown item falls below it.
        EXPECT_GT(xml->getDoubleAttribute("size_pref0"), -0.5) << "a quarter of the width less";
        EXPECT_EQ(xml->getDoubleAttribute("size_pref1"), 4.0);
        EXPECT_LT(xml->getDoubleAttribute("size_pref2"), -0.5);
    }

    // The container would otherwise write its sizes from its destructor at the end of the test,
    // when the store no longer exists. Detaching has to come before the reset.
    StretchableContainer::detachAll(store.get());
    store.reset(); // container outlives the store: ASan would catch a write through it
}
} // namespace stretchable_test
} // namespace
