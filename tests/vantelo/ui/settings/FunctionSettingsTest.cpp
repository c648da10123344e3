/*
 * Tests the settings dialog of a controller function: which rows it shows, what OK writes into the
 * function's attribute record, when OK is refused and how the nested encoder dialog hands back its
 * result. A fixture binds a lone tree node to a controller, so a dialog can be made without a tree
 * or a row on screen. The tests set the widgets' values directly, call onOK or onCancel, and read
 * the record back from the controller. The controller lives as long as the test, so a later dialog
 * for the same function starts from what an earlier one stored.
 */
#include "KeyMapTreeKit.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/SettingsFixture.h"
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace function_settings_test
{
using namespace vantelo::testing;
using Functional = vantelo::MidiController::Functional;
using Attributes = Functional::Attributes;
using Dialog = vantelo::ui::KeyMapTree::ViewItem::Component::SettingsComponent;
using EncoderDialog = Dialog::EncoderComponent;

// Holds one controller and one node at a time. A test finishes its work with one dialog before it
// asks for the next, because the node behind the earlier dialog is replaced.
struct FunctionSettingsFixture : SettingsFixture
{
    // Makes a node for the function, binds it to the controller and builds the dialog on it. The
    // size is set here because no parent window lays the dialog out.
    std::unique_ptr<Dialog> dialog(int id)
    {
        // Assigning m_item deletes the node of the dialog made before, so OK or Cancel of that
        // earlier dialog has to come first.
        m_item = std::make_unique<DataItem>("Row", KeyMapTree::FLAG_MIDI, (uint32_t) id);
        m_item->m_pController = &m_controller;
        auto d = std::make_unique<Dialog>(m_item.get());
        d->setSize(Dialog::WIDTH, Dialog::HEIGHT);
        return d;
    }
    // Returns a copy: a test has to call this again after onOK to see new values. The result of
    // attributes() is dereferenced unchecked, so the id must be one that has a record.
    Attributes record(int id) { return *m_controller.functional().attributes(id); }
    /** The shown rows: labels of labelled rows, captions of the toggles. */
    static juce::StringArray rows(Dialog& d)
    {
        juce::StringArray shown;
        // isVisible() reads a component's own flag, not whether it is on screen, so this works for
        // a dialog that was never put on the desktop. The order of these blocks is the order the
        // expected lists must use.
        for (auto* label : { &d.m_rangeLabel, &d.m_syncLabel })
            if (label->isVisible())
                shown.add(label->getText());
        if (d.m_encoderToggle.isVisible())
            shown.add(d.m_encoderToggle.getButtonText());
        // m_ledShown is tested first, so a selector is not touched for a row the function does not
        // use. A stateless button uses rows 0 and 2 and skips 1.
        for (int row = 0; row < Dialog::LED_ROWS; ++row)
            if (d.m_ledShown[(size_t) row] && d.m_leds[(size_t) row]->isVisible())
                shown.add(d.m_ledLabels[(size_t) row].getText());
        for (auto* toggle : { &d.m_clearModifiers, &d.m_hold, &d.m_volatile, &d.m_triggerOnUp })
            if (toggle->isVisible())
                shown.add(toggle->getButtonText());
        return shown;
    }

    // Declared before m_item and therefore destroyed after it, so the node's raw controller
    // pointer stays valid for the node's whole life.
    vantelo::MidiController m_controller { nullptr };
    std::unique_ptr<DataItem> m_item;
};

// The rows by function kind: tempo (range, sync, encoder), a volume (encoder), a
// modifier (three LEDs and four toggles), a stateless button (two LEDs offering each
// other as copy sources).
TEST_F(FunctionSettingsFixture, RowsPerFunctionKind)
{
    // The captions are compared as a whole list, so a missing row, an extra row and a wrong order
    // each fail the case.
    struct Case
    {
        int id;
        juce::StringArray rows;
    };
    for (auto const& c : {
             Case { Functional::tempo, { "Range:", "Sync Multiplier:", "Encoder (Relative)" } },
             Case { Functional::style_track_volume_base + 1, { "Encoder (Relative)" } },
             Case { Functional::modifier_1,
                    { "Leds Event (Not Present):", "Leds Event (Present On):", "Leds Event (Present Off):",
                      "Clear other modifiers when this is set to on", "Button up should set state to off",
                      "Volatile Button", "Trigger on button up" } },
             Case {
                 Functional::tap_tempo,
                 { "Leds Event (Not Present):", "Leds Event (Present):", "Volatile Button", "Trigger on button up" } },
         })
    {
        SCOPED_TRACE(c.id);
        auto d = dialog(c.id);
        EXPECT_EQ(d->getName(), "Settings");
        EXPECT_EQ(rows(*d), c.rows);
    }

    auto tempo = dialog(Functional::tempo);
    EXPECT_EQ(tempo->m_range.getMinimum(), 40.0);
    EXPECT_EQ(tempo->m_range.getMaximum(), 240.0);
    EXPECT_EQ(tempo->m_rangeValues.getText(), "40 - 240");
    // The synchronous notification runs the slider's callback before the next line, which is why
    // the text can be checked without pumping messages.
    tempo->m_range.setMaxValue(200.0, juce::sendNotificationSync);
    EXPECT_EQ(tempo->m_rangeValues.getText(), "40 - 200");
    // The slider works in percent: 100 here stands for a multiplier of 1, and the 50 used in the
    // next test is stored as 0.5.
    EXPECT_EQ(tempo->m_sync.getValue(), 100.0);
    EXPECT_FALSE(tempo->m_setup.isVisible());
    // triggerClick() posts the click as a message, so the Setup button cannot appear until
    // messages have been pumped.
    tempo->m_encoderToggle.triggerClick();
    testing_support::pumpMessages(20);
    EXPECT_TRUE(tempo->m_setup.isVisible()) << "Setup follows the encoder toggle";
    tempo->setBounds(0, 0, Dialog::WIDTH, Dialog::HEIGHT);
    testing_support::snapshotOn(*tempo, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                "settings/function_settings_tempo.png");
    EXPECT_EQ(tempo->getWidth(), 520);
    EXPECT_EQ(tempo->getHeight(), 340);

    auto modifier = dialog(Functional::modifier_1);
    EXPECT_TRUE(modifier->m_clearModifiers.getToggleState()) << "on by default";
    testing_support::snapshotOn(*modifier, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                "settings/function_settings_modifier.png");

    auto button = dialog(Functional::tap_tempo);
    ASSERT_EQ(button->m_leds[0]->m_copySources.size(), 1u);
    EXPECT_EQ(button->m_leds[0]->m_copySources[0].first, "Copy from Leds Event (Present)");
    // The source is the other selector itself, held by pointer. Selector 2 is the "Present" row
    // and selector 0 the "Not Present" row; each offers the other but not itself.
    EXPECT_EQ(button->m_leds[0]->m_copySources[0].second, button->m_leds[2].get());
    ASSERT_EQ(button->m_leds[2]->m_copySources.size(), 1u);
    EXPECT_EQ(button->m_leds[2]->m_copySources[0].first, "Copy from Leds Event (Not Present)");
}

// OK writes the dialog into the record: range ordered, sync multiplier, the toggles; the
// button-up toggle turns "Trigger on button up" off and disables it; every LED row empty
// resets the messages and clears the LED flag; all filled sets them.
TEST_F(FunctionSettingsFixture, OkWritesTheRecord)
{
    auto tempo = dialog(Functional::tempo);
    // No notification is sent here or for the next two widgets, so onOK has to read the values
    // from the widgets themselves and cannot depend on change callbacks.
    tempo->m_range.setMinAndMaxValues(100.0, 180.0, juce::dontSendNotification);
    tempo->m_sync.setValue(50.0, juce::dontSendNotification);
    tempo->m_encoderToggle.setToggleState(true, juce::dontSendNotification);
    tempo->m_encoder.down = 10;
    EXPECT_TRUE(tempo->onOK());
    auto r = record(Functional::tempo);
    EXPECT_EQ(r.range[0], 100.0f);
    EXPECT_EQ(r.range[1], 180.0f);
    EXPECT_FLOAT_EQ(r.syncMultiplier, 0.5f);
    EXPECT_TRUE(r.has(Attributes::FLAG_ENCODER));
    EXPECT_EQ(r.encoder.down, 10);

    auto mod = dialog(Functional::modifier_1);
    // Switched on first, so that the check below can see the button-up toggle switch it off again.
    mod->m_triggerOnUp.setToggleState(true, juce::dontSendNotification);
    mod->m_hold.setToggleState(true, juce::dontSendNotification);
    // setToggleState() without notification does not run onClick, so the handler is called by
    // hand.
    mod->m_hold.onClick();
    EXPECT_FALSE(mod->m_triggerOnUp.getToggleState());
    EXPECT_FALSE(mod->m_triggerOnUp.isEnabled());
    mod->m_volatile.setToggleState(true, juce::dontSendNotification);
    // This toggle is on by default. Switching it off keeps its bit out of the exact flag
    // comparison below.
    mod->m_clearModifiers.setToggleState(false, juce::dontSendNotification);
    // A modifier uses all three selectors, so the loop can fill each one. One left empty would
    // make onOK refuse.
    for (auto& led : mod->m_leds)
        led->m_message = juce::MidiMessage::noteOn(1, 36, (juce::uint8) 127);
    EXPECT_TRUE(mod->onOK());
    r = record(Functional::modifier_1);
    // Compared for equality rather than bit by bit: this also proves that "Trigger on button up",
    // switched on and then cancelled by the hold toggle, left no bit behind.
    EXPECT_EQ(r.flags, Attributes::FLAG_HOLD | Attributes::FLAG_VOLATILE | Attributes::FLAG_LED);
    EXPECT_TRUE(r.ledsOn.isNoteOn());

    // A fresh dialog has to read the record just written. Its filled selectors are then emptied to
    // test the way back.
    mod = dialog(Functional::modifier_1);
    EXPECT_TRUE(mod->m_leds[1]->m_message.has_value()) << "a record with LEDs fills the selectors";
    for (auto& led : mod->m_leds)
        led->m_message.reset();
    EXPECT_TRUE(mod->onOK());
    r = record(Functional::modifier_1);
    EXPECT_FALSE(r.has(Attributes::FLAG_LED));
    for (auto const* m : { &r.ledsNull, &r.ledsOn, &r.ledsOff })
    {
        // F0 F7 is an empty system exclusive message, the same two bytes a default-constructed
        // juce::MidiMessage holds. The record thus marks "no LED message" with a real but empty
        // message.
        ASSERT_EQ(m->getRawDataSize(), 2);
        EXPECT_EQ(m->getRawData()[0], 0xF0);
        EXPECT_EQ(m->getRawData()[1], 0xF7);
    }
}

// LED rows filled in part: "Missing Data", the dialog stays open, and nothing at all is
// written (not even the rows above the LEDs).
TEST_F(FunctionSettingsFixture, PartlyFilledLedsRefuseAndWriteNothing)
{
    testing_support::withDesktopWindows([this] {
        auto button = dialog(Functional::tap_tempo);
        // Ticked so that a partial write would show: if the toggles were stored before the LED
        // check, the flags below would not be 0.
        button->m_volatile.setToggleState(true, juce::dontSendNotification);
        button->m_leds[0]->m_message = juce::MidiMessage::controllerEvent(1, 10, 127);
        EXPECT_FALSE(button->onOK());
        auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_child->m_title.getText(), "Missing Data");
        EXPECT_EQ(box->m_child->m_text.getText(), "You must configure all leds events state");
        EXPECT_EQ(box->getWidth(), 400);
        EXPECT_EQ(record(Functional::tap_tempo).flags, 0u);
        // The box is deleted some time after it leaves its modal state. The safe pointer turns
        // null at that moment, while the raw pointer must not be used once messages are pumped.
        juce::Component::SafePointer<kormi::ui::MsgBox> safe(box);
        box->exitModalState(1);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1500));

        // Fills two of three rows. That number would do for a stateless button, so the check must
        // go by the rows this function shows and not by a fixed count.
        auto mod = dialog(Functional::modifier_2);
        mod->m_leds[0]->m_message = juce::MidiMessage::controllerEvent(1, 10, 127);
        mod->m_leds[2]->m_message = juce::MidiMessage::controllerEvent(1, 10, 0);
        EXPECT_FALSE(mod->onOK()) << "three rows: all or none";
        if (auto* open = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent()))
            open->exitModalState(1);
        // Gives the second box time to close before the block that provides the desktop windows
        // ends.
        testing_support::pumpMessages(50);
    });
}

// Encoder presets: the keys and directions select a preset or "Custom"; a preset copies
// all five fields, speed included.
TEST_F(FunctionSettingsFixture, EncoderPresetsFollowTheFields)
{
    Attributes::Encoder start;
    // A down key of 10 belongs to no preset, so the box must say "Custom". The speed is a factor
    // in the record and a percentage on the slider: 2.5 becomes 250.
    start.down = 10;
    start.speed = 2.5f;
    EncoderDialog d(start);
    EXPECT_EQ(d.getName(), "Encoder Setup");
    testing_support::pumpMessages(20);
    EXPECT_EQ(d.m_presetsBox.getText(), "Custom");
    EXPECT_EQ(d.m_speed.getValue(), 250.0);
    EXPECT_EQ(d.m_down->m_textButton.getButtonText(), "10");

    // The selector's ids start at 1 while controller values start at 0, so the value is the id
    // minus one: id 64 selects 63.
    d.m_down->onSelecValue(63 + 1);
    d.m_up->onSelecValue(65 + 1);
    EXPECT_EQ(d.m_presetsBox.getText(), "63/65");
    d.m_downInverted.setToggleState(true, juce::dontSendNotification);
    d.m_downInverted.onClick();
    testing_support::pumpMessages(20);
    EXPECT_EQ(d.m_presetsBox.getText(), "Custom");
    // The normal direction is -1 for down and 1 for up, as the preset below shows, so inverting
    // down gives 1. The keys still read 63 and 65, yet the preset no longer matches.
    EXPECT_EQ(d.m_encoder.downDirection, 1);

    // The fields hold a speed of 2.5 and an inverted down direction at this point, so the checks
    // below show that the preset overwrites both.
    d.m_presetsBox.setSelectedId(2, juce::sendNotificationSync);
    testing_support::pumpMessages(20);
    EXPECT_EQ(d.m_encoder.down, 127);
    EXPECT_EQ(d.m_encoder.up, 1);
    EXPECT_EQ(d.m_encoder.downDirection, -1);
    EXPECT_EQ(d.m_encoder.upDirection, 1);
    EXPECT_FLOAT_EQ(d.m_encoder.speed, 1.0f);
    EXPECT_FALSE(d.m_downInverted.getToggleState());
    EXPECT_FALSE(d.m_upInverted.getToggleState());
    EXPECT_EQ(d.m_down->m_textButton.getButtonText(), "127");
    EXPECT_EQ(d.m_speed.getValue(), 100.0);
    // 100 % sits in the middle of the track.
    EXPECT_NEAR(d.m_speed.valueToProportionOfLength(100.0), 0.5, 1e-6);

    d.m_presetsBox.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(d.m_encoder.down, 65);
    EXPECT_TRUE(d.m_downInverted.getToggleState());
}

// Cancel in "Encoder Setup" keeps the dialog's encoder; OK copies it; Cancel of the
// "Settings" dialog keeps the record's encoder.
TEST_F(FunctionSettingsFixture, EncoderSetupResultOnlyOnOk)
{
    testing_support::withDesktopWindows([this] {
        auto d = dialog(Functional::tempo);
        // Opens the encoder dialog and finds it as the content of the modal window. Returns null
        // if no dialog window is modal or its content is something else.
        auto openEncoder = [&]() -> EncoderDialog* {
            d->showEncoderSetup();
            auto* host = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
            return host != nullptr ? dynamic_cast<EncoderDialog*>(host->getContentComponent()) : nullptr;
        };
        // Cancel has to come first: it leaves 63 in the dialog, which the second round expects to
        // start from. After OK the value is 5.
        for (bool const ok : { false, true })
        {
            juce::Component::SafePointer<EncoderDialog> e(openEncoder());
            ASSERT_NE(e.getComponent(), nullptr);
            EXPECT_EQ(e->m_encoder.down, 63) << "made from the dialog's encoder";
            // Ids are one above the value: the cancelled round picks 1, which must be dropped, and
            // the confirmed round picks 5, which must be kept.
            e->m_down->onSelecValue(ok ? 6 : 2);
            (ok ? e->m_ok : e->m_cancel).triggerClick();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return e == nullptr; }, 1500));
            EXPECT_EQ(d->m_encoder.down, ok ? 5 : 63);
        }
        // The dialog's own encoder now holds 5, but the record still has 63, because the nested OK
        // writes to the dialog and not to the controller.
        EXPECT_TRUE(d->onCancel());
        EXPECT_EQ(record(Functional::tempo).encoder.down, 63);
    });
}
} // namespace function_settings_test
} // namespace
