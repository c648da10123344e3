#include "vantelo/ui/style/MidiEventsComponent.h"

#include "vantelo/style/Track.h"

#include "../../../aloop/LoopFiles.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace lane_threads_test
{
using vantelo::ui::MidiEventsComponent;

/*  The audio thread tells a lane of new loop points inside the model's mutex while the
    message thread paints the lane and rebuilds its passes (which take the same mutex).
    Under ThreadSanitizer (vantelo_threads_tests) this is where a lane that touched its
    passes off the message thread, or took another lock inside the mutex, shows.
*/
TEST(LaneThreadsTest, LoopPointsFromTheAudioThreadWhileRepainting)
{
    testing_support::TempHome home;
    testing_support::OneMainStyle one;
    testing_support::ArrangerRig rig { one.builder };
    aloop::Model model;
    auto loop =
        model.add(testing_support::writeLoopFile(home.folder().getChildFile("Groove_T120.wav"), 32000, 8000.0, 1));
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 4);
    builder.track("Bass");
    auto style = builder.build();
    rig.arranger().setStyle(style);

    MidiEventsComponent lane;
    lane.m_pTrack = style->m_tracks[0];
    lane.setBounds(0, 0, 400, 135);
    lane.setAudioLoops(&model);
    lane.releaseRegions();
    std::atomic<bool> sent { false };
    std::thread audio([&] {
        juce::AudioPlayHead::LoopPoints points;
        for (int i = 0; i < 200; ++i)
        {
            // As the player's block calls it: inside the model's mutex.
            juce::ScopedLock lock(model.m_mutex);
            lane.onLoopPointsChanged(loop.get(), points);
        }
        sent = true;
    });
    while (!sent)
    {
        testing_support::snapshotOf(lane, "style-editor/lane-while-loop-points.png");
        testing_support::pumpMessages(1);
    }
    audio.join();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return lane.m_regions.size() == 2; }, 2000));
    rig.arranger().setStyle(nullptr);
}
} // namespace lane_threads_test
} // namespace
