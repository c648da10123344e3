#include "vantelo/audio/MasterCeiling.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
namespace master_ceiling_test
{
constexpr double kPi = 3.14159265358979323846;

/** A stereo signal, frame by frame: (left, right) at a frame. */
using Signal = std::function<std::pair<float, float>(int frame)>;

struct Run
{
    std::vector<float> left, right;
};

/** The signal through the ceiling in blocks of blockSize, frames in all. */
Run runThrough(vantelo::MasterCeiling& ceiling, Signal const& signal, int frames, int blockSize)
{
    Run out;
    std::vector<float> left((size_t) blockSize), right((size_t) blockSize);
    for (int start = 0; start < frames; start += blockSize)
    {
        int const n = std::min(blockSize, frames - start);
        for (int i = 0; i < n; ++i)
            std::tie(left[(size_t) i], right[(size_t) i]) = signal(start + i);
        float* channels[] = { left.data(), right.data() };
        ceiling.process(channels, 2, n);
        out.left.insert(out.left.end(), left.begin(), left.begin() + n);
        out.right.insert(out.right.end(), right.begin(), right.begin() + n);
    }
    return out;
}

float peakOf(Run const& run)
{
    float peak = 0.0f;
    for (auto const* channel : { &run.left, &run.right })
        for (float x : *channel)
            peak = std::max(peak, std::fabs(x));
    return peak;
}

struct HotCase
{
    char const* name;
    Signal signal;
};

void PrintTo(HotCase const& c, std::ostream* os)
{
    *os << c.name;
}

/*  Signals far over the ceiling (0.9 linear) at every rate, block size and release: no
    output sample's magnitude above it, none lost to NaN, and the loud part still loud
    (the ceiling limits, it does not mute).
*/
class MasterCeilingHot : public ::testing::TestWithParam<HotCase>
{};

TEST_P(MasterCeilingHot, NoSampleAboveTheCeiling)
{
    constexpr float kCeiling = 0.9f;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 64, 257, 1024 })
            for (float release : { 0.0f, 5.0f, 300.0f })
            {
                vantelo::MasterCeiling ceiling;
                ceiling.prepare(rate, kCeiling, release);
                auto const out = runThrough(ceiling, GetParam().signal, (int) rate / 10, block);
                SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block << ", release " << release);
                for (auto const* channel : { &out.left, &out.right })
                    for (size_t i = 0; i < channel->size(); ++i)
                    {
                        ASSERT_TRUE(std::isfinite((*channel)[i])) << "frame " << i;
                        ASSERT_LE(std::fabs((*channel)[i]), kCeiling) << "frame " << i;
                    }
                EXPECT_GT(peakOf(out), 0.5f * kCeiling);
            }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MasterCeilingHot,
    ::testing::Values(HotCase { "Sine12dBOver",
                                [](int f) {
                                    float x = 3.6f * (float) std::sin(2.0 * kPi * 441.0 * f / 48000.0);
                                    return std::pair { x, -x };
                                } },
                      // A lone sample in silence: the look-ahead must have the whole reduction ready.
                      HotCase { "LoneImpulses",
                                [](int f) {
                                    float x = f % 3001 == 1000 ? 40.0f : 0.0f;
                                    return std::pair { x, 0.0f };
                                } },
                      // Full-scale steps up from quiet, one channel only, with the other quiet.
                      HotCase { "StepsOnOneChannel",
                                [](int f) {
                                    return std::pair { 0.1f, (f / 500) % 2 == 1 ? -8.0f : 0.2f };
                                } },
                      HotCase { "LoudNoise",
                                [](int f) {
                                    juce::Random r(f);
                                    return std::pair { 6.0f * (r.nextFloat() - 0.5f), 6.0f * (r.nextFloat() - 0.5f) };
                                } },
                      // Peaks that rise over a few frames inside the look-ahead: each later one asks for less gain.
                      HotCase { "RisingPeaks",
                                [](int f) {
                                    float x = 1.0f + 0.5f * (float) (f % 37);
                                    return std::pair { (f % 2) ? x : -x, 0.0f };
                                } }),
    [](auto const& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MasterCeiling, UnderTheCeilingItIsADelayOfOneMillisecond)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        vantelo::MasterCeiling ceiling;
        ceiling.prepare(rate, 0.9f, 300.0f);
        int const latency = ceiling.latencySamples();
        EXPECT_EQ(latency, (int) std::lround(rate / 1000.0)) << rate;
        Signal const signal = [](int f) {
            float x = 0.89f * (float) std::sin(2.0 * kPi * 97.0 * f / 48000.0);
            return std::pair { x, 0.5f * x };
        };
        auto const out = runThrough(ceiling, signal, 4000, 100);
        for (int i = 0; i < 4000; ++i)
        {
            auto const [left, right] = i >= latency ? signal(i - latency) : std::pair { 0.0f, 0.0f };
            ASSERT_EQ(out.left[(size_t) i], left) << rate << " Hz, frame " << i;
            ASSERT_EQ(out.right[(size_t) i], right) << rate << " Hz, frame " << i;
        }
    }
}

/*  A quiet steady signal (0.5) with one frame at 4 times the ceiling: the gain falls in a
    straight line over the look-ahead to what that frame needs, by the time it comes out,
    never jumps, and comes back at the release's pace, not at once.
*/
TEST(MasterCeiling, TheGainGlidesDownAheadOfAPeakAndReleasesSlowly)
{
    constexpr float kCeiling = 1.0f;
    constexpr int kPeakFrame = 1000;
    vantelo::MasterCeiling ceiling;
    ceiling.prepare(48000.0, kCeiling, 50.0f);
    int const latency = ceiling.latencySamples();
    Signal const signal = [](int f) { return std::pair { f == kPeakFrame ? 4.0f : 0.5f, 0.5f }; };
    auto const out = runThrough(ceiling, signal, 48000, 256);

    // The gain of each frame, from the steady right channel: 0.5 times the gain.
    auto gainAt = [&](int frame) { return out.right[(size_t) frame] / 0.5f; };
    int const peakOut = kPeakFrame + latency;
    EXPECT_FLOAT_EQ(out.left[(size_t) peakOut], kCeiling) << "the peak comes out at the ceiling";
    EXPECT_FLOAT_EQ(gainAt(peakOut - latency - 1), 1.0f) << "untouched before the look-ahead";
    float steepest = 0.0f;
    for (int f = peakOut - latency; f <= peakOut + 2000; ++f)
        steepest = std::max(steepest, std::fabs(gainAt(f) - gainAt(f - 1)));
    EXPECT_LE(steepest, 0.75f / (float) latency + 1.0e-4f) << "the fall is spread over the look-ahead";
    EXPECT_NEAR(gainAt(peakOut - latency / 2), 1.0f - 0.75f * 0.5f, 0.03f) << "halfway down, halfway ahead";
    EXPECT_LT(gainAt(peakOut + 480), 0.5f) << "10 ms later it is still coming back";
    EXPECT_FLOAT_EQ(gainAt(47999), 1.0f) << "and it is back within the second";
}

/*  Silence: at rest before any sound and again once the look-ahead has let the last sound
    out and the gain is back at 1; advancing over silence without a buffer leaves the
    state as processing the silence does.
*/
TEST(MasterCeiling, RestsAfterSilenceAndAdvancesAsProcessingSilence)
{
    for (float release : { 0.0f, 20.0f })
    {
        vantelo::MasterCeiling processed, advanced;
        for (auto* c : { &processed, &advanced })
        {
            c->prepare(48000.0, 0.5f, release);
            EXPECT_TRUE(c->isAtRest());
            EXPECT_TRUE(c->holdsSilence());
        }
        Signal const loud = [](int f) { return std::pair { (float) std::sin(0.05 * f), 0.0f }; };
        runThrough(processed, loud, 600, 200);
        runThrough(advanced, loud, 600, 200);
        EXPECT_FALSE(processed.isAtRest());
        Signal const silence = [](int) { return std::pair { 0.0f, 0.0f }; };
        runThrough(processed, silence, 47, 47);
        runThrough(advanced, silence, 47, 47);
        EXPECT_FALSE(processed.holdsSilence()) << "the last sample is still in the look-ahead";
        auto const tail = runThrough(processed, silence, 1, 1);
        runThrough(advanced, silence, 1, 1);
        EXPECT_NE(tail.left[0], 0.0f) << "the last loud sample comes out";
        ASSERT_TRUE(processed.holdsSilence());
        ASSERT_TRUE(advanced.holdsSilence());
        for (int block = 0; block < 60; ++block)
        {
            auto const out = runThrough(processed, silence, 256, 256);
            advanced.advanceSilence(256);
            EXPECT_EQ(peakOf(out), 0.0f);
            EXPECT_EQ(processed.isAtRest(), advanced.isAtRest()) << "release " << release << ", block " << block;
        }
        EXPECT_TRUE(processed.isAtRest()) << "release " << release;
        // The next sound comes out alike.
        auto const a = runThrough(processed, loud, 300, 100);
        auto const b = runThrough(advanced, loud, 300, 100);
        EXPECT_EQ(a.left, b.left);
    }
}
} // namespace master_ceiling_test
} // namespace
