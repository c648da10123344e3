/*
 * Plays noise and impulses through the effect processors and checks the samples that come out. A
 * test builds an effect, sets parameters by their ids, usually calls prepareToPlay and then feeds
 * blocks through run(), which overwrites the buffer, so tests that compare with the input copy it
 * first. Delay lines, tails and fades live on in the effect from block to block; that is why the
 * order of setting, preparing and running matters and why most cases build a new effect. The
 * reverb is held against juce::Reverb bit for bit, the delay against echo positions worked out by
 * hand.
 */
#include "EffectTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_testing;

namespace
{
constexpr int blockSize = 256;

class EffectAudioTest : public ::testing::Test
{
protected:
    // Processes the buffer in place with no MIDI events.
    static void run(juce::AudioProcessor& effect, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        effect.processBlock(buffer, midi);
    }

    /** Runs an impulse of that many samples through the effect, block by block. */
    static std::vector<float> impulseResponse(juce::AudioProcessor& effect, int length, int channels = 2)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(channels, blockSize);
        for (int start = 0; start < length; start += blockSize)
        {
            buffer.clear();
            // The impulse goes in once, at sample 0 of the first block; the later blocks are
            // silent and only bring out what the effect still holds.
            if (start == 0)
                for (int c = 0; c < channels; ++c)
                    buffer.setSample(c, 0, 1.0f);
            run(effect, buffer);
            // Collects the first channel only and cuts the last block to length: for 1000 samples
            // four blocks are run and the last gives 232. The effect itself has then moved on by
            // 1024.
            for (int i = 0; i < blockSize && start + i < length; ++i)
                out.push_back(buffer.getSample(0, i));
        }
        return out;
    }

    // As a fixture member it is built before the test body and destroyed after it, so it is in
    // place whenever a test constructs an effect.
    ScopedPresetFolders m_folders;
};

// Level of the first channel alone, over the whole buffer.
float rms(juce::AudioBuffer<float> const& buffer)
{
    return buffer.getRMSLevel(0, 0, buffer.getNumSamples());
}
} // namespace

// No parameter is set here, so this pins the effect's defaults to those of juce::Reverb. The
// comparison is of bytes, without tolerance.
TEST_F(EffectAudioTest, FreshReverbIsJucesDefaultReverb)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int channels : { 1, 2 })
        {
            // Both reverbs are new for each rate and channel count and then run all four blocks,
            // so smoothing and tails start alike and stay in step.
            kormi::dsp::ReverbProcessor effect;
            effect.prepareToPlay(rate, blockSize);
            juce::Reverb reference;
            reference.setSampleRate(rate);
            for (int block = 0; block < 4; ++block)
            {
                juce::AudioBuffer<float> ours(channels, blockSize), theirs;
                fillNoise(ours, block);
                theirs.makeCopyOf(ours);
                run(effect, ours);
                // juce::Reverb has separate calls for one and two channels, while the effect has
                // to choose by the buffer it is given.
                if (channels == 2)
                    reference.processStereo(theirs.getWritePointer(0), theirs.getWritePointer(1), blockSize);
                else
                    reference.processMono(theirs.getWritePointer(0), blockSize);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(std::memcmp(ours.getReadPointer(c), theirs.getReadPointer(c), sizeof(float) * blockSize),
                              0)
                        << rate << " Hz, " << channels << " channels, block " << block;
            }
        }
    }
}

TEST_F(EffectAudioTest, ReverbFreezesFromHalfUp)
{
    struct Case
    {
        float freeze;
        bool frozen;
    };
    for (auto const& c : { Case { 0.499f, false }, Case { 0.5f, true }, Case { -1.0f, false } })
    {
        kormi::dsp::ReverbProcessor effect;
        effect.prepareToPlay(48000.0, blockSize);
        // Without the dry part the buffer holds the reverb's output alone, so the levels below
        // measure the tail.
        setValue(parameter(effect, "dry_lvl"), 0.0f);
        setValue(parameter(effect, "room_size"), 0.2f); // a short tail, quick to hear decay
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int block = 0; block < 10; ++block)
        {
            fillNoise(buffer, block);
            run(effect, buffer);
        }
        // Set only after the noise, because there must be a ringing tail for the freeze to hold.
        setValue(parameter(effect, "freeze"), c.freeze);
        // Let the reverb's own smoothing settle, then listen to silence for half a second.
        for (int block = 0; block < 10; ++block)
        {
            buffer.clear();
            run(effect, buffer);
        }
        auto const settled = rms(buffer);
        // 90 blocks of 256 samples at 48 kHz are 0.48 s.
        for (int block = 0; block < 90; ++block)
        {
            buffer.clear();
            run(effect, buffer);
        }
        auto const later = rms(buffer);
        // Both limits are relative to the settled level, and no tail can pass both: it keeps more
        // than half or falls below a twentieth. As the comparisons are strict, a tail that was
        // silent from the start fails either way.
        if (c.frozen)
            EXPECT_GT(later, 0.5f * settled) << "freeze " << c.freeze << " holds the tail";
        else
            EXPECT_LT(later, 0.05f * settled) << "freeze " << c.freeze << " lets the tail decay";
    }
}

TEST_F(EffectAudioTest, ReverbTailSurvivesResetButNotPreparation)
{
    kormi::dsp::ReverbProcessor effect;
    effect.prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int block = 0; block < 10; ++block) // longer than the reverb's longest delay line
    {
        fillNoise(buffer, block);
        run(effect, buffer);
    }

    // A host may call reset() between blocks; this effect keeps its delay lines then, and only
    // prepareToPlay clears them.
    effect.reset();
    buffer.clear();
    run(effect, buffer);
    EXPECT_GT(buffer.getMagnitude(0, blockSize), 0.0f) << "reset leaves the tail ringing";

    effect.prepareToPlay(48000.0, blockSize);
    buffer.clear();
    run(effect, buffer);
    // Exactly 0, so the lines must have been emptied; a tail that had merely decayed would still
    // leave small values.
    EXPECT_EQ(buffer.getMagnitude(0, blockSize), 0.0f) << "preparing again silences it";
}

// Every effect takes buffers of 1, 3 and 4 channels; what it cannot process passes
// through unchanged (the reverb leaves anything but one or two channels alone).
TEST_F(EffectAudioTest, ChannelCountsOutsideTheLayout)
{
    struct Case
    {
        int channels;
        // Indexed by k below, so an effect added to allEffects() needs its column here at the same
        // position. With 3 channels, 0 means that the first effect passes everything and 2 that
        // the others change channels 0 and 1 and pass channel 2.
        int untouched[5]; ///< first channel passed through, per effect in allEffects() order
    };
    for (auto const& c :
         { Case { 1, { 1, 1, 1, 1, 1 } }, Case { 3, { 0, 2, 2, 2, 2 } }, Case { 4, { 0, 2, 2, 2, 2 } } })
    {
        for (size_t k = 0; k < allEffects().size(); ++k)
        {
            auto const& kind = allEffects()[k];
            auto effect = kind.make();
            effect->prepareToPlay(48000.0, blockSize);
            // Make every effect audible.
            struct Setting
            {
                char const* id;
                float value;
            };
            // The ids belong to different effects; parameter() gives null for one that an effect
            // lacks, and it is skipped.
            for (auto const& s :
                 { Setting { "mix", 1.0f }, Setting { "low_decibels", 12.0f }, Setting { "depth_l", 0.5f },
                   Setting { "rate_l", 2.0f }, Setting { "ratio", 10.0f }, Setting { "threshold", -40.0f } })
                if (auto* p = parameter(*effect, s.id))
                    setValue(p, s.value);

            juce::AudioBuffer<float> buffer(c.channels, blockSize), input;
            for (int block = 0; block < 4; ++block)
            {
                fillNoise(buffer, block);
                // Overwritten for every block, so the comparison below sees the fourth block only.
                input.makeCopyOf(buffer);
                run(*effect, buffer);
            }
            auto const untouchedFrom = c.untouched[k];
            for (int ch = 0; ch < c.channels; ++ch)
            {
                bool const same =
                    std::memcmp(buffer.getReadPointer(ch), input.getReadPointer(ch), sizeof(float) * blockSize) == 0;
                // A value equal to the channel count means that nothing passes: with 1 channel and
                // the value 1, channel 0 must be changed.
                if (ch >= untouchedFrom && untouchedFrom < c.channels)
                    EXPECT_TRUE(same) << kind.name << ", " << c.channels << " channels: channel " << ch << " passes";
                else
                    EXPECT_FALSE(same) << kind.name << ", " << c.channels << " channels: channel " << ch
                                       << " is processed";
            }
        }
    }
}

TEST_F(EffectAudioTest, DelayEchoTimes)
{
    struct Case
    {
        double rate;
        float timeMs;
        int at;
        float level;
        float next; ///< level one sample later
    };
    // The echo comes one sample later than the time says: 1000 ms at 48 kHz are 48000 samples,
    // heard at 48001. 1 ms at 44.1 kHz is 44.1 samples, so the echo falls at 45.1 and is shared
    // out linearly, 0.9 to sample 45 and 0.1 to sample 46.
    for (auto const& c : { Case { 48000.0, 1000.0f, 48001, 1.0f, 0.0f }, Case { 44100.0, 1.0f, 45, 0.9f, 0.1f },
                           Case { 48000.0, 0.0f, 1, 1.0f, 0.0f } })
    {
        kormi::dsp::DelayProcessor effect;
        setValue(parameter(effect, "mix"), 1.0f);
        for (auto const* id : { "feedback_l", "feedback_r" })
            setValue(parameter(effect, id), 0.0f);
        for (auto const* id : { "time_l", "time_r" })
            setValue(parameter(effect, id), c.timeMs);
        // Prepared after the times are set, so the echo is expected at its place in full from the
        // start, with no fade from another time.
        effect.prepareToPlay(c.rate, blockSize);

        auto const out = impulseResponse(effect, c.at + 10);
        EXPECT_EQ(out[0], 0.0f) << "nothing of the dry signal";
        EXPECT_NEAR(out[(size_t) c.at], c.level, 0.002f) << c.timeMs << " ms at " << c.rate;
        EXPECT_NEAR(out[(size_t) c.at + 1], c.next, 0.002f);
        // Largest magnitude outside the two echo samples. The output ends ten samples past the
        // echo's position, so only the 0 ms case has room for repeats, which would follow one
        // sample apart.
        float elsewhere = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != (size_t) c.at && i != (size_t) c.at + 1)
                elsewhere = std::max(elsewhere, std::abs(out[i]));
        EXPECT_LT(elsewhere, 1e-6f) << "feedback 0 snaps to a few 1e-15 on its range";
    }
}

TEST_F(EffectAudioTest, DelayFeedbackRepeats)
{
    for (float feedback : { 0.5f, -0.5f })
    {
        kormi::dsp::DelayProcessor effect;
        setValue(parameter(effect, "mix"), 1.0f);
        setValue(parameter(effect, "feedback_l"), feedback);
        setValue(parameter(effect, "time_l"), 10.0f); // 480 samples at 48 kHz
        effect.prepareToPlay(48000.0, blockSize);
        // One channel, so the left side's settings are enough. Each pass takes 481 samples, which
        // puts the repeats at 481, 962 and 1443; with feedback -0.5 they are 1, -0.5 and 0.25.
        auto const out = impulseResponse(effect, 2000, 1);
        EXPECT_NEAR(out[481], 1.0f, 1e-6f);
        EXPECT_NEAR(out[962], feedback, 1e-6f);
        EXPECT_NEAR(out[1443], feedback * feedback, 1e-6f)
            << "repeats scale by the feedback, alternating when negative";
    }
}

// A new time fades from the echo at the old time to the echo at the new one, on the
// side whose time changed: echoes already on their way are not thrown away, and the
// other side is untouched.
TEST_F(EffectAudioTest, DelayTimeChangeFadesToTheNewTime)
{
    constexpr double rate = 48000.0;
    constexpr int fade = 960; // 20 ms
    kormi::dsp::DelayProcessor effect;
    setValue(parameter(effect, "mix"), 1.0f);
    for (auto const* id : { "feedback_l", "feedback_r" })
        setValue(parameter(effect, id), 0.0f);
    for (auto const* id : { "time_l", "time_r" })
        setValue(parameter(effect, id), 10.0f); // echo 481 samples late
    effect.prepareToPlay(rate, blockSize);

    // An impulse, then the left time moves to 20 ms (echo 961 samples late) from the
    // second block on: the fade runs over samples 256 to 1215.
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int block = 0; block < 12; ++block)
    {
        buffer.clear();
        if (block == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, 0, 1.0f);
        // Changed between two blocks, when the impulse is already in the delay line, so its echo
        // at the old time is still due.
        if (block == 1)
            setValue(parameter(effect, "time_l"), 20.0f);
        run(effect, buffer);
        for (int i = 0; i < blockSize; ++i)
        {
            left.push_back(buffer.getSample(0, i));
            right.push_back(buffer.getSample(1, i));
        }
    }
    // Falls linearly from 1 at sample 256 to 0 at sample 1216. At 481 the old echo has 735/960,
    // about 0.766; at 961 the old time has 255/960 left, so the new echo sounds at about 0.734.
    auto const oldWeight = [](int sample) { return (float) (256 + fade - sample) / (float) fade; };
    EXPECT_NEAR(left[481], oldWeight(481), 1e-5f) << "the echo on its way still sounds, fading out";
    EXPECT_NEAR(left[961], 1.0f - oldWeight(961), 1e-5f) << "the echo at the new time fades in";
    // Compared exactly: a fade weight applied to this side as well would show here.
    EXPECT_EQ(right[481], 1.0f) << "the right side keeps its time";
    for (size_t i = 0; i < left.size(); ++i)
        if (i != 481 && i != 961)
        {
            EXPECT_LT(std::abs(left[i]), 1e-6f) << "sample " << i;
        }

    // After the fade an impulse echoes at the new time alone.
    auto const out = impulseResponse(effect, 1000);
    // Positions count from the new impulse, which enters after 12 blocks, or 3072 samples, well
    // past the end of the fade at 1216.
    EXPECT_NEAR(out[961], 1.0f, 1e-6f);
    EXPECT_LT(std::abs(out[481]), 1e-6f);
}

TEST_F(EffectAudioTest, CompressorAtRatioOneIsTheMakeUpGain)
{
    for (float makeup : { 0.0f, -12.0f, 6.0f })
    {
        kormi::dsp::CompressorProcessor effect;
        setValue(parameter(effect, "ratio"), 1.0f);
        // A low threshold puts the noise well into the range where a higher ratio would turn it
        // down, so ratio 1 is really what leaves it alone.
        setValue(parameter(effect, "threshold"), -60.0f);
        setValue(parameter(effect, "attack"), 0.0f);
        setValue(parameter(effect, "makeup"), makeup);
        effect.prepareToPlay(48000.0, blockSize);

        juce::AudioBuffer<float> buffer(2, blockSize), input;
        fillNoise(buffer, 3);
        input.makeCopyOf(buffer);
        run(effect, buffer);
        auto const gain = std::pow(10.0f, makeup / 20.0f);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ(buffer.getSample(1, i), input.getSample(1, i) * gain) << makeup << " dB";
    }
    EXPECT_NEAR(std::pow(10.0f, -12.0f / 20.0f), 0.2512f, 1e-4f);

    // Empty blocks are accepted.
    kormi::dsp::CompressorProcessor effect;
    effect.prepareToPlay(48000.0, blockSize);
    // Two ways for a block to be empty: no channels at all, and two channels without samples. The
    // calls only have to return.
    juce::AudioBuffer<float> none(0, 0), empty(2, 0);
    run(effect, none);
    run(effect, empty);
}

TEST_F(EffectAudioTest, ChorusSides)
{
    struct Case
    {
        float rightRate;
        bool identical;
    };
    for (auto const& c : { Case { 1.0f, true }, Case { 3.0f, false } })
    {
        kormi::dsp::ChorusProcessor effect;
        for (auto const* side : { "_l", "_r" })
        {
            juce::String const s(side);
            // The rate is the one setting that can differ between the sides; the first case makes
            // it equal too.
            setValue(parameter(effect, "rate" + s), s == "_l" ? 1.0f : c.rightRate);
            setValue(parameter(effect, "depth" + s), 0.6f);
            setValue(parameter(effect, "cetre_delay" + s), 100.0f); // limited below JUCE's 100 ms
            setValue(parameter(effect, "feedback" + s), 0.3f);
        }
        setValue(parameter(effect, "mix"), 0.5f);
        effect.prepareToPlay(48000.0, blockSize);

        juce::AudioBuffer<float> buffer(2, blockSize);
        bool same = true;
        for (int block = 0; block < 20; ++block)
        {
            fillNoise(buffer, block);
            // Copies the left noise over the right, so any difference in the output comes from the
            // settings.
            buffer.copyFrom(1, 0, buffer, 0, 0, blockSize);
            run(effect, buffer);
            // Stays false once any block differs, so the first case needs all 20 blocks equal to
            // the byte and the second a single unequal one.
            same =
                same && std::memcmp(buffer.getReadPointer(0), buffer.getReadPointer(1), sizeof(float) * blockSize) == 0;
        }
        EXPECT_EQ(same, c.identical) << "right rate " << c.rightRate;
    }
}

// Blocks longer than announced at prepareToPlay are run in parts.
TEST_F(EffectAudioTest, ChorusTakesLongerBlocks)
{
    kormi::dsp::ChorusProcessor effect;
    setValue(parameter(effect, "mix"), 0.5f);
    setValue(parameter(effect, "depth_l"), 0.5f);
    effect.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 1000);
    fillNoise(buffer, 4);
    run(effect, buffer);
    // Sample 999 lies far beyond the 64 announced, so it is reached only if the whole block is
    // handled.
    EXPECT_TRUE(std::isfinite(buffer.getSample(0, 999)));

    kormi::dsp::ChorusProcessor unprepared;
    // Processing without any prepareToPlay must return too; nothing is expected of the sound.
    run(unprepared, buffer);
}
