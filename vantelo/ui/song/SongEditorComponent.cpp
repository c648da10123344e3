/*
 * Edits the YAML text of one song, saves it, and compiles it for the arranger when playing starts.
 * m_file tells whether a song is open and m_document holds its text; the undo manager's change
 * messages keep the toolbar buttons and the list of playable segments in step with it. setFile()
 * replaces the text without asking, so a caller that may discard changes goes through
 * promptForSave() first. A start that comes from another thread is handed to the message thread.
 * Unsaved text can be kept in a recovery file, which is offered when the page is first shown.
 */
#include "vantelo/ui/song/SongEditorComponent.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "kormi/crypto/Header.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/IMainComponent.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/ToolbarPlayer.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/definitions/DefinitionRows.h"
#include "vantelo/ui/definitions/NewResourceDefinitions.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace song_editor
{
constexpr int ICON_SAVE = 23;
constexpr int ICON_UNDO = 24;
constexpr int ICON_REDO = 25;
constexpr int ICON_VALIDATE = 33;
constexpr int ICON_INSET = 9;
constexpr int PLAY_LABEL_WIDTH = 40;
constexpr int PLAY_BOX_WIDTH = 100;
constexpr int PLAY_ITEM_WIDTH = 150;
constexpr int PLAY_SPACING = 9;
constexpr int SCROLLBAR_THICKNESS = 8;
constexpr float BROWSER_INSET = 5.0f;
char const* const FONT_NAME = "Courier New";
char const* const PROTECTED_EXTENSION = ".pyaml";

// The answer arrives through answered, which the callers read as 1 for Yes, 2 for No and 0 for
// neither. An empty function makes the box a plain notice.
void box(juce::String const& title, juce::String const& text, int options, std::function<void(int)> answered)
{
    kormi::ui::MsgBox::Options o;
    o.flags = options;
    if ((options & kormi::ui::MsgBox::Options::YES_NO_CANCEL) != 0)
    {
        o.caption1 = "Yes";
        o.caption2 = "No";
    }
    kormi::ui::MsgBox::show(title, text, o,
                            answered ? juce::ModalCallbackFunction::create(std::move(answered)) : nullptr);
}

/** A file whose first bytes carry the protection header (its text is ciphered). */
bool isCiphered(juce::File const& file)
{
    juce::FileInputStream in(file);
    char head[kormi::crypto::Header::magicSize] = {};
    // A file that cannot be opened or is shorter than the header counts as not ciphered. The
    // length test also keeps a half-filled buffer away from the comparison.
    return in.openedOk() && in.read(head, sizeof(head)) == static_cast<int>(sizeof(head))
           && kormi::crypto::Header::startsWithMagic(head, sizeof(head));
}

/** The arranger's start would find it playing: not stopped, or a pad still sounding. */
bool arrangerPlays()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr && arranger->isPlaying(true);
}

/*  The editor's font: "Courier New" at the size, or the system's fixed-width font where
    that one is missing (the code editor measures every character by one width).
*/
juce::Font editorFont(double size)
{
    // Listing the installed fonts is slow, so it is done once; a font installed while the program
    // runs is noticed after a restart.
    static bool const installed = juce::Font::findAllTypefaceNames().contains(FONT_NAME);
    return juce::Font(installed ? juce::String(FONT_NAME) : juce::Font::getDefaultMonospacedFontName(),
                      static_cast<float>(size), juce::Font::plain);
}

/** What a start from another thread waits for. */
struct PrepareJob
{
    // Shared by the waiting thread and the queued call, so it lives until the later of the two
    // lets go, even after the wait has timed out.
    juce::WaitableEvent done;
    std::atomic<bool> result { false };
    // Set by the waiting thread when it gives up, so that a call still in the queue does not
    // compile for a start that was already refused.
    std::atomic<bool> abandoned { false };
};
} // namespace song_editor
} // namespace

//==============================================================================
void SongEditorComponent::ToolbarDocument::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    using namespace song_editor;
    // updateToolbarComponents() and buttonClicked() find these buttons by name, so the names must
    // stay the same in all three places.
    toolbar.addSVGButton(this, SAVE, "Save song", ICON_SAVE, ICON_INSET);
    toolbar.addSVGButton(this, UNDO, UNDO, ICON_UNDO, ICON_INSET);
    toolbar.addSVGButton(this, REDO, REDO, ICON_REDO, ICON_INSET);
}

void SongEditorComponent::ToolbarDocument::updateToolbarComponents()
{
    auto* page = SongEditorComponent::instance();
    if (m_pToolbar == nullptr || page == nullptr)
        return;
    bool const open = page->m_file.has_value();
    auto& undo = page->m_document.getUndoManager();
    for (auto* item : m_pToolbar->getChildren())
    {
        auto* button = dynamic_cast<juce::Button*>(item);
        if (button == nullptr)
            continue;
        auto const name = button->getName();
        if (name == SAVE)
        {
            button->setEnabled(page->isChanged());
            button->setTooltip(open ? "Save " + page->m_file->getFileName() : juce::String("Save song"));
        }
        else if (name == UNDO)
            button->setEnabled(open && undo.canUndo());
        else if (name == REDO)
            button->setEnabled(open && undo.canRedo());
    }
}

void SongEditorComponent::ToolbarDocument::buttonClicked(juce::Button* button)
{
    auto* page = SongEditorComponent::instance();
    if (page == nullptr || button == nullptr)
        return;
    auto const name = button->getName();
    if (name == SAVE)
        page->write(nullptr);
    else if (name == UNDO)
    {
        page->m_document.getUndoManager().beginNewTransaction();
        page->m_document.undo();
    }
    else if (name == REDO)
        page->m_document.redo();
}

// The undo manager sends its changes asynchronously, so the buttons follow shortly after an edit
// and not within it.
void SongEditorComponent::ToolbarDocument::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (auto* page = SongEditorComponent::instance(); page != nullptr && source == &page->m_document.getUndoManager())
        updateToolbarComponents();
}

//==============================================================================
SongEditorComponent::SongEditorComponent()
{
    using namespace song_editor;
    // Made once here so that onPreparePlay(), which may run on another thread, copies an existing
    // weak reference; creating the first one there could race with the message thread.
    m_self = this;
    m_document.setNewLineCharacters("\r\n");
    m_document.getUndoManager().addChangeListener(this);

    m_pEditor = std::make_unique<juce::CodeEditorComponent>(m_document, &m_tokeniser);
    m_pEditor->setColourScheme(m_tokeniser.getDefaultColourScheme());
    m_pEditor->setColour(juce::CodeEditorComponent::backgroundColourId,
                         kormi::ui::Constants::Color::BACKGROUND_TEXT_EDITOR);
    m_pEditor->setColour(juce::CodeEditorComponent::lineNumberBackgroundId,
                         kormi::ui::Constants::Color::BACKGROUND_WINDOW);
    m_pEditor->setScrollbarThickness(SCROLLBAR_THICKNESS);
    applyEditorSettings();
    addAndMakeVisible(*m_pEditor);
    m_pEditorFocus = std::make_unique<kormi::ui::FocusOnClick>(*m_pEditor);

    m_pToolbar = std::make_unique<kormi::ui::Toolbar>();
    m_pDocumentGroup = new ToolbarDocument();
    m_document.getUndoManager().addChangeListener(m_pDocumentGroup);
    m_pToolbar->add(m_pDocumentGroup);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    m_pToolbar->addSVGButton(this, VALIDATE, VALIDATE, ICON_VALIDATE, ICON_INSET);
    auto* play = new kormi::ui::Toolbar::Combo(PLAY_COMBO, PLAY_LABEL_WIDTH, PLAY_BOX_WIDTH, nullptr);
    play->setName(PLAY_COMBO);
    play->m_label.setText("Play:", juce::dontSendNotification);
    m_pToolbar->add(play, PLAY_ITEM_WIDTH, PLAY_SPACING);
    m_pToolbar->add(new ToolbarPlayer(0));

    m_file.reset();
    m_pEditor->setVisible(false);
    m_pDocumentGroup->updateToolbarComponents();

    // Registered after the editor and toolbar exist, since listener calls can arrive from here on
    // and may need both.
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->addListener(this);
    fillCommandSlots(true);
}

SongEditorComponent::~SongEditorComponent()
{
    // Everything that can call into the page is cut off first, while its members still exist;
    // after that they are destroyed.
    fillCommandSlots(false);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    m_document.getUndoManager().removeChangeListener(this);
    if (m_pDocumentGroup != nullptr)
        m_document.getUndoManager().removeChangeListener(m_pDocumentGroup);
    m_pDocumentGroup = nullptr;
    m_pToolbar.reset();
    m_file.reset();
    // The focus helper was built on the editor and goes before it; the editor in turn refers to
    // m_document and m_tokeniser, which are members and outlast it.
    m_pEditorFocus.reset();
    m_pEditor.reset();
}

void SongEditorComponent::fillCommandSlots(bool fill)
{
    auto* target = Highlander<CommandTarget>::instance();
    if (target == nullptr)
        return;
    auto& h = target->m_handlers;
    if (!fill)
    {
        h.songFile = nullptr;
        h.songDocument = nullptr;
        h.writeSong = nullptr;
        return;
    }
    // These handlers capture this without a guard, so they are valid only until the destructor
    // empties the slots again.
    h.songFile = [this] { return openFile(); };
    // The document object exists at all times; null is how a caller learns that no song is open.
    h.songDocument = [this] { return m_file.has_value() ? &m_document : nullptr; };
    h.writeSong = [this](juce::File const* file) { write(file); };
}

void SongEditorComponent::applyEditorSettings()
{
    m_pEditor->setLineNumbersShown(Settings::getBool(Settings::Id::song_editor_show_lines));
    m_pEditor->setFont(song_editor::editorFont(Settings::getDouble(Settings::Id::song_editor_font_size)));
}

juce::Component* SongEditorComponent::toolbarItem(juce::String const& name) const
{
    if (m_pToolbar != nullptr)
        for (auto* item : m_pToolbar->getChildren())
            if (item != nullptr && item->getName() == name)
                return item;
    return nullptr;
}

juce::ComboBox* SongEditorComponent::playCombo() const
{
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    return combo != nullptr ? &combo->m_combo : nullptr;
}

void SongEditorComponent::setFile(juce::File const* file)
{
    // Null closes the song: m_file is emptied and the editor hidden, while the text itself stays
    // in m_document.
    if (file == nullptr)
    {
        m_file.reset();
        m_pEditor->setVisible(false);
        m_pDocumentGroup->updateToolbarComponents();
        repaint();
        return;
    }
    // A ciphered song is never shown as its bytes, nor made the edited one.
    if (song_editor::isCiphered(*file))
    {
        song_editor::box("Protected Song", "The song " + file->getFileName() + " is protected and cannot be edited.",
                         kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM, nullptr);
        return;
    }
    m_file = *file;
    juce::MemoryBlock bytes;
    if (!file->existsAsFile() || !file->loadFileAsData(bytes))
    {
        spdlog::critical("Failed to read song {0}", file->getFullPathName().toStdString());
        m_pDocumentGroup->updateToolbarComponents();
        return;
    }
    // The code document walks its text by characters: bytes that are not UTF-8 are
    // decoded (as U+FFFD) before it sees them.
    m_document.replaceAllContent(kormi::textFromBytes(bytes.getData(), bytes.getSize()));
    // Replacing the text is itself an undoable edit. The save point marks the loaded text as
    // unchanged, and clearing the history keeps Undo from bringing back the previous song.
    m_document.setSavePoint();
    m_document.clearUndoHistory();
    m_pEditor->setVisible(true);
    // Called directly because the undo manager's own message comes later, and the play box should
    // match the new text at once.
    refreshSegments();
    m_pDocumentGroup->updateToolbarComponents();
    repaint();
}

bool SongEditorComponent::write(juce::File const* target)
{
    using namespace song_editor;
    if (target == nullptr && !m_file.has_value())
        return false;
    // Null means saving over the edited file, which a protected name does not allow in any letter
    // case: "Song.PYAML" leads to the question too. A given target skips this test, so the call
    // made from the file dialog goes straight to writing.
    if (target == nullptr && m_file->getFileExtension().equalsIgnoreCase(PROTECTED_EXTENSION))
    {
        juce::WeakReference<SongEditorComponent> self(this);
        box("Protected Song",
            "The song you are trying to save is protected. Do you wish to save it with a different name?",
            kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM, [self](int answer) {
                if (answer != 1 || self == nullptr)
                    return;
                // An empty file means the dialog was left without a choice. The weak reference is
                // tested again because the page may have gone while the dialog was open.
                auto done = [self](juce::File const& chosen) {
                    if (self != nullptr && chosen != juce::File())
                        self->write(&chosen);
                };
                auto const start = juce::File(Settings::getString(Settings::Id::songs_directory));
                ViewServices::of(self.get())
                    .chooseFile({ "Save your song", start, "*.yaml",
                                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting },
                                done);
            });
        // Nothing has been written yet, even if the user goes on to choose a name, and
        // promptForSave() relies on false to hold back its next step.
        return false;
    }
    if (target != nullptr)
        m_file = *target;
    auto const text = m_document.getAllContent();
    // Through a temporary file: a failed write leaves the old song and the save point.
    if (!DefinitionRows::replaceWithBytes(*m_file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        spdlog::critical("Failed to write song {0}", m_file->getFullPathName().toStdString());
        m_pDocumentGroup->updateToolbarComponents();
        return false;
    }
    // Moving the save point changes no text, so the undo manager sends nothing by itself. The
    // explicit message tells its listeners that the saved state changed.
    m_document.setSavePoint();
    m_document.getUndoManager().sendChangeMessage();
    m_pDocumentGroup->updateToolbarComponents();
    spdlog::warn("Song {0} has been written successfully", m_file->getFullPathName().toStdString());
    return true;
}

void SongEditorComponent::promptForSave(std::function<void()> then)
{
    // With nothing to save, then runs inside this call; otherwise it runs from the dialog's
    // answer, or not at all after Cancel or a failed save. Callers must put what follows into then
    // and not after the call.
    if (!isChanged())
    {
        if (then)
            then();
        return;
    }
    juce::WeakReference<SongEditorComponent> self(this);
    song_editor::box("Save changes?", "The current song has unsaved changes.\nDo you wish to save?",
                     kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM,
                     [self, then](int answer) {
                         if (self == nullptr)
                             return;
                         // Yes goes on only when the song was really saved.
                         if ((answer == 1 && self->write(nullptr)) || answer == 2)
                             if (then)
                                 then();
                     });
}

juce::File SongEditorComponent::recoveryFile()
{
    return getAppSupportDirectory().getChildFile("backup").getChildFile(RECOVERY);
}

bool SongEditorComponent::keepRecoveryCopy()
{
    if (!isChanged())
        return false;
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference at once, so the object is released on every path; object
    // stays usable while copy lives.
    juce::var copy(object);
    object->setProperty("file", m_file->getFullPathName());
    object->setProperty("text", m_document.getAllContent());
    auto const file = recoveryFile();
    if (!file.getParentDirectory().createDirectory() || !kormi::writeJSON(file, copy))
    {
        spdlog::critical("Failed to keep the unsaved song {0} in {1}", m_file->getFullPathName().toStdString(),
                         file.getFullPathName().toStdString());
        return false;
    }
    spdlog::warn("The unsaved song {0} is kept in {1}", m_file->getFullPathName().toStdString(),
                 file.getFullPathName().toStdString());
    return true;
}

bool SongEditorComponent::readRecoveryCopy(juce::File const& copy, juce::File& song, juce::String& text)
{
    auto const read = kormi::readJSON(copy);
    auto const path = read.getProperty("file", {});
    auto const recovered = read.getProperty("text", {});
    // A missing property comes back as a void var and fails isString(). The path must be absolute
    // because juce::File does not accept relative ones. The outputs song and text stay untouched
    // unless all three tests pass.
    if (!path.isString() || !recovered.isString() || !juce::File::isAbsolutePath(path.toString()))
    {
        spdlog::critical("The song backup {0} cannot be read and is dropped", copy.getFullPathName().toStdString());
        return false;
    }
    song = juce::File(path.toString());
    text = recovered.toString();
    return true;
}

void SongEditorComponent::offerRecovery()
{
    if (m_recoveryOffered)
        return;
    // Set before the file is even looked for: onTabSelected() calls this each time the page is
    // shown, but the question appears at most once per run.
    m_recoveryOffered = true;
    auto const copyFile = recoveryFile();
    if (!copyFile.existsAsFile())
        return;
    juce::File file;
    juce::String recoveredText;
    if (!readRecoveryCopy(copyFile, file, recoveredText))
    {
        copyFile.deleteFile();
        return;
    }
    juce::WeakReference<SongEditorComponent> self(this);
    song_editor::box(RECOVERY_TITLE,
                     "It seems that Vantelo did not shut down properly while the song " + file.getFileName()
                         + " had unsaved changes.\n\nWould you like to open them and continue from where you left?",
                     kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM,
                     [self, copyFile, file, recovered = recoveredText](int answer) {
                         if (self == nullptr || answer == 0)
                             return; // unanswered: kept for the next start
                         if (answer != 1)
                         {
                             copyFile.deleteFile();
                             return;
                         }
                         // The song open now may have changes of its own, so its save question
                         // comes first. If that is cancelled the copy file remains, as it is
                         // deleted only at the end of this step.
                         self->promptForSave([self, copyFile, file, recovered] {
                             if (self == nullptr)
                                 return;
                             // Over the file's own text, so that undo goes back to it and the
                             // recovered text counts as unsaved.
                             if (file.existsAsFile() && !song_editor::isCiphered(file))
                                 self->setFile(&file);
                             // Another file is still set here when the song no longer exists or is
                             // ciphered. The text is then recovered over an empty document, whose
                             // save point makes the recovered text count as unsaved.
                             if (self->m_file != file)
                             {
                                 self->m_file = file;
                                 self->m_document.replaceAllContent({});
                                 self->m_document.setSavePoint();
                                 self->m_document.clearUndoHistory();
                             }
                             self->m_document.replaceAllContent(recovered);
                             self->m_pEditor->setVisible(true);
                             self->refreshSegments();
                             self->m_pDocumentGroup->updateToolbarComponents();
                             self->repaint();
                             copyFile.deleteFile();
                         });
                     });
}

void SongEditorComponent::select()
{
    auto* main = Highlander<IMainComponent>::instance();
    if (main == nullptr || main->ptr() == nullptr)
        return;
    // The page does not know its tab, so each tab's module is asked whether its upper part is this
    // page. The first match is selected and ends the search.
    for (auto* child : main->ptr()->getChildren())
        if (auto* tabs = dynamic_cast<kormi::ui::TabsComponent*>(child))
            for (auto* tab : tabs->getTabs())
                if (auto* module = dynamic_cast<ModuleBaseComponent*>(tab->m_pContent);
                    module != nullptr && module->upper() == this)
                {
                    tabs->setSelected(tab);
                    return;
                }
}

void SongEditorComponent::newSong(juce::File const& folder)
{
    // The New command's own path: the save question, the song dialog, the new file opened here.
    CommandTarget::createSong(folder, ViewServices::of(this));
}

bool SongEditorComponent::prepareNow()
{
    // True means no objection: while another tab is shown, the start goes ahead with whatever
    // instructions the arranger already has.
    if (!m_active)
        return true;
    auto song = std::make_shared<Song>();
    if (auto* combo = playCombo(); combo != nullptr && combo->getText() != ALL)
        song->m_playSegment = combo->getText();
    // Compiles the text in the editor, so unsaved changes are played as well. A failed parse
    // returns before setInstructions(), leaving the arranger's earlier instructions in place.
    if (!song->parse(m_document.getAllContent().toRawUTF8()))
        return false;
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setInstructions(song);
    return true;
}

bool SongEditorComponent::onPreparePlay()
{
    // The message thread must not wait for a call it would have to run itself, so it prepares
    // directly.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return prepareNow();
    // Compiling loads styles and plug-ins: the message thread does it while this start waits.
    auto job = std::make_shared<song_editor::PrepareJob>();
    auto self = m_self;
    bool const posted = juce::MessageManager::callAsync([self, job] {
        // Stays true when the page has gone in the meantime, as a missing page has no objection to
        // the start.
        bool result = true;
        if (!job->abandoned.load() && self != nullptr)
            result = self->prepareNow();
        job->result.store(result);
        job->done.signal();
    });
    // A timeout refuses the start. The abandoned flag stops a call that has not begun, but one
    // already inside prepareNow() runs to its end.
    if (!posted || !job->done.wait(PREPARE_WAIT_MS))
    {
        job->abandoned.store(true);
        spdlog::error("The song could not be prepared for playing");
        return false;
    }
    return job->result.load();
}

void SongEditorComponent::onPropertyChanged(unsigned int id, juce::var const& value)
{
    if (id == Settings::Id::song_editor_show_lines)
        m_pEditor->setLineNumbersShown(static_cast<bool>(value));
    else if (id == Settings::Id::song_editor_font_size)
        m_pEditor->setFont(song_editor::editorFont(static_cast<double>(value)));
}

void SongEditorComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &m_document.getUndoManager())
        refreshSegments();
}

void SongEditorComponent::refreshSegments()
{
    auto* combo = playCombo();
    if (combo == nullptr)
        return;
    // From the whole text, so a list scrolled out of view still counts.
    auto const names = YamlTokeniser::segmentsOf(m_document.getAllContent());
    m_tokeniser.m_segments = names;
    // Ids are positions: with three segments they run from 1 to 3 and ALL gets 4. The selection is
    // remembered by position, so renaming the chosen segment keeps it chosen.
    int const remembered = combo->getSelectedId();
    combo->clear(juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        combo->addItem(names[i], i + 1);
    int const n = names.size();
    if (n > 0)
    {
        combo->addSeparator();
        combo->addItem(ALL, n + 1);
    }
    // If five segments shrink to two, a remembered 5 exceeds the highest id 3 and the choice falls
    // back to ALL. getNumItems() does not count the separator, so it equals ALL's id.
    if (remembered >= 1 && remembered <= n + 1 && n > 0)
        combo->setSelectedId(remembered, juce::dontSendNotification);
    else if (n > 0)
        combo->setSelectedId(combo->getNumItems(), juce::dontSendNotification);
}

bool SongEditorComponent::onTabChanging(juce::Component* from, juce::Component*)
{
    // Returning false vetoes the change. Leaving other tabs is not this page's concern, so that is
    // tested before the arranger.
    if (from != this || !song_editor::arrangerPlays())
        return true;
    song_editor::box("Arranger is playing", "Cannot leave the Arranger while it is playing",
                     kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL, nullptr);
    return false;
}

void SongEditorComponent::onTabSelected(juce::Component* selected)
{
    // Called for other tabs too, which is how the page learns that it is no longer shown;
    // prepareNow() depends on this flag.
    m_active = selected == this;
    auto* styles = StyleTreeComponent::instance();
    if (m_active)
    {
        offerRecovery();
        if (auto* lower = ModuleBaseComponent::Lower::instance())
            lower->reset(this, [](ModuleBaseComponent::Lower::Panel* first, ModuleBaseComponent::Lower::Panel*) {
                using P = MainViews::Panel;
                for (auto [caption, which] :
                     { std::pair { "SONGS", P::songsExplorer }, std::pair { "STYLES", P::stylesExplorer } })
                    if (auto* view = MainComponent::panel(which))
                        if (auto* tab = first->push(caption, view))
                        {
                            tab->m_marginLeft = song_editor::BROWSER_INSET;
                            tab->m_marginTop = song_editor::BROWSER_INSET;
                        }
            });
    }
    // Runs on leaving as well as on entering, and rebuilds the tree only when the flag really
    // changes, so moving between two other tabs costs nothing.
    if (styles != nullptr && styles->m_filter.m_showSections != m_active)
    {
        styles->m_filter.m_showSections = m_active;
        styles->resetRootItem();
    }
}

void SongEditorComponent::buttonClicked(juce::Button* button)
{
    if (button == nullptr || button->getName() != VALIDATE)
        return;
    // A throwaway song: the text is checked without handing anything to the arranger, whose
    // instructions stay as they are.
    Song song;
    PluginsManager::AbsentScope absent;
    if (song.parse(m_document.getAllContent().toRawUTF8()))
        spdlog::warn("Validation successful. No errors have been found");
}

bool SongEditorComponent::isInterestedInDragSource(SourceDetails const& details)
{
    auto const& d = details.description;
    return !static_cast<bool>(d["directory"]) && d["id"].toString() == "song";
}

void SongEditorComponent::itemDropped(SourceDetails const& details)
{
    auto const& d = details.description;
    if (d["id"].toString() != "song")
        return;
    juce::File const file(d["value"].toString());
    // With a song browser present the drop is left to it; otherwise the page runs the save
    // question and opens the file itself.
    if (auto* browser = SongTreeComponent::instance())
    {
        browser->editFile(file);
        return;
    }
    juce::WeakReference<SongEditorComponent> self(this);
    // The file is captured by value because the answer may come after details has gone out of
    // scope.
    promptForSave([self, file] {
        if (self == nullptr)
            return;
        self->setFile(&file);
        self->select();
    });
}

void SongEditorComponent::paint(juce::Graphics& g)
{
    if (m_pEditor->isVisible())
        return;
    g.setColour(juce::Colours::white);
    g.setFont(15.0f);
    g.drawMultiLineText(NO_SONG_TEXT, 14, 21, std::max(getWidth() - 28, 0));
}

void SongEditorComponent::resized()
{
    m_pEditor->setBounds(getLocalBounds()
                             .reduced(MARGIN)
                             .withWidth(std::max(getWidth() - 2 * MARGIN, 0))
                             .withHeight(std::max(getHeight() - 2 * MARGIN, 0)));
}
} // namespace vantelo::ui
