/*
 * Rewrites host programs so that they play this plug-in, and gathers samples maps into one folder.
 * For each program, a GM number and name are derived from its path and compared with those of the
 * factory instruments. The matching instrument is loaded into a private Instrument, written out as
 * state, wrapped for the host and stored as hex text in the program's JSON. The two entry points
 * that scripts use need the live library and return without doing anything when there is none.
 */
#include "ombrix/LegacyPrograms.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace ombrix
{
namespace
{
// How the host recognises and names this plug-in in its programs.
constexpr int kUid = -380403501; // 0xE95380D3
constexpr int kUniqueId = -224207836; // 0xF2A2DC24
char const* const kName = "ombrix";
char const* const kFactoryFolder = "/(0) Polvane Audio/(0) Factory";

/** The first candidate that matches the program's GM number or name, or an empty file. */
juce::File match(int program, juce::String const& name, juce::Array<juce::File> const& instruments,
                 juce::String& matchedName)
{
    // The first hit in array order wins, so an earlier candidate with the same name beats a later
    // one with the same number.
    for (auto const& candidate : instruments)
    {
        // Reset for each candidate, because GetGMFileInfo leaves values it cannot supply untouched
        // and the previous candidate's would otherwise linger.
        int p = -1;
        juce::String m;
        GetGMFileInfo(candidate, p, m);
        // Without the -1 test, a program with no number would match any instrument with no number.
        if ((program != -1 && p == program) || name.equalsIgnoreCase(m))
        {
            matchedName = m;
            return candidate;
        }
    }
    return {};
}

/** The program's "instrument" object, or null when the text is no such program. */
juce::DynamicObject* instrumentObject(juce::var const& root)
{
    auto* program = root.getDynamicObject() != nullptr ? root["program"].getDynamicObject() : nullptr;
    return program != nullptr ? program->getProperty("instrument").getDynamicObject() : nullptr;
}
} // namespace

void GetGMFileInfo(juce::File const& file, int& program, juce::String& name)
{
    auto const base = file.getFileNameWithoutExtension();
    if (base.isEmpty())
        return;
    if (base == "Percussion")
    {
        program = 128;
        name = "Drums";
        return;
    }
    int entry = 0;
    juce::String entryName;
    if (!kormi::parseNumberedName(base, entry, entryName))
        return;
    // Set before the folder is looked at, so a file outside a numbered family can still be matched
    // by name.
    name = entryName;
    // A folder supplies a name but no program number.
    if (file.isDirectory())
        return;
    int family = 0;
    juce::String familyName;
    if (!kormi::parseNumberedName(file.getParentDirectory().getFileName(), family, familyName))
        return;
    // These limits keep the result within 0 to 127, clear of the drum kit's 128.
    if (family < 0 || family > 15 || entry < 0 || entry > 7)
        return;
    // A file "(5) Name" in a folder "(3) Family" gives 3 * 8 + 5 = 29.
    program = family * 8 + entry;
}

juce::MemoryBlock hostedVst3State(juce::MemoryBlock const& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

// The callers below pass the same file as source and destination, so the source text is loaded in
// full before any output is opened.
void convertToVanteloProgramFromPLX(juce::File const& source, juce::File const& destination,
                                    juce::Array<juce::File> const& instruments)
{
    int program = -1;
    juce::String name;
    GetGMFileInfo(source, program, name);
    juce::String matchedName;
    auto const matched = match(program, name, instruments, matchedName);
    if (matched == juce::File())
    {
        log().critical("Failed to map {0}", kormi::pathOf(source));
        return;
    }

    // A program file is outside text: the reader refuses nesting past its limit and numbers out of range.
    juce::var root;
    kormi::parseJSON(kormi::loadText(source), root, source.getFullPathName());
    // The object belongs to root: setting its properties changes the tree that is written out
    // later, and everything else in the program is kept.
    auto* instrumentJson = instrumentObject(root);
    if (instrumentJson == nullptr)
    {
        log().critical("Failed to convert {0}", kormi::pathOf(source));
        return;
    }
    log().info("Mapping {0} to {1}", name.toStdString(), matchedName.toStdString());

    juce::MemoryBlock bytes;
    {
        // Lives only in this block; bytes is all that outlasts it.
        Instrument instrument;
        instrument.options = Instrument::noReadAhead;
        instrument.initialise();
        bool read = false;
        // A runtime_error leaves read false, so it ends in the same log entry as a plain failure.
        try
        {
            read = instrument.read(matched);
        }
        catch (std::runtime_error const&)
        {
        }
        if (!read)
        {
            log().critical("Failed to read instrument {0}", kormi::pathOf(matched));
            return;
        }
        instrument.write(bytes);
    }
    auto const state = hostedVst3State(bytes);

    instrumentJson->setProperty("uid", kUid);
    instrumentJson->setProperty("uniqueId", kUniqueId);
    instrumentJson->setProperty("name", kName);
    // Group size 0 leaves no spaces between the bytes: the leading "VC2!" becomes "56433221".
    instrumentJson->setProperty("state",
                                juce::String::toHexString(state.getData(), static_cast<int>(state.getSize()), 0));

    // The program is replaced only once its new text is complete.
    juce::TemporaryFile temp(destination);
    // On an early return from here on, temp deletes its file when it goes out of scope.
    juce::FileOutputStream out(temp.getFile(), 16384);
    if (out.failedToOpen())
    {
        log().critical("{0}", out.getStatus().getErrorMessage().toStdString());
        return;
    }
    // JUCE opens an existing file for appending, so the stream is moved to the start and emptied
    // first.
    out.setPosition(0);
    out.truncate();
    kormi::writeJSONToStream(out, root);
    // Pushes out the buffered rest, so that the status below also covers the last write.
    out.flush();
    if (out.getStatus().failed())
    {
        log().critical("{0}", out.getStatus().getErrorMessage().toStdString());
        return;
    }
    if (!temp.overwriteTargetFileWithTemporary())
        log().critical("Failed to write {0}", kormi::pathOf(destination));
}

void convertToVanteloProgramsFromPLX(juce::String const& text)
{
    auto* library = lib::instance();
    if (library == nullptr)
        return;
    juce::Array<juce::File> instruments;
    auto const factory = library->toAbsolute(kFactoryFolder, Resource::Library);
    // If the folder is missing the list stays empty, and each conversion ends with a logged
    // mapping failure.
    if (factory.isDirectory())
        instruments = factory.findChildFiles(juce::File::findFiles, true, "*.oinst");

    // The absolute test comes first because a juce::File must not be built from a relative path.
    if (!juce::File::isAbsolutePath(text) || !juce::File(text).exists())
    {
        log().critical("File {0} does not exist", text.toStdString());
        return;
    }
    juce::File const file(text);
    if (file.isDirectory())
    {
        // The list is complete before the first conversion, so files rewritten on the way do not
        // disturb the loop.
        for (auto const& program : file.findChildFiles(juce::File::findFiles, true, "*.pjson"))
            convertToVanteloProgramFromPLX(program, program, instruments);
    }
    else
    {
        convertToVanteloProgramFromPLX(file, file, instruments);
    }
}

void moveSampleMapsAsInstrumentV6()
{
    auto* library = lib::instance();
    if (library == nullptr)
        return;
    auto const target = library->getRoot(Resource::SampleMaps);
    // The result is ignored: a map that cannot be moved stays where it is and the rest are still
    // tried.
    for (auto const& map : library->getRoot(Resource::Library).findChildFiles(juce::File::findFiles, true, "*.osamp"))
        (void) map.moveFileTo(target.getChildFile(map.getFileName()));
}
} // namespace ombrix
