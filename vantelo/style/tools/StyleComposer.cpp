#include "vantelo/style/tools/StyleComposer.h"

#include "kormi/Deleter.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/style/Track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vantelo::factory
{
namespace
{
constexpr int kDrums = 0, kPercussion = 1, kBass = 2, kChord1 = 3, kChord2 = 4, kPad = 5, kPhrase1 = 6, kPhrase2 = 7;
constexpr int kTracks = 8;
char const* const kTrackNames[kTracks] = { "Drums", "Percussion", "Bass", "Chord 1", "Chord 2", "Pad", "Phrase 1", "Phrase 2" };
// The arranger's usual channels: rhythm sub and main on 9 and 10, then bass, chords, pad, phrases.
int const kChannels[kTracks] = { 9, 10, 11, 12, 13, 14, 15, 16 };

std::vector<int> const kChord1Defaults[4] = { { 52, 55, 60 }, { 48, 52, 55, 60 }, { 55, 60, 64 }, { 52, 55, 60, 64, 67 } };
std::vector<int> const kChord2Defaults[4] = { { 60, 64, 67 }, { 60, 64, 67 }, { 64, 67, 72 }, { 60, 64, 67, 72 } };

/** xorshift32: the same sequence for the same seed on every machine. */
class Dice
{
public:
    explicit Dice(uint32_t seed) : m_state(seed == 0 ? 0x9e3779b9u : seed) {}
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    /** An integer in [-spread, spread]. */
    int around(int spread) { return spread <= 0 ? 0 : (int) (next() % (uint32_t) (2 * spread + 1)) - spread; }
    /** An integer in [0, limit). */
    int below(int limit) { return limit <= 0 ? 0 : (int) (next() % (uint32_t) limit); }

private:
    uint32_t m_state;
};

/** A grid without its visual separators. */
std::string steps(std::string const& grid)
{
    std::string out;
    for (char c : grid)
        if (c != ' ' && c != '|')
            out.push_back(c);
    return out;
}

int velocityOf(char c)
{
    switch (c)
    {
        case 'o': return 50;
        case 'x': return 84;
        case 'X': return 112;
        default: return 0;
    }
}

/** The key of a melodic step character above base, or -1 when the character is no pitch. */
int pitchOf(char c, int base)
{
    static int const major[] = { 0, 2, 4, 5, 7, 9, 11, 12, 14 };
    if (c >= '1' && c <= '9')
        return base + major[c - '1'];
    switch (c)
    {
        case 'b': return base + 10;
        case 'v': return base - 5;
        case 'w': return base - 3;
        case 'c': return base - 1;
        case '#': return base + 6;
        default: return -1;
    }
}

/** Writes the notes of one section into the tracks, with the recipe's feel. */
class Writer
{
public:
    Writer(Recipe const& recipe, std::vector<Track*> const& tracks, uint32_t seed)
        : m_recipe(recipe), m_tracks(tracks), m_dice(seed)
    {
        m_beatTicks = (int) Style::DEFAULT_PPQ * 4 / recipe.denominator;
        m_stepTicks = m_beatTicks / recipe.stepsPerBeat;
        m_barSteps = recipe.numerator * recipe.stepsPerBeat;
    }

    int barTicks() const { return m_barSteps * m_stepTicks; }
    int barSteps() const { return m_barSteps; }
    int stepsPerBeat() const { return m_recipe.stepsPerBeat; }

    /*  Plays a grid over bars [from, to) of the section starting at start: steps below
        firstStep and at or past lastStep of each bar stay silent (a fill takes them over).
    */
    void grid(int part, std::string const& text, std::vector<int> const& keys, unsigned start, int bars,
              int firstStep = 0, int lastStep = -1, unsigned sectionEnd = 0)
    {
        auto const g = steps(text);
        if (g.empty())
            return;
        if (g.size() % (size_t) m_barSteps != 0)
            throw std::runtime_error(m_recipe.name + ": a grid of " + std::to_string(g.size())
                                     + " steps is no whole number of bars: " + text);
        if (lastStep < 0)
            lastStep = m_barSteps;
        auto const total = bars * m_barSteps;
        auto const end = sectionEnd != 0 ? sectionEnd : start + (unsigned) (bars * barTicks());
        for (int s = 0; s < total; ++s)
        {
            auto const inBar = s % m_barSteps;
            if (inBar < firstStep || inBar >= lastStep)
                continue;
            auto const c = g[(size_t) s % g.size()];
            if (c == '.' || c == '-')
                continue;
            int held = 1;
            while (s + held < total && (s + held) % m_barSteps < lastStep && g[(size_t) (s + held) % g.size()] == '-')
                ++held;
            note(part, c, keys, start, s, held, end);
        }
    }

    /** Every drum line of a set over bars, keeping the steps outside [firstStep, lastStep) silent. */
    void hits(int part, std::vector<Hit> const& lines, unsigned start, int bars, int firstStep = 0, int lastStep = -1)
    {
        for (auto const& line : lines)
            grid(part, line.grid, { line.key }, start, bars, firstStep, lastStep);
    }

private:
    void note(int part, char c, std::vector<int> const& keys, unsigned start, int step, int held, unsigned end)
    {
        auto const isDrum = part == kDrums || part == kPercussion;
        auto const isMelodic = part == kBass || part == kPhrase1 || part == kPhrase2;
        std::vector<int> chosen;
        int velocity = 0;
        auto const onBeat = step % m_recipe.stepsPerBeat == 0;
        if (isMelodic)
        {
            auto const key = pitchOf(c, part == kBass ? m_recipe.bassBase : m_recipe.phraseBase);
            if (key < 0)
                throw std::runtime_error(m_recipe.name + ": '" + std::string(1, c) + "' is no degree");
            chosen.push_back(key);
            velocity = onBeat ? 98 : 80;
            if (step % m_barSteps == 0)
                velocity += 8;
        }
        else
        {
            velocity = velocityOf(c);
            if (velocity == 0)
                throw std::runtime_error(m_recipe.name + ": '" + std::string(1, c) + "' is no hit");
            chosen = keys;
        }

        // A player's feel: the downbeat of a bar is never early, the rest sits around the grid.
        auto const spread = isDrum ? 5 : 9;
        auto offset = step % m_barSteps == 0 ? std::abs(m_dice.around(spread)) : m_dice.around(spread);
        if (m_recipe.swing != 0 && step % 2 == 1)
            offset += m_recipe.swing;
        auto const on = (int) start + step * m_stepTicks + offset;
        auto length = isDrum ? std::min(m_stepTicks / 2, 96) : held * m_stepTicks - std::min(m_stepTicks * 15 / 100, 40);
        auto off = std::min(on + std::max(length, 24), (int) end - 2);
        auto& track = *m_tracks[(size_t) part];
        for (size_t i = 0; i < chosen.size(); ++i)
        {
            // A chord's notes leave the hand a moment apart, louder at the top.
            auto const spreadOn = isDrum || isMelodic ? on : on + (int) i * 3;
            auto const v = juce::jlimit(1, 127, velocity + m_dice.around(6) + (isDrum || isMelodic ? 0 : (int) i * 2 - 2));
            track.m_events.addEvent(juce::MidiMessage::noteOn(track.m_channel, chosen[i], (juce::uint8) v)
                                        .withTimeStamp((double) spreadOn));
            track.m_events.addEvent(juce::MidiMessage::noteOff(track.m_channel, chosen[i], (juce::uint8) 0)
                                        .withTimeStamp((double) std::max(off, spreadOn + 12)));
        }
    }

    Recipe const& m_recipe;
    std::vector<Track*> const& m_tracks;
    Dice m_dice;
    int m_beatTicks = 0;
    int m_stepTicks = 0;
    int m_barSteps = 0;
};

/** The longest note, in grid steps, that a part's grids hold across the main levels. */
int longestHold(Recipe const& r, int part)
{
    int longest = 0;
    for (auto const& m : r.mains)
    {
        std::string const* grids[] = { &m.bass, &m.chord1, &m.chord2, &m.pad, &m.phrase1, &m.phrase2 };
        auto const g = steps(*grids[part - kBass]);
        for (size_t s = 0; s < g.size(); ++s)
        {
            if (g[s] == '.' || g[s] == '-')
                continue;
            int held = 1;
            while (g[(s + (size_t) held) % g.size()] == '-' && held < (int) g.size())
                ++held;
            longest = std::max(longest, held);
        }
    }
    return longest;
}

/*  The rule of a part: drums bypass, the bass follows the root (or the slash bass), the
    rest the chord. On a chord change a held note moves to its key under the new chord
    (a note whose key stays keeps sounding); only a part whose notes are all short, a
    half beat or less, stops them, as the silence until its next note is not heard.
*/
std::unique_ptr<CTA> ruleFor(Recipe const& r, int part)
{
    if (part == kDrums || part == kPercussion)
        return std::make_unique<CTANull>();
    auto rule = std::make_unique<CTANShift>();
    auto const shortNotes = longestHold(r, part) * 2 <= r.stepsPerBeat;
    rule->m_rtr = shortNotes ? CTA::RTR_STOP : CTA::RTR_PITCH_SHIFT;
    switch (part)
    {
        case kBass:
            rule->m_kind = CTA::KIND_BASS;
            rule->m_forcedRange = { 28, 60 };
            break;
        case kPhrase1:
        case kPhrase2:
            rule->m_kind = CTA::KIND_MELODY;
            rule->m_forcedRange = { 60, 96 };
            break;
        default:
            rule->m_kind = CTA::KIND_CHORD;
            rule->m_forcedRange = { 45, 84 };
            break;
    }
    return rule;
}

/** A fixed identity from the style's and the track's names, so two builds write the same bytes. */
juce::Uuid identityOf(std::string const& style, int part)
{
    // Four FNV-1a hashes of the names, each from another basis, make the 16 bytes.
    auto const text = style + "/" + kTrackNames[part];
    uint8_t bytes[16];
    for (uint32_t word = 0; word < 4; ++word)
    {
        uint32_t hash = 2166136261u ^ (word * 0x9e3779b9u);
        for (char c : text)
            hash = (hash ^ (uint8_t) c) * 16777619u;
        for (uint32_t b = 0; b < 4; ++b)
            bytes[word * 4 + b] = (uint8_t) (hash >> (8 * b));
    }
    return juce::Uuid(bytes);
}

/*  The fill of a level over the steps from firstStep to the bar's end: snare figures at
    level A, then toms entering, down to a run over most of the bar at level D; the dice
    choose each beat's figure, so every style's fills are its own.
*/
void fillDrums(Writer& w, Recipe const& r, int level, unsigned start, int firstStep, Dice& dice)
{
    auto const spb = w.stepsPerBeat();
    static char const* const four[] = { "XxXx", "X.xx", "x.X.", "Xxx.", "X.X." };
    static char const* const three[] = { "Xxx", "X.x", "XX." };
    static char const* const two[] = { "Xx", "XX", "X." };
    auto const beats = (w.barSteps() - firstStep) / spb;
    int const snare = r.fillKeys[0], kick = r.fillKeys[5];
    int const toms[] = { r.fillKeys[1], r.fillKeys[2], r.fillKeys[3], r.fillKeys[4] };
    for (int b = 0; b < beats; ++b)
    {
        std::string figure;
        if (spb == 4)
            figure = four[dice.below(5)];
        else if (spb == 3)
            figure = three[dice.below(3)];
        else
            figure = two[dice.below(3)];
        // Level A keeps to the snare; higher levels walk the toms down towards the bar line.
        int key = snare;
        if (level == 1)
            key = b == beats - 1 ? toms[0] : snare;
        else if (level >= 2)
            key = toms[std::min(3, (b + (level == 3 ? 0 : 1)) * 4 / std::max(1, beats))];
        std::string line((size_t) w.barSteps(), '.');
        std::string kicks((size_t) w.barSteps(), '.');
        for (int i = 0; i < spb; ++i)
            line[(size_t) (firstStep + b * spb + i)] = figure[(size_t) i];
        if (level >= 2)
            kicks[(size_t) (firstStep + b * spb)] = 'x';
        w.grid(kDrums, line, { key }, start, 1);
        w.grid(kDrums, kicks, { kick }, start, 1);
    }
}

/** The walk of a fill's last beat back to the root: the fifth, then the leading note. */
std::string bassWalk(Writer const& w, std::string const& bass)
{
    auto g = steps(bass).substr(0, (size_t) w.barSteps());
    if (g.size() < (size_t) w.barSteps())
        return {};
    auto const spb = w.stepsPerBeat();
    auto const beat = (size_t) (w.barSteps() - spb);
    for (size_t i = beat; i < g.size(); ++i)
        g[i] = '.';
    g[beat] = '5';
    g[beat + (size_t) (spb > 2 ? spb / 2 : 1)] = 'c';
    return g;
}

/** The first bar of a grid (the fills play one bar). */
std::string firstBar(Writer const& w, std::string const& grid)
{
    auto const g = steps(grid);
    return g.empty() ? g : g.substr(0, (size_t) w.barSteps());
}

/** One note or chord on the bar's first step held for three quarters of the bar. */
std::string finalHit(Writer const& w, char hit)
{
    std::string g((size_t) w.barSteps(), '.');
    g[0] = hit;
    for (int i = 1; i < w.barSteps() * 3 / 4; ++i)
        g[(size_t) i] = '-';
    return g;
}

struct Layout
{
    char const* name;
    int kind;
    int bars;
};
} // namespace

std::shared_ptr<Style> compose(Recipe const& r)
{
    auto style = std::make_shared<Style>();
    style->m_ppq = Style::DEFAULT_PPQ;
    style->m_tempo = r.tempo;
    style->m_chord.parse("C");

    auto signature = juce::MidiMessage::timeSignatureMetaEvent(r.numerator, r.denominator);
    style->m_events.addEvent(signature.withTimeStamp(0));
    style->m_events.addEvent(juce::MidiMessage::tempoMetaEvent((int) std::lround(60000000.0 / r.tempo)).withTimeStamp(0));

    std::vector<Track*> tracks;
    for (int part = 0; part < kTracks; ++part)
    {
        auto* track = new Track();
        track->setName(kTrackNames[part]);
        track->setIdentity(identityOf(r.name, part));
        style->addTrack(track, false);
        track->setChannel(kChannels[part], false);
        track->m_pCTA = ruleFor(r, part);
        // The General MIDI SoundFont, found by its file name in the user's SoundFont list.
        auto instrument = mtd::make_shared<SFInstrument>();
        instrument->m_path = kSoundfontPath;
        instrument->m_program.bank = r.sounds[part].bank;
        instrument->m_program.program = r.sounds[part].program;
        track->setInstrument(instrument, false);
        tracks.push_back(track);
    }

    static Layout const layout[] = {
        { "Intro A", 0, 2 },      { "Intro B", 0, 2 },      { "Intro C", 0, 4 },      { "Main A", 100, 2 },
        { "Main B", 100, 2 },     { "Main C", 100, 2 },     { "Main D", 100, 2 },     { "Fill In AA", 200, 1 },
        { "Fill In BB", 200, 1 }, { "Fill In CC", 200, 1 }, { "Fill In DD", 200, 1 }, { "Break", 200, 1 },
        { "Ending A", 300, 2 },   { "Ending B", 300, 2 },   { "Ending C", 300, 4 },
    };

    Writer probe(r, tracks, 0);
    auto const bar = (unsigned) probe.barTicks();
    unsigned next = 0;
    for (auto const& l : layout)
    {
        auto* section = new Style::Section(style.get(), nullptr);
        section->m_name = l.name;
        section->m_kind = l.kind;
        section->m_start = next;
        section->m_end = next + (unsigned) l.bars * bar;
        next = section->m_end;
        if (l.kind == 300)
            section->m_flags = Style::Section::FLAG_STOP;
        if (juce::String(l.name) == "Break")
            section->m_flags = Style::Section::FLAG_PREVIOUS;
        style->m_sections.push_back(section);
    }
    auto sectionNamed = [&](juce::String const& name) { return style->section(name); };
    static char const* const successors[][2] = { { "Intro A", "Main A" },    { "Intro B", "Main B" },
                                                 { "Intro C", "Main C" },    { "Fill In AA", "Main A" },
                                                 { "Fill In BB", "Main B" }, { "Fill In CC", "Main C" },
                                                 { "Fill In DD", "Main D" } };
    for (auto const& pair : successors)
        sectionNamed(pair[0])->m_pSuccessor = sectionNamed(pair[1]);

    auto voicing1 = [&](int level) { return r.chord1Voicings[level].empty() ? kChord1Defaults[level] : r.chord1Voicings[level]; };
    auto voicing2 = [&](int level) { return r.chord2Voicings[level].empty() ? kChord2Defaults[level] : r.chord2Voicings[level]; };

    uint32_t sectionSeed = r.seed * 2654435761u;
    for (auto* section : style->m_sections)
    {
        sectionSeed = sectionSeed * 1664525u + 1013904223u;
        Writer w(r, tracks, sectionSeed);
        Dice dice(sectionSeed ^ 0x5bd1e995u);
        auto const name = section->m_name;
        auto const start = section->m_start;
        auto const bars = (int) ((section->m_end - section->m_start) / bar);
        auto const spb = w.stepsPerBeat();

        // A main level's parts over bars from a tick; phrases only where asked.
        auto playLevel = [&](int level, unsigned from, int count, bool phrases, int lastStep = -1) {
            auto const& m = r.mains[level];
            w.hits(kDrums, m.drums, from, count, 0, lastStep);
            w.hits(kPercussion, m.percussion, from, count, 0, lastStep);
            w.grid(kBass, m.bass, {}, from, count, 0, lastStep);
            w.grid(kChord1, m.chord1, voicing1(level), from, count, 0, lastStep);
            w.grid(kChord2, m.chord2, voicing2(level), from, count, 0, lastStep);
            w.grid(kPad, m.pad, r.padVoicing, from, count, 0, lastStep);
            if (phrases)
            {
                w.grid(kPhrase1, m.phrase1, {}, from, count, 0, lastStep);
                w.grid(kPhrase2, m.phrase2, {}, from, count, 0, lastStep);
            }
        };
        // A fill bar of a level: the groove until the fill takes over, a bass walk back.
        auto playFill = [&](int level, unsigned from) {
            auto const& m = r.mains[level];
            auto const beats = w.barSteps() / spb;
            auto const fillBeats = std::max(1, std::min(beats - 1, level == 0 ? 1 : level == 3 ? beats - 1 : 2));
            auto const firstStep = w.barSteps() - fillBeats * spb;
            w.hits(kDrums, m.drums, from, 1, 0, firstStep);
            w.hits(kPercussion, m.percussion, from, 1, 0, firstStep);
            fillDrums(w, r, level, from, firstStep, dice);
            w.grid(kBass, bassWalk(w, m.bass), {}, from, 1);
            w.grid(kChord1, firstBar(w, m.chord1), voicing1(level), from, 1, 0, firstStep);
            w.grid(kChord2, firstBar(w, m.chord2), voicing2(level), from, 1, 0, firstStep);
            w.grid(kPad, firstBar(w, m.pad), r.padVoicing, from, 1);
            // The top phrase answers the fill at the highest level.
            if (level == 3)
                w.grid(kPhrase2, firstBar(w, m.phrase2), {}, from, 1, 0, firstStep);
        };
        // The last bar of an ending: every part on the downbeat, then silence.
        auto playFinal = [&](int level, unsigned from, bool phrase) {
            std::string kick((size_t) w.barSteps(), '.');
            kick[0] = 'X';
            w.grid(kDrums, kick, { r.fillKeys[5] }, from, 1);
            w.grid(kDrums, kick, { r.fillKeys[6] }, from, 1);
            w.grid(kBass, finalHit(w, '1'), {}, from, 1);
            w.grid(kChord1, finalHit(w, 'X'), voicing1(level), from, 1);
            if (!steps(r.mains[level].chord2).empty())
                w.grid(kChord2, finalHit(w, 'x'), voicing2(level), from, 1);
            w.grid(kPad, finalHit(w, 'x'), r.padVoicing, from, 1);
            if (phrase)
                w.grid(kPhrase1, finalHit(w, '8'), {}, from, 1);
        };

        if (name == "Intro A")
        {
            playLevel(0, start, 1, false);
            playFill(0, start + bar);
        }
        else if (name == "Intro B")
        {
            playLevel(1, start, 1, true);
            playFill(1, start + bar);
        }
        else if (name == "Intro C")
        {
            playLevel(2, start, 3, true);
            playFill(2, start + 3 * bar);
        }
        else if (name.startsWith("Main "))
        {
            auto const level = name.getLastCharacter() - 'A';
            playLevel(level, start, bars, level >= 2);
        }
        else if (name.startsWith("Fill In "))
        {
            playFill(name.getLastCharacter() - 'A', start);
        }
        else if (name == "Break")
        {
            playFinal(1, start, false);
            std::string pickup((size_t) w.barSteps(), '.');
            for (int i = 0; i < spb; ++i)
                pickup[(size_t) (w.barSteps() - spb + i)] = i % 2 == 0 ? 'x' : 'o';
            w.grid(kDrums, pickup, { r.fillKeys[0] }, start, 1);
        }
        else if (name == "Ending A")
        {
            playLevel(0, start, 1, false);
            playFinal(0, start + bar, false);
        }
        else if (name == "Ending B")
        {
            playFill(1, start);
            playFinal(1, start + bar, false);
        }
        else if (name == "Ending C")
        {
            playLevel(2, start, 2, true);
            playFill(3, start + 2 * bar);
            playFinal(3, start + 3 * bar, true);
        }
    }

    for (auto* track : tracks)
        track->m_events.updateMatchedPairs();
    style->updateMidiMarkerEvents();
    style->createInstructions();
    style->updateSectionIterators(nullptr);
    return style;
}
} // namespace vantelo::factory
