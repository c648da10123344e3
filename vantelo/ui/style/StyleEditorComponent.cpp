#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "kormi/MessageThread.h"
#include "kormi/midi/Instructions.h"
#include "kormi/midi/InstructionsIterator.h"
#include "kormi/ui/TooltipWindow.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/music/Nev.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/CommandTarget.h"
#include "vantelo/ui/MainComponent.h"
#include "vantelo/ui/MainViews.h"
#include "vantelo/ui/SelectChordComponent.h"
#include "vantelo/ui/ToolbarPlayer.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/style/ToolbarDocument.h"

namespace vantelo::ui
{
namespace
{
using StyleToolbarDocument = ToolbarDocument<UndoStyle, Style>;

// Toolbar items: name, tooltip, icon, inset.
struct EditorButton
{
    char const* name;
    char const* tooltip;
    int icon;
    int inset;
};
constexpr EditorButton STYLES_BUTTON { "Styles", "Edit Styles", 4, 6 };
constexpr EditorButton PADS_BUTTON { "Pads", "Edit Pads", 5, 7 };
constexpr EditorButton SETTINGS_BUTTON { "Settings", "Style Definition", 12, 9 };
constexpr EditorButton METRONOME_BUTTON { "Metronome", "Metronome", 30, 9 };
constexpr EditorButton CHORD_BUTTON { "Chord", "Play Chord", 40, 9 };
constexpr char const* PLAY_COMBO = "PlayCombo";
constexpr char const* TEMPO_SLIDER = "Tempo";
constexpr int TEMPO_ITEM_WIDTH = 170, TEMPO_LABEL_WIDTH = 50, TEMPO_SLIDER_WIDTH = 110, TEMPO_BOX_WIDTH = 40;
constexpr int TEMPO_MIN = 40, TEMPO_MAX = 240;
constexpr int TEMPO_TIP_MS = 3000, TEMPO_TIP_OFFSET = 16;
constexpr int TRANSPORT_BUTTONS = ToolbarPlayer::PLAY | ToolbarPlayer::RECORD | ToolbarPlayer::STOP;
constexpr int PLAY_COMBO_WIDTH = 150, PLAY_LABEL_WIDTH = 40, PLAY_BOX_WIDTH = 100;
constexpr char const* TIMELINE_TAB = "Timeline";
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
    bool isStopped() const override { return arranger() == nullptr || ! arranger()->isPlaying(); }
    bool isLiveMidiInput() const override
    {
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
    StyleTracksComponent* panel() const { return dynamic_cast<StyleTracksComponent*>(m_page.m_pTracks.get()); }

    StyleEditorComponent& m_page;
};

bool editorPadHoldsSomething(ArrangerPad const* pad)
{
    return pad != nullptr
        && ((pad->m_spPreset != nullptr && pad->m_spPreset->m_pStyle != nullptr) || pad->m_spReaderSource != nullptr
            || pad->m_file != juce::File());
}

/** The name of the arranger's section, read under the block lock (the clock thread switches it). */
bool styleEditorRunningSection(juce::String& name)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset == nullptr)
        return false;
    AudioSource::AudioBlock::Lock lock(true);
    if (preset->m_pSection == nullptr)
        return false;
    name = preset->m_pSection->m_name;
    return true;
}
} // namespace

StyleEditorComponent::Document::Document(std::shared_ptr<Style> style) : m_style(std::move(style))
{
    if (m_style != nullptr)
        setName(m_style->m_file.getFileName());
}

StyleEditorComponent::StyleEditorComponent()
{
    setName("Style Editor");
    m_styleBar.addListener(this);
    addAndMakeVisible(m_styleBar);

    for (int slot = 1; slot <= NUM_PADS; ++slot)
    {
        auto document = std::make_unique<Document>(nullptr);
        document->setName("P" + juce::String(slot) + ": Unassigned");
        document->m_fixed = true;
        m_padBar.addDocument(document.get());
        if (m_pPadDocument == nullptr)
            m_pPadDocument = document.get();
        m_documents.push_back(std::move(document));
    }
    m_padBar.m_tabWidth = PAD_TAB_WIDTH;
    m_padBar.updateLayout();
    m_padBar.addListener(this);
    addChildComponent(m_padBar);

    m_relay.setAction(REPORT_TRANSPORT, [this] { followTransport(m_playReported.load()); });
    m_relay.setAction(REPORT_SECTION, [this] {
        if (juce::String name; styleEditorRunningSection(name))
            showSection(name);
    });
    m_relay.setAction(REPORT_TEMPO, [this] { showTempo(m_tempoReported.load()); });

    m_pEditorContext = std::make_unique<StyleEditorMidiContext>(*this);
    m_pMidiEditor = std::make_unique<MidiEditorComponent>(*m_pEditorContext);
    m_pMixer = std::make_unique<MixerComponent>();
    // The mixer's "More" opens the pages of a source in the track pop-up panel.
    if (! MixerComponent::m_makeTrackPopUp_S)
        MixerComponent::m_makeTrackPopUp_S = [](AudioSource* source, juce::Colour parent, juce::Colour control, juce::Colour tab) {
            return std::unique_ptr<juce::Component>(std::make_unique<TrackComponent::PopUpChild>(source, parent, control, tab));
        };

    m_tabs.m_headerColour = kormi::ui::Constants::Color::TRACK_TAB;
    m_tabs.m_tabHeight = TABS_HEIGHT;
    m_tabs.m_fontHeight = TABS_FONT_HEIGHT;
    m_pInfo = std::make_unique<Info>();
    addChildComponent(*m_pInfo);
    m_pTimeline = new Timeline(*m_pEditorContext);
    m_pTimeline->setLanes(new MidiEventsContainerComponent());
    connectSectionRuler(m_pMidiEditor->upper());
    connectSectionRuler(*m_pTimeline->m_pRuler);
    m_pLanes = m_pTimeline->m_pScroll.get();
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(TIMELINE_TAB, m_pTimeline, true));
    m_pMemoryPool = new MemoryPoolComponent(nullptr);
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(MEMORY_POOL_TAB, m_pMemoryPool, true));
    m_tabs.m_position = TABS_BOTTOM_EDGE;
    m_tabs.setSelected(m_tabs.getTabs().front());
    m_tabs.addListener(this);
    m_tabs.addListener(m_pMemoryPool); // it writes its pool when left, and auditions while in front

    m_pTracks = std::make_unique<StyleTracksComponent>(&m_operator, &m_memory, m_pLanes);
    // A click on the timeline's empty ground clears the track selection (its change message goes out).
    m_pTimeline->m_onEmptyClick = [this] {
        if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
            tracks->deselectAll();
    };
    auto* manager = Highlander<Settings::Manager>::instance();
    m_pLayout = std::make_unique<kormi::ui::StretchableContainer>(manager != nullptr ? &manager->getProperties() : nullptr,
                                                                  LAYOUT_KEY, true);
    m_pLayout->push(this, m_pTracks.get(), TRACKS_MIN_WIDTH, -0.9, TRACKS_MIN_WIDTH);
    m_pLayout->push(this, &m_tabs, -0.1, -0.9, -0.8);
    m_tabs.setVisible(false);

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

    m_pToolbar = std::make_unique<kormi::ui::Toolbar>();
    auto const addButton = [this](EditorButton const& b) { return m_pToolbar->addSVGButton(this, b.name, b.tooltip, b.icon, b.inset); };
    addButton(STYLES_BUTTON);
    addButton(PADS_BUTTON);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    m_pDocumentGroup = new StyleToolbarDocument();
    m_pToolbar->add(m_pDocumentGroup);
    if (auto* settings = addButton(SETTINGS_BUTTON))
        settings->setEnabled(false);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    if (auto* metronome = addButton(METRONOME_BUTTON))
    {
        auto* arranger = Highlander<Arranger>::instance();
        metronome->setToggleState(arranger != nullptr && arranger->preset() != nullptr && arranger->preset()->m_metronome,
                                  juce::dontSendNotification);
    }
    addButton(CHORD_BUTTON);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    auto* tempo = new kormi::ui::Toolbar::Slider(TEMPO_SLIDER, TEMPO_LABEL_WIDTH, TEMPO_SLIDER_WIDTH);
    tempo->m_label.setText("Tempo:", juce::dontSendNotification);
    auto& slider = tempo->m_slider;
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, TEMPO_BOX_WIDTH, slider.getTextBoxHeight());
    slider.setColour(juce::Slider::backgroundColourId, juce::Colours::lightgrey);
    slider.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour(juce::Slider::trackColourId, juce::Colours::white);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, kormi::ui::Constants::Color::TAB_HEADER);
    slider.setRange(TEMPO_MIN, TEMPO_MAX, 1);
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
        slider.setValue(arranger->preset()->m_tempo, juce::dontSendNotification);
    slider.addListener(this);
    m_pToolbar->add(tempo, TEMPO_ITEM_WIDTH);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    auto* play = new kormi::ui::Toolbar::Combo(PLAY_COMBO, PLAY_LABEL_WIDTH, PLAY_BOX_WIDTH, this);
    play->setName(PLAY_COMBO);
    play->m_label.setText("Play:", juce::dontSendNotification);
    m_pToolbar->add(play, PLAY_COMBO_WIDTH);
    m_pToolbar->add(new ToolbarPlayer(TRANSPORT_BUTTONS));

    setEditType(Resource::Style);
    fillCommandSlots(true);
}

void StyleEditorComponent::fillCommandSlots(bool fill)
{
    auto* target = Highlander<CommandTarget>::instance();
    if (target == nullptr)
        return;
    auto& h = target->m_handlers;
    if (! fill)
    {
        h.styleHistory = {};
        h.saveStyle = nullptr;
        return;
    }
    auto const stopped = [] {
        auto* arranger = Highlander<Arranger>::instance();
        return arranger == nullptr || ! arranger->isPlaying();
    };
    h.styleHistory.canUndo = [stopped] { return UndoStyle::instance() != nullptr && UndoStyle::instance()->canUndo() && stopped(); };
    h.styleHistory.canRedo = [stopped] { return UndoStyle::instance() != nullptr && UndoStyle::instance()->canRedo() && stopped(); };
    h.styleHistory.undo = [] {
        if (auto* history = UndoStyle::instance())
            history->undo();
    };
    h.styleHistory.redo = [] {
        if (auto* history = UndoStyle::instance())
            history->redo();
    };
    // Save: the style's own file behind the protection and backup guards; Save As: the chosen file.
    h.saveStyle = [this](std::shared_ptr<Style> const& style, juce::File const& chosen) {
        if (style == nullptr)
            return;
        CommandTarget::saveStyle(style, chosen != juce::File() ? &chosen : nullptr, {});
        if (auto* group = m_pDocumentGroup)
            group->updateToolbarComponents();
    };
}

std::shared_ptr<Style> StyleEditorComponent::sharedStyle(Style const& style) const
{
    if (m_spEdited.get() == &style)
        return m_spEdited;
    for (auto const& document : m_documents)
        if (document != nullptr && document->m_style.get() == &style)
            return document->m_style;
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
        if (arranger->preset()->m_pStyle.get() == &style)
            return arranger->preset()->m_pStyle;
    return nullptr;
}

bool StyleEditorComponent::saveOwnFile(Style& style)
{
    bool const written = CommandTarget::saveStyle(sharedStyle(style), nullptr, {});
    if (auto* group = m_pDocumentGroup)
        group->updateToolbarComponents();
    return written;
}

StyleEditorComponent::~StyleEditorComponent()
{
    fillCommandSlots(false);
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
    m_styleBar.removeListener(this);
    m_padBar.removeListener(this);
    m_styleBar.closeAll();
    m_padBar.closeAll();
}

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
    int const top = std::min(h, bar + 3);
    m_pLayout->resize({ 0, top, w - std::min(w, RIGHT_MARGIN), h - top });
    m_pTracks->setTopLeftPosition(0, top + INFO_TOP_GAP);
    m_pInfo->setBounds(m_pTracks->getX() + RIGHT_MARGIN, bar + 5, std::max(0, m_pTracks->getWidth() - 2 * RIGHT_MARGIN), INFO_HEIGHT);
    repaint();
}

void StyleEditorComponent::paint(juce::Graphics& g)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset != nullptr && preset->m_pStyle != nullptr)
    {
        g.setColour(kormi::ui::Constants::Color::BACKGROUND_TAB);
        g.fillRect(0, 0, m_pTracks->getRight() + RIGHT_MARGIN, getHeight());
        return;
    }
    juce::String text = NO_STYLE_TEXT;
    if (m_editType == Resource::Pad)
    {
        int slot = 0;
        for (auto const& tab : m_padBar.getTabs())
        {
            if (tab->m_pDocument == m_pPadDocument)
                break;
            ++slot;
        }
        auto* pads = preset != nullptr ? preset->m_pPads.get() : nullptr;
        text = editorPadHoldsSomething(pads != nullptr ? pads->pad(slot) : nullptr)
                   ? juce::String(AUDIO_PAD_TEXT)
                   : "Pad " + juce::String(slot + 1) + " not assigned.\nCreate a new one or select an existing from the browser window.";
    }
    int const top = std::min(getHeight(), m_styleBar.m_stripHeight + 3);
    g.setColour(juce::Colours::white);
    g.drawMultiLineText(text, 14, top + 21, std::max(getWidth() - 28, 0));
}

StyleEditorComponent::Document* StyleEditorComponent::openStyle(std::shared_ptr<Style> style)
{
    auto document = std::make_unique<Document>(std::move(style));
    auto* added = document.get();
    m_documents.push_back(std::move(document));
    m_styleBar.addDocument(added); // which activates it (refused while the arranger plays)
    return added;
}

void StyleEditorComponent::onDocumentActivated(kormi::ui::MultiDocumentComponent* bar,
                                               kormi::ui::MultiDocumentComponent::Document* doc)
{
    auto* document = dynamic_cast<Document*>(doc);
    int64_t tick = -1;
    m_pActive = document;
    m_pCursorDocument = document;
    m_spEdited = document != nullptr ? document->m_style : nullptr;
    publishPlayChord();
    if (document != nullptr)
    {
        tick = document->m_cursorTick;
        if (bar == &m_styleBar)
            m_spLastStyle = m_spEdited;
        else
            m_pPadDocument = document;
    }

    // Only the page in front drives the arranger: a hidden page (being built at start-up,
    // or switching documents for a caller) leaves the performer's style alone.
    auto* arranger = m_active ? Highlander<Arranger>::instance() : nullptr;
    if (arranger != nullptr && arranger->preset() != nullptr && arranger->preset()->m_pStyle != m_spEdited)
    {
        bool const previous = m_ownStyleChange;
        m_ownStyleChange = true;
        arranger->setStyle(m_spEdited, nullptr, false);
        m_ownStyleChange = previous;
    }
    if (arranger != nullptr && tick >= 0)
        arranger->setCursorPos((unsigned int) tick);

    if (auto* history = UndoStyle::instance())
        history->resetObject(m_spEdited.get());
    rebuildMixer();

    bool const hasStyle = m_spEdited != nullptr;
    if (auto* settings = toolbarItem(SETTINGS_BUTTON.name))
        settings->setEnabled(hasStyle);
    m_tabs.setVisible(hasStyle);
    m_pInfo->setVisible(hasStyle);
    m_pMemoryPool->setPool(m_spEdited != nullptr ? m_spEdited->m_spMemoryPool : nullptr);
    populatePlayCombo(m_spEdited.get(), true);
    if (auto* save = dynamic_cast<juce::Button*>(toolbarItem(StyleToolbarDocument::SAVE)))
        save->setTooltip(hasStyle ? "Save " + m_spEdited->m_file.getFileName() : juce::String("Save style"));
    repaintAll();
    Arranger::AutoInstructionsReset instructionsReset;
}

void StyleEditorComponent::onDocumentClosing(kormi::ui::MultiDocumentComponent* bar,
                                             kormi::ui::MultiDocumentComponent::Document* doc)
{
    auto* document = dynamic_cast<Document*>(doc);
    if (document == nullptr)
        return;
    if (document->m_style != nullptr && document->m_style == m_spLastStyle)
        m_spLastStyle.reset();
    if (bar == &m_styleBar && m_styleBar.getTabs().size() == 1 && m_active)
    {
        onDocumentActivated(&m_styleBar, nullptr);
        m_spPending.reset();
    }
    if (document == m_pActive)
    {
        m_pActive = nullptr; // the page stops referring to a closed document
        m_pCursorDocument = nullptr;
        publishPlayChord();
    }
    // The bar still holds the document until it has removed its tab: delete it afterwards.
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page, document] {
        if (page == nullptr)
            return;
        std::erase_if(page->m_documents, [document](auto const& d) { return d.get() == document; });
    });
}

bool StyleEditorComponent::refuseWhilePlaying(juce::String const& text)
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || ! arranger->isPlaying(true))
        return false;
    if (m_tellPlaying_S)
        m_tellPlaying_S(PLAYING_TITLE, text);
    else
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
        kormi::ui::MsgBox::show(PLAYING_TITLE, text, options, nullptr);
    }
    return true;
}

bool StyleEditorComponent::canActivateDocument(kormi::ui::MultiDocumentComponent*, kormi::ui::MultiDocumentComponent::Document*)
{
    return ! refuseWhilePlaying(PLAYING_TEXT);
}

bool StyleEditorComponent::onTabChanging(juce::Component* from, juce::Component* to)
{
    if (from != nullptr && from == m_pTimeline && to == m_pMemoryPool)
    {
        if (refuseWhilePlaying(POOL_PLAYING_TEXT))
            return false;
        if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
            if (auto const style = arranger->preset()->m_pStyle)
                style->midiPanic();
        return true;
    }
    if (from != this)
        return true;
    if (refuseWhilePlaying(LEAVE_PLAYING_TEXT))
        return false;
    auto* history = UndoStyle::instance();
    if (history != nullptr && ! history->promptForSave())
        return false;
    if (history != nullptr)
        history->resetObject(nullptr);
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->setMetronome(false);
        // A pad being edited stops being the arranger's style.
        if (m_spEdited != m_spLastStyle)
            arranger->setStyle(m_spLastStyle, nullptr, false);
    }
    return true;
}

void StyleEditorComponent::applyEditType()
{
    m_styleBar.setVisible(m_editType == Resource::Style);
    m_padBar.setVisible(m_editType == Resource::Pad);
    if (auto* styles = dynamic_cast<juce::Button*>(toolbarItem(STYLES_BUTTON.name)))
        styles->setToggleState(m_editType == Resource::Style, juce::dontSendNotification);
    if (auto* pads = dynamic_cast<juce::Button*>(toolbarItem(PADS_BUTTON.name)))
        pads->setToggleState(m_editType == Resource::Pad, juce::dontSendNotification);
}

void StyleEditorComponent::setEditType(Resource::Type type)
{
    m_editType = type;
    applyEditType();
    if (type != Resource::Style)
    {
        m_padBar.activate(m_pPadDocument);
        repaint();
        return;
    }
    if (m_styleBar.getTabs().empty())
    {
        if (m_spPending != nullptr)
            openStyle(m_spPending);
        else
            onDocumentActivated(&m_styleBar, nullptr);
        return;
    }
    for (auto const& tab : m_styleBar.getTabs())
    {
        auto* document = dynamic_cast<Document*>(tab->m_pDocument);
        if (document != nullptr && m_spLastStyle != nullptr && document->m_style == m_spLastStyle)
        {
            m_styleBar.activate(document);
            return;
        }
    }
    onDocumentActivated(&m_styleBar, nullptr);
}

void StyleEditorComponent::populatePlayCombo(Style* style, bool selectCurrent)
{
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    if (combo == nullptr)
        return;
    auto& box = combo->m_combo;
    int selected = selectCurrent ? 0 : box.getSelectedId();
    box.clear(juce::dontSendNotification);
    if (style == nullptr)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    auto const* current = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pSection : nullptr;
    int const count = (int) style->m_sections.size();
    for (int i = 0; i < count; ++i)
    {
        box.addItem(style->m_sections[(size_t) i]->m_name, i + 1);
        if (selectCurrent && style->m_sections[(size_t) i] == current)
            selected = i + 1;
    }
    box.addSeparator();
    box.addItem(TIMELINE_TAB, count + 1);
    box.setSelectedId(selected != 0 && selected <= count + 1 ? selected : 1, juce::dontSendNotification);
}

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

void StyleEditorComponent::onTabSelected(juce::Component* selected)
{
    for (auto const* tab : m_tabs.getTabs())
        if (selected != nullptr && tab->m_pContent == selected)
        {
            m_poolInFront = selected == m_pMemoryPool;
            return; // the page's own lower tabs
        }
    m_active = selected == this;
    m_inFront = m_active;
    if (m_active)
        enterPage();
    else if (m_entered)
        leavePage();
}

void StyleEditorComponent::enterPage()
{
    m_entered = true;
    auto* arranger = Highlander<Arranger>::instance();
    followPads();
    // The pads are silent in the editor.
    if (m_pPads != nullptr)
    {
        m_pPads->stop(-1);
        m_pPads->setAudioParent(nullptr, -1);
    }
    // The lower area while the page is in front: the browsers it works with and the mixer,
    // all in the first panel.
    if (auto* lower = ModuleBaseComponent::Lower::instance())
        lower->reset(this, [this](ModuleBaseComponent::Lower::Panel* first, ModuleBaseComponent::Lower::Panel*) {
            using P = MainViews::Panel;
            for (auto [caption, which] : { std::pair { "STYLES", P::stylesExplorer }, std::pair { "PADS", P::padsExplorer },
                                           std::pair { "INSTRUMENTS", P::instrumentsExplorer } })
                if (auto* view = MainComponent::panel(which))
                    first->push(caption, view);
            first->push("MIXER", m_pMixer.get());
            first->push("MIDI EDITOR", m_pMidiEditor.get());
        });
    // What the performer had locked is released while editing, and comes back on leaving.
    m_savedTempoLock = (Settings::getInt(Settings::Id::tempo_lock) & 1) != 0;
    if (m_savedTempoLock && arranger != nullptr)
        arranger->setTempoLocked(0);
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    // The toolbar shows what plays now (the page may have been built before the arranger had a preset).
    if (preset != nullptr)
    {
        if (auto* tempo = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER)))
            tempo->m_slider.setValue(preset->m_tempo, juce::dontSendNotification);
        if (auto* metronome = dynamic_cast<juce::Button*>(toolbarItem(METRONOME_BUTTON.name)))
            metronome->setToggleState(preset->m_metronome, juce::dontSendNotification);
    }
    m_savedPercussionOnly = preset != nullptr && preset->m_percussionOnly;
    if (m_savedPercussionOnly)
        arranger->togglePercussionOnly();
    // The arranger's style when the page is entered without style documents: the one the
    // performer is playing is the one to edit.
    if (m_styleBar.getTabs().empty() && m_spPending == nullptr && preset != nullptr)
        m_spPending = preset->m_pStyle;
    setEditType(m_editType);
    Backup::reinstateIfNeeded();
    // The panel fills only while the page is in front: it learns the style now.
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->onStyleChanged(MidiEventsComponent::currentStyle());
}

void StyleEditorComponent::leavePage()
{
    m_entered = false;
    auto* arranger = Highlander<Arranger>::instance();
    m_pBackup.reset();
    if (m_pPads != nullptr)
        if (auto* engine = Highlander<AudioEngine>::instance())
            m_pPads->setAudioParent(engine, -1);
    if (arranger != nullptr)
    {
        if (m_savedTempoLock)
            arranger->setTempoLocked(1);
        // togglePercussionOnly sets the flag, clears the chord and tells the listeners.
        if (m_savedPercussionOnly && arranger->preset() != nullptr && ! arranger->preset()->m_percussionOnly)
            arranger->togglePercussionOnly();
    }
    m_savedTempoLock = m_savedPercussionOnly = false;
    if (auto* history = UndoStyle::instance())
        history->resetObject(nullptr);
    if (arranger != nullptr)
    {
        AudioSource::AudioBlock::Lock lock(true);
        arranger->m_playFlags.fetch_and(~Arranger::PLAY_TIMELINE);
    }
    m_tabs.setSelected(m_tabs.getTabs().front());
}

void StyleEditorComponent::followPads()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* pads = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pPads.get() : nullptr;
    if (pads == m_pPads)
        return;
    if (m_pPads != nullptr)
        m_pPads->removeListener(this);
    m_pPads = pads;
    if (m_pPads != nullptr)
        m_pPads->addListener(this);
}

void StyleEditorComponent::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    if (button->getName() == STYLES_BUTTON.name)
        setEditType(Resource::Style);
    else if (button->getName() == PADS_BUTTON.name)
        setEditType(Resource::Pad);
    else if (button->getName() == METRONOME_BUTTON.name && arranger != nullptr && arranger->preset() != nullptr)
        arranger->setMetronome(! arranger->preset()->m_metronome);
    else if (button->getName() == CHORD_BUTTON.name)
        showChordMenu();
    else if (button->getName() == SETTINGS_BUTTON.name)
        openDefinition();
}

std::vector<Style*> StyleEditorComponent::openStyles() const
{
    std::vector<Style*> styles;
    auto const& bar = m_editType == Resource::Pad ? m_padBar : m_styleBar;
    for (auto const& tab : bar.getTabs())
        if (auto* document = tab != nullptr ? dynamic_cast<Document*>(tab->m_pDocument) : nullptr)
            if (document->m_style != nullptr)
                styles.push_back(document->m_style.get());
    return styles;
}

void StyleEditorComponent::openDefinition()
{
    if (m_spEdited == nullptr)
        return;
    auto* dialog = new StyleDefinitionComponent(m_spEdited.get(), m_editType);
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    // The dialog edits the style in place: it stays alive until the dialog has closed.
    auto done = [page, style = m_spEdited](int result) {
        if (result == 1 && page != nullptr && page->m_spEdited == style)
            page->onPerform(style.get());
    };
    if (m_showDefinition_S)
        m_showDefinition_S(dialog, std::move(done));
    else
        kormi::ui::ModalWindow::show(dialog, std::move(done), false);
}

void StyleEditorComponent::showChordMenu()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    if (style == nullptr)
        return;
    Chord const* own = m_pActive != nullptr && m_pActive->m_playChord.isChord() ? &m_pActive->m_playChord : nullptr;
    auto const menu = SelectChordComponent::getChordsMenu_S("Root Chord (" + style->m_chord.toUnicodeString() + ")", own, nullptr);
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    auto done = [page, style](int result) {
        if (page == nullptr || result == 0)
            return;
        Chord chord = style->m_chord;
        SelectChordComponent::getChordByResultId(result, chord);
        if (result == -1)
            page->setPlayChord(nullptr);
        else
            page->setPlayChord(&chord);
    };
    if (m_showChordMenu_S)
    {
        m_showChordMenu_S(*menu, done);
        return;
    }
    auto* button = toolbarItem(CHORD_BUTTON.name);
    menu->showMenuAsync(button != nullptr ? juce::PopupMenu::Options().withTargetComponent(button) : juce::PopupMenu::Options(),
                        [menu, done](int result) { done(result); });
}

void StyleEditorComponent::setPlayChord(Chord const* chord)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    if (m_pActive != nullptr)
        m_pActive->m_playChord = chord != nullptr ? *chord : Chord();
    publishPlayChord();
    if (arranger != nullptr)
        arranger->setChord(chord != nullptr ? *chord : (style != nullptr ? style->m_chord : Chord()));
    m_pInfo->repaint();
}

void StyleEditorComponent::publishPlayChord()
{
    Chord const chord = m_pActive != nullptr ? m_pActive->m_playChord : Chord();
    juce::SpinLock::ScopedLockType lock(m_playChordLock);
    m_playChordNow = chord;
}

void StyleEditorComponent::comboBoxChanged(juce::ComboBox* box)
{
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    auto* arranger = Highlander<Arranger>::instance();
    if (combo == nullptr || box != &combo->m_combo || ! m_active || arranger == nullptr || arranger->preset() == nullptr)
        return;
    auto const style = arranger->preset()->m_pStyle;
    if (style == nullptr)
        return;
    bool const timeline = box->getSelectedId() == box->getItemId(box->getNumItems() - 1);
    {
        AudioSource::AudioBlock::Lock lock(true);
        if (timeline)
            arranger->m_playFlags.fetch_or(Arranger::PLAY_TIMELINE);
        else
            arranger->m_playFlags.fetch_and(~Arranger::PLAY_TIMELINE);
    }
    if (timeline)
        return;
    for (auto const* section : style->m_sections)
        if (section->m_name == box->getText())
        {
            arranger->setSection(section, 0);
            return;
        }
}

int StyleEditorComponent::recordingCountIn(Style const& style, Style::Section const* section)
{
    if (int const beats = Settings::getInt(Settings::Id::style_editor_recording_intro); beats > 0)
        return beats;
    kormi::midi::InstructionsIterator const at(&style.m_instructions, section != nullptr ? section->m_start : 0);
    int const denominator = std::max(1, at.m_timeSignature.m_denominator);
    return at.m_timeSignature.m_numerator * 4 / denominator;
}

bool StyleEditorComponent::onPreparePlay()
{
    if (! m_inFront.load())
        return true;
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    if (m_poolInFront.load())
    {
        juce::MessageManager::callAsync([page] {
            if (page == nullptr)
                return;
            if (m_tellPlaying_S)
                m_tellPlaying_S(POOL_PLAY_TITLE, POOL_PLAY_TEXT);
            else
            {
                kormi::ui::MsgBox::Options options;
                options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
                kormi::ui::MsgBox::show(POOL_PLAY_TITLE, POOL_PLAY_TEXT, options, nullptr);
            }
        });
        return false;
    }
    // What the engine needs before it starts is set now, on the calling thread.
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (auto const style = preset != nullptr ? preset->m_pStyle : nullptr)
    {
        if ((arranger->m_playFlags.load() & Arranger::PLAY_LIVE_MIDI_INPUT) != 0 && arranger->m_pEngine != nullptr)
            arranger->m_pEngine->m_countIn = recordingCountIn(*style, preset->m_pSection);
        Chord chord;
        {
            juce::SpinLock::ScopedLockType lock(m_playChordLock);
            chord = m_playChordNow;
        }
        arranger->setChord(chord.isChord() ? chord : style->m_chord);
        // Chords played on the keyboard leave it alone while the style plays here (stop clears it).
        arranger->m_playFlags.fetch_or(Arranger::PLAY_OWN_CHORD);
    }
    m_playReported = true;
    m_relay.report(REPORT_TRANSPORT);
    return true;
}

void StyleEditorComponent::onStop()
{
    m_playReported = false;
    m_relay.report(REPORT_TRANSPORT);
}

void StyleEditorComponent::followTransport(bool playing)
{
    if (playing)
    {
        if (! m_active)
            return;
        if (auto* settings = toolbarItem(SETTINGS_BUTTON.name))
            settings->setEnabled(false);
        if (auto* metronome = dynamic_cast<juce::Button*>(toolbarItem(METRONOME_BUTTON.name)); metronome != nullptr && metronome->getToggleState())
            if (auto* engine = Highlander<AudioEngine>::instance(); engine != nullptr && engine->metronome() != nullptr)
                engine->metronome()->setByPass(false);
        m_tempoSync.setCallback([this](juce::Timer*) { tempoSync(); });
        m_tempoSync.startTimer(TEMPO_SYNC_MS);
        auto* history = UndoStyle::instance();
        if (history == nullptr || history->getObject() == nullptr)
            return;
        if (! m_playing)
            m_modifiedAtPlay = history->getObject()->m_modified;
        m_playing = true;
        // One snapshot, at the first edit of the run; later ones are refused and counted.
        history->m_allowance = 1;
        history->m_refused = 0;
        return;
    }
    m_tempoSync.stopTimer();
    tempoSync();
    if (! m_playing)
        return;
    m_playing = false;
    if (auto* history = UndoStyle::instance())
    {
        bool const edited = history->m_allowance == 0;
        if (! edited && history->getObject() != nullptr)
            history->getObject()->m_modified = m_modifiedAtPlay;
        history->m_allowance = -1;
        history->m_refused = 0;
    }
    if (auto* settings = toolbarItem(SETTINGS_BUTTON.name))
        settings->setEnabled(m_spEdited != nullptr);
}

// Runs work at once on the message thread, else posted there (dropped once the page is gone).
template <class Work>
static void styleEditorOnMessageThread(StyleEditorComponent* page, Work&& work)
{
    juce::Component::SafePointer<StyleEditorComponent> safe(page);
    kormi::onMessageThread([safe, work = std::forward<Work>(work)]() mutable {
        if (safe != nullptr)
            work(safe.getComponent());
    });
}

void StyleEditorComponent::onStyleChanged(std::shared_ptr<Style> style)
{
    if (m_ownStyleChange)
        return;
    styleEditorOnMessageThread(this, [style](StyleEditorComponent* page) {
        if (! page->m_active)
        {
            // Opened when the page is entered next.
            page->m_styleBar.closeAll();
            page->m_pActive = nullptr;
            page->m_pCursorDocument = nullptr;
            page->m_spEdited.reset();
            page->publishPlayChord();
            page->m_spPending = style;
            return;
        }
        page->m_spPending.reset();
        if (style == nullptr)
            return;
        for (auto const& tab : page->m_padBar.getTabs())
            if (auto* document = dynamic_cast<Document*>(tab->m_pDocument); document != nullptr && document->m_style == style)
                return; // the page made a pad's style current itself
        bool activeTab = false;
        for (auto const& tab : page->m_styleBar.getTabs())
            activeTab = activeTab || (tab->m_active && tab->m_pDocument == page->m_pActive);
        if (page->m_replacing && page->m_pActive != nullptr && activeTab)
        {
            page->m_pActive->m_style = style;
            page->m_pActive->setName(style->m_file.getFileName());
            page->m_styleBar.updateLayout();
            page->m_styleBar.repaint();
            page->onDocumentActivated(&page->m_styleBar, page->m_pActive);
            return;
        }
        for (auto const& tab : page->m_styleBar.getTabs())
            if (auto* document = dynamic_cast<Document*>(tab->m_pDocument); document != nullptr && document->m_style == style)
            {
                page->m_styleBar.activate(document);
                return;
            }
        page->openStyle(style);
    });
}

void StyleEditorComponent::onSectionChanged(Style::Section const* section)
{
    // The arranger's section is this one by now: the relay's action reads it there.
    if (section != nullptr)
        m_relay.report(REPORT_SECTION);
}

void StyleEditorComponent::showSection(juce::String const& name)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    if (style != nullptr && combo != nullptr)
    {
        auto& box = combo->m_combo;
        int const count = (int) style->m_sections.size();
        if (box.getSelectedId() <= count && box.getText() != name)
            for (int i = 0; i < count; ++i)
                if (style->m_sections[(size_t) i]->m_name == name)
                {
                    box.setSelectedId(i + 1, juce::dontSendNotification);
                    break;
                }
    }
    m_pInfo->repaint();
    // A MIDI editor showing only the current section shows another one now.
    if (auto* editor = m_pMidiEditor.get(); editor != nullptr && editor->getZoom().isSingleSection())
    {
        editor->deselectAllEvents();
        editor->resized();
        editor->repaint();
    }
}

void StyleEditorComponent::onTempoChanged(int const& bpm)
{
    m_tempoReported = bpm;
    m_relay.report(REPORT_TEMPO);
}

void StyleEditorComponent::showTempo(int bpm)
{
    if (auto* tempo = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER)))
        tempo->m_slider.setValue(bpm, juce::dontSendNotification);
    m_pInfo->repaint();
    repaint();
}

void StyleEditorComponent::onCursorChanged(Cursor const* moved)
{
    if (moved == nullptr || ! m_inFront.load())
        return;
    if (auto* document = m_pCursorDocument.load())
        document->m_cursorTick = (int64_t) std::llround(moved->m_frameStart);
    // The sync itself runs on the message thread (its timer while playing, or at once here).
    if (moved->m_instructions.m_changed)
    {
        m_tempoSyncWanted = true;
        if (juce::MessageManager::existsAndIsCurrentThread() && ! m_tempoSync.isTimerRunning())
            tempoSync();
    }
}

void StyleEditorComponent::tempoSync()
{
    if (! m_tempoSyncWanted.exchange(false))
        return;
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->m_pEngine == nullptr)
        return;
    int tempo = 0;
    {
        AudioSource::AudioBlock::Lock lock(true);
        tempo = (int) arranger->m_pEngine->m_position.getBpm().orFallback(0.0);
        if (arranger->m_pEngine->m_cursor.m_instructions.m_pTempo != nullptr)
            tempo = arranger->m_pEngine->m_cursor.m_instructions.m_tempo;
    }
    if (auto* slider = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER));
        slider != nullptr && tempo > 0 && (int) slider->m_slider.getValue() != tempo)
        slider->m_slider.setValue(tempo, juce::dontSendNotification);
    if (m_pInfo->timeSignatureChanged())
        m_pInfo->repaint();
}

void StyleEditorComponent::onStyleEventsChanged()
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page] {
        if (page == nullptr)
            return;
        auto* arranger = Highlander<Arranger>::instance();
        auto* style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle.get() : nullptr;
        Nev::purify(style);
        // What either ruler selected may be another section now.
        for (auto* ruler : { &page->m_pMidiEditor->upper(), page->m_pTimeline->m_pRuler.get() })
            ruler->m_selectionKind = -1;
        // The sections moved under every lane: those drawing loop passes rebuild them.
        if (auto* tracks = dynamic_cast<StyleTracksComponent*>(page->m_pTracks.get()))
            for (auto* header : tracks->m_headers)
                if (header != nullptr && header->m_pLane != nullptr)
                    header->m_pLane->updateAudioLoops();
        page->populatePlayCombo(style, false);
        page->repaintAll();
    });
}

void StyleEditorComponent::onPerform(Style* style)
{
    populatePlayCombo(style, false);
    rebuildMixer();
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->updatePointers();
    repaintAll();
}

void StyleEditorComponent::sliderDragStarted(juce::Slider* slider)
{
    if (slider == nullptr || slider->getName() != TEMPO_SLIDER)
        return;
    // The values passed while dragging are not written; the end of the drag writes the last.
    slider->getProperties().set(SliderListenerEx::DRAGGING, true);
    // The lock holds the tempo while dragging; the end of the drag releases it, on every road.
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        m_dragLockedTempo = true;
        arranger->setTempoLocked(1);
    }
}

void StyleEditorComponent::sliderValueFinalChanged(juce::Slider* slider)
{
    if (slider == nullptr || slider->getName() != TEMPO_SLIDER)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    if (style == nullptr || arranger->m_pEngine == nullptr)
    {
        if (arranger != nullptr && std::exchange(m_dragLockedTempo, false))
            arranger->setTempoLocked(0);
        return;
    }
    m_dragLockedTempo = false;
    Arranger::AutoInstructionsReset instructionsReset;
    if (auto* history = UndoStyle::instance())
        history->snapshot();
    int const bpm = (int) slider->getValue();
    auto const message = juce::MidiMessage::tempoMetaEvent((int) (60000000.0 / bpm));
    auto& iterator = arranger->m_pEngine->m_cursor.m_instructions;
    kormi::midi::EventHolder* tempo = nullptr;
    {
        AudioSource::AudioBlock::Lock lock(true);
        // The holder in effect, found among the style's own (the iterator only reads it).
        for (auto* holder : style->m_instructions)
            if (holder == iterator.m_pTempo)
                tempo = holder;
        if (tempo == nullptr)
        {
            auto atStart = message;
            atStart.setTimeStamp(0.0);
            tempo = style->m_events.addEvent(atStart);
            if (kormi::midi::Instructions::handles(tempo))
                style->m_instructions.insert(tempo);
            iterator.m_pTempo = tempo;
        }
        double const tick = tempo->tick();
        tempo->m_message = message;
        tempo->m_message.setTimeStamp(tick);
    }
    if (auto* tip = kormi::ui::TooltipWindow::instance())
    {
        tip->m_holdMs = TEMPO_TIP_MS;
        tip->displayTip(juce::Desktop::getMousePosition().translated(TEMPO_TIP_OFFSET, TEMPO_TIP_OFFSET),
                        "Applying tempo " + juce::String(bpm) + " at timestamp " + juce::String((int64_t) tempo->tick()));
    }
    arranger->setTempo(bpm, false);
    arranger->setTempoLocked(0);
}

void StyleEditorComponent::onMetronomeChanged(bool const& on)
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page, on] {
        if (page == nullptr)
            return;
        if (auto* metronome = dynamic_cast<juce::Button*>(page->toolbarItem(METRONOME_BUTTON.name)))
            metronome->setToggleState(on, juce::dontSendNotification);
    });
}
} // namespace vantelo::ui
