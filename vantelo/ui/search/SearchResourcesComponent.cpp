#include "vantelo/ui/search/SearchResourcesComponent.h"

#include "kormi/WriterTemporary.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"
#include "vantelo/ui/browsers/IExplorerHost.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace resource_search
{
/** The kinds indexed, in order. */
constexpr Resource::Type INDEXED[] = { Resource::Style, Resource::Preset, Resource::Program,
                                       Resource::Song,  Resource::Audio,  Resource::Pattern,
                                       Resource::Bank,  Resource::Lyrics, Resource::Pad };
constexpr int FILTER_BUTTON_ICON = 14;
constexpr float BOX_FONT = 24.0f;
constexpr float PROMPT_FONT = 16.0f;

uint32_t bitOf(Resource::Type type)
{
    auto const i = static_cast<int>(type);
    return i >= 0 && i < Resource::kCount ? Resource::Bitwises[(size_t) i] : 0;
}

/** The extension from the last dot, as the browsers compare it (any case). */
bool hasExtension(juce::File const& file, juce::StringArray const& extensions)
{
    if (extensions.contains(".*"))
        return true;
    auto const name = file.getFileName();
    auto const dot = name.lastIndexOfChar('.');
    return dot >= 0 && extensions.contains(name.substring(dot), true);
}

void emptyBox(juce::TextEditor& box)
{
    box.setText({}, false);
    // (setText clears the undo history in JUCE 7)
    box.repaint();
}
} // namespace resource_search
} // namespace

//==============================================================================
SearchResourcesComponent::SearchResourcesComponent() : juce::Thread("Search Resources")
{
    setWantsKeyboardFocus(true);
    m_filter = (uint32_t) Settings::getInt(Settings::Id::search_resources_filter);

    m_searchBox = std::make_unique<SearchTextEditor>(*this);
    m_searchBox->setFont(juce::Font(resource_search::BOX_FONT, juce::Font::plain));
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        m_searchBox->setColour(id, juce::Colours::transparentWhite);
    m_searchBox->onTextChange = [this] { runQuery(); };
    addAndMakeVisible(*m_searchBox);

    m_filterButton = std::make_unique<kormi::ui::SVGButton>("Search", "", resource_search::FILTER_BUTTON_ICON,
                                                            kormi::ui::Constants::Color::STD_OUTLINE);
    m_filterButton->onClick = [this] { showFilterMenu(); };
    addAndMakeVisible(*m_filterButton);

    m_results.setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentWhite);
    m_results.setDefaultOpenness(true);
    m_results.setRootItemVisible(false);
    m_results.setIndentSize(2);
    m_results.setRootItem(this);
    m_results.addKeyListener(&m_resultKeys);
    addAndMakeVisible(m_results);

    setSize(WIDTH, HEIGHT);
    m_self = this;
    startThread(juce::Thread::Priority::low);
    rebuild();
}

SearchResourcesComponent::~SearchResourcesComponent()
{
    m_results.removeKeyListener(&m_resultKeys);
    m_results.setRootItem(nullptr);
    stopThread(1000);
    m_matches.clear();
    std::lock_guard<std::mutex> guard(m_indexLock);
    m_index.reset();
    m_pFresh.reset();
}

//==============================================================================
std::unique_ptr<SearchResourcesComponent::Snapshot> SearchResourcesComponent::takeSnapshot()
{
    auto snapshot = std::make_unique<Snapshot>();
    auto* bundles = Highlander<Bundles>::instance();
    for (auto type : resource_search::INDEXED)
    {
        juce::StringArray extensions;
        Resource::supportedFileExtensions(type, extensions);
        snapshot->extensions.emplace_back(type, extensions);
        snapshot->folders.push_back({ type, Resource::workingDirectory(type) });
        if (type == Resource::Program)
        {
            snapshot->folders.push_back(
                { type, getPolvaneDirectory().getChildFile("Programs").getChildFile("Polvane Audio") });
            if (auto* plugins = Highlander<PluginsManager>::instance())
                for (int i = 0; i < plugins->m_descriptions.size(); ++i)
                    if (plugins->m_descriptions.getReference(i).isInstrument)
                        snapshot->plugins.push_back(
                            { plugins->m_descriptions.getReference(i), PLUGIN_RESULT_BASE + i });
        }
        if (bundles != nullptr)
            for (auto const& [id, bundle] : bundles->m_bundles)
                if (bundle != nullptr)
                    if (auto const folder = bundle->of(type); folder != juce::File())
                        snapshot->folders.push_back({ type, folder });
    }
    return snapshot;
}

std::unique_ptr<kormi::SuffixArray> SearchResourcesComponent::index(Snapshot const& snapshot)
{
    auto fresh = std::make_unique<kormi::SuffixArray>();
    auto add = [&](Resource::Type type, juce::File const& file, juce::String const& text) {
        auto object = std::make_unique<SuffixObject>();
        object->m_type = type;
        object->m_file = file;
        object->m_text = text.toLowerCase();
        object->m_utf8 = object->m_text.toStdString();
        fresh->addObject(std::move(object));
    };
    for (auto const& [type, extensions] : snapshot.extensions)
    {
        for (auto const& folder : snapshot.folders)
            if (folder.type == type && folder.folder.isDirectory())
                for (auto const& entry : juce::RangedDirectoryIterator(folder.folder, true, "*", juce::File::findFiles))
                    if (resource_search::hasExtension(entry.getFile(), extensions)
                        && !kormi::isWriterTemporaryName(entry.getFile().getFileName()))
                        add(type, entry.getFile(), entry.getFile().getFileNameWithoutExtension());
        if (type == Resource::Program)
            for (auto const& plugin : snapshot.plugins)
            {
                auto object = std::make_unique<SuffixObject>();
                object->m_type = type;
                object->m_description = plugin.description;
                object->m_resultId = plugin.resultId;
                object->m_text = (plugin.description.descriptiveName + " (" + plugin.description.pluginFormatName + ")")
                                     .toLowerCase();
                object->m_utf8 = object->m_text.toStdString();
                fresh->addObject(std::move(object));
            }
        if (threadShouldExit())
            return nullptr;
    }
    fresh->build();
    return fresh;
}

void SearchResourcesComponent::run()
{
    for (;;)
    {
        wait(-1);
        if (threadShouldExit())
            return;
        std::unique_ptr<Snapshot> snapshot;
        {
            std::lock_guard<std::mutex> guard(m_indexLock);
            snapshot = std::move(m_pSnapshot);
        }
        if (snapshot == nullptr)
            continue;
        auto fresh = index(*snapshot);
        if (fresh == nullptr)
            return;
        {
            std::lock_guard<std::mutex> guard(m_indexLock);
            m_pFresh = std::move(fresh);
            m_freshGeneration = snapshot->generation;
        }
        juce::MessageManager::callAsync([safe = m_self] {
            if (safe != nullptr)
                safe->finishPass();
        });
    }
}

void SearchResourcesComponent::rebuild()
{
    m_searchBox->setFont(juce::Font(resource_search::PROMPT_FONT, juce::Font::plain));
    m_searchBox->setTextToShowWhenEmpty(INDEXING_PROMPT, juce::Colours::grey);
    if (!m_indexing)
        m_pendingQuery = m_searchBox->getText();
    m_indexing = true;
    resource_search::emptyBox(*m_searchBox);
    // The rows point into the index that the pass will replace.
    m_matches.clear();
    itemOpennessChanged(false);
    auto snapshot = takeSnapshot();
    snapshot->generation = ++m_requested;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        m_pSnapshot = std::move(snapshot);
    }
    notify();
}

void SearchResourcesComponent::finishPass()
{
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        if (m_pFresh != nullptr)
        {
            m_matches.clear();
            m_index = std::move(m_pFresh);
            m_indexGeneration = m_freshGeneration;
        }
    }
    if (m_indexGeneration != m_requested)
        return; // a later rebuild() is being indexed or waits: the box stays as it is
    m_indexing = false;
    m_searchBox->setFont(juce::Font(resource_search::BOX_FONT, juce::Font::plain));
    m_searchBox->setTextToShowWhenEmpty({}, juce::Colours::grey);
    auto const query = m_pendingQuery;
    m_pendingQuery.clear();
    m_searchBox->setText(query, true);
    if (query.isEmpty())
        runQuery();
    m_searchBox->repaint();
}

//==============================================================================
void SearchResourcesComponent::runQuery()
{
    if (m_indexing)
    {
        if (m_searchBox->getText().isNotEmpty())
            resource_search::emptyBox(*m_searchBox);
        return;
    }
    auto const query = m_searchBox->getText().toLowerCase();
    m_matches.clear();
    if (query.length() >= MIN_QUERY && m_index != nullptr)
    {
        std::vector<kormi::SuffixArray::IObject const*> found;
        m_index->findMatches(query.toStdString(), found);
        for (auto const* object : found)
            m_matches.push_back(static_cast<SuffixObject const*>(object));
        std::stable_sort(m_matches.begin(), m_matches.end(),
                         [](SuffixObject const* a, SuffixObject const* b) { return a->m_type < b->m_type; });
    }
    relist();
}

void SearchResourcesComponent::relist()
{
    setOpen(false);
    setOpen(true);
    repaint();
}

FileTreeComponentBase* SearchResourcesComponent::browserFor(Resource::Type kind)
{
    switch (kind)
    {
        case Resource::Style: return Highlander<StyleTreeComponent>::instance();
        case Resource::Preset: return Highlander<PresetTreeComponent>::instance();
        case Resource::Song: return Highlander<SongTreeComponent>::instance();
        case Resource::Audio: return Highlander<AudioTreeComponent>::instance();
        case Resource::Pattern: return Highlander<PatternTreeComponent>::instance();
        case Resource::Bank: return Highlander<BankTreeComponent>::instance();
        case Resource::Lyrics: return Highlander<LyricsTreeComponent>::instance();
        case Resource::Pad: return Highlander<PadTreeComponent>::instance();
        case Resource::Program: return Highlander<InstrumentTreeComponent>::instance();
        case Resource::Unknown:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::AudioLoop:
        case Resource::Bundle: break;
    }
    return nullptr;
}

void SearchResourcesComponent::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    if (getNumSubItems() > 0 || m_indexing)
        return;
    for (auto const* object : m_matches)
    {
        if ((resource_search::bitOf(object->m_type) & m_filter & m_available) == 0)
            continue;
        if (object->m_resultId != 0)
        {
            if (auto* browser = browserFor(Resource::Program))
                addSubItem(new Item(Resource::workingDirectory(Resource::Program).getChildFile(object->m_text), browser,
                                    object->m_resultId));
        }
        else if (auto* browser = browserFor(object->m_type))
        {
            addSubItem(new Item(object->m_file, browser, 0));
        }
    }
}

//==============================================================================
juce::String SearchResourcesComponent::caption(int kind)
{
    switch (kind)
    {
        case Resource::Style: return "Styles";
        case Resource::Preset: return "Presets";
        case Resource::Program: return "Programs/Instruments";
        case Resource::Song: return "Songs";
        case Resource::Audio: return "Audio";
        case Resource::Pattern: return "Patterns";
        case Resource::Bank: return "Banks";
        case Resource::Lyrics: return "Lyrics";
        case Resource::Pad: return "Pads";
        default: return {};
    }
}

std::unique_ptr<juce::PopupMenu> SearchResourcesComponent::createFilterMenu()
{
    auto menu = std::make_unique<juce::PopupMenu>();
    for (int kind = 0; kind < Resource::kCount; ++kind)
    {
        auto const type = static_cast<Resource::Type>(kind);
        auto const bit = resource_search::bitOf(type);
        if ((bit & m_available) == 0 || caption(kind).isEmpty())
            continue;
        menu->addItem(caption(kind), true, (m_filter & bit) != 0,
                      [safe = juce::Component::SafePointer<SearchResourcesComponent>(this), type] {
                          if (safe != nullptr)
                              safe->toggleKind(type);
                      });
    }
    return menu;
}

void SearchResourcesComponent::showFilterMenu()
{
    createFilterMenu()->showMenuAsync(juce::PopupMenu::Options());
}

void SearchResourcesComponent::toggleKind(Resource::Type kind)
{
    m_filter ^= resource_search::bitOf(kind);
    if (auto* settings = Highlander<Settings::Manager>::instance())
    {
        settings->setValue(Settings::Id::search_resources_filter, (int) m_filter);
        settings->save();
    }
    relist();
}

void SearchResourcesComponent::setAvailable(uint32_t kinds)
{
    m_available = kinds;
    relist();
}

void SearchResourcesComponent::show()
{
    uint32_t kinds = 0;
    if (auto* host = Highlander<IExplorerHost>::instance())
        switch (host->frontPage())
        {
            case IExplorerHost::Page::Arranger: kinds = ARRANGER_KINDS; break;
            case IExplorerHost::Page::StyleEditor: kinds = STYLE_EDITOR_KINDS; break;
            case IExplorerHost::Page::SongEditor: kinds = SONG_EDITOR_KINDS; break;
            case IExplorerHost::Page::Other: break;
        }
    setAvailable(kinds);
    delete Highlander<kormi::ui::PopUpWindow>::instance();
    new kormi::ui::PopUpWindow(this, Highlander<MainComponent>::instance(), false);
    m_searchBox->grabKeyboardFocus();
}

void SearchResourcesComponent::hidePopUp()
{
    auto* window = Highlander<kormi::ui::PopUpWindow>::instance();
    if (window != nullptr && window->getContentComponent() == this)
        delete window;
}

//==============================================================================
bool SearchResourcesComponent::findMissingResource(Resource::Type type, juce::File& file)
{
    auto const query = file.getFileNameWithoutExtension().toLowerCase();
    if (query.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(m_indexLock);
    if (m_index == nullptr)
        return false;
    std::vector<kormi::SuffixArray::IObject const*> found;
    m_index->findMatches(query.toStdString(), found);
    // Only a name equal to the missing one counts, each file once: a missing "Pop.sty"
    // is never taken to be "Pop Ballad.sty".
    juce::Array<juce::File> candidates;
    for (auto const* object : found)
    {
        auto const* o = static_cast<SuffixObject const*>(object);
        if (o->m_type == type && o->m_resultId == 0 && o->m_text == query)
            candidates.addIfNotAlreadyThere(o->m_file);
    }
    if (candidates.size() != 1)
        return false;
    file = candidates.getFirst();
    return true;
}

//==============================================================================
juce::Image SearchResourcesComponent::getDragAndDropImage(juce::TreeViewItem& item, bool& fallBackToSnapshot)
{
    return FileTreeComponentBase::getDragAndDropImage(item, fallBackToSnapshot, false);
}

void SearchResourcesComponent::dragOperationStarted(juce::DragAndDropTarget::SourceDetails const& details)
{
    // The tree view starts the drag with its own snapshot; the browsers' image replaces it.
    if (auto* item = m_results.getSelectedItem(0))
    {
        bool fallBack = true;
        auto image = getDragAndDropImage(*item, fallBack);
        if (image.isValid())
        {
            image.multiplyAllAlphas(FileTreeComponentBase::DRAG_IMAGE_ALPHA);
            setCurrentDragImage(juce::ScaledImage(image));
        }
    }
    juce::DragAndDropContainer::dragOperationStarted(details);
}

void SearchResourcesComponent::dragOperationEnded(juce::DragAndDropTarget::SourceDetails const&)
{
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<SearchResourcesComponent>(this)] {
        if (safe != nullptr)
            safe->hidePopUp();
    });
}

void SearchResourcesComponent::paint(juce::Graphics& g)
{
    using namespace kormi::ui::Constants::Color;
    auto const width = (float) getWidth();
    g.setColour(STD_OUTLINE);
    g.fillRoundedRectangle(0.0f, 0.0f, width, 36.0f, 5.0f);
    auto const editor = BACKGROUND_TEXT_EDITOR;
    auto darker = [](juce::uint8 v) { return (juce::uint8) juce::roundToInt(v / 1.1f); };
    g.setColour(
        juce::Colour(darker(editor.getRed()), darker(editor.getGreen()), darker(editor.getBlue()), editor.getAlpha()));
    g.fillRoundedRectangle(1.0f, 1.0f, width - 2.0f, 34.0f, 5.0f);

    if (getNumSubItems() == 0)
        return;
    int total = 7;
    for (int i = 0; i < getNumSubItems(); ++i)
        total += getSubItem(i)->getItemHeight();
    auto const top = std::min(getHeight(), 40);
    g.setColour(STD_OUTLINE);
    g.fillRoundedRectangle(0.0f, (float) top, width, (float) total, 5.0f);
    auto brighter = [](juce::uint8 v) { return (juce::uint8) juce::roundToInt(255.0f - (255.0f - v) / 1.03f); };
    g.setColour(juce::Colour(brighter(editor.getRed()), brighter(editor.getGreen()), brighter(editor.getBlue()),
                             editor.getAlpha()));
    auto const inner = std::max(0, std::min(total - 2, getHeight() - top - 2));
    g.fillRoundedRectangle(1.0f, (float) top + 1.0f, width - 2.0f, (float) inner, 5.0f);
}

void SearchResourcesComponent::resized()
{
    if (m_filterButton == nullptr || m_searchBox == nullptr)
        return;
    auto const w = std::max(0, getWidth() - 6);
    auto const h = std::max(0, getHeight() - 6);
    m_filterButton->setBounds(3 + std::min(w, 3), 3 + std::min(h, 3), 24, 24);
    m_searchBox->setBounds(3 + std::min(w, 31), 3 + std::min(h, 1), w - std::min(w, 31), 26);
    m_results.setBounds(3, 3 + std::min(h, 40), w, std::max(0, h - std::min(h, 40) - 7));
}

bool SearchResourcesComponent::keyPressed(juce::KeyPress const& key)
{
    if (key == juce::KeyPress(juce::KeyPress::returnKey))
    {
        if (auto* item = m_results.getSelectedItem(0))
            item->itemDoubleClicked(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                                                     0.0f, 0.0f, 0.0f, 0.0f, this, this, juce::Time::getCurrentTime(),
                                                     {}, juce::Time::getCurrentTime(), 1, false));
    }
    else if (key == juce::KeyPress(juce::KeyPress::escapeKey))
    {
        hidePopUp();
    }
    return true;
}

//==============================================================================
SearchResourcesComponent::Item::Item(juce::File const& file, FileTreeComponentBase* browser, int resultId)
    : kormi::ui::FileTreeItem(juce::DirectoryEntry(), browser != nullptr ? &browser->fileFilter() : nullptr, browser),
      m_pBrowser(browser), m_resultId(resultId)
{
    m_file = file;
    m_flags = FILE;
}

SearchResourcesComponent::Item::~Item() = default;

void SearchResourcesComponent::Item::itemClicked(juce::MouseEvent const& event)
{
    if (m_resultId == 0 && m_pBrowser != nullptr && event.mods.getRawFlags() == juce::ModifierKeys::rightButtonModifier)
        m_pBrowser->fileClicked(m_file, event);
}

void SearchResourcesComponent::Item::itemDoubleClicked(juce::MouseEvent const&)
{
    auto* browser = m_pBrowser;
    auto const file = m_file;
    auto const resultId = m_resultId;
    // Hiding the pop-up may delete this row.
    if (auto* search = Highlander<SearchResourcesComponent>::instance())
        search->hidePopUp();
    if (resultId == 0 && browser != nullptr)
        browser->setFile(file, false);
}

//==============================================================================
bool SearchResourcesComponent::SearchTextEditor::keyPressed(juce::KeyPress const& key)
{
    auto& results = m_pOwner->m_results;
    auto const rows = m_pOwner->getNumSubItems();
    auto* selected = results.getSelectedItem(0);
    auto const row = selected != nullptr ? selected->getIndexInParent() : -1;
    auto const choose = [&](int index) {
        if (auto* item = m_pOwner->getSubItem(index))
        {
            item->setSelected(true, true, juce::dontSendNotification);
            results.grabKeyboardFocus();
        }
    };
    if (key == juce::KeyPress(juce::KeyPress::upKey) && row > 0)
    {
        choose(row - 1);
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::downKey) && rows > 0 && row < rows - 1)
    {
        choose(row + 1);
        return true;
    }
    return juce::TextEditor::keyPressed(key);
}
} // namespace vantelo::ui
