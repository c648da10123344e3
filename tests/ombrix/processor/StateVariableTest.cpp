#include "ombrix/Simd.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/StateVariable.h"

#include "support/ombrix/SamplerKit.h"
#include "support/ombrix/SimdForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

using namespace ombrix;
using SVF = Processor::Filter::StateVariable;

namespace
{
constexpr double rate = 48000.0;

/** One voice of a per-voice chain holding a filter. */
struct FilterVoice
{
    FilterVoice(int type, int decibels, float cutoff)
    {
        filter = new SVF();
        filter->setValueOf(SVF::Type, type, juce::dontSendNotification);
        filter->setValueOf(SVF::Decibels, decibels, juce::dontSendNotification);
        filter->setValueOf(SVF::Frequency, cutoff, juce::dontSendNotification);
        chain.addProcessor(filter);
    }

    void start(int blockSize = 512, double sampleRate = rate)
    {
        chain.prepareToPlay(sampleRate, blockSize);
        voice = chain.noteOn(testing_support::noteOnMessage(60));
    }

    SVF::Cxt& context() { return *static_cast<SVF::Cxt*>(voice->context(filter->index)); }

    /** The steady-state gain in dB of a sine of frequency f through the chain. */
    double gainDb(double f)
    {
        int const block = 512;
        int const total = 48 * block * 2;
        double peak = 0.0;
        juce::AudioBuffer<float> buffer(2, block);
        for (int start = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                auto const v =
                    static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * f * (start + i) / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            chain.process(voice, buffer, block);
            if (start >= total / 2)
                peak = std::max(peak, static_cast<double>(buffer.getMagnitude(0, 0, block)));
        }
        return 20.0 * std::log10(peak);
    }

    Chain chain { nullptr, true, false };
    SVF* filter = nullptr;
    Chain::Subscriber* voice = nullptr;
};
} // namespace

TEST(StateVariableFilter, ResponseAtAndAboveTheCutoff)
{
    struct Case
    {
        char const* name;
        int type;
        int decibels;
        double frequency; // of the sine, in multiples of the 1000 Hz cutoff
        double expectedDb;
        double tolerance; // a negative tolerance means "at most expectedDb"
    };
    double const atCutoff = 20.0 * std::log10(0.5); // Q = 0.5 gives the gain 1/R2 = Q there
    Case const cases[] = {
        { "low-pass 12 dB at fc", 0, 0, 1.0, atCutoff, 0.05 },
        { "low-pass 12 dB at 10 fc", 0, 0, 10.0, -40.0, -1 },
        { "low-pass 12 dB at fc / 10", 0, 0, 0.1, 0.0, 0.1 },
        { "low-pass 24 dB at fc", 0, 1, 1.0, 2.0 * atCutoff, 0.1 },
        { "low-pass 24 dB at 10 fc", 0, 1, 10.0, -80.0, -1 },
        { "band-pass at fc", 1, 0, 1.0, atCutoff, 0.05 },
        { "band-pass at 10 fc", 1, 0, 10.0, -20.0, -1 },
        { "high-pass at fc", 2, 0, 1.0, atCutoff, 0.05 },
        { "high-pass at fc / 10", 2, 0, 0.1, -40.0, -1 },
        { "high-pass at 10 fc", 2, 0, 10.0, 0.0, 0.1 },
    };
    for (auto const& c : cases)
    {
        FilterVoice v(c.type, c.decibels, 1000.0f);
        v.start();
        double const db = v.gainDb(1000.0 * c.frequency);
        if (c.tolerance < 0)
            EXPECT_LE(db, c.expectedDb) << c.name;
        else
            EXPECT_NEAR(db, c.expectedDb, c.tolerance) << c.name;
    }
}

TEST(StateVariableFilter, AtTwentyKilohertzUnmodulatedItIsAGhost)
{
    for (int type : { 0, 2 })
    {
        FilterVoice v(type, 1, 20000.0f);
        v.start();
        EXPECT_TRUE(v.filter->isGhost());
        juce::AudioBuffer<float> buffer(2, 64), original(2, 64);
        juce::Random random(7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        original.makeCopyOf(buffer);
        v.chain.process(v.voice, buffer, 64);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(buffer.getReadPointer(ch), original.getReadPointer(ch), 64 * sizeof(float)), 0);
    }
}

TEST(StateVariableFilter, CoefficientsChangeOncePerBlockWithoutModulators)
{
    FilterVoice v(0, 0, 1000.0f);
    v.start(2048);
    juce::AudioBuffer<float> buffer(2, 2048);
    buffer.clear();
    v.chain.process(v.voice, buffer, 2048);
    EXPECT_EQ(v.context().coefficientUpdates, 1);
    v.chain.process(v.voice, buffer, 2048);
    EXPECT_EQ(v.context().coefficientUpdates, 1); // nothing changed
    v.filter->setValueOf(SVF::Frequency, 2000.0f, juce::dontSendNotification);
    v.chain.process(v.voice, buffer, 2048);
    EXPECT_EQ(v.context().coefficientUpdates, 2);

    // With a modulator moving the cutoff, every 64 samples.
    FilterVoice m(0, 0, 1000.0f);
    auto* lfo = new Modulator::Oscillator(m.filter, m.filter->floatParameter(SVF::Frequency));
    lfo->setValueOf(Modulator::Oscillator::Frequency, 5.0f, juce::dontSendNotification);
    m.filter->addModulator(lfo);
    m.start(2048);
    m.chain.process(m.voice, buffer, 2048);
    EXPECT_EQ(m.context().coefficientUpdates, 2048 / 64);

    // A block whose modulated values all stand for the whole of it (a velocity) goes as one
    // segment; one value moving per sample beside it (cutoff or resonance) still gets the
    // updates every 64 samples.
    for (unsigned moving : { SVF::Frequency, SVF::Resonance })
    {
        SCOPED_TRACE(moving == SVF::Frequency ? "moving cutoff" : "moving resonance");
        FilterVoice both(0, 1, 1000.0f);
        unsigned const steady = moving == SVF::Frequency ? SVF::Resonance : SVF::Frequency;
        both.filter->addModulator(new Modulator::Velocity(both.filter, both.filter->floatParameter(steady)));
        auto* oscillator = new Modulator::Oscillator(both.filter, both.filter->floatParameter(moving));
        oscillator->setValueOf(Modulator::Oscillator::Frequency, 5.0f, juce::dontSendNotification);
        both.filter->addModulator(oscillator);
        both.start(2048);
        both.chain.process(both.voice, buffer, 2048);
        EXPECT_EQ(both.context().coefficientUpdates, 2048 / 64);
    }

    // The filter's own update interval (the inspector's menu sets it) spaces the updates,
    // beside the entity's block size, which stays the prepared one.
    for (int size : { 256, 512 })
    {
        SCOPED_TRACE(size);
        FilterVoice sized(0, 0, 1000.0f);
        auto* moving = new Modulator::Oscillator(sized.filter, sized.filter->floatParameter(SVF::Frequency));
        moving->setValueOf(Modulator::Oscillator::Frequency, 5.0f, juce::dontSendNotification);
        sized.filter->addModulator(moving);
        sized.filter->updateInterval = size;
        sized.start(2048);
        EXPECT_EQ(sized.filter->blockSize, 2048);
        sized.chain.process(sized.voice, buffer, 2048);
        EXPECT_EQ(sized.context().coefficientUpdates, 2048 / size);
    }
}

TEST(StateVariableFilter, TheFirstChunkComputesTheCoefficients)
{
    FilterVoice v(0, 0, 1000.0f);
    v.start();
    juce::AudioBuffer<float> buffer(1, 16); // a mono buffer: only its channel is filtered
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    v.chain.process(v.voice, buffer, 16);
    auto const& k = v.context().coefficients;
    float const g = std::tan(juce::MathConstants<float>::pi * 1000.0f / 48000.0f);
    EXPECT_FLOAT_EQ(k.g, g);
    EXPECT_FLOAT_EQ(k.R2, 2.0f);
    EXPECT_FLOAT_EQ(k.h, 1.0f / (1.0f + 2.0f * g + g * g));
    // The recurrence on an impulse: the first low-pass sample is g^2 h.
    EXPECT_NEAR(buffer.getSample(0, 0), g * g * k.h, 1e-7);
}

TEST(StateVariableFilter, TheCutoffStaysUnderHalfTheRate)
{
    struct Case
    {
        double sampleRate;
        float cutoff;
        int type, decibels;
    };
    for (auto const& c : { Case { 32000.0, 19999.0f, 0, 1 }, Case { 32000.0, 16000.0f, 2, 0 },
                           Case { 22050.0, 12000.0f, 1, 1 }, Case { 44100.0, 19999.0f, 0, 0 } })
    {
        SCOPED_TRACE(::testing::Message() << c.sampleRate << " Hz, cutoff " << c.cutoff << ", type " << c.type);
        FilterVoice v(c.type, c.decibels, c.cutoff);
        v.start(512, c.sampleRate);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::Random random(3);
        float peak = 0.0f;
        bool finite = true;
        for (int block = 0; block < 64; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(ch, i, random.nextFloat() - 0.5f);
            v.chain.process(v.voice, buffer, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite(buffer.getSample(ch, i));
            peak = std::max(peak, buffer.getMagnitude(0, 512));
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 1.0f);
        EXPECT_GT(v.context().coefficients.g, 0.0f);
    }
}

TEST(StateVariableFilter, AllSectionsTogetherGiveWhatEachSectionGivesAlone)
{
    // The voice runs both channels and both stages sample by sample (the second stage a
    // sample behind the first); each section's output must be the one it gives processed
    // on its own, to the bit, whatever the block's length (one sample, odd lengths) and
    // with the cutoff and the resonance moving every other block and the type in between,
    // so the state carried over and the step kept per voice are checked too.
    int const lengths[] = { 128, 1, 37, 2, 128, 64, 3, 1, 127, 128 };
    float const cutoffs[] = { 1500.0f, 300.0f, 9000.0f };
    for (int type = 0; type < 3; ++type)
        for (int decibels : { 0, 1 })
            for (int channels : { 1, 2 })
            {
                FilterVoice v(type, decibels, 1500.0f);
                v.filter->setValueOf(SVF::Resonance, 2.0f, juce::dontSendNotification);
                v.start(128);
                juce::AudioBuffer<float> buffer(channels, 128);
                std::vector<float> expected[2];
                SVF::Section reference[2][2];
                juce::Random random(3);
                int block = 0;
                for (int n : lengths)
                {
                    v.filter->setValueOf(SVF::Frequency, cutoffs[(block / 2) % 3], juce::dontSendNotification);
                    v.filter->setValueOf(SVF::Resonance, block % 4 < 2 ? 2.0f : 0.7f, juce::dontSendNotification);
                    v.filter->setValueOf(SVF::Type, (type + block) % 3, juce::dontSendNotification);
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        for (int i = 0; i < n; ++i)
                            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
                        expected[ch].assign(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
                    }
                    v.chain.process(v.voice, buffer, n);
                    auto const& k = v.context().coefficients;
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        reference[ch][0].process(k, expected[ch].data(), n);
                        if (decibels == 1)
                            reference[ch][1].process(k, expected[ch].data(), n);
                        EXPECT_EQ(expected[ch],
                                  std::vector<float>(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n))
                            << "type " << type << " decibels " << decibels << " channels " << channels << " block "
                            << block << " of " << n << " channel " << ch;
                    }
                    ++block;
                }
            }
}

TEST(StateVariableFilter, LowAndHighCutoffsKeepTheirResponse)
{
    // The sections step as one linear system; at the ends of the range, where its
    // coefficients come close to 1 or the cutoff to half the rate, the response at
    // the cutoff must still be the design's (Q = 0.5: -6.02 dB per section).
    double const atCutoff = 20.0 * std::log10(0.5);
    for (float cutoff : { 25.0f, 40.0f, 15000.0f })
        for (int type : { 0, 2 })
        {
            FilterVoice v(type, 0, cutoff);
            v.start();
            EXPECT_NEAR(v.gainDb(cutoff), atCutoff, 0.1) << "type " << type << " at " << cutoff << " Hz";
        }
}

TEST(StateVariableFilter, TwoVoicesAtOnceGiveWhatEachGivesAlone)
{
    // A layer hands its filter two voices at once; each voice's samples and state must
    // come out as the filter gives them one voice at a time, to the bit: for every type
    // (and a type out of range), one and two sections, stereo, mono and mixed buffers,
    // blocks of odd lengths, and an envelope on the cutoff that the second voice starts
    // later, so the two voices' coefficients differ and change every 64 samples.
    int const lengths[] = { 128, 1, 37, 2, 128, 64, 3, 1, 127, 128, 65 };
    struct Layout
    {
        int channelsA, channelsB;
    };
    Layout const layouts[] = { { 2, 2 }, { 1, 1 }, { 2, 1 }, { 1, 2 } };
    for (int type : { 0, 1, 2, 3 })
        for (int decibels : { 0, 1 })
            for (auto const layout : layouts)
            {
                // Two identical chains: one hears both voices at once, the other one at a time.
                FilterVoice together(0, decibels, 1500.0f), alone(0, decibels, 1500.0f);
                for (auto* v : { &together, &alone })
                {
                    v->filter->setValueOf(SVF::Resonance, 2.0f, juce::dontSendNotification);
                    auto* envelope = new Modulator::AHDSR(v->filter, v->filter->floatParameter(SVF::Frequency));
                    envelope->setValueOf(Modulator::AHDSR::Attack, 0.05f, juce::dontSendNotification); // 2,400 samples
                    v->filter->addModulator(envelope);
                    v->start(128);
                    v->filter->intParameter(SVF::Type)->value = type; // past the choices, too
                }
                juce::AudioBuffer<float> a(layout.channelsA, 128), b(layout.channelsB, 128);
                juce::AudioBuffer<float> a1(layout.channelsA, 128), b1(layout.channelsB, 128);
                juce::Random random(7);
                auto fill = [&random](juce::AudioBuffer<float>& x, juce::AudioBuffer<float>& copy, int n) {
                    for (int ch = 0; ch < x.getNumChannels(); ++ch)
                        for (int i = 0; i < n; ++i)
                            x.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
                    copy.makeCopyOf(x, true);
                };
                // The first voice plays two blocks alone before the second starts.
                for (int n : { 128, 50 })
                {
                    fill(a, a1, n);
                    together.chain.process(together.voice, a, n);
                    alone.chain.process(alone.voice, a1, n);
                }
                auto* secondTogether = together.chain.noteOn(testing_support::noteOnMessage(64));
                auto* secondAlone = alone.chain.noteOn(testing_support::noteOnMessage(64));
                int block = 0;
                for (int n : lengths)
                {
                    fill(a, a1, n);
                    fill(b, b1, n);
                    together.chain.processPair(together.voice, a, secondTogether, b, n);
                    alone.chain.process(alone.voice, a1, n);
                    alone.chain.process(secondAlone, b1, n);
                    for (auto [got, expected, name] :
                         { std::tuple { &a, &a1, "first" }, std::tuple { &b, &b1, "second" } })
                        for (int ch = 0; ch < got->getNumChannels(); ++ch)
                            EXPECT_EQ(
                                std::vector<float>(expected->getReadPointer(ch), expected->getReadPointer(ch) + n),
                                std::vector<float>(got->getReadPointer(ch), got->getReadPointer(ch) + n))
                                << "type " << type << " decibels " << decibels << " channels " << layout.channelsA
                                << "/" << layout.channelsB << " block " << block << " of " << n << ", " << name
                                << " voice, channel " << ch;
                    ++block;
                }
                auto const* x = static_cast<SVF::Cxt*>(secondTogether->context(together.filter->index));
                auto const* y = static_cast<SVF::Cxt*>(secondAlone->context(alone.filter->index));
                for (int ch = 0; ch < 2; ++ch)
                    for (auto stage : { &SVF::Cxt::Channel::stage1, &SVF::Cxt::Channel::stage2 })
                    {
                        EXPECT_EQ((y->channels[ch].*stage).s1, (x->channels[ch].*stage).s1);
                        EXPECT_EQ((y->channels[ch].*stage).s2, (x->channels[ch].*stage).s2);
                    }
                EXPECT_EQ(y->coefficientUpdates, x->coefficientUpdates);
                EXPECT_NE(together.context().coefficients.g, x->coefficients.g) << "the voices' cutoffs differ";
            }
}

TEST(StateVariableFilter, FourVoicesAndAvxFormsGiveTheBitsOfPairsInSse2Forms)
{
    // A layer hands its filter four voices at once (with AVX, all four in 256-bit
    // vectors), then a pair, then one, and the filter's loops run compiled for AVX where
    // the processor has it; every voice must come out as from pairs in the SSE2 forms.
    // Two identical chains of 1 to 9 voices, one handed over each way; the voices start
    // one block apart under a cutoff envelope, so grouped voices' coefficients differ and
    // change inside blocks of every length in the table (longer and shorter than eight);
    // the resonance and then the type change between blocks (the steps kept per voice
    // must follow).
    struct Form
    {
        bool fours, avx;
    };
    Form const forms[] = { { true, true }, { false, true }, { true, false } };
    int const lengths[] = { 128, 1, 37, 2, 64, 3, 65, 127, 128, 5, 8, 16, 7, 9, 128 };
    auto handOver = [](Chain& chain, std::vector<Chain::Subscriber*>& voices,
                       std::vector<juce::AudioBuffer<float>>& buffers, bool fours, int n) {
        size_t v = 0;
        for (; fours && v + 4 <= voices.size(); v += 4)
            chain.processQuad({ voices[v], voices[v + 1], voices[v + 2], voices[v + 3] },
                              { &buffers[v], &buffers[v + 1], &buffers[v + 2], &buffers[v + 3] }, n);
        for (; v + 2 <= voices.size(); v += 2)
            chain.processPair(voices[v], buffers[v], voices[v + 1], buffers[v + 1], n);
        if (v < voices.size())
            chain.process(voices[v], buffers[v], n);
    };
    for (auto const form : forms)
    {
        if (form.avx && !Simd::avx())
            continue; // this processor has no AVX: only the SSE2 forms run
        for (int type : { 0, 2 })
            for (int decibels : { 0, 1 })
                for (int voices = 1; voices <= 9; ++voices)
                {
                    FilterVoice wide(type, decibels, 800.0f), narrow(type, decibels, 800.0f);
                    for (auto* v : { &wide, &narrow })
                    {
                        v->filter->setValueOf(SVF::Resonance, 3.0f, juce::dontSendNotification);
                        auto* envelope = new Modulator::AHDSR(v->filter, v->filter->floatParameter(SVF::Frequency));
                        envelope->setValueOf(Modulator::AHDSR::Attack, 0.05f,
                                             juce::dontSendNotification); // past the last block
                        v->filter->addModulator(envelope);
                        v->start(128);
                    }
                    std::vector<Chain::Subscriber*> wideVoices { wide.voice }, narrowVoices { narrow.voice };
                    std::vector<juce::AudioBuffer<float>> wideBuffers, narrowBuffers;
                    for (int v = 0; v < voices; ++v)
                        wideBuffers.emplace_back(v % 3 == 2 ? 1 : 2, 128),
                            narrowBuffers.emplace_back(v % 3 == 2 ? 1 : 2, 128);
                    juce::Random random(3 + voices);
                    auto const where = [&](int block, int n) {
                        return ::testing::Message()
                               << (form.fours ? "fours" : "pairs") << (form.avx ? ", AVX" : ", SSE2") << ", type "
                               << type << ", " << (decibels == 1 ? 24 : 12) << " dB, " << voices << " voices, block "
                               << block << " of " << n;
                    };
                    int block = 0;
                    for (int n : lengths)
                    {
                        for (auto* side : { &wide, &narrow })
                        {
                            if (block == 6)
                                side->filter->setValueOf(SVF::Resonance, 1.2f, juce::dontSendNotification);
                            if (block == 9)
                                side->filter->setValueOf(SVF::Type, 1, juce::dontSendNotification);
                        }
                        for (size_t v = 0; v < wideVoices.size(); ++v)
                            for (int ch = 0; ch < wideBuffers[v].getNumChannels(); ++ch)
                                for (int i = 0; i < n; ++i)
                                {
                                    float const x = random.nextFloat() * 2.0f - 1.0f;
                                    wideBuffers[v].setSample(ch, i, x);
                                    narrowBuffers[v].setSample(ch, i, x);
                                }
                        {
                            testing_support::AvxForms const avx(form.avx);
                            handOver(wide.chain, wideVoices, wideBuffers, form.fours, n);
                        }
                        {
                            testing_support::AvxForms const sse2(false);
                            handOver(narrow.chain, narrowVoices, narrowBuffers, false, n);
                        }
                        for (size_t v = 0; v < wideVoices.size(); ++v)
                            for (int ch = 0; ch < wideBuffers[v].getNumChannels(); ++ch)
                                ASSERT_EQ(std::vector<float>(narrowBuffers[v].getReadPointer(ch),
                                                             narrowBuffers[v].getReadPointer(ch) + n),
                                          std::vector<float>(wideBuffers[v].getReadPointer(ch),
                                                             wideBuffers[v].getReadPointer(ch) + n))
                                    << where(block, n) << ", voice " << v << ", channel " << ch;
                        ++block;
                        if (static_cast<int>(wideVoices.size()) < voices) // one more voice, a block later than the last
                        {
                            wideVoices.push_back(wide.chain.noteOn(testing_support::noteOnMessage(60 + block)));
                            narrowVoices.push_back(narrow.chain.noteOn(testing_support::noteOnMessage(60 + block)));
                        }
                    }
                    for (size_t v = 0; v < wideVoices.size(); ++v)
                    {
                        auto const* x = static_cast<SVF::Cxt*>(wideVoices[v]->context(wide.filter->index));
                        auto const* y = static_cast<SVF::Cxt*>(narrowVoices[v]->context(narrow.filter->index));
                        for (int ch = 0; ch < 2; ++ch)
                            for (auto stage : { &SVF::Cxt::Channel::stage1, &SVF::Cxt::Channel::stage2 })
                            {
                                EXPECT_EQ((y->channels[ch].*stage).s1, (x->channels[ch].*stage).s1)
                                    << where(block, 0) << ", voice " << v << ", channel " << ch;
                                EXPECT_EQ((y->channels[ch].*stage).s2, (x->channels[ch].*stage).s2)
                                    << where(block, 0) << ", voice " << v << ", channel " << ch;
                            }
                    }
                    if (voices > 1)
                    {
                        EXPECT_NE(static_cast<SVF::Cxt*>(wideVoices[0]->context(wide.filter->index))->coefficients.g,
                                  static_cast<SVF::Cxt*>(wideVoices[1]->context(wide.filter->index))->coefficients.g)
                            << "grouped voices' cutoffs differ";
                    }
                }
    }
}
