/*
 * Builds the style editor page, lays it out, takes it down and refreshes its views after an edit.
 * The page follows the arranger's running preset: the MIDI editor and the timeline reach it
 * through one shared context that looks it up at each call. The build steps depend on each other's
 * results, and the destructor takes the connections off before the parts they lead to. After an
 * edit, onPerform and onStyleEventsChanged bring the play combo, mixer, tracks and rulers back in
 * line.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/style/StyleNev.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

// The page's construction, lifetime and layout, and the views following an edit. The rest by
// concern: StyleEditorDocuments.cpp (the document bars), StyleEditorPage.cpp (entering and
// leaving the page), StyleEditorPlayback.cpp (the arranger's reports), StyleEditorToolbar.cpp
// (the toolbar's items), StyleEditorCommands.cpp (the main window's Undo, Redo and Save),
// StyleEditorDrops.cpp, StyleEditorSections.cpp, StyleEditorBackup.cpp and StyleEditorTimeline.cpp.

namespace vantelo::ui
{
namespace
{
constexpr char const* MEMORY_POOL_TAB = "Memory Pool (S)";
constexpr int TABS_HEIGHT = 28;
constexpr float TABS_FONT_HEIGHT = 13.0f;
constexpr int TABS_BOTTOM_EDGE = 16;

// The MIDI editor's view of the page: the arranger's current style and the tracks the
// tracks panel has selected, in the panel's order; each header is its track's selection.
class StyleEditorMidiContext : public MidiEditorComponent::Context
{
public:
    explicit StyleEditorMidiContext(StyleEditorComponent& page) : m_page(page) {}

    Style* style() const override
    {
        // Looked up on each call and not stored, so a change of preset is followed at once. Both
        // the arranger and the preset may be absent.
        auto* preset = arranger() != nullptr ? arranger()->preset() : nullptr;
        return preset != nullptr ? preset->m_pStyle.get() : nullptr;
    }
    std::vector<Track*> selectedTracks() const override
    {
        std::vector<Track*> selected;
        if (auto* tracks = panel())
            for (auto* header : tracks->m_headers)
                if (header != nullptr && tracks->isSelected(header) && header->m_pTrack != nullptr)
                    selected.push_back(header->m_pTrack);
        return selected;
    }
    // The header itself serves as the selection. A track without a header in the panel yields
    // null.
    MidiEditorComponent::Selection* selectionOf(Track* track) const override
    {
        if (auto* tracks = panel())
            for (auto* header : tracks->m_headers)
                if (header != nullptr && header->m_pTrack == track)
                    return header;
        return nullptr;
    }
    Style::Section const* currentSection() const override
    {
        auto* preset = arranger() != nullptr ? arranger()->preset() : nullptr;
        return preset != nullptr ? preset->m_pSection : nullptr;
    }
    bool isStopped() const override { return arranger() == nullptr || !arranger()->isPlaying(); }
    bool isLiveMidiInput() const override
    {
        // The flags are read in one atomic load and only the live input bit is tested; the others
        // don't matter here.
        return arranger() != nullptr && (arranger()->m_playFlags.load() & Arranger::PLAY_LIVE_MIDI_INPUT) != 0;
    }
    bool isPageSelected() const override { return m_page.m_active; }
    void repaintStyleEditor() override { m_page.repaintAll(); }
    void trackEventsChanged(Track* track) override
    {
        if (auto* tracks = panel())
            for (auto* header : tracks->m_headers)
                if (header != nullptr && header->m_pTrack == track && header->m_pLane != nullptr)
                    header->m_pLane->updateAudioLoops();
    }

private:
    static Arranger* arranger() { return Highlander<Arranger>::instance(); }
    // Null until buildTracksPanel has run. The editor and the timeline are built earlier, so the
    // context's methods check for it.
    StyleTracksComponent* panel() const { return dynamic_cast<StyleTracksComponent*>(m_page.m_pTracks.get()); }

    StyleEditorComponent& m_page;
};

// A pad counts as filled with a style, with a reader source, or with nothing more than a file set.
bool editorPadHoldsSomething(ArrangerPad const* pad)
{
    return pad != nullptr
           && ((pad->m_spPreset != nullptr && pad->m_spPreset->m_pStyle != nullptr) || pad->m_spReaderSource != nullptr
               || pad->m_file != juce::File());
}
} // namespace

// The order matters: the tabs need the context and MIDI editor from buildEditors, and the tracks
// panel needs the timeline and lanes from buildTabs. The command slots come last, when the page
// they call into is complete.
StyleEditorComponent::StyleEditorComponent()
{
    setName("Style Editor");
    buildDocumentBars();
    connectReports();
    buildEditors();
    buildTabs();
    buildTracksPanel();
    listenToEngine();
    buildToolbar();
    setEditType(Resource::Style);
    fillCommandSlots(true);
}

void StyleEditorComponent::buildDocumentBars()
{
    m_styleBar.addListener(this);
    addAndMakeVisible(m_styleBar);

    for (int slot = 1; slot <= NUM_PADS; ++slot)
    {
        // One fixed document per pad, without a style at first. The names count from P1, while the
        // pad positions used elsewhere count from 0.
        auto document = std::make_unique<Document>(nullptr);
        document->setName("P" + juce::String(slot) + ": Unassigned");
        document->m_fixed = true;
        // The bar is given a plain pointer while m_documents takes the ownership below. Moving the
        // unique_ptr doesn't move the document, so the pointer stays good.
        m_padBar.addDocument(document.get());
        if (m_pPadDocument == nullptr)
            m_pPadDocument = document.get();
        m_documents.push_back(std::move(document));
    }
    m_padBar.m_tabWidth = PAD_TAB_WIDTH;
    m_padBar.updateLayout();
    m_padBar.addListener(this);
    // Added without being shown, as the page opens on the style bar.
    addChildComponent(m_padBar);
}

void StyleEditorComponent::buildEditors()
{
    m_pEditorContext = std::make_unique<StyleEditorMidiContext>(*this);
    m_pMidiEditor = std::make_unique<MidiEditorComponent>(*m_pEditorContext);
    m_pMixer = std::make_unique<MixerComponent>();
}

void StyleEditorComponent::buildTabs()
{
    m_tabs.m_headerColour = kormi::ui::Constants::Color::TRACK_TAB;
    m_tabs.m_tabHeight = TABS_HEIGHT;
    m_tabs.m_fontHeight = TABS_FONT_HEIGHT;
    m_pInfo = std::make_unique<Info>();
    addChildComponent(*m_pInfo);
    m_pTimeline = new Timeline(*m_pEditorContext);
    m_pTimeline->setLanes(new MidiEventsContainerComponent());
    connectSectionRuler(m_pMidiEditor->upper());
    connectSectionRuler(*m_pTimeline->m_pRuler);
    // A plain pointer into the timeline, kept for buildTracksPanel to hand to the tracks panel.
    m_pLanes = m_pTimeline->m_pScroll.get();
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(TIMELINE_TAB, m_pTimeline, true));
    m_pMemoryPool = new MemoryPoolComponent(nullptr);
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(MEMORY_POOL_TAB, m_pMemoryPool, true));
    m_tabs.m_position = TABS_BOTTOM_EDGE;
    // Done before the two listeners below are added, so a message sent at once by this first
    // selection reaches neither of them.
    m_tabs.setSelected(m_tabs.getTabs().front());
    m_tabs.addListener(this);
    m_tabs.addListener(m_pMemoryPool); // it writes its pool when left, and auditions while in front
}

void StyleEditorComponent::buildTracksPanel()
{
    m_pTracks = std::make_unique<StyleTracksComponent>(&m_operator, &m_memory, m_pLanes);
    // A click on the timeline's empty ground clears the track selection (its change message goes out).
    m_pTimeline->m_onEmptyClick = [this] {
        if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
            tracks->deselectAll();
    };
    auto* manager = Highlander<Settings::Manager>::instance();
    m_pLayout = std::make_unique<kormi::ui::StretchableContainer>(
        manager != nullptr ? &manager->getProperties() : nullptr, LAYOUT_KEY, true);
    m_pLayout->push(this, m_pTracks.get(), TRACKS_MIN_WIDTH, -0.9, TRACKS_MIN_WIDTH);
    m_pLayout->push(this, &m_tabs, -0.1, -0.9, -0.8);
    m_tabs.setVisible(false);
}

void StyleEditorComponent::listenToEngine()
{
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->addListener(this);
        followPads();
        arranger->addCursorListener(this);
    }
    if (auto* history = UndoStyle::instance())
    {
        history->addListener(this);
        // The toolbar's Save and the save question's Yes take the File menu's road.
        m_previousSave = std::exchange(history->m_save, [this](Style& style) { return saveOwnFile(style); });
    }
}

// First cuts what could still call into the page (command slots, backup, timer, arranger, undo
// history), then releases the parts in an order their mutual references allow. A new connection
// made in the build steps needs its counterpart here, ahead of the part it uses.
StyleEditorComponent::~StyleEditorComponent()
{
    fillCommandSlots(false);
    // Goes while the tabs are still there. Its destructor leaves the settings and arranger
    // listeners and deletes the info file unless keepForNextStart has run.
    m_pBackup.reset();
    m_tempoSync.stopTimer();
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        // The pads live with the arranger's running preset: only a live container is left.
        if (m_pPads != nullptr && arranger->preset() != nullptr && arranger->preset()->m_pPads.get() == m_pPads)
            m_pPads->removeListener(this);
        arranger->removeListener(this);
        if (arranger->m_pEngine != nullptr)
            arranger->m_pEngine->m_cursor.removeListener(this);
    }
    m_pPads = nullptr;
    if (auto* history = UndoStyle::instance())
    {
        history->removeListener(this);
        history->m_save = std::move(m_previousSave);
    }
    m_pDocumentGroup = nullptr;
    m_pInfo.reset();
    m_pToolbar.reset();
    m_pLayout.reset();
    // The MIDI editor watches the headers' event selections: it goes before the headers.
    m_pMidiEditor->upper().removeListener(this);
    m_pTimeline->m_pRuler->removeListener(this);
    m_pMidiEditor.reset();
    m_pTracks.reset();
    m_spEdited.reset();
    m_spPending.reset();
    m_spLastStyle.reset();
    m_pMixer.reset();
    // The page stops listening before the bars are closed, so it isn't told of each closing
    // document while half taken down.
    m_styleBar.removeListener(this);
    m_padBar.removeListener(this);
    m_styleBar.closeAll();
    m_padBar.closeAll();
}

// Finds an item by its component name and returns the first match, or null when there is no
// toolbar or no such item.
juce::Component* StyleEditorComponent::toolbarItem(juce::String const& name) const
{
    if (m_pToolbar != nullptr)
        for (auto* item : m_pToolbar->getChildren())
            if (item != nullptr && item->getName() == name)
                return item;
    return nullptr;
}

void StyleEditorComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    int const bar = m_styleBar.m_stripHeight;
    m_styleBar.setBounds(0, 0, w, bar + 2);
    m_padBar.setBounds(0, 0, w, m_padBar.m_stripHeight + 2);
    // Limited to the page's height so the layout's height can't turn negative. With a strip of 28,
    // a height of 600 gives top 31 and leaves 569; a height of 20 gives top 20 and leaves 0.
    int const top = std::min(h, bar + 3);
    m_pLayout->resize({ 0, top, w - std::min(w, RIGHT_MARGIN), h - top });
    // Must follow the layout's resize, which places the panel. Only the position changes here; the
    // info bar below then takes its x and width from the panel.
    m_pTracks->setTopLeftPosition(0, top + INFO_TOP_GAP);
    m_pInfo->setBounds(m_pTracks->getX() + RIGHT_MARGIN, bar + 5, std::max(0, m_pTracks->getWidth() - 2 * RIGHT_MARGIN),
                       INFO_HEIGHT);
    repaint();
}

void StyleEditorComponent::paint(juce::Graphics& g)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    // With a style loaded only the strip behind the tracks panel and its margin is filled. The
    // text further down is for a page without one.
    if (preset != nullptr && preset->m_pStyle != nullptr)
    {
        g.setColour(kormi::ui::Constants::Color::BACKGROUND_TAB);
        g.fillRect(0, 0, m_pTracks->getRight() + RIGHT_MARGIN, getHeight());
        return;
    }
    juce::String text = NO_STYLE_TEXT;
    if (m_editType == Resource::Pad)
    {
        // Counts the tabs before the active pad's: the third tab gives slot 2, which asks for
        // pads->pad(2) and is shown as "Pad 3".
        int slot = 0;
        for (auto const& tab : m_padBar.getTabs())
        {
            if (tab->m_pDocument == m_pPadDocument)
                break;
            ++slot;
        }
        auto* pads = preset != nullptr ? preset->m_pPads.get() : nullptr;
        // A pad that holds something yet brought no style to the page is described as audio; only
        // an empty one gets the "not assigned" text.
        text = editorPadHoldsSomething(pads != nullptr ? pads->pad(slot) : nullptr)
                   ? juce::String(AUDIO_PAD_TEXT)
                   : "Pad " + juce::String(slot + 1)
                         + " not assigned.\nCreate a new one or select an existing from the browser window.";
    }
    int const top = std::min(getHeight(), m_styleBar.m_stripHeight + 3);
    g.setColour(juce::Colours::white);
    // Leaves 14 pixels on either side, and the width stops at 0 on a page narrower than 28.
    g.drawMultiLineText(text, 14, top + 21, std::max(getWidth() - 28, 0));
}

// Relays out as well as repainting, because an edit can change the style's length and with it the
// width of the timeline and grid.
void StyleEditorComponent::repaintAll()
{
    m_pTimeline->relayout();
    m_pInfo->repaint();
    repaint();
    if (m_pMidiEditor != nullptr)
    {
        m_pMidiEditor->resized();
        // The grid's width follows the style's length (a section changed on the timeline's
        // ruler): only the editor's own relayout sizes the grid again, the editor keeping its size.
        if (auto const& relayout = m_pMidiEditor->upper().m_relayout)
            relayout();
        m_pMidiEditor->repaint();
    }
}

void StyleEditorComponent::rebuildMixer()
{
    // Cleared when the scope opens, rebuilt from the edited style when it closes.
    RebuildMixer rebuild;
}

// The mixer is rebuilt from m_spEdited and not from this argument, so m_spEdited must already be
// up to date when this runs.
void StyleEditorComponent::onPerform(Style* style)
{
    populatePlayCombo(style, false);
    rebuildMixer();
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->updatePointers();
    repaintAll();
}

// The work is put off to a later message, by which time the page may be gone, hence the safe
// pointer. The style is looked up inside the callback, as the preset may have changed in between.
void StyleEditorComponent::onStyleEventsChanged()
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page] {
        if (page == nullptr)
            return;
        auto* arranger = Highlander<Arranger>::instance();
        auto* style =
            arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle.get() : nullptr;
        // Comes before the views are refreshed, so they show the style as purify leaves it.
        StyleNev::purify(style);
        // What either ruler selected may be another section now.
        for (auto* ruler : { &page->m_pMidiEditor->upper(), page->m_pTimeline->m_pRuler.get() })
            ruler->m_selectionKind = -1;
        // The sections moved under every lane: those drawing loop passes rebuild them.
        if (auto* tracks = dynamic_cast<StyleTracksComponent*>(page->m_pTracks.get()))
            for (auto* header : tracks->m_headers)
                if (header != nullptr && header->m_pLane != nullptr)
                    header->m_pLane->updateAudioLoops();
        // The combo is filled again because its entries may name sections that the edit replaced.
        page->populatePlayCombo(style, false);
        page->repaintAll();
    });
}
} // namespace vantelo::ui
