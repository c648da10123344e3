/*
 * Plays small styles built in code through the arranger engine and checks when things happen:
 * where a fill enters, when a tempo change takes hold, when a held pedal is sent again, and when
 * mixer listeners hear of volume and pan changes. The first three tests render blocks through a
 * PlaybackRig and compare the sample positions of the recorded events with positions worked out
 * from ticks. The mixer test instead calls the engine's timer callback directly, so the test
 * decides when pending notifications are applied. The last test needs no style and only checks the
 * state after initialising on another thread.
 */
#include "support/arranger/FakeClock.h"
#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/AllocationHook.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantelo;
using testing_support::PlaybackRig;
using testing_support::renderUntil;
using testing_support::sampleOf;
using testing_support::StyleBuilder;

namespace
{
// Ticks in a quarter note. At 120 bpm and 24000 samples a beat, one tick lasts 31.25 samples.
constexpr unsigned kArrangerEngineTimingBeat = 768;
constexpr unsigned kArrangerEngineTimingBar = 4 * kArrangerEngineTimingBeat;

// Returns (sample, key) pairs in the order recorded. It empties the rig's record through take(),
// so events of other kinds from the same stretch are lost to later checks.
std::vector<std::pair<long, int>> noteOns(PlaybackRig& rig)
{
    std::vector<std::pair<long, int>> ons;
    for (auto const& e : rig.take())
        if (e.message.isNoteOn())
            ons.emplace_back(e.sample, e.message.getNoteNumber());
    return ons;
}

class PropertySpy : public AudioSource::Listener
{
public:
    void sourcePropertyChanged(AudioSource* source, void* property) override
    {
        // Properties are told apart by address, so the notification must carry the source's own
        // property pointer to be counted.
        if (property == source->addressOf(AudioSource::Property::gain))
            ++gains;
        if (property == source->addressOf(AudioSource::Property::pan))
            ++pans;
    }
    void sourceDestructed(AudioSource*) override {}
    int gains = 0;
    int pans = 0;
};
} // namespace

TEST(ArrangerEngineTiming, SemiBarFillsStartInTheSecondHalfOfTheBar)
{
    // Main A plays key 40 on each beat; Fill A plays 60 + its beat.
    StyleBuilder builder;
    auto& keys = builder.track("Keys");
    auto& main = builder.section("Main A", 100, 1);
    auto& fill = builder.section("Fill A", 200, 1);
    for (unsigned beat = 0; beat < 4; ++beat)
    {
        builder.note(keys, main.m_start + beat * kArrangerEngineTimingBeat, kArrangerEngineTimingBeat / 2, 40);
        builder.note(keys, fill.m_start + beat * kArrangerEngineTimingBeat, kArrangerEngineTimingBeat / 2,
                     60 + (int) beat);
    }
    Settings::AutoReinstate beats(Settings::Id::arranger_style_section_precision, 1);
    struct Case
    {
        bool semiBar;
        double requestTick; // in the playing bar
        // 60 plus the zero-based beat of the fill that is heard first, so 63 means the fill was
        // entered at its fourth beat.
        int firstFillKey;
    };
    Case const cases[] = {
        { false, 100, 61 }, // taken at beat 2, the fill keeps the beat
        { true, 100, 63 }, // beat 2 is in the first half: the fill plays from its fourth beat
        { true, kArrangerEngineTimingBeat + 100, 62 }, // taken at beat 3, in the second half: the beat stays
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.semiBar << " at " << c.requestTick);
        PlaybackRig rig(builder);
        rig.m_arranger.m_preset.m_semiBar = c.semiBar;
        rig.play(rig.m_style->m_sections[0]);
        renderUntil(rig, c.requestTick);
        // Throws away what Main A played before the request, so that the first note-on taken later
        // belongs to the switch.
        rig.take();
        rig.m_arranger.m_preset.m_pSection = rig.m_style->m_sections[1];
        // Ends short of the bar line, which keeps the notes of the following bar out of the check.
        renderUntil(rig, kArrangerEngineTimingBar - 100);
        auto const ons = noteOns(rig);
        // An assertion that ends the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(ons.empty());
        // The first beat line after the request: tick 100 gives (0 + 1) * 768 = 768, and tick 868
        // gives (1 + 1) * 768 = 1536.
        auto const nextBeat = (std::floor(c.requestTick / kArrangerEngineTimingBeat) + 1) * kArrangerEngineTimingBeat;
        EXPECT_NEAR((double) sampleOf(nextBeat), (double) ons.front().first, 1) << "the fill starts at the next beat";
        EXPECT_EQ(c.firstFillKey, ons.front().second);
        rig.m_engine.stop();
    }
}

TEST(ArrangerEngineTiming, ABarAlignedTempoWaitsForTheBar)
{
    StyleBuilder builder;
    auto& keys = builder.track("Keys");
    builder.section("Main A", 100, 2);
    for (unsigned beat = 0; beat < 8; ++beat)
        builder.note(keys, beat * kArrangerEngineTimingBeat, kArrangerEngineTimingBeat / 4, 40);
    // The same tempo change is made twice at the same place, with and without bit 0 of the
    // engine's flags, so the flag alone accounts for the difference in timing.
    for (bool atBar : { true, false })
    {
        SCOPED_TRACE(atBar);
        PlaybackRig rig(builder);
        rig.play();
        rig.render(80); // beat 1 and 3/4: 40960 samples
        if (atBar)
            rig.m_engine.m_flags |= 1u;
        rig.m_arranger.m_preset.m_tempo = 60;
        rig.render(800);
        auto const ons = noteOns(rig);
        // The checks below index up to beats[5], so fewer than six note-ons must end the test.
        ASSERT_GE(ons.size(), 6u);
        std::vector<long> beats;
        for (auto const& on : ons)
            beats.push_back(on.first);
        // Beat 2 falls before the change at sample 40960, so it is the same in both cases.
        ASSERT_NEAR(24000, (double) beats[1], 1);
        if (atBar)
        {
            // 120 bpm to the bar line (24000 samples a beat), then 60 bpm (48000).
            EXPECT_NEAR(48000, (double) beats[2], 1);
            EXPECT_NEAR(72000, (double) beats[3], 1);
            EXPECT_NEAR(96000, (double) beats[4], 1);
            EXPECT_NEAR(144000, (double) beats[5], 1);
            EXPECT_EQ(0u, rig.m_engine.m_flags & 1u) << "taking it clears the request";
        }
        else
        {
            // From the next block on, the rest of beat 2 runs at 60 bpm (62.5 samples a tick).
            auto const change = 80 * 512.0;
            // Position of the third beat: 40960 samples are 1310.72 ticks at the old tempo,
            // leaving 225.28 ticks to tick 1536. At 62.5 samples each they take 14080 samples, so
            // the beat falls at 55040.
            auto const beat2 =
                change + (2 * kArrangerEngineTimingBeat - change / testing_support::kSamplesPerTick) * 62.5;
            EXPECT_NEAR(beat2, (double) beats[2], 2);
            EXPECT_NEAR((double) (beats[2] + 48000), (double) beats[3], 2);
        }
        rig.m_engine.stop();
    }
}

TEST(ArrangerEngineTiming, AHeldPedalIsAssertedAgainAtTheNextBlockStart)
{
    StyleBuilder builder;
    auto& keys = builder.track("Keys");
    builder.section("Main A", 100, 2);
    builder.controller(keys, 0, 64, 127);
    builder.note(keys, 0, kArrangerEngineTimingBeat, 40);
    // The release lies two beats before the end of the two-bar section, and rendering stops one
    // beat after it, so no wrap of the section adds pedal events.
    builder.controller(keys, 6 * kArrangerEngineTimingBeat, 64, 0);
    PlaybackRig rig(builder);
    rig.play();
    renderUntil(rig, 7 * kArrangerEngineTimingBeat);
    std::vector<std::pair<long, int>> pedals;
    for (auto const& e : rig.take())
        if (e.message.isController() && e.message.getControllerNumber() == 64)
            pedals.emplace_back(e.sample, e.message.getControllerValue());
    // Exactly three: press, one repeat and release. A repeat in every block would give hundreds.
    ASSERT_EQ(3u, pedals.size());
    EXPECT_EQ((std::pair<long, int> { 0, 127 }), pedals[0]) << "the style's press";
    EXPECT_EQ((std::pair<long, int> { 512, 127 }), pedals[1]) << "asserted once at the next block start";
    EXPECT_NEAR((double) sampleOf(6 * kArrangerEngineTimingBeat), (double) pedals[2].first, 1);
    EXPECT_EQ(0, pedals[2].second);
    rig.m_engine.stop();
}

TEST(ArrangerEngineTiming, GainAndPanInstructionsNotifyTheMixerFromTheMessageThread)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto& piano = builder.track("Piano");
    builder.controller(piano, kArrangerEngineTimingBeat, 7, 90);
    builder.controller(piano, kArrangerEngineTimingBeat, 10, 0);
    builder.controller(piano, 2 * kArrangerEngineTimingBeat, 7, 90); // the same value again: no change
    PlaybackRig rig(builder);
    for (auto* track : rig.m_style->m_tracks)
        track->setInstrument(nullptr, false);
    PropertySpy mixer;
    piano.addListener(&mixer);
    rig.play();
    // 512 / 31.25 = 16.384 ticks, used to follow the playing position by counting callbacks.
    constexpr double kTicksPerBlock = 512.0 / testing_support::kSamplesPerTick;
    long blocks = 0;
    while ((double) blocks * kTicksPerBlock < 100) // the first steps size the state for the style
    {
        rig.m_engine.timerCallback();
        ++blocks;
    }
    // Clears anything queued by the first steps, so that the counts below come from the controller
    // instructions alone.
    rig.m_engine.applyPendingSends();
    mixer.gains = mixer.pans = 0;
    {
        testing_support::ScopedAllocationCheck check;
        // Runs past tick 1536, so that the repeated volume of 90 is also played inside the
        // allocation check.
        while ((double) blocks * kTicksPerBlock < 2 * kArrangerEngineTimingBeat + 100)
        {
            rig.m_engine.timerCallback();
            ++blocks;
        }
        // The count has to be read while the check is still in scope.
        EXPECT_EQ(0u, check.count()) << "a listening mixer costs the clock thread nothing";
    }
    EXPECT_NEAR(IArranger::Engine::volumeGain(90), piano.getGain(), 1e-6) << "set at once";
    EXPECT_FLOAT_EQ(-1.0f, piano.getPan());
    EXPECT_EQ(0, mixer.gains);
    EXPECT_EQ(0, mixer.pans);
    // One for gain and one for pan. The second volume of 90 leaves the gain as it was and adds
    // nothing.
    EXPECT_EQ(2, rig.m_engine.pendingSends());
    rig.m_engine.applyPendingSends();
    EXPECT_EQ(1, mixer.gains);
    EXPECT_EQ(1, mixer.pans);
    // The spy is declared after the builder and the rig and is destroyed before them, so it must
    // be taken off the track first.
    piano.removeListener(&mixer);
    rig.m_engine.stop();
}

TEST(ArrangerEngineTiming, ThePendingQueueIsDrainedAlsoWhenInitialisedOffTheMessageThread)
{
    testing_support::TestArranger owner;
    testing_support::FakeClock clock;
    // Declared last so that it is destroyed first, while the owner and clock it was given still
    // exist.
    IArranger::Engine engine;
    // Joining at once means initialise has finished before the check and nothing runs beside it.
    std::thread([&] { engine.initialise(&owner, &clock); }).join();
    EXPECT_TRUE(engine.isApplyingSends());
}
