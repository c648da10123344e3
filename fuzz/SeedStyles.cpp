/*
 * Makes style documents in memory and turns them into file bytes. buildRichStyle() extends the
 * test support's style and returns it as an object, which styleBytes() serialises;
 * foreignStyleFile() goes straight from a MIDI file object to bytes. riffWrapped() works on
 * finished bytes, so it can wrap the output of either.
 */
#include "SeedStyles.h"

#include "support/style/RoundTripStyle.h"

#include "vantelo/cta/CTAContainer.h"
#include "vantelo/style/MidiFile.h"

namespace fuzz
{
std::unique_ptr<vantelo::Style> buildRichStyle()
{
    using vantelo::CTA;
    using vantelo::Style;
    using vantelo::Track;

    // The round-trip style of the tests, with what the seeds add: own returns, an
    // unknown chunk, a controller, a guitar rule and a drum track.
    auto s = testing_support::buildStyle();
    s->setName("Seed");
    s->m_structureFlags |= Style::STRUCTURE_OWN_RETURNS;

    // With fewer than two tracks the missing pointer stays null and the additions for that track
    // are skipped.
    auto const& tracks = s->m_tracks;
    auto* bass = tracks.size() > 0 ? tracks[0] : nullptr;
    auto* variation = tracks.size() > 1 ? tracks[1] : nullptr;
    if (bass != nullptr)
    {
        auto controller = juce::MidiMessage::controllerEvent(bass->m_channel, 7, 100);
        // The time stamp is set before the event is added, because the sequence places events by
        // time.
        controller.setTimeStamp(3072);
        bass->m_events.addEvent(controller);
        bass->m_events.updateMatchedPairs();
    }
    if (variation != nullptr)
        variation->setCTA(CTA::create(CTA::TYPE_GUITAR).release(), nullptr);

    auto* drums = new Track();
    drums->setName("Drums");
    s->addTrack(drums, true);
    drums->setChannel(10, false);
    testing_support::addNote(*drums, 36, 3072, 96);
    // Pairs the note-on with its note-off, which has to wait until both are in the sequence.
    drums->m_events.updateMatchedPairs();
    drums->setCTA(CTA::create(CTA::TYPE_NULL).release(), nullptr);

    s->m_pOwnReturns = vantelo::AudioSource::Returns::createDefault(Style::RETURNS_NAME);
    s->m_unknownChunks.emplace_back("XTRA", juce::MemoryBlock("kept", 4));
    // These two calls come last, after the drum track, the rules and the returns are in place, so
    // that what they derive covers the additions too.
    s->createInstructions();
    s->updateSectionIterators(nullptr);
    return s;
}

juce::MemoryBlock foreignStyleFile()
{
    auto f = testing_support::foreignFile();
    // The value is in microseconds per quarter note: 500000 is 120 beats per minute.
    f.m_tracks[0].addEvent(juce::MidiMessage::tempoMetaEvent(500000));
    juce::MemoryOutputStream out;
    f.write(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock styleBytes(vantelo::Style& style)
{
    juce::MemoryOutputStream out;
    style.write(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock riffWrapped(juce::MemoryBlock const& smf)
{
    // writeInt() stores the low byte first, as RIFF sizes require.
    auto le32 = [](juce::MemoryOutputStream& out, size_t value) { out.writeInt((int) value); };
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The outer size counts the form type (4), the data chunk's header (8), the data and its pad
    // byte. For 101 bytes that is 4 + 8 + 101 + 1 = 114, while the data chunk's own size below
    // stays 101, since a pad byte is not counted there.
    le32(out, 4 + 8 + smf.getSize() + (smf.getSize() & 1));
    out.write("RMID", 4);
    out.write("data", 4);
    le32(out, smf.getSize());
    out.write(smf.getData(), smf.getSize());
    if ((smf.getSize() & 1) != 0)
        out.writeByte(0);
    return out.getMemoryBlock();
}
} // namespace fuzz
