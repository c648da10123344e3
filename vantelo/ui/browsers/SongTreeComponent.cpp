/*
 * Connects the song file tree to the song editor, the bank memory, the arranger and the offline
 * renderer. A load takes a song from the preload slot or parses it, and touches editor, banks and
 * arranger after parsing has succeeded. Rendering runs in two stages: render() parses and opens
 * the window, and its callback hands the same renderer and song to runRender(). The other
 * components are reached through Highlander instances that may be null, so each use is guarded and
 * a missing one skips its step.
 */
#include "vantelo/ui/browsers/SongTreeComponent.h"

#include "kormi/InMemory.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/progress/RenderComponents.h"
#include "vantelo/ui/browsers/IExplorerHost.h"
#include "vantelo/ui/browsers/ISongEditor.h"

namespace vantelo::ui
{
namespace
{
namespace song_browser
{
/** The song file the editor has open; empty without an editor or a file. */
juce::File editedSong()
{
    auto* editor = Highlander<ISongEditor>::instance();
    return editor != nullptr ? editor->openFile() : juce::File();
}

// Compares full paths without regard to case. The empty-file check comes first so that having no
// open song does not match an empty argument.
bool isEdited(juce::File const& file)
{
    auto const edited = editedSong();
    return edited != juce::File() && edited.getFullPathName().equalsIgnoreCase(file.getFullPathName());
}

void showBox(juce::String const& title, juce::String const& text)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    kormi::ui::MsgBox::show(title, text, options, nullptr);
}

constexpr char const* ALREADY_RENDERING = "A song is being rendered. Please wait until it has finished.";

/** The render item may run: the device is open and neither the arranger nor a pad plays. */
bool canRender()
{
    // A missing engine blocks rendering, whereas a missing arranger does not, as there is then
    // nothing that could be playing.
    auto* engine = Highlander<AudioEngine>::instance();
    auto* arranger = Highlander<Arranger>::instance();
    return engine != nullptr && engine->isInitialised() && (arranger == nullptr || !arranger->isPlaying(true));
}

/** Loads a parsed song: editor, bank memory, and the arranger when its page is in front. */
void load(juce::File const& file, std::shared_ptr<Song> song)
{
    if (auto* editor = Highlander<ISongEditor>::instance())
        editor->setFile(file);
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Song, file);
    auto* host = Highlander<IExplorerHost>::instance();
    auto* arranger = Highlander<Arranger>::instance();
    // With another page in front the load ends here: editor and bank memory already point to the
    // file, the arranger keeps its instructions and the parsed song is dropped.
    if (host == nullptr || arranger == nullptr || host->frontPage() != IExplorerHost::Page::Arranger)
        return;
    // Playback is stopped before the instruction list is replaced, then started again on the new
    // song.
    if (arranger->isPlaying())
        arranger->stop();
    arranger->setInstructions(std::move(song));
    arranger->play();
}
} // namespace song_browser
} // namespace

SongTreeComponent::SongFilter::SongFilter(SongTreeComponent& owner)
    : Filter("vantelo song files filter"), m_owner(owner)
{
    setUp(juce::Colours::violet, ICON, Resource::Song);
}

bool SongTreeComponent::SongFilter::isSelected(juce::File const& file) const
{
    if (file.isDirectory())
        return false;
    auto* arranger = Highlander<Arranger>::instance();
    // An open file alone is not enough; until the arranger holds instructions no row is
    // highlighted.
    return arranger != nullptr && arranger->m_spInstructions != nullptr && song_browser::isEdited(file);
}

FileTreeComponentBase* SongTreeComponent::SongFilter::parent() const
{
    return &m_owner;
}

SongTreeComponent::SongTreeComponent()
{
    setName("Songs Explorer");
}

SongTreeComponent::~SongTreeComponent() = default;

bool SongTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    if (!song_browser::isEdited(file))
        return true;
    reason = "You may not delete the active song";
    return false;
}

void SongTreeComponent::editFile(juce::File const& file)
{
    auto* editor = Highlander<ISongEditor>::instance();
    if (editor == nullptr)
        return;
    // The callback owns a copy of the file and looks the editor up again, so it depends on nothing
    // from this call still being alive when the save question is answered.
    editor->promptForSave([file] {
        if (auto* songEditor = Highlander<ISongEditor>::instance())
        {
            songEditor->setFile(file);
            songEditor->select();
        }
    });
}

void SongTreeComponent::newFile(juce::File const& directory)
{
    if (auto* editor = Highlander<ISongEditor>::instance())
        editor->newSong(directory);
}

void SongTreeComponent::setFile(juce::File const& file, bool preload)
{
    if (preload)
    {
        // A song that fails to parse leaves the slot as it was.
        if (auto song = createSong(file))
            if (auto* slot = Highlander<kormi::InMemory>::instance())
                slot->set(file, std::move(song));
        return;
    }

    // Runs after the save question. The slot is asked first and the file is parsed only when that
    // yields nothing; if parsing fails too, load() is not reached and the current song stays.
    auto then = [file] {
        std::shared_ptr<Song> song;
        if (auto* slot = Highlander<kormi::InMemory>::instance())
            song = slot->take<Song>(file);
        if (song == nullptr)
            song = createSong(file);
        if (song != nullptr)
            song_browser::load(file, std::move(song));
    };
    if (auto* editor = Highlander<ISongEditor>::instance())
        editor->promptForSave(std::move(then));
    else
        then();
}

juce::String SongTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Song" : "song";
}

void SongTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    // Renaming any other song leaves the editor alone. Pointing the editor to the new path also
    // keeps the highlight and the delete check working, since both compare with its open file.
    if (!song_browser::isEdited(oldFile))
        return;
    if (auto* editor = Highlander<ISongEditor>::instance())
        editor->setFile(newFile);
}

void SongTreeComponent::postExtendMenu(juce::PopupMenu* menu, juce::File const& file)
{
    if (menu == nullptr)
        return;
    menu->addSeparator();
    juce::PopupMenu::Item item("Render...");
    // The enabled state is fixed when the menu is built, so render() tests for a running render
    // itself.
    item.setEnabled(song_browser::canRender());
    item.setAction([file] { render(file); });
    menu->addItem(std::move(item));
}

void SongTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::songs_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}

std::shared_ptr<Song> SongTreeComponent::createSong(juce::File const& file)
{
    // Callers get either a fully parsed song or null, so a null test is all they need.
    auto song = std::make_shared<Song>();
    if (!song->parse(file))
        return nullptr;
    return song;
}

juce::File SongTreeComponent::defaultRenderFile(juce::File const& song)
{
    // Without an audio folder the result is an empty file. The format setting is appended as it
    // stands and must bring its own dot: "Waltz.txt" with ".wav" gives "Waltz.wav".
    auto const folder = Resource::workingDirectory(Resource::Audio);
    if (folder == juce::File())
        return {};
    return folder.getChildFile(song.getFileNameWithoutExtension()
                               + Settings::getString(Settings::Id::recordings_audio_format));
}

void SongTreeComponent::render(juce::File const& file)
{
    if (AudioRenderer::m_currentlyRendering)
    {
        song_browser::showBox("Render Song", song_browser::ALREADY_RENDERING);
        return;
    }
    auto song = createSong(file);
    if (song == nullptr)
        return; // the parser logged why

    // Shared by the window and its callback, so runRender() works with the same renderer,
    // including its m_file, that the window was given.
    auto renderer = std::make_shared<AudioRenderer>();
    renderer->m_file = defaultRenderFile(file);
    // The callback needs the window, which exists only once show() returns. Both therefore share
    // this holder, filled in by the assignment; the SafePointer in it turns null if the window is
    // deleted first.
    auto host = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    *host = kormi::ui::ModalWindow::show(
        new RenderInstructionsComponent("Render Song", renderer),
        [renderer, song, host](int result) {
            // Zero means the window was dismissed, and nothing is rendered.
            if (result == 0)
                return;
            // Hidden first because the render runs inside this callback, and the window would
            // otherwise stay visible beside the progress window.
            if (*host != nullptr)
                (*host)->setVisible(false);
            runRender(renderer, song);
        },
        true);
}

void SongTreeComponent::runRender(std::shared_ptr<AudioRenderer> const& renderer, std::shared_ptr<Song> const& song)
{
    // Checked again because another render may have started while the window was open.
    if (AudioRenderer::m_currentlyRendering)
    {
        song_browser::showBox("Render Song", song_browser::ALREADY_RENDERING);
        return;
    }
    auto* engine = Highlander<AudioEngine>::instance();
    // With no open device there is nothing to wait for, so the delay is zero.
    renderer->m_settleSeconds = engine != nullptr && engine->isInitialised() ? m_deviceSettleSeconds : 0.0;
    // Set by the task through a reference and read right after run(), so run() must not return
    // before the task has ended.
    bool written = false;
    bool const finished = IShowProgressAsync::run(
        "Rendering Song...", true, [&](IProgress* progress) { written = renderer->render(song, progress); });
    // A cancel removed the file and asks for no message; anything else that failed does.
    if (!written && finished)
        song_browser::showBox("Error", "Failed to render the song into " + renderer->m_file.getFullPathName());
}
} // namespace vantelo::ui
