#include "kormi/WriterTemporary.h"

#include <gtest/gtest.h>

namespace
{
namespace writer_temporary_test
{
// juce::TemporaryFile names its copy "<target name>_temp<hex of 32 random bits><extension>",
// "." first when hidden, and adds digits when that name is taken.
TEST(WriterTemporaryName, TellsTheWritersCopiesFromResourceNames)
{
    struct Case
    {
        char const* name;
        bool temporary;
    };
    Case const cases[] = {
        { "First Bank_temp5f1a09c2.json", true },
        { "First Bank_temp7.json", true },
        { ".First Bank_tempd00dfeed.json", true },
        { "Pop_temp1a2b3c4d2.sty", true }, // the name was taken: a digit more
        { "Chorus_temple_temp0ff1ce.json", true },
        { "Notes_tempabc", true }, // a target without extension
        { "First Bank.json", false },
        { ".hidden.json", false },
        { "Chorus_temp.json", false }, // nothing after the marker
        { "Bass_tempo.json", false },
        { "Chorus_temple.json", false },
        { "Loud_TEMP1A2B.json", false }, // the hex is lower case
        { "Loud_temp1A2B.json", false },
        { "Long_temp0123456789abcdef.json", false },
        { "temp_1a2b.mid", false }, // the name of a copy in the system's temporary folder
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(kormi::isWriterTemporaryName(c.name), c.temporary) << c.name;
}

// The names juce::TemporaryFile itself makes beside targets of every shape.
TEST(WriterTemporaryName, KnowsEveryCopyJuceMakesBesideATarget)
{
    auto const folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    for (auto const* target : { "First Bank.json", "Pop.sty", "Notes", "Chorus_temple.json", "a.b.c" })
        for (int const flags : { 0, (int) juce::TemporaryFile::useHiddenFile })
            for (int round = 0; round < 20; ++round)
            {
                juce::TemporaryFile temp(folder.getChildFile(target), flags);
                EXPECT_TRUE(kormi::isWriterTemporaryName(temp.getFile().getFileName())) << temp.getFile().getFileName();
                EXPECT_FALSE(kormi::isWriterTemporaryName(target)) << target;
            }
}
} // namespace writer_temporary_test
} // namespace
