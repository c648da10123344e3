/*
 * Checks both directions of the General MIDI folder layout: reading a program number from the
 * names of a file and its parent folder, and finding the file for a given family and number. A
 * folder "(f) Name" holds files "(n) Name.json", which stand for program f * 8 + n, while
 * Percussion.json stands for 128.
 */
#include "vantelo/resources/GMFiles.h"

#include <gtest/gtest.h>

namespace
{
struct TempDir
{
    // createTempFile only picks an unused path, so the constructor still has to create the folder.
    juce::File root = juce::File::createTempFile("gm");
    TempDir() { root.createDirectory(); }
    ~TempDir() { root.deleteRecursively(); }
    juce::File touch(juce::String const& path) const
    {
        auto f = root.getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText("{}");
        return f;
    }
};

struct GMCase
{
    const char* label;
    juce::String path; // relative to the temporary folder
    bool isFolder;
    bool expected;
    int program; // expected program (-1: left as it was)
    juce::String name; // expected name ("<untouched>": left as it was)
};
} // namespace

TEST(GetGMFileInfo, ReadsTheProgramFromTheFileAndFolderNames)
{
    TempDir dir;
    const juce::String longName = juce::String::repeatedString("x", 5000);
    // Families run from 0 to 15 and numbers from 0 to 7: "(3) Guitar/(2) Electric Jazz" gives 3 *
    // 8 + 2 = 26, and the highest pair gives 15 * 8 + 7 = 127. The name is filled in as soon as
    // the file's own name can be read, even if the result is false because of a range, the parent
    // or a directory.
    const std::vector<GMCase> cases {
        { "percussion", "Percussion.json", false, true, 128, "Percussion" },
        { "first program", "(0) Piano/(0) Acoustic Grand Piano.json", false, true, 0, "Acoustic Grand Piano" },
        { "last program", "(15) Sound Effects/(7) Gunshot.json", false, true, 127, "Gunshot" },
        { "middle", "(3) Guitar/(2) Electric Jazz.json", false, true, 26, "Electric Jazz" },
        { "family 16", "(16) Beyond/(0) Thing.json", false, false, -1, "Thing" },
        { "program 8", "(0) Piano/(8) Ninth.json", false, false, -1, "Ninth" },
        { "negative family", "(-1) Minus/(0) Thing.json", false, false, -1, "Thing" },
        { "negative program", "(0) Piano/(-1) Thing.json", false, false, -1, "Thing" },
        { "a directory", "(0) Piano/(3) Folder", true, false, -1, "Folder" },
        { "parent without number", "Piano/(1) Bright.json", false, false, -1, "Bright" },
        { "no number", "Grand Piano.json", false, false, -1, "<untouched>" },
        { "number too long", "(0) Piano/(12345678901) Big.json", false, false, -1, "<untouched>" },
        { "no name after the number", "(0) Piano/(1) .json", false, false, -1, "<untouched>" },
        { "very long names", "(2) " + longName + "/(5) " + longName + ".json", false, true, 21, longName },
    };

    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto file = dir.root.getChildFile(c.path);
        // Only the directory case is created on disk; the others are judged by their names alone,
        // which is why a name of 5000 characters works.
        if (c.isFolder)
        {
            ASSERT_TRUE(file.createDirectory());
        }
        // These start values show whether the call wrote to its output arguments.
        int program = -1;
        juce::String name = "<untouched>";
        EXPECT_EQ(vantelo::GetGMFileInfo(file, program, name), c.expected);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(name, c.name);
    }

    int program = -1;
    juce::String name;
    EXPECT_FALSE(vantelo::GetGMFileInfo(juce::File(), program, name));
}

TEST(FindProgramInGMMap, MatchesWholeNumbersOnly)
{
    TempDir dir;
    auto celesta = dir.touch("(1) Chromatic/(1) Celesta.json");
    auto glock = dir.touch("(1) Chromatic/(10) Not A GM Entry.json");
    dir.touch("(1) Chromatic/(2) Notes.txt");
    auto violin = dir.touch("(10) Strings/(0) Violin.json");
    auto drums = dir.root.getChildFile("Percussion.json");

    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 1, 1), celesta);
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 1, 0), juce::File()) << "(1) must not match (10) Strings";
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 10, 0), violin);
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 1, 2), juce::File()) << "only .json files";
    // The lookup compares the number as written and does not apply the 0 to 7 range of
    // GetGMFileInfo, so 10 is found.
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 1, 10), glock);
    // Family 128 leads straight to Percussion.json in the root; the file was never created here.
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root, 128, 0), drums) << "whether it exists or not";
    EXPECT_EQ(vantelo::findProgramInGMMap(dir.root.getChildFile("missing"), 1, 1), juce::File());
}
