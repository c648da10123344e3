/*
 * Tests the two editors that change a track's velocity and its MIDI event filter, on tracks made
 * by a StyleBuilder. The velocity sliders write into the track as they move. The filter dialog
 * works in two stages instead: it edits a copy, onOK() turns the dialog into a choice object, and
 * the static apply() carries that choice to the tracks, so onOK() has to run before apply(). The
 * filter tests then compare what each track owns, where a null filter means that the track
 * inherits the style's.
 */
#include "vantelo/ui/style/TrackEditors.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

namespace
{
namespace track_editors_test
{
using vantelo::ui::TrackMidiEventsFilterComponent;
using vantelo::ui::VelocityMenuComponent;

// Each stored velocity: where the Fixed and Boost sliders start, and what a move of each stores.
TEST(VelocityMenu, EncodingTable)
{
    testing_support::StyleBuilder builder;
    auto& track = builder.track("Lead");
    struct Case
    {
        // One int holds both modes: 0 to 127 is a fixed velocity, 1000 plus a percentage from -100
        // to 100 is a boost, and -1 is neither. 950 thus reads as a boost of -50, while the Fixed
        // slider, with no fixed value to show, starts at 100.
        int stored;
        double fixedStart;
        double boostStart;
        int fixedMoveTo;
        int fixedStores;
        int boostMoveTo;
        int boostStores;
    };
    for (auto const& c : { Case { -1, 100, 0, 64, 64, 20, 1020 }, Case { 64, 64, 0, 127, 127, -100, 900 },
                           Case { 950, 100, -50, 0, 0, 100, 1100 }, Case { 1020, 100, 20, 5, 5, -50, 950 } })
    {
        SCOPED_TRACE(c.stored);
        track.m_midiVelocity = c.stored;
        // Both components are built before either slider moves, because both must take their start
        // value from the stored number and the first move overwrites it.
        VelocityMenuComponent fixed(&track, VelocityMenuComponent::FIXED);
        VelocityMenuComponent boost(&track, VelocityMenuComponent::BOOST);
        EXPECT_EQ(fixed.m_slider.getValue(), c.fixedStart);
        EXPECT_EQ(boost.m_slider.getValue(), c.boostStart);
        EXPECT_EQ(track.m_midiVelocity.load(), c.stored) << "opening the menu changes nothing";
        EXPECT_EQ(boost.m_slider.getTextFromValue(boost.m_slider.getValue()), juce::String((int) c.boostStart) + "%");
        EXPECT_EQ(fixed.m_slider.getMaximum(), 127.0);
        EXPECT_EQ(boost.m_slider.getMinimum(), -100.0);

        // The synchronous notification runs the slider's handler inside setValue(), so the stored
        // number can be checked on the next line. The targets in the table differ from the start
        // values because a JUCE slider reports nothing when its value stays the same.
        fixed.m_slider.setValue(c.fixedMoveTo, juce::sendNotificationSync);
        EXPECT_EQ(track.m_midiVelocity.load(), c.fixedStores);
        boost.m_slider.setValue(c.boostMoveTo, juce::sendNotificationSync);
        EXPECT_EQ(track.m_midiVelocity.load(), c.boostStores);
        EXPECT_EQ(VelocityMenuComponent::modeOf(c.boostStores), VelocityMenuComponent::BOOST);
    }
    int width = 0, height = 0;
    VelocityMenuComponent item(&track, VelocityMenuComponent::FIXED);
    item.getIdealSize(width, height);
    item.setSize(width, height);
    EXPECT_EQ(item.m_slider.getBounds(), juce::Rectangle<int>(7, 7, 246, 26));
}

/*  A style whose filter lets programs through, the tracks Bass (own filter without
    programs), Piano and Strings (none) and Piano's variation.
*/
struct TrackEventsFilter : ::testing::Test
{
    void SetUp() override
    {
        // This comes before Bass copies the filter: the copy must pass volume, or Bass would start
        // in state 2 instead of the 1 that the first row expects.
        builder.style().m_eventsFilter.setAll(true);
        bass = &builder.track("Bass");
        piano = &builder.track("Piano");
        strings = &builder.track("Strings");
        variation = &builder.track("Piano 2", vantelo::CTA::RTR_PITCH_SHIFT, piano);
        auto own = std::make_unique<kormi::midi::EventsFilter>(builder.style().m_eventsFilter);
        own->clear(PROGRAM);
        bass->setEventsFilter(std::move(own));
    }

    static constexpr unsigned PROGRAM = 131;
    static constexpr unsigned VOLUME = 132;
    testing_support::StyleBuilder builder;
    vantelo::Track* bass = nullptr;
    vantelo::Track* piano = nullptr;
    vantelo::Track* strings = nullptr;
    vantelo::Track* variation = nullptr;
};

TEST_F(TrackEventsFilter, InheritOrOverride)
{
    testing_support::withDesktopWindows([this] {
        struct Case
        {
            vantelo::Track* track;
            int startMode;
            int chosenMode;
            bool all;
            // Handed to apply() in each row, but it reaches beyond the dialog's own track only
            // when all is true: the first row selects three tracks and changes just Strings.
            std::vector<vantelo::Track*> selected;
            // After OK: whether each of bass, piano, strings has an own filter passing volume (1),
            // an own filter blocking volume (2), none (0).
            std::array<int, 3> after;
        };
        auto stateOf = [](vantelo::Track* t) {
            if (t->m_pEventsFilter == nullptr)
                return 0;
            return t->m_pEventsFilter->is(VOLUME) ? 1 : 2;
        };
        // The rows run on the same tracks without a reset, so their order matters: each startMode
        // fits what the row before left behind. Strings inherits in the first row, gets its own
        // filter there, and so opens as overriding in the second.
        for (auto const& c : {
                 Case { strings,
                        TrackMidiEventsFilterComponent::INHERITS,
                        TrackMidiEventsFilterComponent::OVERRIDES,
                        false,
                        { bass, piano, strings },
                        { 1, 0, 2 } },
                 Case { strings,
                        TrackMidiEventsFilterComponent::OVERRIDES,
                        TrackMidiEventsFilterComponent::OVERRIDES,
                        true,
                        { bass, piano, strings },
                        { 2, 2, 2 } },
                 Case { bass,
                        TrackMidiEventsFilterComponent::OVERRIDES,
                        TrackMidiEventsFilterComponent::INHERITS,
                        false,
                        { bass, piano },
                        { 0, 2, 2 } },
                 Case { piano,
                        TrackMidiEventsFilterComponent::OVERRIDES,
                        TrackMidiEventsFilterComponent::INHERITS,
                        true,
                        { piano, strings },
                        { 0, 0, 0 } },
             })
        {
            SCOPED_TRACE(c.track->getName());
            TrackMidiEventsFilterComponent dialog(&builder.style(), c.track);
            EXPECT_EQ(dialog.getName(), c.track->getName() + " Midi Events");
            EXPECT_EQ(dialog.m_mode.getSelectedId(), c.startMode);
            EXPECT_EQ(dialog.m_pTable->isEnabled(), c.startMode == TrackMidiEventsFilterComponent::OVERRIDES);
            dialog.m_mode.setSelectedId(c.chosenMode, juce::sendNotificationSync);
            EXPECT_EQ(dialog.m_pTable->isEnabled(), c.chosenMode == TrackMidiEventsFilterComponent::OVERRIDES);
            // The table edits the working copy; nothing reaches a track before OK.
            dialog.m_filter.clear(VOLUME);
            EXPECT_TRUE(builder.style().m_eventsFilter.is(VOLUME));
            // Ticked before onOK(), because apply() is given the choice object and not the dialog,
            // so the tick has to be part of that choice by then.
            dialog.m_allSelected.setToggleState(c.all, juce::dontSendNotification);
            ASSERT_TRUE(dialog.onOK());
            int snapshots = 0;
            TrackMidiEventsFilterComponent::apply(*dialog.m_spChoice, c.track, c.selected, [&] { ++snapshots; });
            // One history step per OK, however many tracks change: the second row rewrites three
            // filters with a single call.
            EXPECT_EQ(snapshots, 1);
            EXPECT_EQ((std::array<int, 3> { stateOf(bass), stateOf(piano), stateOf(strings) }), c.after);
        }
        // Every track got a copy of its own.
        piano->m_pEventsFilter = std::make_unique<kormi::midi::EventsFilter>();
        // The last row left all three tracks without a filter and Piano has just been given one,
        // so this choice both replaces an existing filter and creates missing ones.
        TrackMidiEventsFilterComponent dialog(&builder.style(), strings);
        dialog.m_mode.setSelectedId(TrackMidiEventsFilterComponent::OVERRIDES, juce::sendNotificationSync);
        dialog.m_allSelected.setToggleState(true, juce::dontSendNotification);
        dialog.onOK();
        TrackMidiEventsFilterComponent::apply(*dialog.m_spChoice, strings, { bass, piano, strings }, [] {});
        ASSERT_NE(bass->m_pEventsFilter, nullptr);
        EXPECT_NE(bass->m_pEventsFilter.get(), piano->m_pEventsFilter.get());
        EXPECT_NE(piano->m_pEventsFilter.get(), strings->m_pEventsFilter.get());
        // Bass and Strings are not compared by address above; changing one and finding the other
        // unchanged shows that they do not share a filter.
        strings->m_pEventsFilter->clear(PROGRAM);
        EXPECT_TRUE(bass->m_pEventsFilter->is(PROGRAM));
    });
}

// A variation's dialog reads and writes its parent's filter (the one the engine plays it with).
TEST_F(TrackEventsFilter, VariationWritesItsParent)
{
    testing_support::withDesktopWindows([this] {
        auto own = std::make_unique<kormi::midi::EventsFilter>(builder.style().m_eventsFilter);
        own->clear(VOLUME);
        piano->setEventsFilter(std::move(own));
        TrackMidiEventsFilterComponent dialog(&builder.style(), variation);
        // The variation owns no filter itself, so this mode can only come from Piano's.
        EXPECT_EQ(dialog.m_mode.getSelectedId(), TrackMidiEventsFilterComponent::OVERRIDES);
        EXPECT_FALSE(dialog.m_filter.is(VOLUME));
        dialog.m_filter.set(VOLUME);
        dialog.onOK();
        // The selection is empty and the check box untouched, yet Piano is written: the variation
        // stands for its parent when the choice is stored.
        TrackMidiEventsFilterComponent::apply(*dialog.m_spChoice, variation, {}, [] {});
        EXPECT_EQ(variation->m_pEventsFilter, nullptr);
        ASSERT_NE(piano->m_pEventsFilter, nullptr);
        EXPECT_TRUE(piano->m_pEventsFilter->is(VOLUME));

        dialog.setSize(TrackMidiEventsFilterComponent::WIDTH, TrackMidiEventsFilterComponent::HEIGHT);
        // The rows are stacked 7 pixels apart: 27 + 26 + 7 = 60 for the table and 60 + 235 + 7 =
        // 302 for the check box, so a new height for one moves those below it.
        EXPECT_EQ(dialog.m_mode.getBounds(), juce::Rectangle<int>(7, 27, 426, 26));
        EXPECT_EQ(dialog.m_pTable->getBounds(), juce::Rectangle<int>(7, 60, 426, 235));
        EXPECT_EQ(dialog.m_allSelected.getBounds(), juce::Rectangle<int>(7, 302, 426, 26));
        testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                    "style-editor/track-events-filter.png");
    });
}
} // namespace track_editors_test
} // namespace
