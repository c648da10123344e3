/*
 * Reads and writes Standard MIDI Files together with the extra chunks a style keeps after its
 * tracks. Reading strips a RIFF wrapper if there is one, lists the chunks, and then either parses
 * the track bodies into events or keeps them raw for parseTrackData. Both parseTrack forms share
 * one event walker, and both track writers share one encoder with running status. Chunk bodies can
 * in turn hold tagged records, some with JSON inside, which the record and slot functions convert.
 * Partial::write works on the raw file image instead: it replaces a single chunk and copies the
 * others without parsing a track.
 */
#include "vantelo/style/MidiFile.h"

#include "kormi/DurableFile.h"
#include "kormi/JSON.h"
#include "kormi/PlainJSON.h"
#include "kormi/Strings.h"
#include "kormi/midi/MessageSequence.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantelo
{
namespace
{
uint32_t readBE32(uint8_t const* p) noexcept
{
    // Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
    // would not fit a signed int. The bytes 00 00 01 E0 give 480.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t readBE16(uint8_t const* p) noexcept
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t readLE32(uint8_t const* p) noexcept
{
    // RIFF lengths are little-endian, unlike those of the MIDI chunks: E0 01 00 00 gives 480.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A tag byte outside printable ASCII is kept in the tag text as a character of a
// private-use block, so that the tag is written back byte for byte.
constexpr juce::juce_wchar TAG_BYTE_BASE = 0xF700;

bool isPrintable(uint8_t byte) noexcept
{
    // 0x7F, the delete character, counts as unprintable, although it is below 0x80.
    return byte >= 0x20 && byte < 0x7F;
}

juce::String tagOf(uint8_t const* p)
{
    juce::String tag;
    // Mapping a zero byte to U+F700 keeps it from ending the string, so a tag has four characters
    // whatever its bytes are.
    for (int i = 0; i < 4; ++i)
        tag += juce::String::charToString(isPrintable(p[i]) ? (juce::juce_wchar) p[i] : TAG_BYTE_BASE + p[i]);
    return tag;
}

void writeBE32(juce::OutputStream& out, uint32_t v)
{
    uint8_t b[4] = { uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) };
    out.write(b, 4);
}

void writeTag(juce::OutputStream& out, juce::String const& tag)
{
    // Undoes tagOf. A shorter tag is padded with spaces and a longer one is cut after four
    // characters.
    uint8_t t[4] = { ' ', ' ', ' ', ' ' };
    auto p = tag.getCharPointer();
    for (int i = 0; i < 4 && !p.isEmpty(); ++i)
    {
        auto const c = p.getAndAdvance();
        // The private block covers U+F700 to U+F7FF, so U+F7FF goes back to byte 0xFF. Other
        // characters beyond ASCII have no byte of their own and become a question mark.
        if (c >= TAG_BYTE_BASE && c < TAG_BYTE_BASE + 0x100)
            t[i] = uint8_t(c - TAG_BYTE_BASE);
        else
            t[i] = c < 0x80 ? uint8_t(c) : uint8_t('?');
    }
    out.write(t, 4);
}

/** Writes a variable-length quantity (at most 5 bytes) at `out`; returns its end. */
uint8_t* putVLQ(uint8_t* out, uint32_t value) noexcept
{
    // The groups of seven bits come out lowest first but are stored highest first, so they are
    // collected here and copied in reverse. For 480 the buffer gets 60 then 83, and the output is
    // 83 60; the byte without the top bit ends the number.
    uint8_t buffer[5];
    int n = 0;
    buffer[n++] = uint8_t(value & 0x7F);
    while ((value >>= 7) != 0)
        buffer[n++] = uint8_t((value & 0x7F) | 0x80);
    while (n > 0)
        *out++ = buffer[--n];
    return out;
}

/** Reads a variable-length quantity of at most four bytes; false past the end. */
bool readVLQ(uint8_t const* data, size_t size, size_t& pos, uint32_t& value)
{
    value = 0;
    // Reads 83 60 as 3 * 128 + 96 = 480. A fourth byte that still has its top bit set is a failure
    // even when more data follows, which limits the value to 0x0FFFFFFF. The position has moved on
    // in that case too.
    for (int i = 0; i < 4; ++i)
    {
        if (pos >= size)
            return false;
        auto b = data[pos++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

/** A chunk as found while walking: tag and the body's place in the image. */
struct RawChunk
{
    juce::String tag;
    // Start of the body; the eight header bytes lie directly before it, which Partial::write
    // relies on to copy a chunk whole.
    size_t offset = 0;
    size_t size = 0;
};

/** Walks the chunks of a Standard MIDI File image. A chunk running past the end is
    an error; fewer than eight bytes of trailing padding are ignored. */
juce::Result walkChunks(uint8_t const* data, size_t size, std::vector<RawChunk>& out)
{
    size_t pos = 0;
    // The subtraction can't wrap, because the position only moves by lengths already checked
    // against the size.
    while (size - pos >= 8)
    {
        RawChunk chunk;
        chunk.tag = tagOf(data + pos);
        chunk.size = readBE32(data + pos + 4);
        chunk.offset = pos + 8;
        // The length is compared with what is left instead of being added to the offset first, so
        // a huge length can't wrap around. Chunks found before the bad one stay in the list.
        if (chunk.size > size - chunk.offset)
            return juce::Result::fail("Truncated chunk " + chunk.tag);
        out.push_back(chunk);
        pos = chunk.offset + chunk.size;
    }
    return juce::Result::ok();
}

/** Finds the SMF image inside a RIFF "RMID" wrapper (its "data" chunk). */
juce::Result unwrapRiff(uint8_t const*& data, size_t& size)
{
    // Bytes 8 to 11 hold the form type. The caller's pointer and size are changed only on success,
    // when they are narrowed to the body of the data chunk.
    if (size < 12 || std::memcmp(data + 8, "RMID", 4) != 0)
        return juce::Result::fail("Not a RIFF MIDI file");
    // The wrapper's length counts from byte 8 and covers at least the form type.
    size_t end = std::min(size, size_t(readLE32(data + 4)) + 8);
    size_t pos = 12;
    // The padding step can carry the position one past the end, so that is tested before the
    // unsigned subtraction.
    while (pos <= end && end - pos >= 8)
    {
        auto tag = tagOf(data + pos);
        size_t length = readLE32(data + pos + 4);
        if (length > end - pos - 8)
            return juce::Result::fail("Truncated chunk " + tag);
        if (tag == "data")
        {
            data += pos + 8;
            size = length;
            return juce::Result::ok();
        }
        // RIFF chunks start at even offsets: a body of 5 bytes takes 6, and the extra byte is not
        // in its length.
        pos += 8 + length + (length & 1);
    }
    return juce::Result::fail("RIFF MIDI file without data chunk");
}
} // namespace

bool MidiFile::isPlain(void const* data, size_t size)
{
    // Looks at the first four bytes and nothing else, so a RIFF file of another form passes here
    // and is refused when it is read.
    return size >= 4 && (std::memcmp(data, "MThd", 4) == 0 || std::memcmp(data, "RIFF", 4) == 0);
}

juce::Result MidiFile::read(juce::InputStream& stream)
{
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock(block);
    return read(block.getData(), block.getSize());
}

// The object is emptied first and filled only at the very end, so a failed read leaves an empty
// file and not a half-read or earlier one. With parseTracks false the track bodies are not
// checked, and errors in them show up in parseTrackData.
juce::Result MidiFile::read(void const* image, size_t imageSize, bool parseTracks)
{
    *this = MidiFile();
    auto data = static_cast<uint8_t const*>(image);
    size_t size = imageSize;

    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
        if (auto r = unwrapRiff(data, size); r.failed())
            return r;

    if (size < 8 || std::memcmp(data, "MThd", 4) != 0)
        return juce::Result::fail("Not a MIDI file");

    std::vector<RawChunk> chunks;
    if (auto r = walkChunks(data, size, chunks); r.failed())
        return r;

    // A first chunk exists here: at least eight bytes were present and the walk succeeded. Its tag
    // was compared above.
    auto const& header = chunks.front();
    // A longer header is accepted and its further bytes are ignored.
    if (header.size < 6)
        return juce::Result::fail("Truncated chunk MThd");
    // The header holds the format at byte 0, the track count at 2 and the division at 4. The count
    // is not used; the tracks are the MTrk chunks found.
    auto h = data + header.offset;
    auto division = readBE16(h + 4);
    // With the top bit set the division counts frames per second instead of ticks per quarter
    // note, which can't be stored as a ppq.
    if (division & 0x8000)
        return juce::Result::fail("SMPTE time division is not supported");
    if (division == 0)
        return juce::Result::fail("Invalid time division 0");

    // Filled apart from this object, so that an error in a later track leaves no earlier tracks
    // behind.
    MidiFile parsed;
    parsed.m_format = readBE16(h);
    parsed.m_ppq = division;
    for (size_t i = 1; i < chunks.size(); ++i)
    {
        auto const& c = chunks[i];
        if (c.tag == "MTrk" && !parseTracks)
        {
            parsed.m_trackData.emplace_back(data + c.offset, c.size);
        }
        else if (c.tag == "MTrk")
        {
            juce::MidiMessageSequence events;
            double end = 0;
            if (auto r = parseTrack(data + c.offset, c.size, events, end); r.failed())
                return juce::Result::fail("Track " + juce::String(parsed.m_tracks.size()) + ": " + r.getErrorMessage());
            // The two lists grow together: an end tick has the index of its track.
            parsed.m_tracks.push_back(std::move(events));
            parsed.m_trackEnds.push_back(end);
        }
        else
        {
            // Other chunks keep their order and bytes, wherever they stood. write() puts them
            // after the tracks.
            parsed.m_chunks.push_back({ c.tag, juce::MemoryBlock(data + c.offset, c.size) });
        }
    }
    *this = std::move(parsed);
    return juce::Result::ok();
}

namespace
{
/** Walks the events of one MTrk body, handing each message to add() in file order. */
template <typename Add>
juce::Result parseEvents(uint8_t const* data, size_t size, double& endTick, Add&& add)
{
    size_t pos = 0;
    // Zero stands for no status yet, as a real status byte has its top bit set.
    uint8_t running = 0;
    double tick = 0;
    juce::HeapBlock<uint8_t> scratch;
    while (pos < size)
    {
        uint32_t delta = 0;
        if (!readVLQ(data, size, pos, delta))
            return juce::Result::fail("Bad delta time at byte " + juce::String((juce::int64) pos));
        // Delta times add up to absolute ticks, which become the time stamps of the messages.
        tick += delta;
        if (pos >= size)
            return juce::Result::fail("Truncated event at byte " + juce::String((juce::int64) pos));

        // Remembered so that a meta event can be copied whole, from its status byte through its
        // type and length to its data.
        auto const start = pos;
        auto const status = data[pos];
        if (status == 0xFF)
        {
            ++pos;
            uint32_t length = 0;
            if (pos >= size)
                return juce::Result::fail("Truncated meta event");
            auto const type = data[pos++];
            if (!readVLQ(data, size, pos, length) || length > size - pos)
                return juce::Result::fail("Truncated meta event");
            pos += length;
            // End of track is not handed on; its tick is reported through endTick, and
            // encodeEvents writes the event anew. Bytes after it are ignored.
            if (type == 0x2F)
            {
                endTick = tick;
                return juce::Result::ok();
            }
            // JUCE keeps a meta event exactly as it is stored in the file.
            add(juce::MidiMessage(data + start, int(pos - start), tick));
        }
        else if (status == 0xF0 || status == 0xF7)
        {
            ++pos;
            uint32_t length = 0;
            if (!readVLQ(data, size, pos, length) || length > size - pos)
                return juce::Result::fail("Truncated system exclusive event");
            // In the file a length stands between the status and the data, but a message has none,
            // so it is put together again here. F0 03 43 12 F7 becomes F0 43 12 F7. JUCE copies
            // the bytes, which lets the buffer serve the next event.
            scratch.malloc(length + 1);
            scratch[0] = status;
            std::memcpy(scratch.get() + 1, data + pos, length);
            pos += length;
            add(juce::MidiMessage(scratch.get(), int(length + 1), tick));
        }
        else
        {
            // A byte below 0x80 here is already the first data byte, and the previous channel
            // status applies again. Meta and system exclusive events leave that status in force in
            // this reader.
            uint8_t s = running;
            if (status & 0x80)
            {
                // System common and real-time bytes have no place as events of a file; F0, F7 and
                // FF were handled above.
                if (status >= 0xF0)
                    return juce::Result::fail("Bad status byte " + juce::String::toHexString((int) status));
                s = status;
                ++pos;
            }
            else if (running == 0)
            {
                return juce::Result::fail("Data byte without status at byte " + juce::String((juce::int64) start));
            }
            running = s;
            // Program change (Cn) and channel pressure (Dn) carry one data byte, the other channel
            // messages two.
            int const dataBytes = ((s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0) ? 1 : 2;
            if (size - pos < size_t(dataBytes))
                return juce::Result::fail("Truncated event at byte " + juce::String((juce::int64) start));
            uint8_t const first = data[pos];
            uint8_t const second = dataBytes == 2 ? data[pos + 1] : uint8_t(0);
            // One test covers both bytes, since the second is 0 for short messages. A top bit here
            // would mean that a new status came too early.
            if ((first | second) & 0x80)
                return juce::Result::fail("Bad data byte at byte " + juce::String((juce::int64) pos));
            pos += size_t(dataBytes);
            // The byte constructors make the same message as one built from the bytes.
            if (dataBytes == 2)
                add(juce::MidiMessage(s, first, second, tick));
            else
                add(juce::MidiMessage(s, first, tick));
        }
    }
    // A body without an end of track event is accepted and ends at the tick of its last event.
    endTick = tick;
    return juce::Result::ok();
}

} // namespace

juce::Result MidiFile::parseTrack(uint8_t const* data, size_t size, juce::MidiMessageSequence& out, double& endTick)
{
    // JUCE's addEvent inserts by time stamp and keeps events of equal time in file order.
    return parseEvents(data, size, endTick, [&out](juce::MidiMessage&& message) { out.addEvent(std::move(message)); });
}

juce::Result MidiFile::parseTrack(uint8_t const* data, size_t size, kormi::midi::MessageSequence& out, double& endTick,
                                  EventFilter const& keep)
{
    // A track's events take between 2 (running status) and a few bytes each: room for
    // the common case up front instead of growing the array a dozen times. Bounded, so
    // that a body of one huge system exclusive event reserves no more than a normal one.
    out.reserve(out.size() + std::min<size_t>(size / 3, 1u << 16));
    // Marks the very first message of the body, of whatever kind. If that is a channel message, no
    // later meta event is reported to the filter as the first.
    bool first = true;
    kormi::midi::EventHolderBatch holders;
    return parseEvents(data, size, endTick, [&](juce::MidiMessage&& message) {
        bool const isFirst = std::exchange(first, false);
        // The filter is asked only about system exclusive and meta events; channel messages are
        // kept without asking, and an empty filter keeps everything.
        if (message.getRawData()[0] < 0xF0 || !keep || keep(message, isFirst))
            out.addEvent(holders.make(std::move(message)));
    });
}

juce::Result MidiFile::parseTrackData()
{
    // Nothing to do when the tracks were parsed while reading or on an earlier call, so calling it
    // twice does no harm.
    if (!m_tracks.empty() || m_trackData.empty())
        return juce::Result::ok();
    // Collected aside and moved in once every body has parsed; after a failure the raw bodies are
    // still there and can still be written.
    std::vector<juce::MidiMessageSequence> tracks;
    std::vector<double> ends;
    for (auto const& body : m_trackData)
    {
        juce::MidiMessageSequence events;
        double end = 0;
        if (auto r = parseTrack(static_cast<uint8_t const*>(body.getData()), body.getSize(), events, end); r.failed())
            return juce::Result::fail("Track " + juce::String(tracks.size()) + ": " + r.getErrorMessage());
        tracks.push_back(std::move(events));
        ends.push_back(end);
    }
    m_tracks = std::move(tracks);
    m_trackEnds = std::move(ends);
    // The raw bodies would be out of date once the parsed tracks are edited.
    m_trackData.clear();
    return juce::Result::ok();
}

namespace
{
/** Bytes written through a pointer into a block that grows as needed. */
class ByteSink
{
public:
    // At least 64 bytes, so that doubling has something to start from.
    explicit ByteSink(size_t expected) : m_block(std::max<size_t>(expected, 64)) {}

    /** Room for `count` more bytes; write them, then call advance with their end. */
    uint8_t* room(size_t count)
    {
        // Doubling keeps the number of reallocations small for long tracks. Growing may move the
        // block, so a pointer from an earlier call is no longer valid.
        if (m_used + count > m_block.getSize())
            m_block.setSize(std::max(m_block.getSize() * 2, m_used + count));
        return static_cast<uint8_t*>(m_block.getData()) + m_used;
    }
    // Takes the end pointer and not a count, since the encoder reserves the worst case and often
    // writes less.
    void advance(uint8_t const* end) noexcept { m_used = size_t(end - static_cast<uint8_t const*>(m_block.getData())); }

    void const* data() const noexcept { return m_block.getData(); }
    size_t size() const noexcept { return m_used; }
    juce::MemoryBlock take()
    {
        // Cuts off the unused reserve. The sink has given its block away afterwards.
        m_block.setSize(m_used);
        return std::move(m_block);
    }

private:
    juce::MemoryBlock m_block;
    size_t m_used = 0;
};

/** Encodes messages (in the order given) as one MTrk body with running status. */
template <typename Messages>
void encodeEvents(Messages const& messages, double endTick, ByteSink& body)
{
    uint8_t running = 0;
    int64_t last = 0;
    for (juce::MidiMessage const& m : messages)
    {
        // Absolute times are rounded, not the deltas, so rounding errors don't add up over a
        // track. A time before the previous event, or below zero, is raised, which keeps the delta
        // from going negative: tick 478 after 480 is written at 480 with delta 0.
        auto tick = std::max<int64_t>(last, (int64_t) std::llround(std::max(0.0, m.getTimeStamp())));
        auto const* raw = m.getRawData();
        auto const size = size_t(m.getRawDataSize());
        // The delta, the status and a length take at most 11 bytes besides the data.
        auto* out = putVLQ(body.room(size + 11), uint32_t(tick - last));
        last = tick;
        if (raw[0] == 0xFF)
        {
            // The message already holds its type and length as the file stores them.
            out = std::copy(raw, raw + size, out);
            running = 0;
        }
        else if (raw[0] == 0xF0 || raw[0] == 0xF7)
        {
            *out++ = raw[0];
            // The length counts the bytes after the status, so F0 43 12 F7 is written as F0 03 43
            // 12 F7. This undoes the step in parseEvents.
            out = putVLQ(out, uint32_t(size - 1));
            out = std::copy(raw + 1, raw + size, out);
            running = 0;
        }
        else
        {
            // A repeated status is left out: after 90 3C 64, a further 90 3E 64 at the same tick
            // is written as 00 3E 64. Meta and system exclusive events reset the running status,
            // so the next channel message writes its status in full.
            if (raw[0] != running)
                *out++ = raw[0];
            running = raw[0];
            out = std::copy(raw + 1, raw + size, out);
        }
        body.advance(out);
    }
    // An end before the last event is moved to it, so passing 0 means that the track ends with its
    // last event.
    auto end = std::max<int64_t>(last, (int64_t) std::llround(std::max(0.0, endTick)));
    // Five bytes at most for the delta and three for the end of track event.
    auto* out = putVLQ(body.room(8), uint32_t(end - last));
    *out++ = 0xFF;
    *out++ = 0x2F;
    *out++ = 0x00;
    body.advance(out);
}

/** The messages of a juce sequence, in its order. */
struct JuceMessages
{
    // Only a reference: the sequence has to outlive this view.
    juce::MidiMessageSequence const& events;

    // Has just the operators a range-based for loop uses, so encodeEvents can run over both
    // message sources.
    struct Iterator
    {
        juce::MidiMessageSequence::MidiEventHolder* const* p;
        juce::MidiMessage const& operator*() const { return (*p)->message; }
        Iterator& operator++()
        {
            ++p;
            return *this;
        }
        bool operator!=(Iterator const& other) const { return p != other.p; }
    };
    Iterator begin() const { return { events.begin() }; }
    Iterator end() const { return { events.end() }; }
};

/** Messages through a list of pointers. */
struct MessageList
{
    // Refers to the caller's list, which must neither change nor go away during the encoding.
    std::vector<juce::MidiMessage const*> const& list;

    struct Iterator
    {
        juce::MidiMessage const* const* p;
        juce::MidiMessage const& operator*() const { return **p; }
        Iterator& operator++()
        {
            ++p;
            return *this;
        }
        bool operator!=(Iterator const& other) const { return p != other.p; }
    };
    Iterator begin() const { return { list.data() }; }
    Iterator end() const { return { list.data() + list.size() }; }
};
} // namespace

void MidiFile::writeTrack(juce::MidiMessageSequence const& events, double endTick, juce::OutputStream& out)
{
    // Four bytes per event is a starting guess; the sink grows when the events need more.
    ByteSink body((size_t) events.getNumEvents() * 4 + 16);
    encodeEvents(JuceMessages { events }, endTick, body);
    writeChunk(out, "MTrk", body.data(), body.size());
}

juce::MemoryBlock MidiFile::trackBody(kormi::midi::MessageSequence const& events, juce::MidiMessage const* first,
                                      double endTick)
{
    // A juce::MidiMessageSequence keeps its events stably sorted by time stamp, with
    // `first` inserted ahead of the events of its time: the same order here.
    std::vector<juce::MidiMessage const*> list;
    list.reserve(events.size() + 1);
    for (auto const* e : events)
        list.push_back(&e->m_message);
    auto const byTime = [](juce::MidiMessage const* a, juce::MidiMessage const* b) {
        return a->getTimeStamp() < b->getTimeStamp();
    };
    // Events that are already in order skip the sort. The stable sort leaves those of equal time
    // as they were, which matters for a bank select before its program change.
    if (!std::is_sorted(list.begin(), list.end(), byTime))
        std::stable_sort(list.begin(), list.end(), byTime);
    // The lower bound is the first event not earlier than the new one, so it lands ahead of those
    // at its own time.
    if (first != nullptr)
        list.insert(std::lower_bound(list.begin(), list.end(), first, byTime), first);
    ByteSink body(list.size() * 4 + 16);
    encodeEvents(MessageList { list }, endTick, body);
    return body.take();
}

void MidiFile::writeChunk(juce::OutputStream& out, juce::String const& tag, void const* data, size_t size)
{
    // No padding byte follows an odd length, just as walkChunks and parseRecords expect none.
    writeTag(out, tag);
    writeBE32(out, uint32_t(size));
    out.write(data, size);
}

bool MidiFile::write(juce::OutputStream& target) const
{
    // Built in memory first: OutputStream reports failures only through write().
    juce::MemoryOutputStream out;
    juce::MemoryOutputStream header;
    header.writeShortBigEndian((short) m_format);
    header.writeShortBigEndian((short) numTracks());
    header.writeShortBigEndian((short) m_ppq);
    writeChunk(out, "MThd", header.getData(), header.getDataSize());
    // A track without a stored end gets 0, which the encoder raises to its last event.
    for (size_t i = 0; i < m_tracks.size(); ++i)
        writeTrack(m_tracks[i], i < m_trackEnds.size() ? m_trackEnds[i] : 0.0, out);
    // Raw bodies are written only when there are no parsed tracks, so a track is not written
    // twice.
    if (m_tracks.empty())
        for (auto const& body : m_trackData)
            writeChunk(out, "MTrk", body.getData(), body.getSize());
    for (auto const& c : m_chunks)
        writeChunk(out, c.tag, c.data.getData(), c.data.getSize());
    auto ok = target.write(out.getData(), out.getDataSize());
    target.flush();
    return ok;
}

MidiFile::Chunk const* MidiFile::findChunk(juce::String const& tag) const
{
    // With several chunks of one tag the first is returned. The pointer holds until the list of
    // chunks changes.
    for (auto const& c : m_chunks)
        if (c.tag == tag)
            return &c;
    return nullptr;
}

double MidiFile::lengthInTicks() const
{
    // Covers the parsed tracks only: with bodies still raw the result is 0 until parseTrackData
    // has run. The stored end counts as well, since a track may go on in silence after its last
    // event.
    double end = 0;
    for (size_t i = 0; i < m_tracks.size(); ++i)
    {
        end = std::max(end, m_tracks[i].getEndTime());
        if (i < m_trackEnds.size())
            end = std::max(end, m_trackEnds[i]);
    }
    return end;
}

juce::Result MidiFile::parseRecords(juce::MemoryBlock const& block, std::vector<Record>& out)
{
    auto data = static_cast<uint8_t const*>(block.getData());
    size_t const size = block.getSize();
    size_t pos = 0;
    while (pos < size)
    {
        // Stricter than walkChunks: leftover bytes too few for a header are an error here. An
        // empty block is valid and adds no record.
        if (size - pos < 8)
            return juce::Result::fail("Truncated record");
        Record r;
        r.tag = tagOf(data + pos);
        size_t length = readBE32(data + pos + 4);
        pos += 8;
        if (length > size - pos)
            return juce::Result::fail("Truncated record " + r.tag);
        r.data = juce::MemoryBlock(data + pos, length);
        pos += length;
        // Records are added to what the caller's list holds, and those read before an error stay
        // in it.
        out.push_back(std::move(r));
    }
    return juce::Result::ok();
}

juce::MemoryBlock MidiFile::writeRecords(std::vector<Record> const& records)
{
    // Undoes parseRecords; an empty list gives an empty block.
    juce::MemoryOutputStream out;
    for (auto const& r : records)
        writeChunk(out, r.tag, r.data.getData(), r.data.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock MidiFile::jsonBytes(juce::var const& value)
{
    std::string text;
    kormi::writeJSON(value, text);
    // The text is stored without a terminating zero, so its length comes from the record or chunk
    // around it.
    return juce::MemoryBlock(text.data(), text.size());
}

namespace
{
/** Text that is not of the plain form: read by the general reader. */
juce::Result parseGeneralJson(juce::MemoryBlock const& data, juce::var& out)
{
    auto const* chars = static_cast<char const*>(data.getData());
    // Plain ASCII text is taken as it is: it needs none of the repairs that textFromBytes
    // makes to other text.
    auto const* bytes = static_cast<uint8_t const*>(data.getData());
    // A zero byte also sends the text to the repairing reader.
    bool const ascii = std::all_of(bytes, bytes + data.getSize(), [](uint8_t b) { return b != 0 && b < 0x80; });
    auto text = ascii ? juce::String(juce::CharPointer_UTF8(chars), juce::CharPointer_UTF8(chars + data.getSize()))
                      : kormi::textFromBytes(data.getData(), data.getSize());
    // A slot may hold a plain value.
    return kormi::parseJSONValue(text, out);
}
} // namespace

juce::Result MidiFile::parseJson(juce::MemoryBlock const& data, juce::var& out)
{
    // Our own documents take the fast parser; it gives the value the general reader
    // would give, and leaves any other text to it.
    if (kormi::parsePlainJSON(static_cast<char const*>(data.getData()), data.getSize(), out))
        return juce::Result::ok();
    return parseGeneralJson(data, out);
}

juce::Result MidiFile::parseJson(juce::MemoryBlock const& data, kormi::PlainJSONDocument& out)
{
    // When the fast parser declines the text, the general reader makes a plain value and the
    // document is filled from that, so callers need not know which one ran.
    if (out.parse(static_cast<char const*>(data.getData()), data.getSize()))
        return juce::Result::ok();
    juce::var value;
    if (auto r = parseGeneralJson(data, value); r.failed())
        return r;
    out.assign(value);
    return juce::Result::ok();
}

juce::MemoryBlock MidiFile::Prst::encode(std::vector<juce::var> const& slots)
{
    std::vector<Record> records;
    // The slot number is part of the tag, so a void slot can simply be left out: values in slots 0
    // and 2 give MEM0 and MEM2. Slots beyond the fourth are not written.
    for (size_t i = 0; i < slots.size() && i < 4; ++i)
        if (!slots[i].isVoid())
            records.push_back({ "MEM" + juce::String(i), jsonBytes(slots[i]) });
    return writeRecords(records);
}

juce::Result MidiFile::Prst::decode(juce::MemoryBlock const& data, std::vector<juce::var>& slots)
{
    std::vector<Record> records;
    if (auto r = parseRecords(data, records); r.failed())
        return juce::Result::fail("PRST: " + r.getErrorMessage());
    // Four slots in any case; one without a record stays void. The caller's list is replaced only
    // when all of them have parsed.
    std::vector<juce::var> parsed(4);
    for (auto const& record : records)
    {
        if (!record.tag.startsWith("MEM"))
            continue;
        // Tags read from a block have four characters, so the last one is the digit: MEM2 gives 2.
        // Records with another ending are skipped, and of two with the same digit the later one
        // wins.
        auto index = record.tag.getLastCharacter() - '0';
        if (index < 0 || index > 3)
            continue;
        if (auto r = parseJson(record.data, parsed[size_t(index)]); r.failed())
            return juce::Result::fail("PRST " + record.tag + ": " + r.getErrorMessage());
    }
    slots = std::move(parsed);
    return juce::Result::ok();
}

juce::MemoryBlock MidiFile::Pad::encode(juce::var const& pads)
{
    // Void pads give no bytes at all instead of a JSON null.
    return pads.isVoid() ? juce::MemoryBlock() : jsonBytes(pads);
}

juce::Result MidiFile::Pad::decode(juce::MemoryBlock const& data, juce::var& pads)
{
    // Parsed into a local value, so an error leaves the caller's pads untouched.
    juce::var parsed;
    if (auto r = parseJson(data, parsed); r.failed())
        return juce::Result::fail("PADS: " + r.getErrorMessage());
    pads = parsed;
    return juce::Result::ok();
}

namespace
{
constexpr char const* PROTECTED_MESSAGE = "Failed to auto-save style as it is protected and cannot be modified";

/** Where a chunk of this tag goes among the chunks that follow the tracks. */
int chunkRank(juce::String const& tag)
{
    static juce::StringArray const order { MidiFile::TAG_VNTL, MidiFile::TAG_PRST, MidiFile::TAG_PADS,
                                           MidiFile::TAG_CASM };
    // The listed tags rank 0 to 3 and unknown ones 4, which puts them behind all the listed ones.
    auto i = order.indexOf(tag);
    return i < 0 ? order.size() : i;
}

// Gives 0 for a body that can't be read, has no version record or has one shorter than four bytes;
// Partial::write refuses 0 and below.
int styleVersion(juce::MemoryBlock const& vntl)
{
    std::vector<MidiFile::Record> records;
    if (MidiFile::parseRecords(vntl, records).failed())
        return 0;
    for (auto const& r : records)
        if (r.tag == MidiFile::TAG_STLE && r.data.getSize() >= 4)
            return (int) readBE32(static_cast<uint8_t const*>(r.data.getData()));
    return 0;
}
} // namespace

// Checks the file in full before anything is written, then builds the whole new image in memory
// and swaps it in through a temporary file. A refusal or a failure is logged and returns false.
bool MidiFile::Partial::write(Impl* part, juce::File const& file)
{
    jassert(part != nullptr);
    if (file.hasFileExtension(".pmid"))
    {
        spdlog::error(PROTECTED_MESSAGE);
        return false;
    }

    juce::MemoryBlock image;
    if (!file.loadFileAsData(image))
    {
        spdlog::error("Failed to auto-save style {0}: the file cannot be read", file.getFullPathName().toStdString());
        return false;
    }
    auto data = static_cast<uint8_t const*>(image.getData());
    // The contents are tested as well as the extension, so a renamed file of this kind is still
    // refused.
    if (image.getSize() >= 4 && std::memcmp(data, "QUAM", 4) == 0)
    {
        spdlog::error(PROTECTED_MESSAGE);
        return false;
    }

    std::vector<RawChunk> chunks;
    // A RIFF wrapper is not opened here, since the chunks are copied by their place in the bare
    // image.
    auto walked = (image.getSize() >= 4 && std::memcmp(data, "MThd", 4) == 0)
                      ? walkChunks(data, image.getSize(), chunks)
                      : juce::Result::fail("Not a MIDI file");
    auto vntl = std::find_if(chunks.begin(), chunks.end(), [](auto const& c) { return c.tag == TAG_VNTL; });
    // The order of the tests matters: the found chunk is looked into only after the search is
    // known to have succeeded.
    if (walked.failed() || vntl == chunks.end()
        || styleVersion(juce::MemoryBlock(data + vntl->offset, vntl->size)) <= 0)
    {
        spdlog::error(
            "Failed to auto-save style {0} as it is not in this application's style format and cannot be modified",
            file.getFullPathName().toStdString());
        return false;
    }

    auto const tag = part->tag();
    auto const body = part->bytes();
    auto const rank = chunkRank(tag);
    juce::MemoryOutputStream out;
    // An empty body counts as placed from the start, so an existing chunk of the tag is dropped
    // and none is written.
    bool placed = body.isEmpty();
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        auto const& c = chunks[i];
        auto const header = c.offset - 8;
        // The header and the tracks are copied before ranks are compared. As unlisted tags they
        // would rank 4 and pull the new chunk in front of them.
        if (c.tag == "MTrk" || c.tag == "MThd")
        {
            out.write(data + header, c.size + 8);
            continue;
        }
        if (c.tag == tag)
        {
            // The new body takes the place of the first chunk with its tag, and further chunks
            // with that tag are dropped.
            if (!placed)
                writeChunk(out, tag, body.getData(), body.getSize());
            placed = true;
            continue;
        }
        // Used when the new chunk's tag has not come up yet. With chunks ranked 0 and 3 in the
        // file and a new one of rank 2, the first is copied and the new one goes in before the
        // second. Should an old chunk of the tag follow later, it is dropped above.
        if (!placed && chunkRank(c.tag) > rank)
        {
            writeChunk(out, tag, body.getData(), body.getSize());
            placed = true;
        }
        out.write(data + header, c.size + 8);
    }
    // No chunk of a higher rank followed, so the new one goes last.
    if (!placed)
        writeChunk(out, tag, body.getData(), body.getSize());

    // The copy beside the file carries the writers' temporary name, which no browser lists;
    // it goes with the scope when the move fails.
    juce::TemporaryFile temp(file);
    // The target is replaced only after the copy has been written in full; if writing fails, the
    // old file is not touched.
    bool ok = temp.getFile().appendData(out.getData(), out.getDataSize()) && kormi::replaceTargetDurably(temp);
    if (!ok)
    {
        spdlog::error("Failed to auto-save style {0}: the file cannot be replaced",
                      file.getFullPathName().toStdString());
    }
    return ok;
}
} // namespace vantelo
