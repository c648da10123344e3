#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/MainComponent.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "support/MouseEvents.h"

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
        m_builder.section("Main A", 100, 1);
        m_bass = &m_builder.track("Bass");
        m_fill = &m_builder.track("Fill", vantelo::CTA::RTR_PITCH_SHIFT, m_bass);
        m_drums = &m_builder.track("Drums");
        m_builder.note(*m_bass, 0, 100, 40);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        if (standIns)
            ArrangerComponent::m_makeMixer_S = [] { return std::make_unique<ThreadNotingMixer>(); };
        vantelo::ui::MainComponent::m_setScreenSaverEnabled_S = [this](bool on) { m_screenSaver.push_back(on); };
        m_page = std::make_unique<ArrangerComponent>();
        m_page->stopTimer();
        m_page->setSize(1280, 700);
        // The page hears of styles from then on; the running one is told as the arranger would.
        m_page->onStyleChanged(m_rig->m_style);
    }
    ~PageRig()
    {
        m_page.reset();
        ArrangerComponent::m_makeMixer_S = nullptr;
        vantelo::ui::MainComponent::m_setScreenSaverEnabled_S = [](bool on) { juce::Desktop::setScreenSaverEnabled(on); };
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    ThreadNotingMixer& lowerMixer() { return dynamic_cast<ThreadNotingMixer&>(m_page->lower().mixer()); }
    ThreadNotingMixer& melodyMixer() { return dynamic_cast<ThreadNotingMixer&>(m_page->upper().melodyMixer()); }
    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    /** The page in front: active, its mixers rebuilt. */
    void activate() { m_page->onTabSelected(m_page.get()); }
    void setOption(Id id, int value) { m_manager->setValue(id, value); }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    vantelo::Track* m_bass = nullptr;
    vantelo::Track* m_fill = nullptr;
    vantelo::Track* m_drums = nullptr;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::vector<bool> m_screenSaver;
    std::unique_ptr<ArrangerComponent> m_page;
};

struct Ticks : kormi::TimerListener
{
    explicit Ticks(unsigned multiplier) : m_multiplier(multiplier) {}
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
    EXPECT_EQ(every12.runs, (std::vector<unsigned> { 1, 13, 25 })) << "listed once";
    EXPECT_EQ(every12.m_calls, 3u);
    EXPECT_EQ(every1.runs.size(), 26u);
    EXPECT_TRUE(paused.runs.empty());
    EXPECT_EQ(paused.m_phase, 0u);
    // The console and its counter on every tick, then the controller panel every 12th.
    auto const& listeners = rig.m_page->timerListeners();
    ASSERT_GE(listeners.size(), 3u);
    EXPECT_EQ(listeners[0], static_cast<kormi::TimerListener*>(&rig.m_page->upper().console()));
    EXPECT_EQ(listeners[1], static_cast<kormi::TimerListener*>(&rig.m_page->upper().console().counter()));
    EXPECT_EQ(listeners[0]->timerMultiplier(), 1u);
    EXPECT_EQ(listeners[1]->timerMultiplier(), 1u);
    EXPECT_EQ(listeners[2], static_cast<kormi::TimerListener*>(&rig.m_page->lower().controller()));
    EXPECT_EQ(listeners[2]->timerMultiplier(), 12u);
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
    engine.join();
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
    auto const strips = [](StandInMixer::RecordedGroup const& group)
    {
        Sources out;
        for (auto const& s : group.m_strips)
            out.push_back(s.source);
        return out;
    };
    auto const groupMasters = [&mixer]
    {
        Sources out;
        for (auto const& g : mixer.m_groups)
            out.push_back(g->m_pMaster);
        return out;
    };
    vantelo::AudioSource* style = rig.m_rig->m_style.get();
    vantelo::AudioSource* melody = rig.preset().m_pMelody.get();
    vantelo::AudioSource* physical = rig.preset().m_pPhysical.get();
    vantelo::AudioSource* output = Highlander<vantelo::AudioEngine>::instance();

    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 35);
    rig.m_page->rebuildMixers();
    EXPECT_EQ(groupMasters(), (Sources { style, melody, physical }));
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
    std::vector<Expected> const all { { style, juce::Colour(ArrangerComponent::STYLE_COLOUR) }, { melody, {} },
        { physical, juce::Colour(ArrangerComponent::PHYSICAL_COLOUR) },
        { rig.preset().m_pPads.get(), juce::Colour(ArrangerComponent::PADS_COLOUR) },
        { Highlander<vantelo::PlaybackAudioSource>::instance(), {} },
        { rig.preset().m_pMelody->returns(), juce::Colour(ArrangerComponent::GLOBAL_RETURNS_COLOUR) } };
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
    for (auto const c : { Case { 600, 2, { 165, 0, 270, 100 } }, Case { 200, 2, { 0, 0, 200, 100 } },
             Case { 270, 2, { 0, 0, 270, 100 } }, Case { 600, 0, { 255, 0, 90, 100 } } })
    {
        StandInMixer mixer;
        mixer.setSize(c.width, 100);
        int shown = 0;
        mixer.addMasterSource(rig.preset().m_pMelody.get(), nullptr, [&](vantelo::AudioSource*) { return shown++ < c.passing; });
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

    auto const rule = [&lower](int slot)
    {
        double minimum = 0, maximum = 0, preferred = 0;
        lower.split().getLayout().getItemLayout(slot, minimum, maximum, preferred);
        return std::vector<double> { minimum, maximum, preferred };
    };
    EXPECT_EQ(rule(0), (std::vector<double> { 364, -1.0, -0.6 }));
    rig.setOption(vantelo::Settings::Id::arranger_controller_mixer_swap, 1);
    EXPECT_EQ(lower.split().getItem(0), mixerPanel);
    EXPECT_GT(controller->getY(), mixerPanel->getY());
    EXPECT_EQ(rule(2), (std::vector<double> { 364, -0.8, -0.4 })) << "the controller takes the mixer's sizes";
    rig.setOption(vantelo::Settings::Id::arranger_controller_visible, 0);
    EXPECT_EQ(rule(2)[0], 272);
    rig.setOption(vantelo::Settings::Id::arranger_controller_mixer_swap, 0);
    EXPECT_EQ(lower.split().getItem(0), controller);
    EXPECT_EQ(lower.split().getItem(2), mixerPanel);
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
    ASSERT_EQ(fill->m_pParentTrack, bass);
    ASSERT_EQ(bass->getAudioParent(), &style);
    style.m_eventsFilter.set(132);
    style.m_eventsFilter.set(134);
    using P = vantelo::AudioSource::Property;

    rig.m_page->preChange(bass, bass->addressOf(P::gain));
    ASSERT_NE(bass->m_pEventsFilter, nullptr);
    EXPECT_FALSE(bass->m_pEventsFilter->is(132));
    EXPECT_TRUE(bass->m_pEventsFilter->is(134));
    auto const once = *bass->m_pEventsFilter;
    rig.m_page->preChange(bass, bass->addressOf(P::gain));
    EXPECT_EQ(*bass->m_pEventsFilter, once);
    rig.m_page->preChange(bass, bass->addressOf(P::pan));
    EXPECT_FALSE(bass->m_pEventsFilter->is(134));
    rig.m_page->preChange(drums, drums->addressOf(P::mute));
    EXPECT_EQ(drums->m_pEventsFilter, nullptr) << "only gain and pan";

    // A nested track follows its parent's own filter, which no longer passes Volume.
    rig.m_page->preChange(fill, fill->addressOf(P::gain));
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
    vantelo::MidiControllers controllers;
    auto& keys = controllers.main().keyboardState();
    keys.noteOn(1, 60, 1.0f);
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
    rig.m_page->setSize(1280, 900);
    auto const image = testing_support::snapshotOf(*rig.m_page, "vantelo/ui/arranger/arranger_page.png");
    EXPECT_EQ(image.getPixelAt(3, 3), juce::Colour(ArrangerComponent::BACKGROUND));
    EXPECT_EQ(rig.m_page->upper().getX(), 7);
    EXPECT_EQ(rig.m_page->upper().getY(), 7);
    EXPECT_EQ(rig.m_page->lower().getBottom(), 900 - 7);
    EXPECT_EQ(rig.m_page->lower().getRight(), 1280 - 7);
    EXPECT_EQ(&rig.m_page->lyricsTabs(), &rig.m_page->upper().rightTabs());
    EXPECT_EQ(vantelo::ui::LyricsViewer::Home::instance(), static_cast<vantelo::ui::LyricsViewer::Home*>(rig.m_page.get()));
}

// The page's real mixer: the lower mixer shows the style's top-level tracks in the
// style colour beside Masters; moving a style track's fader on its strip takes the
// track off the style's "Volume" events (its own filter, without them).
TEST(ArrangerComponentTest, RealLowerMixerAndAStyleTrackFader)
{
    using vantelo::ui::MixerComponent;
    PageRig rig(false);
    rig.activate();
    rig.setOption(vantelo::Settings::Id::mixer_groups_visibility, 1);
    rig.m_page->rebuildMixers();
    auto* mixer = dynamic_cast<MixerComponent*>(&rig.m_page->lower().mixer());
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
    testing_support::dragThrough(fader, { 22.0f, 120.0f }, { { 22.0f, 110.0f }, { 22.0f, 90.0f } });
    EXPECT_NE(rig.m_bass->getGain(), 1.0f);
    ASSERT_NE(rig.m_bass->m_pEventsFilter, nullptr);
    EXPECT_FALSE(rig.m_bass->m_pEventsFilter->is(132));
    EXPECT_TRUE(rig.m_rig->m_style->m_eventsFilter.is(132)) << "the style's own filter is untouched";
    EXPECT_EQ(rig.m_drums->m_pEventsFilter, nullptr);
}
} // namespace arranger_page_test
} // namespace
