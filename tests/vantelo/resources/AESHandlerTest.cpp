/*
 * Checks how key texts get from a key file through the ContentKeys table into the stream handlers,
 * and from there into protected streams and JSON files. The fixture writes a key file, names it in
 * the settings and then reloads the table, so every test starts from the same numbered entries. An
 * expected text such as "key-17" therefore shows which slot a handler picked. The last tests
 * remove the file and reload, then check what the handlers, the JSON writer and the log do without
 * keys.
 */
#include "../settings/SettingsFixture.h"

#include "kormi/JSON.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "support/LogCapture.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/resources/ContentKeys.h"

using namespace vantelo;
using vantelo::testing::SettingsFixture;

namespace
{
/** A key file of 49 distinct texts (32 hint entries, 17 kind entries) named by the setting, loaded afresh. */
class ContentKeysFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        juce::StringArray lines;
        for (int i = 0; i < 49; ++i)
            lines.add("key-" + juce::String(i));
        m_keyFile = m_home.folder().getChildFile("keys/content.keys");
        m_keyFile.getParentDirectory().createDirectory();
        // The lines end in CRLF and there is a break after the last one. The tests still expect
        // exactly 49 entries, so neither the carriage return nor the final break may end up in the
        // table.
        ASSERT_TRUE(m_keyFile.replaceWithText(lines.joinIntoString("\r\n") + "\r\n"));
        manager().getProperties().setValue("lib::content_keys_file", m_keyFile.getFullPathName());
        // Comes after both the file and the setting are in place, so that what is read belongs to
        // this test.
        ContentKeys::reload();
    }

    void TearDown() override
    {
        // Runs before the base teardown, in the reverse order of SetUp, while the settings are
        // still there.
        ContentKeys::reload();
        SettingsFixture::TearDown();
    }

    juce::File m_keyFile;
};

TEST_F(ContentKeysFixture, TableIsReadFromTheKeyFileNamedBySetting)
{
    EXPECT_EQ(ContentKeys::file(), m_keyFile);
    EXPECT_EQ(ContentKeys::size(), 49);
    EXPECT_EQ(ContentKeys::entry(0), "key-0");
    EXPECT_EQ(ContentKeys::entry(48), "key-48");
    // An index past the end is taken modulo the size, 50 % 49 = 1, but a negative index gives an
    // empty text instead of counting from the end.
    EXPECT_EQ(ContentKeys::entry(50), "key-1"); // wraps
    EXPECT_EQ(ContentKeys::entry(-1), "");
}

TEST_F(ContentKeysFixture, AnotherKeyFileInTheSettingIsReadOnNextUse)
{
    EXPECT_EQ(ContentKeys::entry(0), "key-0");
    auto const other = m_home.folder().getChildFile("other.keys");
    ASSERT_TRUE(other.replaceWithText("alpha\nbeta\n"));
    // There is no reload() here on purpose: the changed path alone must make the next call replace
    // the 49 entries with these two.
    manager().getProperties().setValue("lib::content_keys_file", other.getFullPathName());
    EXPECT_EQ(ContentKeys::size(), 2);
    EXPECT_EQ(ContentKeys::entry(1), "beta");
}

TEST_F(ContentKeysFixture, DefaultHandlerPicksItsTextsByHint)
{
    struct Case
    {
        int hint1, hint2;
        char const* key1;
        char const* key2;
    };
    // A negative hint means "not set" and falls back to entry 0 for the first text and entry 1 for
    // the second, so -7 acts like -1.
    for (auto const& c :
         { Case { -1, -1, "key-0", "key-1" }, Case { 5, 31, "key-5", "key-31" }, Case { 0, -7, "key-0", "key-1" } })
    {
        AESDeffaultStreamHandler handler;
        handler.setHintKey1(c.hint1);
        handler.setHintKey2(c.hint2);
        EXPECT_EQ(handler.AESKey1(), c.key1);
        EXPECT_EQ(handler.AESKey2(), c.key2);
    }
}

TEST_F(ContentKeysFixture, ResourceHandlerUsesItsKindsEntryForTheSecondText)
{
    Resource::AESHandler audio(Resource::Audio);
    EXPECT_EQ(audio.hintKey1(), -1);
    EXPECT_EQ(audio.hintKey2(), -1);
    EXPECT_EQ(audio.AESKey1(), "key-0");
    // Without hints the first text is entry 0, as in the default handler, but the second is found
    // by the kind's number instead of at the fixed entry 1.
    EXPECT_EQ(audio.AESKey2(), "key-" + juce::String(ContentKeys::kKindBase + Resource::Audio));

    Resource::AESHandler program(Resource::Program, 3);
    EXPECT_EQ(program.hintKey1(), 3);
    EXPECT_EQ(program.AESKey1(), "key-3");
    EXPECT_NE(program.AESKey2(), audio.AESKey2());

    kormi::crypto::AESStreamHandler& base = audio; // used through the stream interface
    base.setHintKey1(7);
    EXPECT_EQ(base.AESKey1(), "key-7");
}

/** Protects text with the writing handler, then reads it back with the reading one. */
juce::String protectAndRead(kormi::crypto::AESStreamHandler* writer, kormi::crypto::AESStreamHandler* reader)
{
    juce::MemoryBlock stored;
    {
        // The inner scope destroys the output stream before reading starts, so that everything it
        // still holds has reached the memory block.
        kormi::crypto::AESOutputStream out(new juce::MemoryOutputStream(stored, false), writer);
        out << "Bossa Nova, 4/4, 128 bpm";
    }
    kormi::crypto::AESInputStream in(new juce::MemoryInputStream(stored, true), reader);
    // Both checks also run for the mismatched pair below: reading with the wrong kind reports no
    // error and shows only in the text.
    EXPECT_TRUE(in.isEncrypted());
    EXPECT_TRUE(in.getErrorText().isEmpty()) << in.getErrorText();
    return in.readEntireStreamAsString();
}

TEST_F(ContentKeysFixture, ProtectedStreamsReadBackWithAFreshHandlerOfTheSameKind)
{
    auto* writer = new AESDeffaultStreamHandler();
    writer->setHintKey1(5);
    writer->setHintKey2(17);
    // The reader gets no hints and would pick entries 0 and 1 by itself, so the protected stream
    // has to lead it to entries 5 and 17.
    EXPECT_EQ(protectAndRead(writer, new AESDeffaultStreamHandler()), "Bossa Nova, 4/4, 128 bpm");

    EXPECT_EQ(protectAndRead(new Resource::AESHandler(Resource::Audio), new Resource::AESHandler(Resource::Audio)),
              "Bossa Nova, 4/4, 128 bpm");
    EXPECT_NE(protectAndRead(new Resource::AESHandler(Resource::Audio), new Resource::AESHandler(Resource::Style)),
              "Bossa Nova, 4/4, 128 bpm");
}

TEST_F(ContentKeysFixture, MissingKeyFileGivesEmptyTextsAndIsLoggedWithoutKeys)
{
    ASSERT_TRUE(m_keyFile.deleteFile());
    ContentKeys::reload();
    testing_support::LogCapture log;
    AESDeffaultStreamHandler handler;
    EXPECT_EQ(handler.AESKey1(), "");
    EXPECT_EQ(handler.AESKey2(), "");
    auto const errors = log.texts(spdlog::level::err);
    // Two lookups give one error, so the failed load is not reported again for each text. The
    // assertion also guards the access to errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("content.keys"), std::string::npos);
}

TEST_F(ContentKeysFixture, WritingProtectedContentWithoutKeysFailsAndWritesNothing)
{
    auto const target = m_home.folder().getChildFile("songs/Song.json");
    auto const fresh = m_home.folder().getChildFile("songs/New.json");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE(target.replaceWithText("{\"old\": 1}"));
    ASSERT_TRUE(m_keyFile.deleteFile());
    ContentKeys::reload();

    testing_support::LogCapture log;
    for (auto const& file : { target, fresh })
    {
        // This handler lives on the stack and is passed by address, so writeJSON must not delete
        // it.
        Resource::AESHandler handler(Resource::Style);
        EXPECT_FALSE(kormi::writeJSON(file, juce::var(42), &handler)) << file.getFileName();
    }
    EXPECT_EQ(target.loadFileAsString(), "{\"old\": 1}") << "the old file is kept";
    EXPECT_FALSE(fresh.exists());
    // The one file is Song.json; a partly written New.json or a leftover temporary file would make
    // it two.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file left";
    EXPECT_TRUE(
        log.contains("Failed to write " + target.getFullPathName().toStdString() + ": no content key is installed",
                     spdlog::level::critical));
}

TEST_F(ContentKeysFixture, LoggedMessagesNeverHoldKeyTexts)
{
    testing_support::LogCapture log;
    Resource::AESHandler handler(Resource::Style);
    (void) handler.AESKey1();
    (void) handler.AESKey2();
    // All 49 entries start with this prefix, so one search covers them, and the path of the key
    // file does not contain it.
    for (auto const& text : log.texts())
        EXPECT_EQ(text.find("key-"), std::string::npos) << text;
}
} // namespace
