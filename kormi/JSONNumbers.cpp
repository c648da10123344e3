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

        // A number: its integer part, then the fraction and exponent JUCE reads as a double.
        // The digits are gathered as JUCE's parser decodes them, one character at a time.
        std::string digits;
        while (*p == '0')
            ++p;
        while (isDigit(*p))
            digits += (char) p.getAndAdvance();
        if (exceedsInt64(digits))
            return juce::Result::fail("JSON number out of range: " + juce::String(digits.substr(0, 24))
                                      + (digits.size() > 24 ? "..." : ""));
        for (juce::juce_wchar previous = 0; isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E'
                                            || ((*p == '+' || *p == '-') && (previous == 'e' || previous == 'E'));)
            previous = p.getAndAdvance();
    }
    return juce::Result::ok();
}
} // namespace kormi
