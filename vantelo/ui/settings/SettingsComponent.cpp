#include "vantelo/ui/settings/SettingsComponent.h"

#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/KeyboardMapController.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/settings/DebuggingLogger.h"
#include "vantelo/ui/settings/SettingsArranger.h"
#include "vantelo/ui/settings/SettingsClock.h"
#include "vantelo/ui/settings/SettingsFilesManager.h"
#include "vantelo/ui/settings/SettingsKeyboardMap.h"
#include "vantelo/ui/settings/SettingsMidiControls.h"
#include "vantelo/ui/settings/SettingsPlugins.h"
#include "vantelo/ui/settings/SettingsRemote.h"
#include "vantelo/ui/settings/SettingsSoundDevices.h"
#include "vantelo/ui/settings/SettingsUserInterface.h"
#include "vapi/Server.h"

namespace vantelo::ui
{
std::array<char const*, SettingsComponent::ID_COUNT> const SettingsComponent::kNames = {
    "Root",
    "Resources Manager",
    "Styles",
    "Programs",
    "Banks",
    "Presets",
    "Pads",
    "Songs",
    "Audio",
    "Audio Loops",
    "Lyrics",
    "Patterns",
    "Bundles",
    "Sound Devices",
    "Audio",
    "Midi",
    "Plug-ins",
    "General",
    "",
    "VST3",
    "Audio Units",
    "Soundfonts",
    "Modules",
    "Arranger",
    "Midi Controls",
    "Keyboard Map",
    "Clock",
    "Remote",
    "User Interface",
    "General",
    "Arranger",
    "Style Editor",
    "Song Editor",
    "Mixer",
    "Lyrics",
    "Debugging",
    "Logger",
};

namespace
{
constexpr int kTreeWidth = 200;
constexpr int kPageX = 207;
constexpr int kBarHeight = 40;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;
constexpr int kButtonsY = 33;
constexpr int kOkX = 321;
constexpr int kCancelX = 214;
constexpr int kApplyX = 107;
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 530;
constexpr unsigned kOptionDebugLog = 0;

/** The groups of the tree and their pages, in order. */
struct Group
{
    int id;
    std::vector<int> pages;
};
std::vector<Group> const& groups()
{
    static std::vector<Group> const table = {
        { 1, { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { 13, { 14, 15 } },
        { 16, { 17, 19, 20, 21 } },
        { 22, { 23, 24, 25, 26, 27 } },
        { 28, { 29, 30, 31, 32, 33, 34 } },
        { 35, { 36 } },
    };
    return table;
}

bool isGroup(int id)
{
    for (auto const& g : groups())
        if (g.id == id)
            return true;
    return id == SettingsComponent::ROOT;
}

/** The application's engines, each used when it exists. */
class LiveEngines final : public SettingsComponent::Engines
{
public:
    void midiPanic() override
    {
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->midiPanic();
    }
    void clearFade() override
    {
        if (auto* audio = Highlander<AudioEngine>::instance())
            audio->setFade({});
    }
    void releaseChordKeys() override
    {
        if (auto* seeker = Highlander<ChordSeeker>::instance())
            seeker->removeAll();
    }
    void detachControllers() override
    {
        auto* inputs = Highlander<MidiInputDevices>::instance();
        auto* controllers = Highlander<MidiControllers>::instance();
        if (inputs != nullptr && controllers != nullptr)
            inputs->removeListener(controllers);
    }
    void disposeAudio() override
    {
        if (auto* audio = Highlander<AudioEngine>::instance())
            audio->dispose();
    }
    bool hasMidiOutputs() override
    {
        auto* midi = Highlander<MidiEngine>::instance();
        return midi != nullptr && !midi->devices().empty();
    }
    // The audio engine announces its device whenever it opens it: there is no hold to set.
    void holdAudioNotifications(bool) override {}
    void removeAudioFromSettings() override
    {
        auto* audio = Highlander<AudioEngine>::instance();
        auto* settings = Highlander<Settings::Manager>::instance();
        if (audio != nullptr && settings != nullptr)
            settings->removeListener(audio);
    }
    AudioSource* audioRoot() override { return Highlander<AudioEngine>::instance(); }
    MidiInputDevices* inputs() override { return Highlander<MidiInputDevices>::instance(); }
    void initialiseMidiOutputs() override
    {
        if (auto* midi = Highlander<MidiEngine>::instance())
            midi->initialise();
    }
    void initialiseAudio() override
    {
        if (auto* audio = Highlander<AudioEngine>::instance())
            audio->initialise();
    }
    // The views below (instrument browser, lyrics viewer) come with later work.
    void resetInstrumentBrowser() override {}
    void reapplyLyricsFont() override {}
    bool isArrangerPageSelected() override
    {
        auto* page = Highlander<ArrangerComponent>::instance();
        return page != nullptr && page->isActive();
    }
    void rebuildMixers() override
    {
        if (auto* page = Highlander<ArrangerComponent>::instance())
            page->rebuildMixers();
    }
    void midiClockFromXml() override
    {
        if (auto* clock = Highlander<MidiClock>::instance())
            clock->fromXml();
    }
    void resetCursorTypes() override
    {
        auto* arranger = Highlander<Arranger>::instance();
        if (arranger == nullptr)
            return;
        if (arranger->m_pEngine != nullptr)
            arranger->m_pEngine->resetCursorType();
        if (auto* preset = arranger->preset(); preset != nullptr && preset->m_pPads != nullptr)
            for (int i = 0; i < ArrangerPads::PADS; ++i)
                if (auto* pad = preset->m_pPads->pad(i); pad != nullptr && pad->m_pEngine != nullptr)
                    pad->m_pEngine->resetCursorType();
    }
    void addAudioToSettings() override
    {
        auto* audio = Highlander<AudioEngine>::instance();
        auto* settings = Highlander<Settings::Manager>::instance();
        if (audio != nullptr && settings != nullptr)
            settings->addListener(audio); // adds nothing when it is listed
    }
    void resetControllers() override
    {
        if (auto* controllers = Highlander<MidiControllers>::instance())
            controllers->reset();
    }
    void attachControllersAtFront() override
    {
        auto* inputs = Highlander<MidiInputDevices>::instance();
        auto* controllers = Highlander<MidiControllers>::instance();
        if (inputs != nullptr && controllers != nullptr)
            inputs->addListenerAtFront(controllers);
    }
    void readSoundfonts() override
    {
        if (auto* list = Highlander<SoundfontList>::instance())
            list->readSoundfontsFile();
    }
    void adaptRemote() override
    {
        if (auto* server = Highlander<vapi::server>::instance())
            server->adapt();
    }
};
} // namespace

SettingsComponent::Engines& SettingsComponent::Engines::live()
{
    static LiveEngines engines;
    return engines;
}

// ---------------------------------------------------------------------------------------------
// Window

struct SettingsComponent::Window::State
{
    Engines* engines = nullptr;
    int result = 0;
    bool hadMidiOutputs = false;
    bool holdingAudio = false;
    std::unique_ptr<AudioSource::ReinstateChildren> detached;
};

void SettingsComponent::Window::rebuildMidiInputs(MidiInputDevices& inputs)
{
    inputs.closeAll();
    inputs.m_devicesInfo.clear();
    std::vector<MidiInputDevices::InputDeviceInfo> stored;
    auto xml = Settings::getXml(MidiInputDevices::OPTION_ID);
    MidiInputDevices::infoFromXml(xml.get(), stored);
    for (auto const& device : inputs.ports().getAvailableInputs())
    {
        MidiInputDevices::InputDeviceInfo info { device.name, device.identifier, MidiInputDevices::ROLE_UNUSED, false };
        for (auto const& s : stored)
            if (s.identifier == device.identifier)
            {
                info.enabled = true;
                info.role = s.role;
                break;
            }
        inputs.m_devicesInfo.push_back(info);
    }
    inputs.openAll();
}

void SettingsComponent::Window::show(Engines* engines)
{
    auto& e = engines != nullptr ? *engines : Engines::live();
    e.midiPanic();
    auto state = std::make_shared<State>();
    state->engines = &e;
    e.clearFade();
    e.releaseChordKeys();
    e.detachControllers();
    e.disposeAudio();
    state->hadMidiOutputs = e.hasMidiOutputs();
    e.holdAudioNotifications(true);
    state->holdingAudio = true;
    e.removeAudioFromSettings();
    if (auto* root = e.audioRoot())
        state->detached = std::make_unique<AudioSource::ReinstateChildren>(*root);
    if (auto* inputs = e.inputs())
        rebuildMidiInputs(*inputs);

    auto* component = new SettingsComponent();
    ViewServices::of(nullptr).showWindow(component, "Settings", kWindowWidth, kWindowHeight, true,
                                         [state](int result) { close(state, result); });
}

void SettingsComponent::Window::close(std::shared_ptr<State> const& state, int result)
{
    auto& e = *state->engines;
    if (auto* settings = Highlander<Settings::Manager>::instance(); settings != nullptr && settings->isModified())
        settings->save();
    state->result = result;
    if (state->holdingAudio)
    {
        e.holdAudioNotifications(false);
        state->holdingAudio = false;
    }
    e.initialiseMidiOutputs();
    e.initialiseAudio();
    if (e.hasMidiOutputs() != state->hadMidiOutputs)
        e.resetInstrumentBrowser();
    if (result == 0)
    {
        auto* inputs = e.inputs();
        if (inputs != nullptr)
            inputs->closeAll();
        e.reapplyLyricsFont();
        // The stored inputs come back: ones the page disabled or gave another role too.
        if (inputs != nullptr)
            rebuildMidiInputs(*inputs);
    }
    bool const arrangerSelected = e.isArrangerPageSelected();
    if (arrangerSelected)
        e.rebuildMixers();
    e.midiClockFromXml();
    e.resetCursorTypes();
    e.addAudioToSettings();
    e.resetControllers();
    if (e.isArrangerPageSelected())
        e.attachControllersAtFront();
    e.readSoundfonts();
    e.adaptRemote();
    state->detached.reset();
}

// ---------------------------------------------------------------------------------------------
// Component

SettingsComponent::SettingsComponent(PageFactory extra) : m_extraPages(std::move(extra))
{
    m_tree.setDefaultOpenness(true);
    m_tree.setMultiSelectEnabled(false);
    m_tree.setRootItemVisible(false);
    addAndMakeVisible(m_tree);
    m_root = createTree();
    m_pRootItem = std::make_unique<TreeItem>(m_root);
    m_tree.setRootItem(m_pRootItem.get());
    m_pRootItem->fill();
    for (auto* b : { &m_ok, &m_cancel, &m_apply })
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    m_exitModal = [this](int result) {
        if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isParentOf(this))
            modal->exitModalState(result);
        else if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            top->exitModalState(result);
    };
}

SettingsComponent::~SettingsComponent()
{
    m_tree.setRootItem(nullptr);
    m_pActive = nullptr;
    m_pages.clear();
}

juce::ValueTree SettingsComponent::createTree()
{
    auto item = [](int id) {
        juce::ValueTree t("Item");
        t.setProperty("id", id, nullptr);
        return t;
    };
    auto root = item(ROOT);
    bool const debugging = Settings::getInt(kOptionDebugLog) >= 1;
    for (auto const& g : groups())
    {
        if (g.id == DEBUGGING && !debugging)
            continue;
        auto group = item(g.id);
        for (int page : g.pages)
            group.appendChild(item(page), nullptr);
        root.appendChild(group, nullptr);
    }
    return root;
}

std::unique_ptr<SettingsComponent::Base> SettingsComponent::createPage(int id)
{
    using F = FilesManager;
    switch (id)
    {
        case 2: return std::make_unique<F::Styles>();
        case 3: return std::make_unique<F::Programs>();
        case 4: return std::make_unique<F::Banks>();
        case 5: return std::make_unique<F::Presets>();
        case 6: return std::make_unique<F::Pads>();
        case 7: return std::make_unique<F::Songs>();
        case 8: return std::make_unique<F::Audio>();
        case 9: return std::make_unique<F::AudioLoops>();
        case 10: return std::make_unique<F::Lyrics>();
        case 11: return std::make_unique<F::Patterns>();
        case 12: return std::make_unique<F::Bundles>();
        // The device pages act on live engines: without them the page area stays empty.
        case AUDIO:
            return Highlander<AudioEngine>::instance() != nullptr ? std::make_unique<SoundDevices::Audio>() : nullptr;
        case MIDI:
            return Highlander<MidiInputDevices>::instance() != nullptr && Highlander<MidiEngine>::instance() != nullptr
                       ? std::make_unique<SoundDevices::Midi>()
                       : nullptr;
        case MIDI_CONTROLS:
            return Highlander<MidiInputDevices>::instance() != nullptr && Highlander<MidiEngine>::instance() != nullptr
                       ? std::make_unique<Modules::MidiControlsMap>()
                       : nullptr;
        case KEYBOARD_MAP:
            return Highlander<KeyboardMapController>::instance() != nullptr
                       ? std::make_unique<Modules::KeyboardControlsMap>()
                       : nullptr;
        case CLOCK:
            return Highlander<MidiClock>::instance() != nullptr && Highlander<MidiInputDevices>::instance() != nullptr
                           && Highlander<MidiEngine>::instance() != nullptr
                       ? std::make_unique<Modules::Clock>()
                       : nullptr;
        case 23: return std::make_unique<Modules::Arranger>();
        case 27: return std::make_unique<Modules::Remote>();
        case 29: return std::make_unique<UserInterface::General>();
        case 30: return std::make_unique<UserInterface::Arranger>();
        case 31: return std::make_unique<UserInterface::StyleEditor>();
        case 32: return std::make_unique<UserInterface::SongEditor>();
        case 33: return std::make_unique<UserInterface::Mixer>();
        case 34: return std::make_unique<UserInterface::Lyrics>();
        case Plugins::GENERAL_PAGE: return std::make_unique<Plugins::General>();
        case Plugins::VST3_PAGE: return std::make_unique<Plugins::VST3>();
        case Plugins::SOUNDFONTS_PAGE: return std::make_unique<Plugins::Soundfonts>();
        case LOGGER: return std::make_unique<DebuggingLogger>();
        default: return nullptr;
    }
}

void SettingsComponent::setActive(int id)
{
    if (m_pActive != nullptr && m_pActive->id() == id)
        return;
    if (m_pActive != nullptr)
        removeChildComponent(m_pActive);
    m_pActive = nullptr;
    for (auto& page : m_pages)
        if (page->id() == id)
        {
            m_pActive = page.get();
            m_pActive->update();
            break;
        }
    if (m_pActive == nullptr)
    {
        if (id < 1 || id >= ID_COUNT)
            return;
        if (isGroup(id))
        {
            resized();
            return;
        }
        auto page = m_extraPages ? m_extraPages(id) : nullptr;
        if (page == nullptr)
            page = createPage(id);
        if (page == nullptr)
        {
            resized();
            return;
        }
        m_pActive = page.get();
        m_pages.push_back(std::move(page));
    }
    addAndMakeVisible(m_pActive);
    resized();
}

void SettingsComponent::paint(juce::Graphics& g)
{
    g.setColour(kormi::ui::Constants::Color::BACKGROUND_TRACK);
    g.fillRect(0, getHeight() - kBarHeight, getWidth(), kBarHeight);
}

void SettingsComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    int const b = std::min(h, kBarHeight);
    m_tree.setBounds(0, 0, kTreeWidth, h - b);
    if (m_pActive != nullptr)
    {
        int const x = std::min(w, kPageX);
        m_pActive->setBounds(x, 0, w - x, h - b);
    }
    m_ok.setBounds(w - kOkX, h - kButtonsY, kButtonWidth, kButtonHeight);
    m_cancel.setBounds(w - kCancelX, h - kButtonsY, kButtonWidth, kButtonHeight);
    m_apply.setBounds(w - kApplyX, h - kButtonsY, kButtonWidth, kButtonHeight);
}

bool SettingsComponent::applyPages(bool fromApply)
{
    for (auto& page : m_pages)
    {
        if (!page->validate())
            return false;
        page->apply(fromApply);
    }
    return true;
}

void SettingsComponent::buttonClicked(juce::Button* button)
{
    if (button == &m_ok || button == &m_apply)
    {
        if (applyPages(button == &m_apply) && button == &m_ok)
            m_exitModal(1);
    }
    else if (button == &m_cancel)
        m_exitModal(0);
}

// ---------------------------------------------------------------------------------------------
// Tree items

SettingsComponent::TreeItem::TreeItem(juce::ValueTree tree) : m_tree(std::move(tree)) {}

juce::String SettingsComponent::TreeItem::getUniqueName() const
{
    int const i = (int) m_tree.getProperty("id");
    return i >= 0 && i < ID_COUNT ? juce::String(kNames[(size_t) i]) : juce::String();
}

void SettingsComponent::TreeItem::itemOpennessChanged(bool isNowOpen)
{
    if (isNowOpen)
        fill();
    else
        clearSubItems();
}

void SettingsComponent::TreeItem::fill()
{
    if (getNumSubItems() > 0)
        return;
    for (auto child : m_tree)
    {
        auto* item = new TreeItem(child);
        addSubItem(item);
        if (item->id() == m_selectedId)
        {
            item->setSelected(true, true, juce::dontSendNotification);
            if (auto* dialog = Highlander<SettingsComponent>::instance())
                dialog->setActive(item->id());
        }
        // Nodes open by default: their children exist as soon as they are shown.
        if (item->isOpen())
            item->fill();
    }
}

void SettingsComponent::TreeItem::paintItem(juce::Graphics& g, int width, int height)
{
    if (isSelected())
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU.withAlpha(0.6f));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(15.0f, mightContainSubItems() ? juce::Font::bold : juce::Font::plain));
    g.drawText(getUniqueName(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void SettingsComponent::TreeItem::itemClicked(juce::MouseEvent const&)
{
    m_selectedId = id();
    if (auto* dialog = Highlander<SettingsComponent>::instance())
        dialog->setActive(id());
}
} // namespace vantelo::ui
