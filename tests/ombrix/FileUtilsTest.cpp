/*
 * Checks the helpers that put a unique tag into a file name and strip it, or a leading number, for
 * display. The tag format is written down twice, as the sample tag fed to the display tests and as
 * the predicate that judges generated names, so a change of length or alphabet has to reach both.
 */
#include "ombrix/FileUtils.h"

#include <gtest/gtest.h>

namespace
{
using ombrix::FileUtils;

// A dot and 32 lowercase hex digits, the shape isUniqueName accepts for generated names.
juce::String const kTag = ".0123456789abcdef0123456789abcdef";

bool isUniqueName(juce::String const& name, juce::String const& stem, juce::String const& extension)
{
    if (!name.startsWith(stem + ".") || !name.endsWith(extension))
        return false;
    // For "my.kit.", 32 digits and ".sfz" the name has 43 characters, and substring(7, 39) is the
    // tag. The length check also rules out an empty tag, which containsOnly would accept.
    auto const tag = name.substring(stem.length() + 1, name.length() - extension.length());
    return tag.length() == 32 && tag.containsOnly("0123456789abcdef");
}

TEST(FileUtils, MakeUniqueInsertsAFreshTagBeforeTheLastExtension)
{
    auto const folder = juce::File("/tmp/maps");
    struct Case
    {
        char const* name;
        char const* stem;
        char const* extension;
    };
    for (auto const& c : { Case { "Choir.osamp", "Choir", ".osamp" }, Case { "Noext", "Noext", "" },
                           Case { "my.kit.sfz", "my.kit", ".sfz" } })
    {
        auto const first = FileUtils::makeUnique(folder.getChildFile(c.name));
        auto const second = FileUtils::makeUnique(folder.getChildFile(c.name));
        EXPECT_EQ(first.getParentDirectory(), folder) << c.name;
        EXPECT_TRUE(isUniqueName(first.getFileName(), c.stem, c.extension)) << first.getFileName();
        EXPECT_NE(first, second) << c.name;
    }
}

TEST(FileUtils, DisplayNameStripsTagThenPrefix)
{
    struct Case
    {
        juce::String input;
        unsigned int flags;
        juce::String expected;
    };
    auto const both = FileUtils::stripUniqueTag | FileUtils::stripNumberPrefix;
    // The tag counts by its length behind the last dot: ".ab" and ".5" are too short and stay. In
    // the accented case one character plus 31 digits make 32 characters but 33 bytes, and it is
    // stripped although the first is no hex digit.
    Case const cases[] = {
        { "Choir" + kTag, FileUtils::stripUniqueTag, "Choir" },
        { "Choir.ab", FileUtils::stripUniqueTag, "Choir.ab" },
        { "2.5", FileUtils::stripUniqueTag, "2.5" },
        { kTag, FileUtils::stripUniqueTag, "" },
        { juce::String::fromUTF8("Choir.\xc3\xa9") + kTag.substring(2), FileUtils::stripUniqueTag,
          "Choir" }, // counted in characters
        { "(12) Grand Piano", FileUtils::stripUniqueTag, "(12) Grand Piano" },
        { "(12) Grand Piano", FileUtils::stripNumberPrefix, "Grand Piano" },
        { "()Organ", FileUtils::stripNumberPrefix, "Organ" },
        { "(12 Grand", FileUtils::stripNumberPrefix, "(12 Grand" },
        { "Grand (12)", FileUtils::stripNumberPrefix, "Grand (12)" },
        { "Choir" + kTag, FileUtils::stripNumberPrefix, "Choir" + kTag },
        { "(3) Choir" + kTag, both, "Choir" },
        { "(3) Choir" + kTag, 0, "(3) Choir" + kTag },
    };
    for (auto const& c : cases)
        EXPECT_EQ(FileUtils::displayName(c.input, c.flags), c.expected) << c.input << " flags " << c.flags;
}

TEST(FileUtils, DisplayRelativePathShowsEveryComponent)
{
    // The flags apply to each component by itself. Empty components vanish and the result starts
    // with a slash, except that a path without components gives an empty string, not "/".
    auto const both = FileUtils::stripUniqueTag | FileUtils::stripNumberPrefix;
    EXPECT_EQ(FileUtils::displayRelativePath("Pianos/(1) Grand" + kTag, both), "/Pianos/Grand");
    EXPECT_EQ(FileUtils::displayRelativePath("/Pianos/(1) Grand", FileUtils::stripUniqueTag), "/Pianos/(1) Grand");
    EXPECT_EQ(FileUtils::displayRelativePath("a//b", both), "/a/b");
    EXPECT_EQ(FileUtils::displayRelativePath("", both), "");
    EXPECT_EQ(FileUtils::displayRelativePath("//", both), "");
}
} // namespace
