// The factory styles, composed here: one recipe per style, its grooves as step grids
// (see StyleComposer.h for the notation), its intros' and endings' progressions, its
// feel, fills and mix. Main A is already the style's groove: the kit with five keys or
// more and its soft notes, bass, comping and a pad. Each level above plays at the same
// level and adds parts, busier rhythms, more of the kit (open hats, ride bells, toms,
// brushes) and percussion, and fuller voicings; C and D add the phrases. Each style
// mixes its own parts: the rhythm and the bass in the middle, the chord parts and the
// percussion to either side, the sends after the genre's room.

#include "vantelo/style/tools/StyleComposer.h"

#include <algorithm>
#include <array>

namespace vantelo::factory
{
namespace
{
// General MIDI drum keys.
constexpr int KICK = 36, STICK = 37, SNARE = 38, CLAP = 39, LOW_TOM = 45, MID_TOM = 47, HIGH_TOM = 50;
// The brush kit's slap and swirl on the keys of the clap and the electric snare.
constexpr int BRUSH_SLAP = 39, BRUSH_SWIRL = 40;
// HAT, PEDAL and OPEN are the closed, pedal and open sounds of one hi-hat. Many grids leave a gap
// in HAT on the step where OPEN plays, so a move of one usually needs a move of the other.
constexpr int FLOOR_TOM = 41, HAT = 42, PEDAL = 44, OPEN = 46, CRASH = 49, RIDE = 51, BELL = 53, TAMB = 54;
constexpr int COWBELL = 56, HIGH_BONGO = 60, LOW_BONGO = 61, MUTE_CONGA = 62, OPEN_CONGA = 63, LOW_CONGA = 64;
// These keys belong to no fixed part: TAMB, for one, sits in the drum grids of some levels and in
// the percussion grids of others. The kit that answers is the one sounds() gives to the part
// holding the grid.
constexpr int CABASA = 69, MARACAS = 70, GUIRO = 73, CLAVES = 75, WOOD = 76, SHAKER = 82, TRIANGLE = 81;

// Drum kits (bank 128) and General MIDI programs.
constexpr Sound STANDARD_KIT { 128, 0 }, ROOM_KIT { 128, 8 }, POWER_KIT { 128, 16 }, ELECTRONIC_KIT { 128, 24 };
// Both kits keep the General MIDI key layout, so the same SNARE step is a stick stroke in a part
// set to JAZZ_KIT and a brush stroke in one set to BRUSH_KIT. The two brush keys above need
// BRUSH_KIT; on another kit key 39 is a hand clap.
constexpr Sound JAZZ_KIT { 128, 32 }, BRUSH_KIT { 128, 40 };
// Program numbers count from 0, while General MIDI charts count from 1: UPRIGHT is 32 here and
// program 33 on the chart. Subtract one when adding a sound from such a chart.
constexpr Sound PIANO { 0, 0 }, BRIGHT_PIANO { 0, 1 }, E_PIANO { 0, 4 }, E_PIANO_2 { 0, 5 }, VIBES { 0, 11 };
constexpr Sound MARIMBA { 0, 12 }, ORGAN { 0, 16 }, PERC_ORGAN { 0, 17 }, ROCK_ORGAN { 0, 18 }, ACCORDION { 0, 21 };
constexpr Sound HARMONICA { 0, 22 }, NYLON { 0, 24 }, STEEL { 0, 25 }, JAZZ_GUITAR { 0, 26 }, CLEAN_GUITAR { 0, 27 };
constexpr Sound MUTED_GUITAR { 0, 28 }, OVERDRIVE { 0, 29 }, DISTORTION { 0, 30 }, UPRIGHT { 0, 32 },
    FINGER_BASS { 0, 33 };
constexpr Sound PICK_BASS { 0, 34 }, FRETLESS { 0, 35 }, SLAP_BASS { 0, 36 }, SYNTH_BASS { 0, 38 }, VIOLIN { 0, 40 };
constexpr Sound STRINGS { 0, 48 }, SLOW_STRINGS { 0, 49 }, SYNTH_STRINGS { 0, 50 }, CHOIR { 0, 52 }, TRUMPET { 0, 56 };
constexpr Sound TROMBONE { 0, 57 }, HORN { 0, 60 }, BRASS { 0, 61 }, SYNTH_BRASS { 0, 62 }, ALTO_SAX { 0, 65 };
constexpr Sound TENOR_SAX { 0, 66 }, CLARINET { 0, 71 }, FLUTE { 0, 73 }, SQUARE_LEAD { 0, 80 }, SAW_LEAD { 0, 81 };
// BANJO and FIDDLE come from General MIDI's ethnic group, 104 to 111 counted from 0, and so stand
// apart from the guitars in the twenties and from VIOLIN at 40.
constexpr Sound WARM_PAD { 0, 89 }, POLY_PAD { 0, 90 }, BANJO { 0, 105 }, FIDDLE { 0, 110 };

/** One chord a bar, over the key C. */
using Bars = std::vector<std::string>;

/** Intro A, B and C's progressions. */
void intros(Recipe& r, Bars a, Bars b, Bars c)
{
    // Index 0 is A, 1 is B and 2 is C. The lists arrive by value, so each recipe can write them as
    // braces in the call and they are moved into place. All three slots are replaced by one call.
    r.intros[0] = std::move(a);
    r.intros[1] = std::move(b);
    r.intros[2] = std::move(c);
}

/** Ending A, B and C's progressions. */
void endings(Recipe& r, Bars a, Bars b, Bars c)
{
    // Same slots as the intros. In this document A and B are two bars long and C is four, and each
    // ending closes on C or C7, the home chord of the key the progressions are written in.
    r.endings[0] = std::move(a);
    r.endings[1] = std::move(b);
    r.endings[2] = std::move(c);
}

/** Every part's sound, in the parts' order: drums, percussion, bass, chord 1, chord 2, pad, phrase 1, phrase 2. */
void sounds(Recipe& r, std::array<Sound, 8> const& sounds)
{
    // Copies eight entries with no bounds check, so r.sounds must have room for eight. The order
    // is all that ties a sound to its part: a missing entry in a call still compiles, shifts the
    // later sounds one part down and leaves the last one value-initialised. A ninth entry does not
    // compile.
    std::copy(sounds.begin(), sounds.end(), r.sounds);
}

/** Every part's place in the mix, in the parts' order (see sounds). */
void mixes(Recipe& r, std::array<Mix, 8> const& mixes)
{
    // The same unchecked copy of eight as in sounds, with the same risk from a skipped entry.
    // Entry n here mixes the sound at entry n there, so reorder both calls together.
    std::copy(mixes.begin(), mixes.end(), r.mix);
}

/** A chord part's voicings (keys over C) at Main A to D; an empty one keeps the composer's own. */
void voicings(std::vector<int> (&levels)[4], std::vector<int> a, std::vector<int> b, std::vector<int> c,
              std::vector<int> d)
{
    // Taking the array by reference to exactly four vectors makes the compiler refuse an array of
    // another size. A call sets all four levels at once; to change one level only, the other three
    // must be repeated, since {} would clear them.
    levels[0] = std::move(a);
    levels[1] = std::move(b);
    levels[2] = std::move(c);
    levels[3] = std::move(d);
}

// Steps in the comments below are counted from 1 within a grid string, spaces skipped. Fields this
// function does not assign, such as fills, swing and backbeatLay, keep the defaults Recipe gives
// them, so a change to those defaults changes this style too.
Recipe pop8()
{
    Recipe r;
    r.name = "Pop 8 Beat";
    r.tempo = 100;
    // The seeds differ from recipe to recipe, from 101 here to 1511 in ballad68. Give a new style
    // a number not yet in use to keep it so.
    r.seed = 101;
    // The numbers are MIDI keys: 64, 67, 72 is E, G, C. From B to C the shape moves up an
    // inversion, lowest key 64 to 67, and D is B's shape with 76 added on top.
    voicings(r.chord2Voicings, {}, { 64, 67, 72 }, { 67, 72, 76 }, { 64, 67, 72, 76 });
    // The pad has one voicing for the whole recipe, unlike the chord parts with one per level, so
    // a change here is heard at each level that has a pad.
    r.padVoicing = { 55, 60, 64, 67 };
    // A and B take two bars and C four, at one chord a bar. Each stops on G, the dominant, which
    // wants to resolve to the C the main then starts from.
    intros(r, { "F", "G" }, { "Am", "G" }, { "C", "Am", "F", "G" });
    endings(r, { "G", "C" }, { "F", "C" }, { "Am", "F", "G", "C" });
    // One Mix per part, in the order of sounds. The second number stays close to 64 for drums and
    // bass, 58 to 66 across the recipes, and goes further out for most other parts. The fourth is
    // 0 for drums, percussion and bass in every recipe here and highest on the pad.
    mixes(r, { Mix { 74, 64, 18, 0 }, Mix { 52, 88, 28, 0 }, Mix { 78, 62, 4, 0 }, Mix { 64, 44, 30, 8 },
               Mix { 52, 96, 30, 24 }, Mix { 44, 64, 60, 40 }, Mix { 54, 50, 50, 8 }, Mix { 48, 80, 46, 16 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, FINGER_BASS, PIANO, STEEL, STRINGS, FLUTE, BRASS });
    // Drum and part strings at this level have 32 steps in eight groups of four. HAT stops after
    // step 29, which leaves step 31 to OPEN; the FLOOR_TOM mark on 32 then leads back to step 1.
    // Percussion and phrases are left out, so those members stay at their defaults.
    r.mains[0] = { .drums = { { KICK, "X... ..x. x.x. .... X... ..x. x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x..." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." },
                              { FLOOR_TOM, ".... .... .... .... .... .... .... ...o" } },
                   .bass = "1--- ---- 5--- 1-.. 1--- ---- 5--- 3-..",
                   .chord1 = "x--- ---- x--- ---- x--- ---- x--- -.x.",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "o--- ---- ---- ---- o--- ---- ---- ----" };
    // OPEN now plays on 15 and 31, and HAT has a gap at both places, not just at the end. The kick
    // on 8 pushes into the one on 9. The pad string is 16 steps, half the length of the others.
    r.mains[1] = { .drums = { { KICK, "X... ...x x.x. .... X... ...x x... ..x." },
                              { SNARE, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x... x.x. x.x. x.x. x..." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1-.1 ..5- 5-.. 1-.. 1-.1 ..5- 5-.. 3-.5",
                   .chord1 = "x--. x.x- x--. x.x- x--. x.x- x--. x..x",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. .xx.",
                   .pad = "x--- ---- ---- ----" };
    // Chord 1 strikes every third step across the groups of four: 1, 4, 7, 10, 13, 16. It starts
    // over at 17, one step after 16, so the cross rhythm realigns twice in the 32 steps. The
    // snare's extra marks on 16, 31 and 32 fill the gaps before each half begins again.
    r.mains[2] = { .drums = { { KICK, "X... ..x. x.x. .... X... ..x. x... ..x." },
                              { SNARE, ".... X... .... X..o .... X... .... X.oo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." } },
                   .percussion = { { TAMB, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1-.1 ..5- 1-.1 ..57 1-.1 ..5- 1-.1 .356",
                   .chord1 = "x-.x -.x- .x-. x-.x x-.x -.x- .x-. x..x",
                   .chord2 = "x.xo x.xo x.xo x.xo x.xo x.xo x.xo x.x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3--- 2-1- ---- 3--- 5--- 6-5- ----" };
    // RIDE takes over from HAT, so no closed hat is left here to make room for an open one. CLAP
    // doubles the snare on 5, 13, 21 and 29, while TAMB moves off those steps to the third step of
    // each group. Phrase 2 waits until 9 and 25, answering phrase 1 halfway through each half.
    r.mains[3] = { .drums = { { KICK, "x.x. ..x. x.x. ...x x.x. ..x. x.x. .x.." },
                              { SNARE, ".... x... .... x.o. .... x... .... x.xo" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                                   { CLAP, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1-.1 8.5- 1-.1 8.5- 1-.1 8.5- 1-.1 8.57",
                   .chord1 = "x-.x -.x- .x-. x-.x x-.x -.x- .x-. x-xx",
                   .chord2 = "x.xx x.xx x.xx x.xx x.xx x.xx x.xx x.xx",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- 5--- 6-5- 3--- 5--- 6--- 5-3- 2---",
                   .phrase2 = ".... .... 5-.5 -... .... .... 6-.5 -..." };
    return r;
}

// The members of each main are named in the order in which they are declared, as C++20 requires:
// drums, percussion, bass, chord 1, chord 2, pad, phrase 1, phrase 2. A part added to a level must
// go in at its place in that order, or the file will not compile.
Recipe pop16()
{
    Recipe r;
    r.name = "Pop 16 Beat";
    r.tempo = 92;
    r.seed = 216;
    // D is the union of B and C: 55, 60, 64 and 60, 64, 67 give 55, 60, 64, 67. If B or C is
    // changed, D needs the same change to keep that relation.
    voicings(r.chord2Voicings, {}, { 55, 60, 64 }, { 60, 64, 67 }, { 55, 60, 64, 67 });
    // Swing is set here, in reggae (24) and in funk (18), all three written in groups of four
    // steps. Of the recipes in groups of three, swing and jazzWaltz set tripletPull instead, and
    // bluesShuffle leaves both at their defaults.
    r.swing = 12;
    r.fills = FillKind::Roll;
    r.padVoicing = { 52, 60, 64, 67 };
    intros(r, { "Dm7", "G7" }, { "Fmaj7", "G" }, { "C", "Em7", "Fmaj7", "G7" });
    // The Ab in ending C is borrowed from C minor. It stands where the home chord is expected
    // after G7 and delays it by one bar: G7, Ab, C.
    endings(r, { "G7", "C" }, { "Dm7", "C" }, { "Fmaj7", "G7", "Ab", "C" });
    mixes(r, { Mix { 66, 62, 30, 0 }, Mix { 50, 92, 34, 0 }, Mix { 68, 64, 4, 0 }, Mix { 62, 18, 36, 18 },
               Mix { 54, 112, 24, 10 }, Mix { 46, 30, 72, 52 }, Mix { 42, 40, 52, 12 }, Mix { 36, 92, 48, 20 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, PICK_BASS, E_PIANO, MUTED_GUITAR, WARM_PAD, ALTO_SAX, SYNTH_BRASS });
    // The bass starts with the kick on 1, 7, 11, 17 and 23, then adds one note of its own on 25,
    // so an edit to the kick should be carried into the bass. HAT skips 16 and 32, the two steps
    // on which OPEN plays.
    r.mains[0] = { .drums = { { KICK, "X... ..x. ..x. .... X... ..x. .... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "xsxs xsxs xsxs xsx. xsxs xsxs xsxs xsx." },
                              { OPEN, ".... .... .... ...x .... .... .... ...x" } },
                   .bass = "1--. ..1. ..5- .... 1--. ..1. 5--- ....",
                   .chord1 = "x--- ---. ..x- ---- x--- ---. ..x- ----",
                   .chord2 = ".x.. .x.. .x.. .x.. .x.. .x.. .x.. .x..",
                   .pad = "x--- ---- ---- ---- x--- ---- o--- ----" };
    // Bass and chord 1 share the starts 1, 7, 11, 15, 17, 23 and 27 and part only at the end: the
    // bass takes 30, the chord 31. That keeps the electric piano locked to the bass line without
    // striking together on the way back.
    r.mains[1] = { .drums = { { KICK, "X... ..x. ..x. ...x X... ..x. ..x. ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..o" },
                              { HAT, "xoxo xoxo xoxo xox. xoxo xoxo xoxo xox." },
                              { OPEN, ".... .... .... ...x .... .... .... ...x" } },
                   .bass = "1--. ..1. ..5- ..1. 1--. ..1. ..5- .3..",
                   .chord1 = "x--. ..x- ..x- ..x. x--. ..x- ..x- ..x.",
                   .chord2 = ".xo. .xo. .xo. .xo. .xo. .xo. .xo. .xox",
                   .pad = "x--- ---- ---- ----" };
    // HAT fills all 32 steps because this level has no OPEN grid to leave room for. Chord 1 steps
    // in threes, 1, 4, 7, 10, 13, 16, as in pop8's Main C. Phrase 1 rests on the last four steps
    // of each half, so its line breathes before it repeats.
    r.mains[2] = { .drums = { { KICK, "X..x ..x. ..x. ...x X..x ..x. ..x. .x.." },
                              { SNARE, ".... X..o .... X... .... X..o .... X.oo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { TAMB, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1--1 ..1. ..5- ..1. 1--1 ..1. ..5- .35.",
                   .chord1 = "x-.x ..x- .x.. x-.x x-.x ..x- .x.. x-.x",
                   .chord2 = ".xox .xox .xox .xox .xox .xox .xox .xox",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "..5- 6-5- 3--- .... ..5- 6-8- 6--- ...." };
    // Chord 1 keeps the run of threes from Main C and adds a stroke on 12, just before the one on
    // 13. BELL marks the first step of each group over the full hat. Phrase 2 has two short notes
    // in each half, on 7 and 9, then 23 and 25, placed inside phrase 1's busier line.
    r.mains[3] = { .drums = { { KICK, "x..x ..x. x.x. ...x x..x ..x. x.x. .x.x" },
                              { SNARE, ".... x..o ..o. x..o .... x..o ..o. x.xo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { CRASH, "X... .... .... .... .... .... .... ...." },
                              { BELL, "x... x... x... x... x... x... x... x..." },
                              { MID_TOM, ".... .... .... .... .... .... .... ..s." } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { CLAP, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1-81 ..1. .85- ..1. 1-81 ..1. .85- .357",
                   .chord1 = "x-.x ..x- .x.x x-.x x-.x ..x- .x.x x-.x",
                   .chord2 = "xsxo xsxo xsxo xsxo xsxo xsxo xsxo xsxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8-.6 -5-. 3-5- ---. 8-.9 -8-. 6-5- ----",
                   .phrase2 = ".... ..5. 5-.. .... .... ..6. 5-.. ...." };
    return r;
}

// Fills are not set, so this style, like pop8, gets the kind Recipe starts with; the other
// thirteen choose theirs.
Recipe rock()
{
    Recipe r;
    r.name = "Rock Drive";
    r.tempo = 126;
    r.seed = 333;
    r.backbeatLay = 2;
    // C, G, C, G: root and fifth without a third. With the guitar shapes below it also leaves the
    // third out, so at Main B none of the voicings listed says major or minor.
    r.padVoicing = { 48, 55, 60, 67 };
    // Intro B is one of two in this document that do not end on G or G7; it goes Bb, F and then
    // falls to C by way of the fourth degree. The other is funk's intro A.
    intros(r, { "F", "G" }, { "Bb", "F" }, { "C", "Bb", "F", "G" });
    // Ending C climbs by whole tones, Ab, Bb, C, both chords before the last being borrowed from C
    // minor.
    endings(r, { "Bb", "C" }, { "G", "C" }, { "F", "Ab", "Bb", "C" });
    mixes(r, { Mix { 63, 64, 16, 0 }, Mix { 48, 86, 24, 0 }, Mix { 65, 64, 2, 0 }, Mix { 53, 18, 20, 0 },
               Mix { 48, 110, 20, 0 }, Mix { 40, 64, 40, 30 }, Mix { 48, 54, 36, 6 }, Mix { 44, 76, 38, 10 } });
    sounds(r, { POWER_KIT, STANDARD_KIT, PICK_BASS, OVERDRIVE, DISTORTION, ROCK_ORGAN, SAW_LEAD, BRASS });
    // Power chords: 48, 55, 60 is C, G, C. C adds another fifth, 67, and only D brings in the
    // third, 64. Distortion blurs thirds in a low chord, so one added at a lower level would muddy
    // the sound of the overdriven part.
    voicings(r.chord1Voicings, { 48, 55, 60 }, { 48, 55, 60 }, { 48, 55, 60, 67 }, { 48, 55, 60, 64, 67 });
    // D again joins B and C: 60, 67, 72 and 64, 67, 72 make 60, 64, 67, 72. B has no third, in
    // step with chord 1 at that level.
    voicings(r.chord2Voicings, {}, { 60, 67, 72 }, { 64, 67, 72 }, { 60, 64, 67, 72 });
    // The bass plays two notes to a group, on its first and third steps, the same steps chord 1
    // strikes. HAT holds back after 29 so that OPEN has 31 to itself.
    r.mains[0] = { .drums = { { KICK, "X... ..x. X... .... X... ..x. X.x. ...." },
                              { SNARE, ".... X... .... X... .... X... .... X..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x..." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .bass = "1.1. 1.1. 1.1. 1.1. 1.1. 1.1. 1.1. 5.5.",
                   .chord1 = "x-x- x-x- x-x- x-x- x-x- x-x- x-x- x-x-",
                   .chord2 = "x--- ---- ---- ---- x--- ---- ---- ----",
                   .pad = "o--- ---- ---- ----" };
    // OPEN replaces HAT outright and takes over its steady pulse, so here it needs no gap left for
    // it. Chord 1 breaks its even strokes in groups 4 and 8, where 13 and 16 replace 13 and 15 and
    // push into the next half.
    r.mains[1] = { .drums = { { KICK, "X... ..x. X.x. .... X... ..x. X.x. ...x" },
                              { SNARE, ".... X... .... X... .... X... .... X..o" },
                              { OPEN, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1.1. 1.1. 1.1. 1.5. 1.1. 1.1. 1.1. 5.b.",
                   .chord1 = "x.x. x.x. x.x. x-.x x.x. x.x. x.x. x-.x",
                   .chord2 = "x--- ---- x--- ---- x--- ---- x--- --x.",
                   .pad = "x--- ---- ---- ----" };
    // The bass doubles its rate from two notes in a group to four, 32 in all. Chord 1, chord 2 and
    // the pad keep the grids of Main B; their growth comes from the fuller voicings set above.
    // RIDE takes the pulse from the open hats.
    r.mains[2] = { .drums = { { KICK, "X.x. ..x. X.x. ..x. X.x. ..x. X.x. x.x." },
                              { SNARE, ".... X... .... X... .... X... .... X.X." },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." },
                              { LOW_TOM, ".... .... .... .... .... .... .... ..x." } },
                   .percussion = { { TAMB, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1111 1111 1111 5555 1111 1111 1111 b555",
                   .chord1 = "x.x. x.x. x.x. x-.x x.x. x.x. x.x. x-.x",
                   .chord2 = "x--- ---- x--- ---- x--- ---- x--- --x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 5-6- 8--- 9--- 8--- 6-5- ----" };
    // Chord 2 breaks each eight steps into three, three and two: starts on 1, 4, 7, then 9, 12,
    // 15. CRASH falls on 17 as well as 1, so both halves open with it. Phrase 1 is the line of
    // Main C unchanged, and phrase 2 moves under its long notes.
    r.mains[3] = { .drums = { { KICK, "X.x. x.x. X.x. x.x. X.x. x.x. X.x. xxxx" },
                              { SNARE, ".... X... .... X... .... X... .... X.XX" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { BELL, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                              { CRASH, "X... .... .... .... X... .... .... ...." } },
                   .percussion = { { TAMB, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1111 1111 8888 5555 1111 1111 8888 b555",
                   .chord1 = "X.x. x.x. X.x. x-.x X.x. x.x. X.x. x-xx",
                   .chord2 = "x-.x -.x- x-.x -.x- x-.x -.x- x-.x -.x-",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 5-6- 8--- 9--- 8--- 6-5- ----",
                   .phrase2 = "5.5. 6.5. 3... .... 5.5. 6.8. 6.5. 3..." };
    return r;
}

// The grids hold back their strongest mark: no drum grid uses a capital X before Main D. Adding
// one earlier would take away the step up that D makes.
Recipe softBallad()
{
    Recipe r;
    r.name = "Soft Ballad";
    r.tempo = 72;
    r.seed = 472;
    // Open spacing: 55, 64, 72 is G, E, C with gaps of nine and eight semitones, where a close
    // triad has three to five. That leaves room between the notes for the piano, and D only adds
    // 79 on top of B's shape.
    voicings(r.chord2Voicings, {}, { 55, 64, 72 }, { 60, 67, 76 }, { 55, 64, 72, 79 });
    r.backbeatLay = 6;
    r.fills = FillKind::Rise;
    r.padVoicing = { 48, 55, 64, 72 };
    intros(r, { "F", "G" }, { "Am", "G" }, { "C", "Em", "F", "G" });
    // Ending C goes round by Am, Dm7, G7, C, each root a fourth above the one before it, the usual
    // pull of a closing cadence.
    endings(r, { "G", "C" }, { "F", "C" }, { "Am", "Dm7", "G7", "C" });
    mixes(r, { Mix { 63, 64, 30, 0 }, Mix { 46, 84, 40, 0 }, Mix { 72, 64, 10, 0 }, Mix { 63, 46, 40, 10 },
               Mix { 51, 92, 36, 20 }, Mix { 46, 64, 70, 40 }, Mix { 46, 54, 60, 8 }, Mix { 40, 76, 58, 14 } });
    sounds(r, { ROOM_KIT, STANDARD_KIT, FRETLESS, PIANO, NYLON, SLOW_STRINGS, FLUTE, HORN });
    // A spreads C, G and the E a tenth above the bottom key, 48, 55, 64. B fills in 60, C lifts
    // the lowest key to 52 so the chord no longer stands on its root, and D returns to 48 with
    // five notes.
    voicings(r.chord1Voicings, { 48, 55, 64 }, { 48, 55, 60, 64 }, { 52, 55, 60, 67 }, { 48, 55, 60, 64, 72 });
    // HAT uses only the s mark and stops after 29; OPEN takes 31, also as an s. The kick adds a
    // single extra s on 23, which separates the second half from the first.
    r.mains[0] = { .drums = { { STICK, ".... x... .... x... .... x... .... x..." },
                              { KICK, "x... .... x... .... x... ..s. x... ...." },
                              { HAT, "s.s. s.s. s.s. s.s. s.s. s.s. s.s. s..." },
                              { OPEN, ".... .... .... .... .... .... .... ..s." },
                              { RIDE, "s... .... .... .... s... .... .... ...." } },
                   .bass = "1--- ---- 5--- ---- 1--- ---- 5--- 3---",
                   .chord1 = "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.o.",
                   .chord2 = "x... .... x... .... x... .... x... ....",
                   .pad = "x--- ---- ---- ---- x--- ---- o--- ----" };
    // Chord 1 places its x marks on 1, 7 and 13, with o marks between them: six steps, six steps,
    // then four to the restart at 17. Within eighth notes that is three, three, two, laid across
    // the even groups.
    r.mains[1] = { .drums = { { KICK, "x... ..s. x... .... x... ..s. x... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x.ss" } },
                   .bass = "1--- --.1 5--- ---- 1--- --.1 5--- 3---",
                   .chord1 = "x.o. o.x. o.o. x.o. x.o. o.x. o.o. x.o.",
                   .chord2 = "x... ..x. ..x. .... x... ..x. ..x. ....",
                   .pad = "x--- ---- ---- ----" };
    // Chord 1 repeats the grid of Main B, so the movement comes from chord 2, which now strikes
    // twice at the start of groups 1, 3, 5 and 7. TRIANGLE marks 1 with x and 17 with s, telling
    // the two halves apart.
    r.mains[2] = { .drums = { { KICK, "x... ..s. x... ..s. x... ..s. x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..s" },
                              { HAT, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .percussion = { { SHAKER, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x.s." },
                                   { TRIANGLE, "x... .... .... .... s... .... .... ...." } },
                   .bass = "1--- --.1 5--- --5. 1--- --.1 5--- 3-2-",
                   .chord1 = "x.o. o.x. o.o. x.o. x.o. o.x. o.o. x.o.",
                   .chord2 = "x.x. ..x. x.x. ..x. x.x. ..x. x.x. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "3--- ---- 2--- 1--- 5--- ---- 3--- ----" };
    // Chord 1 adds marks to the pattern of B and C, on 4, 10, 20, 26 and 32, and leaves the x
    // marks on 1, 7 and 13 in place. Phrase 2 has three long notes against phrase 1's six, so it
    // supports the flute instead of competing with it.
    r.mains[3] = { .drums = { { KICK, "x... ..x. x... ..s. x... ..x. x... .x.." },
                              { SNARE, ".... X... .... X... .... X... .... X.ss" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." },
                              { BELL, ".... .... .... .... .... .... .... ..s." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1--- -.81 5--- -.5. 1--- -.81 5--- 3-2-",
                   .chord1 = "x.ox o.x. oxo. x.o. x.ox o.x. oxo. x.ox",
                   .chord2 = "x-.x ..x. x-.x ..x. x-.x ..x. x-.x ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- ---- 6--- 5--- 8--- ---- 6--- 5---",
                   .phrase2 = "3--- ---- ---- ---- 1--- ---- 3--- ----" };
    return r;
}

// The progressions use dominant sevenths throughout, home chord included: the endings close on C7,
// not on plain C, because in blues the seventh belongs to the chord at rest.
Recipe bluesShuffle()
{
    Recipe r;
    r.name = "Blues Shuffle";
    r.tempo = 108;
    // Three steps make a beat, so 24 steps cover eight beats. A shuffle pair falls on steps 1 and
    // 3 of a beat, two parts long and one short. Step 2 is the middle triplet, which these grids
    // leave without a new stroke until one place in Main D.
    r.stepsPerBeat = 3;
    r.seed = 512;
    // D is B and C together: 52, 55, 60 and 55, 60, 64 give 52, 55, 60, 64.
    voicings(r.chord2Voicings, {}, { 52, 55, 60 }, { 55, 60, 64 }, { 52, 55, 60, 64 });
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 52, 55, 60, 64 };
    intros(r, { "F7", "G7" }, { "C7", "G7" }, { "C7", "F7", "C7", "G7" });
    endings(r, { "G7", "C7" }, { "F7", "C7" }, { "F7", "C7", "G7", "C7" });
    mixes(r, { Mix { 64, 66, 22, 0 }, Mix { 50, 94, 30, 0 }, Mix { 67, 60, 6, 0 }, Mix { 60, 20, 40, 6 },
               Mix { 54, 108, 40, 20 }, Mix { 46, 96, 50, 36 }, Mix { 50, 46, 44, 6 }, Mix { 44, 84, 44, 12 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, FINGER_BASS, PIANO, CLEAN_GUITAR, ORGAN, HARMONICA, TENOR_SAX });
    // The bass takes one note to a beat and walks 1, 3, 5, 6, 8 and back by 6, 5, 3. Chord 2 is
    // left out, which is why its voicing for this level is empty. HAT drops its last short stroke
    // so that OPEN can take step 24.
    r.mains[0] = { .drums = { { KICK, "x.. ... x.. ... x.. ... x.. ..." },
                              { SNARE, "... x.. ... x.. ... x.. ... x.." },
                              { HAT, "x.s x.s x.s x.s x.s x.s x.s x.." },
                              { OPEN, "... ... ... ... ... ... ... ..x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... ..." } },
                   .bass = "1.. 3.. 5.. 6.. 8.. 6.. 5.. 3..",
                   .chord1 = "x-x x-x x-x x-x x-x x-x x-x x-x",
                   .pad = "x-- --- --- --- x-- --- o-- ---" };
    // The bass strikes each note twice, on steps 1 and 3 of its beat, turning the walk into a
    // shuffle. Chord 2 comes in with that same pair on each beat, while chord 1 thins out to the
    // first beat and the last step of the second.
    r.mains[1] = { .drums = { { KICK, "x.. ..x x.. ... x.. ..x x.. ..." },
                              { SNARE, "... x.. ... x.. ... x.. ... x.o" },
                              { HAT, "x.o x.o x.o x.o x.o x.o x.o x.o" },
                              { STICK, "... ... ... ... ... ... ... s.." } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 b.b 6.6 3.3",
                   .chord1 = "x-. ..x x-. ..x x-. ..x x-. ..x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---" };
    // The bass is the line of Main B, so changes to one should go into the other. PEDAL stays on
    // beats 2 and 4 of each half, together with the snare, since the ride has left the foot free
    // to keep them.
    r.mains[2] = { .drums = { { KICK, "x.. ..x x.. ..x x.. ..x x.. ..x" },
                              { SNARE, "... X.. ... X.o ... X.. ... X.o" },
                              { RIDE, "x.x x.x x.x x.x x.x x.x x.x x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { LOW_TOM, "... ... ... ... ... ... ... ..s" } },
                   .percussion = { { TAMB, "... x.. ... x.. ... x.. ... x.." },
                                   { SHAKER, "s.s s.s s.s s.s s.s s.s s.s s.s" } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 b.b 6.6 3.3",
                   .chord1 = "x-. ..x ..x x-. x-. ..x ..x x.x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---",
                   .phrase1 = "5-- b-- 5-3 1-- ... ... 3-5 ---" };
    // Here is the one stroke on a middle triplet: the snare's last beat, xxo, covers steps 22, 23
    // and 24 and rolls into the repeat. The bass turns differently from C after its 8, going down
    // 6, 5 and then b. Phrase 2 only answers, on 9 and 10, then 21 and 22.
    r.mains[3] = { .drums = { { KICK, "x.. ..x x.. ..x x.. ..x x.. ..x" },
                              { SNARE, "..o x.. ..o x.o ..o x.. ..o xxo" },
                              { RIDE, "x.x x.x x.x x.x x.x x.x x.x x.x" },
                              { CRASH, "X.. ... ... ... ... ... ... ..." },
                              { BELL, "x.. ... x.. ... x.. ... x.. ..." } },
                   .percussion = { { TAMB, "... x.. ..o x.. ... x.. ..o x.o" } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 6.6 5.5 b.5",
                   .chord1 = "x-. ..x ..x x-. x-. ..x ..x x.x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---",
                   .phrase1 = "8-- b-- 8-5 b-- 5-- ... 3-5 ---",
                   .phrase2 = "... ... ..5 5.. ... ... ..b b.." };
    return r;
}

// Three steps to a beat, as in bluesShuffle, but here the bass carries the beat with one note on
// each of the eight, and the ride and hi-hat keep time where a louder style would use kick and
// snare.
Recipe swing()
{
    Recipe r;
    r.name = "Swing Band";
    r.tempo = 138;
    r.stepsPerBeat = 3;
    r.seed = 643;
    // Set only here and, at 52, in jazzWaltz. Both write their short note on the third step of a
    // beat, so the ride pattern x.s is the place to listen after a change.
    r.tripletPull = 36;
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 60, 64, 67, 72 };
    intros(r, { "Ab7", "G7" }, { "Dm7", "G7" }, { "C", "A7", "Dm7", "G7" });
    // Db7 in B and C takes the place of G7: both chords contain F and B, the two notes that
    // resolve to C, and the root falls by a semitone instead of a fifth.
    endings(r, { "G7", "C" }, { "Db7", "C" }, { "Dm7", "G7", "Db7", "C" });
    // The pad slot holds the saxes and is mixed as a horn: its third number, 44, is below the 50
    // of the trumpet and the 48 of the trombone. In the other recipes the pad has the highest
    // third number of the eight parts.
    mixes(r, { Mix { 54, 64, 26, 0 }, Mix { 38, 96, 34, 0 }, Mix { 57, 58, 14, 0 }, Mix { 50, 20, 30, 4 },
               Mix { 46, 106, 34, 8 }, Mix { 39, 100, 44, 12 }, Mix { 44, 40, 50, 4 }, Mix { 41, 92, 48, 4 } });
    sounds(r, { JAZZ_KIT, BRUSH_KIT, UPRIGHT, JAZZ_GUITAR, PIANO, ALTO_SAX, TRUMPET, TROMBONE });
    // The percussion part is a second player's brushes on the snare; the pad is the sax
    // section, voiced, playing backgrounds; trumpet and trombone take the lines.
    voicings(r.chord1Voicings, { 52, 55, 60 }, { 52, 57, 60 }, { 52, 55, 60, 64 }, { 52, 57, 60, 64 });
    // These are chord 1's shapes an octave up, one level out of step. At B the guitar has A, 57,
    // and the piano G, 67; at C the guitar has G and the piano A; at D they trade again. Between
    // them they spell C, E, G, A, a sixth chord, so change the two calls together.
    voicings(r.chord2Voicings, {}, { 64, 67, 72 }, { 64, 69, 72 }, { 64, 67, 72, 76 });
    // PEDAL closes on steps 4, 10, 16 and 22, beats 2 and 4 of each half, under the ride. The kick
    // uses s marks on beats 1 and 3 only, so that it can be felt without covering the bass. Chord
    // 2 strikes on 6 and 18 and holds over the next beat.
    r.mains[0] = { .drums = { { RIDE, "x.. x.s x.. x.s x.. x.s x.. x.s" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "s.. ... s.. ... s.. ... s.. ..." },
                              { SNARE, "... ... ..g ... ... ..g ..g ..." },
                              { STICK, "... ... ... ... ... ... ... s.." } },
                   .bass = "1-- 3-- 5-- 6-- 8-- 6-- 5-- #--",
                   .chord1 = "x-. x-. x-. x-. x-. x-. x-. x-.",
                   .chord2 = "... ..x -.. ... ... ..x -.. ...",
                   .pad = "s-- --- --- --- s-- --- --- ---" };
    // BRUSH_SWIRL comes in as a long held stroke over four beats, twice. It needs the percussion
    // part's BRUSH_KIT. The kick's single x, on 24, answers the piano on the same step.
    r.mains[1] = { .drums = { { RIDE, "x.. x.s x.. x.s x.. x.s x.. x.s" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "s.. ... s.. ... s.. ... s.. ..x" },
                              { SNARE, "... ... ..s ... ... ..s ... ..." } },
                   .percussion = { { BRUSH_SWIRL, "x-- --- --- --- x-- --- --- ---" } },
                   .bass = "1-- 2-- 3-- 5-- 8-- 6-- 5-- c--",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "... ..x -.. ... ..x --- ... ..x",
                   .pad = "x-- --- ..x --- ... ... ..x -.." };
    // SNARE appears in both drum lists and they do not merge: the drums play it on JAZZ_KIT, the
    // percussion on BRUSH_KIT. BRUSH_SLAP falls with PEDAL on beats 2 and 4. Phrase 1 meets the
    // pad on 1, 6, 13 and 18, so trumpet and saxes attack as one section.
    r.mains[2] = { .drums = { { RIDE, "x.. x.s x.. x.s x.. x.s x.. x.s" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "s.. ... s.. ..x s.. ... s.. ..." },
                              { SNARE, "... ..s ... ..x ... ..s ..s ..x" },
                              { LOW_TOM, "... ... ... ... ... ... ... ..x" } },
                   .percussion = { { SNARE, "s.s s.s s.s s.s s.s s.s s.s s.s" },
                                   { BRUSH_SLAP, "... x.. ... x.. ... x.. ... x.." } },
                   .bass = "1-- 3-- 5-- 6-- 8-- b-- 6-- 5--",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "..x --- ..x --- ... ..x --- ...",
                   .pad = "x-- ..x --- ... x-- ..x --- ...",
                   .phrase1 = "5.. ..3 -.. 1.. 2.. ..3 5-- ---" };
    // The horns attack together on 6, 18 and 19: the trumpet has 6, 5, 6 there and the trombone 5,
    // 6, 5. Keep these starts aligned when editing either phrase. CRASH, BELL and RIDE all strike
    // on step 1, and the tom on 21 leads into the last beats.
    r.mains[3] = { .drums = { { RIDE, "x.. x.s x.. x.s x.. x.s x.. x.s" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "x.. ..s x.. ..x x.. ..s x.. ..x" },
                              { SNARE, "... ..x ... ..x ..s ..x ... x.." },
                              { CRASH, "X.. ... ... ... ... ... ... ..." },
                              { BELL, "x.. ... x.. ... x.. ... x.. ..." },
                              { FLOOR_TOM, "... ... ... ... ... ... ..x ..." },
                              { OPEN, "... ... ... ..s ... ... ... ..." } },
                   .percussion = { { SNARE, "s.s x.s s.s x.s s.s x.s s.s x.s" } },
                   .bass = "1-- 3-- 5-- 6-- 8-- 6-- 5-- #--",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "..x --- ..x --- ..x ..x --- ...",
                   .pad = "x-- ..x --- ..x x-- ..x -.. x..",
                   .phrase1 = "8.. ..6 -.. 5.. 3.. ..5 6-- ---",
                   .phrase2 = "... ..5 -.. ... ... ..6 5-- ..." };
    return r;
}

// Chord 2's voicings are not set, so the guitar takes the composer's own at all four levels; only
// the piano has its shapes written out here.
Recipe jazzWaltz()
{
    Recipe r;
    r.name = "Jazz Waltz";
    r.tempo = 150;
    // Three beats of three steps make a bar of nine. The drum, bass and chord strings have 18
    // steps, two bars, and the pad strings nine, one bar. New grids should come to one of these
    // lengths.
    r.numerator = 3;
    r.stepsPerBeat = 3;
    r.seed = 703;
    r.tripletPull = 52;
    r.fills = FillKind::Rise;
    r.padVoicing = { 52, 60, 67, 76 };
    intros(r, { "Dm7", "G7" }, { "F", "G7" }, { "C", "Am7", "Dm7", "G7" });
    // The Fm in ending B is borrowed from C minor: its Ab falls a semitone to the G of the final
    // C.
    endings(r, { "G7", "C" }, { "Fm", "C" }, { "A7", "Dm7", "G7", "C" });
    mixes(r, { Mix { 60, 62, 30, 0 }, Mix { 41, 86, 38, 0 }, Mix { 74, 64, 12, 0 }, Mix { 60, 40, 32, 6 },
               Mix { 48, 96, 34, 10 }, Mix { 41, 70, 60, 30 }, Mix { 50, 52, 52, 10 }, Mix { 45, 80, 50, 8 } });
    sounds(r, { JAZZ_KIT, BRUSH_KIT, UPRIGHT, PIANO, JAZZ_GUITAR, STRINGS, VIBES, TENOR_SAX });
    // The key 57, A, makes a sixth chord of A's, C's and D's shapes; B leaves it out and has the
    // fifth, 55, in its place. D holds both, 55 and 57, a whole tone apart in the middle of the
    // chord.
    voicings(r.chord1Voicings, { 52, 57, 60 }, { 52, 55, 60, 64 }, { 52, 57, 60, 64 }, { 52, 55, 57, 60, 64 });
    // PEDAL closes on beats 2 and 3, steps 4 and 7, then 13 and 16. Chord 1 plays those beats too
    // but puts its last stroke on 18, just ahead of the repeat. The bass has one note on each of
    // the six beats.
    r.mains[0] = { .drums = { { RIDE, "x.. x.s x.. x.. x.s x.." },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "s.. ... ... s.. ... ..." },
                              { SNARE, "... ..g ... ..g ..g ..g" },
                              { STICK, "... ... ... ... ... s.." } },
                   .bass = "1-- 5-- 3-- 1-- 5-- 6--",
                   .chord1 = "... x.. x.. ... x.. ..x",
                   .chord2 = "..x --- ... ..x --- ...",
                   .pad = "s-- --- ---" };
    // Both chord parts keep the grids of Main A, so the lift comes from the new voicings, the
    // fuller ride and BRUSH_SWIRL, which holds for a whole bar and starts afresh on 10.
    r.mains[1] = { .drums = { { RIDE, "x.. x.s x.s x.. x.s x.s" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "s.. ... ... s.. ... ..x" },
                              { SNARE, "... ... ..s ... ..s ..." } },
                   .percussion = { { BRUSH_SWIRL, "x-- --- --- x-- --- ---" } },
                   .bass = "1-- 5-- 3-- 1-- 5-- c--",
                   .chord1 = "... x.. x.. ... x.. ..x",
                   .chord2 = "..x --- ... ..x --- ...",
                   .pad = "x-- --- ---" };
    // The chord parts exchange roles: the piano now strikes on 3 and holds over beat 2, as the
    // guitar did at A and B, and the guitar takes the first beat and the last step of each bar.
    // Phrase 1 ends with a note on 18 that leads back into its start.
    r.mains[2] = { .drums = { { RIDE, "x.. x.s x.s x.. x.s x.s" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "s.. ..s ... s.. ... ..x" },
                              { SNARE, "... ..s ..x ... ..s ..x" },
                              { MID_TOM, "... ... ... ... ... ..s" } },
                   .percussion = { { TRIANGLE, "x.. ... ... ... ... ..." }, { BRUSH_SLAP, "... ..s ... ... ..s ..." } },
                   .bass = "1-- 3-- 5-- 1-- 6-- 5--",
                   .chord1 = "..x --- x.. ..x --- x..",
                   .chord2 = "x.. ... ..x x.. ... ..x",
                   .pad = "x-- --- ---",
                   .phrase1 = "5-- 3-- 2-1 3-- --- ..5" };
    // TRIANGLE marks both bars, on 1 and 10, where Main C marks only the first. Phrase 2 has one
    // long note to a bar, so the vibraphone's line stays in front.
    r.mains[3] = { .drums = { { RIDE, "x.. x.s x.s x.. x.s x.s" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "x.. ..s ..x x.. ..s ..x" },
                              { SNARE, "..s ..x ..s ..s ..x x.." },
                              { CRASH, "X.. ... ... ... ... ..." },
                              { BELL, "x.. ... ... x.. ... ..." } },
                   .percussion = { { TRIANGLE, "x.. ... ... x.. ... ..." } },
                   .bass = "1-- 3-- 5-- 8-- 6-- 5--",
                   .chord1 = "x.x --- x.. x.x --- x..",
                   .chord2 = "x.. ..x --- x.. ..x ---",
                   .pad = "x-- --- ---",
                   .phrase1 = "8-- 6-- 5-3 5-- --- ..6",
                   .phrase2 = "3-- --- --- 2-- --- ..." };
    return r;
}

// Stick and guitar share one rhythm at each level. An edit to the STICK grid belongs in chord 1 as
// well, and the other way round; otherwise the two start to clash.
Recipe bossa()
{
    Recipe r;
    r.name = "Bossa Nova";
    r.tempo = 132;
    r.seed = 857;
    // At C the guitar plays E, G, B, D without its root, and the lowest key here, 55, adds a G
    // below the E and C of this part. The spacing 55, 64, 72 is also the widest of the three.
    voicings(r.chord2Voicings, {}, { 64, 67, 72 }, { 55, 64, 72 }, { 60, 64, 67, 76 });
    r.fills = FillKind::Latin;
    r.backbeatLay = 2;
    r.padVoicing = { 52, 55, 60, 67 };
    intros(r, { "Dm7", "G7" }, { "Am7", "G7" }, { "Cmaj7", "Fmaj7", "Dm7", "G7" });
    endings(r, { "G7", "C" }, { "Db7", "C" }, { "Dm7", "G7", "Db7", "C" });
    mixes(r, { Mix { 49, 64, 26, 0 }, Mix { 38, 90, 36, 0 }, Mix { 61, 64, 10, 0 }, Mix { 50, 36, 34, 8 },
               Mix { 43, 94, 34, 22 }, Mix { 36, 66, 60, 40 }, Mix { 38, 50, 54, 12 }, Mix { 34, 82, 50, 10 } });
    sounds(r, { BRUSH_KIT, STANDARD_KIT, UPRIGHT, NYLON, E_PIANO, STRINGS, FLUTE, TENOR_SAX });
    // C is 52, 55, 59, 62: E, G, B, D, a major ninth chord with the root left to other parts. B
    // and D use 57, A, for a sixth chord. These colours are why the guitar's shapes are written
    // out instead of left to the composer.
    voicings(r.chord1Voicings, { 52, 55, 60 }, { 52, 57, 60, 64 }, { 52, 55, 59, 62 }, { 52, 57, 60, 64, 67 });
    // The stick strikes 1, 4, 7, 11 and 14 of each 16 steps, the bossa clave's spacing, whose last
    // stroke comes a step later than in the son clave that latinPop uses. The kick falls on the
    // first and fourth steps of each group, and the bass starts only on steps that have a kick.
    r.mains[0] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. x..x ..x. ..x. .x.." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x.s." },
                              { PEDAL, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1..5 -... 1..5 -... 1..5 -... 1..5 -...",
                   .chord1 = "x..x ..x. ..x. .x.. x..x ..x. ..x. .x..",
                   .pad = "x--- ---- ---- ---- o--- ---- ---- ----" };
    // The stick rhythm now runs over all 32 steps: the first half is as before, the second answers
    // on 19, 22, 25, 28 and 31. Chord 1 follows it stroke for stroke. Chord 2 enters with one held
    // chord in each half.
    r.mains[1] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { HAT, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1..5 -... 1..5 -... 1..5 -... 1..5 -..c",
                   .chord1 = "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x.",
                   .chord2 = "x--- ---- .... .... x--- ---- .... ....",
                   .pad = "x--- ---- ---- ----" };
    // The bass adds a note on the last step of every second group, 8, 16 and 24, which leads into
    // the next 1; the final group has 5 and c on 31 and 32 instead. Phrase 1 leaves the last four
    // steps of each half empty.
    r.mains[2] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { HAT, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" },
                                   { CABASA, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1..5 -..5 1..5 -..5 1..5 -..5 1..5 -.5c",
                   .chord1 = "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x.",
                   .chord2 = "..x- ---- ..x- ---- ..x- ---- ..x- ----",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3-.2 ---- .... 3--- 2-.1 ---- ...." };
    // Chord 1 keeps the stick's rhythm from B and C and differs only in the capital X on step 1,
    // alongside CRASH. Phrase 2 starts on 9 and 25, while phrase 1 is holding its last note, and
    // carries on through the rest that follows.
    r.mains[3] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" },
                                   { CABASA, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                                   { LOW_CONGA, "..x. .... ..x. x... ..x. .... ..x. x..." } },
                   .bass = "1..5 -..5 1..5 -..5 1..5 -..5 1..5 -.5c",
                   .chord1 = "X..x ..x. ..x. .x.. ..x. .x.. x..x ..x.",
                   .chord2 = "..x- ---- ..x- --.x ..x- ---- ..x- --.x",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- 6-.5 ---- .... 6--- 5-.3 ---- ....",
                   .phrase2 = ".... .... 3--- 2--- .... .... 1--- ----" };
    return r;
}

// The rhythm turns on a group of eight steps cut three, three, two: 1, 4, 7. The kick keeps an
// even pulse on the first step of each group underneath, and bass and snare play across it.
Recipe latinPop()
{
    Recipe r;
    r.name = "Latin Pop";
    r.tempo = 104;
    r.seed = 919;
    // C is B with 64 added below, four notes, and D is B with 79 added above. Both grow outward
    // from the same 67, 72, 76.
    voicings(r.chord2Voicings, {}, { 67, 72, 76 }, { 64, 67, 72, 76 }, { 67, 72, 76, 79 });
    r.fills = FillKind::Latin;
    // This is the one recipe that changes fill keys. Slots 1 and 2 are replaced and the others
    // keep Recipe's defaults. On the General MIDI drum map used above, 65 and 66 are the high and
    // low timbale.
    r.fillKeys[1] = 65;
    r.fillKeys[2] = 66;
    r.padVoicing = { 60, 67, 72, 76 };
    intros(r, { "F", "G" }, { "Am", "G" }, { "Am", "F", "C", "G" });
    endings(r, { "G", "C" }, { "Bb", "C" }, { "F", "G", "Bb", "C" });
    mixes(r, { Mix { 66, 64, 20, 0 }, Mix { 50, 30, 30, 0 }, Mix { 76, 64, 6, 0 }, Mix { 60, 90, 30, 10 },
               Mix { 54, 40, 30, 24 }, Mix { 44, 64, 56, 44 }, Mix { 46, 58, 44, 8 }, Mix { 42, 74, 44, 14 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, FINGER_BASS, PIANO, NYLON, STRINGS, TRUMPET, BRASS });
    // The bass starts on 1, 4 and 7 of each eight steps, and the stick joins it on 4 and 7 while
    // the kick has 1 and 5. The snare plays only g marks here, on the second step of each group,
    // where no other drum strikes. HAT leaves 31 to OPEN.
    r.mains[0] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { STICK, "...x ..x. ...x ..x. ...x ..x. ...x ..x." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x..." },
                              { SNARE, ".g.. .g.. .g.. .g.. .g.. .g.. .g.. .g.." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 ..3.",
                   .chord1 = "x..x ..x. .x.. x.x. x..x ..x. .x.. x.x.",
                   .pad = "x--- ---- ---- ---- x--- ---- o--- ----" };
    // The stick's strokes on 4 and 7 pass to the snare, which keeps one g before the second of
    // them. CLAVES strike 1, 4, 7, 11 and 13, a whole son clave in 16 steps, played twice.
    r.mains[1] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x .gx. ...x .gx. ...x .gx. ...x .gx." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 ..3.",
                   .chord1 = "x..x ..x. .x.. x.x. x..x ..x. .x.. x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    // The open conga plays 4 and 5 of each eight steps and the muted one 3 and 7, so the two never
    // fall on the same step. Chord 1 thickens its pattern but still strikes on 1, 4 and 13 of each
    // half.
    r.mains[2] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x ..x. ...x ..x. ...x ..x. ...x ..xs" },
                              { HAT, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." },
                                   { MUTE_CONGA, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." },
                                   { OPEN_CONGA, "...x x... ...x x... ...x x... ...x x..." } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 .35.",
                   .chord1 = "x.xx .x.x .xx. x.x. x.xx .x.x .xx. x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5-.5 -.6- 5--- 3--- 5-.5 -.6- 8--- ----" };
    // COWBELL takes the pulse from HAT. Phrase 2 enters on 4 and 7 in most of its answers, the
    // steps where phrase 1, snare and bass also strike in the first eight, so the brass lands on
    // the accents already there. The claves remain as they were and hold the layers together.
    r.mains[3] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x ..x. ...x ..X. ...x ..x. ...x ..XX" },
                              { COWBELL, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." },
                                   { MUTE_CONGA, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." },
                                   { OPEN_CONGA, "...x x... ...x x... ...x x... ...x x..." },
                                   { GUIRO, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x.s." } },
                   .bass = "1..5 ..5. 1..5 ..8. 1..5 ..5. 1..5 .35.",
                   .chord1 = "X.xx .x.x .xx. x.x. X.xx .x.x .xx. x.x.",
                   .chord2 = "xxxo xxxo xxxo xxxo xxxo xxxo xxxo xxxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8-.8 -.9- 8--- 6--- 5-.5 -.6- 8--- ----",
                   .phrase2 = "...5 -.5. ...6 -.5. ...5 -.5. ...3 -..." };
    return r;
}

// Bass and guitar divide the time between them: the bass falls at the start of the odd groups, and
// the guitar's strums fall in the even ones. Keep them apart when adding notes to either.
Recipe country()
{
    Recipe r;
    r.name = "Country Road";
    r.tempo = 116;
    r.seed = 1031;
    // B and C have the same banjo shape on purpose of contrast elsewhere: only D changes it,
    // lowering the bottom key to 64 and raising the top to 79.
    voicings(r.chord2Voicings, {}, { 67, 72, 76 }, { 67, 72, 76 }, { 64, 67, 72, 79 });
    r.fills = FillKind::Rise;
    r.padVoicing = { 48, 60, 64, 67 };
    // In intro B the D is a major chord, the dominant of G. It strengthens the pull to G, which in
    // turn leads to C.
    intros(r, { "F", "G" }, { "D", "G" }, { "C", "F", "C", "G" });
    endings(r, { "G", "C" }, { "F", "C" }, { "F", "C", "G", "C" });
    mixes(r, { Mix { 65, 64, 18, 0 }, Mix { 46, 96, 26, 0 }, Mix { 66, 64, 6, 0 }, Mix { 59, 22, 28, 12 },
               Mix { 51, 106, 26, 8 }, Mix { 40, 64, 48, 30 }, Mix { 46, 40, 46, 6 }, Mix { 40, 90, 42, 6 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, PICK_BASS, STEEL, BANJO, ORGAN, FIDDLE, HARMONICA });
    // The kick has just four strokes, 1, 9, 17 and 25, and the bass starts on the same four, with
    // 1 and 5 in turn. TAMB is written among the drums here, because this level has no percussion
    // list; it moves there at C.
    r.mains[0] = { .drums = { { KICK, "x... .... x... .... x... .... x... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x..." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." },
                              { TAMB, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1--- .... 5--- .... 1--- .... 5--- ....",
                   .chord1 = "x... x.x. x... x.x. x... x.x. x... x.x.",
                   .pad = "x--- ---- ---- ---- x--- ---- o--- ----" };
    // The guitar gives up its strokes on the first step of the odd groups, leaving 1, 9, 17 and 25
    // to bass and kick. The banjo enters with a mark on all 32 steps, x and o in turn, so the
    // sound gets fuller although the guitar plays less.
    r.mains[1] = { .drums = { { KICK, "x... .... x... .... x... .... x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..3. 5--- .... 1--- ..3. 5--- ..c.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    // The guitar takes back the strokes it dropped at B and adds a fourth one at the end of each
    // even group. The banjo keeps both the grid and the voicing of B. BELL stays on s marks
    // between the beats, over a hat that now plays every step.
    r.mains[2] = { .drums = { { KICK, "x... ..x. x... .... x... ..x. x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x.o." },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { BELL, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." } },
                   .percussion = { { TAMB, ".... x... .... x... .... x... .... x..." },
                                   { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1--- ..3. 5--- ..6. 1--- ..3. 5--- ..c.",
                   .chord1 = "x... x.xx x... x.xx x... x.xx x... x.xx",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "3-5- 6-5- 3--- 2-1- 3-5- 6-8- 6--- 5---" };
    // The bass walks between its main notes: 1, 3, 5 up to the 5 on step 9, then 6, 7 to the 1 on
    // 17. Phrase 2 rests for twelve steps, leads in with 5 and 6 on 13 and 15, and comes back only
    // for the 8 on 29.
    r.mains[3] = { .drums = { { KICK, "x... ..x. x... ..x. x... ..x. x... .x.." },
                              { SNARE, ".... x... .... x... .... x... .... x.oo" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1--- 3-5- 5--- 6-7- 1--- 3-5- 5--- 3-c-",
                   .chord1 = "x... x.xx x... x.xx x... x.xx x... x.xx",
                   .chord2 = "xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5-6- 8-6- 5--- 3-2- 1-2- 3-5- 6--- 5---",
                   .phrase2 = ".... .... .... 5-6- .... .... .... 8---" };
    return r;
}

// The weight falls on the third group of each half, steps 9 and 25, and not on step 1. Drums, bass
// and chords are all arranged around that place, so a kick on step 1 below Main D would undo the
// style.
Recipe reggae()
{
    Recipe r;
    r.name = "Reggae One Drop";
    r.tempo = 76;
    r.seed = 1187;
    r.fills = FillKind::Rise;
    r.backbeatLay = 6;
    r.padVoicing = { 55, 64, 67, 72 };
    intros(r, { "Dm", "G" }, { "F", "G" }, { "C", "Am", "F", "G" });
    endings(r, { "F", "C" }, { "G", "C" }, { "F", "G", "F", "C" });
    // The largest of the three swing settings; pop16 has 12 and funk 18.
    r.swing = 24;
    mixes(r, { Mix { 62, 64, 40, 0 }, Mix { 46, 100, 34, 0 }, Mix { 60, 64, 4, 0 }, Mix { 62, 20, 40, 6 },
               Mix { 60, 108, 40, 18 }, Mix { 50, 28, 58, 40 }, Mix { 46, 44, 52, 6 }, Mix { 42, 86, 50, 6 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, FINGER_BASS, CLEAN_GUITAR, PERC_ORGAN, WARM_PAD, TROMBONE, TRUMPET });
    // A and B are both the close triad 60, 64, 67. C turns it up to 64, 67, 72, and D is the two
    // combined, four notes.
    voicings(r.chord1Voicings, { 60, 64, 67 }, { 60, 64, 67 }, { 64, 67, 72 }, { 60, 64, 67, 72 });
    // Kick and stick strike together on 9 and 25, the only strokes either has. The bass starts no
    // note on those steps: it holds through 9 and rests or holds at 25, so that the drop is heard
    // by itself. Both chord parts play the third step of each group.
    r.mains[0] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { STICK, ".... .... x... .... .... .... x... ...." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x..." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." },
                              { BELL, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." } },
                   .bass = "1--- -.5- --8- -... 1--- -.5- -.6- 5---",
                   .chord1 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "x--- ---- ---- ---- o--- ---- ---- ----" };
    // The bass still keeps clear of 9 and 25, coming in on 12 and 27. The guitar doubles one
    // stroke, on 19 and 20, just after the second half starts, and that is its only change from
    // Main A.
    r.mains[1] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { SNARE, ".... .... x... .... .... .... x... ...o" },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { BELL, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." },
                              { OPEN, ".... .... .... .... .... .... .... ..x." } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = "..x. ..x. ..x. ..x. ..xx ..x. ..x. ..x.",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "x--- ---- ---- ----" };
    // The guitar moves to the even groups with two strokes in each, 5 and 7, 13 and 15, while the
    // organ stays on the third step of all eight. They meet on 7 and 15. Bass and pad are as in B.
    r.mains[2] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { SNARE, ".... .... x... .... .... .... x... .oxo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { SHAKER, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3--- 5-6- 5--- 3--- 2--- 1--- ----" };
    // The kick gains lighter strokes on 1 and 17 but keeps its capitals for 9 and 25. The two
    // phrases start each note on the same step: trombone 5, 3, 5, 6, 5, 3, 2, 1 over trumpet 3, 1,
    // 3, 4, 3, 1, c, 1. Change the rhythm of one only together with the other.
    r.mains[3] = { .drums = { { KICK, "x... .... X... .... x... .... X... ...." },
                              { SNARE, ".... .... X... ..o. .... .... X... .oxo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                                   { HIGH_BONGO, "...x .... ...x .... ...x .... ...x ...." },
                                   { LOW_BONGO, ".... ..s. .... ...s .... ..s. .... ...s" } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "..xx ..x. ..xx ..x. ..xx ..x. ..xx ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3--- 5-6- 5--- 3--- 2--- 1--- ----",
                   .phrase2 = "3--- 1--- 3-4- 3--- 1--- c--- 1--- ----" };
    return r;
}

// Kick on every group, open hat halfway between: these two grids run unchanged through all four
// levels and define the style. The levels differ in what is laid over them.
Recipe disco()
{
    Recipe r;
    r.name = "Disco Night";
    r.tempo = 120;
    r.seed = 1249;
    // D has the five keys of the pad voicing below, 60, 64, 67, 72, 76, so at the top level guitar
    // and strings play the same chord notes and the guitar adds only its rhythm.
    voicings(r.chord2Voicings, {}, { 60, 67, 72 }, { 64, 67, 72 }, { 60, 64, 67, 72, 76 });
    r.fills = FillKind::Roll;
    r.backbeatLay = 2;
    r.padVoicing = { 60, 64, 67, 72, 76 };
    intros(r, { "F", "G" }, { "Dm7", "G" }, { "Am7", "Dm7", "F", "G" });
    // Ending C is the same climb as in rock: F, then Ab and Bb borrowed from C minor, then C.
    endings(r, { "Bb", "C" }, { "G", "C" }, { "F", "Ab", "Bb", "C" });
    mixes(r, { Mix { 62, 64, 16, 0 }, Mix { 44, 108, 26, 0 }, Mix { 65, 64, 2, 0 }, Mix { 51, 30, 32, 20 },
               Mix { 46, 100, 20, 12 }, Mix { 39, 64, 60, 56 }, Mix { 44, 60, 44, 14 }, Mix { 43, 70, 44, 22 } });
    sounds(r, { ELECTRONIC_KIT, STANDARD_KIT, SYNTH_BASS, E_PIANO_2, MUTED_GUITAR, SYNTH_STRINGS, SQUARE_LEAD,
                SYNTH_BRASS });
    // The bass jumps between 1 and 8, the low note with the kick and the high one with the open
    // hat halfway through the group. TAMB is part of the drum list at this level, as there is no
    // percussion list to hold it.
    r.mains[0] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { CLAP, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.s. x.s. x.s. x.s. x.s. x.s. x.s. x.s." },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                              { TAMB, "..s. ..s. ..s. ..s. ..s. ..s. ..s. ..s." } },
                   .bass = "1.8. 1.8. 1.8. 1.8. 1.8. 1.8. 5.8. 5.8.",
                   .chord1 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .chord2 = "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x.",
                   .pad = "x--- ---- ---- ---- o--- ---- ---- ----" };
    // Only the last bass note changes, b in place of 8 on step 31, which is enough to turn the
    // line round. The guitar fills in the steps between its earlier strokes with o marks, going
    // from 16 strokes to 32.
    r.mains[1] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { CLAP, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .percussion = { { SHAKER, "xsxs xsxs xsxs xsxs xsxs xsxs xsxs xsxs" } },
                   .bass = "1.8. 1.8. 1.8. 1.8. 1.8. 1.8. 5.8. 5.b.",
                   .chord1 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    // SNARE takes over the backbeat from CLAP on 5, 13, 21 and 29. The bass leaves its 1 and 8 in
    // groups 3 and 4 for 3, b, 5, 8, and chord 1 marks the same spot with an extra stroke on 10.
    r.mains[2] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { SNARE, ".... x... .... x... .... x... .... x.oo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .percussion = { { TAMB, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { COWBELL, "x... .... x... .... x... .... x... ..x." } },
                   .bass = "1.8. 1.8. 3.b. 5.8. 1.8. 1.8. 5.8. b.8.",
                   .chord1 = "..x. ..x. .xx. ..x. ..x. ..x. .xx. ..x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 6-5- 3--- 5--- ---- 6-8- ----" };
    // CLAP returns in the percussion list, doubling the snare, and there it sounds on STANDARD_KIT
    // instead of the drums' ELECTRONIC_KIT. Phrase 2 plays on 3, 7, 19 and 23, during the two long
    // notes of phrase 1, and is silent while phrase 1 moves. Bass, chord 2 and phrase 1 are those
    // of Main C.
    r.mains[3] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { SNARE, ".... X... .... X... .... X... .... X.XX" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { CLAP, ".... x... .... x... .... x... .... x..." },
                                   { OPEN_CONGA, "...x ..x. ...x ..x. ...x ..x. ...x .xx." },
                                   { LOW_CONGA, "x... .... x... .... x... .... x... ...." } },
                   .bass = "1.8. 1.8. 3.b. 5.8. 1.8. 1.8. 5.8. b.8.",
                   .chord1 = "x.x. ..x. xxx. ..x. x.x. ..x. xxx. ..x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 6-5- 3--- 5--- ---- 6-8- ----",
                   .phrase2 = "..5. ..5. .... .... ..6. ..5. .... ...." };
    return r;
}

// The parts are written to interlock: most leave holes that another fills. Read bass, kick and
// guitar together before moving a stroke, as a step that looks free in one grid is often taken in
// the next.
Recipe funk()
{
    Recipe r;
    r.name = "Funk Street";
    r.tempo = 98;
    r.seed = 1373;
    // The one recipe that gives chord 2 a voicing at Main A; elsewhere that slot is empty or the
    // call is left out. A and B are the same shape, and D adds 76 above it.
    voicings(r.chord2Voicings, { 52, 60, 67 }, { 52, 60, 67 }, { 55, 64, 72 }, { 52, 60, 67, 76 });
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 48, 52, 55, 60 };
    // All the chords are dominant sevenths. Intro A ends on C7 itself, reached from Bb7 a whole
    // tone below, instead of stopping on the dominant as B and C do.
    intros(r, { "Bb7", "C7" }, { "F7", "G7" }, { "C7", "Eb7", "F7", "G7" });
    endings(r, { "Bb7", "C7" }, { "Db7", "C7" }, { "F7", "Eb7", "G7", "C7" });
    r.swing = 18;
    mixes(r, { Mix { 68, 64, 14, 0 }, Mix { 48, 34, 24, 0 }, Mix { 74, 64, 2, 0 }, Mix { 56, 18, 22, 14 },
               Mix { 54, 108, 28, 16 }, Mix { 42, 76, 46, 50 }, Mix { 54, 52, 40, 6 }, Mix { 48, 80, 40, 6 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, SLAP_BASS, CLEAN_GUITAR, E_PIANO, ORGAN, TENOR_SAX, BRASS });
    // D includes 70, Bb, next to 72: the seventh of C7, which the lower levels leave out of the
    // guitar's shape. The shapes of A and C are the same, so B's higher position is heard as a
    // change both ways.
    voicings(r.chord1Voicings, { 60, 64, 67 }, { 64, 67, 72 }, { 60, 64, 67 }, { 64, 67, 70, 72 });
    // HAT stops after 14 so that OPEN can have 15, but runs on through the second half, where
    // there is no open stroke and FLOOR_TOM plays on 31. The g marks on the snare fall between its
    // x marks on 5, 13, 21 and 29 and leave those clear.
    r.mains[0] = { .drums = { { KICK, "X.x. ...x ..x. .... X.x. ...x .x.. ...." },
                              { SNARE, ".... x..g .g.. x... .... x..g .g.. x..g" },
                              { HAT, "xsxs xsxs xsxs xs.. xsxs xsxs xsxs xsxs" },
                              { OPEN, ".... .... .... ..x. .... .... .... ...." },
                              { FLOOR_TOM, ".... .... .... .... .... .... .... ..s." } },
                   .bass = "1..8 ..1. .b.. 1.5. 1..8 ..1. .b.. 5.b.",
                   .chord1 = ".x.x .x.. x.x. .x.x .x.x .x.. x.x. .x.x",
                   .chord2 = "x--. .... .... x... x--. .... .... ....",
                   .pad = "x--- ---- ---- ---- x--- ---- ---- --o-" };
    // OPEN now plays in both halves, on 15 and 31, so HAT has its gap in both. Bass and chord 1
    // repeat Main A. Chord 2 gains strokes on 7 and 23, the steps where the bass returns to 1.
    r.mains[1] = { .drums = { { KICK, "X.x. ...x ..x. .x.. X.x. ...x .x.. ..x." },
                              { SNARE, ".... x..o .o.. x..o .... x..o .o.. x.oo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." },
                              { STICK, ".... .... .... .... .... .... ...s ...." } },
                   .bass = "1..8 ..1. .b.. 1.5. 1..8 ..1. .b.. 5.b.",
                   .chord1 = ".x.x .x.. x.x. .x.x .x.x .x.. x.x. .x.x",
                   .chord2 = "x--. ..x- .... x... x--. ..x- .... ..x.",
                   .pad = "x--- ---- ---- ----" };
    // The snare's main strokes become capitals and its o marks begin before them, on 3 and 19.
    // COWBELL strikes 1, 7, 11 and 13, and meets the bass on 1, 7 and 13. Phrase 1 waits until 7,
    // leaving the opening of each half to the rhythm.
    r.mains[2] = { .drums = { { KICK, "X.x. ...x ..x. .x.. X.x. ...x .x.. ..x." },
                              { SNARE, "..o. X..o .o.o X..o ..o. X..o .o.o X.oo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." },
                              { BELL, "x... x... x... x... x... x... x... x..." } },
                   .percussion = { { COWBELL, "x... ..x. ..x. x... x... ..x. ..x. x..." } },
                   .bass = "1.88 ..1. .b.5 1.5. 1.88 ..1. .b.5 5.b.",
                   .chord1 = "xx.x .x.x x.x. .x.x xx.x .x.x x.x. .x.x",
                   .chord2 = "x--. ..x- .... x... x--. ..x- .... ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = ".... ..3- 5-b- 5... .... ..3- 5-8- ...." };
    // PEDAL is silent in groups 4 and 8, where OPEN plays on 15 and 31; a pedal stroke there would
    // close the hat. Phrase 2 fills phrase 1's opening rest with strokes on 1 and 3, then joins it
    // on 11 and 13. Both have b on 11, so the horns meet there in unison or octaves.
    r.mains[3] = { .drums = { { KICK, "X.x. ..xx ..x. .x.. X.x. ..xx .x.. ..x." },
                              { SNARE, "..o. X..o .o.o X..o ..o. X..o .o.o XXoo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." },
                              { PEDAL, "..s. ..s. ..s. .... ..s. ..s. ..s. ...." } },
                   .percussion = { { COWBELL, "x... ..x. ..x. x... x... ..x. ..x. x..." },
                                   { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                                   { OPEN_CONGA, "...x .... ..x. ...x ...x .... ..x. .x.." } },
                   .bass = "1.88 ..1. .b.5 1.58 1.88 ..1. .b.5 5.b.",
                   .chord1 = "xx.x .x.x x.x. .x.x xx.x .x.x x.x. .x.x",
                   .chord2 = "x-.x ..x- .x.. x..x x-.x ..x- .x.. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = ".... ..3- 5-b- 5... .... ..3- 5-8- ....",
                   .phrase2 = "8.8. .... ..b. 8... 8.8. .... ..5. b..." };
    return r;
}

// The bass has the first beat of each bar and the chords the second and third. That division holds
// at all four levels, so extra bass notes appear only as pickups late in the bar.
Recipe vienneseWaltz()
{
    Recipe r;
    r.name = "Viennese Waltz";
    r.tempo = 174;
    r.numerator = 3;
    // Two steps to a beat and three beats to a bar: six steps a bar, so a 12-step string is two
    // bars and a six-step pad string one. There is no room for triplets or sixteenths in these
    // grids.
    r.stepsPerBeat = 2;
    r.seed = 1433;
    voicings(r.chord2Voicings, {}, { 64, 67, 72 }, { 67, 72, 76 }, { 60, 64, 67, 72 });
    r.fills = FillKind::Roll;
    r.backbeatLay = 2;
    r.padVoicing = { 55, 64, 72, 76 };
    // The D7 in A and C is the dominant of G7, which is the dominant of C: two falls of a fifth in
    // a row lead into the main.
    intros(r, { "D7", "G7" }, { "F", "G7" }, { "C", "F", "D7", "G7" });
    endings(r, { "G7", "C" }, { "F", "C" }, { "F", "C", "G7", "C" });
    mixes(r, { Mix { 60, 64, 34, 0 }, Mix { 46, 84, 44, 0 }, Mix { 74, 60, 16, 0 }, Mix { 62, 34, 44, 14 },
               Mix { 54, 96, 38, 24 }, Mix { 46, 64, 64, 36 }, Mix { 40, 48, 54, 10 }, Mix { 36, 82, 52, 10 } });
    sounds(r, { STANDARD_KIT, STANDARD_KIT, UPRIGHT, STRINGS, ACCORDION, SLOW_STRINGS, VIOLIN, CLARINET });
    // A and B use the same shape, 55, 60, 64. D is that shape joined with C's 60, 64, 67.
    voicings(r.chord1Voicings, { 55, 60, 64 }, { 55, 60, 64 }, { 60, 64, 67 }, { 55, 60, 64, 67 });
    // Bass on 1 and 7, chords on 3, 5, 9 and 11. Stick and hat follow the chords, kick and pedal
    // follow the bass. The bass takes 1 in the first bar and 8 in the second, which tells the two
    // bars apart.
    r.mains[0] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { STICK, ".. x. x. .. x. x." },
                              { HAT, ".. x. x. .. x. xs" },
                              { PEDAL, "s. .. .. s. .. .." },
                              { TRIANGLE, "s. .. .. .. .. .." } },
                   .bass = "1- .. .. 8- .. ..",
                   .chord1 = ".. x. x. .. x. x.",
                   .chord2 = ".. x. x. .. x. x.",
                   .pad = "x- -- -- x- o- --" };
    // The bass puts a 5 on step 11 as a pickup to the next 1. The accordion adds an o on 4 and 10,
    // between beats 2 and 3, while the strings keep to the plain pattern.
    r.mains[1] = {
        .drums = { { KICK, "x. .. .. x. .. .." }, { STICK, ".. x. x. .. x. x." }, { HAT, "x. x. x. x. x. x." } },
        .bass = "1- .. .. 8- .. 5.",
        .chord1 = ".. x. x. .. x. x.",
        .chord2 = ".. xo x. .. xo x.",
        .pad = "x- -- --"
    };
    // RIDE takes over the beat from HAT, and OPEN on 11 has no closed hat against it. The bass
    // pickup becomes a 3. The snare, which replaces the stick, ends on an o at 12, just before the
    // repeat.
    r.mains[2] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { SNARE, ".. x. x. .. x. xo" },
                              { RIDE, "x. x. x. x. x. x." },
                              { BELL, "x. .. .. x. .. .." },
                              { OPEN, ".. .. .. .. .. x." } },
                   .percussion = { { TRIANGLE, "x. .. .. .. .. .." } },
                   .bass = "1- .. .. 8- .. 3.",
                   .chord1 = ".. x. x. .. x. x.",
                   .chord2 = ".. xo x. .. xo x.",
                   .pad = "x- -- --",
                   .phrase1 = "5- -- 6. 5- 3- .." };
    // The bass now has a pickup in both bars, on 5 and 11. TAMB plays s marks with the snare on
    // beats 2 and 3. Phrase 2 changes note only at the start of a bar, under phrase 1's moving
    // line.
    r.mains[3] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { SNARE, ".. x. x. .. x. xo" },
                              { RIDE, "x. x. x. x. x. x." },
                              { CRASH, "X. .. .. .. .. .." } },
                   .percussion = { { TRIANGLE, "x. .. .. x. .. .." }, { TAMB, ".. s. s. .. s. s." } },
                   .bass = "1- .. 5. 8- .. 5.",
                   .chord1 = ".. x. x. .. x. x.",
                   .chord2 = ".. xx x. .. xx x.",
                   .pad = "x- -- --",
                   .phrase1 = "8- -- 9. 8- 6- 5.",
                   .phrase2 = "3- -- -- 5- -- --" };
    return r;
}

// The bar is felt as two halves of three eighths. Kick or bass opens the first on step 1, and
// stick or snare the second on step 7, whichever level plays.
Recipe ballad68()
{
    Recipe r;
    r.name = "Ballad 6-8";
    r.tempo = 58;
    r.numerator = 6;
    r.denominator = 8;
    // The beat here is an eighth note, since the denominator is 8, so two steps make sixteenths. A
    // bar is 6 times 2, 12 steps. Strings of 12 are one bar and strings of 24 two; this recipe
    // mixes both, often within one drum list, so count the steps before editing.
    r.stepsPerBeat = 2;
    r.seed = 1511;
    voicings(r.chord2Voicings, {}, { 60, 67, 76 }, { 55, 64, 72 }, { 60, 64, 72, 79 });
    r.fills = FillKind::Rise;
    r.backbeatLay = 6;
    r.padVoicing = { 48, 55, 64, 67, 72 };
    intros(r, { "F", "G" }, { "Am", "G" }, { "C", "Em", "F", "G" });
    endings(r, { "G", "C" }, { "F", "C" }, { "Am", "F", "G", "C" });
    mixes(r, { Mix { 62, 64, 34, 0 }, Mix { 46, 82, 44, 0 }, Mix { 74, 64, 12, 0 }, Mix { 66, 42, 42, 10 },
               Mix { 54, 90, 40, 18 }, Mix { 48, 64, 72, 44 }, Mix { 48, 56, 62, 6 }, Mix { 42, 72, 60, 20 } });
    sounds(r, { ROOM_KIT, STANDARD_KIT, FRETLESS, PIANO, NYLON, SLOW_STRINGS, FLUTE, CHOIR });
    // The first three shapes are those of softBallad's piano, and D differs only on top, with 67
    // where that one has 72.
    voicings(r.chord1Voicings, { 48, 55, 64 }, { 48, 55, 60, 64 }, { 52, 55, 60, 67 }, { 48, 55, 60, 64, 67 });
    // KICK, STICK and HAT are one bar long, RIDE and FLOOR_TOM two. The longer strings let the tom
    // on 22 and 23 and the ride on 23 come at the end of the second bar only; written in 12 steps
    // they would have no way to tell the bars apart.
    r.mains[0] = { .drums = { { KICK, "x. .. .. .. .. .." },
                              { STICK, ".. .. .. x. .. .." },
                              { HAT, "s. s. s. s. s. s." },
                              { RIDE, ".. .. .. .. .. .. .. .. .. .. .. s." },
                              { FLOOR_TOM, ".. .. .. .. .. .. .. .. .. .. .s s." } },
                   .bass = "1- -- -- 5- -- --",
                   .chord1 = "x. o. o. x. o. o.",
                   .chord2 = "x- -- -- x- -- --",
                   .pad = "x- -- -- -- -- -- x- -- -- o- -- --" };
    // The bass puts a 5 on step 6, a sixteenth before the 5 on 7, and a 3 on 11, where the kick
    // has its new stroke. PEDAL marks the second eighth of each half bar, on 3 and 9, between the
    // hat's stronger marks.
    r.mains[1] = { .drums = { { KICK, "x. .. .. .. .. x." },
                              { STICK, ".. .. .. x. .. .." },
                              { HAT, "x. s. s. x. s. s." },
                              { PEDAL, ".. s. .. .. s. .. .. s. .. .. s. .." } },
                   .bass = "1- -- -5 5- -- 3-",
                   .chord1 = "x. o. o. x. o. o.",
                   .chord2 = "x- -- -- x- -- --",
                   .pad = "x- -- -- -- -- --" };
    // HAT doubles to sixteenths with x on the eighths and s between them. OPEN has a string of two
    // bars so that its stroke on 23 comes once. Phrase 1 is also two bars, the second repeating
    // the shape of the first from a higher start.
    r.mains[2] = { .drums = { { KICK, "x. .. .. .. .. x." },
                              { SNARE, ".. .. .. x. .. .s" },
                              { HAT, "xs xs xs xs xs xs" },
                              { OPEN, ".. .. .. .. .. .. .. .. .. .. .. x." } },
                   .percussion = { { SHAKER, "x. s. s. x. s. s." } },
                   .bass = "1- -- -5 5- -- 3-",
                   .chord1 = "x. ox o. x. ox o.",
                   .chord2 = "x- -- -- x- -- --",
                   .pad = "x- -- -- -- -- --",
                   .phrase1 = "3- -- 2. 1- -- .. 5- -- 6. 5- -- .." };
    // The kick moves onto step 6 with the bass's pickup and keeps 11, again with the bass. The
    // capitals on snare and chord 1 are the first in this recipe's grids. Phrase 2 holds a single
    // note for each bar, 3 and then 1, as a choir backing to the flute.
    r.mains[3] = { .drums = { { KICK, "x. .. .x .. .. x." },
                              { SNARE, ".. .. .. X. .. ss" },
                              { RIDE, "x. x. x. x. x. x." },
                              { CRASH, "X. .. .. .. .. .. .. .. .. .. .. .." } },
                   .percussion = { { SHAKER, "xs xs xs xs xs xs" },
                                   { TRIANGLE, "x. .. .. .. .. .. s. .. .. .. .. .." } },
                   .bass = "1- -8 -5 5- -- 3-",
                   .chord1 = "X. ox ox x. ox ox",
                   .chord2 = "x- -x -- x- -x --",
                   .pad = "x- -- -- -- -- --",
                   .phrase1 = "5- -- 6. 5- -- .. 8- -- 9. 8- -6 5.",
                   .phrase2 = "3- -- -- -- -- -- 1- -- -- -- -- --" };
    return r;
}
} // namespace

// The one way into this list from outside: the recipe functions and helpers have internal linkage.
// A new style therefore needs both its function and an entry in the list here.
std::vector<Recipe> const& recipes()
{
    // Built on the first call and kept until the program ends, so the reference stays valid and
    // later calls cost nothing more. C++ guarantees that the initialisation runs once even if
    // threads call together. The order below is the order callers see: pop8 is at index 0 and
    // ballad68 at 14.
    static std::vector<Recipe> const all = { pop8(),   pop16(),     rock(),  softBallad(),    bluesShuffle(),
                                             swing(),  jazzWaltz(), bossa(), latinPop(),      country(),
                                             reggae(), disco(),     funk(),  vienneseWaltz(), ballad68() };
    return all;
}
} // namespace vantelo::factory
