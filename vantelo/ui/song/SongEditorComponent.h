#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/FocusOnClick.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/browsers/ISongEditor.h"
#include "vantelo/ui/song/YamlTokeniser.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantelo::ui
{
/*  The song page: one song file as YAML text in a code editor with its colours, saved,
    checked (Validate, which creates no plug-in) and, while the page is in front, compiled
    and handed to the arranger each time playback starts, limited to the segment the
    "Play:" chooser shows. It asks before unsaved changes are lost and never writes a
    protected song (".pyaml") in place. A song dragged from the song browser opens.

    Single instance. Message thread, except onPreparePlay, which from another thread has
    the message thread compile the song and waits for its answer.
*/
class SongEditorComponent : public ModuleBaseComponent::Upper,
                            public Highlander<SongEditorComponent>,
                            public ISongEditor,
                            public juce::DragAndDropTarget,
                            public Arranger::Listener,
                            public Settings::Manager::Listener,
                            public juce::ChangeListener,
                            public juce::Button::Listener,
                            public kormi::ui::Toolbar::Factory
{
public:
    using Highlander<SongEditorComponent>::instance;

    /** Save, Undo and Redo of the toolbar, acting on the one song page. */
    class ToolbarDocument : public kormi::ui::Toolbar::Group, public juce::ChangeListener
    {
    public:
        static constexpr char const* SAVE = "Save";
        static constexpr char const* UNDO = "Undo";
        static constexpr char const* REDO = "Redo";

        void addToToolbar(kormi::ui::Toolbar& toolbar) override;
        void updateToolbarComponents() override;
        void buttonClicked(juce::Button* button) override;
        void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    };

    static constexpr char const* PLAY_COMBO = "PlayCombo";
    static constexpr char const* VALIDATE = "Validate";
    static constexpr char const* ALL = "All";
    static constexpr char const* NO_SONG_TEXT =
        "No active song.\nCreate a new one or select an existing to edit from the corresponding menu commands";
    static constexpr int MARGIN = 7;
    /** How long a start from another thread waits for the message thread to compile the song. */
    static constexpr int PREPARE_WAIT_MS = 5000;

    SongEditorComponent();
    ~SongEditorComponent() override;

    /** Loads the song (null closes it; the text stays). */
    void setFile(juce::File const* file);
    /*  Saves the text: to the current file (null), or makes target the current file
        first. True when the file now holds the text. A protected song is never written
        in place: a question offers Save As instead (false).
    */
    bool write(juce::File const* target);

    // ISongEditor
    juce::File openFile() const override { return m_file.value_or(juce::File()); }
    /*  With unsaved changes, "Save changes?": Yes runs then only after a real save, No
        runs it without saving, closing the box drops it. Otherwise then runs at once.
    */
    void promptForSave(std::function<void()> then) override;
    void setFile(juce::File const& file) override { setFile(&file); }
    void select() override;
    void newSong(juce::File const& folder) override;

    kormi::ui::Toolbar* getToolbar() override { return m_pToolbar.get(); }

    bool onPreparePlay() override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool onTabChanging(juce::Component* from, juce::Component* to) override;
    void onTabSelected(juce::Component* selected) override;
    void buttonClicked(juce::Button* button) override;

    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The toolbar item of that component name, or null. */
    juce::Component* toolbarItem(juce::String const& name) const;
    /** The segment chooser's box. */
    juce::ComboBox* playCombo() const;
    /** True while the text differs from what was last loaded or saved. */
    bool isChanged() const { return m_file.has_value() && m_document.hasChangedSinceSavePoint(); }
    /** Refills the segment chooser from the text: its names, then "All"; the choice kept when it still exists. */
    void refreshSegments();

    static constexpr char const* RECOVERY = "song.json";
    static constexpr char const* RECOVERY_TITLE = "Song Backup Available";
    /** Where a quit by signal keeps the unsaved song: {"file": its path, "text": the text}. */
    static juce::File recoveryFile();
    /*  For a quit by signal, which asks nothing: unsaved text is written (through a
        temporary file) as the recovery copy the next start offers. True when written; an
        unchanged song writes nothing and leaves a copy not yet offered in place.
    */
    bool keepRecoveryCopy();
    /*  Offers a recovery copy the last run left, once per run (the page's first showing):
        Yes opens it as the page's song, unsaved, over its file (after the save question
        for a changed song shown now); No drops it; a box closed unanswered keeps it for
        the next start. A copy that cannot be read is dropped with a log line.
    */
    void offerRecovery();
    /*  Reads a recovery copy: the song's file (an absolute path) and its unsaved text.
        False, with a log line, for a copy that cannot be read that way.
    */
    static bool readRecoveryCopy(juce::File const& copy, juce::File& song, juce::String& text);

    juce::CodeDocument m_document;
    YamlTokeniser m_tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> m_pEditor;
    std::optional<juce::File> m_file;
    std::unique_ptr<kormi::ui::Toolbar> m_pToolbar;
    ToolbarDocument* m_pDocumentGroup = nullptr; // owned by the toolbar

private:
    /** Compiles the shown text and segment into the arranger's instructions (message thread). */
    bool prepareNow();
    void applyEditorSettings();
    void fillCommandSlots(bool fill);

    JUCE_DECLARE_WEAK_REFERENCEABLE(SongEditorComponent)
    /*  Made on the message thread with the page, so a start on another thread only copies
        it (the weak reference's shared master is created lazily and not thread-safe).
    */
    juce::WeakReference<SongEditorComponent> m_self;
    bool m_recoveryOffered = false;
    // A click on the text gives it the keys, also the first click after a dialog has gone.
    std::unique_ptr<kormi::ui::FocusOnClick> m_pEditorFocus;
};
} // namespace vantelo::ui
