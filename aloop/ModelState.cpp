#include "aloop/Model.h"
#include "kormi/Strings.h"

#include <spdlog/spdlog.h>
#include "vantelo/resources/Resource.h"

#include <cmath>
#include <limits>
#include <optional>

namespace aloop
{
namespace
{
/*  One loop record as stored, read completely before anything in the model changes,
    so a damaged or hostile record leaves the model as it was.
*/
struct LoopRecord
{
    juce::String path;
    int key = Model::FIRST_TRIGGER_KEY_S;
    bool fromChord = false; // versions 1 and 2: root and chord-type id instead of sets
    int root = -1;
    int typeId = -1;
    vantelo::MultiChord::Notes notes;
    vantelo::Scale::Ids symbols;
    unsigned int flags = 0;
    std::optional<float> gain;
    int transpositionMin = -12;
    int transpositionMax = 12;
    std::optional<int> tempoFactor;
};

// Reads little-endian fields and fails at once, instead of inventing zeros, when the
// stream ends early.
class FieldReader
{
public:
    explicit FieldReader(juce::InputStream& in) : m_in(in) {}

    bool ok() const noexcept { return m_ok; }

    // Bytes left, or a large figure when the stream does not know its length.
    juce::int64 remaining() const
    {
        auto const left = m_in.getNumBytesRemaining();
        return left >= 0 ? left : std::numeric_limits<juce::int64>::max();
    }

    int readInt()
    {
        if (!m_ok || remaining() < 4)
            return fail();
        char bytes[4];
        if (m_in.read(bytes, 4) != 4)
            return fail();
        return (int) juce::ByteOrder::littleEndianInt(bytes);
    }

    float readFloat()
    {
        auto const bits = readInt();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    juce::String readString()
    {
        juce::MemoryOutputStream text;
        while (m_ok)
        {
            if (m_in.isExhausted())
            {
                fail();
                break;
            }
            char c = 0;
            if (m_in.read(&c, 1) != 1)
            {
                fail();
                break;
            }
            if (c == 0)
                break;
            text.writeByte(c);
        }
        // The writer stores UTF-8; other bytes would be kept as they are and read past
        // their end by the path functions.
        if (m_ok && !kormi::isValidUTF8(text.getData(), text.getDataSize()))
            fail();
        return m_ok ? text.toUTF8() : juce::String();
    }

    // A count of items of at least itemBytes each, bounded by the bytes that remain
    // and by the given maximum.
    bool readCount(int& count, int itemBytes, int maximum)
    {
        count = readInt();
        if (!m_ok)
            return false;
        if (count < 0 || count > maximum || (juce::int64) count * itemBytes > remaining())
        {
            fail();
            return false;
        }
        return true;
    }

    int fail()
    {
        m_ok = false;
        return 0;
    }

private:
    juce::InputStream& m_in;
    bool m_ok = true;
};

template <size_t N>
bool readBitSet(FieldReader& in, std::bitset<N>& bits)
{
    int count = 0;
    if (!in.readCount(count, 4, (int) N))
        return false;
    for (int i = 0; i < count; ++i)
    {
        auto const index = in.readInt();
        if (!in.ok() || index < 0 || index >= (int) N)
            return in.fail(), false;
        bits.set((size_t) index);
    }
    return true;
}

template <size_t N>
void writeBitSet(juce::OutputStream& out, std::bitset<N> const& bits)
{
    out.writeInt((int) bits.count());
    for (size_t i = 0; i < N; ++i)
        if (bits.test(i))
            out.writeInt((int) i);
}

// The smallest loop record of each version, in bytes: the bound on the loop count.
int minimumRecordBytes(int version)
{
    switch (version)
    {
        case 1: return 1 + 1 + 4 * 4; // leading string, path, key, root, type, flags
        case 2: return 1 + 4 * 4;
        case 3: return 1 + 4 * 4; // path, key, two counts, flags
        case 7: return 1 + 4 * 8;
        default: return 1 + 4 * 7;
    }
}
} // namespace

void Model::write(juce::OutputStream& out)
{
    juce::ScopedLock lock(m_mutex);
    out.writeInt(VERSION_S);
    out.writeInt((int) m_mode);
    out.writeInt((int) m_options);
    out.writeInt((int) m_startMode);
    out.writeInt((int) m_loops.size());
    for (auto const& loop : m_loops)
    {
        out.writeString(vantelo::Resource::absoluteToRelative(vantelo::Resource::AudioLoop, loop->m_file));
        out.writeInt(loop->m_key);
        writeBitSet(out, loop->m_notes);
        writeBitSet(out, loop->m_symbols);
        out.writeInt((int) loop->m_flags);
        out.writeFloat(loop->m_gain);
        out.writeInt(loop->m_transpositionMin);
        out.writeInt(loop->m_transpositionMax);
        out.writeInt(loop->m_tempoFactor);
    }
}

namespace
{
/** One loop record of a version; false once the stream or a set in it is damaged. */
bool readLoopRecord(FieldReader& fields, int version, LoopRecord& record)
{
    if (version == 1)
        fields.readString();
    record.path = fields.readString();
    record.key = fields.readInt();
    if (version <= 2)
    {
        record.fromChord = true;
        record.root = fields.readInt();
        record.typeId = fields.readInt();
    }
    else if (!readBitSet(fields, record.notes) || !readBitSet(fields, record.symbols))
        return false;
    record.flags = (unsigned int) fields.readInt();
    if (version >= 4)
    {
        record.gain = fields.readFloat();
        record.transpositionMin = fields.readInt();
        record.transpositionMax = juce::jmax(record.transpositionMin, fields.readInt());
    }
    if (version >= 7)
        record.tempoFactor = fields.readInt();
    return true;
}

/** False, with the message logged, when a stored gain is not a finite number. */
bool gainsAreFinite(std::vector<LoopRecord> const& records)
{
    for (auto const& record : records)
        if (record.gain.has_value() && !std::isfinite(*record.gain))
        {
            spdlog::error("Failed to read audio loop(s): the gain of {0} is not a number", record.path.toStdString());
            return false;
        }
    return true;
}

/** False, with the message logged, when a loop refuses its record's tempo factor. */
bool tempoFactorsFit(std::vector<std::shared_ptr<Model::Loop>> const& loops, std::vector<LoopRecord> const& records)
{
    for (size_t i = 0; i < loops.size(); ++i)
    {
        if (!records[i].tempoFactor.has_value())
            continue;
        auto const problem = loops[i]->checkTempoFactor(*records[i].tempoFactor);
        if (problem.isNotEmpty())
        {
            spdlog::error("Failed to read audio loop(s): {0}", problem.toStdString());
            return false;
        }
    }
    return true;
}

/** The record's notes and chord symbols; an old record's root and chord type become both. */
void applyChordOf(Model::Loop& loop, LoopRecord const& record)
{
    loop.m_notes.reset();
    loop.m_symbols.reset();
    if (record.fromChord)
    {
        auto const pitchClass = (record.root % 12 + 12) % 12; // any stored int, even the largest
        auto const* scale = vantelo::Scale::byId(record.typeId);
        if (scale != nullptr)
        {
            auto const type = scale->m_id == 2 ? 3 : scale->m_id;
            loop.m_notes.set((size_t) pitchClass);
            loop.m_symbols.set((size_t) type);
            loop.setChord(pitchClass, type);
        }
        else
            loop.setChord(-1, -1);
    }
    else
    {
        loop.m_notes = record.notes;
        loop.m_symbols = record.symbols;
        vantelo::MultiChord const chord(record.notes, record.symbols);
        loop.setChord(chord.m_root, chord.m_scale);
    }
}

/*  The record's flags, gain, transposition range and tempo factor. A loop keeps its own
    one-shot flag until the record's gain comes with it (older records only set it).
*/
void applyPlayingOf(Model::Loop& loop, LoopRecord const& record)
{
    bool const oneShot = (record.flags & Model::OneShot) != 0;
    loop.m_flags = (record.flags & ~(unsigned int) Model::OneShot) | (loop.m_flags & Model::OneShot);
    if (record.gain.has_value())
    {
        loop.m_gain = *record.gain;
        loop.m_transpositionMin = record.transpositionMin;
        loop.m_transpositionMax = record.transpositionMax;
        if (oneShot)
            loop.setOneShot(true);
    }
    else if (oneShot)
        loop.m_flags |= Model::OneShot;
    // Also a factor back at 100 is applied, so an updated loop drops its old factor.
    if (record.tempoFactor.has_value())
        loop.setTempoFactor(*record.tempoFactor);
}
} // namespace

bool Model::read(juce::InputStream& in)
{
    FieldReader fields(in);
    auto const version = fields.readInt();
    if (!fields.ok())
        return false;
    if (version > VERSION_S)
    {
        spdlog::critical("Failed to read audio loop(s). Version higher than current version of the software");
        return false;
    }
    if (version < 1)
        return false;

    auto const mode = (unsigned int) fields.readInt();
    unsigned int options = m_options;
    unsigned int startMode = (mode & ByChord) != 0 ? 0u : 1u;
    if (version >= 5)
        options = (unsigned int) fields.readInt();
    if (version >= 6)
        startMode = (unsigned int) fields.readInt();

    int count = 0;
    if (!fields.readCount(count, minimumRecordBytes(version), std::numeric_limits<int>::max()))
        return false;

    std::vector<LoopRecord> records;
    records.reserve((size_t) count);
    for (int i = 0; i < count && fields.ok(); ++i)
    {
        LoopRecord record;
        if (!readLoopRecord(fields, version, record))
            return false;
        records.push_back(std::move(record));
    }
    if (!fields.ok())
        return false;
    if (!gainsAreFinite(records))
        return false;

    // The files are opened and the factors checked before anything changes, so a
    // refused record leaves the model as it was.
    std::vector<std::shared_ptr<Loop>> loops;
    if (m_updateExisting)
    {
        auto const existing = getLoops();
        for (size_t i = 0; i < records.size() && i < existing.size(); ++i)
            loops.push_back(existing[i]);
    }
    else
        for (auto const& record : records)
        {
            // A loop file lies inside the loops folder (or a bundle's): a stored path that
            // leads out of them, or names a folder, stands for no file, as the writer
            // stores a loop it cannot name.
            auto file = vantelo::Resource::relativeToAbsolute(vantelo::Resource::AudioLoop, record.path);
            if (!vantelo::Resource::isContained(vantelo::Resource::AudioLoop, file) || file.isDirectory())
                file = juce::File();
            loops.push_back(findAndCreateLoop(file));
        }
    if (!tempoFactorsFit(loops, records))
        return false;

    {
        juce::ScopedLock lock(m_mutex);
        m_mode = mode;
        m_options = options;
        m_startMode = startMode;
    }
    if (!m_updateExisting)
    {
        std::vector<std::shared_ptr<Loop>> dropped;
        {
            juce::ScopedLock lock(m_mutex);
            m_oneShots.clear();
            dropped.swap(m_loops);
        }
        notify(&m_loops);
        for (auto const& loop : loops)
            append(loop);
    }

    for (size_t i = 0; i < loops.size(); ++i)
    {
        auto const& record = records[i];
        auto const& loop = loops[i];

        loop->m_key = record.key;
        notify(loop.get(), &loop->m_key);

        applyChordOf(*loop, record);
        notify(loop.get(), &loop->m_notes);

        applyPlayingOf(*loop, record);
    }
    return true;
}
} // namespace aloop
