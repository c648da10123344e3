#include "vantelo/audio/MasterProtection.h"

#include "kormi/XmlHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace master_protection_test
{
constexpr double kMasterProtectionRate = 48000.0;
constexpr int kMasterProtectionBlock = 256;

// Runs a sine of the given peak through the protection for one second and returns the
// peak of the last block.
float peakAfterOneSecond(vantelo::MasterProtection& protection, float amplitude)
{
    juce::AudioBuffer<float> buffer(2, kMasterProtectionBlock);
    int64_t frame = 0;
    float peak = 0.0f;
    for (int b = 0; b < static_cast<int>(kMasterProtectionRate) / kMasterProtectionBlock; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kMasterProtectionBlock; ++i)
                buffer.setSample(c, i,
                                 (float) (amplitude
                                          * std::sin(2.0 * juce::MathConstants<double>::pi * 441.0
                                                     * (double) (frame + i) / kMasterProtectionRate)));
        frame += kMasterProtectionBlock;
        protection.process(buffer);
        peak = buffer.getMagnitude(0, kMasterProtectionBlock);
    }
    return peak;
}

struct Case
{
    char const* name;
    char const* xml; // empty: no element
    float amplitude;
    float expectedPeak;
    float tolerance;
    bool enabled;
};

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

class MasterProtectionTable : public ::testing::TestWithParam<Case>
{};

TEST_P(MasterProtectionTable, ShapesTheMaster)
{
    auto const& param = GetParam();
    std::unique_ptr<juce::XmlElement> element;
    if (*param.xml != 0)
        element = kormi::parseXml(param.xml);
    vantelo::MasterProtection protection;
    protection.setup(element.get(), kMasterProtectionRate, kMasterProtectionBlock);
    EXPECT_EQ(protection.isEnabled(), param.enabled);
    EXPECT_NEAR(peakAfterOneSecond(protection, param.amplitude), param.expectedPeak, param.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MasterProtectionTable,
    ::testing::Values(
        // No element: the master passes untouched, peaks and all.
        Case { "Empty", "", 2.0f, 2.0f, 1e-3f, false },
        // Defaults: threshold -0.1 dB, ratio 24, make-up -0.1 dB.
        Case { "Defaults", "<L/>", 1.0f, 0.978f, 0.005f, true },
        Case { "DisabledIgnoresMakeUp", "<L enabled=\"0\" make_up=\"-20\"/>", 1.0f, 1.0f, 1e-3f, false },
        Case { "MakeUpSilences", "<L make_up=\"-150\"/>", 1.0f, 0.0f, 0.0f, true },
        Case { "BelowThresholdOnlyMakeUp", "<L threshold=\"0\" make_up=\"-6\"/>", 0.5f, 0.5f * 0.501187f, 2e-3f, true },
        // Values the compressor cannot take give the defaults; a ratio read as 0 made
        // every sample NaN (found by fuzzing).
        Case { "UnusableValuesTakeTheDefaults",
               "<L ratio=\"^^24\" threshold=\"1e39\" attack=\"-1\" release=\"-300\" make_up=\"1e9\"/>", 1.0f, 0.978f,
               0.005f, true },
        // Exponents of many digits read as infinite or zero, not through JUCE's int
        // overflow (found by fuzzing): an infinite time is unusable, a zero threshold fine.
        Case { "ExponentsOfManyDigits", "<L attack=\"0.3E3333333331\" threshold=\"5e-99999999999\"/>", 0.5f,
               0.5f * 0.988553f, 2e-3f, true }),
    [](auto const& testInfo) { return std::string(testInfo.param.name); });

TEST(MasterProtection, ReadsEveryAttribute)
{
    auto element = kormi::parseXml("<L threshold=\"-12\" ratio=\"4\" attack=\"1\" release=\"400\" make_up=\"3\"/>");
    vantelo::MasterProtection protection;
    protection.setup(element.get(), kMasterProtectionRate, kMasterProtectionBlock);
    ASSERT_TRUE(protection.isEnabled());
    EXPECT_FLOAT_EQ(protection.makeUpDb(), 3.0f);
    // 12 dB over the threshold at ratio 4 leaves the compressor 3 dB over it; the ceiling
    // holds that at the threshold, and the +3 dB make-up comes after: -9 dB.
    EXPECT_NEAR(peakAfterOneSecond(protection, 1.0f), 0.354813f, 1e-3f);
    EXPECT_NEAR(protection.ceiling(), 0.251189f, 1e-6f);
    EXPECT_EQ(protection.latencySamples(), 48) << "1 ms of look-ahead at 48 kHz";

    protection.setup(nullptr, kMasterProtectionRate, kMasterProtectionBlock);
    EXPECT_FALSE(protection.isEnabled());
    EXPECT_EQ(protection.latencySamples(), 0) << "nothing runs, nothing is delayed";
}

/*  The master driven hot (sines and bursts of noise far over the threshold, at the
    default settings and at a low threshold): no sample comes out above the threshold
    plus the make-up, at any block size. The compressor's attack alone lets the first
    samples of a burst through; the ceiling may not.
*/
TEST(MasterProtection, NoSampleAboveTheThresholdWhenDrivenHot)
{
    struct Setting
    {
        char const* xml;
        float thresholdDb, makeUpDb;
    };
    for (auto const& setting :
         { Setting { "<L/>", -0.1f, -0.1f },
           Setting { "<L threshold=\"-6\" ratio=\"2\" attack=\"20\" release=\"50\" make_up=\"0\"/>", -6.0f, 0.0f } })
        for (int block : { 32, 256, 1024 })
        {
            float const bound =
                juce::Decibels::decibelsToGain(setting.thresholdDb) * juce::Decibels::decibelsToGain(setting.makeUpDb);
            auto element = kormi::parseXml(setting.xml);
            vantelo::MasterProtection protection;
            protection.setup(element.get(), kMasterProtectionRate, block);
            juce::AudioBuffer<float> buffer(2, block);
            juce::Random random(7);
            float peak = 0.0f;
            for (int frame = 0; frame < 2 * (int) kMasterProtectionRate; frame += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    int const f = frame + i;
                    // 12 dB hot sines, then every 0.25 s a burst of noise at four times full scale.
                    float const sine =
                        3.98f
                        * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * f / kMasterProtectionRate);
                    bool const burst = f % 12000 < 600;
                    buffer.setSample(0, i, burst ? 8.0f * (random.nextFloat() - 0.5f) : sine);
                    buffer.setSample(1, i, burst ? 8.0f * (random.nextFloat() - 0.5f) : -0.5f * sine);
                }
                protection.process(buffer);
                peak = std::max(peak, buffer.getMagnitude(0, block));
            }
            EXPECT_LE(peak, bound) << setting.xml << ", blocks of " << block;
            EXPECT_GT(peak, 0.8f * bound) << "limited, not muted";
        }
}

/*  A silent block is left to the detector alone, and skipped once the detector is at rest:
    the master must come out as compressing every sample of every block does (the same
    JUCE compressor, ceiling and make-up, block after block), to the bit, whether the sound comes
    back in the release or after the rest, loud enough to be compressed or not.
*/
struct Segment
{
    enum Kind
    {
        loudSine, // 1.5 peak: compressed
        quietSine, // 0.25 peak: under the default threshold
        clearBlocks, // marked clear, as a graph without a sound hands them over
        zeroBlocks // zeros written into the buffer
    };
    Kind kind;
    int seconds10; // tenths of a second
    bool restsAfter;
};

struct SilenceCase
{
    char const* name;
    char const* xml;
    float threshold, ratio, attack, release, makeUp;
    std::vector<Segment> segments;
};

// A channel's sample at a frame: the two channels' sines differ in frequency.
float segmentSample(Segment::Kind kind, int channel, int64_t frame)
{
    if (kind != Segment::loudSine && kind != Segment::quietSine)
        return 0.0f;
    double const amplitude = kind == Segment::loudSine ? 1.5 : 0.25;
    double const hz = channel == 0 ? 441.0 : 97.0;
    return (float) (amplitude
                    * std::sin(2.0 * juce::MathConstants<double>::pi * hz * (double) frame / kMasterProtectionRate));
}

void PrintTo(SilenceCase const& c, std::ostream* os)
{
    *os << c.name;
}

class MasterProtectionSilence : public ::testing::TestWithParam<SilenceCase>
{};

TEST_P(MasterProtectionSilence, RendersAsCompressingEveryBlock)
{
    auto const& param = GetParam();
    auto element = kormi::parseXml(param.xml);
    vantelo::MasterProtection protection;
    protection.setup(element.get(), kMasterProtectionRate, kMasterProtectionBlock);
    ASSERT_TRUE(protection.isEnabled());

    juce::dsp::Compressor<float> reference;
    reference.setThreshold(param.threshold);
    reference.setRatio(param.ratio);
    reference.setAttack(param.attack);
    reference.setRelease(param.release);
    reference.prepare({ kMasterProtectionRate, static_cast<juce::uint32>(kMasterProtectionBlock), 2 });
    vantelo::MasterCeiling ceiling;
    ceiling.prepare(kMasterProtectionRate, juce::Decibels::decibelsToGain(param.threshold, -1000.0f), param.release);
    float const makeUp = vantelo::MasterProtection::decibelsToGain(param.makeUp);

    juce::AudioBuffer<float> buffer(2, kMasterProtectionBlock);
    juce::AudioBuffer<float> expected(2, kMasterProtectionBlock);
    int64_t frame = 0;
    for (size_t s = 0; s < param.segments.size(); ++s)
    {
        auto const& segment = param.segments[s];
        int const blocks = segment.seconds10 * static_cast<int>(kMasterProtectionRate) / 10 / kMasterProtectionBlock;
        for (int b = 0; b < blocks; ++b, frame += kMasterProtectionBlock)
        {
            if (segment.kind == Segment::clearBlocks)
                buffer.clear();
            else
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kMasterProtectionBlock; ++i)
                        buffer.setSample(c, i, segmentSample(segment.kind, c, frame + i));
            expected.makeCopyOf(buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kMasterProtectionBlock; ++i)
                    expected.setSample(c, i, reference.processSample(c, expected.getSample(c, i)));
            ceiling.process(expected.getArrayOfWritePointers(), 2, kMasterProtectionBlock);
            expected.applyGain(makeUp);

            protection.process(buffer);
            // Known silence stays known once the ceiling's look-ahead has let the last sound out.
            if (segment.kind == Segment::clearBlocks
                && (b > 0 || (s > 0 && param.segments[s - 1].kind == Segment::clearBlocks)))
            {
                ASSERT_TRUE(buffer.hasBeenCleared())
                    << "segment " << s << ", block " << b << ": known silence stays known";
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kMasterProtectionBlock; ++i)
                    ASSERT_EQ(buffer.getSample(c, i), expected.getSample(c, i))
                        << "segment " << s << ", block " << b << ", channel " << c << ", sample " << i;
        }
        EXPECT_EQ(protection.isAtRest(), segment.restsAfter) << "after segment " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, MasterProtectionSilence,
    ::testing::Values(
        // Release 300 ms: at rest some 3.3 s after a full-scale peak, not after 1 s.
        SilenceCase { "Defaults",
                      "<L/>",
                      -0.1f,
                      24.0f,
                      0.1f,
                      300.0f,
                      -0.1f,
                      { { Segment::loudSine, 5, false },
                        { Segment::clearBlocks, 10, false },
                        { Segment::loudSine, 5, false },
                        { Segment::clearBlocks, 40, true },
                        { Segment::loudSine, 5, false },
                        { Segment::zeroBlocks, 40, true },
                        { Segment::quietSine, 5, false },
                        { Segment::clearBlocks, 40, true },
                        { Segment::clearBlocks, 10, true },
                        { Segment::loudSine, 5, false } } },
        SilenceCase { "LowThresholdAndMakeUp",
                      "<L threshold=\"-40\" ratio=\"4\" attack=\"1\" release=\"400\" make_up=\"3\"/>",
                      -40.0f,
                      4.0f,
                      1.0f,
                      400.0f,
                      3.0f,
                      { { Segment::quietSine, 5, false },
                        { Segment::zeroBlocks, 2, false },
                        { Segment::quietSine, 5, false },
                        { Segment::clearBlocks, 60, true },
                        { Segment::quietSine, 5, false } } },
        // A release under 0.001 ms lets go within a sample: at rest after one silent block.
        SilenceCase {
            "NoRelease",
            "<L release=\"0\"/>",
            -0.1f,
            24.0f,
            0.1f,
            0.0f,
            -0.1f,
            { { Segment::loudSine, 5, false }, { Segment::clearBlocks, 1, true }, { Segment::loudSine, 5, false } } }),
    [](auto const& testInfo) { return std::string(testInfo.param.name); });

TEST(MasterProtection, DecibelsToGain)
{
    EXPECT_FLOAT_EQ(vantelo::MasterProtection::decibelsToGain(0.0f), 1.0f);
    EXPECT_NEAR(vantelo::MasterProtection::decibelsToGain(-6.0f), 0.501187f, 1e-6f);
    EXPECT_EQ(vantelo::MasterProtection::decibelsToGain(-144.5f), 0.0f);
    EXPECT_GT(vantelo::MasterProtection::decibelsToGain(-144.0f), 0.0f);
}
} // namespace master_protection_test
} // namespace
