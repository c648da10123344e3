#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/AudioPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace chain_edits_threads_test
{
using vantelo::AudioSource;

// The insert panel's edits of a node's chains (remove chosen effects, swap two, bypass
// some, insert) while another thread renders the node block after block: each edit
// lands between two blocks, so the render never meets a chain half changed.
TEST(ChainEditsWhileRendering, RemoveSwapBypassAndInsertMeetNoRender)
{
    AudioSource root, track;
    track.setAudioParent(&root, -1);
    track.setInstrument(testing_support::makeTestInstrument().instrument, false);
    testing_support::OfflineRender render(root);
    render.prepare(64, 48000.0);
    for (int i = 0; i < 4; ++i)
        track.pushEffect(AudioSource::chainPost, testing_support::makeSpyInsert().plugin);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread renderer([&] {
        while (!stop.load())
        {
            render.renderBlock();
            ++blocks;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        track.swapEffects(AudioSource::chainPost, 0, 3);
        track.bypassEffects({}, { 1, 2 }, round % 2 == 0);
        track.removeEffects({}, { 1 });
        track.insertEffect(AudioSource::chainPost, 1, testing_support::makeSpyInsert().plugin);
        ASSERT_EQ(track.getChain(AudioSource::chainPost).size(), 4u);
    }
    // Let the renderer show it ran alongside before it stops (its own signal, no clock).
    while (blocks.load() < 2)
        std::this_thread::yield();
    stop = true;
    renderer.join();
    render.release();
    EXPECT_GE(blocks.load(), 2);
}
} // namespace chain_edits_threads_test
} // namespace
