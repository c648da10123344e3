#pragma once

#include "aloop/Model.h"
#include "aloop/Processor.h"
#include "kormi/ui/LinkButton.h"
#include "kormi/ui/Panel.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/browsers/AudioLoopTreeComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace aloop
{
/*  The window of the audio-loop player: the loops library ("Library"), the table of the
    player's loops ("Audio Loops") with the "Templates" and details links, the waveform
    of the selected loop ("Waveform") and the details column of the selected loops.

    An edit made in a row goes to the row's loop and, when that loop is selected, to
    every selected loop in ascending row order. Writes of values the player reads take
    the model's mutex; listeners are told after it is released.

    Message thread only. The processor outlives its editor.
*/
class Editor : public juce::AudioProcessorEditor,
               public juce::TableListBoxModel,
               public Model::Listener,
               public vantelo::ui::SelectChordComponent::Parent
{
public:
    class LoopsTree;
    class LoopsViewer;
    class Waveform;
    class Advanced;

    static constexpr int WIDTH_NARROW = 913;
    static constexpr int WIDTH_WIDE = 1280;
    static constexpr int HEIGHT = 760;

    enum Column
    {
        COLUMN_FILE = 1,
        COLUMN_STATUS = 2,
        COLUMN_TRIGGER = 3,
        COLUMN_NOTE = 4,
        COLUMN_CHORD = 5,
    };

    explicit Editor(Processor& processor);
    ~Editor() override;

    /** Makes aloop::Processor::createEditor give this editor (the views' start-up calls it). */
    static void linkToProcessor();

    /** Shows or hides the details column; the window becomes 1280 or 913 wide. */
    void showAdvanced(bool show);
    /** The details link: toggles the column and stores the state in option 127. */
    void toggleAdvanced();

    void mouseDrag(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The loops table.
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void cellClicked(int row, int columnId, juce::MouseEvent const& e) override;
    void cellDoubleClicked(int row, int columnId, juce::MouseEvent const& e) override;

    // The chord selectors of the table (context: the row's loop).
    void onSelectChord(void* context, vantelo::Chord const* chord) override;
    void onSelectMultiChord(void* context, vantelo::MultiChord const& multiChord) override;
    vantelo::Chord const* getSelectedChord(void* context) override;
    vantelo::MultiChord const* getSelectedMultiChord(void* context) override;

    void propertyChanged(Model::Loop* loop, void* what) override;
    void propertyChanged(Model* model, void* what) override;

    /** Calls fn(row, loop) for every selected row in ascending order. */
    void callbackOnSelection(std::function<void(int, Model::Loop*)> const& fn) const;
    bool isLoopInSelection(Model::Loop const* loop) const;
    /** The loop of a row, or null past the list. */
    std::shared_ptr<Model::Loop> loopAt(int row) const;

    /** The selection-mode menu of the Trigger cells and its choice (0 does nothing). */
    static std::shared_ptr<juce::PopupMenu> modeMenu(unsigned int mode);
    void onSelectMode(int mode);
    /** The trigger note chosen in a row's Note cell. */
    void onSelectKey(Model::Loop* loop, int key);

    /** The right-click menu of a row (its items carry their actions). */
    std::unique_ptr<juce::PopupMenu> createCellMenu(int row);
    void play(std::shared_ptr<Model::Loop> loop);
    void stop();
    /** The message of a loop's "ERROR" link: title "Error", text and option flags. */
    static std::pair<juce::String, int> statusMessage(Model::Loop const& loop);

    /** "Search for missing files...": re-creates the selected loops from a chosen folder. */
    void searchMissingFiles();

    /** The templates folder ("audio_loops_templates" in the application-support folder). */
    static juce::File templatesFolder();
    /** The templates menu: "Apply" with one item per template, then "Save". */
    std::unique_ptr<juce::PopupMenu> createTemplatesMenu();
    void showTemplatesMenu();
    /** Applies a template onto the present loops; false (nothing changed) when refused. */
    bool applyTemplate(juce::File const& file);
    /** Saves the model's state under a typed name (its last path component only); false on failure. */
    bool saveTemplate(juce::String const& typedName);

    static juce::String modeName(unsigned int mode);

    Processor& m_processor;
    std::unique_ptr<LoopsTree> m_pTree;
    kormi::ui::Panel m_libraryPanel;
    std::unique_ptr<LoopsViewer> m_pViewer;
    kormi::ui::Panel m_loopsPanel;
    std::unique_ptr<Waveform> m_pWaveform;
    kormi::ui::Panel m_waveformPanel;
    Advanced* m_pAdvanced = nullptr;
    kormi::ui::Panel m_advancedPanel;
    bool m_advancedVisible = false;

    /*  Told after every edit an editor makes (every change its model announces but the
        thumbnail's). linkToProcessor sets it to markStyleModified.
    */
    static inline std::function<void(Processor&)> m_onEdited_S;
    /** Marks the style of the style editor modified when one of its tracks plays the player. */
    static void markStyleModified(Processor& player);
    /** Whether the source's instrument is this player. */
    static bool plays(vantelo::AudioSource const& source, Processor const& player);

    /** The template applied last, shared by every editor; preloads the name prompt of "Save". */
    static inline juce::String m_lastAppliedTemplate;

    // Seams (tests replace them): the non-blocking message box, the folder chooser of the
    // missing-file search (nothing: cancelled), the template name prompt (calls back with
    // 1 and the typed name after OK) and the overwrite question.
    std::function<void(juce::String const& title, juce::String const& text, int flags)> m_showMessage;
    std::function<std::optional<juce::File>()> m_chooseDirectory;
    std::function<void(juce::String const& preset, std::function<void(int, juce::String const&)>)> m_askTemplateName;
    std::function<bool(juce::File const&)> m_confirmOverwrite;

    juce::TableListBox& table() const;

private:
    /** Writes into one loop's field under the model's mutex, then tells the listeners. */
    template <class Field, class Value>
    void writeLoop(Model::Loop* loop, Field& field, Value const& value);
    /** Stores a multi-chord on a loop (under the mutex) and tells the listeners. */
    void setMultiChord(Model::Loop* loop, vantelo::MultiChord const& chord);
    void applyMultiChord(Model::Loop* loop, vantelo::MultiChord const& chord);
    /** Points the details panel and the waveform at the selection again (after a replacement). */
    void refreshSelection();

    // The multi-chord handed to a chord selector (it reads it at once).
    vantelo::MultiChord m_shownChord;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

/*  The "Library" tree: the audio-loop browser, not following the file system while it
    is shown; a double click adds the selection to the loops.
*/
class Editor::LoopsTree : public vantelo::ui::AudioLoopTreeComponent
{
public:
    /** Above this many files addSelection runs under a progress window with Cancel. */
    static constexpr size_t PROGRESS_THRESHOLD = 16;

    explicit LoopsTree(Editor* editor);

    bool shouldWatchFileSystem() const override { return false; }
    void fileClicked(juce::File const&, juce::MouseEvent const&) override {}
    void fileDoubleClicked(juce::File const&) override { addSelection(); }

    /*  Adds the selected files, and the audio files below selected folders, sorted by
        file name in natural order (ignoring case); nothing is skipped as a duplicate.
    */
    void addSelection();
    /** The files addSelection adds, in order. */
    std::vector<juce::File> selectedFiles() const;

    Editor* m_pEditor;
};

/*  The component around the loops table: row drags and drops of files and tree items,
    the insertion indicator, and the Templates and details links below the table.
*/
class Editor::LoopsViewer : public juce::Component,
                            public juce::FileDragAndDropTarget,
                            public juce::DragAndDropTarget,
                            public juce::DragAndDropContainer
{
public:
    static constexpr char const* REORDER_ID = "audio loop reorder";
    static constexpr char const* TREE_ID = "audio loop";

    explicit LoopsViewer(Editor* editor);
    ~LoopsViewer() override;

    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag(juce::StringArray const& files) override;
    void filesDropped(juce::StringArray const& files, int x, int y) override;
    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;
    void itemDragMove(SourceDetails const& details) override;
    void itemDragExit(SourceDetails const& details) override;

    /** The row a drag at a point of the table would be inserted before (the count: after the last). */
    int dropRowAt(juce::Point<int> inTable) const;
    /** Moves the loop of row from before row to; the selection follows the moved rows. */
    void reorder(int from, int to);
    /** The indicator's y in the table, or nothing when none is drawn. */
    std::optional<int> indicatorY() const;

    Editor* m_pEditor;
    juce::TableListBox m_table;
    kormi::ui::LinkButton m_templates { {} };
    kormi::ui::LinkButton m_details { {} };
    int m_dropRow = -1;
};

/*  The waveform of one loop, a few facts about it and, while a loop is auditioned, a
    line at the audition position. Holds its loop shared; the loop's waveform-user count
    keeps the thumbnail data exactly while some view holds it.
*/
class Editor::Waveform : public juce::Component, public juce::Timer
{
public:
    explicit Waveform(Editor* editor);
    ~Waveform() override;

    void setLoop(std::shared_ptr<Model::Loop> loop);
    void paint(juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    /** The facts text of a playable loop (one line each, labels padded to 13 characters). */
    static juce::String factsText(Model::Loop const& loop);
    /** The audition line's x in a view of that width, or nothing without an audition. */
    std::optional<int> positionX(int width) const;

    Editor* m_pEditor;
    std::shared_ptr<Model::Loop> m_spLoop;
};

/*  The details column: the options of the reference loop (the lowest selected row),
    written to every selected loop at once; "Attack:" and "Bass/Riff" belong to the
    whole list. The reference loop is held shared.
*/
class Editor::Advanced : public juce::Component,
                         public vantelo::ui::SelectNotesComponent::Listener,
                         public vantelo::ui::SelectSymbolsComponent::Listener
{
public:
    explicit Advanced(Editor* editor);
    ~Advanced() override;

    void resized() override;
    void onSelectedNotesChanged(vantelo::ui::SelectNotesComponent::Notes& notes, int bit, bool state) override;
    void onSelectedSymbolsChanged(vantelo::Scale::Ids& ids, int id, bool state) override;

    /** Shows the reference loop's options (hidden without one) and binds the handlers. */
    void update();
    /** Forces or releases the controls a one-shot loop does not use (by the toggle's state). */
    void updateOneShotUI();
    /** Runs fn on the reference loop, or on every selected loop when it is among them. */
    void apply(std::function<void(int, Model::Loop*)> const& fn, bool refresh);

    Editor* m_pEditor;
    std::shared_ptr<Model::Loop> m_spLoop;
    vantelo::AudioSource m_gainSource;
    juce::Label m_pitchLabel { {}, "Pitch:" };
    juce::Slider m_pitch { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::Label m_attackLabel { {}, "Attack:" };
    juce::ComboBox m_attack;
    juce::Label m_triggerLabel { {}, "Trigger:" };
    juce::ComboBox m_trigger;
    juce::Label m_gainLabel { {}, "Gain:" };
    vantelo::ui::MixerComponent::Gain m_gain;
    juce::ToggleButton m_bassRiff { "Bass/Riff" };
    juce::ComboBox m_speed;
    juce::ToggleButton m_oneShot { "One Shot" };
    juce::ToggleButton m_instrumentation { "Instrumentation" };
    int m_lastRow = 0;
    vantelo::ui::SelectNotesComponent::Notes m_notes;
    vantelo::ui::SelectNotesComponent m_notesSelector { &m_notes };
    vantelo::Scale::Ids m_symbols;
    vantelo::ui::SelectSymbolsComponent m_symbolsSelector { &m_symbols };

private:
    /** Writes a loop value under the model's mutex, then tells the listeners. */
    template <class Field, class Value>
    void write(Model::Loop* loop, Field& field, Value const& value);
    void writeModel(unsigned int& field, unsigned int value);
};
} // namespace aloop
