#include "kormi/JSONReader.h"

#include "kormi/Strings.h"

#include <string>
#include <vector>

namespace kormi
{
// Named, as the sources of a library are compiled in batches that share one scope.
namespace json_reader
{
namespace
{
constexpr int maxExponentDigits = 9; // a double's exponent is gathered into an int

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// White space between tokens: the six ASCII characters (writers put only spaces, tabs and
// line breaks there).
bool isWhitespace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/** The value of the four hex digits at p, or -1 when there are not four (p is NUL-terminated). */
int hex4(char const* p) noexcept
{
    int value = 0;
    for (int i = 0; i < 4; ++i)
    {
        auto const digit = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char) p[i]);
        if (digit < 0)
            return -1;
        value = (value << 4) | digit;
    }
    return value;
}

void appendUTF8(std::string& out, juce::juce_wchar c)
{
    char bytes[4];
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(c);
    out.append(bytes, (size_t) (writer.getAddress() - bytes));
}

/*  One pass over NUL-terminated, well-formed UTF-8. Nesting is kept on m_stack, never on
    the call stack: each open array or object is a frame, and a value read is added to the
    frame on top, or is the result when there is none.
*/
class Reader
{
public:
    Reader(char const* text, int maxDepth) : m_begin(text), m_p(text), m_maxDepth(maxDepth) {}

    JSONReader::Outcome run(juce::var& out, JSONReader::Top top)
    {
        skipWhitespace();
        if (*m_p == 0)
            return finish(); // empty text: void, as it always was
        if (top == JSONReader::Top::ObjectOrArray && *m_p != '{' && *m_p != '[')
            return syntax("Expected '{' or '['", m_p);
        if (!readValue(out))
        {
            out = juce::var();
            return m_outcome;
        }
        return finish();
    }

private:
    struct Frame
    {
        juce::var value;
        juce::DynamicObject* object = nullptr; // null for an array
        juce::Identifier key; // the member being read
        char const* start = nullptr; // just after the opening bracket
    };

    char const* const m_begin;
    char const* m_p;
    int const m_maxDepth;
    std::vector<Frame> m_stack;
    std::string m_chars; // the string being read
    JSONReader::Outcome m_outcome;

    JSONReader::Outcome finish() { return std::move(m_outcome); }

    void skipWhitespace() noexcept
    {
        while (isWhitespace(*m_p))
            ++m_p;
    }

    bool fail(JSONReader::Refusal refusal, juce::String const& message)
    {
        m_outcome.result = juce::Result::fail(message);
        m_outcome.refusal = refusal;
        return false;
    }

    JSONReader::Outcome syntax(char const* what, char const* at)
    {
        failSyntax(what, at);
        return finish();
    }

    /*  Fails as malformed, worded as JUCE's parser words it: "line:column: error: what",
        both counted from 1 in characters. */
    bool failSyntax(char const* what, char const* at)
    {
        int line = 1;
        int column = 1;
        for (auto const* p = m_begin; p < at && *p != 0; ++p)
        {
            if (((unsigned char) *p & 0xC0) == 0x80)
                continue; // a continuation byte: the same character
            ++column;
            if (*p == '\n')
            {
                column = 1;
                ++line;
            }
        }
        return fail(JSONReader::Refusal::Syntax, juce::String(line) + ":" + juce::String(column) + ": error: " + what);
    }

    bool numberOutOfRange(char const* start, char const* end)
    {
        auto const number = juce::String::fromUTF8(start, (int) (end - start));
        return fail(JSONReader::Refusal::Number,
                    "JSON number out of range: " + number.substring(0, 24) + (number.length() > 24 ? "..." : ""));
    }

    /** Reads the value at m_p, with everything nested in it, into out. */
    bool readValue(juce::var& out)
    {
        for (;;)
        {
            // A value is expected here.
            skipWhitespace();
            juce::var value;
            auto const c = *m_p;
            if (c == '[' || c == '{')
            {
                if ((int) m_stack.size() >= m_maxDepth)
                    return fail(JSONReader::Refusal::TooDeep,
                                "JSON nested deeper than " + juce::String(m_maxDepth) + " levels");
                ++m_p;
                auto& frame = m_stack.emplace_back();
                frame.start = m_p;
                if (c == '[')
                {
                    frame.value = juce::Array<juce::var>();
                    skipWhitespace();
                    if (*m_p != ']')
                    {
                        if (*m_p == 0)
                            return failSyntax("Unexpected EOF in array declaration", frame.start);
                        continue; // the first element
                    }
                    ++m_p;
                }
                else
                {
                    frame.object = new juce::DynamicObject();
                    frame.value = juce::var(frame.object);
                    int const next = readKeyOrEnd();
                    if (next < 0)
                        return false;
                    if (next == 1)
                        continue; // the first member's value
                }
                // Empty: closed at once.
                value = std::move(m_stack.back().value);
                m_stack.pop_back();
            }
            else if (!readScalar(value))
            {
                return false;
            }

            // A value was read: add it to the frame on top, closing frames as they end.
            for (;;)
            {
                if (m_stack.empty())
                {
                    out = std::move(value);
                    return true;
                }
                auto& frame = m_stack.back();
                if (frame.object != nullptr)
                {
                    frame.object->getProperties().set(frame.key, std::move(value));
                    skipWhitespace();
                    if (*m_p == ',')
                    {
                        ++m_p;
                        int const next = readKeyOrEnd();
                        if (next < 0)
                            return false;
                        if (next == 1)
                            break; // the next member's value
                    }
                    else if (*m_p == '}')
                    {
                        ++m_p;
                    }
                    else
                    {
                        return failSyntax("Expected ',' or '}'", m_p);
                    }
                }
                else
                {
                    frame.value.getArray()->add(std::move(value));
                    skipWhitespace();
                    if (*m_p == ',')
                    {
                        ++m_p;
                        skipWhitespace();
                        if (*m_p != ']')
                        {
                            if (*m_p == 0)
                                return failSyntax("Unexpected EOF in array declaration", frame.start);
                            break; // the next element
                        }
                        ++m_p;
                    }
                    else if (*m_p == ']')
                    {
                        ++m_p;
                    }
                    else
                    {
                        return failSyntax("Expected ',' or ']'", m_p);
                    }
                }
                // The frame on top has ended: it is the value read.
                value = std::move(frame.value);
                m_stack.pop_back();
            }
        }
    }

    /*  In the object on top, after its '{' or a ',': the next member's key and ':' (1, the
        value follows), or the object's '}' (0); -1 when malformed. */
    int readKeyOrEnd()
    {
        auto& frame = m_stack.back();
        skipWhitespace();
        auto const at = m_p;
        if (*m_p == '}')
        {
            ++m_p;
            return 0;
        }
        if (*m_p == 0)
        {
            failSyntax("Unexpected EOF in object declaration", frame.start);
            return -1;
        }
        if (*m_p != '"')
        {
            failSyntax("Expected a property name in double-quotes", at);
            return -1;
        }
        ++m_p;
        auto const keyAt = m_p;
        if (!readString('"'))
            return -1;
        if (m_chars.empty())
        {
            failSyntax("Invalid property name", keyAt);
            return -1;
        }
        frame.key = juce::Identifier(juce::String::fromUTF8(m_chars.data(), (int) m_chars.size()));
        skipWhitespace();
        if (*m_p != ':')
        {
            failSyntax("Expected ':'", m_p);
            return -1;
        }
        ++m_p;
        return 1;
    }

    bool readScalar(juce::var& value)
    {
        auto const at = m_p;
        switch (*m_p)
        {
            case '"':
            case '\'':
            {
                auto const quote = *m_p++;
                if (!readString(quote))
                    return false;
                value = juce::String::fromUTF8(m_chars.data(), (int) m_chars.size());
                return true;
            }
            case '-':
                ++m_p;
                skipWhitespace();
                if (!isDigit(*m_p))
                    return failSyntax("Syntax error", at);
                return readNumber(value, at, true);
            case 't':
                if (match("true"))
                {
                    value = true;
                    return true;
                }
                break;
            case 'f':
                if (match("false"))
                {
                    value = false;
                    return true;
                }
                break;
            case 'n':
                if (match("null"))
                    return true;
                break;
            default:
                if (isDigit(*m_p))
                    return readNumber(value, at, false);
                break;
        }
        return failSyntax("Syntax error", at);
    }

    bool match(char const* word) noexcept
    {
        auto const* p = m_p;
        for (; *word != 0; ++word, ++p)
            if (*p != *word)
                return false;
        m_p = p;
        return true;
    }

    /** The number whose first digit is at m_p; start is where it began (its '-'). */
    bool readNumber(juce::var& value, char const* start, bool negative)
    {
        auto const* const digits = m_p;
        juce::int64 magnitude = 0;
        bool overflow = false;
        auto const* p = m_p;
        for (; isDigit(*p); ++p)
            overflow = overflow || __builtin_mul_overflow(magnitude, (juce::int64) 10, &magnitude)
                       || __builtin_add_overflow(magnitude, (juce::int64)(*p - '0'), &magnitude);
        bool isDouble = false;
        if (*p == '.')
        {
            isDouble = true;
            for (++p; isDigit(*p); ++p)
            {
            }
        }
        if (*p == 'e' || *p == 'E')
        {
            isDouble = true;
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            while (*p == '0')
                ++p;
            int significant = 0;
            for (; isDigit(*p); ++p)
                ++significant;
            if (significant > maxExponentDigits)
                return numberOutOfRange(start, p);
        }
        if (overflow)
            return numberOutOfRange(start, p);
        if (isDouble)
        {
            // JUCE's own conversion, so every double comes out bit for bit as it always did;
            // it stops where the number's text ends for it.
            auto reader = juce::CharPointer_UTF8(digits);
            auto const d = juce::CharacterFunctions::readDoubleValue(reader);
            m_p = reader.getAddress();
            value = negative ? -d : d;
            return true;
        }
        m_p = p;
        if (!(isWhitespace(*p) || *p == ',' || *p == '}' || *p == ']' || *p == 0))
            return failSyntax("Syntax error in number", p);
        auto const signedValue = negative ? -magnitude : magnitude;
        value = (magnitude >> 31) != 0 ? juce::var(signedValue) : juce::var((int) signedValue);
        return true;
    }

    /*  The characters of the string after its opening quote, up to the closing one, into
        m_chars. */
    bool readString(char quote)
    {
        m_chars.clear();
        for (;;)
        {
            // Plain characters are copied as they are: the text is well-formed UTF-8.
            auto const* run = m_p;
            while (*m_p != quote && *m_p != '\\' && *m_p != 0)
                ++m_p;
            m_chars.append(run, (size_t) (m_p - run));
            if (*m_p == 0)
                return failSyntax("Unexpected EOF in string constant", m_p);
            if (*m_p++ == quote)
                return true;

            auto const escape = m_p;
            switch (*m_p)
            {
                case 0: return failSyntax("Unexpected EOF in string constant", m_p);
                case 'a': m_chars += '\a'; break;
                case 'b': m_chars += '\b'; break;
                case 'f': m_chars += '\f'; break;
                case 'n': m_chars += '\n'; break;
                case 'r': m_chars += '\r'; break;
                case 't': m_chars += '\t'; break;
                case 'u':
                {
                    auto code = hex4(m_p + 1);
                    if (code < 0)
                        return failSyntax("Syntax error in unicode escape sequence", escape);
                    m_p += 4;
                    if (code == 0)
                        return failSyntax("Unexpected EOF in string constant", m_p + 1);
                    if (code >= 0xD800 && code <= 0xDFFF)
                    {
                        // A high surrogate with its low one right after is the character
                        // they encode; either half alone is U+FFFD.
                        auto const low = code <= 0xDBFF && m_p[1] == '\\' && m_p[2] == 'u' ? hex4(m_p + 3) : -1;
                        if (low >= 0xDC00 && low <= 0xDFFF)
                        {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                            m_p += 6;
                        }
                        else
                        {
                            if (m_outcome.loneSurrogates++ == 0)
                                m_outcome.firstLoneSurrogate = code;
                            code = 0xFFFD;
                        }
                    }
                    appendUTF8(m_chars, (juce::juce_wchar) code);
                    break;
                }
                default:
                {
                    // Any other escaped character stands for itself (a quote, a backslash, a
                    // slash included), all the bytes of its UTF-8 sequence.
                    auto const lead = (unsigned char) *m_p;
                    auto const length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                    m_chars.append(m_p, (size_t) length);
                    m_p += length - 1;
                    break;
                }
            }
            ++m_p;
        }
    }
};
} // namespace
} // namespace json_reader

JSONReader::Outcome JSONReader::read(juce::String const& text, juce::var& out, Top top, int maxDepth)
{
    out = juce::var();
    auto const checked = wellFormed(text);
    return json_reader::Reader(checked.toRawUTF8(), maxDepth).run(out, top);
}
} // namespace kormi
