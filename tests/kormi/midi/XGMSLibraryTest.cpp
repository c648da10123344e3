/*
 * Writes a small comma-separated catalogue into a temporary folder, loads it through the library's
 * constructor and looks the entries up again. One table drives both halves: its lines become the
 * file, and its expected values are then compared with what was kept. The second test points the
 * library at a folder that does not exist.
 */
#include "kormi/midi/XGMSLibrary.h"

#include <gtest/gtest.h>

#include <tuple>

using kormi::midi::InstrumentChange;
using kormi::midi::XGMSLibrary;

TEST(XGMSLibrary, ReadsOrderedEntriesAndSkipsBadLines)
{
    struct Row
    {
        char const* line;
        bool kept;
        // Left at zeros for refused rows, where the lookup loop never reads it.
        InstrumentChange change;
        char const* texts[3];
    };
    Row const rows[] = {
        { "msb,lsb,pgm,a,b,c", false, {}, {} }, // header: not numbers
        { "8,0,4,Piano,\"Keys, electric\",EP Bright", true, { 8, 0, 4 }, { "Piano", "Keys, electric", "EP Bright" } },
        { "0,0,0,Piano,GM,Grand Piano", true, { 0, 0, 0 }, { "Piano", "GM", "Grand Piano" } },
        { "\"0\",\"0\",\"2\",\"Bright, Piano\",\"GM\",\"y\"", true, { 0, 0, 2 }, { "Bright, Piano", "GM", "y" } },
        { "\"1\", 0 , \" 3 \",Organ,XG,Mixed", true, { 1, 0, 3 }, { "Organ", "XG", "Mixed" } },
        { "0,0,8,'70s Organ,GM,\" Soft \"", true, { 0, 0, 8 }, { "'70s Organ", "GM", " Soft " } },
        { "0,0,0", false, {}, {} }, // fewer than six columns
        { "\"0\",\"0\",\"7\",\"Piano, Grand\",\"GM\"", false, {}, {} }, // five, one of them with a comma
        { "", false, {}, {} },
        { "0,1,0,Piano,XG,Grand Piano KSP", true, { 0, 1, 0 }, { "Piano", "XG", "Grand Piano KSP" } },
        { "128,0,0,Drums,GS,Too high", false, {}, {} },
        { "\"0\",\"128\",\"1\",Drums,GS,Quoted too high", false, {}, {} },
        { "\"\",0,6,Piano,GM,Empty number", false, {}, {} },
        { "\"0,0\",9,Piano,GM,Comma in a number,x", false, {}, {} },
        { "0,0,5,Piano,GM,EP 2,extra", true, { 0, 0, 5 }, { "Piano", "GM", "EP 2" } },
    };

    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    juce::String text;
    // The third text is compared exactly, so a carriage return left on "Grand Piano" would fail
    // the test.
    for (auto const& row : rows)
        text << row.line << "\r\n";
    folder.getFile().getChildFile(XGMSLibrary::FILE_NAME_S).replaceWithText(text);

    XGMSLibrary const library(folder.getFile());
    auto const& entries = library.entries();
    size_t kept = 0;
    for (auto const& row : rows)
    {
        if (!row.kept)
            continue;
        ++kept;
        auto const* found = library.find(row.change);
        ASSERT_NE(found, nullptr) << row.line;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(found->m_texts[i], row.texts[i]) << row.line;
    }
    // The lookups prove that each kept row is present; the equal count proves that no refused line
    // came in beside them.
    EXPECT_EQ(entries.size(), kept);
    auto const key = [](InstrumentChange const& c) { return std::make_tuple(c.m_msb, c.m_lsb, c.m_program); };
    // Strictly less, so duplicates fail as well as disorder. The row 8,0,4 is written before 0,0,0
    // but has to end up last.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(key(entries[i - 1].m_change), key(entries[i].m_change)) << i;
    // This key falls between the entries 0,1,0 and 1,0,3, so a search that returned the nearest
    // following entry without checking for an exact match would fail here.
    EXPECT_EQ(library.find({ 0, 1, 1 }), nullptr);

    folder.getFile().deleteRecursively();
}

TEST(XGMSLibrary, MissingFileGivesAnEmptyCatalogue)
{
    XGMSLibrary const library(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("no-such-folder-xgms"));
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(library.find({ 0, 0, 0 }), nullptr);
}
