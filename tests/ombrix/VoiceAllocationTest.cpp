/*
 * Drives one layer by hand, block by block, and counts the heap allocations made while it handles
 * messages and renders. All the random messages are built first, then a second loop replays them
 * inside an allocation check. Waiting for the read-ahead thread stays outside that check, and the
 * totals are judged after the last block.
 */
#include "ombrix/Synth.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "support/audio/AllocationHook.h"
#include "support/ombrix/LayerKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using testing_support::LayerRig;

constexpr int kVoiceAllocationBlock = 64;

/*  10,000 random notes on a layer of polyphony 4 (so most notes steal), with the
    sustain pedal, the pitch wheel and channel pressure, streamed by the second
    read-ahead implementation: after a warm-up, no block allocates on the audio thread. */
TEST(VoiceAllocation, RandomNotesWithStealsPedalsWheelAndPressureAllocateNothing)
{
    juce::TemporaryFile file(".wav");
    testing_support::writeFloatWav(
        file.getFile(), 48000.0,
        { testing_support::sineWave(220.0, 48000.0, 48000), testing_support::sineWave(330.0, 48000.0, 48000) });
    LayerRig rig(4);
    auto* amp = new ombrix::Processor::AMP();
    auto* gain = amp->floatParameter(ombrix::Processor::AMP::Gain);
    amp->addModulator(new ombrix::Modulator::Velocity(amp, gain));
    amp->addModulator(new ombrix::Modulator::Aftertouch(amp, gain));
    rig.layer.chains[0]->addProcessor(amp);
    rig.prepare(48000.0, kVoiceAllocationBlock);
    // Loops held in memory keep the thread's fills cheap; the voices still stream
    // through their rings.
    rig.addMap(
        { rig.makeSound(file.getFile(), 0, 127, 57, 0, -1, { 1000, 5000, ombrix::Region::Loop::continuous }),
          rig.makeSound(file.getFile(), 0, 127, 64, 200, -1, { 2000, 8000, ombrix::Region::Loop::continuous }) });

    // Every block's messages, made before any block runs.
    juce::Random random(33);
    // Five notes a block give 10,000 / 5 = 2000 blocks. Once held is full, a block carries five
    // note ons, five note offs and one other message, 11 in all.
    std::vector<std::vector<juce::MidiMessage>> blocks;
    std::vector<int> held;
    int notes = 0;
    while (notes < 10000)
    {
        std::vector<juce::MidiMessage> events;
        for (int i = 0; i < 5 && notes < 10000; ++i, ++notes)
        {
            const int note = 30 + random.nextInt(60);
            events.push_back(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(1 + random.nextInt(127))));
            held.push_back(note);
        }
        // Releases the oldest notes down to six, two more than the polyphony of 4. held is never
        // left empty, which held.back() below relies on.
        while (held.size() > 6)
        {
            events.push_back(juce::MidiMessage::noteOff(1, held.front(), static_cast<juce::uint8>(0)));
            held.erase(held.begin());
        }
        switch (random.nextInt(4))
        {
            case 0: events.push_back(juce::MidiMessage::controllerEvent(1, 64, random.nextBool() ? 127 : 0)); break;
            case 1: events.push_back(juce::MidiMessage::pitchWheel(1, random.nextInt(16384))); break;
            case 2: events.push_back(juce::MidiMessage::channelPressureChange(1, random.nextInt(128))); break;
            default: events.push_back(juce::MidiMessage::aftertouchChange(1, held.back(), random.nextInt(128))); break;
        }
        blocks.push_back(std::move(events));
    }

    auto& layer = rig.layer;
    size_t allocations = 0;
    size_t firstSize = 0;
    int steals = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto spare = layer.spareIndex;
        {
            testing_support::ScopedAllocationCheck check;
            for (auto& buffer : layer.insertBuffers)
                buffer->clear();
            rig.out.clear();
            // The notes at the start of the block, the rest after a split.
            const auto& events = blocks[b];
            bool rendered = false;
            for (size_t i = 0; i < events.size(); ++i)
            {
                // The last message is the pedal, wheel or pressure one, so it lands between the
                // two 32-frame halves, with notes already started.
                if (i + 1 == events.size())
                    rendered = layer.renderVoices(0, kVoiceAllocationBlock / 2);
                layer.handleMidiEvent(events[i]);
            }
            // The call stands left of the || so that the second half is rendered even when the
            // first half already returned true.
            rendered = layer.renderVoices(kVoiceAllocationBlock / 2, kVoiceAllocationBlock / 2) || rendered;
            if (rendered)
                layer.postProcess(rig.out);
            // Keeps the size from the first block that allocates: allocations is still 0 when that
            // block gets here and is raised just after. Blocks 0 to 49 are the warm-up.
            if (b >= 50 && allocations == 0)
                firstSize = check.firstSize();
            if (b >= 50)
                allocations += check.count();
        }
        // A block counts at most once, however many voices it steals, so more than 1000 of the
        // 2000 blocks must end with another spareIndex.
        steals += spare != layer.spareIndex ? 1 : 0;
        rig.thread.waitUntilIdle(1000);
    }
    EXPECT_EQ(0u, allocations) << "first allocation of " << firstSize << " bytes";
    EXPECT_GT(steals, 1000) << "the test steals voices";
    EXPECT_EQ(0u, layer.underrunBlocks.load());
}
} // namespace
