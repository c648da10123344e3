/*
 * Checks how readKeyFile splits a file into an array of lines, rewriting one temporary file for
 * each case, and what a file that does not exist gives.
 */
#include "kormi/crypto/KeyFile.h"

#include <gtest/gtest.h>

namespace
{
TEST(KeyFile, OneKeyPerLineWithFixedIndices)
{
    juce::TemporaryFile temp;
    struct Case
    {
        char const* name;
        char const* content;
        char const* expected;
    };
    Case const cases[] = {
        { "plain", "one\ntwo\n", "one|two" },
        { "CR LF", "one\r\ntwo\r\n\r\n", "one|two" },
        { "inner empty line kept", "one\n\nthree", "one||three" },
        { "empty", "", "" },
        { "only line breaks", "\n\n", "" },
    };
    for (auto const& c : cases)
    {
        temp.getFile().replaceWithText(c.content, false, false, nullptr);
        auto const keys = kormi::crypto::readKeyFile(temp.getFile());
        EXPECT_EQ(keys.joinIntoString("|"), c.expected) << c.name;
        // Joining an array that holds one empty string also gives "", so the joined text alone
        // cannot tell it from an array without keys.
        if (juce::String(c.expected).isEmpty())
        {
            EXPECT_TRUE(keys.isEmpty()) << c.name;
        }
    }
    EXPECT_TRUE(kormi::crypto::readKeyFile(temp.getFile().getSiblingFile("no-such.keys")).isEmpty());
}
} // namespace
