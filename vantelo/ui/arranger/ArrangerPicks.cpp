/*
 * Handles what is dropped on the arranger page or picked in the browsers, and tells whether an
 * entry is what the selected melody part now plays. A dropped file is handed to the browser of its
 * kind. A picked instrument, preset or program is loaded into the part that selectedMelodyPart
 * returns, and afterPick then updates the tabs and the instrument browser. In the other direction,
 * isFileOrItemSelected describes the part's instrument and compares that description with an
 * entry. Without a selected part, picks do nothing and nothing counts as selected.
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "vantelo/settings/Options.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/mixer/SFEditor.h"

namespace vantelo::ui
{
namespace
{
namespace arranger_picks
{
/** The SoundFont presets' plug-in id and format. */
constexpr int SOUNDFONT_UID = 60610027;
constexpr char const* SOUNDFONT_FORMAT = "RUVI";
constexpr char const* POOL_FORMAT = "MPVT";
constexpr char const* MIDI_OUTPUT_FORMAT = "VTMI";

// Null for the accepted ids "instrument" and "program", as for unknown ones, so the caller has to
// test the result. The comparison is case-sensitive.
FileTreeComponentBase* browserOfDrop(juce::String const& id)
{
    if (id == "style")
        return StyleTreeComponent::instance();
    if (id == "song")
        return SongTreeComponent::instance();
    if (id == "preset")
        return PresetTreeComponent::instance();
    if (id == "lyrics")
        return LyricsTreeComponent::instance();
    if (id == "bank")
        return BankTreeComponent::instance();
    if (id == "audio")
        return AudioTreeComponent::instance();
    return nullptr;
}

/** The instrument browser's view bits (the page's setting when there is no browser). */
uint32_t instrumentViewMode()
{
    // A live browser's own flags take precedence over the stored setting.
    if (auto* browser = Highlander<InstrumentTreeComponent>::instance())
        return browser->m_viewFlags;
    return static_cast<uint32_t>(Settings::getInt(Settings::Id::files_view_mode_5));
}

/** The format an instrument entry's category names in a plug-in description. */
juce::String formatOf(InstrumentTreeComponent::Item const& entry)
{
    return entry.m_category == "Audio Unit" ? juce::String("AudioUnit") : entry.m_category;
}

// Chooses the comparison by the description's format: pool instruments and MIDI outputs are known
// by name, the others by format and id. An entry with result id 0 cannot be picked in setItem and
// matches nothing here.
bool entryMatches(InstrumentTreeComponent::Item const& entry, juce::PluginDescription const& d)
{
    if (entry.m_resultId == 0)
        return false;
    if (d.pluginFormatName == POOL_FORMAT)
    {
        juce::StringArray tokens;
        tokens.addTokens(d.descriptiveName, "|", "\"");
        // Exactly two parts are needed. With "Strings|Warm", an entry named and labelled "Strings"
        // matches on the first part alone, and so does one named "Strings" with the label "Warm";
        // the label "Bright" under that name does not.
        if (tokens.size() != 2)
            return false;
        return (entry.m_name == entry.m_label && tokens[0] == entry.m_label)
               || (tokens[1] == entry.m_label && tokens[0] == entry.m_name);
    }
    if (d.pluginFormatName == MIDI_OUTPUT_FORMAT)
    {
        // True only with at least two colons. With one colon both searches find the same place,
        // and with none both return -1.
        if (entry.m_resultId == SelectInstrumentComponent::ID_MIDI_GENERIC)
            return d.descriptiveName.indexOfChar(':') != d.descriptiveName.lastIndexOfChar(':');
        return d.descriptiveName == entry.m_label;
    }
    // An id of 0 counts as not set; without these tests, two plug-ins lacking an id would match
    // each other. One equal id of the two is enough.
    return formatOf(entry) == d.pluginFormatName
           && ((entry.m_deprecatedUid != 0 && entry.m_deprecatedUid == d.deprecatedUid)
               || (entry.m_uniqueId != 0 && entry.m_uniqueId == d.uniqueId));
}

// The file path is compared as well, because two SoundFonts can hold presets of the same name.
bool presetMatches(SFEditor::Item const& entry, juce::PluginDescription const& d)
{
    return entry.m_preset != -1 && d.uniqueId == SOUNDFONT_UID && d.pluginFormatName == SOUNDFONT_FORMAT
           && d.descriptiveName == entry.presetName() && d.fileOrIdentifier == entry.m_file.getFullPathName();
}
} // namespace arranger_picks
} // namespace

bool ArrangerComponent::isInterestedInDragSource(SourceDetails const& details)
{
    static juce::StringArray const ids {
        "style", "instrument", "program", "song", "lyrics", "preset", "bank", "audio"
    };
    auto const& d = details.description;
    // A source without the property counts as a file; folders are refused.
    if (static_cast<bool>(d.getProperty("directory", false)))
        return false;
    // The last argument keeps the comparison case-sensitive, as in browserOfDrop.
    return ids.contains(d.getProperty("id", juce::String()).toString(), false);
}

// The state of the Command key (Ctrl on Windows and Linux) at the moment of the drop goes to
// setFile as its second argument.
void ArrangerComponent::itemDropped(SourceDetails const& details)
{
    auto const& d = details.description;
    auto const id = d.getProperty("id", juce::String()).toString();
    // Instruments and programs belong on a strip: here they are taken and do nothing.
    if (auto* browser = arranger_picks::browserOfDrop(id))
        browser->setFile(juce::File(d.getProperty("value", juce::String()).toString()),
                         juce::ModifierKeys::currentModifiers.isCommandDown());
}

// Null while the upper area does not exist or its melody mixer has nothing selected.
AudioSource* ArrangerComponent::selectedMelodyPart() const
{
    return m_pUpper != nullptr ? m_pUpper->melodyMixer().selected() : nullptr;
}

// A single click picks in the paged view and a double click in the tree view; each handler tests
// its own view bit. An inactive page ignores both.
void ArrangerComponent::itemClicked(kormi::ui::TreeSoleView::Item const* item)
{
    if (m_active && (arranger_picks::instrumentViewMode() & FileTreeComponentBase::VIEW_PAGED) != 0)
        setItem(item);
}

void ArrangerComponent::itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item)
{
    if (m_active && (arranger_picks::instrumentViewMode() & FileTreeComponentBase::VIEW_TREE) != 0)
        setItem(item);
}

// Finds out the kind of item by dynamic_cast, and the first kind that fits decides. An item that
// names nothing to load, with result id 0 or preset -1, is ignored. A search result loads its
// instrument but skips afterPick, so the tabs stay as they are.
void ArrangerComponent::setItem(kormi::ui::TreeSoleView::Item const* item)
{
    if (item == nullptr)
        return;
    auto* part = selectedMelodyPart();
    if (auto const* result = dynamic_cast<SearchResourcesComponent::Item const*>(item))
    {
        if (result->m_resultId != 0 && part != nullptr)
            SelectInstrumentComponent::selectInstrument(part, result->m_resultId, {}, {});
        return;
    }
    if (auto const* entry = dynamic_cast<InstrumentTreeComponent::Item const*>(item))
    {
        if (entry->m_resultId == 0 || part == nullptr)
            return;
        SelectInstrumentComponent::selectInstrument(part, entry->m_resultId, {}, {});
        afterPick();
        return;
    }
    if (auto const* preset = dynamic_cast<SFEditor::Item const*>(item))
    {
        if (preset->m_preset == -1 || part == nullptr)
            return;
        // A SoundFont instrument that could not be made leaves the part as it was.
        if (MixerComponent::Source::setSoundfont(*part, preset->m_file, preset->m_bank, preset->m_preset))
            afterPick();
    }
}

void ArrangerComponent::programSelected(juce::File const& file)
{
    auto* part = selectedMelodyPart();
    // Tests m_active itself, since a program does not come through the click handlers that do so
    // for items.
    if (!m_active || part == nullptr)
        return;
    if (MixerComponent::Source::loadProgram(*part, file))
        afterPick();
}

// Needs m_pUpper to exist. Its callers ensure this: they get here only with a part from
// selectedMelodyPart, which is null without the upper area.
void ArrangerComponent::afterPick()
{
    if (Settings::getBool(Settings::Id::arranger_auto_toggle_melody))
    {
        auto& tabs = m_pUpper->rightTabs();
        tabs.setSelected(tabs.getTabs()[Upper::MELODY_TAB]);
    }
    if (auto* browser = Highlander<InstrumentTreeComponent>::instance())
    {
        // The pick changed which entry is in use, so the browser and whichever of its two views
        // exist are drawn again.
        browser->repaint();
        if (browser->m_pSoleView != nullptr)
            browser->m_pSoleView->m_table.repaint();
        if (browser->m_pTreeView != nullptr)
            browser->m_pTreeView->repaint();
    }
}

// A given file is compared with the part's program path, ignoring case, and the item is then not
// looked at. A part that has a program matches no item, even if the instrument inside that program
// would fit one; so the program marks its file and not its instrument.
bool ArrangerComponent::isFileOrItemSelected(kormi::ui::TreeSoleView::Item const* item, juce::File const* file) const
{
    using namespace arranger_picks;
    auto* part = selectedMelodyPart();
    auto const instrument = part != nullptr ? part->getInstrument() : nullptr;
    if (instrument == nullptr)
        return false;
    auto const& program = part->getProgram();
    if (file != nullptr)
        return file->getFullPathName().equalsIgnoreCase(program);
    if (item == nullptr || program.isNotEmpty())
        return false;
    juce::PluginDescription description;
    instrument->fillInPluginDescription(description);
    if (auto const* entry = dynamic_cast<InstrumentTreeComponent::Item const*>(item))
        return entryMatches(*entry, description);
    if (auto const* preset = dynamic_cast<SFEditor::Item const*>(item))
        return presetMatches(*preset, description);
    return false;
}
} // namespace vantelo::ui
