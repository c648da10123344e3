#include "vantelo/style/tools/StyleComposer.h"

#include "kormi/Deleter.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/style/Track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

namespace vantelo::factory
{
namespace
{
constexpr int kDrums = 0, kPercussion = 1, kBass = 2, kChord1 = 3, kChord2 = 4, kPad = 5, kPhrase1 = 6, kPhrase2 = 7;
constexpr int kTracks = 8;
char const* const kTrackNames[kTracks] = { "Drums",   "Percussion", "Bass",     "Chord 1",
                                           "Chord 2", "Pad",        "Phrase 1", "Phrase 2" };
// The format's channels: the main kit (rhythm) on 10, the sub rhythm on 9, then bass,
// chords, pad and phrases.
int const kChannels[kTracks] = { 10, 9, 11, 12, 13, 14, 15, 16 };
// Bank select MSB of the drum kits in a style's MIDI data.
constexpr int kKitBank = 127;

/*  Each part's place in the mix unless the recipe gives its own: the rhythm and the bass
    in the middle and dry, the chord parts to either side, the pad wide and wet. The
    volumes leave the master its headroom.
*/
Mix const kMixDefaults[kTracks] = {
    { 70, 64, 20, 0 }, // drums
    { 56, 84, 30, 0 }, // percussion
    { 74, 64, 6, 0 }, // bass
    { 62, 40, 34, 12 }, // chord 1
    { 56, 90, 34, 30 }, // chord 2
    { 50, 64, 56, 44 }, // pad
    { 60, 52, 48, 10 }, // phrase 1
    { 54, 78, 48, 18 }, // phrase 2
};

std::vector<int> const kChord1Defaults[4] = {
    { 52, 55, 60 }, { 48, 52, 55, 60 }, { 55, 60, 64 }, { 52, 55, 60, 64, 67 }
};
std::vector<int> const kChord2Defaults[4] = { { 60, 64, 67 }, { 60, 64, 67 }, { 64, 67, 72 }, { 60, 64, 67, 72 } };

int mod12(int value)
{
    return (value % 12 + 12) % 12;
}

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
    /** An integer in [0, limit). */
    int below(int limit) { return limit <= 0 ? 0 : (int) (next() % (uint32_t) limit); }

private:
    uint32_t m_state;
};

/*  The chord of a bar of an intro or an ending, as over the key C: how far its root lies
    from C (the nearest way, -5 to +6) and the intervals that take the places of the
    third, the fifth and the seventh of C major.
*/
struct Harmony
{
    int shift = 0;
    int third = 4;
    int fifth = 7;
    int seventh = -1;
    bool operator==(Harmony const& other) const = default;
};

Harmony harmonyOf(std::string const& symbol, std::string const& style)
{
    Chord chord;
    if (!chord.parse(juce::String(symbol)) || chord.m_pScale == nullptr)
        throw std::runtime_error(style + ": '" + symbol + "' is no chord");
    std::set<int> intervals;
    for (auto i : chord.m_pScale->m_intervals)
        intervals.insert(mod12(i));
    auto firstOf = [&intervals](std::initializer_list<int> candidates, int fallback) {
        for (auto c : candidates)
            if (intervals.count(c) != 0)
                return c;
        return fallback;
    };
    Harmony h;
    auto const root = mod12(chord.m_root.m_number - 48);
    h.shift = root > 6 ? root - 12 : root;
    h.third = firstOf({ 4, 3, 5, 2 }, 4);
    h.fifth = firstOf({ 7, 6, 8 }, 7);
    h.seventh = firstOf({ 10, 11 }, -1);
    if (h.seventh < 0 && intervals.count(3) != 0 && intervals.count(6) != 0 && intervals.count(9) != 0)
        h.seventh = 9;
    return h;
}

/** A key written over C, moved into the harmony: the root's move, and C major's tones to theirs. */
int adapt(int key, Harmony const& h)
{
    auto const out = key + h.shift;
    switch (mod12(key))
    {
        case 4: return out + h.third - 4;
        case 7: return out + h.fifth - 7;
        case 10:
        case 11: return h.seventh >= 0 ? out + h.seventh - mod12(key) : out;
        default: return out;
    }
}

/** The nearest key to a key that is a tone of the harmony (a tie goes down). */
int nearestTone(int key, Harmony const& h)
{
    auto const root = mod12(h.shift);
    for (int distance = 0; distance <= 6; ++distance)
        for (int candidate : { key - distance, key + distance })
        {
            auto const interval = mod12(candidate - root);
            if (interval == 0 || interval == h.third || interval == h.fifth || interval == h.seventh)
                return candidate;
        }
    return key;
}

/*  A voicing over C in the harmony: C major's tones take their places, a colour note
    the nearest tone of the chord, and a seventh chord's seventh the place of a doubled
    root.
*/
std::vector<int> voiced(std::vector<int> const& keys, Harmony const& h)
{
    std::vector<int> out;
    for (auto k : keys)
    {
        auto const pc = mod12(k);
        out.push_back(pc == 0 || pc == 4 || pc == 7 ? adapt(k, h) : nearestTone(k + h.shift, h));
    }
    if (h.seventh >= 0 && keys.size() >= 4)
        for (size_t i = keys.size(); i-- > 1;)
            if (mod12(keys[i]) == 0)
            {
                out[i] = keys[i] + h.shift - 12 + h.seventh;
                break;
            }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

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
        case 'g': return 22;
        case 's': return 30;
        case 'o': return 48;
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

bool isGuitar(Sound const& sound)
{
    return sound.bank == 0 && ((sound.program >= 24 && sound.program <= 31) || sound.program == 105);
}

// General MIDI drum keys by the way a drummer places them.
bool isBackbeat(int key)
{
    return key == 37 || key == 38 || key == 39 || key == 40;
}
bool isCymbal(int key)
{
    return key == 42 || key == 44 || key == 46 || key == 51 || key == 53 || key == 59;
}

/*  Writes the notes of one section into the tracks, with the recipe's feel: every
    note's place around the grid and its velocity follow from its part, its key and its
    step, so the same hit at the same step is the same in every bar.
*/
class Writer
{
public:
    Writer(Recipe const& recipe, std::vector<Track*> const& tracks, unsigned sectionStart, unsigned sectionEnd,
           std::vector<Harmony> bars)
        : m_recipe(recipe), m_tracks(tracks), m_sectionStart(sectionStart), m_sectionEnd(sectionEnd),
          m_bars(std::move(bars))
    {
        m_beatTicks = (int) Style::DEFAULT_PPQ * 4 / recipe.denominator;
        m_stepTicks = m_beatTicks / recipe.stepsPerBeat;
        m_barSteps = recipe.numerator * recipe.stepsPerBeat;
    }

    int barTicks() const { return m_barSteps * m_stepTicks; }
    int barSteps() const { return m_barSteps; }
    int stepsPerBeat() const { return m_recipe.stepsPerBeat; }

    /** Keys and degrees written as they stand, whatever the bar's chord (a walk to the next bar's root). */
    void setLiteral(bool literal) { m_literal = literal; }
    /** Velocity added to every hit of the next grids, growing over the bar (a fill's crescendo). */
    void setCrescendo(int amount) { m_crescendo = amount; }
    /** Velocity added to the next grids' hits but the ghost and soft ones (a fill's figure starts under the groove). */
    void setLift(int lift) { m_lift = lift; }

    /*  Plays a grid over bars from start: steps below firstStep and at or past lastStep
        of each bar stay silent (a fill takes them over). A note is held into the next
        bar only when that bar keeps its chord.
    */
    void grid(int part, std::string const& text, std::vector<int> const& keys, unsigned start, int bars,
              int firstStep = 0, int lastStep = -1)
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
            {
                auto const next = start + (unsigned) ((s + held) * m_stepTicks);
                if ((s + held) % m_barSteps == 0 && !(harmonyAt(next) == harmonyAt(next - 1)))
                    break;
                ++held;
            }
            note(part, c, keys, start, s, held);
        }
    }

    /** Every drum line of a set over bars, keeping the steps outside [firstStep, lastStep) silent. */
    void hits(int part, std::vector<Hit> const& lines, unsigned start, int bars, int firstStep = 0, int lastStep = -1)
    {
        for (auto const& line : lines)
            grid(part, line.grid, { line.key }, start, bars, firstStep, lastStep);
    }

private:
    Harmony const& harmonyAt(unsigned tick) const
    {
        static Harmony const home;
        if (m_bars.empty() || tick < m_sectionStart)
            return home;
        auto const bar = (size_t) ((tick - m_sectionStart) / (unsigned) barTicks());
        return m_bars[std::min(bar, m_bars.size() - 1)];
    }

    /*  Where a note sits around its step, in ticks: the swing of the style on every second
        step (or the pulled third triplet), the kick on the grid, the backbeat laid back,
        the hats and the ride ahead between the beats, the other parts a hair behind.
        The first step of a bar is never early.
    */
    int placeOf(int part, int key, int step) const
    {
        auto const inBeat = step % m_recipe.stepsPerBeat;
        int offset = 0;
        if (m_recipe.stepsPerBeat == 3)
            offset -= inBeat == 2 ? m_recipe.tripletPull : 0;
        else if (inBeat % 2 == 1)
            offset += m_recipe.swing;
        switch (part)
        {
            case kDrums:
                if (isBackbeat(key))
                    offset += inBeat == 0 ? m_recipe.backbeatLay : 1;
                else if (isCymbal(key))
                    offset += inBeat == 0 ? -1 : -m_recipe.hatPush;
                break;
            case kPercussion: offset += 2; break;
            case kPhrase1:
            case kPhrase2: offset += 3; break;
            case kPad: offset += 2; break;
            default: offset += 1; break;
        }
        return step % m_barSteps == 0 ? std::max(0, offset) : offset;
    }

    int beatWeight(int step) const
    {
        auto const spb = m_recipe.stepsPerBeat;
        auto const inBar = step % m_barSteps;
        if (inBar % spb != 0)
            return (inBar % spb) % 2 == 1 ? -6 : 0;
        auto const beat = inBar / spb;
        if (beat == 0)
            return 8;
        if (m_recipe.numerator % 2 == 0 && beat == m_recipe.numerator / 2)
            return 5;
        return beat == m_recipe.numerator - 1 ? 1 : 3;
    }

    void note(int part, char c, std::vector<int> const& keys, unsigned start, int step, int held)
    {
        auto const isDrum = part == kDrums || part == kPercussion;
        auto const isMelodic = part == kBass || part == kPhrase1 || part == kPhrase2;
        auto const onBeat = step % m_recipe.stepsPerBeat == 0;
        auto const downbeat = step % m_barSteps == 0;
        auto const at = start + (unsigned) (step * m_stepTicks);
        auto const& harmony = m_literal ? Harmony() : harmonyAt(at);
        std::vector<int> chosen;
        int velocity = 0;
        if (isMelodic)
        {
            auto const key = pitchOf(c, part == kBass ? m_recipe.bassBase : m_recipe.phraseBase);
            if (key < 0)
                throw std::runtime_error(m_recipe.name + ": '" + std::string(1, c) + "' is no degree");
            chosen.push_back(adapt(key, harmony));
            // A line grows louder as it climbs.
            velocity = (onBeat ? 96 : 80) + (downbeat ? 8 : 0)
                       + (key - (part == kBass ? m_recipe.bassBase : m_recipe.phraseBase)) / 3;
        }
        else
        {
            velocity = velocityOf(c);
            if (velocity == 0)
                throw std::runtime_error(m_recipe.name + ": '" + std::string(1, c) + "' is no hit");
            // The beat's weight: the bar's downbeat, the middle of the bar, the other beats
            // (the last the lightest), then the steps between; a soft note takes half of it.
            if (c == 's')
                velocity += beatWeight(step) / 2;
            else if (c != 'g')
                velocity += beatWeight(step);
            chosen = isDrum ? keys : voiced(keys, harmony);
        }
        if (m_crescendo != 0)
            velocity += m_crescendo * (step % m_barSteps) / m_barSteps;
        // Two bars make a phrase: the second answers a little softer.
        if (c != 'g' && ((at - m_sectionStart) / (unsigned) barTicks()) % 2 == 1)
            velocity -= 4;
        if (c != 'g' && c != 's')
            velocity += m_lift;

        auto const on = (int) at + placeOf(part, isDrum ? keys.front() : -1, step);
        auto const length =
            isDrum ? std::min(m_stepTicks / 2, 96) : held * m_stepTicks - std::min(m_stepTicks * 15 / 100, 40);
        // Nothing sounds past the section's end.
        auto const off = std::min(on + std::max(length, 24), (int) m_sectionEnd - 2);
        auto& track = *m_tracks[(size_t) part];
        // A guitar strums (down on the beat and its even steps, up between them); the
        // other chord parts strike their notes together, the top note a little louder.
        auto const strum = !isDrum && !isMelodic && isGuitar(m_recipe.sounds[part]) ? 5 : 0;
        auto const up = (step % m_recipe.stepsPerBeat) % 2 == 1;
        for (size_t i = 0; i < chosen.size(); ++i)
        {
            auto const order = up ? (int) (chosen.size() - 1 - i) : (int) i;
            auto const noteOn = on + order * strum;
            auto const v = juce::jlimit(1, 127, velocity + (chosen.size() > 1 && i + 1 == chosen.size() ? 4 : 0));
            track.m_events.addEvent(
                juce::MidiMessage::noteOn(track.m_channel, chosen[i], (juce::uint8) v).withTimeStamp((double) noteOn));
            track.m_events.addEvent(juce::MidiMessage::noteOff(track.m_channel, chosen[i], (juce::uint8) 0)
                                        .withTimeStamp((double) std::max(off, noteOn + 12)));
        }
    }

    Recipe const& m_recipe;
    std::vector<Track*> const& m_tracks;
    unsigned m_sectionStart;
    unsigned m_sectionEnd;
    std::vector<Harmony> m_bars;
    bool m_literal = false;
    int m_crescendo = 0;
    int m_lift = 0;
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
    In the intros and endings (progression) every pitched part follows the chord's root
    and type alone, so that their own progression is played in the key of the chord.
*/
std::unique_ptr<CTA> ruleFor(Recipe const& r, int part, bool progression)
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
    if (progression)
        rule->m_kind = CTA::KIND_MELODY;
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

/*  The fill of a level over the steps from firstStep to the bar's end, in the style's
    vocabulary; the dice choose each beat's figure, so every fill is its own. Returns
    the steps of its accents, where the chord parts strike with it.
*/
std::vector<int> fillDrums(Writer& w, Recipe const& r, int level, unsigned start, int firstStep, Dice& dice)
{
    auto const spb = w.stepsPerBeat();
    static char const* const four[] = { "XxXx", "Xxxx", "X.xx", "Xxx.", "xxXx", "X.Xx" };
    static char const* const three[] = { "Xxx", "X.x", "Xx." };
    static char const* const two[] = { "Xx", "XX", "X." };
    auto const beats = (w.barSteps() - firstStep) / spb;
    int const snare = r.fillKeys[0], kick = r.fillKeys[5];
    int const toms[] = { r.fillKeys[1], r.fillKeys[2], r.fillKeys[3], r.fillKeys[4] };
    std::vector<int> accents;
    for (int b = 0; b < beats; ++b)
    {
        std::string figure = spb == 4 ? four[dice.below(6)] : spb == 3 ? three[dice.below(3)] : two[dice.below(3)];
        auto const last = b == beats - 1;
        // Where the bar's fill stands: 0 at its first beat, 1 at its last.
        auto const stage = beats > 1 ? b * 3 / (beats - 1) : 3;
        int key = snare;
        bool kicks = level >= 1;
        switch (r.fills)
        {
            case FillKind::Toms:
                key = level == 0 ? (last ? toms[0] : snare) : b == 0 ? snare : toms[std::min(3, stage)];
                break;
            case FillKind::Rise: key = level == 0 ? snare : last ? snare : toms[3 - std::min(3, stage)]; break;
            case FillKind::Roll:
                // A roll: every step, a tom at the very end.
                figure = std::string((size_t) spb, 'x');
                figure[0] = 'X';
                key = last && level >= 2 ? toms[2] : snare;
                break;
            case FillKind::Ensemble:
                // The band's hits: a rest after each accent, the kick under them.
                figure = spb == 4   ? (b % 2 == 0 ? "X..x" : ".xX.")
                         : spb == 3 ? (b % 2 == 0 ? "X.x" : ".xX")
                                    : (b % 2 == 0 ? "X." : ".X");
                if (last && level >= 2)
                    figure = std::string((size_t) spb, 'x'), figure[0] = 'X';
                kicks = true;
                break;
            case FillKind::Latin: key = b % 2 == 0 ? toms[0] : toms[1]; break;
        }
        std::string line((size_t) w.barSteps(), '.');
        std::string under((size_t) w.barSteps(), '.');
        for (int i = 0; i < spb; ++i)
        {
            auto const s = (size_t) (firstStep + b * spb + i);
            line[s] = figure[(size_t) i];
            if (figure[(size_t) i] == 'X')
            {
                accents.push_back((int) s);
                if (kicks)
                    under[s] = 'x';
            }
        }
        // The figure starts below the groove's level and grows to its end.
        w.setLift(-4);
        w.setCrescendo(10);
        w.grid(kDrums, line, { key }, start, 1);
        w.setCrescendo(0);
        w.setLift(0);
        w.grid(kDrums, under, { kick }, start, 1);
    }
    return accents;
}

/** The walk of a fill's last beat into the next bar's root C: the second, then the leading note. */
std::string bassWalk(Writer const& w, std::string const& bass)
{
    auto g = steps(bass).substr(0, (size_t) w.barSteps());
    if (g.size() < (size_t) w.barSteps())
        return {};
    auto const spb = w.stepsPerBeat();
    auto const beat = (size_t) (w.barSteps() - spb);
    for (size_t i = beat; i < g.size(); ++i)
        g[i] = '.';
    g[beat] = '2';
    g[beat + (size_t) (spb > 2 ? spb / 2 : 1)] = 'c';
    return g;
}

/** The part of a grid's first bar before a step (the groove before a fill). */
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

/** A grid of short hits at the given steps of a bar. */
std::string stabs(Writer const& w, std::vector<int> const& at, char hit)
{
    std::string g((size_t) w.barSteps(), '.');
    for (auto s : at)
        g[(size_t) s] = hit;
    return g;
}

/*  Ghost notes on the snare for a level's drums: a soft stroke on the step before each
    backbeat, and (from Main B) one after it, where the level's own snare line rests.
*/
std::string ghostsFor(Writer const& w, Recipe const& r, Level const& m, int level)
{
    std::string snare;
    for (auto const& hit : m.drums)
        if (hit.key == r.ghostKey || isBackbeat(hit.key))
        {
            auto const g = steps(hit.grid);
            if (snare.empty())
                snare = g;
            else
                for (size_t i = 0; i < std::min(snare.size(), g.size()); ++i)
                    if (snare[i] == '.')
                        snare[i] = g[i];
        }
    if (snare.empty())
        return {};
    std::string ghosts(snare.size(), '.');
    auto const spb = (size_t) w.stepsPerBeat();
    for (size_t i = 0; i < snare.size(); ++i)
    {
        if (snare[i] == '.' || snare[i] == '-' || snare[i] == 'g' || i % spb != 0)
            continue;
        auto const before = (i + snare.size() - 1) % snare.size();
        auto const after = (i + (spb >= 3 ? 2 : 1)) % snare.size();
        if (snare[before] == '.')
            ghosts[before] = 'g';
        if (level >= 1 && spb >= 3 && snare[after] == '.')
            ghosts[after] = 'g';
    }
    return ghosts;
}

struct Layout
{
    char const* name;
    int kind;
    int bars;
};

std::vector<std::string> const kIntroDefaults[3] = { { "F", "G" }, { "Am", "G" }, { "C", "F", "Dm7", "G7" } };
std::vector<std::string> const kEndingDefaults[3] = { { "G7", "C" }, { "F", "C" }, { "F", "Fm", "G7", "C" } };

/** The recipe's voicing of a chord part at a level, else the default one. */
std::vector<int> chord1Voicing(Recipe const& r, int level)
{
    return r.chord1Voicings[level].empty() ? kChord1Defaults[level] : r.chord1Voicings[level];
}

std::vector<int> chord2Voicing(Recipe const& r, int level)
{
    return r.chord2Voicings[level].empty() ? kChord2Defaults[level] : r.chord2Voicings[level];
}

/** The style's tracks, one a part, each on the General MIDI SoundFont's program the recipe names. */
std::vector<Track*> addTracks(Style& style, Recipe const& r)
{
    std::vector<Track*> tracks;
    for (int part = 0; part < kTracks; ++part)
    {
        auto* track = new Track();
        track->setName(kTrackNames[part]);
        track->setIdentity(identityOf(r.name, part));
        style.addTrack(track, false);
        track->setChannel(kChannels[part], false);
        track->m_pCTA = ruleFor(r, part, false);
        // The General MIDI SoundFont, found by its file name in the user's SoundFont list.
        auto instrument = mtd::make_shared<SFInstrument>();
        instrument->m_path = kSoundfontPath;
        instrument->m_program.bank = r.sounds[part].bank;
        instrument->m_program.program = r.sounds[part].program;
        track->setInstrument(instrument, false);
        tracks.push_back(track);
    }
    return tracks;
}

/** The fifteen sections one after another, bar ticks long each bar, with their flags and successors. */
void addSections(Style& style, unsigned bar)
{
    static Layout const layout[] = {
        { "Intro A", 0, 2 },      { "Intro B", 0, 2 },      { "Intro C", 0, 4 },      { "Main A", 100, 2 },
        { "Main B", 100, 2 },     { "Main C", 100, 2 },     { "Main D", 100, 2 },     { "Fill In AA", 200, 1 },
        { "Fill In BB", 200, 1 }, { "Fill In CC", 200, 1 }, { "Fill In DD", 200, 1 }, { "Break", 200, 1 },
        { "Ending A", 300, 2 },   { "Ending B", 300, 2 },   { "Ending C", 300, 4 },
    };
    unsigned next = 0;
    for (auto const& l : layout)
    {
        auto* section = new Style::Section(&style, nullptr);
        section->m_name = l.name;
        section->m_kind = l.kind;
        section->m_start = next;
        section->m_end = next + (unsigned) l.bars * bar;
        next = section->m_end;
        if (l.kind == 300)
            section->m_flags = Style::Section::FLAG_STOP;
        if (juce::String(l.name) == "Break")
            section->m_flags = Style::Section::FLAG_PREVIOUS;
        style.m_sections.push_back(section);
    }
    static char const* const successors[][2] = { { "Intro A", "Main A" },    { "Intro B", "Main B" },
                                                 { "Intro C", "Main C" },    { "Fill In AA", "Main A" },
                                                 { "Fill In BB", "Main B" }, { "Fill In CC", "Main C" },
                                                 { "Fill In DD", "Main D" } };
    for (auto const& pair : successors)
        style.section(pair[0])->m_pSuccessor = style.section(pair[1]);
}

/*  The progression of an intro or an ending, one chord a bar, whose parts from the bass
    on follow it; empty for the rest, which stays on C. Throws when the chords and the
    bars do not match.
*/
std::vector<Harmony> sectionHarmonies(Recipe const& r, std::vector<Track*> const& tracks, Style::Section* section,
                                      int bars)
{
    std::vector<Harmony> harmonies;
    auto const name = section->m_name;
    auto const isIntro = name.startsWith("Intro "), isEnding = name.startsWith("Ending ");
    if (!isIntro && !isEnding)
        return harmonies;
    auto const index = (size_t) (name.getLastCharacter() - 'A');
    auto const& given = isIntro ? r.intros[index] : r.endings[index];
    auto const& chords = given.empty() ? (isIntro ? kIntroDefaults[index] : kEndingDefaults[index]) : given;
    if ((int) chords.size() != bars)
        throw std::runtime_error(r.name + ": " + name.toStdString() + " needs one chord for each of its "
                                 + std::to_string(bars) + " bars");
    for (auto const& c : chords)
        harmonies.push_back(harmonyOf(c, r.name));
    for (int part = kBass; part < kTracks; ++part)
        tracks[(size_t) part]->setCTA(ruleFor(r, part, true).release(), section);
    return harmonies;
}

/** Each part's sound and place in the mix, at the section's start tick. */
void addSectionSounds(Recipe const& r, std::vector<Track*> const& tracks, unsigned start)
{
    for (int part = 0; part < kTracks; ++part)
    {
        auto& track = *tracks[(size_t) part];
        auto const& mix = r.mix[part].volume > 0 ? r.mix[part] : kMixDefaults[part];
        auto const isKit = r.sounds[part].bank == 128;
        auto const at = (double) start;
        auto const channel = track.m_channel;
        track.m_events.addEvent(
            juce::MidiMessage::controllerEvent(channel, 0, isKit ? kKitBank : r.sounds[part].bank).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::controllerEvent(channel, 32, 0).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::programChange(channel, r.sounds[part].program).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::controllerEvent(channel, 7, mix.volume).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::controllerEvent(channel, 10, mix.pan).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::controllerEvent(channel, 91, mix.reverb).withTimeStamp(at));
        track.m_events.addEvent(juce::MidiMessage::controllerEvent(channel, 93, mix.chorus).withTimeStamp(at));
    }
}

/** Writes the bars of one section: a main level's, a fill bar, an ending's last bar. */
class SectionPlayer
{
public:
    SectionPlayer(Recipe const& r, Writer& w, Dice& dice) : m_r(r), m_w(w), m_dice(dice) {}

    /** A main level's parts over bars from a tick; phrases only where asked. */
    void playLevel(int level, unsigned from, int count, bool phrases, int lastStep = -1)
    {
        auto const& m = m_r.mains[level];
        m_w.hits(kDrums, m.drums, from, count, 0, lastStep);
        m_w.grid(kDrums, ghostsFor(m_w, m_r, m, level), { m_r.ghostKey }, from, count, 0, lastStep);
        m_w.hits(kPercussion, m.percussion, from, count, 0, lastStep);
        m_w.grid(kBass, m.bass, {}, from, count, 0, lastStep);
        m_w.grid(kChord1, m.chord1, chord1Voicing(m_r, level), from, count, 0, lastStep);
        m_w.grid(kChord2, m.chord2, chord2Voicing(m_r, level), from, count, 0, lastStep);
        m_w.grid(kPad, m.pad, m_r.padVoicing, from, count, 0, lastStep);
        if (phrases)
        {
            m_w.grid(kPhrase1, m.phrase1, {}, from, count, 0, lastStep);
            m_w.grid(kPhrase2, m.phrase2, {}, from, count, 0, lastStep);
        }
    }

    /*  A fill bar of a level: the groove until the fill takes the drums over; the
        percussion and the pad go on, the chord parts strike the fill's accents, and
        the bass walks into the next bar's root.
    */
    void playFill(int level, unsigned from)
    {
        auto const& m = m_r.mains[level];
        auto const spb = m_w.stepsPerBeat();
        auto const beats = m_w.barSteps() / spb;
        auto const fillBeats = std::max(1, std::min(beats - 1, level == 0 ? 1 : level == 3 ? beats - 1 : 2));
        auto const firstStep = m_w.barSteps() - fillBeats * spb;
        m_w.hits(kDrums, m.drums, from, 1, 0, firstStep);
        m_w.grid(kDrums, ghostsFor(m_w, m_r, m, level), { m_r.ghostKey }, from, 1, 0, firstStep);
        keepPulseUnderFill(m, from, firstStep);
        m_w.hits(kPercussion, m.percussion, from, 1);
        auto accents = fillDrums(m_w, m_r, level, from, firstStep, m_dice);
        if (accents.empty() || accents.back() != m_w.barSteps() - 1)
            accents.push_back(m_w.barSteps() - 1); // the last step pushes into the next bar
        m_w.grid(kBass, firstBar(m_w, m.bass), {}, from, 1, 0, m_w.barSteps() - spb);
        m_w.setLiteral(true);
        m_w.grid(kBass, bassWalk(m_w, m.bass), {}, from, 1, m_w.barSteps() - spb);
        m_w.setLiteral(false);
        // The chord parts keep their groove to the last beat, which they strike with the drums.
        auto const lastBeat = m_w.barSteps() - spb;
        m_w.grid(kChord1, firstBar(m_w, m.chord1), chord1Voicing(m_r, level), from, 1, 0, lastBeat);
        m_w.grid(kChord1, stabs(m_w, accents, 'X'), chord1Voicing(m_r, level), from, 1, lastBeat);
        if (!steps(m.chord2).empty())
        {
            m_w.grid(kChord2, firstBar(m_w, m.chord2), chord2Voicing(m_r, level), from, 1, 0, lastBeat);
            m_w.grid(kChord2, stabs(m_w, accents, 'x'), chord2Voicing(m_r, level), from, 1, lastBeat);
        }
        m_w.grid(kPad, firstBar(m_w, m.pad), m_r.padVoicing, from, 1);
        // The phrases play on over the fill, resting for its last beat.
        if (level >= 2)
            m_w.grid(kPhrase1, firstBar(m_w, m.phrase1), {}, from, 1, 0, lastBeat);
        if (level == 3)
            m_w.grid(kPhrase2, firstBar(m_w, m.phrase2), {}, from, 1, 0, lastBeat);
    }

    /** The last bar of an ending: every part on the downbeat, then silence. */
    void playFinal(int level, unsigned from, bool phrase)
    {
        std::string kick((size_t) m_w.barSteps(), '.');
        kick[0] = 'X';
        m_w.grid(kDrums, kick, { m_r.fillKeys[5] }, from, 1);
        m_w.grid(kDrums, kick, { m_r.fillKeys[6] }, from, 1);
        m_w.grid(kBass, finalHit(m_w, '1'), {}, from, 1);
        m_w.grid(kChord1, finalHit(m_w, 'X'), chord1Voicing(m_r, level), from, 1);
        if (!steps(m_r.mains[level].chord2).empty())
            m_w.grid(kChord2, finalHit(m_w, 'x'), chord2Voicing(m_r, level), from, 1);
        m_w.grid(kPad, finalHit(m_w, 'x'), m_r.padVoicing, from, 1);
        if (phrase)
            m_w.grid(kPhrase1, finalHit(m_w, '8'), {}, from, 1);
    }

    /** The break: the final bar of level 1 with a pickup on its last beat. */
    void playBreak(unsigned from)
    {
        auto const spb = m_w.stepsPerBeat();
        playFinal(1, from, false);
        std::string pickup((size_t) m_w.barSteps(), '.');
        for (int i = 0; i < spb; ++i)
            pickup[(size_t) (m_w.barSteps() - spb + i)] = i % 2 == 0 ? 'x' : 'o';
        m_w.grid(kDrums, pickup, { m_r.fillKeys[0] }, from, 1);
    }

private:
    // The hats or the ride keep the beat under the fill (crashes wait for the next bar).
    void keepPulseUnderFill(Level const& m, unsigned from, int firstStep)
    {
        auto const spb = m_w.stepsPerBeat();
        for (auto const& line : m.drums)
            if (isCymbal(line.key))
            {
                auto pulse = firstBar(m_w, line.grid);
                for (size_t i = 0; i < pulse.size(); ++i)
                    if (i % (size_t) spb != 0 && pulse[i] != '-')
                        pulse[i] = '.';
                m_w.grid(kDrums, pulse, { line.key }, from, 1, firstStep);
            }
    }

    Recipe const& m_r;
    Writer& m_w;
    Dice& m_dice;
};

/** The notes of one section by its name, from its start tick, bar ticks a bar. */
void playSection(SectionPlayer& player, juce::String const& name, unsigned start, int bars, unsigned bar)
{
    if (name == "Intro A")
    {
        player.playLevel(0, start, 1, false);
        player.playFill(0, start + bar);
    }
    else if (name == "Intro B")
    {
        player.playLevel(1, start, 1, true);
        player.playFill(1, start + bar);
    }
    else if (name == "Intro C")
    {
        player.playLevel(2, start, 3, true);
        player.playFill(2, start + 3 * bar);
    }
    else if (name.startsWith("Main "))
    {
        auto const level = name.getLastCharacter() - 'A';
        player.playLevel(level, start, bars, level >= 2);
    }
    else if (name.startsWith("Fill In "))
    {
        player.playFill(name.getLastCharacter() - 'A', start);
    }
    else if (name == "Break")
    {
        player.playBreak(start);
    }
    else if (name == "Ending A")
    {
        player.playLevel(0, start, 1, false);
        player.playFinal(0, start + bar, false);
    }
    else if (name == "Ending B")
    {
        player.playFill(1, start);
        player.playFinal(1, start + bar, false);
    }
    else if (name == "Ending C")
    {
        player.playLevel(2, start, 2, true);
        player.playFill(3, start + 2 * bar);
        player.playFinal(3, start + 3 * bar, true);
    }
}
} // namespace

std::shared_ptr<Style> compose(Recipe const& r)
{
    auto style = std::make_shared<Style>();
    style->m_ppq = Style::DEFAULT_PPQ;
    style->m_tempo = r.tempo;
    style->m_chord.parse("C");

    auto signature = juce::MidiMessage::timeSignatureMetaEvent(r.numerator, r.denominator);
    style->m_events.addEvent(signature.withTimeStamp(0));
    style->m_events.addEvent(
        juce::MidiMessage::tempoMetaEvent((int) std::lround(60000000.0 / r.tempo)).withTimeStamp(0));

    auto const tracks = addTracks(*style, r);
    Writer probe(r, tracks, 0, 0, {});
    auto const bar = (unsigned) probe.barTicks();
    addSections(*style, bar);

    uint32_t sectionSeed = r.seed * 2654435761u;
    for (auto* section : style->m_sections)
    {
        sectionSeed = sectionSeed * 1664525u + 1013904223u;
        auto const start = section->m_start;
        auto const bars = (int) ((section->m_end - section->m_start) / bar);
        auto harmonies = sectionHarmonies(r, tracks, section, bars);
        addSectionSounds(r, tracks, start);

        Writer w(r, tracks, start, section->m_end, std::move(harmonies));
        Dice dice(sectionSeed ^ 0x5bd1e995u);
        SectionPlayer player(r, w, dice);
        playSection(player, section->m_name, start, bars, bar);
    }

    for (auto* track : tracks)
        track->m_events.updateMatchedPairs();
    style->updateMidiMarkerEvents();
    style->createInstructions();
    style->updateSectionIterators(nullptr);
    return style;
}
} // namespace vantelo::factory
