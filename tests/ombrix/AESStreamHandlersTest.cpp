/*
 * Checks where a stream handler gets its two key texts: from the key file's table, picked by a
 * hint per key, or from a text passed to its constructor.
 */
#include "ombrix/AESStreamHandlers.h"

#include "LibraryFixture.h"

#include <gtest/gtest.h>

namespace
{
using ombrix::AESGenericStreamHandler;
using ombrix::KeyTable;

class AESStreamHandlersTest : public ombrix_testing::LibraryFixture
{};

TEST_F(AESStreamHandlersTest, KeyTextsComeFromTheKeyFileByHint)
{
    EXPECT_EQ(KeyTable::file(), workingFolder().getChildFile("content.keys"));
    struct Case
    {
        int hint1, hint2;
        char const* key1;
        char const* key2;
    };
    // Hints 0 and 31 are the ends of the table. With -1 the first key falls back to entry 0 and
    // the second to entry 1.
    for (auto const& c :
         { Case { 3, 5, "test key text 3", "test key text 5" }, Case { 0, 31, "test key text 0", "test key text 31" },
           Case { -1, -1, "test key text 0", "test key text 1" } })
    {
        ombrix::AESDeffaultStreamHandler handler;
        handler.setHintKey1(c.hint1);
        handler.setHintKey2(c.hint2);
        EXPECT_EQ(handler.AESKey1(), c.key1);
        EXPECT_EQ(handler.AESKey2(), c.key2);
    }
}

TEST_F(AESStreamHandlersTest, GenericHandlersDrawHintsOrKeepTheirText)
{
    // The hints vary from handler to handler, so many are made to give a value outside 0 to 31 a
    // chance to show.
    for (int i = 0; i < 50; ++i)
    {
        AESGenericStreamHandler handler;
        EXPECT_GE(handler.hintKey1(), 0);
        EXPECT_LT(handler.hintKey1(), 32);
        EXPECT_GE(handler.hintKey2(), 0);
        EXPECT_LT(handler.hintKey2(), 32);
        EXPECT_EQ(handler.AESKey1(), KeyTable::entry(handler.hintKey1()));
    }
    AESGenericStreamHandler keyed("user text");
    EXPECT_EQ(keyed.hintKey1(), -1);
    EXPECT_EQ(keyed.AESKey1(), "user text");
    EXPECT_EQ(keyed.AESKey2(), "user text");
    // A reading stream that restores table hints into a keyed handler reads the table.
    keyed.setHintKey1(4);
    EXPECT_EQ(keyed.AESKey1(), "test key text 4");
}

TEST_F(AESStreamHandlersTest, AMissingKeyFileGivesEmptyTexts)
{
    KeyTable::file().deleteFile();
    // Makes the table look at the file again, whatever it had read before.
    KeyTable::reload();
    ombrix::AESDeffaultStreamHandler handler;
    EXPECT_EQ(handler.AESKey1(), "");
    // A negative index gives an empty text too.
    EXPECT_EQ(KeyTable::entry(-3), "");
}
} // namespace
