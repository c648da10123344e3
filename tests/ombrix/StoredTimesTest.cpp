/*
 * Fills chains with extreme floats, passes them through the instrument format into second chains
 * and plays those. One pair of chains carries voices, the other is a bus with a delay. Apart from
 * the delay's length nothing is asserted about the result: the test passes when loading, preparing
 * and playing run to the end.
 */
#include "ombrix/Chain.h"
#include "ombrix/Instrument.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Portamento.h"

#include "support/ombrix/EveryKind.h"
#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace ombrix;

/*  Values no editor gives, as a damaged or crafted instrument file may hold them: every
    float parameter of every processor and modulator kind is stored with the value, read
    back from the bytes and played. The times among them become sample counts; under
    UndefinedBehaviorSanitizer an unclamped conversion stops the run. */
namespace
{
struct StoredTimeValue
{
    char const* name;
    float value;
};

StoredTimeValue const kStoredTimeValues[] = {
    { "huge", 1e30f },
    { "hugeNegative", -1e30f },
    { "nan", std::numeric_limits<float>::quiet_NaN() },
    { "infinity", std::numeric_limits<float>::infinity() },
    { "negativeInfinity", -std::numeric_limits<float>::infinity() },
};

// Modulators can carry modulators of their own, so the walk recurses and visits an entity before
// those attached to it.
void forEachStoredEntity(Entity& entity, std::function<void(Entity&)> const& visit)
{
    visit(entity);
    for (int i = 0; i < entity.numModulators(); ++i)
        forEachStoredEntity(*entity.modulator(i), visit);
}

void storeInEveryParameter(Chain& chain, float value)
{
    auto set = [value](Entity& entity) {
        // The value goes straight into the field, so no setter takes part in storing it.
        for (auto& p : entity.floatParameters())
            p.value = value;
    };
    for (int i = 0; i < chain.numProcessors(); ++i)
        forEachStoredEntity(*chain.processor(i), set);
    // A chain may have no delay or no sends, depending on how it was constructed.
    if (chain.delay() != nullptr)
        forEachStoredEntity(*chain.delay(), set);
    if (chain.sends() != nullptr)
        forEachStoredEntity(*chain.sends(), set);
}

/** The chain as a file stores it, read back into copy. */
void readBackThroughTheFile(Chain const& chain, Chain& copy)
{
    juce::MemoryOutputStream out;
    Instrument::writeChain(out, &chain, "CHIN");
    Instrument::Capture capture;
    // The bytes were written in the current format, so the reader has to be told the current
    // version.
    capture.version = Instrument::fileVersion;
    capture.chain = &copy;
    auto const* bytes = static_cast<char const*>(out.getData());
    // Reading starts eight bytes into what writeChain produced, and the length shrinks by the same
    // eight so that it still ends with the data.
    Instrument::readChain(bytes + 8, static_cast<int>(out.getDataSize()) - 8, capture);
}

class StoredTimes : public testing::TestWithParam<StoredTimeValue>
{};
} // namespace

TEST_P(StoredTimes, EveryKindLoadsAndPlaysAValueNoEditorGives)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    float const value = GetParam().value;
    std::array<std::int32_t, 128> controllers {};
    controllers[1] = 90;
    // Declared before the chains that take its address, so it is destroyed after them.
    testing_support::FakeLayer layer;
    layer.voices = 2;

    Chain original(&layer, true, false);
    testing_support::fillWithEveryKind(original, controllers);
    storeInEveryParameter(original, value);
    Chain voices(&layer, true, false);
    readBackThroughTheFile(original, voices);
    // Stops here if a processor was lost on the way, because the lookup by position further down
    // relies on the same order.
    ASSERT_EQ(voices.numProcessors(), original.numProcessors());
    voices.prepareToPlay(rate, block);

    Chain originalBus(&layer, false, true);
    originalBus.addProcessor(new Processor::AMP());
    storeInEveryParameter(originalBus, value);
    Chain bus(&layer, false, true);
    readBackThroughTheFile(originalBus, bus);
    ASSERT_NE(bus.delay(), nullptr);
    bus.prepareToPlay(rate, block);
    // The delay's line holds at most its longest time (one second) and a block.
    EXPECT_GE(bus.delay()->delaySamples(), 0);
    // The ceiling is 48000 + 256 = 48256 samples for each of the stored values, infinity and NaN
    // included.
    EXPECT_LE(bus.delay()->lineCapacity(), static_cast<std::int64_t>(rate) + block);

    // Position 2 depends on the order in which fillWithEveryKind adds processors. The cast is
    // unchecked, so a change in that order must be followed here.
    auto* portamento = static_cast<Processor::Portamento*>(voices.processor(2));
    juce::AudioBuffer<float> voiceBuffer(2, block);
    juce::AudioBuffer<float> busBuffer(6, block);
    FlexArray ratios;
    ratios.prepare(block);
    for (int note = 0; note < 2; ++note)
    {
        auto* voice = voices.noteOn(testing_support::noteOnMessage(60 + note, 90));
        ASSERT_NE(voice, nullptr);
        auto* glide = static_cast<Processor::Portamento::Cxt*>(voice->context(portamento->index));
        // The glide is set up by hand, from note 55 to the note just started, so the portamento
        // has work to do whatever its stored time led to at note-on.
        glide->active = glide->pending = true;
        glide->fromNote = 55;
        glide->toNote = 60 + note;
        glide->targetLevel = 1.0f;
        voices.midiMessage(voice, juce::MidiMessage::channelPressureChange(1, 100));
        for (int b = 0; b < 4; ++b)
        {
            layer.position += block;
            ratios.setSingle(1.0f);
            for (int p = 0; p < voices.numProcessors(); ++p)
                voices.processor(p)->processPitchRatios(voice, ratios, block);
            voiceBuffer.clear();
            // A single sample of 1 in a silent buffer gives filters and delays something to
            // respond to.
            voiceBuffer.setSample(0, 0, 1.0f);
            voices.process(voice, voiceBuffer, block);
            // Two blocks play with the note held and two after its release, so the times used
            // after a note-off are reached as well.
            if (b == 1)
                voices.noteOff(voice);
        }
        busBuffer.clear();
        busBuffer.setSample(0, 0, 1.0f);
        bus.process(nullptr, busBuffer, block);
    }
}

// The entry's name becomes part of the test name, so names have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, StoredTimes, testing::ValuesIn(kStoredTimeValues),
                         [](testing::TestParamInfo<StoredTimeValue> const& tested) {
                             return std::string(tested.param.name);
                         });
