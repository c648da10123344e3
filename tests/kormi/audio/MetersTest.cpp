#include "kormi/audio/LevelMeter.h"
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kormi::audio::LevelMeter;
using kormi::audio::LoadFigure;
using kormi::audio::LoadMeasurement;
using kormi::audio::MeasurementRun;

namespace
{
juce::AudioBuffer<float> blockWithPeak(float peak, int channel = 0)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    buffer.setSample(channel, 17, peak);
    return buffer;
}
} // namespace

TEST(LevelMeterTest, HoldsThePeakUntilAViewerResets)
{
    LevelMeter meter;
    meter.setNumChannels(2);

    auto loud = blockWithPeak(0.5f);
    meter.compute(&loud);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.0f);

    auto quieter = blockWithPeak(-0.3f);
    meter.compute(&quieter);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f) << "a lower peak leaves the held level";

    // The viewer asks for a reset: the next block starts from zero.
    meter.m_reset = true;
    meter.compute(&quieter);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.3f) << "magnitude of a negative sample";
    EXPECT_FALSE(meter.m_reset.load());

    // A null buffer applies only the reset; a clear buffer keeps the levels.
    juce::AudioBuffer<float> silent(2, 64);
    silent.clear();
    meter.compute(&silent);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.3f);
    meter.m_reset = true;
    meter.compute(nullptr);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.0f);

    // Suspended meters compute nothing.
    meter.m_disabled = true;
    meter.compute(&loud);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.0f);
}

TEST(LevelMeterTest, OverloadAboveTwelveDecibels)
{
    struct Case
    {
        float peak;
        bool over;
    };
    // An infinity or a NaN is an overload too: a NaN compares false with every level.
    for (auto const& c : { Case { 4.0f, true }, Case { 3.98f, false }, Case { -4.0f, true }, Case { 1.0f, false },
                           Case { std::numeric_limits<float>::quiet_NaN(), true },
                           Case { std::numeric_limits<float>::infinity(), true },
                           Case { -std::numeric_limits<float>::infinity(), true } })
    {
        LevelMeter meter;
        meter.setNumChannels(2);
        auto buffer = blockWithPeak(c.peak, 1);
        meter.compute(&buffer);
        EXPECT_EQ(meter.m_over.load(), c.over) << "peak " << c.peak;
        EXPECT_FALSE(std::isnan(meter.getLevel(1))) << "a viewer never reads a NaN level";

        // The flag stays until the owner clears it, even across a reset and silence.
        meter.m_reset = true;
        juce::AudioBuffer<float> silent(2, 64);
        silent.clear();
        meter.compute(&silent);
        EXPECT_EQ(meter.m_over.load(), c.over) << "peak " << c.peak;
    }
}

TEST(LevelMeterTest, PeakIsTheLargestMagnitudeWhateverTheLengthAndPlace)
{
    // Lengths around the vector width, the peak first, last or inside, of either sign,
    // tiny or huge: the level is the exact magnitude, and a NaN or an infinity, in the
    // vector part or the last sample of an odd length, counts as an overload.
    struct Case
    {
        int length;
        int at;
        float value;
        float level;
        bool over;
    };
    float const inf = std::numeric_limits<float>::infinity();
    for (auto const& c : { Case { 1, 0, -0.5f, 0.5f, false }, Case { 3, 2, 0.25f, 0.25f, false },
             Case { 7, 6, -3.0f, 3.0f, false }, Case { 64, 0, 0.75f, 0.75f, false },
             Case { 130, 129, -1.5f, 1.5f, false }, Case { 130, 65, 1.0e-40f, 1.0e-40f, false },
             Case { 33, 32, -0.0f, 0.0f, false }, Case { 17, 16, 3.0e38f, 3.0e38f, true },
             Case { 17, 16, std::numeric_limits<float>::quiet_NaN(), inf, true },
             Case { 5, 4, -inf, inf, true }, Case { 64, 10, std::numeric_limits<float>::quiet_NaN(), inf, true },
             Case { 130, 3, -inf, inf, true } })
    {
        LevelMeter meter;
        meter.setNumChannels(2);
        juce::AudioBuffer<float> buffer(2, c.length);
        buffer.clear();
        buffer.setSample(0, c.at, c.value);
        buffer.setSample(1, 0, 1.0e-3f);
        meter.compute(&buffer);
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", sample " << c.at << " = " << c.value);
        EXPECT_EQ(meter.getLevel(0), c.level);
        EXPECT_EQ(meter.getLevel(1), 1.0e-3f);
        EXPECT_EQ(meter.m_over.load(), c.over);
        EXPECT_EQ(LevelMeter::allFinite(buffer), ! std::isinf(c.value) && ! std::isnan(c.value));
    }
}

TEST(LoadMeasurementTest, SmoothingFollowsJumpsAtOnceAndRisesFasterThanFalls)
{
    LoadFigure figure;
    figure.smoothed = 0;
    struct Step
    {
        int64_t elapsed;
        int64_t smoothed;
    };
    // From 0: rising; 120/10 > 2 jumps; falling; rising; 400/120 > 2 jumps.
    for (auto const& step : { Step { 100, 10 }, Step { 120, 120 }, Step { 110, 119 }, Step { 130, 120 }, Step { 400, 400 } })
    {
        LoadMeasurement::fold(figure, step.elapsed);
        EXPECT_EQ(figure.last.load(), step.elapsed);
        EXPECT_EQ(figure.smoothed.load(), step.smoothed) << "after " << step.elapsed;
    }

    // A quotient of exactly 2 is not a jump; 3 is.
    figure.smoothed = 400;
    LoadMeasurement::fold(figure, 1000);
    EXPECT_EQ(figure.smoothed.load(), 460);
    figure.smoothed = 400;
    LoadMeasurement::fold(figure, 1300);
    EXPECT_EQ(figure.smoothed.load(), 1300);

    // Both ways, at the boundary: a whole quotient of 3 jumps, one tick less does not.
    struct Boundary
    {
        int64_t smoothed;
        int64_t elapsed;
        bool jumps;
    };
    for (auto const& c : { Boundary { 300, 100, true }, Boundary { 299, 100, false }, Boundary { 100, 300, true },
                           Boundary { 100, 299, false }, Boundary { 1, 3, true }, Boundary { 3, 1, true },
                           Boundary { 1, 2, false } })
    {
        figure.smoothed = c.smoothed;
        LoadMeasurement::fold(figure, c.elapsed);
        EXPECT_EQ(figure.smoothed.load() == c.elapsed, c.jumps) << c.smoothed << " then " << c.elapsed;
    }

    LoadMeasurement::fold(figure, 0);
    EXPECT_EQ(figure.last.load(), 1) << "a zero duration is recorded as one tick";
}

TEST(LoadMeasurementTest, ScopeStoresTheElapsedMonotonicTime)
{
    LoadFigure figure;
    const auto before = LoadMeasurement::now();
    {
        LoadMeasurement measurement(figure);
        juce::Thread::sleep(2);
    }
    const auto after = LoadMeasurement::now();
    EXPECT_GE(figure.last.load(), 1000000) << "at least 1 ms in nanosecond ticks";
    EXPECT_LE(figure.last.load(), after - before);
    EXPECT_DOUBLE_EQ(LoadMeasurement::m_scaler.load(), 1.0e-9);
}

TEST(LoadMeasurementTest, ARunTimesEachPieceFromTheEndOfThePrevious)
{
    LoadFigure first, second, inner, after;
    int64_t const start = LoadMeasurement::now();
    int64_t lap = 0;
    {
        MeasurementRun run(start);
        {
            LoadMeasurement measurement(first);
            juce::Thread::sleep(1);
        }
        {
            LoadMeasurement measurement(second);
            LoadMeasurement nested(inner);
            juce::Thread::sleep(1);
        }
        lap = run.lap();
    }
    // No gap and no overlap: the pieces add up to the run, from its start.
    EXPECT_EQ(first.last.load() + second.last.load(), lap - start);
    // A measurement inside a piece is timed on its own.
    EXPECT_LE(inner.last.load(), second.last.load());

    // Once the run is closed, a measurement reads the clock at its own start again.
    juce::Thread::sleep(2);
    int64_t const before = LoadMeasurement::now();
    {
        LoadMeasurement measurement(after);
    }
    EXPECT_LE(after.last.load(), LoadMeasurement::now() - before);
}
