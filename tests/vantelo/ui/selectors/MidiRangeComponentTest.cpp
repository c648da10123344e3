/*
 * Tests the picker that sets a key range by dragging two markers above an on-screen keyboard.
 * Ranges are half open: the high marker of 36 to 60 stands at the left edge of key 60, and the
 * last key inside is 59. A press chooses a marker and lights its key, a drag moves the range and
 * the light, and a release puts the light out. The later tests open the picker from its menu box,
 * and over a track whose controller keys it mirrors, where the lights must stay in the picker's
 * own keyboard state.
 */
#include "vantelo/ui/selectors/MidiRangeComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/style/Track.h"
#include "kormi/ui/uidef.h"

#include <gtest/gtest.h>

namespace
{
namespace key_range_picker_test
{
using vantelo::ui::MidiRangeComponent;
using testing_support::mouseAt;

/** A point inside the marker of key in the row of range i. */
juce::Point<float> marker(MidiRangeComponent& picker, int i, int key)
{
    // The middle of the marker, 4 pixels below its top edge. Its place depends on the current
    // layout and ranges, so take the point again after either has changed.
    auto const box = picker.getPath(i, key).getBounds();
    return { box.getCentreX(), box.getY() + 4.0f };
}

/** The keys lit in the picker's own state. */
std::vector<int> lit(MidiRangeComponent& picker)
{
    std::vector<int> keys;
    // 0xFFFF has a bit for each of the 16 MIDI channels, so a key counts as lit on whichever
    // channel it sounds.
    for (int k = 0; k < 128; ++k)
        if (picker.shownState().isNoteOnForChannels(0xFFFF, k))
            keys.push_back(k);
    return keys;
}

/** The x (window coordinates) of the middle of key's left edge. */
float keyLeft(MidiRangeComponent& picker, int key)
{
    // The keyboard starts 10 pixels into the window. Key 128 does not exist but is a valid range
    // end, so it maps to the keyboard's right edge.
    return 10.0f + (key >= 128 ? (float) picker.keyboard().getWidth() : picker.keyboard().getKeyStartPosition(key));
}

struct Picker
{
    // Built without a track, so there is no controller to mirror. The layout is run by hand
    // because the marker positions come from it.
    explicit Picker(juce::Range<int> range) : window(nullptr, range) { window.resized(); }
    void press(juce::Point<float> p)
    {
        window.mouseDown(mouseAt(window, p, juce::ModifierKeys::leftButtonModifier, p));
    }
    void drag(float x, juce::Point<float> from)
    {
        // Keeps the height of the press, since a drag is about x alone, and passes the press point
        // along as where the mouse went down.
        window.mouseDrag(mouseAt(window, { x, from.y }, juce::ModifierKeys::leftButtonModifier, from, true));
    }
    void release() { window.mouseUp(mouseAt(window, {}, juce::ModifierKeys(), {}, true)); }
    MidiRangeComponent window;
};
} // namespace key_range_picker_test
} // namespace

TEST(MidiRangeComponentTest, LayoutAndMarkerRows)
{
    using namespace key_range_picker_test;
    Picker p({ 36, 60 });
    auto& w = p.window;
    EXPECT_EQ(w.getHeight(), 256);
    EXPECT_EQ(w.getName(), "Select Custom Midi Range");
    EXPECT_EQ(w.keyboard().getBounds(), juce::Rectangle<int>(10, 132, w.getWidth() - 20, 64));
    // The keyboard is exactly as wide as its keys, so nothing is scrolled off and key positions
    // can be used as they are.
    EXPECT_EQ(w.keyboard().getWidth(), (int) w.keyboard().getTotalKeyboardWidth());

    // With the range from the constructor this makes three, so three rows of markers.
    w.pushRange({ 0, 128 });
    w.pushRange({ 10, 20 });
    int const n = (int) w.m_ranges.size();
    for (int i = 0; i < n; ++i)
    {
        auto const box = w.getPath(i, 60).getBounds();
        // The newest range sits lowest, next to the keyboard, and older ones stack upwards by 26
        // pixels: for n = 3 the tops are 59, 85 and 111. The lowest row ends at 111 + 16 = 127,
        // just above the keyboard at 132.
        EXPECT_FLOAT_EQ(box.getY(), (float) (111 - 26 * (n - 1 - i))) << i;
        EXPECT_FLOAT_EQ(box.getCentreX(), keyLeft(w, 60)) << i;
        EXPECT_FLOAT_EQ(box.getHeight(), 16.0f);
        EXPECT_FLOAT_EQ(box.getWidth(), 16.0f);
    }
    // The end of a range that reaches the top key is marked at the keyboard's right edge.
    EXPECT_FLOAT_EQ(w.getPath(0, 128).getBounds().getCentreX(), (float) (10 + w.keyboard().getWidth()));

    // A zone of the split (negative start) opens as the whole keyboard.
    for (auto zone : { juce::Range<int>(-1, -1), juce::Range<int>(-2, -2) })
    {
        MidiRangeComponent zoned(nullptr, zone);
        EXPECT_EQ(zoned.m_ranges, (std::vector<juce::Range<int>> { { 0, 128 } }));
    }

    testing_support::snapshotOn(w, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "MidiRangeComponent.png");
}

TEST(MidiRangeComponentTest, MarkersLightTheirKeyAndDrag)
{
    using namespace key_range_picker_test;
    {
        Picker p({ 36, 60 });
        p.press(marker(p.window, 0, 36));
        // Drag mode 1 is the low marker, 2 the high one and 0 none.
        EXPECT_EQ(p.window.m_dragMode, 1);
        EXPECT_EQ(lit(p.window), (std::vector<int> { 36 }));
        p.release();
        EXPECT_EQ(lit(p.window), (std::vector<int> {}));
        EXPECT_EQ(p.window.m_litNote, -1);

        p.press(marker(p.window, 0, 60));
        EXPECT_EQ(p.window.m_dragMode, 2);
        // The high marker lights 59, not 60, because the end of the range is exclusive.
        EXPECT_EQ(lit(p.window), (std::vector<int> { 59 }));
        p.release();
        EXPECT_EQ(lit(p.window), (std::vector<int> {}));

        p.press({ 3.0f, 3.0f }); // on no marker
        EXPECT_EQ(p.window.m_dragMode, 0);
        EXPECT_EQ(lit(p.window), (std::vector<int> {}));
    }
    // Drags of the markers of 36 to 60 through the left edges of keys (128: past the
    // keyboard's right end, by 40 pixels); one pixel left of an edge means that key.
    struct Case
    {
        char const* what;
        int markerKey;
        std::vector<int> throughKeys;
        int start, end, litWhileHeld;
    };
    // The two markers refuse differently. The high one is clamped to start + 1, so dragging it to
    // key 20 gives 36 to 37. The low one ignores a drag that goes too far and keeps its last
    // accepted key: after 58 it stays at 58, and straight from 36 it stays at 36.
    Case const cases[] = {
        { "high past the end", 60, { 128 }, 36, 128, 127 },
        { "high onto key 70", 60, { 70 }, 36, 70, 69 },
        { "high left of the low marker", 60, { 20 }, 36, 37, 36 },
        { "low onto key 40", 36, { 40 }, 40, 60, 40 },
        { "low up to end - 2, then past the high marker", 36, { 58, 128 }, 58, 60, 58 },
        { "low straight past the high marker", 36, { 128 }, 36, 60, 36 },
    };
    for (auto const& c : cases)
    {
        Picker p({ 36, 60 });
        auto const from = marker(p.window, 0, c.markerKey);
        p.press(from);
        for (int key : c.throughKeys)
            p.drag(key >= 128 ? keyLeft(p.window, 128) + 40.0f : keyLeft(p.window, key) - 1.0f, from);
        // Checked while the button is still down, because the release puts the key out.
        EXPECT_EQ(p.window.m_ranges[0], juce::Range<int>(c.start, c.end)) << c.what;
        EXPECT_EQ(lit(p.window), (std::vector<int> { c.litWhileHeld })) << c.what;
        p.release();
        EXPECT_EQ(lit(p.window), (std::vector<int> {})) << c.what;
    }
}

TEST(MidiRangeComponentTest, OverlappingMarkersTakeTheLow)
{
    using namespace key_range_picker_test;
    Picker p({ 60, 61 }); // C and C#: the two markers overlap
    auto const low = marker(p.window, 0, 60);
    auto const high = marker(p.window, 0, 61);
    // Makes sure that the point halfway between the markers also hits the high one; otherwise the
    // press below would prove nothing about which marker wins.
    ASSERT_TRUE(p.window.getPath(0, 61).contains(low.x + (high.x - low.x) / 2.0f, low.y));
    p.press({ low.x + (high.x - low.x) / 2.0f, low.y });
    EXPECT_EQ(p.window.m_dragMode, 1);
    EXPECT_EQ(lit(p.window), (std::vector<int> { 60 }));
    // The low marker of a single key cannot move right.
    p.drag(keyLeft(p.window, 70), low);
    // The start has to stay below the end of 61, so 60 is the highest key it can have, and the
    // drag is ignored.
    EXPECT_EQ(p.window.m_ranges[0], juce::Range<int>(60, 61));
    EXPECT_EQ(lit(p.window), (std::vector<int> { 60 }));
    p.release();
}

TEST(MidiRangeComponentTest, MenuBoxOpensThePicker)
{
    using namespace key_range_picker_test;
    testing_support::withDesktopWindows([] {
        // Null when nothing is modal or when the modal window is not the picker, so it serves both
        // to find the picker and to see it close.
        auto openPicker = [] {
            auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
            return host != nullptr ? dynamic_cast<MidiRangeComponent*>(host->m_pWindow) : nullptr;
        };
        for (bool ok : { true, false })
        {
            MidiRangeComponent::MenuBox box;
            std::vector<juce::Range<int>> changes;
            box.m_onChange = [&](juce::Range<int> const& r) { changes.push_back(r); };
            EXPECT_EQ(box.m_textButton.getButtonText(), "0 - 127");
            box.open();
            auto* picker = openPicker();
            ASSERT_NE(picker, nullptr);
            // The box keeps an inclusive end and the picker an exclusive one: 0 to 127 opens as {
            // 0, 128 }, and OK turns it back into { 0, 127 }.
            EXPECT_EQ(picker->m_ranges, (std::vector<juce::Range<int>> { { 0, 128 } }));
            (ok ? picker->m_ok : picker->m_cancel).triggerClick();
            // The click is posted as a message, so the picker closes while messages are pumped,
            // not inside triggerClick.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return openPicker() == nullptr; }, 2000));
            testing_support::pumpMessages(20);
            EXPECT_EQ(box.m_range, juce::Range<int>(0, 127)) << ok;
            // OK reports the range even though it equals the old one; Cancel reports nothing.
            auto const expected = ok ? std::vector<juce::Range<int>> { { 0, 127 } } : std::vector<juce::Range<int>> {};
            EXPECT_EQ(changes, expected);
            EXPECT_EQ(box.m_textButton.getButtonText(), "0 - 127");
        }
    });
}

namespace
{
namespace key_range_picker_test
{
/** Every note event a keyboard state passes on, as "on 60" / "off 60". */
struct StateSpy : juce::MidiKeyboardState::Listener
{
    void handleNoteOn(juce::MidiKeyboardState*, int, int note, float) override
    {
        events.push_back("on " + std::to_string(note));
    }
    void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override
    {
        events.push_back("off " + std::to_string(note));
    }
    std::vector<std::string> events;
};

/*  The real controllers over loopback input "Keys" (the main input), the arranger
    offline and a chord seeker (Fingered, split 54).
*/
struct PlayedKeys
{
    // The order counts: the input is added before the devices open, the style is filled in before
    // the rig is built from it, and the seeker and rig exist before the controllers.
    PlayedKeys()
    {
        m_ports.addInput("Keys");
        m_devices.m_devicesInfo = { { "Keys", "Keys", vantelo::MidiInputDevices::ROLE_MAIN, true } };
        m_devices.openAll();
        m_builder.section("Main A", 100, 1);
        m_builder.track("Bass");
        m_seeker = std::make_unique<vantelo::ChordSeeker>();
        m_seeker->setMode(1);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_rig->preset().m_splitNote = 54;
        m_controllers = std::make_unique<vantelo::MidiControllers>();
    }
    // Takes things down in reverse: the controllers go first, and the devices are closed last,
    // while the ports they use still exist.
    ~PlayedKeys()
    {
        m_controllers.reset();
        m_rig.reset();
        m_seeker.reset();
        m_devices.closeAll();
    }
    void keys(juce::MidiMessage const& m) { m_ports.feed("Keys", m); }
    vantelo::Track& left() { return *m_rig->preset().m_pMelody->track(0); }

    testing_support::ManualMidiTime m_time;
    // The ports refer to the time and the devices to the ports, so these three members have to
    // stay in this order.
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiInputDevices m_devices { m_ports };
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<vantelo::ChordSeeker> m_seeker;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::unique_ptr<vantelo::MidiControllers> m_controllers;
};
} // namespace key_range_picker_test
} // namespace

// Over a track the picker mirrors the controller's keys; its markers light keys in the
// picker alone, so a drag during a chord leaves the controller and the seeker as they were.
TEST(MidiRangeComponentTest, MarkersNeverReachTheController)
{
    using namespace key_range_picker_test;
    PlayedKeys played;
    auto& controllerState = played.m_controllers->main().keyboardState();
    // A chord around the split at 54: 48 and 52 lie below it, 55 above.
    for (int key : { 48, 52, 55 })
        played.keys(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100));
    auto const heldBefore = played.m_seeker->heldKeys();
    // Guards the comparison further down: with no keys held, an unchanged value would say nothing.
    ASSERT_GT(heldBefore, 0u);

    MidiRangeComponent window(&played.left(), played.left().m_midiRange.load());
    window.resized();
    EXPECT_EQ(window.mirroredState(), &controllerState);
    // Added after the chord was played, so its list starts empty and an entry during the drag can
    // only come from the drag.
    StateSpy spy;
    controllerState.addListener(&spy);

    // Replaces the track's own range with a known one, so the marker positions do not depend on
    // the style.
    window.m_ranges = { { 36, 60 } };
    auto const from = marker(window, 0, 36);
    // Moves the low marker from 36 through 40 to 42, lighting keys on the way. None of them may
    // show up in the controller's state, which is tested key by key below.
    testing_support::dragThrough(window, from,
                                 { { keyLeft(window, 40) - 1.0f, from.y }, { keyLeft(window, 42) - 1.0f, from.y } });
    EXPECT_EQ(window.m_ranges[0], juce::Range<int>(42, 60));
    EXPECT_EQ(spy.events, std::vector<std::string> {}) << "the controller's state heard nothing";
    EXPECT_EQ(played.m_seeker->heldKeys(), heldBefore);
    for (int key : { 36, 40, 42 })
        EXPECT_FALSE(controllerState.isNoteOnForChannels(0xFFFF, key)) << key;

    // A key played on the controller lights in the picker.
    played.keys(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100));
    // Mirroring runs one way: keys played on the controller reach the picker, both on and off, and
    // these two are the first events the spy records.
    EXPECT_TRUE(window.shownState().isNoteOnForChannels(0xFFFF, 72));
    played.keys(juce::MidiMessage::noteOff(1, 72, (juce::uint8) 0));
    EXPECT_FALSE(window.shownState().isNoteOnForChannels(0xFFFF, 72));
    EXPECT_EQ(spy.events, (std::vector<std::string> { "on 72", "off 72" }));
    // The spy is destroyed before the controllers, so it has to be taken off their state first.
    controllerState.removeListener(&spy);
    for (int key : { 48, 52, 55 })
        played.keys(juce::MidiMessage::noteOff(1, key, (juce::uint8) 0));
}
