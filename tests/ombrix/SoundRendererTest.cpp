/*
 * Auditions single sounds through an instrument's SoundRenderer and checks the blocks the
 * processor puts out. A test loads a wave file as an instrument, prepares the processor, starts a
 * sound and then pulls blocks of 512 samples. The order matters: a start before prepare or after
 * release has no effect.
 */
#include "PluginKit.h"

#include "ombrix/SoundRenderer.h"

#include <gtest/gtest.h>

using namespace ombrix_testing;

namespace
{
class Audition : public PluginFixture
{
protected:
    void prepare() { processor->prepareToPlay(48000.0, 512); }

    void load(juce::File const& file)
    {
        instrument = makeInstrument(file);
        processor->setInstrument(instrument);
    }

    std::shared_ptr<ombrix::Sound> sound() { return instrument->layers.front()->sounds.maps.front()->sounds.front(); }
    ombrix::SoundRenderer& renderer() { return *instrument->soundRenderer(); }

    std::shared_ptr<ombrix::Instrument> instrument;
};

/** Frequency from the rising zero crossings of a channel, interpolated between samples. */
double frequencyOf(std::vector<float> const& x, double rate)
{
    // -1 stands for no crossing found yet, since real positions are never negative.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // A step from -0.25 to 0.75 crosses zero a quarter of the way, so 0.25 is added to the
            // index of the earlier sample.
            double const t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    // n crossings enclose n - 1 periods: three crossings over 96 samples at 48000 Hz give 2 x
    // 48000 / 96 = 1000 Hz. Fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

TEST_F(Audition, StartBeforePrepareDoesNothing)
{
    load(constantWav(0.25f));
    renderer().start(sound());
    EXPECT_EQ(renderer().auditionLength, 0);
    // Preparing afterwards does not bring the ignored start back to life.
    prepare();
    EXPECT_EQ(block().getMagnitude(0, 512), 0.0f);
}

TEST_F(Audition, ARoot60SoundPlaysAtSourceRateOverOutputRate)
{
    load(wav("sine.wav", testing_support::sineWave(1000.0, 44100.0, 20000), 44100.0));
    prepare();
    renderer().start(sound());
    EXPECT_EQ(renderer().auditionLength, 20000);
    std::vector<float> left;
    // Eight blocks are 4096 output samples, which use up about 3763 of the 20000 source frames, so
    // the sound does not end during the measurement.
    for (int b = 0; b < 8; ++b)
    {
        auto const out = block();
        for (int i = 0; i < 512; ++i)
            left.push_back(out.getSample(0, i));
    }
    // Stepping source frames by 44100 / 48000 per output sample keeps its own pitch.
    EXPECT_NEAR(frequencyOf(left, 48000.0), 1000.0, 1.0);
}

TEST_F(Audition, ASecondStartReplacesTheFirstAndStopFades)
{
    load(constantWav(0.25f));
    prepare();
    auto quiet = makeSound(*instrument, wav("loud.wav", std::vector<float>(48000, 0.5f)));
    // This sound is made after the processor was prepared, so it is prepared by hand.
    quiet->prepareToPlay(48000.0, 512);
    renderer().start(sound());
    EXPECT_FLOAT_EQ(block().getSample(0, 300), 0.25f);
    renderer().start(quiet);
    // If the first voice still sounded, the sum would be 0.75.
    EXPECT_FLOAT_EQ(block().getSample(0, 300), 0.5f) << "only the second voice sounds";

    // The request is a flag that the next block picks up and clears. That block still begins with
    // sound and fades out.
    renderer().stopRequested = true;
    auto const out = block();
    EXPECT_FALSE(renderer().stopRequested.load());
    EXPECT_GT(out.getSample(0, 0), 0.0f);
    EXPECT_EQ(out.getMagnitude(0, 240, 512 - 240), 0.0f) << "faded within 239 samples";
    EXPECT_EQ(block().getMagnitude(0, 512), 0.0f);
}

TEST_F(Audition, NothingRendersAfterRelease)
{
    load(constantWav(0.25f));
    prepare();
    renderer().start(sound());
    EXPECT_GT(block().getMagnitude(0, 512), 0.0f);
    processor->releaseResources();
    EXPECT_EQ(renderer().auditionVoice.load(), nullptr);
    // Without a new prepare, start creates no voice, and the later prepare leaves the output
    // silent.
    renderer().start(sound());
    EXPECT_EQ(renderer().auditionVoice.load(), nullptr);
    prepare();
    EXPECT_EQ(block().getMagnitude(0, 512), 0.0f);
}
