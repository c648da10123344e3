/*
 * Turns SFZ text into region records and hands them out one at a time through a callback. parse
 * cuts the bytes into headers, opcodes and directives; header opens and closes records, while
 * opcode expands #define variables and passes most values to apply, which checks and stores them.
 * A region starts as a copy of its group's record, so group values, refusals included, carry over.
 * It is delivered when the next known header or the end of parsing closes it. All parse state
 * lives in members that parse resets, and the delivered record is reused for the next region.
 */
#include "ombrix/SFZReader.h"

#include "kormi/Strings.h"

#include <algorithm>
#include <cmath>

#include <cctype>
#include <cstdint>
#include <limits>

namespace sfzero
{
namespace
{
bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) noexcept
{
    return c == '\r' || c == '\n';
}

/** The C library's atoll: leading white space, a sign, decimal digits up to the first
    other character; 0 when there are none. False when the number does not fit 64 bits. */
bool toInteger(std::string const& text, std::int64_t& result)
{
    std::size_t i = 0;
    // The cast to unsigned char matters: isspace is undefined for the negative values a plain char
    // above 127 can have.
    while (i < text.size() && std::isspace(static_cast<int>(static_cast<unsigned char>(text[i]))) != 0)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The digits are gathered unsigned, so the magnitude 2^63, needed for the smallest negative
    // number, still fits.
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        auto const digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying that the result stays at or below 2^63. After
        // 922337203685477580 the digit 8 is accepted and gives exactly 2^63, while 9 is rejected.
        if (value > (limit + 1 - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // A magnitude of 2^63 is valid with a minus sign only.
    if (!negative && value > limit)
        return false;
    // Negating in unsigned arithmetic avoids signed overflow for the smallest value.
    result = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

/** A key from digits or a note name (see Reader::keyValue); false past 64 bits. */
bool toKey(std::string const& text, std::int64_t& result)
{
    // An empty value counts as key 0 and not as an error.
    if (text.empty())
    {
        result = 0;
        return true;
    }
    auto const first = text[0];
    if (first >= '0' && first <= '9')
        return toInteger(text, result);

    // Semitones chosen so that octave * 12 + base + 9 is the MIDI number: "c4" gives 48 + 3 + 9 =
    // 60 and "a4" gives 48 + 12 + 9 = 69.
    static int const bases[] = { 12, 14, 3, 5, 7, 8, 10 }; // A to G
    int base = 0;
    if (first >= 'a' && first <= 'g')
        base = bases[first - 'a'];
    else if (first >= 'A' && first <= 'G')
        base = bases[first - 'A'];

    // An accidental moves the base by one semitone and the octave one character on. "a#3" and
    // "bb3" both reach base 13 and so key 58; in the second the first b is the note and the next
    // one the flat.
    std::size_t octaveAt = 1;
    if (text.size() > 1 && text[1] == '#')
        ++base, octaveAt = 2;
    else if (text.size() > 1 && text[1] == 'b')
        --base, octaveAt = 2;
    // A note without digits after it has octave 0, so "c" alone is key 12.
    std::int64_t octave = 0;
    if (!toInteger(text.substr(std::min(octaveAt, text.size())), octave))
        return false;
    // A sixteenth of the 64-bit range leaves room for the multiplication by 12 and the small
    // offset below.
    if (octave > std::numeric_limits<std::int64_t>::max() / 16
        || octave < std::numeric_limits<std::int64_t>::min() / 16)
        return false;
    result = octave * 12 + base + 9;
    return true;
}

/** JUCE's reading of a decimal floating-point text, without its overflow
    (kormi::toDouble). Only the ASCII bytes before the first other one are read: a
    number holds no others. */
double toDouble(std::string const& text)
{
    std::string ascii;
    for (char const c : text)
    {
        // Stopping at a zero byte matches the C string handed on below, which would end there too.
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
            break;
        ascii += c;
    }
    return kormi::toDouble(juce::String(ascii.c_str()));
}

/** A numeric opcode's accepted values. */
struct Range
{
    double low, high;
    // Both ends are included. A NaN fails both comparisons and so lies outside.
    bool contains(double v) const noexcept { return v >= low && v <= high; }
};

// Formats a range for messages, for example "-144..6". long long holds the unsigned 32-bit maximum
// on every platform, which long does not.
std::string rangeText(Range r)
{
    // Every bound is a whole number.
    return std::to_string(static_cast<long long>(r.low)) + ".." + std::to_string(static_cast<long long>(r.high));
}

// The largest unsigned 32-bit number, which a double holds exactly.
constexpr double kUint32Max = 4294967295.0;

/** The ranges of the numeric opcodes the reader records, keys and velocities aside. */
bool rangeOf(std::string const& name, Range& range)
{
    // These bounds are inclusive and serve two purposes: apply tests values against them and
    // prints them in its message. An opcode added here also needs a branch in apply, or its value
    // is checked and then dropped.
    static std::pair<char const*, Range> const table[] = {
        { "transpose", { -127, 127 } },
        { "tune", { -9600, 9600 } },
        { "pitch_keytrack", { -1200, 1200 } },
        { "bend_up", { -9600, 9600 } },
        { "bend_down", { -9600, 9600 } },
        { "off_by", { 0, kUint32Max } },
        { "group", { -2147483648.0, kUint32Max } },
        { "offset", { 0, kUint32Max } },
        { "end", { -1, kUint32Max } },
        { "loop_start", { 0, kUint32Max } },
        { "loop_end", { 0, kUint32Max } },
        { "volume", { -144, 6 } },
        { "pan", { -100, 100 } },
        { "amp_veltrack", { -100, 100 } },
    };
    for (auto const& [n, r] : table)
        if (name == n)
        {
            range = r;
            return true;
        }
    // Envelope times in seconds, start and sustain in percent, velocity amounts ±100.
    static std::string const prefix = "ampeg_";
    // Any name with this prefix gets a range, even one with an unknown stage. For those ampegField
    // later gives null and the checked value is not stored.
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    range = name.compare(prefix.size(), 4, "vel2") == 0 ? Range { -100, 100 } : Range { 0, 100 };
    return true;
}

/** Value bytes are single-byte characters; records keep texts as UTF-8. */
std::string latin1ToUtf8(std::string const& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Each Latin-1 byte equals its Unicode code point, so bytes from 0x80 up become two UTF-8
    // bytes: 0xE9 gives 0xC3 0xA9.
    for (char const byte : bytes)
    {
        auto const c = static_cast<unsigned char>(byte);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
        {
            out += static_cast<char>(static_cast<unsigned char>(0xC0u | (c >> 6u)));
            out += static_cast<char>(static_cast<unsigned char>(0x80u | (c & 0x3Fu)));
        }
    }
    return out;
}

// Goes through UTF-8 because juce::String's constructor for plain char text expects ASCII.
juce::String latin1(std::string const& bytes)
{
    return juce::String(juce::CharPointer_UTF8(latin1ToUtf8(bytes).c_str()));
}

// Returns a pointer into eg, valid as long as the record is, or null for an unknown stage.
float* envelopeField(Region::EG& eg, std::string const& stage)
{
    if (stage == "delay")
        return &eg.delay;
    if (stage == "start")
        return &eg.start;
    if (stage == "attack")
        return &eg.attack;
    if (stage == "hold")
        return &eg.hold;
    if (stage == "decay")
        return &eg.decay;
    if (stage == "sustain")
        return &eg.sustain;
    if (stage == "release")
        return &eg.release;
    return nullptr;
}

/** The float field an "ampeg_" opcode sets, or null. */
float* ampegField(Region& r, std::string const& name)
{
    static std::string const prefix = "ampeg_";
    static std::string const velocity = "vel2";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    // "ampeg_attack" leads to ampeg.attack and "ampeg_vel2attack" to ampegVeltrack.attack.
    auto const rest = name.substr(prefix.size());
    if (rest.compare(0, velocity.size(), velocity) == 0)
    {
        auto const stage = rest.substr(velocity.size());
        // The start level has no velocity amount, so "ampeg_vel2start" finds no field.
        return stage == "start" ? nullptr : envelopeField(r.ampegVeltrack, stage);
    }
    return envelopeField(r.ampeg, rest);
}
} // namespace

// onRegion and onError are called without a test and must be set; onElement may be empty.
Reader::Reader(RegionCallback onRegion, ErrorCallback onError, ElementCallback onElement)
    : m_onRegion(std::move(onRegion)), m_onError(std::move(onError)), m_onElement(std::move(onElement))
{
}

// Reads length bytes, which need no terminating zero. It can be called again for another text,
// since everything left from an earlier one is reset first. The callbacks run before it returns.
void Reader::parse(char const* text, std::size_t length)
{
    m_group.clear();
    m_region.clear();
    m_building = Building::none;
    m_inControl = false;
    m_defaultPath.clear();
    m_groupCounter = 0;
    m_line = 1;
    m_defines.clear();

    char const* p = text;
    char const* const e = text + length;
    // Editors on some systems begin the file with a UTF-8 byte-order mark.
    if (length >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB
        && static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    // The outer loop handles leading blanks and line ends and is the one place that counts lines;
    // whatever reads an element must stop at a line end and leave it for this loop.
    while (p < e)
    {
        while (p < e && isBlank(*p))
            ++p;
        if (p == e)
            break;
        if (isLineEnd(*p))
        {
            // One line end: CR, LF, or CR followed by LF.
            if (*p == '\r' && p + 1 < e && p[1] == '\n')
                ++p;
            ++p;
            ++m_line;
            continue;
        }

        // The elements of one line.
        while (p < e && !isLineEnd(*p))
        {
            if (isBlank(*p))
            {
                ++p;
                continue;
            }
            // A slash starts a comment only where an element would begin. Slashes inside a path or
            // value are consumed with it further down.
            if (*p == '/')
            {
                while (p < e && !isLineEnd(*p))
                    ++p;
                break;
            }
            if (*p == '#')
            {
                p = directive(p, e);
                continue;
            }
            if (*p == '<')
            {
                // The header's name lies between the brackets, which must close on the same line.
                char const* const start = ++p;
                while (p < e && *p != '>' && !isLineEnd(*p))
                    ++p;
                if (p == e || *p != '>')
                {
                    // Parsing stops here for good, but a region already open is still delivered.
                    m_onError("Unterminated tag");
                    finishRegion();
                    return;
                }
                header(std::string(start, p));
                ++p;
                continue;
            }

            char const* const start = p;
            while (p < e && *p != '=' && !isBlank(*p) && !isLineEnd(*p))
                ++p;
            // The word had no "=" directly after it, or the "=" is the last byte of the text.
            // Stepping over the stopping character ensures progress, except at a line end, which
            // is left for the outer loop. In "foo bar=1" foo is reported and bar is still read.
            if (p == e || *p != '=' || p + 1 == e)
            {
                m_onError("Malformed parameter");
                if (p < e && !isLineEnd(*p))
                    ++p;
                continue;
            }
            std::string const name(start, p);
            ++p; // the "="
            // Paths may contain spaces and need their own reading; other values end at the first
            // blank.
            if (name == "sample" || name == "default_path")
            {
                std::string path;
                p = readPathInto(&path, p, e);
                opcode(name, std::move(path), true);
            }
            else
            {
                char const* const value = p;
                while (p < e && !isBlank(*p) && !isLineEnd(*p))
                    ++p;
                opcode(name, std::string(value, p), false);
            }
        }
    }
    // No header follows the last region, so it is delivered here.
    finishRegion();
}

// Handles a line from its "#" on and returns the position of the line end, or the end of the text.
// Directives other than #define are reported through onElement and otherwise skipped.
char const* Reader::directive(char const* p, char const* end)
{
    // Takes the next word and moves p past it; gives an empty string when the line has no more.
    auto word = [&]() {
        while (p < end && isBlank(*p))
            ++p;
        char const* const start = p;
        while (p < end && !isBlank(*p) && !isLineEnd(*p))
            ++p;
        return std::string(start, p);
    };
    auto const name = word();
    if (m_onElement)
        m_onElement(name, m_line);
    if (name == "#define")
    {
        auto variable = word();
        auto value = word();
        // A variable needs the "$" and at least one character after it. The stored name includes
        // the "$", which is how substitute looks it up.
        if (variable.size() < 2 || variable[0] != '$')
            m_onError("Malformed #define on line " + juce::String(m_line));
        else
        {
            // A repeated #define replaces the value for opcodes that follow; those already applied
            // keep the earlier one, since substitution happens as each opcode is read.
            auto const found =
                std::find_if(m_defines.begin(), m_defines.end(), [&](auto const& d) { return d.first == variable; });
            if (found != m_defines.end())
                found->second = std::move(value);
            else
                m_defines.emplace_back(std::move(variable), std::move(value));
        }
    }
    // Whatever else the line holds belongs to the directive.
    while (p < end && !isLineEnd(*p))
        ++p;
    return p;
}

// Replaces the variables in value. On an unknown one it gives false, puts the name in undefined
// and leaves value unchanged, because the result is built separately and moved in at the end.
bool Reader::substitute(std::string& value, std::string& undefined) const
{
    if (value.find('$') == std::string::npos)
        return true;
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string out;
    for (std::size_t i = 0; i < value.size();)
    {
        if (value[i] != '$')
        {
            out += value[i++];
            continue;
        }
        // The name is the longest run of name characters: "$KEY_2" looks up "$KEY_2" and never
        // falls back to "$KEY". A lone "$" matches nothing, since directive stores no name that
        // short.
        auto j = i + 1;
        while (j < value.size() && isNameChar(value[j]))
            ++j;
        auto const name = value.substr(i, j - i);
        auto const found =
            std::find_if(m_defines.begin(), m_defines.end(), [&](auto const& d) { return d.first == name; });
        if (found == m_defines.end())
        {
            undefined = name;
            return false;
        }
        // The inserted text is not scanned again, so a definition holding a "$" cannot expand
        // endlessly.
        out += found->second;
        i = j;
    }
    value = std::move(out);
    return true;
}

// Deals with a bad value in one of two ways. Without refuseRegion it reports an error, and the
// callers leave the field at its earlier value. With it the record is marked, and the importer
// drops the region. A mark on a group's record is copied into every region opened from it.
void Reader::refuse(Region& r, std::string const& reason, bool refuseRegion)
{
    if (!refuseRegion)
    {
        m_onError("Line " + juce::String(m_line) + ": " + latin1(reason));
        return;
    }
    // The first reason stays, together with its line; later ones are not recorded.
    if (r.refusal.empty())
    {
        r.refusal = reason;
        r.refusalLine = m_line;
    }
}

// Reads a path that may contain spaces, and returns where parsing resumes. Nothing marks the
// path's end, so it is found from the next "=": in "My Kick.wav lokey=36" the scan reaches that
// "=", goes back to the blank before lokey and keeps "My Kick.wav". A tab or line end also stops
// it.
char const* Reader::readPathInto(std::string* path, char const* p, char const* end)
{
    char const* const start = p;
    char const* blanks = nullptr; // the first blank of the last run of blanks
    while (p < end)
    {
        char const c = *p;
        if (c == '\t' || isLineEnd(c))
            break;
        if (c == ' ')
        {
            // Noting the first blank of the run keeps several spaces before the next opcode out of
            // the path.
            blanks = p;
            while (p < end && *p == ' ')
                ++p;
            continue;
        }
        if (c == '=')
        {
            if (blanks == nullptr)
            {
                // No name can start before this "=": an empty path, resumed after it.
                path->clear();
                return p + 1;
            }
            p = blanks;
            break;
        }
        ++p;
    }
    path->assign(start, p);
    return p;
}

// Switches the record that later opcodes write to. An open region must be finished first, because
// m_region is overwritten for the next one.
void Reader::header(std::string const& name)
{
    if (m_onElement)
        m_onElement("<" + name + ">", m_line);
    if (name == "region")
    {
        finishRegion();
        // The copy gives the region its group's values as they stand now; the region's own opcodes
        // then override them.
        m_region = m_group;
        m_region.line = m_line;
        m_building = Building::region;
        m_inControl = false;
    }
    else if (name == "group")
    {
        // The counter is raised before use, so the first group has ordinal 0.
        ++m_groupCounter;
        finishRegion();
        m_group.clear();
        m_group.groupOrdinal = m_groupCounter - 1;
        m_group.line = m_line;
        m_building = Building::group;
        m_inControl = false;
    }
    else if (name == "control")
    {
        // A control header also ends the current group: regions opened after it start from a
        // cleared record. Setting m_building to none keeps the finished region from being
        // delivered again.
        finishRegion();
        m_group.clear();
        m_building = Building::none;
        m_inControl = true;
    }
    else
    {
        m_onError("Illegal tag");
    }
}

// Delivers the open region, if there is one. It does not change m_building, so a caller must open
// something else or stop parsing, or the same region would go out twice.
void Reader::finishRegion()
{
    if (m_building != Building::region)
        return;
    m_onRegion(&m_region);
}

// Routes one opcode by the header it stands under. The element is reported before any check, so
// refused and ignored opcodes are counted too.
void Reader::opcode(std::string const& name, std::string value, bool isPath)
{
    if (m_onElement)
        m_onElement(name, m_line);
    // Null inside a control header and before the first group or region; there is then nothing to
    // store into or refuse.
    Region* const record = m_inControl                      ? nullptr
                           : m_building == Building::region ? &m_region
                           : m_building == Building::group  ? &m_group
                                                            : nullptr;
    std::string undefined;
    // Variables are expanded before anything else, so paths can use them too. An undefined one
    // leaves the value unknown, which refuses the record when there is one.
    if (!substitute(value, undefined))
    {
        if (record != nullptr)
            refuse(*record, name + " uses " + undefined + ", which no #define names", true);
        else
            m_onError("Line " + juce::String(m_line) + ": " + latin1(undefined) + " is not defined");
        return;
    }
    // Of the opcodes under a control header only default_path has an effect.
    if (m_inControl)
    {
        if (name == "default_path")
        {
            if (kormi::isValidUTF8(value.data(), value.size()))
                m_defaultPath = value;
            else
                m_onError("Line " + juce::String(m_line) + ": the default path is not UTF-8 text");
        }
        return;
    }
    // The default path is stored together with the sample, so a later control header that changes
    // it does not affect samples already read. Invalid UTF-8 refuses the record, since no file
    // could be named from it.
    if (isPath && name == "sample")
    {
        if (value.empty())
            m_onError("Empty sample path");
        else if (record == nullptr)
            m_onError("Adding sample outside a group or region");
        else if (!kormi::isValidUTF8(value.data(), value.size()))
            refuse(*record, "the sample path is not UTF-8 text", true);
        else
        {
            record->sample = value;
            record->defaultPath = m_defaultPath;
        }
        return;
    }
    if (record == nullptr)
    {
        m_onError("Setting a parameter outside a region or group");
        return;
    }
    apply(*record, name, value);
}

// Stores one expanded value in a region or group record. Names are tried in three steps: keys and
// velocities, numbers with a range, then texts. A name that fits none of them changes nothing
// here.
void Reader::apply(Region& r, std::string const& name, std::string const& value)
{
    auto const text = [&] { return latin1(value); };
    auto const opcodeText = [&] { return name + "=" + value; };

    // Keys and velocities: a bound past the int range, or a low bound above 127, can
    // never map a MIDI number; the region is refused. What lies between is clamped on
    // import.
    bool const isKey = name == "lokey" || name == "hikey" || name == "key" || name == "pitch_keycenter";
    bool const isVelocity = name == "lovel" || name == "hivel";
    if (isKey || isVelocity)
    {
        std::int64_t v = 0;
        // The 32-bit test makes the narrowing below exact.
        bool const fits = (isKey ? toKey(value, v) : toInteger(value, v))
                          && v >= std::numeric_limits<std::int32_t>::min()
                          && v <= std::numeric_limits<std::int32_t>::max();
        // "key" is included because it also sets lokey. key=128 refuses the region, whereas
        // hikey=200 is stored and becomes 127 on import.
        bool const lowBound = name == "lokey" || name == "key" || name == "lovel";
        // A bad root key does not decide which notes the region answers to, so it is reported and
        // the earlier root stays.
        if (name == "pitch_keycenter" && !fits)
        {
            refuse(r, opcodeText() + " is out of range 0..127", false);
            return;
        }
        if (!fits || (lowBound && v > 127))
        {
            refuse(r, opcodeText() + " is out of range 0..127", true);
            return;
        }
        auto const n = static_cast<std::int32_t>(v);
        // Opcodes take effect in file order: key sets the low, high and root key at once,
        // replacing a pitch_keycenter written before it, while one written after it wins.
        if (name == "lokey")
            r.lokey = n;
        else if (name == "hikey")
            r.hikey = n;
        else if (name == "pitch_keycenter")
            r.pitchKeycenter = n;
        else if (name == "key")
            r.lokey = r.hikey = r.pitchKeycenter = n;
        else if (name == "lovel")
            r.lovel = n;
        else
            r.hivel = n;
        return;
    }

    // Every other number is checked against its range before it is converted.
    if (Range range {}; rangeOf(name, range))
    {
        // All remaining names in the range table are whole numbers. For them toInteger stops at
        // the first other character, so "12.7" is read as 12.
        bool const integer =
            name.compare(0, 6, "ampeg_") != 0 && name != "volume" && name != "pan" && name != "amp_veltrack";
        std::int64_t i = 0;
        double d = 0.0;
        bool fits = false;
        if (integer)
            fits = toInteger(value, i) && range.contains(static_cast<double>(i));
        else
            fits = std::isfinite(d = toDouble(value)) && range.contains(d);
        // A value out of range is dropped and not clamped: volume=12 is reported, and the volume
        // stays what the group or an earlier opcode set.
        if (!fits)
        {
            refuse(r, opcodeText() + " is out of range " + rangeText(range), false);
            return;
        }
        // Only one of the two conversions carries the value: f is 0 for the integer opcodes and
        // i32 is 0 for the decimal ones.
        auto const f = static_cast<float>(d);
        // The clamp keeps the cast defined for opcodes that reach past 32 bits, such as offset,
        // which store i instead. For the opcodes that store i32 the range is narrower, and the
        // clamp changes nothing.
        auto const i32 = static_cast<std::int32_t>(std::clamp<std::int64_t>(i, std::numeric_limits<std::int32_t>::min(),
                                                                            std::numeric_limits<std::int32_t>::max()));
        // For group the low 32 bits are kept and read as signed, so 4294967295 is stored as -1 and
        // equals a group written as -1.
        if (name == "transpose")
            r.transpose = i32;
        else if (name == "tune")
            r.tune = i32;
        else if (name == "pitch_keytrack")
            r.pitchKeytrack = i32;
        else if (name == "bend_up")
            r.bendUp = i32;
        else if (name == "bend_down")
            r.bendDown = i32;
        else if (name == "off_by")
            r.offBy = i;
        else if (name == "offset")
            r.offset = i;
        else if (name == "loop_start")
            r.loopStart = i;
        else if (name == "loop_end")
            r.loopEnd = i;
        else if (name == "group") // stored in 32 bits
            r.group = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(i)));
        else if (name == "end")
        {
            // The range starts at -1, so that is the one negative value possible; it sets a flag
            // and leaves the stored end alone.
            if (i < 0)
                r.negativeEnd = true;
            else
                r.end = i;
        }
        else if (name == "volume")
            r.volume = f;
        else if (name == "pan")
            r.pan = f;
        else if (name == "amp_veltrack")
            r.ampVeltrack = f;
        else if (auto* field = ampegField(r, name))
            *field = f;
        return;
    }

    // The text opcodes. Names unknown here need no message, because opcode has already reported
    // them as elements.
    if (name == "trigger")
        r.trigger = triggerValue(text());
    else if (name == "loop_mode")
    {
        // Any other mode, such as loop_sustain, leaves the record's mode unchanged and is reported
        // with its value, so that a user sees which setting was lost.
        if (value == "no_loop" || value == "one_shot" || value == "loop_continuous")
            r.loopMode = loopModeValue(text());
        else if (m_onElement)
            m_onElement(opcodeText(), m_line);
    }
    else if (name == "group_label")
        r.groupLabel = latin1ToUtf8(value);
    else if (name == "default_path")
        m_onError("\"default_path\" outside of <control> tag");
}

// Gives the key as an int for text of any size: numbers past the int range are clamped.
int Reader::keyValue(juce::String const& text)
{
    std::int64_t v = 0;
    // toKey gives no value past 64 bits, so a minus sign in the text picks the end of the range.
    if (!toKey(text.toStdString(), v))
        return text.containsChar('-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Matches exactly, case included; any other text means attack.
int Reader::triggerValue(juce::String const& text)
{
    if (text == "release")
        return Region::release;
    if (text == "first")
        return Region::first;
    if (text == "legato")
        return Region::legato;
    return Region::attack;
}

// Recognises loop_sustain as well, although apply does not pass it on. Unknown text gives
// sampleLoop, which leaves looping to the sample's own loop points.
int Reader::loopModeValue(juce::String const& text)
{
    if (text == "no_loop")
        return Region::noLoop;
    if (text == "one_shot")
        return Region::oneShot;
    if (text == "loop_continuous")
        return Region::loopContinuous;
    if (text == "loop_sustain")
        return Region::loopSustain;
    return Region::sampleLoop;
}
} // namespace sfzero
