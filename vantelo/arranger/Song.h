#pragma once

#include "vantelo/arranger/ArrangerInstructions.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace YAML
{
class Node;
} // namespace YAML

namespace vantelo
{
/*  A song: a YAML script laying out a performance (segments naming a style and
    section, each with a run of chords and durations, plus tempo, key note,
    transposition and a count-in), compiled in one pass into the timed instruction list
    that this object is.

    Layout:
        song:
          title: Blues
          tempo: 100
          key: F# [+]
          transposition: 2
          style: [/Pop/Rock.mid, Main A]
          count: 4
          segments: [intro, verse, verse]
        intro:
          style: [/Pop/Rock.mid, Intro A]
          chords: [C(4), G7_b9/B(2), Am(1/2)]
        verse: ...

    A duration is n beats, or a/b of a whole note; a beat is the time signature's note
    value in the segment's style. Instructions are appended in playing order, ending
    with Stop.

    Threads: parsed on the message thread, which it may block while styles load; once
    handed to the arranger only the application step reads it.

    Bad input: every error ends the parse; it is logged at critical level as "Failed to
    parse <file or content>: <message>" (with "[line L, col C]", counted from 0, where
    the YAML library or a refused value gives a position) and parse() returns false.
    User text is always a log argument, never a format.
*/
class Song : public Arranger::Instructions
{
public:
    /** Logs one error of the compilation and returns false. */
    using ErrorReporter = std::function<bool(juce::String const&)>;

    // The keys of the document.
    static constexpr char const* YAML_SONG = "song";
    static constexpr char const* YAML_TITLE = "title";
    static constexpr char const* YAML_TEMPO = "tempo";
    static constexpr char const* YAML_TRANSPOSITION = "transposition";
    static constexpr char const* YAML_KEY_NOTE = "key";
    static constexpr char const* YAML_STYLE = "style";
    static constexpr char const* YAML_COUNT = "count";
    static constexpr char const* YAML_SEGMENTS = "segments";
    static constexpr char const* YAML_CHORDS = "chords";

    Song() = default;
    ~Song() override;

    /*  Reads the file's text as stored (a protected file is not decrypted here) and
        compiles it; m_path becomes the file's full path. A missing file is logged
        ("File {0} does not exist") and gives false.
    */
    bool parse(juce::File const& file);

    /*  Compiles a UTF-8 text, appending to this song's list. True when all of it
        compiled; false at the first error, after logging it.
    */
    bool parse(char const* text);

    /** "tempo" of the map: a SetTempo at tick. A tempo of 0 or less is refused. */
    bool parseTempo(YAML::Node const& node, uint32_t tick, ErrorReporter const& report);
    /** "transposition" of the map, when present, overwrites transposition. */
    void parseTransposition(YAML::Node const& node, int& transposition);
    /** "key" of the map: a SetKeyNote at tick. */
    bool parseKeyNote(YAML::Node const& node, uint32_t tick, ErrorReporter const& report);

    /*  "style" of the map: [file as stored, section name]. Finds the style file (the
        extensions of the style kind tried in order when it has none; the resource
        search asked to relocate a missing one), shares a style already in memory (the
        song's own, the running one, one an earlier segment loaded; paths compared
        without regard to case) or loads it under the progress service, bypassed and
        attached to the audio engine. Both outputs are cleared first; true when the map
        has no "style" or both were found.
    */
    bool parseStyle(YAML::Node const& node, std::shared_ptr<Style>& style, Style::Section const*& section,
                    ErrorReporter const& report);

    juce::String m_path;
    juce::String m_title { "Untitled" };
    /** When not empty, only the first listed segment of this name compiles. */
    juce::String m_playSegment;
    int m_transposition = 0;
    std::shared_ptr<Style> m_pStyle;

private:
    bool compile(YAML::Node const& root, ErrorReporter const& report);
    bool parseChord(YAML::Node const& token, int transposition, unsigned ppq, int denominator, uint32_t& tick,
                    ErrorReporter const& report);
    std::shared_ptr<Style> findLoaded(juce::File const& file) const;
    static std::shared_ptr<Style> load(juce::File const& file);
};
} // namespace vantelo
