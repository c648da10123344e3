/*
 * Reads a dotted version text, prints it and orders versions by their first differing part. Text
 * from a file and text passed in both go through fromText.
 */
#include "kormi/Version.h"

#include "kormi/Strings.h"

#include <array>
#include <climits>

namespace kormi
{
namespace
{
// Reads like atoi (leading blanks, a sign, digits), but saturates instead of overflowing.
int leadingNumber(juce::String const& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (p.isDigit())
    {
        // Capped at INT_MAX + 1, not INT_MAX, so that "-2147483648" still reaches INT_MIN; the
        // clamp below brings a positive value back to INT_MAX.
        value = std::min<long long>(value * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
        ++p;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace

bool version::ofTxtFile(juce::File const& file)
{
    // False leaves the version as it was. True says only that the extension matched, as an
    // unreadable file gives empty text.
    if (!file.getFileExtension().equalsIgnoreCase(".txt"))
        return false;

    *this = fromText(loadText(file));
    return true;
}

version version::fromText(juce::String const& text)
{
    version result;
    std::array<int*, 4> const parts { &result.m_major, &result.m_minor, &result.m_patch, &result.m_build };
    auto const tokens = juce::StringArray::fromTokens(text, ".", "");
    // Missing parts keep their defaults and tokens after the fourth are ignored; "1.2.3-beta.4"
    // reads as 1, 2, 3, 4.
    for (int i = 0; i < juce::jmin(tokens.size(), 4); ++i)
        *parts[static_cast<size_t>(i)] = leadingNumber(tokens[i]);
    return result;
}

juce::String version::toString() const
{
    if (isNone())
        return "None";
    juce::String text;
    text << m_major << "." << m_minor << "." << m_patch;
    if (m_build != 0)
        text << "." << m_build;
    return text;
}

std::strong_ordering version::operator<=>(version const& other) const noexcept
{
    // Compared as unsigned, a negative part sorts above every non-negative one: -1 counts as
    // 4294967295.
    auto const u = [](int v) { return static_cast<unsigned>(v); };
    if (auto c = u(m_major) <=> u(other.m_major); std::is_neq(c))
        return c;
    if (auto c = u(m_minor) <=> u(other.m_minor); std::is_neq(c))
        return c;
    if (auto c = u(m_patch) <=> u(other.m_patch); std::is_neq(c))
        return c;
    return u(m_build) <=> u(other.m_build);
}
} // namespace kormi
