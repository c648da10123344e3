#pragma once

#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <memory>

// The style of the style-file round trip, shared by the tests and the fuzzing seeds.
// Uses no test framework, so programs without GoogleTest build it too.
namespace testing_support
{
/** Adds a note on the track's channel (on at start, off at start + length). */
void addNote(vantelo::Track& t, int key, double start, double length, int velocity = 100);

/** A memory-slot object with a name and tempo 96. */
juce::var presetObject(juce::String const& name);

/*  EvBase and three sections (the last with an echo), successors and flags, two tracks
    (one a variation of the other), default and per-section rules (one a container),
    MIDI inputs, ranges, velocities, a track filter, kind 2, two memory slots and pads.
*/
std::unique_ptr<vantelo::Style> buildStyle();

/*  A foreign style file as other makers write it, without its tempo: PPQ 480, two
    tracks, a 4/4 signature and section markers ("SFF1", "SInt", "Intro A", "Main A",
    "Fill In AA", "Ending A" at bars 0, 0, 1, 3, 5, 6) in track 0, a note on channels 1
    and 3 (track 0) and 9 and 10 (track 1) at bar 3, both tracks ending at bar 8.
*/
vantelo::MidiFile foreignFile();
} // namespace testing_support
