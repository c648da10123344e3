/*
 * Writes small Korg sample files and a multisample file that names them, imports the latter as a
 * sample map, then reads the map back and compares its regions as short strings. The fixture
 * starts a library first, because the map is placed under its SampleMaps root. A test goes from
 * sample() and kmp() through import() to regionsOf(). Refused and damaged inputs are judged by the
 * critical log lines as well as by the result.
 */
#include "LibraryFixture.h"

#include "ombrix/Instrument.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Packages.h"
#include "ombrix/Sound.h"
#include "support/ombrix/KorgFiles.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace kmp_import_test
{
using spdlog::level::critical;

using testing_support::korg::chunk;
using testing_support::korg::Record;
using Kmp = testing_support::korg::Multisample;

juce::MemoryBlock ksf(int frames, int start, int loopStart, int loopEnd, bool noLoop)
{
    return testing_support::korg::sample(frames, start, loopStart, loopEnd, noLoop);
}

// Puts a region on one line so that a failed comparison shows its values together. "s1 k48-127 r72
// v0-127 5-200 loop0:20-150" is sample 1 on keys 48 to 127, root 72, velocities 0 to 127, frames 5
// to 200, and loop mode 0 with its points still kept at 20 and 150.
std::string summary(ombrix::Region const& r)
{
    return "s" + std::to_string(r.sampleIndex) + " k" + std::to_string(r.lowKey) + "-" + std::to_string(r.highKey)
           + " r" + std::to_string(r.rootKey) + " v" + std::to_string(r.lowVelocity) + "-"
           + std::to_string(r.highVelocity) + " " + std::to_string(r.start) + "-" + std::to_string(r.end) + " loop"
           + std::to_string(r.loop.mode) + ":" + std::to_string(r.loop.start) + "-" + std::to_string(r.loop.end);
}

class KMPImport : public ombrix_testing::LibraryFixture
{
protected:
    KMPImport() { startLibrary(); }

    juce::File folder() const { return m_home.folder().getChildFile("korg"); }

    juce::File sample(juce::String const& name, juce::MemoryBlock const& bytes)
    {
        // The name may hold a folder, as in "Piano/E.KSF", so the parent is created before the
        // bytes are written. An existing file is replaced, which lets a loop of cases reuse the
        // name Piano.kmp.
        auto const file = folder().getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File kmp(Kmp const& k, juce::String const& name = "Piano.kmp") { return sample(name, k.bytes()); }

    bool import(juce::File const& file, juce::File& map)
    {
        // The map goes in as the wished name and comes back as the file written: Piano.kmp asks
        // for Piano.osamp and gets a unique part between the two. Callers must use this argument
        // after the call to find the map.
        map = m_library->getRoot(ombrix::Resource::SampleMaps)
                  .getChildFile(file.getFileNameWithoutExtension() + ".osamp");
        return ombrix::Importer::samplesMapFromKMP(file, map, nullptr);
    }

    /** The regions of the imported map, summarised, and its container's entry names. */
    std::vector<std::string> regionsOf(juce::File const& map, juce::StringArray* entries = nullptr)
    {
        juce::MemoryBlock data;
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(map.loadFileAsData(data));
        ombrix::Sounds::Map read;
        ombrix::Instrument::read(nullptr, read, nullptr, static_cast<char const*>(data.getData()),
                                 static_cast<int>(data.getSize()));
        std::vector<std::string> out;
        for (auto const& s : read.sounds)
            out.push_back(summary(*s->region()));
        if (entries != nullptr && read.container != nullptr)
        {
            ombrix::Monolithic container(read.container->getFile());
            EXPECT_TRUE(container.initialise().wasOk());
            for (int i = 0; i < container.getChunksSize(); ++i)
                entries->add(container.getChunkId(i));
        }
        return out;
    }
};

TEST_F(KMPImport, RecordsBecomeRegionsAcrossTheKeyboard)
{
    sample("A.KSF", ksf(100, 0, 10, 90, false));
    sample("B.KSF", ksf(200, 5, 20, 150, true));
    sample("C.KSF", ksf(100, 0, 60, 40, false)); // loop end before its start
    sample("D.KSF", ksf(100, 0, 10, 500, false)); // loop end past the sample
    sample("Piano/E.KSF", ksf(50, 0, 0, 10, false));

    struct ImportCase
    {
        char const* what;
        std::vector<Record> records;
        std::vector<std::string> regions;
    };
    // A region's low key is one above the top key of the record before it, starting at 0: top keys
    // 47 and 127 give 0-47 and 48-127. Records that name no sample to load, such as SKIPPEDSAMPL,
    // still move it, but one whose file is missing does not. The last region is stretched up to
    // 127, and keys and roots above 127 are cut to it. Two records naming A.KSF give two sample
    // indexes.
    ImportCase const cases[] = {
        { "two halves",
          { { 60, 47, "A.KSF" }, { 72, 127, "B.KSF" } },
          { "s0 k0-47 r60 v0-127 0-100 loop2:10-90", "s1 k48-127 r72 v0-127 5-200 loop0:20-150" } },
        { "the last region reaches 127",
          { { 60, 47, "A.KSF" }, { 72, 90, "A.KSF" } },
          { "s0 k0-47 r60 v0-127 0-100 loop2:10-90", "s1 k48-127 r72 v0-127 0-100 loop2:10-90" } },
        { "a skipped record moves the low key",
          { { 60, 35, "SKIPPEDSAMPL" }, { 60, 127, "A.KSF" } },
          { "s0 k36-127 r60 v0-127 0-100 loop2:10-90" } },
        { "records without sample",
          { { 1, 9, "" }, { 1, 19, "INTERNALnnnn" }, { 200, 127, "A.KSF" } },
          { "s0 k20-127 r127 v0-127 0-100 loop2:10-90" } },
        { "a top key below the low key gives one key",
          { { 60, 50, "A.KSF" }, { 61, 40, "A.KSF" }, { 62, 127, "A.KSF" } },
          { "s0 k0-50 r60 v0-127 0-100 loop2:10-90", "s1 k51-51 r61 v0-127 0-100 loop2:10-90",
            "s2 k41-127 r62 v0-127 0-100 loop2:10-90" } }, // the low key follows the record before
        { "loops before their start and past the end",
          { { 60, 63, "C.KSF" }, { 60, 127, "D.KSF" } },
          { "s0 k0-63 r60 v0-127 0-100 loop2:60-60", "s1 k64-127 r60 v0-127 0-100 loop2:10-100" } },
        { "a sample in the folder named after the file",
          { { 60, 127, "E.KSF" } },
          { "s0 k0-127 r60 v0-127 0-50 loop2:0-10" } },
        { "a missing sample keeps the low key",
          { { 60, 30, "A.KSF" }, { 60, 60, "NONE.KSF" }, { 60, 127, "B.KSF" } },
          { "s0 k0-30 r60 v0-127 0-100 loop2:10-90", "s1 k31-127 r60 v0-127 5-200 loop0:20-150" } },
        { "keys past the keyboard stay on it",
          { { 60, 200, "A.KSF" }, { 60, 250, "A.KSF" } },
          { "s0 k0-127 r60 v0-127 0-100 loop2:10-90", "s1 k127-127 r60 v0-127 0-100 loop2:10-90" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Kmp k;
        k.records = c.records;
        juce::File map;
        ASSERT_TRUE(import(kmp(k), map));
        EXPECT_EQ(regionsOf(map), c.regions);
    }
}

TEST_F(KMPImport, OtherChunksAreSkippedAndEntriesKeepTheSampleNames)
{
    sample("A.KSF", ksf(100, 0, 10, 90, false));
    sample("B.KSF", ksf(100, 0, 10, 90, false));
    Kmp k;
    // A chunk is 8 bytes of header and then its body, so these appends take 12 and 8 bytes.
    // Skipping either by a wrong length would make the importer miss the records.
    k.between.append(chunk("NAME", 4, 4).getData(), 8 + 4);
    k.between.append(chunk("ZERO", 0, 0).getData(), 8);
    k.records = { { 60, 40, "A.KSF" }, { 60, 127, "B.KSF" } };
    juce::File map;
    ASSERT_TRUE(import(kmp(k), map));
    juce::StringArray entries;
    EXPECT_EQ(regionsOf(map, &entries).size(), 2u);
    EXPECT_EQ(entries, juce::StringArray({ "A.KSF", "B.KSF" }));
}

TEST_F(KMPImport, RefusedFilesWriteNothingAndSayWhy)
{
    sample("A.KSF", ksf(100, 0, 10, 90, false));
    struct RefusalCase
    {
        char const* what;
        std::function<void(Kmp&)> change;
        std::string logged;
    };
    RefusalCase const cases[] = {
        { "no MSP1", [](Kmp& k) { k.msp1 = false; }, "No 'MSP1' chunk" },
        { "no RLP1", [](Kmp& k) { k.rlp1 = false; }, "No 'RLP1' chunk" },
        { "a negative chunk size", [](Kmp& k) { k.between = chunk("BACK", -26, 0); }, "negative chunk size" },
        { "no region",
          [](Kmp& k) {
              k.records = { { 60, 127, "NONE.KSF" } };
          },
          "Failed to import as could not find any regions" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Kmp k;
        k.records = { { 60, 127, "A.KSF" } };
        c.change(k);
        testing_support::SamplerLogCapture log;
        juce::File map;
        EXPECT_FALSE(import(kmp(k), map));
        EXPECT_FALSE(map.exists());
        bool said = false;
        for (auto const& text : log.texts(critical))
            said = said || text.find(c.logged) != std::string::npos;
        EXPECT_TRUE(said) << c.logged;
    }
    // Checked once after all the cases and through subfolders: a container left behind by any
    // refusal would show up here.
    EXPECT_TRUE(m_library->getSamplesDirectory().findChildFiles(juce::File::findFiles, true).isEmpty());
}

TEST_F(KMPImport, DamagedRecordsAreDroppedWithTheirLogLines)
{
    sample("A.KSF", ksf(100, 0, 10, 90, false));
    // The file does exist one level above the folder, so its record is dropped for where the name
    // leads and not because the sample is missing.
    m_home.folder().getChildFile("OUT.KSF").replaceWithData(ksf(100, 0, 10, 90, false).getData(), 100 * 2 + 60);
    Kmp k;
    k.records = { { 60, 40, "../OUT.KSF" }, { 60, 127, "A.KSF" } };
    // The length is given because the bytes hold zeros, at which a plain string would end. The
    // first two are 60 and 127, the same root and top key as in the record before.
    k.tail.append("\x3c\x7f\0\0", 4); // the start of a record cut short
    testing_support::SamplerLogCapture log;
    juce::File map;
    ASSERT_TRUE(import(kmp(k), map));
    // The dropped record's top key of 40 does not move the low key, so A.KSF starts at key 0 and
    // not at 41.
    EXPECT_EQ(regionsOf(map), std::vector<std::string> { "s0 k0-127 r60 v0-127 0-100 loop2:10-90" });
    auto const lines = log.texts(critical);
    auto has = [&](std::string const& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](std::string const& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("the sample name ../OUT.KSF leaves its folder"));
    EXPECT_TRUE(has("the last region record is incomplete"));
}

TEST_F(KMPImport, ImportingTwiceWritesTwoUniqueMaps)
{
    sample("A.KSF", ksf(100, 0, 10, 90, false));
    Kmp k;
    k.records = { { 60, 127, "A.KSF" } };
    auto const file = kmp(k);
    juce::File first, second;
    ASSERT_TRUE(import(file, first));
    ASSERT_TRUE(import(file, second));
    EXPECT_NE(first, second);
    // Each ? stands for exactly one character, so the unique part must have a fixed length. The
    // false keeps the match case-sensitive.
    EXPECT_TRUE(first.getFileName().matchesWildcard("Piano.????????????????????????????????.osamp", false));
    EXPECT_TRUE(first.existsAsFile() && second.existsAsFile());
    EXPECT_EQ(m_library->getSamplesDirectory().findChildFiles(juce::File::findFiles, false, "*.ospl").size(), 2);
}
} // namespace kmp_import_test
} // namespace
