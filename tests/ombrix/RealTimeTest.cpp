#include "ombrix/Chain.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

#include "support/audio/AllocationHook.h"
#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <array>

using namespace ombrix;

namespace
{
template <typename M>
M* attach(Entity* owner, unsigned parameter)
{
    auto* m = new M(owner, owner->floatParameter(parameter));
    owner->addModulator(m);
    return m;
}

/** Every processor kind with every modulator kind that may act on it. */
void fill(Chain& chain, std::array<std::int32_t, 128> const& controllers)
{
    auto* pitch = new Processor::Pitch();
    attach<Modulator::Oscillator>(pitch, 0);
    attach<Modulator::AHDSR>(pitch, 0);
    attach<Modulator::Velocity>(pitch, 0);
    attach<Modulator::NoteNumber>(pitch, 0);
    chain.addProcessor(pitch);

    chain.addProcessor(new Processor::Scale());

    auto* portamento = new Processor::Portamento();
    attach<Modulator::Velocity>(portamento, Processor::Portamento::Time);
    attach<Modulator::CC>(portamento, Processor::Portamento::Time)->setControllerValues(controllers.data());
    chain.addProcessor(portamento);

    auto* filter = new Processor::Filter::StateVariable();
    filter->setValueOf(Processor::Filter::StateVariable::Decibels, 1, juce::dontSendNotification);
    attach<Modulator::AHDSR>(filter, 0);
    attach<Modulator::Aftertouch>(filter, 0);
    attach<Modulator::Attenuation>(filter, 1);
    attach<Modulator::Oscillator>(filter, 1);
    chain.addProcessor(filter);

    auto* amp = new Processor::AMP();
    amp->setValueOf(Processor::AMP::Width, 0.5f, juce::dontSendNotification);
    auto* envelope = attach<Modulator::AHDSR>(amp, Processor::AMP::Gain);
    envelope->addModulator(
        new Modulator::Velocity(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity)));
    attach<Modulator::Velocity>(amp, Processor::AMP::Gain);
    attach<Modulator::CC>(amp, Processor::AMP::Gain)->setControllerValues(controllers.data());
    attach<Modulator::Oscillator>(amp, Processor::AMP::Pan);
    attach<Modulator::Aftertouch>(amp, Processor::AMP::Pan);
    chain.addProcessor(amp);
}
} // namespace

TEST(RealTime, NothingAllocatesAfterPrepareToPlay)
{
    int const block = 256;
    std::array<std::int32_t, 128> controllers {};
    controllers[1] = 90;
    testing_support::FakeLayer layer;
    layer.voices = 4;
    Chain voices(&layer, true, false);
    fill(voices, controllers);
    voices.prepareToPlay(48000.0, block);

    Chain bus(&layer, false, true);
    bus.addProcessor(new Processor::AMP());
    bus.processor(0)->setValueOf(0u, 0.5f, juce::dontSendNotification);
    bus.delay()->setValueOf(0u, 0.01f, juce::dontSendNotification);
    bus.prepareToPlay(48000.0, block);

    auto* portamento = static_cast<Processor::Portamento*>(voices.processor(2));
    juce::AudioBuffer<float> voiceBuffer(2, block);
    juce::AudioBuffer<float> busBuffer(6, block);
    FlexArray ratios;
    ratios.prepare(block);
    voiceBuffer.clear();
    busBuffer.clear();

    size_t allocations = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (int note = 0; note < 3; ++note)
        {
            auto* voice = voices.noteOn(testing_support::noteOnMessage(60 + note, 90));
            auto* glide = static_cast<Processor::Portamento::Cxt*>(voice->context(portamento->index));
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
                voiceBuffer.setSample(0, 0, 1.0f);
                voices.process(voice, voiceBuffer, block);
                if (b == 2)
                    voices.noteOff(voice);
            }
            busBuffer.setSample(0, 0, 1.0f);
            bus.process(nullptr, busBuffer, block);
        }
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0u);
}
