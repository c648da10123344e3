/*
 * Drives the plugin's host-facing calls and the export and import of packages against real files.
 * Small builders compose containers, maps and instruments, kit() places a matching set in the
 * library folders, and the tests pass them through the processor's bundle calls or through
 * Exporter and Importer. The package tests then empty the library, so that whatever is found there
 * later came from the import. Packages with bad names, links or sizes are judged twice, by the log
 * or result and by what is on disk. The files have to be in place before a call, as the maps and
 * instruments name each other only by path.
 */
#include "support/ombrix/ChunkBytes.h"
#include "support/FileSizeLimit.h"
#include "support/ZipBytes.h"
#include "PluginKit.h"

#include "ombrix/IProgress.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Packages.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace ombrix_testing;
using ombrix::Resource;

namespace
{
// Makes a mono 16-bit WAV at 48 kHz whose content depends on the seed, so that two containers can
// be told apart. Frame 0 with seed 1 is (101 - 1000) / 32768; the values stay between -1000 and
// 999 steps, far from clipping.
juce::MemoryBlock makeWav(int frames, int seed)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer(1, frames);
    for (int f = 0; f < frames; ++f)
        buffer.setSample(0, f, static_cast<float>(((f * 37 + seed * 101) % 2000) - 1000) / 32768.0f);
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    // The writer owns the output stream. Destroying it completes the WAV header and trims the
    // block to the bytes written, so this has to happen before the block is returned.
    writer.reset();
    return block;
}

/** A samples map (".osamp", version 10) of one region over entry 0 of container. */
Bytes samplesMap(std::string const& container)
{
    Bytes header;
    header.i32(10).str(container).i32(0).i32(0);
    Bytes region;
    // The 1000 equals the number of frames container() asks of makeWav; keep the two in step.
    region.i32(0).i32(60).i32(0).i32(127).i32(0).i32(127).i64(0).i64(1000).i32(0).i64(0).i64(0).i32(0);
    return Bytes().chunk("HDER", header).chunk("RGIN", region);
}

/** An instrument (version 10) with one layer per map name, referring to the maps. */
Bytes instrumentFile(std::vector<std::string> const& maps, std::string const& stored)
{
    Bytes file;
    file.chunk("HDER", Bytes().i32(10)).chunk("INST", Bytes().str(stored).i32(0));
    // Each name becomes a LYER chunk of its own, which is why the instrument from kit() loads with
    // two layers.
    for (auto const& name : maps)
    {
        Bytes layer;
        layer.entity(0, { { 1, -1 }, { 0, -1 }, { 3, -1 }, { 0, -1 }, { 0, -1 } }, {})
            .i32(8)
            .f32(-2.0f)
            .f32(2.0f)
            .i32(0)
            .i32(0);
        layer.chunk("SMMP", Bytes().i32(0).str(name));
        file.chunk("LYER", layer);
    }
    return file;
}

class HostBridge : public PluginFixture
{
protected:
    ombrix::lib& library() { return *ombrix::lib::instance(); }
    juce::File root(Resource r) { return library().getRoot(r); }

    /** A container at name in the samples folder, of one WAV entry. */
    juce::File container(juce::String const& name, int seed)
    {
        auto const wav = makeWav(1000, seed);
        // The builder takes its entry from a file while the payload below is written from memory,
        // both with the same bytes. The WAV is deleted at the end, so only the container remains
        // in the samples folder.
        auto const source = root(Resource::Samples).getChildFile("src" + juce::String(seed) + ".wav");
        source.replaceWithData(wav.getData(), wav.getSize());
        ombrix::Monolithic::Builder builder;
        builder.push("Entry", source);
        juce::MemoryOutputStream out;
        // The header comes first and describes the pushed entries; one chunk per entry follows in
        // the same order.
        ombrix::Monolithic::Builder::writeMaginAndHeader(out, &builder);
        juce::MemoryInputStream in(wav, false);
        ombrix::Monolithic::Builder::writeChunk(out, &in, nullptr);
        auto const file = root(Resource::Samples).getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData(out.getData(), out.getDataSize());
        source.deleteFile();
        return file;
    }

    // The container path is stored as given, relative to the samples folder with a leading slash.
    // It is not checked here, so the container may be written later or not at all.
    juce::File map(juce::String const& name, std::string const& containerPath)
    {
        auto const file = root(Resource::SampleMaps).getChildFile(name);
        file.getParentDirectory().createDirectory();
        auto const bytes = samplesMap(containerPath).data();
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    juce::File instrumentAt(juce::File const& file, std::vector<std::string> const& maps)
    {
        file.getParentDirectory().createDirectory();
        // The instrument stores its own path relative to the library, so it has to be built for
        // the place where it will lie.
        auto const bytes = instrumentFile(maps, library().toRelative(file, Resource::Library).toStdString()).data();
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    /** Two maps over two containers and an instrument in the library using both. */
    juce::File kit()
    {
        container("a.ospl", 1);
        // The subfolder shows how paths are treated: a bundle lists this container as "b.ospl",
        // whereas a package keeps "Sub/b.ospl".
        container("Sub/b.ospl", 2);
        map("A.osamp", "/a.ospl");
        map("B.osamp", "/Sub/b.ospl");
        return instrumentAt(root(Resource::Library).getChildFile("Kit.oinst"), { "A.osamp", "B.osamp" });
    }

    // Runs one whole bundle listing and returns names with their kinds, 0 for a map and 1 for a
    // container. When bundle_next_file returns false the buffer no longer holds a file name but a
    // message, empty if nothing was missing; that is what last receives.
    std::vector<std::pair<std::string, int>> listed(juce::File const& instrument, std::string* last = nullptr)
    {
        juce::MemoryBlock bytes;
        instrument.loadFileAsData(bytes);
        std::vector<std::pair<std::string, int>> files;
        // EXPECT is used since a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(processor->bundle_begin(static_cast<char const*>(bytes.getData()), int(bytes.getSize())));
        char buffer[1024];
        int kind = -1;
        while (processor->bundle_next_file(buffer, sizeof buffer, kind))
            files.emplace_back(buffer, kind);
        if (last != nullptr)
            *last = buffer;
        processor->bundle_end();
        return files;
    }
};
} // namespace

TEST_F(HostBridge, DirectoriesByCodeStayInsideTheBuffer)
{
    char buffer[2048];
    struct Case
    {
        int code;
        juce::String expected;
    } const cases[] = {
        { 0, root(Resource::Library).getFullPathName() },
        { 1, library().getSamplesDirectory().getFullPathName() },
        { 2, root(Resource::SampleMaps).getFullPathName() },
        { 3, root(Resource::Logs).getFullPathName() },
        { 7, "" },
    };
    for (auto const& c : cases)
    {
        // The buffer is shared by the cases, so the unknown code 7 must actively write an empty
        // string; left alone, the logs folder of the case before would still be in it.
        processor->get_directory_of(c.code, buffer, sizeof buffer);
        EXPECT_EQ(juce::String::fromUTF8(buffer), c.expected) << c.code;
    }
    processor->get_working_directory(buffer, sizeof buffer);
    EXPECT_EQ(juce::String::fromUTF8(buffer), library().m_workingDirectory.getFullPathName());

    // A 3000-byte samples folder written into a 1024-byte buffer (ASan guards the end).
    auto const deep = m_home.folder().getChildFile(juce::String::repeatedString("d", 3000));
    // The folder is only a piece of text here and is not created on disk. Of its path 1023 bytes
    // fit, and the last byte of the buffer is the terminator.
    library().setSamplesDirectory(deep);
    auto small = std::make_unique<char[]>(1024);
    processor->get_directory_of(1, small.get(), 1024);
    EXPECT_EQ(std::strlen(small.get()), 1023u);
}

TEST_F(HostBridge, SetInstrumentLoadsByStoredPathAndKeepsTheCurrentOneOnAMissingFile)
{
    auto const file = kit();
    // The first failing call finds no instrument loaded and must leave it so. The second one, at
    // the end, comes after a successful load and must leave that very object in place.
    processor->set_instrument("/Nothing.oinst");
    EXPECT_EQ(processor->instrument(), nullptr);
    EXPECT_TRUE(logContains("set_instrument FAILED: /Nothing.oinst"));

    processor->set_instrument("/Kit.oinst");
    ASSERT_NE(processor->instrument(), nullptr);
    EXPECT_EQ(processor->instrument()->layers.size(), 2u);
    char path[1024];
    processor->oinst_file(path, sizeof path);
    EXPECT_EQ(juce::String::fromUTF8(path), file.getFullPathName());

    auto const current = processor->instrument();
    processor->set_instrument("/../Kit.oinst");
    EXPECT_EQ(processor->instrument(), current) << "a path leaving the library names nothing";
}

TEST_F(HostBridge, BundlesListMapsBeforeSamplesAndReportWhatIsMissing)
{
    auto const file = kit();
    std::string last;
    EXPECT_EQ(listed(file, &last), (std::vector<std::pair<std::string, int>> {
                                       { "A.osamp", 0 }, { "B.osamp", 0 }, { "a.ospl", 1 }, { "b.ospl", 1 } }));
    EXPECT_EQ(last, "");

    // Map B and container a are gone now. Container b is not listed either, because only map B
    // refers to it. Two things are missing but one message is returned, and it names the map.
    root(Resource::SampleMaps).getChildFile("B.osamp").deleteFile();
    root(Resource::Samples).getChildFile("a.ospl").deleteFile();
    EXPECT_EQ(listed(file, &last), (std::vector<std::pair<std::string, int>> { { "A.osamp", 0 } }));
    EXPECT_EQ(last, "Missing resource samples map /B.osamp") << "a missing map comes first";

    EXPECT_FALSE(processor->bundle_begin("nonsense", 8));

    // An instrument below this factory folder has nothing to bundle. Container a is still deleted
    // at this point, so the empty message also shows that its resources are not looked up and
    // reported.
    auto const factory =
        instrumentAt(root(Resource::Library).getChildFile("(0) Polvane Audio/(0) Factory/F.oinst"), { "A.osamp" });
    EXPECT_TRUE(listed(factory, &last).empty());
    EXPECT_EQ(last, "");
}

TEST_F(HostBridge, StreamsArePlainReEncryptingOrNull)
{
    auto const plain = container("plain.ospl", 3);
    map("M.osamp", "/plain.ospl");
    long long time = 0;

    void* s = processor->bundle_create_stream(0, "M.osamp", time, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(time, 0);
    // Without a key text the stream passes the file on as it is, so its length is the file size.
    EXPECT_EQ(processor->bundle_stream_get_total_length(s),
              root(Resource::SampleMaps).getChildFile("M.osamp").getSize());
    processor->budle_stream_delete(s);
    processor->budle_stream_delete(nullptr);

    // Three ways to get null: a name that leaves the folder of its kind, a kind other than 0 and
    // 1, and a file that does not exist.
    EXPECT_EQ(processor->bundle_create_stream(0, "../Library/x.osamp", time, nullptr), nullptr);
    EXPECT_EQ(processor->bundle_create_stream(5, "M.osamp", time, nullptr), nullptr);
    EXPECT_EQ(processor->bundle_create_stream(1, "missing.ospl", time, nullptr), nullptr);

    // With a key text a plain container is encrypted while it is read.
    s = processor->bundle_create_stream(1, "plain.ospl", time, "key");
    ASSERT_NE(s, nullptr);
    // Going to the start is accepted as long as nothing has been read. After the read loop the
    // same call has to fail.
    EXPECT_TRUE(processor->bundle_stream_set_position(s, 0));
    juce::MemoryOutputStream encrypted;
    char chunk[4096];
    for (int n; (n = processor->budle_stream_read(s, chunk, sizeof chunk)) > 0;)
        encrypted.write(chunk, static_cast<size_t>(n));
    EXPECT_TRUE(processor->budle_stream_is_exhausted(s));
    EXPECT_FALSE(processor->bundle_stream_set_position(s, 0)) << "no seeking once read";
    processor->budle_stream_delete(s);
    // The copy goes into the samples folder because a plain name with kind 1 is looked up there,
    // as the next step does.
    auto const copy = root(Resource::Samples).getChildFile("copy.ospl");
    copy.replaceWithData(encrypted.getData(), encrypted.getDataSize());
    bool hintsOk = false;
    // The two answers are separate: the container is recognised as encrypted, while the flag stays
    // false because it was encrypted with a key text passed by the caller.
    ASSERT_TRUE(ombrix::Monolithic::isEncrypted(copy, &hintsOk));
    EXPECT_FALSE(hintsOk) << "hint 1 is -1: a key text of its own";

    // That container is passed on only without a key text.
    s = processor->bundle_create_stream(1, "copy.ospl", time, nullptr);
    EXPECT_NE(s, nullptr);
    processor->budle_stream_delete(s);
    // The container is encrypted already, so a key text cannot be applied to it and null is
    // returned.
    EXPECT_EQ(processor->bundle_create_stream(1, "copy.ospl", time, "key"), nullptr);

    // A full path names the file itself.
    s = processor->bundle_create_stream(1, plain.getFullPathName().toRawUTF8(), time, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(processor->bundle_stream_get_total_length(s), plain.getSize());
    processor->budle_stream_delete(s);
}

//==============================================================================
// Packages

namespace
{
class Packages : public HostBridge
{
protected:
    juce::File write(juce::ZipFile::Builder& builder, juce::String const& name)
    {
        auto const file = m_home.folder().getChildFile(name);
        juce::FileOutputStream out(file);
        // A JUCE file stream opens an existing file at its end. Without these two lines a second
        // package of the same name, as in the limits test, would be appended to the first.
        out.setPosition(0);
        out.truncate();
        EXPECT_TRUE(builder.writeToStream(out, nullptr));
        return file;
    }

    /*  Marks the named entry of a written package as a symbolic link, as a Unix zip tool
        stores one (file type 0xA in the top bits of its central record's external
        attributes); the payload is then the link's target. */
    static void markSymbolicLink(juce::File const& package, juce::String const& entryName)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(package.loadFileAsData(bytes));
        auto* data = static_cast<unsigned char*>(bytes.getData());
        auto const size = bytes.getSize();
        auto u16 = [&](size_t at) { return static_cast<size_t>(data[at] | (data[at + 1] << 8)); };
        bool marked = false;
        // Looks for the record at each offset instead of following the directory. The signature
        // alone could turn up in packed data, so the name has to match as well. 46 is the fixed
        // size of a central record, and the bound keeps the fields read below inside the file.
        for (size_t at = 0; at + 46 <= size; ++at)
        {
            if (juce::ByteOrder::littleEndianInt(data + at) != 0x02014b50)
                continue;
            auto const nameLength = u16(at + 28);
            if (at + 46 + nameLength > size
                || juce::String::fromUTF8(reinterpret_cast<char const*>(data + at + 46), int(nameLength)) != entryName)
                continue;
            data[at + 5] = 3; // made by Unix
            // The Unix mode sits in the upper 16 bits of the attributes: 0xA1FF is octal 120777, a
            // link with full permissions. Written low byte first, the four bytes from offset 38
            // are 00 00 FF A1.
            std::uint32_t const linkMode = 0xA1FF0000u; // symbolic link, rwxrwxrwx
            for (int b = 0; b < 4; ++b)
                data[at + 38 + size_t(b)] = static_cast<unsigned char>(linkMode >> (8 * b));
            marked = true;
        }
        ASSERT_TRUE(marked) << entryName;
        ASSERT_TRUE(package.replaceWithData(bytes.getData(), size));
    }

    /*  Rewrites the uncompressed size the named entry's central record states (what the
        reader believes before it inflates anything), as a crafted package may. */
    static void stateSize(juce::File const& package, juce::String const& entryName, std::uint32_t stated)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(package.loadFileAsData(bytes));
        auto* data = static_cast<unsigned char*>(bytes.getData());
        auto const size = bytes.getSize();
        auto u16 = [&](size_t at) { return static_cast<size_t>(data[at] | (data[at + 1] << 8)); };
        bool found = false;
        // The same search as in markSymbolicLink, here for the size at offset 24. Only the central
        // record changes, the packed data stays whole: an entry of 5000 bytes stated as 10 gets 0A
        // 00 00 00 and still inflates to 5000.
        for (size_t at = 0; at + 46 <= size; ++at)
        {
            if (juce::ByteOrder::littleEndianInt(data + at) != 0x02014b50)
                continue;
            auto const nameLength = u16(at + 28);
            if (at + 46 + nameLength > size
                || juce::String::fromUTF8(reinterpret_cast<char const*>(data + at + 46), int(nameLength)) != entryName)
                continue;
            for (int b = 0; b < 4; ++b)
                data[at + 24 + size_t(b)] = static_cast<unsigned char>(stated >> (8 * b));
            found = true;
        }
        ASSERT_TRUE(found) << entryName;
        ASSERT_TRUE(package.replaceWithData(bytes.getData(), size));
    }

    // The names come in the order of the package, so a caller that compares the whole list has to
    // sort it first.
    static juce::StringArray names(juce::File const& package)
    {
        juce::ZipFile zip(package);
        juce::StringArray list;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            list.add(zip.getEntry(i)->filename);
        return list;
    }

    /** Moves the library's folders away, as on another machine. */
    void emptyLibrary()
    {
        // The folders are deleted with their contents and made anew, so a file found there
        // afterwards must have been written by an import.
        for (auto r : { Resource::Library, Resource::SampleMaps, Resource::Samples })
        {
            root(r).deleteRecursively();
            root(r).createDirectory();
        }
    }
};

/** Entry 0 of a container, decrypted when stored encrypted. */
juce::MemoryBlock entryBytes(juce::File const& container)
{
    // A container that cannot be opened gives an empty block. Check the size of the expected bytes
    // first, as the encryption test does; otherwise two failures would compare equal.
    ombrix::Monolithic m(container);
    juce::MemoryBlock bytes;
    if (m.initialise().failed())
        return bytes;
    int afmt = -1;
    std::unique_ptr<juce::InputStream> in(m.createInputStream(0, afmt));
    if (in != nullptr)
        in->readIntoMemoryBlock(bytes);
    return bytes;
}

bool isReadOnly(juce::File const& f)
{
    struct stat info
    {};
    // 0222 covers the write bits of owner, group and others, and one of them set is enough for
    // false. A file that does not exist gives false too. The mode bits give the same answer when
    // the tests run as root.
    return ::stat(f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0;
}
} // namespace

TEST_F(Packages, SharedMapsArePackedOnceAndAFolderComesBackBelowTheDestination)
{
    kit();
    auto const pads = root(Resource::Library).getChildFile("Pads");
    instrumentAt(pads.getChildFile("Soft.oinst"), { "A.osamp" });
    instrumentAt(pads.getChildFile("Deep/Warm.oinst"), { "A.osamp", "B.osamp" });
    // This instrument lies outside the exported folder, so it goes to the top of the package as
    // "Lone.oinst"; those inside keep their path starting at the folder's own name.
    auto const outside = instrumentAt(m_home.folder().getChildFile("Else/Lone.oinst"), { "A.osamp" });

    juce::ZipFile::Builder builder;
    // The set is shared by the calls for one package and remembers what has been packed. Map A is
    // used by three instruments and container a by way of it, yet each appears once; a fresh set
    // per call would pack them again.
    std::set<juce::File> added;
    for (auto const& f : pads.findChildFiles(juce::File::findFiles, true, "*.oinst"))
        ombrix::Exporter::addInstrument(builder, added, pads, f, false, false);
    ombrix::Exporter::addInstrument(builder, added, pads, outside, false, false);
    auto const package = write(builder, "pads.zip");
    auto list = names(package);
    juce::StringArray expected { "__MAPS__/A.osamp",       "__MAPS__/B.osamp", "__SAMPLES__/a.ospl",
                                 "__SAMPLES__/Sub/b.ospl", "Lone.oinst",       "Pads/Deep/Warm.oinst",
                                 "Pads/Soft.oinst" };
    // The directory search promises no order, so both lists are sorted, with case taken into
    // account.
    list.sort(false);
    expected.sort(false);
    EXPECT_EQ(list, expected);

    auto const originalMap = root(Resource::SampleMaps).getChildFile("A.osamp").loadFileAsString();
    emptyLibrary();
    auto const destination = root(Resource::Library).getChildFile("Imported");
    std::vector<double> steps;
    // Keeps each value the importer reports, so that the number of steps can be checked and not
    // only the last one. The pointer must be set before the import starts.
    struct Progress : ombrix::IProgress
    {
        std::vector<double>* steps;
        double current = 0;
        void title(juce::String const&) override {}
        void message(juce::String const&) override {}
        void value(double const& f) override { steps->push_back(f); }
        double& value() override { return current; }
    } progress;
    progress.steps = &steps;
    double shared = 0;
    ombrix::Importer::native(package, destination, &progress, &shared);
    EXPECT_TRUE(destination.getChildFile("Pads/Deep/Warm.oinst").existsAsFile());
    EXPECT_TRUE(destination.getChildFile("Lone.oinst").existsAsFile());
    EXPECT_EQ(root(Resource::SampleMaps).getChildFile("A.osamp").loadFileAsString(), originalMap);
    EXPECT_TRUE(root(Resource::Samples).getChildFile("Sub/b.ospl").existsAsFile());
    // One step for each of the seven package entries, ending at exactly 1.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    EXPECT_DOUBLE_EQ(shared, 1.0);
    EXPECT_FALSE(isReadOnly(root(Resource::Samples).getChildFile("a.ospl")));

    // The second import meets the files of the first and replaces them with a note in the log. It
    // also shows that both progress arguments may be null.
    ombrix::Importer::native(package, destination, nullptr, nullptr);
    EXPECT_TRUE(logContains("Overwriting A.osamp as it already exists"));
}

TEST_F(Packages, EncryptedSamplesDecryptToTheOriginalsAndImportReadOnly)
{
    auto const instrument = kit();
    auto const a = root(Resource::Samples).getChildFile("a.ospl");
    // Has to be read before emptyLibrary() deletes the container. From then on the same path
    // stands for the imported copy.
    auto const original = entryBytes(a);
    ASSERT_GT(original.getSize(), 0u);

    juce::ZipFile::Builder builder;
    std::set<juce::File> added;
    // With both flags true the samples are packed encrypted and the imported files are read-only.
    // The test before passes false twice and finds the same container writable.
    ombrix::Exporter::addInstrument(builder, added, instrument.getParentDirectory(), instrument, true, true);
    auto const package = write(builder, "locked.zip");
    EXPECT_TRUE(names(package).contains("Kit.oinst"));

    emptyLibrary();
    ombrix::Importer::native(package, root(Resource::Library), nullptr, nullptr);
    bool hintsOk = false;
    ASSERT_TRUE(ombrix::Monolithic::isEncrypted(a, &hintsOk));
    for (auto const& f :
         { a, root(Resource::SampleMaps).getChildFile("A.osamp"), root(Resource::Library).getChildFile("Kit.oinst") })
        EXPECT_TRUE(isReadOnly(f)) << f.getFullPathName();

    EXPECT_EQ(entryBytes(a), original) << "the entry decrypts to the original";
}

TEST_F(Packages, HostileEntriesWriteNothingOutsideTheRoots)
{
    juce::MemoryBlock payload("pwned", 5);
    juce::ZipFile::Builder builder;
    // Names that climb out with "..", an absolute path, a backslash form, a doubled slash, and
    // "__MAPS__x", which merely begins like the maps folder but has no separator after it.
    for (auto const* name : { "__MAPS__/../../x", "__SAMPLES__/../x", "__MAPS__x", "../a.oinst", "/abs/a.oinst",
                              "__MAPS__\\..\\y", "__SAMPLES__//x" })
        builder.addEntry(new juce::MemoryInputStream(payload, true), 0, name, juce::Time::getCurrentTime());
    // Symbolic links under harmless names, pointing out of the roots.
    juce::MemoryBlock const linkTarget("../../../x", 10);
    for (auto const* name : { "__MAPS__/linked.osamp", "__SAMPLES__/linked.ospl", "Linked.oinst" })
        builder.addEntry(new juce::MemoryInputStream(linkTarget, true), 0, name, juce::Time::getCurrentTime());
    auto const package = write(builder, "hostile.zip");
    // The builder stores ordinary entries, so the link marks are patched into the finished
    // package.
    for (auto const* name : { "__MAPS__/linked.osamp", "__SAMPLES__/linked.ospl", "Linked.oinst" })
        markSymbolicLink(package, name);
    {
        juce::ZipFile zip(package);
        // Makes sure the patch is seen by the zip reader. Otherwise the three entries would be
        // plain files and their refusal would say nothing about links. The inner scope closes the
        // package before the import opens it.
        ASSERT_TRUE(zip.getEntry("__MAPS__/linked.osamp")->isSymbolicLink) << "the package says link";
        ASSERT_FALSE(zip.getEntry("__MAPS__x")->isSymbolicLink);
    }

    auto const destination = root(Resource::Library).getChildFile("In");
    // Counted after the package has been written, so the package itself is included and the same
    // number is expected after the import.
    auto const outsideBefore = m_home.folder().findChildFiles(juce::File::findFilesAndDirectories, true).size();
    ombrix::Importer::native(package, destination, nullptr, nullptr);
    EXPECT_FALSE(m_home.folder().getChildFile("x").exists());
    EXPECT_FALSE(workingFolder().getChildFile("x").exists());
    EXPECT_FALSE(root(Resource::Library).getChildFile("a.oinst").exists());
    EXPECT_FALSE(juce::File("/abs/a.oinst").exists());
    // No entry is acceptable, so not even the destination folder may be created.
    EXPECT_FALSE(destination.exists());
    EXPECT_EQ(m_home.folder().findChildFiles(juce::File::findFilesAndDirectories, true).size(), outsideBefore);
    EXPECT_TRUE(logContains("Refusing package entry __MAPS__x"));
    EXPECT_FALSE(root(Resource::SampleMaps).getChildFile("linked.osamp").exists());
    EXPECT_FALSE(root(Resource::Samples).getChildFile("linked.ospl").exists());
    EXPECT_TRUE(logContains("Refusing package entry __MAPS__/linked.osamp"));
    EXPECT_TRUE(logContains("Refusing package entry __SAMPLES__/linked.ospl"));
    EXPECT_TRUE(logContains("Refusing package entry Linked.oinst"));
}

TEST_F(Packages, AnEntryNamedInBytesThatAreNotUtf8IsRefusedAndTheRestImports)
{
    // The name is kept as stored: a lead byte without its continuation bytes before the
    // extension made the importer read past the name (found by fuzzing, reduced).
    juce::MemoryBlock payload("sample", 6);
    // The literal is split because "\xf67" would be read as one longer escape. The 16 bytes are
    // the 12 of "__SAMPLES__/", then "a", 0xF6, "7" and "."; 0xF6 has the form of a lead byte that
    // announces three more bytes, and only two follow.
    auto const broken = juce::String::fromUTF8("__SAMPLES__/a\xf6"
                                               "7.",
                                               16);
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(payload, true), 0, broken, juce::Time::getCurrentTime());
    builder.addEntry(new juce::MemoryInputStream(payload, true), 0, "__SAMPLES__/kept.ospl",
                     juce::Time::getCurrentTime());
    auto const package = write(builder, "not-utf8.zip");

    double progress = 0.0;
    ombrix::Importer::native(package, root(Resource::Library).getChildFile("In"), nullptr, &progress);
    EXPECT_TRUE(logContains("its name is not UTF-8"));
    auto const samples = root(Resource::Samples).findChildFiles(juce::File::findFiles, true);
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples[0].getFileName(), "kept.ospl");
    // Refused entries count as progress too, so the value still arrives at 1.
    EXPECT_EQ(progress, 1.0);
}

TEST_F(Packages, EveryMalformedEntryNameIsRefusedOverlongFormsAndSurrogatesIncluded)
{
    std::vector<testing_support::ZipEntryBytes> entries;
    for (auto const& bad : testing_support::malformedNameBytes())
        for (auto const& name :
             { "__SAMPLES__/" + bad, "__MAPS__/" + bad, bad + ".oinst", "__SAMPLES__/" + bad + ".ospl" })
            entries.push_back({ name, "bad" });
    // The good entry comes last, so it is reached only if the refusals before it do not end the
    // import. Its content differs from that of the others.
    entries.push_back({ "__SAMPLES__/kept.ospl", "sample" });
    auto const package = m_home.folder().getChildFile("malformed.zip");
    auto const bytes = testing_support::zipBytes(entries);
    ASSERT_TRUE(package.replaceWithData(bytes.getData(), bytes.getSize()));

    double progress = 0.0;
    ombrix::Importer::native(package, root(Resource::Library).getChildFile("In"), nullptr, &progress);
    EXPECT_TRUE(logContains("its name is not UTF-8"));
    auto const samples = root(Resource::Samples).findChildFiles(juce::File::findFiles, true);
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples[0].getFileName(), "kept.ospl");
    // Searches by content, because a refused entry might have been written under some altered
    // name.
    for (auto const& f : m_home.folder().findChildFiles(juce::File::findFiles, true))
        EXPECT_NE(f.loadFileAsString(), "bad") << "a refused entry was written: " << f.getFullPathName();
    EXPECT_EQ(progress, 1.0);
}

TEST_F(Packages, APackagePastALimitOrAFullDiskIsRefusedWholeAndLeavesNothing)
{
    // A small instrument and map first: they would be in place were the import not whole.
    struct Entry
    {
        char const* name;
        size_t bytes;
        std::uint32_t stated; // 0: the true size
    };
    struct Case
    {
        char const* what;
        std::vector<Entry> entries;
        kormi::ArchiveLimits limits;
        rlim_t fileSizeLimit; // 0: none
        char const* message;
    };
    // The arguments are the bytes one entry may unpack to, the bytes of the whole archive, and the
    // number of entries.
    auto limits = [](juce::int64 entry, juce::int64 total, int count) {
        kormi::ArchiveLimits l;
        l.entryBytes = entry;
        l.totalBytes = total;
        l.entries = count;
        return l;
    };
    std::vector<Entry> const first { { "In/Kept.oinst", 10, 0 }, { "__MAPS__/kept.osamp", 10, 0 } };
    auto with = [&first](std::vector<Entry> more) {
        auto all = first;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Each case sets off one limit. Stated sizes of 10 + 10 + 800 + 800 = 1620 exceed a total of
    // 1000. Stated as 10 each, the same four add up to 40 and pass, but unpacking reaches 820
    // after a.ospl and crosses 1000 in b.ospl, which is why the message names b. No entry there is
    // over the 1000 allowed for one, so only the total can stop it. In the last case the limits
    // keep their defaults, and a file of 50000 bytes meets a file size limit of 20000.
    Case const cases[] = {
        { "an entry past its size", with({ { "__SAMPLES__/big.ospl", 5000, 0 } }), limits(1000, 1 << 20, 10), 0,
          "__SAMPLES__/big.ospl is larger than the limit of 1000 bytes" },
        { "an entry inflating past the size it states", with({ { "__SAMPLES__/big.ospl", 5000, 10 } }),
          limits(1000, 1 << 20, 10), 0, "__SAMPLES__/big.ospl is larger than the limit of 1000 bytes" },
        { "entries stating more than the whole may hold",
          with({ { "__SAMPLES__/a.ospl", 800, 0 }, { "__SAMPLES__/b.ospl", 800, 0 } }), limits(1000, 1000, 10), 0,
          "more than the limit of 1000" },
        { "entries inflating past the whole's limit",
          with({ { "__SAMPLES__/a.ospl", 800, 10 }, { "__SAMPLES__/b.ospl", 800, 10 } }), limits(1000, 1000, 10), 0,
          "__SAMPLES__/b.ospl unpacks past the limit of 1000 bytes for the whole archive" },
        { "more entries than allowed", with({ { "__SAMPLES__/a.ospl", 10, 0 } }), limits(1000, 1000, 2), 0,
          "3 entries, more than the limit of 2" },
        { "a full disk", with({ { "__SAMPLES__/big.ospl", 50000, 0 } }), {}, 20000, "cannot write" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        emptyLibrary();
        juce::ZipFile::Builder builder;
        // The payload is all zero bytes at the highest compression level, so even 50000 bytes pack
        // into a tiny package.
        for (auto const& e : c.entries)
            builder.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(e.bytes, true), true), 9, e.name,
                             juce::Time::getCurrentTime());
        auto const package = write(builder, "limits.onzp");
        ASSERT_LT(package.getSize(), 2000) << "a small fixture";
        for (auto const& e : c.entries)
            if (e.stated != 0)
                stateSize(package, e.name, e.stated);
        // Taken after the package is written and patched and before the import, so the comparison
        // at the end covers just what the import leaves behind.
        auto const before = m_home.folder().findChildFiles(juce::File::findFilesAndDirectories, true).size();

        juce::Result result = juce::Result::ok();
        {
            // The file size limit applies to the import alone. It ends with this scope, before the
            // checks and before the next case writes its package.
            std::optional<testing_support::FileSizeLimit> disk;
            if (c.fileSizeLimit != 0)
                disk.emplace(c.fileSizeLimit);
            result = ombrix::Importer::native(package, root(Resource::Library), nullptr, nullptr, c.limits);
        }
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.message)) << result.getErrorMessage();
        EXPECT_TRUE(logContains(c.message));
        // Folders count as well as files: the "In" folder of the small instrument that comes first
        // must not remain either.
        for (auto r : { Resource::Library, Resource::SampleMaps, Resource::Samples })
            EXPECT_TRUE(root(r).findChildFiles(juce::File::findFilesAndDirectories, true).isEmpty())
                << root(r).getFullPathName();
        EXPECT_FALSE(ombrix::Importer::stagingFolderFor(package).exists());
        EXPECT_EQ(m_home.folder().findChildFiles(juce::File::findFilesAndDirectories, true).size(), before)
            << "nothing written anywhere, no temporary file left";
    }
}

TEST_F(Packages, AStagingFolderLeftByAnImportCutShortGoesAndTheImportIsWhole)
{
    juce::ZipFile::Builder builder;
    for (auto const* name : { "In/Kept.oinst", "__MAPS__/kept.osamp", "__SAMPLES__/kept.ospl" })
        builder.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(10, true), true), 9, name,
                         juce::Time::getCurrentTime());
    auto const package = write(builder, "whole.onzp");
    // The staging folder follows from the package file, so the test can find it beforehand and
    // plant a leftover where the import will work.
    auto const staging = ombrix::Importer::stagingFolderFor(package);
    ASSERT_FALSE(staging.isAChildOf(root(Resource::Library))) << "never among the listed instruments";
    // Stands for a half-written temporary file. It must neither stop the new import nor end up in
    // the library.
    auto const stray = staging.getChildFile("instruments/In/Kept_temp1a2b3c.oinst");
    ASSERT_TRUE(stray.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(stray.replaceWithText("half"));

    auto const result = ombrix::Importer::native(package, root(Resource::Library), nullptr, nullptr);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    // The size of 10 bytes in each root shows that the entries arrived complete, and the staging
    // folder is gone along with the stray file.
    EXPECT_EQ(root(Resource::Library).getChildFile("In/Kept.oinst").getSize(), 10);
    EXPECT_EQ(root(Resource::SampleMaps).getChildFile("kept.osamp").getSize(), 10);
    EXPECT_EQ(root(Resource::Samples).getChildFile("kept.ospl").getSize(), 10);
    EXPECT_FALSE(staging.exists());
}
