#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::tools
{
/*  A SoundFont 2 bank read whole: its 16-bit sample data and the zones of its presets,
    each preset zone resolved through its instrument down to one sample with every
    generator that applies (the instrument's global zone, its own zone, then the preset's
    global and own zones added on top, the key and velocity ranges intersected).
*/
class SoundFont2
{
public:
    /** Generator operators read here (the format's numbers). */
    enum Generator : std::uint16_t
    {
        startAddrsOffset = 0,
        endAddrsOffset = 1,
        startloopAddrsOffset = 2,
        endloopAddrsOffset = 3,
        startAddrsCoarseOffset = 4,
        initialFilterFc = 8,
        initialFilterQ = 9,
        endAddrsCoarseOffset = 12,
        pan = 17,
        attackVolEnv = 34,
        holdVolEnv = 35,
        decayVolEnv = 36,
        sustainVolEnv = 37,
        releaseVolEnv = 38,
        instrument = 41,
        keyRange = 43,
        velRange = 44,
        startloopAddrsCoarseOffset = 45,
        initialAttenuation = 48,
        endloopAddrsCoarseOffset = 50,
        coarseTune = 51,
        fineTune = 52,
        sampleID = 53,
        sampleModes = 54,
        scaleTuning = 56,
        exclusiveClass = 57,
        overridingRootKey = 58,
        generatorCount = 61
    };

    struct Sample
    {
        std::string name;
        std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, sampleRate = 0;
        int originalPitch = 60;
        int pitchCorrection = 0;
        int link = 0;
        int type = 1;
    };

    /** One playable zone of a preset. Addresses are absolute frames in the sample data;
        the loop end is the first frame after the loop. */
    struct Zone
    {
        int sample = -1;
        int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
        std::int64_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
        int rootKey = 60;
        /** Cents to add to the sample's own pitch at the root key (tunings and the
            sample's correction). */
        int tuneCents = 0;
        int sampleModes = 0;
        int panTenths = 0;
        int attenuationCentibels = 0;
        int scaleTuning = 100;
        int exclusiveClass = 0;
        /** Volume envelope in timecents (sustain in centibels of attenuation). */
        int attack = -12000, hold = -12000, decay = -12000, sustain = 0, release = -12000;
        int filterCents = 13500, filterQ = 0;
    };

    struct Preset
    {
        std::string name;
        int bank = 0, program = 0;
        std::vector<Zone> zones;
    };

    /** Reads file; false with error set for a file that is no SoundFont 2 bank. */
    bool read(std::string const& file, std::string& error);

    std::vector<Sample> const& samples() const { return m_samples; }
    /** The preset of bank and program; null when the bank has none. */
    Preset const* preset(int bank, int program) const;
    /** count frames from frame on, as they are stored. */
    std::vector<std::int16_t> frames(std::int64_t frame, std::int64_t count) const;

private:
    std::vector<std::int16_t> m_data;
    std::vector<Sample> m_samples;
    std::vector<Preset> m_presets;
};
} // namespace ombrix::tools
