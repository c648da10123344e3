#pragma once

#include "ombrix/ui/Foreground.h"
#include "ombrix/ui/LibraryTree.h"

#include "kormi/SuffixArray.h"
#include "kormi/ui/SVGButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ombrix
{
class IProgress;
} // namespace ombrix

namespace ombrix::ui
{
class PluginEditor;

/*  The library panel of one class: the instruments of "Library" or the samples maps
    of "SampleMaps" in a column tree, for samples maps with a search box and the
    buttons "Import SFZ", "Import KMP" and "Convert Audio". The panel fills the tree's
    callbacks with its actions (new folder, new instrument, SFZ and KMP import, native
    export and import, audio conversion); the editor window installs what a chosen
    file does, the save-as panel what a clicked one does.

    Long actions run as the task of a progress panel on the panel's own overlay. A
    task writes only the outcome members below and files; the progress panel's close
    callback reads them on the message thread after the task's thread has ended and
    posts the failure message, so it shows once the progress panel has gone.
*/
class LibraryComponent : public juce::Component
{
public:
    class SearchComponent;
    class SearchTreeItem;
    class SaveAs;

    using Class = dev::LibraryTree::Class;

    LibraryComponent(PluginEditor& editor, Class cls);
    ~LibraryComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** A samples file a live instance's instrument plays, gathered on the message
        thread for a conversion task (which never reads live instruments). */
    struct InUse
    {
        juce::File samples;
        juce::File instrument;
    };
    /** Every samples file the instruments of the live instances play. Message thread. */
    static std::vector<InUse> gatherInUse();

    /*  Validates (validateOnly) or converts the samples files that file (an ".oinst"
        or an ".osamp") uses to format (0 WAV, 1 AIFF, 2 FLAC); samples files in done
        are skipped and those converted added. Validation refuses a samples file in
        inUse. True on success. Any thread. */
    static bool convertToAudioFormat(juce::File const& file, int format, IProgress* progress, bool validateOnly,
                                     std::set<juce::File>& done, std::vector<InUse> const& inUse);

    // The actions the tree's callbacks carry.
    void createDirectory(juce::File const& folder);
    void createInstrument(juce::File const& folder, bool drums);
    void importFiles(juce::Array<juce::File> const& files, juce::File const& folder);
    void exportItem(juce::File const& item, bool encrypted);
    void importNative(juce::File const& folder);
    void convertAudio(juce::File const& item, int format, bool instruments);

    /** Flushes out and tells whether everything written reached the file: a full disk
        may take part of a write without reporting an error. */
    static bool finishWriting(juce::FileOutputStream& out);

    /** The panel's failure message on its overlay: the cause as title, the pointer to
        the log, posted so it shows after whatever closes now. */
    void postFailure(juce::String const& title);
    /** A short notice in the shared tooltip window at the panel's top-left corner. */
    void showNotice(juce::String const& text, juce::Point<int> localPosition = {});

    /** What the file dialogs of the panel ask for. */
    struct Chooser
    {
        juce::String title;
        juce::String pattern;
        int flags = 0;
    };
    using Chosen = std::function<void(juce::Array<juce::File> const&)>;
    /** Shows a file dialog and hands over what was chosen (nothing when cancelled);
        replaceable (tests). */
    std::function<void(Chooser const&, Chosen)> m_chooseFiles;

    static constexpr int WIDTH = 852;
    static constexpr int HEIGHT = 640;
    static constexpr int BORDER = 7;
    static constexpr int TITLE_HEIGHT = 24;
    static constexpr int SEARCH_HEIGHT = 32;
    static constexpr int BUTTON_HEIGHT = 26;
    static constexpr int NOTICE_MS = 4000;
    static constexpr int FAILURE_WIDTH = 360;
    static constexpr int FAILURE_HEIGHT = 200;
    static constexpr int WRITE_BUFFER = 16384;

    PluginEditor& m_editor;
    dev::LibraryTree m_tree;
    Foreground m_foreground;
    bool m_succeeded = true;
    juce::File m_lastImported;
    juce::String m_errorText;
    bool m_severalFiles = false;
    std::unique_ptr<SearchComponent> m_search;
    juce::TextButton m_importSfz;
    juce::TextButton m_importKmp;
    juce::TextButton m_convertAudio;

    /** The "Convert Audio" button's menu of the three formats. */
    juce::PopupMenu convertMenu();

private:
    void showConvertMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryComponent)
};

/*  The samples-map search above the panel's buttons. On creation its thread
    "Search Files" indexes the lower-cased names of the files in "SampleMaps" once;
    meanwhile the box shows "Indexing Resources. Please wait..." and drops what is
    typed. Then every change of the text of three or more characters lists the maps
    whose name contains it (each once) in the panel's tree; fewer characters bring
    the normal listing back.

    The index is written by the thread only while the hint shows and read by the
    message thread only after the hand-over has cleared it. The thread checks its
    exit request between files, so closing the panel while it indexes stops it at once.
*/
class LibraryComponent::SearchComponent : public juce::Component, public juce::Thread
{
public:
    class SearchTextEditor;
    class SuffixObject;

    explicit SearchComponent(dev::LibraryTree* tree);
    ~SearchComponent() override;

    void run() override;
    /** What a change of the search box's text does. Message thread. */
    void update();

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Whether the index has been handed over (the search box takes text). */
    bool isReady() const;

    static constexpr char const* HINT = "Indexing Resources. Please wait...";
    static constexpr int MIN_QUERY = 3;
    static constexpr int STOP_TIMEOUT_MS = 1000;
    static constexpr int ICON = 14;
    static constexpr int ICON_SIZE = 18;

    kormi::SuffixArray m_index;
    std::vector<kormi::SuffixArray::IObject const*> m_results;
    dev::LibraryTree* m_tree;
    std::unique_ptr<SearchTextEditor> m_editor;
    kormi::ui::SVGButton m_icon;
    juce::String m_pendingText;
    /*  Made on the message thread before the indexing thread starts, which only copies
        it: JUCE makes a component's weak-reference master without a guard, so the
        thread must never be the first to ask for it.
    */
    juce::Component::SafePointer<SearchComponent> m_self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SearchComponent)
};

class LibraryComponent::SearchComponent::SearchTextEditor : public juce::TextEditor
{
public:
    explicit SearchTextEditor(SearchComponent* owner) : m_owner(owner) {}
    bool keyPressed(juce::KeyPress const& key) override { return juce::TextEditor::keyPressed(key); }

    SearchComponent* m_owner;
};

/** One indexed samples map: its file and its lower-cased name with extension. */
class LibraryComponent::SearchComponent::SuffixObject : public kormi::SuffixArray::IObject
{
public:
    explicit SuffixObject(juce::File const& file);
    char const* str() const override { return m_text.toRawUTF8(); }

    juce::File m_file;
    juce::String m_text;
};

/** The root that lists the search's results in the tree. */
class LibraryComponent::SearchTreeItem : public dev::LibraryTree::Item
{
public:
    SearchTreeItem(dev::LibraryTree* owner, juce::File const& folder, SearchComponent* search);
    void itemOpennessChanged(bool isNowOpen) override;

    SearchComponent* m_search;
};

/*  Where to save an instrument or a samples map and under which name: a library
    panel of the class with the library actions trimmed, the destination under the
    title and a name field below the columns. Return with a name sets the chosen
    file (".oinst" or ".osamp" appended) and closes the overlay; Escape closes it
    with nothing chosen. It writes nothing.
*/
class LibraryComponent::SaveAs : public LibraryComponent, public juce::TextEditor::Listener
{
public:
    SaveAs(PluginEditor& editor, Class cls, juce::File const& file);
    ~SaveAs() override;

    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The destination line: the file to be written relative to its library folder. */
    juce::String destination() const;

    static constexpr int PANEL_WIDTH = 640;
    static constexpr int PANEL_HEIGHT = 480;
    static constexpr int ROW_HEIGHT = 22;

    juce::File m_folder;
    juce::TextEditor m_name;
    juce::File m_chosen;

private:
    void choose(juce::File const& clicked);

    Class m_saveClass;
};
} // namespace ombrix::ui
