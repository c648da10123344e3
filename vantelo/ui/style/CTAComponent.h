#pragma once

#include "kormi/ui/LinkButton.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/Panel.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/selectors/MidiRangeComponent.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/selectors/SelectNoteComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vantelo::ui
{
/*  "Chord Transposition Algorithm (Advanced)": edits every chord-transposition rule of
    one style track, its master rule and the rules of the sections that override it.

    The dialog works on copies (the working master and the working section rules) and
    writes them back itself on OK, after one undo snapshot of the style, in one hold of
    the audio-block lock; then it tells its opener through m_onWritten. Cancel drops the
    copies. Every edit in the group and the editor goes to all selected rows; a section
    that inherits is never given a rule by an edit.

    Message thread only; the dialog is modal. The track and the style are not owned and
    must outlive the dialog.
*/
class CTAComponent : public kormi::ui::ModalWindow
{
public:
    class Navigator;
    class Group;
    class Instance;

    using Sections = std::unordered_map<void*, std::unique_ptr<CTA>>;

    static constexpr int WIDTH = 980;
    static constexpr int HEIGHT = 580;
    static constexpr char const* TITLE = "Chord Transposition Algorithm (Advanced)";

    CTAComponent(Track& track, Style& style, std::function<void()> onWritten = {});
    ~CTAComponent() override;

    /*  Builds the dialog for the track and shows it modally without blocking, resizable
        but never smaller than 980 x 580. onWritten runs after an OK has written the rules
        back (the track page refreshes itself there).
    */
    static juce::DialogWindow* open(Track& track, Style& style, std::function<void()> onWritten);

    bool onOK() override { return true; }
    void resized() override;

    /*  The result handler: 1 (OK) takes the snapshot, writes the working copies back in
        one hold of the block lock (the dialog keeps none of them) and calls m_onWritten;
        0 (Cancel) does nothing.
    */
    void onResult(int result);

    /** The working rule of a section (null: the working master), or null when it inherits. */
    CTA* workingRule(Style::Section const* section) const;

    Style& m_style;
    Track& m_track;
    std::unique_ptr<CTA> m_pMaster;
    Sections m_sections;

    kormi::ui::Panel m_navigatorPanel;
    kormi::ui::Panel m_groupPanel;
    kormi::ui::Panel m_editorPanel;
    kormi::ui::LinkButton m_copyLink { "Copy to selection" };

    Navigator* m_pNavigator = nullptr;
    Group* m_pGroup = nullptr;
    Instance* m_pEditor = nullptr;

    // Seams, set before OK: the undo snapshot (default: the style editor's history) and
    // the write-back (default: Track::setCTAs, one hold of the block lock).
    std::function<void()> m_snapshot;
    std::function<void(Track&, std::unique_ptr<CTA>, Sections)> m_writeBack;
    std::function<void()> m_onWritten;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CTAComponent)
};

/*  The rows the edits apply to: the master row ("T: " and the track's name) and one row
    per section of the style, each inheriting the master or overriding it.
*/
class CTAComponent::Navigator : public juce::Component, public juce::TableListBoxModel
{
public:
    static constexpr int COLUMN_SOURCE = 1;
    static constexpr int COLUMN_MODE = 2;
    static constexpr int MODE_INHERITS = 1;
    static constexpr int MODE_OVERRIDES = 2;

    explicit Navigator(CTAComponent& owner);

    void resized() override;
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;

    /*  Calls fn(section, rule) for every rule of the selection, in row order: the working
        master for the master row, a section's working rule; an inheriting section is
        skipped, and a container gives three calls, one per sub-rule (low, middle, high).
    */
    void callbackOnSelection(std::function<void(Style::Section*, CTA*)> const& fn, bool unused = false);

    /** Gives every other selected row a copy of the shown rule (the whole container when one is shown). */
    void copyCTAToSelection();

    /** The row's combo box: "Inherits track" (1) or "Overrides track" (2) for the selected sections. */
    void setMode(Style::Section* section, int mode);

    /** The section of a row (null for the master row and for a row past the list). */
    Style::Section* sectionOf(int row) const;

    /** The text of a cell ("" for a row past the list). */
    juce::String cellText(int row, int columnId) const;

    CTAComponent& m_owner;
    juce::TableListBox m_table;
    Style::Section* m_pCurrent = nullptr;
    std::vector<Style::Section*> m_selected;
};

/*  Whether the shown row's rule is one rule ("Individual") or a container of three
    ("Container"), the container's middle range and which sub-rule the editor shows.
*/
class CTAComponent::Group : public juce::Component
{
public:
    static constexpr int TYPE_INDIVIDUAL = 1;
    static constexpr int TYPE_CONTAINER = 2;

    explicit Group(CTAComponent& owner);

    void resized() override;

    /** The boxes, the editor panel's title and the visibility of group and editor. */
    void updateUI();
    void onSelectType(int id);
    void onSelectSub(int id);
    void onMidRange(juce::Range<int> const& range);

    /** Replaces the working rule of a row (null: the master); takes the rule. */
    void setCurrentCTA(Style::Section* section, std::unique_ptr<CTA> rule);

    /*  Follows the current row's rule after it was replaced or first shown: the container
        (or none), the shown rule (its sub-rule at m_subIndex), the editor and the group.
    */
    void follow(CTA* inEffect);

    std::shared_ptr<juce::PopupMenu> typeMenu() const;
    std::shared_ptr<juce::PopupMenu> subMenu() const;
    /** "Full Range", or "Low Range", "Mid Range", "High Range" for the sub-rule on display. */
    juce::String subText() const;

    CTAComponent& m_owner;
    CTAContainer* m_pContainer = nullptr;
    juce::Label m_typeLabel { {}, "Type:" };
    kormi::ui::MenuBox m_type;
    juce::Label m_midLabel { {}, "Mid Range:" };
    MidiRangeComponent::MenuBox m_mid;
    juce::Label m_subLabel { {}, "Sub CTA:" };
    kormi::ui::MenuBox m_sub;
    int m_subIndex = 0;
};

/*  The editor of the shown rule (m_pCTA: the working master, a section rule or a
    sub-rule). Every control but the type writes through the navigator's selection;
    the type replaces rules (see onSelectCTA).
*/
class CTAComponent::Instance : public juce::Component,
                               public SelectChordComponent::Parent,
                               public SelectNoteComponent::Parent,
                               public SelectNotesComponent::Listener,
                               public SelectSymbolsComponent::Listener
{
public:
    explicit Instance(CTAComponent& owner);
    ~Instance() override;

    void resized() override;
    void updateUI();

    std::shared_ptr<juce::PopupMenu> getCTAMenu() const;
    /** The rule-class menu with the items of current's class (and target) ticked; none for null. */
    static std::shared_ptr<juce::PopupMenu> ruleMenu(CTA const* current);
    void onSelectCTA(int id);
    std::shared_ptr<juce::PopupMenu> getBindChordMenu() const;
    void onSelectBindChord(int id);
    std::shared_ptr<juce::PopupMenu> getRTRMenu() const;
    void onSelectRTR(int id);
    std::shared_ptr<juce::PopupMenu> getTJPMenu() const;
    void onSelectTJP(int id);

    void onSelectChord(void* context, Chord const* chord) override;
    Chord const* getSelectedChord(void* context) override;
    juce::String chordNullText(void* context) const override;
    void onSelectNote(Note const* note) override;
    CTA::KeyNote const* getSelectedNote() override;
    juce::String noteNullText() const override;
    void onSelectedNotesChanged(SelectNotesComponent::Notes& notes, int bit, bool state) override;
    void onSelectedSymbolsChanged(Scale::Ids& ids, int id, bool state) override;

    /*  A new rule of the class and kind of a type-menu id, carrying the old rule's fields
        over (root chord shared, limit key, ranges, RTR, TJP, muted sets, flag bits 1 to
        31); null for an id without an item.
    */
    static std::unique_ptr<CTA> createFromId(int id, CTA const& old);
    /** "U-Shift [Bass]" for a shift rule, the class name otherwise. */
    static juce::String typeText(CTA const& rule);

    CTAComponent& m_owner;
    CTA* m_pCTA = nullptr;
    kormi::ui::NetGroupComponent m_generic;
    juce::Label m_typeLabel { {}, "Class:" };
    kormi::ui::MenuBox m_type;
    juce::Label m_chordLabel { {}, "Root Chord:" };
    SelectChordComponent m_chord { this };
    juce::Label m_bindLabel { {}, "Expects Chord:" };
    kormi::ui::MenuBox m_bind;
    juce::Label m_rtrLabel { {}, "Chord Switch:" };
    kormi::ui::MenuBox m_rtr;
    juce::Label m_tjpLabel { {}, "Section Switch:" };
    kormi::ui::MenuBox m_tjp;
    juce::Label m_limitLabel { {}, "Limit Key:" };
    SelectNoteComponent m_limit { this };
    juce::Label m_ctaRangeLabel { {}, "CTA Range:" };
    juce::Label m_forcedRangeLabel { {}, "Forced Range:" };
    juce::Label m_playableRangeLabel { {}, "Playable Range:" };
    juce::Label m_ctaRangeNote;
    juce::Label m_forcedRangeNote;
    juce::Label m_playableRangeNote;
    MidiRangeComponent::MenuBox m_ctaRange;
    MidiRangeComponent::MenuBox m_forcedRange;
    MidiRangeComponent::MenuBox m_playableRange;
    kormi::ui::NetGroupComponent m_hotNotes;
    SelectMultiChordComponent m_selector { nullptr, nullptr };
    SelectNotesComponent::Notes m_playedRoots;
    Scale::Ids m_playedTypes;

private:
    // The limit key handed to the note selector (it asks for a key note).
    CTA::KeyNote m_shownLimit;
};
} // namespace vantelo::ui
