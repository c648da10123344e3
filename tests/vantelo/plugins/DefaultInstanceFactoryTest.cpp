/*
 * Sends an audio strip with an external MIDI device as instrument and a MIDI template processor as
 * effect through its stored form into a second strip. The concrete types and their states must
 * come back, although the test hands the second strip nothing but the stored object. Applying that
 * object again must update the existing instrument instead of making a new one.
 */
#include "vantelo/plugins/DefaultInstanceFactory.h"

#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/midi/MidiInstrument.h"

#include <gtest/gtest.h>

namespace
{
// Builds a small MIDI file in memory. At 96 ticks per quarter note the first note lasts 384 / 96 =
// 4 quarters, and the second starts where it ends and lasts one.
juce::MemoryBlock oneBarTemplate()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(96);
    juce::MidiMessageSequence sequence;
    sequence.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100).withTimeStamp(0));
    sequence.addEvent(juce::MidiMessage::noteOff(1, 60).withTimeStamp(384));
    sequence.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100).withTimeStamp(384));
    sequence.addEvent(juce::MidiMessage::noteOff(1, 64).withTimeStamp(480));
    file.addTrack(sequence);
    juce::MemoryOutputStream out;
    file.writeTo(out);
    return out.getMemoryBlock();
}
} // namespace

// A strip playing an external device through a template processor is stored and made
// again by the default factory, with both plug-ins' states.
TEST(InstanceFactory, StoredExternalDeviceAndTemplateComeBack)
{
    vantelo::AudioSource strip;
    auto device = std::make_shared<vantelo::MidiInstrument>();
    int const bank[] = { 2, 3 };
    // The two bank numbers and the program later make up the instrument's name, "2:3:40".
    device->setInstrument(vantelo::MidiInstrument::KIND_BANK, bank, 40);
    juce::MidiDeviceInfo info("Synth", "synth-id");
    device->setDeviceInfo(info);
    strip.setInstrument(device, false);

    auto processor = std::make_unique<vantelo::MidiTemplateProcessor>();
    auto data = oneBarTemplate();
    // Reads the block in place without copying it, so the data must outlive the stream.
    juce::MemoryInputStream stream(data, false);
    // The notes come from the stream; the path supplies the name, "t01.Walk.mid" giving "Walk".
    juce::File const file("/t01.Walk.mid");
    processor->setTemplate(processor->createStyle(stream, &file));
    // Ownership moves into the plug-in here and leaves the local pointer null, so the template has
    // to be set before this line.
    strip.pushEffect(vantelo::AudioSource::chainPost, std::make_shared<vantelo::AudioPlugin>(std::move(processor)));

    auto const stored = strip.toObject(true);
    vantelo::AudioSource copy;
    copy.fromObject(*stored);

    auto const* instrument = dynamic_cast<vantelo::MidiInstrument*>(copy.getInstrument().get());
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getName(), "2:3:40");
    EXPECT_EQ(instrument->getDeviceIdentifier(), "synth-id");
    // The restored instrument must point to its new strip, not to the one it was stored from.
    EXPECT_EQ(instrument->getSource(), &copy);

    ASSERT_EQ(copy.getChain(vantelo::AudioSource::chainPost).size(), 1u);
    auto const* effect =
        dynamic_cast<vantelo::MidiTemplateProcessor*>(copy.getChain(vantelo::AudioSource::chainPost)[0]->getInstance());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getTemplateName(), "Walk");
    EXPECT_NE(effect->getTemplate(), nullptr);

    // Applied again, the same plug-ins are kept and updated.
    auto* before = copy.getInstrument().get();
    copy.fromObject(*stored);
    EXPECT_EQ(copy.getInstrument().get(), before);

    copy.setInstrument(nullptr, false);
    strip.setInstrument(nullptr, false);
}
