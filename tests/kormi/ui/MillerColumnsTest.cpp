/*
 * Drives the column browser through its internals: a fixture builds a small tree of logging items,
 * hands it to the browser, and feeds clicks straight into a column's row handler. Each item writes
 * to one shared log, so the order of opening and closing across different items can be compared as
 * a list. The tests then look at that log, the items' selection and the browser's columns array.
 * The root has to be set before a click, because a click needs an existing column.
 */
#include "kormi/ui/MillerColumns.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace miller_test
{
using kormi::ui::MillerColumns;

/** A tree item that records its openness changes in a shared log ("+name", "-name"). */
class FakeItem : public juce::TreeViewItem
{
public:
    // The log is kept by reference, so it must outlive the item.
    FakeItem(juce::String name, bool folder, std::vector<juce::String>& log)
        : m_name(std::move(name)), m_folder(folder), m_log(log)
    {
    }

    // The parent's name is put in front, so names are paths: adding "x" to "root/a" gives
    // "root/a/x". addSubItem takes ownership; the returned pointer is only borrowed.
    FakeItem* add(juce::String const& name, bool folder)
    {
        auto* item = new FakeItem(m_name + "/" + name, folder, m_log);
        addSubItem(item);
        return item;
    }

    bool mightContainSubItems() override { return m_folder; }
    juce::String getUniqueName() const override { return m_name; }
    void itemOpennessChanged(bool open) override { m_log.push_back((open ? "+" : "-") + m_name); }
    void itemClicked(juce::MouseEvent const&) override { ++clicks; }
    void paintItem(juce::Graphics& g, int width, int height) override
    {
        g.setColour(isSelected() ? juce::Colours::orange : juce::Colours::white);
        // Draws only the last part of the path. A name without a slash, such as "root", is drawn
        // whole.
        g.drawText(m_name.fromLastOccurrenceOf("/", false, false), 4, 0, width - 8, height,
                   juce::Justification::centredLeft);
    }

    int clicks = 0;

private:
    juce::String m_name;
    bool m_folder;
    std::vector<juce::String>& m_log;
};

/** root: a/ (x/ (deep/), y), b/ (z), file; a 3-column browser 300 x 200. */
class MillerFixture : public ::testing::Test
{
protected:
    MillerFixture()
    {
        a = root.add("a", true);
        x = a->add("x", true);
        deep = x->add("deep", true);
        deep->add("leaf", false);
        a->add("y", false);
        b = root.add("b", true);
        b->add("z", false);
        file = root.add("file", false);
        browser.m_pChild->columnCount = 3;
        browser.setSize(300, 200);
    }
    // Runs before the members are destroyed, so the browser lets go of the root while the items
    // and their log still exist.
    ~MillerFixture() override { browser.setRootItem(nullptr); }

    /** A click on row of column (the left button unless mods say otherwise). */
    void click(int column, int row, juce::ModifierKeys mods = {})
    {
        // The pointer is used unchecked: the column must have been created by an earlier step.
        auto* c = browser.m_pChild->columns[column];
        // A synthetic single click at position 0, 0. Nothing passes through the list box's own
        // mouse handling, so a row it would have marked must be selected by hand.
        juce::MouseEvent const e(juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0, 0, 0, 0, c, c,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        c->listBoxItemClicked(row, e);
    }

    // Declared before root, which refers to it, and therefore destroyed after it.
    std::vector<juce::String> log;
    FakeItem root { "root", true, log };
    FakeItem* a = nullptr;
    FakeItem* x = nullptr;
    FakeItem* deep = nullptr;
    FakeItem* b = nullptr;
    FakeItem* file = nullptr;
    MillerColumns browser;
};

TEST_F(MillerFixture, ChoosingFilesAndFoldersOpensAndScrollsColumns)
{
    browser.setRootItem(&root);
    auto& columns = browser.m_pChild->columns;
    ASSERT_EQ(columns.size(), 3);
    // Setting the root opens the root alone; its folders a and b stay closed until chosen.
    EXPECT_EQ(log, (std::vector<juce::String> { "+root" }));
    EXPECT_EQ(columns[0]->getBounds(), juce::Rectangle<int>(0, 0, 100, 200));

    click(0, 2); // the file: columns 1 and 2 stay visible and empty
    EXPECT_TRUE(file->isSelected());
    EXPECT_EQ(file->clicks, 1);
    EXPECT_TRUE(columns[1]->isVisible() && columns[2]->isVisible());
    EXPECT_EQ(columns[1]->getNumRows(), 0);
    EXPECT_EQ(columns[2]->getNumRows(), 0);

    click(0, 0); // a/
    click(1, 0); // a/x/
    EXPECT_EQ(columns[2]->item, x);
    click(2, 0); // a/x/deep/ in column 2: a fourth column, scrolled to the right
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[3]->item, deep);
    // Four columns of 100 pixels in a browser 300 wide, so the content is wider than the view and
    // must scroll.
    EXPECT_EQ(browser.m_pChild->getWidth(), 400);
    auto& viewport = browser.m_scrollable.getViewport();
    EXPECT_EQ(viewport.getViewPositionX(), browser.m_pChild->getWidth() - viewport.getViewWidth());
    EXPECT_GT(viewport.getViewPositionX(), 0);

    // Another item in column 0 closes from the rightmost column inwards, then opens.
    log.clear();
    click(0, 1);
    EXPECT_EQ(log, (std::vector<juce::String> { "-" + deep->getUniqueName(), "-" + x->getUniqueName(),
                                                "-" + a->getUniqueName(), "+" + b->getUniqueName() }));
    EXPECT_EQ(columns.size(), 4); // hidden, not deleted
    // Only the fourth column is hidden. Column 2 is one of the three that fill the browser, so it
    // stays visible though nothing is left to show in it.
    EXPECT_FALSE(columns[3]->isVisible());
    EXPECT_TRUE(columns[2]->isVisible());
}

TEST_F(MillerFixture, ClickingTheOpenItemAgainClearsTheNextColumnsChoice)
{
    browser.setRootItem(&root);
    click(0, 0); // a/
    click(1, 1); // y, a file in a/
    EXPECT_TRUE(a->getSubItem(1)->isSelected());
    log.clear();
    click(0, 0); // a/ again: not reopened, its choice cleared
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(a->getSubItem(1)->isSelected());
    EXPECT_EQ(browser.m_pChild->columns[1]->item, a);
}

TEST_F(MillerFixture, RightClickKeepsTheColumnsAndTheOutlineGoesWithoutAMenu)
{
    browser.setRootItem(&root);
    click(0, 2);
    auto* column = browser.m_pChild->columns[0];
    // Row 0 is marked while the file in row 2 remains the chosen item, so the mark and the choice
    // can be told apart below.
    column->m_list.selectRow(0); // the list marks the row under a right press
    log.clear();
    click(0, 0, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(a->clicks, 1);
    // A right click reaches the item but opens nothing and leaves the earlier choice alone.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(file->isSelected());
    EXPECT_EQ(browser.m_pChild->columns[1]->item, nullptr);
    EXPECT_TRUE(column->isTimerRunning());
    EXPECT_EQ(column->m_list.getSelectedRow(), 0);
    // No menu is open: the outline goes at the next check.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return column->m_list.getNumSelectedRows() == 0; }, 1000));
    EXPECT_FALSE(column->isTimerRunning());
}

TEST_F(MillerFixture, OpennessStateAndHierarchy)
{
    EXPECT_EQ(browser.getOpennessState(false), nullptr); // no root

    browser.setRootItem(&root);
    auto state = browser.getOpennessState(false);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getTagName(), "OPEN");
    EXPECT_EQ(state->getStringAttribute("id"), "root");
    EXPECT_TRUE(state->hasAttribute("scrollPosX"));
    // The children are a, b and file. A plain file is written as CLOSED too.
    EXPECT_EQ(state->getNumChildElements(), 3);
    for (auto* child : state->getChildIterator())
        EXPECT_EQ(child->getTagName(), "CLOSED");

    auto const chain = kormi::ui::openessStateFromHierarchy({ "anything", "root/a", "root/a/x" }, 0);
    EXPECT_EQ(chain->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<OPEN id=\"anything\"><OPEN id=\"root/a\"><OPEN id=\"root/a/x\"/></OPEN></OPEN>");

    // The first name is not compared with the root's: "anything" stands for it, and the names
    // after it choose a and then x.
    browser.restoreOpenessFromHierarchy({ "anything", "root/a", "root/a/x" });
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(x->isSelected());
    EXPECT_EQ(browser.m_pChild->columns[1]->item, a);
    EXPECT_EQ(browser.m_pChild->columns[2]->item, x);

    // Taking the root away and setting it again discards the choices just restored, so column 1
    // starts empty.
    browser.setRootItem(nullptr);
    log.clear();
    browser.setRootItem(&root);
    browser.restoreOpenessFromHierarchy({ "root" }); // one name restores nothing
    EXPECT_EQ(browser.m_pChild->columns[1]->item, nullptr);
}

TEST_F(MillerFixture, Snapshot)
{
    // The background's brightness is about 0.19 (0x30 of 255), far below the 0.6 counted below, so
    // bright pixels must come from what is drawn over it.
    browser.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xFF2B2D30));
    browser.setRootItem(&root);
    click(0, 0);
    click(1, 0);
    auto const image = testing_support::snapshotOf(browser, "kormi/ui/miller-columns.png");
    // A rounded frame per column and text ink in the three.
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(testing_support::countWhere(image, { c * 100 + 8, 8, 84, 40 },
                                              [](juce::Colour p) { return p.getBrightness() > 0.6f; }),
                  0)
            << c;
}
} // namespace miller_test
} // namespace
