// Builds the sampler's factory library from the General MIDI SoundFont's recordings:
// for each instrument it takes the preset's zones apart, writes their samples as WAV
// files and an SFZ description, turns that into a samples map and its samples container
// through the sampler's own SFZ import (the code a user's import runs), builds the
// instrument over those maps and packs everything as a native package, beside its
// version file. Run by the build (target ombrix_factory_library); the same SoundFont
// gives the same bytes.
//
// Usage: FactoryLibrary <SoundFont file> <output folder>

#include "ombrix/tools/Pitch.h"
#include "ombrix/tools/SoundFont2.h"

#include "ombrix/ExclusiveGroups.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Packages.h"
#include "ombrix/Processor.h"
#include "ombrix/Sounds.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/StateVariable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace
{
using ombrix::tools::SoundFont2;

constexpr char const* kVersion = "1.0.0.0";
constexpr char const* kVendorFolder = "(0) Polvane Audio";
constexpr char const* kLibraryFolder = "(0) Factory";
constexpr char const* kPackageName = "Factory.onzp";
/** The time every package entry carries, so that builds give the same bytes. */
constexpr juce::int64 kEntryTime = 1767225600000; // 2026-01-01 00:00 UTC

/** One instrument of the library: a preset of the SoundFont and how it is played here. */
struct Definition
{
    char const* name;
    char const* category; // the folder the library browser shows it in
    int bank, program;
    int lowKey, highKey; // the range it plays
    bool drums;
    // The layer's low-pass filter opens from filterHz towards its top with the filter
    // envelope, as far as the velocity sets its intensity, and settles at filterSustain of
    // that way: harder notes sound brighter, and a note mellows as it is held.
    float filterHz;
    float filterSustain;
    float releaseSeconds; // 0: the source's own release
    float attackSeconds; // below 0: the source's own attack
    bool drawbars = false; // composed here, additively, rather than taken from the SoundFont
};

// Ranges are the instruments' real ones, the drum kit's the General MIDI kit's keys.
constexpr Definition kDefinitions[] = {
    { "Grand Piano", "(1) Pianos", 0, 0, 21, 108, false, 3000.0f, 0.45f, 0.0f, -1.0f },
    { "Electric Piano", "(1) Pianos", 0, 4, 28, 103, false, 2500.0f, 0.4f, 0.5f, -1.0f },
    // The SoundFont's organ is one recording over five octaves: this one is composed here.
    { "Drawbar Organ", "(2) Organs", 0, 16, 36, 96, false, 20000.0f, 1.0f, 0.08f, 0.005f, true },
    { "String Ensemble", "(3) Strings", 0, 48, 28, 96, false, 2000.0f, 0.35f, 0.6f, -1.0f },
    { "Warm Pad", "(4) Pads", 0, 89, 36, 96, false, 1200.0f, 0.3f, 1.2f, -1.0f },
    { "Choir", "(5) Choirs", 0, 52, 48, 84, false, 2500.0f, 0.4f, 0.6f, -1.0f },
    { "Nylon Guitar", "(6) Guitars", 0, 24, 40, 84, false, 2500.0f, 0.4f, 0.4f, -1.0f },
    { "Steel Guitar", "(6) Guitars", 0, 25, 40, 84, false, 3000.0f, 0.5f, 0.4f, -1.0f },
    { "Finger Bass", "(7) Basses", 0, 33, 28, 60, false, 800.0f, 0.3f, 0.15f, -1.0f },
    { "Brass Section", "(8) Brass", 0, 61, 34, 84, false, 1500.0f, 0.45f, 0.25f, -1.0f },
    { "Alto Sax", "(9) Winds", 0, 65, 49, 81, false, 2000.0f, 0.5f, 0.2f, -1.0f },
    { "Standard Kit", "(10) Drums", 128, 0, 35, 81, true, 20000.0f, 1.0f, 0.0f, -1.0f },
};

/** One region of the library: a mono or stereo recording on a key and velocity range. */
struct Piece
{
    SoundFont2::Zone zone;
    bool stereo = false;
    SoundFont2::Zone right; // the right channel's zone of a stereo pair
    int lowVelocity = 0, highVelocity = 127;
};

double seconds(int timecents)
{
    return timecents <= -12000 ? 0.0 : std::pow(2.0, timecents / 1200.0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/** The widest key range a region of one recording plays, and the ranges a wider zone is
    played in. */
constexpr int kWidestRange = 12;
constexpr int kSplitRange = 6;

/** The zones of preset made into pieces: stereo pairs joined, velocity zones that play
    the same recording merged, keys kept inside the instrument's range. */
std::vector<Piece> piecesOf(SoundFont2 const& sf, SoundFont2::Preset const& preset, Definition const& d)
{
    auto const& samples = sf.samples();
    auto const& zones = preset.zones;
    std::vector<bool> used(zones.size(), false);
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < zones.size(); ++i)
    {
        if (used[i])
            continue;
        used[i] = true;
        Piece piece;
        piece.zone = zones[i];
        auto const& s = samples[static_cast<std::size_t>(zones[i].sample)];
        auto const type = s.type & 0x7fff;
        // The partner: the sample the link names, or (the links of this SoundFont are
        // not all set) a sample of the other side on the same ranges with the same name
        // apart from its side's mark.
        auto partner = [&](std::size_t j) {
            auto const& o = samples[static_cast<std::size_t>(zones[j].sample)];
            auto const otherType = o.type & 0x7fff;
            if (otherType + type != 6)
                return false;
            if (zones[j].sample == s.link)
                return true;
            auto const mine = s.name.substr(0, s.name.find_last_of('('));
            auto const theirs = o.name.substr(0, o.name.find_last_of('('));
            return mine == theirs && o.end - o.start == s.end - s.start;
        };
        if (type == 2 || type == 4)
            for (std::size_t j = 0; j < zones.size(); ++j)
                if (!used[j] && partner(j) && zones[j].lowKey == zones[i].lowKey && zones[j].highKey == zones[i].highKey
                    && zones[j].lowVelocity == zones[i].lowVelocity && zones[j].highVelocity == zones[i].highVelocity)
                {
                    used[j] = true;
                    piece.stereo = true;
                    // The left channel first, as a stereo file stores it.
                    piece.zone = type == 4 ? zones[i] : zones[j];
                    piece.right = type == 4 ? zones[j] : zones[i];
                    break;
                }
        piece.zone.lowKey = std::max(piece.zone.lowKey, d.lowKey);
        piece.zone.highKey = std::min(piece.zone.highKey, d.highKey);
        if (piece.zone.lowKey > piece.zone.highKey)
            continue;
        piece.lowVelocity = piece.zone.lowVelocity;
        piece.highVelocity = piece.zone.highVelocity;
        if (!d.drums)
        {
            // A recording the preset plays over more than an octave sounds a shorter part
            // of itself on each lower key, and its pitch drifts over it: such a zone is
            // played in ranges of a few keys, each tuned by what its own keys sound.
            if (piece.zone.highKey - piece.zone.lowKey < kWidestRange)
            {
                pieces.push_back(piece);
                continue;
            }
            for (int low = piece.zone.lowKey; low <= piece.zone.highKey; low += kSplitRange)
            {
                auto part = piece;
                part.zone.lowKey = low;
                part.zone.highKey = std::min(low + kSplitRange - 1, piece.zone.highKey);
                pieces.push_back(part);
            }
            continue;
        }
        // A drum key sounds its recording as the kit plays it there: one region per key,
        // at the key's own pitch where the kit keeps the recording's pitch on every key.
        for (int key = piece.zone.lowKey; key <= piece.zone.highKey; ++key)
        {
            auto one = piece;
            one.zone.lowKey = one.zone.highKey = key;
            if (one.zone.scaleTuning == 0)
                one.zone.rootKey = key;
            pieces.push_back(one);
        }
    }
    // The source's velocity zones often play one recording at other levels: the layer's
    // velocity modulators do that here, so such zones become one region.
    auto identity = [](Piece const& p) {
        return std::make_tuple(p.zone.sample, p.stereo ? p.right.sample : -1, p.zone.lowKey, p.zone.highKey,
                               p.zone.tuneCents, p.zone.start, p.zone.end, p.zone.loopStart, p.zone.loopEnd);
    };
    std::stable_sort(pieces.begin(), pieces.end(), [&](Piece const& a, Piece const& b) {
        return std::tuple_cat(identity(a), std::make_tuple(a.lowVelocity))
               < std::tuple_cat(identity(b), std::make_tuple(b.lowVelocity));
    });
    std::vector<Piece> merged;
    for (auto const& p : pieces)
    {
        if (!merged.empty() && identity(merged.back()) == identity(p)
            && merged.back().highVelocity + 1 >= p.lowVelocity)
        {
            merged.back().highVelocity = std::max(merged.back().highVelocity, p.highVelocity);
            continue;
        }
        merged.push_back(p);
    }
    std::stable_sort(merged.begin(), merged.end(), [](Piece const& a, Piece const& b) {
        return std::make_tuple(a.zone.lowKey, a.lowVelocity) < std::make_tuple(b.zone.lowKey, b.lowVelocity);
    });
    return merged;
}

/** Pieces that sound together on one key and velocity (the source layers some sounds)
    go to layers of their own: a layer plays one region per note. */
std::vector<std::vector<Piece>> layersOf(std::vector<Piece> const& pieces)
{
    std::vector<std::vector<Piece>> layers;
    for (auto const& p : pieces)
    {
        auto overlaps = [&p](Piece const& q) {
            return p.zone.lowKey <= q.zone.highKey && q.zone.lowKey <= p.zone.highKey && p.lowVelocity <= q.highVelocity
                   && q.lowVelocity <= p.highVelocity;
        };
        auto layer = std::find_if(layers.begin(), layers.end(), [&](std::vector<Piece> const& l) {
            return std::none_of(l.begin(), l.end(), overlaps);
        });
        if (layer != layers.end())
            layer->push_back(p);
        else
            layers.push_back({ p });
    }
    return layers;
}

/** The rate at which a recording made at rate sounds cents higher. */
int tunedRate(double rate, double cents)
{
    return static_cast<int>(std::lround(rate * std::pow(2.0, cents / 1200.0)));
}

/** What a held note plays of a recording: from its start through its loop, repeated,
    count frames from frame from; both channels summed. */
std::vector<float> heldNote(juce::AudioBuffer<float> const& recording, std::int64_t loopStart, std::int64_t loopEnd,
                            bool looping, int from, int count)
{
    std::vector<float> x;
    x.reserve(static_cast<size_t>(std::max(count, 0)));
    auto const length = static_cast<std::int64_t>(recording.getNumSamples());
    looping = looping && loopStart >= 0 && loopEnd <= length && loopEnd - loopStart >= 16;
    for (std::int64_t i = from; static_cast<int>(x.size()) < count; ++i)
    {
        auto at = i;
        if (looping && at >= loopEnd)
            at = loopStart + (at - loopEnd) % (loopEnd - loopStart);
        if (at >= length)
            break;
        float v = 0.0f;
        for (int c = 0; c < recording.getNumChannels(); ++c)
            v += recording.getSample(c, static_cast<int>(at));
        x.push_back(v);
    }
    return x;
}

/** Writes piece's recording as a 16-bit WAV (the source's resolution) whose rate
    carries the zone's tuning; false when it cannot be written. */
bool writeFile(juce::File const& file, juce::AudioBuffer<float> const& buffer, int rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        file.createOutputStream().release(), rate, static_cast<unsigned>(buffer.getNumChannels()), 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool writeWav(SoundFont2 const& sf, Piece const& piece, juce::File const& file, bool drums)
{
    auto const& z = piece.zone;
    auto const& s = sf.samples()[static_cast<std::size_t>(z.sample)];
    auto length = z.end - z.start;
    if (piece.stereo)
        length = std::min(length, piece.right.end - piece.right.start);
    if (length <= 0)
        return false;
    std::vector<std::vector<std::int16_t>> channels { sf.frames(z.start, length) };
    if (piece.stereo)
        channels.push_back(sf.frames(piece.right.start, length));
    juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), static_cast<int>(length));
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (std::size_t i = 0; i < channels[c].size(); ++i)
            buffer.setSample(static_cast<int>(c), static_cast<int>(i), channels[c][i] / 32768.0f);
    // The recordings are not all in tune with their root keys (a piano's stretched
    // tuning, a choir's drift): each is measured and its rate set so that its root key
    // sounds at the key's pitch. Drums and a recording without a clear note keep the
    // SoundFont's own tuning.
    double cents = z.tuneCents;
    if (!drums)
    {
        // What a key of the zone plays of the recording held past its attack, into its
        // loop: the span the tests measure at the key, read at the speed the key plays
        // it. The measure averages the beating of an ensemble and a vibrato over it, and
        // the recording is tuned by the mean of its keys' measures: a recording played
        // over octaves sounds a shorter part of itself on lower keys.
        double const nominal = 440.0 * std::pow(2.0, (z.rootKey - 69) / 12.0);
        double sum = 0.0;
        int measured = 0;
        int const step = std::max(1, (z.highKey - z.lowKey + 1) / 8);
        for (int key = z.lowKey; key <= z.highKey; key += step)
        {
            double const speed = std::pow(2.0, (key - z.rootKey) / 12.0);
            auto const span = ombrix::tools::heldSpan(nominal * speed, s.sampleRate);
            auto const held =
                heldNote(buffer, z.loopStart - z.start, z.loopEnd - z.start, z.sampleModes == 1 || z.sampleModes == 3,
                         static_cast<int>(std::lround(static_cast<double>(span.from) * speed)),
                         static_cast<int>(std::lround(static_cast<double>(span.count) * speed)));
            auto const pitch = ombrix::tools::measurePitch(held.data(), held.size(), s.sampleRate, nominal);
            // A low piano string's fundamental hardly sounds: its partials' fit still counts.
            if (held.size() >= 1024 && pitch.frequency > 0.0
                && std::abs(ombrix::tools::centsBetween(pitch.frequency, nominal)) < 90.0)
            {
                sum += ombrix::tools::centsBetween(nominal, pitch.frequency);
                ++measured;
            }
        }
        if (measured > 0)
            cents = sum / measured;
        else
            std::printf("  %s: no clear pitch near key %d, the SoundFont's tuning kept\n", s.name.c_str(), z.rootKey);
    }
    return writeFile(file, buffer, tunedRate(s.sampleRate, cents));
}

/** The SFZ of one layer's pieces, each with its own WAV in folder/"samples". */
juce::String sfzOf(SoundFont2 const& sf, std::vector<Piece> const& pieces, juce::File const& folder,
                   Definition const& d, juce::String const& stem)
{
    juce::String text;
    text << "// " << d.name << ": recordings of the General MIDI SoundFont FluidR3_GM.sf2 (MIT licence)\n";
    text << "<group>\n";
    int n = 0;
    for (auto const& p : pieces)
    {
        auto const& z = p.zone;
        auto const& s = sf.samples()[static_cast<std::size_t>(z.sample)];
        auto const wavName = "samples/" + stem + juce::String(n++).paddedLeft('0', 3) + ".wav";
        if (!writeWav(sf, p, folder.getChildFile(wavName), d.drums))
            throw std::runtime_error("cannot write " + wavName.toStdString() + " of " + s.name);
        auto length = z.end - z.start;
        if (p.stereo)
            length = std::min(length, p.right.end - p.right.start);
        auto const loopStart = std::clamp<std::int64_t>(z.loopStart - z.start, 0, length);
        auto const loopEnd = std::clamp<std::int64_t>(z.loopEnd - z.start, 0, length);
        // Drum hits sound to their end whatever the note's length.
        juce::String const mode = d.drums                                    ? "one_shot"
                                  : z.sampleModes == 1 || z.sampleModes == 3 ? "loop_continuous"
                                                                             : "no_loop";
        auto const root = z.rootKey;
        text << "<region> sample=" << wavName << " lokey=" << z.lowKey << " hikey=" << z.highKey
             << " pitch_keycenter=" << root << " lovel=" << p.lowVelocity << " hivel=" << p.highVelocity
             << " loop_mode=" << mode;
        if (mode == "loop_continuous" && loopEnd > loopStart + 1)
            text << " loop_start=" << loopStart << " loop_end=" << (loopEnd - 1); // the loop's last frame
        text << "\n";
    }
    return text;
}

/*  The drawbar organ, composed here: a tone wheel's sine per drawbar pulled out (8', 4',
    2 2/3', 2' and 1': the key's harmonics 1, 2, 3, 4 and 8), one root every three
    keys. Each recording lasts two loops of half a second, in which every harmonic
    makes whole cycles, so the loop joins without a seam; the rate the file states
    puts its root exactly on the key's pitch. */
juce::String sfzOfDrawbars(juce::File const& folder, Definition const& d, juce::String const& stem)
{
    constexpr double rate = 48000.0;
    constexpr int loop = 24000;
    struct Bar
    {
        int harmonic;
        double level;
    };
    constexpr Bar bars[] = { { 1, 0.5 }, { 2, 0.32 }, { 3, 0.22 }, { 4, 0.16 }, { 8, 0.08 } };
    juce::String text;
    text << "// " << d.name << ": composed additively (drawbars 8', 4', 2 2/3', 2', 1')\n<group>\n";
    int n = 0;
    for (int root = d.lowKey + 1; root - 1 <= d.highKey; root += 3)
    {
        double const nominal = 440.0 * std::pow(2.0, (root - 69) / 12.0);
        // Whole cycles of the fundamental in the loop, hence of every harmonic.
        double const cycles = std::max(1.0, std::round(nominal * loop / rate));
        double const frequency = cycles * rate / loop;
        juce::AudioBuffer<float> buffer(1, 2 * loop);
        for (int i = 0; i < 2 * loop; ++i)
        {
            double v = 0.0;
            for (auto const& b : bars)
                if (b.harmonic * frequency < 0.45 * rate)
                    v += b.level * std::sin(2.0 * juce::MathConstants<double>::pi * b.harmonic * cycles * i / loop);
            buffer.setSample(0, i, static_cast<float>(0.6 * v));
        }
        auto const wavName = "samples/" + stem + juce::String(n++).paddedLeft('0', 3) + ".wav";
        if (!writeFile(folder.getChildFile(wavName), buffer, static_cast<int>(std::lround(rate * nominal / frequency))))
            throw std::runtime_error("cannot write " + wavName.toStdString());
        int const low = root == d.lowKey + 1 ? d.lowKey : root - 1;
        int const high = std::min(root + 1, d.highKey);
        text << "<region> sample=" << wavName << " lokey=" << low << " hikey=" << high << " pitch_keycenter=" << root
             << " lovel=0 hivel=127 loop_mode=loop_continuous loop_start=" << loop << " loop_end=" << (2 * loop - 1)
             << "\n";
    }
    return text;
}

/** A name tag of the same shape as the unique tags the sampler gives its files, made
    from text: the same library gives the same names, so the same bytes. */
juce::String stableTag(juce::String const& text)
{
    // Two 64-bit FNV-1a hashes of the text from two seeds: 32 hexadecimal digits.
    auto fnv = [&text](std::uint64_t seed) {
        std::uint64_t h = seed;
        for (auto const* p = text.toRawUTF8(); *p != 0; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001b3ull;
        return h;
    };
    return juce::String::toHexString(static_cast<juce::int64>(fnv(0xcbf29ce484222325ull))).paddedLeft('0', 16)
           + juce::String::toHexString(static_cast<juce::int64>(fnv(0x84222325cbf29ce4ull))).paddedLeft('0', 16);
}

ombrix::Modulator* modulatorOfClass(ombrix::Entity& e, int cls)
{
    for (int i = 0; i < e.numModulators(); ++i)
        if (e.modulator(i)->getClass() == cls)
            return e.modulator(i);
    return nullptr;
}

ombrix::Processor* processorOfClass(ombrix::Chain& c, int cls)
{
    for (int i = 0; i < c.numProcessors(); ++i)
        if (c.processor(i)->getClass() == cls)
            return c.processor(i);
    return nullptr;
}

/** The source's volume envelope (its zones' median), shaped by the definition. */
struct Envelope
{
    float attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 1.0f, release = 0.1f;
};

Envelope envelopeOf(std::vector<Piece> const& pieces, Definition const& d)
{
    if (pieces.empty())
        return { std::max(d.attackSeconds, 0.0f), 0.0f, 0.0f, 1.0f, d.releaseSeconds };
    std::vector<double> a, h, dc, s, r;
    for (auto const& p : pieces)
    {
        a.push_back(seconds(p.zone.attack));
        h.push_back(seconds(p.zone.hold));
        dc.push_back(seconds(p.zone.decay));
        s.push_back(std::pow(10.0, -std::clamp(p.zone.sustain, 0, 1440) / 200.0));
        r.push_back(seconds(p.zone.release));
    }
    Envelope e;
    e.attack = static_cast<float>(std::min(median(a), 2.0));
    if (d.attackSeconds >= 0.0f)
        e.attack = d.attackSeconds;
    e.hold = static_cast<float>(std::min(median(h), 2.0));
    e.sustain = static_cast<float>(median(s) < 0.001 ? 0.0 : median(s));
    // Without sustain the decay is the note's whole life: at most the parameter's range.
    e.decay = static_cast<float>(std::clamp(median(dc), 0.0, 20.0));
    if (e.sustain >= 0.999f)
        e.decay = 0.0f;
    e.release = d.releaseSeconds > 0.0f ? d.releaseSeconds : static_cast<float>(std::clamp(median(r), 0.05, 3.0));
    return e;
}

void shapeChain(ombrix::Chain& chain, Envelope const& e, Definition const& d)
{
    using AHDSR = ombrix::Modulator::AHDSR;
    using SVF = ombrix::Processor::Filter::StateVariable;
    auto const sync = juce::sendNotificationSync;
    if (auto* amp = processorOfClass(chain, ombrix::Processor::AMPClass))
        if (auto* env = modulatorOfClass(*amp, ombrix::Modulator::AHDSRClass))
        {
            env->setValueOf(AHDSR::Attack, e.attack, sync);
            env->setValueOf(AHDSR::Hold, e.hold, sync);
            env->setValueOf(AHDSR::Decay, e.decay, sync);
            env->setValueOf(AHDSR::Sustain, e.sustain, sync);
            env->setValueOf(AHDSR::Release, e.release, sync);
        }
    if (auto* filter = processorOfClass(chain, ombrix::Processor::FilterClass))
    {
        filter->setValueOf(SVF::Frequency, d.filterHz, sync);
        if (auto* env = modulatorOfClass(*filter, ombrix::Modulator::AHDSRClass))
        {
            env->setValueOf(AHDSR::Attack, e.attack, sync);
            env->setValueOf(AHDSR::Decay, std::max(e.decay, 0.5f), sync);
            env->setValueOf(AHDSR::Sustain, d.filterSustain, sync);
            env->setValueOf(AHDSR::Release, e.release, sync);
        }
    }
}

/** Moves the map an import wrote, and its container, to names made with stableTag,
    through the sampler's own reader and writer; returns the map's new file. */
juce::File settleNames(ombrix::lib& library, juce::File const& map, juce::String const& stem)
{
    auto const tag = stableTag(stem);
    ombrix::Synth layer(false, 1);
    auto& read = layer.sounds.addSamplesMap(map, &layer, nullptr);
    auto const oldContainer = read.container != nullptr ? read.container->getFile() : read.containerFile;
    auto const container = library.getSamplesDirectory().getChildFile(stem + "." + tag + ".ospl");
    auto const target = library.getRoot(ombrix::Resource::SampleMaps).getChildFile(stem + "." + tag + ".osamp");
    ombrix::Sounds::Map settled;
    settled.containerFile = container;
    settled.groupNames = read.groupNames;
    settled.sounds = read.sounds;
    {
        juce::FileOutputStream out(target);
        if (!out.openedOk())
            throw std::runtime_error("cannot write " + target.getFullPathName().toStdString());
        out.setPosition(0);
        out.truncate();
        ombrix::Instrument::write(settled, out);
    }
    settled.sounds.clear();
    layer.sounds.maps.clear();
    if (!oldContainer.moveFileTo(container))
        throw std::runtime_error("cannot move " + oldContainer.getFullPathName().toStdString());
    map.deleteFile();
    return target;
}

/** The GM kit's hi-hats choke one another. */
void addHiHatGroup(ombrix::Instrument& instrument, ombrix::Synth* layer)
{
    auto* group = new ombrix::ExclusiveGroups::Group();
    group->name = "Hi-Hat";
    group->notes = { 42, 44, 46 };
    if (auto const result = instrument.addExclusiveGroup(layer, group); result.failed())
        throw std::runtime_error(result.getErrorMessage().toStdString());
}

/** Builds one instrument; returns its file. */
juce::File build(ombrix::lib& library, SoundFont2 const& sf, Definition const& d, juce::File const& scratch)
{
    auto const* preset = sf.preset(d.bank, d.program);
    if (preset == nullptr)
        throw std::runtime_error(std::string("the SoundFont has no preset for ") + d.name);
    auto const layers = d.drawbars ? std::vector<std::vector<Piece>>(1) : layersOf(piecesOf(sf, *preset, d));
    if (layers.empty())
        throw std::runtime_error(std::string("no zone of the SoundFont plays ") + d.name);

    auto instrument = std::make_shared<ombrix::Instrument>();
    instrument->options |= ombrix::Instrument::noReadAhead;
    instrument->initialise();
    if (d.drums)
        instrument->kindFlags = ombrix::Instrument::percussion;
    auto const folder = scratch.getChildFile(d.name);
    folder.getChildFile("samples").createDirectory();
    juce::String summary;
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        auto const stem = juce::String("Factory ") + d.name + (layers.size() > 1 ? " " + juce::String(l + 1) : "");
        auto const sfz = folder.getChildFile(stem + ".sfz");
        auto const wavStem = stem.replaceCharacter(' ', '_') + "_";
        auto const text = d.drawbars ? sfzOfDrawbars(folder, d, wavStem) : sfzOf(sf, layers[l], folder, d, wavStem);
        if (!sfz.replaceWithText(text, false, false, "\n"))
            throw std::runtime_error("cannot write " + sfz.getFullPathName().toStdString());
        auto map = library.getRoot(ombrix::Resource::SampleMaps).getChildFile(stem + ".osamp");
        if (!ombrix::Importer::samplesMapFromSFZ(sfz, map, nullptr))
            throw std::runtime_error("the import of " + sfz.getFullPathName().toStdString() + " failed");
        map = settleNames(library, map, stem);

        auto* layer = ombrix::Instrument::createDefaultSynth(static_cast<int>(l), d.drums);
        instrument->layers.emplace_back(layer);
        auto const envelope = envelopeOf(layers[l], d);
        for (auto& chain : layer->chains)
            shapeChain(*chain, envelope, d);
        instrument->safeCallbackOnLayerSounds(layer, [&map](ombrix::Synth* s, juce::Thread* thread) {
            s->sounds.addSamplesMap(map, s, thread);
            return true;
        });
        if (d.drums)
            addHiHatGroup(*instrument, layer);

        std::vector<int> roots;
        std::vector<std::pair<int, int>> velocities;
        for (auto const& p : layers[l])
        {
            if (std::find(roots.begin(), roots.end(), p.zone.rootKey) == roots.end())
                roots.push_back(p.zone.rootKey);
            if (std::find(velocities.begin(), velocities.end(), std::make_pair(p.lowVelocity, p.highVelocity))
                == velocities.end())
                velocities.emplace_back(p.lowVelocity, p.highVelocity);
        }
        summary << "  layer " << int(l + 1) << ": " << int(layers[l].size()) << " regions, " << int(roots.size())
                << (d.drums ? " keys" : " roots") << ", velocity ranges";
        for (auto const& [lo, hi] : velocities)
            summary << " " << lo << "-" << hi;
        summary << ", attack " << envelope.attack << " s, decay " << envelope.decay << " s, sustain "
                << envelope.sustain << ", release " << envelope.release << " s\n";
    }
    ombrix::Instrument::finalizeInstrumentInstance(instrument.get());
    instrument->createCCParameters();
    auto const file = library.getRoot(ombrix::Resource::Library)
                          .getChildFile(kVendorFolder)
                          .getChildFile(kLibraryFolder)
                          .getChildFile(d.category)
                          .getChildFile(juce::String(d.name) + ".oinst");
    file.getParentDirectory().createDirectory();
    instrument->file = file;
    {
        juce::FileOutputStream out(file);
        if (!out.openedOk())
            throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
        out.setPosition(0);
        out.truncate();
        instrument->write(out);
    }
    std::printf("%s (%s, preset %d:%d \"%s\"):\n%s", d.name, d.category, d.bank, d.program, preset->name.c_str(),
                summary.toRawUTF8());
    return file;
}

/** A file's entry in the package, with the package's fixed time. */
void addEntry(juce::ZipFile::Builder& zip, juce::File const& file, juce::String const& name, int level)
{
    zip.addEntry(new juce::FileInputStream(file), level, name, juce::Time(kEntryTime));
}

/** The package: the instruments below the library folder, then every map and every
    container, each group in name order. */
void pack(ombrix::lib& library, juce::File const& package, std::vector<juce::File> const& instruments)
{
    juce::ZipFile::Builder zip;
    auto const libraryRoot = library.getRoot(ombrix::Resource::Library);
    for (auto const& f : instruments)
        addEntry(zip, f, f.getRelativePathFrom(libraryRoot).replaceCharacter('\\', '/'), 9);
    auto maps = library.getRoot(ombrix::Resource::SampleMaps).findChildFiles(juce::File::findFiles, false, "*.osamp");
    maps.sort();
    for (auto const& f : maps)
        addEntry(zip, f, "__MAPS__/" + f.getFileName(), 9);
    auto containers = library.getSamplesDirectory().findChildFiles(juce::File::findFiles, false, "*.ospl");
    containers.sort();
    // Recorded sound deflates by a few per cent only: a light level keeps the build quick.
    for (auto const& f : containers)
        addEntry(zip, f, "__SAMPLES__/" + f.getFileName(), 1);
    juce::TemporaryFile temp(package);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !zip.writeToStream(out, nullptr))
            throw std::runtime_error("cannot write " + package.getFullPathName().toStdString());
    }
    if (!temp.overwriteTargetFileWithTemporary())
        throw std::runtime_error("cannot write " + package.getFullPathName().toStdString());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: FactoryLibrary <SoundFont file> <output folder>\n");
        return 2;
    }
    auto const cwd = juce::File::getCurrentWorkingDirectory();
    juce::File const soundFont(cwd.getChildFile(argv[1]));
    juce::File const folder(cwd.getChildFile(argv[2]));
    // The sampler's folders must never be the builder's own: a home of its own, removed at the end.
    auto const home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("factory-library-" + juce::String(static_cast<int>(getpid())));
    home.deleteRecursively();
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        try
        {
            SoundFont2 sf;
            std::string error;
            if (!sf.read(soundFont.getFullPathName().toStdString(), error))
                throw std::runtime_error(error);
            if (!folder.createDirectory())
                throw std::runtime_error("cannot make " + folder.getFullPathName().toStdString());
            auto library = std::make_unique<ombrix::lib>();
            std::vector<juce::File> instruments;
            for (auto const& d : kDefinitions)
                instruments.push_back(build(*library, sf, d, home.getChildFile("sfz")));
            pack(*library, folder.getChildFile(kPackageName), instruments);
            library.reset();
            // The library's own notes: what it holds and where its recordings come from.
            juce::String notes;
            notes << "Ombrix factory library " << kVersion << "\n\n"
                  << "Twelve instruments. All but the Drawbar Organ are made from the recordings of the General MIDI "
                     "SoundFont FluidR3_GM.sf2 (Debian package fluid-soundfont-gm), Copyright (c) 2000-2002, 2008 "
                     "Frank Wen, released by its author under the MIT licence (\"I hereby release Fluid under the MIT "
                     "license\"): the recordings were taken apart, retuned to their keys and rebuilt as this sampler's "
                     "instruments. The Drawbar Organ is composed additively by the library's build.\n\n"
                  << "MIT licence: Permission is hereby granted, free of charge, to any person obtaining a copy of "
                     "this software and associated documentation files (the \"Software\"), to deal in the Software "
                     "without restriction, including without limitation the rights to use, copy, modify, merge, "
                     "publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons to "
                     "whom the Software is furnished to do so, subject to the following conditions: The above "
                     "copyright notice and this permission notice shall be included in all copies or substantial "
                     "portions of the Software. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
                     "EXPRESS OR IMPLIED.\n";
            if (!folder.getChildFile("About.txt").replaceWithText(notes, false, false, "\n"))
                throw std::runtime_error("cannot write the library's notes");
            // Last, so that a folder with its version file is a complete one.
            if (!folder.getChildFile("version.txt").replaceWithText(kVersion, false, false, nullptr))
                throw std::runtime_error("cannot write the version file");
        }
        catch (std::exception const& e)
        {
            std::fprintf(stderr, "FactoryLibrary: %s\n", e.what());
            result = 1;
        }
    }
    home.deleteRecursively();
    return result;
}
