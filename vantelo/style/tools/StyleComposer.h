#pragma once

#include "vantelo/style/Style.h"

#include <memory>
#include <string>
#include <vector>

/*  The factory styles' source: each style is a Recipe of step grids, one text line per
    drum key or part and bar(s), which the composer turns into a complete style
    (intros, four mains, their fills, a break, endings) written by the style writer.

    Grid notation (spaces and '|' are only for the eye; a grid's length is a whole
    number of bars, and it repeats over the section):
    - every part: '.' rest, '-' holds the note before it on.
    - drums, percussion, chord parts and the pad: 'g' ghost (velocity 22), 's' soft (a
      light hand, brushes: 27 to 34), 'o' quiet, 'x' normal, 'X' accented hit (a chord
      part plays its voicing, the pad its own). Every main level plays at the same
      level: a level grows by its parts and its rhythm, not by its velocities.
    - bass and phrases: a degree of the C major scale from the part's base key, '1' to
      '9' ('8' the octave); 'b' the flat seventh, 'v' the fifth below, 'w' the sixth below,
      'c' the leading note below, '#' the sharp fourth (a chromatic passing note).
      Their velocity follows the beat: on the beat stronger, off it softer.

    The mains, fills and the break are written in C major over the chord C: the
    chord-transposition rules move them to the chord played. Intros and endings carry a
    progression of their own, one chord a bar (named as over the key C), which their
    rules move to the key of the chord played. The feel is designed, not random: each
    part sits at a fixed place around the grid (the swing of the style, a snare laid
    back, a guitar's strum), so a repeat is played exactly as the first time, and a
    build gives the same bytes each time.
*/
namespace vantelo::factory
{
/** One drum or percussion key and its grid. */
struct Hit
{
    int key;
    std::string grid;
};

/** What one main level (A to D) plays; an empty grid leaves the part out. */
struct Level
{
    std::vector<Hit> drums;
    std::vector<Hit> percussion;
    std::string bass;
    std::string chord1;
    std::string chord2;
    std::string pad;
    std::string phrase1;
    std::string phrase2;
};

/** A General MIDI sound: bank (128 the drum kits) and program (0 to 127). */
struct Sound
{
    int bank;
    int program;
};

/** A part's place in the mix: volume (CC 7), pan (CC 10), reverb (CC 91) and chorus (CC 93) sends. */
struct Mix
{
    int volume = 0; // 0: the part's default mix
    int pan = 64;
    int reverb = 0;
    int chorus = 0;
};

/** The drummer's vocabulary in the fills. */
enum class FillKind
{
    Toms, // snare, then the toms down to the floor
    Rise, // from the floor tom up, a snare to close
    Roll, // a snare roll growing louder, toms at its end
    Ensemble, // the band's hits: snare and kick together, the chord parts on them
    Latin // the high keys (timbales, high tom) against the kick
};

struct Recipe
{
    std::string name;
    int tempo = 120;
    int numerator = 4;
    int denominator = 4;
    /** Grid steps per beat (the beat is the signature's denominator). */
    int stepsPerBeat = 4;
    /** Delay of every second step in ticks (swing on a grid of two or four steps a beat). */
    int swing = 0;
    /** On a grid of three steps a beat: the third step this many ticks early (a lighter swing). */
    int tripletPull = 0;
    /** How far the snare, stick and clap sit behind the beat, in ticks. */
    int backbeatLay = 4;
    /** How far the hats and the ride lead the steps between the beats, in ticks. */
    int hatPush = 3;
    /** Seeds the choice of the fills' figures. */
    uint32_t seed = 1;
    FillKind fills = FillKind::Toms;
    /** The ghost notes' key (the snare's), and whether the mains play them. */
    int ghostKey = 38;
    /** Each part's mix; an entry with volume 0 takes the part's default. */
    Mix mix[8];
    /** One chord a bar (over the key C): Intro A to C and Ending A to C; empty takes the defaults. */
    std::vector<std::string> intros[3];
    std::vector<std::string> endings[3];
    /** Drums, percussion, bass, chord 1, chord 2, pad, phrase 1, phrase 2. */
    Sound sounds[8];
    Level mains[4];
    /** Keys the generated fills play: snare, high, middle, low, floor tom, kick, crash. */
    int fillKeys[7] = { 38, 50, 47, 45, 41, 36, 49 };
    /** Voicings (keys over C) of chord 1 and chord 2 for each main level. */
    std::vector<int> chord1Voicings[4];
    std::vector<int> chord2Voicings[4];
    std::vector<int> padVoicing { 48, 55, 60, 64 };
    int bassBase = 36;
    int phraseBase = 72;
};

/** The full recipe list, in the factory's order. */
std::vector<Recipe> const& recipes();

/** Composes the recipe into a new style (sections, tracks, rules, instruments, events). */
std::shared_ptr<Style> compose(Recipe const& recipe);

/** The stored path of the General MIDI SoundFont every factory track plays. */
constexpr char const* kSoundfontPath = "soundfonts/FluidR3 GM.sf2";
} // namespace vantelo::factory
