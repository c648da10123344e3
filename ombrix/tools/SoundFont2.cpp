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
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(unsigned char const* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string name20(unsigned char const* p)
{
    auto const* text = reinterpret_cast<char const*>(p);
    return std::string(text, strnlen(text, 20));
}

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
    while (at + 8 <= list.size)
    {
        auto const size = u32(list.data + at + 4);
        if (at + 8 + size > list.size)
            break;
        out.emplace_back(std::string(reinterpret_cast<char const*>(list.data + at), 4), Chunk { list.data + at + 8, size });
        at += 8 + size + (size & 1u);
    }
    return out;
}

struct Generators
{
    std::array<std::int16_t, SoundFont2::generatorCount> value {};
    std::array<bool, SoundFont2::generatorCount> set {};

    void apply(unsigned char const* record)
    {
        auto const op = u16(record);
        if (op >= SoundFont2::generatorCount)
            return;
        value[op] = static_cast<std::int16_t>(u16(record + 2));
        set[op] = true;
    }

    int get(int op, int fallback) const { return set[static_cast<std::size_t>(op)] ? value[static_cast<std::size_t>(op)] : fallback; }
    int lowOf(int op) const { return set[static_cast<std::size_t>(op)] ? (value[static_cast<std::size_t>(op)] & 0xff) : 0; }
    int highOf(int op) const
    {
        return set[static_cast<std::size_t>(op)] ? ((static_cast<std::uint16_t>(value[static_cast<std::size_t>(op)]) >> 8) & 0xff) : 127;
    }
};

/** The zones [first, last) of a bag list, each its generators over the global zone's. */
std::vector<Generators> zonesOf(Chunk bags, Chunk gens, std::size_t first, std::size_t last, int terminal)
{
    std::vector<Generators> zones;
    std::optional<Generators> global;
    std::size_t const bagCount = bags.size / 4, genCount = gens.size / 4;
    for (std::size_t b = first; b < last && b + 1 < bagCount; ++b)
    {
        std::size_t const from = u16(bags.data + 4 * b), to = u16(bags.data + 4 * (b + 1));
        Generators zone = global.value_or(Generators {});
        bool hasTerminal = false;
        for (std::size_t g = from; g < to && g < genCount; ++g)
        {
            zone.apply(gens.data + 4 * g);
            hasTerminal = hasTerminal || u16(gens.data + 4 * g) == terminal;
        }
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
        default: return true;
    }
}
} // namespace

bool SoundFont2::read(std::string const& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
    {
        error = "cannot open " + file;
        return false;
    }
    // Read in one go: the bank is a hundred and fifty megabytes.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    {
        error = "cannot read " + file;
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "sfbk", 4) != 0)
    {
        error = file + " is no SoundFont 2 bank";
        return false;
    }
    auto const riffSize = std::min<std::size_t>(u32(bytes.data() + 4), bytes.size() - 8);
    Chunk sdta, pdta;
    std::size_t at = 12;
    while (at + 8 <= riffSize + 8)
    {
        auto const size = u32(bytes.data() + at + 4);
        if (at + 8 + size > bytes.size())
            break;
        if (std::memcmp(bytes.data() + at, "LIST", 4) == 0 && size >= 4)
        {
            Chunk const list { bytes.data() + at + 8, size };
            if (std::memcmp(list.data, "sdta", 4) == 0)
                sdta = list;
            else if (std::memcmp(list.data, "pdta", 4) == 0)
                pdta = list;
        }
        at += 8 + size + (size & 1u);
    }
    if (sdta.data == nullptr || pdta.data == nullptr)
    {
        error = file + " has no sample data or no preset data";
        return false;
    }
    for (auto const& [id, chunk] : subChunks(sdta))
        if (id == "smpl")
        {
            m_data.resize(chunk.size / 2);
            auto* out = m_data.data();
            auto const* in16 = chunk.data;
            for (std::size_t i = 0, n = m_data.size(); i < n; ++i, in16 += 2)
                out[i] = static_cast<std::int16_t>(in16[0] | in16[1] << 8);
        }
    Chunk phdr, pbag, pgen, inst, ibag, igen, shdr;
    for (auto const& [id, chunk] : subChunks(pdta))
    {
        if (id == "phdr") phdr = chunk;
        else if (id == "pbag") pbag = chunk;
        else if (id == "pgen") pgen = chunk;
        else if (id == "inst") inst = chunk;
        else if (id == "ibag") ibag = chunk;
        else if (id == "igen") igen = chunk;
        else if (id == "shdr") shdr = chunk;
    }
    if (phdr.size < 76 || inst.size < 44 || shdr.size < 92 || m_data.empty())
    {
        error = file + " lacks a preset, an instrument or a sample";
        return false;
    }

    for (std::size_t s = 0; s + 1 < shdr.size / 46; ++s) // the last record ends the list
    {
        auto const* r = shdr.data + 46 * s;
        Sample sample;
        sample.name = name20(r);
        sample.start = u32(r + 20);
        sample.end = u32(r + 24);
        sample.loopStart = u32(r + 28);
        sample.loopEnd = u32(r + 32);
        sample.sampleRate = u32(r + 36);
        sample.originalPitch = r[40];
        sample.pitchCorrection = static_cast<signed char>(r[41]);
        sample.link = u16(r + 42);
        sample.type = u16(r + 44);
        m_samples.push_back(sample);
    }

    std::size_t const instrumentCount = inst.size / 22;
    for (std::size_t p = 0; p + 1 < phdr.size / 38; ++p)
    {
        auto const* r = phdr.data + 38 * p;
        Preset preset;
        preset.name = name20(r);
        preset.program = u16(r + 20);
        preset.bank = u16(r + 22);
        for (auto const& pz : zonesOf(pbag, pgen, u16(r + 24), u16(r + 38 + 24), instrument))
        {
            auto const i = static_cast<std::size_t>(pz.get(instrument, -1));
            if (i + 1 >= instrumentCount)
                continue;
            auto const* ir = inst.data + 22 * i;
            for (auto const& iz : zonesOf(ibag, igen, u16(ir + 20), u16(ir + 22 + 20), sampleID))
            {
                auto const s = static_cast<std::size_t>(iz.get(sampleID, -1));
                if (s >= m_samples.size() || (m_samples[s].type & 0x8000) != 0)
                    continue; // ROM samples are not in the file
                Generators g = iz;
                for (int op = 0; op < generatorCount; ++op)
                    if (additive(op) && pz.set[static_cast<std::size_t>(op)])
                    {
                        g.value[static_cast<std::size_t>(op)] = static_cast<std::int16_t>(
                            g.get(op, 0) + pz.value[static_cast<std::size_t>(op)]);
                        // A default not written is its own value plus the preset's.
                        if (!g.set[static_cast<std::size_t>(op)])
                        {
                            int base = 0;
                            switch (op)
                            {
                                case initialFilterFc: base = 13500; break;
                                case attackVolEnv:
                                case holdVolEnv:
                                case decayVolEnv:
                                case releaseVolEnv: base = -12000; break;
                                case scaleTuning: base = 100; break;
                                default: break;
                            }
                            g.value[static_cast<std::size_t>(op)] = static_cast<std::int16_t>(base + pz.value[static_cast<std::size_t>(op)]);
                        }
                        g.set[static_cast<std::size_t>(op)] = true;
                    }
                auto const& sample = m_samples[s];
                Zone z;
                z.sample = static_cast<int>(s);
                z.lowKey = std::max(iz.lowOf(keyRange), pz.lowOf(keyRange));
                z.highKey = std::min(iz.highOf(keyRange), pz.highOf(keyRange));
                z.lowVelocity = std::max(iz.lowOf(velRange), pz.lowOf(velRange));
                z.highVelocity = std::min(iz.highOf(velRange), pz.highOf(velRange));
                if (z.lowKey > z.highKey || z.lowVelocity > z.highVelocity)
                    continue;
                z.start = std::int64_t(sample.start) + g.get(startAddrsOffset, 0) + 32768LL * g.get(startAddrsCoarseOffset, 0);
                z.end = std::int64_t(sample.end) + g.get(endAddrsOffset, 0) + 32768LL * g.get(endAddrsCoarseOffset, 0);
                z.loopStart = std::int64_t(sample.loopStart) + g.get(startloopAddrsOffset, 0)
                              + 32768LL * g.get(startloopAddrsCoarseOffset, 0);
                z.loopEnd = std::int64_t(sample.loopEnd) + g.get(endloopAddrsOffset, 0)
                            + 32768LL * g.get(endloopAddrsCoarseOffset, 0);
                auto const root = g.get(overridingRootKey, -1);
                z.rootKey = root >= 0 && root <= 127 ? root : sample.originalPitch;
                z.tuneCents = 100 * g.get(coarseTune, 0) + g.get(fineTune, 0) + sample.pitchCorrection;
                z.sampleModes = g.get(sampleModes, 0) & 3;
                z.panTenths = g.get(pan, 0);
                z.attenuationCentibels = g.get(initialAttenuation, 0);
                z.scaleTuning = g.get(scaleTuning, 100);
                z.exclusiveClass = g.get(exclusiveClass, 0);
                z.attack = g.get(attackVolEnv, -12000);
                z.hold = g.get(holdVolEnv, -12000);
                z.decay = g.get(decayVolEnv, -12000);
                z.sustain = g.get(sustainVolEnv, 0);
                z.release = g.get(releaseVolEnv, -12000);
                z.filterCents = g.get(initialFilterFc, 13500);
                z.filterQ = g.get(initialFilterQ, 0);
                preset.zones.push_back(z);
            }
        }
        m_presets.push_back(std::move(preset));
    }
    return true;
}

SoundFont2::Preset const* SoundFont2::preset(int bank, int program) const
{
    for (auto const& p : m_presets)
        if (p.bank == bank && p.program == program)
            return &p;
    return nullptr;
}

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
