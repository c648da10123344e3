#pragma once

#include "kormi/midi/EventsFilter.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/music/Chord.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/selectors/TimeAndFormatSelectors.h"
#include "vantelo/ui/settings/MidiEventsFilterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantelo::ui
{
/*  "Style Definition": defines a new style or pad, or edits the global attributes of
    an existing one, directly on the opener's style (never a copy). New mode when the
    style's file names an existing folder (where the new style goes), edit mode
    otherwise. OK validates, then applies: in new mode it names the file and builds the
    skeleton (time signature and tempo at tick 0, "EvBase" and "Main", one track on
    channel 1 with an N-Shift rule); in edit mode it takes one undo snapshot first. The
    choice between shared and dedicated returns moves every send to the bus of the same
    position in the other container. The opener shows it with ModalWindow::show and
    writes or installs the style on 1. Message thread only.
*/
class StyleDefinitionComponent : public kormi::ui::ModalWindow, public SelectChordComponent::Parent
{
public:
    static constexpr int WIDTH = 620;
    static constexpr int HEIGHT = 560;
    static constexpr int RETURNS_SHARED = 1;
    static constexpr int RETURNS_DEDICATED = 2;
    static constexpr char const* SHARED_TEXT = "Shared (Use global returns)";
    static constexpr char const* DEDICATED_TEXT = "Dedicated (Create additional 4 Fx for this style only)";
    static constexpr char const* PATH_RESET_LOG = "The relative path of the new style to be created has been reset";
    static constexpr char const* TEMPO_ERROR = "Tempo be a real number between 40 and 240";
    static constexpr int MIN_TEMPO = 40;
    static constexpr int MAX_TEMPO = 240;
    static constexpr int EVENTS_BASE_KIND = 99999;

    /** In edit mode the tempo box shows the arranger's preset tempo (none: inherit). */
    StyleDefinitionComponent(Style* style, Resource::Type type);
    ~StyleDefinitionComponent() override;

    void buttonClicked(juce::Button* b) override;
    bool onOK() override;
    void resized() override;

    void onSelectChord(void* context, Chord const* chord) override;
    Chord const* getSelectedChord(void* context) override;

    /** The returns menu: the shared and the dedicated item. */
    std::shared_ptr<juce::PopupMenu> getReturnsMenu() const;
    void onSelectReturns(int id);

    /** The pad options the four boxes stand for (Style::FLAG_*). */
    uint32_t padOptions() const;

    /*  The tempo of a text: "inherit style" in any case gives 0; otherwise a decimal
        integer (leading spaces skipped, reading stops at the first non-digit) from 40 to
        240; nothing when it is none.
    */
    static std::optional<int> parseTempo(juce::String const& text);
    /*  A decimal integer as the definition dialogs read it: leading white space
        skipped, an optional sign, digits up to the first other character; nothing when
        there is no digit or the number leaves the int range.
    */
    static std::optional<int> parseInteger(juce::String const& text);

    /*  Moves every send of the style's tracks that targets the bus at position k of from
        to the bus at position k of to (one hold of the block lock per track).
    */
    static void retargetSends(Style& style, AudioSource const& from, AudioSource const& to);

    Style* m_pStyle;
    Resource::Type m_type;
    kormi::ui::NetGroupComponent m_attributesGroup;
    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_pathLabel;
    juce::TextEditor m_path;
    juce::TextButton m_folder { "..." };
    juce::Label m_chordLabel;
    SelectChordComponent m_chordSelector { this };
    juce::Label m_timeSignatureLabel;
    SelectTimeSignatureComponent m_timeSignature;
    juce::Label m_tempoLabel;
    SelectTempoComponent m_tempo;
    juce::Label m_ppqLabel;
    SelectPPQComponent m_ppq;
    juce::Label m_returnsLabel;
    kormi::ui::MenuBox m_returns;
    kormi::midi::EventsFilter m_eventsFilter;
    kormi::ui::NetGroupComponent m_eventsGroup;
    std::unique_ptr<MidiEventsFilterComponent> m_pEventsTable;
    bool m_dedicatedReturns = false;
    kormi::ui::NetGroupComponent m_padGroup;
    juce::ToggleButton m_usedAsPad { "Style will be used as pad" };
    juce::ToggleButton m_synchronized { "Synchronized" };
    juce::ToggleButton m_oneShot { "One Shot" };
    juce::ToggleButton m_startOnMeasure { "Start On Measure" };
    Chord m_chord;
    bool m_editMode = false;
    /** Takes the whole-style undo snapshot of edit mode (default: UndoStyle's). */
    std::function<void()> m_snapshot;

private:
    /** Builds the new style's events, sections and track (every check passed). */
    void buildSkeleton(kormi::midi::TimeSignature const& signature, int tempo);
    /** Switches between shared and dedicated returns when the choice differs from the style's. */
    void applyReturns();
    void padToggled();
};

/*  "New Section Definition": names a new section, its measures and echo measures, or
    picks a section of the edited style or of another open document to copy; also
    renames an existing section. Works on the caller's record, written only by OK.
    The edited style is the arranger's current one; the other documents are the style
    editor page's of its current kind, in document order (read at each use).
    Message thread only.
*/
class StyleSectionDefinitionComponent : public kormi::ui::ModalWindow
{
public:
    static constexpr int WIDTH = 460;
    static constexpr int HEIGHT = 210;
    static constexpr int NONE_ID = -1;
    /** The most measures a section or its echo may have. */
    static constexpr int MAX_MEASURES = 1000;

    /** What the dialog fills in; the caller owns it and keeps it beyond the dialog. */
    struct Result
    {
        Result() = default;
        /** An existing section: its name, measures and echo measures. */
        explicit Result(Style::Section* section);

        juce::String name;
        int measures = 1;
        int echoes = 1;
        Style::Section* section = nullptr;
        Style::Section* cloneSection = nullptr;
        Style* cloneStyle = nullptr;
        bool append = false;
        bool existing = false;
    };

    explicit StyleSectionDefinitionComponent(Result& result);

    /** Shows the dialog on the record; callback gets 1 after OK, 0 after Cancel. */
    static void show(Result& result, std::function<void(int)> callback);

    bool onOK() override;
    void resized() override;

    std::shared_ptr<juce::PopupMenu> getCloneMenu() const;
    void onSelectSectionClone(int id);

    /** Whether a section is offered as a clone source (not the events base nor kind 100000). */
    static bool offered(Style::Section const* section);

    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_cloneLabel;
    kormi::ui::MenuBox m_clone;
    juce::Label m_measuresLabel;
    juce::TextEditor m_measures;
    juce::Label m_echoesLabel;
    juce::TextEditor m_echoes;
    Style* m_pCloneStyle = nullptr;
    Style::Section* m_pCloneSection = nullptr;
    Result* m_pResult;

private:
    /** The other documents' styles as the menu lists them (the edited style left out). */
    std::vector<Style*> otherStyles() const;
    void showClone(Style* style, Style::Section* section, bool withFile);
};
} // namespace vantelo::ui
