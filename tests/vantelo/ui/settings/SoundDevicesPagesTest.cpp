/*
 * Builds the audio and MIDI settings pages on fake devices and checks what their widgets show,
 * what reaches the live device objects and what apply() stores. The audio tests give the page a
 * real juce::AudioDeviceManager with fake device types; the MIDI tests give it an input list and
 * an engine that share one set of loopback ports. Options are stored before a page is built, so
 * its first state can be compared with them. Afterwards the tests change widgets, let the page act
 * through a callback, validate() or apply(), and read the result back from the devices and from
 * vantelo::Settings.
 */
#include "vantelo/ui/settings/SettingsSoundDevices.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/audio/FakeAudioDeviceType.h"
#include "support/ui/RecordingServices.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/SettingsFixture.h"
#include "vantelo/ui/settings/MidiSignalComponent.h"
#include "vantelo/ui/settings/SettingsComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace sound_devices_pages_test
{
using vantelo::MidiInputDevices;
using vantelo::ui::SettingsComponent;
using AudioPage = SettingsComponent::SoundDevices::Audio;
using MidiPage = SettingsComponent::SoundDevices::Midi;

// Starts with an open device of the "Split" type, so a page built by a test finds one running.
// Messages told by a page that m_services holds end up in m_messages.
struct AudioFixture : vantelo::testing::SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Title and text are joined into one string, so one comparison checks both as well as
        // their order.
        m_services.onTell = [this](testing_support::RecordingServices::Told& told) {
            m_messages.add(told.title + ": " + told.text);
        };
        // JUCE creates the platform's own device types only while its list is empty. Adding the
        // fakes before initialise() therefore keeps the machine's real audio hardware out of the
        // test.
        m_devices.addAudioDeviceType(std::make_unique<testing_support::FakeAudioDeviceType>(
            "Split", juce::StringArray { "Card A", "Card B" }, true, 2, 4));
        m_devices.addAudioDeviceType(std::make_unique<testing_support::FakeAudioDeviceType>(
            "Shared", juce::StringArray { "Mono Box" }, false, 0, 1));
        m_devices.setCurrentAudioDeviceType("Split", true);
        // initialise() returns an error text, so empty means success. It asks for no inputs and
        // two outputs, which is why the page's input channel box starts at "0".
        ASSERT_TRUE(m_devices.initialise(0, 2, nullptr, false).isEmpty());
        manager().finalise(); // the limiter element the page edits
    }
    void TearDown() override
    {
        m_devices.closeAudioDevice();
        SettingsFixture::TearDown();
    }

    juce::AudioDeviceManager m_devices;
    testing_support::RecordingServices m_services; // what the pages it holds tell
    juce::StringArray m_messages;
};

// Two device types, one with separate inputs and outputs and one shared: rows, labels,
// captions, the L = R refusal and what apply() stores.
TEST_F(AudioFixture, TypesDevicesAndStoredOptions)
{
    // The page below is built with a maximum of 3 threads. The stored 9 is therefore shown as 3,
    // and apply() later replaces it with 3, while the layers value 6 is within its choices and
    // comes back unchanged.
    manager().setValue(AudioPage::OPTION_THREADS, 9);
    manager().setValue(AudioPage::OPTION_LAYERS, 6);
    AudioPage page(m_devices, 3, false);
    // The page has to be held before validate() refuses something, or the refusal would not be
    // recorded in m_messages.
    m_services.hold(page);
    page.setSize(593, 490);
    EXPECT_EQ(page.m_type.getText(), "Split");
    EXPECT_EQ(page.m_type.getItemText(page.m_type.getNumItems() - 1), "None");
    EXPECT_TRUE(page.m_in.isVisible());
    EXPECT_EQ(page.m_outLabel.getText(), "Audio Device Out:");
    EXPECT_EQ(page.m_out.getText(), "Card A");
    EXPECT_EQ(page.m_rate.getText(), "44100 Hz");
    // The time is derived from the rate in the box above: 512 / 44100 s = 0.01161 s, shown as 11.6
    // ms.
    EXPECT_EQ(page.m_buffer.getText(), "512 samples (11.6 ms)");
    EXPECT_EQ(page.m_inChannels.getText(), "0");
    EXPECT_EQ(page.m_threads.getNumItems(), 3);
    EXPECT_EQ(page.m_threads.getSelectedId(), 3) << "a stored count above the maximum shows the maximum";
    EXPECT_EQ(page.m_layers.getText(), "Tracks:Returns");
    // With a separate input row the output row sits at 80; once "Shared" hides that row, the
    // output moves up to 40.
    EXPECT_EQ(page.m_out.getY(), 80);
    auto const image =
        testing_support::snapshotOn(page, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "settings/audio_page.png");
    // A pixel count shows that the labels are painted without tying the test to the exact shape of
    // the font.
    EXPECT_GT(
        testing_support::countWhere(
            image, { 0, 0, 280, 300 },
            [](juce::Colour c) { return testing_support::isInk(c, kormi::ui::Constants::Color::BACKGROUND_WINDOW); }),
        200)
        << "the labels";

    // No change callback runs for these settings, so apply() has to read the values from the
    // widgets itself.
    page.m_right.setSelectedId(4, juce::dontSendNotification);
    page.m_in.setSelectedId(1, juce::dontSendNotification);
    page.m_inChannels.setSelectedId(2, juce::dontSendNotification);
    page.m_buffer.setSelectedId(256, juce::dontSendNotification);
    page.m_protection.setToggleState(false, juce::dontSendNotification);
    ASSERT_TRUE(page.validate());
    page.apply(false);
    EXPECT_EQ(vantelo::Settings::getInt(AudioPage::OPTION_THREADS), 3);
    EXPECT_EQ(vantelo::Settings::getInt(AudioPage::OPTION_LAYERS), 6);
    auto limiter = vantelo::Settings::getXml(AudioPage::OPTION_LIMITER);
    ASSERT_NE(limiter, nullptr);
    // The default of -1 tells an attribute that is absent apart from one stored as 0.
    EXPECT_EQ(limiter->getIntAttribute("enabled", -1), 0);
    EXPECT_TRUE(limiter->hasAttribute("threshold")) << "the other attributes stay";
    auto state = vantelo::Settings::getXml(AudioPage::OPTION_STATE);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getTagName(), "DEVICESETUP");
    EXPECT_EQ(state->getIntAttribute("audioDeviceBufferSize"), 256);
    auto* device = m_devices.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    // Bit n of the mask stands for channel n + 1. Left stays on channel 1 (bit 0) and right was
    // set to 4 (bit 3), giving 0b1001. Two input channels give bits 0 and 1, so 0b11.
    EXPECT_EQ(device->getActiveOutputChannels().toInteger(), 0b1001);
    EXPECT_EQ(device->getActiveInputChannels().toInteger(), 0b11);

    // The shared type: one device for both directions, a single output channel.
    m_devices.closeAudioDevice(); // JUCE waits 1.5 s before switching away from an open device
    // The synchronous notification runs the page's handler before the call returns, so the manager
    // and the new layout can be checked without pumping messages.
    page.m_type.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(m_devices.getCurrentAudioDeviceType(), "Shared");
    EXPECT_FALSE(page.m_noDeviceNotice.isVisible()) << "a device is open";
    EXPECT_FALSE(page.m_in.isVisible());
    EXPECT_EQ(page.m_outLabel.getText(), "Audio Device:");
    EXPECT_EQ(page.m_out.getY(), 40);
    ASSERT_NE(m_devices.getCurrentAudioDevice(), nullptr);
    // "Mono Box" has a single output channel, so both boxes land on 1. That is the equal pair
    // validate() refuses, and it tells the user once.
    EXPECT_EQ(page.m_left.getSelectedId(), 1);
    EXPECT_EQ(page.m_right.getSelectedId(), 1);
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(m_messages, juce::StringArray({ "Audio Device: You may not have the same L/R output channels" }));
    // No device listed, so no channel to choose on either side: OK goes through.
    page.m_left.clear(juce::dontSendNotification);
    page.m_right.clear(juce::dontSendNotification);
    // Two empty boxes both report id 0, so they are equal as well. validate() must not take this
    // for the same channel chosen twice, and the unchanged message count shows that nothing was
    // told.
    EXPECT_TRUE(page.validate());
    EXPECT_EQ(m_messages.size(), 1);

    // "None" hides every row but the type and the layers; it stores "null".
    page.m_type.setSelectedId(AudioPage::NONE_ID, juce::sendNotificationSync);
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &page.m_out, &page.m_rate, &page.m_buffer, &page.m_left,
                                                   &page.m_right, &page.m_threads, &page.m_protection })
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(page.m_type.isVisible());
    EXPECT_TRUE(page.m_layers.isVisible());
    EXPECT_TRUE(page.m_noDeviceNotice.isVisible()) << "said once, plainly, on the page";
    EXPECT_EQ(page.m_noDeviceNotice.getText(), AudioPage::NO_DEVICE_TEXT);
    EXPECT_TRUE(page.validate());
    page.apply(true);
    EXPECT_EQ(vantelo::Settings::getString(AudioPage::OPTION_STATE), "null");
}

// When no device was ever chosen and the one asked for now is gone, the manager has no
// state to store: the option keeps its value instead of an empty or null XML. A device
// that fails to open is reported when it is chosen.
TEST_F(AudioFixture, NoDeviceStateKeepsTheStoredValue)
{
    juce::AudioDeviceManager fresh; // opened by default, never by an explicit choice
    fresh.addAudioDeviceType(std::make_unique<testing_support::FakeAudioDeviceType>(
        "Faulty", juce::StringArray { "Card", "Broken Card" }, true, 0, 2));
    ASSERT_TRUE(fresh.initialise(0, 2, nullptr, false).isEmpty());
    // JUCE returns a state only after a setup was explicitly chosen. Without this precondition
    // apply() would have something to store and the test would not reach the case it is about.
    ASSERT_EQ(fresh.createStateXml(), nullptr);
    manager().setValue(AudioPage::OPTION_STATE, "<DEVICESETUP deviceType=\"Earlier\"/>");
    AudioPage page(fresh, 2, false);
    m_services.hold(page);
    // The text matches neither of the listed cards, as when a card has been pulled out since it
    // was chosen.
    page.m_out.setText("Unplugged Card", juce::dontSendNotification);
    page.apply(false);
    EXPECT_EQ(vantelo::Settings::getString(AudioPage::OPTION_STATE), "<DEVICESETUP deviceType=\"Earlier\"/>");
    EXPECT_TRUE(m_messages.isEmpty()) << "apply reports nothing";

    // Id 2 is "Broken Card". Choosing it with a synchronous notification tries to open it at once,
    // so the message is there on the next line.
    page.m_out.setSelectedId(2, juce::sendNotificationSync);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], "Failed to open the audio device: The device is broken");
    // TearDown() closes m_devices only, so the device of this local manager is closed here.
    fresh.closeAudioDevice();
}

// Covers the ways a port and its stored record can relate: "Keys A" and "Pads C" have both, "Keys
// B" has a port but no record, and "Gone" and "Old Synth" have a record but no port.
struct MidiFixture : vantelo::testing::SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The ports exist before the stored list is read, so the recorded inputs can be found and
        // opened. The tests rely on the ids returned here being equal to the names used as ids in
        // the XML.
        m_a = m_ports.addInput("Keys A");
        m_b = m_ports.addInput("Keys B");
        m_c = m_ports.addInput("Pads C");
        m_out1 = m_ports.addOutput("Synth 1");
        m_out2 = m_ports.addOutput("Synth 2");
        manager().setValue(MidiInputDevices::OPTION_ID,
                           "<lib::midi_input_devices><device id=\"Keys A\" name=\"Keys A\" role=\"2\"/>"
                           "<device id=\"Pads C\" name=\"Pads C\" role=\"4\"/>"
                           "<device id=\"Gone\" name=\"Unplugged\" role=\"3\"/></lib::midi_input_devices>");
        manager().setValue(
            vantelo::MidiEngine::OPTION_ID,
            "<lib::midi_engine_state><device id=\"Old Synth\" name=\"Old Synth\"/></lib::midi_engine_state>");
        // m_inputs was constructed together with the fixture, before the option above was stored,
        // so the list has to be rebuilt from it.
        SettingsComponent::Window::rebuildMidiInputs(m_inputs);
    }
    void TearDown() override
    {
        m_inputs.closeAll();
        SettingsFixture::TearDown();
    }

    // Packs role and switch into one number: positive when enabled, negated when disabled, 0 when
    // the id is not in the list. A disabled input with role 1 gives -1. This works because the
    // roles used here start at 1.
    int role(juce::String const& id) const
    {
        for (auto const& info : m_inputs.m_devicesInfo)
            if (info.identifier == id)
                return info.enabled ? info.role : -info.role;
        return 0;
    }
    // Takes row before column, while JUCE's getCellComponent() takes the column id first. The
    // result is null when the cell has no component or one of another class. The table owns the
    // component and may replace it on a refresh, so look it up again after a change.
    template <class Cell>
    static Cell* cell(juce::TableListBox& table, int row, int column)
    {
        return dynamic_cast<Cell*>(table.getCellComponent(column, row));
    }
    // triggerClick() only posts the click, so the messages are pumped until the switch shows the
    // opposite state, for up to 1000 ms. The cell is looked up again on each pass because the
    // click may make the table replace it.
    void clickEnabled(MidiPage& page, int row)
    {
        auto* toggle = cell<kormi::ui::CellToggleComponent>(page.m_inputsTable, row, 2);
        ASSERT_NE(toggle, nullptr);
        bool const before = toggle->m_toggle.getToggleState();
        toggle->m_toggle.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] {
                auto* now = cell<kormi::ui::CellToggleComponent>(page.m_inputsTable, row, 2);
                return now != nullptr && now->m_toggle.getToggleState() != before;
            },
            1000));
    }

    // Members are constructed in this order and destroyed in reverse: the ports refer to the
    // clock, and the inputs and the engine refer to the ports. Moving a user above what it uses
    // would break both ends.
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    MidiInputDevices m_inputs { m_ports };
    vantelo::MidiEngine m_engine { m_ports };
    juce::String m_a, m_b, m_c, m_out1, m_out2;
};

// Enabling, disabling and roles act on the input devices at once; disabled rows show
// "Unused"; apply keeps the records of inputs and outputs absent now.
TEST_F(MidiFixture, RolesFollowTheSwitches)
{
    // Just the three ports present are listed. The stored "Gone" has no row on the page, yet
    // apply() has to write it back.
    ASSERT_EQ(m_inputs.m_devicesInfo.size(), 3u);
    EXPECT_EQ(role(m_a), 2);
    EXPECT_EQ(role(m_b), -1) << "not configured: disabled, role 1";
    EXPECT_EQ(role(m_c), 4);
    MidiPage page(m_inputs, m_engine);
    page.setSize(593, 490);

    // Column 2 holds the switch, 3 the role box and 4 the signal light. Row 1 is "Keys B", which
    // is disabled.
    auto* unused = cell<kormi::ui::CellComboComponent>(page.m_inputsTable, 1, 3);
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->m_combo.getNumItems(), 1);
    EXPECT_EQ(unused->m_combo.getText(), "Unused");
    auto* light = cell<vantelo::ui::MidiSignalComponent>(page.m_inputsTable, 1, 4);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->input(), nullptr) << "a disabled input's light watches nothing";

    clickEnabled(page, 0); // disable the Default: the first other enabled, open input takes it
    // "Keys A" goes from 2 to -1: switched off, with its role back at 1. "Keys B" is passed over
    // because it is disabled, so "Pads C" gives up 4 and takes 2.
    EXPECT_EQ(role(m_a), -1);
    EXPECT_EQ(role(m_c), 2);
    EXPECT_EQ(m_inputs.roleInput(MidiInputDevices::ROLE_MAIN), m_inputs.findInput(m_c).get());
    EXPECT_EQ(m_inputs.findInput(m_a), nullptr);

    clickEnabled(page, 1); // a second input while one holds Default: Aux
    EXPECT_EQ(role(m_b), 3);
    clickEnabled(page, 0);
    // "Keys A" does not get its former 2 back, since "Pads C" still holds it. Role 3 may be held
    // by several inputs at once, here by "Keys A" and "Keys B".
    EXPECT_EQ(role(m_a), 3);

    auto* roleBox = cell<kormi::ui::CellComboComponent>(page.m_inputsTable, 1, 3);
    ASSERT_NE(roleBox, nullptr);
    // "Keys B" first moves from 3 to 4, which is free since "Pads C" left it. When "Keys A" then
    // picks 4 as well, "Keys B" drops back to 3.
    roleBox->m_combo.setSelectedId(MidiInputDevices::ROLE_CHORDS, juce::sendNotificationSync);
    roleBox = cell<kormi::ui::CellComboComponent>(page.m_inputsTable, 0, 3);
    ASSERT_NE(roleBox, nullptr);
    roleBox->m_combo.setSelectedId(MidiInputDevices::ROLE_CHORDS, juce::sendNotificationSync);
    EXPECT_EQ(role(m_a), 4);
    EXPECT_EQ(role(m_b), 3) << "Chords stays exclusive";
    EXPECT_EQ(m_inputs.roleInput(MidiInputDevices::ROLE_CHORDS), m_inputs.findInput(m_a).get());

    // Outputs: switched at once; the snapshot of the page's start.
    auto* out = cell<kormi::ui::CellToggleComponent>(page.m_outputsTable, 1, 2);
    ASSERT_NE(out, nullptr);
    out->m_toggle.triggerClick();
    // The click is delivered by the message loop, so the test waits until the engine has opened
    // the port before it stores anything.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return m_engine.findDevice(m_out2) != nullptr; }, 1000));

    page.apply(false);
    juce::StringArray stored;
    auto const inputsXml = vantelo::Settings::getXml(MidiInputDevices::OPTION_ID);
    for (auto* device : inputsXml->getChildIterator())
        stored.add(device->getStringAttribute("id") + "=" + device->getStringAttribute("role"));
    // The present inputs come first, in list order, followed by the record that has no port.
    EXPECT_EQ(stored, juce::StringArray({ "Keys A=4", "Keys B=3", "Pads C=2", "Gone=3" }))
        << "the unplugged input's record survives";
    juce::StringArray outputs;
    auto const outputsXml = vantelo::Settings::getXml(vantelo::MidiEngine::OPTION_ID);
    for (auto* device : outputsXml->getChildIterator())
        outputs.add(device->getStringAttribute("id"));
    // "Synth 1" is present but switched off, so it gets no record. "Old Synth" is absent and keeps
    // the one it had.
    EXPECT_EQ(outputs, juce::StringArray({ "Synth 2", "Old Synth" }));
}

// An enabled input that fails to open shows "Unused" but keeps its stored role; the
// window's Cancel brings back the stored roles of inputs changed on the page.
TEST_F(MidiFixture, FailedInputKeepsItsRoleAndCancelRestoresRoles)
{
    // These steps produce an input that is enabled and listed but not open. The list is rebuilt
    // while the port is gone, which drops "Pads C", and the port returns only afterwards, when
    // nothing opens it. The record pushed by hand then becomes the third entry, row 2 of the
    // table.
    m_inputs.closeAll();
    m_ports.removeInput(m_c); // it will not open
    SettingsComponent::Window::rebuildMidiInputs(m_inputs);
    m_ports.addInput("Pads C");
    for (auto& info : m_inputs.m_devicesInfo)
        if (info.identifier == m_a)
            info.role = 2;
    // Pads C is listed again but its port could not be opened: configure its record by hand
    m_inputs.m_devicesInfo.push_back({ "Pads C", "Pads C", 4, true });
    MidiPage page(m_inputs, m_engine);
    page.setSize(593, 490);
    auto* box = cell<kormi::ui::CellComboComponent>(page.m_inputsTable, 2, 3);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_combo.getText(), "Unused");
    // Pending callbacks get 50 ms to run. The "Unused" in the box is display text, and none of
    // them may write it back over the role 4.
    testing_support::pumpMessages(50);
    EXPECT_EQ(role(m_c), 4) << "an enabled input that failed to open keeps its role";

    clickEnabled(page, 0);
    EXPECT_EQ(role(m_a), -1);
    page.apply(false);
    juce::StringArray stored;
    auto const inputsXml = vantelo::Settings::getXml(MidiInputDevices::OPTION_ID);
    for (auto* device : inputsXml->getChildIterator())
        stored.add(device->getStringAttribute("id") + "=" + device->getStringAttribute("role"));
    EXPECT_TRUE(stored.contains("Pads C=4"));

    // Re-read from option 20 as the window's Cancel does: what was stored comes back.
    manager().setValue(
        MidiInputDevices::OPTION_ID,
        "<lib::midi_input_devices><device id=\"Keys A\" name=\"Keys A\" role=\"2\"/></lib::midi_input_devices>");
    SettingsComponent::Window::rebuildMidiInputs(m_inputs);
    // The page had left "Keys A" at -1; the rebuild returns it to 2 and opens its port again.
    EXPECT_EQ(role(m_a), 2);
    EXPECT_NE(m_inputs.findInput(m_a), nullptr);
}

// The page with a lit light, as the performer sees it.
TEST_F(MidiFixture, ScreenshotWithALitLight)
{
    MidiPage page(m_inputs, m_engine);
    page.setSize(593, 490);
    auto* light = cell<vantelo::ui::MidiSignalComponent>(page.m_inputsTable, 0, 4);
    ASSERT_NE(light, nullptr);
    // "Keys A" is enabled and open, so its light has an input to watch; a light without one could
    // not be lit by the note below.
    ASSERT_NE(light->input(), nullptr);
    // The note is fed from a second thread, so it does not arrive on the message thread. Joining
    // at once means the note is already delivered when pumping starts, and what remains is for the
    // message loop to light the component.
    std::thread driver([&] { m_ports.feed(m_a, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)); });
    driver.join();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return light->isLit(); }, 1000));
    auto image = testing_support::snapshotOn(page, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                             "settings/midi_page_light.png");
    // The colour has to match exactly, so blended edge pixels do not count and the total measures
    // the solid area of the light.
    EXPECT_GT(
        testing_support::countWhere(image, image.getBounds(), [](juce::Colour c) { return c == juce::Colours::green; }),
        100);
}
} // namespace sound_devices_pages_test
} // namespace
