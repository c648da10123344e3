// The factory styles, composed here: one recipe per style, its grooves as step grids
// (see StyleComposer.h for the notation), its intros' and endings' progressions, its
// feel, fills and mix. Each main level adds parts, busier rhythms and fuller voicings:
// A drums, bass, a chord part and a soft pad (or a second comping part); B the second
// chord part and the pad in full; C the first phrase and percussion; D the second
// phrase and the fullest voicings.

#include "vantelo/style/tools/StyleComposer.h"

namespace vantelo::factory
{
namespace
{
// General MIDI drum keys.
constexpr int KICK = 36, STICK = 37, SNARE = 38, CLAP = 39, LOW_TOM = 45, MID_TOM = 47, HIGH_TOM = 50;
constexpr int FLOOR_TOM = 41, HAT = 42, PEDAL = 44, OPEN = 46, CRASH = 49, RIDE = 51, BELL = 53, TAMB = 54;
constexpr int COWBELL = 56, HIGH_BONGO = 60, LOW_BONGO = 61, MUTE_CONGA = 62, OPEN_CONGA = 63, LOW_CONGA = 64;
constexpr int CABASA = 69, MARACAS = 70, GUIRO = 73, CLAVES = 75, WOOD = 76, SHAKER = 82, TRIANGLE = 81;

// Drum kits (bank 128) and General MIDI programs.
constexpr Sound STANDARD_KIT { 128, 0 }, ROOM_KIT { 128, 8 }, POWER_KIT { 128, 16 }, ELECTRONIC_KIT { 128, 24 };
constexpr Sound JAZZ_KIT { 128, 32 }, BRUSH_KIT { 128, 40 };
constexpr Sound PIANO { 0, 0 }, BRIGHT_PIANO { 0, 1 }, E_PIANO { 0, 4 }, E_PIANO_2 { 0, 5 }, VIBES { 0, 11 };
constexpr Sound MARIMBA { 0, 12 }, ORGAN { 0, 16 }, PERC_ORGAN { 0, 17 }, ROCK_ORGAN { 0, 18 }, ACCORDION { 0, 21 };
constexpr Sound HARMONICA { 0, 22 }, NYLON { 0, 24 }, STEEL { 0, 25 }, JAZZ_GUITAR { 0, 26 }, CLEAN_GUITAR { 0, 27 };
constexpr Sound MUTED_GUITAR { 0, 28 }, OVERDRIVE { 0, 29 }, DISTORTION { 0, 30 }, UPRIGHT { 0, 32 }, FINGER_BASS { 0, 33 };
constexpr Sound PICK_BASS { 0, 34 }, FRETLESS { 0, 35 }, SLAP_BASS { 0, 36 }, SYNTH_BASS { 0, 38 }, VIOLIN { 0, 40 };
constexpr Sound STRINGS { 0, 48 }, SLOW_STRINGS { 0, 49 }, SYNTH_STRINGS { 0, 50 }, CHOIR { 0, 52 }, TRUMPET { 0, 56 };
constexpr Sound TROMBONE { 0, 57 }, HORN { 0, 60 }, BRASS { 0, 61 }, SYNTH_BRASS { 0, 62 }, ALTO_SAX { 0, 65 };
constexpr Sound TENOR_SAX { 0, 66 }, CLARINET { 0, 71 }, FLUTE { 0, 73 }, SQUARE_LEAD { 0, 80 }, SAW_LEAD { 0, 81 };
constexpr Sound WARM_PAD { 0, 89 }, POLY_PAD { 0, 90 }, BANJO { 0, 105 }, FIDDLE { 0, 110 };

Recipe pop8()
{
    Recipe r;
    r.name = "Pop 8 Beat";
    r.tempo = 100;
    r.seed = 101;
    r.chord2Voicings[1] = { 64, 67, 72 }; r.chord2Voicings[2] = { 67, 72, 76 }; r.chord2Voicings[3] = { 64, 67, 72, 76 };
    r.padVoicing = { 55, 60, 64, 67 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Am", "G" };
    r.intros[2] = { "C", "Am", "F", "G" };
    r.endings[0] = { "G", "C" };
    r.endings[1] = { "F", "C" };
    r.endings[2] = { "Am", "F", "G", "C" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FINGER_BASS; r.sounds[3] = PIANO;
    r.sounds[4] = STEEL; r.sounds[5] = STRINGS; r.sounds[6] = FLUTE; r.sounds[7] = BRASS;
    r.mains[0] = { .drums = { { KICK, "X... .... x.x. .... X... .... x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..o" },
                              { HAT, "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.o." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .bass = "1--- ---- 5--- 1-.. 1--- ---- 5--- 3-..",
                   .chord1 = "x--- ---- x--- ---- x--- ---- x--- -.x.",
                   .pad = "o--- ---- ---- ---- o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "X... ...x x.x. .... X... ...x x... ..x." },
                              { SNARE, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x... x.x. x.x. x.x. x..." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .bass = "1-.1 ..5- 5-.. 1-.. 1-.1 ..5- 5-.. 3-.5",
                   .chord1 = "x--. x.x- x--. x.x- x--. x.x- x--. x..x",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. .xx.",
                   .pad = "x--- ---- ---- ----" };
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
    r.mains[3] = { .drums = { { KICK, "X.x. ..x. x.x. ...x X.x. ..x. x.x. .x.." },
                              { SNARE, ".... X... .... X.o. .... X... .... X.Xo" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1-.1 8.5- 1-.1 8.5- 1-.1 8.5- 1-.1 8.57",
                   .chord1 = "X-.x -.x- .x-. x-.x X-.x -.x- .x-. x-xx",
                   .chord2 = "x.xx x.xx x.xx x.xx x.xx x.xx x.xx x.xx",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- 5--- 6-5- 3--- 5--- 6--- 5-3- 2---",
                   .phrase2 = ".... .... 5-.5 -... .... .... 6-.5 -..." };
    return r;
}

Recipe pop16()
{
    Recipe r;
    r.name = "Pop 16 Beat";
    r.tempo = 92;
    r.seed = 216;
    r.chord2Voicings[1] = { 55, 60, 64 }; r.chord2Voicings[2] = { 60, 64, 67 }; r.chord2Voicings[3] = { 55, 60, 64, 67 };
    r.swing = 12;
    r.fills = FillKind::Roll;
    r.padVoicing = { 52, 60, 64, 67 };
    r.intros[0] = { "Dm7", "G7" };
    r.intros[1] = { "Fmaj7", "G" };
    r.intros[2] = { "C", "Em7", "Fmaj7", "G7" };
    r.endings[0] = { "G7", "C" };
    r.endings[1] = { "Dm7", "C" };
    r.endings[2] = { "Fmaj7", "G7", "Ab", "C" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = PICK_BASS; r.sounds[3] = E_PIANO;
    r.sounds[4] = MUTED_GUITAR; r.sounds[5] = WARM_PAD; r.sounds[6] = ALTO_SAX; r.sounds[7] = SYNTH_BRASS;
    r.mains[0] = { .drums = { { KICK, "X... ..x. ..x. .... X... ..x. .... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .bass = "1--. ..1. ..5- .... 1--. ..1. 5--- ....",
                   .chord1 = "x--- ---. ..x- ---- x--- ---. ..x- ----",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "X... ..x. ..x. ...x X... ..x. ..x. ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..o" },
                              { HAT, "xoxo xoxo xoxo xox. xoxo xoxo xoxo xox." },
                              { OPEN, ".... .... .... ...x .... .... .... ...x" } },
                   .bass = "1--. ..1. ..5- ..1. 1--. ..1. ..5- .3..",
                   .chord1 = "x--. ..x- ..x- ..x. x--. ..x- ..x- ..x.",
                   .chord2 = ".xo. .xo. .xo. .xo. .xo. .xo. .xo. .xox",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "X..x ..x. ..x. ...x X..x ..x. ..x. .x.." },
                              { SNARE, ".... X..o .... X... .... X..o .... X.oo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .bass = "1--1 ..1. ..5- ..1. 1--1 ..1. ..5- .35.",
                   .chord1 = "x-.x ..x- .x.. x-.x x-.x ..x- .x.. x-.x",
                   .chord2 = ".xox .xox .xox .xox .xox .xox .xox .xox",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "..5- 6-5- 3--- .... ..5- 6-8- 6--- ...." };
    r.mains[3] = { .drums = { { KICK, "X..x ..x. x.x. ...x X..x ..x. x.x. .x.x" },
                              { SNARE, ".... X..o ..o. X..o .... X..o ..o. X.Xo" },
                              { HAT, "xoxo xoxo xoxo xoXo xoxo xoxo xoxo xoXo" },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { CLAP, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1-81 ..1. .85- ..1. 1-81 ..1. .85- .357",
                   .chord1 = "X-.x ..x- .x.x x-.x X-.x ..x- .x.x x-.x",
                   .chord2 = "xxox xxox xxox xxox xxox xxox xxox xxox",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8-.6 -5-. 3-5- ---. 8-.9 -8-. 6-5- ----",
                   .phrase2 = ".... ..5. 5-.. .... .... ..6. 5-.. ...." };
    return r;
}

Recipe rock()
{
    Recipe r;
    r.name = "Rock Drive";
    r.tempo = 126;
    r.seed = 333;
    r.backbeatLay = 2;
    r.padVoicing = { 48, 55, 60, 67 };
    r.mix[3] = { 60, 22, 22, 0 };
    r.mix[4] = { 56, 106, 22, 0 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Bb", "F" };
    r.intros[2] = { "C", "Bb", "F", "G" };
    r.endings[0] = { "Bb", "C" };
    r.endings[1] = { "G", "C" };
    r.endings[2] = { "F", "Ab", "Bb", "C" };
    r.sounds[0] = POWER_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = PICK_BASS; r.sounds[3] = OVERDRIVE;
    r.sounds[4] = DISTORTION; r.sounds[5] = ROCK_ORGAN; r.sounds[6] = SAW_LEAD; r.sounds[7] = BRASS;
    r.chord1Voicings[0] = { 48, 55, 60 }; r.chord1Voicings[1] = { 48, 55, 60 };
    r.chord1Voicings[2] = { 48, 55, 60, 67 }; r.chord1Voicings[3] = { 48, 55, 60, 64, 67 };
    r.chord2Voicings[1] = { 60, 67, 72 }; r.chord2Voicings[2] = { 64, 67, 72 }; r.chord2Voicings[3] = { 60, 64, 67, 72 };
    r.mains[0] = { .drums = { { KICK, "X... ..x. X... .... X... ..x. X.x. ...." },
                              { SNARE, ".... X... .... X... .... X... .... X..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .bass = "1.1. 1.1. 1.1. 1.1. 1.1. 1.1. 1.1. 5.5.",
                   .chord1 = "x-x- x-x- x-x- x-x- x-x- x-x- x-x- x-x-",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "X... ..x. X.x. .... X... ..x. X.x. ...x" },
                              { SNARE, ".... X... .... X... .... X... .... X..o" },
                              { OPEN, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1.1. 1.1. 1.1. 1.5. 1.1. 1.1. 1.1. 5.b.",
                   .chord1 = "x.x. x.x. x.x. x-.x x.x. x.x. x.x. x-.x",
                   .chord2 = "x--- ---- x--- ---- x--- ---- x--- --x.",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "X.x. ..x. X.x. ..x. X.x. ..x. X.x. x.x." },
                              { SNARE, ".... X... .... X... .... X... .... X.X." },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1111 1111 1111 5555 1111 1111 1111 b555",
                   .chord1 = "x.x. x.x. x.x. x-.x x.x. x.x. x.x. x-.x",
                   .chord2 = "x--- ---- x--- ---- x--- ---- x--- --x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 5-6- 8--- 9--- 8--- 6-5- ----" };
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

Recipe softBallad()
{
    Recipe r;
    r.name = "Soft Ballad";
    r.tempo = 72;
    r.seed = 472;
    r.chord2Voicings[1] = { 55, 64, 72 }; r.chord2Voicings[2] = { 60, 67, 76 }; r.chord2Voicings[3] = { 55, 64, 72, 79 };
    r.backbeatLay = 6;
    r.fills = FillKind::Rise;
    r.padVoicing = { 48, 55, 64, 72 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Am", "G" };
    r.intros[2] = { "C", "Em", "F", "G" };
    r.endings[0] = { "G", "C" };
    r.endings[1] = { "F", "C" };
    r.endings[2] = { "Am", "Dm7", "G7", "C" };
    r.sounds[0] = ROOM_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FRETLESS; r.sounds[3] = PIANO;
    r.sounds[4] = NYLON; r.sounds[5] = SLOW_STRINGS; r.sounds[6] = FLUTE; r.sounds[7] = HORN;
    r.chord1Voicings[0] = { 48, 55, 64 }; r.chord1Voicings[1] = { 48, 55, 60, 64 };
    r.chord1Voicings[2] = { 52, 55, 60, 67 }; r.chord1Voicings[3] = { 48, 55, 60, 64, 72 };
    r.mains[0] = { .drums = { { STICK, ".... x... .... x... .... x... .... x..." },
                              { KICK, "x... .... x... .... x... .... x... ...." },
                              { HAT, "o.o. o.o. o.o. o.o. o.o. o.o. o.o. o.o." } },
                   .bass = "1--- ---- 5--- ---- 1--- ---- 5--- 3---",
                   .chord1 = "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.o.",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "x... ..o. x... .... x... ..o. x... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.oo" } },
                   .bass = "1--- --.1 5--- ---- 1--- --.1 5--- 3---",
                   .chord1 = "x.o. o.x. o.o. x.o. x.o. o.x. o.o. x.o.",
                   .chord2 = "x... ..x. ..x. .... x... ..x. ..x. ....",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "x... ..o. x... ..o. x... ..o. x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..o" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { SHAKER, "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.o." } },
                   .bass = "1--- --.1 5--- --5. 1--- --.1 5--- 3-2-",
                   .chord1 = "x.o. o.x. o.o. x.o. x.o. o.x. o.o. x.o.",
                   .chord2 = "x.x. ..x. x.x. ..x. x.x. ..x. x.x. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "3--- ---- 2--- 1--- 5--- ---- 3--- ----" };
    r.mains[3] = { .drums = { { KICK, "x... ..x. x... ..o. x... ..x. x... .x.." },
                              { SNARE, ".... X... .... X... .... X... .... X.oo" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .bass = "1--- -.81 5--- -.5. 1--- -.81 5--- 3-2-",
                   .chord1 = "x.ox o.x. oxo. x.o. x.ox o.x. oxo. x.ox",
                   .chord2 = "x-.x ..x. x-.x ..x. x-.x ..x. x-.x ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- ---- 6--- 5--- 8--- ---- 6--- 5---",
                   .phrase2 = "3--- ---- ---- ---- 1--- ---- 3--- ----" };
    return r;
}

Recipe bluesShuffle()
{
    Recipe r;
    r.name = "Blues Shuffle";
    r.tempo = 108;
    r.stepsPerBeat = 3;
    r.seed = 512;
    r.chord2Voicings[1] = { 52, 55, 60 }; r.chord2Voicings[2] = { 55, 60, 64 }; r.chord2Voicings[3] = { 52, 55, 60, 64 };
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 52, 55, 60, 64 };
    r.intros[0] = { "F7", "G7" };
    r.intros[1] = { "C7", "G7" };
    r.intros[2] = { "C7", "F7", "C7", "G7" };
    r.endings[0] = { "G7", "C7" };
    r.endings[1] = { "F7", "C7" };
    r.endings[2] = { "F7", "C7", "G7", "C7" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FINGER_BASS; r.sounds[3] = PIANO;
    r.sounds[4] = CLEAN_GUITAR; r.sounds[5] = ORGAN; r.sounds[6] = HARMONICA; r.sounds[7] = TENOR_SAX;
    r.mains[0] = { .drums = { { KICK, "x.. ... x.. ... x.. ... x.. ..." },
                              { SNARE, "... x.. ... x.. ... x.. ... x.." },
                              { HAT, "x.o x.o x.o x.o x.o x.o x.o x.o" },
                              { OPEN, "... ... ... ..x ... ... ... ..x" } },
                   .bass = "1.. 3.. 5.. 6.. 8.. 6.. 5.. 3..",
                   .chord1 = "..x ..x ..x ..x ..x ..x ..x ..x",
                   .pad = "o-- --- --- ---" };
    r.mains[1] = { .drums = { { KICK, "x.. ..x x.. ... x.. ..x x.. ..." },
                              { SNARE, "... x.. ... x.. ... x.. ... x.o" },
                              { HAT, "x.o x.o x.o x.o x.o x.o x.o x.o" } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 b.b 6.6 3.3",
                   .chord1 = "x-. ..x x-. ..x x-. ..x x-. ..x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---" };
    r.mains[2] = { .drums = { { KICK, "x.. ..x x.. ..x x.. ..x x.. ..x" },
                              { SNARE, "... X.. ... X.o ... X.. ... X.o" },
                              { RIDE, "x.x x.x x.x x.x x.x x.x x.x x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." } },
                   .percussion = { { TAMB, "... x.. ... x.. ... x.. ... x.." } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 b.b 6.6 3.3",
                   .chord1 = "x-. ..x ..x x-. x-. ..x ..x x.x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---",
                   .phrase1 = "5-- b-- 5-3 1-- ... ... 3-5 ---" };
    r.mains[3] = { .drums = { { KICK, "x.. ..x x.. ..x x.. ..x x.. ..x" },
                              { SNARE, "..o X.. ..o X.o ..o X.. ..o XXo" },
                              { RIDE, "x.x x.x x.x x.x x.x x.x x.x x.x" },
                              { CRASH, "X.. ... ... ... ... ... ... ..." } },
                   .percussion = { { TAMB, "... x.. ..o x.. ... x.. ..o x.o" } },
                   .bass = "1.1 3.3 5.5 6.6 8.8 6.6 5.5 b.5",
                   .chord1 = "X-. ..x ..x x-. X-. ..x ..x x.x",
                   .chord2 = "x.x x.x x.x x.x x.x x.x x.x x.x",
                   .pad = "x-- --- --- ---",
                   .phrase1 = "8-- b-- 8-5 b-- 5-- ... 3-5 ---",
                   .phrase2 = "... ... ..5 5.. ... ... ..b b.." };
    return r;
}

Recipe swing()
{
    Recipe r;
    r.name = "Swing Band";
    r.tempo = 138;
    r.stepsPerBeat = 3;
    r.seed = 643;
    r.tripletPull = 36;
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 60, 64, 67, 72 };
    r.mix[0] = { 60, 64, 24, 0 };
    r.mix[5] = { 50, 70, 40, 10 };
    r.intros[0] = { "Ab7", "G7" };
    r.intros[1] = { "Dm7", "G7" };
    r.intros[2] = { "C", "A7", "Dm7", "G7" };
    r.endings[0] = { "G7", "C" };
    r.endings[1] = { "Db7", "C" };
    r.endings[2] = { "Dm7", "G7", "Db7", "C" };
    r.sounds[0] = JAZZ_KIT; r.sounds[1] = BRUSH_KIT; r.sounds[2] = UPRIGHT; r.sounds[3] = JAZZ_GUITAR;
    r.sounds[4] = PIANO; r.sounds[5] = ALTO_SAX; r.sounds[6] = TRUMPET; r.sounds[7] = TROMBONE;
    // The percussion part is a second player's brushes on the snare; the pad is the sax
    // section, voiced, playing backgrounds; trumpet and trombone take the lines.
    r.chord1Voicings[0] = { 52, 55, 60 }; r.chord1Voicings[1] = { 52, 57, 60 };
    r.chord1Voicings[2] = { 52, 55, 60, 64 }; r.chord1Voicings[3] = { 52, 57, 60, 64 };
    r.chord2Voicings[1] = { 64, 67, 72 }; r.chord2Voicings[2] = { 64, 69, 72 }; r.chord2Voicings[3] = { 64, 67, 72, 76 };
    r.mains[0] = { .drums = { { RIDE, "x.. x.x x.. x.x x.. x.x x.. x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "o.. ... o.. ... o.. ... o.. ..." },
                              { SNARE, "... ... ..g ... ... ... ..g ..g" } },
                   .bass = "1.. 3.. 5.. 6.. 8.. 6.. 5.. #..",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "... ..x -.. ... ... ..x -.. ..." };
    r.mains[1] = { .drums = { { RIDE, "x.. x.x x.. x.x x.. x.x x.. x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "o.. ... o.. ... o.. ... o.. ..x" },
                              { SNARE, "... ... ..o ... ... ..o ... ..." } },
                   .bass = "1.. 2.. 3.. 5.. 8.. 6.. 5.. c..",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "... ..x -.. ... ..x --- ... ..x",
                   .pad = "x-- --- ..x --- ... ... ..x -.." };
    r.mains[2] = { .drums = { { RIDE, "x.. x.x x.. x.x x.. x.x x.. x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "o.. ... o.. ..x o.. ... o.. ..." },
                              { SNARE, "... ..o ... ..x ... ..o ..o ..x" } },
                   .percussion = { { SNARE, "o.o o.o o.o o.o o.o o.o o.o o.o" } },
                   .bass = "1.. 3.. 5.. 6.. 8.. b.. 6.. 5..",
                   .chord1 = "x.. x.. x.. x.. x.. x.. x.. x..",
                   .chord2 = "..x --- ..x --- ... ..x --- ...",
                   .pad = "x-- ..x --- ... x-- ..x --- ...",
                   .phrase1 = "5.. ..3 -.. 1.. 2.. ..3 5-- ---" };
    r.mains[3] = { .drums = { { RIDE, "X.. x.x X.. x.x X.. x.x X.. x.x" },
                              { PEDAL, "... x.. ... x.. ... x.. ... x.." },
                              { KICK, "x.. ..o x.. ..x x.. ..o x.. ..x" },
                              { SNARE, "... ..x ... ..x ..o ..x ... X.." },
                              { CRASH, "X.. ... ... ... ... ... ... ..." } },
                   .percussion = { { SNARE, "o.o x.o o.o x.o o.o x.o o.o x.o" } },
                   .bass = "1.. 3.. 5.. 6.. 8.. 6.. 5.. #..",
                   .chord1 = "X.. x.. X.. x.. X.. x.. X.. x..",
                   .chord2 = "..x --- ..x --- ..x ..x --- ...",
                   .pad = "x-- ..x --- ..x x-- ..x -.. x..",
                   .phrase1 = "8.. ..6 -.. 5.. 3.. ..5 6-- ---",
                   .phrase2 = "... ..5 -.. ... ... ..6 5-- ..." };
    return r;
}

Recipe jazzWaltz()
{
    Recipe r;
    r.name = "Jazz Waltz";
    r.tempo = 150;
    r.numerator = 3;
    r.stepsPerBeat = 3;
    r.seed = 703;
    r.tripletPull = 52;
    r.fills = FillKind::Rise;
    r.padVoicing = { 52, 60, 67, 76 };
    r.intros[0] = { "Dm7", "G7" };
    r.intros[1] = { "F", "G7" };
    r.intros[2] = { "C", "Am7", "Dm7", "G7" };
    r.endings[0] = { "G7", "C" };
    r.endings[1] = { "Fm", "C" };
    r.endings[2] = { "A7", "Dm7", "G7", "C" };
    r.sounds[0] = JAZZ_KIT; r.sounds[1] = BRUSH_KIT; r.sounds[2] = UPRIGHT; r.sounds[3] = PIANO;
    r.sounds[4] = JAZZ_GUITAR; r.sounds[5] = STRINGS; r.sounds[6] = VIBES; r.sounds[7] = TENOR_SAX;
    r.chord1Voicings[0] = { 52, 57, 60 }; r.chord1Voicings[1] = { 52, 55, 60, 64 };
    r.chord1Voicings[2] = { 52, 57, 60, 64 }; r.chord1Voicings[3] = { 52, 55, 57, 60, 64 };
    r.mains[0] = { .drums = { { RIDE, "x.. x.x x.. x.. x.x x.." },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "o.. ... ... o.. ... ..." },
                              { SNARE, "... ..g ... ... ..g ..g" } },
                   .bass = "1-- 5-- 3-- 1-- 5-- 6--",
                   .chord1 = "... x.. x.. ... x.. ..x",
                   .chord2 = "..x --- ... ..x --- ..." };
    r.mains[1] = { .drums = { { RIDE, "x.. x.x x.x x.. x.x x.x" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "o.. ... ... o.. ... ..x" },
                              { SNARE, "... ... ..o ... ..o ..." } },
                   .bass = "1-- 5-- 3-- 1-- 5-- c--",
                   .chord1 = "... x.. x.. ... x.. ..x",
                   .chord2 = "..x --- ... ..x --- ...",
                   .pad = "x-- --- ---" };
    r.mains[2] = { .drums = { { RIDE, "x.. x.x x.x x.. x.x x.x" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "o.. ..o ... o.. ... ..x" },
                              { SNARE, "... ..o ..x ... ..o ..x" } },
                   .percussion = { { TRIANGLE, "x.. ... ... ... ... ..." } },
                   .bass = "1-- 3-- 5-- 1-- 6-- 5--",
                   .chord1 = "..x --- x.. ..x --- x..",
                   .chord2 = "x.. ... ..x x.. ... ..x",
                   .pad = "x-- --- ---",
                   .phrase1 = "5-- 3-- 2-1 3-- --- ..5" };
    r.mains[3] = { .drums = { { RIDE, "X.. x.x x.x X.. x.x x.x" },
                              { PEDAL, "... x.. x.. ... x.. x.." },
                              { KICK, "x.. ..o ..x x.. ..o ..x" },
                              { SNARE, "..o ..x ..o ..o ..x X.." },
                              { CRASH, "X.. ... ... ... ... ..." } },
                   .percussion = { { TRIANGLE, "x.. ... ... x.. ... ..." } },
                   .bass = "1-- 3-- 5-- 8-- 6-- 5--",
                   .chord1 = "X.x --- x.. X.x --- x..",
                   .chord2 = "x.. ..x --- x.. ..x ---",
                   .pad = "x-- --- ---",
                   .phrase1 = "8-- 6-- 5-3 5-- --- ..6",
                   .phrase2 = "3-- --- --- 2-- --- ..." };
    return r;
}

Recipe bossa()
{
    Recipe r;
    r.name = "Bossa Nova";
    r.tempo = 132;
    r.seed = 857;
    r.chord2Voicings[1] = { 64, 67, 72 }; r.chord2Voicings[2] = { 55, 64, 72 }; r.chord2Voicings[3] = { 60, 64, 67, 76 };
    r.fills = FillKind::Latin;
    r.backbeatLay = 2;
    r.padVoicing = { 52, 55, 60, 67 };
    r.mix[0] = { 62, 64, 26, 0 };
    r.intros[0] = { "Dm7", "G7" };
    r.intros[1] = { "Am7", "G7" };
    r.intros[2] = { "Cmaj7", "Fmaj7", "Dm7", "G7" };
    r.endings[0] = { "G7", "C" };
    r.endings[1] = { "Db7", "C" };
    r.endings[2] = { "Dm7", "G7", "Db7", "C" };
    r.sounds[0] = BRUSH_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = UPRIGHT; r.sounds[3] = NYLON;
    r.sounds[4] = E_PIANO; r.sounds[5] = STRINGS; r.sounds[6] = FLUTE; r.sounds[7] = TENOR_SAX;
    r.chord1Voicings[0] = { 52, 55, 60 }; r.chord1Voicings[1] = { 52, 57, 60, 64 };
    r.chord1Voicings[2] = { 52, 55, 59, 62 }; r.chord1Voicings[3] = { 52, 57, 60, 64, 67 };
    r.mains[0] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. x..x ..x. ..x. .x.." },
                              { HAT, "x.o. x.o. x.o. x.o. x.o. x.o. x.o. x.o." } },
                   .bass = "1..5 -... 1..5 -... 1..5 -... 1..5 -...",
                   .chord1 = "x..x ..x. ..x. .x.. x..x ..x. ..x. .x..",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .bass = "1..5 -... 1..5 -... 1..5 -... 1..5 -..c",
                   .chord1 = "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x.",
                   .chord2 = "x--- ---- .... .... x--- ---- .... ....",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { CABASA, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1..5 -..5 1..5 -..5 1..5 -..5 1..5 -.5c",
                   .chord1 = "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x.",
                   .chord2 = "..x- ---- ..x- ---- ..x- ---- ..x- ----",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3-.2 ---- .... 3--- 2-.1 ---- ...." };
    r.mains[3] = { .drums = { { KICK, "x..x x..x x..x x..x x..x x..x x..x x..x" },
                              { STICK, "x..x ..x. ..x. .x.. ..x. .x.. x..x ..x." },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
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

Recipe latinPop()
{
    Recipe r;
    r.name = "Latin Pop";
    r.tempo = 104;
    r.seed = 919;
    r.chord2Voicings[1] = { 67, 72, 76 }; r.chord2Voicings[2] = { 64, 67, 72, 76 }; r.chord2Voicings[3] = { 67, 72, 76, 79 };
    r.fills = FillKind::Latin;
    r.fillKeys[1] = 65; r.fillKeys[2] = 66;
    r.padVoicing = { 60, 67, 72, 76 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Am", "G" };
    r.intros[2] = { "Am", "F", "C", "G" };
    r.endings[0] = { "G", "C" };
    r.endings[1] = { "Bb", "C" };
    r.endings[2] = { "F", "G", "Bb", "C" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FINGER_BASS; r.sounds[3] = PIANO;
    r.sounds[4] = NYLON; r.sounds[5] = STRINGS; r.sounds[6] = TRUMPET; r.sounds[7] = BRASS;
    r.mains[0] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { STICK, "...x ..x. ...x ..x. ...x ..x. ...x ..x." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { SNARE, ".g.. .g.. .g.. .g.. .g.. .g.. .g.. .g.." } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 ..3.",
                   .chord1 = "x..x ..x. .x.. x.x. x..x ..x. .x.. x.x.",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x .gx. ...x .gx. ...x .gx. ...x .gx." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 ..3.",
                   .chord1 = "x..x ..x. .x.. x.x. x..x ..x. .x.. x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x ..x. ...x ..x. ...x ..x. ...x ..xo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." },
                                   { MUTE_CONGA, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                                   { OPEN_CONGA, "...x x... ...x x... ...x x... ...x x..." } },
                   .bass = "1..5 ..5. 1..5 ..5. 1..5 ..5. 1..5 .35.",
                   .chord1 = "x.xx .x.x .xx. x.x. x.xx .x.x .xx. x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5-.5 -.6- 5--- 3--- 5-.5 -.6- 8--- ----" };
    r.mains[3] = { .drums = { { KICK, "x... x... x... x... x... x... x... x..." },
                              { SNARE, "...x ..x. ...x ..X. ...x ..x. ...x ..XX" },
                              { COWBELL, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { CLAVES, "x..x ..x. ..x. x... x..x ..x. ..x. x..." },
                                   { MUTE_CONGA, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                                   { OPEN_CONGA, "...x x... ...x x... ...x x... ...x x..." },
                                   { GUIRO, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1..5 ..5. 1..5 ..8. 1..5 ..5. 1..5 .35.",
                   .chord1 = "X.xx .x.x .xx. x.x. X.xx .x.x .xx. x.x.",
                   .chord2 = "xxxo xxxo xxxo xxxo xxxo xxxo xxxo xxxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8-.8 -.9- 8--- 6--- 5-.5 -.6- 8--- ----",
                   .phrase2 = "...5 -.5. ...6 -.5. ...5 -.5. ...3 -..." };
    return r;
}

Recipe country()
{
    Recipe r;
    r.name = "Country Road";
    r.tempo = 116;
    r.seed = 1031;
    r.chord2Voicings[1] = { 67, 72, 76 }; r.chord2Voicings[2] = { 67, 72, 76 }; r.chord2Voicings[3] = { 64, 67, 72, 79 };
    r.fills = FillKind::Rise;
    r.padVoicing = { 48, 60, 64, 67 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "D", "G" };
    r.intros[2] = { "C", "F", "C", "G" };
    r.endings[0] = { "G", "C" };
    r.endings[1] = { "F", "C" };
    r.endings[2] = { "F", "C", "G", "C" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = PICK_BASS; r.sounds[3] = STEEL;
    r.sounds[4] = BANJO; r.sounds[5] = ORGAN; r.sounds[6] = FIDDLE; r.sounds[7] = HARMONICA;
    r.mains[0] = { .drums = { { KICK, "x... .... x... .... x... .... x... ...." },
                              { STICK, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- .... 5--- .... 1--- .... 5--- ....",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "x... .... x... .... x... .... x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..3. 5--- .... 1--- ..3. 5--- ..c.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "x... ..x. x... .... x... ..x. x... ...." },
                              { SNARE, ".... x... .... x... .... x... .... x.o." },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { TAMB, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1--- ..3. 5--- ..6. 1--- ..3. 5--- ..c.",
                   .chord1 = "x... x.xx x... x.xx x... x.xx x... x.xx",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "3-5- 6-5- 3--- 2-1- 3-5- 6-8- 6--- 5---" };
    r.mains[3] = { .drums = { { KICK, "x... ..x. x... ..x. x... ..x. x... .x.." },
                              { SNARE, ".... X... .... X... .... X... .... X.oo" },
                              { RIDE, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1--- 3-5- 5--- 6-7- 1--- 3-5- 5--- 3-c-",
                   .chord1 = "X... x.xx x... x.xx X... x.xx x... x.xx",
                   .chord2 = "xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5-6- 8-6- 5--- 3-2- 1-2- 3-5- 6--- 5---",
                   .phrase2 = ".... .... .... 5-6- .... .... .... 8---" };
    return r;
}

Recipe reggae()
{
    Recipe r;
    r.name = "Reggae One Drop";
    r.tempo = 76;
    r.seed = 1187;
    r.fills = FillKind::Rise;
    r.backbeatLay = 6;
    r.padVoicing = { 55, 64, 67, 72 };
    r.intros[0] = { "Dm", "G" };
    r.intros[1] = { "F", "G" };
    r.intros[2] = { "C", "Am", "F", "G" };
    r.endings[0] = { "F", "C" };
    r.endings[1] = { "G", "C" };
    r.endings[2] = { "F", "G", "F", "C" };
    r.swing = 24;
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FINGER_BASS; r.sounds[3] = CLEAN_GUITAR;
    r.sounds[4] = PERC_ORGAN; r.sounds[5] = WARM_PAD; r.sounds[6] = TROMBONE; r.sounds[7] = TRUMPET;
    r.chord1Voicings[0] = { 60, 64, 67 }; r.chord1Voicings[1] = { 60, 64, 67 };
    r.chord1Voicings[2] = { 64, 67, 72 }; r.chord1Voicings[3] = { 60, 64, 67, 72 };
    r.mains[0] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { STICK, ".... .... x... .... .... .... x... ...." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..5. ...8 -... 1--- ..5. ..6. 5...",
                   .chord1 = ".... x... .... x... .... x... .... x...",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { SNARE, ".... .... x... .... .... .... x... ...o" },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = ".... x... .... x... .... x... .... x...",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, ".... .... X... .... .... .... X... ...." },
                              { SNARE, ".... .... x... .... .... .... x... .oxo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .percussion = { { SHAKER, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3--- 5-6- 5--- 3--- 2--- 1--- ----" };
    r.mains[3] = { .drums = { { KICK, "x... .... X... .... x... .... X... ...." },
                              { SNARE, ".... .... X... ..o. .... .... X... .oxo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { SHAKER, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                                   { HIGH_BONGO, "...x .... ...x .... ...x .... ...x ...." } },
                   .bass = "1--- ..5. ...8 -.5. 1--- ..5. ..6. 5.3.",
                   .chord1 = ".... x.x. .... x.x. .... x.x. .... x.x.",
                   .chord2 = "..xx ..x. ..xx ..x. ..xx ..x. ..xx ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "5--- 3--- 5-6- 5--- 3--- 2--- 1--- ----",
                   .phrase2 = "3--- 1--- 3-4- 3--- 1--- c--- 1--- ----" };
    return r;
}

Recipe disco()
{
    Recipe r;
    r.name = "Disco Night";
    r.tempo = 120;
    r.seed = 1249;
    r.chord2Voicings[1] = { 60, 67, 72 }; r.chord2Voicings[2] = { 64, 67, 72 }; r.chord2Voicings[3] = { 60, 64, 67, 72, 76 };
    r.fills = FillKind::Roll;
    r.backbeatLay = 2;
    r.padVoicing = { 60, 64, 67, 72, 76 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Dm7", "G" };
    r.intros[2] = { "Am7", "Dm7", "F", "G" };
    r.endings[0] = { "Bb", "C" };
    r.endings[1] = { "G", "C" };
    r.endings[2] = { "F", "Ab", "Bb", "C" };
    r.sounds[0] = ELECTRONIC_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = SYNTH_BASS; r.sounds[3] = E_PIANO_2;
    r.sounds[4] = MUTED_GUITAR; r.sounds[5] = SYNTH_STRINGS; r.sounds[6] = SQUARE_LEAD; r.sounds[7] = SYNTH_BRASS;
    r.mains[0] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { CLAP, ".... x... .... x... .... x... .... x..." },
                              { HAT, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1.8. 1.8. 1.8. 1.8. 1.8. 1.8. 5.8. 5.8.",
                   .chord1 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .pad = "o--- ---- ---- ----" };
    r.mains[1] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { CLAP, ".... x... .... x... .... x... .... x..." },
                              { HAT, "x.x. x.x. x.x. x.x. x.x. x.x. x.x. x.x." },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1.8. 1.8. 1.8. 1.8. 1.8. 1.8. 5.8. 5.b.",
                   .chord1 = "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { SNARE, ".... x... .... x... .... x... .... x.oo" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .percussion = { { TAMB, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" } },
                   .bass = "1.8. 1.8. 3.b. 5.8. 1.8. 1.8. 5.8. b.8.",
                   .chord1 = "..x. ..x. .xx. ..x. ..x. ..x. .xx. ..x.",
                   .chord2 = "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 6-5- 3--- 5--- ---- 6-8- ----" };
    r.mains[3] = { .drums = { { KICK, "X... x... X... x... X... x... X... x..." },
                              { SNARE, ".... X... .... X... .... X... .... X.XX" },
                              { HAT, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                              { OPEN, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { TAMB, "xoxo xoxo xoxo xoxo xoxo xoxo xoxo xoxo" },
                                   { CLAP, ".... x... .... x... .... x... .... x..." } },
                   .bass = "1.8. 1.8. 3.b. 5.8. 1.8. 1.8. 5.8. b.8.",
                   .chord1 = "x.x. ..x. xxx. ..x. x.x. ..x. xxx. ..x.",
                   .chord2 = "xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = "8--- ---- 6-5- 3--- 5--- ---- 6-8- ----",
                   .phrase2 = "..5. ..5. .... .... ..6. ..5. .... ...." };
    return r;
}

Recipe funk()
{
    Recipe r;
    r.name = "Funk Street";
    r.tempo = 98;
    r.seed = 1373;
    r.chord2Voicings[0] = { 52, 60, 67 }; r.chord2Voicings[1] = { 52, 60, 67 }; r.chord2Voicings[2] = { 55, 64, 72 }; r.chord2Voicings[3] = { 52, 60, 67, 76 };
    r.fills = FillKind::Ensemble;
    r.padVoicing = { 48, 52, 55, 60 };
    r.intros[0] = { "Bb7", "C7" };
    r.intros[1] = { "F7", "G7" };
    r.intros[2] = { "C7", "Eb7", "F7", "G7" };
    r.endings[0] = { "Bb7", "C7" };
    r.endings[1] = { "Db7", "C7" };
    r.endings[2] = { "F7", "Eb7", "G7", "C7" };
    r.swing = 18;
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = SLAP_BASS; r.sounds[3] = CLEAN_GUITAR;
    r.sounds[4] = E_PIANO; r.sounds[5] = ORGAN; r.sounds[6] = TENOR_SAX; r.sounds[7] = BRASS;
    r.chord1Voicings[0] = { 60, 64, 67 }; r.chord1Voicings[1] = { 64, 67, 72 };
    r.chord1Voicings[2] = { 60, 64, 67 }; r.chord1Voicings[3] = { 64, 67, 70, 72 };
    r.mains[0] = { .drums = { { KICK, "X.x. ...x ..x. .... X.x. ...x .x.. ...." },
                              { SNARE, ".... x..o .o.. x... .... x..o .o.. x..o" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xoxo" },
                              { OPEN, ".... .... .... ..x. .... .... .... ...." } },
                   .bass = "1..8 ..1. .b.. 1.5. 1..8 ..1. .b.. 5.b.",
                   .chord1 = ".x.x .x.. x.x. .x.x .x.x .x.. x.x. .x.x",
                   .chord2 = "x--. .... .... x... x--. .... .... ...." };
    r.mains[1] = { .drums = { { KICK, "X.x. ...x ..x. .x.. X.x. ...x .x.. ..x." },
                              { SNARE, ".... x..o .o.. x..o .... x..o .o.. x.oo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .bass = "1..8 ..1. .b.. 1.5. 1..8 ..1. .b.. 5.b.",
                   .chord1 = ".x.x .x.. x.x. .x.x .x.x .x.. x.x. .x.x",
                   .chord2 = "x--. ..x- .... x... x--. ..x- .... ..x.",
                   .pad = "x--- ---- ---- ----" };
    r.mains[2] = { .drums = { { KICK, "X.x. ...x ..x. .x.. X.x. ...x .x.. ..x." },
                              { SNARE, "..o. X..o .o.o X..o ..o. X..o .o.o X.oo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." } },
                   .percussion = { { COWBELL, "x... ..x. ..x. x... x... ..x. ..x. x..." } },
                   .bass = "1.88 ..1. .b.5 1.5. 1.88 ..1. .b.5 5.b.",
                   .chord1 = "xx.x .x.x x.x. .x.x xx.x .x.x x.x. .x.x",
                   .chord2 = "x--. ..x- .... x... x--. ..x- .... ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = ".... ..3- 5-b- 5... .... ..3- 5-8- ...." };
    r.mains[3] = { .drums = { { KICK, "X.x. ..xx ..x. .x.. X.x. ..xx .x.. ..x." },
                              { SNARE, "..o. X..o .o.o X..o ..o. X..o .o.o XXoo" },
                              { HAT, "xoxo xoxo xoxo xo.. xoxo xoxo xoxo xo.." },
                              { OPEN, ".... .... .... ..x. .... .... .... ..x." },
                              { CRASH, "X... .... .... .... .... .... .... ...." } },
                   .percussion = { { COWBELL, "x... ..x. ..x. x... x... ..x. ..x. x..." },
                                   { TAMB, "..x. ..x. ..x. ..x. ..x. ..x. ..x. ..x." } },
                   .bass = "1.88 ..1. .b.5 1.58 1.88 ..1. .b.5 5.b.",
                   .chord1 = "xx.x .x.x x.x. .x.x xx.x .x.x x.x. .x.x",
                   .chord2 = "x-.x ..x- .x.. x..x x-.x ..x- .x.. ..x.",
                   .pad = "x--- ---- ---- ----",
                   .phrase1 = ".... ..3- 5-b- 5... .... ..3- 5-8- ....",
                   .phrase2 = "8.8. .... ..b. 8... 8.8. .... ..5. b..." };
    return r;
}

Recipe vienneseWaltz()
{
    Recipe r;
    r.name = "Viennese Waltz";
    r.tempo = 174;
    r.numerator = 3;
    r.stepsPerBeat = 2;
    r.seed = 1433;
    r.chord2Voicings[1] = { 64, 67, 72 }; r.chord2Voicings[2] = { 67, 72, 76 }; r.chord2Voicings[3] = { 60, 64, 67, 72 };
    r.fills = FillKind::Roll;
    r.backbeatLay = 2;
    r.padVoicing = { 55, 64, 72, 76 };
    r.intros[0] = { "D7", "G7" };
    r.intros[1] = { "F", "G7" };
    r.intros[2] = { "C", "F", "D7", "G7" };
    r.endings[0] = { "G7", "C" };
    r.endings[1] = { "F", "C" };
    r.endings[2] = { "F", "C", "G7", "C" };
    r.sounds[0] = STANDARD_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = UPRIGHT; r.sounds[3] = STRINGS;
    r.sounds[4] = ACCORDION; r.sounds[5] = SLOW_STRINGS; r.sounds[6] = VIOLIN; r.sounds[7] = CLARINET;
    r.chord1Voicings[0] = { 55, 60, 64 }; r.chord1Voicings[1] = { 55, 60, 64 };
    r.chord1Voicings[2] = { 60, 64, 67 }; r.chord1Voicings[3] = { 55, 60, 64, 67 };
    r.mains[0] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { STICK, ".. x. x. .. x. x." },
                              { HAT, ".. x. x. .. x. x." } },
                   .bass = "1- .. .. 8- .. ..",
                   .chord1 = ".. x. x. .. x. x.",
                   .pad = "o- -- --" };
    r.mains[1] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { STICK, ".. x. x. .. x. x." },
                              { HAT, "x. x. x. x. x. x." } },
                   .bass = "1- .. .. 8- .. 5.",
                   .chord1 = ".. x. x. .. x. x.",
                   .chord2 = ".. xo x. .. xo x.",
                   .pad = "x- -- --" };
    r.mains[2] = { .drums = { { KICK, "x. .. .. x. .. .." },
                              { SNARE, ".. x. x. .. x. xo" },
                              { RIDE, "x. x. x. x. x. x." } },
                   .percussion = { { TRIANGLE, "x. .. .. .. .. .." } },
                   .bass = "1- .. .. 8- .. 3.",
                   .chord1 = ".. x. x. .. x. x.",
                   .chord2 = ".. xo x. .. xo x.",
                   .pad = "x- -- --",
                   .phrase1 = "5- -- 6. 5- 3- .." };
    r.mains[3] = { .drums = { { KICK, "X. .. .. x. .. .." },
                              { SNARE, ".. X. X. .. X. Xo" },
                              { RIDE, "x. x. x. x. x. x." },
                              { CRASH, "X. .. .. .. .. .." } },
                   .percussion = { { TRIANGLE, "x. .. .. x. .. .." } },
                   .bass = "1- .. 5. 8- .. 5.",
                   .chord1 = ".. X. x. .. X. x.",
                   .chord2 = ".. xx x. .. xx x.",
                   .pad = "x- -- --",
                   .phrase1 = "8- -- 9. 8- 6- 5.",
                   .phrase2 = "3- -- -- 5- -- --" };
    return r;
}

Recipe ballad68()
{
    Recipe r;
    r.name = "Ballad 6-8";
    r.tempo = 58;
    r.numerator = 6;
    r.denominator = 8;
    r.stepsPerBeat = 2;
    r.seed = 1511;
    r.chord2Voicings[1] = { 60, 67, 76 }; r.chord2Voicings[2] = { 55, 64, 72 }; r.chord2Voicings[3] = { 60, 64, 72, 79 };
    r.fills = FillKind::Rise;
    r.backbeatLay = 6;
    r.padVoicing = { 48, 55, 64, 67, 72 };
    r.intros[0] = { "F", "G" };
    r.intros[1] = { "Am", "G" };
    r.intros[2] = { "C", "Em", "F", "G" };
    r.endings[0] = { "G", "C" };
    r.endings[1] = { "F", "C" };
    r.endings[2] = { "Am", "F", "G", "C" };
    r.sounds[0] = ROOM_KIT; r.sounds[1] = STANDARD_KIT; r.sounds[2] = FRETLESS; r.sounds[3] = PIANO;
    r.sounds[4] = NYLON; r.sounds[5] = SLOW_STRINGS; r.sounds[6] = FLUTE; r.sounds[7] = CHOIR;
    r.chord1Voicings[0] = { 48, 55, 64 }; r.chord1Voicings[1] = { 48, 55, 60, 64 };
    r.chord1Voicings[2] = { 52, 55, 60, 67 }; r.chord1Voicings[3] = { 48, 55, 60, 64, 67 };
    r.mains[0] = { .drums = { { KICK, "x. .. .. .. .. .." },
                              { STICK, ".. .. .. x. .. .." },
                              { HAT, "o. o. o. o. o. o." } },
                   .bass = "1- -- -- 5- -- --",
                   .chord1 = "x. o. o. x. o. o.",
                   .pad = "o- -- -- -- -- --" };
    r.mains[1] = { .drums = { { KICK, "x. .. .. .. .. x." },
                              { STICK, ".. .. .. x. .. .." },
                              { HAT, "x. o. o. x. o. o." } },
                   .bass = "1- -- -5 5- -- 3-",
                   .chord1 = "x. o. o. x. o. o.",
                   .chord2 = "x- -- -- x- -- --",
                   .pad = "x- -- -- -- -- --" };
    r.mains[2] = { .drums = { { KICK, "x. .. .. .. .. x." },
                              { SNARE, ".. .. .. x. .. .o" },
                              { HAT, "xo xo xo xo xo xo" } },
                   .percussion = { { SHAKER, "x. o. o. x. o. o." } },
                   .bass = "1- -- -5 5- -- 3-",
                   .chord1 = "x. ox o. x. ox o.",
                   .chord2 = "x- -- -- x- -- --",
                   .pad = "x- -- -- -- -- --",
                   .phrase1 = "3- -- 2. 1- -- .. 5- -- 6. 5- -- .." };
    r.mains[3] = { .drums = { { KICK, "x. .. .x .. .. x." },
                              { SNARE, ".. .. .. X. .. oo" },
                              { RIDE, "x. x. x. x. x. x." },
                              { CRASH, "X. .. .. .. .. .. .. .. .. .. .. .." } },
                   .percussion = { { SHAKER, "xo xo xo xo xo xo" } },
                   .bass = "1- -8 -5 5- -- 3-",
                   .chord1 = "X. ox ox x. ox ox",
                   .chord2 = "x- -x -- x- -x --",
                   .pad = "x- -- -- -- -- --",
                   .phrase1 = "5- -- 6. 5- -- .. 8- -- 9. 8- -6 5.",
                   .phrase2 = "3- -- -- -- -- -- 1- -- -- -- -- --" };
    return r;
}
} // namespace

std::vector<Recipe> const& recipes()
{
    static std::vector<Recipe> const all = { pop8(), pop16(), rock(), softBallad(), bluesShuffle(),
                                             swing(), jazzWaltz(), bossa(), latinPop(), country(),
                                             reggae(), disco(), funk(), vienneseWaltz(), ballad68() };
    return all;
}
} // namespace vantelo::factory
