/*
 * Checks how the melody ranges window turns the stored range of each melody source into a combo
 * choice and a zone on the keyboard picker, and what OK and Cancel leave in the sources. A
 * MelodyRig has to exist before the window, which reads its sources from the rig's arranger. After
 * opening, settle() lets the queued combo notifications run, because the zones are only right
 * after them. Edits stay in the window until onOK() writes them, and the tests read the result
 * back with stored().
 */
#include "vantelo/ui/arranger/MelodyRangesWindow.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "kormi/ui/uidef.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

namespace
{
namespace melody_ranges_test
{
using Window = vantelo::ui::ArrangerComponent::MelodyRangesWindow;
using vantelo::Track;
using Ranges = std::vector<juce::Range<int>>;

/*  The real arranger offline, split note 48 (not percussion-only), its four melody
    sources holding the given ranges.
*/
struct MelodyRig
{
    // The split note of 48 makes the chord zone 0 to 48 and the melody zone 48 to 128, ends
    // excluded. Sources beyond the end of the list keep the range they were built with; a list
    // longer than the four sources is not allowed for.
    explicit MelodyRig(Ranges const& stored)
    {
        m_builder.section("Main A", 100, 1);
        m_builder.track("Bass");
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_rig->preset().m_splitNote = 48;
        m_rig->preset().m_percussionOnly = false;
        for (size_t i = 0; i < stored.size(); ++i)
            source((int) i).m_midiRange = stored[i];
    }
    // The arranger goes before the settings manager, and the defaults are restored last so the
    // next test starts from them.
    ~MelodyRig()
    {
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }
    Track& source(int i) { return *m_rig->preset().m_pMelody->track(i); }
    // Reads all four sources, so none may be null when this is called.
    Ranges stored()
    {
        Ranges r;
        for (int i = 0; i < 4; ++i)
            r.push_back(source(i).m_midiRange.load());
        return r;
    }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
};

// Gives one id per source present, so the result is shorter than four when a source is missing.
// The ids are 1 for the full range, 2 for chords, 3 for melody and 4 for custom.
std::vector<int> combos(Window& w)
{
    std::vector<int> ids;
    for (size_t i = 0; i < w.sources().size(); ++i)
        ids.push_back(w.m_combos[i].getSelectedId());
    return ids;
}

/** Lets the window's asynchronous combo notifications run. */
void settle()
{
    testing_support::pumpMessages(40);
}

// One source of each kind. The named constants stand for a zone and are stored as such, while {
// 24, 60 } is a custom range of plain note numbers covering notes 24 to 59.
Ranges const kStored { Track::MIDI_RANGE_CHORDS, Track::MIDI_RANGE_MELODY, Track::MIDI_RANGE_FULL, { 24, 60 } };
} // namespace melody_ranges_test
} // namespace

TEST(MelodyRangesWindowTest, OpensOnTheStoredChoices)
{
    using namespace melody_ranges_test;
    MelodyRig rig(kStored);
    Window w;
    EXPECT_EQ(w.getName(), "Melody Ranges");
    EXPECT_EQ(combos(w), (std::vector<int> { 2, 3, 1, 4 }));
    EXPECT_EQ(w.m_midiRange->m_ranges, (Ranges { { 0, 128 }, { 0, 128 }, { 0, 128 }, { 24, 60 } }))
        << "zones wait for the first notifications";
    settle();
    // The chord and melody choices now show the zones made by the split at 48; the full and custom
    // ranges are as before.
    EXPECT_EQ(w.m_midiRange->m_ranges, (Ranges { { 0, 48 }, { 48, 128 }, { 0, 128 }, { 24, 60 } }));
    EXPECT_EQ(w.m_midiRange->m_extension, &w);
    EXPECT_EQ(w.m_labels[0].getText(), "Left:");
    EXPECT_EQ(w.m_labels[0].findColour(juce::Label::backgroundColourId), juce::Colour(0xFF225E5E));
    EXPECT_EQ(*w.midiRangeComponent_getFillColor(2), juce::Colour(0xFF3A8CCC));

    // OK stores the zone constants, not the numbers shown; nothing changes before it.
    EXPECT_EQ(rig.stored(), kStored);
    EXPECT_TRUE(w.onOK());
    EXPECT_EQ(rig.stored(), kStored);

    // Layout: a column of boxes beside the picker at its own width, above the footer.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.m_combos[(size_t) i].getBounds(), juce::Rectangle<int>(67, 29 + 26 * i, 139, 22)) << i;
    // The 220 pixels are the picker's left edge at 213 plus a margin of 7 on the right.
    EXPECT_EQ(w.m_midiRange->getBounds(), juce::Rectangle<int>(213, 0, w.getWidth() - 220, 216));
    EXPECT_EQ(w.getWidth() - 220, (int) w.m_midiRange->keyboard().getTotalKeyboardWidth() + 20);
    testing_support::snapshotOn(w, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "MelodyRangesWindow.png");
}

TEST(MelodyRangesWindowTest, ChoicesAndWhatOKStores)
{
    using namespace melody_ranges_test;
    {
        // A range excludes its end, so { 0, 127 } leaves out note 127 and is not the full range {
        // 0, 128 }.
        MelodyRig rig({ { 0, 127 }, Track::MIDI_RANGE_FULL, Track::MIDI_RANGE_FULL, Track::MIDI_RANGE_FULL });
        Window w;
        EXPECT_EQ(combos(w), (std::vector<int> { 4, 1, 1, 1 })) << "0 to 127 is a custom range";
    }
    MelodyRig rig(kStored);
    Window w;
    settle();
    // "Chords Range" then "Custom Range" keeps the keys shown, stored as numbers.
    w.m_combos[3].setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(w.m_midiRange->m_ranges[3], juce::Range<int>(0, 48));
    // Switching to custom keeps the 0 to 48 just shown instead of returning to the stored 24 to
    // 60.
    w.m_combos[3].setSelectedId(4, juce::sendNotificationSync);
    w.m_combos[2].setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(w.m_midiRange->m_ranges[2], juce::Range<int>(48, 128));
    w.m_combos[0].setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(w.onOK());
    // Source 1 was never touched and keeps its constant. Source 3 shows the same keys as the chord
    // zone but is stored as numbers, so it would no longer follow the split note.
    EXPECT_EQ(rig.stored(),
              (Ranges { Track::MIDI_RANGE_FULL, Track::MIDI_RANGE_MELODY, Track::MIDI_RANGE_MELODY, { 0, 48 } }));
}

TEST(MelodyRangesWindowTest, DraggingSwitchesThatSourceToCustom)
{
    using namespace melody_ranges_test;
    MelodyRig rig(kStored);
    Window w;
    settle();
    auto& picker = *w.m_midiRange;
    // Piece 0 of a source's range is the one that moves its start: the drag below changes 0 to 30
    // and leaves the end at 128.
    auto const box = picker.getPath(2, 0).getBounds(); // source 2: 0 to 128
    juce::Point<float> const from { box.getCentreX(), box.getY() + 4.0f };
    // The keyboard begins 10 pixels inside the picker. One pixel is taken off so the pointer stops
    // just left of key 30, which becomes the new start.
    auto const to = 10.0f + picker.keyboard().getKeyStartPosition(30) - 1.0f;
    testing_support::dragThrough(picker, from, { { to, from.y } });
    EXPECT_EQ(picker.m_ranges[2], juce::Range<int>(30, 128));
    settle();
    EXPECT_EQ(combos(w), (std::vector<int> { 2, 3, 4, 4 }));
    EXPECT_TRUE(w.onOK());
    EXPECT_EQ(rig.stored(), (Ranges { Track::MIDI_RANGE_CHORDS, Track::MIDI_RANGE_MELODY, { 30, 128 }, { 24, 60 } }));
}

TEST(MelodyRangesWindowTest, CancelWritesNothing)
{
    using namespace melody_ranges_test;
    testing_support::withDesktopWindows([] {
        MelodyRig rig(kStored);
        // Handed over to ModalWindow::show and not deleted here; the test does not touch w again
        // after clicking Cancel.
        auto* w = new Window();
        kormi::ui::ModalWindow::show(w, {}, false);
        settle();
        w->m_combos[0].setSelectedId(1, juce::sendNotificationSync);
        w->m_combos[3].setSelectedId(3, juce::sendNotificationSync);
        // triggerClick only posts the click, so messages have to run before the window closes.
        w->m_cancel.triggerClick();
        ASSERT_TRUE(
            testing_support::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000));
        EXPECT_EQ(rig.stored(), kStored);
    });
}

// With a melody source missing, the window shows a row per source present.
TEST(MelodyRangesWindowTest, RowPerSourcePresent)
{
    using namespace melody_ranges_test;
    MelodyRig rig(kStored);
    // A reference to the preset's own list, so clearing an entry makes that source disappear for
    // the window. The pointer is kept in last to be put back.
    auto& tracks = rig.m_rig->preset().m_pMelody->m_tracks;
    auto* last = tracks[3];
    tracks[3] = nullptr;
    {
        Window w;
        settle();
        EXPECT_EQ(w.sources().size(), 3u);
        EXPECT_EQ(w.m_midiRange->m_ranges.size(), 3u);
        // The fourth combo still exists but is hidden, so code that walks the combos has to stop
        // at the number of sources.
        EXPECT_FALSE(w.m_combos[3].isVisible());
        w.m_combos[0].setSelectedId(1, juce::sendNotificationSync);
        EXPECT_TRUE(w.onOK());
    }
    // Put back once the window is gone and before stored(), which dereferences all four sources.
    tracks[3] = last;
    EXPECT_EQ(rig.stored(),
              (Ranges { Track::MIDI_RANGE_FULL, Track::MIDI_RANGE_MELODY, Track::MIDI_RANGE_FULL, { 24, 60 } }));
}

// Percussion only, no source qualifying for the chord zone: the split is 0.
TEST(MelodyRangesWindowTest, PercussionOnlyHasNoChordZone)
{
    using namespace melody_ranges_test;
    MelodyRig rig(kStored);
    rig.m_rig->preset().m_percussionOnly = true;
    // Declared after the rig, so it is destroyed first, while the settings manager still exists.
    vantelo::Settings::AutoReinstate considerLeft(vantelo::Settings::Id::arranger_off_consider_left, 0);
    Window w;
    settle();
    // With the split at 0 the chord zone is the empty range 0 to 0 and the melody zone covers
    // every key.
    EXPECT_EQ(w.m_midiRange->m_ranges[0], juce::Range<int>(0, 0));
    EXPECT_EQ(w.m_midiRange->m_ranges[1], juce::Range<int>(0, 128));
    EXPECT_TRUE(w.onOK());
    // The empty zone is only what is shown; OK still stores the chord constant.
    EXPECT_EQ(rig.stored(), kStored);
}
