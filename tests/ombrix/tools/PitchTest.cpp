// The pitch measure that tunes the factory library's recordings and checks them played,
// on sounds made here whose pitch is known by construction.

#include "ombrix/tools/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace pitch_test
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

/** One tone of a test sound: partials n f0 sqrt(1 + B n^2), the first weaker or
    stronger than the rest, its frequency swaying by a vibrato. */
struct Tone
{
    double cents = 0.0; // off the nominal frequency
    double first = 1.0; // the first partial's level, the others' 1 / n
    int partials = 5;
    double stretch = 0.0; // B
    double vibratoCents = 0.0;
    double vibratoHz = 5.5;
};

struct Sound
{
    char const* what;
    double nominal;
    std::vector<Tone> voices;
    double expectedCents;
    double tolerance;
};

std::vector<float> make(Sound const& s, int frames)
{
    std::vector<float> x(static_cast<size_t>(frames));
    for (auto const& v : s.voices)
    {
        double const f0 = s.nominal * std::pow(2.0, v.cents / 1200.0);
        for (int n = 1; n <= v.partials; ++n)
        {
            double const f = n * f0 * std::sqrt(1.0 + v.stretch * n * n);
            if (f >= 0.45 * kRate)
                break;
            double const level = (n == 1 ? v.first : 1.0 / n) * 0.2;
            double phase = 0.3 * n;
            for (int i = 0; i < frames; ++i)
            {
                double const sway =
                    std::pow(2.0, v.vibratoCents * std::sin(2.0 * kPi * v.vibratoHz * i / kRate) / 1200.0);
                phase += 2.0 * kPi * f * sway / kRate;
                x[static_cast<size_t>(i)] += static_cast<float>(level * std::sin(phase));
            }
        }
    }
    return x;
}

TEST(Pitch, MeasuresTheFundamentalOfSoundsWhoseVoicesBeatSwayOrStretch)
{
    Sound const sounds[] = {
        { "a lone sine", 220.0, { { 0.0, 1.0, 1 } }, 0.0, 0.5 },
        { "a tone off by 30 cents", 330.0, { { 30.0 } }, 30.0, 0.5 },
        { "an ensemble of three detuned voices",
          130.81,
          { { -12.0, 1.0, 6 }, { 3.0, 1.0, 6 }, { 9.0, 1.0, 6 } },
          0.0,
          5.0 },
        { "a vibrato of 30 cents", 277.18, { { 0.0, 1.0, 5, 0.0, 30.0, 5.3 } }, 0.0, 3.0 },
        { "a low piano string: stretched partials, its fundamental faint",
          27.5,
          { { 0.0, 0.02, 12, 0.0004 } },
          0.0,
          2.0 },
        { "a treble string's stretch", 1046.5, { { -5.0, 1.0, 6, 0.002 } }, -5.0, 1.0 },
    };
    for (auto const& s : sounds)
    {
        SCOPED_TRACE(s.what);
        auto const x = make(s, 24576);
        auto const p = ombrix::tools::measurePitch(x.data(), x.size(), kRate, s.nominal);
        ASSERT_GT(p.frequency, 0.0);
        EXPECT_NEAR(ombrix::tools::centsBetween(p.frequency, s.nominal), s.expectedCents, s.tolerance);
    }
}

TEST(Pitch, TellsAToneOutsideTheSearchAndAnOctaveBelow)
{
    auto const far = make({ "", 440.0, { { 150.0 } }, 0.0, 0.0 }, 12288);
    EXPECT_TRUE(ombrix::tools::measurePitch(far.data(), far.size(), kRate, 440.0).atEdge);
    auto const near = make({ "", 440.0, { { 20.0 } }, 0.0, 0.0 }, 12288);
    EXPECT_FALSE(ombrix::tools::measurePitch(near.data(), near.size(), kRate, 440.0).atEdge);

    // The note an octave down: its partials 2, 4... fall on the key's, its first below it.
    auto const low = make({ "", 220.0, { { 0.0, 1.0, 6 } }, 0.0, 0.0 }, 12288);
    auto const p = ombrix::tools::measurePitch(low.data(), low.size(), kRate, 440.0);
    EXPECT_GT(p.octaveBelow, p.fundamental);
    auto const right = make({ "", 440.0, { { 0.0, 1.0, 6 } }, 0.0, 0.0 }, 12288);
    auto const q = ombrix::tools::measurePitch(right.data(), right.size(), kRate, 440.0);
    EXPECT_LT(q.octaveBelow, 0.01 * q.fundamental);
    EXPECT_GT(q.fundamental, q.harmonics);
}

TEST(Pitch, GivesNothingForTooShortOrSilentInput)
{
    std::vector<float> const silence(8192, 0.0f);
    EXPECT_EQ(ombrix::tools::measurePitch(silence.data(), silence.size(), kRate, 440.0).frequency, 0.0);
    EXPECT_EQ(ombrix::tools::measurePitch(silence.data(), 16, kRate, 440.0).frequency, 0.0);
}
} // namespace pitch_test
} // namespace
