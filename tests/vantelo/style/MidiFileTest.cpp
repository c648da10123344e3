/*
 * Tests reading, writing and partly rewriting MIDI style files, with most of the input built byte
 * by byte in memory. Small helpers assemble chunks, and the tests pass these images through a
 * parser and compare the results, often by writing them back and expecting the same bytes. The
 * cases go from single tracks to whole files, then to the records, JSON and channel tables inside
 * chunks, and to section names. The last tests work on real files in a temporary folder, which a
 * fixture creates before the test body and deletes after it.
 */
#include "vantelo/style/CASM.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/SectionNames.h"

#include "kormi/WriterTemporary.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>

using vantelo::MidiFile;

namespace
{
using MidiFileBytes = std::vector<uint8_t>;

// Takes ints so that computed bytes can stand in a braced list without a cast at the call. The
// conversion keeps the low eight bits, so 0x1FF would be stored as 0xFF.
void append(MidiFileBytes& b, std::initializer_list<int> values)
{
    for (auto v : values)
        b.push_back(uint8_t(v));
}

// Writes a four-byte tag, a big-endian 32-bit length and the body, with no pad byte after an odd
// length. The same layout serves top-level chunks and the records nested inside them, so the
// output of one call can be the body of another.
void appendChunk(MidiFileBytes& b, char const* tag, MidiFileBytes const& body)
{
    // Copies exactly four bytes by pointer range, so a tag may contain zeros and needs no
    // terminator, but the pointer must have four readable bytes.
    b.insert(b.end(), tag, tag + 4);
    auto n = body.size();
    append(b, { int(n >> 24) & 255, int(n >> 16) & 255, int(n >> 8) & 255, int(n) & 255 });
    b.insert(b.end(), body.begin(), body.end());
}

// Format and track count are written with a zero high byte, so both must stay below 256. The
// division uses both bytes: 768 becomes 3, 0. The track count is not derived from anything, so the
// caller has to append as many MTrk chunks as it announces here.
MidiFileBytes header(int format, int tracks, int division)
{
    MidiFileBytes b;
    appendChunk(b, "MThd", { 0, uint8_t(format), 0, uint8_t(tracks), uint8_t(division >> 8), uint8_t(division & 255) });
    return b;
}

juce::MemoryBlock toBlock(MidiFileBytes const& b)
{
    return juce::MemoryBlock(b.data(), b.size());
}

MidiFileBytes toBytes(juce::MemoryBlock const& m)
{
    auto p = static_cast<uint8_t const*>(m.getData());
    return MidiFileBytes(p, p + m.getSize());
}

// Uses EXPECT_TRUE because the fatal ASSERT macros return without a value and cannot be used in a
// function that returns one.
MidiFileBytes written(MidiFile const& f)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(f.write(out));
    return toBytes(out.getMemoryBlock());
}

/** A track exercising running status, a tempo meta event, sysex, a program change and
    a non-zero end-of-track delta. */
MidiFileBytes sampleTrack()
{
    return { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo 500000
             0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7, // sysex
             0x00, 0xC2, 0x05, // program change, 1 data byte
             0x00, 0x92, 0x3C, 0x64, // note on ch3
             0x60, 0x40, 0x50, // running status note on
             0x83, 0x00, 0x82, 0x3C, 0x00, // delta 384, note off
             0x00, 0x40, 0x00, // running status note off
             0x81, 0x00, 0xFF, 0x2F, 0x00 }; // end of track at 512
}
} // namespace

// The round trip is exact only if the writer also omits repeated status bytes, as the sample does,
// and keeps the end-of-track time, which lies after the last note.
TEST(MidiFileTrack, ParsesRunningStatusSysexAndMetaAndWritesTheSameBytes)
{
    auto body = sampleTrack();
    juce::MidiMessageSequence events;
    // Starts at a value no track can end on, so the check for 608 below proves that the parser set
    // it.
    double end = -1;
    ASSERT_TRUE(MidiFile::parseTrack(body.data(), body.size(), events, end).wasOk());

    // Tempo, sysex, program change, two note-ons and two note-offs. The end-of-track event is not
    // in the sequence; its time comes back through the separate end value.
    ASSERT_EQ(events.getNumEvents(), 7);
    EXPECT_TRUE(events.getEventPointer(0)->message.isTempoMetaEvent());
    EXPECT_DOUBLE_EQ(events.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), 0.5);
    EXPECT_TRUE(events.getEventPointer(1)->message.isSysEx());
    // The length byte in the file is 5 because it counts the closing F7; JUCE leaves out both F0
    // and F7, so 4 data bytes remain.
    EXPECT_EQ(events.getEventPointer(1)->message.getSysExDataSize(), 4);
    EXPECT_TRUE(events.getEventPointer(2)->message.isProgramChange());
    auto const& second = events.getEventPointer(4)->message;
    EXPECT_TRUE(second.isNoteOn());
    EXPECT_EQ(second.getNoteNumber(), 0x40);
    // The status byte 0x92 holds channel index 2, which JUCE counts from 1. This event has no
    // status byte of its own, so the channel shows that running status was carried over.
    EXPECT_EQ(second.getChannel(), 3);
    EXPECT_DOUBLE_EQ(second.getTimeStamp(), 96.0);
    EXPECT_DOUBLE_EQ(events.getEventPointer(6)->message.getTimeStamp(), 480.0);
    // Deltas add up from the start of the track: 0x60 is 96, then 83 00 is 3 * 128 = 384, giving
    // 480, and 81 00 adds 128, giving 608.
    EXPECT_DOUBLE_EQ(end, 608.0);

    juce::MemoryOutputStream out;
    MidiFile::writeTrack(events, end, out);
    MidiFileBytes expected;
    // The writer emits a complete chunk with tag and length, so the bare body has to be wrapped
    // before comparing.
    appendChunk(expected, "MTrk", body);
    EXPECT_EQ(toBytes(out.getMemoryBlock()), expected);
}

// Each body starts with a delta time and breaks one rule of the event stream. In the meta case,
// for instance, the length byte announces 16 bytes and one follows; in the delta case four bytes
// in a row have the continuation bit set, while MIDI files allow at most four bytes in total.
TEST(MidiFileTrack, RefusesMalformedEvents)
{
    struct Case
    {
        char const* what;
        MidiFileBytes body;
        char const* message;
    };
    Case const cases[] = {
        { "data byte first", { 0x00, 0x40, 0x40 }, "Data byte without status" },
        { "truncated note", { 0x00, 0x90, 0x40 }, "Truncated event" },
        { "meta runs past the end", { 0x00, 0xFF, 0x01, 0x10, 0x41 }, "Truncated meta event" },
        { "sysex runs past the end", { 0x00, 0xF0, 0x08, 0x01 }, "Truncated system exclusive event" },
        { "endless delta", { 0x80, 0x80, 0x80, 0x80, 0x00 }, "Bad delta time" },
        { "system common in a file", { 0x00, 0xF2, 0x00, 0x00 }, "Bad status byte" },
        { "status inside data", { 0x00, 0x90, 0x40, 0x90 }, "Bad data byte" },
    };
    for (auto const& c : cases)
    {
        juce::MidiMessageSequence events;
        double end = 0;
        auto r = MidiFile::parseTrack(c.body.data(), c.body.size(), events, end);
        EXPECT_TRUE(r.failed()) << c.what;
        // Only the beginning of the message is fixed here, so the parser may add details after it.
        EXPECT_TRUE(r.getErrorMessage().startsWith(c.message)) << c.what << ": " << r.getErrorMessage();
    }
}

// Chunks other than the header and tracks are kept as tag and raw data in file order, including an
// empty one, so that writing an unmodified file reproduces it.
TEST(MidiFileContainer, KeepsUnknownChunksInOrderAndWritesByteIdentical)
{
    auto image = header(1, 2, 768);
    appendChunk(image, "MTrk", sampleTrack());
    appendChunk(image, "MTrk", { 0x00, 0x91, 0x30, 0x40, 0x10, 0x81, 0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00 });
    appendChunk(image, "VNTL", { 1, 2, 3 });
    appendChunk(image, "XTRA", { 9 });
    appendChunk(image, "CASM", {});
    // Tags with bytes outside printable ASCII (and a real "?") come back as they were.
    char const oddTag[4] = { 0x00, 'Z', 0x7F, char(0xFF) };
    appendChunk(image, oddTag, { 5 });
    appendChunk(image, "?\x01?\xFE", { 6 });

    MidiFile f;
    ASSERT_TRUE(f.read(image.data(), image.size()).wasOk());
    EXPECT_EQ(f.m_ppq, 768u);
    ASSERT_EQ(f.m_tracks.size(), 2u);
    ASSERT_EQ(f.m_chunks.size(), 5u);
    EXPECT_EQ(f.m_chunks[0].tag, "VNTL");
    EXPECT_EQ(f.m_chunks[1].tag, "XTRA");
    EXPECT_EQ(f.m_chunks[2].tag, "CASM");
    // The two odd tags must stay distinct as text. The byte comparison at the end then shows that
    // both are turned back into their original four bytes.
    EXPECT_NE(f.m_chunks[3].tag, f.m_chunks[4].tag);
    // The length is that of the longest track: the first ends at 608, the second at 0x10 = 16.
    EXPECT_DOUBLE_EQ(f.lengthInTicks(), 608.0);
    EXPECT_EQ(written(f), image);
}

TEST(MidiFileContainer, AcceptsARiffWrapper)
{
    auto smf = header(0, 1, 96);
    appendChunk(smf, "MTrk", { 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00 });
    MidiFileBytes riff { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' };
    auto n = smf.size();
    // RIFF lengths are little-endian, unlike the MIDI lengths inside. Two bytes are enough here:
    // the embedded file has 14 header bytes and a 16-byte track chunk, 30 in all.
    append(riff, { int(n & 255), int(n >> 8) & 255, 0, 0 });
    riff.insert(riff.end(), smf.begin(), smf.end());
    // The RIFF length does not count its own tag and length field. The image is 20 + 30 = 50
    // bytes, so 42 is filled in once the data has been appended.
    auto total = riff.size() - 8;
    riff[4] = uint8_t(total & 255);
    riff[5] = uint8_t(total >> 8);

    MidiFile f;
    ASSERT_TRUE(f.read(riff.data(), riff.size()).wasOk());
    EXPECT_EQ(f.m_ppq, 96u);
    ASSERT_EQ(f.m_tracks.size(), 1u);
    EXPECT_TRUE(f.m_tracks[0].getEventPointer(0)->message.isNoteOn());
}

// Messages are compared in full, and a refused file must leave no tracks in the object, even when
// the failure comes after a valid header.
TEST(MidiFileContainer, RefusesBadFiles)
{
    auto truncated = header(1, 1, 768);
    appendChunk(truncated, "MTrk", sampleTrack());
    // The MTrk length still states the full size, so the last three bytes it promises are absent.
    truncated.resize(truncated.size() - 3);

    // A division with its top bit set means SMPTE timing instead of ticks per quarter note.
    auto smpte = header(1, 0, 0xE728);

    // Announces no tracks, so the extra chunk is the first thing read after the header.
    auto truncatedExtra = header(1, 0, 768);
    appendChunk(truncatedExtra, "PRST", { 1, 2, 3, 4 });
    truncatedExtra.pop_back();

    struct Case
    {
        char const* what;
        MidiFileBytes image;
        char const* message;
    };
    // A RIFF wrapper whose length is below 4, or whose last chunk has an odd length
    // that the pad byte would carry past the end.
    MidiFileBytes const shortRiff { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D' };
    // The length 13 covers RMID (4), a chunk header (8) and one data byte, so the image ends at
    // 21. Skipping the data byte and its pad would move to 22, and a remaining size computed from
    // that without sign would wrap to a huge number.
    MidiFileBytes const oddRiff { 'R', 'I', 'F', 'F', 13,  0, 0, 0, 'R', 'M', 'I',
                                  'D', 'x', 'x', 'x', 'x', 1, 0, 0, 0,   'y' };
    // The data chunk is complete in the buffer after the resize to 12 + 8 + 8 = 28 bytes, but it
    // lies beyond the stated RIFF length of 2. The stated length decides, so the chunk does not
    // count as found.
    MidiFileBytes riffShorterThanItsChunk { 'R', 'I', 'F', 'F', 2,   0,   0, 0, 'R', 'M',
                                            'I', 'D', 'd', 'a', 't', 'a', 8, 0, 0,   0 };
    riffShorterThanItsChunk.resize(28, 0);

    Case const cases[] = {
        { "RIFF length 0", shortRiff, "RIFF MIDI file without data chunk" },
        { "RIFF odd last chunk", oddRiff, "RIFF MIDI file without data chunk" },
        { "RIFF length 2", riffShorterThanItsChunk, "RIFF MIDI file without data chunk" },
        { "truncated track", truncated, "Truncated chunk MTrk" },
        { "truncated extra chunk", truncatedExtra, "Truncated chunk PRST" },
        { "SMPTE", smpte, "SMPTE time division is not supported" },
        { "not MIDI", { 'a', 'b', 'c', 'd', 0, 0, 0, 0 }, "Not a MIDI file" },
        { "empty", {}, "Not a MIDI file" },
    };
    for (auto const& c : cases)
    {
        MidiFile f;
        // For the empty image the size is 0 and data() may be null, so the reader has to check the
        // size before it looks at any byte.
        auto r = f.read(c.image.data(), c.image.size());
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_EQ(r.getErrorMessage(), juce::String(c.message)) << c.what;
        EXPECT_TRUE(f.m_tracks.empty()) << c.what;
    }
}

// Unknown record tags are returned like known ones, which lets a rewrite keep them. Dropping the
// last byte leaves ZZZZ with a length of 2 and one byte of data.
TEST(MidiFileRecords, SkipsNothingButReportsTruncation)
{
    MidiFileBytes body;
    appendChunk(body, "STLE", { 0, 0, 0, 20 });
    appendChunk(body, "ZZZZ", { 7, 7 });
    std::vector<MidiFile::Record> records;
    ASSERT_TRUE(MidiFile::parseRecords(toBlock(body), records).wasOk());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].tag, "ZZZZ");
    EXPECT_EQ(toBytes(MidiFile::writeRecords(records)), body);

    body.pop_back();
    records.clear();
    EXPECT_EQ(MidiFile::parseRecords(toBlock(body), records).getErrorMessage(), "Truncated record ZZZZ");
}

// Void slots produce no record. The slot number is in the tag instead, so decoding can put values
// back at their index and leave the gaps void: slots 1 and 3 become MEM1 and MEM3, and four slots
// come back.
TEST(MidiFilePrst, WritesOnlyFilledSlotsTaggedByNumber)
{
    // Needs no delete: juce::var holds the object by reference count and frees it with the last
    // reference.
    auto* preset = new juce::DynamicObject();
    preset->setProperty("name", "Ballad");
    std::vector<juce::var> slots { juce::var(), juce::var(preset), juce::var(), juce::var(3) };

    auto bytes = MidiFile::Prst::encode(slots);
    std::vector<MidiFile::Record> records;
    ASSERT_TRUE(MidiFile::parseRecords(bytes, records).wasOk());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].tag, "MEM1");
    EXPECT_EQ(records[1].tag, "MEM3");

    std::vector<juce::var> back;
    ASSERT_TRUE(MidiFile::Prst::decode(bytes, back).wasOk());
    ASSERT_EQ(back.size(), 4u);
    EXPECT_TRUE(back[0].isVoid());
    EXPECT_EQ(back[1]["name"].toString(), "Ballad");
    EXPECT_TRUE(back[2].isVoid());
    EXPECT_EQ((int) back[3], 3);

    // With nothing to store the encoded data is empty rather than a set of empty records. The
    // partial write tests below rely on this to drop a chunk.
    EXPECT_TRUE(MidiFile::Prst::encode(std::vector<juce::var>(4)).isEmpty());
    EXPECT_TRUE(MidiFile::Pad::encode(juce::var()).isEmpty());

    MidiFileBytes badJson;
    appendChunk(badJson, "MEM0", { '{', 'x' });
    EXPECT_TRUE(MidiFile::Prst::decode(toBlock(badJson), back).failed());
}

// Runs the same JSON bytes through both decoders. Presets are wrapped in a MEM record first, while
// pads are the bare JSON, which is why the error prefixes differ.
TEST(MidiFileJson, PresetsAndPadsRefuseDeepNestingAndReadBadBytesAsReplacements)
{
    // A parser that recurses once per bracket could run out of stack on this, so the depth limit
    // has to act while parsing, not on the finished value.
    MidiFileBytes const deep(400000, '[');
    // Both bytes inside the string turn into one U+FFFD each, and the zero must not end the text
    // early.
    MidiFileBytes const badText { '{', '"', 'n', '"', ':', '"', 0xFD, 0x00, '"', '}' };
    // FD announces further bytes that do not exist, so decoding must stop at the end of the
    // buffer. The string is also never closed, so this input fails.
    MidiFileBytes const badTextLast { '"', 'a', 0xFD };
    auto const replaced = juce::String::fromUTF8("\xEF\xBF\xBD\xEF\xBF\xBD");

    struct Case
    {
        char const* what;
        MidiFileBytes json;
        // An empty string means that decoding must fail but the wording is not checked; any other
        // text must match exactly after the prefix.
        char const* error; // null: decodes
    };
    Case const cases[] = {
        { "400000 [", deep, "JSON nested deeper than 128 levels" },
        { "FD 00 in a string", badText, nullptr },
        { "FD at the end", badTextLast, "" },
    };
    for (auto const& c : cases)
    {
        MidiFileBytes prst;
        appendChunk(prst, "MEM2", c.json);
        std::vector<juce::var> slots;
        auto const p = MidiFile::Prst::decode(toBlock(prst), slots);
        juce::var pads;
        auto const d = MidiFile::Pad::decode(toBlock(c.json), pads);
        EXPECT_EQ(p.failed(), c.error != nullptr) << c.what;
        EXPECT_EQ(d.failed(), c.error != nullptr) << c.what;
        if (c.error != nullptr && *c.error != 0)
        {
            EXPECT_EQ(p.getErrorMessage(), "PRST MEM2: " + juce::String(c.error)) << c.what;
            EXPECT_EQ(d.getErrorMessage(), "PADS: " + juce::String(c.error)) << c.what;
        }
        if (c.error == nullptr)
        {
            EXPECT_EQ(slots[2]["n"].toString(), replaced) << c.what;
            EXPECT_EQ(pads["n"].toString(), replaced) << c.what;
        }
    }
}

// Also reuses one table for several parses, to show that results of an earlier parse do not
// survive a later one.
TEST(CASM, ReadsTheChannelTableAndKeepsTheBytes)
{
    // Builds a Ctab body: source channel, eight name characters, destination channel, then filler
    // up to 27 bytes. The name must have at least eight characters, so short ones are padded with
    // spaces, which the parser trims.
    auto entry = [](int source, char const* name, int destination) {
        MidiFileBytes e { uint8_t(source) };
        for (int i = 0; i < 8; ++i)
            e.push_back(uint8_t(name[i]));
        e.push_back(uint8_t(destination));
        e.resize(27, 0x7F);
        return e;
    };
    MidiFileBytes cseg;
    appendChunk(cseg, "Sdec", { 'M', 'a', 'i', 'n', ' ', 'A', ',', 'M', 'a', 'i', 'n', ' ', 'B' });
    appendChunk(cseg, "Ctab", entry(8, "Rhythm  ", 8));
    appendChunk(cseg, "Ctab", entry(10, "Bass    ", 12));
    MidiFileBytes casm;
    appendChunk(casm, "CSEG", cseg);

    vantelo::CASM table;
    ASSERT_TRUE(table.parse(toBlock(casm)).wasOk());
    ASSERT_EQ(table.m_segments.size(), 1u);
    EXPECT_EQ(table.m_segments[0].sections, juce::StringArray({ "Main A", "Main B" }));
    // Lookup counts channels from 1 while the table stores them from 0, so 11 finds the entry with
    // source 10. The destination is returned as stored, 12. A null segment does not restrict the
    // lookup to a given one.
    auto bass = table.ctab(nullptr, 11);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->name, "Bass");
    EXPECT_EQ(bass->destination, 12);
    EXPECT_EQ(table.ctab(&table.m_segments[0], 9)->destination, 8);
    EXPECT_EQ(table.ctab(nullptr, 1), nullptr);
    EXPECT_EQ(toBytes(table.m_bytes), casm);

    // The CSEG length now runs past the end. The failed parse still takes over the new raw bytes,
    // but the entries of the previous table are gone.
    casm.pop_back();
    EXPECT_TRUE(table.parse(toBlock(casm)).failed());
    EXPECT_EQ(toBytes(table.m_bytes), casm);
    EXPECT_EQ(table.ctab(nullptr, 11), nullptr);

    // Section names that are not UTF-8 (FD 00, a lead byte at the very end) read as U+FFFD.
    MidiFileBytes badNames;
    appendChunk(badNames, "Sdec", { 'A', 0xFD, 0x00, ',', 'B', 0xFD });
    MidiFileBytes badCasm;
    appendChunk(badCasm, "CSEG", badNames);
    ASSERT_TRUE(table.parse(toBlock(badCasm)).wasOk());
    ASSERT_EQ(table.m_segments.size(), 1u);
    // FD and the zero after it count as one replacement each. The zero does not cut the list
    // short, and the comma after it still separates the names.
    juce::StringArray expected;
    expected.add(juce::String::fromUTF8("A\xEF\xBF\xBD\xEF\xBF\xBD"));
    expected.add(juce::String::fromUTF8("B\xEF\xBF\xBD"));
    EXPECT_EQ(table.m_segments[0].sections, expected);
}

// The kind groups sections by role, and successors gives, for each section, the index of the one
// that follows it, or -1 for none.
TEST(SectionNames, MapsMarkersToKindsAndSuccessors)
{
    struct Case
    {
        char const* marker;
        int kind;
        char const* name;
    };
    Case const cases[] = {
        { "SFF1", -1, "" },
        { "SInt", 99999, "EvBase" },
        { "Intro A", 0, "Intro A" },
        { "Main A", 100, "Main A" },
        { "Main B", 100, "Main B" },
        { "Fill In AA", 200, "Fill In AA" },
        { "Fill In AB", 200, "Fill In AB" },
        { "Break", 200, "Break" },
        { "Intro C", 0, "Intro C" },
        { "Ending A", 300, "Ending A" },
    };
    juce::StringArray names;
    std::vector<int> kinds;
    for (auto const& c : cases)
    {
        juce::String name;
        EXPECT_EQ(vantelo::SectionNames::kindOf(c.marker, name), c.kind) << c.marker;
        // A negative kind marks a marker that is not a section. SFF1 is left out here, so indices
        // in the lists below are one lower than in the table of cases.
        if (c.kind >= 0)
        {
            EXPECT_EQ(name, c.name);
            names.add(name);
            kinds.push_back(c.kind);
        }
    }
    // EvBase, Intro A, Main A, Main B, Fill In AA, Fill In AB, Break, Intro C, Ending A
    std::vector<int> const expected { -1, 2, -1, -1, 2, 3, 2, 2, -1 };
    EXPECT_EQ(vantelo::SectionNames::successors(names, kinds), expected);
}

// Gives each test its own folder, so that counting its files reveals anything a write leaves
// behind.
class PartialWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only picks an unused path and creates nothing, so the path can become a folder.
        m_folder = juce::File::createTempFile("partial");
        ASSERT_TRUE(m_folder.createDirectory().wasOk());
    }
    void TearDown() override { m_folder.deleteRecursively(); }

    /** A style file of this format with the given chunks after VNTL. */
    juce::File makeFile(juce::String const& name, std::vector<MidiFile::Chunk> extra, int version = 20)
    {
        MidiFile f;
        f.m_tracks.resize(1);
        f.m_tracks[0].addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
        // Holds one end time per track, in the same order as the tracks.
        f.m_trackEnds = { 768 };
        MidiFileBytes stle { 0, 0, 0, uint8_t(version) };
        f.m_chunks.push_back({ "VNTL", MidiFile::writeRecords({ { "STLE", toBlock(stle) } }) });
        for (auto& c : extra)
            f.m_chunks.push_back(c);
        auto file = m_folder.getChildFile(name);
        juce::FileOutputStream out(file);
        f.write(out);
        return file;
    }

    static MidiFile load(juce::File const& file)
    {
        juce::MemoryBlock image;
        file.loadFileAsData(image);
        MidiFile f;
        EXPECT_TRUE(f.read(image.getData(), image.getSize()).wasOk());
        return f;
    }

    static juce::StringArray tags(MidiFile const& f)
    {
        juce::StringArray t;
        for (auto const& c : f.m_chunks)
            t.add(c.tag);
        return t;
    }

    bool onlyTheFileIsLeft(juce::File const& file) const
    {
        return m_folder.getNumberOfChildFiles(juce::File::findFiles) == 1 && file.existsAsFile();
    }

    juce::File m_folder;
};

// The steps build on each other, as each write starts from the file the previous one left.
TEST_F(PartialWrite, ReplacesOnlyThePresetChunk)
{
    // These two bytes are too short for a record header, which shows that the chunk is carried
    // along as raw data and not parsed.
    juce::MemoryBlock oldPads("{}", 2), casm("\x01\x02", 2);
    auto file = makeFile(
        "style.mid",
        { { "PRST", MidiFile::Prst::encode({ juce::var(1), {}, {}, {} }) }, { "PADS", oldPads }, { "CASM", casm } });
    auto before = load(file);

    MidiFile::Prst prst({ {}, {}, juce::var("two"), {} });
    ASSERT_TRUE(MidiFile::Partial::write(&prst, file));
    auto after = load(file);
    EXPECT_EQ(tags(after), juce::StringArray({ "VNTL", "PRST", "PADS", "CASM" }));
    EXPECT_EQ(after.m_chunks[1].data, prst.bytes());
    for (int i : { 0, 2, 3 })
        EXPECT_EQ(after.m_chunks[size_t(i)].data, before.m_chunks[size_t(i)].data);
    ASSERT_EQ(after.m_tracks.size(), 1u);
    EXPECT_TRUE(onlyTheFileIsLeft(file));

    std::vector<MidiFile::Record> records;
    ASSERT_TRUE(MidiFile::parseRecords(after.m_chunks[1].data, records).wasOk());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "MEM2");

    // Four void slots encode to nothing, so the chunk is removed instead of being written empty.
    MidiFile::Prst empty(std::vector<juce::var>(4));
    ASSERT_TRUE(MidiFile::Partial::write(&empty, file));
    EXPECT_EQ(tags(load(file)), juce::StringArray({ "VNTL", "PADS", "CASM" }));

    ASSERT_TRUE(MidiFile::Partial::write(&prst, file));
    // A chunk that was absent returns to its place between VNTL and PADS and is not appended at
    // the end.
    EXPECT_EQ(tags(load(file)), juce::StringArray({ "VNTL", "PRST", "PADS", "CASM" }));

    // The braces matter: with parentheses this would declare a function.
    MidiFile::Pad voidPads { juce::var() };
    ASSERT_TRUE(MidiFile::Partial::write(&voidPads, file));
    EXPECT_EQ(tags(load(file)), juce::StringArray({ "VNTL", "PRST", "CASM" }));

    MidiFile::Pad pads { juce::var(juce::Array<juce::var> { 1, 2 }) };
    ASSERT_TRUE(MidiFile::Partial::write(&pads, file));
    EXPECT_EQ(tags(load(file)), juce::StringArray({ "VNTL", "PRST", "PADS", "CASM" }));
    EXPECT_TRUE(onlyTheFileIsLeft(file));
}

// A refusal must return false, log exactly one error and leave the file's bytes as they were.
TEST_F(PartialWrite, RefusesProtectedAndForeignFiles)
{
    // The content is a valid style, so the name alone has to cause the refusal. The next file is
    // the reverse: an ordinary name with protected content.
    auto protectedByName = makeFile("style.pmid", {});
    auto protectedByContent = m_folder.getChildFile("other.mid");
    protectedByContent.replaceWithText("QUAM and then ciphertext");
    auto foreign = makeFile("foreign.sty", {}, 0);

    struct Case
    {
        juce::File file;
        char const* message;
    };
    Case const cases[] = {
        { protectedByName, "Failed to auto-save style as it is protected and cannot be modified" },
        { protectedByContent, "Failed to auto-save style as it is protected and cannot be modified" },
        { foreign, "as it is not in this application's style format" },
    };
    for (auto const& c : cases)
    {
        juce::MemoryBlock before;
        c.file.loadFileAsData(before);
        // Created per case and before the write, so that the single error counted below belongs to
        // this case.
        testing_support::LogCapture log;
        MidiFile::Prst prst({ juce::var(1), {}, {}, {} });
        EXPECT_FALSE(MidiFile::Partial::write(&prst, c.file));
        auto texts = log.texts(spdlog::level::err);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
        juce::MemoryBlock after;
        c.file.loadFileAsData(after);
        EXPECT_EQ(before, after);
        // The folder holds the files of all three cases, so counting would not do; leftovers are
        // recognised by their temporary name instead.
        for (auto const& beside : m_folder.findChildFiles(juce::File::findFiles, false, "*"))
            EXPECT_FALSE(kormi::isWriterTemporaryName(beside.getFileName())) << beside.getFileName();
    }
}
