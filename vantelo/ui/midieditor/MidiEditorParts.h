#pragma once

#include "vantelo/ui/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

namespace vantelo::ui
{
/*  The section ruler above the note grid: each section's name in the upper 20 px and
    its numbered measures below, on the grid's time axis (scrolled with it). A left
    click moves the arranger's play position there (m_onCursor). Message thread.
*/
class MidiEditorComponent::Upper : public juce::Component
{
public:
    static constexpr int BAND_HEIGHT = 20;

    explicit Upper(MidiEditorComponent& editor);

    void paint(juce::Graphics& g) override;
    void mouseDown(juce::MouseEvent const& event) override;

    /** The tick under x of this ruler (the grid's scroll position added). */
    unsigned tickAt(float x) const;
    /** x on this ruler of a tick. */
    float xOf(unsigned tick) const;

    /** Moves the play position (the arranger's setCursorPos); empty: nothing. */
    std::function<void(unsigned tick)> m_onCursor;

private:
    MidiEditorComponent& m_editor;
};

/*  The value lane: the velocity of every note of the selected tracks as a bar under the
    grid, whose top can be dragged (all selected notes move together when the dragged one
    is selected), and at its left the value editor of the selection. Message thread.
*/
class MidiEditorComponent::Lower : public juce::Component, public Highlander<MidiEditorComponent::Lower>
{
public:
    class MidiValue;
    using Highlander<MidiEditorComponent::Lower>::instance;
    static constexpr int MARGIN = 7;
    static constexpr int BAR_WIDTH = 7;

    explicit Lower(MidiEditorComponent& editor);
    ~Lower() override;

    void mouseMove(juce::MouseEvent const& event) override;
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Where the bars are drawn. */
    juce::Rectangle<int> getPaintRect() const;
    /** The note whose velocity handle is at (x, y), and whether it is selected. */
    kormi::midi::EventHolder const* findResizedEvent(int x, int y, bool& selected) const;
    /** Re-reads the selection (after each change of it). */
    void updateFromSelection();
    /** The value editor's value: the velocity the grid gives notes it creates. */
    int editorValue() const;

    MidiValue& valueEditor() const noexcept { return *m_pValue; }

private:
    /** x of a note bar at tick. */
    float barX(juce::Rectangle<int> const& area, double tick) const;

    MidiEditorComponent& m_editor;
    kormi::midi::EventHolder* m_pDragged = nullptr;
    bool m_draggedSelected = false;
    std::unique_ptr<MidiValue> m_pValue;
    int m_dragVelocity = 0;
    std::unique_ptr<ScopedStyleSnapshot> m_pUndo;
};

/*  The value editor: the kind and the common value of the selected events, with a slider
    and an editable label; a changed value is written into every selected event (one undo
    step). Values are limited to the slider's range of the row; a tempo must be a positive
    number and a time signature must parse. Message thread.
*/
class MidiEditorComponent::Lower::MidiValue : public juce::Component, public juce::Label::Listener, public juce::Slider::Listener
{
public:
    explicit MidiValue(MidiEditorComponent& editor);
    ~MidiValue() override;

    void mouseUp(juce::MouseEvent const& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

    void updateFromSelection();
    /** Writes the pending value into every selected event. */
    void applyValue();
    /** The caption of the header. */
    juce::String caption() const;

    int m_row = 0;
    int m_value = 100;
    juce::String m_text;
    bool m_mixedKinds = false;
    bool m_differentValues = false;
    int m_remembered = 100;
    juce::var m_pending;
    juce::Slider m_slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label m_label;

private:
    MidiEditorComponent& m_editor;
};

/*  The editor's tool group on its toolbar: "Select" and "Edit" tools, snap, triplet and
    "Quantize". Owned by the toolbar.
*/
class MidiEditorComponent::ToolbarEditGroup : public kormi::ui::Toolbar::Group
{
public:
    static constexpr char const* SELECT = "Select";
    static constexpr char const* EDIT = "Edit";
    static constexpr char const* SNAP = "Snap";
    static constexpr char const* TRIPLET = "Triplet";
    static constexpr char const* QUANTIZE = "Quantize";

    explicit ToolbarEditGroup(MidiEditorComponent& editor) : m_editor(editor) {}

    void addToToolbar(kormi::ui::Toolbar& toolbar) override;
    void updateToolbarComponents() override;
    void buttonClicked(juce::Button* button) override;

private:
    MidiEditorComponent& m_editor;
};
} // namespace vantelo::ui
