#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace kormi
{
/** A file's full path as the logger takes it. */
inline std::string pathOf(juce::File const& file)
{
    return file.getFullPathName().toStdString();
}

/** The decimal text of value with "+" before a positive value: "+3", "0", "-3". */
juce::String toSignedString(int value);

/*  Text from bytes that come from outside (a file, a peer, a chunk of a file), which
    should be UTF-8 but may be anything: well-formed UTF-8 is decoded as it stands;
    every byte that does not start a well-formed sequence (overlong forms, surrogates,
    values past U+10FFFF, truncated sequences) and every NUL becomes U+FFFD. A leading
    UTF-8 byte-order mark is dropped; a UTF-16 byte-order mark decodes the rest as
    UTF-16 of that byte order (lone surrogates become U+FFFD). Never reads past size.
    Use this, not juce::String::fromUTF8 or CharPointer_UTF8, for bytes not made here.
*/
juce::String textFromBytes(void const* data, size_t size);

/** textFromBytes over the whole rest of the stream. */
juce::String readText(juce::InputStream& stream);

/** juce::InputStream::readString for bytes from outside: the bytes up to a zero byte (which
    is consumed) or the stream's end, through textFromBytes. */
juce::String readZeroTerminated(juce::InputStream& stream);

/** textFromBytes over a whole file; empty when the file cannot be read. */
juce::String loadText(juce::File const& file);

/** Whether the bytes are well-formed UTF-8 (the form textFromBytes keeps unchanged). */
bool isValidUTF8(void const* data, size_t size) noexcept;

/*  Whether the text's bytes are well-formed UTF-8. A juce::String keeps whatever bytes
    it was made from (juce::String::fromUTF8 copies them unchecked, and juce::ZipFile
    names its entries that way); JUCE's string and path code reads past the end of bytes
    that are not UTF-8, so such a text must be checked or mended before anything else
    is done with it.
*/
bool isWellFormed(juce::String const& text) noexcept;

/** The text itself when it is well formed, else its bytes (up to the first NUL) through
    textFromBytes: every bad byte becomes U+FFFD. Safe to show, log or compare. */
juce::String wellFormed(juce::String const& text);

/** Reads "(N) text" as the C format "(%d) %[^\n]" does: a decimal number in parentheses
    (sign allowed), blanks, then a non-empty text up to the first line break. */
bool parseNumberedName(juce::String const& input, int& number, juce::String& text);

/** The leading decimal number of a text (sign, digits, point, digits, exponent), after
    leading blanks; nothing when the text does not begin with one. Read in the C locale,
    as JUCE's reader does, but unlike it never overflows: an exponent of many digits
    reads as infinite or zero. */
std::optional<double> leadingDecimal(juce::String const& text);

/** juce::String::getDoubleValue for text from outside, with the same result but without
    its undefined behaviour (JUCE gathers the exponent in an int, which an exponent of
    many digits overflows): the leading number (leadingDecimal), else "nan" or "inf" as
    JUCE reads them, else 0. */
double toDouble(juce::String const& text);

/** juce::String::getIntValue for text from outside: the same reading (C's atoi: leading
    blanks, one sign, the decimal digits that follow; 0 when no digit does), but a number
    that does not fit an int gives outOfRange, where atoi's result is undefined (glibc
    wraps it round: "4294967296" reads as 0). */
int toInt(juce::String const& text, int outOfRange);

/** juce::MemoryBlock::fromBase64Encoding for text from outside, in the form
    toBase64Encoding writes ("<size>.<base 64>"): false, the block unchanged, when the
    size is not plain decimal digits or is more than the characters after the dot can
    hold. JUCE's reader allocates whatever size the text names (a negative one wraps to
    the largest). */
bool fromBase64(juce::String const& text, juce::MemoryBlock& block);
} // namespace kormi
