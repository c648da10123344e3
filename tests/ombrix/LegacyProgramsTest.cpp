/*
 * Checks how old program files get a factory instrument in place of the sampler state they hold,
 * and how sample maps are gathered out of the library. The fixture fills the library with three
 * small instruments and one unreadable file, and keeps the bytes each instrument should be
 * embedded as. Tests write programs beside it, convert them, then unpack the "state" text with
 * componentOfState() and compare. Programs that cannot be converted must stay as they were and be
 * named in the log. The last test passes a converted state through the built plug-in.
 */
#include "ombrix/LegacyPrograms.h"

#include "LibraryFixture.h"
#include "ombrix/Instrument.h"
#include "support/BuildPaths.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using spdlog::level::critical;

// The number comes from folder and file together, eight programs to a folder: (15) and (7) give 15
// * 8 + 7 = 127, (1) and (0) give 8. Outside 0 to 15 or 0 to 7 the program is left alone, while
// the name is still taken. The exact file name Percussion is a special case that gives 128 and
// "Drums"; with a small p it gives neither.
TEST(GetGMFileInfo, ReadsProgramAndNameFromFileAndFolder)
{
    juce::TemporaryFile home;
    auto const root = home.getFile();
    // The one path of the table that exists on disk, and it is a folder: its numbers would make
    // 19, but the name alone is taken. The other rows rest on the text of their paths.
    root.getChildFile("(2) Organs/(3) Folder").createDirectory();
    struct Case
    {
        char const* path;
        int program;
        char const* name;
    };
    // Untouched values stay -7 and "keep".
    for (auto const& c :
         { Case { "(0) Piano/(3) Honky-tonk.pjson", 3, "Honky-tonk" },
           Case { "(15) Sound FX/(7) Gunshot.oinst", 127, "Gunshot" },
           Case { "(1)  Chromatic/(0)   Celesta.pjson", 8, "Celesta" }, Case { "Kits/Percussion.oinst", 128, "Drums" },
           Case { "Kits/percussion.oinst", -7, "keep" }, Case { "Misc/(2) Organ.pjson", -7, "Organ" },
           Case { "(0) Piano/Grand.pjson", -7, "keep" }, Case { "(0) Piano/(3).pjson", -7, "keep" },
           Case { "(16) Beyond/(1) A.pjson", -7, "A" }, Case { "(1) Chromatic/(8) A.pjson", -7, "A" },
           Case { "(1) Chromatic/(-1) A.pjson", -7, "A" }, Case { "(-1) Below/(1) A.pjson", -7, "A" },
           Case { "(2) Organs/(3) Folder", -7, "Folder" } })
    {
        int program = -7;
        juce::String name = "keep";
        ombrix::GetGMFileInfo(root.getChildFile(c.path), program, name);
        EXPECT_EQ(program, c.program) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    int program = -7;
    juce::String name = "keep";
    ombrix::GetGMFileInfo(juce::File(), program, name);
    EXPECT_EQ(program, -7);
}

/** The bytes an instrument read from file writes: what a converted program embeds. */
juce::MemoryBlock instrumentBytes(juce::File const& file)
{
    ombrix::Instrument read;
    read.options = ombrix::Instrument::noReadAhead;
    read.initialise();
    read.read(file);
    juce::MemoryBlock bytes;
    read.write(bytes);
    return bytes;
}

/** An instrument file of layers default layers, percussive or not (this tells
    instruments apart). Returns instrumentBytes of it. */
juce::MemoryBlock writeInstrument(juce::File const& file, int layers, bool percussion = false)
{
    juce::MemoryBlock bytes;
    ombrix::Instrument made;
    made.options = ombrix::Instrument::noReadAhead;
    made.kindFlags = percussion ? ombrix::Instrument::percussion : 0u;
    made.initialise();
    for (int i = 0; i < layers; ++i)
        made.addLayer(ombrix::Instrument::createDefaultSynth(i, false));
    made.write(bytes);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    // Returns the bytes after a read and a write, not the ones just saved, because a converted
    // program embeds an instrument that went through the same two steps, and the two forms need
    // not be equal.
    return instrumentBytes(file);
}

/** The instrument bytes inside a converted program's "state" text. */
juce::MemoryBlock componentOfState(juce::String const& hex, juce::String* xmlText = nullptr)
{
    // The state is the text "VC2!", a 32-bit length, that many bytes of XML and one closing byte,
    // so fewer than 9 bytes cannot be right. A state that fails a check gives an empty block, and
    // the caller's comparison with a real instrument then fails.
    juce::MemoryBlock state;
    state.loadFromHexString(hex);
    juce::MemoryBlock component;
    if (state.getSize() < 9 || std::memcmp(state.getData(), "VC2!", 4) != 0)
        return component;
    auto const length = static_cast<size_t>(state.getBitRange(32, 32));
    EXPECT_EQ(state.getSize(), 8 + length + 1);
    if (xmlText != nullptr)
        *xmlText = juce::String::fromUTF8(static_cast<char const*>(state.getData()) + 8, static_cast<int>(length));
    // A single child is expected under VST3PluginState. Its text is in JUCE's own base64 form,
    // which fromBase64Encoding() reads and a standard decoder would not.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())))
        if (xml->hasTagName("VST3PluginState") && xml->getNumChildElements() == 1)
            if (auto* child = xml->getChildByName("IComponent"))
                component.fromBase64Encoding(child->getAllSubText());
    return component;
}

// Conversion replaces the instrument's uid, uniqueId, name and state; the other values are here to
// show that they survive. The program's own name, "Honky", takes no part in the match, which goes
// by the path. The fractions are exact in binary, so they can be compared for equality.
std::string const kProgram = R"({
  "extra": { "kept": [1, 2.5, "three"] },
  "program": {
    "version": 3,
    "name": "Honky",
    "gain": 0.5,
    "sends": [0.25, 0],
    "pre_effects": [],
    "instrument": { "format": "VST3", "uid": 12, "uniqueId": 34, "name": "PLXSampler", "bypass": false,
                    "midi_output_channel": 1, "state": "00ff" }
  }
})";

/*  Factory instruments in the Library and legacy programs in a folder beside it. */
class LegacyPrograms : public ombrix_testing::LibraryFixture
{
protected:
    LegacyPrograms()
    {
        startLibrary();
        auto const factory =
            m_library->getRoot(ombrix::Resource::Library).getChildFile("(0) Polvane Audio/(0) Factory");
        // The files differ by layer count and percussion flag: 0 layers, 1 layer, and 0 layers
        // with the flag. Grand and kit differ by the flag alone, hence the check below; if they
        // were equal, a wrong match would go unseen.
        grand = writeInstrument(factory.getChildFile("(0) Piano/(0) Grand.oinst"), 0);
        honky = writeInstrument(factory.getChildFile("(0) Piano/(3) Honky.oinst"), 1);
        kit = writeInstrument(factory.getChildFile("Kits/Percussion.oinst"), 0, true);
        EXPECT_FALSE(grand == kit);
        factory.getChildFile("(1) Chromatic").createDirectory();
        // Sits at program 8, so a program with that number finds a match that cannot be read.
        factory.getChildFile("(1) Chromatic/(0) Celesta.oinst").replaceWithText("not an instrument");
    }

    juce::File program(juce::String const& name, std::string const& text = kProgram)
    {
        auto const file = programs().getChildFile(name);
        file.getParentDirectory().createDirectory();
        // Writes the exact bytes, with no line endings changed, so a test can compare an untouched
        // file with the text it gave.
        file.replaceWithData(text.data(), text.size());
        return file;
    }

    juce::File programs() const { return m_home.folder().getChildFile("programs"); }

    juce::MemoryBlock grand, honky, kit;
};

TEST_F(LegacyPrograms, ProgramsGetTheMatchingFactoryInstrument)
{
    // Matched by number: folder (0) and file (3) give program 3, which the factory calls Honky, so
    // the differing names do not matter.
    auto const honkyTonk = program("(0) Piano/(3) Honky-tonk.pjson");
    auto const drums = program("Kits/Percussion.pjson");
    auto const byName = program("Misc/Grand.json.pjson", kProgram);
    auto const other = program("Misc/notes.txt");
    testing_support::SamplerLogCapture log;
    ombrix::convertToVanteloProgramsFromPLX(programs().getFullPathName());

    struct Case
    {
        juce::File file;
        juce::MemoryBlock const& instrument;
    };
    for (auto const& c : { Case { honkyTonk, honky }, Case { drums, kit } })
    {
        auto const root = juce::JSON::parse(c.file.loadFileAsString());
        auto const instrument = root["program"]["instrument"];
        EXPECT_EQ(instrument["uid"], juce::var(-380403501)) << c.file.getFileName();
        EXPECT_EQ(instrument["uniqueId"], juce::var(-224207836));
        EXPECT_EQ(instrument["name"], juce::var("ombrix"));
        juce::String xml;
        auto const component = componentOfState(instrument["state"].toString(), &xml);
        EXPECT_EQ(component.getSize(), c.instrument.getSize());
        EXPECT_TRUE(component == c.instrument) << c.file.getFileName();
        EXPECT_FALSE(xml.containsAnyOf("\r\n"));
        EXPECT_TRUE(instrument["state"].toString().containsOnly("0123456789abcdef"));

        // Everything else keeps its value.
        EXPECT_EQ(instrument["format"], juce::var("VST3"));
        EXPECT_EQ(instrument["bypass"], juce::var(false));
        EXPECT_EQ(instrument["midi_output_channel"], juce::var(1));
        EXPECT_EQ(root["program"]["name"], juce::var("Honky"));
        EXPECT_EQ(root["program"]["gain"], juce::var(0.5));
        EXPECT_EQ(root["program"]["version"], juce::var(3));
        // Compared as text to catch a change of number type: a 0 written back as 0.0 would fail.
        EXPECT_EQ(juce::JSON::toString(root["program"]["sends"], true), "[0.25, 0]");
        EXPECT_EQ(juce::JSON::toString(root["extra"], true), R"({"kept": [1, 2.5, "three"]})");
    }
    // "Grand.json" has no number: it is matched by its name... which is not "Grand".
    EXPECT_EQ(byName.loadFileAsString(), juce::String(kProgram));
    EXPECT_EQ(other.loadFileAsString(), juce::String(kProgram)) << "only *.pjson below a folder";

    auto const infos = log.texts(spdlog::level::info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Mapping Honky-tonk to Honky"), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Mapping Drums to Drums"), infos.end());
    // The whole list is compared, so this also shows that the two converted files and notes.txt
    // log nothing critical.
    EXPECT_EQ(log.texts(critical),
              (std::vector<std::string> { "Failed to map " + byName.getFullPathName().toStdString() }));
}

TEST_F(LegacyPrograms, ProgramsThatCannotBeConvertedStayAsTheyAre)
{
    // There is no number in this path and no factory instrument called Weird, so nothing matches.
    // The next three do have an instrument, by number 0 or 3, and fail on their content; Celesta,
    // number 8, fails on the instrument itself.
    auto const unmatched = program("Weird.pjson");
    auto const notJson = program("(0) Piano/(0) Grand.pjson", "[1, 2]");
    // A '-' before a quote, then nesting far past the reader's limit: once a stack overflow.
    auto const hostileText = "{\"program\": [-'," + std::string(200000, '[') + "]}";
    auto const hostile = program("(0) Piano/(3) Deep.pjson", hostileText);
    auto const noInstrument = program("(0) Piano/(3) Tonk.pjson", R"({"program": {"name": "x"}})");
    auto const badInstrument = program("(1) Chromatic/(0) Celesta.pjson");
    auto const single = program("(0) Keys/(0) Grand.txt", kProgram);
    testing_support::SamplerLogCapture log;
    for (auto const& file : { unmatched, notJson, hostile, noInstrument, badInstrument })
        ombrix::convertToVanteloProgramsFromPLX(file.getFullPathName());
    ombrix::convertToVanteloProgramsFromPLX(programs().getChildFile("gone.pjson").getFullPathName());

    EXPECT_EQ(unmatched.loadFileAsString(), juce::String(kProgram));
    EXPECT_EQ(notJson.loadFileAsString(), "[1, 2]");
    EXPECT_EQ(hostile.loadFileAsString().toStdString(), hostileText);
    EXPECT_EQ(noInstrument.loadFileAsString(), R"({"program": {"name": "x"}})");
    EXPECT_EQ(badInstrument.loadFileAsString(), juce::String(kProgram));
    auto const at = [](juce::File const& f) { return f.getFullPathName().toStdString(); };
    auto const factory = m_library->getRoot(ombrix::Resource::Library).getChildFile("(0) Polvane Audio/(0) Factory");
    // One line for each file, in the order of the calls, except Celesta with two: the missing
    // chunk and then the instrument that could not be read.
    EXPECT_EQ(log.texts(critical),
              (std::vector<std::string> {
                  "Failed to map " + at(unmatched), "Failed to convert " + at(notJson),
                  "Failed to convert " + at(hostile), "Failed to convert " + at(noInstrument), "Missing chunk HDER",
                  "Failed to read instrument " + at(factory.getChildFile("(1) Chromatic/(0) Celesta.oinst")),
                  "File " + at(programs().getChildFile("gone.pjson")) + " does not exist" }));

    // A single file is converted whatever its extension; a second conversion replaces the first.
    ombrix::convertToVanteloProgramsFromPLX(single.getFullPathName());
    // The first run leaves an instrument already named ombrix. The second takes it like any other
    // and must end with the bytes of Grand again, not with one state nested in another.
    ombrix::convertToVanteloProgramsFromPLX(single.getFullPathName());
    auto const root = juce::JSON::parse(single.loadFileAsString());
    EXPECT_TRUE(componentOfState(root["program"]["instrument"]["state"].toString()) == grand);
    EXPECT_EQ(single.getParentDirectory().findChildFiles(juce::File::findFiles, false).size(), 1)
        << "no temporary left";
}

TEST_F(LegacyPrograms, SamplesMapsMoveFlatIntoSampleMaps)
{
    auto const library = m_library->getRoot(ombrix::Resource::Library);
    library.getChildFile("A/x.osamp").create();
    library.getChildFile("A/x.osamp").replaceWithText("from A");
    library.getChildFile("B/Deep/x.osamp").create();
    library.getChildFile("B/Deep/x.osamp").replaceWithText("from B");
    library.getChildFile("y.osamp").replaceWithText("y");
    library.getChildFile("C/z.txt").create();
    juce::String last;
    // Two maps share the name x.osamp, and the one moved later replaces the other. Which comes
    // later depends on the order in which the file system lists them, so the test takes the last
    // text from a search of its own instead of naming a winner.
    for (auto const& f : library.findChildFiles(juce::File::findFiles, true, "x.osamp"))
        last = f.loadFileAsString();

    ombrix::moveSampleMapsAsInstrumentV6();
    auto const maps = m_library->getRoot(ombrix::Resource::SampleMaps);
    EXPECT_EQ(maps.getChildFile("x.osamp").loadFileAsString(), last);
    EXPECT_EQ(maps.getChildFile("y.osamp").loadFileAsString(), "y");
    // Three maps went in and two remain, as the two x.osamp files end up as one.
    EXPECT_EQ(maps.findChildFiles(juce::File::findFiles, true).size(), 2);
    EXPECT_TRUE(library.findChildFiles(juce::File::findFiles, true, "*.osamp").isEmpty());
    EXPECT_TRUE(library.getChildFile("C/z.txt").existsAsFile());
}

TEST_F(LegacyPrograms, TheHostedPluginTakesAConvertedState)
{
    auto const file = program("(0) Piano/(3) Honky-tonk.pjson");
    ombrix::convertToVanteloProgramsFromPLX(file.getFullPathName());
    juce::MemoryBlock state;
    state.loadFromHexString(juce::JSON::parse(file.loadFileAsString())["program"]["instrument"]["state"].toString());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found,
                               std::filesystem::weakly_canonical(testing_support::build::ombrixVst3Bundle()).string());
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize())))
        if (auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    // JUCE's wrapper appends its own block after the plug-in's bytes.
    ASSERT_GE(component.getSize(), honky.getSize());
    // The size check above is needed first: this copies honky.getSize() bytes out of component,
    // and a shorter or empty block would be read past its end.
    EXPECT_EQ(juce::MemoryBlock(component.getData(), honky.getSize()), honky);
}
} // namespace
