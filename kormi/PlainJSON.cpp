#include "kormi/PlainJSON.h"

#include "kormi/JSON.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kormi
{
namespace
{
constexpr int maxIntegerDigits = 18; // never overflows an int64, as checkJSONNumbers asks
constexpr int maxExponentDigits = 9; // the limit of checkJSONNumbers

/*  The keys met so far and their identifiers: a document repeats a few dozen keys many
    times, and each Identifier made from text is a lookup in JUCE's pool under its lock.
*/
class KeyTable
{
public:
    /** The identifier of a key, kept as long as the table; null once the table is full. */
    juce::Identifier const* find(std::string_view key)
    {
        auto const hash = hashOf(key);
        for (size_t probe = 0; probe < SLOTS; ++probe)
        {
            auto& slot = m_slots[(hash + probe) & (SLOTS - 1)];
            if (slot.used == 0)
            {
                if (m_used == SLOTS / 2)
                    return nullptr;
                ++m_used;
                slot.used = 1;
                slot.hash = hash;
                slot.key = key;
                slot.id = juce::Identifier(juce::String(juce::CharPointer_UTF8(key.data()), juce::CharPointer_UTF8(key.data() + key.size())));
                return &slot.id;
            }
            if (slot.hash == hash && slot.key == key)
                return &slot.id;
        }
        return nullptr;
    }

private:
    static constexpr size_t SLOTS = 128;

    /*  Keys are short names: their length and first and last eight bytes tell them apart
        well enough for a table of a few dozen, and cost a few instructions instead of a
        multiply per byte.
    */
    static uint32_t hashOf(std::string_view key) noexcept
    {
        uint64_t head = 0;
        uint64_t tail = 0;
        auto const size = key.size();
        std::memcpy(&head, key.data(), std::min<size_t>(size, 8));
        if (size > 8)
        {
            auto const rest = std::min<size_t>(size - 8, 8);
            std::memcpy(&tail, key.data() + size - rest, rest);
        }
        uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ size;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<uint32_t>(h ^ (h >> 32));
    }

    struct Slot
    {
        uint32_t used = 0;
        uint32_t hash = 0;
        std::string_view key;
        juce::Identifier id;
    };
    std::array<Slot, SLOTS> m_slots;
    size_t m_used = 0;
};

class Parser
{
public:
    Parser(char const* text, size_t size) : m_p(text), m_end(text + size) {}

    bool parseDocument(juce::var& out)
    {
        skipWhitespace();
        if (m_p == m_end || (*m_p != '{' && *m_p != '['))
            return false;
        juce::var value;
        if (!parseValue(value, 0))
            return false;
        skipWhitespace();
        if (m_p != m_end)
            return false;
        out = std::move(value);
        return true;
    }

private:
    char const* m_p;
    char const* const m_end;
    KeyTable m_keys;
    std::string m_buffer; // a string with escapes, decoded

    static bool isWhitespace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
    // Inside strings: 0x20..0x7f. Outside them every byte above 0x7f or 0 is refused by
    // the grammar itself.
    static bool isPrintable(char c) noexcept { return (uint8_t) ((uint8_t) c - 0x20) < 0x60; }

    void skipWhitespace() noexcept
    {
        auto const* p = m_p;
        while (p != m_end && isWhitespace(*p))
            ++p;
        m_p = p;
    }

    bool match(char const* word) noexcept
    {
        for (; *word != 0; ++word, ++m_p)
            if (m_p == m_end || *m_p != *word)
                return false;
        return true;
    }

    bool parseValue(juce::var& out, int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p)
        {
            case '{': return parseObject(out, depth + 1);
            case '[': return parseArray(out, depth + 1);
            case '"':
            {
                std::string_view text;
                if (!parseString(text))
                    return false;
                out = juce::String(juce::CharPointer_UTF8(text.data()), juce::CharPointer_UTF8(text.data() + text.size()));
                return true;
            }
            case 't': out = true; return match("true");
            case 'f': out = false; return match("false");
            case 'n': out = juce::var(); return match("null");
            default: return parseNumber(out);
        }
    }

    /*  The characters of the string at m_p (a '"'): a view of the text itself when it has
        no escapes, else of m_buffer, valid until the next string is parsed.
    */
    bool parseString(std::string_view& out)
    {
        auto const* const start = ++m_p;
        auto const* p = start;
        while (p != m_end && *p != '"' && *p != '\\')
        {
            if (!isPrintable(*p))
                return false;
            ++p;
        }
        m_p = p;
        if (m_p == m_end)
            return false;
        if (*m_p == '"')
        {
            out = std::string_view(start, (size_t) (m_p - start));
            ++m_p;
            return true;
        }
        m_buffer.assign(start, m_p);
        while (m_p != m_end && *m_p != '"')
        {
            auto const c = *m_p++;
            if (!isPrintable(c))
                return false;
            if (c != '\\')
            {
                m_buffer += c;
                continue;
            }
            if (m_p == m_end)
                return false;
            switch (*m_p++)
            {
                case '"': m_buffer += '"'; break;
                case '\\': m_buffer += '\\'; break;
                case '/': m_buffer += '/'; break;
                case 'a': m_buffer += '\a'; break;
                case 'b': m_buffer += '\b'; break;
                case 'f': m_buffer += '\f'; break;
                case 'n': m_buffer += '\n'; break;
                case 'r': m_buffer += '\r'; break;
                case 't': m_buffer += '\t'; break;
                case 'u':
                {
                    if (m_end - m_p < 4)
                        return false;
                    juce::juce_wchar code = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        auto const digit = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar) (uint8_t) *m_p++);
                        if (digit < 0)
                            return false;
                        code = (code << 4) + (juce::juce_wchar) digit;
                    }
                    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                        return false;
                    char bytes[4];
                    juce::CharPointer_UTF8 writer(bytes);
                    writer.write(code);
                    m_buffer.append(bytes, (size_t) (writer.getAddress() - bytes));
                    break;
                }
                default: return false;
            }
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        out = m_buffer;
        return true;
    }

    bool parseNumber(juce::var& out)
    {
        auto const* p = m_p;
        bool const negative = *p == '-';
        if (negative)
            ++p;
        auto const* const digits = p;
        juce::int64 value = 0;
        while (p != m_end && isDigit(*p))
        {
            if (p - digits == maxIntegerDigits)
                return false;
            value = value * 10 + (*p++ - '0');
        }
        if (p == digits)
            return false;
        bool isDouble = false;
        if (p != m_end && *p == '.')
        {
            isDouble = true;
            auto const* const fraction = ++p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == fraction)
                return false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E'))
        {
            isDouble = true;
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            auto const* const exponent = p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == exponent || p - exponent > maxExponentDigits)
                return false;
        }
        // A number ends where a value may end; the text's end cannot follow a number in
        // a document whose top level is an object or an array.
        if (p == m_end || !(isWhitespace(*p) || *p == ',' || *p == '}' || *p == ']'))
            return false;
        if (isDouble)
        {
            // JUCE's own conversion, so every double comes out bit for bit as JUCE reads it.
            auto reader = juce::CharPointer_UTF8(digits);
            auto const d = juce::CharacterFunctions::readDoubleValue(reader);
            if (reader.getAddress() != p)
                return false;
            out = negative ? -d : d;
        }
        else
        {
            auto const corrected = negative ? -value : value;
            if ((value >> 31) != 0)
                out = corrected;
            else
                out = (int) corrected;
        }
        m_p = p;
        return true;
    }

    bool parseObject(juce::var& out, int depth)
    {
        if (depth > maxJSONDepth)
            return false;
        ++m_p;
        auto* object = new juce::DynamicObject();
        out = juce::var(object);
        auto& properties = object->getProperties();
        skipWhitespace();
        if (m_p != m_end && *m_p == '}')
        {
            ++m_p;
            return true;
        }
        for (;;)
        {
            if (m_p == m_end || *m_p != '"')
                return false;
            std::string_view key;
            if (!parseString(key) || key.empty())
                return false;
            // A key with escapes lives in the buffer, which the next string reuses, and a
            // full table takes no more keys: such a key gets an identifier of its own.
            juce::Identifier const* name = key.data() == m_buffer.data() ? nullptr : m_keys.find(key);
            std::optional<juce::Identifier> own;
            if (name == nullptr)
                name = &own.emplace(juce::String(juce::CharPointer_UTF8(key.data()), juce::CharPointer_UTF8(key.data() + key.size())));
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipWhitespace();
            juce::var value;
            if (!parseValue(value, depth))
                return false;
            properties.set(*name, std::move(value));
            skipWhitespace();
            if (m_p == m_end)
                return false;
            if (*m_p == '}')
            {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skipWhitespace();
        }
    }

    bool parseArray(juce::var& out, int depth)
    {
        if (depth > maxJSONDepth)
            return false;
        ++m_p;
        out = juce::Array<juce::var>();
        auto* array = out.getArray();
        skipWhitespace();
        if (m_p != m_end && *m_p == ']')
        {
            ++m_p;
            return true;
        }
        for (;;)
        {
            juce::var value;
            if (!parseValue(value, depth))
                return false;
            array->add(std::move(value));
            skipWhitespace();
            if (m_p == m_end)
                return false;
            if (*m_p == ']')
            {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skipWhitespace();
        }
    }
};
} // namespace

bool parsePlainJSON(char const* text, size_t size, juce::var& out)
{
    out = juce::var();
    Parser parser(text, size);
    return parser.parseDocument(out);
}
} // namespace kormi
