/*
 * Checks the text helpers: numbers written with a sign, raw bytes decoded to text, strings with
 * malformed UTF-8 repaired, Base64 text read back, and numbers parsed leniently. Most tests walk a
 * table and stream the row's text or label after the expectation, so that a failure names its row.
 * Where JUCE has a reader of its own, JUCE gives the expected value for the inputs on which both
 * agree, and the test writes it out for the rest. Each test stands alone.
 */
#include "kormi/PropertySetEx.h"
#include "kormi/Strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

TEST(Strings, ToSignedStringTable)
{
    // Zero carries no sign. INT_MIN is a row of its own because its absolute value does not fit an
    // int, so writing a sign and then the negated value would overflow there.
    std::pair<int, char const*> const cases[] = {
        { 0, "0" },
        { 1, "+1" },
        { 12, "+12" },
        { -1, "-1" },
        { -12, "-12" },
        { INT_MAX, "+2147483647" },
        { INT_MIN, "-2147483648" },
    };
    for (auto const& [value, text] : cases)
        EXPECT_EQ(kormi::toSignedString(value), text) << value;
}

// Malformed input costs one U+FFFD (EF BF BD) per byte, not one per broken sequence: E2 82 cut at
// the end gives two, and F4 90 80 80 gives four. A NUL after FD is replaced as well, so the 'b'
// behind it is still part of the text.
TEST(Strings, TextFromBytesDecodesUTF8AndReplacesWhatIsNot)
{
    using Bytes = std::vector<uint8_t>;
    struct Case
    {
        char const* what;
        Bytes bytes;
        char const* text; // UTF-8 of the expected text
        // Speaks of UTF-8 alone. The UTF-16 rows decode to readable text and still expect false,
        // while the row with a UTF-8 byte-order mark is valid although the mark is dropped from
        // the text.
        bool valid; // isValidUTF8 of the bytes
    };
    // Some literals are split before a letter such as "b", because a hex escape takes in every hex
    // digit that follows it. In the UTF-16 LE row the pair D83C DF89 makes U+1F389, which is F0 9F
    // 8E 89 in UTF-8, and the lone D800 becomes U+FFFD.
    Case const cases[] = {
        { "empty", {}, "", true },
        { "ASCII", { 'a', 'b', 'c' }, "abc", true },
        { "two, three and four bytes",
          { 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x8E, 0xB9 },
          "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9",
          true },
        { "FD then NUL",
          { 'a', 0xFD, 0x00, 'b' },
          "a\xEF\xBF\xBD\xEF\xBF\xBD"
          "b",
          false },
        { "FD last", { 'a', 0xFD }, "a\xEF\xBF\xBD", false },
        { "lead byte of four last", { 0xF0 }, "\xEF\xBF\xBD", false },
        { "three-byte sequence cut at the end", { 'x', 0xE2, 0x82 }, "x\xEF\xBF\xBD\xEF\xBF\xBD", false },
        { "lone continuation",
          { 0x80, 'a' },
          "\xEF\xBF\xBD"
          "a",
          false },
        { "overlong NUL", { 0xC0, 0x80 }, "\xEF\xBF\xBD\xEF\xBF\xBD", false },
        { "surrogate", { 0xED, 0xA0, 0x80 }, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false },
        { "past U+10FFFF", { 0xF4, 0x90, 0x80, 0x80 }, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false },
        { "UTF-8 byte-order mark dropped", { 0xEF, 0xBB, 0xBF, 'h', 'i' }, "hi", true },
        { "UTF-16 LE with a pair and a lone surrogate",
          { 0xFF, 0xFE, 'h', 0, 0x3C, 0xD8, 0x89, 0xDF, 0x00, 0xD8 },
          "h\xF0\x9F\x8E\x89\xEF\xBF\xBD",
          false },
        { "UTF-16 BE", { 0xFE, 0xFF, 0, 'o', 0, 'k' }, "ok", false },
    };
    for (auto const& c : cases)
    {
        auto const text = kormi::textFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text, juce::String::fromUTF8(c.text)) << c.what;
        // JUCE's own validator judges the stored bytes, apart from the comparison with the
        // expected text.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), (int) text.getNumBytesAsUTF8())) << c.what;
        EXPECT_EQ(kormi::isValidUTF8(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
    }
}

TEST(Strings, TextsThatKeptMalformedBytesAreToldApartAndMended)
{
    // Made as juce::ZipFile names its entries and loadFileAsString reads a file: the
    // bytes copied as they are.
    struct Case
    {
        char const* what;
        std::string bytes;
        char const* mended; // UTF-8 of wellFormed's text
    };
    Case const cases[] = {
        { "well formed", "caf\xC3\xA9/a.sty", "caf\xC3\xA9/a.sty" },
        { "empty", "", "" },
        { "lone continuation byte", "/\xAF", "/\xEF\xBF\xBD" },
        { "lead byte at the end", "Bun\xE5", "Bun\xEF\xBF\xBD" },
        { "lead byte before ASCII",
          "Bun\xE5"
          "dle/live",
          "Bun\xEF\xBF\xBD"
          "dle/live" },
        { "overlong slash",
          "a\xC0\xAF"
          "b",
          "a\xEF\xBF\xBD\xEF\xBF\xBD"
          "b" },
        { "song bytes", "\x8D\xEA", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
    {
        auto const text = juce::String::fromUTF8(c.bytes.data(), (int) c.bytes.size());
        // A row whose mended text equals its input was well formed from the start, so the table
        // needs no flag. "Bun\xE5" differs from its mended form and must be reported as malformed.
        bool const wellFormed = c.bytes == c.mended;
        EXPECT_EQ(kormi::isWellFormed(text), wellFormed) << c.what;
        auto const mended = kormi::wellFormed(text);
        // Compared as raw bytes, so that no decoding comes between the result and the expectation.
        EXPECT_EQ(std::string(mended.toRawUTF8()), std::string(c.mended)) << c.what;
        EXPECT_TRUE(kormi::isWellFormed(mended)) << c.what;
    }
}

TEST(Strings, LoadTextReadsAWholeFileLeniently)
{
    auto const file = juce::File::createTempFile("text");
    // An array and not a string literal, so sizeof counts exactly these six bytes, the final zero
    // included.
    uint8_t const bytes[] = { 'k', 'e', 'y', '\n', 0xFD, 0x00 };
    ASSERT_TRUE(file.replaceWithData(bytes, sizeof(bytes)));
    EXPECT_EQ(kormi::loadText(file), juce::String::fromUTF8("key\n\xEF\xBF\xBD\xEF\xBF\xBD"));
    file.deleteFile();
    // A file that is gone reads as an empty text.
    EXPECT_EQ(kormi::loadText(file), juce::String());
}

TEST(Strings, Base64TextNamesNoMoreBytesThanItHolds)
{
    // What JUCE's writer makes reads back, whatever the size.
    for (size_t size = 0; size < 8; ++size)
    {
        // Sizes 0 to 7 meet every way the bits can end: three bytes fill four characters of six
        // bits exactly, while one byte needs two characters and leaves four bits over.
        juce::MemoryBlock original(size);
        for (size_t i = 0; i < size; ++i)
            original[i] = static_cast<char>(0xA0 + i);
        juce::MemoryBlock read;
        ASSERT_TRUE(kormi::fromBase64(original.toBase64Encoding(), read)) << size;
        ASSERT_EQ(read.getSize(), size);
        if (size > 0) // JUCE compares empty blocks through a null pointer
        {
            EXPECT_EQ(read, original);
        }
    }
    // Holds a known byte, so that a refused text can be seen to leave the destination as it was.
    juce::MemoryBlock untouched("x", 1);
    // The text is a decimal byte count, a dot and the characters. "4.AAAA" claims four bytes where
    // 24 bits hold three, and the long count exceeds a signed 64-bit number. Signs, leading
    // blanks, a missing count and a missing dot are refused too.
    for (auto const* text : { "-1.AAAA", "4.AAAA", "2.", " 1.AA", "+1.AA", ".AA", "AA", "9999999999999999999.AA" })
    {
        EXPECT_FALSE(kormi::fromBase64(text, untouched)) << text;
        EXPECT_EQ(untouched, juce::MemoryBlock("x", 1)) << text;
    }
}

TEST(Strings, ToDoubleReadsAsJuceDoesWithoutItsExponentOverflow)
{
    // Where JUCE's reader is sound the values agree.
    for (auto const* text : { "1.5", "  -2e3x", "+.25", "7.", "1e-5", "12abc", "abc", "", "-", "1e", "0x10", "-inf" })
        EXPECT_EQ(kormi::toDouble(text), juce::String(text).getDoubleValue()) << text;
    // Tested apart because NaN is unequal to itself and would fail EXPECT_EQ.
    EXPECT_TRUE(std::isnan(kormi::toDouble("nan")));
    // Its int exponent overflows on these.
    EXPECT_EQ(kormi::toDouble("1e99999999999"), std::numeric_limits<double>::infinity());
    // The sign of the number survives the overflow, and a hugely negative exponent gives zero.
    EXPECT_EQ(kormi::toDouble("-0.3E3333333331"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(kormi::toDouble("5e-99999999999"), 0.0);
    EXPECT_FALSE(kormi::leadingDecimal("x1").has_value());
    EXPECT_FALSE(kormi::leadingDecimal(".").has_value());
}

TEST(Strings, ToIntReadsAsJuceDoesButRefusesWhatNoIntHolds)
{
    // Where JUCE's reader is sound the values agree.
    for (auto const* text :
         { "4000", "  -17x", "\t\n+5", "12.9", "abc", "", "-", "+-5", "0", "2147483647", "-2147483648", "007", "- 5" })
        EXPECT_EQ(kormi::toInt(text, 99), juce::String(text).getIntValue()) << text;
    // What does not fit an int: undefined for JUCE's reader (atoi), which wraps it here.
    struct Case
    {
        char const* text;
        int expected;
    };
    // The first two rows lie one step outside the int range. 4294967296 is 2 to the 32nd, whose
    // low 32 bits are zero, so a reader that wraps would return 0.
    for (auto const& c : { Case { "2147483648", 99 }, Case { "-2147483649", 99 }, Case { "4294967296", 99 },
                           Case { "99999999999999999999999999", 99 } })
        EXPECT_EQ(kormi::toInt(c.text, 99), c.expected) << c.text;

    // The property readers: missing keys fall back, the fallback set too; a bool is a non-zero number of any size.
    juce::PropertySet fallback, set;
    // set keeps only a pointer to fallback, which is declared first and so is destroyed last.
    set.setFallbackPropertySet(&fallback);
    fallback.setValue("delay", "250");
    EXPECT_EQ(kormi::intProperty(set, "delay", 4000), 250);
    EXPECT_EQ(kormi::intProperty(set, "none", 4000), 4000);
    set.setValue("delay", "-2147483648");
    EXPECT_EQ(kormi::intProperty(set, "delay", 4000), std::numeric_limits<int>::min());
    // A key that is present but does not fit yields the default of 4000, not the 250 that the
    // fallback set holds.
    set.setValue("delay", "4294967296");
    EXPECT_EQ(kormi::intProperty(set, "delay", 4000), 4000);
    for (auto const& [text, expected] : std::vector<std::pair<char const*, bool>> { { "1", true },
                                                                                    { "0", false },
                                                                                    { "true", false },
                                                                                    { "4294967296", true },
                                                                                    { "-2147483648", true },
                                                                                    { "", false } })
    {
        // The default passed below is true, so the rows expecting false show that a key with an
        // unreadable or empty value still counts as present.
        set.setValue("flag", juce::String(text));
        EXPECT_EQ(kormi::boolProperty(set, "flag", true), expected) << text;
    }
    EXPECT_TRUE(kormi::boolProperty(set, "none", true));
}
