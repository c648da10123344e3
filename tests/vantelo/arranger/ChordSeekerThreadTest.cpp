#include "RecordingChordListener.h"
#include "support/MessageLoop.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/ScalesFixture.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vantelo::ChordSeeker;
namespace Id = vantelo::Settings::Id;

namespace
{
class ChordSeekerThreadCountingListener : public ChordSeeker::Listener
{
public:
    void onChordDetect(const vantelo::Chord& chord, size_t) override
    {
        if (chord.isChord())
            m_chords.fetch_add(1);
        m_detections.fetch_add(1);
    }
    void onChordStateChanged(const size_t&) override { m_states.fetch_add(1); }
    void onChordDetectModeChanged() override { m_modeChanges.fetch_add(1); }

    std::atomic<int> m_detections { 0 }, m_chords { 0 }, m_states { 0 }, m_modeChanges { 0 };
};

using ChordSeekerThreads = testing_support::ScalesFixture;

// The recognition thread and the key-pressing thread use the mode, the pattern and the
// listener list while a third thread keeps replacing them: run under the sanitizers.
TEST_F(ChordSeekerThreads, ModesPatternsAndListenersSwappedWhileKeysArePlayed)
{
    vantelo::Settings::AutoReinstate const noteOn(Id::chord_seek_note_on_delay, 0);
    vantelo::Settings::AutoReinstate const noteOff(Id::chord_seek_note_off_delay, 0);
    vantelo::Settings::AutoReinstate const suppress(Id::chord_seek_note_off_suppress, 0);

    std::array<ChordSeekerThreadCountingListener, 3> listeners;
    ChordSeeker seeker;
    seeker.addListener(&listeners[0]);
    juce::BigInteger all;
    all.setRange(0, ChordSeeker::MODES_COUNT_S, true);
    seeker.setAlternativeModes(all);

    std::atomic<bool> done { false }, keysDone { false };
    std::thread keys([&] {
        int const chords[][3] = { { 60, 64, 67 }, { 62, 65, 69 }, { 55, 59, 62 } };
        for (int round = 0; !keysDone.load(); ++round)
        {
            auto const& chord = chords[round % 3];
            for (auto const key : chord)
                seeker.addKey(key);
            std::this_thread::yield();
            for (auto const key : chord)
                seeker.releaseKey(key);
        }
        seeker.removeAll();
    });

    std::thread swapper([&] {
        for (int i = 0; i < 10000; ++i)
        {
            seeker.setMode(i % ChordSeeker::MODES_COUNT_S);
            auto pattern = std::make_shared<vantelo::Pattern>();
            vantelo::Chord chord(vantelo::Note(60 + i % 12), vantelo::Scale::find("m"));
            pattern->setSlot(i % 12, &chord);
            seeker.setPattern(i % 7 == 0 ? nullptr : std::move(pattern));
            auto* listener = &listeners[(size_t) (1 + i % 2)];
            if (i % 2 == 0)
                seeker.addListener(listener);
            else
                seeker.removeListener(listener);
            if (i % 500 == 0)
                seeker.swapMode(); // posted to the message thread
        }
        done.store(true);
    });

    // The message thread meanwhile runs the posted swaps and reads the mode.
    while (!done.load())
    {
        testing_support::pumpMessages(2);
        EXPECT_LT(seeker.mode(), ChordSeeker::MODES_COUNT_S);
    }
    swapper.join();
    // The recognition thread reports when it is given the time: a loaded machine may give
    // it none during the swaps, so the keys go on until it has reported.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return listeners[0].m_states.load() > 0 && listeners[0].m_detections.load() > 0; }, 10000));
    keysDone.store(true);
    keys.join();

    EXPECT_GT(listeners[0].m_states.load(), 0);
    EXPECT_GT(listeners[0].m_detections.load(), 0);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return listeners[0].m_modeChanges.load() == 20; }, 10000))
        << listeners[0].m_modeChanges.load() << " of the 20 posted swaps ran";
}
} // namespace
