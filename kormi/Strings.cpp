/*
 * Turns bytes and text of unknown quality into well-formed strings and into numbers, without
 * keeping any state. The stream and file readers pass their bytes to textFromBytes, as wellFormed
 * does with a malformed string. Validation and UTF-8 repair share decodeUTF8, so both agree on
 * what a good sequence is. The integer readers limit digits or saturate while they accumulate, so
 * a long run of digits cannot overflow.
 */
#include "kormi/Strings.h"

#include "kormi/dsp/ValueTexts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace kormi
{
juce::String toSignedString(int value)
{
    return value > 0 ? "+" + juce::String(value) : juce::String(value);
}

namespace
{
constexpr juce::juce_wchar REPLACEMENT = 0xFFFD;

/** Decodes one well-formed UTF-8 sequence at pos; 0 bytes used when there is none. */
size_t decodeUTF8(uint8_t const* p, size_t remaining, juce::juce_wchar& out) noexcept
{
    // Reads p[0] before looking at remaining, so callers must have at least one byte left.
    auto const b0 = p[0];
    if (b0 < 0x80)
    {
        out = b0;
        return 1;
    }
    size_t length = 0;
    uint32_t value = 0;
    // The smallest value that needs the chosen length. C0 AF decodes to 0x2F, below 0x80, so the
    // check at the end refuses it as overlong.
    uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0)
    {
        length = 2;
        value = b0 & 0x1Fu;
        min = 0x80;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        length = 3;
        value = b0 & 0x0Fu;
        min = 0x800;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        length = 4;
        value = b0 & 0x07u;
        min = 0x10000;
    }
    else
    {
        return 0;
    }
    if (remaining < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = (juce::juce_wchar) value;
    return length;
}

juce::String fromUTF16(uint8_t const* p, size_t size, bool bigEndian)
{
    auto unit = [p, bigEndian](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[2 * i]) << 8) | p[2 * i + 1] : (uint32_t(p[2 * i + 1]) << 8) | p[2 * i];
    };
    // The division drops an odd last byte, so unit(i) stays inside size for every i below count.
    size_t const count = size / 2;
    juce::String text;
    // A unit outside a pair takes at most three UTF-8 bytes, and a pair takes four for its two
    // units.
    text.preallocateBytes(count * 3 + 4);
    for (size_t i = 0; i < count; ++i)
    {
        auto u = unit(i);
        juce::juce_wchar c = (juce::juce_wchar) u;
        // A high surrogate followed by a low one makes one character, and ++i consumes the second
        // unit: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the
        // last unit has no partner and is replaced.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            c = (juce::juce_wchar)(0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00));
        else if ((u >= 0xD800 && u <= 0xDFFF) || u == 0)
            c = REPLACEMENT;
        text += juce::String::charToString(c);
    }
    return text;
}
} // namespace

// Unlike textFromBytes, this accepts a zero byte and a leading UTF-8 byte-order mark as they
// stand. Empty input is valid.
bool isValidUTF8(void const* data, size_t size) noexcept
{
    auto const* p = static_cast<uint8_t const*>(data);
    for (size_t pos = 0; pos < size;)
    {
        juce::juce_wchar c = 0;
        auto const used = decodeUTF8(p + pos, size - pos, c);
        if (used == 0)
            return false;
        pos += used;
    }
    return true;
}

bool isWellFormed(juce::String const& text) noexcept
{
    auto const* raw = text.getCharPointer().getAddress();
    return isValidUTF8(raw, std::strlen(raw));
}

juce::String wellFormed(juce::String const& text)
{
    auto const* raw = text.getCharPointer().getAddress();
    auto const size = std::strlen(raw);
    return isValidUTF8(raw, size) ? text : textFromBytes(raw, size);
}

juce::String textFromBytes(void const* data, size_t size)
{
    auto const* p = static_cast<uint8_t const*>(data);
    if (p == nullptr || size == 0)
        return {};
    // FE and FF never occur in well-formed UTF-8, so this test cannot take good UTF-8 for UTF-16.
    if (size >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)))
        return fromUTF16(p + 2, size - 2, p[0] == 0xFE);
    size_t pos = (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;

    // Built as UTF-8 bytes: each well-formed sequence copied, each bad byte replaced.
    juce::MemoryOutputStream utf8(size + 16);
    static uint8_t const replacement[] = { 0xEF, 0xBF, 0xBD };
    while (pos < size)
    {
        juce::juce_wchar c = 0;
        auto const used = decodeUTF8(p + pos, size - pos, c);
        // After a bad byte decoding resumes at the very next one, so no good character is
        // swallowed: E2 82 41 gives two U+FFFD and then "A". A NUL is well formed but replaced
        // too, since it would end the string early.
        if (used == 0 || c == 0)
        {
            utf8.write(replacement, sizeof(replacement));
            pos += used == 0 ? 1 : used;
            continue;
        }
        utf8.write(p + pos, used);
        pos += used;
    }
    auto const* text = static_cast<char const*>(utf8.getData());
    return juce::String(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + utf8.getDataSize()));
}

juce::String readText(juce::InputStream& stream)
{
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock(block);
    return textFromBytes(block.getData(), block.getSize());
}

juce::String readZeroTerminated(juce::InputStream& stream)
{
    juce::MemoryOutputStream bytes;
    while (!stream.isExhausted())
    {
        auto const c = stream.readByte();
        if (c == 0)
            break;
        bytes.writeByte(c);
    }
    return textFromBytes(bytes.getData(), bytes.getDataSize());
}

juce::String loadText(juce::File const& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    return textFromBytes(block.getData(), block.getSize());
}

// Writes number and text only on success; after false both hold what they held before. "(-12) Pad"
// gives -12 and "Pad".
bool parseNumberedName(juce::String const& input, int& number, juce::String& text)
{
    auto p = input.getCharPointer();
    if (*p != '(')
        return false;
    ++p;
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    int digits = 0;
    while (p.isDigit())
    {
        if (++digits > 9)
            return false; // far out of any range we accept; also keeps the value in an int
        value = value * 10 + (*p - '0');
        ++p;
    }
    if (digits == 0 || *p != ')')
        return false;
    ++p;
    // Stops at a line break, so "(5)", a newline and "x" leaves an empty rest and is refused, not
    // read as "x".
    while (p.isWhitespace() && *p != '\n')
        ++p;

    const auto rest = juce::String(p).upToFirstOccurrenceOf("\n", false, false);
    if (rest.isEmpty())
        return false;

    number = static_cast<int>(negative ? -value : value);
    text = rest;
    return true;
}

std::optional<double> leadingDecimal(juce::String const& text)
{
    auto const s = text.trimStart().toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        // The exponent is scanned with j and taken into i only when a digit follows. "2e+x" thus
        // reads as 2, with the cut made before the "e".
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            i = j;
        }
    }
    // Plain decimal syntax only, so the C library's reader sees nothing else.
    return dsp::texts::leadingNumber(juce::String(s.substr(0, i)));
}

double toDouble(juce::String const& text)
{
    if (auto const number = leadingDecimal(text))
        return *number;
    // No digit leads: JUCE's reader returns before any exponent ("nan", "inf" or 0).
    return text.getDoubleValue();
}

int toInt(juce::String const& text, int outOfRange)
{
    // INT_MAX + 2 is 2147483649, one more than the magnitude of INT_MIN. A saturated value is
    // therefore out of range with either sign, while "-2147483648" is still read exactly.
    constexpr juce::int64 beyond = juce::int64(std::numeric_limits<int>::max()) + 2;
    auto p = text.getCharPointer();
    // atoi's blanks (the C locale's), then one sign.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool const negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    juce::int64 value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = std::min(beyond, value * 10 + (c - '0')); // stays far from int64's end
    auto const signedValue = negative ? -value : value;
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return outOfRange;
    return static_cast<int>(signedValue);
}

bool fromBase64(juce::String const& text, juce::MemoryBlock& block)
{
    auto const dot = text.indexOfChar('.');
    // Refuses a missing dot (-1) and an empty size (0). At most 18 digits are let through, which
    // fit an int64, so the conversion below cannot overflow.
    if (dot <= 0 || dot > 18)
        return false;
    auto const size = text.substring(0, dot);
    if (!size.containsOnly("0123456789"))
        return false;
    // Six bits a character: what the rest can hold, rounded up as JUCE's writer rounds.
    auto const characters = static_cast<juce::uint64>(text.length() - dot - 1);
    // "4.ABCD" has four characters after the dot, (4 * 6 + 7) / 8 = 3 bytes at most, so it is
    // refused before block is touched.
    if (static_cast<juce::uint64>(size.getLargeIntValue()) > (characters * 6 + 7) / 8)
        return false;
    return block.fromBase64Encoding(text);
}
} // namespace kormi
