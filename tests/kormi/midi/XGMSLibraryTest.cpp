#include "kormi/midi/XGMSLibrary.h"

#include <gtest/gtest.h>

using kormi::midi::InstrumentChange;
using kormi::midi::XGMSLibrary;

TEST(XGMSLibrary, ReadsOrderedEntriesAndSkipsShortLines)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    folder.getFile().getChildFile(XGMSLibrary::FILE_NAME_S).replaceWithText(
        "msb,lsb,pgm,a,b,c\r\n"                       // header: not numbers
        "8,0,4,Piano,\"Keys, electric\",EP Bright\r\n" // quoted column with a comma
        "0,0,0,Piano,GM,Grand Piano\n"
        "0,0,0\n"                                     // too short
        "\n"
        "0,1,0,Piano,XG,Grand Piano KSP\n"
        "128,0,0,Drums,GS,Too high\n"
        "0,0,5,Piano,GM,EP 2,extra\n");

    XGMSLibrary const library(folder.getFile());
    auto const& entries = library.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].m_change == (InstrumentChange { 0, 0, 0 }));
    EXPECT_TRUE(entries[1].m_change == (InstrumentChange { 0, 0, 5 }));
    EXPECT_TRUE(entries[2].m_change == (InstrumentChange { 0, 1, 0 }));
    EXPECT_TRUE(entries[3].m_change == (InstrumentChange { 8, 0, 4 }));
    EXPECT_EQ(entries[3].m_texts[1], "Keys, electric");
    EXPECT_EQ(entries[3].m_texts[2], "EP Bright");
    EXPECT_EQ(entries[0].m_texts[2], "Grand Piano");

    auto const* found = library.find({ 0, 1, 0 });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_texts[1], "XG");
    EXPECT_EQ(library.find({ 0, 1, 1 }), nullptr);

    folder.getFile().deleteRecursively();
}

TEST(XGMSLibrary, MissingFileGivesAnEmptyCatalogue)
{
    XGMSLibrary const library(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("no-such-folder-xgms"));
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(library.find({ 0, 0, 0 }), nullptr);
}
