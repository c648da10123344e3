/*
 * Walks the chunks of a RIFF or RF64 WAVE stream and refuses it when a stated size or count
 * exceeds the bytes behind it, before an audio format gets to parse it. Both open overloads lead
 * to check, which wraps the stream in a Bytes reader and hands it to checkChunks; that bounds each
 * chunk and passes the "fmt ", "smpl", "cue " and "LIST" bodies to their own checks. Those checks
 * rely on the chunk's length having been bounded first. The stream position is shared by all
 * steps, so check puts it back before the formats are tried from the same place.
 */
#include "kormi/audio/GuardedWavOpener.h"

#include <cstdint>
#include <cstring>

namespace kormi
{
namespace
{
// Packs four characters with the first in the lowest byte, the order in which Bytes::u32 assembles
// a value, so an identifier read from the file compares directly: "RIFF" becomes 0x46464952. The
// array of 5 is four characters and the terminating zero, so a literal of another length does not
// compile.
constexpr uint32_t tag(char const (&name)[5])
{
    return (uint32_t) (uint8_t) name[0] | (uint32_t) (uint8_t) name[1] << 8 | (uint32_t) (uint8_t) name[2] << 16
           | (uint32_t) (uint8_t) name[3] << 24;
}

constexpr uint32_t RIFF_S = tag("RIFF");
constexpr uint32_t RF64_S = tag("RF64");
constexpr uint32_t WAVE_S = tag("WAVE");
constexpr uint32_t DS64_S = tag("ds64");
constexpr uint32_t FMT_S = tag("fmt ");
constexpr uint32_t DATA_S = tag("data");
constexpr uint32_t SMPL_S = tag("smpl");
constexpr uint32_t CUE_S = tag("cue ");
constexpr uint32_t LIST_S = tag("LIST");
constexpr uint32_t ADTL_S = tag("adtl");
constexpr uint32_t LABL_S = tag("labl");
constexpr uint32_t NOTE_S = tag("note");
constexpr uint32_t LTXT_S = tag("ltxt");

constexpr uint64_t SMPL_HEADER_BYTES_S = 36;
constexpr uint64_t SMPL_LOOP_BYTES_S = 24;
constexpr uint64_t CUE_POINT_BYTES_S = 24;
constexpr uint64_t LTXT_FIELDS_BYTES_S = 20;

// Turns an identifier back into text for an error message. The bytes come from the file, so
// whatever is not printable ASCII becomes '?'.
juce::String nameOf(uint32_t id)
{
    char text[5] = { (char) (id & 0xff), (char) ((id >> 8) & 0xff), (char) ((id >> 16) & 0xff), (char) (id >> 24), 0 };
    for (int i = 0; i < 4; ++i)
        if (text[i] < 0x20 || text[i] > 0x7e)
            text[i] = '?';
    return "\"" + juce::String(text) + "\"";
}

juce::String number(uint64_t value)
{
    return juce::String((juce::int64) value);
}

// Reads the stream at positions counted from where the check started, never beyond
// the bytes it holds.
class Bytes
{
public:
    Bytes(juce::InputStream& in, juce::int64 origin, uint64_t size) : m_in(in), m_origin(origin), m_size(size) {}

    uint64_t size() const noexcept { return m_size; }

    bool read(uint64_t at, void* dest, int count)
    {
        // The position is compared first because the subtraction is unsigned and would wrap if it
        // lay past the end. With 100 bytes, a read of 4 at 98 fails, since only 2 remain.
        if (at > m_size || (uint64_t) count > m_size - at || !m_in.setPosition(m_origin + (juce::int64) at))
            return false;
        // A short read counts as a failure, so callers never work on a partly filled buffer.
        return m_in.read(dest, count) == count;
    }

    // Assembles the value byte by byte, which gives the file's little-endian meaning on a host of
    // either byte order. On failure value keeps what it held.
    bool u32(uint64_t at, uint32_t& value)
    {
        uint8_t b[4];
        if (!read(at, b, 4))
            return false;
        value = (uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16 | (uint32_t) b[3] << 24;
        return true;
    }

    bool u16(uint64_t at, uint16_t& value)
    {
        uint8_t b[2];
        if (!read(at, b, 2))
            return false;
        value = (uint16_t) (b[0] | b[1] << 8);
        return true;
    }

    // The low half comes first in the file. Both halves must be read before value changes.
    bool u64(uint64_t at, uint64_t& value)
    {
        uint32_t low = 0, high = 0;
        if (!u32(at, low) || !u32(at + 4, high))
            return false;
        value = (uint64_t) high << 32 | low;
        return true;
    }

private:
    juce::InputStream& m_in;
    juce::int64 m_origin;
    uint64_t m_size;
};

juce::Result truncated(juce::String const& what)
{
    return juce::Result::fail("the file ends inside " + what);
}

juce::Result checkFormat(Bytes& bytes, uint64_t body, uint64_t length)
{
    // The last field used is the 16-bit sample size at offset 14, so 16 bytes cover everything
    // read below.
    if (length < 16)
        return juce::Result::fail("the \"fmt \" chunk holds " + number(length) + " bytes, fewer than 16");
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    if (!bytes.u16(body + 2, channels) || !bytes.u32(body + 4, rate) || !bytes.u16(body + 14, bits))
        return truncated("the \"fmt \" chunk");
    if (channels < 1 || channels > GuardedWavOpener::MAX_CHANNELS_S)
        return juce::Result::fail("the file names " + juce::String(channels) + " channels (1 to "
                                  + juce::String(GuardedWavOpener::MAX_CHANNELS_S) + " are read)");
    // Compared as unsigned, so a rate of 0x80000000 or more counts as too large and not as a
    // negative number.
    if (rate < 1 || rate > (uint32_t) GuardedWavOpener::MAX_SAMPLE_RATE_S)
        return juce::Result::fail("the file names a sample rate of " + number(rate) + " Hz");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::Result::fail("the file names " + juce::String(bits)
                                  + " bits per sample (8, 16, 24 or 32 are read)");
    return juce::Result::ok();
}

juce::Result checkSampler(Bytes& bytes, uint64_t body, uint64_t length)
{
    if (length < SMPL_HEADER_BYTES_S)
        return juce::Result::fail("the \"smpl\" chunk holds " + number(length) + " bytes, fewer than its header");
    uint32_t loops = 0;
    if (!bytes.u32(body + 28, loops))
        return truncated("the \"smpl\" chunk");
    // Whole loops that fit after the header: a length of 60 leaves 24 bytes, room for 1, so a
    // count of 2 is refused. Left-over bytes that make no whole loop are ignored by the division.
    auto const room = (length - SMPL_HEADER_BYTES_S) / SMPL_LOOP_BYTES_S;
    if (loops > room)
        return juce::Result::fail("the \"smpl\" chunk claims " + number(loops) + " loops but holds room for "
                                  + number(room));
    return juce::Result::ok();
}

juce::Result checkCues(Bytes& bytes, uint64_t body, uint64_t length)
{
    if (length < 4)
        return juce::Result::fail("the \"cue \" chunk holds " + number(length) + " bytes, fewer than its count");
    uint32_t cues = 0;
    if (!bytes.u32(body, cues))
        return truncated("the \"cue \" chunk");
    // The points follow the 4-byte count: a length of 52 gives (52 - 4) / 24 = 2.
    auto const room = (length - 4) / CUE_POINT_BYTES_S;
    if (cues > room)
        return juce::Result::fail("the \"cue \" chunk claims " + number(cues) + " cue points but holds room for "
                                  + number(room));
    return juce::Result::ok();
}

juce::Result checkList(Bytes& bytes, uint64_t body, uint64_t length)
{
    if (length < 4)
        return juce::Result::fail("a \"LIST\" chunk holds " + number(length) + " bytes, fewer than its type");
    uint32_t type = 0;
    if (!bytes.u32(body, type))
        return truncated("a \"LIST\" chunk");
    // Lists of other types are not walked; their outer length has already been checked by
    // checkChunks.
    if (type != ADTL_S)
        return juce::Result::ok();

    auto const end = body + length;
    for (auto at = body + 4; at < end;)
    {
        uint32_t id = 0, size = 0;
        // The loop condition keeps at below end, so the subtraction cannot wrap; once 8 bytes are
        // known to remain, entry is at most end as well.
        if (end - at < 8 || !bytes.u32(at, id) || !bytes.u32(at + 4, size))
            return juce::Result::fail("a label list ends inside the header of one of its entries");
        auto const entry = at + 8;
        if (size > end - entry)
            return juce::Result::fail("the label list entry " + nameOf(id) + " claims " + number(size)
                                      + " bytes, more than its list holds");
        if ((id == LABL_S || id == NOTE_S) && size < 4)
            return juce::Result::fail("the label list entry " + nameOf(id) + " is too short for its identifier");
        if (id == LTXT_S && size < LTXT_FIELDS_BYTES_S)
            return juce::Result::fail("the label list entry \"ltxt\" is too short for its fields");
        // Entries are padded to an even length. Each turn moves on by at least the 8 header bytes,
        // so the walk ends even on entries of size 0. A last odd entry without its pad byte puts
        // at one past end, which the loop condition accepts as finished.
        at = entry + size + (size & 1u);
    }
    return juce::Result::ok();
}

// Follows the chunks from header to header and stops at the first failure. It does not demand that
// a "fmt " or "data" chunk is present; it judges only those it meets.
juce::Result checkChunks(Bytes& bytes)
{
    uint32_t id = 0, riffSize = 0, form = 0;
    if (!bytes.u32(0, id) || (id != RIFF_S && id != RF64_S) || !bytes.u32(8, form) || form != WAVE_S)
        return juce::Result::ok(); // no WAVE file: another format decides
    if (!bytes.u32(4, riffSize))
        return truncated("its header");

    // The form type at offset 8 was read, so size is at least 12 and size - 8 below cannot wrap.
    auto const size = bytes.size();
    // Widened before adding, as 8 plus a 32-bit size near the maximum would wrap in 32 bits.
    uint64_t end = 8 + (uint64_t) riffSize;
    uint64_t at = 12;
    uint64_t dataSize64 = 0;
    if (id == RF64_S)
    {
        uint32_t ds64 = 0, length = 0;
        if (!bytes.u32(12, ds64) || ds64 != DS64_S || !bytes.u32(16, length))
            return juce::Result::fail("the RF64 file has no \"ds64\" chunk first");
        // The length field at 16 was read, so size is at least 20. The minimum of 28 covers both
        // 64-bit sizes read next, at 20 and 28.
        if (length < 28 || length > size - 20)
            return juce::Result::fail("the \"ds64\" chunk claims " + number(length) + " bytes");
        uint64_t riffSize64 = 0;
        if (!bytes.u64(20, riffSize64) || !bytes.u64(28, dataSize64))
            return truncated("the \"ds64\" chunk");
        // Adding 8 to a claim near the 64-bit maximum would wrap to a small number and pass, so
        // such a claim is replaced by size + 2, the smallest value the next test refuses.
        end = riffSize64 > size ? size + 2 : 8 + riffSize64; // a claim beyond the file is refused below
        at = 20 + (uint64_t) length + (length & 1u);
    }
    // One byte of excess is allowed for a missing final pad byte: in a file of 100 bytes a stated
    // size of 93 gives end 101 and passes, 94 gives 102 and fails.
    if (end > size + 1)
        return juce::Result::fail("the file claims " + number(end - 8) + " bytes of content but holds "
                                  + number(size - 8));
    end = juce::jmin(end, size);

    // The pad byte can carry at past end, so the order is tested before the unsigned subtraction.
    // Fewer than 8 bytes left over cannot hold a header and are ignored.
    while (at < end && end - at >= 8)
    {
        uint32_t chunk = 0, length32 = 0;
        if (!bytes.u32(at, chunk) || !bytes.u32(at + 4, length32))
            return truncated("a chunk header");
        uint64_t length = length32;
        // In RF64 a 32-bit data size of all ones means that the real size is the one from "ds64".
        if (id == RF64_S && chunk == DATA_S && length32 == 0xffffffffu)
            length = dataSize64;
        auto const body = at + 8;
        // At least 8 bytes were left, so body is at most size and the subtraction cannot wrap.
        // This bound also keeps the sums in the chunk checks and in the step to the next chunk
        // from overflowing.
        if (length > size - body)
            return juce::Result::fail("the chunk " + nameOf(chunk) + " claims " + number(length) + " bytes but only "
                                      + number(size - body) + " follow");
        auto result = juce::Result::ok();
        if (chunk == FMT_S)
            result = checkFormat(bytes, body, length);
        else if (chunk == SMPL_S)
            result = checkSampler(bytes, body, length);
        else if (chunk == CUE_S)
            result = checkCues(bytes, body, length);
        else if (chunk == LIST_S)
            result = checkList(bytes, body, length);
        if (result.failed())
            return result;
        at = body + length + (length & 1u);
    }
    return juce::Result::ok();
}
} // namespace

juce::Result GuardedWavOpener::check(juce::InputStream& stream)
{
    auto const origin = stream.getPosition();
    auto const total = stream.getTotalLength();
    if (total < 0)
    {
        // Without a length nothing can be checked: only a stream that is no WAVE file passes.
        char head[4] = {};
        // This goes by the first four bytes alone, so a RIFF stream of a form other than WAVE is
        // refused here too.
        auto const got = stream.read(head, 4);
        stream.setPosition(origin);
        if (got == 4 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0))
            return juce::Result::fail("the file's length is unknown");
        return juce::Result::ok();
    }
    // A position past the stated total gives a size of 0 instead of a huge unsigned one.
    Bytes bytes(stream, origin, (uint64_t) juce::jmax<juce::int64>(0, total - origin));
    auto const result = checkChunks(bytes);
    stream.setPosition(origin);
    return result;
}

std::unique_ptr<juce::AudioFormatReader> GuardedWavOpener::open(juce::AudioFormatManager& formats,
                                                                std::unique_ptr<juce::InputStream> stream,
                                                                juce::String& error)
{
    error.clear();
    if (stream == nullptr)
    {
        error = "the file cannot be read";
        return nullptr;
    }
    auto const checked = check(*stream);
    if (checked.failed())
    {
        error = checked.getErrorMessage();
        return nullptr;
    }
    auto const origin = stream->getPosition();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        // A format that declined the stream may have moved it, so each one starts from the same
        // position.
        stream->setPosition(origin);
        // With false the format leaves the stream alive when it declines, so the next can try it;
        // until a reader exists, the unique_ptr still owns it.
        std::unique_ptr<juce::AudioFormatReader> reader(
            formats.getKnownFormat(i)->createReaderFor(stream.get(), false));
        if (reader != nullptr)
        {
            stream.release(); // the reader owns it now
            return reader;
        }
    }
    error = "no audio format reads the file";
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> GuardedWavOpener::open(juce::AudioFormatManager& formats,
                                                                juce::File const& file, juce::String& error)
{
    // A file that cannot be opened gives a null stream, which the other overload turns into an
    // error; the path is put in front of that text afterwards.
    auto reader = open(formats, std::unique_ptr<juce::InputStream>(file.createInputStream().release()), error);
    if (reader == nullptr)
        error = file.getFullPathName() + ": " + error;
    return reader;
}
} // namespace kormi
