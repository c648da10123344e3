#pragma once

#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"

namespace vantelo::ui
{
/*  The section ruler: each section's name in the upper 20 px and its numbered measures
    below, on the time axis of the view it stands over. That view is a TimelineCursor:
    its zoom (timelineZoom), its first tick (ticksOffset) and the horizontal position of
    its scroll view (timelineScrollableComponent) place the ticks, so the ruler scrolls
    and zooms with what lies under it and with the play line. The MIDI editor puts one
    over its note grid, the style editor's timeline one over the track lanes.

    What the ruler edits, and the transport it checks, come from the Context it is
    built on. A left click moves the play position (m_onCursor) and selects the section
    (name band) or measure; a right click opens the section menu, whose commands change
    the style's sections (one undo step each), tell the listeners and let the owner lay
    its views out again (m_relayout). Message thread.
*/
class MidiEditorComponent::Upper : public juce::Component
{
public:
    static constexpr int BAND_HEIGHT = 20;

    // Menu ids.
    static constexpr int CMD_FIRST_BEAT = 900;
    static constexpr int CMD_ANY_BEAT = 901;
    static constexpr int CMD_INSERT_MEASURES = 1000; // + n
    static constexpr int CMD_INSERT_CUSTOM = 2999;
    static constexpr int CMD_APPEND_MEASURES = 3000; // + n
    static constexpr int CMD_APPEND_CUSTOM = 4999;
    static constexpr int CMD_REMOVE_MEASURE = 5000;
    static constexpr int CMD_INSERT_SECTION = 6000;
    static constexpr int CMD_APPEND_SECTION = 7000;
    static constexpr int CMD_EDIT_SECTION = 8000;
    static constexpr int CMD_REMOVE_SECTION = 8001;
    static constexpr int CMD_SPLIT = 8002;
    static constexpr int CMD_MERGE = 8003;
    static constexpr int CMD_COPY = 8004;
    static constexpr int CMD_PASTE = 8005;
    static constexpr int CMD_INSERT_ECHO = 9000; // + n
    static constexpr int CMD_ECHO_CUSTOM = 10999;
    static constexpr int CMD_REMOVE_ECHO = 11000;
    static constexpr int CMD_MOVE = 12000; // + index
    static constexpr int CMD_SUCCESSOR_NONE = 14000;
    static constexpr int CMD_SUCCESSOR_PREVIOUS = 14001;
    static constexpr int CMD_SUCCESSOR_ENDING = 14002;
    static constexpr int CMD_SUCCESSOR = 14003; // + index
    static constexpr int CMD_GROUP = 30000; // + 0..3
    static constexpr int MAX_MEASURES = 1000;

    static constexpr uint32_t SWITCH_PREVIOUS = 1;
    static constexpr uint32_t SWITCH_ENDING = 2;
    static constexpr uint32_t SWITCH_ANY_BEAT = 4;

    class Listener
    {
    public:
        virtual void onStyleEventsChanged() = 0;
        virtual ~Listener() = default;
    };

    /** axis and context are not owned and must outlive the ruler. */
    Upper(TimelineCursor& axis, Context& context);

    void paint(juce::Graphics& g) override;
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;

    /** The tick under x of this ruler (the view's scroll position added). */
    unsigned tickAt(float x) const;
    /** x on this ruler of a tick. */
    float xOf(unsigned tick) const;

    /*  What the properties inspector shows of the selection: the style's properties when
        nothing is selected; a section as "Style Section" with its "Echo" and
        "Successor"; a measure as "Measure n" with its section and tick range.
    */
    juce::var inspectorProperties() const;

    /** The section menu for the current selection and the tick at the release; empty: no menu. */
    juce::PopupMenu buildMenu(unsigned releaseTick) const;
    /** Runs one menu command (the playing state and the section are checked again here). */
    void onMenuCommand(int id);
    /*  Reads the measure-count prompt's text: the number of the command (base + n), or 0
        with the refusal told ("Not a valid number of measures", "Cannot add more than
        1000 measures").
    */
    int measurePromptCommand(int base, juce::String const& text) const;
    /** The name of a pasted copy of name: free as it is, else " - Copy", " - Copy2", ... */
    static juce::String pasteName(Style const& style, juce::String const& name);

    void addListener(Listener* listener) { m_listeners.push_back(listener); }
    void removeListener(Listener* listener) { std::erase(m_listeners, listener); }

    int m_selectionKind = -1; // -1 nothing, 0 a measure, 1 a section
    unsigned m_measureIndex = 0;
    unsigned m_sectionIndex = 0;
    bool m_inEcho = false;
    unsigned m_selectedBegin = 0;
    unsigned m_selectedEnd = 0;

    /*  Whether the owner shows one section alone (the editor's single-section display):
        then only the section at the axis's ticksOffset and its echo are drawn. Empty: never.
    */
    std::function<bool()> m_showsSingleSection;
    /** Lays out and repaints the owner's views under the ruler after a command; empty: nothing. */
    std::function<void()> m_relayout;
    /** Moves the play position (the arranger's setCursorPos); empty: nothing. */
    std::function<void(unsigned tick)> m_onCursor;
    /** Shows a message box (title, text); default kormi::ui::MsgBox. */
    std::function<void(juce::String const&, juce::String const&)> m_tell;
    /** Asks Yes/No (title, text, answer 1 for Yes); default a message box. */
    std::function<void(juce::String const&, juce::String const&, std::function<void(int)>)> m_confirm;
    /** Asks for a count of measures (label, answer with the text, or nothing on Cancel). */
    std::function<void(juce::String const&, std::function<void(juce::String const&)>)> m_prompt;
    /*  The style editor's copy memory: remembers a section, and gives the remembered one
        back (null: none). A section of the edited style is pasted here with cloneSection;
        one of another style goes to m_pasteForeign (the clone-definition window), when set.
    */
    std::function<void(Style::Section*)> m_copy;
    std::function<Style::Section*()> m_copied;
    /*  Copies a section of another style next to the section at index (after it when
        after is set) under name, once the user has mapped its tracks; the undo snapshot
        is already taken, and a cancel withdraws it. Empty: such a paste does nothing.
    */
    std::function<void(Style::Section const* source, unsigned index, juce::String const& name, bool after)>
        m_pasteForeign;
    /** Pastes source directly after the section at index, named by pasteName; the copy, or null. */
    Style::Section* pasteSection(Style::Section const* source, unsigned index);
    /*  The section definition dialog (new before or after, or edit); empty: not offered.
        The style editor page sets it to openSectionDialog.
    */
    std::function<void(int command, unsigned index)> m_defineSection;

    using SectionDefinition = StyleSectionDefinitionComponent::Result;
    /*  The record the dialog starts from: for CMD_EDIT_SECTION the section at index (its
        name, measures and echo measures), else the defaults, append set for
        CMD_APPEND_SECTION. Null when there is no section at index.
    */
    std::shared_ptr<SectionDefinition> sectionDefinition(int command, unsigned index) const;
    /** Shows StyleSectionDefinitionComponent on that record; its answer goes to defineSection. */
    void openSectionDialog(int command, unsigned index);
    /*  The dialog's answer: 0 clears the selection; otherwise, when still stopped and the
        section at index is the one asked about, one undo step renames the edited section,
        copies the clone source (through m_pasteForeign for another style's) or inserts a
        new empty section, then refreshes.
    */
    void defineSection(int code, unsigned index, SectionDefinition const& result);

    /*  Clears the selection, repaints the ruler, tells the context that the selected
        tracks' events changed and lets the owner lay out (m_relayout); with changed,
        first purifies the style and tells the listeners.
    */
    void refresh(bool changed);

private:
    void tell(juce::String const& title, juce::String const& text) const;
    Style::Section* selectedSection() const;
    // Steps of onMenuCommand: the measure count prompt, removing (asked for the events
    // base), merging and pasting; the last two false when nothing changed to refresh.
    void askForMeasures(int id);
    void removeSectionAsked(Style::Section* section, Style* style);
    bool mergeSelectedSection(Style::Section* section, Style* style);
    bool pasteCopiedSection(Style* style);
    /** The style's ticks per quarter note, DEFAULT_PPQ without a style. */
    unsigned ppq() const;
    /** The axis's horizontal scroll position in pixels. */
    int viewOffset() const;
    bool showsSingleSection() const { return m_showsSingleSection && m_showsSingleSection(); }

    TimelineCursor& m_axis;
    Context& m_context;
    std::vector<Listener*> m_listeners;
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
class MidiEditorComponent::Lower::MidiValue : public juce::Component,
                                              public juce::Label::Listener,
                                              public juce::Slider::Listener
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

/*  The editor's tool group on its toolbar: the "Select" and "Edit" tools, the grid
    combo, triplet, zoom menu, single-section display, snap menu and "Quantize". It keeps
    no state: every control shows the editor's. Owned by the toolbar; message thread.
*/
class MidiEditorComponent::ToolbarEditGroup : public kormi::ui::Toolbar::Group,
                                              public Highlander<MidiEditorComponent::ToolbarEditGroup>,
                                              public juce::ComboBox::Listener
{
public:
    using Highlander<MidiEditorComponent::ToolbarEditGroup>::instance;
    static constexpr char const* SELECT = "Select";
    static constexpr char const* EDIT = "Edit";
    static constexpr char const* GRID = "GridCombo";
    static constexpr char const* TRIPLET = "Triplet";
    static constexpr char const* ZOOM = "Zoom";
    static constexpr char const* SSD = "SSD";
    static constexpr char const* SNAP = "Snap";
    static constexpr char const* QUANTIZE = "Quantize";

    static constexpr int ZOOM_BOTH = 0;
    static constexpr int ZOOM_HORIZONTAL = 1000;
    static constexpr int ZOOM_VERTICAL = 3000;
    static constexpr int SNAP_BASE = 501; // + snap mode

    explicit ToolbarEditGroup(MidiEditorComponent& editor) : m_editor(editor) {}

    void buttonClicked(juce::Button* button) override;
    void addToToolbar(kormi::ui::Toolbar& toolbar) override;
    void updateToolbarComponents() override;
    void comboBoxChanged(juce::ComboBox* combo) override;

    juce::PopupMenu zoomMenu() const;
    juce::PopupMenu snapMenu() const;
    /** The result of the zoom and snap menus (0: dismissed). */
    void onSelectMenuItem(int id);
    /** The toolbar item of a name, or null. */
    juce::Component* item(juce::String const& name) const;

private:
    MidiEditorComponent& m_editor;
};
} // namespace vantelo::ui
