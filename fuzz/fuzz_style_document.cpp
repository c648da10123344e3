// The style document: the JSON record ("VNTL"/"JSON") of our own style files, read
// through Style::read inside a well-formed file with as many MIDI tracks as the
// document names style tracks.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

namespace
{
/** The style file with this document and one MIDI track per style track it names. */
juce::MemoryBlock fileWithDocument(juce::MemoryBlock const& document)
{
    // A document that does not parse leaves tracks at 0 but is still wrapped, so Style::read meets
    // the malformed text too.
    juce::var parsed;
    int tracks = 0;
    // The cap bounds the file built for one input: a document naming 200 tracks gets 64 with
    // notes.
    if (vantelo::MidiFile::parseJson(document, parsed).wasOk())
        if (auto const* array = parsed.getProperty("tracks", {}).getArray())
            tracks = juce::jmin(array->size(), 64);

    vantelo::MidiFile f;
    // The extra track at index 0 stays without notes; the loop fills from 1. Three style tracks
    // thus give four MIDI tracks, with notes in 1 to 3. Both vectors need the same length.
    f.m_tracks.resize((size_t) tracks + 1);
    f.m_trackEnds.assign((size_t) tracks + 1, 3072.0);
    for (int i = 1; i <= tracks; ++i)
    {
        // MIDI channels run from 1 to 16, so track 20 shares channel 16 instead of passing an
        // invalid channel.
        auto on = juce::MidiMessage::noteOn(juce::jlimit(1, 16, i), 60, (juce::uint8) 100);
        on.setTimeStamp(0);
        auto off = juce::MidiMessage::noteOff(juce::jlimit(1, 16, i), 60);
        off.setTimeStamp(384);
        f.m_tracks[(size_t) i].addEvent(on);
        f.m_tracks[(size_t) i].addEvent(off);
    }
    // The version record goes ahead of the document, and both are packed into one chunk.
    std::vector<vantelo::MidiFile::Record> records;
    uint8_t const version[] = { 0, 0, 0, vantelo::MidiFile::VERSION };
    records.push_back({ vantelo::MidiFile::TAG_STLE, juce::MemoryBlock(version, 4) });
    // The input bytes go in as they came, not re-serialised from parsed, so the reader sees their
    // exact spelling.
    records.push_back({ vantelo::MidiFile::TAG_JSON, document });
    f.m_chunks.push_back({ vantelo::MidiFile::TAG_VNTL, vantelo::MidiFile::writeRecords(records) });
    juce::MemoryOutputStream out;
    f.write(out);
    return out.getMemoryBlock();
}

/** The document a style writer put into its file. */
juce::MemoryBlock documentOf(vantelo::Style& style)
{
    // Takes the document out by reading the written file back at the container level: chunk, then
    // records, then the first one tagged JSON.
    vantelo::MidiFile f;
    auto const bytes = fuzz::styleBytes(style);
    std::vector<vantelo::MidiFile::Record> records;
    if (f.read(bytes.getData(), bytes.getSize()).wasOk())
        if (auto const* vntl = f.findChunk(vantelo::MidiFile::TAG_VNTL))
            if (vantelo::MidiFile::parseRecords(vntl->data, records).wasOk())
                for (auto const& r : records)
                    if (r.tag == vantelo::MidiFile::TAG_JSON)
                        return r.data;
    // Reached when any step above fails or no record matches; nothing is returned after it, so
    // fail() must not come back.
    fuzz::fail("the style writer wrote no document");
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto rich = buildRichStyle();
    seeds.add("rich", documentOf(*rich));
    vantelo::Style empty;
    seeds.add("empty", documentOf(empty));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const image = fileWithDocument(juce::MemoryBlock(data, size));
    auto const file = writeScratch("document.sty", static_cast<uint8_t const*>(image.getData()), image.getSize());
    vantelo::Style style;
    // Refusing a document is a valid outcome; the checks below apply to accepted ones.
    if (!style.read(file, nullptr))
        return;
    // The first writing is the baseline, since the input may be spelled differently from the
    // writer's output. From here a read and a second write must give identical bytes.
    auto const first = styleBytes(style);
    auto const written = writeScratch("written.sty", static_cast<uint8_t const*>(first.getData()), first.getSize());
    vantelo::Style again;
    check(again.read(written, nullptr), "a style document that was read does not read back once written");
    check(styleBytes(again) == first, "a written style document reads back different");
}
