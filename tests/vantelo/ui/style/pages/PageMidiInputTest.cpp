/*
 * Drives the boxes of the "Midi" page, mostly by calling their selection callbacks directly, and
 * compares what the track stored with the box's text and the ticks in its menu. The rig supplies
 * the open inputs, counts the saves of the settings side file and catches the range window, so a
 * test can answer it with OK or Cancel. The octave box is worked by real clicks and also from a
 * second thread, so those checks have to run the message loop before they look at the result.
 */
#include "vantelo/ui/style/pages/PageMidiInput.h"

#include "PagesKit.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace page_midi_input_test
{
using namespace testing_support::track_pages;

/** The page on a track "Lead", with the input "Keys" open. */
struct MidiPageOnTrack
{
    // The members are built in this order and destroyed in reverse. The input is open before the
    // header creates its page, and the header goes before the track and the owner it points to.
    MidiPageRig rig;
    std::shared_ptr<vantelo::MidiInputPort> keys = rig.open("Keys");
    testing_support::StyleBuilder builder;
    Track& track = builder.track("Lead");
    TrackComponent header { &rig.owner, &track, -1 };
    TrackComponent::PageMidiInput* page = pageOf<TrackComponent::PageMidiInput>(header);
    // The comma expression only serves to run hold() from a member initializer, once the header
    // exists; the stored value is always true.
    bool held = (rig.hold(header), true); // its range window through the rig's services
};

// The parts of a popup menu entry that the tests compare.
struct MenuLine
{
    int id;
    juce::String text;
    bool ticked;
    bool operator==(MenuLine const& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
};

// Flattens the top level of a menu in display order. Separators are left out, so an index into the
// result does not count them.
std::vector<MenuLine> linesOf(juce::PopupMenu const& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        if (!item.isSeparator)
            lines.push_back({ item.itemID, item.text, item.isTicked });
    }
    return lines;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of MenuLine.
void PrintTo(MenuLine const& l, std::ostream* os)
{
    *os << l.id << " " << l.text << (l.ticked ? " (ticked)" : "");
}

// The device menu lists the open inputs without the chords one, counting only those listed.
TEST(TrackMidiPage, DeviceMenuAndChoices)
{
    testing_support::withDesktopWindows([] {
        MidiPageRig rig;
        testing_support::StyleBuilder builder;
        auto& track = builder.track("Lead");
        {
            // With no input open the box is disabled and says why. This header is gone before the
            // first input opens, so the checks further down use a page created with the inputs in
            // place.
            TrackComponent header(&rig.owner, &track, -1);
            auto* page = pageOf<TrackComponent::PageMidiInput>(header);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "No Enabled Midi Devices");
            EXPECT_FALSE(page->m_device.isEnabled());
        }
        // The inputs are opened in the order A, C, B, and C then takes the chords role. The menu
        // skips C, so B gets id 2 although it was opened third.
        auto a = rig.open("A");
        auto c = rig.open("C");
        auto b = rig.open("B");
        rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_CHORDS, c);
        TrackComponent header(&rig.owner, &track, -1);
        auto* page = pageOf<TrackComponent::PageMidiInput>(header);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->m_device.isEnabled());
        EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Main Device (None Enabled)");
        // The fixed entries have negative ids, which leaves the positive ones, from 1 up, for the
        // listed inputs.
        EXPECT_EQ(linesOf(*page->getDeviceMenu()), std::vector<MenuLine>({ { -1, "Main Device (None Enabled)", true },
                                                                           { 1, "A", false },
                                                                           { 2, "B", false },
                                                                           { -2, "Advanced...", false } }));

        page->onSelectDevice(2);
        // This is a copy of the list's first entry, so it has to be fetched again after a later
        // selection.
        auto first = track.m_midiInputs.front();
        EXPECT_EQ(first.device, b.get());
        EXPECT_EQ(first.id, b->getIdentifier());
        EXPECT_EQ(first.name, "B");
        EXPECT_EQ(first.flags, 6u);
        EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "B");
        EXPECT_EQ(rig.m_saves, 1);
        // Index 2 is B, because index 0 is the main device entry.
        EXPECT_TRUE(linesOf(*page->getDeviceMenu())[2].ticked);

        page->onSelectDevice(7); // no such entry: only the save
        EXPECT_EQ(track.m_midiInputs.front().device, b.get());
        EXPECT_EQ(rig.m_saves, 2);

        // The main role goes to A before the selection, so the box can name it; with no main input
        // it read "None Enabled" above.
        rig.devices.setRoleInput(vantelo::MidiInputDevices::ROLE_MAIN, a);
        page->onSelectDevice(TrackComponent::PageMidiInput::MAIN_DEVICE);
        first = track.m_midiInputs.front();
        // The main device is stored under a fixed id with no name and no device pointer, so the
        // entry does not depend on which input has the role. Its flags differ from those of a
        // named device, 6, only in the lowest bit.
        EXPECT_EQ(first.id, "__main__");
        EXPECT_EQ(first.name, "");
        EXPECT_EQ(first.device, nullptr);
        EXPECT_EQ(first.flags, 7u);
        EXPECT_EQ(page->m_device.m_textButton.getButtonText(), "Main Device (A)");
        EXPECT_EQ(rig.m_saves, 3);

        // Bound to the chords input, and to an input that is not open.
        struct Case
        {
            juce::String id, name;
            vantelo::MidiInputPort* device;
            char const* text;
            // True only for the input that is not open. The chords input is open, so it gets a
            // remark in the text but is not marked as missing.
            bool missing;
        };
        for (auto const& k : { Case { c->getIdentifier(), "C", c.get(), "C(Used for Chords)", false },
                               Case { "gone", "Old Keys", nullptr, "Old Keys (Not Enabled)", true } })
        {
            track.m_midiInputs.edit([&](auto& list) {
                list.front().flags = 6;
                list.front().id = k.id;
                list.front().name = k.name;
                list.front().device = k.device;
            });
            // The list was edited behind the page's back, so the box is refreshed explicitly
            // before its text is read.
            page->updateUI();
            EXPECT_EQ(page->m_device.m_textButton.getButtonText(), k.text);
            EXPECT_EQ(page->m_device.m_missing, k.missing) << k.text;
        }

        // An empty list: the boxes stay empty and the selections change nothing.
        track.m_midiInputs.clear();
        TrackComponent empty(&rig.owner, &track, -1);
        auto* bare = pageOf<TrackComponent::PageMidiInput>(empty);
        EXPECT_EQ(bare->m_channel.m_textButton.getButtonText(), "");
        // Both calls ask for a device or channel while the track has no entry to change, and they
        // must not create one.
        bare->onSelectDevice(1);
        bare->onSelectMidiIn(3);
        EXPECT_TRUE(track.m_midiInputs.empty());
    });
}

// Channel, velocity and range boxes.
TEST(TrackMidiPage, ChannelVelocityAndRange)
{
    testing_support::withDesktopWindows([] {
        MidiPageOnTrack fixture;
        auto& rig = fixture.rig;
        auto& track = fixture.track;
        auto* page = fixture.page;
        ASSERT_NE(page, nullptr);

        struct Channel
        {
            int id, stored;
            char const* text;
            int saves;
        };
        // The entry for all channels has id -1 and is stored as channel 0. Id 0 is what a popup
        // menu returns when it is closed without a choice, so it leaves both the channel and the
        // count of 3 saves alone.
        for (auto const& k : { Channel { 5, 5, "Midi In: 5", 1 }, Channel { 5, 5, "Midi In: 5", 2 },
                               Channel { -1, 0, "Midi In: All", 3 }, Channel { 0, 0, "Midi In: All", 3 } })
        {
            page->onSelectMidiIn(k.id);
            EXPECT_EQ(track.m_midiInputs.front().channel, k.stored) << k.id;
            EXPECT_EQ(page->m_channel.m_textButton.getButtonText(), k.text);
            EXPECT_EQ(rig.m_saves, k.saves) << "a same channel still saves, a dismissed menu does not";
        }
        EXPECT_TRUE(linesOf(*page->getMidiInMenu()).front().ticked);

        struct Velocity
        {
            int velocity;
            char const* text;
            bool dynamic, fixed, boost;
        };
        // The mode is read from the stored number alone: -1 shows D, 64 shows F and 1020 shows B,
        // with exactly one entry ticked each time.
        for (auto const& v :
             { Velocity { -1, "Velocity D", true, false, false }, Velocity { 64, "Velocity F", false, true, false },
               Velocity { 1020, "Velocity B", false, false, true } })
        {
            track.m_midiVelocity = v.velocity;
            // Id 0 picks no entry, so the box must show the mode of the value just written to the
            // track.
            page->onVelocity(0);
            EXPECT_EQ(page->m_velocity.m_textButton.getButtonText(), v.text);
            std::vector<bool> ticks;
            auto const menu = page->getVelocityMenu();
            // Unlike linesOf, this loop keeps every item, so the comparison also requires the menu
            // to hold exactly three.
            for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
                ticks.push_back(it.getItem().isTicked);
            EXPECT_EQ(ticks, std::vector<bool>({ v.dynamic, v.fixed, v.boost })) << v.velocity;
        }
        // The loop left the velocity at 1020, so the -1 read back can only come from this choice.
        page->onVelocity(-1);
        EXPECT_EQ(track.m_midiVelocity.load(), -1);

        page->onSelectRange(2);
        EXPECT_EQ(track.m_midiRange.load(), Track::MIDI_RANGE_CHORDS);
        EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Chords Range");
        EXPECT_FALSE(rig.m_rangeOpenedWith) << "a preset range opens the menu, not the window";

        // A range of 0 to 127 is not what the "Full Range" preset stores, so the page treats it as
        // custom. Ids start at 1 here, which puts entry 4 at index 3.
        track.m_midiRange = juce::Range<int>(0, 127);
        page->updateUI();
        EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Custom Range");
        EXPECT_EQ(linesOf(*page->getRangeMenu())[3], (MenuLine { 4, "Custom Range", true }));
        page->onRangeClick(); // a custom range opens the window at once
        ASSERT_TRUE(rig.m_rangeOpenedWith);
        EXPECT_EQ(*rig.m_rangeOpenedWith, juce::Range<int>(0, 127));
        // Answers with OK: the rig writes the new range into the window and then reports 1 to the
        // page.
        rig.m_rangeDone(juce::Range<int>(36, 60));
        EXPECT_EQ(track.m_midiRange.load(), juce::Range<int>(36, 60));
        // Entry 4 opens the window again, and the rig replaces m_rangeDone with one for the new
        // window. The Cancel that follows reports 0 without writing a range, so 36 to 60 has to
        // survive.
        page->onSelectRange(4);
        rig.m_rangeDone(std::nullopt); // Cancel
        EXPECT_EQ(track.m_midiRange.load(), juce::Range<int>(36, 60));
        EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Custom Range");
        page->onSelectRange(1);
        EXPECT_EQ(page->m_range.m_textButton.getButtonText(), "Full Range");
    });
}

// The octave box shifts the transposition by whole octaves and keeps the rest.
TEST(TrackMidiPage, OctaveArrows)
{
    testing_support::withDesktopWindows([] {
        MidiPageOnTrack fixture;
        auto& track = fixture.track;
        auto& header = fixture.header;
        auto* page = fixture.page;
        ASSERT_NE(page, nullptr);
        auto& box = page->m_octave;
        struct Case
        {
            int from;
            bool up;
            int to;
            char const* before;
            char const* after;
        };
        // The text shows transposition / 12 cut towards zero, so 7 and -5 both read 0 while -24
        // reads -2. A click moves the track by 12: from 7 up to 19, which reads +1, or from 7 down
        // to -5.
        for (auto const& c :
             { Case { 7, true, 19, "Octave (0)", "Octave (+1)" }, Case { 7, false, -5, "Octave (0)", "Octave (0)" },
               Case { 12, false, 0, "Octave (+1)", "Octave (0)" },
               Case { -24, false, -36, "Octave (-2)", "Octave (-3)" } })
        {
            SCOPED_TRACE(c.from);
            track.setMidiOutputTransposition(c.from);
            // Nothing is pumped before this check: a change made on this thread must already be in
            // the box.
            EXPECT_EQ(box.m_formatter(box.m_value), c.before);
            (c.up ? box.m_increment : box.m_decrement).triggerClick();
            // The click arrives through the message queue. The result of the wait is not tested
            // here, since the next comparison fails if the value never moved.
            testing_support::pumpUntil([&] { return track.m_midiOutputTransposition.load() != c.from; }, 2000);
            EXPECT_EQ(track.m_midiOutputTransposition.load(), c.to);
            EXPECT_EQ(box.m_formatter(box.m_value), c.after);
        }

        // A change made on another thread reaches the box through the message thread.
        std::thread elsewhere([&] { track.setMidiOutputTransposition(31); });
        // Joining first settles the track's value, so only its passage to the box is still
        // outstanding when the loop runs.
        elsewhere.join();
        // The box holds the fraction, 31 / 12 = 2.58, and only its text is cut to +2. The last
        // case left it at -36 / 12 = -3, so passing 2.5 proves that the new value has arrived.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return box.m_value > 2.5f; }, 2000));
        EXPECT_EQ(box.m_formatter(box.m_value), "Octave (+2)");

        track.setMidiOutputTransposition(7);
        header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
        header.resized();
        // After the layout, the range and octave boxes must end flush with the device box.
        EXPECT_EQ(page->m_range.getRight(), page->m_device.getRight());
        EXPECT_EQ(page->m_octave.getRight(), page->m_device.getRight());
        testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND,
                                    "style-editor/track-midi-page.png");
    });
}
} // namespace page_midi_input_test
} // namespace
