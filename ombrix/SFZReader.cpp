#include "ombrix/SFZReader.h"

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
    other character; 0 when there are none. Saturates instead of overflowing. */
std::int64_t toInt64(std::string const& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<int>(static_cast<unsigned char>(text[i]))) != 0)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > (limit - 9) / 10 ? limit + 1 : value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (negative)
        return value > limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    return value > limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
}

/** The C library's atoi, kept inside the int range. */
std::int32_t toInt32(std::string const& text)
{
    auto const v = toInt64(text);
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float toFloat(std::string const& text)
{
    auto const s = juce::String(juce::CharPointer_UTF8(text.c_str()));
    auto p = s.getCharPointer();
    return static_cast<float>(juce::CharacterFunctions::readDoubleValue(p));
}

/** Value bytes are single-byte characters; records keep texts as UTF-8. */
std::string latin1ToUtf8(std::string const& bytes)
{
    std::string out;
    out.reserve(bytes.size());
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

juce::String latin1(std::string const& bytes)
{
    return juce::String(juce::CharPointer_UTF8(latin1ToUtf8(bytes).c_str()));
}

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
    auto const rest = name.substr(prefix.size());
    if (rest.compare(0, velocity.size(), velocity) == 0)
    {
        auto const stage = rest.substr(velocity.size());
        return stage == "start" ? nullptr : envelopeField(r.ampegVeltrack, stage);
    }
    return envelopeField(r.ampeg, rest);
}
} // namespace

Reader::Reader(RegionCallback onRegion, ErrorCallback onError)
    : m_onRegion(std::move(onRegion))
    , m_onError(std::move(onError))
{
}

void Reader::parse(char const* text, std::size_t length)
{
    m_group.clear();
    m_region.clear();
    m_building = Building::none;
    m_inControl = false;
    m_defaultPath.clear();
    m_groupCounter = 0;

    char const* p = text;
    char const* const e = text + length;
    while (p < e)
    {
        while (p < e && isBlank(*p))
            ++p;
        if (p == e)
            break;
        if (isLineEnd(*p))
        {
            ++p;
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
            if (*p == '/')
            {
                while (p < e && !isLineEnd(*p))
                    ++p;
                break;
            }
            if (*p == '<')
            {
                char const* const start = ++p;
                while (p < e && *p != '>' && !isLineEnd(*p))
                    ++p;
                if (p == e || *p != '>')
                {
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
            if (p == e || *p != '=' || p + 1 == e)
            {
                m_onError("Malformed parameter");
                if (p < e)
                    ++p;
                continue;
            }
            std::string const name(start, p);
            ++p; // the "="
            if (name == "sample" || name == "default_path")
            {
                std::string path;
                p = readPathInto(&path, p, e);
                opcode(name, path, true);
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
    finishRegion();
}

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

void Reader::header(std::string const& name)
{
    if (name == "region")
    {
        finishRegion();
        m_region = m_group;
        m_building = Building::region;
        m_inControl = false;
    }
    else if (name == "group")
    {
        ++m_groupCounter;
        finishRegion();
        m_group.clear();
        m_group.groupOrdinal = m_groupCounter - 1;
        m_building = Building::group;
        m_inControl = false;
    }
    else if (name == "control")
    {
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

void Reader::finishRegion()
{
    if (m_building != Building::region)
        return;
    m_onRegion(&m_region);
}

void Reader::opcode(std::string const& name, std::string const& value, bool isPath)
{
    if (m_inControl)
    {
        if (name == "default_path")
            m_defaultPath = value;
        return;
    }
    Region* const record = m_building == Building::region ? &m_region
                           : m_building == Building::group ? &m_group
                                                            : nullptr;
    if (isPath && name == "sample")
    {
        if (value.empty())
            m_onError("Empty sample path");
        else if (record == nullptr)
            m_onError("Adding sample outside a group or region");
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

void Reader::apply(Region& r, std::string const& name, std::string const& value)
{
    auto const text = [&] { return latin1(value); };

    if (name == "lovel")
        r.lovel = toInt32(value);
    else if (name == "hivel")
        r.hivel = toInt32(value);
    else if (name == "transpose")
        r.transpose = toInt32(value);
    else if (name == "tune")
        r.tune = toInt32(value);
    else if (name == "pitch_keytrack")
        r.pitchKeytrack = toInt32(value);
    else if (name == "bend_up")
        r.bendUp = toInt32(value);
    else if (name == "bend_down")
        r.bendDown = toInt32(value);
    else if (name == "off_by")
        r.offBy = toInt64(value);
    else if (name == "offset")
        r.offset = toInt64(value);
    else if (name == "loop_start")
        r.loopStart = toInt64(value);
    else if (name == "loop_end")
        r.loopEnd = toInt64(value);
    else if (name == "group")
        r.group = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(toInt64(value))));
    else if (name == "end")
    {
        auto const v = toInt64(value);
        if (v < 0)
            r.negativeEnd = true;
        else
            r.end = v;
    }
    else if (name == "lokey")
        r.lokey = keyValue(text());
    else if (name == "hikey")
        r.hikey = keyValue(text());
    else if (name == "pitch_keycenter")
        r.pitchKeycenter = keyValue(text());
    else if (name == "key")
        r.lokey = r.hikey = r.pitchKeycenter = keyValue(text());
    else if (name == "volume")
        r.volume = toFloat(value);
    else if (name == "pan")
        r.pan = toFloat(value);
    else if (name == "amp_veltrack")
        r.ampVeltrack = toFloat(value);
    else if (auto* field = ampegField(r, name))
        *field = toFloat(value);
    else if (name == "trigger")
        r.trigger = triggerValue(text());
    else if (name == "loop_mode")
    {
        if (value == "no_loop" || value == "one_shot" || value == "loop_continuous")
            r.loopMode = loopModeValue(text());
    }
    else if (name == "group_label")
        r.groupLabel = latin1ToUtf8(value);
    else if (name == "default_path")
        m_onError("\"default_path\" outside of <control> tag");
}

int Reader::keyValue(juce::String const& text)
{
    if (text.isEmpty())
        return 0;
    auto const first = text[0];
    if (first >= '0' && first <= '9')
        return static_cast<int>(toInt32(text.toStdString()));

    static int const bases[] = { 12, 14, 3, 5, 7, 8, 10 }; // A to G
    int base = 0;
    if (first >= 'a' && first <= 'g')
        base = bases[first - 'a'];
    else if (first >= 'A' && first <= 'G')
        base = bases[first - 'A'];

    int octaveAt = 1;
    if (text.length() > 1 && text[1] == '#')
        ++base, octaveAt = 2;
    else if (text.length() > 1 && text[1] == 'b')
        --base, octaveAt = 2;
    auto const octave = toInt32(text.substring(octaveAt).toStdString());
    return static_cast<int>(juce::jlimit<std::int64_t>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                       static_cast<std::int64_t>(octave) * 12 + base + 9));
}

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
