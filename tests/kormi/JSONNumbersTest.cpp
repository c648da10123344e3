/*
 * Feeds one table of texts to two JSON entry points, kormi::parseJSONValue and
 * vantelo::MidiFile::parseJson, which must accept and refuse alike. A refused text has to give the
 * same message from both. A last test takes an out-of-range number through a file and checks what
 * readJSON returns and logs.
 */
#include "kormi/JSON.h"
#include "support/LogCapture.h"
#include "vantelo/style/MidiFile.h"

#include <gtest/gtest.h>

namespace
{
// Also serves as a marker: the test compares a case's refusal with this pointer, not with its
// characters, so a case must name this constant to be checked as malformed.
constexpr char const* malformed = ": error: ";

// The limits the cases pin down: 9223372036854775807 passes with either sign and
// 9223372036854775808 with neither, although int64 could hold the negative one. The integer part
// is judged without its exponent, so e-3 does not rescue a long one. Exponents pass with nine
// digits and fail with ten, leading zeros not counted.
struct NumbersCase
{
    char const* what;
    char const* text;
    bool ok;
    char const* refusal = "JSON number out of range: "; // what the message starts with, or holds when malformed
};

// Integer parts beyond int64 and exponents beyond int are refused, as no double or
// integer holds them; the inputs marked "found by fuzzing" are the harnesses' crash
// inputs, reduced.
NumbersCase const kNumbersCases[] = {
    { "ordinary numbers", "{\"a\": 1, \"b\": -2.5, \"c\": 1e300, \"d\": 0.000001}", true },
    { "the largest int64", "[9223372036854775807]", true },
    { "the smallest int64 but one", "[-9223372036854775807]", true },
    { "leading zeros do not count", "[0000000000000000000000000009]", true },
    { "a long fraction is read as a double", "[0.12345678901234567890123456789]", true },
    { "long exponent digits are read as a double", "[1e0000000000000000000000300]", true },
    { "digits inside strings", "{\"99999999999999999999\": \"99999999999999999999\", \"x\": '1234567890123456789012'}",
      true },
    { "an escaped quote does not end the string", "[\"\\\"99999999999999999999\"]", true },
    { "one past the largest int64", "[9223372036854775808]", false },
    { "the smallest int64", "[-9223372036854775808]", false },
    { "twenty digits", "{\"a\": 12345678901234567890}", false },
    { "a long integer part before a fraction (found by fuzzing)",
      "{\"name\": \"Bass B\", \"gain\": 200000000000000000000000000000000000000000000000000000000000000000000000000.0}",
      false },
    { "a long integer part before an exponent (found by fuzzing)", "{\"kind\": 7777777777777777777777e-3}", false },
    { "a bare value (found by fuzzing)", "11111111111111111111111", false },
    { "white space after a minus", "[- \t 12, -0]", true },
    { "after a minus only a digit starts a number (found by fuzzing)", "[\r\n -F9223372036854775807#y", false,
      malformed },
    { "a quote after a minus is no string", "[-'9', '9']", false, malformed },
    { "a nine-digit exponent reads as infinity", "[1e999999999, -2.5E-999999999]", true },
    { "a ten-digit exponent", "[1e1000000000]", false },
    { "a long negative exponent", "[2.5E-12345678901]", false },
    { "a long exponent after a fraction (found by fuzzing)",
      "{\"name\": \"Piano\", \"gain\": 0.69999e9988079071, \"pan\": -0.25}", false },
};

class JSONNumbers : public ::testing::TestWithParam<NumbersCase>
{};

TEST_P(JSONNumbers, IntegerPartsBeyondInt64AreRefused)
{
    auto const& c = GetParam();
    juce::var value;
    auto const result = kormi::parseJSONValue(c.text, value);
    EXPECT_EQ(result.wasOk(), c.ok) << result.getErrorMessage();
    if (!c.ok)
    {
        auto const message = result.getErrorMessage();
        // A malformed text has its marker somewhere inside the message, whereas a range refusal
        // opens with its reason.
        EXPECT_TRUE(c.refusal == malformed ? message.contains(c.refusal) : message.startsWith(c.refusal)) << message;
    }

    // The style file's JSON records refuse the same texts; the others still parse.
    juce::var parsed;
    // The block holds the characters without the closing zero, so the parser has to stop at the
    // block's size.
    auto const bytes = juce::MemoryBlock(c.text, std::strlen(c.text));
    auto const styleResult = vantelo::MidiFile::parseJson(bytes, parsed);
    if (!c.ok)
    {
        EXPECT_EQ(styleResult.getErrorMessage(), result.getErrorMessage());
        // A refusal must leave the output void, so that no half-read value gets through.
        EXPECT_TRUE(parsed.isVoid());
    }
    else
    {
        EXPECT_TRUE(styleResult.wasOk()) << styleResult.getErrorMessage();
    }
}

// Test names may hold only letters, digits and underscores, so the index stands in for the label,
// which has spaces. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, JSONNumbers, ::testing::ValuesIn(kNumbersCases),
                         [](auto const& testInfo) { return "case" + std::to_string(testInfo.index); });

TEST(JSONNumbersFile, ReadJSONRefusesAnOutOfRangeNumberWithItsReason)
{
    // createTempFile only picks an unused name; the folder exists once createDirectory() has run.
    auto const folder = juce::File::createTempFile("json-numbers");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // Has to exist before the read below, or the message would be missed.
    testing_support::LogCapture log;
    auto const file = folder.getChildFile("program.json");
    ASSERT_TRUE(
        file.replaceWithText("{\"program\": {\"version\": 3, \"relative\": {\"gain\": 99999999999999999999}}}"));
    EXPECT_TRUE(kormi::readJSON(file).isVoid());
    // Comparing the whole list also proves that the failure is logged once. The message joins the
    // file's path, the parser's reason and the offending digits.
    EXPECT_EQ(log.texts(spdlog::level::critical),
              std::vector<std::string> { "Failed to read " + file.getFullPathName().toStdString()
                                         + ": JSON number out of range: 99999999999999999999" });
    folder.deleteRecursively();
}
} // namespace
