/*
 * Builds the instrument browser's rows on demand: a hidden root makes the top-level entries when
 * it opens, and non-file entries make their children on opening and delete them on closing. A row
 * is a group or an instrument depending on its result id, and that id is also what a drag hands
 * over, so the counting in addChildren has to agree with the instrument menu. Clicks travel from
 * the row to the browser and on to the registered listeners, and painting asks the same listeners
 * which row or file is selected. SoundFont synthesisers are shared through a map keyed by file
 * path and leave the audio engine with the browser. Program files are edited on a temporary track
 * that is detached when its dialog is done.
 */
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/ui/svg.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/mixer/SFEditor.h"

namespace juce
{
// JUCE's platform source of file icons; empty where the platform has none, as on Linux.
Image juce_createIconForFile(const File& file);
} // namespace juce

namespace vantelo::ui
{
namespace
{
namespace instrument_browser
{
// Added to the folder path before hashing, so the icon's cache key is not simply the hash of the
// bare path.
constexpr char const* ICON_CACHE_SALT = "_iconCacheSalt";
// The category strings do three jobs: addChildren branches on them, getUniqueName starts with
// them, and they are shown when a row has neither name nor label. This one is also compared with a
// plug-in's format name, so changing its text would empty the group.
constexpr char const* CATEGORY_VST3 = "VST3";
constexpr char const* CATEGORY_AUDIO_UNIT = "Audio Unit";
constexpr char const* CATEGORY_POOL = "Memory Pool";
constexpr char const* CATEGORY_SOUNDFONTS = "Soundfonts";
constexpr char const* CATEGORY_MIDI_OUTPUT = "Midi Output";
constexpr char const* CATEGORY_GM = "VTMI";
// 16 families of 8 cover the 128 General MIDI programs.
constexpr int GM_FAMILIES = 16;
constexpr int GM_PER_FAMILY = 8;
constexpr int SCRATCH_CHANNEL = 1;

/** Page position of child i: option 116, below 1 no limit. */
void numberChildren(juce::TreeViewItem& parent)
{
    // m_index counts through all the children, while m_number restarts on each page. With 10 items
    // a page, child 23 gets index 23 and number 3; without a limit both are 23. A child that is no
    // sole-view item is skipped but still uses up its position.
    int const max = Settings::getInt(Settings::Id::sole_view_max_page_items);
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<kormi::ui::TreeSoleView::Item*>(parent.getSubItem(i)))
        {
            child->m_index = i;
            child->m_number = max < 1 ? i : i % max;
        }
}

/*  The hidden root. The frame's root hook hands out a file item, so the root is one,
    standing for the programs folder; it lists the browser's top-level entries.
*/
class RootEntry : public kormi::ui::FileTreeItem
{
public:
    RootEntry(InstrumentTreeComponent& browser)
        : kormi::ui::FileTreeItem(juce::DirectoryEntry(), &browser.fileFilter(), &browser), m_browser(browser)
    {
        // The base class was given an empty directory entry, so the file and the folder flag have
        // to be set by hand.
        m_file = Resource::workingDirectory(Resource::Program);
        m_flags = FOLDER;
    }

    // True even while there are no children, because they are only made once the root opens.
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "root"; }
    // Accepts every name, so the root never rules out that a wanted row lies below it.
    bool mayHoldUniqueName(juce::String const&) const override { return true; }
    juce::String getSearchIdentity() const override { return {}; }
    void itemClicked(juce::MouseEvent const&) override {}
    void itemDoubleClicked(juce::MouseEvent const&) override {}
    // A void description tells the JUCE tree not to start a drag.
    juce::var getDragSourceDescription() override { return {}; }

    void itemOpennessChanged(bool isNowOpen) override
    {
        if (!isNowOpen)
        {
            clearSubItems();
            return;
        }
        // Children that are still there are kept; without this check a repeated opening would add
        // every entry twice.
        if (getNumSubItems() > 0)
            return;
        using InstrumentItem = InstrumentTreeComponent::Item;
        // A plain file item again built from an empty entry, then pointed at the factory folder.
        // The tree item owns what addSubItem receives, so none of these rows is deleted by hand.
        auto* factory = new kormi::ui::FileTreeItem(juce::DirectoryEntry(), &m_browser.fileFilter(), &m_browser);
        factory->m_file = getPolvaneDirectory().getChildFile("Programs").getChildFile("Polvane Audio");
        factory->m_flags = FOLDER;
        addSubItem(factory);
        // An empty name, id 0 and an empty label make a category row: it can open and shows its
        // category as text.
        addSubItem(new InstrumentItem(&m_browser, CATEGORY_VST3, {}, 0, {}));
#if JUCE_MAC
        addSubItem(new InstrumentItem(&m_browser, CATEGORY_AUDIO_UNIT, {}, 0, {}));
#endif
        addSubItem(new InstrumentItem(&m_browser, CATEGORY_POOL, {}, 0, {}));
        addSubItem(new InstrumentItem(&m_browser, CATEGORY_SOUNDFONTS, {}, 0, {}));
        // Checked only when the root fills itself, so a MIDI output opened later shows up after
        // the root has been built again.
        if (auto* midi = MidiEngine::instance(); midi != nullptr && !midi->devices().empty())
            addSubItem(new InstrumentItem(&m_browser, CATEGORY_MIDI_OUTPUT, {}, 0, {}));
        addSubItem(new FileTreeComponentBase::RootItem(Resource::workingDirectory(Resource::Program),
                                                       &m_browser.fileFilter(), &m_browser, Resource::Program));
        // Comes last because only children already added receive an index and a page number.
        instrument_browser::numberChildren(*this);
    }

private:
    InstrumentTreeComponent& m_browser;
};

/** A drag image of 256 x 24: the icon in the left square, the text in white after it. */
juce::Image dragImage(juce::Drawable const* icon, juce::String const& text)
{
    using F = FileTreeComponentBase;
    // Cleared to transparent on creation, so only the icon and the text show under the mouse.
    juce::Image image(juce::Image::ARGB, F::DRAG_IMAGE_WIDTH, F::DRAG_IMAGE_HEIGHT, true);
    juce::Graphics g(image);
    if (icon != nullptr)
        icon->drawWithin(g,
                         juce::Rectangle<float>(0.0f, 0.0f, (float) F::DRAG_IMAGE_HEIGHT, (float) F::DRAG_IMAGE_HEIGHT),
                         juce::RectanglePlacement::centred, 1.0f);
    if (text.isNotEmpty())
    {
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font());
        g.drawText(
            text,
            juce::Rectangle<int>(F::DRAG_TEXT_X, 0, F::DRAG_IMAGE_WIDTH - F::DRAG_TEXT_X - 2, F::DRAG_IMAGE_HEIGHT),
            juce::Justification::centredLeft, true);
    }
    return image;
}
} // namespace instrument_browser
} // namespace

//==============================================================================
InstrumentTreeComponent::InstrumentFilter::InstrumentFilter(InstrumentTreeComponent& owner)
    : Filter("vantelo instrument files filter"), m_owner(owner)
{
    setUp(juce::Colour(COLOUR), ICON, Resource::Program);
}

InstrumentTreeComponent::InstrumentFilter::~InstrumentFilter() = default;

juce::var InstrumentTreeComponent::InstrumentFilter::getDragSourceDescription(juce::File const& file) const
{
    // The object is reference counted and the returned var keeps it alive, so it is not deleted
    // here.
    auto* object = new juce::DynamicObject();
    object->setProperty("id", "program");
    object->setProperty("value", file.getFullPathName());
    object->setProperty("directory", file.isDirectory());
    return juce::var(object);
}

// Folders never count as selected. For a file, one agreeing listener is enough; the null first
// argument tells it that a file is being asked about, not a row.
bool InstrumentTreeComponent::InstrumentFilter::isSelected(juce::File const& file) const
{
    if (file.isDirectory())
        return false;
    for (auto* listener : m_owner.m_listeners)
        if (listener->isFileOrItemSelected(nullptr, &file))
            return true;
    return false;
}

//==============================================================================
InstrumentTreeComponent::InstrumentTreeComponent()
{
    setName("Instruments Explorer");
    SFEditor::install();
}

// Clearing the map only drops the browser's own references. Each synthesiser is detached first,
// because one that a row still holds would otherwise stay attached to the engine after the browser
// has gone.
InstrumentTreeComponent::~InstrumentTreeComponent()
{
    // Rows still holding a synthesiser release it with the tree, after this.
    for (auto& [path, synth] : m_synths)
        if (synth != nullptr)
            synth->setAudioParent(nullptr, -1);
    m_synths.clear();
}

// Null and already listed pointers are ignored, so a listener hears each click once. The list does
// not own its listeners.
void InstrumentTreeComponent::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void InstrumentTreeComponent::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void InstrumentTreeComponent::editFile(juce::File const& file)
{
    // Keep this var until fromProgram has run: object is a bare pointer into it. The pointer is
    // null for unreadable files and also for JSON that is not an object, such as an array.
    auto const program = kormi::readJSON(file);
    auto const* object = program.getDynamicObject();
    if (object == nullptr)
    {
        // An empty map file is made a program where it lies.
        if (PluginsManager::isMappedProgram(file))
            newFile(file.getParentDirectory());
        return;
    }
    auto track = std::shared_ptr<Track>(new Track(), mtd::Deleter<Track>());
    track->setName("Program");
    track->setChannel(instrument_browser::SCRATCH_CHANNEL, true);
    track->setAudioParent(Highlander<AudioEngine>::instance(), -1);
    track->fromProgram(*object, true);
    // The callback holds the track weakly so that it does not itself keep the track alive. If the
    // track has already gone, there is nothing left to detach.
    std::weak_ptr<Track> weak = track;
    // The program dialog edits the scratch track, keeps it and calls back once it is gone.
    ProgramDefinitionComponent::show(track, nullptr, file, [weak] {
        // The scratch track leaves the engine with its dialog, whoever still holds it.
        if (auto held = weak.lock())
            held->setAudioParent(nullptr, -1);
    });
}

void InstrumentTreeComponent::newFile(juce::File const& directory)
{
    CommandTarget::createProgram(directory, nullptr);
}

// Loops over a copy of the list, since a listener may add or remove listeners while it is being
// called, which would invalidate the iterators of the original. The copy still calls a listener
// removed midway, so none may be destroyed during the loop. The preload flag is not used.
void InstrumentTreeComponent::setFile(juce::File const& file, bool)
{
    for (auto* listener : std::vector<Listener*>(m_listeners))
        listener->programSelected(file);
    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Program, file);
}

juce::String InstrumentTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Instrument" : "instrument";
}

kormi::ui::FileTreeItem* InstrumentTreeComponent::createRootItem(bool& rootVisible)
{
    // With the root hidden, its children appear as the tree's top level.
    rootVisible = false;
    return new instrument_browser::RootEntry(*this);
}

// File rows are left to the base class. Instrument rows show the filter's icon with their label,
// SoundFont rows the same icon with the preset name, and a row of another kind the icon alone.
juce::Image InstrumentTreeComponent::getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot)
{
    fallBackToSnapshot = false;
    if (dynamic_cast<kormi::ui::FileTreeItem*>(&item) != nullptr)
        return FileTreeComponentBase::getDragAndDropImage(item, fallBackToSnapshot, false);
    auto const* icon = m_filter.icon(juce::File());
    if (auto const* entry = dynamic_cast<Item const*>(&item))
        return instrument_browser::dragImage(icon, entry->m_label);
    if (auto const* row = dynamic_cast<SFEditor::Item const*>(&item))
        return instrument_browser::dragImage(icon, row->presetName());
    return instrument_browser::dragImage(icon, {});
}

void InstrumentTreeComponent::dragOperationStarted(SourceDetails const& details)
{
    // The base class goes first, so that the image set below replaces its image and not the other
    // way round.
    FileTreeComponentBase::dragOperationStarted(details);
    // Only drags from this browser's own tree that carry an instrument are handled. File drags
    // have neither property and keep the image they already have.
    auto const& description = details.description;
    if (m_pTreeView == nullptr || details.sourceComponent.get() != m_pTreeView.get()
        || !(description.hasProperty("resultId") || description.hasProperty("sf")))
        return;
    // A tree drags the row under the mouse, which it has just selected.
    if (auto* item = m_pTreeView->getSelectedItem(0))
    {
        auto const image = dragImageFor(*item);
        if (image.isValid())
            setCurrentDragImage(juce::ScaledImage(image, 1.0));
    }
}

void InstrumentTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    // Both folders supply rows of the tree, so a change to either rebuilds it from the root.
    if (id == Settings::Id::programs_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}

void InstrumentTreeComponent::itemClicked(kormi::ui::TreeSoleView::Item const* item)
{
    for (auto* listener : std::vector<Listener*>(m_listeners))
        listener->itemClicked(item);
}

void InstrumentTreeComponent::itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item)
{
    for (auto* listener : std::vector<Listener*>(m_listeners))
        listener->itemDoubleClicked(item);
}

bool InstrumentTreeComponent::isItemSelected(kormi::ui::TreeSoleView::Item const* item) const
{
    for (auto* listener : m_listeners)
        if (listener->isFileOrItemSelected(item, nullptr))
            return true;
    return false;
}

// The map lookup inserts an empty slot for a new path, and the reference to that slot is then
// filled in place. Later calls with the same path return the same synthesiser without looking at
// the file again.
std::shared_ptr<FluidSynth> InstrumentTreeComponent::synthFor(juce::File const& file)
{
    auto& synth = m_synths[file.getFullPathName()];
    if (synth == nullptr)
    {
        synth = std::shared_ptr<FluidSynth>(new FluidSynth(file), mtd::Deleter<FluidSynth>());
        // Attached to a prepared engine it is prepared, which loads the SoundFont.
        synth->setAudioParent(Highlander<AudioEngine>::instance(), -1);
    }
    return synth;
}

// An invalid image is not put in the cache, so where the platform has no icon the platform is
// asked again on each call. A valid one is found by its key until the cache lets it go, and is
// then made anew.
juce::Image InstrumentTreeComponent::folderImage()
{
    auto const folder = Resource::workingDirectory(Resource::Program);
    auto const key =
        (juce::int64)(juce::String(folder.getFullPathName() + instrument_browser::ICON_CACHE_SALT).hashCode());
    auto image = juce::ImageCache::getFromHashCode(key);
    if (!image.isValid())
    {
        image = juce::juce_createIconForFile(folder);
        if (image.isValid())
            juce::ImageCache::addImageToCache(image, key);
    }
    return image;
}

// The pointer is passed by reference because it is the item class's static one. It stays null when
// no image could be made, and the next call tries again.
void InstrumentTreeComponent::shareFolderImage(juce::Image*& image)
{
    if (image != nullptr)
        return;
    auto const made = folderImage();
    if (made.isValid())
        image = new juce::Image(made);
}

// Relies on every constructor of the class having counted its item once. The pointer is reset to
// null so that a later item can make the image again.
void InstrumentTreeComponent::releaseFolderImage(int& instances, juce::Image*& image)
{
    if (--instances != 0)
        return;
    delete image;
    image = nullptr;
}

//==============================================================================
InstrumentTreeComponent::Item::Item(InstrumentTreeComponent* browser, juce::String const& category,
                                    juce::String const& name, int resultId, juce::String const& label)
    : m_pBrowser(browser), m_category(category), m_name(name), m_resultId(resultId), m_label(label)
{
    ++m_instances;
}

InstrumentTreeComponent::Item::~Item()
{
    // Children of this class are deleted here and so uncount themselves before their parent does.
    clearSubItems();
    releaseFolderImage(m_instances, m_pDirectoryIcon);
}

// Joins only the parts that are set. The first GM family gives "VTMI_Piano", and its first program
// "VTMI_Piano_1_Acoustic Grand Piano".
juce::String InstrumentTreeComponent::Item::getUniqueName() const
{
    auto name = m_category;
    if (m_name.isNotEmpty())
        name << "_" << m_name;
    if (m_resultId != 0)
        name << "_" << m_resultId;
    if (m_label.isNotEmpty())
        name << "_" << m_label;
    return name;
}

void InstrumentTreeComponent::Item::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    if (getNumSubItems() > 0)
        return;
    addChildren();
    instrument_browser::numberChildren(*this);
}

// Chooses the children by category, and within the pool and plug-in categories by name: an empty
// name is the category itself, a set name one of its groups. A new row with id 0 can be opened in
// turn; one with any other id is an instrument and has no children. When the plug-in manager or
// the pool is missing, the entry simply stays empty.
void InstrumentTreeComponent::Item::addChildren()
{
    namespace ib = instrument_browser;
    auto* browser = m_pBrowser;
    if (m_category == ib::CATEGORY_MIDI_OUTPUT && m_gmFamily == -1)
    {
        addSubItem(
            new Item(browser, ib::CATEGORY_GM, "Generic", SelectInstrumentComponent::ID_MIDI_GENERIC, "Generic"));
        for (int f = 0; f < ib::GM_FAMILIES; ++f)
        {
            auto* family = new Item(browser, ib::CATEGORY_GM, juce::MidiMessage::getGMInstrumentBankName(f), 0, {});
            family->m_gmFamily = f;
            addSubItem(family);
        }
        // The label wins over the name when painted, so this row reads "Percussion" although its
        // name is "Drums".
        addSubItem(
            new Item(browser, ib::CATEGORY_GM, "Drums", SelectInstrumentComponent::ID_MIDI_PERCUSSION, "Percussion"));
        return;
    }
    if (m_category == ib::CATEGORY_GM && m_gmFamily != -1)
    {
        for (int i = 0; i < ib::GM_PER_FAMILY; ++i)
        {
            // Family 2, child 3 gives program 8 * 2 + 3 = 19, Church Organ, with id 20. The ids
            // run from 1 to 128 because 0 is reserved for groups, and that is also all that tells
            // a program row from its family row, as both carry the family number.
            int const p = ib::GM_PER_FAMILY * m_gmFamily + i;
            auto* program =
                new Item(browser, ib::CATEGORY_GM, m_name, p + 1, juce::MidiMessage::getGMInstrumentName(p));
            program->m_gmFamily = m_gmFamily;
            addSubItem(program);
        }
        return;
    }
    if (m_category == ib::CATEGORY_SOUNDFONTS)
    {
        if (auto* plugins = PluginsManager::instance())
            for (auto const& soundfont : plugins->m_soundfonts)
                addSubItem(new SFEditor::Item(browser, soundfont.file));
        return;
    }
    if (m_category == ib::CATEGORY_POOL)
    {
        auto* pool = MemoryPool::Shared::instance();
        if (pool == nullptr)
            return;
        // Every prototype moves n on by its number of routes, whether or not it is listed, so a
        // route has the same id in the category and inside its group. With 1, 3 and 2 routes the
        // ids are n, then n + 1 to n + 3, then n + 4 and n + 5. A prototype with a single route
        // appears directly as an instrument; one without routes gets no row and uses no id.
        int n = SelectInstrumentComponent::ID_SHARED_POOL;
        for (auto const& prototype : pool->getPrototypes())
        {
            auto const routes = (int) prototype->m_routes.size();
            if (m_name.isEmpty())
            {
                if (routes == 1)
                    addSubItem(new Item(browser, ib::CATEGORY_POOL, prototype->m_tag, n, prototype->m_tag));
                else if (routes > 1)
                    addSubItem(new Item(browser, ib::CATEGORY_POOL, prototype->m_tag, 0, {}));
                n += routes;
                continue;
            }
            if (prototype->m_tag != m_name)
            {
                n += routes;
                continue;
            }
            for (auto const& route : prototype->m_routes)
                addSubItem(new Item(browser, ib::CATEGORY_POOL, prototype->m_tag, n++, route.m_name));
        }
        return;
    }
    if (m_category == ib::CATEGORY_VST3 || m_category == ib::CATEGORY_AUDIO_UNIT)
    {
        auto* plugins = PluginsManager::instance();
        if (plugins == nullptr)
            return;
        // JUCE's format name has no space, unlike the category text shown to the user.
        juce::String const format = m_category == ib::CATEGORY_AUDIO_UNIT ? juce::String("AudioUnit") : m_category;
        auto const& list = plugins->m_descriptions;
        if (m_name.isEmpty())
        {
            // One group per manufacturer, in the order the list first names each.
            juce::StringArray makers;
            // Only instruments of this format count. A plug-in that names no manufacturer belongs
            // to no group and is not listed.
            for (auto const& description : list)
                if (description.isInstrument && description.pluginFormatName == format
                    && description.manufacturerName.isNotEmpty() && !makers.contains(description.manufacturerName))
                    makers.add(description.manufacturerName);
            for (auto const& maker : makers)
                addSubItem(new Item(browser, m_category, maker, 0, {}));
            return;
        }
        // The id is built from k, the position in the whole list, not from the number of rows
        // made. If a maker's instruments sit at positions 0 and 4, they get ID_PLUGIN and
        // ID_PLUGIN + 4, even though they are neighbours in the tree.
        for (int k = 0; k < list.size(); ++k)
        {
            auto const& description = list.getReference(k);
            if (!description.isInstrument || description.pluginFormatName != format
                || description.manufacturerName != m_name)
                continue;
            auto* plugin =
                new Item(browser, m_category, m_name, SelectInstrumentComponent::ID_PLUGIN + k, description.name);
            // Unlike the id above, these two numbers come from the plug-in's description and do
            // not depend on the order of the list.
            plugin->m_deprecatedUid = description.deprecatedUid;
            plugin->m_uniqueId = description.uniqueId;
            addSubItem(plugin);
        }
    }
}

// Only labelled rows, the instruments, get an icon; groups get null and are painted with the
// shared folder image. That image is created here, so call this before reading m_pDirectoryIcon.
void InstrumentTreeComponent::Item::getAttributesToPaint(juce::String& text, juce::Drawable const*& drawable) const
{
    text = m_label.isNotEmpty() ? m_label : m_name.isNotEmpty() ? m_name : m_category;
    drawable = m_label.isNotEmpty() && m_pBrowser != nullptr ? m_pBrowser->fileFilter().icon(juce::File()) : nullptr;
    shareFolderImage(m_pDirectoryIcon);
}

// The order of preference is the row's own icon, then the folder image, then the folder icon. With
// a valid image it returns the null drawable, which leaves the image to be painted.
juce::Drawable const* InstrumentTreeComponent::Item::iconOrFolder(juce::Drawable const* drawable,
                                                                  juce::Image const* image) const
{
    // Where the platform gives no folder image, groups show the browsers' folder icon.
    if (drawable != nullptr || (image != nullptr && image->isValid()) || m_pBrowser == nullptr)
        return drawable;
    return m_pBrowser->m_filter.m_pFolderIcon.get();
}

void InstrumentTreeComponent::Item::paintItem(juce::Graphics& g, int width, int height)
{
    juce::String text;
    juce::Drawable const* drawable = nullptr;
    getAttributesToPaint(text, drawable);
    auto const* image = drawable == nullptr ? m_pDirectoryIcon : nullptr;
    paintAsItem(g, width, height, iconOrFolder(drawable, image), image, text);
}

void InstrumentTreeComponent::Item::paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool isMouseOver,
                                                bool isButtonDown)
{
    juce::String text;
    juce::Drawable const* drawable = nullptr;
    getAttributesToPaint(text, drawable);
    auto const* image = drawable == nullptr ? m_pDirectoryIcon : nullptr;
    bool const isSelected = m_pBrowser != nullptr && m_pBrowser->isItemSelected(this);
    // Focus is compared by m_index, the position among all the siblings, while the number painted
    // on the button is the one within the page.
    bool const focused = m_pOwner != nullptr && m_pOwner->m_focusIndex == m_index;
    paintAsButton(this, area, g, isMouseOver, isButtonDown, isSelected, focused, iconOrFolder(drawable, image), image,
                  m_number, text, {});
}

void InstrumentTreeComponent::Item::itemClicked(juce::MouseEvent const& event)
{
    // The raw flags must equal the left button exactly, so a click with Shift, Ctrl or another
    // button held is not passed on.
    if (event.mods.getRawFlags() == juce::ModifierKeys::leftButtonModifier && m_pBrowser != nullptr)
        m_pBrowser->itemClicked(this);
}

void InstrumentTreeComponent::Item::itemDoubleClicked(juce::MouseEvent const& event)
{
    if (event.mods.getRawFlags() == juce::ModifierKeys::leftButtonModifier && m_pBrowser != nullptr)
        m_pBrowser->itemDoubleClicked(this);
}

juce::var InstrumentTreeComponent::Item::getDragSourceDescription()
{
    // Groups have no instrument to hand over and cannot be dragged.
    if (m_resultId == 0)
        return {};
    auto* object = new juce::DynamicObject();
    object->setProperty("id", "instrument");
    object->setProperty("resultId", m_resultId);
    return juce::var(object);
}
} // namespace vantelo::ui
