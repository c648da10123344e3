#include "vantelo/app/LocalContent.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/SafePath.h"
#include "kormi/Strings.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo::startup
{
namespace
{
constexpr char const* kVersionFileName = "version.txt";
constexpr char const* kFirstBankSource = "first-bank.json";
/** The melody strips in the order a preset's "melody" group lists them. */
constexpr char const* kStripNames[] = { "Left", "Right 1", "Right 2", "Right 3" };
constexpr int kResourceKinds = 16;
/** The folder of content holding the sampler's factory library, and the library's package. */
constexpr char const* kSamplerFolder = "ombrix";
constexpr char const* kSamplerPackage = "Factory.onzp";
/** Beside the sampler's "Library" folder (hidden, never listed): where the factory library
    is imported before it is moved into place. */
constexpr char const* kSamplerStaging = ".factory library import";

/** The working folder content/<folder> installs into; none for a folder of no resource kind. */
juce::File workingFolderOf(juce::String const& folder)
{
    bool known = false;
    for (int type = 0; type < kResourceKinds && !known; ++type)
        known = Bundle::folderName(type).isNotEmpty() && Bundle::folderName(type) == folder;
    if (!known)
        return {};
    auto const id = Settings::findId("lib::" + folder + "_directory");
    if (id < 0)
        return {};
    auto const path = Settings::getString(static_cast<unsigned>(id));
    return path.isNotEmpty() && juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

struct Copy
{
    juce::File source, target;
};

/** The stored form of the sampler playing the factory library's instrument that voice
    names ({"ombrix": path below the library's folder}); void when voice names none or
    the instrument is not installed. */
juce::var samplerVoice(juce::var const& voice)
{
    auto const path = voice.getProperty("ombrix", {}).toString();
    if (path.isEmpty())
        return {};
    ui::DownloadManager::Descr const library(ui::DownloadManager::Descr::SamplerLibrary);
    auto const file = kormi::childInside(library.m_versionFile.getParentDirectory(), path);
    juce::MemoryBlock bytes;
    if (file == juce::File() || !file.loadFileAsData(bytes))
        return {};
    // The plug-in's state as the VST3 host stores it: its component's bytes in base 64.
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("format", "VST3");
    object->setProperty("uid", 0);
    object->setProperty("uniqueId", PluginsManager::samplerUniqueId);
    object->setProperty("name", "ombrix");
    object->setProperty("midi_output_channel", 0);
    object->setProperty("audio_input_channel", 0);
    object->setProperty("bypass", false);
    object->setProperty("state", juce::String::toHexString(block.getData(), (int) block.getSize(), 0).toLowerCase());
    return juce::var(object.get());
}

/** Whether file's name is one juce::TemporaryFile gives ("<name>_temp<hex digits>.<ext>"):
    a write cut short left it, and it is nobody's instrument. */
bool isTemporaryName(juce::File const& file)
{
    auto const stem = file.getFileNameWithoutExtension();
    auto const at = stem.lastIndexOf("_temp");
    if (at < 0)
        return false;
    auto const digits = stem.substring(at + 5);
    return digits.isNotEmpty() && digits.containsOnly("0123456789abcdefABCDEF");
}

/** Moves every file below from to the same place below to (an existing folder),
    replacing the files there; a folder that to lacks is moved whole, by one rename.
    false at the first move that fails (what moved stays moved). */
bool moveInto(juce::File const& from, juce::File const& to)
{
    for (auto const& child : from.findChildFiles(juce::File::findFilesAndDirectories, false))
    {
        auto const target = to.getChildFile(child.getFileName());
        if (child.isDirectory() && !child.isSymbolicLink() && target.isDirectory())
        {
            if (!moveInto(child, target))
                return false;
        }
        else if (!child.moveFileTo(target))
            return false;
    }
    return true;
}

/** The whole copy goes to a temporary file first: a target never holds half a file. */
bool copyWhole(Copy const& copy)
{
    if (!copy.target.getParentDirectory().createDirectory().wasOk())
        return false;
    juce::TemporaryFile temporary(copy.target);
    return copy.source.copyFileTo(temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File LocalContent::contentFolder()
{
    return getResourcesDirectory().getChildFile("Content");
}

juce::File LocalContent::systemSoundFont()
{
    return juce::File("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

juce::File LocalContent::soundFontLink()
{
    return getAppUserDirectory().getChildFile("soundfonts").getChildFile("FluidR3 GM.sf2");
}

juce::Result LocalContent::install(juce::File const& content, juce::File const& soundFont, IProgress* progress)
{
    auto result = juce::Result::ok();
    auto fail = [&result](juce::String const& text) {
        spdlog::error("Installing content: {0}", text.toStdString());
        if (result.wasOk())
            result = juce::Result::fail(text);
    };

    std::vector<Copy> files, versions;
    for (auto const& folder : content.findChildFiles(juce::File::findDirectories, false))
    {
        if (folder.getFileName() == kSamplerFolder)
            continue; // the sampler imports its own (installSamplerLibrary)
        auto const target = workingFolderOf(folder.getFileName());
        if (target == juce::File())
        {
            spdlog::warn("Installing content: {0} belongs to no working folder and is left out",
                         folder.getFullPathName().toStdString());
            continue;
        }
        auto found = folder.findChildFiles(juce::File::findFiles, true);
        found.sort();
        for (auto const& file : found)
        {
            // A link inside the resources could lead anywhere: only plain files go.
            if (file.isSymbolicLink())
                continue;
            auto const path = file.getRelativePathFrom(folder).replaceCharacter('\\', '/');
            auto const into = kormi::childInside(target, path);
            if (into == juce::File())
            {
                fail(path + " would leave " + target.getFullPathName());
                continue;
            }
            (file.getFileName() == kVersionFileName ? versions : files).push_back({ file, into });
        }
    }
    files.insert(files.end(), versions.begin(), versions.end());

    auto const steps = static_cast<double>(files.size() + 1);
    double done = 0.0;
    for (auto const& copy : files)
    {
        if (progress != nullptr)
        {
            progress->message(copy.target.getFileName());
            progress->value(done / steps);
        }
        done += 1.0;
        if (copy.target.exists())
            continue;
        if (!copyWhole(copy))
            fail("cannot write " + copy.target.getFullPathName());
    }

    // The first bank names the sampler's instruments: written before its library is in, it
    // would keep the SoundFont in their place. It waits for a start that installs it.
    auto const samplerAwaited =
        content.getChildFile(kSamplerFolder).getChildFile(kSamplerPackage).existsAsFile()
        && ui::DownloadManager::Descr(ui::DownloadManager::Descr::SamplerLibrary).m_localVersion.isNone();
    if (auto const bank = content.getChildFile(kFirstBankSource); bank.existsAsFile())
    {
        if (samplerAwaited)
            spdlog::warn("Installing content: the first bank waits until the sampler's library is installed");
        else if (auto const written = writeFirstBank(bank); written.failed())
            fail(written.getErrorMessage());
    }

    auto const link = soundFontLink();
    if (progress != nullptr)
    {
        progress->message(link.getFileName());
        progress->value(done / steps);
    }
    if (!link.existsAsFile())
    {
        if (!soundFont.existsAsFile())
            fail("the General MIDI SoundFont " + soundFont.getFullPathName()
                 + " is not installed (Debian package fluid-soundfont-gm)");
        else
        {
            if (link.isSymbolicLink())
                link.deleteFile(); // its target is gone
            link.getParentDirectory().createDirectory();
            if (!soundFont.createSymbolicLink(link, false))
                fail("cannot link " + link.getFullPathName() + " to " + soundFont.getFullPathName());
        }
    }
    if (progress != nullptr)
        progress->value(1.0);
    return result;
}

juce::Result LocalContent::installSamplerLibrary(juce::File const& content, IProgress* progress)
{
    auto const package = content.getChildFile(kSamplerFolder).getChildFile(kSamplerPackage);
    auto const carriedFile = content.getChildFile(kSamplerFolder).getChildFile(kVersionFileName);
    if (!package.existsAsFile())
        return juce::Result::ok();
    kormi::version carried;
    if (!carried.ofTxtFile(carriedFile) || carried.isNone())
        return juce::Result::fail("the sampler library " + package.getFullPathName() + " has no version file");
    ui::DownloadManager::Descr installed(ui::DownloadManager::Descr::SamplerLibrary);
    auto const factory = installed.m_versionFile.getParentDirectory();
    auto const library = samplerLibraryFolder();
    auto const staging = samplerStagingFolder();
    if (!installed.m_localVersion.isNone() && !(installed.m_localVersion < carried))
    {
        staging.deleteRecursively(false); // an import that ended once its version file was written
        return juce::Result::ok();
    }
    // Without a staging folder left by an import cut short, instruments in a factory folder
    // without a version file are the user's: none is imported over them. The temporary
    // files of a write cut short are nobody's instruments.
    if (installed.m_localVersion.isNone() && !staging.exists())
    {
        auto const instruments = factory.findChildFiles(juce::File::findFiles, true, "*.oinst");
        if (std::any_of(instruments.begin(), instruments.end(),
                        [](juce::File const& f) { return !isTemporaryName(f); }))
        {
            spdlog::warn("Installing content: {0} holds instruments without a version file; the factory library is "
                         "not imported over them",
                         factory.getFullPathName().toStdString());
            return juce::Result::ok();
        }
    }
    for (auto const& stray : factory.findChildFiles(juce::File::findFiles, true))
        if (isTemporaryName(stray))
            stray.deleteFile();
    if (staging.exists() && !staging.deleteRecursively(false))
        return juce::Result::fail("cannot remove " + staging.getFullPathName());

    // This may run before the engines are built, as the download manager may.
    auto sampler = PluginsManager::createOmbrixForIPCAnyTime();
    auto* client = sampler != nullptr ? sampler->client() : nullptr;
    if (client == nullptr)
    {
        spdlog::error("Installing content: the sampler plug-in could not be loaded; its library is not imported");
        return juce::Result::fail("the sampler plug-in could not be loaded to import its library");
    }
    if (progress != nullptr)
    {
        progress->message(package.getFileName());
        progress->value(0.0);
    }
    // Imported whole into the staging folder, moved into place, and the version file last:
    // until it is written the staging folder stays, and the next start imports again.
    if (!staging.createDirectory().wasOk() || !library.createDirectory().wasOk())
        return juce::Result::fail("cannot create " + staging.getFullPathName());
    double imported = 0.0;
    auto const whole =
        client->import_native(package.getFullPathName().toRawUTF8(), staging.getFullPathName().toRawUTF8(), &imported);
    sampler.reset();
    if (!whole)
    {
        staging.deleteRecursively(false);
        spdlog::error("Installing content: the sampler's library {0} was not imported (the sampler's log names the "
                      "cause); the next start tries again",
                      package.getFullPathName().toStdString());
        return juce::Result::fail("the sampler's library " + package.getFullPathName() + " could not be imported");
    }
    // The library's notes (its recordings' source and licence) go beside its instruments.
    auto const notes = content.getChildFile(kSamplerFolder).getChildFile("About.txt");
    auto const stagedFactory = staging.getChildFile(factory.getRelativePathFrom(library));
    if (notes.existsAsFile() && !copyWhole({ notes, stagedFactory.getChildFile(notes.getFileName()) }))
        spdlog::warn("Installing content: cannot write {0}",
                     stagedFactory.getChildFile(notes.getFileName()).getFullPathName().toStdString());
    if (!moveInto(staging, library))
        return juce::Result::fail("cannot move the sampler's library from " + staging.getFullPathName() + " into "
                                  + library.getFullPathName());
    if (!factory.createDirectory().wasOk()
        || !installed.m_versionFile.replaceWithText(carried.toString(), false, false, nullptr))
        return juce::Result::fail("cannot write " + installed.m_versionFile.getFullPathName());
    staging.deleteRecursively(false);
    if (progress != nullptr)
        progress->value(1.0);
    return juce::Result::ok();
}

juce::File LocalContent::samplerLibraryFolder()
{
    return ui::getOmbrixWorkingDirectory().getChildFile("Library");
}

juce::File LocalContent::samplerStagingFolder()
{
    return samplerLibraryFolder().getSiblingFile(kSamplerStaging);
}

juce::Result LocalContent::writeFirstBank(juce::File const& source)
{
    juce::var parsed;
    if (auto const read = kormi::parseJSON(kormi::loadText(source), parsed, source.getFullPathName()); read.failed())
        return juce::Result::fail("the first bank " + source.getFullPathName()
                                  + " cannot be read: " + read.getErrorMessage());
    auto const name = parsed.getProperty("name", {}).toString();
    auto const* memories = parsed.getProperty("memories", {}).getArray();
    auto const presets = Resource::workingDirectory(Resource::Preset);
    auto const banks = Resource::workingDirectory(Resource::Bank);
    if (!kormi::isPlainName(name) || memories == nullptr)
        return juce::Result::fail("the first bank " + source.getFullPathName() + " names no bank or no memories");
    if (presets == juce::File() || banks == juce::File())
        return juce::Result::fail("no presets or banks folder for the first bank");
    auto const bankFile = banks.getChildFile(name + ".json");
    if (bankFile.exists())
        return juce::Result::ok();

    // The voices' state names the SoundFont by its path, and by its file name when that
    // path is gone: the instrument is written by the instrument itself.
    auto const soundFont = soundFontLink().getFullPathName();
    // A strip object carries its whole mixer state (a missing gain reads as silence): the
    // strip's name, unity gain, centre, and muted unless the memory lets it sound.
    auto strip = [&soundFont](juce::String const& stripName, juce::var const& pair, bool sounding) -> juce::var {
        juce::DynamicObject::Ptr object = new juce::DynamicObject();
        object->setProperty("name", stripName);
        object->setProperty("gain", 1.0);
        object->setProperty("pan", 0.0);
        object->setProperty("mute", !sounding);
        object->setProperty("solo", false);
        // A voice of the sampler's factory library, when it is installed: the sampler
        // with that instrument as its state, as a host keeps a plug-in's.
        if (auto const instrument = samplerVoice(pair); instrument.isObject())
        {
            object->setProperty("vinstrument", instrument);
            return juce::var(object.get());
        }
        // (A JSON array is an object to juce::var as well: only a real object names "gm".)
        juce::var const gm = pair.getDynamicObject() != nullptr ? pair.getDynamicObject()->getProperty("gm") : pair;
        if (auto const* numbers = gm.getArray(); numbers != nullptr && numbers->size() == 2)
        {
            auto instrument = mtd::make_shared<SFInstrument>();
            instrument->m_path = soundFont;
            instrument->m_program.bank = kormi::jsonInt(numbers->getReference(0), 0);
            instrument->m_program.program = kormi::jsonInt(numbers->getReference(1), 0);
            object->setProperty("vinstrument", juce::var(InstanceFactory::get().toObject(*instrument).get()));
        }
        return juce::var(object.get());
    };

    Bank::Slots slots;
    auto const folder = presets.getChildFile("factory").getChildFile(name);
    for (int i = 0; i < memories->size() && i < (int) Bank::kSlots; ++i)
    {
        auto const& memory = memories->getReference(i);
        auto const title = memory.getProperty("name", {}).toString();
        if (!kormi::isPlainName(title))
            return juce::Result::fail("memory " + juce::String(i + 1) + " of the first bank has no plain name");

        juce::DynamicObject::Ptr header = new juce::DynamicObject();
        header->setProperty("name", title);
        header->setProperty("flags", (juce::int64)(IArranger::Preset::FLAG_HEADER | IArranger::Preset::FLAG_STYLE
                                                   | IArranger::Preset::FLAG_TEMPO | IArranger::Preset::FLAG_MELODY));
        juce::Array<juce::var> strips;
        auto const voices = memory.getProperty("voices", {});
        auto const* sounding = memory.getProperty("sounding", {}).getArray();
        for (auto const* stripName : kStripNames)
        {
            auto const voice = voices.getProperty(stripName, {});
            bool const sounds =
                sounding != nullptr ? sounding->contains(juce::var(stripName)) : voice.isArray() || voice.isObject();
            strips.add(strip(stripName, voice, sounds));
        }
        juce::DynamicObject::Ptr melody = new juce::DynamicObject();
        melody->setProperty("sources", strips);
        juce::DynamicObject::Ptr mixer = new juce::DynamicObject();
        mixer->setProperty("melody", juce::var(melody.get()));

        juce::DynamicObject::Ptr preset = new juce::DynamicObject();
        preset->setProperty("version", 2);
        preset->setProperty("this", juce::var(header.get()));
        preset->setProperty("style", memory.getProperty("style", {}).toString());
        if (auto const tempo = kormi::jsonInt(memory.getProperty("tempo", {}), 0); tempo > 0)
            preset->setProperty("tempo", tempo);
        preset->setProperty("mixer", juce::var(mixer.get()));

        auto const file = folder.getChildFile(juce::String(i + 1).paddedLeft('0', 2) + " " + title + ".json");
        if (!folder.createDirectory().wasOk() || !kormi::writeJSON(file, juce::var(preset.get())))
            return juce::Result::fail("cannot write " + file.getFullPathName());
        slots[(size_t) i] = std::make_shared<Bank::Memory const>(Resource::Preset,
                                                                 Resource::absoluteToRelative(Resource::Preset, file));
    }
    // The bank last: a bank file means its presets are there.
    if (!Bank::writeSlots(bankFile, slots))
        return juce::Result::fail("cannot write " + bankFile.getFullPathName());
    return juce::Result::ok();
}

bool LocalContent::givePianoToEmptyStrips(std::array<Track*, 4> const& strips, PluginsManager& plugins)
{
    juce::File chosen;
    for (auto const& entry : plugins.m_soundfonts)
        if (entry.file == soundFontLink() || (chosen == juce::File() && entry.std && entry.isDefault))
            chosen = entry.file;
    if (chosen == juce::File())
        return false;
    for (auto* strip : strips)
        if (strip != nullptr && strip->getInstrument() == nullptr)
            if (auto instrument = plugins.createSoundfont(&chosen, 0, 0, {}))
                strip->setInstrument(std::move(instrument), true);
    return true;
}
} // namespace vantelo::startup
