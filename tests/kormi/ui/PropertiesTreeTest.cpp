#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace properties_tree_test
{
using kormi::ui::PropertiesTree;

juce::var object(std::initializer_list<std::pair<char const*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (auto const& [name, value] : properties)
        o->setProperty(name, value);
    return juce::var(o);
}

/** A style as the inspector gets it: a caption, leaves, an object and an array. */
juce::var styleValue()
{
    juce::Array<juce::var> sections { "Sections", object({ { "obj_tname", "Main A" }, { "bars", 4 } }),
                                      object({ { "obj_tname", "Main B" }, { "bars", 8 } }) };
    return object({ { "obj_tname", "Style" },
                    { "name", "Pop" },
                    { "tempo", 120 },
                    { "details", object({ { "obj_tname", "Details" }, { "author", "me" } }) },
                    { "sections", sections } });
}

juce::TreeViewItem* childNamed(juce::TreeViewItem* item, juce::String const& uniqueName)
{
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (item->getSubItem(i)->getUniqueName() == uniqueName)
            return item->getSubItem(i);
    return nullptr;
}

TEST(PropertiesTreeTest, RowsFollowTheValueConventions)
{
    PropertiesTree tree;
    EXPECT_EQ(Highlander<PropertiesTree>::instance(), &tree);
    EXPECT_EQ(tree.getRootItem(), nullptr);

    tree.rebuild(styleValue());
    auto* root = dynamic_cast<PropertiesTree::TreeItem*>(tree.getRootItem());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getUniqueName(), "_id");
    // The caption is not a row; other properties are, in order.
    juce::StringArray names;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        names.add(root->getSubItem(i)->getUniqueName());
    EXPECT_EQ(names, juce::StringArray({ "name_id", "tempo_id", "details_id", "sections_id" }));
    EXPECT_FALSE(root->getSubItem(0)->mightContainSubItems());
    // Array element 0 is the caption; elements share the unique name "_id".
    auto* sections = childNamed(root, "sections_id");
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->getNumSubItems(), 2);
    EXPECT_EQ(sections->getSubItem(1)->getUniqueName(), "_id");

    // A caption-only array can open but adds nothing; an object without properties cannot.
    tree.rebuild(juce::Array<juce::var> { "Only caption" });
    ASSERT_NE(tree.getRootItem(), nullptr);
    EXPECT_TRUE(tree.getRootItem()->mightContainSubItems());
    EXPECT_EQ(tree.getRootItem()->getNumSubItems(), 0);
    tree.rebuild(object({}));
    EXPECT_FALSE(tree.getRootItem()->mightContainSubItems());

    // Anything but an object or an array empties the tree.
    for (auto const& plain : { juce::var("text"), juce::var(42), juce::var() })
    {
        tree.rebuild(plain);
        EXPECT_EQ(tree.getRootItem(), nullptr);
    }
}

TEST(PropertiesTreeTest, EqualRebuildKeepsTheBranchesAsTheUserLeftThem)
{
    PropertiesTree tree;
    tree.setSize(400, 300);
    tree.rebuild(styleValue());
    auto* root = tree.getRootItem();
    childNamed(root, "sections_id")->setOpen(false);
    ASSERT_TRUE(childNamed(root, "details_id")->isOpen());

    tree.rebuild(styleValue());
    root = tree.getRootItem();
    EXPECT_TRUE(root->isOpen());
    EXPECT_FALSE(childNamed(root, "sections_id")->isOpen());
    EXPECT_TRUE(childNamed(root, "details_id")->isOpen());

    childNamed(root, "sections_id")->setOpen(true);
    tree.rebuild(styleValue());
    EXPECT_TRUE(childNamed(tree.getRootItem(), "sections_id")->isOpen());
}

// The tree keeps a deep copy: what the caller changes afterwards does not show, not even
// in the captions, which rows read from their values when they paint.
TEST(PropertiesTreeTest, KeepsItsOwnCopyOfTheValue)
{
    PropertiesTree tree;
    auto value = styleValue();
    tree.rebuild(value);
    value.getDynamicObject()->setProperty("obj_tname", "Changed");
    value.getDynamicObject()->setProperty("name", "Rock");
    value["details"].getDynamicObject()->setProperty("author", "someone else");
    value["sections"].getArray()->getReference(1).getDynamicObject()->setProperty("obj_tname", "Intro");

    auto* root = dynamic_cast<PropertiesTree::TreeItem*>(tree.getRootItem());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_value["obj_tname"].toString(), "Style");
    EXPECT_EQ(dynamic_cast<PropertiesTree::TreeItem*>(childNamed(root, "name_id"))->m_value.toString(), "Pop");
    auto* mainA = dynamic_cast<PropertiesTree::TreeItem*>(childNamed(root, "sections_id")->getSubItem(0));
    EXPECT_EQ(mainA->m_value["obj_tname"].toString(), "Main A");
    auto* details = childNamed(root, "details_id");
    ASSERT_EQ(details->getNumSubItems(), 1);
    EXPECT_EQ(dynamic_cast<PropertiesTree::TreeItem*>(details->getSubItem(0))->m_value.toString(), "me");
}

// A leaf row: name left of the column line at x 179, value right of it, a line at the
// bottom; a long value is cut at the right edge, a long name before the line.
TEST(PropertiesTreeTest, LeafRowColumns)
{
    PropertiesTree::TreeItem leaf(juce::String("a very long property name that does not fit"),
                                  juce::String("value ").paddedRight('v', 400));
    juce::Image image(juce::Image::ARGB, 400, 20, true);
    {
        juce::Graphics g(image);
        leaf.paintItem(g, 400, 20);
    }
    auto const outline = kormi::ui::Constants::Color::STD_OUTLINE;
    EXPECT_EQ(image.getPixelAt(179, 5), outline);
    EXPECT_EQ(image.getPixelAt(50, 19), outline);
    auto const white = [](juce::Colour c) {
        return c.getAlpha() > 200 && c.getBrightness() > 0.9f && c != kormi::ui::Constants::Color::STD_OUTLINE;
    };
    auto const name = testing_support::boundsWhere(image, { 0, 0, 179, 19 }, white);
    auto const value = testing_support::boundsWhere(image, { 180, 0, 220, 19 }, white);
    EXPECT_GE(name.getX(), 3);
    EXPECT_LE(name.getRight(), 177);
    EXPECT_GE(value.getX(), 183);
    EXPECT_LE(value.getRight(), 400 - 3);
}
} // namespace properties_tree_test
} // namespace
