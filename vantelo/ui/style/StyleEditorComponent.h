#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/MultiDocumentComponent.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/music/Chord.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/ModuleBaseComponent.h"
#include "vantelo/ui/UndoStyle.h"
#include "vantelo/ui/mixer/MemoryPoolComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"

#include <functional>
#include <memory>

namespace vantelo::ui
{
/*  The style editor page: every open style is a document of the style documents bar,
    the four pad slots are the fixed documents of the pad documents bar, and the
    document shown is the arranger's current style, so that what is edited is what
    plays. Activating a document points the style history at its style (which empties
    the history); while the arranger plays no document can be activated.

    The page owns its toolbar (shown by the main window beside the main tabs), the tabs
    "Timeline" and "Memory Pool (S)" (the memory-pool view of the edited style's own
    pool), the tracks panel and the mixer view shown in the lower panel "MIXER". The
    timeline tab holds the tracks' lanes in their scroll view; the tracks panel beside it
    holds one header per track. Its mixer operator, copy memory and mixer rebuild scope
    are Operator, Memory and RebuildMixer.

    One live page (Highlander). Message thread only; the arranger's reports from other
    threads are taken to the message thread before they touch the page.
*/
class StyleEditorComponent : public ModuleBaseComponent::Upper,
                             public Highlander<StyleEditorComponent>,
                             public UndoManager<Style>::Listener,
                             public Arranger::Listener,
                             public kormi::ui::MultiDocumentComponent::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public kormi::ui::Toolbar::Factory
{
public:
    using Highlander<StyleEditorComponent>::instance;
    using Operator = StyleEditorOperator;
    using Memory = StyleEditorMemory;
    using RebuildMixer = StyleEditorRebuildMixer;

    /** An open style, or a pad slot (fixed, not closable; no style when nothing is assigned). */
    class Document : public kormi::ui::MultiDocumentComponent::Document
    {
    public:
        explicit Document(std::shared_ptr<Style> style);
        bool canClose() const override { return ! m_fixed; }

        std::shared_ptr<Style> m_style;
        int64_t m_cursorTick = -1; // -1: no stored position
        Chord m_playChord;
        bool m_fixed = false;
    };

    static constexpr int NUM_PADS = 4;
    static constexpr int PAD_TAB_WIDTH = 160;
    static constexpr int TRACKS_MIN_WIDTH = 268;
    static constexpr int RIGHT_MARGIN = 7;
    static constexpr int INFO_TOP_GAP = 47; // room above the tracks panel for the information strip
    static constexpr char const* LAYOUT_KEY = "ui::stretchable_style_editor";
    static constexpr char const* NO_STYLE_TEXT = "No active style.\nCreate a new one or select an existing from the browser window.";
    static constexpr char const* AUDIO_PAD_TEXT = "Cannot edit audio pads in style editor";
    static constexpr char const* PLAYING_TITLE = "Arranger is playing";
    static constexpr char const* PLAYING_TEXT = "Cannot switch styles while the arranger is playing";
    static constexpr char const* LEAVE_PLAYING_TEXT = "Cannot leave the Style Editor while the arranger is playing";

    /** Shows the refusal while the arranger plays (default: a message box without waiting). */
    static inline std::function<void(juce::String const& title, juce::String const& text)> m_tellPlaying_S;

    StyleEditorComponent();
    ~StyleEditorComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    kormi::ui::Toolbar* getToolbar() override { return m_pToolbar.get(); }

    // kormi::ui::MultiDocumentComponent::Listener
    void onDocumentActivated(kormi::ui::MultiDocumentComponent* bar, kormi::ui::MultiDocumentComponent::Document* doc) override;
    void onDocumentClosing(kormi::ui::MultiDocumentComponent* bar, kormi::ui::MultiDocumentComponent::Document* doc) override;
    bool canActivateDocument(kormi::ui::MultiDocumentComponent* bar, kormi::ui::MultiDocumentComponent::Document* doc) override;

    /** Resource::Style (0) edits styles, Resource::Pad (15) pads. */
    void setEditType(Resource::Type type);
    /** Refills the play selector: the style's sections, a separator, "Timeline". */
    void populatePlayCombo(Style* style, bool selectCurrent);
    /** Lays out and repaints the timeline's lanes and the page. */
    void repaintAll();
    /*  Refills the mixer view from the edited style (its strips under the style's master
        strip), with the shared LED repainting paused meanwhile.
    */
    void rebuildMixer();
    /** Opens a style as a new document of the style bar, which activates it unless the arranger plays. */
    Document* openStyle(std::shared_ptr<Style> style);

    // ModuleBaseComponent::Upper
    void onTabSelected(juce::Component* selected) override;
    /*  Leaving the page: refused while the arranger or a pad plays, or when the save
        question is dismissed; otherwise the history lets go of the style, the metronome
        goes off and the style edited last becomes the arranger's style again.
    */
    bool onTabChanging(juce::Component* from, juce::Component* to) override;

    /*  Arranger::Listener. Play and stop may be reported on any thread: the answer to
        onPreparePlay is given at once, and the work is posted to the message thread.
        A play run groups its edits into one history step, taken at the first edit (so a
        run without edits costs no redo step), and a run without edits leaves the style's
        modified flag as it was when play started.
    */
    bool onPreparePlay() override;
    void onStop() override;
    void onMetronomeChanged(bool const& on) override;
    /** UndoManager<Style>::Listener: an undo or redo restored a copy; the headers re-bind. */
    void onPerform(Style*) override;

    // juce::Button::Listener, juce::ComboBox::Listener
    void buttonClicked(juce::Button* button) override;
    /** "PlayCombo": a section is requested, or "Timeline" (the last item) plays the whole style. */
    void comboBoxChanged(juce::ComboBox* combo) override;

    /** The first toolbar item of a component name, or null. */
    juce::Component* toolbarItem(juce::String const& name) const;

    Resource::Type m_editType = Resource::Style;
    kormi::ui::MultiDocumentComponent m_styleBar;
    kormi::ui::MultiDocumentComponent m_padBar;
    Document* m_pActive = nullptr;
    std::shared_ptr<Style> m_spEdited;
    std::shared_ptr<Style> m_spPending;
    std::shared_ptr<Style> m_spLastStyle;
    Document* m_pPadDocument = nullptr;
    Operator m_operator;
    Memory m_memory;
    std::unique_ptr<MixerComponent> m_pMixer;
    kormi::ui::TabsComponent m_tabs;
    MemoryPoolComponent* m_pMemoryPool = nullptr; // the second tab's content, owned by the tabs
    kormi::ui::ScrollableComponent* m_pLanes = nullptr; // the timeline tab's content, owned by the tabs
    std::unique_ptr<juce::Component> m_pTracks;           // the tracks panel (StyleTracksComponent)
    std::unique_ptr<kormi::ui::StretchableContainer> m_pLayout;
    std::unique_ptr<kormi::ui::Toolbar> m_pToolbar;
    std::vector<std::unique_ptr<Document>> m_documents; // every document of both bars
    bool m_ownStyleChange = false;
    kormi::ui::Toolbar::Group* m_pDocumentGroup = nullptr; // the Save/Undo/Redo group, owned by the toolbar
    bool m_playing = false;          // a play run of the page is under way (message thread)
    bool m_modifiedAtPlay = false;   // the edited style's modified flag when it started

private:
    /** Fills (or empties) the main window's Undo, Redo and Save slots for style editing. */
    void fillCommandSlots(bool fill);
    /** Tells the performer and answers true while the arranger or a pad plays. */
    bool refuseWhilePlaying(juce::String const& text);
    void applyEditType();
};
} // namespace vantelo::ui
