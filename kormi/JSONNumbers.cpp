#include "kormi/JSONNumbers.h"

#include <limits>
#include <string>

namespace kormi
{
namespace
{
bool isDigit(juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** Whether the digits (no leading zeros) name a value above the largest int64. */
bool exceedsInt64(std::string const& digits)
{
    static std::string const largest = std::to_string(std::numeric_limits<juce::int64>::max());
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}
juce::Result outOfRange(std::string const& number)
{
    return juce::Result::fail("JSON number out of range: " + juce::String(number.substr(0, 24)) + (number.size() > 24 ? "..." : ""));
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
        if (! isDigit(c))
        {
            ++p;
            continue;
        }

        // A number, read as JUCE's parser reads it, one decoded character at a time: the
        // integer part goes into an int64, the exponent of a double into an int.
        std::string digits;
        while (*p == '0')
            ++p;
        while (isDigit(*p))
            digits += (char) p.getAndAdvance();
        if (exceedsInt64(digits))
            return outOfRange(digits);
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
                return outOfRange((digits.empty() ? "0" : digits) + "e" + exponent);
        }
    }
    return juce::Result::ok();
}
} // namespace kormi
