/*
 * Checks the library panel on its own, outside the editor's overlay: its layout at several sizes,
 * the search over samples maps and its drawn look. The samples maps panel has a search box, whose
 * index is built in the background, and swaps the root of its tree between the folder listing and
 * the search results; the instruments panel has the tree alone. Tests that search must wait for
 * the index first, then type and let the message loop deliver the change.
 */
#include "LibraryKit.h"

#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace library_panel_test
{
using ombrix::ui::LibraryComponent;
using Class = LibraryComponent::Class;

class LibraryPanel : public ombrix_testing::LibraryBrowserFixture
{
protected:
    LibraryPanel() { openEditor(); }

    // Gives the panel the name it carries when the editor shows it, since here it is constructed
    // directly.
    std::unique_ptr<LibraryComponent> panel(Class cls)
    {
        auto p = std::make_unique<LibraryComponent>(*editor, cls);
        p->setName(cls == Class::InstrumentsRoot ? "Library" : "Sample Maps");
        return p;
    }

    // Only for the samples maps panel: the instruments panel has a null m_search.
    static bool ready(LibraryComponent& p)
    {
        return testing_support::pumpUntil([&] { return p.m_search->isReady(); }, 2000);
    }

    /** Types text into the search box key by key and lets its change handler run. */
    static void type(LibraryComponent& p, juce::String const& text)
    {
        auto& box = *p.m_search->m_editor;
        for (auto c : text)
            box.keyPressed(juce::KeyPress((int) c, 0, c));
        testing_support::pumpMessages(20);
    }

    // Empties the box with a change notification, so that the tree returns to the listing. Without
    // it type() would append to the last query, and "pi" followed by "pia" would search for
    // "pipia".
    static void clearSearch(LibraryComponent& p)
    {
        p.m_search->m_editor->setText({}, true);
        testing_support::pumpMessages(20);
    }

    static std::vector<juce::String> listed(LibraryComponent& p) { return rows(p.m_tree, 0); }
    // The kind of the root item tells results from the listing; both put their rows in column 0,
    // so listed() reads either.
    static bool showsResults(LibraryComponent& p)
    {
        return dynamic_cast<LibraryComponent::SearchTreeItem*>(p.m_tree.root()) != nullptr;
    }
};

TEST_F(LibraryPanel, SamplesMapsPanelLaysOutSearchButtonsAndTree)
{
    auto p = panel(Class::SamplesMapsRoot);
    ASSERT_EQ(p->getBounds(), juce::Rectangle<int>(0, 0, 852, 640));
    // A margin of 7 and a title row of 24 put the contents at y 31.
    int const y0 = 7 + 24;
    EXPECT_EQ(p->m_search->getBounds(), juce::Rectangle<int>(7, y0 + 3, 272, 32));
    // The buttons are centred in the left column: 45 + 182 + 45 is the search box's width of 272.
    EXPECT_EQ(p->m_importSfz.getBounds(), juce::Rectangle<int>(7 + 45, y0 + 56, 182, 26));
    EXPECT_EQ(p->m_importKmp.getBounds(), juce::Rectangle<int>(7 + 45, y0 + 89, 182, 26));
    EXPECT_EQ(p->m_convertAudio.getBounds(), juce::Rectangle<int>(7 + 45, y0 + 129, 182, 26));
    // Inside the margins the panel is 852 - 14 = 838 wide. The tree starts 286 in, which leaves it
    // 552 by 602.
    EXPECT_EQ(p->m_tree.getBounds(), juce::Rectangle<int>(7 + 286, y0, 838 - 286, 640 - 14 - 24));
    EXPECT_EQ(p->m_tree.m_pChild->columnCount.value_or(0), 1);
    EXPECT_EQ(p->m_foreground.getBounds(), p->getLocalBounds());

    struct SizeCase
    {
        int width, height;
        juce::Rectangle<int> search, tree, convert;
    };
    // At 30 wide 16 remain inside the margins: the tree takes 4 after an offset of 12, and the
    // search box and button shrink to no width. At 30 high the bottom edge of the area is 30 - 7 =
    // 23, where every y is clamped; the tree gets no height while the search box and button keep
    // theirs.
    SizeCase const cases[] = {
        // Under 35 wide the left column is empty.
        { 30, 640, { 7, y0 + 3, 0, 32 }, { 7 + 12, y0, 4, 602 }, { 7, y0 + 129, 0, 26 } },
        // Lower than the title row: everything starts at the area's bottom edge.
        { 852, 30, { 7, 23, 272, 32 }, { 293, 23, 552, 0 }, { 52, 23, 182, 26 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.width);
        p->setSize(c.width, c.height);
        EXPECT_EQ(p->m_search->getBounds(), c.search);
        EXPECT_EQ(p->m_tree.getBounds(), c.tree);
        EXPECT_EQ(p->m_convertAudio.getBounds(), c.convert);
    }
}

TEST_F(LibraryPanel, InstrumentsPanelIsAllTree)
{
    touch(instruments().getChildFile("Lead.oinst"));
    instruments().getChildFile("Pads").createDirectory();
    auto p = panel(Class::InstrumentsRoot);
    // The search box is not made at all here, whereas the import button exists as a member but is
    // never added to the panel.
    EXPECT_EQ(p->m_search, nullptr);
    EXPECT_FALSE(p->m_importSfz.isVisible());
    EXPECT_EQ(p->m_importSfz.getParentComponent(), nullptr);
    EXPECT_EQ(p->m_tree.getBounds(), juce::Rectangle<int>(7, 31, 838, 602));
    EXPECT_EQ(p->m_tree.m_pChild->columnCount.value_or(0), 3);
    // The last child is drawn in front, so the overlay covers the tree when it is shown.
    EXPECT_EQ(p->getChildComponent(p->getNumChildComponents() - 1), &p->m_foreground);

    auto const image = testing_support::snapshotOf(*p, "ombrix/ui/library-instruments-panel.png");
    auto const& palette = ombrix::ui::editorSkin();
    // The title is drawn in the panel's font colour at the top centre.
    auto const title = testing_support::boundsWhere(image, { 0, 0, 852, 31 }, [&](juce::Colour c) {
        return testing_support::isInk(c, palette.foreground_background);
    });
    EXPECT_FALSE(title.isEmpty());
    EXPECT_NEAR(title.getCentreX(), 426, 10);
}

TEST_F(LibraryPanel, SearchListsMatchingMapsOnceEach)
{
    // Four maps and one file of another kind, which must show up neither in the listing nor in the
    // results.
    for (auto const* name : { "Piano.osamp", "Strings.osamp", "Pianoforte.osamp", "aaaaaa.osamp", "pad.txt" })
        touch(maps().getChildFile(name));
    auto p = panel(Class::SamplesMapsRoot);

    // Typing while the index is being built is dropped.
    type(*p, "pia");
    EXPECT_TRUE(p->m_search->m_editor->getText().isEmpty());
    ASSERT_TRUE(ready(*p));
    // Still empty once the index is ready: the early keys were not kept for later.
    EXPECT_TRUE(p->m_search->m_editor->getText().isEmpty());
    EXPECT_FALSE(showsResults(*p));
    EXPECT_EQ(listed(*p).size(), 4u);

    struct QueryCase
    {
        char const* query;
        bool results;
        std::vector<juce::String> rows;
    };
    // A query needs three characters, so "pi" leaves the listing in place. Matching ignores case
    // and covers the extension, which is why "osamp" finds all the maps. "aaa" occurs in "aaaaaa"
    // at offsets 0 to 3 and still gives one row. A query without matches shows an empty result and
    // not the listing.
    QueryCase const cases[] = {
        { "pi", false, { "aaaaaa.osamp", "Piano.osamp", "Pianoforte.osamp", "Strings.osamp" } },
        { "pia", true, { "Piano.osamp", "Pianoforte.osamp" } },
        { "PIANOF", true, { "Pianoforte.osamp" } },
        { "osamp", true, { "aaaaaa.osamp", "Piano.osamp", "Pianoforte.osamp", "Strings.osamp" } },
        { "aaa", true, { "aaaaaa.osamp" } }, // four occurrences, one row
        { "xyz", true, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.query);
        clearSearch(*p);
        type(*p, c.query);
        EXPECT_EQ(p->m_search->m_editor->getText(), c.query);
        EXPECT_EQ(showsResults(*p), c.results);
        EXPECT_EQ(listed(*p), c.rows);
    }
    // Back under three characters: the normal listing again.
    clearSearch(*p);
    type(*p, "pi");
    EXPECT_FALSE(showsResults(*p));

    // Result rows behave like the listing's rows.
    clearSearch(*p);
    type(*p, "str");
    std::vector<juce::File> chosen;
    p->m_tree.itemDoubleClicked = [&](juce::File const& f) { chosen.push_back(f); };
    auto& column = *p->m_tree.m_pChild->columns[0];
    // Row 0 is the only match for "str", so the double-click must hand over the full path of that
    // map.
    column.listBoxItemDoubleClicked(0, testing_support::mouseAt(column, { 5, 5 }));
    EXPECT_EQ(chosen, std::vector<juce::File> { maps().getChildFile("Strings.osamp") });
}

TEST_F(LibraryPanel, ClosingWhileIndexingStopsTheSearch)
{
    // Enough files that the index is still being built when the panel is destroyed.
    for (int i = 0; i < 400; ++i)
        touch(maps().getChildFile("map" + juce::String(i) + ".osamp"));
    for (int round = 0; round < 3; ++round)
    {
        auto p = panel(Class::SamplesMapsRoot);
        auto* search = p->m_search.get();
        EXPECT_FALSE(search->isReady());
        p.reset(); // the thread is stopped without being killed; nothing is handed over later
        // Anything the search had posted for the destroyed panel would be delivered here.
        testing_support::pumpMessages(20);
    }
}

TEST_F(LibraryPanel, SamplesMapsPanelSnapshot)
{
    touch(maps().getChildFile("Piano.0123456789abcdef0123456789abcdef.osamp"));
    touch(maps().getChildFile("Strings.osamp"));
    auto p = panel(Class::SamplesMapsRoot);
    // Waits for the index, so that the picture shows the panel in its settled state.
    ASSERT_TRUE(ready(*p));
    auto const image = testing_support::snapshotOf(*p, "ombrix/ui/library-maps-panel.png");
    auto const& palette = ombrix::ui::editorSkin();
    // The search box: a black frame around the text editor's background.
    auto const box = p->m_search->getBounds();
    // The middle of the top edge lies on the frame; the centre of the box shows the background, as
    // nothing has been typed.
    EXPECT_EQ(image.getPixelAt(box.getX() + box.getWidth() / 2, box.getY()), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(box.getX() + box.getWidth() / 2, box.getCentreY()),
              palette.generic_text_editor_background);
}
} // namespace library_panel_test
} // namespace
