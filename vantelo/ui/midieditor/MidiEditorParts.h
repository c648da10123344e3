#pragma once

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
    grid. m_value is the velocity the grid gives notes it creates. Message thread.
*/
class MidiEditorComponent::Lower : public juce::Component, public Highlander<MidiEditorComponent::Lower>
{
public:
    using Highlander<MidiEditorComponent::Lower>::instance;
    static constexpr int MARGIN = 7;
    static constexpr int BAR_WIDTH = 7;

    explicit Lower(MidiEditorComponent& editor);

    void paint(juce::Graphics& g) override;
    /** Where the bars are drawn. */
    juce::Rectangle<int> getPaintRect() const;
    /** Re-reads the selection (after each change of it). */
    void updateFromSelection();

    int m_value = 100;       // the common velocity of the selection, or the remembered one
    int m_remembered = 100;  // the last common velocity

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
