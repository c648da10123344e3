/*
 * Drives the table cell components through a real juce::TableListBox whose model is also the
 * handler of its editable cells. The list box asks the model for cell components, the editable
 * cells take their text and validity from the model, and a committed edit comes back through
 * setCellText, which records it and refreshes the table so that the cells read the model again.
 * Mouse events are built by hand and passed straight to a cell's handlers. The editing case needs
 * a desktop window and a running message loop; the others do without both.
 */
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/CellEditableTextComponent.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace cell_components_test
{
using kormi::ui::CellEditableTextComponent;

constexpr int NAME_COLUMN = 1;
constexpr int TOGGLE_COLUMN = 2;

// A table of names; names must not be empty (an empty one is refused), and a name
// starting with "?" is shown as invalid.
struct NamesModel : juce::TableListBoxModel, CellEditableTextComponent::Handler
{
    juce::StringArray names { "Piano", "?Strings", "Bass" };
    // Holds each call of setCellText in order, refused texts included, so a test can tell one
    // commit from two and a refusal from no call.
    std::vector<std::tuple<int, int, juce::String>> edits;
    // Declared after names and edits, so it is destroyed before the data its cells read.
    juce::TableListBox table { "names", this };
    bool withListBox = true;

    NamesModel()
    {
        table.getHeader().addColumn("Name", NAME_COLUMN, 120);
        table.getHeader().addColumn("On", TOGGLE_COLUMN, 40);
        // Cells have components only while their row is in view, so the table must hold all three
        // rows; the columns take 160 of the 200 pixels.
        table.setBounds(0, 0, 200, 120);
        table.setVisible(true); // a hidden list box does not refresh its rows
        table.updateContent();
    }

    int getNumRows() override { return names.size(); }
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    // The table passes in the component it holds for the cell, null the first time, and owns what
    // is returned. Reusing it matters beyond speed: a new component on each refresh would take an
    // open editor away in mid-edit.
    juce::Component* refreshComponentForCell(int row, int columnId, bool, juce::Component* existing) override
    {
        if (columnId == NAME_COLUMN)
        {
            auto* cell = dynamic_cast<CellEditableTextComponent*>(existing);
            if (cell == nullptr)
                cell = new CellEditableTextComponent(*this);
            // Needed for a reused component too: it may have shown another row, and this is what
            // makes it read the model again after an edit.
            cell->setCell(row, columnId);
            return cell;
        }
        if (columnId == TOGGLE_COLUMN)
            return existing != nullptr ? existing : new kormi::ui::CellToggleComponent();
        return nullptr;
    }

    juce::ListBox* getListBox() override { return withListBox ? &table : nullptr; }
    // An empty text leaves names alone but is still recorded and still refreshes the table;
    // without that refresh the cell would go on showing the refused text.
    void setCellText(int row, int columnId, juce::String const& text) override
    {
        edits.emplace_back(row, columnId, text);
        if (text.isNotEmpty())
            names.set(row, text);
        table.updateContent();
        table.repaint();
    }
    juce::String getCellText(int row, int, bool& invalid) const override
    {
        // Written on each call, not only for invalid names, so a cell that turned red gets its
        // false once the name is good.
        invalid = names[row].startsWith("?");
        return names[row];
    }

    // Null when the row has no component in view. Look the cell up again after a refresh, because
    // the list box may give a component another row.
    CellEditableTextComponent* cell(int row)
    {
        return dynamic_cast<CellEditableTextComponent*>(table.getCellComponent(NAME_COLUMN, row));
    }
};

// Position and press position are the same, as are the two times, and the last argument says the
// mouse was not dragged, so the event counts as a click and not as the end of a drag.
juce::MouseEvent click(juce::Component& c, int clicks)
{
    auto const now = juce::Time::getCurrentTime();
    juce::Point<float> const at { 10.0f, 5.0f };
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, clicks, false);
}

// Through juce::Component, where the handlers are public (juce::Label keeps them protected).
void singleClick(juce::Component& c)
{
    c.mouseDown(click(c, 1));
    c.mouseUp(click(c, 1));
}

// Keeps JUCE's own order: press and release with a click count of 2, then the double-click call.
void doubleClick(juce::Component& c)
{
    c.mouseDown(click(c, 2));
    c.mouseUp(click(c, 2));
    c.mouseDoubleClick(click(c, 2));
}

TEST(CellEditableText, ClickSelectsDoubleClickEditsReturnCommitsOnce)
{
    // Editors take the keyboard focus: the table is shown in a desktop window.
    testing_support::withDesktopWindows([] {
        NamesModel model;
        juce::Component window;
        window.setBounds(50, 50, 200, 120);
        window.addAndMakeVisible(model.table);
        window.addToDesktop(0);
        window.setVisible(true);
        auto* bass = model.cell(2);
        ASSERT_NE(bass, nullptr);
        EXPECT_EQ(bass->getText(), "Bass");

        singleClick(*bass);
        EXPECT_EQ(model.table.getSelectedRow(), 2) << "a click selects the row";
        EXPECT_FALSE(bass->isBeingEdited()) << "and opens no editor";

        doubleClick(*bass);
        ASSERT_TRUE(bass->isBeingEdited());
        // The table refreshes its cells meanwhile (selection, focus): the edit survives.
        auto* editor = bass->getCurrentTextEditor();
        editor->setText("Fretless Bass", true);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !bass->isBeingEdited(); }, 1000));
        // The loop runs on after the editor has closed, so that a second commit, such as one from
        // the lost focus, would be in edits before they are counted.
        testing_support::pumpMessages(20);
        ASSERT_EQ(model.edits.size(), 1u);
        EXPECT_EQ(model.edits[0], std::make_tuple(2, NAME_COLUMN, juce::String("Fretless Bass")));
        EXPECT_EQ(model.names[2], "Fretless Bass");

        // Opened and closed without a change: nothing.
        auto* piano = model.cell(0);
        doubleClick(*piano);
        ASSERT_TRUE(piano->isBeingEdited());
        piano->getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !piano->isBeingEdited(); }, 1000));
        testing_support::pumpMessages(20);
        EXPECT_EQ(model.edits.size(), 1u);

        // A refused value: the cell shows the stored one again on its refresh.
        doubleClick(*piano);
        piano->getCurrentTextEditor()->setText({}, true);
        piano->getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // Waits on the record and not on names, which a refusal leaves as they were.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return model.edits.size() == 2u; }, 1000));
        testing_support::pumpMessages(20);
        EXPECT_EQ(model.cell(0)->getText(), "Piano");
        window.removeFromDesktop();
    });
}

TEST(CellEditableText, InvalidInIndianRedWhiteWhenValid)
{
    NamesModel model;
    auto* strings = model.cell(1);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->findColour(juce::Label::textColourId), juce::Colours::indianred);
    EXPECT_EQ(model.cell(0)->findColour(juce::Label::textColourId), juce::Colours::white);

    // The table refreshes within this call, so the new text and colour can be checked without
    // running the message loop.
    model.setCellText(1, NAME_COLUMN, "Strings");
    strings = model.cell(1);
    EXPECT_EQ(strings->getText(), "Strings");
    EXPECT_EQ(strings->findColour(juce::Label::textColourId), juce::Colours::white);

    // The cell is reused for another row: it follows.
    strings->setCell(2, NAME_COLUMN);
    EXPECT_EQ(strings->m_row, 2);
    EXPECT_EQ(strings->getText(), "Bass");
}

TEST(CellEditableText, NoListBoxSelectsNothing)
{
    NamesModel model;
    model.withListBox = false;
    auto* bass = model.cell(2);
    // The press goes straight to the cell and the table does not hear it, so a selection could
    // come only from the cell asking its handler for the list box. JUCE reports no selection as
    // -1.
    bass->mouseDown(click(*bass, 1));
    EXPECT_EQ(model.table.getSelectedRow(), -1);
}

TEST(CellComponents, ControlsInsetByTwoAndANullMenu)
{
    kormi::ui::CellToggleComponent toggle;
    kormi::ui::CellComboComponent combo;
    kormi::ui::CellLinkComponent link;
    kormi::ui::CellMenuComponent menu(new kormi::ui::MenuBox());
    kormi::ui::CellMenuComponent none(nullptr);
    // The two arrays run in parallel: entry i here is the child of entry i in cells. The cell with
    // the null menu is left out because it has no child to measure.
    juce::Component* const children[] = { &toggle.m_toggle, &combo.m_combo, &link.m_link, menu.m_pMenuBox.get() };
    juce::Component* const cells[] = { &toggle, &combo, &link, &menu };
    for (std::size_t i = 0; i < std::size(cells); ++i)
    {
        // A change of size makes JUCE call resized(), where the child gets its place: 100 x 24
        // less 2 on each side leaves 96 x 20 at (2, 2).
        cells[i]->setSize(100, 24);
        EXPECT_EQ(children[i]->getBounds(), juce::Rectangle<int>(2, 2, 96, 20)) << i;
        EXPECT_TRUE(children[i]->isVisible()) << i;
    }
    EXPECT_FALSE(combo.m_combo.getWantsKeyboardFocus());
    EXPECT_EQ(link.m_link.getName(), "Link");
    // Resizing must also work when there is no menu box to place.
    none.setSize(100, 24);
    EXPECT_EQ(none.getNumChildComponents(), 0);
}
} // namespace cell_components_test
} // namespace
