/*
 * Runs a table of strings through the time signature parser, then checks printing, the default
 * value and how a bank and program triple is filled and compared. Each row parses into an object
 * preset to 9/64, so one loop covers both the values stored on success and the untouched state
 * after a refusal.
 */
#include "kormi/midi/InstrumentChange.h"
#include "kormi/midi/TimeSignature.h"

#include <gtest/gtest.h>

using kormi::midi::TimeSignature;

TEST(TimeSignature, ParseTable)
{
    struct Case
    {
        char const* text;
        bool ok;
        int numerator;
        int denominator;
    };
    // The denominators accepted here are 2, 4, 8, 16 and 32, while 0, 1, 3, 6 and 256 are refused.
    // Spaces around either number are allowed.
    Case const cases[] = {
        { "4/4", true, 4, 4 },
        { "3/4", true, 3, 4 },
        { "6/8", true, 6, 8 },
        { "2/2", true, 2, 2 },
        { "7/16", true, 7, 16 },
        { "12/8", true, 12, 8 },
        { " 5 / 4 ", true, 5, 4 },
        { "1/32", true, 1, 32 },
        { "0/4", false, 0, 0 },
        { "4/3", false, 0, 0 },
        { "4/6", false, 0, 0 },
        { "4/1", false, 0, 0 },
        { "4/0", false, 0, 0 },
        { "4", false, 0, 0 },
        { "", false, 0, 0 },
        { "/", false, 0, 0 },
        { "a/4", false, 0, 0 },
        { "4/x", false, 0, 0 },
        { "-3/4", false, 0, 0 },
        { "3/-4", false, 0, 0 },
        { "3/4/4", false, 0, 0 },
        { "3.5/4", false, 0, 0 },
        { "256/4", false, 0, 0 },
        { "4/256", false, 0, 0 },
        { "99999999999/4", false, 0, 0 },
    };
    for (auto const& c : cases)
    {
        // No row expects 9/64, so a parse that stored the 3 of "3/4/4" before refusing the rest
        // would show up as 3/64.
        TimeSignature signature(9, 64);
        EXPECT_EQ(signature.parse(c.text), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(signature.m_numerator, c.numerator) << c.text;
            EXPECT_EQ(signature.m_denominator, c.denominator) << c.text;
        }
        else
        {
            EXPECT_TRUE(signature == TimeSignature(9, 64)) << c.text;
        }
    }
    EXPECT_EQ(TimeSignature(6, 8).toString(), "6/8");
    EXPECT_TRUE(TimeSignature() == TimeSignature(4, 4));
}

TEST(InstrumentChange, HoldsBankAndProgramInOrder)
{
    kormi::midi::InstrumentChange const change { 121, 2, 5 };
    EXPECT_EQ(change.m_msb, 121);
    EXPECT_EQ(change.m_lsb, 2);
    EXPECT_EQ(change.m_program, 5);
    auto copy = change;
    // Only the last field differs, so equality has to look beyond the bank.
    copy.m_program = 6;
    EXPECT_FALSE(copy == change);
}
