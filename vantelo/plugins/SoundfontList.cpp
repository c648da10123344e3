/*
 * Keeps an in-memory list of SoundFont files in step with an XML file and turns its entries into
 * instruments. A scan reads the stored list only to learn which path was the default, empties it,
 * probes the files found in the configured folders and writes the result back. Creating an
 * instrument without a file relies on the default mark, and converting a MIDI device source goes
 * through that same creation step. The methods share m_soundfonts without a lock, so a scan must
 * not overlap another call.
 */
#include "vantelo/plugins/SoundfontList.h"

#include "kormi/Deleter.h"
#include "kormi/DurableFile.h"
#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
constexpr char kRootTag[] = "SOUNDFONTS";
constexpr char kEntryTag[] = "SOUNDFONT";
constexpr char kAttrFile[] = "file";
constexpr char kAttrBanks[] = "banks";
constexpr char kAttrPresets[] = "presets";
constexpr char kAttrStd[] = "std";
constexpr char kAttrDefault[] = "default";
constexpr char kOptionKey[] = "lib::soundfont_directories";

/** The leading decimal integer of an attribute, 0 when missing or not a number. */
int leadingInt(juce::XmlElement const& element, char const* name)
{
    return element.getStringAttribute(name).trimStart().getIntValue();
}
} // namespace

juce::File SoundfontList::soundfontsFile()
{
    return getAppSupportDirectory().getChildFile("vantelo.soundfonts");
}

juce::File SoundfontList::fallbackFile()
{
    return getAppUserDirectory().getChildFile("soundfonts").getChildFile("FluidR3 GM.sf2");
}

void SoundfontList::readSoundfontsFile()
{
    m_soundfonts.clear();
    const auto file = soundfontsFile();
    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
    {
        // A whole document only: JUCE reads a list cut short in part.
        root = Settings::parseXmlDocument(kormi::loadText(file));
        // Any root is a list (the reader is lax); text that is no XML is not.
        if (root == nullptr)
        {
            // The bad list goes aside, so that the next scan's list cannot replace it.
            auto const keep = file.getSiblingFile(file.getFileName() + ".unreadable");
            keep.deleteFile();
            bool const kept = file.moveFileTo(keep);
            spdlog::error("Failed to read the soundfonts list {0}: it holds no list; {1}",
                          file.getFullPathName().toStdString(),
                          kept ? "it is kept as " + keep.getFullPathName().toStdString()
                               : std::string("it could not be moved aside"));
        }
    }

    if (root == nullptr)
    {
        // Reached both when the file is absent and when its text did not parse. The counts 5 and
        // 189 are entered as they stand, without opening the SoundFont; if the fallback does not
        // exist either, the list stays empty.
        const auto fallback = fallbackFile();
        if (fallback.existsAsFile())
            m_soundfonts.add({ fallback, 5, 189, true, true });
        return;
    }

    for (auto* element : root->getChildIterator())
    {
        SoundfontDescription entry;
        const auto path = element->getStringAttribute(kAttrFile);
        // juce::File expects an absolute path, so a relative or missing one leaves the file empty.
        // The entry is still added with its counts and flags.
        if (juce::File::isAbsolutePath(path))
            entry.file = juce::File(path);
        entry.banks = leadingInt(*element, kAttrBanks);
        entry.presets = leadingInt(*element, kAttrPresets);
        // Flags are read as numbers: "1" gives true, while the word "true" has no leading digits,
        // yields 0 and gives false.
        entry.std = leadingInt(*element, kAttrStd) != 0;
        entry.isDefault = leadingInt(*element, kAttrDefault) != 0;
        m_soundfonts.add(entry);
    }
}

void SoundfontList::writeSoundfontsFile() const
{
    juce::XmlElement root(kRootTag);
    for (auto const& entry : m_soundfonts)
    {
        auto* element = root.createNewChildElement(kEntryTag);
        element->setAttribute(kAttrFile, entry.file.getFullPathName());
        element->setAttribute(kAttrBanks, entry.banks);
        element->setAttribute(kAttrPresets, entry.presets);
        element->setAttribute(kAttrStd, entry.std ? "1" : "0");
        element->setAttribute(kAttrDefault, entry.isDefault ? "1" : "0");
    }

    const auto target = soundfontsFile();
    // The XML goes to a temporary file first. If that write fails, the replacement is not tried
    // and the old list stays.
    juce::TemporaryFile temp(target);
    if (!root.writeTo(temp.getFile()) || !kormi::replaceTargetDurably(temp))
        spdlog::error("Failed to write the soundfonts list {0}", target.getFullPathName().toStdString());
}

void SoundfontList::scanSoundfonts(IProgress* progress)
{
    if (progress != nullptr)
        progress->message("Preparing...");

    readSoundfontsFile();
    // Taken before the list is emptied, since only this path survives into the rebuilt one.
    // Without a stored list the fallback entry can supply it, so that file keeps the mark if the
    // scan finds it.
    juce::String defaultPath;
    for (auto const& entry : m_soundfonts)
        if (entry.isDefault)
        {
            defaultPath = entry.file.getFullPathName();
            break;
        }
    m_soundfonts.clear();

    auto xml = Settings::getXml(kOptionDirectories);
    if (xml == nullptr)
        return;
    std::vector<juce::String> folders;
    kormi::fromXmlElement(*xml, kOptionKey, folders);

    juce::Array<juce::File> files;
    // This order carries into the list and so decides which standard set takes the default mark
    // when the old default is gone.
    for (auto const* pattern : { "*.sf2", "*.sf3" })
        for (auto const& folder : folders)
        {
            // Relative paths are passed over before a juce::File is built from them. A folder that
            // does not exist is skipped silently, so its files drop out of the new list.
            if (!juce::File::isAbsolutePath(folder))
                continue;
            juce::File directory(folder);
            if (!directory.isDirectory())
                continue;
            // Hidden files are included; a folder's files are taken in name order.
            auto found = directory.findChildFiles(juce::File::findFiles, true, pattern);
            found.sort();
            files.addArray(found);
        }

    if (progress != nullptr)
        progress->value(0.0);

    int done = 0;
    for (auto const& file : files)
    {
        if (progress != nullptr)
            progress->message("Scanning: " + file.getFullPathName());

        int banks = 0, presets = 0;
        bool standard = false;
        {
            // Kept, so that nodes not prepared yet name and list their presets without reading it again.
            auto const read = FluidSynth::listing(file);
            banks = (int) read->info.banks.size();
            for (auto const& bank : read->info.banks)
                presets += (int) bank.presets.size();
            standard = read->info.standard;
        }

        // Left-out files count as well, so the fraction follows the position in files: the third
        // of four reports 0.75 even if the second was left out.
        ++done;
        if (banks == 0)
            spdlog::warn("The SoundFont {0} cannot be read or holds no preset: it is left out of the list",
                         file.getFullPathName().toStdString());
        if (banks > 0)
        {
            // An empty default path must not match anything. Case is ignored, so a folder spelled
            // with other capitals in the settings does not lose the mark.
            m_soundfonts.add({ file, banks, presets, standard,
                               defaultPath.isNotEmpty() && file.getFullPathName().equalsIgnoreCase(defaultPath) });
            if (progress != nullptr)
                progress->value((double) done / (double) files.size());
        }
    }

    // The old default may be gone or left out; the first standard set then takes the mark. If
    // there is none, no entry is the default and createSoundfont without a file returns null.
    bool hasDefault = false;
    for (auto const& entry : m_soundfonts)
        hasDefault = hasDefault || entry.isDefault;
    if (!hasDefault)
        for (auto& entry : m_soundfonts)
            if (entry.std)
            {
                entry.isDefault = true;
                break;
            }

    writeSoundfontsFile();
}

std::shared_ptr<VInstrument> SoundfontList::createSoundfont(juce::File const* file, int bank, int program,
                                                            std::shared_ptr<VInstrument> existing)
{
    juce::File chosen;
    if (file == nullptr)
    {
        bool found = false;
        for (auto const& entry : m_soundfonts)
            if (entry.isDefault)
            {
                chosen = entry.file;
                found = true;
            }
        if (!found)
        {
            spdlog::critical("Cannot create soundfont because none has been set as default");
            return {};
        }
    }
    else
    {
        chosen = *file;
    }

    // An instrument already on this file is reused, so the caller gets the same pointer back. A
    // null pointer, another type or another file falls through to a new instrument, and existing
    // is not changed.
    if (auto* instrument = dynamic_cast<SFInstrument*>(existing.get()))
    {
        auto const& node = instrument->getSynth();
        if (node != nullptr && node->getFile().getFullPathName().equalsIgnoreCase(chosen.getFullPathName()))
        {
            if (bank != -1 && program != -1)
            {
                node->setProgram(instrument->getChannel(), bank, program);
            }
            else
            {
                // One given value is not enough: with bank 0 and program -1 neither is applied.
                // What the channel plays is copied into m_program instead, which stays as it was
                // if the node reports nothing.
                int b = 0, p = 0;
                if (node->getProgram(instrument->getChannel(), b, p))
                {
                    instrument->m_program.bank = b;
                    instrument->m_program.program = p;
                }
            }
            return existing;
        }
    }

    auto instrument = mtd::make_shared<SFInstrument>();
    instrument->set(&chosen, bank, program);
    return instrument;
}

std::shared_ptr<VInstrument> SoundfontList::createMidiDeviceInstrument()
{
    return mtd::make_shared<MidiInstrument>();
}

void SoundfontList::replaceInstruments(std::vector<AudioSource*> const& sources, SoundfontDescription const* soundfont,
                                       IProgress* progress)
{
    int replaced = 0;
    size_t done = 0;
    for (auto* source : sources)
    {
        // A stop asked for in the progress window is taken between two sources.
        if (progress != nullptr && progress->cancel())
        {
            spdlog::info("Replacing instruments cancelled after {0} of {1} sources", done, sources.size());
            break;
        }
        if (replaceInstrument(source, soundfont))
            ++replaced;
        ++done;
        if (progress != nullptr)
            progress->value((double) done / (double) sources.size());
    }
    spdlog::info("Total instruments replaced: {0}", replaced);
}

bool SoundfontList::replaceInstrument(AudioSource* source, SoundfontDescription const* soundfont)
{
    // A null source and a source without an instrument both end here unlogged, so the code below,
    // fail included, can use source without a check.
    auto const instrument = source != nullptr ? source->getInstrument() : nullptr;
    if (instrument == nullptr)
        return false;
    auto fail = [source](char const* reason) {
        auto const* parent = source->getAudioParent();
        spdlog::error("{0}|{1}: {2}", parent != nullptr ? parent->getName().toStdString() : std::string(),
                      source->getName().toStdString(), reason);
        return false;
    };

    if (auto* device = dynamic_cast<MidiInstrument*>(instrument.get()))
    {
        if (soundfont == nullptr)
            return false;
        if (!soundfont->std)
            return fail("Cannot replace midi instrument with no std soundfont");
        if (device->getKind() != MidiInstrument::KIND_GM)
            return fail("Cannot replace no GM midi instrument");
        // Program 40 on channel 1 gives bank 0, program 40; program 200 there gives bank 0,
        // program 0. Channel 10 is tested first, so a device on it gets the drum bank 128 whatever
        // its own program, and -1 is caught before the range test.
        const int program = device->getProgram();
        int bank = 0, chosen = program;
        if (device->getMidiOutputChannel() == 10 || program == -1)
        {
            bank = 128;
            chosen = 0;
        }
        else if (program > 127 || program < 0)
        {
            chosen = 0;
        }
        // One that cannot be made leaves the device in place.
        auto made = createSoundfont(&soundfont->file, bank, chosen, {});
        if (made == nullptr)
            return false;
        source->setInstrument(made, true);
        return true;
    }
    if (auto* sf = dynamic_cast<SFInstrument*>(instrument.get()))
    {
        if (soundfont != nullptr)
        {
            // The instrument object stays in its source and only moves to the other file, so no
            // setInstrument call follows. Unlike the device case, this one does not ask for a
            // standard set.
            sf->set(&soundfont->file, sf->m_program.bank, sf->m_program.program);
            return true;
        }
        auto const& node = sf->getSynth();
        if (node == nullptr || !node->info()->standard)
            return fail("Cannot replace no gm soundfont with midi instrument");
        // Copied before the swap, because they configure the new device once sf has left the
        // source. The bank only decides the channel: bank 8, program 24 becomes output channel 0,
        // program 24.
        const int bank = sf->m_program.bank;
        const int program = sf->m_program.program;
        auto made = createMidiDeviceInstrument();
        source->setInstrument(made, true);
        made->setMidiOutputChannel(bank == 128 ? 10 : 0);
        // The virtual maker returns the base type, so an override may hand back something else.
        // The program is then not set, yet the source still counts as replaced.
        if (auto* newDevice = dynamic_cast<MidiInstrument*>(made.get()))
            newDevice->setInstrument(MidiInstrument::KIND_GM, nullptr, program);
        return true;
    }
    return false;
}

juce::File SoundfontList::findByFileName(juce::String const& fileName) const
{
    // When two scanned folders hold files of the same name, the folder named earlier in the
    // settings wins.
    for (auto const& entry : m_soundfonts)
        if (entry.file.getFileName() == fileName)
            return entry.file;
    return {};
}
} // namespace vantelo
