/*
 * Tests the arranger page as a whole: its shared timer, the groups and strips of its mixers, the
 * pane layout, faders that take over style events, drops and browser picks. A rig builds a small
 * style, an offline arranger, the settings and the page, and stops the page's timer so that tests
 * can tick it by hand. Tests change options or call the page's callbacks, then read the mixers
 * back. Many reactions need the page in front, so those tests activate it first. Some use
 * recording mixers; others use the real views and inspect strips and pixels.
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerSections.h"

#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "support/MouseEvents.h"
#include "support/audio/SineSoundfont.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/mixer/SFEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace arranger_page_test
{
using vantelo::ui::ArrangerComponent;
using vantelo::ui::StandInMixer;
using Id = unsigned;

/** A stand-in mixer that notes on which thread it was emptied. */
struct ThreadNotingMixer : StandInMixer
{
    void clear() override
    {
        // Noted before the base call, one entry for each clear. Tests therefore use the list both
        // to see which thread rebuilt the mixer and, by its length, to notice that a rebuild has
        // happened.
        onMessageThread.push_back(juce::MessageManager::getInstance()->isThisTheMessageThread());
        StandInMixer::clear();
    }
    std::vector<bool> onMessageThread;
};

/*  The page over the real arranger offline (a style with a top-level "Bass", a "Fill"
    nested under it and "Drums"), its mixers made as thread-noting stand-ins, the
    screen-saver switch recorded, the page's own timer stopped so each test ticks it.
*/
struct PageRig
{
    /** With standIns false the page makes its real mixer views. */
    explicit PageRig(bool standIns = true)
    {
        // Bass and Drums are top-level tracks and Fill hangs under Bass, so tests can tell a track
        // that follows the style's event filter from one that follows its parent's, and can check
        // that a nested track gets no strip. The track pointers stay in use after the rig is built
        // and are compared with the sources of the strips.
        m_builder.section("Main A", 100, 1);
        m_bass = &m_builder.track("Bass");
        m_fill = &m_builder.track("Fill", vantelo::CTA::RTR_PITCH_SHIFT, m_bass);
        m_drums = &m_builder.track("Drums");
        m_builder.note(*m_bass, 0, 100, 40);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        // Left empty, the maker lets the page fall back to its real mixer views. lowerMixer() and
        // melodyMixer() are then not usable, since they cast to the recording type.
        ArrangerComponent::MixerMaker standIn;
        if (standIns)
            standIn = [] { return std::make_unique<ThreadNotingMixer>(); };
        m_page = std::make_unique<ArrangerComponent>(standIn);
        m_host.addChildComponent(*m_page); // its screen saver switches are recorded
        m_page->stopTimer();
        m_page->setSize(1280, 700);
        // The page hears of styles from then on; the running one is told as the arranger would.
        m_page->onStyleChanged(m_rig->m_style);
    }
    ~PageRig()
    {
        // The page goes before the arranger and the settings manager it works with. Resetting to
        // defaults comes last, when none of them is left to react to it, and keeps options set in
        // one test from reaching the next.
        m_page.reset();
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    // The reference cast throws std::bad_cast when the page holds real mixers, so this and
    // melodyMixer() are for a rig made with standIns true.
    ThreadNotingMixer& lowerMixer() { return dynamic_cast<ThreadNotingMixer&>(m_page->lower().mixer()); }
    ThreadNotingMixer& melodyMixer() { return dynamic_cast<ThreadNotingMixer&>(m_page->upper().melodyMixer()); }
    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    /** The page in front: active, its mixers rebuilt. */
    void activate() { m_page->onTabSelected(m_page.get()); }
    void setOption(Id id, int value) { m_manager->setValue(id, value); }

    // Members are built in this order: the home comes before the settings manager, and both before
    // the arranger and the page. Keep m_host above m_screenSaver, which binds to a list inside it,
    // and above m_page, which is added to it as a child.
    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    vantelo::Track* m_bass = nullptr;
    vantelo::Track* m_fill = nullptr;
    vantelo::Track* m_drums = nullptr;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    testing_support::QuietHost m_host;
    std::vector<bool>& m_screenSaver = m_host.m_desktop.m_switched;
    std::unique_ptr<ArrangerComponent> m_page;
};

struct Ticks : kormi::TimerListener
{
    explicit Ticks(unsigned multiplier) : m_multiplier(multiplier) {}
    // Records the value the test put in tick before the call, not a count of calls, so runs shows
    // on which page ticks the listener was called.
    void timerCallback() override { runs.push_back(tick); }
    unsigned timerMultiplier() const override { return m_multiplier; }
    unsigned m_multiplier;
    unsigned tick = 0;
    std::vector<unsigned> runs;
};

// One shared tick paces each listener at its own multiple; phase 0 pauses it.
TEST(ArrangerComponentTest, TimerPacesListenersByTheirMultiplier)
{
    PageRig rig;
    Ticks every12(12), every1(1), paused(1);
    paused.m_phase = 0;
    for (auto* l : { &every12, &every1, &paused, &every12 })
        rig.m_page->addTimerListener(l);
    for (unsigned t = 1; t <= 26; ++t)
    {
        every12.tick = every1.tick = paused.tick = t;
        rig.m_page->timerCallback();
    }
    // A listener gets the first tick at once and then waits a full multiple: 1, 1 + 12 = 13, 13 +
    // 12 = 25; the next, 37, lies beyond the 26 ticks. m_calls counts the calls made, not the
    // ticks passed, hence 3.
    EXPECT_EQ(every12.runs, (std::vector<unsigned> { 1, 13, 25 })) << "listed once";
    EXPECT_EQ(every12.m_calls, 3u);
    EXPECT_EQ(every1.runs.size(), 26u);
    EXPECT_TRUE(paused.runs.empty());
    EXPECT_EQ(paused.m_phase, 0u);
    // The console and its counter on every tick, then the section buttons (made inside
    // the controller panel) and the controller panel every 12th.
    auto const& listeners = rig.m_page->timerListeners();
    ASSERT_GE(listeners.size(), 4u);
    EXPECT_EQ(listeners[0], static_cast<kormi::TimerListener*>(&rig.m_page->upper().console()));
    EXPECT_EQ(listeners[1], static_cast<kormi::TimerListener*>(&rig.m_page->upper().console().counter()));
    EXPECT_EQ(listeners[0]->timerMultiplier(), 1u);
    EXPECT_EQ(listeners[1]->timerMultiplier(), 1u);
    EXPECT_EQ(listeners[2], static_cast<kormi::TimerListener*>(&rig.m_page->lower().controller().sections()));
    EXPECT_EQ(listeners[2]->timerMultiplier(), 12u);
    EXPECT_EQ(listeners[3], static_cast<kormi::TimerListener*>(&rig.m_page->lower().controller()));
    EXPECT_EQ(listeners[3]->timerMultiplier(), 12u);
}

// With the arranger stopped, nothing sounding and no input for INPUT_LIVELY_MS the page's
// timer rests; the arranger running brings the 16 ms back at the next tick, and a click
// on the page at once (through the window, as the mouse sends it).
TEST(ArrangerComponentTest, TimerRestsWhileNothingMovesAndWakesForTheArrangerAndAClick)
{
    PageRig rig;
    auto& page = *rig.m_page;
    // A window of its own gives the page a native peer, through which the click below is sent. The
    // rig had stopped the timer, so it is started again here.
    page.addToDesktop(0);
    page.setVisible(true);
    page.startTimer(ArrangerComponent::TIMER_INTERVAL_MS);
    // The timer slows down only after INPUT_LIVELY_MS without input, so the wait allows that long
    // plus two seconds. The message loop must run, because the page changes the interval in its
    // timer callback.
    ASSERT_TRUE(
        testing_support::pumpUntil([&] { return page.getTimerInterval() == ArrangerComponent::RESTING_INTERVAL_MS; },
                                   static_cast<int>(ArrangerComponent::INPUT_LIVELY_MS) + 2000));

    auto& state = rig.arranger().m_state;
    auto const stopped = state.load();
    // One more than the stopped value makes the arranger count as running. No messages are pumped
    // between these lines, so the timer cannot fire by itself and each change comes from the
    // direct timerCallback().
    state.store(stopped + 1);
    page.timerCallback();
    EXPECT_EQ(page.getTimerInterval(), ArrangerComponent::TIMER_INTERVAL_MS) << "running";
    state.store(stopped);
    page.timerCallback();
    EXPECT_EQ(page.getTimerInterval(), ArrangerComponent::RESTING_INTERVAL_MS) << "stopped again";

    auto* peer = page.getPeer();
    ASSERT_NE(peer, nullptr);
    auto const at =
        page.getLocalPoint(&page.upper().console(), page.upper().console().getLocalBounds().getCentre()).toFloat();
    auto const now = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource;
    // The press arrives through the peer and not by calling mouseDown(), and the interval is
    // checked with no tick in between: the click itself must wake the timer, even when it lands on
    // a child of the page.
    peer->handleMouseEvent(Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                           Source::defaultPressure, Source::defaultOrientation, now);
    EXPECT_EQ(page.getTimerInterval(), ArrangerComponent::TIMER_INTERVAL_MS) << "pressed";
    // The release has no button flags, so no button stays held for later events. The tick that
    // follows comes within INPUT_LIVELY_MS of the input and so must not slow the timer.
    peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure, Source::defaultOrientation,
                           now + 30);
    page.timerCallback();
    EXPECT_EQ(page.getTimerInterval(), ArrangerComponent::TIMER_INTERVAL_MS) << "just after the click";
    page.removeFromDesktop();
}

// Inactive, a style change is only stored and the view options do nothing; in front,
// the style rebuilds the mixers and the screen-saver option applies.
TEST(ArrangerComponentTest, ReactionsWaitForThePageToBeInFront)
{
    PageRig rig;
    rig.m_page->onStyleChanged(nullptr);
    EXPECT_EQ(rig.m_page->currentStyle(), nullptr);
    auto const clears = rig.lowerMixer().m_clears;
    auto other = std::make_shared<vantelo::Style>();
    rig.m_page->onStyleChanged(other);
    EXPECT_EQ(rig.m_page->currentStyle(), other);
    EXPECT_EQ(rig.lowerMixer().m_clears, clears);
    rig.setOption(vantelo::Settings::Id::disable_screensaver, 0);
    rig.setOption(vantelo::Settings::Id::files_view_mode_5, 6);
    rig.setOption(vantelo::Settings::Id::sole_view_max_page_items, 12);
    EXPECT_TRUE(rig.m_screenSaver.empty());
    EXPECT_TRUE(rig.m_page->onPreparePlay());

    rig.activate();
    EXPECT_TRUE(rig.m_page->isActive());
    auto const afterActivation = rig.lowerMixer().m_clears;
    EXPECT_GT(afterActivation, clears) << "coming to the front rebuilds the mixers";
    rig.m_page->onStyleChanged(rig.m_rig->m_style);
    EXPECT_EQ(rig.lowerMixer().m_clears, afterActivation + 1);
    rig.setOption(vantelo::Settings::Id::disable_screensaver, 1);
    rig.setOption(vantelo::Settings::Id::disable_screensaver, 0);
    // The recorded switch is the opposite of the option: disabling gives false, enabling again
    // gives true. Just two entries also show that coming to the front with the option at 0
    // switched nothing.
    EXPECT_EQ(rig.m_screenSaver, (std::vector<bool> { false, true }));

    rig.m_page->onTabSelected(nullptr);
    EXPECT_FALSE(rig.m_page->isActive());
}

// A style change from another thread is stored and rebuilt on the message thread.
TEST(ArrangerComponentTest, StyleChangeFromAnotherThreadHopsToTheMessageThread)
{
    PageRig rig;
    rig.activate();
    auto const before = rig.lowerMixer().onMessageThread.size();
    auto style = rig.m_rig->m_style;
    std::thread engine([&rig, style] { rig.m_page->onStyleChanged(style); });
    // join() comes before any message is dispatched, so onStyleChanged() must not wait for the
    // message thread; if it did, both threads would hang here.
    engine.join();
    // The rebuild is handed to the message thread, so it shows only while the loop runs. The
    // checks that follow cover each clear so far, those of the activation included.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.lowerMixer().onMessageThread.size() > before; }, 1000));
    EXPECT_EQ(rig.m_page->currentStyle(), style);
    for (auto const onMessage : rig.lowerMixer().onMessageThread)
        EXPECT_TRUE(onMessage);
}

// Before a start in front of a style, the page clears the flag that keeps the section on stop.
TEST(ArrangerComponentTest, PreparePlayLetsTheNextStopReturnToTheStart)
{
    PageRig rig;
    constexpr uint32_t keepsSection = 4;
    // Only the bit of value 4 is looked at, so the other play flags do not matter to this test.
    // The flag survives while the page is inactive and is cleared once the page is in front with
    // the style the rig gave it.
    rig.arranger().m_playFlags.store(keepsSection);
    EXPECT_TRUE(rig.m_page->onPreparePlay());
    EXPECT_EQ(rig.arranger().m_playFlags.load() & keepsSection, keepsSection) << "inactive";
    rig.activate();
    EXPECT_TRUE(rig.m_page->onPreparePlay());
    EXPECT_EQ(rig.arranger().m_playFlags.load() & keepsSection, 0u);
}

// The lower mixer's groups follow ui::mixer_groups_visibility.
TEST(ArrangerComponentTest, LowerMixerGroupsByOption)
{
    using Sources = std::vector<vantelo::AudioSource*>;
    PageRig rig;
    rig.activate();
    auto& mixer = rig.lowerMixer();
    auto const strips = [](StandInMixer::RecordedGroup const& group) {
        Sources out;
        for (auto const& s : group.m_strips)
            out.push_back(s.source);
        return out;
    };
    auto const groupMasters = [&mixer] {
        Sources out;
        for (auto const& g : mixer.m_groups)
            out.push_back(g->m_pMaster);
        return out;
    };
    vantelo::AudioSource* style = rig.m_rig->m_style.get();
    vantelo::AudioSource* melody = rig.preset().m_pMelody.get();
    vantelo::AudioSource* physical = rig.preset().m_pPhysical.get();
    vantelo::AudioSource* output = Highlander<vantelo::AudioEngine>::instance();

    // The option is a bit mask. 35 is 32 + 2 + 1, three bits, and gives three groups; 1 alone
    // gives just the style's group, as realLowerMixer() relies on. The tests call rebuildMixers()
    // after changing it, so the checks read mixers built with the new value.
    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 35);
    rig.m_page->rebuildMixers();
    EXPECT_EQ(groupMasters(), (Sources { style, melody, physical }));
    // Masters holds one strip for each group's master, in the same order, and the main output at
    // the end. The output stays even with no groups, as the case with 0 shows.
    EXPECT_EQ(strips(mixer.m_masters), (Sources { style, melody, physical, output }));
    // Only top-level style tracks, coloured, with hidden instrument choosers.
    EXPECT_EQ(strips(*mixer.m_groups[0]), (Sources { rig.m_bass, rig.m_drums }));
    EXPECT_EQ(mixer.m_groups[0]->m_fill, juce::Colour(ArrangerComponent::STYLE_COLOUR));
    EXPECT_EQ(mixer.m_groups[0]->m_chooser, StandInMixer::Chooser::instrument);
    EXPECT_FALSE(mixer.m_groups[0]->m_choosersShown);
    EXPECT_EQ(mixer.m_groups[0]->m_strips[0].op, static_cast<vantelo::ui::ArrangerMixer::Operator*>(rig.m_page.get()));
    EXPECT_FALSE(mixer.m_groups[1]->m_fill.has_value()) << "melody keeps the mixer's colour";
    EXPECT_EQ(mixer.m_groups[1]->m_chooser, StandInMixer::Chooser::instrument);
    EXPECT_EQ(mixer.m_groups[2]->m_fill, juce::Colour(ArrangerComponent::PHYSICAL_COLOUR));
    EXPECT_EQ(mixer.m_groups[2]->m_chooser, StandInMixer::Chooser::input);
    EXPECT_EQ(mixer.m_masters.m_fill, juce::Colour(ArrangerComponent::MASTER_COLOUR));
    ASSERT_TRUE(mixer.m_gainColours.has_value());
    EXPECT_EQ(mixer.m_gainColours->first, juce::Colours::indianred);
    EXPECT_EQ(mixer.m_gainColours->second, juce::Colours::black);
    EXPECT_EQ(mixer.m_pGainColoured, output);

    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 0);
    rig.m_page->rebuildMixers();
    EXPECT_TRUE(mixer.m_groups.empty());
    EXPECT_EQ(strips(mixer.m_masters), (Sources { output }));

    // Every group, in order; a master without children shows only its own strip.
    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 511);
    rig.m_page->rebuildMixers();
    struct Expected
    {
        vantelo::AudioSource* master;
        std::optional<juce::Colour> fill;
    };
    // The list is in display order, and an empty fill means that the group keeps the mixer's own
    // colour. The entries are pointers that may be null, and the loop below leaves null ones out
    // of both expected lists.
    std::vector<Expected> const all { { style, juce::Colour(ArrangerComponent::STYLE_COLOUR) },
                                      { melody, {} },
                                      { physical, juce::Colour(ArrangerComponent::PHYSICAL_COLOUR) },
                                      { rig.preset().m_pPads.get(), juce::Colour(ArrangerComponent::PADS_COLOUR) },
                                      { Highlander<vantelo::PlaybackAudioSource>::instance(), {} },
                                      { rig.preset().m_pMelody->returns(),
                                        juce::Colour(ArrangerComponent::GLOBAL_RETURNS_COLOUR) } };
    std::vector<Expected> expected;
    Sources masters;
    for (auto const& e : all)
        if (e.master != nullptr)
        {
            masters.push_back(e.master);
            if (!e.master->getChildren().empty())
                expected.push_back(e);
        }
    masters.push_back(output);
    EXPECT_EQ(strips(mixer.m_masters), masters);
    ASSERT_EQ(mixer.m_groups.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(mixer.m_groups[i]->m_pMaster, expected[i].master) << i;
        EXPECT_EQ(mixer.m_groups[i]->m_fill, expected[i].fill) << i;
    }
}

// The MELODY tab's mixer selects the second part first and keeps the selection.
TEST(ArrangerComponentTest, MelodyMixerKeepsItsSelection)
{
    PageRig rig;
    auto& mixer = rig.melodyMixer();
    auto const& parts = rig.preset().m_pMelody->getChildren();
    EXPECT_EQ(mixer.selected(), parts[1]);
    ASSERT_EQ(mixer.m_groups.size(), 1u);
    EXPECT_TRUE(mixer.m_groups[0]->m_selectable);
    EXPECT_TRUE(mixer.m_groups[0]->m_choosersShown);
    // Choosing a part other than the default matters: after the rebuild, a page that fell back to
    // its default would show parts[1].
    mixer.setSelected(parts[3]);
    rig.m_page->rebuildMixers();
    EXPECT_EQ(mixer.selected(), parts[3]);
    ASSERT_FALSE(mixer.m_masters.m_strips.empty());
    EXPECT_EQ(mixer.m_masters.m_strips[0].source, rig.m_rig->m_style.get()) << "the style's own strip first";
}

// Strips are centred when they fit, else they fill the mixer.
TEST(ArrangerComponentTest, StripsAreCentred)
{
    PageRig rig;
    struct Case
    {
        int width;
        int passing; // children of the melody group shown
        juce::Rectangle<int> area;
    };
    // The master counts as a strip too, and a strip is 90 wide. Two children make 3 * 90 = 270, so
    // at width 600 the strips start at (600 - 270) / 2 = 165; with no child, the one strip starts
    // at (600 - 90) / 2 = 255. At 270 the strips just fit and start at 0; at 200 they do not, and
    // the area is the whole mixer.
    for (auto const c : { Case { 600, 2, { 165, 0, 270, 100 } }, Case { 200, 2, { 0, 0, 200, 100 } },
                          Case { 270, 2, { 0, 0, 270, 100 } }, Case { 600, 0, { 255, 0, 90, 100 } } })
    {
        StandInMixer mixer;
        mixer.setSize(c.width, 100);
        int shown = 0;
        // The filter lets the first c.passing children through and refuses the others, so the
        // number of strips does not depend on how many more parts the melody has.
        mixer.addMasterSource(rig.preset().m_pMelody.get(), nullptr,
                              [&](vantelo::AudioSource*) { return shown++ < c.passing; });
        ArrangerComponent::placeStrips(mixer);
        EXPECT_EQ(mixer.m_stripArea, c.area) << c.width << " " << c.passing;
    }
    StandInMixer empty;
    empty.setSize(300, 50);
    ArrangerComponent::placeStrips(empty);
    EXPECT_EQ(empty.m_stripArea, juce::Rectangle<int>(0, 0, 300, 50));
}

// The lower pane shows, hides and swaps its two panels by the options.
TEST(ArrangerComponentTest, LowerPaneVisibilityAndSwap)
{
    PageRig rig;
    auto& lower = rig.m_page->lower();
    lower.setSize(1200, 700);
    auto* controller = static_cast<juce::Component*>(&lower.controller());
    auto* mixerPanel = static_cast<juce::Component*>(&lower.mixerPanel());
    EXPECT_EQ(lower.split().getItem(0), controller);
    EXPECT_LT(controller->getY(), mixerPanel->getY());

    rig.setOption(vantelo::Settings::Id::arranger_keyboard_visible, 0);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(mixerPanel->getBounds(), lower.getLocalBounds());
    rig.setOption(vantelo::Settings::Id::arranger_mixer_visible, 0);
    EXPECT_FALSE(mixerPanel->isVisible());
    EXPECT_FALSE(controller->isVisible());
    rig.setOption(vantelo::Settings::Id::arranger_keyboard_visible, 1);
    EXPECT_EQ(controller->getBounds(), lower.getLocalBounds());
    rig.setOption(vantelo::Settings::Id::arranger_mixer_visible, 1);

    // Reads a slot's minimum, maximum and preferred size. Positive values are pixels and negative
    // ones a share of the whole, so -0.6 is 60 percent. The two panels sit in slots 0 and 2.
    auto const rule = [&lower](int slot) {
        double minimum = 0, maximum = 0, preferred = 0;
        lower.split().getLayout().getItemLayout(slot, minimum, maximum, preferred);
        return std::vector<double> { minimum, maximum, preferred };
    };
    EXPECT_EQ(rule(0), (std::vector<double> { 364, -1.0, -0.6 }));
    rig.setOption(vantelo::Settings::Id::arranger_controller_mixer_swap, 1);
    EXPECT_EQ(lower.split().getItem(0), mixerPanel);
    EXPECT_GT(controller->getY(), mixerPanel->getY());
    // The minimum of 364 travels with the controller, while the maximum and preferred shares are
    // now 80 and 40 percent, no longer the 100 and 60 it had in slot 0.
    EXPECT_EQ(rule(2), (std::vector<double> { 364, -0.8, -0.4 })) << "the controller takes the mixer's sizes";
    rig.setOption(vantelo::Settings::Id::arranger_controller_visible, 0);
    // Turning arranger_controller_visible off lowers the controller's minimum by 92 pixels, from
    // 364 to 272.
    EXPECT_EQ(rule(2)[0], 272);
    rig.setOption(vantelo::Settings::Id::arranger_controller_mixer_swap, 0);
    EXPECT_EQ(lower.split().getItem(0), controller);
    EXPECT_EQ(lower.split().getItem(2), mixerPanel);
    // Back in slot 0 with that option still off, the controller keeps 80 and 40 percent and does
    // not return to the 100 and 60 percent of the first check. The mixer has the same shares but a
    // minimum of 0.
    EXPECT_EQ(rule(0), (std::vector<double> { 272, -0.8, -0.4 }));
    EXPECT_EQ(rule(2), (std::vector<double> { 0, -0.8, -0.4 }));
    EXPECT_LT(controller->getY(), mixerPanel->getY());
}

// Moving a style track's fader takes its control away from the style's own events, once.
TEST(ArrangerComponentTest, FaderTakesOverTheStylesVolumeAndPan)
{
    PageRig rig;
    auto& style = *rig.m_rig->m_style;
    auto* bass = rig.m_bass;
    auto* fill = rig.m_fill;
    auto* drums = rig.m_drums;
    // The rest depends on this tree: Bass follows the style's events filter until it has its own,
    // and Fill follows that of Bass.
    ASSERT_EQ(fill->m_pParentTrack, bass);
    ASSERT_EQ(bass->getAudioParent(), &style);
    // In these filters a set kind lets the event through. The test sets 132, the volume events,
    // and 134, which a pan change clears, so that each clearing below can be seen.
    style.m_eventsFilter.set(132);
    style.m_eventsFilter.set(134);
    using P = vantelo::AudioSource::Property;

    // The property is named by its address inside the source, so the address has to come from the
    // same source that is passed with it.
    rig.m_page->preChange(bass, bass->addressOf(P::gain));
    ASSERT_NE(bass->m_pEventsFilter, nullptr);
    EXPECT_FALSE(bass->m_pEventsFilter->is(132));
    // The new filter takes over the style's settings with 132 cleared, which is why 134 is still
    // set.
    EXPECT_TRUE(bass->m_pEventsFilter->is(134));
    auto const once = *bass->m_pEventsFilter;
    rig.m_page->preChange(bass, bass->addressOf(P::gain));
    // The whole filter is compared with a copy taken after the first change, so a second move of
    // the fader may alter nothing in it.
    EXPECT_EQ(*bass->m_pEventsFilter, once);
    rig.m_page->preChange(bass, bass->addressOf(P::pan));
    EXPECT_FALSE(bass->m_pEventsFilter->is(134));
    rig.m_page->preChange(drums, drums->addressOf(P::mute));
    EXPECT_EQ(drums->m_pEventsFilter, nullptr) << "only gain and pan";

    // A nested track follows its parent's own filter, which no longer passes Volume.
    rig.m_page->preChange(fill, fill->addressOf(P::gain));
    // Fill needs no filter of its own: the one it follows, on Bass, lost 132 in the first step.
    // This check therefore depends on the gain change of Bass above.
    EXPECT_EQ(fill->m_pEventsFilter, nullptr);
    // A source that is not a style track is left alone.
    auto* part = rig.preset().m_pMelody->track(0);
    rig.m_page->preChange(part, part->addressOf(P::gain));
    EXPECT_EQ(part->m_pEventsFilter, nullptr);
}

// A MIDI panic releases every key held on the first controller's keyboard, on every channel.
TEST(ArrangerComponentTest, MidiPanicReleasesTheOnScreenKeyboard)
{
    PageRig rig;
    testing_support::ManualMidiTime time { 1000.0 };
    vantelo::LoopbackMidiPorts ports { time };
    vantelo::MidiInputDevices devices { ports };
    // The controllers are made after the page and are not passed to it, so the page has to find
    // them when the panic comes.
    vantelo::MidiControllers controllers;
    auto& keys = controllers.main().keyboardState();
    keys.noteOn(1, 60, 1.0f);
    // Channels run from 1 to 16, so the two notes sit on the first and the last; a release of
    // channel 1 alone would leave key 72 held. The mask 0xffff below asks about all 16.
    keys.noteOn(16, 72, 1.0f);
    ASSERT_TRUE(keys.isNoteOn(1, 60));
    rig.m_page->onMidiPanic();
    EXPECT_FALSE(keys.isNoteOnForChannels(0xffff, 60));
    EXPECT_FALSE(keys.isNoteOnForChannels(0xffff, 72));
}

// The page fills its area less 7 px and hands the lyrics viewer its tabs.
TEST(ArrangerComponentTest, FrameAndSnapshot)
{
    PageRig rig;
    rig.activate();
    // The new height gives the lower pane a known bottom edge, 900 - 7 = 893. Pixel (3, 3) lies in
    // the 7 pixel margin, where no child covers the background.
    rig.m_page->setSize(1280, 900);
    auto const image = testing_support::snapshotOf(*rig.m_page, "vantelo/ui/arranger/arranger_page.png");
    EXPECT_EQ(image.getPixelAt(3, 3), juce::Colour(ArrangerComponent::BACKGROUND));
    EXPECT_EQ(rig.m_page->upper().getX(), 7);
    EXPECT_EQ(rig.m_page->upper().getY(), 7);
    EXPECT_EQ(rig.m_page->lower().getBottom(), 900 - 7);
    EXPECT_EQ(rig.m_page->lower().getRight(), 1280 - 7);
    EXPECT_EQ(&rig.m_page->lyricsTabs(), &rig.m_page->upper().rightTabs());
    EXPECT_EQ(vantelo::ui::LyricsViewer::Home::instance(),
              static_cast<vantelo::ui::LyricsViewer::Home*>(rig.m_page.get()));
}

// The page's real mixer: the lower mixer shows the style's top-level tracks in the
// style colour beside Masters; moving a style track's fader on its strip takes the
// track off the style's "Volume" events (its own filter, without them).
/** The page in front with groups shown, its lower mixer rebuilt: the real mixer view (null if not one). */
vantelo::ui::MixerComponent* realLowerMixer(PageRig& rig)
{
    rig.activate();
    // Value 1 shows the style's group alone, so callers find one group, with Bass and Drums, next
    // to Masters.
    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 1);
    rig.m_page->rebuildMixers();
    return dynamic_cast<vantelo::ui::MixerComponent*>(&rig.m_page->lower().mixer());
}

TEST(ArrangerComponentTest, RealLowerMixerAndAStyleTrackFader)
{
    using vantelo::ui::MixerComponent;
    PageRig rig(false);
    auto* mixer = realLowerMixer(rig);
    ASSERT_NE(mixer, nullptr) << "the page makes mixer views";
    mixer->setSize(800, 400);
    ASSERT_EQ(mixer->groups().size(), 1u);
    auto const& group = *mixer->groups().front();
    ASSERT_EQ(group.m_strips.size(), 2u);
    EXPECT_EQ(group.m_strips[0]->source(), rig.m_bass);
    EXPECT_EQ(group.m_strips[1]->source(), rig.m_drums);
    EXPECT_EQ(group.m_strips[0]->m_fill, juce::Colour(ArrangerComponent::STYLE_COLOUR));
    ASSERT_NE(mixer->mastersGroup(), nullptr);
    EXPECT_EQ(mixer->mastersGroup()->m_strips.front()->m_fill, juce::Colour(ArrangerComponent::MASTER_COLOUR));
    auto const image = testing_support::snapshotOf(*mixer, "arranger/real-lower-mixer.png");
    auto const bass = mixer->getLocalArea(group.m_strips[0].get(), group.m_strips[0]->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(bass.getX() + 2, bass.getBottom() - 3), juce::Colour(ArrangerComponent::STYLE_COLOUR))
        << "the style's strips in the style colour";
    auto const& output = mixer->mastersGroup()->m_strips.back()->m_gain;
    EXPECT_EQ(output.getLookAndFeel().findColour(juce::Slider::thumbColourId), juce::Colours::indianred)
        << "the main output's fader keeps its own colour after the Masters fill";

    ASSERT_EQ(rig.m_bass->m_pEventsFilter, nullptr);
    ASSERT_TRUE(rig.m_rig->m_style->m_eventsFilter.is(132));
    auto& fader = group.m_strips[0]->m_gain;
    ASSERT_TRUE(fader.isVisible());
    // The drag runs 30 pixels upwards in two steps on the slider itself, so the whole path from
    // the fader to the track's filter is covered, not just preChange() as in the test with
    // recording mixers.
    testing_support::dragThrough(fader, { 22.0f, 120.0f }, { { 22.0f, 110.0f }, { 22.0f, 90.0f } });
    EXPECT_NE(rig.m_bass->getGain(), 1.0f);
    ASSERT_NE(rig.m_bass->m_pEventsFilter, nullptr);
    EXPECT_FALSE(rig.m_bass->m_pEventsFilter->is(132));
    EXPECT_TRUE(rig.m_rig->m_style->m_eventsFilter.is(132)) << "the style's own filter is untouched";
    EXPECT_EQ(rig.m_drums->m_pEventsFilter, nullptr);
}
TEST(ArrangerComponentTest, DropsOnTheStripsOfTheRealLowerMixer)
{
    using vantelo::ui::MixerComponent;
    PageRig rig(false);
    auto* mixer = realLowerMixer(rig);
    ASSERT_NE(mixer, nullptr);
    auto* bass = mixer->stripOf(rig.m_bass);
    auto* master = mixer->mastersGroup() != nullptr ? mixer->mastersGroup()->m_strips.front().get() : nullptr;
    ASSERT_NE(bass, nullptr);
    ASSERT_NE(master, nullptr);
    auto* melodyMixer = dynamic_cast<MixerComponent*>(&rig.m_page->upper().melodyMixer());
    ASSERT_NE(melodyMixer, nullptr);
    auto* part = melodyMixer->stripOf(rig.preset().m_pMelody->getChildren()[0]);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(dynamic_cast<MixerComponent::AltController::Instrument*>(part->altController()), nullptr)
        << "the MELODY tab's strips carry instrument choosers";
    EXPECT_TRUE(part->altController()->isVisible());
    EXPECT_FALSE(bass->altController()->isVisible()) << "hidden in the lower mixer";

    auto const folder = rig.m_home.folder().getChildFile("Programs");
    folder.createDirectory();
    auto const good = folder.getChildFile("Soft.json");
    auto const refused = folder.getChildFile("Future.json");
    auto const array = folder.getChildFile("List.json");
    // Version 3 is accepted and 4 refused, and the last file is valid JSON but an array instead of
    // an object. Dropping either of the two bad ones must leave the track as it was.
    good.replaceWithText("{\"program\": {\"version\": 3, \"relative\": {\"gain\": 0.5}}}");
    refused.replaceWithText("{\"program\": {\"version\": 4}}");
    array.replaceWithText("[1, 2]");
    auto const drag = [](juce::var description) {
        return juce::DragAndDropTarget::SourceDetails(description, nullptr, {});
    };
    auto const item = [](std::initializer_list<std::pair<char const*, juce::var>> keys) {
        // juce::var takes a counted reference to the object, so the raw new needs no delete.
        auto* object = new juce::DynamicObject();
        for (auto const& k : keys)
            object->setProperty(k.first, k.second);
        return juce::var(object);
    };

    struct Case
    {
        char const* what;
        MixerComponent::Source* strip;
        juce::var description;
        bool accepted;
    };
    // Interest depends on both the item and the strip. A style track and a melody part take
    // programs and instruments; a folder, a style and a program dropped on a master are refused.
    for (auto const& c : std::vector<Case> {
             { "program on a style track", bass, item({ { "id", "program" }, { "value", good.getFullPathName() } }),
               true },
             { "program folder", bass, item({ { "id", "program" }, { "directory", true } }), false },
             { "instrument item", bass, item({ { "id", "instrument" }, { "resultId", 7 } }), true },
             { "style", bass, item({ { "id", "style" }, { "value", good.getFullPathName() } }), false },
             { "SoundFont preset on a melody part", part,
               item({ { "id", "instrument" }, { "sf", "/tmp/a.sf2" }, { "bank", 0 }, { "preset", 3 } }), true },
             { "program on a melody part", part, item({ { "id", "program" }, { "value", good.getFullPathName() } }),
               true },
             { "program on a master", master, item({ { "id", "program" }, { "value", good.getFullPathName() } }),
               false },
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.strip->isInterestedInDragSource(drag(c.description)), c.accepted);
    }

    ASSERT_TRUE(rig.m_rig->m_style->m_eventsFilter.is(MixerComponent::Source::PROGRAM_CHANGE_EVENTS));
    ASSERT_EQ(rig.m_bass->m_pEventsFilter, nullptr);
    for (auto const& bad : { refused, array })
    {
        SCOPED_TRACE(bad.getFileName());
        bass->itemDropped(drag(item({ { "id", "program" }, { "value", bad.getFullPathName() } })));
        EXPECT_EQ(rig.m_bass->m_pEventsFilter, nullptr) << "nothing changed: the style's program changes stay";
        EXPECT_TRUE(rig.m_bass->getProgram().isEmpty());
    }
    bass->itemDropped(drag(item({ { "id", "program" }, { "value", good.getFullPathName() } })));
    EXPECT_EQ(juce::File(rig.m_bass->getProgram()), good) << "the program remembers its file";
    ASSERT_NE(rig.m_bass->m_pEventsFilter, nullptr);
    // The expected filter is the style's own with one kind cleared. Comparing kinds 0 to 154 one
    // by one catches a drop that clears more than that or starts from an empty filter.
    auto expected = rig.m_rig->m_style->m_eventsFilter;
    expected.clear(MixerComponent::Source::PROGRAM_CHANGE_EVENTS);
    for (unsigned kind = 0; kind < 155; ++kind)
        EXPECT_EQ(rig.m_bass->m_pEventsFilter->is(kind), expected.is(kind)) << kind;
    EXPECT_TRUE(rig.m_rig->m_style->m_eventsFilter.is(MixerComponent::Source::PROGRAM_CHANGE_EVENTS));

    // The raw address is kept to show that the second call leaves the same filter object in place
    // and does not replace it with an equal one.
    auto const* own = rig.m_bass->m_pEventsFilter.get();
    EXPECT_FALSE(MixerComponent::Source::clearStyleEvent(rig.m_bass, MixerComponent::Source::PROGRAM_CHANGE_EVENTS))
        << "a second drop finds the kind cleared";
    EXPECT_EQ(rig.m_bass->m_pEventsFilter.get(), own);

    ASSERT_EQ(rig.m_fill->m_pEventsFilter, nullptr);
    // clearStyleEvent() returns false when there is nothing to clear. For Fill that is because
    // Bass, its parent, lost the kind with the drop above, so this step relies on that drop.
    EXPECT_FALSE(MixerComponent::Source::clearStyleEvent(rig.m_fill, MixerComponent::Source::PROGRAM_CHANGE_EVENTS))
        << "a variation follows its parent's filter";
    EXPECT_EQ(rig.m_fill->m_pEventsFilter, nullptr);

    auto const instrument = rig.m_drums->getInstrument();
    // A result id of 0 names no instrument, and the next drop gives a folder as the SoundFont. The
    // drums must keep the instrument they had, and their filter stays unset.
    bass->itemDropped(drag(item({ { "id", "instrument" }, { "resultId", 0 } })));
    mixer->stripOf(rig.m_drums)
        ->itemDropped(drag(item({ { "id", "instrument" }, { "sf", folder.getFullPathName() } })));
    EXPECT_EQ(rig.m_drums->getInstrument(), instrument) << "no SoundFont file: nothing changes";
    EXPECT_EQ(rig.m_drums->m_pEventsFilter, nullptr);
}
/** A test plug-in that says it is what description says. */
struct DescribedProcessor : testing_support::TestProcessor
{
    explicit DescribedProcessor(juce::PluginDescription description)
        : TestProcessor({}), m_description(std::move(description))
    {
    }
    // JUCE asks a plug-in for its description through this method, so the page sees exactly the
    // format, name, ids and file that a test chose.
    void fillInPluginDescription(juce::PluginDescription& d) const override { d = m_description; }
    juce::PluginDescription m_description;
};

/** The styles browser's setFile calls, as "path preload". */
struct RecordingStyles : vantelo::ui::StyleTreeComponent
{
    // The base method is not called, so no style is loaded. The entry is the file's name without
    // its folder, followed by a space and the word command when preload is true.
    void setFile(juce::File const& file, bool preload) override
    {
        m_calls.add(file.getFileName() + (preload ? " command" : ""));
    }
    juce::StringArray m_calls;
};

juce::DragAndDropTarget::SourceDetails pageDrag(std::initializer_list<std::pair<char const*, juce::var>> keys)
{
    auto* object = new juce::DynamicObject();
    for (auto const& k : keys)
        object->setProperty(k.first, k.second);
    return { juce::var(object), nullptr, {} };
}

// Resources dropped on the page go to the browser of their kind; folders are refused,
// instruments and programs taken and left to the strips.
TEST(ArrangerComponentTest, DropsOnThePage)
{
    // Declared before the rig so that it outlives the page. Nothing hands it to the page, which
    // has to find the browser by itself when a style is dropped.
    RecordingStyles styles;
    PageRig rig;
    rig.activate();
    auto const file = rig.m_home.folder().getChildFile("Waltz.sty");
    struct Interest
    {
        char const* what;
        juce::DragAndDropTarget::SourceDetails details;
        bool wanted;
    };
    // Kinds are matched with case, so Style is refused where style is taken. A description without
    // an id, or one that is not an object at all, is refused as well.
    std::vector<Interest> const cases {
        { "style", pageDrag({ { "id", "style" }, { "value", file.getFullPathName() } }), true },
        { "style folder", pageDrag({ { "id", "style" }, { "directory", true } }), false },
        { "instrument", pageDrag({ { "id", "instrument" }, { "resultId", 5 } }), true },
        { "program", pageDrag({ { "id", "program" }, { "value", file.getFullPathName() } }), true },
        { "bank", pageDrag({ { "id", "bank" } }), true },
        { "pad", pageDrag({ { "id", "pad" } }), false },
        { "Style", pageDrag({ { "id", "Style" } }), false },
        { "no id", pageDrag({}), false },
        { "not an object", { juce::var("style"), nullptr, {} }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(rig.m_page->isInterestedInDragSource(c.details), c.wanted) << c.what;

    // The current modifiers are a global in JUCE. The second drop sees the command key as held,
    // which turns into preload, and the old value is put back at once so that later drops and
    // tests are not affected.
    auto const saved = juce::ModifierKeys::currentModifiers;
    rig.m_page->itemDropped(pageDrag({ { "id", "style" }, { "value", file.getFullPathName() } }));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    rig.m_page->itemDropped(pageDrag({ { "id", "style" }, { "value", file.getFullPathName() } }));
    juce::ModifierKeys::currentModifiers = saved;
    rig.m_page->itemDropped(pageDrag({ { "id", "program" }, { "value", file.getFullPathName() } }));
    rig.m_page->itemDropped(pageDrag({ { "id", "instrument" }, { "value", file.getFullPathName() } }));
    EXPECT_EQ(styles.m_calls.joinIntoString(","), "Waltz.sty,Waltz.sty command");
}

// The instrument browser's picks reach the MELODY mixer's selected part: by the view mode,
// only while the page is active; programs remember their file, which the browser then marks.
TEST(ArrangerComponentTest, InstrumentPicksOnTheSelectedMelodyPart)
{
    using vantelo::ui::SelectInstrumentComponent;
    PageRig rig(false);
    realLowerMixer(rig);
    auto* part = rig.m_page->selectedMelodyPart();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part, rig.preset().m_pMelody->getChildren()[1]) << "the MELODY mixer selects its first part";

    // An entry whose result id removes the instrument: what a pick did shows at once.
    vantelo::ui::InstrumentTreeComponent::Item remove(nullptr, "VST3", "Maker", SelectInstrumentComponent::ID_REMOVE,
                                                      "Any");
    vantelo::ui::InstrumentTreeComponent::Item group(nullptr, "VST3", "Maker", 0, {});
    // Holds the test instruments until the test ends, so none of them goes away when the part
    // drops it.
    std::vector<testing_support::TestInstrument> kept;
    // Puts a fresh instrument on the part before each pick. The entry used for the picks removes
    // it, so a null instrument afterwards means that the pick was applied.
    auto const give = [&] {
        kept.push_back(testing_support::makeTestInstrument());
        part->setInstrument(kept.back().instrument, true);
    };
    struct Case
    {
        int mode;
        bool doubleClick;
        bool applied;
    };
    // The mode works as two bits: 1 applies a double click, 2 a single click and 3 both. A double
    // click therefore does nothing in mode 2.
    for (auto const& c : std::vector<Case> { { 1, false, false },
                                             { 1, true, true },
                                             { 2, false, true },
                                             { 2, true, false },
                                             { 3, false, true },
                                             { 3, true, true } })
    {
        rig.setOption(vantelo::Settings::Id::files_view_mode_5, c.mode);
        give();
        if (c.doubleClick)
            rig.m_page->itemDoubleClicked(&remove);
        else
            rig.m_page->itemClicked(&remove);
        EXPECT_EQ(part->getInstrument() == nullptr, c.applied) << c.mode << (c.doubleClick ? " double" : " single");
    }
    give();
    rig.m_page->itemClicked(&group);
    rig.m_page->setItem(nullptr);
    EXPECT_NE(part->getInstrument(), nullptr) << "a group entry sets nothing";

    // With "auto toggle melody" an entry brings the MELODY tab forward; a search result sets
    // the part and leaves the tabs.
    auto& tabs = rig.m_page->upper().rightTabs();
    auto const front = [&tabs] { return tabs.getSelected() == tabs.getTabs()[0]; };
    vantelo::Settings::AutoReinstate toggle(vantelo::Settings::Id::arranger_auto_toggle_melody, true);
    // The result carries the same removing id as the tree entry, so the two calls differ in the
    // kind of item and in whether the tab moves.
    vantelo::ui::SearchResourcesComponent::Item result(juce::File(), nullptr, SelectInstrumentComponent::ID_REMOVE);
    // Another tab is put in front first; otherwise a switch to MELODY, tab 0, could not be seen.
    tabs.setSelected(tabs.getTabs()[1]);
    give();
    rig.m_page->setItem(&result);
    EXPECT_EQ(part->getInstrument(), nullptr);
    EXPECT_FALSE(front());
    give();
    rig.m_page->setItem(&remove);
    EXPECT_EQ(part->getInstrument(), nullptr);
    EXPECT_TRUE(front());

    // A program: the part remembers its file; the browser marks that file and no entry.
    auto const program = rig.m_home.folder().getChildFile("Soft.json");
    program.replaceWithText(R"({"program": {"version": 2}})");
    give();
    rig.m_page->programSelected(program);
    EXPECT_EQ(juce::File(part->getProgram()), program);
    auto const other = rig.m_home.folder().getChildFile("Other.json");
    auto const upper = juce::File(program.getFullPathName().toUpperCase());
    EXPECT_TRUE(rig.m_page->isFileOrItemSelected(nullptr, &program));
    EXPECT_TRUE(rig.m_page->isFileOrItemSelected(nullptr, &upper)) << "case ignored";
    EXPECT_FALSE(rig.m_page->isFileOrItemSelected(nullptr, &other));
    EXPECT_FALSE(rig.m_page->isFileOrItemSelected(&remove, nullptr)) << "a program part marks no entry";

    // Behind another tab: nothing.
    rig.m_page->onTabSelected(nullptr);
    // The program is cleared so that a pick that got through would show. Mode 3 answers both kinds
    // of click, so it is the inactive page, not the mode, that stops the last one.
    part->setProgram(juce::File());
    rig.m_page->programSelected(program);
    rig.setOption(vantelo::Settings::Id::files_view_mode_5, 3);
    give();
    rig.m_page->itemClicked(&remove);
    EXPECT_TRUE(part->getProgram().isEmpty());
    EXPECT_NE(part->getInstrument(), nullptr);
}

// Which entry the selected part's instrument is, by the instrument's description.
TEST(ArrangerComponentTest, WhichEntryThePartPlays)
{
    using Entry = vantelo::ui::InstrumentTreeComponent::Item;
    PageRig rig(false);
    realLowerMixer(rig);
    auto* part = rig.m_page->selectedMelodyPart();
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(rig.m_page->isFileOrItemSelected(nullptr, nullptr)) << "no instrument";

    auto const soundfont = rig.m_home.folder().getChildFile("Warm.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(soundfont, { { 0, 3, "Warm Sine" } }));
    auto synth = std::make_shared<vantelo::FluidSynth>(soundfont);
    ASSERT_TRUE(synth->loadForListing());
    vantelo::ui::SFEditor::Item preset(nullptr, synth, 0, -1, 3);
    // The last argument is the preset number; -1 makes a bank node, which stands for no single
    // sound and so is neither marked nor applied.
    vantelo::ui::SFEditor::Item bank(nullptr, synth, 0, -1, -1);

    auto const describe = [](juce::String format, juce::String name, int deprecatedUid, int uniqueId,
                             juce::String file = {}) {
        juce::PluginDescription d;
        d.pluginFormatName = format;
        d.descriptiveName = name;
        d.deprecatedUid = deprecatedUid;
        d.uniqueId = uniqueId;
        d.fileOrIdentifier = file;
        return d;
    };
    auto const path = soundfont.getFullPathName();
    // For this entry the descriptive name has two parts split at a bar, and both have to match:
    // Strings|Violins does, Strings|Cellos does not. Three parts are refused, and so is a bar
    // inside quotes, which does not split.
    Entry pool(nullptr, "Memory Pool", "Strings", 7, "Violins");
    // When both names of the entry are equal, the first part of the description decides alone:
    // Pad|Other still matches this entry.
    Entry sameNames(nullptr, "Memory Pool", "Pad", 8, "Pad");
    Entry output(nullptr, "VTMI", "Out", 12, "Synth A");
    // The output above matches by its label, but this one matches by the form of the name:
    // Port:1:2 has two colons and fits, Port:1 has one and does not.
    Entry generic(nullptr, "VTMI", "Out", 200, "Generic");
    Entry vst3(nullptr, "VST3", "Maker", 5001, "Synth");
    // Either id is enough: a deprecated id of 11 matches though the unique id is 0, and a unique
    // id of 22 matches though the deprecated id is 0.
    vst3.m_deprecatedUid = 11;
    vst3.m_uniqueId = 22;
    // No ids are set on this entry. Zeros in the description must not count as a match, or
    // plug-ins that report no ids would mark entries they have nothing to do with.
    Entry noIds(nullptr, "VST3", "Maker", 5002, "Other");
    Entry none(nullptr, "VST3", "Maker", 0, "Group");
    struct Case
    {
        char const* what;
        juce::PluginDescription description;
        kormi::ui::TreeSoleView::Item const* item;
        bool selected;
    };
    // A SoundFont preset needs format, unique id, preset name and file to match together; the
    // cases after the positive one change one of these at a time.
    std::vector<Case> const cases {
        { "pool: route of its prototype", describe("MPVT", "Strings|Violins", 0, 0), &pool, true },
        { "pool: another route", describe("MPVT", "Strings|Cellos", 0, 0), &pool, false },
        { "pool: name and label alike", describe("MPVT", "Pad|Other", 0, 0), &sameNames, true },
        { "pool: three tokens", describe("MPVT", "Strings|Violins|X", 0, 0), &pool, false },
        { "pool: quoted bar", describe("MPVT", "\"Strings|Violins\"", 0, 0), &pool, false },
        { "output by its label", describe("VTMI", "Synth A", 0, 0), &output, true },
        { "output: another", describe("VTMI", "Synth B", 0, 0), &output, false },
        { "generic output: two colons", describe("VTMI", "Port:1:2", 0, 0), &generic, true },
        { "generic output: one colon", describe("VTMI", "Port:1", 0, 0), &generic, false },
        { "VST3 by deprecated id", describe("VST3", "x", 11, 0), &vst3, true },
        { "VST3 by unique id", describe("VST3", "x", 0, 22), &vst3, true },
        { "VST3: other ids", describe("VST3", "x", 12, 23), &vst3, false },
        { "VST3: zero ids never match", describe("VST3", "x", 0, 0), &noIds, false },
        { "another format", describe("AudioUnit", "x", 11, 22), &vst3, false },
        { "group entry", describe("VST3", "x", 11, 22), &none, false },
        { "SoundFont preset", describe("RUVI", "Warm Sine", 0, 60610027, path), &preset, true },
        { "SoundFont: other id", describe("RUVI", "Warm Sine", 0, 1, path), &preset, false },
        { "SoundFont: other format", describe("VST3", "Warm Sine", 0, 60610027, path), &preset, false },
        { "SoundFont: other preset name", describe("RUVI", "Cold Sine", 0, 60610027, path), &preset, false },
        { "SoundFont: other file", describe("RUVI", "Warm Sine", 0, 60610027, "/other.sf2"), &preset, false },
        { "SoundFont bank node", describe("RUVI", "", 0, 60610027, path), &bank, false },
    };
    for (auto const& c : cases)
    {
        part->setInstrument(std::make_shared<vantelo::VInstrument>(std::make_unique<DescribedProcessor>(c.description)),
                            true);
        EXPECT_EQ(rig.m_page->isFileOrItemSelected(c.item, nullptr), c.selected) << c.what;
    }
    // A bank node (no preset) is not applied either.
    auto const before = part->getInstrument();
    rig.m_page->setItem(&bank);
    EXPECT_EQ(part->getInstrument(), before);
}
// The right pane's MELODY and PHYSICAL tabs as the performer sees them: each strip's chooser
// names its instrument or input (the missing plug-in in red), above the strip's controls.
TEST(ArrangerComponentTest, MelodyAndPhysicalTabsSnapshots)
{
    using vantelo::ui::MixerComponent;
    PageRig rig(false);
    realLowerMixer(rig);
    auto& melody = *rig.preset().m_pMelody;
    // The four tracks cover four situations: 0 has an absent plug-in known only by its name and
    // id, 1 an instrument with a program, 2 an instrument without one, and 3 nothing.
    melody.track(0)->setInstrument(
        std::make_shared<vantelo::Absent<vantelo::VInstrument>>("VST3", PluginId(1, 77), "Lost Synth"), false);
    auto piano = testing_support::makeTestInstrument();
    melody.track(1)->setInstrument(piano.instrument, false);
    // The file is not created here; the chooser works from its path. It shows the name without
    // folder, bracketed number and extension: Acoustic Grand Piano.
    melody.track(1)->setProgram(rig.m_home.folder().getChildFile("(0) Piano/(0) Acoustic Grand Piano.json"));
    auto strings = testing_support::makeTestInstrument();
    melody.track(2)->setInstrument(strings.instrument, false);
    rig.m_page->rebuildMixers();
    auto& right = rig.m_page->upper().right();
    right.setSize(520, 420);
    auto& tabs = right.tabs();
    tabs.setSelected(tabs.getTabs()[ArrangerComponent::Upper::MELODY_TAB]);

    auto* mixer = dynamic_cast<MixerComponent*>(&rig.m_page->upper().melodyMixer());
    ASSERT_NE(mixer, nullptr);
    auto const shot = testing_support::snapshotOf(right, "arranger/melody_tab.png");
    auto const textArea = [&right](MixerComponent::Source* strip) {
        auto* text = strip->altController()->m_pText.get();
        return right.getLocalArea(text, text->getLocalBounds());
    };
    // The missing instrument's red (lightened to read on the strip's band): red well above green and blue.
    auto const isRed = [](juce::Colour c) {
        // Red must be above 200 and lead green and blue by at least 40: (230, 120, 110) passes,
        // while a light grey such as (230, 230, 230) does not, so white text is not counted as
        // red.
        return c.getRed() > 200 && c.getRed() >= c.getGreen() + 40 && c.getRed() >= c.getBlue() + 40;
    };
    auto const isLight = [](juce::Colour c) { return c.getBrightness() > 0.6f; };
    for (int i = 0; i < 4; ++i)
    {
        auto* strip = mixer->stripOf(melody.track(i));
        ASSERT_NE(strip, nullptr) << i;
        ASSERT_NE(strip->altController(), nullptr) << i;
        EXPECT_TRUE(strip->altController()->isVisible()) << i;
        auto const area = textArea(strip);
        // Comparing with i == 0 checks both ways: more than 10 red pixels on the first strip and
        // at most 10 on the others.
        EXPECT_EQ(testing_support::countWhere(shot, area, isRed) > 10, i == 0)
            << "only the missing plug-in in red: " << i;
        EXPECT_GT(testing_support::countWhere(shot, area, isLight) + testing_support::countWhere(shot, area, isRed), 10)
            << "the chooser's text is inked: " << i;
    }
    juce::Colour colour;
    EXPECT_EQ(mixer->stripOf(melody.track(1))->altController()->getText(colour), "Acoustic Grand Piano");
    EXPECT_EQ(mixer->stripOf(melody.track(3))->altController()->getText(colour), "Select\nInstrument");

    tabs.setSelected(tabs.getTabs()[ArrangerComponent::Upper::PHYSICAL_TAB]);
    auto* physical = dynamic_cast<MixerComponent*>(&rig.m_page->upper().physicalMixer());
    ASSERT_NE(physical, nullptr);
    auto const inputs = testing_support::snapshotOf(right, "arranger/physical_tab.png");
    auto& sources = *rig.preset().m_pPhysical;
    for (int i = 0; i < 4; ++i)
    {
        auto* strip = physical->stripOf(sources.track(i));
        ASSERT_NE(strip, nullptr) << i;
        ASSERT_NE(strip->altController(), nullptr) << i;
        EXPECT_TRUE(strip->altController()->isVisible()) << i;
        EXPECT_GT(testing_support::countWhere(inputs, textArea(strip), isLight), 10)
            << "the input chooser's text: " << i;
    }
}
// Strips of pads, physical inputs and of a source already gone take no instrument or program.
TEST(ArrangerComponentTest, StripDropsOnlyOnMelodyPartsAndStyleTracks)
{
    using vantelo::ui::MixerComponent;
    PageRig rig(false);
    rig.activate();
    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility,
                  ArrangerComponent::PHYSICAL_INPUTS | ArrangerComponent::PADS);
    rig.m_page->rebuildMixers();
    auto* mixer = dynamic_cast<MixerComponent*>(&rig.m_page->lower().mixer());
    ASSERT_NE(mixer, nullptr);
    // The file is not created. Interest is decided from the description and the strip, which is
    // why the melody strip below can accept it.
    auto const program =
        pageDrag({ { "id", "program" }, { "value", rig.m_home.folder().getChildFile("P.json").getFullPathName() } });
    auto const instrument = pageDrag({ { "id", "instrument" }, { "resultId", 7 } });
    auto* pad = mixer->stripOf(rig.preset().m_pPads->pad(0));
    auto* input = mixer->stripOf(rig.preset().m_pPhysical->track(0));
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(input, nullptr);
    for (auto* strip : { pad, input })
    {
        EXPECT_FALSE(strip->isInterestedInDragSource(program));
        EXPECT_FALSE(strip->isInterestedInDragSource(instrument));
    }

    // The melody gets an extra child owned by the test, so that the test can destroy it while a
    // strip still shows it.
    auto child = std::make_unique<vantelo::AudioSource>();
    child->setAudioParent(rig.preset().m_pMelody.get(), -1);
    MixerComponent view;
    view.addMasterSource(rig.preset().m_pMelody.get(), nullptr, {});
    view.setSize(600, 300);
    auto* gone = view.stripOf(child.get());
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isInterestedInDragSource(program)) << "a melody part while it lives";
    // The strip outlives its source here. It has to notice that and refuse, and a drop that comes
    // anyway must do nothing instead of touching the destroyed source.
    child.reset();
    EXPECT_FALSE(gone->isInterestedInDragSource(program));
    gone->itemDropped(program); // and nothing happens
}
// A SoundFont preset picked for the selected part: a SoundFont instrument of that file; the
// same file again keeps the instrument and changes its bank and preset.
TEST(ArrangerComponentTest, SoundfontPresetPicks)
{
    vantelo::PluginsManager plugins;
    PageRig rig(false);
    realLowerMixer(rig);
    auto* part = rig.m_page->selectedMelodyPart();
    ASSERT_NE(part, nullptr);
    auto const file = rig.m_home.folder().getChildFile("Warm.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(file, { { 0, 3, "Warm Sine" }, { 0, 5, "Soft Sine" } }));
    auto synth = std::make_shared<vantelo::FluidSynth>(file);
    ASSERT_TRUE(synth->loadForListing());
    vantelo::ui::SFEditor::Item warm(nullptr, synth, 0, -1, 3);
    vantelo::ui::SFEditor::Item soft(nullptr, synth, 0, -1, 5);

    rig.m_page->setItem(&warm);
    // The shared pointer keeps the first instrument alive, so sf stays valid and the comparison
    // below cannot be fooled by a new object at the same address.
    auto const first = part->getInstrument();
    auto* sf = dynamic_cast<vantelo::SFInstrument*>(first.get());
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->m_program.program, 3);
    EXPECT_TRUE(rig.m_page->isFileOrItemSelected(&warm, nullptr));
    EXPECT_FALSE(rig.m_page->isFileOrItemSelected(&soft, nullptr));

    rig.m_page->setItem(&soft);
    EXPECT_EQ(part->getInstrument(), first) << "the same SoundFont: the same instrument";
    // sf still points at that first instrument, so its program going from 3 to 5 shows that the
    // pick changed it in place.
    EXPECT_EQ(sf->m_program.program, 5);
    EXPECT_TRUE(rig.m_page->isFileOrItemSelected(&soft, nullptr));
}
} // namespace arranger_page_test
} // namespace
