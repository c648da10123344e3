/*
 * Turns the text of a tuning file into a description and twelve pitches in cents. One pass over
 * the lines moves through three stages, description, note count and pitches, and two flags and the
 * number of values collected tell which stage is next. Each pitch token is converted by centsOf,
 * which takes cents as they stand and passes ratios through a logarithm. Results gather in locals
 * and reach the members only after the last check.
 */
#include "ombrix/Scala.h"

#include "kormi/Strings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ombrix
{
namespace
{
/** The leading decimal integer of a line, optionally signed; 0 without a digit. */
int leadingInteger(juce::String const& line)
{
    auto const s = line.toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    size_t digits = 0;
    // The limit of 12 digits keeps v below 10^12, so the sum cannot overflow however long the line
    // is.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 12)
        v = v * 10 + (s[i++] - '0'), ++digits;
    return static_cast<int>(negative ? -v : v);
}

/** The leading decimal number of a token ("-12.5", "3e2"), 0 without a digit; an
    exponent of many digits reads as infinite (or zero), which the caller refuses. */
double leadingNumberOr0(juce::String const& token)
{
    return kormi::leadingDecimal(token).value_or(0.0);
}

double ratioCents(double a, double b)
{
    // Guards the division and the logarithm; such ratios count as 0 cents. Otherwise 2/1 gives
    // 1200 and 3/2 about 701.955.
    if (b == 0.0 || a <= 0.0 || b < 0.0)
        return 0.0;
    return 1200.0 * std::log2(a / b);
}
} // namespace

double Scala::centsOf(juce::String const& token)
{
    // The dot is looked for first, so a token with both signs, such as "1.5/2", is read as 1.5
    // cents. A plain "2" is the ratio 2/1, 1200 cents.
    if (token.containsChar('.'))
        return leadingNumberOr0(token);
    if (token.containsChar('/'))
        return ratioCents(leadingNumberOr0(token.upToFirstOccurrenceOf("/", false, false)),
                          leadingNumberOr0(token.fromFirstOccurrenceOf("/", false, false)));
    return ratioCents(leadingNumberOr0(token), 1.0);
}

juce::Result Scala::parse(juce::String const& text)
{
    juce::StringArray lines;
    lines.addLines(text);

    bool haveDescription = false;
    bool haveCount = false;
    juce::String newDescription;
    std::vector<double> values;
    for (auto const& raw : lines)
    {
        auto const line = raw.trim();
        if (line.startsWithChar('!'))
            continue;
        // Stands before the test for empty lines because an empty description is valid and still
        // uses up its line.
        if (!haveDescription)
        {
            newDescription = line;
            haveDescription = true;
            continue;
        }
        if (line.isEmpty())
            continue;
        if (!haveCount)
        {
            if (leadingInteger(line) != 12)
                return juce::Result::fail("Scala file does not contain 12 notes exactly");
            haveCount = true;
            continue;
        }
        if (values.size() < 12)
        {
            // Text after the first blank is dropped: "3/2 fifth" is read as "3/2".
            auto const value =
                centsOf(line.upToFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf("\t", false, false));
            if (!std::isfinite(value))
                return juce::Result::fail("Scala file holds a pitch out of range");
            values.push_back(value);
        }
    }
    if (!haveCount)
        return juce::Result::fail("Scala file has no note count");
    if (values.size() < 12)
        return juce::Result::fail("Scala file reports 12 notes but contains less");
    description = newDescription;
    cents = std::move(values);
    return juce::Result::ok();
}
} // namespace ombrix
