#include "StyleEditorPageFixture.h"

#include "kormi/midi/Instructions.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/audio/AllocationHook.h"

#include <functional>

namespace
{
namespace style_editor_transport_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Arranger;
using vantelo::Resource;
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
namespace Id = vantelo::Settings::Id;

// The tempo events of a style: (tick, beats per minute) in its events, and how many its instructions hold.
struct TempoEvents
{
    std::vector<std::pair<int, int>> events;
    size_t instructions = 0;
};
TempoEvents tempoEventsOf(Style const& style)
{
    TempoEvents found;
    for (auto const* holder : style.m_events)
        if (holder->m_message.isTempoMetaEvent())
            found.events.emplace_back((int) holder->tick(),
                                      (int) std::lround(60.0 / holder->m_message.getTempoSecondsPerQuarterNote()));
    for (auto const* holder : style.m_instructions)
        found.instructions += holder->m_message.isTempoMetaEvent() ? 1u : 0u;
    return found;
}

void dropTempoEvents(Style& style)
{
    for (auto* holder :
         std::vector<kormi::midi::EventHolder*>(style.m_instructions.begin(), style.m_instructions.end()))
        if (holder->m_message.isTempoMetaEvent())
            style.m_instructions.remove(holder);
    style.m_events.deleteEventIf([](kormi::midi::EventHolder const& e) { return e.m_message.isTempoMetaEvent(); });
}

class StyleEditorTransportTest : public StyleEditorPageTest
{
public:
    StyleEditorTransportTest()
    {
        m_page->getToolbar()->setSize(1400, 40);
        m_page->getToolbar()->resized();
    }
    juce::Slider& tempoSlider() const
    {
        return dynamic_cast<kormi::ui::Toolbar::Slider*>(m_page->toolbarItem("Tempo"))->m_slider;
    }
    void leave()
    {
        juce::Component other;
        ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
        m_page->onTabSelected(&other);
    }
    void stopAndSettle()
    {
        m_rig.arranger().stop();
        m_rig.renderUntilStopped(50);
        testing_support::pumpUntil([&] { return !m_page->m_playing; }, 2000);
    }
};

// Entering releases the tempo lock, the percussion-only switch and the pads; leaving puts
// back what was set, and nothing that was not.
TEST_F(StyleEditorTransportTest, EnteringAndLeavingTheTransport)
{
    auto* pads = m_rig.preset().m_pPads.get();
    ASSERT_NE(pads, nullptr);
    auto* engineRoot = pads->getAudioParent();
    ASSERT_NE(engineRoot, nullptr) << "the pads sound under the audio engine";
    struct Case
    {
        bool lock, percussion;
    };
    for (auto const c : { Case { true, true }, Case { false, false }, Case { true, false } })
    {
        SCOPED_TRACE(::testing::Message() << "lock " << c.lock << ", percussion " << c.percussion);
        m_rig.arranger().setTempoLocked(c.lock ? 1 : 0);
        if (m_rig.preset().m_percussionOnly != c.percussion)
            m_rig.arranger().togglePercussionOnly();
        enter(true);
        EXPECT_EQ(vantelo::Settings::getInt(Id::tempo_lock) & 1, 0);
        EXPECT_FALSE(m_rig.preset().m_percussionOnly);
        EXPECT_EQ(pads->getAudioParent(), nullptr) << "pads are silent in the editor";
        leave();
        EXPECT_EQ((vantelo::Settings::getInt(Id::tempo_lock) & 1) != 0, c.lock);
        EXPECT_EQ(m_rig.preset().m_percussionOnly, c.percussion);
        if (c.percussion)
        {
            EXPECT_FALSE(m_rig.preset().m_chord.isChord()) << "percussion only plays without a chord";
        }
        EXPECT_EQ(pads->getAudioParent(), engineRoot);
        EXPECT_FALSE(m_rig.arranger().isPlayTimeline());
    }
}

// The arranger page's LOCK shows the stored lock from the start, and a visit to the editor,
// which releases the lock while it is in front, leaves the button as it found it.
TEST_F(StyleEditorTransportTest, AVisitLeavesTheLockButtonAsItWas)
{
    using Controller = vantelo::ui::ArrangerComponent::Controller;
    Controller panel;
    auto& lock = panel.button(Controller::LOCK);
    EXPECT_EQ(lock.getToggleState(), (vantelo::Settings::getInt(Id::tempo_lock) & 1) != 0);
    for (bool const locked : { true, false, true })
    {
        SCOPED_TRACE(::testing::Message() << "locked " << locked);
        m_rig.arranger().setTempoLocked(locked ? 1 : 0);
        testing_support::pumpMessages(5);
        ASSERT_EQ(lock.getToggleState(), locked);
        for (int visit = 0; visit < 3; ++visit)
        {
            enter();
            testing_support::pumpMessages(5);
            leave();
            testing_support::pumpMessages(5);
            EXPECT_EQ(lock.getToggleState(), locked);
            EXPECT_EQ((vantelo::Settings::getInt(Id::tempo_lock) & 1) != 0, locked);
        }
    }
}

// Playback in the editor plays the document's own chord (else the style's) and ignores
// chords from the keyboard until it stops; a recording counts in one bar of the section.
TEST_F(StyleEditorTransportTest, PreparingPlayback)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Played.sty"));
    m_page->openStyle(style);
    auto const g7 = testing_support::chord("G7");
    struct Case
    {
        char const* what;
        vantelo::Chord const* own;
        juce::String expected;
    };
    for (auto const& c : { Case { "the style's chord", nullptr, style->m_chord.toString() },
                           Case { "the own chord", &g7, g7.toString() } })
    {
        SCOPED_TRACE(c.what);
        m_page->setPlayChord(c.own);
        m_rig.arranger().setChord(testing_support::chord("F"));
        ASSERT_TRUE(m_rig.arranger().play());
        EXPECT_EQ(m_rig.preset().m_chord.toString(), c.expected);
        EXPECT_NE(m_rig.arranger().m_playFlags.load() & Arranger::PLAY_OWN_CHORD, 0u);
        m_rig.arranger().onChordDetect(testing_support::chord("D"), 3);
        EXPECT_EQ(m_rig.preset().m_chord.toString(), c.expected) << "keyboard chords are ignored";
        stopAndSettle();
        EXPECT_EQ(m_rig.arranger().m_playFlags.load() & Arranger::PLAY_OWN_CHORD, 0u);
    }

    // Recording: setting 106 at 0 counts in one bar of the current section.
    vantelo::Settings::AutoReinstate intro(Id::style_editor_recording_intro, 0);
    m_page->setPlayChord(nullptr);
    m_rig.arranger().setLiveMidiInput(true);
    ASSERT_TRUE(m_rig.arranger().play());
    EXPECT_EQ(m_rig.arranger().m_pEngine->m_countIn.load(), 4);
    stopAndSettle();
    m_rig.arranger().setLiveMidiInput(false);
}

TEST_F(StyleEditorTransportTest, RecordingCountIn)
{
    struct Case
    {
        int numerator, denominator, setting, beats;
    };
    for (auto const c :
         { Case { 6, 8, 0, 3 }, Case { 3, 4, 0, 3 }, Case { 4, 4, 0, 4 }, Case { 12, 8, 0, 6 }, Case { 3, 4, 2, 2 } })
    {
        SCOPED_TRACE(::testing::Message() << c.numerator << "/" << c.denominator << " setting " << c.setting);
        vantelo::Settings::AutoReinstate intro(Id::style_editor_recording_intro, c.setting);
        testing_support::StyleBuilder builder(768, 4, 4);
        builder.section("Intro A", 0, 1);
        auto& main = builder.section("Main A", 100, 2);
        auto style = builder.build();
        // The section's own time signature, at its start.
        auto signature = juce::MidiMessage::timeSignatureMetaEvent(c.numerator, c.denominator);
        signature.setTimeStamp(main.m_start);
        style->m_instructions.insert(style->m_events.addEvent(signature));
        EXPECT_EQ(StyleEditorComponent::recordingCountIn(*style, &main), c.beats);
    }
}

// The tempo slider writes the tempo into the style: the first change adds a tempo event
// at tick 0, the next ones edit it; each is one history step and ends with the lock off.
// A drag of the tempo slider while no style is edited writes nothing and still gives the
// lock of the drag back: the page never leaves the tempo locked on its own.
TEST_F(StyleEditorTransportTest, ADragWithoutAStyleLeavesTheLockAsItWas)
{
    enter();
    ASSERT_EQ(m_rig.preset().m_pStyle, nullptr);
    auto& slider = tempoSlider();
    auto const y = (float) slider.getHeight() / 2.0f;
    auto const track = slider.getLocalBounds().withTrimmedLeft(slider.getTextBoxWidth()).toFloat();
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
    auto const from = juce::Point<float>(track.getX() + 20.0f, y);
    slider.mouseDown(testing_support::mouseAt(slider, from, left, from));
    EXPECT_EQ(vantelo::Settings::getInt(Id::tempo_lock) & 1, 1) << "locked while dragging";
    slider.mouseDrag(testing_support::mouseAt(slider, { track.getRight() - 20.0f, y }, left, from, true));
    slider.mouseUp(testing_support::mouseAt(slider, { track.getRight() - 20.0f, y }, juce::ModifierKeys(), from, true));
    EXPECT_EQ(vantelo::Settings::getInt(Id::tempo_lock) & 1, 0) << "released at the end of the drag";
}

TEST_F(StyleEditorTransportTest, TheTempoSliderWritesTheTempoEvent)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Tempo.sty"));
    dropTempoEvents(*style);
    m_page->openStyle(style);
    m_rig.arranger().setCursorPos(style->m_sections[1]->m_start);
    auto& slider = tempoSlider();
    ASSERT_GT(slider.getWidth(), 50);

    slider.setValue(100, juce::sendNotificationSync); // typed into the box
    auto found = tempoEventsOf(*style);
    EXPECT_EQ(found.events, (std::vector<std::pair<int, int>> { { 0, 100 } }));
    EXPECT_EQ(found.instructions, 1u);
    EXPECT_EQ(m_rig.preset().m_tempo, 100);
    EXPECT_EQ(m_undo.size(), 1u);

    // A drag: the lock is held while dragging, values in between are not written, the
    // end writes the value reached.
    auto const y = (float) slider.getHeight() / 2.0f;
    auto const track = slider.getLocalBounds().withTrimmedLeft(slider.getTextBoxWidth()).toFloat();
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
    auto const from = juce::Point<float>(track.getX() + 20.0f, y);
    slider.mouseDown(testing_support::mouseAt(slider, from, left, from));
    EXPECT_EQ(vantelo::Settings::getInt(Id::tempo_lock) & 1, 1) << "locked while dragging";
    slider.mouseDrag(testing_support::mouseAt(slider, { track.getRight() - 20.0f, y }, left, from, true));
    EXPECT_EQ(tempoEventsOf(*style).events.size(), 1u);
    slider.mouseUp(testing_support::mouseAt(slider, { track.getRight() - 20.0f, y }, juce::ModifierKeys(), from, true));
    int const reached = (int) slider.getValue();
    EXPECT_GT(reached, 150);
    found = tempoEventsOf(*style);
    EXPECT_EQ(found.events, (std::vector<std::pair<int, int>> { { 0, reached } })) << "the same event, edited";
    EXPECT_EQ(found.instructions, 1u);
    EXPECT_EQ(m_rig.preset().m_tempo, reached);
    EXPECT_EQ(vantelo::Settings::getInt(Id::tempo_lock) & 1, 0) << "the lock of the drag is released";
    EXPECT_EQ(m_undo.size(), 2u);

    // Undo gives the style back without the change; the arranger's tempo moves the slider.
    m_undo.undo();
    m_rig.arranger().setTempo(90);
    EXPECT_EQ((int) slider.getValue(), 90);
}

// The page follows the arranger: a style chosen elsewhere becomes a document (or, while
// the page is hidden, waits for it), and the play selector follows the section unless
// the whole timeline plays.
TEST_F(StyleEditorTransportTest, FollowingTheArranger)
{
    enter();
    auto first = twoSections(m_home.folder().getChildFile("First.sty"));
    auto second = twoSections(m_home.folder().getChildFile("Second.sty"));
    m_rig.arranger().setStyle(first);
    ASSERT_EQ(m_page->m_styleBar.getTabs().size(), 1u);
    EXPECT_EQ(m_page->m_spEdited, first);
    m_rig.arranger().setStyle(second);
    m_rig.arranger().setStyle(first);
    EXPECT_EQ(m_page->m_styleBar.getTabs().size(), 2u) << "an open style is activated again, not opened twice";
    EXPECT_EQ(m_page->m_spEdited, first);

    auto& combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(m_page->toolbarItem("PlayCombo"))->m_combo;
    m_rig.arranger().setSection(first->m_sections[1], 0);
    EXPECT_EQ(combo.getText(), "Main B");
    combo.setSelectedId(3, juce::sendNotificationSync); // "Timeline"
    m_rig.arranger().setSection(first->m_sections[0], 0);
    EXPECT_EQ(combo.getText(), "Timeline");

    // The cursor's position is kept per document.
    combo.setSelectedId(1, juce::sendNotificationSync);
    m_rig.arranger().setCursorPos(first->m_sections[1]->m_start + 100);
    EXPECT_EQ(m_page->m_pActive->m_cursorTick.load(), (int64_t) first->m_sections[1]->m_start + 100);

    leave();
    auto third = twoSections(m_home.folder().getChildFile("Third.sty"));
    m_rig.arranger().setStyle(third);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return m_page->m_styleBar.getTabs().empty(); }, 2000))
        << "a hidden page closes its documents";
    EXPECT_EQ(m_page->m_spPending, third);
    enter(true);
    ASSERT_EQ(m_page->m_styleBar.getTabs().size(), 1u);
    EXPECT_EQ(m_page->m_spEdited, third);
}

// A stop, a section or a tempo reported on another thread (the clock thread, which can
// be the audio thread) allocates, frees, copies and posts nothing there; the page and its
// backup follow on the relay's tick.
TEST_F(StyleEditorTransportTest, ClockThreadReportsReachThePageOnTheRelaysTick)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Reported.sty"));
    m_page->openStyle(style);
    m_rig.arranger().setStyle(style);
    ASSERT_NE(m_page->m_pBackup, nullptr);
    auto& backup = *m_page->m_pBackup;
    auto const backupList = StyleEditorComponent::Backup::folder().getChildFile(StyleEditorComponent::Backup::INFO);
    struct Case
    {
        char const* name;
        std::function<void()> stale; // message thread: the page shows something else first
        std::function<void()> report; // on the other thread
        std::function<bool()> shown;
    };
    std::vector<Case> const cases {
        { "tempo", [&] { tempoSlider().setValue(120.0, juce::dontSendNotification); },
          [&] { m_page->onTempoChanged(97); }, [&] { return tempoSlider().getValue() == 97.0; } },
        { "section",
          [&] {
              m_rig.arranger().setSection(style->m_sections[1], 0);
              playCombo().setSelectedId(1, juce::dontSendNotification);
          },
          [&] { m_page->onSectionChanged(style->m_sections[1]); }, [&] { return playCombo().getText() == "Main B"; } },
        { "stop of a play run",
          [&] {
              ASSERT_TRUE(m_page->onPreparePlay()); // the run starts at once on the message thread
              ASSERT_TRUE(m_page->m_playing);
          },
          [&] { m_page->onStop(); }, [&] { return !m_page->m_playing; } },
        { "stop with a backup due",
          [&] {
              backupList.deleteFile();
              backup.m_postponed = true;
              backup.stopTimer();
          },
          [&] { backup.onStop(); }, [&] { return backupList.existsAsFile() && backup.isTimerRunning(); } },
    };
    for (auto const& c : cases)
    {
        c.stale();
        ASSERT_FALSE(c.shown()) << c.name;
        auto const seen = testing_support::allocationsOnAnotherThread(c.report);
        EXPECT_EQ(seen.allocations, 0u) << c.name;
        EXPECT_EQ(seen.frees, 0u) << c.name;
        EXPECT_TRUE(testing_support::pumpUntil(c.shown, 2000)) << c.name;
    }
}

// The chord menu: a chord of its own for the document, or back to the style's.
TEST_F(StyleEditorTransportTest, ThePlayChordMenu)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Chords.sty"));
    m_page->openStyle(style);
    int answer = 0;
    juce::StringArray titles;
    m_services.onMenu = [&](testing_support::RecordingServices::Menu& shown) {
        titles.clear();
        for (juce::PopupMenu::MenuItemIterator it(shown.menu); it.next();)
            titles.add(it.getItem().text);
        EXPECT_EQ(shown.where.getTargetComponent(), m_page->toolbarItem("Chord")) << "under the button";
        shown.done(answer);
    };
    vantelo::Chord d7 = style->m_chord;
    // The menu's first chord id after the title is 1; find the one of D7 by decoding.
    int d7Id = 0;
    for (int id = 1; id < 2000 && d7Id == 0; ++id)
    {
        vantelo::Chord probe;
        if (vantelo::ui::SelectChordComponent::getChordByResultId(id, probe) == 0)
            break;
        if (probe.toString() == "D7")
            d7Id = id, d7 = probe;
    }
    ASSERT_NE(d7Id, 0);

    auto& button = dynamic_cast<juce::Button&>(*m_page->toolbarItem("Chord"));
    answer = d7Id;
    button.triggerClick();
    testing_support::pumpUntil([&] { return m_page->m_pActive->m_playChord.isChord(); }, 2000);
    EXPECT_EQ(titles[0], "Root Chord (" + style->m_chord.toUnicodeString() + ")");
    EXPECT_EQ(m_page->m_pActive->m_playChord.toString(), "D7");
    EXPECT_EQ(m_rig.preset().m_chord.toString(), "D7");
    answer = 0; // dismissed
    button.triggerClick();
    testing_support::pumpMessages(0);
    EXPECT_EQ(m_page->m_pActive->m_playChord.toString(), "D7");
    answer = -1; // the title: the style's chord again
    button.triggerClick();
    testing_support::pumpUntil([&] { return !m_page->m_pActive->m_playChord.isChord(); }, 2000);
    EXPECT_FALSE(m_page->m_pActive->m_playChord.isChord());
    EXPECT_EQ(m_rig.preset().m_chord.toString(), style->m_chord.toString());
}

// The memory pool tab: not while playing, and no playing while it is shown.
TEST_F(StyleEditorTransportTest, TheMemoryPoolTabAndPlayback)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Pool.sty"));
    style->m_spMemoryPool = std::make_shared<Style::MemoryPool>();
    m_page->openStyle(style);
    auto& tabs = m_page->m_tabs;
    auto* poolTab = tabs.getTabs()[1];
    ASSERT_TRUE(m_rig.arranger().play());
    poolTab->triggerClick();
    testing_support::pumpUntil([&] { return !m_refusals.empty(); }, 2000);
    EXPECT_EQ(tabs.getSelected(), tabs.getTabs()[0]);
    EXPECT_EQ(m_refusals,
              (std::vector<juce::String> {
                  "Arranger is playing|Cannot switch to the Style Memory Pool while the arranger is playing" }));
    stopAndSettle();

    m_refusals.clear();
    poolTab->triggerClick();
    testing_support::pumpUntil([&] { return tabs.getSelected() == poolTab; }, 2000);
    EXPECT_EQ(tabs.getSelected(), poolTab);
    EXPECT_FALSE(m_rig.arranger().play());
    testing_support::pumpUntil([&] { return !m_refusals.empty(); }, 2000);
    EXPECT_EQ(m_refusals, (std::vector<juce::String> {
                              "Cannot Play In Memory Pool|Please switch to timline in order to start playing" }));
    tabs.getTabs()[0]->triggerClick();
    testing_support::pumpUntil([&] { return tabs.getSelected() == tabs.getTabs()[0]; }, 2000);
    EXPECT_TRUE(m_rig.arranger().play());
    stopAndSettle();
}

// After an undo the play selector shows the restored style's sections.
TEST_F(StyleEditorTransportTest, UndoRefreshesThePlaySelector)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Undo.sty"));
    m_page->openStyle(style);
    auto& combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(m_page->toolbarItem("PlayCombo"))->m_combo;
    m_undo.snapshot();
    style->m_sections[1]->m_name = "Main Z";
    m_page->populatePlayCombo(style.get(), false);
    ASSERT_EQ(combo.getItemText(1), "Main Z");
    m_undo.undo();
    EXPECT_EQ(combo.getItemText(1), "Main B");
}
} // namespace style_editor_transport_test
} // namespace
