#include "vantelo/ui/style/TrackPages.h"

#include "kormi/JSON.h"
#include "kormi/midi/Events.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiController.h"
#include "vantelo/midi/MidiControllers.h"
#include "vantelo/settings/Json.h"
#include "vantelo/ui/MidiRangeComponent.h"
#include "vantelo/ui/style/TrackEditors.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/UndoStyle.h"
#include "vantelo/ui/style/CTAComponent.h"

#include <cmath>

namespace vantelo::ui
{
namespace track_pages
{
constexpr int INSET = 5;
constexpr int ROW = 22;

juce::AudioIODevice* currentDevice()
{
    if (MixerComponent::AltController::Physical::m_device_S)
        return MixerComponent::AltController::Physical::m_device_S();
    auto* engine = Highlander<AudioEngine>::instance();
    return engine != nullptr ? engine->deviceManager().getCurrentAudioDevice() : nullptr;
}

/** A page for the bits not built here. */
class BlankPage : public TrackComponent::Page
{
public:
    using Page::Page;
    void updateUI() override {}
    void sourcePropertyChanged(AudioSource*, void*) override {}
};
} // namespace track_pages

// ---- PageInput -------------------------------------------------------------------------

TrackComponent::PageInput::PageInput(TrackComponent& header)
    : Page(header),
      m_gain(header.m_pSource, header.m_pParent->mixerOperator(), juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      m_solo(header.m_pSource, header.m_pParent->mixerOperator()),
      m_mute(header.m_pSource, header.m_pParent->mixerOperator()),
      m_pan(header.m_pSource, header.m_pParent->mixerOperator())
{
    auto* parent = owner();
    m_volume.setFont(juce::Font(13.0f));
    m_volume.setJustificationType(juce::Justification::centredLeft);
    m_volume.setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    m_volume.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    m_volume.setEditable(false, true, false);
    m_volume.addListener(this);
    auto const colour = parent->getParentBackgroundColour().withMultipliedBrightness(0.8f);
    m_gain.setColours(colour, colour);
    m_gain.setScrollWheelEnabled(parent->isGainScrollWheelEnabled());
    if (auto* set = parent->audioSourceMultiSet())
    {
        m_gain.m_pMultiSet = set;
        m_mute.m_pMultiSet = set;
        m_pan.m_pMultiSet = set;
    }
    addAndMakeVisible(m_volume);
    addAndMakeVisible(m_gain);
    addAndMakeVisible(m_solo);
    addAndMakeVisible(m_mute);
    addAndMakeVisible(m_pan);
    if (parent->hasInputMoreButton())
    {
        m_more.onClick = [this]
        {
            if (auto* s = source())
                owner()->onClickInputMoreButton(s);
        };
        addAndMakeVisible(m_more);
    }
    updateGainLabel();
}

TrackComponent::PageInput::~PageInput() { m_volume.removeListener(this); }

float TrackComponent::PageInput::levelOf(float gain)
{
    if (!(gain > 0.0f))
        return FLOOR_DB;
    return std::max(20.0f * std::log10(gain), FLOOR_DB);
}

juce::String TrackComponent::PageInput::volumeText(float gain) { return "Volume: " + juce::String(levelOf(gain), 2) + "db"; }

void TrackComponent::PageInput::updateGainLabel()
{
    auto* s = source();
    m_volume.setText(volumeText(s != nullptr ? s->getGain() : 0.0f), juce::dontSendNotification);
}

std::optional<float> TrackComponent::PageInput::parseVolume(juce::String const& text)
{
    auto const rest = text.replace("db", "").trimStart();
    auto p = rest.getCharPointer();
    auto const start = p;
    if (*p == '-' || *p == '+')
        ++p;
    bool digits = false;
    while (juce::CharacterFunctions::isDigit(*p))
    {
        ++p;
        digits = true;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit(*p))
        {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    float const value = juce::String(start, p).getFloatValue();
    if (!(value >= FLOOR_DB && value < MAX_DB))
        return std::nullopt;
    return value;
}

void TrackComponent::PageInput::switchOffKind(AudioSource* source, unsigned kind)
{
    auto* track = dynamic_cast<Track*>(source);
    auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr;
    if (style == nullptr)
        return;
    auto const* inForce = track->m_pParentTrack != nullptr ? track->m_pParentTrack->m_pEventsFilter.get() : track->m_pEventsFilter.get();
    auto const& applies = inForce != nullptr ? *inForce : style->m_eventsFilter;
    if (!applies.is(kind))
        return;
    auto filter = std::make_unique<kormi::midi::EventsFilter>(track->m_pEventsFilter != nullptr ? *track->m_pEventsFilter : style->m_eventsFilter);
    filter->clear(kind);
    track->setEventsFilter(std::move(filter));
}

void TrackComponent::PageInput::applyVolume(float db)
{
    auto* s = source();
    if (s == nullptr)
        return;
    // The filter switch follows the snapshot, so that an undo brings the track's filter back too.
    owner()->snapshot();
    switchOffKind(s, (unsigned) kormi::midi::EventId::Volume);
    float const gain = db <= FLOOR_DB ? 0.0f : std::pow(10.0f, db / 20.0f);
    s->setGain(gain, true);
}

void TrackComponent::PageInput::editorShown(juce::Label* label, juce::TextEditor& editor)
{
    if (label != &m_volume)
        return;
    auto* s = source();
    auto const text = juce::String(levelOf(s != nullptr ? s->getGain() : 0.0f), 2) + "db";
    editor.setText(text, false);
    editor.setHighlightedRegion({ 0, std::max(text.length() - 2, 0) });
}

void TrackComponent::PageInput::editorHidden(juce::Label* label, juce::TextEditor& editor)
{
    if (label != &m_volume)
        return;
    if (auto const db = parseVolume(editor.getText()))
        applyVolume(*db);
    updateGainLabel();
}

void TrackComponent::PageInput::updateUI()
{
    auto* s = source();
    updateGainLabel();
    if (s != nullptr)
    {
        m_gain.setValue(s->getGain(), juce::dontSendNotification);
        m_pan.setValue(s->getPan() * 100.0, juce::dontSendNotification);
        m_solo.setToggleState(s->isSoloed(), juce::dontSendNotification);
        m_mute.setToggleState(s->isMuted(), juce::dontSendNotification);
        m_gain.setEnabled(owner()->isGainEnabled(s));
        m_volume.setEnabled(owner()->isGainEnabled(s));
        m_pan.setEnabled(owner()->isPanEnabled(s));
    }
    repaint();
}

void TrackComponent::PageInput::rebindControls()
{
    auto* s = source();
    m_gain.setSource(s);
    m_pan.setSource(s);
    m_solo.setSource(s);
    m_mute.setSource(s);
}

void TrackComponent::PageInput::onSourceChanged() { rebindControls(); }

void TrackComponent::PageInput::onMessageThread(std::function<void(PageInput&)> fn)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        fn(*this);
        return;
    }
    juce::WeakReference<PageInput> weak(this);
    juce::MessageManager::callAsync(
        [weak, fn = std::move(fn)]
        {
            if (auto* page = weak.get())
                fn(*page);
        });
}

void TrackComponent::PageInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    if (s != nullptr && s == m_gain.m_pSource && property == s->addressOf(AudioSource::Property::gain))
        onMessageThread([](PageInput& page) { page.updateGainLabel(); });
}

int TrackComponent::PageInput::topRow() const { return track_pages::INSET + std::min(std::max(getHeight() - 10, 0), 27); }

void TrackComponent::PageInput::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    int const y0 = topRow();
    int const r = std::max(h - 10 - std::min(std::max(h - 10, 0), 27), 0);
    m_volume.setBounds(std::min(w, 18), std::min(h, 31), 100, 26);
    m_mute.setBounds(w - 25, y0, 22, 22);
    m_solo.setBounds(w - 51, y0, 22, 22);
    m_pan.setBounds(w - 32, y0 + std::min(r, 18), 36, 36);
    m_more.setBounds(m_solo.getX() + 3, m_pan.getY() + 7, 17, 22);
    m_gain.setBounds(std::min(w - 10, 5) + 5, y0 + std::min(r, 22), std::max(m_solo.getX() - 20, 0), std::max(r - 24, 0));
}

void TrackComponent::PageInput::paint(juce::Graphics& g)
{
    g.fillAll(owner()->getParentBackgroundColour());
    auto const panel = juce::Rectangle<int>(track_pages::INSET, topRow(), std::max(m_solo.getX() - 10, 0), m_gain.getHeight() + 22);
    g.setColour(owner()->getControlBackgroundColour());
    g.fillRect(panel);
    g.setColour(getLookAndFeel().findColour(juce::TextEditor::outlineColourId));
    g.drawRect(panel, 1);
}

// ---- PageInstrumentInput -----------------------------------------------------------------

TrackComponent::PageInstrumentInput::PageInstrumentInput(TrackComponent& header) : PageInput(header), m_selector(header.m_pTrack)
{
    m_selector.m_fontHeight = 13.0f;
    m_selector.m_backgroundColour = owner()->getControlBackgroundColour();
    m_selector.m_flags = (uint32_t) owner()->getSelectInstrumentFlags();
    auto headerOf = [this] { return findParentComponentOfClass<TrackComponent>(); };
    m_selector.m_canCreate = [this, headerOf](juce::String const& name, PluginId const& id)
    { return owner()->prepareSelectInstrument(headerOf(), name, id); };
    m_selector.m_canRemove = [this, headerOf](VInstrument* instrument) { return owner()->prepareRemoveInstrument(headerOf(), instrument); };
    addAndMakeVisible(m_selector, 0);

    m_drop.snapshot = []
    {
        if (auto* history = UndoStyle::instance())
            history->snapshot();
    };
    m_drop.program = [this](juce::DynamicObject& program)
    {
        if (auto* s = source())
            s->fromProgram(program, true);
    };
    m_drop.instrument = [this](int resultId)
    {
        if (auto* s = source())
            SelectInstrumentComponent::selectInstrument(s, resultId, m_selector.m_canCreate, m_selector.m_canRemove);
    };
    m_drop.soundfont = [this](juce::File const& file, int bank, int preset)
    {
        auto* s = source();
        auto* list = SoundfontList::instance();
        if (s == nullptr || list == nullptr)
            return;
        s->setInstrument(list->createSoundfont(&file, bank, preset, s->getInstrument()), true);
    };
    m_selector.updateUI();
}

void TrackComponent::PageInstrumentInput::resized()
{
    PageInput::resized();
    m_selector.setBounds(track_pages::INSET, track_pages::INSET, std::max(getWidth() - 10, 0) + 1, track_pages::ROW);
}

void TrackComponent::PageInstrumentInput::onSourceChanged()
{
    rebindControls();
    m_selector.m_pTrack = m_header.m_pTrack;
    m_selector.updateUI();
}

void TrackComponent::PageInstrumentInput::updateUI()
{
    PageInput::updateUI();
    m_selector.updateUI();
}

bool TrackComponent::PageInstrumentInput::itemDropped(juce::var const& description)
{
    auto const has = [&description](char const* name)
    { return description.hasProperty(name) && !description[name].isMethod(); };
    auto const id = description["id"].toString();
    if (id == "program")
    {
        juce::File const file(description["value"].toString());
        auto program = kormi::readJSON(file);
        auto* object = program.getDynamicObject();
        if (object == nullptr)
            return false;
        object->setProperty("fullPathName", file.getFullPathName());
        // The snapshot comes first: an undo then restores the filter with the sound.
        m_drop.snapshot();
        switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        m_drop.program(*object);
        return true;
    }
    if (id != "instrument")
        return false;
    if (has("resultId"))
    {
        // The selector's hooks take the snapshot before the sound changes; kind 131 goes only when it did.
        auto const before = source() != nullptr ? source()->getInstrument() : nullptr;
        m_drop.instrument((int) description["resultId"]);
        if (source() != nullptr && source()->getInstrument() != before)
            switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        return true;
    }
    if (has("sf"))
    {
        juce::File const file(description["sf"].toString());
        int const bank = has("bank") ? (int) description["bank"] : 0;
        int const preset = has("preset") ? (int) description["preset"] : 0;
        m_drop.snapshot();
        switchOffKind(source(), (unsigned) kormi::midi::EventId::ProgramChange);
        m_drop.soundfont(file, bank, preset);
        return true;
    }
    return false;
}

void TrackComponent::PageInstrumentInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    PageInput::sourcePropertyChanged(s, property);
    if (s == nullptr || s != m_gain.m_pSource)
        return;
    if (property == s->getInstrument().get() || property == s->addressOf(AudioSource::Property::program))
        onMessageThread([](PageInput& page) { static_cast<PageInstrumentInput&>(page).m_selector.updateUI(); });
}

// ---- PagePhysicalInput -------------------------------------------------------------------

TrackComponent::PagePhysicalInput::PagePhysicalInput(TrackComponent& header) : PageInput(header)
{
    m_input.m_fontHeight = 13.0f;
    m_input.m_backgroundColour = owner()->getControlBackgroundColour();
    m_input.m_menuProvider = [this] { return getInputMenu(); };
    m_input.m_onResult = [this](int id) { onSelectInput(id); };
    addAndMakeVisible(m_input, 0);
    updateUI();
}

void TrackComponent::PagePhysicalInput::resized()
{
    PageInput::resized();
    m_input.setBounds(track_pages::INSET, track_pages::INSET, std::max(getWidth() - 10, 0) + 1, track_pages::ROW);
}

void TrackComponent::PagePhysicalInput::onSourceChanged()
{
    rebindControls();
    updateUI();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PagePhysicalInput::getInputMenu() const { return getInputMenuStatic(m_header.m_pSource); }

std::shared_ptr<juce::PopupMenu> TrackComponent::PagePhysicalInput::getInputMenuStatic(AudioSource* source)
{
    auto menu = std::make_shared<juce::PopupMenu>();
    bool const hasInput = source != nullptr && source->getInputChannel(0) != -1;
    auto* device = track_pages::currentDevice();
    if (device == nullptr)
    {
        menu->addItem(EXPLANATION, "(No Audio Device)", false);
        menu->addItem(CLEAR, "Clear", hasInput);
        return menu;
    }
    auto const active = device->getActiveInputChannels();
    if (active.isZero())
    {
        menu->addItem(EXPLANATION, "(Not Active Input Channels)", false);
        menu->addItem(CLEAR, "Clear", hasInput);
        return menu;
    }
    juce::PopupMenu mono, stereo;
    for (int c = 0; c <= active.getHighestBit(); ++c)
    {
        if (!active[c])
            continue;
        auto const label = MixerComponent::AltController::Physical::label(*device, c);
        mono.addItem(c + 1, label);
        if (active[c + 1])
            stereo.addItem(STEREO + c, label + " | " + MixerComponent::AltController::Physical::label(*device, c + 1));
    }
    menu->addSubMenu("Mono", mono);
    menu->addSubMenu("Stereo", stereo);
    menu->addSeparator();
    menu->addItem(CLEAR, "Clear", hasInput);
    return menu;
}

void TrackComponent::PagePhysicalInput::onSelectInput(int id)
{
    auto* s = source();
    if (s == nullptr || id == 0 || id == EXPLANATION)
        return;
    if (id == CLEAR)
        s->setInputChannels(-1, -1);
    else if (id < STEREO)
        s->setInputChannels(id - 1, -1);
    else
        s->setInputChannels(id - STEREO, id - STEREO + 1);
}

void TrackComponent::PagePhysicalInput::updateUI()
{
    PageInput::updateUI();
    auto* s = source();
    int const left = s != nullptr ? s->getInputChannel(0) : -1;
    if (left == -1)
    {
        m_input.setText(NO_CHANNEL_TEXT, false);
        return;
    }
    auto* device = track_pages::currentDevice();
    if (device == nullptr)
    {
        m_input.setText("(No Audio Device)", false);
        return;
    }
    auto const active = device->getActiveInputChannels();
    int const right = s->getInputChannel(1);
    bool missing = !active[left];
    auto text = MixerComponent::AltController::Physical::label(*device, left);
    if (right != -1)
    {
        missing = missing || !active[right];
        text << " | " << MixerComponent::AltController::Physical::label(*device, right);
    }
    m_input.setText(text, missing);
}

void TrackComponent::PagePhysicalInput::sourcePropertyChanged(AudioSource* s, void* property)
{
    PageInput::sourcePropertyChanged(s, property);
    if (s != nullptr && s == m_gain.m_pSource && property == s->addressOf(AudioSource::Property::inputChannels))
        onMessageThread([](PageInput& page) { page.updateUI(); });
}

// ---- PageFxInsert ----------------------------------------------------------------------------

TrackComponent::PageFxInsert::PageFxInsert(TrackComponent& header) : Page(header) { build(); }

void TrackComponent::PageFxInsert::build()
{
    auto* parent = m_header.m_pParent;
    if (m_pInserts != nullptr)
        m_pInserts->removeMouseListener(&m_header);
    m_pInserts = std::make_unique<FxInsertComponent>(m_header.m_pSource, parent->getControlBackgroundColour());
    m_pInserts->onBeforeChange = [parent] { parent->snapshot(); };
    addAndMakeVisible(*m_pInserts);
    m_pInserts->addMouseListener(&m_header, true);
    resized();
}

void TrackComponent::PageFxInsert::resized()
{
    if (m_pInserts != nullptr)
        m_pInserts->setBounds(getLocalBounds());
}

// The list has no rebinding of its own: a list on the new source takes its place.
void TrackComponent::PageFxInsert::onSourceChanged() { build(); }

void TrackComponent::PageFxInsert::updateUI()
{
    m_pInserts->list().updateContent();
    m_pInserts->list().repaint();
}

void TrackComponent::PageFxInsert::sourcePropertyChanged(AudioSource* source, void* property)
{
    m_pInserts->sourcePropertyChanged(source, property);
}

// ---- PageFxSend ------------------------------------------------------------------------------

AudioSource::Returns* TrackComponent::PageFxSend::returnsOf(AudioSource* source)
{
    auto* parent = source != nullptr ? source->getAudioParent() : nullptr;
    return parent != nullptr ? parent->returns() : nullptr;
}

TrackComponent::PageFxSend::PageFxSend(TrackComponent& header)
    : Page(header), m_sends(header.m_pSource, returnsOf(header.m_pSource)), m_pReturns(returnsOf(header.m_pSource))
{
    listenParentSinks(true);
    m_watcher.m_onProperty = [this](AudioSource* source, void* property)
    {
        if (source != m_pReturns)
            m_sends.sourcePropertyChanged(source, property);
    };
    m_watcher.m_onDestructed = [this](AudioSource* source)
    {
        if (source == m_pReturns)
            m_pReturns = nullptr;
    };
    addAndMakeVisible(m_sends);
}

TrackComponent::PageFxSend::~PageFxSend() { listenParentSinks(false); }

void TrackComponent::PageFxSend::listenParentSinks(bool listen)
{
    if (m_pReturns == nullptr)
        return;
    auto apply = [this, listen](AudioSource* source)
    {
        if (listen)
            source->addListener(&m_watcher);
        else
            source->removeListener(&m_watcher);
    };
    apply(m_pReturns);
    for (auto* bus : m_pReturns->getChildren())
        apply(bus);
}

void TrackComponent::PageFxSend::resized() { m_sends.setBounds(getLocalBounds()); }

void TrackComponent::PageFxSend::onSourceChanged()
{
    listenParentSinks(false);
    m_pReturns = returnsOf(m_header.m_pSource);
    listenParentSinks(true);
    auto reset = [](PageFxSend& page) { page.m_sends.reset(page.m_header.m_pSource, page.m_pReturns); };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        reset(*this);
        return;
    }
    juce::WeakReference<PageFxSend> weak(this);
    juce::MessageManager::callAsync(
        [weak, reset]
        {
            if (auto* page = weak.get())
                reset(*page);
        });
}

void TrackComponent::PageFxSend::updateUI() { m_sends.updateUI(); }

void TrackComponent::PageFxSend::sourcePropertyChanged(AudioSource* source, void* property)
{
    m_sends.sourcePropertyChanged(source, property);
}

// ---- PageCTA ---------------------------------------------------------------------------------

TrackComponent::PageCTA::PageCTA(TrackComponent& header) : Page(header)
{
    auto* parent = m_header.m_pParent;
    m_rule.m_fontHeight = 13.0f;
    m_rule.m_backgroundColour = parent->getControlBackgroundColour();
    m_rule.m_menuProvider = [this] { return getCTAMenu(); };
    m_rule.m_onResult = [this](int id) { onSelectCTA(id); };
    addAndMakeVisible(m_rule);
    m_chordLabel.setText("Root Chord:", juce::dontSendNotification);
    m_chordLabel.setFont(juce::Font(13.0f));
    m_chordLabel.setJustificationType(juce::Justification::centredRight);
    m_chord.m_fontHeight = 15.0f;
    m_chord.m_backgroundColour = parent->getControlBackgroundColour();
    addAndMakeVisible(m_chord);
    m_chordLabel.attachToComponent(&m_chord, true);
    addAndMakeVisible(m_chordLabel);
    m_advanced.setFont(juce::Font(14.0f, juce::Font::underlined), false, juce::Justification::centred);
    m_advanced.onClick = [this] { openAdvanced(); };
    addAndMakeVisible(m_advanced);
    updateUI();
}

CTA* TrackComponent::PageCTA::currentRule(Track const& track)
{
    if (auto const it = track.m_ctas.find(nullptr); it != track.m_ctas.end() && it->second != nullptr)
        return it->second.get();
    return track.m_pCTA.get();
}

juce::String TrackComponent::PageCTA::ruleText(CTA const& rule) { return "CTA: " + CTAComponent::Instance::typeText(rule); }

void TrackComponent::PageCTA::updateUI()
{
    auto* track = m_header.m_pTrack;
    bool const loops = track != nullptr && track->hasAudioLoops();
    bool const shown = track != nullptr && track->m_ctas.empty() && !loops;
    m_rule.setVisible(shown);
    m_chordLabel.setVisible(shown);
    m_chord.setVisible(shown);
    m_advanced.setVisible(track != nullptr && !loops);
    repaint();
    if (!shown)
        return;
    auto const* rule = currentRule(*track);
    m_rule.setText(rule != nullptr ? ruleText(*rule) : juce::String("CTA: "), false);
    m_chord.update();
}

void TrackComponent::PageCTA::paint(juce::Graphics& g)
{
    g.fillAll(m_header.m_pParent->getParentBackgroundColour());
    auto* track = m_header.m_pTrack;
    if (track == nullptr)
        return;
    char const* text = track->hasAudioLoops() ? AUDIO_LOOPS_TEXT : !track->m_ctas.empty() ? MULTIPLE_TEXT : nullptr;
    if (text == nullptr)
        return;
    g.setColour(juce::Colours::white);
    g.setFont(13.0f);
    g.drawFittedText(text, getLocalBounds().reduced(7), juce::Justification::topLeft, 5, 1.0f);
}

void TrackComponent::PageCTA::resized()
{
    int const w = std::max(getWidth() - 10, 0);
    int const h = std::max(getHeight() - 10, 0);
    int const y1 = 5 + std::min(h, 27);
    int const r = h - std::min(h, 27);
    m_rule.setBounds(5, 5, w, 22);
    m_chord.setBounds(5 + std::min(w, 76), y1, w - std::min(w, 76), 22);
    // 70 wide: "Advanced" at 14 points does not fit into 60.
    m_advanced.setBounds(getWidth() - 75, y1 + std::min(r, 27), 70, 22);
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageCTA::getCTAMenu() const
{
    return CTAComponent::Instance::ruleMenu(m_header.m_pTrack != nullptr ? currentRule(*m_header.m_pTrack) : nullptr);
}

void TrackComponent::PageCTA::multiSet(std::function<void(Track*)> const& change)
{
    auto* parent = m_header.m_pParent;
    parent->snapshot();
    auto* header = findParentComponentOfClass<TrackComponent>();
    if (header == nullptr)
        header = &m_header;
    auto* selection = parent->selectedItemSet();
    if (selection != nullptr && selection->isSelected(header))
    {
        for (auto* selected : *selection)
        {
            if (selected->m_pTrack == nullptr)
                continue;
            change(selected->m_pTrack);
            for (auto* page : selected->pages())
                if (auto* cta = dynamic_cast<PageCTA*>(page))
                    cta->updateUI();
        }
        return;
    }
    if (m_header.m_pTrack != nullptr)
        change(m_header.m_pTrack);
    updateUI();
}

void TrackComponent::PageCTA::onSelectCTA(int id)
{
    if (id == 0)
        return;
    multiSet(
        [id](Track* track)
        {
            auto const* current = currentRule(*track);
            if (current == nullptr)
                return;
            if (auto made = CTAComponent::Instance::createFromId(id, *current))
                track->setCTA(made.release(), nullptr);
        });
}

void TrackComponent::PageCTA::onSelectChord(void*, Chord const* chord)
{
    auto* track = m_header.m_pTrack;
    auto const* rule = track != nullptr ? currentRule(*track) : nullptr;
    if (rule == nullptr || (chord == nullptr && rule->m_spRoot == nullptr))
        return;
    std::shared_ptr<Chord> const root = chord != nullptr ? std::make_shared<Chord>(*chord) : nullptr;
    multiSet(
        [&root](Track* target)
        {
            auto* r = currentRule(*target);
            if (r == nullptr)
                return;
            std::shared_ptr<Chord> old;
            {
                AudioSource::AudioBlock::Lock lock(true);
                old = std::exchange(r->m_spRoot, root);
            }
            // The old chord, when this held its last share, is freed here outside the lock.
        });
}

Chord const* TrackComponent::PageCTA::getSelectedChord(void*)
{
    auto* track = m_header.m_pTrack;
    auto const* rule = track != nullptr ? currentRule(*track) : nullptr;
    return rule != nullptr ? rule->m_spRoot.get() : nullptr;
}

juce::String TrackComponent::PageCTA::chordNullText(void*) const { return "Inherit Style"; }

float TrackComponent::PageCTA::getFontSize(void*) const { return 13.0f; }

void TrackComponent::PageCTA::openAdvanced()
{
    auto* track = m_header.m_pTrack;
    auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr;
    if (style == nullptr || std::find(style->m_tracks.begin(), style->m_tracks.end(), track) == style->m_tracks.end())
        return;
    juce::Component::SafePointer<PageCTA> safe(this);
    auto written = [safe]
    {
        if (auto* page = safe.getComponent())
            page->updateUI();
    };
    if (m_openAdvanced_S)
        m_openAdvanced_S(*track, *style, written);
    else
        CTAComponent::open(*track, *style, written);
}

void TrackComponent::PageCTA::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source == nullptr || source != m_header.m_pSource)
        return;
    if (property != source->getInstrument().get() && property != source->addressOf(AudioSource::Property::program))
        return;
    juce::Component::SafePointer<PageCTA> safe(this);
    auto refresh = [safe]
    {
        if (auto* page = safe.getComponent())
            page->updateUI();
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        refresh();
    else
        juce::MessageManager::callAsync(refresh);
}

// ---- Factory -------------------------------------------------------------------------------

// ---- PageMidiInput ---------------------------------------------------------------------

namespace midi_input_page
{
MidiInputDevices* devices() { return MidiInputDevices::m_pInstance.load(); }

juce::String channelText(int32_t channel) { return channel == 0 ? juce::String("All") : juce::String(channel); }

char velocityLetter(int32_t velocity)
{
    if (velocity < 0)
        return 'D';
    return velocity < VelocityMenuComponent::BOOST_FROM ? 'F' : 'B';
}
} // namespace midi_input_page

TrackComponent::PageMidiInput::PageMidiInput(TrackComponent& header) : Page(header)
{
    auto const background = header.m_pParent->getControlBackgroundColour();
    for (auto* box : { &m_device, &m_range, &m_channel, &m_velocity })
    {
        box->m_fontHeight = 13.0f;
        box->m_backgroundColour = background;
        addAndMakeVisible(*box);
    }
    m_device.m_menuProvider = [this] { return getDeviceMenu(); };
    m_device.m_onResult = [this](int id) { onSelectDevice(id); };
    m_range.m_menuProvider = [this] { return getRangeMenu(); };
    m_range.m_onResult = [this](int id) { onSelectRange(id); };
    m_range.m_onClick = [this] { onRangeClick(); };
    m_channel.m_menuProvider = [this] { return getMidiInMenu(); };
    m_channel.m_onResult = [this](int id) { onSelectMidiIn(id); };
    m_velocity.m_menuProvider = [this] { return getVelocityMenu(); };
    m_velocity.m_onResult = [this](int id) { onVelocity(id); };
    m_octave.m_value = 0.0f;
    m_octave.m_step = 1.0f;
    m_octave.m_fontHeight = 13.0f;
    m_octave.m_background = background;
    m_octave.m_formatter = &PageMidiInput::octaveText;
    m_octave.m_listeners.push_back(this);
    addAndMakeVisible(m_octave);
    updateUI();
}

TrackComponent::PageMidiInput::~PageMidiInput() = default;

juce::String TrackComponent::PageMidiInput::octaveText(float value)
{
    int const octaves = (int) value;
    return "Octave (" + juce::String(octaves > 0 ? "+" : "") + juce::String(octaves) + ")";
}

juce::String TrackComponent::PageMidiInput::mainDeviceToString()
{
    auto* all = midi_input_page::devices();
    auto* main = all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    if (main != nullptr)
        if (auto input = all->findInput(main->getIdentifier()))
            return "Main Device (" + input->getName() + ")";
    return "Main Device (None Enabled)";
}

juce::String TrackComponent::PageMidiInput::rangeCaption(juce::Range<int> const& range)
{
    if (range == Track::MIDI_RANGE_MELODY)
        return "Melody Range";
    if (range == Track::MIDI_RANGE_CHORDS)
        return "Chords Range";
    if (range == Track::MIDI_RANGE_FULL)
        return "Full Range";
    return "Custom Range";
}

std::vector<std::shared_ptr<MidiInputPort>> TrackComponent::PageMidiInput::menuDevices()
{
    std::vector<std::shared_ptr<MidiInputPort>> listed;
    auto* all = midi_input_page::devices();
    if (all == nullptr)
        return listed;
    auto* chords = all->roleInput(MidiInputDevices::ROLE_CHORDS);
    for (auto& input : all->inputs())
        if (input != nullptr && input.get() != chords)
            listed.push_back(input);
    return listed;
}

void TrackComponent::PageMidiInput::resized()
{
    int const w = std::max(getWidth() - 10, 0);
    int const h = std::max(getHeight() - 10, 0);
    int const a = (int) (w * 0.42);
    int const y2 = 5 + std::min(h, 27);
    int const y3 = y2 + std::min(h - std::min(h, 27), 27);
    m_device.setBounds(5, 5, w, 22);
    m_channel.setBounds(5, y2, std::max(a, 0), 22);
    m_range.setBounds(a + 10, y2, std::max(w - a, 5) - 5, 22);
    m_velocity.setBounds(5, y3, std::max(a, 0), 22);
    int const octaveX = std::min(w, a + 5);
    m_octave.setBounds(octaveX + 5, y3, w - octaveX, 22);
}

void TrackComponent::PageMidiInput::updateUI()
{
    auto* t = track();
    if (t == nullptr)
        return;
    auto const inputs = t->m_midiInputs.load();
    auto* all = midi_input_page::devices();
    if (all == nullptr || all->inputs().empty())
    {
        m_device.setText(NO_DEVICES_TEXT, true);
        m_device.setEnabled(false);
    }
    else if (!inputs->empty())
    {
        auto const& first = inputs->front();
        m_device.setEnabled(true);
        if ((first.flags & Track::MidiInput::FLAG_MAIN) != 0)
            m_device.setText(mainDeviceToString(), false);
        else if (first.device == nullptr)
            m_device.setText(first.name + " (Not Enabled)", true);
        else
        {
            auto bound = all->findInput(first.id);
            juce::String name = bound != nullptr && bound.get() == first.device ? bound->getName() : first.name;
            if (first.device == all->roleInput(MidiInputDevices::ROLE_CHORDS))
                name << "(Used for Chords)";
            m_device.setText(name, false);
        }
    }
    m_range.setText(rangeCaption(t->m_midiRange.load()), false);
    m_channel.setText(inputs->empty() ? juce::String() : "Midi In: " + midi_input_page::channelText(inputs->front().channel), false);
    m_velocity.setText(juce::String("Velocity ") + midi_input_page::velocityLetter(t->m_midiVelocity.load()), false);
    updateOctave();
}

void TrackComponent::PageMidiInput::updateOctave()
{
    auto* t = track();
    if (t == nullptr)
        return;
    float const value = (float) t->m_midiOutputTransposition.load() / 12.0f;
    if (value != m_octave.m_value)
    {
        m_octave.m_value = value;
        m_octave.repaint();
    }
}

void TrackComponent::PageMidiInput::sourcePropertyChanged(AudioSource* source, void* property)
{
    auto* t = track();
    if (t == nullptr || source != t || property != &t->m_midiOutputTransposition)
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        updateOctave();
        return;
    }
    juce::WeakReference<PageMidiInput> self(this);
    juce::MessageManager::callAsync([self] {
        if (auto* page = self.get())
            page->updateOctave();
    });
}

void TrackComponent::PageMidiInput::dualArrowBoxValueChanged(kormi::ui::DualArrowBox* box, float const& value)
{
    auto* t = track();
    if (box != &m_octave || t == nullptr)
        return;
    t->setMidiOutputTransposition((int) (value * 12.0f));
    updateOctave();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getDeviceMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const inputs = t->m_midiInputs.load();
    Track::MidiInput const* first = inputs->empty() ? nullptr : &inputs->front();
    menu->addItem(MAIN_DEVICE, mainDeviceToString(), true, first != nullptr && (first->flags & Track::MidiInput::FLAG_MAIN) != 0);
    int id = 1;
    for (auto const& input : menuDevices())
        menu->addItem(id++, input->getName(), true,
            first != nullptr && (first->flags & Track::MidiInput::FLAG_MAIN) == 0 && first->device == input.get());
    menu->addSeparator();
    menu->addItem(ADVANCED, "Advanced...");
    return menu;
}

MidiInputPort* TrackComponent::PageMidiInput::currentDevice(Track::MidiInput const& first) const
{
    if ((first.flags & Track::MidiInput::FLAG_MAIN) != 0)
    {
        auto* all = midi_input_page::devices();
        return all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    }
    return first.device;
}

void TrackComponent::PageMidiInput::sweepNotesOff(MidiInputPort* current, MidiInputPort* chosen)
{
    // No current device: no controller plays the track's notes from it.
    if (current == chosen || current == nullptr)
        return;
    auto* controllers = Highlander<MidiControllers>::instance();
    auto const list = controllers != nullptr ? controllers->controllers() : nullptr;
    if (list == nullptr)
        return;
    for (auto const& controller : *list)
        if (controller != nullptr && controller->getMidiInput() == current)
        {
            controller->allNotesOff();
            return;
        }
}

void TrackComponent::PageMidiInput::save()
{
    if (m_save_S)
    {
        m_save_S();
        return;
    }
    if (auto* json = Highlander<Settings::Json>::instance())
        json->save();
}

void TrackComponent::PageMidiInput::onSelectDevice(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr)
        return;
    if (id == ADVANCED)
    {
        auto* dialog = new DevicesAdvanced(t);
        juce::WeakReference<PageMidiInput> self(this);
        auto closed = [self](int result) {
            if (auto* page = self.get(); page != nullptr && result == 1)
            {
                page->updateUI();
                page->save();
            }
        };
        if (m_showDevices_S)
            m_showDevices_S(dialog, closed);
        else
            kormi::ui::ModalWindow::show(dialog, closed, true);
        return;
    }
    if (t->m_midiInputs.empty())
        return;
    auto const first = t->m_midiInputs.front();
    if (id == MAIN_DEVICE)
    {
        auto* all = midi_input_page::devices();
        sweepNotesOff(currentDevice(first), all != nullptr ? all->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr);
        t->m_midiInputs.edit([](Track::MidiInputList::List& list) {
            auto& e = list.front();
            e.device = nullptr;
            e.flags |= Track::MidiInput::FLAG_MAIN;
            e.id = Track::MidiInput::ID_MAIN;
            e.name = {};
        });
        m_device.setText(mainDeviceToString(), false);
        save();
        return;
    }
    auto const listed = menuDevices();
    if (id >= 1 && (size_t) id <= listed.size())
    {
        auto const& chosen = listed[(size_t) id - 1];
        sweepNotesOff(currentDevice(first), chosen.get());
        t->m_midiInputs.edit([&chosen](Track::MidiInputList::List& list) {
            auto& e = list.front();
            e.device = chosen.get();
            e.flags &= ~Track::MidiInput::FLAG_MAIN;
            e.id = chosen->getIdentifier();
            e.name = chosen->getName();
        });
        m_device.setText(chosen->getName(), false);
    }
    save();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getRangeMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    auto const range = t != nullptr ? t->m_midiRange.load() : Track::MIDI_RANGE_FULL;
    auto const caption = rangeCaption(range);
    char const* const texts[] = { "Full Range", "Chords Range", "Melody Range", "Custom Range" };
    for (int i = 0; i < 4; ++i)
        menu->addItem(i + 1, texts[i], true, caption == texts[i]);
    return menu;
}

void TrackComponent::PageMidiInput::onSelectRange(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr)
        return;
    switch (id)
    {
        case 1: t->m_midiRange = Track::MIDI_RANGE_FULL; break;
        case 2: t->m_midiRange = Track::MIDI_RANGE_CHORDS; break;
        case 3: t->m_midiRange = Track::MIDI_RANGE_MELODY; break;
        case 4: openCustomRange(); return;
        default: break;
    }
    m_range.setText(rangeCaption(t->m_midiRange.load()), false);
}

void TrackComponent::PageMidiInput::onRangeClick()
{
    auto* t = track();
    if (t == nullptr)
        return;
    auto const range = t->m_midiRange.load();
    if (range == Track::MIDI_RANGE_FULL || range == Track::MIDI_RANGE_CHORDS || range == Track::MIDI_RANGE_MELODY)
        m_range.defaultClick();
    else
        openCustomRange();
}

void TrackComponent::PageMidiInput::openCustomRange()
{
    auto* t = track();
    if (t == nullptr)
        return;
    juce::WeakReference<PageMidiInput> self(this);
    // The track is found again through the page: the header drops its track before it goes.
    auto closed = [self](std::optional<juce::Range<int>> chosen) {
        auto* page = self.get();
        if (page == nullptr || page->track() == nullptr)
            return;
        if (chosen)
            page->track()->m_midiRange = *chosen;
        page->m_range.setText(rangeCaption(page->track()->m_midiRange.load()), false);
    };
    m_range.setText("Custom Range", false);
    if (m_openRange_S)
    {
        m_openRange_S(*t, t->m_midiRange.load(), closed);
        return;
    }
    auto* window = new MidiRangeComponent(t, t->m_midiRange.load());
    juce::Component::SafePointer<MidiRangeComponent> safe(window);
    kormi::ui::ModalWindow::show(window, [safe, closed](int result) {
        std::optional<juce::Range<int>> chosen;
        if (result == 1 && safe != nullptr && !safe->m_ranges.empty())
            chosen = safe->m_ranges.front();
        closed(chosen);
    }, false);
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getMidiInMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const inputs = t->m_midiInputs.load();
    int const channel = inputs->empty() ? -1 : inputs->front().channel;
    menu->addItem(-1, "All", true, channel == 0);
    for (int c = 1; c <= 16; ++c)
        menu->addItem(c, juce::String(c), true, channel == c);
    return menu;
}

void TrackComponent::PageMidiInput::onSelectMidiIn(int id)
{
    auto* t = track();
    if (id == 0 || t == nullptr || t->m_midiInputs.empty())
        return;
    int const channel = id == -1 ? 0 : id;
    if (channel != t->m_midiInputs.front().channel)
    {
        if (auto const& instrument = t->soundingTrack()->getInstrument())
            instrument->releaseEvents(0);
        t->m_midiInputs.edit([channel](Track::MidiInputList::List& list) { list.front().channel = channel; });
    }
    save();
    updateUI();
}

std::shared_ptr<juce::PopupMenu> TrackComponent::PageMidiInput::getVelocityMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto* t = track();
    if (t == nullptr)
        return menu;
    auto const velocity = t->m_midiVelocity.load();
    menu->addItem(-1, "Dynamic", true, velocity < 0);
    juce::PopupMenu fixed;
    fixed.addCustomItem(1, std::make_unique<VelocityMenuComponent>(t, VelocityMenuComponent::FIXED));
    menu->addSubMenu("Fixed", fixed, true, nullptr, velocity >= 0 && velocity < VelocityMenuComponent::BOOST_FROM);
    juce::PopupMenu boost;
    boost.addCustomItem(2, std::make_unique<VelocityMenuComponent>(t, VelocityMenuComponent::BOOST));
    menu->addSubMenu("Boost", boost, true, nullptr, velocity >= VelocityMenuComponent::BOOST_FROM);
    return menu;
}

void TrackComponent::PageMidiInput::onVelocity(int id)
{
    if (auto* t = track(); t != nullptr && id < 0)
        t->m_midiVelocity = -1;
    updateUI();
}

// ---- PageMidiInput::DevicesAdvanced ----------------------------------------------------

namespace midi_devices_dialog
{
using Device = TrackComponent::PageMidiInput::DevicesAdvanced::Device;

Device rowOf(Track::MidiInput const& input, bool available)
{
    Device row { input.name, input.id, input.flags, input.channel, available };
    if ((input.flags & Track::MidiInput::FLAG_MAIN) != 0)
        row.name = TrackComponent::PageMidiInput::mainDeviceToString();
    return row;
}

constexpr int NOTES_COLUMN = 3;
constexpr int CC_COLUMN = 4;
} // namespace midi_devices_dialog

TrackComponent::PageMidiInput::DevicesAdvanced::DevicesAdvanced(Track* track) : m_pTrack(track)
{
    using namespace midi_devices_dialog;
    setName("Input Midi Devices (" + (track != nullptr ? track->getName() : juce::String()) + ")");
    auto const inputs = track != nullptr ? track->m_midiInputs.load() : std::make_shared<Track::MidiInputList::List const>();
    auto* all = midi_input_page::devices();
    auto const open = all != nullptr ? all->inputs() : std::vector<std::shared_ptr<MidiInputPort>>();

    auto findById = [&inputs](juce::String const& id) -> Track::MidiInput const* {
        for (auto const& e : *inputs)
            if (e.id == id)
                return &e;
        return nullptr;
    };
    if (auto const* main = findById(Track::MidiInput::ID_MAIN))
        m_rows.push_back(rowOf(*main, true));
    else
        m_rows.push_back({ mainDeviceToString(), Track::MidiInput::ID_MAIN, Track::MidiInput::FLAG_MAIN, 0,
                           all != nullptr && all->roleInput(MidiInputDevices::ROLE_MAIN) != nullptr });
    for (auto const& device : open)
    {
        if (device == nullptr)
            continue;
        if (auto const* stored = findById(device->getIdentifier()))
            m_rows.push_back(rowOf(*stored, true));
        else
            m_rows.push_back({ device->getName(), device->getIdentifier(), 0, 0, true });
    }
    for (auto const& e : *inputs)
    {
        bool shown = (e.flags & Track::MidiInput::FLAG_MAIN) != 0;
        for (auto const& device : open)
            shown = shown || (device != nullptr && device->getIdentifier() == e.id);
        if (!shown)
            m_rows.push_back(rowOf(e, false));
    }

    auto& header = m_table.getHeader();
    int const properties = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn("Device", 1, 170, 30, -1, properties);
    header.addColumn("Channel", 2, 100, 30, -1, properties);
    header.addColumn("Notes", NOTES_COLUMN, 70, 30, -1, properties);
    header.addColumn("CC", CC_COLUMN, 70, 30, -1, properties);
    m_table.setModel(this);
    m_table.updateContent();
    addAndMakeVisible(m_table);
    setSize(640, 480);
    finaliseWindow();
}

TrackComponent::PageMidiInput::DevicesAdvanced::~DevicesAdvanced() { m_table.setModel(nullptr); }

void TrackComponent::PageMidiInput::DevicesAdvanced::resized()
{
    ModalWindow::resized();
    int const h = std::max(getHeight() - 14, 0);
    m_table.setBounds(7, 7, std::max(getWidth() - 14, 0), h - std::min(h, 40));
}

int TrackComponent::PageMidiInput::DevicesAdvanced::getNumRows() { return (int) m_rows.size(); }

void TrackComponent::PageMidiInput::DevicesAdvanced::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    if (row < 0 || row >= getNumRows() || (row % 2) == 0)
        return;
    auto const& lf = getLookAndFeel();
    g.fillAll(lf.findColour(juce::ListBox::backgroundColourId).interpolatedWith(lf.findColour(juce::ListBox::textColourId), 0.03f));
}

void TrackComponent::PageMidiInput::DevicesAdvanced::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows() || column != 1)
        return;
    auto const& device = m_rows[(size_t) row];
    g.setColour(device.available ? getLookAndFeel().findColour(juce::ListBox::textColourId) : juce::Colours::indianred);
    g.setFont(14.0f);
    g.drawText(device.name, 4, 0, std::max(width - 8, 0), height, juce::Justification::centredLeft, true);
}

juce::Component* TrackComponent::PageMidiInput::DevicesAdvanced::refreshComponentForCell(int row, int column, bool, juce::Component* existing)
{
    using namespace midi_devices_dialog;
    if (row < 0 || row >= getNumRows() || column < 2 || column > CC_COLUMN)
    {
        delete existing;
        return nullptr;
    }
    if (column == NOTES_COLUMN || column == CC_COLUMN)
    {
        auto* cell = kormi::ui::CellToggleComponent::reuseOrCreate(existing);
        uint32_t const bit = column == NOTES_COLUMN ? Track::MidiInput::FLAG_NOTES : Track::MidiInput::FLAG_OTHERS;
        cell->m_toggle.onClick = [this, row, bit, cell] {
            auto& flags = m_rows[(size_t) row].flags;
            flags = cell->m_toggle.getToggleState() ? (flags | bit) : (flags & ~bit);
        };
        cell->m_toggle.setToggleState((m_rows[(size_t) row].flags & bit) != 0, juce::dontSendNotification);
        return cell;
    }
    auto* cell = dynamic_cast<kormi::ui::CellComboComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellComboComponent();
        cell->m_combo.addItem("All", 1);
        for (int c = 1; c <= 16; ++c)
            cell->m_combo.addItem(juce::String(c), c + 1);
    }
    // Cleared first, so a notification for the previous row cannot land on this one.
    cell->m_combo.onChange = nullptr;
    cell->m_combo.setSelectedId(m_rows[(size_t) row].channel + 1, juce::dontSendNotification);
    cell->m_combo.onChange = [this, row, cell] { m_rows[(size_t) row].channel = cell->m_combo.getSelectedId() - 1; };
    return cell;
}

Track::MidiInputList::List TrackComponent::PageMidiInput::DevicesAdvanced::buildInputs() const
{
    Track::MidiInputList::List list;
    auto* all = midi_input_page::devices();
    bool haveNotes = false;
    for (auto const& row : m_rows)
    {
        if ((row.flags & (Track::MidiInput::FLAG_NOTES | Track::MidiInput::FLAG_OTHERS)) == 0)
            continue;
        Track::MidiInput input;
        input.id = row.id;
        input.name = row.name;
        input.flags = row.flags;
        input.channel = row.channel;
        if ((row.flags & Track::MidiInput::FLAG_MAIN) == 0 && all != nullptr)
            input.device = all->findInput(row.id).get();
        if (!haveNotes && (row.flags & Track::MidiInput::FLAG_NOTES) != 0)
        {
            list.insert(list.begin(), input);
            haveNotes = true;
        }
        else
            list.push_back(input);
    }
    return list;
}

bool TrackComponent::PageMidiInput::DevicesAdvanced::onOK()
{
    auto list = buildInputs();
    if (list.empty())
    {
        if (m_tell_S)
            m_tell_S(INVALID_TITLE, INVALID_TEXT);
        else
        {
            kormi::ui::MsgBox::Options options;
            options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
            kormi::ui::MsgBox::show(INVALID_TITLE, INVALID_TEXT, options, nullptr);
        }
        return false;
    }
    if (m_pTrack != nullptr)
        m_pTrack->m_midiInputs = std::move(list);
    return true;
}

std::unique_ptr<TrackComponent::Page> TrackPages::make(TrackComponent& header, int bit)
{
    switch (bit)
    {
        case TrackComponent::PAGE_INSTRUMENT_INPUT: return std::make_unique<TrackComponent::PageInstrumentInput>(header);
        case TrackComponent::PAGE_PHYSICAL_INPUT: return std::make_unique<TrackComponent::PagePhysicalInput>(header);
        case TrackComponent::PAGE_MIDI_INPUT: return std::make_unique<TrackComponent::PageMidiInput>(header);
        case TrackComponent::PAGE_CTA: return std::make_unique<TrackComponent::PageCTA>(header);
        case TrackComponent::PAGE_FX_INSERT: return std::make_unique<TrackComponent::PageFxInsert>(header);
        case TrackComponent::PAGE_FX_SEND: return std::make_unique<TrackComponent::PageFxSend>(header);
        default: return std::make_unique<track_pages::BlankPage>(header);
    }
}

void TrackPages::install()
{
    TrackComponent::m_makePage_S = &TrackPages::make;
    // The mixer strips offer the same input menu.
    MixerComponent::AltController::Physical::m_inputMenu_S = &TrackComponent::PagePhysicalInput::getInputMenuStatic;
}
} // namespace vantelo::ui
