/*
 * Tests the button that chooses a MIDI message, the window that edits one, and the two value
 * selectors built on menus. Menus are built and read as text instead of being shown, and a choice
 * is made by passing an item's id to the handler. Windows do open for real: the helpers find the
 * current modal one, change its controls and pump the message loop until it is gone. The send test
 * adds a loopback port and a MIDI engine, so that the bytes can be read back.
 */
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/midi/ManualMidiTime.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"

#include <gtest/gtest.h>

namespace
{
namespace select_midi_message_test
{
using vantelo::ui::Select0to127Component;
using vantelo::ui::SelectKeyNoteNumberComponent;
using vantelo::ui::SelectMidiMessageComponent;
using Definition = SelectMidiMessageComponent::Definition;

// Upper-case byte pairs with spaces between them, for example "92 3C 5A".
juce::String hex(juce::MidiMessage const& m)
{
    return juce::String::toHexString(m.getRawData(), m.getRawDataSize(), 1).toUpperCase();
}

juce::MidiMessage raw(std::initializer_list<juce::uint8> bytes)
{
    std::vector<juce::uint8> const v(bytes);
    return juce::MidiMessage(v.data(), (int) v.size());
}

/** Item id, caption and tick of every item of a menu (sub-menus as "caption>"). */
juce::StringArray itemsOf(juce::PopupMenu const& menu)
{
    // An ordinary item reads like "2 Note On", with " *" added when ticked, and a sub-menu like
    // "0-31>" without its id. The contents of sub-menus are not visited; take them through
    // subMenu().
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        items.add(item.subMenu != nullptr ? item.text + ">"
                                          : juce::String(item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
    }
    return items;
}

// The result belongs to the given menu, which must outlive it. It is null when no caption matches
// or the matching item has no sub-menu, and the callers here dereference it unchecked.
juce::PopupMenu const* subMenu(juce::PopupMenu const& menu, juce::String const& caption)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == caption)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** The definition window open now, or null. */
Definition* openDefinition()
{
    auto* host = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
    auto* window =
        host != nullptr ? dynamic_cast<kormi::ui::ModalWindowOfComponent*>(host->getContentComponent()) : nullptr;
    return window != nullptr ? dynamic_cast<Definition*>(window->m_component.get()) : nullptr;
}

/** Cancels the definition window open now and waits until it is gone. */
bool cancelDefinition()
{
    auto* host = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
    if (host == nullptr)
        return false;
    // Becomes null when the dialog is deleted, which makes the deletion visible. That happens
    // later than exitModalState(), so the message loop has to run in between.
    juce::Component::SafePointer<juce::Component> safe(host);
    host->exitModalState(0);
    return testing_support::pumpUntil([&] { return safe == nullptr; }, 1500);
}

// The kinds menu ticks the message's kind; a kind places its message and opens the
// definition window on it at once; a copy source copies its message or empties this one
// (showing "None", no window).
TEST(SelectMidiMessage, KindsAndCopySources)
{
    testing_support::withDesktopWindows([] {
        SelectMidiMessageComponent source, selector;
        EXPECT_EQ(selector.m_textButton.getButtonText(), "None");
        // The seven fixed kinds use ids 1 to 7, so the first copy source gets id 8.
        selector.m_copySources = { { "Copy from Other", &source } };
        EXPECT_EQ(itemsOf(*selector.getMidiMessageMenu()),
                  juce::StringArray({ "1 None *", "2 Note On", "3 Note Off", "4 CC", "5 Program Change", "6 SysEx",
                                      "7 Raw", "8 Copy from Other" }));

        struct Case
        {
            int id;
            juce::String bytes;
            int channel; // shown in the window, 0: hidden
            int data1, data2; // -1: hidden
        };
        // Placeholders per kind: a note-on has velocity 127, while a note-off has velocity 0 and
        // hides that control. SysEx and Raw hide the channel and both data values, since their
        // bytes are edited as text.
        for (auto const& c : { Case { 2, "90 00 7F", 1, 0, 127 }, Case { 3, "80 00 00", 1, 0, -1 },
                               Case { 4, "B0 00 00", 1, 0, 0 }, Case { 5, "C0 00", 1, 0, -1 },
                               Case { 6, "F0 00 00 00 00 F7", 0, -1, -1 }, Case { 7, "00 00 00 00", 0, -1, -1 } })
        {
            SCOPED_TRACE(c.id);
            // The message is in place before the window is answered, which is why cancelling below
            // leaves the new placeholder and not the previous kind's message.
            selector.onSelectMidiMessage(c.id);
            ASSERT_TRUE(selector.m_message.has_value());
            EXPECT_EQ(hex(*selector.m_message), c.bytes);
            // Ids start at 1 and positions at 0. The menu is built anew here, so its tick reflects
            // the message just placed.
            EXPECT_TRUE(itemsOf(*selector.getMidiMessageMenu())[c.id - 1].endsWith(" *"));
            EXPECT_EQ(selector.m_textButton.getButtonText(), selector.m_message->getDescription());
            auto* definition = openDefinition();
            ASSERT_NE(definition, nullptr) << "the window opens at once";
            EXPECT_EQ(definition->m_event.getSelectedId(), c.id);
            EXPECT_EQ(definition->m_channel.isVisible(), c.channel != 0);
            if (c.channel != 0)
            {
                EXPECT_EQ(definition->m_channel.getSelectedId(), c.channel);
            }
            EXPECT_EQ(definition->m_data1.isVisible(), c.data1 >= 0);
            EXPECT_EQ(definition->m_data2.isVisible(), c.data2 >= 0);
            if (c.data1 >= 0)
            {
                EXPECT_EQ(definition->m_data1.getValue(), (double) c.data1);
            }
            if (c.data2 >= 0)
            {
                EXPECT_EQ(definition->m_data2.getValue(), (double) c.data2);
            }
            // The window must be gone before the next kind opens one, because openDefinition()
            // looks only at the current modal component.
            ASSERT_TRUE(cancelDefinition());
            EXPECT_EQ(hex(*selector.m_message), c.bytes) << "Cancel keeps the message";
        }

        // The source holds no message yet, so copying it clears the one left by the loop and also
        // the click handler.
        selector.onSelectMidiMessage(8);
        EXPECT_FALSE(selector.m_message.has_value());
        EXPECT_EQ(selector.m_textButton.getButtonText(), "None");
        EXPECT_FALSE(selector.m_onClick);
        EXPECT_EQ(openDefinition(), nullptr);
        source.m_message = juce::MidiMessage::controllerEvent(2, 7, 99);
        selector.onSelectMidiMessage(8);
        // Channel 2 is stored as 1 in the low half of the status byte, giving B1, and 99 is 63 in
        // hexadecimal.
        EXPECT_EQ(hex(*selector.m_message), "B1 07 63");
        EXPECT_EQ(openDefinition(), nullptr) << "a copy opens no window";
        selector.onSelectMidiMessage(1);
        EXPECT_FALSE(selector.m_message.has_value());
        EXPECT_FALSE(selector.m_onClick);
        EXPECT_EQ(openDefinition(), nullptr);
    });
}

// The window loads a message into its controls and builds one back: raw bytes for SysEx
// (wrapped in F0 ... F7 when they lack it) and Raw, the placeholder for one byte or none,
// channel 1 when the channel box shows nothing.
TEST(SelectMidiMessage, DefinitionBuildsTheMessage)
{
    Definition note(juce::MidiMessage::noteOn(3, 60, (juce::uint8) 90), nullptr);
    note.setSize(480, 280);
    EXPECT_EQ(note.getName(), "Midi Event Definition");
    EXPECT_EQ(note.m_event.getSelectedId(), 2);
    EXPECT_EQ(note.m_channel.getSelectedId(), 3);
    EXPECT_EQ(note.m_data1.getValue(), 60.0);
    EXPECT_EQ(note.m_data2.getValue(), 90.0);
    EXPECT_EQ(note.m_data1Label.getText(), "Note Number:");
    EXPECT_EQ(note.m_data2Label.getText(), "Velocity:");
    EXPECT_FALSE(note.m_raw.isVisible());
    EXPECT_FALSE(note.m_send.isVisible()) << "no device, no send";
    // The round trip: 92 is a note-on for channel 3, 3C is 60 and 5A is 90.
    EXPECT_EQ(hex(note.getMessage()), "92 3C 5A");
    testing_support::snapshotOn(note, juce::Colour(0xFF2F4454), "browsers/midi_event_definition.png");

    Definition program(juce::MidiMessage::programChange(1, 0), nullptr);
    EXPECT_EQ(program.m_event.getSelectedId(), 5);
    EXPECT_EQ(program.m_data1Label.getText(), "Program Number:");
    EXPECT_TRUE(program.m_data1.isVisible());
    EXPECT_FALSE(program.m_data2.isVisible());

    Definition sysex(raw({ 0xF0, 0x00, 0x00, 0x00, 0x00, 0xF7 }), nullptr);
    EXPECT_EQ(sysex.m_event.getSelectedId(), 6);
    EXPECT_EQ(sysex.m_raw.getText(), "f0 00 00 00 00 f7");
    EXPECT_TRUE(sysex.m_raw.isVisible());
    EXPECT_FALSE(sysex.m_channel.isVisible());
    struct Case
    {
        int event;
        juce::String text;
        juce::String bytes;
    };
    // Bare SysEx bytes get wrapped, bytes already wrapped are not wrapped twice, and Raw is taken
    // as typed. A single byte or empty text builds the SysEx placeholder, even when the kind is
    // Raw.
    for (auto const& c : { Case { 6, "7e 7f 09 01", "F0 7E 7F 09 01 F7" },
                           Case { 6, "f0 7e 7f 09 01 f7", "F0 7E 7F 09 01 F7" }, Case { 7, "90 3c 40", "90 3C 40" },
                           Case { 6, "12", "F0 00 00 00 00 F7" }, Case { 7, "", "F0 00 00 00 00 F7" } })
    {
        // Notified synchronously because this test runs no message loop; an asynchronous change
        // would not have arrived by the time getMessage() is called.
        sysex.m_event.setSelectedId(c.event, juce::sendNotificationSync);
        sysex.m_raw.setText(c.text, false);
        EXPECT_EQ(hex(sysex.getMessage()), c.bytes) << c.text;
    }

    Definition cc(juce::MidiMessage::controllerEvent(16, 7, 100), nullptr);
    EXPECT_EQ(cc.m_channel.getSelectedId(), 16);
    // Id 0 means that nothing is selected in a juce combo box.
    cc.m_channel.setSelectedId(0, juce::dontSendNotification);
    EXPECT_EQ(hex(cc.getMessage()), "B0 07 64") << "an empty channel box builds channel 1";
    // Going from a controller to a note-off keeps the first value, 7. The second control is hidden
    // and its 100 is not used: the velocity is built as 0.
    cc.m_event.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FALSE(cc.m_data2.isVisible());
    EXPECT_EQ(hex(cc.getMessage()), "80 07 00");
}

// OK takes the window's message, Cancel keeps the previous message and text.
TEST(SelectMidiMessage, DefinitionWindowOkAndCancel)
{
    testing_support::withDesktopWindows([] {
        SelectMidiMessageComponent selector;
        // Cancel comes first, then OK. Each pass starts again from controller 20, so neither
        // depends on the other.
        for (bool const ok : { false, true })
        {
            selector.m_message = juce::MidiMessage::controllerEvent(1, 20, 127);
            // The message was assigned directly, so the button text and the click handler must be
            // refreshed before they are used.
            selector.update();
            auto const before = selector.m_textButton.getButtonText();
            selector.m_onClick();
            auto* host = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
            ASSERT_NE(host, nullptr);
            auto* window = dynamic_cast<kormi::ui::ModalWindowOfComponent*>(host->getContentComponent());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->getWidth(), 480);
            auto* definition = dynamic_cast<Definition*>(window->m_component.get());
            ASSERT_NE(definition, nullptr);
            // Changed without a notification: OK has to read the control itself. 21 is 15 in
            // hexadecimal, so OK yields B0 15 7F, while Cancel leaves 20, or B0 14 7F.
            definition->m_data1.setValue(21.0, juce::dontSendNotification);
            juce::Component::SafePointer<juce::Component> safe(host);
            (ok ? window->m_ok : window->m_cancel).triggerClick();
            // triggerClick() only posts the click, so the loop must run before the button acts and
            // the window closes.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1500));
            EXPECT_EQ(hex(*selector.m_message), ok ? "B0 15 7F" : "B0 14 7F");
            if (!ok)
            {
                EXPECT_EQ(selector.m_textButton.getButtonText(), before);
            }
        }
    });
}

// "Send Event to" sends the window's message to the output paired with the device at
// once; without one open it says so and sends nothing.
TEST(SelectMidiMessage, DefinitionSendsToThePairedOutput)
{
    testing_support::withDesktopWindows([] {
        // Time, ports and engine are declared in the order they depend on each other, so they are
        // destroyed in the reverse order.
        testing_support::ManualMidiTime time { 1000.0 };
        vantelo::LoopbackMidiPorts ports { time };
        vantelo::MidiEngine engine { ports };
        auto const out = ports.addOutput("Pad");
        // The output must be open in the engine before sending; the second half of the test shows
        // what happens when none fits.
        engine.openDevice(out);
        juce::MidiDeviceInfo const input { "Pad", "Pad" };
        Definition definition(juce::MidiMessage::controllerEvent(2, 12, 64), &input);
        EXPECT_TRUE(definition.m_send.isVisible());
        EXPECT_EQ(definition.m_send.getButtonText(), "Send Event to Pad");
        definition.m_send.triggerClick();
        // The click is delivered by the message loop, so the bytes appear only after pumping.
        // Waiting on them also keeps the next line from reading an empty list.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !ports.output(out)->bytes().empty(); }, 1000));
        EXPECT_EQ(ports.output(out)->bytes().front(), (std::vector<uint8_t> { 0xB1, 12, 64 }));

        juce::MidiDeviceInfo const other { "Keys", "Keys" };
        Definition lonely(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), &other);
        // Called directly and not through the button, so the message box is expected to be modal
        // as soon as it returns.
        lonely.sendEvent();
        auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_child->m_title.getText(), "Devive Not Available");
        EXPECT_EQ(box->m_child->m_text.getText(),
                  "Midi Output Device relative to \"Keys\" is not opened or it maybe that you manually need to set it "
                  "in Midi Output Devices. ");
        juce::Component::SafePointer<kormi::ui::MsgBox> safe(box);
        box->exitModalState(1);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1500));
        // Still the single message sent before, so the failed attempt reached no other output by
        // mistake.
        EXPECT_EQ(ports.output(out)->bytes().size(), 1u);
    });
}

// The value selector: four sub-menus of 32, ids value + 1, the value ticked, the prefix
// before the value, the callback after a choice.
TEST(SelectMidiMessage, ValueAndKeySelectors)
{
    Select0to127Component value;
    value.m_prefix = [](int) { return juce::String("CC "); };
    value.m_value = 7;
    value.updateText();
    EXPECT_EQ(value.m_textButton.getButtonText(), "CC 7");
    auto menu = value.getValueMenu();
    EXPECT_EQ(itemsOf(*menu), juce::StringArray({ "0-31>", "32-63>", "64-95>", "96-127>" }));
    auto const low = itemsOf(*subMenu(*menu, "0-31"));
    EXPECT_EQ(low.size(), 32);
    // Ids are the value plus 1, so position 7 holds value 7 under id 8. The last item of the last
    // menu is 127 under id 128.
    EXPECT_EQ(low[7], "8 7 *");
    EXPECT_EQ(itemsOf(*subMenu(*menu, "96-127"))[31], "128 127");
    // Starts outside 0 to 127, so a callback that did not run cannot pass for a chosen value.
    int called = -1;
    value.m_onChange = [&called](int v) { called = v; };
    value.onSelecValue(65);
    EXPECT_EQ(value.m_value, 64);
    EXPECT_EQ(called, 64);
    // A juce menu reports 0 when it is dismissed without a choice, so id 0 must leave the value at
    // 64. This is why item ids start at 1.
    value.onSelecValue(0);
    EXPECT_EQ(value.m_value, 64);

    SelectKeyNoteNumberComponent key;
    key.m_value = 60;
    key.updateText();
    // Octaves are numbered from -2: 60 / 12 - 2 = 3, so note 60 is C3.
    EXPECT_EQ(key.m_textButton.getButtonText(), "C3 (60)");
    auto keys = key.getKeyNoteNumberMenu();
    auto const octaves = itemsOf(*keys);
    // 128 notes make ten full octaves and a remainder of 8, so there are eleven menus and the
    // last, C8, covers 120 to 127 only.
    ASSERT_EQ(octaves.size(), 11);
    EXPECT_EQ(octaves[0], "C-2>");
    EXPECT_EQ(octaves[10], "C8>");
    EXPECT_TRUE(itemsOf(*subMenu(*keys, "C3")).contains("61 C3 (60) *"));
    auto const first = itemsOf(*subMenu(*keys, "C-2"));
    EXPECT_EQ(first[0], "1 C-2 (0)");
    EXPECT_EQ(first[11], "12 B-2 (11)");
    EXPECT_EQ(itemsOf(*subMenu(*keys, "C8")).size(), 8);
    // Outside 0 to 127, so there is no note name to show and updateText() leaves the button as it
    // was.
    key.m_value = 200;
    key.updateText();
    EXPECT_EQ(key.m_textButton.getButtonText(), "C3 (60)") << "200 keeps the old text";
    // Id 62 is note 61, and choosing it replaces the out-of-range value and refreshes the text.
    key.onSelectKeyNoteNumber(62);
    EXPECT_EQ(key.m_textButton.getButtonText(), "C#3 (61)");
}
} // namespace select_midi_message_test
} // namespace
