#include "kormi/JSONNumbers.h"

#include <string>

namespace kormi
{
namespace
{
bool isDigit(juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

juce::Result outOfRange(juce::String const& number)
{
    return juce::Result::fail("JSON number out of range: " + number.substring(0, 24) + (number.length() > 24 ? "..." : ""));
}
} // namespace

juce::Result checkJSONNumbers(juce::String const& text)
{
    juce::juce_wchar quote = 0; // the quote of the string being skipped, 0 outside strings
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto const c = *p;
        if (quote != 0)
        {
            ++p;
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            ++p;
            continue;
        }
        if (! isDigit(c) && c != '-')
        {
            ++p;
            continue;
        }

        // A number, read as JUCE's parser reads it, one decoded character at a time: after
        // a '-' (and any white space) the first character counts as a digit whatever it is
        // (c - '0'), the integer part goes into an int64 and the exponent of a double into
        // an int.
        auto const start = p;
        if (c == '-')
        {
            ++p;
            while (juce::CharacterFunctions::isWhitespace(*p))
                ++p;
            if (p.isEmpty())
                break;
        }
        auto value = (juce::int64) p.getAndAdvance() - '0';
        bool overflow = false;
        while (isDigit(*p))
        {
            auto const digit = (juce::int64) (p.getAndAdvance() - '0');
            overflow = overflow || __builtin_mul_overflow(value, (juce::int64) 10, &value)
                       || __builtin_add_overflow(value, digit, &value);
        }
        if (overflow)
            return outOfRange(juce::String(start, p));
        if (*p == '.')
            for (++p; isDigit(*p); ++p)
            {
            }
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            std::string exponent;
            while (*p == '0')
                ++p;
            while (isDigit(*p))
                exponent += (char) p.getAndAdvance();
            // Any exponent beyond 9 digits is far outside a double's range.
            if (exponent.size() > 9)
                return outOfRange(juce::String(start, p));
        }
    }
    return juce::Result::ok();
}
} // namespace kormi
