/*
 * Feeds names to kormi's path checks and compares the answers. A refusal shows as an empty string
 * from plainRelativePath, false from isPlainName and an empty File from childInside. The first
 * test covers the form of a name, the second its encoding, and the third where the path really
 * leads on disk, which takes real folders and a link in a temporary home.
 */
#include "kormi/SafePath.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace safe_path_test
{
TEST(SafePath, NamesFromOutsideBecomePlainRelativePathsOrAreRefused)
{
    struct Case
    {
        char const* name;
        char const* plain; // "" = refused
        // True just for a single name with no folder part, so "a/b.sty" is a good relative path
        // but no plain name.
        bool plainName;
    };
    // Backslashes count as separators, and empty or "." parts drop out: "a//./b" becomes "a/b". A
    // tilde is refused at the start of any part but allowed at its end, and a colon is refused
    // after a drive letter but not in "x: y.sty". "a/.." is refused although it would lead back to
    // the start.
    for (auto const& c : { Case { "styles.zip", "styles.zip", true },
                           Case { "notes~", "notes~", true },
                           Case { "a/b.sty", "a/b.sty", false },
                           Case { "a\\b.sty", "a/b.sty", false },
                           Case { "a//./b", "a/b", false },
                           Case { "Pop/x: y.sty", "Pop/x: y.sty", false },
                           Case { "", "", false },
                           Case { ".", "", false },
                           Case { "~x", "", false },
                           Case { "~", "", false },
                           Case { "a/~b", "", false },
                           Case { "../x", "", false },
                           Case { "a/../../x", "", false },
                           Case { "a/..", "", false },
                           Case { "/etc/x", "", false },
                           Case { "\\etc\\x", "", false },
                           Case { "C:x", "", false },
                           Case { "c:/x", "", false },
                           Case { "file:///etc/hostname", "", false },
                           Case { "a\nb", "", false } })
    {
        EXPECT_EQ(kormi::plainRelativePath(c.name), juce::String(c.plain)) << c.name;
        EXPECT_EQ(kormi::isPlainName(c.name), c.plainName) << c.name;
    }
}

// One literal is split after \xE5 because a hex escape takes every hex digit that follows, and the
// "d" of "dle" is one. The bytes \xC0\xAF are an overlong slash, which a lenient decoder would
// turn into a separator after the check.
TEST(SafePath, NamesWhoseBytesAreNotUtf8AreRefused)
{
    testing_support::TempHome home;
    auto const root = home.folder().getChildFile("root");
    root.createDirectory();
    // As an archive's reader keeps a name: its bytes, unchecked.
    for (std::string const bytes :
         { "/\xAF", "\xAF", "a/b\xE5",
           "Bun\xE5"
           "dle/live/sub/",
           "a\xC0\xAF..\xC0\xAFx", "\xC0\x80", "\x8D\xEA", "a/\xED\xA0\x80", "\xF4\x90\x80\x80" })
    {
        auto const name = juce::String::fromUTF8(bytes.data(), (int) bytes.size());
        EXPECT_EQ(kormi::plainRelativePath(name), juce::String()) << bytes;
        EXPECT_FALSE(kormi::isPlainName(name)) << bytes;
        EXPECT_EQ(kormi::childInside(root, name), juce::File()) << bytes;
    }
    // Well-formed accented letters pass unchanged, so the refusals above are not simply a ban on
    // bytes beyond ASCII.
    auto const accented = juce::String::fromUTF8("caf\xC3\xA9/n\xC3\xBA.sty");
    EXPECT_EQ(kormi::plainRelativePath(accented), accented);
    EXPECT_EQ(kormi::childInside(root, accented), root.getChildFile(accented));
}

TEST(SafePath, ChildInsideStaysInsideItsFolder)
{
    testing_support::TempHome home;
    auto const root = home.folder().getChildFile("root");
    auto const outside = home.folder().getChildFile("outside");
    root.createDirectory();
    outside.createDirectory();
    // The link lies in root and points to outside, so a check of the path's text alone would
    // accept "link/x".
    ASSERT_TRUE(outside.createSymbolicLink(root.getChildFile("link"), true));

    EXPECT_EQ(kormi::childInside(root, "a/b"), root.getChildFile("a/b"));
    EXPECT_EQ(kormi::childInside(root, "~x"), juce::File());
    // The sibling's full path begins with the same characters as root's, so comparing bare
    // prefixes would take root2 for a place inside root.
    EXPECT_EQ(kormi::childInside(root, "../root2/x"), juce::File());
    EXPECT_EQ(kormi::childInside(root, "/etc/x"), juce::File());
    EXPECT_EQ(kormi::childInside(root, "link/x"), juce::File()) << "a link on the way leads elsewhere";
    EXPECT_EQ(kormi::childInside(root, "link"), juce::File());
    // With no folder to stay in, even a harmless name gives no file.
    EXPECT_EQ(kormi::childInside(juce::File(), "x"), juce::File());
}
} // namespace safe_path_test
} // namespace
