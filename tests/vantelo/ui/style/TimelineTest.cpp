#include "StyleEditorPageFixture.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/style/StyleTracksComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <thread>

namespace
{
namespace style_editor_timeline_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
using Timeline = vantelo::ui::StyleEditorComponent::Timeline;

// One long section (16 bars of 4/4 at the given ticks per quarter) for the rig.
struct LongStyle
{
    explicit LongStyle(unsigned ppq = 768) : builder(ppq)
    {
        builder.section("Main A", 100, 16);
        auto& bass = builder.track("Bass");
        builder.note(bass, 0, ppq / 2, 40);
    }
    testing_support::StyleBuilder builder;
};

// What a timeline's ruler edits here: the arranger's style, no track selected.
struct ArrangerStyleContext : vantelo::ui::MidiEditorComponent::Context
{
    Style* style() const override
    {
        auto* arranger = Highlander<vantelo::Arranger>::instance();
        return arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle.get() : nullptr;
    }
    std::vector<vantelo::Track*> selectedTracks() const override { return {}; }
    vantelo::ui::MidiEditorComponent::Selection* selectionOf(vantelo::Track*) const override { return nullptr; }
    Style::Section const* currentSection() const override { return nullptr; }
    bool isStopped() const override { return true; }
};

// A timeline over the rig's style, laid out at a size.
struct TimelineRig
{
    explicit TimelineRig(unsigned ppq = 768, int width = 400) : style(ppq), rig(style.builder)
    {
        timeline = std::make_unique<Timeline>(context);
        timeline->setBounds(0, 0, width, 300);
        timeline->relayout();
    }
    void moveTo(double tick)
    {
        vantelo::Cursor cursor;
        cursor.m_frameStart = tick;
        timeline->onCursorChanged(&cursor);
    }
    int viewX() const { return timeline->m_pScroll->getViewport().getViewPositionX(); }

    LongStyle style;
    testing_support::ArrangerRig rig;
    ArrangerStyleContext context;
    std::unique_ptr<Timeline> timeline;
};

// The line: 64 pixels a quarter note at zoom 1, with the style's ticks per quarter (768
// without a style); painted only with a style.
TEST(StyleEditorTimeline, TheLinePosition)
{
    struct Case
    {
        unsigned ppq;
        bool withStyle;
        double tick;
        float x;
    };
    for (auto const c : { Case { 768, true, 3072, 256 }, Case { 384, true, 3072, 512 }, Case { 768, false, 3072, 256 },
                          Case { 768, true, 0, 0 } })
    {
        SCOPED_TRACE(::testing::Message() << "ppq " << c.ppq << (c.withStyle ? "" : " no style") << " tick " << c.tick);
        TimelineRig t(c.ppq, 1000);
        if (!c.withStyle)
            t.rig.arranger().setStyle(nullptr);
        t.moveTo(c.tick);
        EXPECT_FLOAT_EQ(t.timeline->lineX(), c.x);
        auto const image =
            testing_support::snapshotOn(*t.timeline, juce::Colours::black, "style-editor/timeline-line.png");
        // One pixel wide, centred on x: half of each of the two columns it straddles.
        auto const lit = [](juce::Colour colour) { return colour.getBrightness() > 0.4f; };
        EXPECT_EQ(testing_support::countWhere(image, { (int) c.x - 1, 0, 2, 300 }, lit) > 250, c.withStyle);
    }
}

// Past the right edge the view jumps a page forward, before the left edge a page back;
// not while Ctrl (Command) is held.
TEST(StyleEditorTimeline, PagingFollowsTheLine)
{
    TimelineRig t;
    ASSERT_GT(t.timeline->m_pScroll->getChild()->getWidth(), 4000);
    t.moveTo(768.0 * 7); // 448 pixels: past the 400 shown; a move while stopped is shown at once
    EXPECT_EQ(t.viewX(), 400) << "one page forward";
    int const paged = t.viewX();
    t.timeline->timerCallback();
    EXPECT_EQ(t.viewX(), paged) << "the line is in sight now";

    auto const before = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    t.moveTo(0.0);
    t.timeline->timerCallback();
    EXPECT_EQ(t.viewX(), paged) << "held Command keeps the view";
    juce::ModifierKeys::currentModifiers = before;
    t.timeline->timerCallback();
    EXPECT_EQ(t.viewX(), 0) << "one page back";
}

// While the performer holds the horizontal scroll bar the view does not jump.
TEST(StyleEditorTimeline, NoPagingWhileTheScrollBarIsHeld)
{
    testing_support::withPrivateDisplay([] {
        TimelineRig t;
        t.timeline->addToDesktop(0);
        t.timeline->setVisible(true);
        testing_support::pumpMessages(50);
        auto& bar = t.timeline->m_pScroll->getViewport().getHorizontalScrollBar();
        ASSERT_TRUE(bar.isVisible());
        auto const press = t.timeline->getLocalPoint(&bar, juce::Point<int>(10, bar.getHeight() / 2)).toFloat();
        auto& peer = *t.timeline->getPeer();
        juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, press, left,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        ASSERT_TRUE(bar.isMouseButtonDown(true));
        t.moveTo(768.0 * 7);
        EXPECT_EQ(t.viewX(), 0);
        t.timeline->timerCallback();
        EXPECT_EQ(t.viewX(), 0);
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, press, juce::ModifierKeys(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        t.timeline->timerCallback();
        EXPECT_GT(t.viewX(), 300);
        t.timeline->removeFromDesktop();
    });
}

// A move or a stop reported on another thread while stopped posts one update; when the
// timeline is gone by then, the update is dropped.
TEST(StyleEditorTimeline, UpdatesPostedAfterTheTimelineWentAreDropped)
{
    TimelineRig t;
    std::thread([&] {
        vantelo::Cursor cursor;
        cursor.m_frameStart = 1000.0;
        t.timeline->onCursorChanged(&cursor);
        t.timeline->onStop();
    }).join();
    EXPECT_DOUBLE_EQ(t.timeline->position(), 1000.0);
    t.timeline.reset();
    testing_support::pumpMessages(20); // the posted updates find nothing (ASan would tell)

    // Playing, shown: the timer moves the line; stop leaves it idle.
    t.timeline = std::make_unique<Timeline>(t.context);
    t.timeline->addToDesktop(0);
    t.timeline->setVisible(true);
    t.timeline->onPlay();
    EXPECT_TRUE(t.timeline->isTimerRunning());
    t.timeline->onStop();
    EXPECT_FALSE(t.timeline->isTimerRunning());
    t.timeline->removeFromDesktop();
}

// A click on empty ground clears the track selection; one on a scroll bar does not.
TEST(StyleEditorTimeline, ClicksOnEmptyGround)
{
    TimelineRig t;
    int cleared = 0;
    t.timeline->m_onEmptyClick = [&] { ++cleared; };
    auto& bar = t.timeline->m_pScroll->getViewport().getHorizontalScrollBar();
    t.timeline->mouseDown(testing_support::mouseAt(bar, { 5.0f, 5.0f }));
    EXPECT_EQ(cleared, 0);
    t.timeline->mouseDown(testing_support::mouseAt(*t.timeline->m_pRuler, { 5.0f, 5.0f }));
    EXPECT_EQ(cleared, 1);
}

// On the page, a click on the timeline's empty ground clears the track selection; one on
// a lane keeps it.
TEST_F(StyleEditorPageTest, TimelineClicksAndTheTrackSelection)
{
    enter();
    m_page->openStyle(twoSections(m_home.folder().getChildFile("Clicks.sty")));
    auto* tracks = dynamic_cast<vantelo::ui::StyleTracksComponent*>(m_page->m_pTracks.get());
    ASSERT_NE(tracks, nullptr);
    ASSERT_FALSE(tracks->m_headers.empty());
    auto* timeline = m_page->timeline();
    auto* lanes = timeline->m_pScroll->getChild();
    ASSERT_GT(lanes->getNumChildComponents(), 0);
    tracks->selectOnly(tracks->m_headers.front());
    timeline->mouseDown(testing_support::mouseAt(*lanes->getChildComponent(0), { 5.0f, 5.0f }));
    EXPECT_EQ(tracks->getNumSelected(), 1) << "a lane keeps it";
    timeline->mouseDown(testing_support::mouseAt(*lanes, { 5.0f, (float) lanes->getHeight() - 2.0f }));
    EXPECT_EQ(tracks->getNumSelected(), 0);
}

// The MIDI editor edits the arranger's style and the tracks selected in the tracks panel,
// each header being its track's event selection.
TEST_F(StyleEditorPageTest, TheMidiEditorFollowsTheTrackSelection)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Midi.sty"));
    m_page->openStyle(style);
    auto* tracks = dynamic_cast<vantelo::ui::StyleTracksComponent*>(m_page->m_pTracks.get());
    ASSERT_NE(tracks, nullptr);
    ASSERT_FALSE(tracks->m_headers.empty());
    auto& context = m_page->m_pMidiEditor->context();
    EXPECT_EQ(context.style(), style.get());
    EXPECT_TRUE(context.selectedTracks().empty());
    EXPECT_TRUE(context.isPageSelected());
    auto* header = tracks->m_headers.front();
    tracks->selectOnly(header);
    EXPECT_EQ(context.selectedTracks(), std::vector<vantelo::Track*> { header->m_pTrack });
    EXPECT_EQ(context.selectionOf(header->m_pTrack), header);
    EXPECT_EQ(context.currentSection(), m_rig.preset().m_pSection);

    // Showing only the current section, the editor drops its event selection when the section changes.
    kormi::midi::EventHolder const* note = *header->m_pTrack->m_events.begin();
    auto& events = *context.selectionOf(header->m_pTrack); // the header as its track's event selection
    struct Case
    {
        bool singleSection, kept;
    };
    for (auto const c : { Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE(c.singleSection ? "single section" : "whole style");
        auto zoom = m_page->m_pMidiEditor->getZoom();
        zoom.m_flags = c.singleSection ? kormi::ui::Zoom::FLAG_SINGLE_SECTION : 0u;
        m_page->m_pMidiEditor->setZoom(zoom, 0, nullptr);
        events.selectOnly(note);
        m_rig.arranger().setSection(style->m_sections[m_rig.preset().m_pSection == style->m_sections[0] ? 1 : 0], 0);
        EXPECT_EQ(events.isSelected(note), c.kept);
    }

    ASSERT_TRUE(m_rig.arranger().play());
    EXPECT_FALSE(context.isStopped());
    m_rig.arranger().stop();
    m_rig.renderUntilStopped(50);
    EXPECT_TRUE(context.isStopped());
}

// A section removed from the MIDI editor's ruler: overlapping notes are cleaned and the
// play selector lists what is left.
TEST_F(StyleEditorPageTest, TheRulersChangesReachThePage)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Ruler.sty"));
    auto* bass = style->m_tracks.front();
    for (int i = 0; i < 2; ++i) // the same note twice over the same ticks
    {
        auto on = juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100);
        on.setTimeStamp(10.0);
        auto off = juce::MidiMessage::noteOff(1, 50);
        off.setTimeStamp(200.0);
        bass->m_events.addEvent(on);
        bass->m_events.addEvent(off);
    }
    bass->m_events.updateMatchedPairs();
    m_page->openStyle(style);
    auto const notesAt10 = [&] {
        int n = 0;
        for (auto const* e : bass->m_events)
            n += e->m_message.isNoteOn() && e->tick() == 10.0 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(notesAt10(), 2);
    auto& combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(m_page->toolbarItem("PlayCombo"))->m_combo;
    ASSERT_EQ(combo.getNumItems(), 3);

    auto& ruler = m_page->m_pMidiEditor->upper();
    ruler.m_confirm = [](juce::String const&, juce::String const&, std::function<void(int)> answer) { answer(1); };
    ruler.m_selectionKind = 1;
    ruler.m_sectionIndex = 1;
    ruler.onMenuCommand(vantelo::ui::MidiEditorComponent::Upper::CMD_REMOVE_SECTION);
    ASSERT_EQ(style->m_sections.size(), 1u);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return combo.getNumItems() == 2; }, 2000));
    EXPECT_EQ(combo.getItemText(0), "Main A");
    EXPECT_EQ(notesAt10(), 1);

    // The ruler moves the play position through the arranger.
    ruler.m_onCursor(100);
    EXPECT_EQ(m_page->m_pActive->m_cursorTick.load(), 100);
}

// The information strip: chord (and play chord), tempo and time signature of what plays.
TEST_F(StyleEditorPageTest, TheInformationStrip)
{
    auto* info = m_page->info();
    m_rig.arranger().setStyle(nullptr);
    EXPECT_TRUE(info->lines().isEmpty());
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Info.sty"));
    m_page->openStyle(style);
    EXPECT_TRUE(info->isVisible());
    auto const lines = info->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "R.Chord: " + style->m_chord.toString());
    EXPECT_EQ(lines[1], "Tempo: " + juce::String(m_rig.preset().m_tempo));
    EXPECT_EQ(lines[2], "Time Signature: 4/4");
    auto const g7 = testing_support::chord("G7");
    m_page->setPlayChord(&g7);
    EXPECT_EQ(info->lines()[0], "R.Chord: " + style->m_chord.toString() + ", P.Chord: " + g7.toString());

    auto const image =
        testing_support::snapshotOn(*m_page, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "style-editor/info.png");
    auto const strip = info->getBounds();
    auto const greenYellow = [](juce::Colour c) { return c.getGreen() > 200 && c.getRed() > 140 && c.getBlue() < 90; };
    auto const navy = [](juce::Colour c) { return c.getBlue() > c.getRed() + 15 && c.getBrightness() < 0.45f; };
    for (int line = 0; line < 3; ++line)
        EXPECT_GT(
            testing_support::countWhere(image, { strip.getX() + 8, strip.getY() + 2 + line * 10, 150, 9 }, greenYellow),
            10)
            << "line " << line;
    EXPECT_GT(testing_support::countWhere(image, strip.reduced(4), navy), strip.getWidth() * strip.getHeight() / 3);

    // The page's toolbar as the main window shows it beside its tabs.
    auto& toolbar = *m_page->getToolbar();
    toolbar.setSize(toolbar.getItemsWidth(36), 36);
    testing_support::snapshotOn(toolbar, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "style-editor/toolbar.png");
}
} // namespace style_editor_timeline_test
} // namespace
