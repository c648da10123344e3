#include "StyleEditorPageFixture.h"
#include "vantelo/ui/style/CloneInfoComponent.h"

#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/uidef.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/style/MidiEventsComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <functional>

namespace
{
namespace style_editor_timeline_ruler_test
{
using testing_support::style_editor::enabledIn;
using testing_support::style_editor::StyleEditorPageTest;
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
using Upper = vantelo::ui::MidiEditorComponent::Upper;

constexpr unsigned BAR = 3072; // 4/4 at 768 ticks a quarter
constexpr unsigned MAIN_B = 8 * BAR; // Main A is eight bars, then Main B
constexpr int TIMELINE_WIDTH = 600; // less than a section's 2048 pixels

// Main A and Main B of eight bars each; the bass plays at the start of each.
std::shared_ptr<Style> longSections(juce::File const& file)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 8);
    builder.section("Main B", 101, 8);
    auto& bass = builder.track("Bass");
    builder.note(bass, 0, 384, 40);
    builder.note(bass, MAIN_B, 384, 43);
    auto style = builder.build();
    style->m_file = file;
    return style;
}

// name(group):start-end, +echo length, for each section; then the bass notes' ticks.
juce::String describe(Style const& style)
{
    juce::StringArray parts;
    for (auto const* s : style.m_sections)
        parts.add(
            s->m_name + "(" + juce::String(s->m_kind) + "):" + juce::String(s->m_start) + "-" + juce::String(s->m_end)
            + (s->m_pEcho != nullptr ? "+" + juce::String(s->m_pEcho->m_end - s->m_pEcho->m_start) : juce::String()));
    juce::StringArray notes;
    for (auto const* track : style.m_tracks)
        for (auto const* e : track->m_events)
            if (e->m_message.isNoteOn(false))
                notes.add(juce::String((int) e->tick()));
    return parts.joinIntoString(" ") + " | " + notes.joinIntoString(" ");
}

class TimelineRulerTest : public StyleEditorPageTest
{
public:
    TimelineRulerTest()
    {
        enter();
        open("Edited.sty");
    }

    /** Opens a fresh style as the active document and lays the timeline out narrower than a section. */
    void open(juce::String const& name)
    {
        m_style = longSections(m_home.folder().getChildFile(name));
        m_page->openStyle(m_style);
        timeline().setBounds(0, 0, TIMELINE_WIDTH, 500);
        timeline().relayout();
    }

    StyleEditorComponent::Timeline& timeline() const { return *m_page->timeline(); }
    Upper& ruler() const { return *timeline().m_pRuler; }
    juce::Viewport& lanes() const { return timeline().m_pScroll->getViewport(); }
    juce::Component& firstLane() const { return *timeline().m_pScroll->getChild()->getChildComponent(0); }

    /** Scrolls the lanes so that tick is in sight, then presses and releases the left button
        on the timeline where the ruler shows tick, at height y; the component under the
        mouse gets the events. Answers that component. */
    juce::Component* clickTimeline(unsigned tick, float y)
    {
        float x = ruler().xOf(tick) + 1.0f;
        if (x < 0.0f || x >= (float) TIMELINE_WIDTH)
        {
            lanes().setViewPosition(lanes().getViewPositionX() + (int) x - 100, 0);
            x = ruler().xOf(tick) + 1.0f;
        }
        auto const at = juce::Point<float>(x, y);
        auto* target = timeline().getComponentAt(at.toInt());
        if (target == nullptr)
            return nullptr;
        auto const local = target->getLocalPoint(&timeline(), at);
        target->mouseDown(testing_support::mouseAt(*target, local));
        target->mouseUp(testing_support::mouseAt(*target, local, juce::ModifierKeys(), local));
        return target;
    }

    std::shared_ptr<Style> m_style;
};

// What the properties inspector shows at its root: its caption and, for a section, the
// section's name; for a measure its parent section.
juce::String inspected(kormi::ui::PropertiesTree const& inspector)
{
    auto const* root = dynamic_cast<kormi::ui::PropertiesTree::TreeItem const*>(inspector.getRootItem());
    if (root == nullptr)
        return "nothing";
    auto const& v = root->m_value;
    auto const caption = v[kormi::ui::PropertiesTree::CAPTION_PROPERTY].toString();
    return caption + ":" + (v.hasProperty("Parent Section") ? v["Parent Section"] : v["Name"]).toString();
}

// A click on the timeline's ruler lands on the ruler, selects what is under it, moves the
// play position there and shows the selection in the properties inspector.
TEST_F(TimelineRulerTest, AClickSelectsAndTheInspectorShowsIt)
{
    struct Case
    {
        char const* what;
        unsigned tick;
        float y;
        int kind;
        unsigned section;
        unsigned measure;
        char const* shown;
    };
    std::vector<Case> const cases {
        { "Main A's name band", 100, 10, 1, 0, 0, "Style Section:Main A" },
        { "Main A's second measure", BAR + 100, 30, 0, 0, 1, "Measure 2:Main A" },
        { "Main B's name band, scrolled into sight", MAIN_B + 2 * BAR + 100, 10, 1, 1, 2, "Style Section:Main B" },
        { "Main B's last measure", MAIN_B + 7 * BAR + 100, 30, 0, 1, 7, "Measure 8:Main B" },
    };
    kormi::ui::PropertiesTree inspector;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clickTimeline(c.tick, c.y), &ruler()) << "the ruler takes the click";
        EXPECT_EQ(ruler().m_selectionKind, c.kind);
        EXPECT_EQ(ruler().m_sectionIndex, c.section);
        EXPECT_EQ(ruler().m_measureIndex, c.measure);
        EXPECT_EQ(inspected(inspector), c.shown);
        EXPECT_NEAR((double) m_page->m_pActive->m_cursorTick.load(), (double) c.tick, 24.0)
            << "the play position moved";
    }
    EXPECT_EQ(m_page->m_pMidiEditor->upper().m_selectionKind, -1) << "the editor's ruler keeps its own selection";

    // The timeline tab as the performer sees it: the end of Main A and the start of Main B
    // in sight (the boundary at x 348), Main B selected.
    lanes().setViewPosition(1700, 0);
    clickTimeline(MAIN_B + 100, 10);
    ASSERT_EQ(lanes().getViewPositionX(), 1700);
    auto const image = testing_support::snapshotOn(timeline(), kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                   "style-editor/timeline-ruler.png");
    // Each side of the boundary: the name band in the section colour, the measure cells
    // below in the measure colour, and the section's name in white in the band.
    auto const near = [](juce::Colour want) {
        return [want](juce::Colour c) { return std::abs(c.getBrightness() - want.getBrightness()) < 0.08f; };
    };
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; };
    for (auto const side : { juce::Rectangle<int>(20, 0, 300, 40), juce::Rectangle<int>(380, 0, 200, 40) })
    {
        SCOPED_TRACE(side.getX());
        auto const band = side.withTrimmedTop(4).withHeight(12), cells = side.withY(24).withHeight(12);
        EXPECT_GT(
            testing_support::countWhere(image, band, near(kormi::ui::Constants::Color::MIDI_EDITOR_HEADER_SECTION)),
            band.getWidth() * 6);
        EXPECT_GT(
            testing_support::countWhere(image, cells, near(kormi::ui::Constants::Color::MIDI_EDITOR_HEADER_MEASURE)),
            cells.getWidth() * 6);
        EXPECT_GT(testing_support::countWhere(image, band, white), 20) << "the name is in sight";
    }
}

// Both rulers stand on the axis of the view under them (the timeline's lanes, the MIDI
// editor's grid): however that view is scrolled and zoomed, and from whatever first
// tick it starts, a tick is drawn on the ruler where the view shows it and where the
// play line stands at it, and a click either side of it selects the measure on that side.
TEST_F(TimelineRulerTest, TheRulerFollowsItsViewsAxis)
{
    using Place = std::pair<unsigned, unsigned>; // section, measure
    struct Case
    {
        char const* what;
        bool editor;
        float zoom;
        bool singleSection; // Main B alone
        int view;
        unsigned tick;
        Place left, right;
    };
    std::vector<Case> const cases {
        { "timeline, the tick out of sight", false, 1.0f, false, 0, MAIN_B, {}, {} },
        { "timeline scrolled", false, 1.0f, false, 1500, MAIN_B, { 0, 7 }, { 1, 0 } },
        { "timeline scrolled further", false, 1.0f, false, 2040, MAIN_B, { 0, 7 }, { 1, 0 } },
        { "editor scrolled", true, 1.0f, false, 1500, MAIN_B, { 0, 7 }, { 1, 0 } },
        { "editor zoomed in and scrolled", true, 2.0f, false, 3800, MAIN_B, { 0, 7 }, { 1, 0 } },
        { "editor zoomed out", true, 0.5f, false, 0, MAIN_B, { 0, 7 }, { 1, 0 } },
        { "editor showing Main B alone", true, 1.0f, true, 0, MAIN_B + BAR, { 1, 0 }, { 1, 1 } },
    };
    auto& editor = *m_page->m_pMidiEditor;
    editor.setSize(1200, 700);
    editor.setVisible(true); // as in the lower panel
    m_rig.arranger().setSection(m_style->m_sections[1], 0);
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto zoom = editor.getZoom();
        zoom.m_x = c.zoom;
        zoom.m_flags = c.singleSection ? kormi::ui::Zoom::FLAG_SINGLE_SECTION : 0u;
        editor.setZoom(zoom, 0, nullptr);
        juce::Component& owner = c.editor ? (juce::Component&) editor : timeline();
        vantelo::ui::TimelineCursor& cursor = c.editor ? (vantelo::ui::TimelineCursor&) editor : timeline();
        auto& upper = c.editor ? editor.upper() : ruler();
        auto& view = c.editor ? editor.central().scroll().getViewport() : lanes();
        // Where the view under the ruler shows a tick, in the owner's coordinates.
        auto const shownAt = [&](unsigned tick) {
            if (c.editor)
                return owner
                    .getLocalPoint(&editor.central().grid(),
                                   juce::Point<float>(editor.central().grid().tickToX(tick), 0.0f))
                    .x;
            auto const x = (float) (vantelo::ui::MidiEventsComponent::PIXELS_PER_QUARTER * (double) tick / 768.0);
            return owner.getLocalPoint(&firstLane(), juce::Point<float>(x, 0.0f)).x;
        };
        view.setViewPosition(c.view, 0);
        ASSERT_EQ(view.getViewPositionX(), c.view) << "the view is wide enough";
        float const x = owner.getLocalPoint(&upper, juce::Point<float>(upper.xOf(c.tick), 0.0f)).x;
        EXPECT_NEAR(x, shownAt(c.tick), 1.0f);
        if (c.left == Place {})
            continue;
        ASSERT_GT(x, (float) upper.getX() + 3.0f) << "in sight";
        ASSERT_LT(x, (float) upper.getRight() - 3.0f) << "in sight";

        vantelo::Cursor moved;
        moved.m_frameStart = c.tick;
        cursor.onCursorChanged(&moved);
        ASSERT_EQ(view.getViewPositionX(), c.view) << "the line is in sight: no paging";
        EXPECT_NEAR(cursor.lineX(), x, 1.0f);

        for (auto const& [dx, place] : { std::pair { -3.0f, c.left }, std::pair { 3.0f, c.right } })
        {
            auto const at = juce::Point<float>(x + dx, 30.0f);
            ASSERT_EQ(owner.getComponentAt(at.toInt()), &upper);
            upper.mouseDown(testing_support::mouseAt(upper, upper.getLocalPoint(&owner, at)));
            EXPECT_EQ(upper.m_selectionKind, 0);
            EXPECT_EQ(Place(upper.m_sectionIndex, upper.m_measureIndex), place) << dx;
        }
    }
}

// A menu command chosen on the timeline's ruler changes the style as the same command on
// the MIDI editor's ruler does: the same sections and notes, one undo step, the selection
// cleared and the page told (its play selector lists the sections).
TEST_F(TimelineRulerTest, MenuCommandsWorkAsOnTheEditorsRuler)
{
    struct Step
    {
        unsigned tick;
        float y;
        int command;
    };
    struct Case
    {
        char const* what;
        std::vector<Step> steps;
        char const* after;
        size_t undoSteps;
    };
    std::vector<Case> const cases {
        { "append two measures after Main A's second",
          { { BAR + 100, 30, Upper::CMD_APPEND_MEASURES + 2 } },
          "Main A(100):0-30720 Main B(101):30720-55296 | 0 30720",
          1 },
        { "an echo of one measure after Main A",
          { { 100, 10, Upper::CMD_INSERT_ECHO + 1 } },
          "Main A(100):0-24576+3072 Main B(101):27648-52224 | 0 27648",
          1 },
        { "split Main B after its third measure",
          { { MAIN_B + 2 * BAR + 100, 10, Upper::CMD_SPLIT } },
          "Main A(100):0-24576 Main B1(101):24576-33792 Main B2(101):33792-49152 | 0 24576",
          1 },
        // The last section keeps an echo.
        { "move Main B before Main A",
          { { MAIN_B + 100, 10, Upper::CMD_MOVE + 0 } },
          "Main B(101):0-24576 Main A(100):24576-49152+3072 | 0 24576",
          1 },
        { "remove Main A", { { 100, 10, Upper::CMD_REMOVE_SECTION } }, "Main B(101):0-24576 | 0", 1 },
        { "Main B becomes an ending",
          { { MAIN_B + 100, 10, Upper::CMD_GROUP + 3 } },
          "Main A(100):0-24576 Main B(300):24576-49152 | 0 24576",
          1 },
        { "copy Main A and paste it after itself",
          { { 100, 10, Upper::CMD_COPY }, { 100, 10, Upper::CMD_PASTE } },
          "Main A(100):0-24576 Main A - Copy(100):24576-49152 Main B(101):49152-73728 | 0 24576 49152",
          1 },
    };
    m_page->m_pMidiEditor->setSize(1200, 700);
    int documents = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Once on the MIDI editor's ruler, once on the timeline's, each on a fresh style.
        juce::String results[2];
        size_t undoSteps[2] {};
        for (int const onTimeline : { 0, 1 })
        {
            open("Style " + juce::String(++documents) + ".sty");
            ASSERT_EQ(m_rig.preset().m_pStyle, m_style);
            auto& upper = onTimeline != 0 ? ruler() : m_page->m_pMidiEditor->upper();
            // The other ruler holds a selection, which the change makes stale.
            auto& other = onTimeline != 0 ? m_page->m_pMidiEditor->upper() : ruler();
            if (onTimeline != 0)
                other.mouseDown(testing_support::mouseAt(other, { other.xOf(100) + 1.0f, 10.0f }));
            else
                clickTimeline(100, 10);
            ASSERT_EQ(other.m_selectionKind, 1);
            for (auto const& step : c.steps)
            {
                if (onTimeline != 0)
                    ASSERT_EQ(clickTimeline(step.tick, step.y), &upper);
                else
                    upper.mouseDown(testing_support::mouseAt(upper, { upper.xOf(step.tick) + 1.0f, step.y }));
                ASSERT_GE(upper.m_selectionKind, 0);
                auto const menu = upper.buildMenu(step.tick);
                EXPECT_TRUE(enabledIn(menu, step.command)) << step.command;
                if (upper.m_selectionKind == 1)
                {
                    for (int const dialog :
                         { Upper::CMD_APPEND_SECTION, Upper::CMD_INSERT_SECTION, Upper::CMD_EDIT_SECTION })
                        EXPECT_TRUE(enabledIn(menu, dialog)) << "the section dialog is offered: " << dialog;
                }
                upper.onMenuCommand(step.command);
                EXPECT_EQ(upper.m_selectionKind, -1);
            }
            results[onTimeline] = describe(*m_style);
            undoSteps[onTimeline] = m_undo.size();
            auto& combo = playCombo();
            EXPECT_TRUE(testing_support::pumpUntil(
                [&] { return combo.getNumItems() == (int) m_style->m_sections.size() + 1; }, 2000))
                << "the play selector lists the sections and \"Timeline\"";
            EXPECT_TRUE(testing_support::pumpUntil([&] { return other.m_selectionKind == -1; }, 2000))
                << "the other ruler lets its selection go";
        }
        EXPECT_EQ(results[0], c.after);
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(undoSteps[0], c.undoSteps);
        EXPECT_EQ(undoSteps[1], undoSteps[0]);
    }
}

// A section of another open style pasted on the timeline's ruler goes through the
// clone-definition window; once it is answered, both rulers have let their selection go.
TEST_F(TimelineRulerTest, PastingAnotherStylesSectionClearsBothRulers)
{
    auto const other = m_style;
    clickTimeline(MAIN_B + 100, 10);
    ruler().onMenuCommand(Upper::CMD_COPY);

    open("Pasted into.sty");
    std::function<void(bool)> answer;
    m_services.onDialog = [&answer](testing_support::RecordingServices::Dialog& shown) {
        if (testing_support::RecordingServices::content<vantelo::ui::CloneInfoComponent>(shown) != nullptr)
            answer = [done = shown.done](bool ok) { done(ok ? 1 : 0); };
    };
    auto& editorRuler = m_page->m_pMidiEditor->upper();
    editorRuler.mouseDown(testing_support::mouseAt(editorRuler, { editorRuler.xOf(100) + 1.0f, 10.0f }));
    ASSERT_EQ(clickTimeline(100, 10), &ruler());
    ASSERT_TRUE(enabledIn(ruler().buildMenu(100), Upper::CMD_PASTE));
    ruler().onMenuCommand(Upper::CMD_PASTE);
    ASSERT_TRUE(answer != nullptr) << "the clone-definition window opened";
    answer(true);
    m_services.onDialog = nullptr;
    EXPECT_EQ(describe(*m_style),
              "Main A(100):0-24576 Main B - Copy(101):24576-49152 Main B(101):49152-73728 | 0 24576 49152");
    EXPECT_EQ(m_undo.size(), 1u);
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return ruler().m_selectionKind == -1 && editorRuler.m_selectionKind == -1; }, 2000));
    EXPECT_NE(other, m_style);
}
} // namespace style_editor_timeline_ruler_test
} // namespace
