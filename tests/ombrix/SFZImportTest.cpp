/*
 * Runs SFZ texts through the importer of a started library and checks the samples map, the sample
 * container, the log and the sound that come out. The usual path is to write WAV files and a text
 * into the fixture's folder, call import, and then read the map back as one summary line per
 * region, look at the log and the files left on disk, or load the map into a Player and render
 * blocks. WAV files have to exist before the import that names them, because one missing file
 * fails the whole import. One test skips the SFZ text and calls the final writing step directly.
 */
#include "LibraryFixture.h"

#include "ombrix/Ahead.h"
#include "ombrix/IProgress.h"
#include "ombrix/Instrument.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Packages.h"
#include "ombrix/Settings.h"
#include "ombrix/Sound.h"
#include "support/ombrix/LayerKit.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ombrix::Region;
using spdlog::level::critical;

// Records what the importer reports, so that a test can look at the order afterwards. The setter
// appends to values and leaves stored alone; stored only backs the reference that the other
// overload has to return.
struct Progress : ombrix::IProgress
{
    void title(juce::String const&) override {}
    void message(juce::String const& text) override { messages.add(text); }
    void value(double const& fraction) override { values.push_back(fraction); }
    double& value() override { return stored; }
    juce::StringArray messages;
    std::vector<double> values;
    double stored = 0.0;
};

/*  A started library and a folder beside it for SFZ texts and the WAV files they name;
    imports write into the library's "SampleMaps" and samples folders. */
class SFZImport : public ombrix_testing::LibraryFixture
{
protected:
    // The library has to be started before a test body runs, as import and written ask m_library
    // for its folders.
    SFZImport() { startLibrary(); }

    // Only builds the path. The directory comes into being when wav or sfz creates the parent of
    // the file it writes.
    juce::File folder() const { return m_home.folder().getChildFile("sfz"); }

    /** A mono 32-bit float WAV at 48 kHz; with loop = {first, last} it carries a "smpl"
        loop whose end is the loop's last frame. */
    juce::File wav(juce::String const& name, std::vector<float> const& frames,
                   std::vector<std::int64_t> const& loop = {})
    {
        auto const file = folder().getChildFile(name);
        file.getParentDirectory().createDirectory();
        // A JUCE file output stream appends to a file that is already there, so an older WAV of
        // the same name has to go first.
        file.deleteFile();
        juce::StringPairArray metadata;
        // Unless exactly two values are given, no loop metadata is set. Both frames are inclusive:
        // {100, 199} is a loop of 100 frames, which the map holds as 100-200.
        if (loop.size() == 2)
        {
            metadata.set("NumSampleLoops", "1");
            metadata.set("Loop0Start", juce::String(loop[0]));
            metadata.set("Loop0End", juce::String(loop[1]));
        }
        juce::WavAudioFormat format;
        // The writer takes over the released stream. Its destructor, run as this function returns,
        // completes the WAV header and closes the file, so the caller can import it at once.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(file.createOutputStream().release(), 48000.0, 1, 32, metadata, 0));
        float const* channels[] = { frames.data() };
        writer->writeFromFloatArrays(channels, 1, static_cast<int>(frames.size()));
        return file;
    }

    // A constant level of 0.25. The default length of 1000 frames is the end1000 in the expected
    // summaries.
    juce::File wav(juce::String const& name, int frames = 1000)
    {
        return wav(name, std::vector<float>(static_cast<size_t>(frames), 0.25f));
    }

    // The text goes through a juce::String as UTF-8, so a test that needs other bytes in its file
    // writes it with replaceWithData instead.
    juce::File sfz(std::string const& text, juce::String const& name = "Strings.sfz")
    {
        auto const file = folder().getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(juce::String::fromUTF8(text.c_str()));
        return file;
    }

    /** Imports file; map receives the samples-map file. */
    bool import(juce::File const& file, juce::File& map, ombrix::IProgress* progress = nullptr)
    {
        // This path is a proposal that the importer may change, which is how two imports of the
        // same SFZ end up with different map files. It is set before the importer runs, so map
        // holds a name even when the import fails.
        map = m_library->getRoot(ombrix::Resource::SampleMaps)
                  .getChildFile(file.getFileNameWithoutExtension() + ".osamp");
        return ombrix::Importer::samplesMapFromSFZ(file, map, progress);
    }

    /** The map file read back by the samples-map reader (no layer, no read-ahead). */
    static std::unique_ptr<ombrix::Sounds::Map> read(juce::File const& file)
    {
        juce::MemoryBlock data;
        // An EXPECT and not an ASSERT, because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_TRUE(file.loadFileAsData(data));
        auto map = std::make_unique<ombrix::Sounds::Map>();
        ombrix::Instrument::read(nullptr, *map, nullptr, static_cast<char const*>(data.getData()),
                                 static_cast<int>(data.getSize()));
        return map;
    }

    // Searches both target folders with their subfolders, so a half-finished import shows up too.
    // A successful import adds two files: the map and its sample container.
    juce::Array<juce::File> written() const
    {
        auto files = m_library->getRoot(ombrix::Resource::SampleMaps).findChildFiles(juce::File::findFiles, true);
        files.addArray(m_library->getSamplesDirectory().findChildFiles(juce::File::findFiles, true));
        return files;
    }
};

// Puts the compared fields into one string, so a mismatch prints the whole region. Changing the
// format means changing the expected lists of the tests that use it. Both the loop end and the
// region end are exclusive: frames 10 to 99 read as 10-100.
std::string summary(Region const& r)
{
    return "s" + std::to_string(r.sampleIndex) + " g" + std::to_string(r.group) + " k" + std::to_string(r.lowKey) + "-"
           + std::to_string(r.highKey) + " r" + std::to_string(r.rootKey) + " v" + std::to_string(r.lowVelocity) + "-"
           + std::to_string(r.highVelocity) + " loop" + std::to_string(r.loop.mode) + ":" + std::to_string(r.loop.start)
           + "-" + std::to_string(r.loop.end) + " end" + std::to_string(r.end);
}

TEST_F(SFZImport, RegionsGroupsAndLoopsReachTheMap)
{
    wav("a.wav");
    wav("Samples/b.wav");
    wav("Samples/Sub/c.wav", 500);
    wav("Samples/looped.wav", std::vector<float>(1000, 0.5f), { 100, 199 });
    wav("Samples/late.wav", std::vector<float>(1000, 0.5f), { 2000, 3000 });
    // Limits are fitted to 0-127 and to each other: lokey=70 hikey=60 becomes 70-70, hikey=200
    // becomes 127, lovel=100 hivel=20 becomes 100-100, and c-2, which works out as 12 * (-2 + 1) =
    // -12, becomes 0. The default_path counts for samples named after it, so a.wav is found beside
    // the SFZ and b.wav in Samples. Its backslash serves as a folder separator.
    auto const file = sfz("<group>sample=a.wav group_label=Strings\n"
                          "<region>key=c4 pan=-50\n"
                          "<region>lokey=70 hikey=60 pan=0.005\n"
                          "<region>hikey=200 pan=0.5 lovel=100 hivel=20\n"
                          "<control>default_path=Samples\\\n"
                          "<group>\n"
                          "<region>sample=b.wav loop_start=10 loop_end=99 loop_mode=loop_continuous\n"
                          "<region>sample=b.wav loop_start=10 loop_end=5000\n"
                          "<region>sample=b.wav loop_start=50 loop_end=20\n"
                          "<region>sample=Sub\\c.wav\n"
                          "<region>sample=b.wav loop_mode=one_shot\n"
                          "<region>sample=looped.wav loop_mode=no_loop loop_start=1 loop_end=2\n"
                          "<region>sample=late.wav\n"
                          "<group>\n<region>sample=b.wav pitch_keycenter=200 lokey=c-2 lovel=-3\n");
    juce::File mapFile;
    Progress progress;
    ASSERT_TRUE(import(file, mapFile, &progress));

    auto const map = read(mapFile);
    std::vector<std::string> regions;
    for (auto const& s : map->sounds)
        regions.push_back(summary(*s->region()));
    // Loop mode 0 is no loop, 1 is one-shot and 2 is looping; the SFZ reader numbers its modes
    // differently, with one_shot as 2. The first three regions share one SFZ group but land in map
    // groups 0 to 2, because their different pans give them different group names.
    std::vector<std::string> const expected = {
        "s0 g0 k60-60 r60 v0-127 loop0:0-0 end1000",       "s1 g1 k70-70 r60 v0-127 loop0:0-0 end1000",
        "s2 g2 k0-127 r60 v100-100 loop0:0-0 end1000",
        "s3 g3 k0-127 r60 v0-127 loop2:10-100 end1000", // the SFZ end is the loop's last frame
        "s4 g3 k0-127 r60 v0-127 loop2:10-1000 end1000", // cut to the sample's length
        "s5 g3 k0-127 r60 v0-127 loop0:50-50 end1000", // no loop points: no loop
        "s6 g3 k0-127 r60 v0-127 loop0:0-0 end500", // no loop_mode, no loop points
        "s7 g3 k0-127 r60 v0-127 loop1:0-0 end1000",
        "s8 g3 k0-127 r60 v0-127 loop2:100-200 end1000", // the file's loop wins
        "s9 g3 k0-127 r60 v0-127 loop0:1000-1000 end1000", // a file loop past the end: none, inside the sample
        "s10 g4 k0-127 r127 v0-127 loop0:0-0 end1000",
    };
    EXPECT_EQ(regions, expected);
    // A pan off centre goes into the group's name as a whole number: 0.5 gives Pan(0), while 0.005
    // counts as centre and adds nothing. A group without a label is named after its ordinal,
    // counted from 0, so the second and third headers become Group 1 and Group 2.
    EXPECT_EQ(map->groupNames, (std::vector<juce::String> { "Strings - Pan(-50)", "Strings", "Strings - Pan(0)",
                                                            "Group 1", "Group 2" }));

    // One container entry per region, named as the SFZ wrote the path.
    ASSERT_NE(map->container, nullptr);
    // The caller passes no path for the container; the map read back is what leads to it.
    auto const samples = map->container->getFile();
    EXPECT_EQ(samples.getParentDirectory(), m_library->getSamplesDirectory());
    EXPECT_TRUE(samples.getFileName().startsWith("Strings.") && samples.hasFileExtension(".ospl"));
    EXPECT_TRUE(mapFile.getFileName().startsWith("Strings.") && mapFile.hasFileExtension(".osamp"));
    EXPECT_EQ(mapFile.getParentDirectory(), m_library->getRoot(ombrix::Resource::SampleMaps));
    ASSERT_EQ(map->container->getChunksSize(), 11);
    // The id leaves out default_path, although that path is needed to find the file on disk.
    EXPECT_EQ(map->container->getChunkId(0), "a.wav");
    EXPECT_EQ(map->container->getChunkId(2), "a.wav");
    EXPECT_EQ(map->container->getChunkId(6), "Sub\\c.wav");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(map->container->getChunkAfmt(i), 0) << i;
    // The region's end is a frame count, so it has to match the stored sample's length, such as
    // 500 for c.wav at index 6.
    for (auto const& s : map->sounds)
        EXPECT_EQ(static_cast<ombrix::Sound::Sample*>(s.get())->reader()->lengthInSamples, s->region()->end);

    EXPECT_EQ(progress.messages[0], "Reading regions...");
    // Progress shows the resolved path, with default_path joined and the backslash turned into a
    // folder step, unlike the id kept in the container.
    EXPECT_TRUE(progress.messages.contains("Writing " + folder().getChildFile("Samples/Sub/c.wav").getFullPathName()));
    EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
}

TEST_F(SFZImport, EachImportWritesNewFiles)
{
    wav("a.wav");
    auto const file = sfz("<region>sample=a.wav");
    juce::File first, second;
    ASSERT_TRUE(import(file, first));
    ASSERT_TRUE(import(file, second));
    EXPECT_NE(first, second);
    // Two maps and two containers: the second import has to leave the first pair in place.
    EXPECT_EQ(written().size(), 4);
}

// An import is all or nothing here. Missing samples are collected before anything is written, so
// the log names each of them and both target folders stay empty, even though a.wav in the same
// text exists.
TEST_F(SFZImport, FailuresWriteNothingAndLogEveryMiss)
{
    wav("a.wav");
    struct Case
    {
        char const* what;
        std::string text;
        std::vector<std::string> logged;
    };
    auto const at = [&](char const* name) { return folder().getChildFile(name).getFullPathName().toStdString(); };
    // Reader errors go to the log at critical level but do not fail an import by themselves. In
    // the second case the trailing lokey without a value gives "Malformed parameter"; what fails
    // is the region's empty sample path, which resolves to the folder itself. In the third, a
    // group has a sample, but without a region header there is nothing to import.
    std::vector<Case> const cases = {
        { "missing files",
          "<region>sample=gone.wav\n<region>sample=a.wav\n<region>sample=Sub/also gone.wav\n",
          { "Audio file " + at("gone.wav") + " does not exist",
            "Audio file " + at("Sub/also gone.wav") + " does not exist" } },
        { "a region without a sample path names the folder",
          "<region>key=60 lokey",
          { "Malformed parameter", "Failed to read audio file " + at("") } },
        { "no region", "<group>sample=a.wav\n", { "Failed to import as could not find any regions" } },
    };
    for (auto const& c : cases)
    {
        // A new capture for each case, so the texts compared below belong to this import alone.
        testing_support::SamplerLogCapture log;
        juce::File map;
        EXPECT_FALSE(import(sfz(c.text), map)) << c.what;
        EXPECT_EQ(log.texts(critical), c.logged) << c.what;
        EXPECT_TRUE(written().isEmpty()) << c.what;
    }

    // A file that can't be read goes on as a text without regions, which is why two messages are
    // expected and not one.
    testing_support::SamplerLogCapture log;
    juce::File map;
    auto const missing = folder().getChildFile("None.sfz");
    EXPECT_FALSE(import(missing, map));
    EXPECT_TRUE(map.getFileName().startsWith("None."));
    EXPECT_EQ(log.texts(critical), (std::vector<std::string> { "Couldn't read \"" + at("None.sfz") + "\"",
                                                               "Failed to import as could not find any regions" }));
}

// Three outcomes have to be kept apart: an element the map can't hold gives a warning and its
// region is still imported, a bad key, variable, path or channel count refuses that region alone,
// and a pan out of range gives an error while the region stays. The import succeeds because two
// regions are left.
TEST_F(SFZImport, WhatTheMapCannotHoldIsReportedAndBadRegionsAreRefused)
{
    wav("a.wav");
    ASSERT_TRUE(testing_support::writeFloatWav(
        folder().getChildFile("three.wav"), 48000.0,
        { std::vector<float>(100, 0.1f), std::vector<float>(100, 0.2f), std::vector<float>(100, 0.3f) }));
    // Written as bytes: the last region's path is not UTF-8.
    std::string const text = "#include \"common.sfz\"\n"
                             "<global>\n"
                             "<master>\n"
                             "<group>group=1 off_by=2 trigger=release volume=-3\n"
                             "<region>sample=a.wav tune=10 transpose=2 pan=30 pitch_keytrack=50 ampeg_release=0.5 "
                             "seq_length=2\n"
                             "<region>sample=a.wav tune=-5 key=$UNDEFINED\n"
                             "<region>sample=three.wav\n"
                             "<region>sample=a.wav lokey=99999999999\n"
                             "<region>sample=a.wav pan=1e30\n"
                             "<region>sample=c\xF6.//\n";
    auto const file = folder().getChildFile("Strings.sfz");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));

    testing_support::SamplerLogCapture log;
    juce::File mapFile;
    ASSERT_TRUE(import(file, mapFile)) << "the regions that fit are imported";

    std::vector<std::string> const lost = {
        "Strings.sfz: #include is not imported (1 time, first on line 1)",
        "Strings.sfz: <global> is not imported (1 time, first on line 2)",
        "Strings.sfz: <master> is not imported (1 time, first on line 3)",
        "Strings.sfz: group is not imported (1 time, first on line 4)",
        "Strings.sfz: off_by is not imported (1 time, first on line 4)",
        "Strings.sfz: trigger is not imported (1 time, first on line 4)",
        "Strings.sfz: volume is not imported (1 time, first on line 4)",
        "Strings.sfz: tune is not imported (2 times, first on line 5)",
        "Strings.sfz: transpose is not imported (1 time, first on line 5)",
        "Strings.sfz: pan is not imported (2 times, first on line 5)",
        "Strings.sfz: pitch_keytrack is not imported (1 time, first on line 5)",
        "Strings.sfz: ampeg_release is not imported (1 time, first on line 5)",
        "Strings.sfz: seq_length is not imported (1 time, first on line 5)",
    };
    auto const records = log.records();
    std::vector<std::string> warned, refused;
    for (auto const& r : records)
        if (r.level == spdlog::level::warn)
            warned.push_back(r.text);
        else if (r.level == critical)
            refused.push_back(r.text);
    EXPECT_EQ(warned, lost);
    EXPECT_EQ(refused, (std::vector<std::string> {
                           "Illegal tag", "Illegal tag",
                           "Strings.sfz line 6: region refused: key uses $UNDEFINED, which no #define names",
                           "Strings.sfz line 7: region refused: "
                               + folder().getChildFile("three.wav").getFullPathName().toStdString()
                               + " has 3 channels, at most 2 are supported",
                           "Strings.sfz line 8: region refused: lokey=99999999999 is out of range 0..127",
                           "Line 9: pan=1e30 is out of range -100..100",
                           "Strings.sfz line 10: region refused: the sample path is not UTF-8 text" }));

    auto const map = read(mapFile);
    std::vector<std::string> regions;
    for (auto const& sound : map->sounds)
        regions.push_back(summary(*sound->region()));
    EXPECT_EQ(regions, (std::vector<std::string> { "s0 g0 k0-127 r60 v0-127 loop0:0-0 end1000",
                                                   "s1 g1 k0-127 r60 v0-127 loop0:0-0 end1000" }));
    EXPECT_EQ(map->groupNames, (std::vector<juce::String> { "Group 0 - Pan(30)", "Group 0" }));
}

TEST_F(SFZImport, AByteOrderMarkChangesNothing)
{
    wav("a.wav");
    std::string const text = "<group>sample=a.wav\n<region>key=c4\n";
    juce::File plain, marked;
    ASSERT_TRUE(import(sfz(text, "Plain.sfz"), plain));
    auto const withMark = folder().getChildFile("Marked.sfz");
    // The three bytes are the UTF-8 byte-order mark. Left in place, they would stand in front of
    // the first header.
    auto const bytes = "\xEF\xBB\xBF" + text;
    ASSERT_TRUE(withMark.replaceWithData(bytes.data(), bytes.size()));
    ASSERT_TRUE(import(withMark, marked));
    auto const a = read(plain), b = read(marked);
    ASSERT_EQ(a->sounds.size(), 1u);
    ASSERT_EQ(b->sounds.size(), 1u);
    EXPECT_EQ(summary(*a->sounds[0]->region()), summary(*b->sounds[0]->region()));
    // The two SFZ files have different names, so equal group names also show that an unlabelled
    // group is not named after its file.
    EXPECT_EQ(a->groupNames, b->groupNames);
}

// Calls finalize directly, without the check for missing files that an import makes first, to see
// what happens when a sample can't be read at the writing stage.
TEST_F(SFZImport, AnUnreadableEntryStopsTheContainer)
{
    juce::OwnedArray<Region> regions;
    regions.add(new Region());
    ombrix::Monolithic::Builder builder;
    // Pushing a file that doesn't exist is accepted; the failure comes when the container is
    // written.
    builder.push("gone.wav", folder().getChildFile("gone.wav"));
    auto const map = m_library->getRoot(ombrix::Resource::SampleMaps).getChildFile("m.osamp");
    auto const samples = m_library->getSamplesDirectory().getChildFile("m.ospl");
    EXPECT_THROW(ombrix::Importer::finalize(map, samples, regions, nullptr, builder, nullptr), std::runtime_error);
    // The regions are taken out of the array even when finalize throws, so a caller can't try
    // again with the same array. The map is written before the container, which is why it exists
    // afterwards and the container does not.
    EXPECT_TRUE(regions.isEmpty());
    EXPECT_TRUE(map.existsAsFile());
    EXPECT_FALSE(samples.exists());
}

/*  The imported map played by a layer of an instrument whose read-ahead thread is of
    the kind the setting chooses. */
struct Player
{
    Player(juce::File const& mapFile, int readAheadImpl)
    {
        // Has to be set before initialise, which picks the read-ahead thread. The option is global
        // and keeps its value after this Player is gone, so each Player sets its own.
        ombrix::Settings::gSettingsOptions[ombrix::Settings::lib_read_ahead_impl].value = readAheadImpl;
        instrument.initialise();
        instrument.layers.push_back(std::make_unique<ombrix::Synth>(false, 8));
        // A plain pointer into instrument.layers, which owns the layer; it is valid as long as
        // that entry stays.
        layer = instrument.layers.front().get();
        // The lambda holds mapFile by reference, so the caller's File has to be alive when it
        // runs.
        instrument.safeCallbackOnLayerSounds(layer, [&](ombrix::Synth* l, juce::Thread* t) {
            l->sounds.addSamplesMap(mapFile, l, t);
            return true;
        });
        instrument.prepareToPlay(48000.0, kBlock);
        out.setSize(2, kBlock);
    }

    /** One block, the note started at its first frame when given. */
    void block(int note = -1)
    {
        out.clear();
        for (auto& b : layer->insertBuffers)
            b->clear();
        // The cast picks the overload that takes a 0-127 velocity. A plain int would be ambiguous
        // between that one and the float overload.
        if (note >= 0)
            layer->handleMidiEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)));
        // When nothing was rendered, out keeps the silence it was cleared to.
        if (layer->renderVoices(0, kBlock))
            layer->postProcess(out);
        // Waits for the background reads, so that the next block doesn't depend on how fast the
        // thread happened to run. Only the kind chosen in the constructor matches its cast.
        if (auto* v2 = dynamic_cast<ombrix::Ahead_v2::Thread*>(instrument.readAheadThread.get()))
            v2->waitUntilIdle(1000);
        else if (auto* v1 = dynamic_cast<ombrix::Ahead::Thread*>(instrument.readAheadThread.get()))
            v1->waitUntilIdle(1000);
    }

    static constexpr int kBlock = 512;
    ombrix::Instrument instrument;
    ombrix::Synth* layer = nullptr;
    juce::AudioBuffer<float> out;
};

TEST_F(SFZImport, ImportedRegionsPlayWithBothReadAheads)
{
    // One cycle of 100 frames, repeated; the file's loop is one cycle (frames 1000..1099).
    std::vector<float> cycle(4800);
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * double(i) / 100.0));
    wav("plain.wav", std::vector<float>(20000, 0.25f));
    // The loop is exactly one sine cycle, and the note played equals the root key at the file's
    // own rate, so frames are read one for one. An end off by one frame would shift the wave at
    // each wrap by up to 0.5 * 2 * pi / 100, about 0.03 before gain, far above the 1e-4 allowed
    // below.
    wav("cycle.wav", cycle, { 1000, 1099 });
    juce::File mapFile;
    ASSERT_TRUE(
        import(sfz("<region>sample=plain.wav key=60\n<region>sample=cycle.wav key=72 pitch_keycenter=72\n"), mapFile));

    for (int impl : { 1, 2 })
    {
        SCOPED_TRACE("read-ahead " + std::to_string(impl));
        Player player(mapFile, impl);

        // No loop_mode and no loop points: it sounds from its first block to its end.
        player.block(60);
        // (The interpolator's first output frame comes from its empty history.)
        EXPECT_NEAR(player.out.getSample(0, 1), player.out.getSample(0, 100), 1e-6f);
        EXPECT_GT(std::abs(player.out.getSample(0, 100)), 0.05f);
        // The first note is killed and one more block rendered, so that the recording below starts
        // with the looped note alone.
        player.layer->allNotesOff(0, ombrix::Voice::Off::Kill);
        player.block();

        // The loop repeats exactly one cycle: the output stays periodic across the wraps.
        std::vector<float> played;
        player.block(72);
        // Twenty blocks are 10240 frames. The first pass ends at frame 1100 and each later one
        // takes 100, so the loop wraps about 90 times, and the output runs well past the file's
        // 4800 frames.
        for (int b = 0; b < 20; ++b)
        {
            for (int i = 0; i < Player::kBlock; ++i)
                played.push_back(player.out.getSample(0, i));
            player.block();
        }
        float largest = 0.0f, step = 0.0f;
        // Starting at 101 keeps played[0], the interpolator's first output, out of the comparison
        // with the frame one cycle earlier.
        for (size_t i = 101; i < played.size(); ++i)
        {
            largest = std::max(largest, std::abs(played[i]));
            step = std::max(step, std::abs(played[i] - played[i - 100]));
        }
        // Without this, silence would pass the periodicity check.
        EXPECT_GT(largest, 0.1f);
        EXPECT_LT(step, 1e-4f) << "a step at the loop's wrap";
    }
}
} // namespace
