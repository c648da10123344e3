// A foreign style plays each channel as its channel table says. The tests write small
// style files of their own in the standard format (markers, notes and a CASM chunk
// whose bytes follow the format's published layout, written here from that layout and
// not from the reader), read them, play them under C, F, G7, Am, Dm7 and Bb, and
// compare what the instruments receive with what a small player of the format, written
// below apart from the product's rules, works out from the same fields.

#include "support/arranger/PlaybackRig.h"
#include "support/TempHome.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/CASM.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <vector>

using namespace vantelo;

namespace
{
namespace foreign_rules
{
constexpr int PPQ = 768;
constexpr int BAR = PPQ * 4;

using Bytes = std::vector<uint8_t>;

//==============================================================================
// The format's own numbers, as its public description gives them.

// Note transposition rule (byte 20 of a Ctab).
constexpr uint8_t ROOT_TRANS = 0, ROOT_FIXED = 1;
// Note transposition table of a Ctab or Ctb2 entry.
constexpr uint8_t BYPASS = 0, MELODY = 1, CHORD = 2, BASS = 3;
// The table of a Cntt record (its own numbering), and its "bass on" bit.
constexpr uint8_t CNTT_BYPASS = 0, CNTT_MELODY = 1, CNTT_CHORD = 2, CNTT_MELODIC_MINOR = 3, CNTT_BASS_ON = 0x80;
// Retrigger rules.
constexpr uint8_t RTR_STOP = 0, RTR_PITCH_SHIFT = 1, RTR_RETRIGGER = 3;
// Destination parts.
constexpr uint8_t TO_RHYTHM = 9, TO_BASS = 10, TO_CHORD1 = 11, TO_PAD = 13, TO_PHRASE1 = 14;
// Chord types: 0 major, 2 major seventh, 8 minor, 10 minor seventh, 19 seventh; 34 in all.
constexpr int MAJOR = 0, MAJ7 = 2, MINOR = 8, MIN7 = 10, SEVENTH = 19;
// Masks: a set bit plays. Roots from C in bit 0; chord types in their numbering.
constexpr uint16_t EVERY_ROOT = 0x0FFF;
constexpr uint16_t ROOTS_C_TO_F = 0x003F;
constexpr uint64_t EVERY_TYPE = 0x3FFFFFFFFull;
constexpr uint64_t MINOR_TYPES = 0x1FF00ull; // types 8 to 16, the minor chords

/** One key range's transposition: NTR, NTT, high key, note limits, RTR (bytes 20-25). */
struct Range
{
    uint8_t ntr = ROOT_TRANS;
    uint8_t ntt = MELODY;
    uint8_t highKey = 11;
    uint8_t low = 0;
    uint8_t high = 127;
    uint8_t rtr = RTR_RETRIGGER;
};

/** A channel entry: the fields of a Ctab (or, split, a Ctb2) and an optional Cntt. */
struct Entry
{
    uint8_t source = 0;
    char const* name = "Part";
    uint8_t destination = TO_PHRASE1;
    uint8_t editable = 1;
    uint16_t noteMask = EVERY_ROOT;
    uint64_t chordMask = EVERY_TYPE;
    uint8_t root = 0;
    uint8_t type = MAJOR;
    Range range;
    bool split = false;
    uint8_t middleLow = 0, middleHigh = 127;
    std::array<Range, 3> ranges {};
    int cntt = -1; // the Cntt record's second byte, -1 for none
};

Bytes entryBytes(Entry const& e)
{
    Bytes b(e.split ? 40 : 26, 0);
    b[0] = e.source;
    auto const length = std::strlen(e.name);
    for (size_t i = 0; i < 8; ++i)
        b[1 + i] = i < length ? (uint8_t) e.name[i] : (uint8_t) ' ';
    b[9] = e.destination;
    b[10] = e.editable;
    b[11] = uint8_t(e.noteMask >> 8);
    b[12] = uint8_t(e.noteMask & 0xFF);
    for (int i = 0; i < 5; ++i)
        b[(size_t) (13 + i)] = uint8_t(e.chordMask >> (8 * (4 - i)));
    b[18] = e.root;
    b[19] = e.type;
    auto put = [&b](size_t at, Range const& r) {
        b[at] = r.ntr;
        b[at + 1] = r.ntt;
        b[at + 2] = r.highKey;
        b[at + 3] = r.low;
        b[at + 4] = r.high;
        b[at + 5] = r.rtr;
    };
    if (e.split)
    {
        b[20] = e.middleLow;
        b[21] = e.middleHigh;
        for (size_t i = 0; i < 3; ++i)
            put(22 + 6 * i, e.ranges[i]);
        b.resize(b.size() + 7, 0); // the special-feature block
    }
    else
    {
        put(20, e.range);
        b.push_back(0); // a special-feature byte
    }
    return b;
}

void record(Bytes& out, char const* tag, Bytes const& body)
{
    out.insert(out.end(), tag, tag + 4);
    auto const n = (uint32_t) body.size();
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
}

struct Segment
{
    char const* sections;
    std::vector<Entry> entries;
};

Bytes casmBytes(std::vector<Segment> const& segments)
{
    Bytes casm;
    for (auto const& s : segments)
    {
        Bytes cseg;
        record(cseg, "Sdec", Bytes(s.sections, s.sections + std::strlen(s.sections)));
        for (auto const& e : s.entries)
        {
            record(cseg, e.split ? "Ctb2" : "Ctab", entryBytes(e));
            if (e.cntt >= 0)
                record(cseg, "Cntt", { e.source, uint8_t(e.cntt) });
        }
        record(casm, "CSEG", cseg);
    }
    return casm;
}

/** A note of a fixture, at the start of each bar of the sections. */
struct Written
{
    int key;
    int length = BAR / 2;
};

struct Part
{
    int channel; // 1 to 16
    std::vector<Written> notes;
};

/*  A foreign file: markers "Main A" (bar 0) and "Main B" (bar 1), one MIDI track per
    part with its notes at the start of both bars, and the CASM chunk.
*/
void writeFile(juce::File const& file, std::vector<Part> const& parts, Bytes const& casm)
{
    MidiFile f;
    f.m_format = 1;
    f.m_ppq = PPQ;
    f.m_tracks.resize(1 + parts.size());
    f.m_tracks[0].addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    char const* markers[] = { "SFF1", "Main A", "Main B" };
    double const at[] = { 0, 0, BAR };
    for (int i = 0; i < 3; ++i)
    {
        auto m = juce::MidiMessage::textMetaEvent(6, markers[i]);
        m.setTimeStamp(at[i]);
        f.m_tracks[0].addEvent(m);
    }
    for (size_t t = 0; t < parts.size(); ++t)
    {
        auto& track = f.m_tracks[t + 1];
        auto const channel = parts[t].channel;
        track.addEvent(juce::MidiMessage::programChange(channel, 48));
        for (int bar = 0; bar < 2; ++bar)
            for (auto const& n : parts[t].notes)
            {
                track.addEvent(juce::MidiMessage::noteOn(channel, n.key, (juce::uint8) 100), bar * BAR);
                track.addEvent(juce::MidiMessage::noteOff(channel, n.key), bar * BAR + n.length);
            }
    }
    f.m_trackEnds.assign(1 + parts.size(), double(2 * BAR));
    f.m_chunks.push_back({ "CASM", juce::MemoryBlock(casm.data(), casm.size()) });
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(f.write(out));
}

//==============================================================================
// A player of the format: the keys an entry plays, from its fields alone.

struct Played
{
    char const* symbol;
    int root; // pitch class from C
    std::set<int> tones;
    int type;
};

std::vector<Played> const& sixChords()
{
    static std::vector<Played> const list {
        { "C", 0, { 0, 4, 7 }, MAJOR },  { "F", 5, { 0, 4, 7 }, MAJOR },      { "G7", 7, { 0, 4, 7, 10 }, SEVENTH },
        { "Am", 9, { 0, 3, 7 }, MINOR }, { "Dm7", 2, { 0, 3, 7, 10 }, MIN7 }, { "Bb", 10, { 0, 4, 7 }, MAJOR },
    };
    return list;
}

std::set<int> sourceTones(int type)
{
    static std::map<int, std::set<int>> const tones { { MAJOR, { 0, 4, 7 } },
                                                      { MAJ7, { 0, 4, 7, 11 } },
                                                      { MIN7, { 0, 3, 7, 10 } } };
    return tones.at(type);
}

int mod12(int v)
{
    return (v % 12 + 12) % 12;
}

/** The interval of a chord's third, fifth or seventh (role 0, 1, 2), or -1. */
int roleInterval(std::set<int> const& tones, int role)
{
    static std::vector<std::vector<int>> const candidates { { 4, 3, 5, 2 }, { 7, 6, 8 }, { 10, 11 } };
    for (auto c : candidates[(size_t) role])
        if (tones.count(c) != 0)
            return c;
    return -1;
}

bool plays(Entry const& e, Played const& chord)
{
    return ((e.noteMask >> chord.root) & 1u) != 0 && ((e.chordMask >> chord.type) & 1u) != 0;
}

Range const& rangeOf(Entry const& e, int key)
{
    if (!e.split)
        return e.range;
    return e.ranges[key < e.middleLow ? 0 : key <= e.middleHigh ? 1 : 2];
}

/** The key a written note plays under the chord, -1 when the part is silent there. */
int formatKey(Entry const& e, int key, Played const& chord)
{
    auto const& r = rangeOf(e, key);
    // The table: the entry's (3 is the bass table, a melody table on the bass), or a Cntt's.
    int table = r.ntt == BASS ? MELODY : r.ntt;
    if (e.cntt >= 0)
    {
        auto const t = e.cntt & 0x7F;
        table = t == CNTT_BYPASS ? BYPASS : t == CNTT_CHORD ? CHORD : MELODY;
    }
    if (!plays(e, chord))
        return -1;
    if (e.destination == 8 || e.destination == TO_RHYTHM || (table == BYPASS && r.ntr == ROOT_FIXED))
        return key;
    // Root transposition: up from the source root, an octave down for roots above the high key.
    int const shift = r.ntr == ROOT_TRANS ? mod12(chord.root - e.root) - (chord.root > r.highKey ? 12 : 0) : 0;
    int m = key + shift;
    if (table == CHORD)
    {
        // The nearest tone of the chord; of two as near, the upper.
        for (int d = 0; d <= 6; ++d)
        {
            if (chord.tones.count(mod12(m + d - chord.root)) != 0)
            {
                m += d;
                break;
            }
            if (chord.tones.count(mod12(m - d - chord.root)) != 0)
            {
                m -= d;
                break;
            }
        }
    }
    else if (table != BYPASS)
    {
        // Melody: the source chord's third, fifth and seventh become the played chord's.
        auto const source = sourceTones(e.type);
        auto const x = mod12(key - e.root);
        for (int role = 0; role < 3; ++role)
            if (roleInterval(source, role) == x)
            {
                if (auto const y = roleInterval(chord.tones, role); y >= 0)
                {
                    auto const d = mod12(chord.root + y - mod12(m));
                    m += d >= 6 ? d - 12 : d;
                }
                break;
            }
    }
    while (m < r.low)
        m += 12;
    while (m > r.high)
        m -= 12;
    return m;
}

std::vector<int> formatKeys(Entry const& e, std::vector<Written> const& notes, Played const& chord)
{
    std::set<int> keys;
    for (auto const& n : notes)
        if (auto const k = formatKey(e, n.key, chord); k >= 0)
            keys.insert(k);
    return { keys.begin(), keys.end() };
}

//==============================================================================

/** What one track received: note-ons at each bar's start and at the chord changes, pitch wheels at the changes. */
struct Heard
{
    std::vector<std::vector<int>> bars;
    std::vector<std::vector<int>> changes;
    std::vector<std::vector<int>> wheels;
    std::vector<testing_support::PlaybackRig::Event> events;
};

/*  Plays a section for one bar under each chord: the next bar's chord is set three
    quarters into a bar, after the short notes ended (held notes then meet the change).
*/
std::vector<Heard> play(std::shared_ptr<Style> const& style, juce::String const& section,
                        std::vector<Played> const& chords)
{
    testing_support::PlaybackRig rig(style);
    auto const* s = style->section(section);
    EXPECT_NE(s, nullptr) << section;
    if (s == nullptr)
        return {};
    rig.m_arranger.m_preset.m_chord = testing_support::chord(chords[0].symbol);
    rig.play(s);
    auto const count = chords.size();
    for (size_t bar = 0; bar < count; ++bar)
    {
        testing_support::renderUntil(rig, double(bar) * BAR + BAR * 3 / 4 - 64);
        if (bar + 1 < count)
            rig.m_arranger.m_preset.m_chord = testing_support::chord(chords[bar + 1].symbol);
        testing_support::renderUntil(rig, double(bar + 1) * BAR - 8);
    }
    testing_support::renderUntil(rig, double(count) * BAR + 64);
    std::vector<Heard> heard(style->m_tracks.size());
    std::vector<std::vector<std::set<int>>> bars(heard.size(), std::vector<std::set<int>>(count));
    auto changes = bars;
    for (auto& h : heard)
        h.wheels.resize(count);
    for (auto const& e : rig.take())
    {
        if (e.track < 0 || (size_t) e.track >= heard.size())
            continue;
        auto& h = heard[(size_t) e.track];
        auto const tick = (double) e.sample / testing_support::kSamplesPerTick;
        auto const bar = (size_t) std::max(0.0, std::floor((tick + 1.0) / BAR));
        if (bar < count)
            h.events.push_back(e);
        if (bar >= count)
            continue;
        bool const atStart = std::abs(tick - (double) bar * BAR) < 2.0;
        bool const atChange = std::abs(tick - ((double) bar * BAR + BAR * 3 / 4)) < 128.0;
        if (e.message.isNoteOn())
            (atStart ? bars : changes)[(size_t) e.track][bar].insert(e.message.getNoteNumber());
        else if (e.message.isPitchWheel() && atChange)
            h.wheels[bar].push_back(e.message.getPitchWheelValue());
    }
    for (size_t t = 0; t < heard.size(); ++t)
        for (size_t b = 0; b < count; ++b)
        {
            heard[t].bars.emplace_back(bars[t][b].begin(), bars[t][b].end());
            heard[t].changes.emplace_back(changes[t][b].begin(), changes[t][b].end());
        }
    return heard;
}

juce::String keysText(std::vector<int> const& keys)
{
    juce::StringArray s;
    for (auto k : keys)
        s.add(juce::String(k));
    return "[" + s.joinIntoString(" ") + "]";
}

/** The notes two key lists share, and the notes either has. */
struct Share
{
    int equal = 0;
    int all = 0;
    void add(std::vector<int> const& heard, std::vector<int> const& expected)
    {
        std::vector<int> both, either;
        std::set_intersection(heard.begin(), heard.end(), expected.begin(), expected.end(), std::back_inserter(both));
        std::set_union(heard.begin(), heard.end(), expected.begin(), expected.end(), std::back_inserter(either));
        equal += (int) both.size();
        all += (int) either.size();
    }
};

class ForeignChannelRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ownsScales = Scale::m_pScales == nullptr;
        Scale::createScales();
    }
    void TearDown() override
    {
        if (m_ownsScales)
            Scale::deleteScales();
    }

    std::shared_ptr<Style> read(juce::File const& file)
    {
        auto style = std::make_shared<Style>();
        EXPECT_TRUE(style->read(file, nullptr)) << file.getFileName();
        return style;
    }

    /*  Writes the file, reads it, saves it in our own form and reads that back: both
        styles are returned (the CASM chunk must come back byte for byte).
    */
    std::vector<std::pair<char const*, std::shared_ptr<Style>>> readAndSaved(std::vector<Part> const& parts,
                                                                             Bytes const& casm)
    {
        auto const file = m_home.folder().getChildFile("fixture.sty");
        writeFile(file, parts, casm);
        auto const style = read(file);
        EXPECT_EQ(style->m_tracks.size(), parts.size());
        auto const saved = m_home.folder().getChildFile("saved.sty");
        EXPECT_TRUE(style->write(saved));
        MidiFile written;
        juce::MemoryBlock image;
        EXPECT_TRUE(saved.loadFileAsData(image));
        EXPECT_TRUE(written.read(image.getData(), image.getSize()).wasOk());
        auto const* chunk = written.findChunk("CASM");
        EXPECT_NE(chunk, nullptr);
        if (chunk != nullptr)
        {
            EXPECT_EQ(chunk->data, juce::MemoryBlock(casm.data(), casm.size()));
        }
        return { { "as read", style }, { "saved and read back", read(saved) } };
    }

    testing_support::TempHome m_home;
    bool m_ownsScales = false;
};

// The note mask and the chord mask say where a channel plays: a channel for roots C to
// F, one for minor chords, one with every bit set (their notes stay where written).
TEST_F(ForeignChannelRules, TheMasksSayWhereEachChannelPlays)
{
    Range const fixed { ROOT_FIXED, BYPASS, 11, 0, 127, RTR_STOP };
    Entry low { 1, "Low C-F", TO_CHORD1, 1, ROOTS_C_TO_F, EVERY_TYPE, 0, MAJOR, fixed };
    Entry minor { 2, "Minor", TO_PAD, 1, EVERY_ROOT, MINOR_TYPES, 0, MAJOR, fixed };
    Entry every { 3, "Every", TO_PHRASE1, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, fixed };
    std::vector<Written> const notes { { 60 }, { 64 }, { 67 } };
    auto const casm = casmBytes({ { "Main A,Main B", { low, minor, every } } });

    // Under C, F, G7, Am, Dm7, Bb: the roots C-F are C, F and D; the minor chords Am and Dm7.
    std::vector<std::vector<bool>> const sounds { { true, true, false, false, true, false },
                                                  { false, false, false, true, true, false },
                                                  { true, true, true, true, true, true } };
    for (auto const& [which, style] : readAndSaved({ { 2, notes }, { 3, notes }, { 4, notes } }, casm))
    {
        SCOPED_TRACE(which);
        ASSERT_EQ(style->m_tracks.size(), 3u);
        EXPECT_EQ(style->m_tracks[0]->getName(), "Low C-F");
        EXPECT_EQ(style->m_tracks[1]->getName(), "Minor");
        auto const heard = play(style, "Main A", sixChords());
        ASSERT_EQ(heard.size(), 3u);
        for (size_t t = 0; t < 3; ++t)
            for (size_t b = 0; b < sixChords().size(); ++b)
            {
                std::vector<int> const expected = sounds[t][b] ? std::vector<int> { 60, 64, 67 } : std::vector<int> {};
                EXPECT_EQ(heard[t].bars[b], expected)
                    << style->m_tracks[t]->getName() << " under " << sixChords()[b].symbol;
            }
    }
}

// The chord table takes every note to the nearest chord tone and, of two as near, the
// upper: a voicing keeps its three tones.
TEST_F(ForeignChannelRules, TheChordTableKeepsAVoicingsTones)
{
    Range const fixedChord { ROOT_FIXED, CHORD, 11, 0, 127, RTR_STOP };
    Entry const triad { 1, "Triad", TO_CHORD1, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, fixedChord };
    Entry const seventh { 2, "Maj7", TO_CHORD1, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJ7, fixedChord };
    auto const casm = casmBytes({ { "Main A,Main B", { triad, seventh } } });
    std::vector<Played> const chords { sixChords()[0], sixChords()[1] };
    for (auto const& [which, style] :
         readAndSaved({ { 2, { { 48 }, { 52 }, { 55 } } }, { 3, { { 55 }, { 59 }, { 64 } } } }, casm))
    {
        SCOPED_TRACE(which);
        auto const heard = play(style, "Main A", chords);
        ASSERT_EQ(heard.size(), 2u);
        // C3 E3 G3 on C under F: C3 F3 A3. G3 B3 E4 on Cmaj7 under F: A3 C4 F4.
        EXPECT_EQ(heard[0].bars[1], (std::vector<int> { 48, 53, 57 })) << keysText(heard[0].bars[1]);
        EXPECT_EQ(heard[1].bars[1], (std::vector<int> { 57, 60, 65 })) << keysText(heard[1].bars[1]);
    }
}

// Root transposition with the bypass table moves the channel by the chord's root, its
// intervals kept: up to the high key F, down an octave above it.
TEST_F(ForeignChannelRules, ARootTransposedBypassChannelMovesByTheRoot)
{
    Entry const riff { 4, "Riff",     TO_PHRASE1,
                       1, EVERY_ROOT, EVERY_TYPE,
                       0, MAJOR,      { ROOT_TRANS, BYPASS, 5, 0, 127, RTR_STOP } };
    auto const casm = casmBytes({ { "Main A,Main B", { riff } } });
    // Under C, F, G7, Am, Dm7, Bb: 0, +5, -5, -3, +2, -2 semitones.
    std::vector<std::vector<int>> const expected { { 60, 64, 67, 70 }, { 65, 69, 72, 75 }, { 55, 59, 62, 65 },
                                                   { 57, 61, 64, 67 }, { 62, 66, 69, 72 }, { 58, 62, 65, 68 } };
    for (auto const& [which, style] : readAndSaved({ { 5, { { 60 }, { 64 }, { 67 }, { 70 } } } }, casm))
    {
        SCOPED_TRACE(which);
        auto const heard = play(style, "Main A", sixChords());
        ASSERT_EQ(heard.size(), 1u);
        for (size_t b = 0; b < expected.size(); ++b)
            EXPECT_EQ(heard[0].bars[b], expected[b])
                << "under " << sixChords()[b].symbol << " heard " << keysText(heard[0].bars[b]);
    }
}

// Pitch shift: a pad held across a chord change is bent to its new pitch by the pitch
// wheel and struck no more; its notes end on the keys they were struck on, and the
// wheel is back in the centre before the next notes start.
TEST_F(ForeignChannelRules, APitchShiftPadIsBentNotStruckAgain)
{
    Entry const pad { 7, "Pad",      TO_PAD,
                      1, EVERY_ROOT, EVERY_TYPE,
                      0, MAJOR,      { ROOT_TRANS, CHORD, 11, 0, 127, RTR_PITCH_SHIFT } };
    auto const casm = casmBytes({ { "Main A,Main B", { pad } } });
    std::vector<Played> const chords { { "C", 0, { 0, 4, 7 }, MAJOR },
                                       { "F", 5, { 0, 4, 7 }, MAJOR },
                                       { "G", 7, { 0, 4, 7 }, MAJOR },
                                       { "Bb", 10, { 0, 4, 7 }, MAJOR } };
    std::vector<Written> const held { { 60, BAR - 16 }, { 64, BAR - 16 }, { 67, BAR - 16 } };
    // With a sensitivity of 12 semitones: +5, +2, +3 from the keys struck in the bar.
    std::vector<int> const wheel { 8192 + 3413, 8192 + 1365, 8192 + 2048 };
    for (auto const& [which, style] : readAndSaved({ { 8, held } }, casm))
    {
        SCOPED_TRACE(which);
        auto const heard = play(style, "Main A", chords);
        ASSERT_EQ(heard.size(), 1u);
        auto const& h = heard[0];
        for (size_t b = 0; b < chords.size(); ++b)
        {
            EXPECT_EQ(h.bars[b], formatKeys(pad, held, chords[b])) << "under " << chords[b].symbol;
            EXPECT_TRUE(h.changes[b].empty())
                << "struck again at the change after " << chords[b].symbol << ": " << keysText(h.changes[b]);
            if (b + 1 < chords.size())
            {
                EXPECT_EQ(h.wheels[b], std::vector<int> { wheel[b] }) << "at the change after " << chords[b].symbol;
            }
        }
        // Every note ends on its own key; the sensitivity is set before the first bend;
        // the wheel is centred again before each bar's notes.
        std::map<int, int> sounding;
        int wheelNow = 8192;
        bool sensitivitySet = false;
        for (size_t i = 0; i < h.events.size(); ++i)
        {
            auto const& m = h.events[i].message;
            if (m.isNoteOn())
            {
                EXPECT_EQ(wheelNow, 8192) << "note " << m.getNoteNumber() << " struck under a bent wheel";
                sounding[m.getNoteNumber()] += 1;
            }
            else if (m.isNoteOff())
            {
                EXPECT_GT(sounding[m.getNoteNumber()], 0) << "note-off of " << m.getNoteNumber() << " never struck";
                sounding[m.getNoteNumber()] -= 1;
            }
            else if (m.isPitchWheel())
            {
                if (m.getPitchWheelValue() != 8192)
                {
                    EXPECT_TRUE(sensitivitySet);
                }
                wheelNow = m.getPitchWheelValue();
            }
            else if (m.isControllerOfType(6) && i >= 2 && h.events[i - 2].message.isControllerOfType(101)
                     && h.events[i - 2].message.getControllerValue() == 0
                     && h.events[i - 1].message.isControllerOfType(100)
                     && h.events[i - 1].message.getControllerValue() == 0)
            {
                sensitivitySet = m.getControllerValue() == 12;
            }
        }
        for (auto const& [key, count] : sounding)
            EXPECT_EQ(count, 0) << "key " << key << " left sounding";
    }
}

// A Cntt record numbers its tables its own way (3 is melodic minor, not bass) and gives
// "bass on" its own bit; a bass channel then follows the chord's bass note.
TEST_F(ForeignChannelRules, ACnttRecordReplacesTheTableInItsOwnNumbering)
{
    Range const trans { ROOT_TRANS, MELODY, 11, 0, 127, RTR_STOP };
    Entry bassOn { 2, "Bass on", TO_BASS, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, trans };
    bassOn.cntt = CNTT_BASS_ON | CNTT_MELODY;
    Entry minorTable { 3, "MelMinor", TO_PHRASE1, 0, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, trans };
    minorTable.cntt = CNTT_MELODIC_MINOR;
    Entry chordTable { 4, "Chord",    TO_CHORD1,
                       1, EVERY_ROOT, EVERY_TYPE,
                       0, MAJOR,      { ROOT_FIXED, MELODY, 11, 0, 127, RTR_STOP } };
    chordTable.cntt = CNTT_CHORD;
    auto const casm = casmBytes({ { "Main A,Main B", { bassOn, minorTable, chordTable } } });

    CASM parsed;
    ASSERT_TRUE(parsed.parse(juce::MemoryBlock(casm.data(), casm.size())).wasOk());
    ASSERT_EQ(parsed.m_segments.size(), 1u);
    ASSERT_EQ(parsed.m_segments[0].ctabs.size(), 3u);
    EXPECT_TRUE(parsed.m_segments[0].ctabs[0].editable);
    EXPECT_FALSE(parsed.m_segments[0].ctabs[1].editable);

    std::vector<Played> const chords { { "C", 0, { 0, 4, 7 }, MAJOR }, { "F/A", 5, { 0, 4, 7 }, MAJOR } };
    std::vector<Written> const root { { 48 } };
    std::vector<Written> const triad { { 48 }, { 52 }, { 55 } };
    for (auto const& [which, style] : readAndSaved({ { 3, root }, { 4, root }, { 5, triad } }, casm))
    {
        SCOPED_TRACE(which);
        auto const heard = play(style, "Main A", chords);
        ASSERT_EQ(heard.size(), 3u);
        // Under F/A the bass's C moves up to A (+9), the melodic-minor line's to F (+5),
        // and the chord table keeps C E G as C F A.
        EXPECT_EQ(heard[0].bars[0], std::vector<int> { 48 });
        EXPECT_EQ(heard[0].bars[1], std::vector<int> { 57 }) << keysText(heard[0].bars[1]);
        EXPECT_EQ(heard[1].bars[1], std::vector<int> { 53 }) << keysText(heard[1].bars[1]);
        EXPECT_EQ(heard[2].bars[1], (std::vector<int> { 48, 53, 57 })) << keysText(heard[2].bars[1]);
    }
}

// One rule of each kind in one file: the notes played under the six chords are those the
// format's player above works out from the entries; the share of equal notes is shown.
TEST_F(ForeignChannelRules, EveryRuleKindPlaysAsTheFormatSays)
{
    Range const bassRange { ROOT_TRANS, BASS, 5, 28, 43, RTR_STOP };
    std::vector<Entry> entries {
        { 9, "Drums", TO_RHYTHM, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, { ROOT_TRANS, CHORD, 11, 0, 127, RTR_STOP } },
        { 1, "Bass", TO_BASS, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJ7, bassRange },
        { 2,
          "Chord 1",
          TO_CHORD1,
          1,
          EVERY_ROOT,
          EVERY_TYPE,
          0,
          MAJ7,
          { ROOT_TRANS, CHORD, 11, 0, 127, RTR_RETRIGGER } },
        { 3, "Chord 2", 12, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, { ROOT_FIXED, CHORD, 11, 0, 127, RTR_STOP } },
        { 4, "Phrase", TO_PHRASE1, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJ7, { ROOT_TRANS, MELODY, 7, 48, 84, RTR_STOP } },
        { 5, "FX", 15, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, { ROOT_FIXED, BYPASS, 11, 0, 127, RTR_STOP } },
        { 6, "Riff", TO_PHRASE1, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, { ROOT_TRANS, BYPASS, 4, 0, 127, RTR_STOP } },
        { 7, "Low C-F", TO_PAD, 1, ROOTS_C_TO_F, EVERY_TYPE, 0, MAJOR, { ROOT_TRANS, CHORD, 11, 0, 127, RTR_STOP } },
        { 8, "Minor", TO_PAD, 1, EVERY_ROOT, MINOR_TYPES, 0, MAJOR, { ROOT_FIXED, CHORD, 11, 0, 127, RTR_STOP } },
        { 10, "Lead", TO_PHRASE1, 1, EVERY_ROOT, EVERY_TYPE, 0, MIN7, { ROOT_TRANS, BYPASS, 4, 40, 90, RTR_STOP } },
        { 11, "Split", 15, 1, EVERY_ROOT, EVERY_TYPE, 0, MAJOR, {} },
        { 12,
          "NoSeven",
          12,
          1,
          EVERY_ROOT,
          EVERY_TYPE & ~(1ull << SEVENTH),
          0,
          MAJOR,
          { ROOT_TRANS, CHORD, 11, 0, 127, RTR_STOP } },
    };
    entries[9].cntt = CNTT_BASS_ON | CNTT_MELODY; // over a bypass entry written on Cm7
    auto& split = entries[10];
    split.split = true;
    split.middleLow = 48;
    split.middleHigh = 71;
    split.ranges = { bassRange, Range { ROOT_FIXED, CHORD, 11, 0, 127, RTR_STOP },
                     Range { ROOT_TRANS, BYPASS, 11, 0, 127, RTR_STOP } };

    std::map<int, std::vector<Written>> const notes {
        { 9, { { 36 }, { 38 }, { 42 }, { 61 } } },
        { 1, { { 36 }, { 40 }, { 43 } } },
        { 2, { { 60 }, { 64 }, { 67 }, { 71 } } },
        { 3, { { 48 }, { 52 }, { 55 } } },
        { 4, { { 60 }, { 62 }, { 64 }, { 67 }, { 71 } } },
        { 5, { { 61 }, { 66 } } },
        { 6, { { 60 }, { 63 }, { 67 } } },
        { 7, { { 60 }, { 64 }, { 67 } } },
        { 8, { { 55 }, { 60 }, { 64 } } },
        { 10, { { 48 }, { 51 }, { 55 }, { 58 } } },
        { 11, { { 36 }, { 43 }, { 60 }, { 64 }, { 76 }, { 79 } } },
        { 12, { { 60 }, { 67 } } },
    };
    std::vector<Part> parts;
    for (auto const& e : entries)
        parts.push_back({ e.source + 1, notes.at(e.source) });
    auto const casm = casmBytes({ { "Main A,Main B", entries } });

    for (auto const& [which, style] : readAndSaved(parts, casm))
    {
        SCOPED_TRACE(which);
        ASSERT_EQ(style->m_tracks.size(), entries.size());
        auto const heard = play(style, "Main A", sixChords());
        ASSERT_EQ(heard.size(), entries.size());
        Share share;
        for (size_t t = 0; t < style->m_tracks.size(); ++t)
        {
            auto const channel = style->m_tracks[t]->m_channel;
            auto const e = *std::find_if(entries.begin(), entries.end(),
                                         [channel](Entry const& x) { return x.source + 1 == channel; });
            EXPECT_EQ(style->m_tracks[t]->getName(), juce::String(e.name));
            for (size_t b = 0; b < sixChords().size(); ++b)
            {
                auto const expected = formatKeys(e, notes.at(e.source), sixChords()[b]);
                share.add(heard[t].bars[b], expected);
                EXPECT_EQ(heard[t].bars[b], expected)
                    << e.name << " under " << sixChords()[b].symbol << " heard " << keysText(heard[t].bars[b])
                    << " instead of " << keysText(expected);
            }
        }
        std::cout << "[ share    ] " << which << ": " << share.equal << " of " << share.all
                  << " notes as the format's player gives them" << std::endl;
        EXPECT_EQ(share.equal, share.all);
    }
}

// Two segments give one channel different rules for Main A and Main B.
TEST_F(ForeignChannelRules, SegmentsGiveTheSectionsTheirOwnRules)
{
    Entry const plain { 3, "Keys",     TO_CHORD1,
                        1, EVERY_ROOT, EVERY_TYPE,
                        0, MAJOR,      { ROOT_FIXED, BYPASS, 11, 0, 127, RTR_STOP } };
    Entry const moving { 3, "Keys",     TO_CHORD1,
                         1, EVERY_ROOT, EVERY_TYPE,
                         0, MAJOR,      { ROOT_TRANS, CHORD, 11, 0, 127, RTR_STOP } };
    std::vector<Written> const notes { { 60 }, { 64 }, { 67 } };
    auto const casm = casmBytes({ { "Main A", { plain } }, { "Main B", { moving } } });
    for (auto const& [which, style] : readAndSaved({ { 4, notes } }, casm))
        for (auto const& [section, entry] : { std::pair { "Main A", plain }, std::pair { "Main B", moving } })
        {
            SCOPED_TRACE(juce::String(which) + ", " + section);
            auto const heard = play(style, section, sixChords());
            ASSERT_EQ(heard.size(), 1u);
            for (size_t b = 0; b < sixChords().size(); ++b)
                EXPECT_EQ(heard[0].bars[b], formatKeys(entry, notes, sixChords()[b]))
                    << "under " << sixChords()[b].symbol;
        }
}
} // namespace foreign_rules
} // namespace
