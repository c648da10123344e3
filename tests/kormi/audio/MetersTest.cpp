#include "kormi/audio/LevelMeter.h"
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
    for (auto const& c :
         { Case { 1, 0, -0.5f, 0.5f, false }, Case { 3, 2, 0.25f, 0.25f, false }, Case { 7, 6, -3.0f, 3.0f, false },
           Case { 64, 0, 0.75f, 0.75f, false }, Case { 130, 129, -1.5f, 1.5f, false },
           Case { 130, 65, 1.0e-40f, 1.0e-40f, false }, Case { 33, 32, -0.0f, 0.0f, false },
           Case { 17, 16, 3.0e38f, 3.0e38f, true }, Case { 17, 16, std::numeric_limits<float>::quiet_NaN(), inf, true },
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
        bool const finite = !std::isinf(c.value) && !std::isnan(c.value);
        EXPECT_EQ(LevelMeter::allFinite(buffer), finite);
        // The same sample in the second channel of the pair, or in a channel of its own.
        juce::AudioBuffer<float> swapped(3, c.length);
        swapped.clear();
        swapped.copyFrom(1, 0, buffer, 0, 0, c.length);
        swapped.copyFrom(2, 0, buffer, 0, 0, c.length);
        EXPECT_EQ(LevelMeter::allFinite(swapped), finite);
        EXPECT_EQ(LevelMeter::allFinite(swapped, 2), finite);
        EXPECT_TRUE(LevelMeter::allFinite(buffer, 1));
    }
}

TEST(LevelMeterTest, ScalingInTheMetersPassEqualsMultiplyingThenMetering)
{
    // The oracle is what a node did before: multiply every channel by its side's gain
    // (unless 1), meter, then check the channels the meter does not read.
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int channels, samples;
        float even, odd;
        int badChannel; // -1: all finite
        float bad;
        bool cleared, disabled, reset;
    };
    Case const cases[] = {
        { 2, 64, 0.5f, 2.0f, -1, 0.0f, false, false, false },
        { 2, 37, 1.0f, 0.75f, -1, 0.0f, false, false, true },
        { 2, 7, -1.5f, 1.0f, -1, 0.0f, false, false, false },
        { 2, 64, 0.0f, 0.25f, -1, 0.0f, false, false, false },
        { 2, 64, 3.0f, 3.0f, -1, 0.0f, false, false, false }, // scaled over the threshold
        { 2, 64, 0.5f, 0.5f, 0, nan, false, false, false },
        { 2, 61, 0.5f, 1.0f, 1, inf, false, false, false },
        { 4, 64, 0.5f, 2.0f, 3, nan, false, false, false }, // a send pair the meter does not read
        { 4, 13, 1.0f, 1.0f, 2, -inf, false, false, false },
        { 4, 64, 0.5f, 2.0f, -1, 0.0f, false, true, true }, // disabled: scaled, not metered
        { 4, 64, 0.5f, 2.0f, 0, nan, false, true, false },
        { 2, 64, 0.5f, 2.0f, -1, 0.0f, true, false, true }, // marked clear: untouched
        { 2, 64, 0.5f, 2.0f, -1, 0.0f, true, true, false },
        { 2, 0, 0.5f, 2.0f, -1, 0.0f, false, false, false },
        // A pair is scanned in one pass: a bad sample in one channel of it, in the vector
        // part or the tail, scaled or not, leaves the other channel's level finite.
        { 2, 64, 1.0f, 1.0f, 1, nan, false, false, false },
        { 2, 64, 1.0f, 0.5f, 0, inf, false, false, false },
        { 2, 64, 0.5f, 1.0f, 1, -inf, false, false, false },
        { 2, 69, 2.0f, 0.5f, 0, nan, false, false, false },
        { 2, 69, 1.0f, 1.0f, 1, inf, false, false, false },
        // An odd channel count: the last channel alone, not metered.
        { 3, 64, 0.5f, 2.0f, 2, nan, false, false, false },
        { 3, 20, 1.0f, 2.0f, -1, 0.0f, false, false, false },
        // A percussion node's send pairs after the metered pair.
        { 6, 64, 0.5f, 0.25f, 4, inf, false, false, false },
        { 6, 64, 0.5f, 0.25f, 1, nan, false, false, false },
        { 6, 72, 1.0f, 0.25f, -1, 0.0f, false, false, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.samples << " samples, gains " << c.even
                                          << "/" << c.odd << ", bad channel " << c.badChannel);
        juce::AudioBuffer<float> fused(c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                fused.setSample(ch, i, std::sin(0.37f * (float) (i + 11 * ch)) * (0.3f + 0.1f * (float) ch));
        if (c.badChannel >= 0 && c.samples > 5)
            fused.setSample(c.badChannel, c.samples - 5, c.bad);
        if (c.cleared)
            fused.clear();
        juce::AudioBuffer<float> separate(fused), checked(fused);
        if (c.cleared)
        {
            separate.clear();
            checked.clear();
        }

        LevelMeter one, other;
        for (auto* meter : { &one, &other })
        {
            meter->setNumChannels(2);
            meter->m_reset.store(false);
            meter->m_levels[0].store(0.125f);
            meter->m_levels[1].store(0.5f);
            meter->m_reset.store(c.reset);
            meter->m_disabled.store(c.disabled);
        }

        bool const othersFinite = one.scaleAndCompute(fused, c.even, c.odd);

        if (!separate.hasBeenCleared())
            for (int ch = 0; ch < c.channels; ++ch)
                if (float const gain = (ch & 1) == 0 ? c.even : c.odd; gain != 1.0f)
                    juce::FloatVectorOperations::multiply(separate.getWritePointer(ch), gain, c.samples);
        other.compute(&separate);
        bool const expectedFinite = LevelMeter::allFinite(separate, c.disabled ? 0 : other.getNumChannels());

        EXPECT_EQ(othersFinite, expectedFinite);
        // The mixer of a node without a meter's pass (an effect return): scaled and checked
        // in one pass, every channel, metered or not.
        EXPECT_EQ(LevelMeter::scaleAllFinite(checked, c.even, c.odd), LevelMeter::allFinite(separate));
        EXPECT_EQ(checked.hasBeenCleared(), separate.hasBeenCleared());
        for (int ch = 0; ch < c.channels && !separate.hasBeenCleared(); ++ch)
            EXPECT_EQ(std::memcmp(checked.getReadPointer(ch), separate.getReadPointer(ch),
                                  sizeof(float) * (size_t) c.samples),
                      0)
                << "checked channel " << ch;
        EXPECT_EQ(fused.hasBeenCleared(), separate.hasBeenCleared());
        for (int ch = 0; ch < c.channels && !separate.hasBeenCleared(); ++ch)
            EXPECT_EQ(
                std::memcmp(fused.getReadPointer(ch), separate.getReadPointer(ch), sizeof(float) * (size_t) c.samples),
                0)
                << "channel " << ch;
        for (int ch = 0; ch < 2; ++ch)
        {
            float const got = one.getLevel(ch), want = other.getLevel(ch);
            EXPECT_TRUE(std::memcmp(&got, &want, sizeof(float)) == 0)
                << "level " << ch << ": " << got << " vs " << want;
        }
        EXPECT_EQ(one.m_over.load(), other.m_over.load());
        EXPECT_EQ(one.m_reset.load(), other.m_reset.load());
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
    for (auto const& step :
         { Step { 100, 10 }, Step { 120, 120 }, Step { 110, 119 }, Step { 130, 120 }, Step { 400, 400 } })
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
    for (auto const& c :
         { Boundary { 300, 100, true }, Boundary { 299, 100, false }, Boundary { 100, 300, true },
           Boundary { 100, 299, false }, Boundary { 1, 3, true }, Boundary { 3, 1, true }, Boundary { 1, 2, false },
           // Durations far beyond any clock's: three times either overflows 64 bits.
           Boundary { 7'000'000'000'000'000'000, 6'500'000'000'000'000'000, false },
           Boundary { 6'500'000'000'000'000'000, 7'000'000'000'000'000'000, false },
           Boundary { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() / 3, true },
           Boundary { 3'074'457'345'618'258'603, std::numeric_limits<int64_t>::max(), false },
           Boundary { 7'000'000'000'000'000'000, 1, true } })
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
