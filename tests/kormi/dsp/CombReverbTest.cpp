#include "kormi/dsp/CombReverb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
using kormi::dsp::CombReverb;
using Parameters = juce::Reverb::Parameters;

void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
}

/*  One step of a run: the same change made to both reverbs before a block is processed
    by each (nothing to change when the function is empty).
*/
struct Step
{
    std::function<void(juce::Reverb&, CombReverb&)> change;
    bool silent = false; // the block is silence: what rings is the tail
};

void setBoth(juce::Reverb& juceReverb, CombReverb& ours, Parameters const& p)
{
    juceReverb.setParameters(p);
    ours.setParameters(p);
}

/** Runs both reverbs through the steps and expects every sample of every block equal. */
void expectSameRun(double rate, int channels, int blockSize, std::vector<Step> const& steps, std::string const& what)
{
    juce::Reverb juceReverb;
    CombReverb ours;
    juceReverb.setSampleRate(rate);
    ours.setSampleRate(rate);
    juce::Random random(7);
    for (size_t s = 0; s < steps.size(); ++s)
    {
        if (steps[s].change)
            steps[s].change(juceReverb, ours);
        juce::AudioBuffer<float> theirs(channels, blockSize), mine;
        theirs.clear();
        if (!steps[s].silent)
            fillNoise(theirs, random);
        mine.makeCopyOf(theirs);
        if (channels == 2)
        {
            juceReverb.processStereo(theirs.getWritePointer(0), theirs.getWritePointer(1), blockSize);
            ours.processStereo(mine.getWritePointer(0), mine.getWritePointer(1), blockSize);
        }
        else
        {
            juceReverb.processMono(theirs.getWritePointer(0), blockSize);
            ours.processMono(mine.getWritePointer(0), blockSize);
        }
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ(std::memcmp(theirs.getReadPointer(c), mine.getReadPointer(c), sizeof(float) * (size_t) blockSize),
                      0)
                << what << ": " << rate << " Hz, " << channels << " channels, block " << s << ", channel " << c;
    }
}
} // namespace

// The delay lines wrap many times over (a block of 4096 is more than twice the longest),
// parameters move while their smoothing runs, freezing holds a tail, and a reset or a new
// rate clears the lines.
TEST(CombReverb, EverySampleIsJucesReverbs)
{
    Parameters wide;
    wide.roomSize = 0.9f;
    wide.damping = 0.2f;
    wide.wetLevel = 0.8f;
    wide.dryLevel = 0.1f;
    wide.width = 0.3f;
    Parameters frozen = wide;
    frozen.freezeMode = 0.7f;
    Parameters small;
    small.roomSize = 0.0f;
    small.damping = 1.0f;
    small.width = 0.0f;

    auto parameters = [&](Parameters const& p) {
        return Step { [p](juce::Reverb& j, CombReverb& o) { setBoth(j, o, p); } };
    };
    auto const plain = Step {};
    auto const silence = Step { {}, true };
    auto const reset = Step { [](juce::Reverb& j, CombReverb& o) {
        j.reset();
        o.reset();
    } };
    auto const rate = [](double r) {
        return Step { [r](juce::Reverb& j, CombReverb& o) {
            j.setSampleRate(r);
            o.setSampleRate(r);
        } };
    };

    struct Case
    {
        std::string what;
        std::vector<Step> steps;
    };
    std::vector<Case> const cases = {
        { "defaults", { plain, plain, plain, silence, silence } },
        { "parameters moving while smoothing",
          { plain, parameters(wide), plain, parameters(small), parameters(wide) } },
        { "a frozen tail, then thawed",
          { parameters(wide), plain, parameters(frozen), silence, silence, parameters(wide), silence } },
        { "reset in the middle", { plain, plain, reset, plain, silence } },
        { "a new rate in the middle", { plain, rate(96000.0), plain, rate(96000.0), plain, rate(22050.0), plain } },
    };
    for (double r : { 44100.0, 48000.0 })
        for (int channels : { 1, 2 })
            for (int blockSize : { 64, 129, 4096 })
                for (auto const& c : cases)
                {
                    expectSameRun(r, channels, blockSize, c.steps, c.what);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
}
