// The equaliser and the compressor in a chain: what reaches the output, their stored
// payload, and states written before the effects were built here.
#include "ombrix/Chain.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/EQ.h"

#include "support/audio/AllocationHook.h"
#include "support/ombrix/ChunkBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace ombrix;
using ombrix_testing::Bytes;
using ombrix_testing::bytesOf;

namespace
{
namespace effects_test
{
constexpr double kEffectsRate = 48000.0;
constexpr int kEffectsBlock = 256;

// Takes the value in the parameter's own units, such as decibels or hertz. Parameters that carry
// no ID are passed over by the cast. An unknown ID records a failure but does not stop the test,
// so later checks then run with the value unset.
void setParameter(juce::AudioProcessor& effect, juce::String const& id, float value)
{
    for (auto* p : effect.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == id)
        {
            // The host-side setter expects 0 to 1, hence the conversion through the parameter's
            // own range.
            ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

/** Every parameter's normalised value, in order. */
std::vector<float> valuesOf(juce::AudioProcessor& effect)
{
    std::vector<float> values;
    for (auto* p : effect.getParameters())
        values.push_back(p->getValue());
    return values;
}

/** Renders `seconds` of the signal through the chain in blocks; returns the last
    `tail` samples of the left channel. */
std::vector<float> render(Chain& chain, std::function<float(int)> const& signal, double seconds, int tail)
{
    // The loop below rounds up to whole blocks: 0.5 s is 24000 samples, rendered as 94 blocks or
    // 24064 samples. The signal index restarts at 0 on each call, while the chain keeps its state
    // from the call before.
    int const total = static_cast<int>(seconds * kEffectsRate);
    juce::AudioBuffer<float> buffer(2, kEffectsBlock);
    std::vector<float> left;
    for (int done = 0; done < total; done += kEffectsBlock)
    {
        for (int i = 0; i < kEffectsBlock; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, signal(done + i));
        chain.process(nullptr, buffer, kEffectsBlock);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kEffectsBlock);
    }
    // The tail must not be longer than what was rendered, or the iterator would start before the
    // vector. Taking only the end leaves out the settling of filters and detectors.
    return std::vector<float>(left.end() - tail, left.end());
}

// A constant magnitude of 1 reads 0 dB, and a sine reads about 3 dB below its peak. The samples
// must be neither empty nor all zero, as the result would not be finite.
double rmsDecibels(std::vector<float> const& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return 20.0 * std::log10(std::sqrt(sum / double(samples.size())));
}

/** The chunk payload as the processor writes it. */
std::string payloadOf(Processor const& p)
{
    juce::MemoryOutputStream out;
    p.write(out);
    return bytesOf(out);
}

// On x86 this is the whole control and status register, so comparing two readings covers the
// sticky exception flags as well as the denormal bits.
std::uint32_t floatingPointMode()
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_getcsr();
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    // The flush-to-zero bit is bit 24, so it survives the narrowing to 32 bits.
    return static_cast<std::uint32_t>(fpcr);
#else
    // With no register to read, both sides of the later comparison are 0 and the mode check passes
    // trivially.
    return 0;
#endif
}

// Writes back a value in the form floatingPointMode() returns; on other platforms it does nothing.
void setFloatingPointMode(std::uint32_t mode)
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(mode);
#elif defined(__aarch64__)
    std::uint64_t const fpcr = mode;
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
#else
    (void) mode;
#endif
}
} // namespace effects_test
} // namespace

TEST(EffectProcessors, APeakBandOfSixDecibelsRaisesItsFrequencyBySixDecibels)
{
    using namespace effects_test;
    Chain chain(nullptr, true, false);
    auto* eq = new Processor::EQ();
    chain.addProcessor(eq);
    setParameter(eq->effect(), "mid_high_decibels", 6.0f); // band 4: a peak at 1 kHz, quality 1
    chain.prepareToPlay(kEffectsRate, kEffectsBlock);

    auto const sine = [](int i) {
        return 0.25f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kEffectsRate));
    };
    // A period is 48 samples, so 4800 samples hold whole periods and their RMS does not depend on
    // the phase. The tail starts at sample 19264, which is 16 samples into a period, while the
    // reference below starts at phase 0.
    auto const out = render(chain, sine, 0.5, 4800); // the last 100 periods
    std::vector<float> in;
    for (int i = 0; i < 4800; ++i)
        in.push_back(sine(i));
    EXPECT_NEAR(rmsDecibels(out) - rmsDecibels(in), 6.0, 0.1);

    // Bypassed, the chain leaves the signal alone.
    eq->setBypass(true, juce::dontSendNotification);
    // 480 samples are ten whole periods, so this tail can be compared with the same reference.
    auto const plain = render(chain, sine, 0.05, 480);
    EXPECT_NEAR(rmsDecibels(plain), rmsDecibels(in), 0.01);
}

TEST(EffectProcessors, TheCompressorFollowsItsStaticCurve)
{
    using namespace effects_test;
    // Threshold -20 dB, ratio 4, knee 6 dB: above threshold + 3 dB the output rises a
    // quarter of the input's rise; below threshold - 3 dB nothing changes.
    struct Case
    {
        double inputDb, expectedDb;
    };
    // The knee spans -23 to -17 dB. An input of -30 dB lies below it and stays; -10 dB is 10 over
    // the threshold and comes out at -17.5 dB; -2 dB is 18 over and comes out at -15.5 dB.
    Case const cases[] = { { -30.0, -30.0 }, { -10.0, -20.0 + 10.0 / 4.0 }, { -2.0, -20.0 + 18.0 / 4.0 } };
    for (auto const& c : cases)
    {
        // A new chain for each level keeps the detector's state from one case out of the next.
        Chain chain(nullptr, true, false);
        auto* compressor = new Processor::Compressor();
        chain.addProcessor(compressor);
        setParameter(compressor->effect(), "threshold", -20.0f);
        setParameter(compressor->effect(), "ratio", 4.0f);
        setParameter(compressor->effect(), "knee", 6.0f);
        setParameter(compressor->effect(), "attack", 1.0f);
        setParameter(compressor->effect(), "release", 5.0f);
        chain.prepareToPlay(kEffectsRate, kEffectsBlock);

        // A steady level: the peak detector sees it whole on every sample.
        auto const level = float(std::pow(10.0, c.inputDb / 20.0));
        // Flipping the sign on every sample keeps the magnitude constant, so peak and RMS are the
        // same figure and the output can be compared with the curve directly. By the last 1000
        // samples, the 1 ms attack (48 samples) is long over.
        auto const out = render(
            chain, [level](int i) { return (i & 1) != 0 ? -level : level; }, 0.5, 1000);
        EXPECT_NEAR(rmsDecibels(out), c.expectedDb, 0.5) << c.inputDb << " dB in";
    }
}

TEST(EffectProcessors, ProcessingAllocatesNothingAndKeepsTheCallersFloatingPointMode)
{
    using namespace effects_test;
    Chain chain(nullptr, true, false);
    chain.addProcessor(new Processor::EQ());
    chain.addProcessor(new Processor::Compressor());
    chain.prepareToPlay(kEffectsRate, kEffectsBlock);
    juce::AudioBuffer<float> buffer(2, kEffectsBlock);
    // The smallest normal float is about 1.18e-38, so this value can only be held as a denormal.
    for (int i = 0; i < kEffectsBlock; ++i)
        buffer.setSample(0, i, 1e-39f); // denormal input

    // Kept so that the test can put the thread's mode back; otherwise the altered mode would carry
    // over into later tests.
    auto const before = floatingPointMode();
#if defined(__SSE__) || defined(__x86_64__)
    // Clears flush-to-zero (0x8000) and denormals-are-zero (0x0040), so a processor that sets
    // either and does not restore it will be noticed.
    auto const host = before & ~std::uint32_t(0x8040); // the host runs with denormals on
#elif defined(__aarch64__)
    // Bit 24 is flush-to-zero in this register.
    auto const host = before & ~std::uint32_t(1u << 24);
#else
    auto const host = before;
#endif
    setFloatingPointMode(host);
    // Results go into plain locals while allocations are counted. The expectations wait until the
    // scope has ended, because a failing one may allocate for its message.
    std::uint32_t afterBlock[3] {};
    size_t allocations = 0, frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (auto& mode : afterBlock)
        {
            chain.process(nullptr, buffer, kEffectsBlock);
            // 256 / 3 gives 85 samples, fewer than the buffer holds and than the chain was
            // prepared for.
            chain.process(nullptr, buffer, kEffectsBlock / 3); // a block split at a MIDI event
            mode = floatingPointMode();
        }
        allocations = check.count();
        frees = check.frees();
    }
    setFloatingPointMode(before);
    for (auto mode : afterBlock)
        EXPECT_EQ(mode, host);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);

    // More samples than were prepared for, or none prepared: nothing runs.
    Processor::Compressor unprepared;
    juce::AudioBuffer<float> large(2, 4096);
    large.clear();
    large.setSample(0, 0, 1.0f);
    // The impulse must come through at exactly 1, showing that the block was left untouched.
    unprepared.process(nullptr, large, 4096);
    EXPECT_EQ(large.getSample(0, 0), 1.0f);
}

TEST(EffectProcessors, PayloadsComeBackWithEveryVersion)
{
    using namespace effects_test;
    Processor::EQ eq;
    setParameter(eq.effect(), "low_frequency", 150.0f);
    setParameter(eq.effect(), "highest_on", 1.0f);
    setParameter(eq.effect(), "mid_low_quality", 2.5f);
    // A bypass set here makes the flags word part of what the round trip has to carry.
    eq.setBypass(true, juce::dontSendNotification);

    auto const payload = payloadOf(eq);
    juce::MemoryBlock state;
    eq.effect().getStateInformation(state);
    // Built field by field instead of through write(), so a change of order or width in the stored
    // layout fails here even if read() were changed to match.
    Bytes expected;
    expected.i32(static_cast<std::int32_t>(eq.flags))
        .i32(static_cast<std::int32_t>(state.getSize()))
        .raw(bytesOf(state));
    EXPECT_EQ(payload, expected.data()) << "flags, the state's length, the state";

    // The same bytes are read under each version number, so the result must not depend on it.
    for (int version : { 0, 1, 10, 99 })
    {
        Processor::EQ copy;
        // The stream refers to the payload's memory without copying it, so the string has to
        // outlive the stream.
        juce::MemoryInputStream in(payload.data(), payload.size(), false);
        copy.read(in, version);
        EXPECT_TRUE(copy.isBypassed()) << version;
        EXPECT_EQ(valuesOf(copy.effect()), valuesOf(eq.effect())) << version;
        // Nothing may be left over: the reader takes the two 32-bit words and exactly the stated
        // length.
        EXPECT_EQ(in.getNumBytesRemaining(), 0) << version;
    }

    Processor::Compressor compressor;
    // Bypass stays off here, the opposite of the equaliser above, so both values of the flag are
    // covered.
    setParameter(compressor.effect(), "ratio", 8.0f);
    setParameter(compressor.effect(), "lookahead", 1.0f);
    auto const compressed = payloadOf(compressor);
    Processor::Compressor restored;
    juce::MemoryInputStream in(compressed.data(), compressed.size(), false);
    restored.read(in, 10);
    EXPECT_FALSE(restored.isBypassed());
    EXPECT_EQ(valuesOf(restored.effect()), valuesOf(compressor.effect()));
}

TEST(EffectProcessors, StatesWrittenByTheOpaquePlaceholderRestoreTheSameParameters)
{
    using namespace effects_test;
    // The placeholder kept the effects' state blocks byte for byte and wrote them as
    // flags, length, block: made here from the effects alone, as the application's own
    // equaliser and compressor write them.
    kormi::dsp::EqProcessor sourceEq;
    setParameter(sourceEq, "mid_high_decibels", 6.0f);
    setParameter(sourceEq, "lowest_filter", float(kormi::dsp::EqProcessor::lowShelf));
    setParameter(sourceEq, "high_frequency", 8000.0f);
    VexaCompressorProcessor sourceCompressor;
    setParameter(sourceCompressor, "threshold", -31.5f);
    setParameter(sourceCompressor, "mix", 0.5f);
    setParameter(sourceCompressor, "autorelease", 1.0f);

    // The source is held by reference, so both source effects must be declared before the cases
    // and outlive them. make builds a new processor on every call.
    struct Case
    {
        char const* name;
        juce::AudioProcessor& source;
        std::uint32_t flags;
        std::function<std::unique_ptr<Processor>()> make;
    };
    Case const cases[] = {
        { "EQXX", sourceEq, 1, [] { return std::make_unique<Processor::EQ>(); } },
        { "VXCX", sourceCompressor, 0, [] { return std::make_unique<Processor::Compressor>(); } },
    };
    for (auto const& c : cases)
    {
        juce::MemoryBlock state;
        c.source.getStateInformation(state);
        Bytes stored;
        stored.i32(static_cast<std::int32_t>(c.flags))
            .i32(static_cast<std::int32_t>(state.getSize()))
            .raw(bytesOf(state));

        auto processor = c.make();
        juce::MemoryInputStream in(stored.ptr(), static_cast<size_t>(stored.size()), false);
        processor->read(in, 10);
        EXPECT_EQ(processor->isBypassed(), c.flags == 1) << c.name;
        // An assertion and not an expectation, because the pointer is dereferenced in the next
        // lines.
        ASSERT_NE(processor->inner(), nullptr) << c.name;
        EXPECT_EQ(valuesOf(*processor->inner()), valuesOf(c.source)) << c.name;
        // Without this, a read() that ignored its input would pass whenever the source happened to
        // hold default values.
        EXPECT_NE(valuesOf(*processor->inner()), valuesOf(*c.make()->inner())) << c.name << ": not the defaults";
    }
}

TEST(EffectProcessors, PayloadsThatDoNotHoldTheirStateAreRefused)
{
    using namespace effects_test;
    juce::MemoryBlock state;
    // The temporary equaliser lives until the end of this statement; the block keeps its own
    // bytes.
    Processor::EQ().effect().getStateInformation(state);
    auto const whole = bytesOf(state);
    struct Case
    {
        char const* name;
        Bytes payload;
    };
    // In turn: two bytes where the flags need four, one byte where the length needs four, a length
    // one greater than the bytes that follow, and a length below zero with a whole state behind
    // it. The first string is given its size because its second byte is a null.
    Case const cases[] = {
        { "cut inside the flags", Bytes().raw(std::string("\x01\x00", 2)) },
        { "cut inside the length", Bytes().i32(0).raw("\x10") },
        { "length past the end", Bytes().i32(0).i32(static_cast<std::int32_t>(whole.size()) + 1).raw(whole) },
        { "negative length", Bytes().i32(0).i32(-4).raw(whole) },
    };
    for (auto const& c : cases)
    {
        Processor::EQ eq;
        // A value away from the default shows whether a refused payload has reset the effect.
        setParameter(eq.effect(), "low_decibels", 3.0f);
        auto const before = valuesOf(eq.effect());
        juce::MemoryInputStream in(c.payload.ptr(), static_cast<size_t>(c.payload.size()), false);
        try
        {
            eq.read(in, 10);
            // Reached only if read() returned normally; refusal has to come as an exception.
            ADD_FAILURE() << c.name;
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_STREQ(e.what(), "Truncated chunk EQXX") << c.name;
        }
        EXPECT_EQ(valuesOf(eq.effect()), before) << c.name << ": the effect is left as it was";
    }

    // A block that is no state of the effect leaves its parameters alone.
    Processor::Compressor compressor;
    auto const defaults = valuesOf(compressor.effect());
    Bytes junk;
    // The length matches the five bytes, so the payload itself is well formed and read() must not
    // throw. Only the content is wrong for the effect.
    junk.i32(0).i32(5).raw("abcde");
    juce::MemoryInputStream in(junk.ptr(), static_cast<size_t>(junk.size()), false);
    compressor.read(in, 10);
    EXPECT_EQ(valuesOf(compressor.effect()), defaults);
}
