/*
 * Runs test tones through each stretcher edition and measures the result by length, similarity to
 * the input and frequency. The stretch() helper drives a Functions table grain by grain and
 * returns the output that corresponds to the input, so the tests can compare lengths and positions
 * directly. Each test runs once per Edition, with the same limits for both.
 */
#include "kormi/audio/Stretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace kormi::stretch;

constexpr int STRETCH_RATE = 44100;

// The second partial is 2.5 times the first, so the wave repeats only every two periods of the
// first. An output one such period late would correlate at about 0.6 and not pass as aligned.
std::vector<float> tone(int frames, double frequency)
{
    std::vector<float> out((size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = 0.4f * (float) std::sin(2.0 * M_PI * frequency * i / STRETCH_RATE)
                          + 0.2f * (float) std::sin(2.0 * M_PI * frequency * 2.5 * i / STRETCH_RATE);
    return out;
}

// Drives one mono instance over the whole input the way the stretch worker does and
// keeps the output frames that stand for input positions 0 to the input's end.
std::vector<float> stretch(Functions const& table, std::vector<float> const& input, double speed, double pitch)
{
    auto* instance = table.create(STRETCH_RATE, STRETCH_RATE, 1, 0);
    Request request;
    request.speed = speed;
    request.pitch = pitch;
    table.preroll(instance, request);

    std::vector<float> grain(MAX_CHUNK_FRAMES_S);
    std::vector<float> out;
    auto const length = (double) input.size();
    // The loop normally ends at the break below; the bound stops a stretcher whose position does
    // not advance.
    for (int guard = 0; guard < 100000; ++guard)
    {
        auto const chunk = table.specifyGrain(instance, request, 0.0);
        // A chunk may start before the input or run past its end. Those frames are fed as silence,
        // which also lets the last input frames come out.
        for (int i = chunk.begin; i < chunk.end; ++i)
            grain[(size_t) (i - chunk.begin)] = i >= 0 && i < (int) input.size() ? input[(size_t) i] : 0.0f;
        table.analyseGrain(instance, grain.data(), MAX_CHUNK_FRAMES_S, 0, 0);
        OutputChunk output;
        table.synthesiseGrain(instance, output);
        table.next(instance, request);
        auto const begin = output.request[0]->position;
        auto const end = output.request[1]->position;
        // A chunk without a begin position stands for no part of the input, so its frames are
        // dropped.
        if (std::isnan(begin))
            continue;
        for (int k = 0; k < output.frameCount; ++k)
        {
            // Spreads the chunk's frames evenly over its input span. With begin 1000, end 1512 and
            // 256 frames, each frame advances 2 input positions, as at speed 2.
            auto const position = begin + k * (end - begin) / output.frameCount;
            if (position >= 0.0 && position < length)
                out.push_back(output.data[k]);
        }
        if (begin >= length)
            break;
    }
    table.destroy(instance);
    return out;
}

// Normalised, so 1 means the same shape whatever the gain. No lag is searched, so a shift in time
// lowers the result. Both signals must reach from + count.
double correlation(std::vector<float> const& a, std::vector<float> const& b, size_t from, size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

double frequencyOf(std::vector<float> const& signal, size_t from, size_t count)
{
    // Rising zero crossings of the fundamental, after a light smoothing.
    int crossings = 0;
    double first = -1, last = -1;
    for (size_t i = from + 1; i < from + count; ++i)
    {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            // Places the crossing between the two samples by linear interpolation: -0.1 followed
            // by 0.3 crosses a quarter of the way along.
            auto const at = (double) (i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing is not counted, so crossings is the number of whole periods between first
    // and last. With fewer than two crossings this is 0/0, a NaN, which fails the callers'
    // EXPECT_NEAR.
    return crossings * STRETCH_RATE / (last - first);
}

struct Edition
{
    char const* name;
    Functions const* table;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(Edition const& edition, std::ostream* os)
{
    *os << edition.name;
}

class StretcherTest : public ::testing::TestWithParam<Edition>
{};

TEST_P(StretcherTest, UnitSpeedAndPitchReproduceTheInput)
{
    auto const input = tone(STRETCH_RATE / 2 + 8192, 330.0);
    auto const out = stretch(*GetParam().table, input, 1.0, 1.0);
    ASSERT_GE(out.size(), input.size() - MAX_CHUNK_FRAMES_S);
    EXPECT_GE(correlation(input, out, 4096, 20000), 0.99);
}

TEST_P(StretcherTest, SpeedChangesTheLengthOnly)
{
    auto const input = tone(STRETCH_RATE, 330.0);
    for (double speed : { 1.25, 0.8 })
    {
        SCOPED_TRACE(speed);
        auto const out = stretch(*GetParam().table, input, speed, 1.0);
        // For 44100 input frames the targets are 35280 at speed 1.25 and 55125 at 0.8, each within
        // one largest chunk.
        EXPECT_NEAR((double) out.size(), (double) input.size() / speed, MAX_CHUNK_FRAMES_S);
    }
}

TEST_P(StretcherTest, AnOctaveUpDoublesTheFrequencyAtTheSameLength)
{
    std::vector<float> input((size_t) STRETCH_RATE);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin(2.0 * M_PI * 440.0 * (double) i / STRETCH_RATE);
    auto const out = stretch(*GetParam().table, input, 1.0, std::pow(2.0, 12 / 12.0));
    EXPECT_NEAR((double) out.size(), (double) input.size(), MAX_CHUNK_FRAMES_S);
    // Keeps the window measured next, 8000 + 28000 frames, inside the output.
    ASSERT_GT(out.size(), 36000u);
    EXPECT_NEAR(frequencyOf(out, 8000, 28000), 880.0, 8.8);
}

TEST_P(StretcherTest, ASteadyToneKeepsItsPitchAtEverySpeed)
{
    std::vector<float> input((size_t) (STRETCH_RATE * 3 / 2));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin(2.0 * M_PI * 440.0 * (double) i / STRETCH_RATE);
    for (double speed : { 0.8, 1.2, 1.5, 2.0 })
    {
        SCOPED_TRACE(speed);
        auto const out = stretch(*GetParam().table, input, speed, 1.0);
        ASSERT_GT(out.size(), 30000u);
        // A cent is a hundredth of a semitone; the 2 allowed are about 0.5 Hz at 440 Hz.
        auto const cents = 1200.0 * std::log2(frequencyOf(out, 6000, 24000) / 440.0);
        EXPECT_NEAR(cents, 0.0, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, StretcherTest,
                         ::testing::Values(Edition { "Basic", getFunctionsBungeeBasic() },
                                           Edition { "Pro", getFunctionsBungeePro() }),
                         [](auto const& param) { return std::string(param.param.name); });
} // namespace
