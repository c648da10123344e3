/*
 * Shows the JUCE device manager's state in combo boxes and writes the choices back. updateUI()
 * fills the boxes without notifying, so a refresh does not come back as a user's choice. Picking a
 * type or a device acts on the manager at once through comboBoxChanged(), whereas rate, buffer
 * size, channels, threads, layers and limiter wait for apply(). validate() has to run before
 * apply(), which does not check the channels itself. Item ids carry the data: a rate in Hz, a size
 * in samples, or an index plus one.
 */
#include "vantelo/ui/settings/SettingsSoundDevices.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
using AudioPage = SettingsComponent::SoundDevices::Audio;

// Left edges of the two box columns. resized() takes 120 and 280 off w for their widths, so with w
// = 500 they span 127 to 507 and 287 to 507 and line up on the right.
constexpr int kTypeX = 127;
constexpr int kLowerX = 287;

// Initialises the engine on demand, so that initialise() has run before the page asks the manager
// for its types and current device.
juce::AudioDeviceManager& engineManager()
{
    auto* engine = Highlander<AudioEngine>::instance();
    jassert(engine != nullptr);
    if (!engine->isInitialised())
        engine->initialise();
    return engine->deviceManager();
}

// The engine reports its maximum through the first argument; the 1 it starts from remains the
// answer when there is no engine.
int engineMaxThreads()
{
    int maximum = 1;
    if (auto* engine = Highlander<AudioEngine>::instance())
        engine->getNumAudioThreads(maximum, false);
    return std::max(1, maximum);
}

// apply() stores the text "null" when "None" is chosen. Reading it back is how that choice
// survives, as "None" is not a type the manager knows.
bool engineHasNoDevice()
{
    return Settings::getString(AudioPage::OPTION_STATE) == "null";
}
} // namespace

AudioPage::Audio(juce::AudioDeviceManager& manager, int maxThreads, bool noDevice)
    : m_manager(manager), m_maxThreads(std::max(1, maxThreads)), m_noDevice(noDevice)
{
    // The manager keeps a plain pointer to the page, so the destructor has to take it out again,
    // and the manager must outlive the page.
    m_manager.addChangeListener(this);
    struct Pair
    {
        juce::Label& label;
        juce::ComboBox& box;
        char const* text;
        bool listened;
    };
    for (auto const& p :
         { Pair { m_typeLabel, m_type, "Audio Device Type:", true }, Pair { m_inLabel, m_in, "Audio Device In:", true },
           Pair { m_outLabel, m_out, "Audio Device Out:", true }, Pair { m_rateLabel, m_rate, "Sample Rate:", true },
           Pair { m_bufferLabel, m_buffer, "Buffer Size:", true },
           Pair { m_inChannelsLabel, m_inChannels, "Input Channels:", false },
           Pair { m_leftLabel, m_left, "Output L Channel:", false },
           Pair { m_rightLabel, m_right, "Output R Channel:", false },
           Pair { m_threadsLabel, m_threads, "Processing threads:", true },
           Pair { m_layersLabel, m_layers, "Processing layers:", true } })
    {
        addAndMakeVisible(p.box);
        p.label.setText(p.text, juce::dontSendNotification);
        p.label.setJustificationType(juce::Justification::centredRight);
        // JUCE puts an attached label into the box's parent, left of the box, and shows or hides
        // it along with the box. That is why updateUI() toggles the boxes and leaves the labels
        // alone.
        p.label.attachToComponent(&p.box, true);
        // The channel boxes are read when the page is validated or applied, so they need no
        // listener.
        if (p.listened)
            p.box.addListener(this);
    }
    addAndMakeVisible(m_protection);
    addChildComponent(m_controlPanel);
    m_controlPanel.addListener(this);
    m_noDeviceNotice.setText(NO_DEVICE_TEXT, juce::dontSendNotification);
    m_noDeviceNotice.setColour(juce::Label::textColourId, juce::Colours::orange);
    addChildComponent(m_noDeviceNotice);
    // A limiter option that has not been stored yet counts as switched off.
    auto limiter = Settings::getXml(OPTION_LIMITER);
    m_protection.setToggleState(limiter != nullptr && limiter->getBoolAttribute("enabled", false),
                                juce::dontSendNotification);
    updateUI(true);
}

AudioPage::Audio() : Audio(engineManager(), engineMaxThreads(), engineHasNoDevice()) {}

AudioPage::~Audio()
{
    m_manager.removeChangeListener(this);
}

// The time is samples * 1000 / rate with one decimal: 512 samples at 48000 Hz read "512 samples
// (10.7 ms)". A rate of 0 gives 0.0 ms instead of a division by zero.
juce::String AudioPage::bufferCaption(int samples, double rate)
{
    return juce::String(samples) + " samples (" + juce::String(rate > 0 ? samples * 1000.0 / rate : 0.0, 1) + " ms)";
}

// Matches by name, since the manager reports its current type as a string. An unmatched name falls
// back to the first type; an empty list gives null, which updateUI() checks for.
juce::AudioIODeviceType* AudioPage::currentType() const
{
    auto const& types = m_manager.getAvailableDeviceTypes();
    for (auto* type : types)
        if (type->getTypeName() == m_manager.getCurrentAudioDeviceType())
            return type;
    return types.isEmpty() ? nullptr : types.getFirst();
}

// The type, thread and layer lists are filled once, while they are empty. Rates, sizes and
// channels depend on the open device and are rebuilt when the pass gets that far. A full pass also
// redoes the visibility and the device names; with "None" chosen it ends early and leaves the
// later lists as they were.
void AudioPage::updateUI(bool full)
{
    auto const& types = m_manager.getAvailableDeviceTypes();
    if (m_type.getNumItems() == 0)
    {
        // Ids count from 1 in the manager's order, and comboBoxChanged() uses id - 1 as the index,
        // so both must keep the same order. NONE_ID has to lie outside these ids.
        int id = 1;
        for (auto* type : types)
        {
            // JUCE requires a scan before a type is asked for its device names, which happens in
            // fill below.
            type->scanForDevices();
            m_type.addItem(type->getTypeName(), id++);
        }
        m_type.addItem("None", NONE_ID);
        // For a real type, setText() selects the item with that text, so getSelectedId() works
        // afterwards in both cases.
        if (m_noDevice)
            m_type.setSelectedId(NONE_ID, juce::dontSendNotification);
        else
            m_type.setText(m_manager.getCurrentAudioDeviceType(), juce::dontSendNotification);
    }
    // "None" closes the device once the page is applied: said already while it is chosen.
    m_noDeviceNotice.setVisible(m_manager.getCurrentAudioDevice() == nullptr || m_type.getSelectedId() == NONE_ID);
    if (m_threads.getNumItems() == 0)
    {
        // The id is the thread count itself, so apply() can store the selected id unchanged.
        for (int i = 1; i <= m_maxThreads; ++i)
            m_threads.addItem(juce::String(i), i);
        m_threads.setSelectedId(AudioEngine::computeNumAudioThreads(m_maxThreads, Settings::getInt(OPTION_THREADS)),
                                juce::dontSendNotification);
    }
    if (m_layers.getNumItems() == 0)
    {
        // The ids are the very values kept in the option; renumbering them would change what
        // stored settings select.
        m_layers.addItem("Tracks", 2);
        m_layers.addItem("Pool:Tracks", 3);
        m_layers.addItem("Tracks:Returns", 6);
        m_layers.addItem("Pool::Tracks:Returns", 7);
        m_layers.setSelectedId(Settings::getInt(OPTION_LAYERS), juce::dontSendNotification);
    }
    auto* type = currentType();
    if (full)
    {
        bool const separate = type != nullptr && type->hasSeparateInputsAndOutputs();
        // The input box takes a row of its own and moves the rows below it by 40 pixels, so a
        // change needs a new layout.
        if (separate != m_separateInOut)
        {
            m_separateInOut = separate;
            resized();
        }
        bool const none = m_type.getSelectedId() == NONE_ID;
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &m_in, &m_out, &m_rate, &m_buffer, &m_inChannels, &m_left,
                                                       &m_right, &m_controlPanel, &m_threads, &m_protection })
            c->setVisible(!none);
        if (none)
            return;
        // The loop above has just shown the input box as well, so it is hidden again here for
        // types with a single device list.
        m_in.setVisible(m_separateInOut);
        m_outLabel.setText(m_separateInOut ? "Audio Device Out:" : "Audio Device:", juce::dontSendNotification);
        auto* device = m_manager.getCurrentAudioDevice();
        auto const setup = m_manager.getAudioDeviceSetup();
        auto fill = [&](juce::ComboBox& box, bool input, juce::String const& current) {
            box.clear(juce::dontSendNotification);
            if (type == nullptr)
                return;
            auto const names = type->getDeviceNames(input);
            for (int i = 0; i < names.size(); ++i)
                box.addItem(names[i], i + 1);
            // Without an open device nothing is selected, even if the setup still holds a name.
            if (device != nullptr && names.contains(current))
                box.setSelectedId(names.indexOf(current) + 1, juce::dontSendNotification);
        };
        if (m_separateInOut)
            fill(m_in, true, setup.inputDeviceName);
        fill(m_out, false, setup.outputDeviceName);
    }
    m_rate.clear(juce::dontSendNotification);
    m_buffer.clear(juce::dontSendNotification);
    // Hidden up front, so the button stays away when the return for a missing device is taken.
    m_controlPanel.setVisible(false);
    auto* device = m_manager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    double const rate = device->getCurrentSampleRate();
    // The id is the rate in whole Hz, such as 44100, which apply() reads straight back as the
    // sample rate.
    for (double r : device->getAvailableSampleRates())
        m_rate.addItem(juce::String((int) r) + " Hz", (int) r);
    m_rate.setSelectedId((int) rate, juce::dontSendNotification);
    for (int s : device->getAvailableBufferSizes())
        m_buffer.addItem(bufferCaption(s, rate), s);
    m_buffer.setSelectedId(device->getCurrentBufferSizeSamples(), juce::dontSendNotification);

    m_inChannels.clear(juce::dontSendNotification);
    // A ComboBox reserves id 0 for "nothing selected", so zero channels get id -1, which apply()
    // turns back into 0.
    m_inChannels.addItem("0", -1);
    for (int k = 1; k <= device->getInputChannelNames().size(); ++k)
        m_inChannels.addItem(juce::String(k), k);
    int const active = device->getActiveInputChannels().countNumberOfSetBits();
    m_inChannels.setSelectedId(active > 0 ? active : -1, juce::dontSendNotification);

    auto const outputs = device->getOutputChannelNames();
    for (auto* box : { &m_left, &m_right })
    {
        box->clear(juce::dontSendNotification);
        for (int i = 0; i < outputs.size(); ++i)
            box->addItem(outputs[i], i + 1);
    }
    auto const activeOut = device->getActiveOutputChannels();
    // The first two active outputs become left and right: with bits 2 and 3 set, the selected ids
    // are 3 and 4. If there is no second one, the right box falls back to item 1.
    int const first = activeOut.findNextSetBit(0);
    if (first >= 0)
        m_left.setSelectedId(first + 1, juce::dontSendNotification);
    int const next = first >= 0 ? activeOut.findNextSetBit(first + 1) : -1;
    m_right.setSelectedId(next >= 0 ? next + 1 : 1, juce::dontSendNotification);
    m_controlPanel.setVisible(m_type.getSelectedId() != NONE_ID && device->hasControlPanel());
}

// A type without separate lists uses one device for both directions, so its name goes into both
// fields. The hidden input box is not refilled then and must not be read.
void AudioPage::applyDevices(juce::AudioDeviceManager::AudioDeviceSetup& setup) const
{
    setup.inputDeviceName = m_separateInOut ? m_in.getText() : m_out.getText();
    setup.outputDeviceName = m_out.getText();
}

void AudioPage::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &m_type)
    {
        int const id = m_type.getSelectedId();
        if (id > 0 && id <= m_manager.getAvailableDeviceTypes().size())
            m_manager.setCurrentAudioDeviceType(m_manager.getAvailableDeviceTypes()[id - 1]->getTypeName(), true);
        updateUI(true);
    }
    else if (box == &m_in || box == &m_out)
    {
        // Starting from the current setup keeps the fields that are not set here, such as rate and
        // buffer size.
        auto setup = m_manager.getAudioDeviceSetup();
        applyDevices(setup);
        // The channel bits in the setup were chosen for the previous device, so JUCE is told to
        // use its defaults for the new one.
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        auto const error = m_manager.setAudioDeviceSetup(setup, true);
        if (error.isNotEmpty())
            showMessage(*this, "Failed to open the audio device", error);
    }
}

void AudioPage::buttonClicked(juce::Button* button)
{
    if (button == &m_controlPanel)
        if (auto* device = m_manager.getCurrentAudioDevice())
            device->showControlPanel();
}

bool AudioPage::validate() const
{
    // Without a device there are no channels to choose (both lists empty): nothing to refuse.
    if (m_type.getSelectedId() > 0 && m_left.getSelectedId() > 0 && m_left.getSelectedId() == m_right.getSelectedId())
    {
        showMessage(*this, "Audio Device", "You may not have the same L/R output channels");
        return false;
    }
    return true;
}

// Threads, layers and limiter are stored first, so they are kept even when "None" ends the method
// early.
void AudioPage::apply(bool)
{
    auto* settings = Highlander<Settings::Manager>::instance();
    if (settings == nullptr)
        return;
    settings->setValue(OPTION_THREADS, m_threads.getSelectedId());
    settings->setValue(OPTION_LAYERS, m_layers.getSelectedId());
    // The stored element is changed rather than replaced, so its other attributes survive; a new
    // one is made when none is stored.
    std::unique_ptr<juce::XmlElement> limiter = Settings::getXml(OPTION_LIMITER);
    if (limiter == nullptr)
        limiter = std::make_unique<juce::XmlElement>("lib::audio_engine_limiter");
    limiter->setAttribute("enabled", m_protection.getToggleState() ? 1 : 0);
    settings->setValue(OPTION_LIMITER, limiter.get());
    if (m_type.getSelectedId() == NONE_ID)
    {
        settings->setValue(OPTION_STATE, "null");
        return;
    }
    auto setup = m_manager.getAudioDeviceSetup();
    // A box with nothing selected gives 0, which JUCE takes as leave to pick a rate or buffer size
    // itself.
    setup.sampleRate = m_rate.getSelectedId();
    setup.bufferSize = m_buffer.getSelectedId();
    applyDevices(setup);
    // Opens the first k inputs: id 2 sets bits 0 and 1, while -1 and 0 both leave the set empty.
    int const k = std::max(0, m_inChannels.getSelectedId());
    setup.inputChannels.clear();
    if (k > 0)
        setup.inputChannels.setRange(0, k, true);
    setup.outputChannels.clear();
    if (m_left.getSelectedId() > 0)
        setup.outputChannels.setBit(m_left.getSelectedId() - 1);
    if (m_right.getSelectedId() > 0)
        setup.outputChannels.setBit(m_right.getSelectedId() - 1);
    // JUCE ignores the channel bits while these flags are set, so they must be off for the choices
    // above to count.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    // Passing true marks the setup as the user's choice, which makes the manager keep a state for
    // createStateXml() to return.
    m_manager.setAudioDeviceSetup(setup, true);
    // Without a saved state (no device was ever chosen) the option keeps what it holds.
    if (auto state = m_manager.createStateXml())
        settings->setValue(OPTION_STATE, state.get());
}

void AudioPage::resized()
{
    int const w = std::max(0, getWidth() - 2 * kInset);
    m_type.setBounds(kTypeX, kInset, std::max(0, w - 120), kRowHeight);
    int y = 40;
    if (m_separateInOut)
    {
        m_in.setBounds(kTypeX, 40, std::max(0, w - 120), kRowHeight);
        y = 80;
    }
    m_out.setBounds(kTypeX, y, std::max(0, w - 120), kRowHeight);
    int const lowerW = std::max(0, w - 280);
    // Each step is added before its box is placed. From y = 40 the rate lands at 80, the buffer at
    // 113 and the limiter toggle at 325; with an input row they sit 40 lower.
    for (auto const& [box, step] : std::initializer_list<std::pair<juce::Component*, int>> { { &m_rate, 40 },
                                                                                             { &m_buffer, 33 },
                                                                                             { &m_inChannels, 40 },
                                                                                             { &m_left, 33 },
                                                                                             { &m_right, 33 },
                                                                                             { &m_threads, 40 },
                                                                                             { &m_layers, 33 },
                                                                                             { &m_protection, 33 } })
    {
        y += step;
        box->setBounds(kLowerX, y, lowerW, kRowHeight);
    }
    m_controlPanel.setBounds(w - 93, y + 33, 100, kRowHeight);
    m_noDeviceNotice.setBounds(kInset, y + 33, std::max(0, w - 100), kRowHeight);
}
} // namespace vantelo::ui
