/*
 * Checks how the instrument input page handles a volume typed into its label and items dropped on
 * it. The text conversions are tested first as static functions, then through the label's editor
 * callbacks on a live header, where the track's gain, its event filter and the owner's snapshots
 * must change together. For drops, the page's m_drop callbacks are replaced by recorders, so each
 * case compares a sequence of calls instead of loading a program or a soundfont.
 */
#include "vantelo/ui/style/pages/PageInput.h"
#include "vantelo/ui/style/pages/PageInstrumentInput.h"

#include "PagesKit.h"

#include "kormi/midi/Events.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/audio/Absent.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace page_input_test
{
using namespace testing_support::track_pages;

// The filters below are asked about events by plain unsigned number, hence the casts from the
// enum.
constexpr unsigned VOLUME = (unsigned) kormi::midi::EventId::Volume;
constexpr unsigned PROGRAM = (unsigned) kormi::midi::EventId::ProgramChange;

TEST(TrackInputPage, VolumeTexts)
{
    struct Case
    {
        char const* typed;
        // Empty when the text must be refused.
        std::optional<float> value;
    };
    // The accepted range runs from -144.5 inclusive to 12 exclusive: 11.99 passes and 12 does not.
    // Leading spaces are skipped and whatever follows the number is ignored, so "3abc" gives 3,
    // while a text without digits gives nothing.
    for (auto const& c :
         { Case { "-6", -6.0f }, Case { "-144.5", -144.5f }, Case { "12", std::nullopt }, Case { "11.99", 11.99f },
           Case { "-144.6", std::nullopt }, Case { "abc", std::nullopt }, Case { " -3.5db", -3.5f },
           Case { "3abc", 3.0f }, Case { "db", std::nullopt }, Case { "-", std::nullopt } })
    {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TrackComponent::PageInput::parseVolume(c.typed), c.value);
    }
    struct Text
    {
        float gain;
        char const* text;
    };
    // The level is 20 * log10(gain), so 0.5 gives -6.02. A gain of 1e-12 would be -240 and is
    // shown at the floor of -144.50, as are zero and negative gains, which have no logarithm.
    for (auto const& t :
         { Text { 1.0f, "Volume: 0.00db" }, Text { 0.0f, "Volume: -144.50db" }, Text { 0.5f, "Volume: -6.02db" },
           Text { 1e-12f, "Volume: -144.50db" }, Text { -1.0f, "Volume: -144.50db" } })
        EXPECT_EQ(TrackComponent::PageInput::volumeText(t.gain), t.text) << t.gain;
}

// A typed volume: the snapshot first, then the track's own filter without controller 7, then the gain.
TEST(TrackInputPage, TypedVolume)
{
    testing_support::withDesktopWindows([] {
        testing_support::StyleBuilder builder;
        // The style passes every event, so a Volume missing from the track's own filter further
        // down must have been taken out by the page.
        builder.style().m_eventsFilter.setAll(true);
        auto& track = builder.track("Bass");
        PageOwner owner;
        std::vector<juce::String> seen;
        // Runs inside the owner's snapshot, before its counter goes up, and notes whether the
        // track already has its own filter at that moment.
        owner.m_onSnapshot = [&] { seen.push_back(track.m_pEventsFilter == nullptr ? "inherits" : "own"); };
        TrackComponent header(&owner, &track, -1);
        auto* page = pageOf<TrackComponent::PageInstrumentInput>(header);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_volume.getText(), "Volume: 0.00db");

        struct Case
        {
            char const* typed;
            float gain; // afterwards
            int snapshots; // in all, afterwards
            char const* label;
        };
        // The cases share one track and build on each other: a refused text leaves the gain at 1
        // and takes no snapshot, an accepted one adds one. A level of -6 gives 10^(-6/20) =
        // 0.501187, and the floor of -144.5 counts as silence, gain 0 within the tolerance.
        for (auto const& c :
             { Case { "12", 1.0f, 0, "Volume: 0.00db" }, Case { "abc", 1.0f, 0, "Volume: 0.00db" },
               Case { "-6", 0.501187f, 1, "Volume: -6.00db" }, Case { "-144.5", 0.0f, 2, "Volume: -144.50db" },
               Case { " -3.5db", 0.668344f, 3, "Volume: -3.50db" } })
        {
            SCOPED_TRACE(c.typed);
            juce::TextEditor editor;
            editor.setText(c.typed);
            // The label's listener callback is called directly with an editor that holds the text,
            // so the test needs no keyboard focus.
            page->editorHidden(&page->m_volume, editor);
            EXPECT_NEAR(track.getGain(), c.gain, 1e-5);
            EXPECT_EQ(owner.m_snapshots, c.snapshots);
            EXPECT_EQ(page->m_volume.getText(), c.label);
        }
        EXPECT_EQ(seen, std::vector<juce::String>({ "inherits", "own", "own" }))
            << "the snapshot comes before the filter switch";
        // Only Volume may be missing from the new filter; program change is checked as a sample of
        // the events that must still pass.
        ASSERT_NE(track.m_pEventsFilter, nullptr);
        EXPECT_FALSE(track.m_pEventsFilter->is(VOLUME));
        EXPECT_TRUE(track.m_pEventsFilter->is(PROGRAM));
        EXPECT_TRUE(builder.style().m_eventsFilter.is(VOLUME)) << "the style's filter stays";

        // The editor shows the level alone with the number selected.
        juce::TextEditor editor;
        page->editorShown(&page->m_volume, editor);
        EXPECT_EQ(editor.getText(), "-3.50db");
        // The range 0 to 5 covers the five characters of "-3.50" and leaves the unit unselected.
        // Typing over the selection therefore keeps "db", which the parser ignores.
        EXPECT_EQ(editor.getHighlightedRegion(), juce::Range<int>(0, 5));

        header.setSize(TrackComponent::WIDTH, TrackComponent::HEIGHT);
        header.resized();
        // triggerClick is delivered through the message queue, so the loop has to run before the
        // owner hears of the click.
        page->m_more.triggerClick();
        testing_support::pumpUntil([&] { return owner.m_more != nullptr; }, 1000);
        EXPECT_EQ(owner.m_more, &track);
        testing_support::snapshotOn(header, kormi::ui::Constants::Color::TRACK_BACKGROUND,
                                    "style-editor/track-input-page.png");
    });
}

// Drops: one action each; program change leaves the own filter after the snapshot, for a resultId only when the sound changed.
TEST(TrackInputPage, DropDispatch)
{
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        auto const programFile = home.folder().getChildFile("Piano.json");
        ASSERT_TRUE(programFile.replaceWithText(R"({"program": {"version": 3}})"));
        auto const notJson = home.folder().getChildFile("broken.json");
        // This is valid JSON, but an array where the page needs an object, so the drop must be
        // refused without any call.
        ASSERT_TRUE(notJson.replaceWithText("[1, 2]"));

        auto object = [](std::initializer_list<std::pair<char const*, juce::var>> properties) {
            auto* o = new juce::DynamicObject();
            for (auto const& [name, value] : properties)
                o->setProperty(name, value);
            // DynamicObject is reference counted: the var takes hold of the raw pointer, and the
            // object is freed with the last var that refers to it.
            return juce::var(o);
        };
        struct Case
        {
            char const* what;
            juce::var description;
            bool taken;
            juce::String calls;
            // True when the track ends up with its own filter that lacks program change; a track
            // that still inherits the style's filter counts as false.
            bool programStripped;
        };
        juce::String const sf = home.folder().getChildFile("Set.sf2").getFullPathName();
        // The calls are listed in the order they must arrive. A program or a soundfont is preceded
        // by a snapshot taken while the filter is still inherited, whereas a resultId reaches the
        // instrument callback with no snapshot from the page. When a resultId and an sf are both
        // present the resultId wins, and a missing preset arrives as 0.
        std::vector<Case> const cases {
            { "program", object({ { "id", "program" }, { "value", programFile.getFullPathName() } }), true,
              "snapshot(inherits) program(" + programFile.getFullPathName() + ")", true },
            { "unreadable program", object({ { "id", "program" }, { "value", notJson.getFullPathName() } }), false, "",
              false },
            { "resultId", object({ { "id", "instrument" }, { "resultId", 5001 } }), true, "instrument(5001)", false },
            { "resultId changing the sound", object({ { "id", "instrument" }, { "resultId", 7 } }), true,
              "instrument(7)", true },
            { "sf", object({ { "id", "instrument" }, { "sf", sf }, { "bank", 1 } }), true,
              "snapshot(inherits) soundfont(Set.sf2 1 0)", true },
            { "both", object({ { "id", "instrument" }, { "resultId", 5002 }, { "sf", sf } }), true, "instrument(5002)",
              false },
            { "other", object({ { "id", "style" }, { "value", "x" } }), false, "", false },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Each case gets a fresh style, track and header, so a filter created by one drop
            // cannot affect the next.
            testing_support::StyleBuilder builder;
            builder.style().m_eventsFilter.setAll(true);
            auto& track = builder.track("Piano");
            PageOwner owner;
            TrackComponent header(&owner, &track, -1);
            auto* page = pageOf<TrackComponent::PageInstrumentInput>(header);
            ASSERT_NE(page, nullptr);
            juce::StringArray calls;
            page->m_drop.snapshot = [&] {
                calls.add(juce::String("snapshot(") + (track.m_pEventsFilter == nullptr ? "inherits" : "own") + ")");
            };
            page->m_drop.program = [&](juce::DynamicObject& program) {
                // The test file holds no fullPathName, so the path seen here must have been added
                // by the page after reading it.
                calls.add("program(" + program.getProperty("fullPathName").toString() + ")");
            };
            page->m_drop.instrument = [&](int id) {
                calls.add("instrument(" + juce::String(id) + ")");
                // Id 7 plays the choice that changes the sound: it puts a new instrument on the
                // track before returning to the page. Ids 5001 and 5002 leave the track as it was,
                // so for them the filter must stay inherited.
                if (id == 7)
                    track.setInstrument(
                        std::make_shared<vantelo::Absent<vantelo::VInstrument>>("COUNT", PluginId(1, 7), "Piano"),
                        true);
            };
            page->m_drop.soundfont = [&](juce::File const& file, int bank, int preset) {
                calls.add("soundfont(" + file.getFileName() + " " + juce::String(bank) + " " + juce::String(preset)
                          + ")");
            };
            EXPECT_EQ(page->itemDropped(c.description), c.taken);
            EXPECT_EQ(calls.joinIntoString(" "), c.calls);
            EXPECT_EQ(track.m_pEventsFilter != nullptr && !track.m_pEventsFilter->is(PROGRAM), c.programStripped);
            // The case with id 7 leaves an instrument on the track; it is taken off while the
            // header and its owner still exist.
            track.setInstrument(nullptr, true);
        }
    });
}
} // namespace page_input_test
} // namespace
