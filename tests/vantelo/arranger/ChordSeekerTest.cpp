/*
 * Drives a real ChordSeeker and checks the two kinds of report its listener records: states, the
 * number of held keys after a change, and detections, the chord recognised once a delay has
 * passed. Options are set first, then makeSeeker builds the seeker and attaches the listener, and
 * the test plays keys and waits for detections with a time limit. Where no detection may come, the
 * wait has to run out, so its limit is longer than the delay in force.
 */
#include "RecordingChordListener.h"
#include "support/MessageLoop.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/music/Scale.h"
#include "vantelo/music/ScalesFixture.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <thread>

using vantelo::ChordSeeker;
using vantelo::Scale;
using vantelo::testing::RecordingChordListener;
namespace Id = vantelo::Settings::Id;

namespace
{
// A seeker in mode 1 with short delays and a recording listener. Options are held for
// the test and put back in reverse order.
class ChordSeekerTiming : public testing_support::ScalesFixture
{
protected:
    void SetUp() override
    {
        ScalesFixture::SetUp();
        option(Id::chord_seek_mode, 1);
        option(Id::chord_seek_mode_alts, "");
        option(Id::chord_seek_note_on_delay, 0);
        option(Id::chord_seek_note_off_delay, 20);
        option(Id::chord_seek_note_off_suppress, 1);
        option(Id::chord_seek_tsh, 0);
    }

    void TearDown() override
    {
        m_seeker.reset();
        // Popping from the back matters when a test sets an option twice: note_on_delay at 0 and
        // then 30 is put back to 0 first, then to its value before the test. A vector clearing
        // itself promises no such order.
        while (!m_options.empty())
            m_options.pop_back();
        ScalesFixture::TearDown();
    }

    void option(unsigned id, juce::var const& value)
    {
        m_options.push_back(std::make_unique<vantelo::Settings::AutoReinstate>(id, value));
    }

    ChordSeeker& makeSeeker()
    {
        // The old seeker is destroyed before the clear, so nothing it reports can land in the new
        // one's record. The reference returned is good until the next call.
        m_seeker.reset();
        m_listener.clear();
        m_seeker = std::make_unique<ChordSeeker>();
        m_seeker->addListener(&m_listener);
        return *m_seeker;
    }

    // Presses the keys (each detected at once with option 53 at 0) and forgets the reports.
    // The detection of the whole press is awaited first: on a loaded machine it can come
    // later than any quiet spell, and would then count as a report of what follows.
    void press(std::initializer_list<int> keys)
    {
        for (auto const key : keys)
            m_seeker->addKey(key);
        EXPECT_TRUE(m_listener.waitForHeldKeys(keys.size(), 10000));
        m_listener.waitForQuiet(50);
        m_listener.clear();
    }

    // Declared before the seeker, which is given its address, so it is destroyed after it.
    RecordingChordListener m_listener;
    std::vector<std::unique_ptr<vantelo::Settings::AutoReinstate>> m_options;
    std::unique_ptr<ChordSeeker> m_seeker;
};

// Four keys come 5 ms apart and each restarts the 30 ms delay, so one detection covers all four.
TEST_F(ChordSeekerTiming, ArpeggioIsDetectedOnceAfterTheLastKey)
{
    option(Id::chord_seek_note_on_delay, 30);
    auto& seeker = makeSeeker();

    // A loaded machine can stall the test thread past the delay between two keys: such
    // a run shows nothing about the debounce and is played again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        seeker.removeAll();
        // Releasing the keys of a stalled attempt can bring a detection of its own; 80 ms of quiet
        // outlasts both delays, 30 and 20 ms, before the record is cleared.
        m_listener.waitForQuiet(80);
        m_listener.clear();

        auto last = juce::Time::getMillisecondCounter();
        bool stalled = false;
        for (auto const key : { 60, 64, 67, 72 })
        {
            if (key != 60)
                juce::Thread::sleep(5);
            auto const now = juce::Time::getMillisecondCounter();
            // The limit lies 5 ms under the delay, so a gap that comes near it also counts as a
            // stall. The unsigned difference stays right when the counter wraps.
            stalled = stalled || now - last >= 25;
            // Read before addKey, so the time measured to the detection cannot come out shorter
            // than the delay itself.
            last = now;
            seeker.addKey(key);
        }
        ASSERT_TRUE(m_listener.waitForDetections(1, 1000));
        m_listener.waitForQuiet(80);
        if (stalled)
            continue;

        auto const detections = m_listener.detections();
        ASSERT_EQ(1u, detections.size());
        EXPECT_EQ(4u, detections[0].heldKeys);
        EXPECT_EQ(Scale::find(""), detections[0].chord.m_pScale);
        EXPECT_EQ(60, detections[0].chord.m_root.m_number);
        EXPECT_EQ("ChordSeekThread", detections[0].thread);
        EXPECT_GE(detections[0].time - last, 25u);
        // State reports are not held back by the delay: there is one for each key.
        EXPECT_EQ((std::vector<size_t> { 1, 2, 3, 4 }), m_listener.states());
        return;
    }
    FAIL() << "every attempt stalled between two keys";
}

// An override other than -1 decides alone, whatever suppression and lock say. Without one,
// suppression off lets the release of a held key be detected after option 54; suppression on lets
// it through only when no key is left and the chords are unlocked.
TEST_F(ChordSeekerTiming, ReleaseRule)
{
    struct Case
    {
        char const* what;
        int override;
        bool suppress; // option 55
        bool chordsLocked;
        std::initializer_list<int> pressed;
        int released; // key released, or -1 for removeAll
        // 0 is a detection of no keys, so "none" needs a value of its own.
        int detected; // held keys reported by the detection, -1 for none
    };
    Case const cases[] = {
        { "override, last key", 20, true, true, { 60 }, 60, 0 },
        { "override turns suppression off", 20, true, false, { 60, 64 }, 64, 1 },
        { "last key, chords unlocked: option 54", -1, true, false, { 60 }, 60, 0 },
        { "last key, chords locked: suppressed", -1, true, true, { 60 }, 60, -1 },
        { "keys still held: suppressed", -1, true, false, { 60, 64 }, 64, -1 },
        { "option 55 off: option 54", -1, false, true, { 60, 64 }, 64, 1 },
        { "removeAll, chords unlocked: option 54", -1, true, false, { 60, 64 }, -1, 0 },
        { "removeAll, chords locked: suppressed", -1, true, true, { 60, 64 }, -1, -1 },
        { "release of a key not held", -1, false, false, { 60 }, 61, -1 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        vantelo::Settings::AutoReinstate const suppress(Id::chord_seek_note_off_suppress, c.suppress ? 1 : 0);
        auto& seeker = makeSeeker();
        seeker.setReleaseDelayOverride(c.override);
        seeker.setChordsLocked(c.chordsLocked);
        EXPECT_EQ(c.override == -1 ? 20 : c.override, seeker.releaseDelay());
        press(c.pressed);

        if (c.released >= 0)
            seeker.releaseKey(c.released);
        else
            seeker.removeAll();

        if (c.detected < 0)
        {
            EXPECT_FALSE(m_listener.waitForDetections(1, 100));
        }
        else
        {
            ASSERT_TRUE(m_listener.waitForDetections(1, 1000));
            EXPECT_EQ((size_t) c.detected, m_listener.detections()[0].heldKeys);
        }
    }
}

TEST_F(ChordSeekerTiming, NoteOffDelayMinusOneWaitsForTheNextKey)
{
    option(Id::chord_seek_note_off_delay, -1);
    option(Id::chord_seek_note_off_suppress, 0);
    auto& seeker = makeSeeker();
    press({ 60 });

    // Raised only after the press, which relies on 0, and picked up by the living seeker: 40 ms
    // leaves room for the release to come before the detection.
    option(Id::chord_seek_note_on_delay, 40);
    seeker.addKey(64);
    seeker.releaseKey(64); // cancels the detection the press was waiting for
    // No detection follows the release either, although suppression is off: with a delay of -1
    // none is scheduled.
    EXPECT_FALSE(m_listener.waitForDetections(1, 150));

    seeker.addKey(67);
    ASSERT_TRUE(m_listener.waitForDetections(1, 1000));
    EXPECT_EQ(2u, m_listener.detections()[0].heldKeys);
    EXPECT_EQ(Scale::find("1+5"), m_listener.detections()[0].chord.m_pScale);
}

TEST_F(ChordSeekerTiming, SeekLockCollectsKeysSilently)
{
    auto& seeker = makeSeeker();
    seeker.setSeekLocked(true);
    for (auto const key : { 60, 64, 67, 71 })
        seeker.addKey(key);
    seeker.releaseKey(71);
    seeker.removeAll();
    for (auto const key : { 60, 64, 67 })
        seeker.addKey(key);
    EXPECT_FALSE(m_listener.waitForDetections(1, 80));
    EXPECT_TRUE(m_listener.states().empty());
    // The lock silences the reports but not the bookkeeping: four pressed, one released, all
    // removed and three pressed leaves 3.
    EXPECT_EQ(3u, seeker.heldKeys());

    seeker.setSeekLocked(false);
    ASSERT_TRUE(m_listener.waitForDetections(1, 1000));
    // Unlocking makes one state report of the present count, not one for each key missed.
    EXPECT_EQ((std::vector<size_t> { 3 }), m_listener.states());
    auto const detection = m_listener.detections()[0];
    EXPECT_EQ(3u, detection.heldKeys);
    EXPECT_EQ(Scale::find(""), detection.chord.m_pScale);
}

TEST_F(ChordSeekerTiming, KeyHeldTwiceGoesWithOneRelease)
{
    auto& seeker = makeSeeker();
    seeker.addKey(60);
    seeker.addKey(60);
    EXPECT_EQ(2u, seeker.heldKeys());
    seeker.releaseKey(60);
    EXPECT_EQ(0u, seeker.heldKeys());
    seeker.releaseKey(60); // not held any more: no report
    // Read without a wait, so it counts on state reports being made before the calls return. The
    // release drops both entries in one step: 2 goes to 0 with no 1 between.
    EXPECT_EQ((std::vector<size_t> { 1, 2, 0 }), m_listener.states());
}

TEST_F(ChordSeekerTiming, ListenersAreKeptOnceAndRemovedEverywhere)
{
    auto& seeker = makeSeeker();
    // makeSeeker has added this listener already; a second entry would double the detection below.
    seeker.addListener(&m_listener);
    seeker.trigger(0);
    ASSERT_TRUE(m_listener.waitForDetections(1, 1000));
    m_listener.waitForQuiet(50);
    EXPECT_EQ(1u, m_listener.detections().size());

    seeker.removeListener(&m_listener);
    seeker.trigger(0);
    seeker.addKey(60);
    EXPECT_FALSE(m_listener.waitForDetections(2, 80));
    EXPECT_TRUE(m_listener.states().empty());
}

TEST_F(ChordSeekerTiming, OverrideOfOneSecondReportsTheEmptyChordASecondLater)
{
    auto& seeker = makeSeeker();
    auto const start = juce::Time::getMillisecondCounter();
    // Setting the override starts a detection by itself, with no key touched; the start time is
    // taken before it.
    seeker.setReleaseDelayOverride(1000);
    ASSERT_TRUE(m_listener.waitForDetections(1, 10000));
    auto const detection = m_listener.detections()[0];
    EXPECT_GE(detection.time - start, 950u);
    EXPECT_FALSE(detection.chord.isChord());
    EXPECT_EQ(24, detection.chord.m_root.m_number);
    EXPECT_EQ(0u, detection.heldKeys);
}

TEST_F(ChordSeekerTiming, ConstructionReadsModeAndAlternatives)
{
    option(Id::chord_seek_mode, 3);
    option(Id::chord_seek_mode_alts, "10010"); // modes 1 and 4
    auto& seeker = makeSeeker();
    EXPECT_EQ(3, seeker.mode());
    auto const alternatives = seeker.alternativeModes();
    // Bits 1 and 4 come from the option and bit 3 from the current mode.
    EXPECT_EQ("11010", alternatives.toString(2));

    option(Id::chord_seek_mode, 12);
    // A mode of 12 is not accepted and becomes 0. The call destroys the seeker that the reference
    // above names.
    EXPECT_EQ(0, makeSeeker().mode());
}

TEST_F(ChordSeekerTiming, SwapModeCyclesThroughTheAlternatives)
{
    auto& seeker = makeSeeker();
    juce::BigInteger modes;
    modes.setBit(4);
    seeker.setAlternativeModes(modes);
    EXPECT_EQ("10010", seeker.alternativeModes().toString(2)) << "the current mode's bit is added";

    // From another thread the work is posted to the message thread.
    std::thread([&] { seeker.swapMode(); }).join();
    // This thread is the message thread and has not pumped since, so the posted swap is still
    // waiting.
    EXPECT_EQ(1, seeker.mode());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return seeker.mode() == 4; }, 1000));
    EXPECT_EQ(1, m_listener.modeChanges());
    EXPECT_EQ(1, vantelo::Settings::getInt(Id::chord_seek_mode)) << "a swapped mode is not stored";

    seeker.swapMode(); // on the message thread: at once
    // Above 4 no bit is set, so the swap wraps round to 1.
    EXPECT_EQ(1, seeker.mode());
    EXPECT_EQ(2, m_listener.modeChanges());

    // Only the current mode's bit: nothing changes, nobody is told.
    seeker.setAlternativeModes({});
    seeker.swapMode();
    std::thread([&] { seeker.swapMode(); }).join();
    testing_support::pumpMessages(30);
    EXPECT_EQ(1, seeker.mode());
    EXPECT_EQ(2, m_listener.modeChanges());

    // A swap still posted when the seeker goes finds it gone.
    seeker.setAlternativeModes(modes);
    std::thread([&] { seeker.swapMode(); }).join();
    m_seeker.reset();
    testing_support::pumpMessages(30);
    EXPECT_EQ(2, m_listener.modeChanges());
}
} // namespace
