/*
 * Connects the lyrics browser to the arranger, the lyrics viewer and the banks. No selection is
 * kept here: highlighting, the delete check and rename tracking all ask the explorer host which
 * file its viewer shows. Choosing and editing both pass through makeCurrent, which hands the file
 * to the arranger and then brings up the viewer; choosing also informs the banks, editing moves
 * the focus into the text.
 */
#include "vantelo/ui/browsers/LyricsTreeComponent.h"

#include "kormi/ui/MsgBox.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

namespace vantelo::ui
{
namespace
{
namespace lyrics_browser
{
// An empty viewer matches nothing, not even an empty path. Without a host no file counts as shown,
// so canDelete then allows every file.
bool isShown(juce::File const& file)
{
    auto* host = Highlander<IExplorerHost>::instance();
    if (host == nullptr)
        return false;
    auto const shown = host->lyricsViewerFile();
    return shown != juce::File() && shown == file;
}
} // namespace lyrics_browser
} // namespace

// Runs while the owner is still under construction, because the filter is one of its members; it
// may store the reference but must not use the owner yet.
LyricsTreeComponent::LyricsFilter::LyricsFilter(LyricsTreeComponent& owner)
    : Filter("vantelo lyrics files filter"), m_owner(owner)
{
    setUp(COLOUR, ICON, Resource::Lyrics);
}

bool LyricsTreeComponent::LyricsFilter::isSelected(juce::File const& file) const
{
    return !file.isDirectory() && lyrics_browser::isShown(file);
}

LyricsTreeComponent::LyricsTreeComponent()
{
    setName("Lyrics Explorer");
}

LyricsTreeComponent::~LyricsTreeComponent() = default;

bool LyricsTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    if (!lyrics_browser::isShown(file))
        return true;
    reason = "You may not delete the active lyrics file";
    return false;
}

void LyricsTreeComponent::makeCurrent(juce::File const& file)
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setLyrics(file);
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->showLyricsViewer();
}

void LyricsTreeComponent::setFile(juce::File const& file, bool)
{
    makeCurrent(file);
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Lyrics, file);
}

void LyricsTreeComponent::editFile(juce::File const& file)
{
    // Tested before makeCurrent, so a refused file leaves the arranger's lyrics as they were.
    if (!file.hasFileExtension(".txt"))
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
        kormi::ui::MsgBox::show("Error", "You may only edit txt files", options, nullptr);
        return;
    }
    makeCurrent(file);
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->focusLyricsText();
}

void LyricsTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newLyrics(directory);
}

juce::String LyricsTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Lyrics" : "lyrics";
}

// The viewer still refers to the old path at this point, so that is the one compared; afterwards
// the highlight and the delete check work with the new path.
void LyricsTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    if (!lyrics_browser::isShown(oldFile))
        return;
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->setLyricsViewerFile(newFile);
}

// Either setting changes which folders the tree covers, so it is rebuilt from its root.
void LyricsTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::lyrics_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
