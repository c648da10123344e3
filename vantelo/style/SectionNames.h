#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vantelo
{
/*  How the section markers of a foreign style file (one without a "VNTL" chunk)
    become sections: the kind from the marker's name, and the successor of each.
*/
class SectionNames
{
public:
    static constexpr int KIND_INTRO = 0;
    static constexpr int KIND_MAIN = 100;
    static constexpr int KIND_FILL = 200;
    static constexpr int KIND_ENDING = 300;
    static constexpr int KIND_EVENTS_BASE = 99999;
    static constexpr int KIND_RESERVED = 100000;

    static constexpr char const* MARKER_EVENTS_BASE = "SInt";
    static constexpr char const* NAME_EVENTS_BASE = "EvBase";

    /** The kind of the section a marker starts, and its name ("SInt" becomes
        "EvBase"); -1 when the marker starts no section (such as "SFF1"). */
    static int kindOf(juce::String const& marker, juce::String& name);

    /*  The successor index of each section, -1 for none: an intro goes to the main of
        its letter ("Intro A" to "Main A"), a fill "XY" to main "Y"; when that main
        does not exist, to the first main. Mains, endings and the events base have none.
    */
    static std::vector<int> successors(juce::StringArray const& names, std::vector<int> const& kinds);
};
} // namespace vantelo
