/*
 * Checks how a version is read from a text file, written as text and ordered. The file tests work
 * in a temporary folder that the fixture makes and removes.
 */
#include "kormi/Version.h"

#include <gtest/gtest.h>

namespace
{
kormi::version make(int a, int b, int c, int d)
{
    kormi::version v;
    v.m_major = a;
    v.m_minor = b;
    v.m_patch = c;
    v.m_build = d;
    return v;
}

class VersionFiles : public ::testing::Test
{
protected:
    // createTempFile only chooses an unused path, so the folder itself is made here.
    VersionFiles() { m_folder.createDirectory(); }
    ~VersionFiles() override { m_folder.deleteRecursively(); }
    juce::File m_folder = juce::File::createTempFile("version");
};
} // namespace

TEST_F(VersionFiles, OfTxtFileTable)
{
    struct Case
    {
        char const* name;
        char const* text; // null: no file
        kormi::version expected;
    };
    // Reading is lenient: a fifth number is dropped, "3x" gives 3, a part without digits gives 0,
    // and a number too large stops at INT_MAX.
    Case const cases[] = {
        { "version.txt", "1.2.3", make(1, 2, 3, 0) },
        { "version.TXT", "4.5.6.7\n", make(4, 5, 6, 7) },
        { "v.txt", "1.2.3.4.5", make(1, 2, 3, 4) },
        { "v.txt", "2", make(2, 0, 0, 0) },
        { "v.txt", " 3x.y.-1.12beta", make(3, 0, -1, 12) },
        { "v.txt", "1..3", make(1, 0, 3, 0) },
        { "v.txt", "", make(0, 0, 0, 0) },
        { "v.txt", "99999999999999.1", make(INT_MAX, 1, 0, 0) },
        { "missing.txt", nullptr, make(0, 0, 0, 0) },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + " " + (c.text != nullptr ? c.text : "(no file)"));
        auto const f = m_folder.getChildFile(c.name);
        // Several rows share the name v.txt, so the file of the row before is removed first.
        f.deleteFile();
        if (c.text != nullptr)
        {
            ASSERT_TRUE(f.create());
            ASSERT_TRUE(f.replaceWithText(c.text) || juce::String(c.text).isEmpty());
        }
        // Starting from nines shows any part that reading leaves unset.
        auto v = make(9, 9, 9, 9);
        EXPECT_TRUE(v.ofTxtFile(f));
        EXPECT_EQ(v, c.expected) << v.toString();
    }

    auto const other = m_folder.getChildFile("version.json");
    ASSERT_TRUE(other.replaceWithText("1.2.3"));
    auto v = make(9, 8, 7, 6);
    // Another extension is refused and the old value stays, whereas a missing .txt file succeeds
    // with zeros.
    EXPECT_FALSE(v.ofTxtFile(other));
    EXPECT_EQ(v, make(9, 8, 7, 6));
}

TEST(Version, ToStringAndOrder)
{
    // All zeros read as "None". Otherwise three parts are written, and the fourth only when it is
    // not zero.
    EXPECT_EQ(make(0, 0, 0, 0).toString(), "None");
    EXPECT_EQ(make(1, 2, 3, 0).toString(), "1.2.3");
    EXPECT_EQ(make(1, 2, 3, 4).toString(), "1.2.3.4");
    EXPECT_EQ(make(0, 0, 0, 1).toString(), "0.0.0.1");
    EXPECT_EQ(make(2, 0, 0, 0).toString(), "2.0.0");

    EXPECT_LT(make(1, 2, 3, 0), make(1, 2, 4, 0));
    EXPECT_LT(make(1, 9, 9, 9), make(2, 0, 0, 0));
    EXPECT_LT(make(1, 2, 3, 0), make(1, 2, 3, 1));
    EXPECT_LT(make(0, 0, 0, 0), make(0, 0, 0, 1));
    // Compared as unsigned numbers.
    EXPECT_GT(make(-1, 0, 0, 0), make(7, 0, 0, 0));
}
