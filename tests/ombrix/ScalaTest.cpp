/*
 * Checks the tuning reader at two levels. Single pitch tokens go through centsOf and are compared
 * with a value in cents. Whole texts then go through parse, which fills description and cents, or
 * returns a failed result with a message. The good text is parsed first, because the bad texts are
 * tried on copies of the object it filled.
 */
#include "ombrix/Scala.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ombrix;

TEST(Scala, PitchLinesAreCentsOrRatios)
{
    struct Case
    {
        char const* token;
        double cents;
    };
    // A token with a point is read as cents and one without as a ratio, so "2" is 2/1, an octave
    // of 1200 cents. A zero denominator or a word gives 0, and in "3/2/5" what follows the second
    // slash is ignored.
    Case const cases[] = {
        { "701.955", 701.955 },
        { "3/2", 1200.0 * std::log2(1.5) },
        { "2", 1200.0 },
        { "5/0", 0.0 },
        { "-50.0", -50.0 },
        { "  2.5e2", 250.0 },
        { "3/2/5", 1200.0 * std::log2(1.5) },
        { "fifth", 0.0 },
    };
    for (auto const& c : cases)
        EXPECT_NEAR(Scala::centsOf(c.token), c.cents, 1e-9) << c.token;
}

TEST(Scala, ATwelveNoteFileAndItsFailures)
{
    // Comment lines and the blank line are passed over wherever they stand. The text after "12"
    // and after "3/2" is ignored, and so is the line after the twelfth pitch.
    juce::String const good = "! comment\n"
                              "Twelve\n"
                              "\n"
                              " 12 notes\n"
                              "! a comment between\n"
                              "100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n3/2 fifth\n800.0\n900.0\n1000.0\n1100.0\n2\n"
                              "extra.0\n";
    Scala scala;
    ASSERT_TRUE(scala.parse(good).wasOk());
    EXPECT_EQ(scala.description, "Twelve");
    ASSERT_EQ(scala.cents.size(), 12u);
    EXPECT_NEAR(scala.cents[6], 701.955, 1e-3);
    EXPECT_EQ(scala.cents[11], 1200.0);

    struct Bad
    {
        char const* text;
        char const* message;
    };
    Bad const bad[] = {
        { "d\n11\n100.0\n", "Scala file does not contain 12 notes exactly" },
        { "d\nnotes\n", "Scala file does not contain 12 notes exactly" },
        { "d\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n",
          "Scala file reports 12 notes but contains less" },
        { "! only a comment\n", "Scala file has no note count" },
        { "", "Scala file has no note count" },
        // A long exponent overflowed the number reader (found by fuzzing).
        { "d\n12\n2E005555555555555555\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2\n",
          "Scala file holds a pitch out of range" },
        { "d\n12\n100.0\n1e400.0\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "Scala file holds a pitch out of range" },
        { "d\n12\n1e999/1e999\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "Scala file holds a pitch out of range" },
    };
    for (auto const& b : bad)
    {
        // Each bad text is parsed into a copy that already holds twelve pitches, so the last check
        // shows that a failed parse leaves the earlier cents in place.
        Scala kept = scala;
        auto const result = kept.parse(b.text);
        EXPECT_TRUE(result.failed()) << b.text;
        EXPECT_EQ(result.getErrorMessage(), juce::String(b.message)) << b.text;
        EXPECT_EQ(kept.cents, scala.cents);
    }
}
