/*
 * Drives an instrument block by block and checks the MIDI it hands on instead of sound. Messages
 * queued with send() are taken by the next processBlock(), and getMidiBufferBlock() then exposes
 * that block's events until another block or releaseResources() replaces or empties them. The
 * fixture prepares the instrument before each test and fills the audio buffer with non-zero
 * samples before each block, so silence afterwards must come from the instrument.
 */
#include "support/audio/AllocationHook.h"

#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/VtechoInstrument.h"

#include <gtest/gtest.h>

using vantelo::VtechoInstrument;

namespace
{
// Keeps the messages in buffer order but drops their sample positions; a test that needs those
// iterates the MidiBuffer itself.
std::vector<juce::MidiMessage> messagesOf(juce::MidiBuffer const& buffer)
{
    std::vector<juce::MidiMessage> messages;
    for (auto const event : buffer)
        messages.push_back(event.getMessage());
    return messages;
}

// The buffer's 64 samples match the block size given to prepareToPlay(), so keep the two equal
// when changing either.
struct VtechoInstrumentTest : ::testing::Test
{
    void SetUp() override { instrument.prepareToPlay(48000.0, 64); }

    /** What the node copied from its inputs before the instrument renders. */
    void fill()
    {
        // Turns the cleared flag off, so a later hasBeenCleared() can only be true if
        // processBlock() cleared the buffer.
        buffer.setNotClear();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, buffer.getNumSamples());
    }

    void render()
    {
        fill();
        instrument.processBlock(buffer);
    }

    VtechoInstrument instrument;
    juce::AudioBuffer<float> buffer { 2, 64 };
};
} // namespace

TEST_F(VtechoInstrumentTest, ChannelMessagesTakeTheOutputChannelSystemMessagesKeepTheirBytes)
{
    instrument.setMidiOutputChannel(2);
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    instrument.send(juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100), 5, 7, nullptr);
    instrument.send(juce::MidiMessage(sysex, (int) sizeof(sysex)), 5, 9, nullptr);
    instrument.send(juce::MidiMessage::midiClock(), 0, 11, nullptr);
    render();

    auto const* block = instrument.getMidiBufferBlock();
    ASSERT_NE(block, nullptr);
    auto const messages = messagesOf(*block);
    ASSERT_EQ(messages.size(), 3u);
    // A note-on status byte is 0x90 plus the zero-based channel, so output channel 2 gives 0x90 +
    // 1 = 0x91.
    EXPECT_EQ(messages[0].getRawData()[0], 0x91) << "note-on on channel 5 is queued on channel 2";
    EXPECT_EQ(messages[0].getNoteNumber(), 60);
    EXPECT_EQ(juce::MemoryBlock(messages[1].getRawData(), (size_t) messages[1].getRawDataSize()),
              juce::MemoryBlock(sysex, sizeof(sysex)));
    EXPECT_EQ(messages[2].getRawData()[0], 0xF8);

    // The third argument of each send() must come back as the event's sample position, for system
    // messages too.
    std::vector<int> positions;
    for (auto const event : *block)
        positions.push_back(event.samplePosition);
    EXPECT_EQ(positions, (std::vector<int> { 7, 9, 11 }));
}

TEST_F(VtechoInstrumentTest, BlockMidiHoldsTheLastBlockOnlyAndOutputIsSilent)
{
    for (int note : { 60, 62, 64 })
        instrument.send(juce::MidiMessage::noteOn(1, note, (juce::uint8) 90), 0, 0, nullptr);
    // Filled outside the counted scope, so the count covers processBlock() alone.
    fill();
    size_t allocations = 0;
    {
        testing_support::ScopedAllocationCheck check;
        instrument.processBlock(buffer);
        // Read before the scope ends, because the check is destroyed there; the expectations run
        // outside it and cannot add to the count.
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0u) << "taking the block's MIDI does not allocate";
    EXPECT_EQ(instrument.getMidiBufferBlock()->getNumEvents(), 3);
    EXPECT_TRUE(buffer.hasBeenCleared());
    EXPECT_EQ(buffer.getMagnitude(0, buffer.getNumSamples()), 0.0f) << "what the node copied in is cleared too";

    // Nothing was sent since the last block, so the three notes must not show up again.
    render();
    EXPECT_EQ(instrument.getMidiBufferBlock()->getNumEvents(), 0);

    // Leaves one event in the block, so the zero after releaseResources() proves a change.
    instrument.send(juce::MidiMessage::noteOff(1, 60), 0, 0, nullptr);
    render();
    EXPECT_EQ(instrument.getMidiBufferBlock()->getNumEvents(), 1);
    instrument.releaseResources();
    EXPECT_EQ(instrument.getMidiBufferBlock()->getNumEvents(), 0) << "releasing empties the block MIDI";
    EXPECT_EQ(instrument.getPreparedBlockSize(), 0);
}

TEST_F(VtechoInstrumentTest, RecordsNoHeldNotesAndWritesItsObject)
{
    instrument.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0, 0, nullptr);
    // Comes before the block is rendered: a note-off queued here would make the count 2 instead of
    // 1.
    instrument.releaseEvents(0);
    render();
    EXPECT_EQ(instrument.getMidiBufferBlock()->getNumEvents(), 1) << "no note-off: nothing was recorded as held";

    auto const object = vantelo::InstanceFactory::writeObject(instrument);
    EXPECT_EQ(object->getProperty("format").toString(), "VTVT");
    EXPECT_EQ((int) object->getProperty("uid"), 0);
    EXPECT_EQ((int) object->getProperty("uniqueId"), 0);
    EXPECT_EQ(object->getProperty("name").toString(), "vtecho");
    EXPECT_EQ((int) object->getProperty("program"), 0);
    // The writer's rule names every program 0 or more that has a name, and this one's is "?".
    EXPECT_EQ(object->getProperty("program_name").toString(), "?");
    EXPECT_FALSE(object->hasProperty("state"));
}
