/*
 * Tests the track lanes of the style editor, first alone, then with the helpers around them, then
 * on the whole page. A lane turns ticks into pixels for notes and into coloured regions for the
 * passes of an audio loop, taking sections from the style and loops from a model. The helpers and
 * the page work on the style that the arranger and the undo history hold, so tests hand the style
 * over before they act, and the fixtures detach it again at the end. An undo puts copies in place
 * of the style's tracks and sections, so pointers into it must be fetched again afterwards.
 */
#include "vantelo/ui/style/MidiEventsComponent.h"

#include "kormi/ui/uidef.h"
#include "aloop/Processor.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"

#include "../../../aloop/LoopFiles.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/TrackPopUp.h"

#include <gtest/gtest.h>

namespace
{
namespace track_lanes_test
{
using vantelo::AudioSource;
using vantelo::Style;
using vantelo::Track;
using vantelo::ui::MidiEventsComponent;
using vantelo::ui::MidiEventsContainerComponent;
using vantelo::ui::StyleEditorComponent;
using vantelo::ui::StyleEditorMemory;
using vantelo::ui::StyleEditorOperator;
using vantelo::ui::StyleEditorRebuildMixer;
using vantelo::ui::StyleTracksComponent;
using vantelo::ui::UndoStyle;
using Region = MidiEventsComponent::AudioLoopRegion;

// Sections by (name, kind, bars) of 4/4 at 768 ticks a quarter; tracks "Bass" and "Keys".
std::shared_ptr<Style> sectioned(std::vector<std::tuple<juce::String, int, int>> const& sections)
{
    // One bar is 4 * 768 = 3072 ticks. Tests reach the result by position: the sections stand in
    // the order given, Bass is m_tracks[0] and Keys is m_tracks[1].
    testing_support::StyleBuilder builder;
    for (auto const& [name, kind, bars] : sections)
        builder.section(name, kind, bars);
    builder.track("Bass");
    builder.track("Keys");
    return builder.build();
}

class LanesTest : public ::testing::Test
{
protected:
    // The loop's four seconds at 120 beats a minute are 8 quarters, that is 6144 ticks or two
    // bars. The region lengths expected in the tests below rest on this.
    LanesTest()
    {
        m_folder = m_home.folder().getChildFile("loops");
        // Four seconds at 8 kHz, read at 120 beats a minute from the name.
        auto file = testing_support::writeLoopFile(m_folder.getChildFile("Groove_T120.wav"), 32000, 8000.0, 1);
        m_loop = m_model.add(file);
    }
    // The body of a destructor runs before the members go, so the arranger lets go of the style
    // while m_style still keeps it alive.
    ~LanesTest() override { m_rig.arranger().setStyle(nullptr); }

    // Despite its name this starts no playback: it makes the style the arranger's current one and
    // keeps a shared reference, through which the tests reach tracks and sections.
    void play(std::shared_ptr<Style> style)
    {
        m_style = style;
        m_rig.arranger().setStyle(style);
    }

    // The order of declaration counts: the temporary home is set up before the rest and removed
    // last, and m_rig is built from m_one's builder, so m_one has to come first.
    testing_support::TempHome m_home;
    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    juce::File m_folder;
    aloop::Model m_model;
    std::shared_ptr<aloop::Model::Loop> m_loop;
    std::shared_ptr<Style> m_style;
};

TEST_F(LanesTest, NotesAreDrawnAtSixtyFourPixelsAQuarter)
{
    play(sectioned({ { "Main A", 100, 1 } }));
    auto& bass = *m_style->m_tracks[0];
    bass.m_events.addEvent(juce::MidiMessage::noteOn(1, 127, (juce::uint8) 100).withTimeStamp(768));
    bass.m_events.addEvent(juce::MidiMessage::noteOff(1, 127).withTimeStamp(1536));
    bass.m_events.addEvent(juce::MidiMessage::noteOn(1, 0, (juce::uint8) 100).withTimeStamp(0));
    bass.m_events.addEvent(juce::MidiMessage::noteOff(1, 0).withTimeStamp(384));
    bass.m_events.addEvent(
        juce::MidiMessage::noteOn(1, 64, (juce::uint8) 0).withTimeStamp(1536)); // velocity 0: no note
    // Links each note-on with its note-off. Without it the events have no partner, and a note's
    // length could not be read from the sequence.
    bass.m_events.updateMatchedPairs();
    MidiEventsComponent lane;
    lane.m_pTrack = &bass;
    // With a height of 128 each pitch gets one pixel row, row = 127 - pitch. Across, 768 ticks are
    // 64 pixels, so 12 ticks make a pixel and the bar of 3072 ticks is 256 wide.
    lane.setBounds(0, 0, MidiEventsComponent::laneWidth(), 128);
    ASSERT_EQ(lane.getWidth(), 256);
    auto const image = testing_support::snapshotOf(lane, "style-editor/lane-notes.png");
    // isInk() is true for a colour that differs from the given one by more than the tolerance, so
    // its negation picks the pixels that have the note colour.
    auto const note = [](juce::Colour c) {
        return !testing_support::isInk(c, kormi::ui::Constants::Color::MIDI_EDITOR_NOTE_EVENT, 8);
    };
    EXPECT_EQ(testing_support::boundsWhere(image, { 0, 0, 256, 1 }, note), juce::Rectangle<int>(64, 0, 64, 1))
        << "pitch 127 in the top row, from tick 768 to 1536";
    EXPECT_EQ(testing_support::boundsWhere(image, { 0, 127, 256, 1 }, note), juce::Rectangle<int>(0, 127, 32, 1))
        << "pitch 0 in the bottom row";
    // Covers the rows between the two notes. The velocity 0 event of pitch 64 would show up in row
    // 63 from x = 128 if it were drawn as a note.
    EXPECT_EQ(testing_support::countWhere(image, { 0, 1, 256, 126 }, note), 0);

    // Background: selected brightened even when muted; a muted track, or a variation of one, dark grey.
    struct Row
    {
        // muteParent mutes Bass in either case; variation decides whether the lane shows Bass
        // itself or Keys as its child. The third row therefore has a lane whose own track is not
        // muted and is still grey.
        bool selected, muteParent, variation;
        juce::Colour expected;
    } const rows[] = {
        { false, false, false, kormi::ui::Constants::Color::MIDI_EDITOR_WHITE_NOTES },
        { false, true, false, juce::Colours::darkgrey },
        { false, true, true, juce::Colours::darkgrey },
        { true, true, false, kormi::ui::Constants::Color::MIDI_EDITOR_WHITE_NOTES.withMultipliedBrightness(1.3f) },
    };
    auto& keys = *m_style->m_tracks[1];
    for (auto const& row : rows)
    {
        keys.m_pParentTrack = row.variation ? &bass : nullptr;
        bass.setMute(row.muteParent);
        MidiEventsComponent probe;
        probe.m_pTrack = row.variation ? &keys : &bass;
        probe.m_selected = row.selected;
        probe.setBounds(0, 0, 256, 128);
        auto const shot = testing_support::snapshotOf(probe, "style-editor/lane-background.png");
        // The pixel at (200, 60) is clear of notes, since those of Bass lie in rows 0 and 127, so
        // it shows the background alone.
        EXPECT_FALSE(testing_support::isInk(shot.getPixelAt(200, 60), row.expected, 3))
            << row.selected << row.muteParent << row.variation;
    }
    // Keys and Bass are separate main tracks in this style; the link was made by hand for the rows
    // above and is taken back before the style goes.
    keys.m_pParentTrack = nullptr;
    bass.setMute(false);
}

TEST_F(LanesTest, RegionsBySectionAndByNote)
{
    ASSERT_EQ(m_loop->m_status, (unsigned) aloop::Model::Playable);
    // Main A: 4 bars (0..12288), the events base (kind 99999) and Main B: 4 bars.
    play(sectioned({ { "Main A", 100, 4 }, { "Base", 99999, 1 }, { "Main B", 101, 4 } }));
    auto& bass = *m_style->m_tracks[0];
    auto const noteColour = kormi::ui::Constants::Color::MIDI_EDITOR_NOTE_EVENT;
    auto const repeatColour = kormi::ui::Constants::Color::MIDI_EDITOR_BLACK_NOTES;
    struct Expect
    {
        // start and length are in ticks, audioStart and audioLength in seconds. At 120 beats a
        // minute a second is two quarters, so 1536 ticks, and 6144 ticks are 4 seconds.
        uint32_t start, length;
        double audioStart, audioLength;
        juce::Colour colour;
    };
    auto const check = [](std::vector<Region> const& got, std::vector<Expect> const& want) {
        // A failed ASSERT leaves only this lambda and not the test. It still keeps the loop below
        // from reading past the end of a list that is too short.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ(got[i].start, want[i].start) << i;
            EXPECT_EQ(got[i].length, want[i].length) << i;
            EXPECT_NEAR(got[i].audioStart, want[i].audioStart, 1e-9) << i;
            EXPECT_NEAR(got[i].audioLength, want[i].audioLength, 1e-9) << i;
            EXPECT_EQ(got[i].colour, want[i].colour) << i;
        }
    };

    {
        MidiEventsComponent lane;
        lane.m_pTrack = &bass;
        // Builds the regions at once, so the model's mode and flags, the sections and the notes
        // must be in place before the call.
        lane.setAudioLoops(&m_model);
        // Two sections drawn (the events base skipped), each a first pass and one repeat.
        auto const b = m_style->m_sections[2]->m_start;
        // Each section has 4 bars or 12288 ticks and the loop fills 6144, which gives two passes.
        // The colour tells them apart: the note colour for the first and the black-key colour for
        // the repeat. Main B begins again with a first pass.
        check(lane.m_regions, { { 0, 6144, 0, 4, noteColour },
                                { 6144, 6144, 0, 4, repeatColour },
                                { b, 6144, 0, 4, noteColour },
                                { b + 6144, 6144, 0, 4, repeatColour } });
        // One use of the waveform is counted for each region, here two sections with two passes
        // each.
        EXPECT_EQ(m_loop->m_waveformRequests, 4);

        // The timeline-cursor trigger starts a span inside a section at its offset; "Start" at 0.
        struct Row
        {
            unsigned flags;
            double audioStart;
        } const rows[] = { { 0, 2.0 }, { aloop::Model::RetriggerRestarts, 0.0 } };
        for (auto const& row : rows)
        {
            m_loop->m_flags = row.flags;
            // Empties the list before the push, so that the check sees the one new region and not
            // those of the row before.
            lane.releaseRegions();
            // The span starts 3072 ticks into a section that begins at 0. With no flag set the
            // audio starts 3072 / 1536 = 2 seconds in; with RetriggerRestarts it starts at 0
            // whatever the offset.
            lane.pushRegion(3072, 3072 + 6144, 0, 768, nullptr);
            check(lane.m_regions, { { 3072, 6144, row.audioStart, 4, noteColour } });
        }
        // Back to the default trigger, because the part by note below uses the same loop.
        m_loop->m_flags = 0;
    }
    EXPECT_EQ(m_loop->m_waveformRequests, 0) << "a destroyed lane gives its waveform uses back";

    // By note: a note from 6144 (in Main A) to the middle of Main B belongs to Main A.
    m_model.m_mode = aloop::Model::ByNote;
    auto const b = m_style->m_sections[2]->m_start;
    // The note carries the loop's own key, which is what ties it to this loop in the mode by note.
    bass.m_events.addEvent(juce::MidiMessage::noteOn(1, m_loop->m_key, (juce::uint8) 100).withTimeStamp(6144));
    bass.m_events.addEvent(juce::MidiMessage::noteOff(1, m_loop->m_key).withTimeStamp(b + 3072));
    bass.m_events.updateMatchedPairs();
    aloop::Model none; // (outlives the lane below)
    MidiEventsComponent lane;
    lane.m_pTrack = &bass;
    lane.setAudioLoops(&m_model);
    // One pass lasts 6144 ticks, so the held note is cut at 6144 + 6144 = 12288. The rest, up to
    // the note-off, is drawn as a repeat, and its ticks divided by 1536 give the seconds of audio
    // it covers.
    check(lane.m_regions, { { 6144, 6144, 4, 4, noteColour },
                            { 12288, b + 3072 - 12288, 0, (b + 3072 - 12288) / 1536.0, repeatColour } });

    // A model without a playable loop leaves only the background.
    lane.setAudioLoops(&none);
    EXPECT_TRUE(lane.m_regions.empty());
    // Changing the model has to give back the uses taken from the old model's loop too, not only
    // drop the regions.
    EXPECT_EQ(m_loop->m_waveformRequests, 0);
}

TEST_F(LanesTest, LoopsWithoutTempoRateOrLengthAddNothing)
{
    play(sectioned({ { "Main A", 100, 4 } }));
    auto* reader = m_loop->getReader();
    ASSERT_NE(reader, nullptr);
    struct Row
    {
        // The first two rows write a single field of the reader, while the third goes through
        // setTempo(), which also changes the usable length. mend must undo spoil completely, or
        // the next row would pass for the wrong reason.
        char const* what;
        std::function<void()> spoil, mend;
    } const rows[] = {
        { "tempo 0", [reader] { reader->m_tempo = 0.0; }, [reader] { reader->m_tempo = 120.0; } },
        { "rate 0", [reader] { reader->sampleRate = 0.0; }, [reader] { reader->sampleRate = 8000.0; } },
        // At 30 beats a minute a bar lasts 8 s: the 4 s file holds no whole bar to play.
        { "no samples", [reader] { reader->setTempo(30.0, 1.0); }, [reader] { reader->setTempo(120.0, 1.0); } },
    };
    for (auto const& row : rows)
    {
        row.spoil();
        // Makes sure the loop really is spoiled by now; without this an empty list of regions
        // would prove nothing.
        ASSERT_TRUE(m_loop->getReader()->m_tempo.load() <= 0.0 || m_loop->getReader()->sampleRate <= 0.0
                    || m_loop->getLengthInSamples() <= 0)
            << row.what;
        MidiEventsComponent lane;
        lane.m_pTrack = m_style->m_tracks[0];
        lane.setAudioLoops(&m_model);
        // Pushes a region by hand as well, so the refusal is tested in pushRegion() itself and not
        // just in the steps that lead to it.
        lane.pushRegion(0, 12288, 0, 768, nullptr);
        EXPECT_TRUE(lane.m_regions.empty()) << row.what;
        row.mend();
    }
}

TEST_F(LanesTest, AnInstrumentChangeTakesTheLaneOffTheOldPlayersModel)
{
    play(sectioned({ { "Main A", 100, 4 } }));
    auto& bass = *m_style->m_tracks[0];
    // The player is handed on as a raw pointer and belongs to the plug-in instance from then on.
    // model points into it, so it may be used only as long as Bass keeps this instrument.
    auto* player = new aloop::Processor();
    auto* model = &player->getModel();
    model->add(m_loop->getFile());
    bass.setInstrument(std::make_shared<vantelo::VInstrument>(
                           std::make_unique<vantelo::NativePluginInstance>(player, juce::PluginDescription())),
                       false);
    UndoStyle undo;
    StyleEditorOperator op;
    // Declared before the panel that is given its address, so it is destroyed after the panel.
    kormi::ui::ScrollableComponent lanes { new MidiEventsContainerComponent() };
    StyleTracksComponent panel(&op, nullptr, &lanes);
    // The panel stands here without its page, so the question whether the page is shown is
    // answered by hand.
    panel.m_pageShown = [] { return true; };
    panel.onStyleChanged(m_style);
    ASSERT_EQ(panel.m_headers.size(), 2u);
    auto* lane = panel.m_headers[0]->m_pLane.get();
    EXPECT_EQ(lane->m_pModel, model) << "an audio-loop player's track shows its loop passes";
    // 4 bars hold two passes of the two-bar loop.
    EXPECT_EQ(lane->m_regions.size(), 2u);
    bass.setInstrument(nullptr, false); // the player and its model go
    // The lane must have dropped the model as soon as the instrument changed, since the next call
    // would otherwise build its regions from a destroyed model.
    EXPECT_EQ(lane->m_pModel, nullptr);
    lane->prepareAudioLoops();
    EXPECT_TRUE(lane->m_regions.empty());
}

//==============================================================================

class CompanionsTest : public ::testing::Test
{
protected:
    // The history is detached first, as it was given a plain pointer to the style; the arranger's
    // call after it can drop the last shared reference.
    ~CompanionsTest() override
    {
        m_undo.resetObject(nullptr);
        m_rig.arranger().setStyle(nullptr);
    }

    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
};

TEST_F(CompanionsTest, OperatorTakesOneStepPerGesture)
{
    auto style = sectioned({ { "Main A", 100, 1 } });
    m_rig.arranger().setStyle(style);
    m_undo.resetObject(style.get());
    auto& bass = *style->m_tracks[0];
    auto const gain = bass.addressOf(AudioSource::Property::gain);
    auto const pan = bass.addressOf(AudioSource::Property::pan);
    auto const mute = bass.addressOf(AudioSource::Property::mute);
    StyleEditorOperator op;
    enum Step
    {
        gainChange,
        panChange,
        muteClick,
        mouseUp,
        masterGain
    };
    // A fader change takes a snapshot only while the operator is armed and disarms it; mouseUp
    // arms it again. In the second row the first change counts, the next does not, and the one
    // after mouseUp does, which makes 2. Mute counts on each click without a mouseUp between them,
    // and the style's own gain takes no step at all.
    struct Row
    {
        std::vector<Step> steps;
        size_t snapshots;
    } const rows[] = {
        { { gainChange, gainChange, gainChange }, 1 },
        { { gainChange, gainChange, mouseUp, gainChange }, 2 },
        { { muteClick, muteClick, muteClick }, 3 },
        { { panChange, gainChange, mouseUp }, 1 },
        { { masterGain, masterGain, mouseUp, masterGain }, 0 },
    };
    for (auto const& row : rows)
    {
        // Clears the history, so that size() counts the steps of this row alone.
        m_undo.resetObject(style.get());
        // Armed by hand, because a row may end without a mouseUp: the first one leaves the
        // operator disarmed.
        op.m_armed = true;
        for (auto step : row.steps)
            switch (step)
            {
                case gainChange: op.preChange(&bass, gain); break;
                case panChange: op.preChange(&bass, pan); break;
                case muteClick: op.preChange(&bass, mute); break;
                case mouseUp:
                    op.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0,
                                                0, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
                    break;
                case masterGain: op.preChange(style.get(), style->addressOf(AudioSource::Property::gain)); break;
            }
        EXPECT_EQ(m_undo.size(), row.snapshots) << row.steps.size();
    }
}

TEST_F(CompanionsTest, FirstPanChangeLeavesAnOwnFilterWithoutPanAndUndoRestoresIt)
{
    auto style = sectioned({ { "Main A", 100, 1 } });
    // Both kinds pass in the style, so the new filter of Bass can be told from an empty one:
    // volume still passing shows it was copied, and pan blocked shows that only the changed kind
    // was cleared.
    style->m_eventsFilter.set(StyleEditorOperator::PAN_EVENT, true);
    style->m_eventsFilter.set(StyleEditorOperator::VOLUME_EVENT, true);
    m_rig.arranger().setStyle(style);
    m_undo.resetObject(style.get());
    StyleEditorOperator op;
    auto* bass = style->m_tracks[0];
    ASSERT_EQ(bass->m_pEventsFilter, nullptr);
    op.preChange(bass, bass->addressOf(AudioSource::Property::pan));
    ASSERT_NE(bass->m_pEventsFilter, nullptr);
    EXPECT_FALSE(bass->m_pEventsFilter->is(StyleEditorOperator::PAN_EVENT));
    EXPECT_TRUE(bass->m_pEventsFilter->is(StyleEditorOperator::VOLUME_EVENT));
    EXPECT_TRUE(style->m_eventsFilter.is(StyleEditorOperator::PAN_EVENT)) << "the style's filter is untouched";
    ASSERT_EQ(m_undo.size(), 1u);
    EXPECT_EQ(m_undo.entry(0)->m_tracks[0]->m_pEventsFilter, nullptr) << "the snapshot comes before the filter change";
    // The undo puts copies into the style, so bass must not be used from here on; the lines below
    // fetch the tracks again.
    m_undo.undo();
    EXPECT_EQ(style->m_tracks[0]->m_pEventsFilter, nullptr);

    // A variation's fader edits its parent's filter, which the engine reads for it.
    auto& keys = *style->m_tracks[1];
    keys.m_pParentTrack = style->m_tracks[0];
    // The pan change above disarmed the operator and no mouseUp followed, so the fader move would
    // not count as a new gesture without this.
    op.m_armed = true;
    op.preChange(&keys, keys.addressOf(AudioSource::Property::gain));
    // Bass had no filter after the undo, so this one was made by the gain change on Keys.
    ASSERT_NE(style->m_tracks[0]->m_pEventsFilter, nullptr);
    EXPECT_FALSE(style->m_tracks[0]->m_pEventsFilter->is(StyleEditorOperator::VOLUME_EVENT));
    EXPECT_EQ(keys.m_pEventsFilter, nullptr);
    keys.m_pParentTrack = nullptr;
}

TEST_F(CompanionsTest, MemoryForgetsWhatWentAndRefusesASectionUndoReplaced)
{
    StyleEditorMemory memory;
    {
        auto style = sectioned({ { "Main A", 100, 1 }, { "Main B", 101, 1 } });
        memory.copy(style->m_sections[1]);
        EXPECT_EQ(memory.m_kind, StyleEditorMemory::SECTION);
        EXPECT_EQ(memory.pastableSection(), style->m_sections[1]);
        memory.copy(style->m_tracks[0]);
        EXPECT_EQ(memory.m_kind, StyleEditorMemory::TRACK);
        EXPECT_EQ(memory.m_pSection, nullptr);
        // The copied track had cleared m_pSection. A section is copied again so that the memory
        // holds one of the style's objects when the style is destroyed at the end of the block.
        memory.copy(style->m_sections[0]);
    }
    EXPECT_EQ(memory.m_kind, StyleEditorMemory::EMPTY) << "the style's destruction empties the memory";
    EXPECT_EQ(memory.m_pSource, nullptr);

    auto style = sectioned({ { "Main A", 100, 1 }, { "Main B", 101, 1 } });
    m_undo.resetObject(style.get());
    memory.copy(style->m_sections[1]);
    m_undo.snapshot();
    m_undo.undo(); // restores a copy: new section objects
    EXPECT_EQ(memory.m_kind, StyleEditorMemory::SECTION);
    // The kind still says SECTION because the style itself lives on. Code that pastes must
    // therefore ask pastableSection(), which returns a section only while it is one of the
    // style's, and not rely on the kind or the stored pointer.
    EXPECT_EQ(memory.pastableSection(), nullptr) << "the remembered section is no longer the style's";
}

TEST(StripRowTest, CentredAtNinetyPixelsAStrip)
{
    struct Row
    {
        int width, strips;
        juce::Rectangle<int> row;
    } const rows[] = {
        { 500, 4, { 70, 0, 360, 200 } },
        { 300, 4, { 0, 0, 300, 200 } },
        { 360, 4, { 0, 0, 360, 200 } },
        { 500, 0, { 0, 0, 500, 200 } },
    };
    // Four strips need 4 * 90 = 360 pixels, so 500 leaves (500 - 360) / 2 = 70 on each side. Where
    // the strips do not fit, or there are none, the row takes the full width instead of a negative
    // offset or an empty rectangle.
    for (auto const& row : rows)
        EXPECT_EQ(StyleEditorRebuildMixer::stripRow(row.width, 200, row.strips), row.row)
            << row.width << "/" << row.strips;
}

//==============================================================================

class TracksOnThePageTest : public ::testing::Test
{
protected:
    // The page goes first because its components follow both the history and the style; only then
    // are those two detached from each other and from the arranger.
    ~TracksOnThePageTest() override
    {
        m_page.reset();
        m_undo.resetObject(nullptr);
        m_rig.arranger().setStyle(nullptr);
    }

    /*  Main A and Main B of two bars; Bass (with a variation) and Keys play notes, the
        fourth track plays a 4-second audio loop, so its lane shows one pass a section.
    */
    std::shared_ptr<Style> loopStyle()
    {
        testing_support::StyleBuilder builder;
        // Two bars are 6144 ticks, as long as the four-second loop at 120 beats a minute, hence
        // one pass a section and no repeats.
        builder.section("Main A", 100, 2);
        builder.section("Main B", 101, 2);
        auto& bass = builder.track("Bass");
        builder.track("Bass Fill", vantelo::CTA::RTR_PITCH_SHIFT, &bass);
        auto& keys = builder.track("Keys");
        // 16 quarters fill both sections. The pitches cycle, for Bass through 36, 41, 46 and 51,
        // so the notes lie at different heights in the lane.
        for (int i = 0; i < 16; ++i)
        {
            builder.note(bass, 768.0 * i, 384, 36 + (i % 4) * 5);
            builder.note(keys, 768.0 * i, 700, 60 + (i % 3) * 4);
            builder.note(keys, 768.0 * i, 700, 64 + (i % 3) * 4);
        }
        builder.track("Loops");
        auto style = builder.build();
        style->m_file = m_home.folder().getChildFile("Groove.sty");
        auto* player = new aloop::Processor();
        player->getModel().add(
            testing_support::writeLoopFile(m_home.folder().getChildFile("Beat_T120.wav"), 32000, 8000.0, 1, {}, 3.0));
        // Index 3 because the variation counts too: Bass is 0, Bass Fill 1, Keys 2 and Loops 3.
        // The tests below use the same positions.
        style->m_tracks[3]->setInstrument(
            std::make_shared<vantelo::VInstrument>(
                std::make_unique<vantelo::NativePluginInstance>(player, juce::PluginDescription())),
            false);
        return style;
    }

    /** The page on the style, shown; its tracks panel. */
    StyleTracksComponent* openPage(std::shared_ptr<Style> const& style)
    {
        // The arranger needs the style before the tab is selected, because entering the page opens
        // the style the arranger has. The cast gives null if the panel is of another type, which
        // the tests check first.
        m_rig.arranger().setStyle(style);
        m_page = std::make_unique<StyleEditorComponent>();
        m_page->setSize(1200, 800);
        m_page->onTabSelected(m_page.get());
        return dynamic_cast<StyleTracksComponent*>(m_page->m_pTracks.get());
    }

    testing_support::TempHome m_home;
    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
    std::unique_ptr<StyleEditorComponent> m_page;
};

TEST_F(TracksOnThePageTest, HeadersBesideTheirLanesAndUndoRebinds)
{
    auto style = loopStyle();
    auto* panel = openPage(style);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_headers.size(), 4u);
    // The header of a variation is indented by 20 pixels against that of its parent.
    EXPECT_EQ(panel->m_headers[1]->getX(), panel->m_headers[0]->getX() + 20);
    auto* container = MidiEventsContainerComponent::instance();
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->m_lanes.size(), 4u);
    EXPECT_EQ(container->m_lanes[3]->m_regions.size(), 2u) << "two sections of two bars (4 s at 120): one pass each";
    // The waveform is loaded apart from the page, so the picture below waits for it, up to 2
    // seconds. The result is not checked, since it affects only the picture.
    testing_support::pumpUntil(
        [&] { return container->m_lanes[3]->m_regions.front().loop->m_thumbnail->isFullyLoaded(); }, 2000);
    panel->selectOnly(panel->m_headers[2]);
    m_page->resized();
    testing_support::snapshotOn(*m_page, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "style-editor/tracks.png");

    // The page's history restores a copy; the headers follow it.
    m_undo.snapshot();
    style->m_tracks[0]->setName("Edited");
    m_undo.undo();
    // The pointers are compared because the undo made new track objects; a header still on an old
    // one would show a track that has left the style.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(panel->m_headers[i]->m_pTrack, style->m_tracks[i]);
    EXPECT_EQ(panel->m_headers[0]->m_name.getText(), "Bass");

    // Adding a track rebuilds the page's mixer: the style's main tracks in the style colour,
    // the style and the main output in Masters.
    panel->addTrack(nullptr, nullptr);
    auto& mixer = *m_page->m_pMixer;
    ASSERT_FALSE(mixer.groups().empty());
    auto const& strips = mixer.groups().front()->m_strips;
    std::vector<AudioSource*> shown;
    for (auto const& strip : strips)
        shown.push_back(strip->source());
    // The new track is m_tracks[4]. Bass Fill at index 1 is missing from the list because it is a
    // variation.
    EXPECT_EQ(shown, (std::vector<AudioSource*> { style->m_tracks[0], style->m_tracks[2], style->m_tracks[3],
                                                  style->m_tracks[4] }))
        << "variations get no strip";
    EXPECT_EQ(strips.front()->m_fill, juce::Colour(StyleEditorRebuildMixer::STYLE_FILL));
    ASSERT_NE(mixer.mastersGroup(), nullptr);
    auto const& masters = mixer.mastersGroup()->m_strips;
    ASSERT_EQ(masters.size(), 2u);
    EXPECT_EQ(masters.front()->source(), style.get());
    EXPECT_EQ(masters.back()->source(), &m_rig.m_audio);
    EXPECT_EQ(masters.front()->m_fill, juce::Colour(StyleEditorRebuildMixer::MASTERS_FILL));

    // An undo rebuilds the strips on the restored tracks.
    m_undo.undo();
    ASSERT_EQ(style->m_tracks.size(), 4u);
    shown.clear();
    // Asks the mixer for its groups again instead of using strips from above, as the rebuild may
    // have replaced the group that this reference points into.
    for (auto const& strip : mixer.groups().front()->m_strips)
        shown.push_back(strip->source());
    EXPECT_EQ(shown, (std::vector<AudioSource*> { style->m_tracks[0], style->m_tracks[2], style->m_tracks[3] }));

    // The page's mixer opens a track's pop-up on it.
    ASSERT_TRUE(vantelo::ui::MixerComponent::openTrackPopUp(style->m_tracks[2], juce::Colours::blue, juce::Colours::red,
                                                            juce::Colours::green));
    // This helper only finds the pop-up that the mixer's function of the same name has just
    // opened.
    auto* made = testing_support::openTrackPopUp();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_header.m_pSource, style->m_tracks[2]);
    EXPECT_EQ(made->m_controlColour, juce::Colours::red);
    // Closes the pop-up here, so it does not outlive the page and the track it shows.
    delete kormi::ui::PopUpWindow::instance();
}

// A section command of the MIDI editor's ruler moves the sections under every lane: the
// loop lane rebuilds its passes although its track is not the one selected.
TEST_F(TracksOnThePageTest, RulerCommandsRebuildTheLoopPasses)
{
    auto style = loopStyle();
    auto* panel = openPage(style);
    ASSERT_NE(panel, nullptr);
    // Selects Keys, so that the loop lane is not the selected one and has to follow the change of
    // sections by itself.
    panel->selectOnly(panel->m_headers[2]);
    auto& lane = *panel->m_headers[3]->m_pLane;
    ASSERT_EQ(lane.m_regions.size(), 2u);

    auto& upper = m_page->m_pMidiEditor->upper();
    // Sized before the click, because the position is computed from the ruler's layout. Tick 100
    // lies well inside Main A, which runs from 0 to 6144.
    m_page->m_pMidiEditor->setSize(1200, 700);
    upper.mouseDown(testing_support::mouseAt(upper, { upper.xOf(100) + 1.0f, 10.0f }));
    ASSERT_EQ(upper.m_selectionKind, 1) << "Main A selected";
    upper.onMenuCommand(vantelo::ui::MidiEditorComponent::Upper::CMD_REMOVE_SECTION);
    ASSERT_EQ(style->m_sections.size(), 1u);
    // The lane is rebuilt by a message that comes after the command, so the test pumps messages
    // until the second pass is gone.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return lane.m_regions.size() == 1; }, 2000))
        << "one section left, one pass";
    // Main B used to start at 6144 and has moved to 0. A lane that had merely dropped its last
    // region would pass this too, so the count above matters as well.
    EXPECT_EQ(lane.m_regions.front().start, 0u);
}

TEST_F(TracksOnThePageTest, CloneOffersTheTracksOfEveryOpenStyle)
{
    testing_support::StyleBuilder first;
    first.section("Main A", 100, 1);
    first.track("Bass");
    auto edited = first.build();
    edited->m_file = m_home.folder().getChildFile("Edited.sty");
    testing_support::StyleBuilder second;
    second.section("Main A", 100, 1);
    auto& piano = second.track("Piano");
    second.track("Piano Fill", vantelo::CTA::RTR_PITCH_SHIFT, &piano);
    second.track("Strings");
    auto other = second.build();
    other->m_file = m_home.folder().getChildFile("Other.sty");
    m_rig.arranger().setStyle(edited);
    m_page = std::make_unique<StyleEditorComponent>();
    m_page->setSize(1200, 800);
    m_page->onTabSelected(m_page.get());
    ASSERT_NE(m_page->m_pActive, nullptr) << "entering opened the arranger's style";
    // Kept because opening the second style makes that one active; the style bar then needs this
    // document to go back to the first.
    auto* editedDocument = m_page->m_pActive;
    m_page->openStyle(other);
    m_page->m_styleBar.activate(editedDocument);
    auto* panel = dynamic_cast<StyleTracksComponent*>(m_page->m_pTracks.get());
    ASSERT_NE(panel, nullptr);
    // The panel has to be on the edited style again before the menu is built, so that the expected
    // list shows both this style and the one in the background.
    ASSERT_EQ(panel->m_spStyle, edited);

    auto const menu = panel->makeAddMenu();
    std::map<juce::String, std::vector<juce::String>> offered;
    // JUCE's iterator stays on one level by default, so there is one loop for each: the Clone
    // entry, its documents and their tracks. If Clone is missing, offered stays empty and the
    // comparison fails.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Clone" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator doc(*it.getItem().subMenu); doc.next();)
                if (doc.getItem().subMenu != nullptr)
                    for (juce::PopupMenu::MenuItemIterator track(*doc.getItem().subMenu); track.next();)
                        offered[doc.getItem().text].push_back(track.getItem().text);
    // The map sorts the documents by name, so their order in the menu is not tested; the order of
    // the tracks within each document is.
    std::map<juce::String, std::vector<juce::String>> const expected {
        { "Other.sty", { "Piano", "Strings" } }, // variations are not offered
        { "Edited.sty", { "Bass" } },
    };
    EXPECT_EQ(offered, expected);
}
} // namespace track_lanes_test
} // namespace
