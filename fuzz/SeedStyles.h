#pragma once

#include "vantelo/style/Style.h"

#include <memory>

/*  Styles for the seeds of the style harnesses, written by the style writer itself:
    the richest the model holds (sections with an echo and successors, a variation
    track, rules per section, MIDI inputs, a track filter, memory slots, pads, own
    returns) and a foreign file as other makers write it (markers and notes only).
*/
namespace fuzz
{
std::unique_ptr<vantelo::Style> buildRichStyle();
/** A plain Standard MIDI File with section markers and notes on four channels. */
juce::MemoryBlock foreignStyleFile();
/** The style file bytes of a style (plain). */
juce::MemoryBlock styleBytes(vantelo::Style& style);
/** The same file image inside a RIFF "RMID" wrapper. */
juce::MemoryBlock riffWrapped(juce::MemoryBlock const& smf);
} // namespace fuzz
