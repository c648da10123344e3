#pragma once

#include "ombrix/SFZRegion.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sfzero
{
/*  Reads the text of an SFZ instrument description into region records.

    Knows the <region>, <group> and <control> headers: a region starts from everything
    its group set, a group starts from the defaults, and <control> holds the
    default_path that later sample paths are relative to. Each finished region goes to
    the region callback (the pointer is valid during the call only); every syntax
    problem goes, as one text, to the error callback, in text order. It opens no files
    and logs nothing. One parse at a time; any thread.

    Outside bytes are checked before they become values: a numeric opcode outside its
    range (or past what its type holds) is refused with a message naming the line, and
    the record keeps its value. A low key or velocity above 127, a key or velocity past
    the int range, a sample path that is not UTF-8 text, and a "$NAME" that no
    "#define" named mark the record refused (Region::refusal) instead: such a region
    is not to be imported. A leading UTF-8 byte-order mark is skipped.
*/
class Reader
{
public:
    using RegionCallback = std::function<void(Region*)>;
    using ErrorCallback = std::function<void(juce::String const&)>;
    /** Told of every header ("<master>"), opcode name ("tune") and directive
        ("#include") with its line, as met; an opcode whose value the reader ignores is
        named with that value ("loop_mode=loop_sustain"). Lets a caller report what it
        does not carry. */
    using ElementCallback = std::function<void(std::string const& element, int line)>;

    Reader(RegionCallback onRegion, ErrorCallback onError, ElementCallback onElement = {});

    /** Parses the whole text; bytes need no terminating zero. */
    void parse(char const* text, std::size_t length);

    /** Reads a path value (blanks allowed) starting after its "=", into path; returns
        where parsing goes on. The path stops before a tab or line end, or before the
        blanks that precede the next opcode's name. A "=" before any blank gives an
        empty path and parsing resumes after that "=". */
    static char const* readPathInto(std::string* path, char const* p, char const* end);

    /** A key number from digits ("60") or a note name ("c4" 60, "eb2" 39, "c#4" 61),
        kept inside the int range. */
    static int keyValue(juce::String const& text);
    /** "release" 1, "first" 2, "legato" 3, anything else 0. */
    static int triggerValue(juce::String const& text);
    /** "no_loop" 1, "one_shot" 2, "loop_continuous" 3, "loop_sustain" 4, anything else 0. */
    static int loopModeValue(juce::String const& text);

private:
    enum class Building
    {
        none,
        group,
        region
    };

    void header(std::string const& name);
    char const* directive(char const* p, char const* end);
    void opcode(std::string const& name, std::string value, bool isPath);
    void apply(Region& r, std::string const& name, std::string const& value);
    void finishRegion();
    /** Replaces every "$NAME" of value by its definition; false (value unchanged) and
        the first undefined name in undefined when one is not defined. */
    bool substitute(std::string& value, std::string& undefined) const;
    /** The message for a refused opcode, and the record's refusal when refuseRegion. */
    void refuse(Region& r, std::string const& reason, bool refuseRegion);

    RegionCallback m_onRegion;
    ErrorCallback m_onError;
    ElementCallback m_onElement;

    Region m_group;
    Region m_region;
    Building m_building = Building::none;
    bool m_inControl = false;
    std::string m_defaultPath;
    std::int32_t m_groupCounter = 0;
    std::int32_t m_line = 1;
    std::vector<std::pair<std::string, std::string>> m_defines; // "$NAME", value
};
} // namespace sfzero
