/*
 * Loads a SoundFont 2 bank from a RIFF file and flattens its presets into zones ready to look up.
 * The file is read whole, its two lists are located, and views into those bytes are decoded into
 * samples, sample headers and presets. The views share one buffer that lives only during the load,
 * so whatever is kept is copied out. Sample headers come before presets, because building a zone
 * looks up its sample by index. Generators are layered twice: a list's global zone under its other
 * zones, then preset values added onto instrument values.
 */
#include "ombrix/tools/SoundFont2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace ombrix::tools
{
namespace
{
std::uint32_t u32(unsigned char const* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int. Bytes 10 27 00 00 (hex) give 0x2710, 10000.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(unsigned char const* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string name20(unsigned char const* p)
{
    auto const* text = reinterpret_cast<char const*>(p);
    // A name that fills all 20 bytes has no terminating zero, so the length is capped instead of
    // relying on one.
    return std::string(text, strnlen(text, 20));
}

// A view of a chunk's body that owns nothing: it is valid only while the file's bytes stay in
// place. Null data with size 0 means the chunk was not found.
struct Chunk
{
    unsigned char const* data = nullptr;
    std::size_t size = 0;
};

/** The sub-chunks of a LIST body, by four-character id. */
std::vector<std::pair<std::string, Chunk>> subChunks(Chunk list)
{
    std::vector<std::pair<std::string, Chunk>> out;
    std::size_t at = 4; // after the list type
    // At least the 8 bytes of id and size must be left before they are read.
    while (at + 8 <= list.size)
    {
        auto const size = u32(list.data + at + 4);
        // A chunk that claims more than the list holds ends the walk, and the chunks found before
        // it are kept.
        if (at + 8 + size > list.size)
            break;
        out.emplace_back(std::string(reinterpret_cast<char const*>(list.data + at), 4),
                         Chunk { list.data + at + 8, size });
        // Chunk bodies are padded to an even length that the size does not count: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1u);
    }
    return out;
}

// The generator values of one zone, indexed by generator number. A value means something only
// where its set flag is true, which lets a written 0 be told from a missing generator, whose
// default the reader supplies.
struct Generators
{
    std::array<std::int16_t, SoundFont2::generatorCount> value {};
    std::array<bool, SoundFont2::generatorCount> set {};

    void apply(unsigned char const* record)
    {
        // A record is two bytes of generator number and two of value. Numbers past the table are
        // skipped, which keeps both array writes in bounds; a repeated generator takes the later
        // value.
        auto const op = u16(record);
        if (op >= SoundFont2::generatorCount)
            return;
        value[op] = static_cast<std::int16_t>(u16(record + 2));
        set[op] = true;
    }

    int get(int op, int fallback) const
    {
        return set[static_cast<std::size_t>(op)] ? value[static_cast<std::size_t>(op)] : fallback;
    }
    // A range packs its low end in the low byte and its high end in the high byte: bytes 36 and 60
    // are stored as 15396, which gives back 36 here and 60 in highOf. An unset range reads as 0 to
    // 127.
    int lowOf(int op) const
    {
        return set[static_cast<std::size_t>(op)] ? (value[static_cast<std::size_t>(op)] & 0xff) : 0;
    }
    int highOf(int op) const
    {
        // The value goes through an unsigned type first, so that the shift brings in no sign bits.
        return set[static_cast<std::size_t>(op)]
                   ? ((static_cast<std::uint16_t>(value[static_cast<std::size_t>(op)]) >> 8) & 0xff)
                   : 127;
    }
};

/** The zones [first, last) of a bag list, each its generators over the global zone's. */
std::vector<Generators> zonesOf(Chunk bags, Chunk gens, std::size_t first, std::size_t last, int terminal)
{
    std::vector<Generators> zones;
    std::optional<Generators> global;
    std::size_t const bagCount = bags.size / 4, genCount = gens.size / 4;
    // A zone's generators end where the next bag's begin, so a bag is used only if another record
    // follows it. A missing bag chunk gives a count of 0 and thus no zones.
    for (std::size_t b = first; b < last && b + 1 < bagCount; ++b)
    {
        std::size_t const from = u16(bags.data + 4 * b), to = u16(bags.data + 4 * (b + 1));
        // Starting from a copy of the global zone lets the zone's own generators overwrite the
        // inherited ones.
        Generators zone = global.value_or(Generators {});
        bool hasTerminal = false;
        for (std::size_t g = from; g < to && g < genCount; ++g)
        {
            zone.apply(gens.data + 4 * g);
            hasTerminal = hasTerminal || u16(gens.data + 4 * g) == terminal;
        }
        // Only a zone that names its terminal, an instrument for presets or a sample for
        // instruments, is returned. Without one, the first zone becomes the global zone and a
        // later one is dropped.
        if (hasTerminal)
            zones.push_back(zone);
        else if (b == first)
        {
            // The global zone: generators every other zone of the list starts from.
            global = Generators {};
            for (std::size_t g = from; g < to && g < genCount; ++g)
                global->apply(gens.data + 4 * g);
        }
    }
    return zones;
}

/** A preset generator the instrument zone's value is offset by: not a range, an index or an address. */
bool additive(int op)
{
    switch (op)
    {
        case SoundFont2::keyRange:
        case SoundFont2::velRange:
        case SoundFont2::instrument:
        case SoundFont2::sampleID:
        case SoundFont2::sampleModes:
        case SoundFont2::exclusiveClass:
        case SoundFont2::overridingRootKey:
        case SoundFont2::startAddrsOffset:
        case SoundFont2::endAddrsOffset:
        case SoundFont2::startloopAddrsOffset:
        case SoundFont2::endloopAddrsOffset:
        case SoundFont2::startAddrsCoarseOffset:
        case SoundFont2::endAddrsCoarseOffset:
        case SoundFont2::startloopAddrsCoarseOffset:
        case SoundFont2::endloopAddrsCoarseOffset: return false;
        // Whatever is not listed above counts as additive, so a new generator holding a range,
        // index or address has to be added to the list.
        default: return true;
    }
}

/** The whole file into bytes; false with the error when it cannot be opened or read. */
bool readWholeFile(std::string const& file, std::vector<unsigned char>& bytes, std::string& error)
{
    // Opening at the end makes tellg give the file's length, which sizes the buffer; a tellg of -1
    // on failure is clamped to 0.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
    {
        error = "cannot open " + file;
        return false;
    }
    // Read in one go: the bank is a hundred and fifty megabytes.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    // The position is still at the end from the opening and must go back before the read.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    {
        error = "cannot read " + file;
        return false;
    }
    return true;
}

/** The "sdta" and "pdta" lists of the RIFF form; a chunk running past the file ends the walk. */
void findLists(std::vector<unsigned char> const& bytes, Chunk& sdta, Chunk& pdta)
{
    // Needs at least 8 bytes, or the subtraction wraps around; read checks for 12 before calling.
    // The smaller of the declared and the real length bounds the walk.
    auto const riffSize = std::min<std::size_t>(u32(bytes.data() + 4), bytes.size() - 8);
    // The first chunk follows "RIFF", the size and the form type, 4 bytes each.
    std::size_t at = 12;
    // The RIFF size counts from byte 8, hence the 8 added to get a position in the file.
    while (at + 8 <= riffSize + 8)
    {
        auto const size = u32(bytes.data() + at + 4);
        if (at + 8 + size > bytes.size())
            break;
        // The size test makes sure the list type compared below lies inside the chunk.
        if (std::memcmp(bytes.data() + at, "LIST", 4) == 0 && size >= 4)
        {
            // The body still begins with its list type, which subChunks steps over.
            Chunk const list { bytes.data() + at + 8, size };
            if (std::memcmp(list.data, "sdta", 4) == 0)
                sdta = list;
            else if (std::memcmp(list.data, "pdta", 4) == 0)
                pdta = list;
        }
        at += 8 + size + (size & 1u);
    }
}

/** The 16-bit little-endian samples of the "smpl" chunk into data (the last such chunk wins). */
void decodeSamples(Chunk sdta, std::vector<std::int16_t>& data)
{
    for (auto const& [id, chunk] : subChunks(sdta))
        if (id == "smpl")
        {
            // Two bytes make a sample, so an odd last byte is dropped.
            data.resize(chunk.size / 2);
            auto* out = data.data();
            auto const* in16 = chunk.data;
            // The narrowing restores the sign: bytes FF FF (hex) make 65535, which becomes -1.
            for (std::size_t i = 0, n = data.size(); i < n; ++i, in16 += 2)
                out[i] = static_cast<std::int16_t>(in16[0] | in16[1] << 8);
        }
}

/** The preset data's sub-chunks read here. */
struct PresetData
{
    // A sub-chunk that is absent keeps size 0, so loops bounded by its record count do not run.
    Chunk phdr, pbag, pgen, inst, ibag, igen, shdr;

    explicit PresetData(Chunk pdta)
    {
        for (auto const& [id, chunk] : subChunks(pdta))
        {
            if (id == "phdr")
                phdr = chunk;
            else if (id == "pbag")
                pbag = chunk;
            else if (id == "pgen")
                pgen = chunk;
            else if (id == "inst")
                inst = chunk;
            else if (id == "ibag")
                ibag = chunk;
            else if (id == "igen")
                igen = chunk;
            else if (id == "shdr")
                shdr = chunk;
        }
    }
};

/** The sample headers (46 bytes each), but the terminal record. */
void readSampleHeaders(Chunk shdr, std::vector<SoundFont2::Sample>& samples)
{
    for (std::size_t s = 0; s + 1 < shdr.size / 46; ++s) // the last record ends the list
    {
        auto const* r = shdr.data + 46 * s;
        SoundFont2::Sample sample;
        sample.name = name20(r);
        sample.start = u32(r + 20);
        sample.end = u32(r + 24);
        sample.loopStart = u32(r + 28);
        sample.loopEnd = u32(r + 32);
        sample.sampleRate = u32(r + 36);
        sample.originalPitch = r[40];
        // The correction is a signed byte: 0xFB means -5 cents, not 251.
        sample.pitchCorrection = static_cast<signed char>(r[41]);
        sample.link = u16(r + 42);
        sample.type = u16(r + 44);
        samples.push_back(sample);
    }
}

/** The instrument zone's generators with the preset zone's additive ones added. */
Generators withPresetOffsets(Generators const& iz, Generators const& pz)
{
    Generators g = iz;
    for (int op = 0; op < SoundFont2::generatorCount; ++op)
        if (additive(op) && pz.set[static_cast<std::size_t>(op)])
        {
            // For a generator the instrument zone did set, this sum is final; otherwise it is
            // replaced below by one that starts from the default.
            g.value[static_cast<std::size_t>(op)] =
                static_cast<std::int16_t>(g.get(op, 0) + pz.value[static_cast<std::size_t>(op)]);
            // A default not written is its own value plus the preset's.
            if (!g.set[static_cast<std::size_t>(op)])
            {
                // With no filter cutoff in the instrument zone and -1500 in the preset zone, the
                // result is 13500 - 1500 = 12000. These bases must match the fallbacks makeZone
                // passes to get, or a preset offset would start from a different default than an
                // untouched zone has.
                int base = 0;
                switch (op)
                {
                    case SoundFont2::initialFilterFc: base = 13500; break;
                    case SoundFont2::attackVolEnv:
                    case SoundFont2::holdVolEnv:
                    case SoundFont2::decayVolEnv:
                    case SoundFont2::releaseVolEnv: base = -12000; break;
                    case SoundFont2::scaleTuning: base = 100; break;
                    default: break;
                }
                g.value[static_cast<std::size_t>(op)] =
                    static_cast<std::int16_t>(base + pz.value[static_cast<std::size_t>(op)]);
            }
            // Marked last, because the test above needs to know whether the instrument zone itself
            // had set it.
            g.set[static_cast<std::size_t>(op)] = true;
        }
    return g;
}

/*  The zone of sample s that an instrument zone iz under a preset zone pz plays, with
    the summed generators g; false when the two zones' key or velocity ranges do not meet.
*/
bool makeZone(Generators const& iz, Generators const& pz, Generators const& g, SoundFont2::Sample const& sample,
              std::size_t s, SoundFont2::Zone& z)
{
    using G = SoundFont2;
    z.sample = static_cast<int>(s);
    // Ranges are intersected, not added: keys 36 to 60 under 48 to 72 leave 48 to 60, while 36 to
    // 47 under 48 to 72 leave nothing. They come from iz and pz, as g carries only the instrument
    // zone's ranges.
    z.lowKey = std::max(iz.lowOf(G::keyRange), pz.lowOf(G::keyRange));
    z.highKey = std::min(iz.highOf(G::keyRange), pz.highOf(G::keyRange));
    z.lowVelocity = std::max(iz.lowOf(G::velRange), pz.lowOf(G::velRange));
    z.highVelocity = std::min(iz.highOf(G::velRange), pz.highOf(G::velRange));
    // The zone is only partly filled at this point, so the caller must discard it on false.
    if (z.lowKey > z.highKey || z.lowVelocity > z.highVelocity)
        return false;
    // Coarse offsets count in steps of 32768 frames: a start of 1000 with a fine offset of 200 and
    // a coarse one of 1 gives 33968. The sum is 64-bit, so it may go below zero without wrapping.
    z.start =
        std::int64_t(sample.start) + g.get(G::startAddrsOffset, 0) + 32768LL * g.get(G::startAddrsCoarseOffset, 0);
    z.end = std::int64_t(sample.end) + g.get(G::endAddrsOffset, 0) + 32768LL * g.get(G::endAddrsCoarseOffset, 0);
    z.loopStart = std::int64_t(sample.loopStart) + g.get(G::startloopAddrsOffset, 0)
                  + 32768LL * g.get(G::startloopAddrsCoarseOffset, 0);
    z.loopEnd = std::int64_t(sample.loopEnd) + g.get(G::endloopAddrsOffset, 0)
                + 32768LL * g.get(G::endloopAddrsCoarseOffset, 0);
    // The fallback of -1 lies outside the keys 0 to 127, so an unset override and an invalid one
    // both lead to the sample's own pitch.
    auto const root = g.get(G::overridingRootKey, -1);
    z.rootKey = root >= 0 && root <= 127 ? root : sample.originalPitch;
    // Coarse tuning is in semitones: -1 coarse, 20 fine and a correction of 5 make -75 cents.
    z.tuneCents = 100 * g.get(G::coarseTune, 0) + g.get(G::fineTune, 0) + sample.pitchCorrection;
    z.sampleModes = g.get(G::sampleModes, 0) & 3;
    z.panTenths = g.get(G::pan, 0);
    z.attenuationCentibels = g.get(G::initialAttenuation, 0);
    z.scaleTuning = g.get(G::scaleTuning, 100);
    z.exclusiveClass = g.get(G::exclusiveClass, 0);
    z.attack = g.get(G::attackVolEnv, -12000);
    z.hold = g.get(G::holdVolEnv, -12000);
    z.decay = g.get(G::decayVolEnv, -12000);
    z.sustain = g.get(G::sustainVolEnv, 0);
    z.release = g.get(G::releaseVolEnv, -12000);
    z.filterCents = g.get(G::initialFilterFc, 13500);
    z.filterQ = g.get(G::initialFilterQ, 0);
    return true;
}

/** The zones a preset zone pz plays through its instrument i (ROM samples have none). */
void addInstrumentZones(PresetData const& d, std::size_t i, Generators const& pz,
                        std::vector<SoundFont2::Sample> const& samples, SoundFont2::Preset& preset)
{
    // An instrument's zones run from its own bag index, after the 20-byte name, to that of the
    // next 22-byte record, so i must not be the last record.
    auto const* ir = d.inst.data + 22 * i;
    for (auto const& iz : zonesOf(d.ibag, d.igen, u16(ir + 20), u16(ir + 22 + 20), SoundFont2::sampleID))
    {
        // A negative index turns into a huge unsigned one and is dropped by the bounds test, which
        // must come before samples[s] is read.
        auto const s = static_cast<std::size_t>(iz.get(SoundFont2::sampleID, -1));
        if (s >= samples.size() || (samples[s].type & 0x8000) != 0)
            continue; // ROM samples are not in the file
        auto const g = withPresetOffsets(iz, pz);
        SoundFont2::Zone z;
        if (makeZone(iz, pz, g, samples[s], s, z))
            preset.zones.push_back(z);
    }
}

/** The preset headers (38 bytes each), but the terminal record, with their zones. */
void readPresets(PresetData const& d, std::vector<SoundFont2::Sample> const& samples,
                 std::vector<SoundFont2::Preset>& presets)
{
    std::size_t const instrumentCount = d.inst.size / 22;
    for (std::size_t p = 0; p + 1 < d.phdr.size / 38; ++p)
    {
        auto const* r = d.phdr.data + 38 * p;
        SoundFont2::Preset preset;
        preset.name = name20(r);
        preset.program = u16(r + 20);
        preset.bank = u16(r + 22);
        // As with instruments, the end of the bag range is read from the next header; the loop
        // stops one record early, so there is one.
        for (auto const& pz : zonesOf(d.pbag, d.pgen, u16(r + 24), u16(r + 38 + 24), SoundFont2::instrument))
        {
            auto const i = static_cast<std::size_t>(pz.get(SoundFont2::instrument, -1));
            if (i + 1 >= instrumentCount)
                continue;
            addInstrumentZones(d, i, pz, samples, preset);
        }
        // A preset is kept even when none of its zones could be used, so its zone list may be
        // empty.
        presets.push_back(std::move(preset));
    }
}
} // namespace

bool SoundFont2::read(std::string const& file, std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!readWholeFile(file, bytes, error))
        return false;
    // The length is tested first because the comparisons read up to byte 11.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "sfbk", 4) != 0)
    {
        error = file + " is no SoundFont 2 bank";
        return false;
    }
    Chunk sdta, pdta;
    findLists(bytes, sdta, pdta);
    if (sdta.data == nullptr || pdta.data == nullptr)
    {
        error = file + " has no sample data or no preset data";
        return false;
    }
    decodeSamples(sdta, m_data);
    PresetData const d(pdta);
    // Each list ends with a terminal record, so one usable entry takes two: 2 x 38, 2 x 22 and 2 x
    // 46 bytes.
    if (d.phdr.size < 76 || d.inst.size < 44 || d.shdr.size < 92 || m_data.empty())
    {
        error = file + " lacks a preset, an instrument or a sample";
        return false;
    }
    readSampleHeaders(d.shdr, m_samples);
    readPresets(d, m_samples, m_presets);
    return true;
}

// The first preset with this bank and program wins, and null means there is none. The pointer
// leads into m_presets, so it holds only as long as that vector is unchanged.
SoundFont2::Preset const* SoundFont2::preset(int bank, int program) const
{
    for (auto const& p : m_presets)
        if (p.bank == bank && p.program == program)
            return &p;
    return nullptr;
}

// Returns a copy cut off at the end of the data: with 1000 frames stored, 50 from frame 990 give
// 10. A negative start, a count of 0 or less, or a start past the end gives an empty vector.
std::vector<std::int16_t> SoundFont2::frames(std::int64_t frame, std::int64_t count) const
{
    std::vector<std::int16_t> out;
    if (frame < 0 || count <= 0 || frame >= static_cast<std::int64_t>(m_data.size()))
        return out;
    auto const last = std::min<std::int64_t>(frame + count, static_cast<std::int64_t>(m_data.size()));
    out.assign(m_data.begin() + frame, m_data.begin() + last);
    return out;
}
} // namespace ombrix::tools
