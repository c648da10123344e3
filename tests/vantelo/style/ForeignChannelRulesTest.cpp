// A foreign style plays each channel as its channel table says: the tests write small
// style files of their own (markers, notes, a CASM chunk), read them, play them under
// C, F, G7 and Am, and compare what the instruments receive with the notes each
// channel entry's bytes call for.

#include "support/arranger/PlaybackRig.h"
#include "support/TempHome.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/CASM.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

/** One key range's transposition as an entry stores it. */
struct Range
{
    int ntr = CASM::NTR_ROOT_TRANSPOSITION;
    int ntt = CASM::NTT_MELODY;
    int highKey = 11;
    int low = 0;
    int high = 127;
    int rtr = 1;
};

/** A channel entry before it becomes bytes. */
struct Entry
{
    int source = 0;
    char const* name = "Part";
    int destination = 14;
    uint16_t noteMute = 0;
    uint64_t chordMute = 0;
    int root = 0;
    int type = 0;
    Range range;
    // A Ctb2 entry: the middle range and the rules below, inside and above it.
    bool split = false;
    int middleLow = 0, middleHigh = 127;
    std::array<Range, 3> ranges {};
    // A Cntt record after the entry: its table in bits 0..6, "bass on" in bit 7; -1 for none.
    int cntt = -1;
};

Bytes rangeBytes(Range const& r)
{
    return { uint8_t(r.ntr), uint8_t(r.ntt), uint8_t(r.highKey), uint8_t(r.low), uint8_t(r.high), uint8_t(r.rtr) };
}

Bytes entryBytes(Entry const& e)
{
    Bytes b { uint8_t(e.source) };
    juce::String const name = juce::String(e.name).paddedRight(' ', 8).substring(0, 8);
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(name[i]));
    b.push_back(uint8_t(e.destination));
    b.push_back(1); // editable
    b.push_back(uint8_t(e.noteMute >> 8));
    b.push_back(uint8_t(e.noteMute));
    for (int shift = 32; shift >= 0; shift -= 8)
        b.push_back(uint8_t(e.chordMute >> shift));
    b.push_back(uint8_t(e.root));
    b.push_back(uint8_t(e.type));
    if (e.split)
    {
        b.push_back(uint8_t(e.middleLow));
        b.push_back(uint8_t(e.middleHigh));
        for (auto const& r : e.ranges)
            for (auto v : rangeBytes(r))
                b.push_back(v);
        b.resize(b.size() + 7, 0); // a special-feature block the reader skips
    }
    else
    {
        for (auto v : rangeBytes(e.range))
            b.push_back(v);
        b.push_back(0); // a special-feature byte
    }
    return b;
}

void record(Bytes& out, char const* tag, Bytes const& body)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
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
                record(cseg, "Cntt", { uint8_t(e.source), uint8_t(e.cntt) });
        }
        record(casm, "CSEG", cseg);
    }
    return casm;
}

/** A note of a fixture, in each bar of the sections it is written in. */
struct Written
{
    int key;
    int length = BAR / 2;
};

/*  A foreign file: markers "Main A" (bar 0) and "Main B" (bar 1), the notes of one
    channel at the start of both bars, and the CASM chunk.
*/
juce::File writeFile(juce::File const& file, int channel, std::vector<Written> const& notes, Bytes const& casm)
{
    MidiFile f;
    f.m_format = 1;
    f.m_ppq = PPQ;
    f.m_tracks.resize(2);
    f.m_tracks[0].addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    char const* markers[] = { "SFF1", "Main A", "Main B" };
    double const at[] = { 0, 0, BAR };
    for (int i = 0; i < 3; ++i)
    {
        auto m = juce::MidiMessage::textMetaEvent(6, markers[i]);
        m.setTimeStamp(at[i]);
        f.m_tracks[0].addEvent(m);
    }
    f.m_tracks[1].addEvent(juce::MidiMessage::programChange(channel, 48));
    for (int bar = 0; bar < 2; ++bar)
        for (auto const& n : notes)
        {
            f.m_tracks[1].addEvent(juce::MidiMessage::noteOn(channel, n.key, (juce::uint8) 100), bar * BAR);
            f.m_tracks[1].addEvent(juce::MidiMessage::noteOff(channel, n.key), bar * BAR + n.length);
        }
    f.m_trackEnds = { double(2 * BAR), double(2 * BAR) };
    f.m_chunks.push_back({ "CASM", juce::MemoryBlock(casm.data(), casm.size()) });
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(f.write(out));
    return file;
}

//==============================================================================
// What an entry calls for, from its fields (not from the rule objects).

/** A played chord: root pitch class from C, its tones, its type in the entry's numbering. */
struct Played
{
    char const* symbol;
    int root;
    std::set<int> tones;
    int type;
};

std::vector<Played> const& chords()
{
    static std::vector<Played> const list {
        { "C", 0, { 0, 4, 7 }, 0 },
        { "F", 5, { 0, 4, 7 }, 0 },
        { "G7", 7, { 0, 4, 7, 10 }, 19 },
        { "Am", 9, { 0, 3, 7 }, 8 },
    };
    return list;
}

// The tones of the source chord types the fixtures use, in the entry's numbering.
std::set<int> sourceTones(int type)
{
    static std::map<int, std::set<int>> const tones { { 0, { 0, 4, 7 } }, { 2, { 0, 4, 7, 11 } },
                                                      { 10, { 0, 3, 7, 10 } }, { 14, { 0, 3, 5, 7, 10 } } };
    return tones.at(type);
}

int mod12(int v) { return (v % 12 + 12) % 12; }

/** The interval of a chord's third, fifth or seventh (0, 1, 2), or -1. */
int roleInterval(std::set<int> const& tones, int role)
{
    static std::vector<std::vector<int>> const candidates { { 4, 3, 5, 2 }, { 7, 6, 8 }, { 10, 11 } };
    for (auto c : candidates[(size_t) role])
        if (tones.count(c) != 0)
            return c;
    return -1;
}

bool isMuted(Entry const& e, Played const& chord)
{
    return ((e.noteMute >> chord.root) & 1u) != 0 || ((e.chordMute >> chord.type) & 1u) != 0;
}

/** The key a written note plays under the chord by one range's rule, -1 when muted. */
int expectedKey(Entry const& e, Range const& range, int key, Played const& chord)
{
    // A Cntt record replaces the table; "bass on" plays it as a bass line.
    auto r = range;
    if (e.cntt >= 0 && r.ntr != CASM::NTR_GUITAR)
        r.ntt = (e.cntt & 0x80) != 0 ? CASM::NTT_BASS : (e.cntt & 0x7F);
    if (isMuted(e, chord))
        return -1;
    if (e.destination == 8 || e.destination == 9 || r.ntt == CASM::NTT_BYPASS)
        return key;
    // Root transposition moves up from the source root, an octave down above the high key.
    int shift = 0;
    if (r.ntr == CASM::NTR_ROOT_TRANSPOSITION)
        shift = mod12(chord.root - e.root) - (chord.root > r.highKey ? 12 : 0);
    int m = key + shift;
    if (r.ntt == CASM::NTT_CHORD)
    {
        // The nearest tone of the played chord, the lower one of two.
        for (int d = 0; d <= 6; ++d)
        {
            if (chord.tones.count(mod12(m - d - chord.root)) != 0)
            {
                m -= d;
                break;
            }
            if (chord.tones.count(mod12(m + d - chord.root)) != 0)
            {
                m += d;
                break;
            }
        }
    }
    else
    {
        // Melody and bass: the source chord's third, fifth and seventh become the played chord's.
        auto const source = sourceTones(e.type);
        auto const x = mod12(key - e.root);
        for (int role = 0; role < 3; ++role)
            if (roleInterval(source, role) == x)
            {
                auto const y = roleInterval(chord.tones, role);
                if (y >= 0)
                {
                    auto d = mod12(chord.root + y - mod12(m));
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

Range const& rangeOf(Entry const& e, int key)
{
    if (!e.split)
        return e.range;
    return e.ranges[key < e.middleLow ? 0 : key <= e.middleHigh ? 1 : 2];
}

std::vector<int> expectedKeys(Entry const& e, std::vector<Written> const& notes, Played const& chord)
{
    std::set<int> keys;
    for (auto const& n : notes)
        if (auto const k = expectedKey(e, rangeOf(e, n.key), n.key, chord); k >= 0)
            keys.insert(k);
    return { keys.begin(), keys.end() };
}

//==============================================================================

/** Note-ons of the played bars: at each bar's start, and at the chord changes between. */
struct Heard
{
    std::vector<std::vector<int>> bars;
    std::vector<std::vector<int>> changes;
};

/*  Plays a section for one bar under each chord: the next bar's chord is set three
    quarters into a bar, after the short notes ended (held notes then meet the change).
*/
Heard play(std::shared_ptr<Style> style, juce::String const& section)
{
    testing_support::PlaybackRig rig(style);
    auto const* s = style->section(section);
    EXPECT_NE(s, nullptr) << section;
    if (s == nullptr)
        return {};
    rig.m_arranger.m_preset.m_chord = testing_support::chord(chords()[0].symbol);
    rig.play(s);
    Heard heard;
    auto const count = chords().size();
    heard.bars.resize(count);
    heard.changes.resize(count);
    for (size_t bar = 0; bar < count; ++bar)
    {
        testing_support::renderUntil(rig, bar * BAR + BAR * 3 / 4 - 64);
        if (bar + 1 < count)
            rig.m_arranger.m_preset.m_chord = testing_support::chord(chords()[bar + 1].symbol);
        testing_support::renderUntil(rig, (bar + 1) * BAR - 8);
    }
    testing_support::renderUntil(rig, count * BAR + 64);
    std::vector<std::set<int>> bars(count), changes(count);
    for (auto const& e : rig.take())
    {
        if (!e.message.isNoteOn())
            continue;
        auto const tick = (double) e.sample / testing_support::kSamplesPerTick;
        auto const bar = (size_t) std::max(0.0, std::floor((tick + 1.0) / BAR));
        if (bar >= count)
            continue;
        bool const atStart = std::abs(tick - (double) bar * BAR) < 2.0;
        (atStart ? bars[bar] : changes[bar]).insert(e.message.getNoteNumber());
    }
    for (size_t b = 0; b < count; ++b)
    {
        heard.bars[b] = { bars[b].begin(), bars[b].end() };
        heard.changes[b] = { changes[b].begin(), changes[b].end() };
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

    testing_support::TempHome m_home;
    bool m_ownsScales = false;
};

// Each fixture shows one rule of a channel entry. The notes heard under C, F, G7 and
// Am are those the entry's bytes call for, from the file as read and from the file
// as saved in our own form and read back (which also keeps the CASM chunk as read).
TEST_F(ForeignChannelRules, EachEntryPlaysItsChannelAsItsBytesSay)
{
    // Every chord type muted but the seventh chord (type 19).
    uint64_t const allButSeventh = ((uint64_t(1) << CASM::CHORD_TYPES) - 1) & ~(uint64_t(1) << 19);

    struct Case
    {
        char const* what;
        int channel;
        Entry entry;
        std::vector<Written> notes;
        char const* name;
    };
    Range rootTransChord { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_CHORD, 11, 0, 127, 1 };
    Range const cases_bass { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_BASS, 5, 28, 43, 1 };
    Entry drums { 10, "Perc", 9, 0, 0, 0, 0, rootTransChord };
    Entry effects { 4, "FX", 15, 0, 0, 0, 0, { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_BYPASS, 11, 0, 127, 0 } };
    Entry bass { 2, "Bass", 10, 0, 0, 0, 0, cases_bass };
    Entry chord { 3, "Chord 1", 11, 0, 0, 0, 2, { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_MELODY, 11, 0, 127, 1 } };
    Entry sevenths { 5, "Seven", 14, 0, allButSeventh, 0, 0,
                     { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_MELODY, 11, 0, 127, 1 } };
    Entry noteMuted { 6, "NoA", 12, uint16_t(1u << 9), 0, 0, 0, rootTransChord };
    Entry pad { 7, "Pad", 13, 0, 0, 0, 0, { CASM::NTR_ROOT_FIXED, CASM::NTT_CHORD, 11, 0, 127, 1 } };
    Entry overridden { 1, "Lead", 14, 0, 0, 0, 10, { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_BYPASS, 4, 40, 90, 1 } };
    overridden.cntt = 0x80 | CASM::NTT_MELODY;
    Entry split { 8, "Split", 14, 0, 0, 0, 0, {} };
    split.split = true;
    split.middleLow = 48;
    split.middleHigh = 71;
    split.ranges = { cases_bass, Range { CASM::NTR_ROOT_FIXED, CASM::NTT_CHORD, 11, 0, 127, 1 },
                     Range { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_BYPASS, 11, 0, 127, 0 } };

    Case const cases[] = {
        { "a drum kit on channel 11 sent to rhythm", 11, drums, { { 54 }, { 60 }, { 61 }, { 69 } }, "Perc" },
        { "a bypass effects channel", 5, effects, { { 61 }, { 66 } }, "FX" },
        { "a bass with limits 28-43 and high key F", 3, bass, { { 36 }, { 43 } }, "Bass" },
        { "a part written on Cmaj7", 4, chord, { { 60 }, { 64 }, { 67 }, { 71 } }, "Chord 1" },
        { "a part muted but under seventh chords", 6, sevenths, { { 60 }, { 67 } }, "Seven" },
        { "a part muted under chords on A", 7, noteMuted, { { 60 }, { 64 }, { 67 } }, "NoA" },
        { "a pad held over the chord changes, pitch shift", 8, pad,
          { { 60, BAR - 16 }, { 64, BAR - 16 }, { 67, BAR - 16 } }, "Pad" },
        { "a Cntt record with bass on over a bypass entry written on Cm7, high key E", 2, overridden,
          { { 48 }, { 51 }, { 55 }, { 58 } }, "Lead" },
        { "a Ctb2 entry: bass below 48, chord fixed to 71, bypass above", 9, split,
          { { 36 }, { 43 }, { 60 }, { 64 }, { 76 }, { 79 } }, "Split" },
    };

    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto const casm = casmBytes({ { "Main A,Main B", { c.entry } } });
        auto const file = writeFile(m_home.folder().getChildFile("fixture.sty"), c.channel, c.notes, casm);
        auto const style = read(file);
        ASSERT_EQ(style->m_tracks.size(), 1u);
        EXPECT_EQ(style->m_tracks[0]->getName(), c.name);

        auto const saved = m_home.folder().getChildFile("saved.sty");
        ASSERT_TRUE(style->write(saved));
        MidiFile written;
        juce::MemoryBlock image;
        ASSERT_TRUE(saved.loadFileAsData(image));
        ASSERT_TRUE(written.read(image.getData(), image.getSize()).wasOk());
        ASSERT_NE(written.findChunk("CASM"), nullptr);
        EXPECT_EQ(written.findChunk("CASM")->data, juce::MemoryBlock(casm.data(), casm.size()));

        for (auto const& [which, s] : { std::pair { "as read", style }, std::pair { "saved and read back", read(saved) } })
        {
            SCOPED_TRACE(which);
            auto const heard = play(s, "Main A");
            for (size_t b = 0; b < chords().size(); ++b)
            {
                auto const expected = expectedKeys(c.entry, c.notes, chords()[b]);
                EXPECT_EQ(heard.bars[b], expected) << "under " << chords()[b].symbol << " heard "
                                                   << keysText(heard.bars[b]) << " instead of " << keysText(expected);
            }
            // Held notes meet the next chord: with pitch shift only those whose key moves
            // sound again, at their new key.
            for (size_t b = 0; b + 1 < chords().size(); ++b)
            {
                std::set<int> moved;
                for (auto const& n : c.notes)
                {
                    if (n.length < BAR * 3 / 4)
                        continue;
                    auto const& r = rangeOf(c.entry, n.key);
                    auto const before = expectedKey(c.entry, r, n.key, chords()[b]);
                    auto const after = expectedKey(c.entry, r, n.key, chords()[b + 1]);
                    if (after >= 0 && after != before)
                        moved.insert(after);
                }
                std::vector<int> const expected(moved.begin(), moved.end());
                EXPECT_EQ(heard.changes[b], expected) << "from " << chords()[b].symbol << " to " << chords()[b + 1].symbol
                                                      << " heard " << keysText(heard.changes[b]);
            }
        }
    }
}

// Two segments give one channel different rules for Main A and Main B.
TEST_F(ForeignChannelRules, SegmentsGiveTheSectionsTheirOwnRules)
{
    Entry const plain { 3, "Keys", 11, 0, 0, 0, 0, { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_BYPASS, 11, 0, 127, 0 } };
    Entry const moving { 3, "Keys", 11, 0, 0, 0, 0, { CASM::NTR_ROOT_TRANSPOSITION, CASM::NTT_CHORD, 11, 0, 127, 1 } };
    std::vector<Written> const notes { { 60 }, { 64 }, { 67 } };
    auto const casm = casmBytes({ { "Main A", { plain } }, { "Main B", { moving } } });
    auto const file = writeFile(m_home.folder().getChildFile("segments.sty"), 4, notes, casm);
    auto const style = read(file);
    ASSERT_EQ(style->m_tracks.size(), 1u);
    auto const saved = m_home.folder().getChildFile("segments saved.sty");
    ASSERT_TRUE(style->write(saved));

    for (auto const& [which, s] : { std::pair { "as read", style }, std::pair { "saved and read back", read(saved) } })
        for (auto const& [section, entry] : { std::pair { "Main A", plain }, std::pair { "Main B", moving } })
        {
            SCOPED_TRACE(juce::String(which) + ", " + section);
            auto const heard = play(s, section);
            for (size_t b = 0; b < chords().size(); ++b)
                EXPECT_EQ(heard.bars[b], expectedKeys(entry, notes, chords()[b])) << "under " << chords()[b].symbol;
        }
}
} // namespace foreign_rules
} // namespace
