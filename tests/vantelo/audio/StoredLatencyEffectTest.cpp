#include "support/LogCapture.h"
#include "support/audio/OfflineRender.h"

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vxc/VexaCompressorProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace stored_latency_test
{
using testing_support::OfflineRender;
using vantelo::AudioPlugin;
using vantelo::AudioSource;

constexpr int vexaCompressorId = 8;
constexpr int lookaheadAt48k = 240; // 5 ms

void setLookahead(AudioPlugin& plugin, bool on)
{
    auto* native = dynamic_cast<vantelo::NativePluginInstance*>(plugin.getInstance());
    ASSERT_NE(native, nullptr);
    auto* processor = dynamic_cast<VexaCompressorProcessor*>(native->getProcessor());
    ASSERT_NE(processor, nullptr);
    auto* parameter = processor->parameters.getParameter("lookahead");
    parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

/** A new Vexa compressor, its look-ahead switched as asked. */
std::shared_ptr<AudioPlugin> vexa(bool lookahead)
{
    auto plugin = vantelo::InstanceFactory::get().createNativeEffect(vexaCompressorId);
    setLookahead(*plugin, lookahead);
    return plugin;
}

struct StoredLatencyFixture : ::testing::Test
{
    StoredLatencyFixture()
    {
        track.setAudioParent(&root, -1);
        render.prepare(64, 48000.0);
    }
    ~StoredLatencyFixture() override { render.release(); }

    AudioSource root, track;
    OfflineRender render { root };
    testing_support::LogCapture log;
};
} // namespace stored_latency_test
} // namespace

using namespace stored_latency_test;

// A stored chain (style, preset, program) holding a compressor with look-ahead loads
// into a prepared node with the compressor in place, and the log says its latency is
// not compensated. The stored object writes back as it was read.
TEST_F(StoredLatencyFixture, AStoredEffectWithLatencyIsKept)
{
    AudioSource stored;
    ASSERT_TRUE(stored.pushEffect(AudioSource::chainPost, stored_latency_test::vexa(true)));
    auto const object = stored.toObject(true);

    ASSERT_TRUE(track.isPrepared());
    track.fromObject(*object);
    auto const& chain = track.getChain(AudioSource::chainPost);
    ASSERT_EQ(chain.size(), 1u) << "the compressor is in place";
    EXPECT_EQ(chain[0]->getLatencySamples(), stored_latency_test::lookaheadAt48k);
    auto const errors = log.texts(spdlog::level::err);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](std::string const& t) {
        return t.find("not compensated") != std::string::npos;
    })) << "the log says the latency is not compensated";
    EXPECT_EQ(juce::JSON::toString(track.toObject(true)->getProperty("post_effects")),
              juce::JSON::toString(object->getProperty("post_effects")));

    // A node cloned from it keeps it too.
    AudioSource clone;
    clone.prepareToPlay(64, 48000.0);
    clone.inherit(track, false);
    EXPECT_EQ(clone.getChain(AudioSource::chainPost).size(), 1u);
    clone.releaseResources();

    // An effect added by hand is still refused, as the settings say.
    EXPECT_FALSE(track.insertEffect(AudioSource::chainPost, -1, stored_latency_test::vexa(true)));
    EXPECT_EQ(chain.size(), 1u);
}

// Switching the look-ahead while the effect plays changes the latency its wrapper
// reports at once, both ways.
TEST_F(StoredLatencyFixture, ALiveSwitchChangesTheReportedLatency)
{
    auto plugin = stored_latency_test::vexa(false);
    ASSERT_TRUE(track.pushEffect(AudioSource::chainPost, plugin));
    EXPECT_EQ(plugin->getLatencySamples(), 0);
    render.renderBlocks(2);

    stored_latency_test::setLookahead(*plugin, true);
    EXPECT_EQ(plugin->getLatencySamples(), stored_latency_test::lookaheadAt48k);
    stored_latency_test::setLookahead(*plugin, false);
    EXPECT_EQ(plugin->getLatencySamples(), 0);
}
