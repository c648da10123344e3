#include "ombrix/Chain.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/StateVariable.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <functional>

using namespace ombrix;
using F = Entity::Parameter<float>;

namespace
{
/** An entity with the base folding rules: "Level" 0..1 and an intensity parameter. */
class PlainEntity : public Entity
{
public:
    PlainEntity()
    {
        addParameter<float>(0, "Level", F::Plain, 1.0f, 0.0f, 1.0f, 0.01f, 1)
            .addParameter<float>(1, "Depth", F::Intensity, 0.5f, -1.0f, 1.0f, 0.01f, 1);
    }
    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "TEST"; }
    bool isGhost() const override { return false; }
};

FlexArray single(float v)
{
    FlexArray a;
    a.prepare(8);
    a.setSingle(v);
    return a;
}

FlexArray perSample(std::initializer_list<float> values)
{
    FlexArray a;
    a.prepare(8);
    for (auto v : values)
        a.push(v);
    a.padToFour();
    return a;
}

struct FoldCase
{
    char const* name;
    std::function<Entity*()> owner;
    unsigned parameter;
    float value; // the parameter's value, also the first value of out
    int cls;
    float intensity;
    FlexArray in;
    FlexArray out;
    std::vector<float> expected;
};
} // namespace

TEST(ModulatorFolding, EachOwnerFoldsByItsRule)
{
    PlainEntity plain;
    Processor::AMP amp;
    Processor::Pitch pitch;
    Processor::Filter::StateVariable filter;
    double const ampLaw = std::pow(10.0, 0.05 * 53.3 * std::log10(0.5));

    std::vector<FoldCase> cases;
    auto add = [&cases](char const* name, Entity* e, unsigned p, float value, int cls, float i, FlexArray in,
                        FlexArray out, std::vector<float> expected) {
        cases.push_back(
            { name, [e] { return e; }, p, value, cls, i, std::move(in), std::move(out), std::move(expected) });
    };
    add("base velocity", &plain, 0, 1.0f, 1, 1.0f, single(0.5f), single(1.0f), { 0.5f });
    add("base velocity again", &plain, 0, 1.0f, 1, 1.0f, single(0.5f), single(0.5f), { 0.25f });
    add("base aftertouch down", &plain, 0, 1.0f, 2, -1.0f, single(1.0f), single(1.0f), { 0.0f });
    add("base aftertouch up", &plain, 0, 1.0f, 2, 1.0f, single(1.0f), single(1.0f), { 1.0f });
    add("base LFO stops at max", &plain, 0, 1.0f, 5, 1.0f, perSample({ 1, 0.5f, 0, 0 }), perSample({ 1, 1, 1, 1 }),
        { 1, 1, 1, 1 });
    add("base LFO down", &plain, 0, 1.0f, 5, 1.0f, perSample({ -1, -0.5f, 0, -2 }), perSample({ 1, 1, 1, 1 }),
        { 0, 0.5f, 1, 0 });
    add("base envelope", &plain, 0, 1.0f, 7, 1.0f, perSample({ 0.5f, 0, 0, 0 }), perSample({ 1, 1, 1, 1 }),
        { 1, 1, 1, 1 });
    add("base intensity", &plain, 1, 0.5f, 1, 1.0f, single(0.5f), single(0.5f), { 0.25f });
    add("AMP gain law", &amp, 0, 1.0f, 1, 1.0f, single(0.5f), single(1.0f), { static_cast<float>(ampLaw) });
    add("AMP gain silent", &amp, 0, 1.0f, 3, 1.0f, single(0.0f), single(1.0f), { 0.0f });
    add("AMP gain envelope", &amp, 0, 1.0f, 7, 1.0f, perSample({ 0.5f, 0.25f, 0, 0 }), perSample({ 1, 1, 1, 1 }),
        { 0.5f, 0.25f, 0, 0 });
    add("AMP gain LFO clamp", &amp, 0, 1.0f, 5, 1.0f, perSample({ 1, -1, 0, 0 }), perSample({ 1, 1, 1, 1 }),
        { std::pow(10.0f, 0.6f), 0.0f, 1, 1 });
    add("AMP pan aftertouch", &amp, 1, 0.0f, 2, -1.0f, single(0.5f), single(0.0f), { -0.5f });
    add("AMP pan velocity", &amp, 1, 0.0f, 1, 1.0f, single(0.5f), single(0.0f), { 0.5f });
    add("AMP width untouched", &amp, 2, 1.0f, 1, 1.0f, single(0.5f), single(1.0f), { 1.0f });
    add("Pitch additive", &pitch, 0, 0.0f, 1, 1.0f, single(0.5f), single(0.0f), { 6.0f });
    add("Pitch additive down", &pitch, 0, 0.0f, 1, -1.0f, single(0.5f), single(0.0f), { -6.0f });
    add("Pitch per sample", &pitch, 0, 0.0f, 5, 1.0f, perSample({ 1, -1, 0.5f, 0 }), perSample({ 0, 0, 0, 0 }),
        { 12, -12, 6, 0 });
    add("Filter velocity down", &filter, 0, 500.0f, 1, -1.0f, single(0.5f), single(500.0f), { 260.0f });
    add("Filter velocity up", &filter, 0, 500.0f, 1, 1.0f, single(0.5f), single(500.0f), { 10250.0f });
    add("Filter envelope", &filter, 0, 500.0f, 7, 1.0f, perSample({ 0, 0.5f, 1, 0 }), perSample({ 500, 500, 500, 500 }),
        { 500, 10250, 20000, 500 });
    add("Filter envelope down", &filter, 0, 500.0f, 7, -1.0f, perSample({ 1, 0.5f, 0, 0 }),
        perSample({ 500, 500, 500, 500 }), { 20, 260, 500, 500 });

    for (auto& c : cases)
    {
        auto* owner = c.owner();
        auto* p = owner->floatParameter(c.parameter);
        p->value = c.value;
        p->refreshModulationCache();
        owner->adaptToMultipliers(c.cls, p, c.intensity, c.in, c.out);
        ASSERT_EQ(c.out.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(c.out[k], c.expected[k], 1e-4) << c.name << " element " << k;
    }
}

TEST(ModulatorFolding, TheLogLawTurnsLinearWhileSuppressed)
{
    Processor::AMP amp;
    auto out = single(1.0f);
    {
        Processor::AMP::LinearGainScope linear;
        amp.adaptToMultipliers(1, amp.floatParameter(0), 1.0f, single(0.5f), out);
    }
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FALSE(Processor::AMP::m_supressLogAdaptation_S.load());
}

TEST(ModulatorFolding, TheLinearLawStaysOnTheThreadThatRaisedIt)
{
    // A plot raises it on the message thread; the audio thread keeps the dB law.
    Processor::AMP amp;
    auto logLaw = single(1.0f);
    amp.adaptToMultipliers(1, amp.floatParameter(0), 1.0f, single(0.5f), logLaw);
    ASSERT_LT(logLaw[0], 0.4f);

    Processor::AMP::LinearGainScope linear;
    auto other = single(1.0f);
    std::thread([&] { amp.adaptToMultipliers(1, amp.floatParameter(0), 1.0f, single(0.5f), other); }).join();
    EXPECT_FLOAT_EQ(other[0], logLaw[0]);
}

TEST(ModulatorFolding, EnvelopeRangesByOwner)
{
    struct Case
    {
        Entity* owner;
        unsigned parameter;
        float intensity;
        float sustainIn;
        std::array<float, 5> expected; // start, peak, sustain, release start, end
    };
    PlainEntity plain;
    Processor::AMP amp;
    Processor::Pitch pitch;
    Processor::Filter::StateVariable filter;
    Case const cases[] = {
        { &plain, 0, 0.5f, 0.5f, { 0.5f, 1.0f, 0.75f, 0.75f, 0.5f } },
        { &plain, 0, -0.5f, 0.5f, { 1.0f, 0.5f, 0.75f, 0.75f, 1.0f } },
        { &amp, 0, 0.5f, 0.5f, { 0.5f, 1.0f, 0.75f, 0.75f, 0.5f } },
        { &amp, 1, -0.5f, 0.5f, { 0.0f, 0.5f, 0.25f, 0.25f, 0.0f } },
        { &pitch, 0, -0.5f, 0.5f, { 0.0f, 0.5f, 0.25f, 0.25f, 0.0f } },
        { &filter, 0, 0.8f, 0.5f, { 0.0f, 0.8f, 0.4f, 0.4f, 0.0f } },
    };
    for (auto const& c : cases)
    {
        std::array<float, 5> got {};
        got[2] = c.sustainIn;
        c.owner->ADSRRanges(c.owner->floatParameter(c.parameter), c.intensity, &got[0], &got[1], &got[2], &got[3],
                            &got[4]);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.owner->chunkId() << " level " << k;
    }
}

namespace
{
/*  A pitch processor with two velocity modulators on its semitones, in a per-voice
    chain: a multiplier m adds 12 m semitones. */
struct ParallelFixture
{
    ParallelFixture()
    {
        pitch = new Processor::Pitch();
        leader = new Modulator::Velocity(pitch, pitch->floatParameter(0));
        follower = new Modulator::Velocity(pitch, pitch->floatParameter(0));
        pitch->addModulator(leader);
        pitch->addModulator(follower);
        chain.addProcessor(pitch);
        chain.prepareToPlay(48000.0, 64);
    }

    float semitones(Modulator* m, int velocity)
    {
        auto* s = chain.noteOn(testing_support::noteOnMessage(60, velocity));
        auto values = single(0.0f);
        m->nextValues(s, values, 64);
        s->busy = false;
        return values[0];
    }

    Chain chain { nullptr, true, false };
    Processor::Pitch* pitch;
    Modulator* leader;
    Modulator* follower;
};
} // namespace

TEST(ModulatorParallel, TheLeaderSumsItsFollowersUpToOne)
{
    ParallelFixture f;
    EXPECT_NEAR(f.semitones(f.leader, 40), 12.0f * 40.0f / 127.0f, 1e-4);

    f.leader->processInParallel(f.follower, true);
    f.leader->processInParallel(f.follower, true); // once only
    EXPECT_EQ(f.leader->followers.size(), 1u);
    EXPECT_NEAR(f.semitones(f.leader, 40), 12.0f * 80.0f / 127.0f, 1e-4);
    EXPECT_NEAR(f.semitones(f.leader, 100), 12.0f, 1e-4); // 200/127 capped at 1
    EXPECT_EQ(f.semitones(f.follower, 100), 0.0f); // a follower does nothing itself
}

TEST(ModulatorParallel, UnlinkingFromEitherSideLeavesNoLinks)
{
    for (bool fromLeader : { true, false })
    {
        ParallelFixture f;
        f.leader->processInParallel(f.follower, true);
        if (fromLeader)
            f.leader->processInParallel(f.follower, false);
        else
            f.follower->processInParallel(f.leader, false);
        EXPECT_TRUE(f.leader->followers.empty()) << fromLeader;
        EXPECT_EQ(f.follower->leader, nullptr) << fromLeader;
    }

    ParallelFixture f;
    f.leader->processInParallel(f.follower, true);
    f.pitch->removeModulator(f.leader, true); // destroying the leader frees its follower
    EXPECT_EQ(f.follower->leader, nullptr);
}

TEST(ModulatorParallel, ASubModulatorOnTheIntensityMultipliesIt)
{
    ParallelFixture f;
    auto* onIntensity = new Modulator::Velocity(f.leader, f.leader->floatParameter(Modulator::Velocity::Intensity));
    f.leader->addModulator(onIntensity);
    f.chain.createSubscribers();
    // The intensity 1 becomes the sub-modulator's v/127; the pitch's peak level is that
    // intensity, and the leader's own v/127 scales it once more.
    EXPECT_NEAR(f.semitones(f.leader, 127), 12.0f, 1e-4);
    EXPECT_NEAR(f.semitones(f.leader, 64), 12.0f * (64.0f / 127.0f) * (64.0f / 127.0f), 1e-4);
}
