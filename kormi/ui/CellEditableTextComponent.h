#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  An editable text cell of a juce::TableListBox. It shows the text the model gives
    for its row and column (indian red when the model calls it invalid, else white),
    selects rows on a single click as the table does, opens its editor on a double
    click and hands a changed text to the model when the editor closes (Return or
    loss of focus). The model refuses a value by keeping its data: the next setCell
    shows the stored text again.

    The model implements Handler and outlives the cells. Message thread only.
*/
class CellEditableTextComponent : public juce::Label
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        /** The list box that shows the cells; null is allowed (no row selection). */
        virtual juce::ListBox* getListBox() = 0;
        /** Receives an edited text for row and column id. */
        virtual void setCellText(int row, int columnId, juce::String const& text) = 0;
        /** The text for row and column id; sets invalid to true to show it as wrong. */
        virtual juce::String getCellText(int row, int columnId, bool& invalid) const = 0;
    };

    explicit CellEditableTextComponent(Handler& handler);

    /** The table's cell for row and columnId: existing when it is a cell of handler (the
        table hands back the component it had), else a new one (existing is deleted). */
    static CellEditableTextComponent* reuseOrCreate(juce::Component* existing, Handler& handler, int row, int columnId);

    /** Points the cell at row and columnId and shows the model's text. Call on every
        refresh: the table reuses cells for other rows. */
    void setCell(int row, int columnId);

    void mouseDown(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    void textWasEdited() override;

    Handler& m_handler;
    int m_row = 0;
    int m_column = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CellEditableTextComponent)
};
} // namespace kormi::ui
