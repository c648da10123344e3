/*
 * Checks the dialog that picks a range of MIDI keys by sending it made-up mouse events and reading
 * back its ranges, drag mode and lit keys. A small wrapper owns the dialog and turns press, drag
 * and release into those events, while helper functions work out where a marker or a key edge
 * lies. Ranges are half-open, so the upper marker stands at the left edge of the first key outside
 * the range. The last test opens the dialog modally from its menu box and needs a running message
 * loop.
 */
#include "vantelo/ui/MidiRangeComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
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
    auto const box = picker.getPath(i, key).getBounds();
    // The point is 4 pixels below the marker's top on its centre line, inside a box 16 pixels
    // high.
    return { box.getCentreX(), box.getY() + 4.0f };
}

/** The keys lit in the picker's own state. */
std::vector<int> lit(MidiRangeComponent& picker)
{
    std::vector<int> keys;
    // The mask 0xFFFF covers all 16 channels, so a key counts as lit whichever channel holds it.
    // The result is in ascending order, which lets tests compare whole lists.
    for (int k = 0; k < 128; ++k)
        if (picker.shownState().isNoteOnForChannels(0xFFFF, k))
            keys.push_back(k);
    return keys;
}

/** The x (window coordinates) of the middle of key's left edge. */
float keyLeft(MidiRangeComponent& picker, int key)
{
    // The 10 is the keyboard's left inset in the window. Key 128 does not exist, but it is the end
    // of a range that reaches the top key, so it maps to the keyboard's right end.
    return 10.0f + (key >= 128 ? (float) picker.keyboard().getWidth() : picker.keyboard().getKeyStartPosition(key));
}

struct Picker
{
    explicit Picker(juce::Range<int> range) : window(nullptr, range) { window.resized(); }
    void press(juce::Point<float> p) { window.mouseDown(mouseAt(window, p, juce::ModifierKeys::leftButtonModifier, p)); }
    void drag(float x, juce::Point<float> from)
    {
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
    EXPECT_EQ(w.keyboard().getWidth(), (int) w.keyboard().getTotalKeyboardWidth());

    w.pushRange({ 0, 128 });
    w.pushRange({ 10, 20 });
    int const n = (int) w.m_ranges.size();
    for (int i = 0; i < n; ++i)
    {
        auto const box = w.getPath(i, 60).getBounds();
        // Rows stack upwards from the keyboard, the last range lowest. With three ranges the tops
        // are 59, 85 and 111; the lowest marker ends at 127, 5 pixels above the keyboard at 132.
        EXPECT_FLOAT_EQ(box.getY(), (float) (111 - 26 * (n - 1 - i))) << i;
        EXPECT_FLOAT_EQ(box.getCentreX(), keyLeft(w, 60)) << i;
        EXPECT_FLOAT_EQ(box.getHeight(), 16.0f);
        EXPECT_FLOAT_EQ(box.getWidth(), 16.0f);
    }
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
        EXPECT_EQ(p.window.m_dragMode, 1);
        EXPECT_EQ(lit(p.window), (std::vector<int> { 36 }));
        p.release();
        EXPECT_EQ(lit(p.window), (std::vector<int> {}));
        EXPECT_EQ(p.window.m_litNote, -1);

        p.press(marker(p.window, 0, 60));
        EXPECT_EQ(p.window.m_dragMode, 2);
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
        // start and end are the half-open range after the drags. The lit key is start for the low
        // marker and end - 1, the last key inside, for the high one.
        int start, end, litWhileHeld;
    };
    // The high marker is clamped: aimed at key 20 with the low one at 36, it stops at 37 and
    // leaves one key. The low marker is not: a move past the high one is ignored, so it keeps its
    // last accepted key, 58 or 36.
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
    // Guards the premise that the midpoint hits the high marker too; otherwise the low one would
    // win with no contest.
    ASSERT_TRUE(p.window.getPath(0, 61).contains(low.x + (high.x - low.x) / 2.0f, low.y));
    p.press({ low.x + (high.x - low.x) / 2.0f, low.y });
    EXPECT_EQ(p.window.m_dragMode, 1);
    EXPECT_EQ(lit(p.window), (std::vector<int> { 60 }));
    // The low marker of a single key cannot move right.
    p.drag(keyLeft(p.window, 70), low);
    EXPECT_EQ(p.window.m_ranges[0], juce::Range<int>(60, 61));
    EXPECT_EQ(lit(p.window), (std::vector<int> { 60 }));
    p.release();
}

TEST(MidiRangeComponentTest, MenuBoxOpensThePicker)
{
    using namespace key_range_picker_test;
    testing_support::withDesktopWindows([] {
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
            EXPECT_EQ(picker->m_ranges, (std::vector<juce::Range<int>> { { 0, 128 } }));
            (ok ? picker->m_ok : picker->m_cancel).triggerClick();
            // triggerClick() posts its click, so the message loop has to run before the picker
            // closes.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return openPicker() == nullptr; }, 2000));
            // Gives a late change report time to arrive, so that an empty list after cancel means
            // something.
            testing_support::pumpMessages(20);
            EXPECT_EQ(box.m_range, juce::Range<int>(0, 127)) << ok;
            // The picker's end is exclusive and the box's inclusive, so { 0, 128 } comes back as 0
            // to 127. OK reports once even for an untouched range; cancel reports nothing.
            auto const expected = ok ? std::vector<juce::Range<int>> { { 0, 127 } } : std::vector<juce::Range<int>> {};
            EXPECT_EQ(changes, expected);
            EXPECT_EQ(box.m_textButton.getButtonText(), "0 - 127");
        }
    });
}
