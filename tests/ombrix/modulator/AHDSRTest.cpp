#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ombrix;
using Envelope = Modulator::AHDSR;

namespace
{
/** An envelope at 48 kHz with straight segments unless a test curves them. */
struct EnvelopeVoice : testing_support::ProbeVoice<Envelope>
{
    EnvelopeVoice()
    {
        set(Envelope::AttackCurve, 0.0f);
        set(Envelope::DecayCurve, 0.0f);
        set(Envelope::ReleaseCurve, 0.0f);
    }
    void set(unsigned id, float v) { modulator->setValueOf(id, v, juce::dontSendNotification); }
    Envelope::Cxt& context() { return *static_cast<Envelope::Cxt*>(voice->context(modulator->index)); }
    /** The first index at or after from whose level is exactly v, or -1. */
    static int find(std::vector<float> const& levels, float v, int from = 0)
    {
        for (size_t i = static_cast<size_t>(from); i < levels.size(); ++i)
            if (levels[i] == v)
                return static_cast<int>(i);
        return -1;
    }
};
} // namespace

TEST(AHDSR, AnAttackOfZeroLastsOneMillisecond)
{
    EnvelopeVoice e;
    EXPECT_EQ(e.modulator->controlStep, 128);
    e.noteOn();
    auto const levels = e.next(100);
    for (int k = 0; k < 100; ++k)
        EXPECT_NEAR(levels[static_cast<size_t>(k)], std::min(k / 48.0, 1.0), 1e-5) << k;
}

TEST(AHDSR, HoldCountsThePeakSampleAndDelayWaits)
{
    EnvelopeVoice e;
    e.set(Envelope::Delay, 0.001f); // 48 samples of 0
    e.set(Envelope::Hold, 0.001f); // 48 samples
    e.set(Envelope::Decay, 0.001f);
    e.set(Envelope::Sustain, 0.5f);
    e.noteOn();
    auto const levels = e.next(300);
    for (int k = 0; k < 48; ++k)
        EXPECT_EQ(levels[static_cast<size_t>(k)], 0.0f) << k;
    EXPECT_EQ(levels[48], 0.0f); // the start level; the attack moves from the next sample
    int const peak = EnvelopeVoice::find(levels, 1.0f);
    ASSERT_GE(peak, 48 + 48);
    ASSERT_LE(peak, 48 + 49);
    for (int k = peak; k < peak + 47; ++k)
        EXPECT_EQ(levels[static_cast<size_t>(k)], 1.0f) << k;
    EXPECT_NEAR(levels[static_cast<size_t>(peak + 47)], 1.0f - 0.5f / 48.0f, 1e-5);
    EXPECT_EQ(levels[299], 0.5f);
    EXPECT_EQ(e.context().stage, Envelope::SustainStage);
}

TEST(AHDSR, ASustainOfZeroGoesIdleWithoutANoteOff)
{
    EnvelopeVoice e;
    e.set(Envelope::Decay, 0.001f);
    e.set(Envelope::Sustain, 0.0f);
    e.noteOn();
    auto const levels = e.next(200);
    EXPECT_EQ(e.context().stage, Envelope::Idle);
    EXPECT_EQ(levels[199], 0.0f); // Idle emits the release end
}

TEST(AHDSR, ANoteOffDuringTheDelayReleasesFromZero)
{
    EnvelopeVoice e;
    e.set(Envelope::Delay, 1.0f);
    e.set(Envelope::Intensity, 0.5f); // release end 1 - 0.5
    e.noteOn();
    e.next(10);
    e.chain.noteOff(e.voice);
    auto const levels = e.next(200);
    EXPECT_EQ(e.context().stage, Envelope::ReleaseStage);
    for (float v : levels)
        EXPECT_EQ(v, 0.0f); // a straight release of step 0 never reaches 0.5
}

TEST(AHDSR, ALinearReleaseTakesTheReleaseTime)
{
    EnvelopeVoice e;
    e.set(Envelope::Release, 0.01f); // 480 samples from 1 to 0
    e.noteOn();
    e.next(100);
    e.chain.noteOff(e.voice);
    auto const levels = e.next(500);
    EXPECT_NEAR(levels[0], 1.0f - 1.0f / 480.0f, 1e-5);
    EXPECT_NEAR(levels[239], 0.5f, 1e-3);
    EXPECT_EQ(e.context().stage, Envelope::Idle);
    EXPECT_EQ(levels[499], 0.0f);
}

TEST(AHDSR, TheTriggerFlagPlaysThroughTheRelease)
{
    EnvelopeVoice e;
    e.set(Envelope::Decay, 0.001f);
    e.set(Envelope::Sustain, 0.5f);
    e.set(Envelope::Release, 0.001f);
    e.chain.setValueOf(Chain::Trigger, 2, juce::dontSendNotification);
    e.chain.createSubscribers();
    e.noteOn();
    auto const levels = e.next(400);
    EXPECT_EQ(e.context().stage, Envelope::Idle);
    EXPECT_EQ(levels[399], 0.0f);
}

TEST(AHDSR, ACurvedDecayIsExactEveryControlStep)
{
    EnvelopeVoice e;
    float const k = -5.0f;
    e.set(Envelope::Decay, 1.0f); // 48000 samples
    e.set(Envelope::DecayCurve, k);
    e.set(Envelope::Sustain, 0.5f);
    e.noteOn();
    auto const levels = e.next(512);
    int const peak = EnvelopeVoice::find(levels, 1.0f);
    ASSERT_GT(peak, 0);
    // Hold 0: the sample that reaches the peak passes through Hold into the decay, whose
    // sample 0 emits the peak level.
    auto f = [k](double c) { return (std::exp(k * c / 48000.0) - 1.0) / (std::exp(static_cast<double>(k)) - 1.0); };
    auto expected = [&f](int c) {
        int const at = c / 128 * 128;
        double const y = c % 128 == 0 ? f(c) : f(at) + (f(at + 128) - f(at)) / 128.0 * (c % 128);
        return 1.0 - 0.5 * y;
    };
    int const start = peak;
    for (int c : { 0, 1, 64, 127, 128, 192, 256, 300 })
        EXPECT_NEAR(levels[static_cast<size_t>(start + c)], expected(c), 1e-5) << "decay sample " << c;
}

TEST(AHDSR, CurvedSegmentsLieOnTheLineBetweenExactPointsInFloat)
{
    // Every control step a curved segment is evaluated exactly; a sample between two such
    // points is previous + (next - previous) / step * phase, in float. Every level of a
    // curved attack, decay and release, sample for sample and bit for bit, as that
    // formula gives it from the segment's own figures; the sample whose level reaches the
    // segment's end level (the sustain, for the decay) gives that end level, and so does
    // every one after it.
    auto reference = [](Envelope::Segment const& s, int step, int count) {
        auto f = [&s](double x) { return static_cast<float>((std::exp(s.k * x) - 1.0) / s.expKMinusOne); };
        float const distance = std::abs(s.from - s.to);
        float previous = 0.0f, next = 0.0f;
        std::vector<float> levels;
        for (int c = 0; c < count; ++c)
        {
            if (!levels.empty() && levels.back() == s.to)
            {
                levels.push_back(s.to); // ended
                continue;
            }
            float y;
            if (c == 0)
            {
                next = f(static_cast<double>(step) * s.dx);
                y = 0.0f;
            }
            else if (c % step != 0)
                y = previous + (next - previous) / static_cast<float>(step) * static_cast<float>(c % step);
            else
            {
                y = next;
                previous = next;
                next = f(static_cast<double>(step + c) * s.dx);
            }
            float const level = s.rising ? s.from + y * distance : s.from - y * distance;
            levels.push_back((s.rising ? level >= s.to : level <= s.to) ? s.to : level);
        }
        return levels;
    };
    enum Stage
    {
        attack,
        decay,
        release
    };
    struct Case
    {
        char const* name;
        Stage stage;
        float curve;
        int block; // the blocks the levels are asked in
    };
    Case const cases[] = {
        { "attack curved up", attack, 4.0f, 512 },   { "attack curved down", attack, -6.0f, 100 },
        { "decay curved down", decay, -5.0f, 512 },  { "decay curved up", decay, 4.0f, 37 },
        { "release curved up", release, 3.0f, 512 }, { "release curved down", release, -5.0f, 37 },
    };
    for (auto const& c : cases)
    {
        // Each segment lasts 960 samples; the attack is asked within its time, the decay
        // and the release past their ends.
        int const count = c.stage == attack ? 700 : 1100;
        EnvelopeVoice e;
        e.set(Envelope::Attack, c.stage == attack ? 0.02f : 0.0f);
        e.set(Envelope::AttackCurve, c.stage == attack ? c.curve : 0.0f);
        e.set(Envelope::Decay, c.stage == decay ? 0.02f : 0.0f);
        e.set(Envelope::DecayCurve, c.stage == decay ? c.curve : 0.0f);
        e.set(Envelope::Sustain, 0.5f);
        e.set(Envelope::Release, 0.02f);
        e.set(Envelope::ReleaseCurve, c.curve);
        e.noteOn();
        std::vector<float> levels;
        if (c.stage == release)
        {
            e.next(200); // sustaining
            e.modulator->noteOff(e.voice);
        }
        else if (c.stage == decay)
        {
            // The sample that reaches the peak is the decay's first: its level is the peak.
            while (e.context().stage != Envelope::DecayStage)
                levels = e.next(1);
        }
        else
            e.next(1); // the delay stage's one sample: the start level
        auto const segment = c.stage == release ? e.context().release
                             : c.stage == decay ? e.context().decay
                                                : e.context().attack;
        ASSERT_FALSE(segment.linear) << c.name;
        while (static_cast<int>(levels.size()) < count)
        {
            auto const part = e.next(std::min(c.block, count - static_cast<int>(levels.size())));
            levels.insert(levels.end(), part.begin(), part.end());
        }
        EXPECT_EQ(levels, reference(segment, e.modulator->controlStep, count)) << c.name;
        if (c.stage == release)
        {
            EXPECT_EQ(e.context().stage, Envelope::Idle) << c.name;
        }
        else if (c.stage == decay)
        {
            EXPECT_EQ(e.context().stage, Envelope::SustainStage) << c.name;
        }
    }
}

TEST(AHDSR, GhostAndLimits)
{
    EnvelopeVoice e;
    e.set(Envelope::Attack, 0.0f);
    e.set(Envelope::Decay, 0.0f);
    e.set(Envelope::Release, 0.0f);
    e.set(Envelope::Delay, 3.0f); // not looked at
    EXPECT_TRUE(e.modulator->isGhost());
    e.set(Envelope::Sustain, 0.5f);
    EXPECT_FALSE(e.modulator->isGhost());
    e.set(Envelope::Intensity, 0.0f);
    EXPECT_TRUE(e.modulator->isGhost());
    EXPECT_FALSE(e.modulator->canModulateParameter(1, Envelope::DecayCurve));
    EXPECT_FALSE(e.modulator->canModulateParameter(5, Envelope::Attack));
    EXPECT_TRUE(e.modulator->canModulateParameter(1, Envelope::Attack));

    Envelope slow(nullptr, nullptr);
    slow.prepareToPlay(300.0, 16);
    EXPECT_EQ(slow.controlStep, 1);
}

TEST(AHDSR, SustainIsShownAsTheTargetsValue)
{
    Processor::AMP amp;
    Envelope envelope(&amp, amp.floatParameter(Processor::AMP::Gain));
    EXPECT_EQ(envelope.floatParameterToString(1, Envelope::Sustain, 0.5f, true), "-6.02 db");
    EXPECT_NEAR(*envelope.floatParameterFromString(1, Envelope::Sustain, "-6.0206 db"), 0.5f, 1e-5);
    EXPECT_EQ(envelope.floatParameterToString(7, Envelope::Attack, 0.5f, true), "500ms");
}

TEST(ContextFreeUse, ModulatorsNeedingAVoiceLeaveABusChainAlone)
{
    Chain bus(nullptr, false, false);
    auto* amp = new Processor::AMP();
    amp->addModulator(new Modulator::Velocity(amp, amp->floatParameter(0)));
    amp->addModulator(new Envelope(amp, amp->floatParameter(0)));
    bus.addProcessor(amp);
    bus.prepareToPlay(48000.0, 16);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.5f, 16);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 0.5f, 16);
    EXPECT_TRUE(bus.process(nullptr, buffer, 16));
    EXPECT_EQ(buffer.getSample(0, 15), 0.5f);
}

TEST(AHDSR, BlocksGiveTheLevelsOfSampleBySample)
{
    // A block that sustains, or that the delay or the hold fills to its end, comes back
    // as one level. Every block length must give the levels that two long blocks give
    // (those step sample by sample through every stage): the block edges then meet the
    // ends of the delay and the hold at every offset, one sample before and after too.
    struct Case
    {
        char const* name;
        float delay, attack, hold;
    };
    Case const cases[] = {
        { "delay, attack, hold", 0.001f, 0.002f, 0.001f },
        { "hold from the start", 0.0f, 0.0f, 0.0025f },
        { "a long delay alone", 0.0031f, 0.0f, 0.0f },
    };
    constexpr int total = 2600;
    constexpr int releaseAt = 1300; // sustaining long before
    auto setUp = [](EnvelopeVoice& e, Case const& c) {
        e.set(Envelope::Delay, c.delay);
        e.set(Envelope::Attack, c.attack);
        e.set(Envelope::Hold, c.hold);
        e.set(Envelope::Decay, 0.005f);
        e.set(Envelope::DecayCurve, -5.0f);
        e.set(Envelope::Sustain, 0.5f);
        e.set(Envelope::Release, 0.003f);
        e.set(Envelope::ReleaseCurve, 3.0f);
        e.noteOn();
    };
    for (auto const& c : cases)
    {
        EnvelopeVoice whole;
        setUp(whole, c);
        auto expected = whole.next(releaseAt);
        whole.modulator->noteOff(whole.voice);
        auto const after = whole.next(total - releaseAt);
        expected.insert(expected.end(), after.begin(), after.end());
        ASSERT_EQ(expected[static_cast<size_t>(releaseAt - 1)], 0.5f) << c.name;

        for (int block = 1; block <= 130; ++block)
        {
            EnvelopeVoice blocks;
            setUp(blocks, c);
            std::vector<float> levels;
            bool released = false;
            while (static_cast<int>(levels.size()) < total)
            {
                int const done = static_cast<int>(levels.size());
                if (done >= releaseAt && !released)
                {
                    blocks.modulator->noteOff(blocks.voice);
                    released = true;
                }
                // Blocks end at the note-off, as a voice's blocks end at its events.
                int const n = std::min(block, (released ? total : releaseAt) - done);
                auto const part = blocks.next(n);
                levels.insert(levels.end(), part.begin(), part.end());
            }
            ASSERT_EQ(levels, expected) << c.name << ", blocks of " << block;
            EXPECT_EQ(blocks.context().stage, Envelope::Idle) << c.name << ", blocks of " << block;
        }
    }
}
