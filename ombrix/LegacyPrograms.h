#pragma once

#include <juce_core/juce_core.h>

namespace ombrix
{
/*  Maintenance of content made for the legacy sampler, reached from scripts: programs
    of the host application rewritten to play this plug-in with a factory instrument,
    and samples maps gathered from the Library into "SampleMaps". Message thread; the
    instruments read here are private and never play.

    The GM naming scheme of program and instrument files: a file "(n) Name" in a folder
    "(b) Family" is program 8 x b + n (b 0..15, n 0..7); a file named "Percussion" is the
    drum kit, program 128 named "Drums".
*/

/** Sets program and name from the names of file and its folder; each is left as it
    was where the names do not supply it. */
void GetGMFileInfo(juce::File const& file, int& program, juce::String& name);

/** The state under which the host's VST3 hosting keeps a plug-in's state: "VC2!", a
    little-endian length and a one-line XML VST3PluginState whose IComponent holds
    component in JUCE's base-64 form, then a zero byte. */
juce::MemoryBlock hostedVst3State(juce::MemoryBlock const& component);

/** Converts the program source (a host program, JSON) to this plug-in playing the first
    of instruments that matches it by GM program or name; the result replaces
    destination once complete. Failures are logged and leave destination untouched. */
void convertToVanteloProgramFromPLX(juce::File const& source, juce::File const& destination,
                                    juce::Array<juce::File> const& instruments);

/** Converts the program file at the absolute path, or every "*.pjson" below that folder,
    in place, against the factory instruments of the Library. Needs a live library. */
void convertToVanteloProgramsFromPLX(juce::String const& path);

/** Moves every "*.osamp" below the Library folder into "SampleMaps" (flat: a later
    map of the same name replaces an earlier one). Needs a live library. */
void moveSampleMapsAsInstrumentV6();
} // namespace ombrix
