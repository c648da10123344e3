#include "vantelo/ui/style/StyleEditorComponent.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/CommandTarget.h"
#include "vantelo/ui/MainComponent.h"
#include "vantelo/ui/MainViews.h"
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
constexpr int PLAY_COMBO_WIDTH = 150, PLAY_LABEL_WIDTH = 40, PLAY_BOX_WIDTH = 100;
constexpr char const* TIMELINE_TAB = "Timeline";
constexpr char const* MEMORY_POOL_TAB = "Memory Pool (S)";
constexpr int TABS_HEIGHT = 28;
constexpr float TABS_FONT_HEIGHT = 13.0f;
constexpr int TABS_BOTTOM_EDGE = 16;

bool editorPadHoldsSomething(ArrangerPad const* pad)
{
    return pad != nullptr
        && ((pad->m_spPreset != nullptr && pad->m_spPreset->m_pStyle != nullptr) || pad->m_spReaderSource != nullptr
            || pad->m_file != juce::File());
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

    m_pMixer = std::make_unique<MixerComponent>();
    // The mixer's "More" opens the pages of a source in the track pop-up panel.
    if (! MixerComponent::m_makeTrackPopUp_S)
        MixerComponent::m_makeTrackPopUp_S = [](AudioSource* source, juce::Colour parent, juce::Colour control, juce::Colour tab) {
            return std::unique_ptr<juce::Component>(std::make_unique<TrackComponent::PopUpChild>(source, parent, control, tab));
        };

    m_tabs.m_headerColour = kormi::ui::Constants::Color::TRACK_TAB;
    m_tabs.m_tabHeight = TABS_HEIGHT;
    m_tabs.m_fontHeight = TABS_FONT_HEIGHT;
    auto* lanes = new TimelineLanesView(INFO_TOP_GAP);
    m_pLanes = &lanes->m_scroll;
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(TIMELINE_TAB, lanes, true));
    m_pMemoryPool = new MemoryPoolComponent(nullptr);
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab(MEMORY_POOL_TAB, m_pMemoryPool, true));
    m_tabs.m_position = TABS_BOTTOM_EDGE;
    m_tabs.setSelected(m_tabs.getTabs().front());
    m_tabs.addListener(this);
    m_tabs.addListener(m_pMemoryPool); // it writes its pool when left, and auditions while in front

    m_pTracks = std::make_unique<StyleTracksComponent>(&m_operator, &m_memory, m_pLanes);
    auto* manager = Highlander<Settings::Manager>::instance();
    m_pLayout = std::make_unique<kormi::ui::StretchableContainer>(manager != nullptr ? &manager->getProperties() : nullptr,
                                                                  LAYOUT_KEY, true);
    m_pLayout->push(this, m_pTracks.get(), TRACKS_MIN_WIDTH, -0.9, TRACKS_MIN_WIDTH);
    m_pLayout->push(this, &m_tabs, -0.1, -0.9, -0.8);
    m_tabs.setVisible(false);

    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
    if (auto* history = UndoStyle::instance())
        history->addListener(this);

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
    auto* play = new kormi::ui::Toolbar::Combo(PLAY_COMBO, PLAY_LABEL_WIDTH, PLAY_BOX_WIDTH, this);
    play->setName(PLAY_COMBO);
    play->m_label.setText("Play:", juce::dontSendNotification);
    m_pToolbar->add(play, PLAY_COMBO_WIDTH);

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
    // Until the saving dialogs come: the edited style through the history's save, any
    // other (or another file) written directly.
    h.saveStyle = [this](std::shared_ptr<Style> const& style, juce::File const& chosen) {
        if (style == nullptr)
            return;
        auto* history = UndoStyle::instance();
        if (chosen == juce::File() && history != nullptr && history->getObject() == style.get() && history->m_save)
            history->m_save(*style);
        else if (auto const file = chosen != juce::File() ? chosen : style->m_file; file != juce::File())
            style->write(file);
        if (auto* group = m_pDocumentGroup)
            group->updateToolbarComponents();
    };
}

StyleEditorComponent::~StyleEditorComponent()
{
    fillCommandSlots(false);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    if (auto* history = UndoStyle::instance())
        history->removeListener(this);
    m_pDocumentGroup = nullptr;
    m_pToolbar.reset();
    m_pLayout.reset();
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
    m_spEdited = document != nullptr ? document->m_style : nullptr;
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
        m_pActive = nullptr; // the page stops referring to a closed document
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

bool StyleEditorComponent::onTabChanging(juce::Component* from, juce::Component*)
{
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
    if (auto* timeline = m_tabs.getTabs().front()->m_pContent)
        timeline->resized();
    repaint();
}

void StyleEditorComponent::rebuildMixer()
{
    auto* repainter = Highlander<kormi::ui::Leds::Repainter>::instance();
    bool const repainting = repainter != nullptr && repainter->isTimerRunning();
    if (repainter != nullptr)
        repainter->stopTimer();
    m_pMixer->clear();
    if (m_spEdited != nullptr)
        m_pMixer->addMasterSource(m_spEdited.get(), nullptr, {});
    if (repainting)
        repainter->startTimer(repainter->getTimerInterval());
}

void StyleEditorComponent::onTabSelected(juce::Component* selected)
{
    for (auto const* tab : m_tabs.getTabs())
        if (selected != nullptr && tab->m_pContent == selected)
            return; // the page's own lower tabs
    m_active = selected == this;
    if (! m_active)
        return;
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
        });
    // The arranger's style when the page is entered without style documents: the one the
    // performer is playing is the one to edit.
    if (m_styleBar.getTabs().empty() && m_spPending == nullptr)
        if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
            m_spPending = arranger->preset()->m_pStyle;
    setEditType(m_editType);
    // The panel fills only while the page is in front: it learns the style now.
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->onStyleChanged(MidiEventsComponent::currentStyle());
}

void StyleEditorComponent::onPerform(Style*)
{
    // The restored copy has track objects of its own: the strips and headers follow them.
    RebuildMixer rebuild;
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->updatePointers();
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

bool StyleEditorComponent::onPreparePlay()
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page] {
        if (page == nullptr || ! page->m_active)
            return;
        auto* history = UndoStyle::instance();
        if (history == nullptr || history->getObject() == nullptr)
            return;
        if (auto* settings = page->toolbarItem(SETTINGS_BUTTON.name))
            settings->setEnabled(false);
        if (! page->m_playing)
            page->m_modifiedAtPlay = history->getObject()->m_modified;
        page->m_playing = true;
        // One snapshot, at the first edit of the run; later ones are refused and counted.
        history->m_allowance = 1;
        history->m_refused = 0;
    });
    return true;
}

void StyleEditorComponent::onStop()
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page] {
        if (page == nullptr || ! page->m_playing)
            return;
        page->m_playing = false;
        if (auto* history = UndoStyle::instance())
        {
            bool const edited = history->m_allowance == 0;
            if (! edited && history->getObject() != nullptr)
                history->getObject()->m_modified = page->m_modifiedAtPlay;
            history->m_allowance = -1;
            history->m_refused = 0;
        }
        if (auto* settings = page->toolbarItem(SETTINGS_BUTTON.name))
            settings->setEnabled(page->m_spEdited != nullptr);
    });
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
