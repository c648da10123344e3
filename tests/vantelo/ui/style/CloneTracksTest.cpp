/*
 * Checks how a track is cloned, from the default mapping between two styles up to the preset that
 * later stores the result. Styles come from build(), whose beat notes make a moved or cut section
 * visible as a list of ticks. The first tests work on the maps and on the table that edits them;
 * the fixture then puts a tracks panel, an undo history and an arranger around one edited style
 * and answers the section-map dialog from a callback. In the fixture, edit() has to come before
 * cloneTrack(), since it hands that style to the history and the arranger.
 */
#include "vantelo/ui/style/CloneInfoComponent.h"

#include "kormi/ui/CellComponents.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"
#include "vantelo/ui/style/StyleTracksComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/RecordingServices.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace clone_tracks_test
{
using vantelo::Style;
using vantelo::Track;
using vantelo::ui::CloneInfoComponent;
using vantelo::ui::MidiEventsContainerComponent;
using vantelo::ui::StyleEditorOperator;
using vantelo::ui::StyleTracksComponent;
using vantelo::ui::UndoStyle;
using SectionMap = Style::CloneInfo<Style::Section>;

// One section for build(). Sections lie end to end in list order, and a 4/4 bar has 3072 ticks, so
// lengths of 1 and 2 bars cover 0..3072 and 3072..9216. Kind 99999 is used here for the events
// base.
struct SectionSpec
{
    juce::String name;
    int kind;
    int bars;
    int echoBars = 0;
};

// Sections as given (4/4, 768 a quarter), tracks by name ("name>parent" for a variation);
// every main track plays key 60 on each beat for an eighth.
std::shared_ptr<Style> build(std::vector<SectionSpec> const& sections, std::vector<juce::String> const& tracks,
                             juce::String const& file)
{
    testing_support::StyleBuilder builder;
    for (auto const& s : sections)
        builder.section(s.name, s.kind, s.bars, s.echoBars);
    // A parent has to be listed before its variations: made[parent] on a name not seen yet inserts
    // a null pointer, and the track would be built as a main track.
    std::map<juce::String, Track*> made;
    for (auto const& entry : tracks)
    {
        auto const name = entry.upToFirstOccurrenceOf(">", false, false);
        auto const parent = entry.fromFirstOccurrenceOf(">", false, false);
        auto& track = builder.track(name, vantelo::CTA::RTR_PITCH_SHIFT, parent.isEmpty() ? nullptr : made[parent]);
        made[name] = &track;
    }
    auto style = builder.build();
    // Variations stay empty, so a test that needs notes in one adds them itself. The end tick is
    // exclusive: one bar gives notes at 0, 768, 1536 and 2304.
    for (auto* track : style->m_tracks)
        if (track->m_pParentTrack == nullptr)
            for (unsigned tick = 0; tick < style->endTick(); tick += 768)
            {
                track->m_events.addEvent(
                    juce::MidiMessage::noteOn(track->m_channel, 60, (juce::uint8) 100).withTimeStamp(tick));
                track->m_events.addEvent(juce::MidiMessage::noteOff(track->m_channel, 60).withTimeStamp(tick + 384));
            }
    for (auto* track : style->m_tracks)
        track->m_events.updateMatchedPairs();
    style->m_file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(file);
    return style;
}

// Start ticks of the notes in stored order. isNoteOn(false) leaves out note-ons of velocity 0,
// which MIDI treats as note-offs.
std::vector<double> noteTicks(Track const& track)
{
    std::vector<double> ticks;
    for (auto const* e : track.m_events)
        if (e->m_message.isNoteOn(false))
            ticks.push_back(e->tick());
    return ticks;
}

std::vector<juce::String> sectionNames(Style const& style)
{
    std::vector<juce::String> names;
    for (auto const* s : style.m_sections)
        names.push_back(s->m_name);
    return names;
}

TEST(CloneMapTest, SectionsAndTracksStartMappedByName)
{
    auto a = build({ { "Main A", 100, 1 }, { "Base", 99999, 1 }, { "Intro A", 200, 1 }, { "Main B", 101, 1 } },
                   { "Bass", "Bass 2>Bass", "Keys" }, "a.sty");
    auto b = build({ { "Main B", 101, 1 }, { "Main A", 100, 1 } }, { "Keys", "Drums", "Bass" }, "b.sty");
    auto const sections = a->m_sections;
    // A null value in expected means that the destination has no section of that name, as for
    // Intro A in b; a missing key means that the section is not offered.
    struct Row
    {
        Style* source;
        Style* destination;
        std::map<Style::Section*, Style::Section*> expected;
    } const rows[] = {
        { a.get(),
          a.get(),
          { { sections[0], sections[0] }, { sections[2], sections[2] }, { sections[3], sections[3] } } },
        { a.get(),
          b.get(),
          { { sections[0], b->m_sections[1] }, { sections[2], nullptr }, { sections[3], b->m_sections[0] } } },
    };
    for (auto const& row : rows)
    {
        SectionMap map;
        map.initializeSections(row.source, row.destination);
        EXPECT_EQ(map.m_map, row.expected) << "the events base is left out at once";
    }

    Style::CloneInfo<Track> tracks;
    tracks.initializeTracks(a.get(), b.get());
    // Bass is at place 0 in a and 2 in b, Keys at 2 and 0, so a mapping by position would fail
    // here. Drums exists only in b and gets no entry.
    std::map<Track*, Track*> const expected { { a->m_tracks[0], b->m_tracks[2] }, { a->m_tracks[2], b->m_tracks[0] } };
    EXPECT_EQ(tracks.m_map, expected) << "variations are not offered";
    // Mapped onto itself, the style gives as many entries as it has tracks, the variation
    // included.
    tracks.initializeTracks(a.get(), a.get());
    EXPECT_EQ(tracks.m_map.size(), 3u);
}

TEST(CloneInfoComponentTest, CombosShowAndEditTheMap)
{
    auto a = build({ { "Main A", 100, 1 }, { "Base", 99999, 1 }, { "Intro A", 200, 1 } }, { "Bass" }, "a.sty");
    auto b = build({ { "Main A", 100, 1 }, { "Ending", 300, 1 } }, { "A", "A 2>A", "B" }, "b.sty");
    SectionMap map;
    map.initializeSections(a.get(), b.get());
    map.m_map[a->m_sections[1]] = nullptr; // as a stored map might still hold it
    // The table edits the given map in place. One of the two pointers is set and the other null,
    // which selects the section form or the track form.
    CloneInfoComponent table(nullptr, &map);
    ASSERT_EQ(table.getNumRows(), 3);
    EXPECT_EQ(table.getName(), "Clone Definition");
    EXPECT_EQ(table.m_table.getHeader().getColumnName(1), "Src: a.sty");
    EXPECT_EQ(table.m_table.getHeader().getColumnName(2), "Dst: b.sty");
    std::vector<int> shown;
    // The caller owns the components that refreshComponentForCell() returns. They are kept because
    // the combo of row 2 is used again after the loop.
    std::vector<std::unique_ptr<juce::Component>> cells;
    for (int row = 0; row < 3; ++row)
    {
        cells.emplace_back(table.refreshComponentForCell(row, 2, false, nullptr));
        auto* combo = &dynamic_cast<kormi::ui::CellComboComponent*>(cells.back().get())->m_combo;
        shown.push_back(combo->getSelectedId());
        EXPECT_EQ(combo->isEnabled(), row != 1) << row;
    }
    // Main A shows id 1, the place of its namesake in b plus one; the events base shows as
    // omitted, and Intro A, mapped to null, as a new section.
    EXPECT_EQ(shown, (std::vector<int> { 1, CloneInfoComponent::OMIT, CloneInfoComponent::CLONE_NEW }));
    EXPECT_EQ(map.m_map.count(a->m_sections[1]), 0u) << "the events base row takes its section out";
    EXPECT_EQ(table.refreshComponentForCell(0, 1, false, nullptr), nullptr);

    auto& intro = dynamic_cast<kormi::ui::CellComboComponent*>(cells[2].get())->m_combo;
    EXPECT_EQ(intro.getItemText(intro.indexOfItemId(2)), "Ending");
    // The synchronous notification runs the change handler before the call returns, so the map can
    // be checked on the next line. Omitting a section erases its key, unlike the null value that
    // asks for a new section.
    intro.setSelectedId(CloneInfoComponent::OMIT, juce::sendNotificationSync);
    EXPECT_EQ(map.m_map.count(a->m_sections[2]), 0u);
    intro.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(map.m_map.at(a->m_sections[2]), b->m_sections[1]) << "a destination again puts it back";

    // The track form offers the destination's main tracks by their place (variations take places).
    Style::CloneInfo<Track> tracks;
    tracks.initializeTracks(a.get(), b.get());
    CloneInfoComponent trackTable(&tracks, nullptr);
    EXPECT_EQ(trackTable.getNumRows(), 1);
    std::unique_ptr<juce::Component> cell(trackTable.refreshComponentForCell(0, 2, false, nullptr));
    auto& combo = dynamic_cast<kormi::ui::CellComboComponent*>(cell.get())->m_combo;
    // Ids are place plus one over the tracks of b: A is 1, the variation uses up 2 without being
    // listed, and B is 3.
    EXPECT_EQ(combo.indexOfItemId(1) >= 0, true);
    EXPECT_EQ(combo.indexOfItemId(2), -1);
    EXPECT_EQ(combo.getItemText(combo.indexOfItemId(3)), "B");
    trackTable.setSize(640, 480);
    testing_support::snapshotOn(table, juce::Colour(0xFF1E2A3A), "style-editor/clone-definition.png");
}

// Holds the panel under test with the objects around it. The declaration order of the members
// matters: m_rig is initialised from m_one, and the panel takes pointers to m_operator and
// m_scroll, so it is declared after them.
class CrossStyleCloneTest : public ::testing::Test
{
protected:
    CrossStyleCloneTest()
    {
        // The section map's window, answered at once after m_edit.
        m_services.onDialog = [this](testing_support::RecordingServices::Dialog& shown) {
            auto* info = testing_support::RecordingServices::content<vantelo::ui::CloneInfoComponent>(shown);
            // A failed ASSERT_ returns from this lambda only: done() is then not called and the
            // test body goes on.
            ASSERT_NE(info, nullptr);
            ASSERT_NE(info->m_pSections, nullptr);
            EXPECT_TRUE(shown.resizable);
            ++m_asked;
            if (m_edit)
                m_edit(*info->m_pSections);
            shown.done(m_ok ? 1 : 0);
        };
        m_panel = std::make_unique<StyleTracksComponent>(&m_operator, nullptr, &m_scroll);
        m_services.hold(*m_panel);
        m_panel->m_pageShown = [] { return true; };
    }
    ~CrossStyleCloneTest() override
    {
        // The panel goes first, while the history, the arranger and the style still exist; those
        // two then let go of the style before m_edited releases it.
        m_panel.reset();
        m_undo.resetObject(nullptr);
        m_rig.arranger().setStyle(nullptr);
    }
    void edit(std::shared_ptr<Style> style)
    {
        m_edited = style;
        m_undo.resetObject(style.get());
        m_rig.arranger().setStyle(style);
        testing_support::pumpMessages(0);
    }

    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
    StyleEditorOperator m_operator;
    kormi::ui::ScrollableComponent m_scroll { new MidiEventsContainerComponent() };
    testing_support::RecordingServices m_services; // the panel's section-map window
    std::unique_ptr<StyleTracksComponent> m_panel;
    std::shared_ptr<Style> m_edited;
    int m_asked = 0;
    bool m_ok = true;
    // Runs on the map as the dialog received it, before the answer is given; left empty, the
    // default mapping by name stands.
    std::function<void(SectionMap&)> m_edit;
};

TEST_F(CrossStyleCloneTest, EventsGoIntoTheMappedSectionsCutToTheShorter)
{
    // Source: Main A 1 bar, Main B 2 bars. Destination: Main B 1 bar, Main A 2 bars.
    auto source = build({ { "Main A", 100, 1 }, { "Main B", 101, 2 } }, { "Bass" }, "source.sty");
    edit(build({ { "Main B", 101, 1 }, { "Main A", 100, 2 } }, { "Keys" }, "edited.sty"));
    m_panel->cloneTrack(source->m_tracks[0]);
    EXPECT_EQ(m_asked, 1) << "a track of another style asks for the section map";
    ASSERT_EQ(m_edited->m_tracks.size(), 2u);
    // The notes in Main B's second source bar, from 6144 on, have no room and are dropped, so 4 +
    // 4 notes remain. The second bar of the destination's Main A stays silent, as the single
    // source bar is not repeated.
    auto const& copy = *m_edited->m_tracks[1];
    // Main A (source 0..3072) lands at 3072, cut to its 1 bar; Main B (source 3072..9216)
    // lands at 0, cut to the destination's 1 bar.
    EXPECT_EQ(noteTicks(copy), (std::vector<double> { 0, 768, 1536, 2304, 3072, 3840, 4608, 5376 }));
    for (auto const* e : copy.m_events)
        EXPECT_EQ(e->m_message.getChannel(), copy.m_channel) << "the copy's events play on its own channel";
    EXPECT_EQ(m_panel->m_headers.size(), 2u);
    EXPECT_EQ(m_undo.size(), 1u);

    // Cancelled: nothing changes, no history step.
    m_ok = false;
    m_panel->cloneTrack(source->m_tracks[0]);
    EXPECT_EQ(m_edited->m_tracks.size(), 2u);
    EXPECT_EQ(m_undo.size(), 1u);
}

TEST_F(CrossStyleCloneTest, CloneNewSectionOnceForTheTrackAndItsVariations)
{
    auto source = build({ { "Main A", 100, 1 }, { "Intro A", 200, 1 }, { "Fill", 300, 1 } }, { "Bass", "Bass 2>Bass" },
                        "source.sty");
    source->m_tracks[1]->m_events.addEvent(
        juce::MidiMessage::noteOn(2, 70, (juce::uint8) 90).withTimeStamp(3072 + 768));
    source->m_tracks[1]->m_events.addEvent(juce::MidiMessage::noteOff(2, 70).withTimeStamp(3072 + 1152));
    source->m_tracks[1]->m_events.updateMatchedPairs();
    edit(build({ { "Main A", 100, 1 }, { "Fill", 300, 1 }, { "Ending", 400, 1 } }, { "Keys" }, "edited.sty"));
    // By name, Fill would map to the Fill already in the edited style; the null overrides that and
    // asks for a new section.
    m_edit = [&](SectionMap& map) {
        map.m_map[source->m_sections[2]] = nullptr; // "Fill" exists: cloned under another name
    };
    m_panel->cloneTrack(source->m_tracks[0]);
    EXPECT_EQ(sectionNames(*m_edited),
              (std::vector<juce::String> { "Main A", "Fill", "Ending", "Intro A", "Fill (source.sty)" }))
        << "one new section per mapped-to-none source section, even with a variation following";
    ASSERT_EQ(m_edited->m_tracks.size(), 3u);
    auto const& bass = *m_edited->m_tracks[1];
    auto const& variation = *m_edited->m_tracks[2];
    EXPECT_EQ(variation.m_pParentTrack, &bass);
    // Intro A went to 9216 (after Ending), the renamed Fill to 12288.
    EXPECT_EQ(noteTicks(bass),
              (std::vector<double> { 0, 768, 1536, 2304, 9216, 9984, 10752, 11520, 12288, 13056, 13824, 14592 }));
    // The offset inside Intro A is kept: the source note at 3840 is 768 after the section's start
    // at 3072, so it lands at 9216 + 768 = 9984.
    EXPECT_EQ(noteTicks(variation), (std::vector<double> { 9216 + 768 }))
        << "the variation lands in the same new section";
    // Three original sections with four beats each give 12 notes; the two appended sections add
    // none to Keys.
    EXPECT_EQ(noteTicks(*m_edited->m_tracks[0]).size(), 12u) << "the other tracks keep their events where they were";
    EXPECT_EQ(m_edited->endTick(), 15360u);
}

// A track cloned in the tracks panel is linked to its source: a preset leaves it out of the
// style's strips (so the array is shorter than the track list), and reading the preset
// back gives every other track its own strip and leaves the clone's as it is.
TEST_F(CrossStyleCloneTest, APresetKeepsEveryTrackItsOwnStripBesideAClone)
{
    edit(build({ { "Main A", 100, 1 } }, { "Bass", "Chord", "Pad" }, "clones.sty"));
    m_panel->cloneTrack(m_edited->m_tracks[0]);
    EXPECT_EQ(m_asked, 0) << "a track of the same style is cloned at once";
    ASSERT_EQ(m_edited->m_tracks.size(), 4u);
    Track* clone = nullptr;
    for (auto* track : m_edited->m_tracks)
        if (m_edited->isCloneOfATrack(*track))
        {
            EXPECT_EQ(clone, nullptr) << "one clone";
            clone = track;
        }
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_cloneOf, m_edited->m_tracks[0]->getIdentity());
    EXPECT_EQ(clone->getName(), "Bass");

    std::map<Track*, float> gains;
    float gain = 0.2f;
    for (auto* track : m_edited->m_tracks)
    {
        // Gains run 0.2, 0.4, 0.6, 0.8 in track order, so a strip given to the wrong track shows
        // as a wrong value.
        gains[track] = gain;
        track->setGain(gain, false);
        gain += 0.2f;
    }
    using Preset = vantelo::IArranger::Preset;
    juce::var object;
    m_rig.preset().write(object, {}, Preset::FLAG_STYLE_MIXER);
    auto const* sources = object["mixer"]["style"]["sources"].getArray();
    ASSERT_NE(sources, nullptr);
    std::vector<juce::String> names;
    for (auto const& source : *sources)
        names.push_back(source["name"].toString());
    EXPECT_EQ(names, (std::vector<juce::String> { "Bass", "Chord", "Pad" }));

    // Overwrites the written gains. Neither 1.0 nor the clone's 0.9 is among them, so a value that
    // matches below has come from the preset and is no leftover.
    for (auto* track : m_edited->m_tracks)
        track->setGain(1.0f, false);
    clone->setGain(0.9f, false);
    auto read = std::make_shared<Preset>();
    ASSERT_TRUE(read->read(object, nullptr));
    m_rig.arranger().setPreset(read);
    for (auto* track : m_edited->m_tracks)
    {
        if (track != clone)
        {
            EXPECT_FLOAT_EQ(track->getGain(), gains[track]) << track->getName();
        }
    }
    EXPECT_FLOAT_EQ(clone->getGain(), 0.9f) << "the clone keeps its own strip";
}
} // namespace clone_tracks_test
} // namespace
