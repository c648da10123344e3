#include "kormi/Strings.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Strings, ToSignedStringTable)
{
    std::pair<int, char const*> const cases[] = {
        { 0, "0" }, { 1, "+1" }, { 12, "+12" }, { -1, "-1" }, { -12, "-12" }, { INT_MAX, "+2147483647" }, { INT_MIN, "-2147483648" },
    };
    for (auto const& [value, text] : cases)
        EXPECT_EQ(kormi::toSignedString(value), text) << value;
}
