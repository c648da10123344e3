#include "ScriptFixture.h"

#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/Header.h"
#include "vantelo/resources/ContentKeys.h"

#include <map>
#include <set>

using namespace vantelo;
using vantelo::testing::ScriptFixture;
using Level = spdlog::level::level_enum;

namespace
{
using Texts = std::vector<std::string>;

/** Content keys installed from a key file, and a folder of small plain files. */
class ProtectFixture : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        juce::StringArray keys;
        for (int i = 0; i < 49; ++i)
            keys.add("content-key-" + juce::String(i));
        auto const keyFile = m_home.folder().getChildFile("content.keys");
        ASSERT_TRUE(keyFile.replaceWithText(keys.joinIntoString("\n") + "\n"));
        manager().getProperties().setValue("lib::content_keys_file", keyFile.getFullPathName());
        ContentKeys::reload();
        m_folder = m_home.folder().getChildFile("content");
        ASSERT_TRUE(m_folder.createDirectory());
    }

    void TearDown() override
    {
        ContentKeys::reload();
        ScriptFixture::TearDown();
    }

    /** A file of distinct bytes, longer than one copy piece so the copy loops. */
    juce::File plain(juce::String const& name, int length = 20000)
    {
        auto const file = m_folder.getChildFile(name);
        juce::MemoryBlock bytes((size_t) length);
        for (int i = 0; i < length; ++i)
            bytes[i] = (char) ((i * 7 + name.hashCode()) & 0xFF);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        m_original[name] = bytes;
        return file;
    }

    juce::MemoryBlock bytes(juce::String const& name) const
    {
        juce::MemoryBlock block;
        m_folder.getChildFile(name).loadFileAsData(block);
        return block;
    }

    bool isProtected(juce::String const& name) const
    {
        auto const block = bytes(name);
        return kormi::crypto::Header::startsWithMagic(block.getData(), block.getSize());
    }

    /** The header's two hints. */
    std::pair<int, int> hints(juce::String const& name) const
    {
        auto const block = bytes(name);
        auto const header = kormi::crypto::Header::parse(static_cast<uint8_t const*>(block.getData()));
        return { header.hint1, header.hint2 };
    }

    /** The file read back through a protected-file stream with the handler. */
    juce::MemoryBlock readBack(juce::String const& name, kormi::crypto::AESStreamHandler* handler) const
    {
        kormi::crypto::AESInputStream stream(new juce::FileInputStream(m_folder.getChildFile(name)), handler);
        EXPECT_TRUE(stream.isEncrypted());
        juce::MemoryBlock block;
        stream.readIntoMemoryBlock(block);
        return block;
    }

    bool unchanged(juce::String const& name) const { return bytes(name) == m_original.at(name); }

    juce::String path(juce::String const& name) const { return m_folder.getChildFile(name).getFullPathName(); }

    juce::File m_folder;
    std::map<juce::String, juce::MemoryBlock> m_original;
};

TEST_F(ProtectFixture, AFileIsProtectedInPlaceAndReadsBackEqual)
{
    plain("song.txt");
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder.getChildFile("song.txt")) + ")"));
    ASSERT_TRUE(isProtected("song.txt"));
    EXPECT_EQ(readBack("song.txt", new AESDeffaultStreamHandler()), m_original["song.txt"]);
    EXPECT_EQ(m_folder.findChildFiles(juce::File::findFiles, false).size(), 1); // no temporary left
    EXPECT_TRUE(m_front.m_shown.empty());

    // A second run refuses and leaves the file as it is.
    auto const once = bytes("song.txt");
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder.getChildFile("song.txt")) + ")"));
    EXPECT_EQ(at(Level::critical), Texts { "File " + path("song.txt").toStdString() + " already encrypted" });
    EXPECT_EQ(bytes("song.txt"), once);
}

TEST_F(ProtectFixture, TheResourceFormUsesTheGivenKeyText)
{
    plain("a.sty");
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder.getChildFile("a.sty")) + ", 'style', 'my secret')"));
    ASSERT_TRUE(isProtected("a.sty"));
    EXPECT_EQ(hints("a.sty"), std::make_pair(-1, -1));
    EXPECT_EQ(readBack("a.sty", new AESCryptoHandler(Resource::Type::Style, "my secret")), m_original["a.sty"]);
    EXPECT_NE(readBack("a.sty", new AESCryptoHandler(Resource::Type::Style, "other")), m_original["a.sty"]);
}

TEST_F(ProtectFixture, EachFileDrawsItsOwnHints)
{
    std::set<std::pair<int, int>> drawn;
    for (int i = 0; i < 6; ++i)
    {
        auto const name = "f" + juce::String(i) + ".bin";
        plain(name, 100);
        EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder.getChildFile(name)) + ")"));
        auto const pair = hints(name);
        EXPECT_TRUE(pair.first >= 0 && pair.first < 32 && pair.second >= 0 && pair.second < 32);
        EXPECT_EQ(readBack(name, new AESDeffaultStreamHandler()), m_original[name]);
        drawn.insert(pair);
    }
    EXPECT_GT(drawn.size(), 1u);
}

TEST_F(ProtectFixture, AFolderJobConvertsNamesWithADot)
{
    plain("a.txt");
    plain("b.bin");
    plain("nodot");
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder) + ")"));
    EXPECT_TRUE(isProtected("a.txt"));
    EXPECT_TRUE(isProtected("b.bin"));
    EXPECT_TRUE(unchanged("nodot"));

    ASSERT_EQ(m_front.m_shown.size(), 1u);
    auto const& shown = m_front.m_shown.front();
    EXPECT_EQ(shown.title, "Encrypting...");
    EXPECT_FALSE(shown.canCancel);
    auto messages = shown.progress.m_messages;
    messages.sort(false);
    EXPECT_EQ(messages, juce::StringArray({ "a.txt", "b.bin" }));
    EXPECT_EQ(shown.progress.m_values, (std::vector<double> { 0.5, 1.0 }));
}

TEST_F(ProtectFixture, AFolderJobStopsAtAProtectedFile)
{
    for (auto const* name : { "a.txt", "b.txt", "c.txt" })
        plain(name);
    auto const files = m_folder.findChildFiles(juce::File::findFiles, true, "*.*");
    ASSERT_EQ(files.size(), 3);
    // The file listed second is protected already.
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(files[1]) + ")"));
    auto const middle = bytes(files[1].getFileName());
    m_log->clear();

    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder) + ")"));
    EXPECT_TRUE(isProtected(files[0].getFileName()));
    EXPECT_EQ(bytes(files[1].getFileName()), middle);
    EXPECT_TRUE(unchanged(files[2].getFileName()));
    EXPECT_EQ(at(Level::critical), Texts { "File " + files[1].getFullPathName().toStdString() + " already encrypted" });
}

TEST_F(ProtectFixture, WrongCallsConvertNothing)
{
    plain("a.txt");
    plain("b.txt");
    auto const file = quoted(m_folder.getChildFile("a.txt"));
    auto const folder = quoted(m_folder);
    struct Case
    {
        juce::String script;
        Texts critical;
    };
    Case const cases[] = {
        { "Protector.encrypt()", { "Invalid number of arguments" } },
        { "Protector.encrypt('/no/such/file')", { "File /no/such/file does not exist" } },
        { "Protector.encrypt(" + file + ", 'nosuchtype', 'key')", { "Unknown resource type: nosuchtype" } },
        { "Protector.encrypt(" + file + ", 'style')", { "Invalid number of arguments" } },
        // A folder job stops at its first file: one record.
        { "Protector.encrypt(" + folder + ", 'style')", { "Invalid number of arguments" } },
        { "Protector.encrypt(" + folder + ", 'style', 'key', 'more')", { "Invalid number of arguments" } },
        { "Protector.encrypt(" + folder + ", 'nosuchtype', 'key')", { "Unknown resource type: nosuchtype" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.script.toStdString());
        m_log->clear();
        EXPECT_TRUE(run(c.script));
        EXPECT_EQ(at(Level::critical), c.critical);
        EXPECT_TRUE(unchanged("a.txt"));
        EXPECT_TRUE(unchanged("b.txt"));
    }
}

TEST_F(ProtectFixture, WithoutContentKeysTheFileIsKept)
{
    manager().getProperties().setValue("lib::content_keys_file",
                                       m_home.folder().getChildFile("none.keys").getFullPathName());
    ContentKeys::reload();
    plain("a.txt");
    EXPECT_TRUE(run("Protector.encrypt(" + quoted(m_folder.getChildFile("a.txt")) + ")"));
    EXPECT_TRUE(unchanged("a.txt"));
    EXPECT_FALSE(at(Level::critical).empty());
    EXPECT_EQ(m_folder.findChildFiles(juce::File::findFiles, false).size(), 1);
}
} // namespace
