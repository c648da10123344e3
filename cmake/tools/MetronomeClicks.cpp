// Writes the metronome's two click sounds: "high.wav" (the accented beat) and "low.wav"
// (the other beats), 16-bit stereo PCM at 48 kHz, about 40 ms each. Built and run at
// build time so the repository carries no binary audio.
//
// Usage: MetronomeClicks <output folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr double kPi = 3.14159265358979323846;

void put16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

// A short sine burst with a 1 ms linear attack and an exponential decay, plus a touch
// of its octave for a woody attack.
std::vector<int16_t> click(double frequency, double peak, double lengthSeconds, double decaySeconds)
{
    int const frames = static_cast<int>(lengthSeconds * kSampleRate);
    int const attack = kSampleRate / 1000;
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * kChannels);
    for (int i = 0; i < frames; ++i)
    {
        double const t = static_cast<double>(i) / kSampleRate;
        double envelope = std::exp(-t / decaySeconds);
        if (i < attack)
            envelope *= static_cast<double>(i) / attack;
        double const s = 0.8 * std::sin(2.0 * kPi * frequency * t) + 0.2 * std::sin(4.0 * kPi * frequency * t);
        auto const value = static_cast<int16_t>(std::lround(peak * envelope * s * 32767.0));
        for (int c = 0; c < kChannels; ++c)
            samples.push_back(value);
    }
    return samples;
}

bool writeWav(std::string const& path, std::vector<int16_t> const& samples)
{
    std::vector<unsigned char> out;
    uint32_t const dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    put32(out, 36 + dataBytes);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, kChannels);
    put32(out, kSampleRate);
    put32(out, kSampleRate * kChannels * 2);
    put16(out, kChannels * 2);
    put16(out, 16);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));

    // Written beside the target and renamed, so an interrupted build leaves no half file.
    std::string const temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::string const folder = argv[1];
    if (!writeWav(folder + "/high.wav", click(1760.0, 0.9, 0.04, 0.008))
        || !writeWav(folder + "/low.wav", click(1320.0, 0.7, 0.04, 0.008)))
    {
        std::fprintf(stderr, "failed to write the metronome clicks into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
