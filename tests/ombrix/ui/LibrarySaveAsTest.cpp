/*
 * Shows the save-as panel on the editor's overlay over real library folders and checks what it
 * proposes, displays and hands back. open() puts up a panel with a callback that copies the chosen
 * file into the fixture when the overlay closes, and press() sends a key straight to the name
 * field. The tests then judge the outcome from m_closed and m_closedWith. Both outlive a single
 * panel, so a test that opens several has to clear them in between.
 */
#include "LibraryKit.h"

#include "kormi/ui/TooltipWindow.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace library_save_as_test
{
using ombrix::ui::LibraryComponent;
using SaveAs = LibraryComponent::SaveAs;
using Class = LibraryComponent::Class;

class SaveAsPanel : public ombrix_testing::LibraryBrowserFixture
{
protected:
    SaveAsPanel() { openEditor(); }

    /** The panel for file, shown on the editor's overlay as the save commands show it. */
    SaveAs& open(Class cls, juce::File const& file)
    {
        auto* panel = new SaveAs(*editor, cls, file);
        // The cast is unchecked and relies on the component handed back being the panel shown
        // here. The choice is copied out during the callback, so later checks need not touch the
        // panel.
        editor->m_overlay.show(panel, true, true, [this](juce::Component* c) {
            m_closedWith = static_cast<SaveAs*>(c)->m_chosen;
            m_closed = true;
        });
        return *panel;
    }

    // Bypasses keyboard focus by calling the field directly, then runs the message loop so that
    // anything the key posted has been handled before the caller looks.
    static void press(SaveAs& panel, juce::KeyPress const& key)
    {
        panel.m_name.keyPressed(key);
        testing_support::pumpMessages(30);
    }

    bool m_closed = false;
    juce::File m_closedWith;
};

TEST_F(SaveAsPanel, OpensAtTheFileWithItsNameProposed)
{
    auto const file = touch(instruments().getChildFile("Pads/Warm/Soft.oinst"));
    touch(instruments().getChildFile("Lead.oinst"));
    auto& panel = open(Class::InstrumentsRoot, file);
    EXPECT_EQ(panel.getBounds().getWidth(), 640);
    EXPECT_EQ(panel.getHeight(), 480);
    EXPECT_TRUE(row(panel.m_tree, 0, "Pads")->isSelected());
    EXPECT_TRUE(row(panel.m_tree, 1, "Warm")->isSelected());
    EXPECT_EQ(rows(panel.m_tree, 2), std::vector<juce::String> { "Soft.oinst" });
    EXPECT_EQ(panel.m_name.getText(), "Soft");
    EXPECT_EQ(panel.m_name.getHighlightedText(), "Soft");
    EXPECT_EQ(panel.m_folder, file.getParentDirectory());
    // The destination is the path below the class's root without the extension:
    // Pads/Warm/Soft.oinst reads as /Pads/Warm/Soft.
    EXPECT_EQ(panel.destination(), "/Pads/Warm/Soft");
    EXPECT_EQ(panel.m_tree.m_pChild->rowHeight.value_or(0), 22);

    // The library actions are gone from the menus.
    EXPECT_EQ(texts(panel.m_tree.menuFor(*row(panel.m_tree, 0, "Pads"))),
              (std::vector<std::string> { "Create Directory...", "-", "Convert to/WAV", "Convert to/AIFF",
                                          "Convert to/FLAC", "Reveal in Finder" }));

    auto const image = testing_support::snapshotOf(panel, "ombrix/ui/library-save-as.png");
    auto const line = testing_support::boundsWhere(image, { 7, 29, 400, 16 }, [](juce::Colour c) {
        return testing_support::isInk(c, ombrix::ui::editorSkin().foreground_background);
    });
    EXPECT_FALSE(line.isEmpty()); // the destination line
}

TEST_F(SaveAsPanel, ReturnChoosesAndEscapeCancels)
{
    instruments().getChildFile("Pads").createDirectory();
    struct KeyCase
    {
        char const* what;
        juce::String name;
        juce::KeyPress key;
        juce::File chosen;
    };
    // The extension is appended without looking at what was typed, so Keys.oinst becomes
    // Keys.oinst.oinst. The empty file expected for Escape is how a cancelled panel reports that
    // nothing was chosen.
    KeyCase const cases[] = {
        { "the extension is always added", "Keys.oinst", juce::KeyPress(juce::KeyPress::returnKey),
          instruments().getChildFile("Pads/Keys.oinst.oinst") },
        { "Escape chooses nothing", "Keys", juce::KeyPress(juce::KeyPress::escapeKey), {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this reset the second case could pass on the first one's result.
        m_closed = false;
        m_closedWith = juce::File();
        auto& panel = open(Class::InstrumentsRoot, instruments().getChildFile("Pads"));
        // Opened on a folder, the panel has no file name to propose.
        EXPECT_TRUE(panel.m_name.isEmpty());
        panel.m_name.setText(c.name, false);
        press(panel, c.key);
        EXPECT_TRUE(m_closed);
        EXPECT_FALSE(editor->m_overlay.isVisible());
        EXPECT_EQ(m_closedWith, c.chosen);
    }
}

TEST_F(SaveAsPanel, AnEmptyNameIsRefusedWithANotice)
{
    // The notice is a desktop window of its own.
    testing_support::withDesktopWindows([this] {
        auto& panel = open(Class::InstrumentsRoot, instruments());
        press(panel, juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_FALSE(m_closed);
        EXPECT_TRUE(editor->m_overlay.isVisible());
        auto* tips = kormi::ui::TooltipWindow::instance();
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(tips->getTipText(), "Please enter a valid name");
        tips->hideTip();
    });
}

TEST_F(SaveAsPanel, ClickedRowsSetTheFolderAndTheName)
{
    maps().getChildFile("Sub").createDirectory();
    touch(maps().getChildFile("Piano.0123456789abcdef0123456789abcdef.osamp"));
    auto& panel = open(Class::SamplesMapsRoot, maps());
    EXPECT_FALSE(panel.m_search->isVisible());
    EXPECT_FALSE(panel.m_importSfz.isVisible());
    EXPECT_FALSE(panel.m_convertAudio.isVisible());
    // Sub exists on disk but gets no row, so the folder click further down is made by calling
    // itemClicked directly.
    EXPECT_EQ(rows(panel.m_tree, 0), std::vector<juce::String> { "Piano.0123456789abcdef0123456789abcdef.osamp" });

    auto& column = *panel.m_tree.m_pChild->columns[0];
    column.listBoxItemClicked(0, testing_support::mouseAt(column, { 5, 5 }));
    // The tag between name and extension is left out of the proposal.
    EXPECT_EQ(panel.m_name.getText(), "Piano");
    EXPECT_EQ(panel.m_folder, maps());
    EXPECT_EQ(panel.destination(), "/Piano");

    // A clicked folder changes the folder only.
    panel.m_tree.itemClicked(maps().getChildFile("Sub"));
    EXPECT_EQ(panel.m_name.getText(), "Piano");
    EXPECT_EQ(panel.destination(), "/Sub/Piano");

    panel.m_name.setText("Pads", false);
    press(panel, juce::KeyPress(juce::KeyPress::returnKey));
    // The folder comes from the last click and the name from the typing. The extension follows the
    // class, .osamp here where the instrument panel adds .oinst.
    EXPECT_EQ(m_closedWith, maps().getChildFile("Sub/Pads.osamp"));
}
} // namespace library_save_as_test
} // namespace
