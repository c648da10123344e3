/*
 * Connects the style file tree to the arranger, and lists the sections of a style as child rows
 * whose references can be copied as text. A load goes from setStyle() through the host's save
 * question to loadStyle(), which sets the style, then its pads, then a preselected preset, and
 * last runs the caller's follow-up. Which style counts as active is read from the arranger's
 * current preset each time, not stored here. Section rows are built when a style row opens and
 * removed when it closes; they share the Item class with files and folders, so most handlers first
 * branch on m_kind.
 */
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include "kormi/InMemory.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/svg.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/StyleLoader.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace style_browser
{
constexpr int PADS_CLEAR_BIT = 2;
constexpr int RULE_DASHES = 52;
constexpr int LABEL_HEX_DIGITS = 8;

// Null when there is no arranger, no preset or no style in it. The returned pointer shares
// ownership, so the style outlives a change of preset while the caller holds it.
std::shared_ptr<Style> playingStyle()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? preset->m_pStyle : nullptr;
}

// The empty check keeps an empty argument from matching when no style is playing.
bool isPlaying(juce::File const& file)
{
    auto const playing = StyleTreeComponent::playingStyleFile();
    return playing != juce::File() && playing == file;
}

void copyToClipboard(juce::String const& text)
{
    juce::SystemClipboard::copyTextToClipboard(text);
}

constexpr char const* UNMAPPABLE_TEXT =
    "The selected style contains msb/lsb/program instructions for the instruments which cannot be mapped "
    "correctly. This may result the style to not sound as it is supposed to.\n\nYou may consider editting the "
    "style in the Style Editor and manually apply instruments of your choice.";

// The error is logged on every call, even when there is no settings manager to show the box with.
void warnUnmappable(Style const& style)
{
    if (auto* settings = Highlander<Settings::Manager>::instance())
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::LARGE;
        kormi::ui::MsgBox::showOnce(settings->getProperties(), "msb_lsb_prg_f",
                                    style.m_file.getFileNameWithoutExtension(), UNMAPPABLE_TEXT, options, nullptr);
    }
    spdlog::error("Failed to map the style msb/lsb/program instruments correctly");
}

/** The style's pads, or (without) the running pads cleared when option 77 asks for it. */
void applyPads(Arranger& arranger, Style const& style)
{
    // A style with its own pads ends here either way: if reading them fails or is cancelled, the
    // running pads stay and the clear option below is not consulted.
    if (!style.m_pads.isVoid())
    {
        auto preset = std::make_shared<IArranger::Preset>();
        bool ok = false;
        IShowProgressAsync::run("Loading Style Pads...", true,
                                [&](IProgress* progress) { ok = preset->read(style.m_pads, progress); });
        if (ok)
            arranger.setPreset(preset);
        return;
    }
    // Only this bit of the option matters here: a value of 3 has it set (3 & 2 = 2) and clears the
    // pads, a value of 1 does not (1 & 2 = 0).
    if ((Settings::getInt(Settings::Id::pads_serialization) & PADS_CLEAR_BIT) == 0)
        return;
    auto* running = arranger.preset();
    auto* pads = running != nullptr ? running->m_pPads.get() : nullptr;
    if (pads == nullptr)
        return;
    for (int n = 0; n < ArrangerPads::PADS; ++n)
        if (auto* pad = pads->pad(n))
        {
            // Listeners are told after the pad has been emptied, so they find it in its new state.
            pad->deassign();
            pads->notifyDeassigned(pad);
        }
}

// Selects the first preset marked as preselected and ignores later ones; with none marked, the
// selection is left alone.
void selectPreselectedPreset(Style const& style)
{
    for (int n = 0; n < Style::NUM_PRESETS; ++n)
        if (IArranger::Preset::isPreselect(style.m_presets[(size_t) n]))
        {
            // Must be a named local declared before the call: it holds the pads option at 0 during
            // selectStylePreset() and ends at the return. applyPads() has run by then and so saw
            // the option's regular value.
            Settings::AutoReinstate held(Settings::Id::pads_serialization, 0);
            if (auto* host = Highlander<IExplorerHost>::instance())
                host->selectStylePreset(n);
            return;
        }
}

/** The application's loader: its cache and the style editor's copies, as the main window knows them. */
StyleLoader loader()
{
    return StyleLoader(Highlander<kormi::InMemory>::instance(), Highlander<IExplorerHost>::instance());
}

/** Steps 2 to 9 of setStyle, after the save question. */
void loadStyle(juce::File const& file, std::function<void()> const& done)
{
    // A style that cannot be loaded leaves the arranger untouched, and done is not called.
    auto const style = loader().load(file);
    if (style == nullptr)
        return;

    if (style->m_unmappableInstruments)
        warnUnmappable(*style);
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr)
        return;
    // The style goes in first because the pads and the preset selection build on it. done comes
    // last, so a follow-up such as opening the style editor finds everything in place.
    arranger->setStyle(style, nullptr, false);
    applyPads(*arranger, *style);
    selectPreselectedPreset(*style);
    if (done)
        done();
}
} // namespace style_browser
} // namespace

//==============================================================================
StyleTreeComponent::StyleFilter::StyleFilter(StyleTreeComponent& owner)
    : Filter("vantelo style files filter"), m_owner(owner),
      m_sectionIcon(kormi::ui::SVG::createTinted(SECTION_ICON, juce::Colour(SECTION_COLOUR)))
{
    setUp(juce::Colours::cornflowerblue, ICON, Resource::Style);
}

bool StyleTreeComponent::StyleFilter::isSelected(juce::File const& file) const
{
    return !file.isDirectory() && style_browser::isPlaying(file);
}

kormi::ui::FileTreeItem* StyleTreeComponent::StyleFilter::createItem(juce::DirectoryEntry const& entry,
                                                                     juce::FileBrowserListener* listener) const
{
    // Entries from disk are folders or style files; SECTION rows are made in
    // itemOpennessChanged().
    auto const kind = entry.getFile().isDirectory() ? Item::DIRECTORY : Item::STYLE_FILE;
    return new Item(kind, entry, this, listener);
}

//==============================================================================
StyleTreeComponent::StyleTreeComponent()
{
    setName("Styles Explorer");
}

StyleTreeComponent::~StyleTreeComponent() = default;

juce::File StyleTreeComponent::playingStyleFile()
{
    auto const style = style_browser::playingStyle();
    return style != nullptr ? style->m_file : juce::File();
}

bool StyleTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    if (!style_browser::isPlaying(file))
        return true;
    reason = "You may not delete the active style";
    return false;
}

// The editor page is selected as the follow-up of a load, so it does not open when the style fails
// to load.
void StyleTreeComponent::editFile(juce::File const& file)
{
    setStyle(file, [] {
        if (auto* host = Highlander<IExplorerHost>::instance())
            host->selectStyleEditor();
    });
}

void StyleTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newStyle(directory, Resource::Style);
}

void StyleTreeComponent::setFile(juce::File const& file, bool preload)
{
    if (preload)
        style_browser::loader().preload(file);
    else
        setStyle(file, {});
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Style, file);
}

juce::String StyleTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Style" : "style";
}

void StyleTreeComponent::onFileRenamed(juce::File const& oldFile, juce::File const& newFile) const
{
    // Changes the path inside the running style itself, so the highlight and the delete check go
    // on matching the file after the rename.
    auto const style = style_browser::playingStyle();
    if (style != nullptr && style->m_file == oldFile)
        style->m_file = newFile;
}

void StyleTreeComponent::postExtendMenu(juce::PopupMenu* menu, juce::File const& file)
{
    if (menu == nullptr)
        return;
    if (file.isDirectory())
        menu->addItem("New Midi Recording...", [file] {
            if (auto* host = Highlander<IExplorerHost>::instance())
                host->newRecording(file, 1);
        });
    // A bundle's style is not the user's to rewrite.
    if (style_browser::isPlaying(file) && Resource::type(file) != Resource::Bundle)
        menu->addItem("Adapt style to the current mixer state", [] {
            // Looked up when the item is chosen, because the style may have changed or gone since
            // the menu was built.
            auto const style = style_browser::playingStyle();
            if (style == nullptr)
                return;
            kormi::ui::MsgBox::Options options;
            options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::SMALL;
            // The callback holds the style itself, so the one named in the question is the one
            // written, even if another starts playing before the answer.
            kormi::ui::MsgBox::show(
                "Adapt Style",
                "Write the current mixer settings of the style's tracks into \"" + style->m_file.getFileName() + "\"?",
                options, juce::ModalCallbackFunction::create([style](int answer) {
                    // 1 is the Yes button; No and Cancel leave the file unchanged.
                    if (answer == 1 && !style->write(style->m_file))
                        spdlog::error("Failed to write style {0}", style->m_file.getFullPathName().toStdString());
                }));
        });
}

void StyleTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::styles_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}

bool StyleTreeComponent::keyPressed(juce::KeyPress const& key)
{
    auto* tree = m_pTreeView.get();
    auto* item = tree != nullptr ? dynamic_cast<Item*>(tree->getSelectedItem(0)) : nullptr;
    // Folders, style files and rows of another filter keep the base class's keys. A section row
    // does not fall back to it: keys other than the two copy shortcuts are reported as unhandled.
    if (item == nullptr || item->m_kind != Item::SECTION || item->styleFilter() != &m_filter)
        return FileTreeComponentBase::keyPressed(key);

    auto const code = key.getKeyCode();
    // The key code may arrive in either case, depending on the platform and on Shift.
    bool const isC = code == 'c' || code == 'C';
    auto const mods = key.getModifiers().getRawFlags();
    // The flags are compared as a whole, so an extra modifier such as Alt prevents a match, and
    // Shift leads to the segment copy below. commandModifier is Ctrl on Windows and Linux and Cmd
    // on macOS.
    if (isC && mods == juce::ModifierKeys::commandModifier)
    {
        style_browser::copyToClipboard(item->toClipboardAsStyleString());
        return true;
    }
    if (isC && mods == (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier))
    {
        item->toClipboardAsSegment();
        return true;
    }
    return false;
}

std::shared_ptr<Style> StyleTreeComponent::createStyle(juce::File const& file)
{
    return StyleLoader::read(file);
}

void StyleTreeComponent::setStyle(juce::File const& file, std::function<void()> done)
{
    // Takes over the file and the follow-up by value, because the host may run it after this
    // function has returned. Without a host there is no save question and the load starts at once.
    auto then = [file, done = std::move(done)] { style_browser::loadStyle(file, done); };
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->promptForSave(std::move(then));
    else
        then();
}

//==============================================================================
StyleTreeComponent::Item::Item(int kind, juce::DirectoryEntry const& entry,
                               kormi::ui::FileTreeItem::Filter const* filter, juce::FileBrowserListener* listener)
    : kormi::ui::FileTreeItem(entry, filter, listener), m_kind(kind), m_entry(entry)
{
}

StyleTreeComponent::Item::~Item() = default;

// Null for a row created with another kind of filter; callers then treat it as a plain file row
// without sections.
StyleTreeComponent::StyleFilter const* StyleTreeComponent::Item::styleFilter() const
{
    return dynamic_cast<StyleFilter const*>(m_pFilter);
}

// With sections shown, a style file counts as expandable before it has been read; whether it has
// any sections turns out when it is opened. With sections hidden, only folders can expand.
bool StyleTreeComponent::Item::mightContainSubItems()
{
    auto const* filter = styleFilter();
    if (filter == nullptr || !filter->m_showSections)
        return m_kind == DIRECTORY && m_file.isDirectory();
    return m_kind != SECTION;
}

// Section rows carry their style's path, so the section name is added to tell them apart from the
// style row and from each other.
juce::String StyleTreeComponent::Item::getUniqueName() const
{
    return m_file.getFullPathName() + (m_kind == SECTION ? m_sectionName : juce::String());
}

void StyleTreeComponent::Item::itemOpennessChanged(bool isNowOpen)
{
    if (m_kind == DIRECTORY)
    {
        kormi::ui::FileTreeItem::itemOpennessChanged(isNowOpen);
        return;
    }
    auto const* filter = styleFilter();
    if (filter == nullptr || !filter->m_showSections)
        return;
    // Closing a style removes its section rows, so the next opening reads the file again and picks
    // up changes made in between.
    if (getNumSubItems() > 0)
    {
        clearSubItems();
        return;
    }
    if (!isNowOpen)
        return;
    // A temporary style, separate from the playing one and discarded on return; the rows keep
    // copies of the section names.
    Style style;
    bool ok = false;
    {
        // The inner braces limit this scope object to the read, so it is gone before any rows are
        // added.
        PluginsManager::AbsentScope absent;
        ok = style.read(m_file, nullptr);
    }
    if (!ok)
        return;
    for (auto const* section : style.m_sections)
    {
        // The child gets the style's own directory entry, which is why m_file in a section row is
        // the style file. addSubItem() hands ownership to the tree.
        auto* child = new Item(SECTION, m_entry, m_pFilter, m_pListener);
        child->m_sectionName = section->m_name;
        addSubItem(child);
    }
}

void StyleTreeComponent::Item::paintItem(juce::Graphics& g, int width, int height)
{
    if (m_kind != SECTION)
    {
        kormi::ui::FileTreeItem::paintItem(g, width, height);
        return;
    }
    // The icon occupies x from 2 to 28 and the name starts at 32. A row 30 high gives a 26 by 26
    // icon area and a font height of 21.
    if (auto const* filter = styleFilter(); filter != nullptr && filter->m_sectionIcon != nullptr)
        filter->m_sectionIcon->drawWithin(g, juce::Rectangle<float>(2.0f, 2.0f, 26.0f, (float) (height - 4)),
                                          juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font((float) height * 0.7f));
    g.drawFittedText(m_sectionName, 32, 0, width - 32, height, juce::Justification::centredLeft, 1, 0.0f);
}

void StyleTreeComponent::Item::itemClicked(juce::MouseEvent const& event)
{
    if (m_kind != SECTION)
    {
        if (m_pListener != nullptr)
            m_pListener->fileClicked(m_file, event);
        return;
    }
    // An exact match on the right button: a left click, or a right click with a modifier key held,
    // opens no menu.
    if (event.mods.getRawFlags() != juce::ModifierKeys::rightButtonModifier)
        return;
    juce::PopupMenu menu;
    // Both texts are built now because the menu is asynchronous. Its actions own their strings and
    // not the row, which is deleted if the style is closed before a choice is made.
    auto const reference = toClipboardAsStyleString();
    auto const segment = segmentText();
    menu.addItem("Copy (As Style)\t\tCtrl+C", [reference] { style_browser::copyToClipboard(reference); });
    menu.addItem("Copy (As Segment)\t\tCtrl+Shift+C", [segment] { style_browser::copyToClipboard(segment); });
    menu.showMenuAsync(juce::PopupMenu::Options());
}

void StyleTreeComponent::Item::itemDoubleClicked(juce::MouseEvent const& event)
{
    if (m_kind != SECTION)
        kormi::ui::FileTreeItem::itemDoubleClicked(event);
}

void StyleTreeComponent::Item::itemSelectionChanged(bool)
{
    // Sections are not files, so selecting one is not reported to the listener.
    if (m_kind != SECTION && m_pListener != nullptr)
        m_pListener->selectionChanged();
}

juce::var StyleTreeComponent::Item::getDragSourceDescription()
{
    // An empty value tells the tree view that the row cannot be dragged.
    if (m_kind == SECTION)
        return {};
    return m_pFilter != nullptr ? m_pFilter->getDragSourceDescription(m_file) : juce::var();
}

// Gives the quoted path relative to the styles folder and the quoted section name, for example
// "Waltz.sty", "Main A".
juce::String StyleTreeComponent::Item::toClipboardAsStyleString() const
{
    return "\"" + Resource::absoluteToRelative(Resource::Style, m_file) + "\", \"" + m_sectionName + "\"";
}

// Builds a four-line block: a rule, a label, the style reference and an empty chord list to fill
// in. The section "Main A" gets a label like MainA_3f9c01be:, with spaces removed and eight random
// hex digits added, so copying the same section twice gives different labels.
juce::String StyleTreeComponent::Item::segmentText() const
{
    auto const label = m_sectionName.removeCharacters(" ") + "_"
                       + juce::Uuid().toString().substring(0, style_browser::LABEL_HEX_DIGITS) + ":";
    return "#" + juce::String::repeatedString("-", style_browser::RULE_DASHES) + "\n" + label + "\n"
           + "    style:      [" + toClipboardAsStyleString() + "]\n" + "    chords:     []";
}

void StyleTreeComponent::Item::toClipboardAsSegment() const
{
    style_browser::copyToClipboard(segmentText());
}
} // namespace vantelo::ui
