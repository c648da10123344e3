#include "crypto/TestKeys.h"
#include "kormi/JSON.h"
#include "support/LogCapture.h"
#include "support/SyncRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/resource.h>

using testing_support::LogCapture;

namespace
{
class JSONFiles : public ::testing::Test
{
protected:
    JSONFiles() { m_folder.createDirectory(); }
    ~JSONFiles() override { m_folder.deleteRecursively(); }

    juce::File file(juce::String const& name) const { return m_folder.getChildFile(name); }

    std::vector<std::string> criticals() const { return m_log.texts(spdlog::level::critical); }

    juce::File m_folder = juce::File::createTempFile("json");
    LogCapture m_log;
};

juce::var object(std::initializer_list<std::pair<char const*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (auto const& [name, value] : members)
        o->setProperty(name, value);
    return juce::var(o);
}

/*  Lowers the process's file-size limit for a scope, so writes past it fail as on a
    full disk (even for root); SIGXFSZ is ignored so the write returns an error instead.
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

TEST_F(JSONFiles, ReadFailuresLogTheirExactText)
{
    auto const missing = file("missing.json");
    EXPECT_TRUE(kormi::readJSON(missing).isVoid());
    auto const reason = juce::FileInputStream(missing).getStatus().getErrorMessage();
    EXPECT_EQ(criticals(), std::vector<std::string> { "Failed to read " + missing.getFullPathName().toStdString() + ": "
                                                      + reason.toStdString() });

    m_log.clear();
    auto const bad = file("bad.json");
    ASSERT_TRUE(bad.replaceWithText("{ \"a\": 1, "));
    EXPECT_TRUE(kormi::readJSON(bad).isVoid());
    EXPECT_EQ(criticals(), std::vector<std::string> { "Failed to read " + bad.getFullPathName().toStdString()
                                                      + ": JSON parsing has failed" });
}

TEST_F(JSONFiles, WritesNonFiniteNumbersAsNull)
{
    auto const f = file("numbers.json");
    juce::Array<juce::var> values { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(), 1.5 };
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "values", values } })));
    auto const back = kormi::readJSON(f);
    auto const* array = back["values"].getArray();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((*array)[i].isVoid()) << i;
    EXPECT_EQ(static_cast<double>((*array)[3]), 1.5);
    EXPECT_TRUE(criticals().empty());
}

TEST_F(JSONFiles, AShortValueReplacesALongerFileWhole)
{
    auto const f = file("replace.json");
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "long", juce::String::repeatedString("x", 5000) } })));
    ASSERT_TRUE(kormi::writeJSON(f, juce::Array<juce::var> { 7 }));
    EXPECT_EQ(f.loadFileAsString().removeCharacters(" \r\n"), "[7]");
    EXPECT_EQ(juce::JSON::toString(kormi::readJSON(f), true), "[7]");
    // No temporary file stays behind.
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(JSONFiles, TheTemporaryFileReachesTheDiskBeforeItReplacesTheTarget)
{
    // Without the flush, a power cut just after the rename can leave an empty file.
    auto const f = file("durable.json");
    kormi_testing::TableHandler keys;
    for (auto* handler : { static_cast<kormi_testing::TableHandler*>(nullptr), &keys })
    {
        f.deleteFile();
        {
            testing_support::SyncRecorder syncs(f);
            ASSERT_TRUE(kormi::writeJSON(f, juce::var(1), handler));
            EXPECT_TRUE(syncs.flushedTemporaryBefore({})) << "new file, protected: " << (handler != nullptr);
        }
        auto const first = testing_support::SyncRecorder::bytesOf(f);
        testing_support::SyncRecorder syncs(f);
        ASSERT_TRUE(kormi::writeJSON(f, juce::var(2), handler));
        EXPECT_TRUE(syncs.flushedTemporaryBefore(first)) << "replaced file, protected: " << (handler != nullptr);
    }
}

TEST_F(JSONFiles, AFailedWriteLeavesTheOldFileIntact)
{
    auto const f = file("keep.json");
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "old", true } })));
    auto const before = f.loadFileAsString();

    {
        FileSizeLimit limit(1000);
        EXPECT_FALSE(kormi::writeJSON(f, object({ { "new", juce::String::repeatedString("y", 40000) } })));
    }
    EXPECT_EQ(f.loadFileAsString(), before);
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ(criticals().size(), 1u);
    EXPECT_EQ(criticals()[0].rfind("Failed to write " + f.getFullPathName().toStdString() + ": ", 0), 0u);

    m_log.clear();
    auto const nowhere = file("no folder").getChildFile("x.json");
    EXPECT_FALSE(kormi::writeJSON(nowhere, juce::var(1)));
    ASSERT_EQ(criticals().size(), 1u);
    EXPECT_EQ(criticals()[0].rfind("Failed to write " + nowhere.getFullPathName().toStdString() + ": ", 0), 0u);
}

TEST_F(JSONFiles, AProtectedFileRoundTrips)
{
    auto const f = file("protected.json");
    auto const value = object({ { "name", "Ballad" }, { "tempo", 72 } });
    kormi_testing::TableHandler writer(kormi_testing::TableHandler::makeText(1), 3, -1);
    ASSERT_TRUE(kormi::writeJSON(f, value, &writer));

    juce::MemoryBlock bytes;
    f.loadFileAsData(bytes);
    ASSERT_GT(bytes.getSize(), 32u);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<char const*>(bytes.getData()), 4), "QUAM");

    kormi_testing::TableHandler reader(kormi_testing::TableHandler::makeText(1));
    auto const back = kormi::readJSON(f, &reader);
    EXPECT_EQ(juce::JSON::toString(back), juce::JSON::toString(value));
    EXPECT_EQ(reader.hintKey1(), 3);
    EXPECT_TRUE(criticals().empty());

    // Without its handler the file is not JSON.
    EXPECT_TRUE(kormi::readJSON(f).isVoid());
    EXPECT_EQ(criticals().size(), 1u);
}
