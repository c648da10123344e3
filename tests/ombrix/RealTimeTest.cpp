/*
 * Runs a per-voice chain filled with many kinds of modulators and processors, and a bus chain,
 * through three notes while counting heap allocations. Chains, buffers and pitch ratios are built
 * and prepared first; the counted part then starts notes, glides, applies pressure, renders and
 * releases.
 */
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
#include "support/ombrix/EveryKind.h"
#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <array>

using namespace ombrix;

TEST(RealTime, NothingAllocatesAfterPrepareToPlay)
{
    int const block = 256;
    std::array<std::int32_t, 128> controllers {};
    controllers[1] = 90;
    testing_support::FakeLayer layer;
    // Three notes are started below, so four voices suffice even if none has ended by then.
    layer.voices = 4;
    Chain voices(&layer, true, false);
    testing_support::fillWithEveryKind(voices, controllers);
    voices.prepareToPlay(48000.0, block);

    Chain bus(&layer, false, true);
    bus.addProcessor(new Processor::AMP());
    bus.processor(0)->setValueOf(0u, 0.5f, juce::dontSendNotification);
    bus.delay()->setValueOf(0u, 0.01f, juce::dontSendNotification);
    bus.prepareToPlay(48000.0, block);

    // Relies on the filling order: the processor at index 2 must be the portamento, since a static
    // cast does not check.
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
            // The glide is set by hand so that the portamento has work in the pitch pass, for
            // example from 55 to 61 for the second note.
            auto* glide = static_cast<Processor::Portamento::Cxt*>(voice->context(portamento->index));
            glide->active = glide->pending = true;
            glide->fromNote = 55;
            glide->toNote = 60 + note;
            glide->targetLevel = 1.0f;
            voices.midiMessage(voice, juce::MidiMessage::channelPressureChange(1, 100));
            for (int b = 0; b < 4; ++b)
            {
                layer.position += block;
                // Starts each block from a ratio of 1, so that pitch changes do not carry over.
                ratios.setSingle(1.0f);
                for (int p = 0; p < voices.numProcessors(); ++p)
                    voices.processor(p)->processPitchRatios(voice, ratios, block);
                voiceBuffer.setSample(0, 0, 1.0f);
                voices.process(voice, voiceBuffer, block);
                // Releasing after the third block leaves the fourth to run the release paths.
                if (b == 2)
                    voices.noteOff(voice);
            }
            busBuffer.setSample(0, 0, 1.0f);
            // A bus chain has no voice, hence the null.
            bus.process(nullptr, busBuffer, block);
        }
        // Read inside the scope; the assertion stays outside because the test framework may
        // allocate.
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0u);
}
