/*
 * Drives plug-in wrappers around test processors and checks what comes out of them: the MIDI that
 * reaches the processor, the audio left in the block and the heap calls made on the way. A wrapper
 * is prepared first, then events are queued with send, releaseEvents or setProgramChange, and
 * processBlock hands them over. The processor records what it receives, so a test reads the result
 * from there instead of from the wrapper. Expected status bytes carry the channel in their low
 * four bits, counted from zero.
 */
#include "support/audio/AllocationHook.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/ColdParts.h"
#include "vantelo/audio/VInstrument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::TestProcessor;

namespace
{
// Renders one block and returns the events that this block alone delivered. The audio is thrown
// away. A block also empties the wrapper's queue, so tests call this once to flush their setup
// events and again to see just what a later call has queued.
std::vector<juce::MidiMessage> renderAndCollect(testing_support::TestInstrument& made, int blockSize = 64)
{
    juce::AudioBuffer<float> out(2, blockSize);
    out.clear();
    // The processor's record grows from block to block; without this, events of earlier blocks
    // would be counted again.
    made.processor->clearEvents();
    made.instrument->processBlock(out);
    std::vector<juce::MidiMessage> messages;
    for (auto const& e : made.processor->events())
        messages.push_back(e.message);
    return messages;
}
} // namespace

// The channel passed to send decides where a message goes, not the channel inside the message. All
// channel messages here are built for channel 1: with argument 0 the note-on leaves as 0x90 + 9 =
// 0x99 on output channel 10, and with argument 3 as 0x90 + 2 = 0x92.
TEST(AudioPluginTest, ChannelZeroMeansTheOutputChannel)
{
    auto made = makeTestInstrument();
    made.instrument->prepareToPlay(48000.0, 64);
    made.instrument->setMidiOutputChannel(10);

    // The low half of a system status byte is not a channel. Writing channel 10 into 0xF0 would
    // turn it into 0xF9, a different message.
    const juce::uint8 sysex[] = { 0xF0, 0x43, 0x10, 0xF7 };
    made.instrument->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0, 0, nullptr);
    made.instrument->send(juce::MidiMessage::programChange(1, 5), 0, 0, nullptr);
    made.instrument->send(juce::MidiMessage(sysex, 4), 0, 0, nullptr);
    made.instrument->send(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100), 3, 0, nullptr);
    auto messages = renderAndCollect(made);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].getRawData()[0], 0x99);
    EXPECT_EQ(messages[1].getRawData()[0], 0xC9);
    EXPECT_EQ(juce::MemoryBlock(messages[2].getRawData(), 4), juce::MemoryBlock(sysex, 4))
        << "system messages keep their bytes";
    EXPECT_EQ(messages[3].getRawData()[0], 0x92);
}

// Releases come out in key order with the pedal last: 60 before 64, although 64 was struck first.
// Key 60 gets one note-off even though one of its two note-ons is still open after the single
// note-off.
TEST(AudioPluginTest, ReleaseEventsQueuesNoteOffsThenPedalsOnce)
{
    auto made = makeTestInstrument();
    made.instrument->prepareToPlay(48000.0, 64);
    auto& instrument = *made.instrument;
    instrument.send(juce::MidiMessage::controllerEvent(1, 64, 127), 0, 0, nullptr);
    instrument.send(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 0, 0, nullptr);
    instrument.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0, 0, nullptr);
    instrument.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0, 0, nullptr);
    instrument.send(juce::MidiMessage::noteOff(1, 60), 0, 0, nullptr);
    instrument.send(juce::MidiMessage::noteOn(3, 70, (juce::uint8) 90), 3, 0, nullptr);
    // Delivers the six setup events, so that the next render holds nothing but the releases.
    renderAndCollect(made);

    // This call also drops the record of note 70 on channel 3 without a note-off for it, which is
    // why three events are expected and why releasing channel 3 afterwards yields none.
    instrument.releaseEvents(0);
    auto released = renderAndCollect(made);
    ASSERT_EQ(released.size(), 3u) << "one note-off for a note held twice and released once";
    EXPECT_TRUE(released[0].isNoteOff());
    EXPECT_EQ(released[0].getNoteNumber(), 60);
    EXPECT_EQ(released[1].getNoteNumber(), 64);
    EXPECT_TRUE(released[2].isSustainPedalOff());

    instrument.releaseEvents(3);
    EXPECT_TRUE(renderAndCollect(made).empty()) << "releasing forgets every channel";
}

TEST(AudioPluginTest, EveryWrapperQueuesABusyBlockWithoutAllocating)
{
    // Wrappers take their queues' room and their held-event records from a stock made in
    // batches. Made over more than two batches, each must queue a busy block and hand it to
    // its plug-in without allocating (the queue and the block's buffer exchange their room,
    // so two blocks in a row), and hold notes on every channel up to 16. Instruments and
    // inserts take from the same stock.
    constexpr size_t notes = 800; // about 7 KB of queue
    struct Made
    {
        std::shared_ptr<vantelo::AudioPlugin> wrapper;
        // Instruments and inserts expose their recorded events through different accessors; the
        // closure hides that so the loop below can treat both alike.
        std::function<size_t()> received; // events the plug-in got so far
    };
    std::vector<Made> made;
    // One wrapper more than two full batches forces a third batch to be started. Even indices make
    // instruments and odd ones inserts, so both kinds draw on the stock alternately.
    for (int i = 0; i < 2 * vantelo::ColdParts::batch_S + 1; ++i)
    {
        if (i % 2 == 0)
        {
            auto m = makeTestInstrument();
            made.push_back({ m.instrument, [p = m.processor] { return p->events().size(); } });
        }
        else
        {
            auto m = makeSpyInsert();
            made.push_back({ m.plugin, [p = m.processor] { return p->midi().size(); } });
        }
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        auto& wrapper = *made[i].wrapper;
        wrapper.prepareToPlay(48000.0, 64);
        // Counts are taken relative to this, so anything the processor received during preparation
        // does not matter.
        size_t const before = made[i].received();
        juce::AudioBuffer<float> out(2, 64);
        size_t allocations = 0, frees = 0;
        size_t received[2] {};
        for (size_t& got : received)
        {
            out.clear();
            {
                // The scope covers just queueing and rendering. Clearing the block and reading the
                // count stay outside, so that the test's own work is not measured.
                testing_support::ScopedAllocationCheck check;
                // 800 notes are six rounds of the 128 keys plus 32 more, so every key is struck.
                // The sample positions run from 0 to 63 and then start again at 0, so events are
                // not queued in time order.
                for (size_t e = 0; e < notes; ++e)
                    wrapper.send(juce::MidiMessage::noteOn(1, (int) (e % 128), (juce::uint8) 100), 16, (int) (e % 64),
                                 nullptr);
                wrapper.processBlock(out);
                allocations += check.count();
                frees += check.frees();
            }
            // The count is cumulative: 800 after the first block and 1600 after the second.
            got = made[i].received() - before;
        }
        // By now each key has been struck at least twelve times without a note-off, yet it gets a
        // single one: 1600 + 128 = 1728 events in total.
        wrapper.releaseEvents(16);
        wrapper.processBlock(out);
        SCOPED_TRACE("wrapper " + juce::String((int) i));
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
        EXPECT_EQ(received[0], notes);
        EXPECT_EQ(received[1], 2 * notes);
        EXPECT_EQ(made[i].received() - before, 2 * notes + 128) << "a note-off for every key held on channel 16";
    }
}

// The same buffer passes through both blocks, so its first sample tells whether the plug-in ran:
// it stays 1.0 while bypassed and is halved to 0.5 afterwards. Had the bypassed block been
// processed, the first check would already read 0.5.
TEST(AudioPluginTest, BypassedInsertPassesAudioAndDropsMidi)
{
    auto spy = makeSpyInsert({ 0.5f, 0, true, "Spy", 1 });
    spy.plugin->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);

    spy.plugin->setBypassed(true);
    // Queued during bypass on purpose: the bypassed block must discard the note, or it would sound
    // late once the plug-in is switched on again.
    spy.plugin->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0, 0, nullptr);
    spy.plugin->processBlock(buffer);
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
    EXPECT_EQ(spy.processor->blocks(), 0);

    spy.plugin->setBypassed(false);
    spy.plugin->processBlock(buffer);
    EXPECT_EQ(buffer.getSample(0, 0), 0.5f);
    EXPECT_TRUE(spy.processor->midi().empty()) << "the MIDI queued while bypassed was dropped";
}

// The input channel is the first plug-in output to use, and the next one feeds the right side. A
// single output goes to both sides. With four outputs, starting at 2 takes outputs 2 and 3 alone,
// hence 0.5 and not a sum of 1.0. With two outputs, starting at 2 finds nothing and gives silence.
TEST(VInstrumentTest, OutputsAreMixedFromTheAudioInputChannel)
{
    struct Case
    {
        int outputs, inputChannel;
        float left, right;
    };
    // A DC instrument writes its level on every output it has.
    for (auto const& c :
         { Case { 2, 0, 0.5f, 0.5f }, Case { 1, 0, 0.5f, 0.5f }, Case { 4, 2, 0.5f, 0.5f }, Case { 2, 2, 0.0f, 0.0f } })
    {
        TestProcessor::Options options;
        options.level = 0.5f;
        options.outputs = c.outputs;
        auto made = makeTestInstrument(options);
        made.instrument->prepareToPlay(48000.0, 64);
        made.instrument->setAudioInputChannel(c.inputChannel);
        juce::AudioBuffer<float> out(2, 64);
        out.clear();
        // Writing a sample drops the buffer's cleared flag. The checks read sample 0, which this
        // write leaves at zero, so the expected values come from the instrument alone.
        out.setSample(0, 1, 0.25f); // not clear: missing outputs clear it
        made.instrument->processBlock(out);
        SCOPED_TRACE(juce::String(c.outputs) + " outputs from " + juce::String(c.inputChannel));
        EXPECT_FLOAT_EQ(out.getSample(0, 0), c.left);
        EXPECT_FLOAT_EQ(out.getSample(1, 0), c.right);
    }
}

// Program 128 selects the drum channel instead of sending a program change, and a lower program
// moves back to channel 1. The order matters: the note held on channel 1 has to be released there,
// before the output channel changes, or it would hang.
TEST(VInstrumentTest, ProgramChangesAndTheDrumChannel)
{
    auto made = makeTestInstrument();
    made.instrument->prepareToPlay(48000.0, 64);
    auto& instrument = *made.instrument;
    instrument.send(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 90), 0, 0, nullptr);
    renderAndCollect(made);

    instrument.setProgramChange(128);
    EXPECT_EQ(instrument.getMidiOutputChannel(), 10);
    auto messages = renderAndCollect(made);
    ASSERT_EQ(messages.size(), 1u) << "held notes released on channel 1, no program change";
    EXPECT_EQ(messages[0].getRawData()[0], 0x80);

    instrument.setProgramChange(5);
    EXPECT_EQ(instrument.getMidiOutputChannel(), 1);
    messages = renderAndCollect(made);
    // Nothing is held on channel 10 at this point, so the program change comes alone.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getRawData()[0], 0xC0);
    EXPECT_EQ(messages[0].getRawData()[1], 5);

    // A value above 128 is stored and can be read back, but it sends nothing.
    instrument.setProgramChange(200);
    EXPECT_EQ(instrument.getProgramChange(), 200);
    EXPECT_TRUE(renderAndCollect(made).empty());
}

// The marker sample would be lost if the wrapper cleared or rendered into the block, and the block
// count shows that the processor was not called for it either.
TEST(VInstrumentTest, InstrumentWithoutMidiLeavesTheBufferUntouched)
{
    TestProcessor::Options options;
    options.acceptsMidi = false;
    auto made = makeTestInstrument(options);
    made.instrument->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> out(2, 64);
    out.clear();
    out.setSample(1, 3, 0.75f);
    made.instrument->processBlock(out);
    EXPECT_EQ(out.getSample(1, 3), 0.75f);
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    EXPECT_EQ(made.processor->blocksProcessed(), 1) << "only the silent block of the preparation";
}

TEST(VInstrumentTest, RenderingInPlaceEqualsAddingTheRenderBuffer)
{
    // The render buffer is 64 samples of two channels or of the plug-in's outputs. The same
    // instrument made to keep its render buffer renders every block there and adds it: the
    // other must give the same bytes and clear flag, block after block, whatever the shapes.
    struct Case
    {
        const char* name;
        int outputs, inputChannel, channels, samples;
        bool withInput; ///< the node's block already holds the device input
    };
    for (auto const& c :
         { Case { "stereo into a clear block", 2, 0, 2, 64, false },
           Case { "mono into a clear block", 1, 0, 2, 64, false },
           Case { "four outputs into two channels", 4, 0, 2, 64, false },
           Case { "from the second pair", 4, 2, 2, 64, false },
           Case { "from a pair it does not have", 2, 2, 2, 64, false },
           Case { "into a shorter block", 2, 0, 2, 37, false }, Case { "into more channels", 2, 0, 4, 64, false },
           Case { "onto the device input", 2, 0, 2, 64, true } })
    {
        SCOPED_TRACE(c.name);
        TestProcessor::Options options;
        // A sine differs from sample to sample, so a shifted or repeated stretch shows up, which a
        // constant level would hide.
        options.wave = TestProcessor::Wave::sine;
        options.level = 0.5f;
        options.outputs = c.outputs;
        // Two separate instruments with equal options receive the same calls, so any state their
        // processors carry between blocks advances in step.
        auto kept = makeTestInstrument(options);
        auto direct = makeTestInstrument(options);
        kept.instrument->m_keepsRenderBuffer = true;
        for (auto* made : { &kept, &direct })
        {
            made->instrument->prepareToPlay(48000.0, 64);
            made->instrument->setAudioInputChannel(c.inputChannel);
        }
        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> viaCopy(c.channels, c.samples), inPlace(c.channels, c.samples);
            for (auto* out : { &viaCopy, &inPlace })
            {
                out->clear();
                // The input runs from 0.25 down to 0.19 and repeats every seven samples. It is
                // never zero, so output that replaced the input instead of being added to it would
                // differ at once.
                if (c.withInput)
                    for (int ch = 0; ch < c.channels; ++ch)
                        for (int i = 0; i < c.samples; ++i)
                            out->setSample(ch, i, 0.25f - 0.01f * (float) (i % 7));
            }
            kept.instrument->processBlock(viaCopy);
            direct.instrument->processBlock(inPlace);
            SCOPED_TRACE("block " + juce::String(block));
            EXPECT_EQ(inPlace.hasBeenCleared(), viaCopy.hasBeenCleared());
            // All channels of the block are compared, including the two beyond the stereo pair in
            // the four-channel case. Comparing bytes is stricter than comparing floats: 0.0 and
            // -0.0 count as different.
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(std::memcmp(inPlace.getReadPointer(ch), viaCopy.getReadPointer(ch),
                                      sizeof(float) * (size_t) c.samples),
                          0)
                    << "channel " << ch;
            // A memory pool's routes read the block from the kept render buffer.
            auto const* render = kept.instrument->getRenderBuffer();
            ASSERT_NE(render, nullptr);
            // The first render channel equals the finished block only when the mix starts at
            // output 0 and nothing was in the block before. From the second pair the left side
            // comes from output 2, and with device input the block holds the sum of both.
            if (c.inputChannel == 0 && !c.withInput)
            {
                EXPECT_EQ(std::memcmp(render->getReadPointer(0), viaCopy.getReadPointer(0),
                                      sizeof(float) * (size_t) c.samples),
                          0);
            }
        }
    }
}
