/*
 * Exercises the library object that the processors of a process share: its lifetime through join
 * and leave, the log and folders it sets up, the mapping between files and stored paths, and the
 * choice of a reader for a sample file. The first test drives join and leave itself, while the
 * others get the library from the fixture's startLibrary. The log is written asynchronously and
 * the library's threads open files of their own, so the helpers poll for up to about a second
 * instead of looking once.
 */
#include "ombrix/Ombrix.h"

#include "LibraryFixture.h"
#include "ombrix/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using ombrix::lib;
using ombrix::Resource;

// Turns the address of an int into a distinct, non-null identity for join and leave. No processor
// exists behind it, so it may only be stored and compared; calling through it is undefined
// behaviour. The int must outlive its membership.
ombrix::PluginProcessor* fakeProcessor(int& tag)
{
    return reinterpret_cast<ombrix::PluginProcessor*>(&tag);
}

/** The log file's lines once the asynchronous logger has written at least count. */
juce::StringArray logLines(juce::File const& logFile, int count)
{
    juce::StringArray lines;
    // At most 200 tries, 5 ms apart. When time runs out the lines found so far are returned, so a
    // caller must still check how many there are.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        ombrix::log().flush();
        lines = juce::StringArray::fromLines(logFile.loadFileAsString().trimEnd());
        // StringArray gives an empty string for an index past its end, so lines[0] is allowed even
        // when the file is empty or missing.
        if (lines.size() >= count && lines[0].isNotEmpty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lines;
}

// Linux shows one entry here for each open descriptor of the process. The listing may hold one
// open itself, so counts are only meaningful compared with each other.
int openDescriptors()
{
    return juce::File("/proc/self/fd").getNumberOfChildFiles(juce::File::findFilesAndDirectories);
}

/** The descriptor count once it has come back to at most the given one, waiting up to a second:
    the library's own threads open and close files of their own meanwhile, a leak stays. */
int openDescriptorsSettledTo(int expected)
{
    auto count = openDescriptors();
    for (int i = 0; i < 200 && count > expected; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = openDescriptors();
    }
    // A count still too high is returned as it is, so that the caller's expectation fails and
    // shows it.
    return count;
}

class OmbrixTest : public ombrix_testing::LibraryFixture
{
protected:
    juce::File logFile() const { return workingFolder().getChildFile("Logs/log.txt"); }
};

TEST_F(OmbrixTest, ProcessorsShareOneLibraryUntilTheLastLeaves)
{
    int first = 0, second = 0, third = 0;
    auto& library = lib::join(fakeProcessor(first));
    EXPECT_EQ(&lib::join(fakeProcessor(second)), &library);
    EXPECT_EQ(library.m_processors,
              (std::vector<ombrix::PluginProcessor*> { fakeProcessor(first), fakeProcessor(second) }));

    lib::leave(fakeProcessor(first));
    ASSERT_EQ(lib::instance(), &library);
    EXPECT_EQ(library.m_processors.size(), 1u);
    ombrix::log().info("from the first library");
    // Waits for the two starting lines and this message. Were the message not yet on disk, its
    // absence from the next log would prove nothing.
    logLines(logFile(), 3);

    lib::leave(fakeProcessor(second));
    EXPECT_EQ(lib::instance(), nullptr);

    // Joining after the last leave starts a new library. The old reference is not used from here
    // on.
    lib::join(fakeProcessor(third));
    ASSERT_NE(lib::instance(), nullptr);
    auto const lines = logLines(logFile(), 2);
    EXPECT_FALSE(lines.joinIntoString("\n").contains("from the first library")); // a fresh log.txt
    lib::leave(fakeProcessor(third));
    EXPECT_EQ(lib::instance(), nullptr);
}

TEST_F(OmbrixTest, StartsTheLogAndTheFolders)
{
    // Creating the file first also makes the missing Logs folder; the text then stands for a
    // leftover that starting must clear.
    logFile().create();
    logFile().replaceWithText("an earlier run\n");
    auto& library = startLibrary();

    auto const lines = logLines(logFile(), 2);
    ASSERT_GE(lines.size(), 2);
    // Each ? matches one character, so any time of day fits; the false keeps upper and lower case
    // distinct.
    EXPECT_TRUE(lines[0].matchesWildcard("[??:??:??] Working Directory: " + workingFolder().getFullPathName(), false))
        << lines[0];
    EXPECT_TRUE(lines[1].matchesWildcard("[??:??:??] Read Ahead Implementation = 2", false)) << lines[1];
    EXPECT_FALSE(lines.contains("an earlier run"));

    EXPECT_EQ(library.m_workingDirectory, workingFolder());
    for (auto const* name : { "Library", "SampleMaps", "Samples", "Logs" })
        EXPECT_TRUE(workingFolder().getChildFile(name).isDirectory()) << name;

    juce::StringArray names;
    for (int i = 0; i < library.m_formatManager.getNumKnownFormats(); ++i)
        names.add(library.m_formatManager.getKnownFormat(i)->getFormatName());
    // The order counts as well as the names: formatIndexFor and the preferred index of
    // createReaderFor are positions in this list, with the Korg format at 3.
    EXPECT_EQ(names, juce::StringArray({ "WAV file", "AIFF file", "FLAC file", "Korg Sample File" }));
    EXPECT_EQ(library.m_formatManager.getDefaultFormat(), library.m_formatManager.getKnownFormat(0));
}

TEST_F(OmbrixTest, AnUnopenableLogFileLeavesTheConsole)
{
    // A directory cannot be opened for writing as a file, so starting has to carry on without the
    // log file.
    logFile().createDirectory(); // a folder where the file should be
    auto& library = startLibrary();
    ombrix::log().info("still logging");
    EXPECT_TRUE(library.m_workingDirectory.isDirectory());
}

TEST_F(OmbrixTest, StoredPathsStayUnderTheirRoot)
{
    auto& library = startLibrary();
    auto const samples = library.getRoot(Resource::Samples);
    auto const libraryRoot = library.getRoot(Resource::Library);
    EXPECT_EQ(samples, workingFolder().getChildFile("Samples"));
    EXPECT_EQ(library.getRoot(Resource::SampleMaps), workingFolder().getChildFile("SampleMaps"));
    EXPECT_EQ(library.getRoot(Resource::Logs), workingFolder().getChildFile("Logs"));
    EXPECT_EQ(library.getRoot(static_cast<Resource>(4)), juce::File());

    struct Relative
    {
        juce::File file;
        Resource resource;
        juce::String expected;
    };
    // The leading slash stands for the resource's root, not the disk's. The root itself becomes
    // "/", and a file outside the given root becomes an empty string, even when it lies under
    // another resource's root.
    Relative const relative[] = {
        { samples, Resource::Samples, "/" },
        { samples.getChildFile("A/B/c.wav"), Resource::Samples, "/A/B/c.wav" },
        { libraryRoot.getChildFile("Drums/Kit.oinst"), Resource::Library, "/Drums/Kit.oinst" },
        { libraryRoot.getChildFile("Drums/Kit.oinst"), Resource::Samples, "" },
        { workingFolder().getChildFile("Samples2/x.wav"), Resource::Samples, "" }, // a sibling sharing the prefix
        { juce::File("/elsewhere/x.wav"), Resource::Samples, "" },
        { samples.getChildFile("x.wav"), static_cast<Resource>(7), "" },
    };
    for (auto const& c : relative)
        EXPECT_EQ(library.toRelative(c.file, c.resource), c.expected) << c.file.getFullPathName();

    struct Absolute
    {
        juce::String text;
        Resource resource;
        juce::File expected;
    };
    // A "." is dropped, but a ".." is refused even where it would stay inside: "/A/.." would lead
    // back to Samples itself. What follows the first slash must not be absolute either, since
    // getChildFile would take "/etc/passwd" or "~/x" as a path of its own and leave the root.
    Absolute const absolute[] = {
        { "/", Resource::Samples, samples },
        { "/A/B/c.wav", Resource::Samples, samples.getChildFile("A/B/c.wav") },
        { "/Drums/Kit.oinst", Resource::Library, libraryRoot.getChildFile("Drums/Kit.oinst") },
        { "/A/./c.wav", Resource::Samples, samples.getChildFile("A/c.wav") },
        { "", Resource::Samples, {} },
        { "/../x", Resource::Samples, {} },
        { "/A/../../x", Resource::Samples, {} },
        { "/A/..", Resource::Samples, {} },
        { "//etc/passwd", Resource::Samples, {} },
        { "/~/x", Resource::Samples, {} },
        { "/x.wav", static_cast<Resource>(-1), {} },
    };
    for (auto const& c : absolute)
        EXPECT_EQ(library.toAbsolute(c.text, c.resource), c.expected) << c.text;

    auto const nested = samples.getChildFile("A/B/c.wav");
    EXPECT_EQ(library.toAbsolute(library.toRelative(nested, Resource::Samples), Resource::Samples), nested);
}

TEST_F(OmbrixTest, ReadersComeFromTheFormatThatKnowsTheFile)
{
    auto& library = startLibrary();
    auto const folder = library.getSamplesDirectory();

    // Builds a small KSF file from chunks, each a four-letter tag, a big-endian size and a body.
    // The size 16 of the second covers three four-byte integers and four single bytes.
    juce::MemoryOutputStream ksf;
    ksf.write("SMP1", 4);
    ksf.writeIntBigEndian(32);
    for (int i = 0; i < 32; ++i)
        ksf.writeByte(0);
    ksf.write("SMD1", 4);
    ksf.writeIntBigEndian(16);
    ksf.writeIntBigEndian(32000);
    for (int b : { 0, 0, 1, 16 })
        ksf.writeByte(static_cast<char>(b));
    ksf.writeIntBigEndian(2);
    ksf.writeIntBigEndian(0x7fff0001);
    auto const ksfFile = folder.getChildFile("sample.ksf");
    ksfFile.replaceWithData(ksf.getData(), ksf.getDataSize());

    std::unique_ptr<juce::AudioFormatReader> reader(library.createReaderFor(ksfFile));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFormatName(), "Korg");
    EXPECT_EQ(reader->lengthInSamples, 2);
    EXPECT_EQ(library.formatIndexFor(ksfFile), 3);
    // Closes the sample file before the descriptors are counted below.
    reader.reset();

    auto const textFile = folder.getChildFile("notes.wav");
    // The content decides, not the extension: a .wav holding plain text must give no reader.
    textFile.replaceWithText("these are not samples, whatever the name says");
    auto const before = openDescriptors();
    EXPECT_EQ(library.createReaderFor(textFile), nullptr);
    EXPECT_EQ(library.createReaderFor(folder.getChildFile("missing.wav")), nullptr);
    // A failed attempt must close the file it opened, or the count would stay above the earlier
    // one.
    EXPECT_EQ(openDescriptorsSettledTo(before), before);

    // Streams: a preference past the formats counts as none; a null stream gives null.
    EXPECT_EQ(library.createReaderFor(nullptr, 0), nullptr);
    // No preference, the right format, the first index past the end and one far past it: all must
    // reach the Korg format.
    for (int preferred : { -1, 3, 4, 99 })
    {
        // The stream keeps its own copy of the data (true), because getMemoryBlock returns a
        // temporary that is gone while the reader is still in use. Each pass needs a new stream,
        // as the call takes it over.
        std::unique_ptr<juce::AudioFormatReader> fromStream(
            library.createReaderFor(new juce::MemoryInputStream(ksf.getMemoryBlock(), true), preferred));
        ASSERT_NE(fromStream, nullptr) << preferred;
        EXPECT_EQ(fromStream->getFormatName(), "Korg");
    }
    EXPECT_EQ(library.createReaderFor(new juce::MemoryInputStream("plain text", 10, true), 0),
              nullptr); // deleted: no leak
}
} // namespace
