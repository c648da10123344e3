/*
 * Collects the selected resources with what they refer to and writes them as one ZIP bundle.
 * prepare() runs a worker per resource type; the workers call one another along the references,
 * queue entries in m_builder and gather the sampler and SoundFont instruments they meet. build()
 * prepares first when m_failed is set, adds the sampler, SoundFont and info.json entries, and
 * finalizeBuilder() pulls the queued streams into a temporary file that replaces the target. A
 * second path opens a bundle with fromExisting() and queues its entries again through
 * addExistingEntries().
 */
#include "vantelo/bundles/BundleCreator.h"
#include "vantelo/bundles/BundleRuntimeStream.h"
#include "kormi/Strings.h"

#include <cstring>

#include "kormi/JSON.h"
#include "kormi/SafePath.h"
#include "kormi/XmlHelpers.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/IProgress.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "aloop/Processor.h"
#include "ombrix/ipc/ipc.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
constexpr char const* kInfoJson = "info.json";
constexpr char const* kLogsHint = ". Logs may contain additional information";
// zlib's highest level: the slowest to write, for the smallest result.
constexpr int kNewEntryCompression = 9;
// Longest file name or message the sampler writes into the buffer of bundle_next_file.
constexpr int kSamplerNameCapacity = 8192;

std::string utf8(juce::String const& s)
{
    return s.toStdString();
}

juce::String stored(Resource::Type type, juce::File const& file)
{
    return Resource::absoluteToRelative(type, file);
}

// hasFileExtension ignores case, so Beat.MID counts too.
bool isMidiPad(juce::File const& file)
{
    return file.hasFileExtension(".mid") || file.hasFileExtension(".pmid");
}

// Falls back to the older id when uniqueId is 0: a description with uniqueId 0 and deprecatedUid
// 55 is identified by 55.
juce::int64 pluginId(juce::PluginDescription const& d)
{
    return d.uniqueId != 0 ? d.uniqueId : d.deprecatedUid;
}

// Matches the VST3 form. addPluginDependencies rewrites the format after asking, and a rewritten
// description no longer matches.
bool isSampler(juce::PluginDescription const& d)
{
    return d.uniqueId == PluginsManager::samplerUniqueId && d.pluginFormatName == "VST3";
}

// One of the two ids is enough, in either format, so a player known just by its deprecatedUid is
// recognised as well.
bool isSoundFontPlayer(juce::PluginDescription const& d)
{
    return (d.deprecatedUid == PluginsManager::soundfontUid || d.uniqueId == PluginsManager::soundfontUniqueId)
           && (d.pluginFormatName == "RUVI" || d.pluginFormatName == "VST3");
}
/*  Marks a file as being prepared for the length of a scope; entered() is false when it
    already was (a reference back to it), and the scope then changes nothing. */
class Visit
{
public:
    // insert() reports through second whether the file was new to the set, so one call both tests
    // and marks.
    Visit(Bundle::Creator::FileSet& set, juce::File const& file)
        : m_set(set), m_file(file), m_entered(set.insert(file).second)
    {
    }
    // The visit that made the mark is the one that takes it away. If a nested visit erased it, a
    // further reference back to the same file would get in again and the recursion might not end.
    ~Visit()
    {
        if (m_entered)
            m_set.erase(m_file);
    }
    // A copy would carry m_entered along and erase the mark early, while the file is still being
    // prepared.
    Visit(Visit const&) = delete;
    Visit& operator=(Visit const&) = delete;
    bool entered() const noexcept { return m_entered; }

private:
    Bundle::Creator::FileSet& m_set;
    juce::File m_file;
    bool m_entered;
};
} // namespace

//==============================================================================
// Names

juce::Time Bundle::Creator::newEntryTime()
{
    // The ZIP writer writes local DOS fields; 1980-01-01 00:00 is the earliest DOS date.
    return juce::Time(1980, 0, 1, 0, 0, 0, 0, true);
}

// Gives the name back unchanged or an empty string; nothing is repaired. Empty and absolute names,
// backslashes, colons and names that plainRelativePath would alter are refused. What is written is
// therefore exactly the name that was checked, and callers test the result with isEmpty().
juce::String Bundle::Creator::safeEntryName(juce::String const& name)
{
    // An existing bundle's names are kept as stored: bytes that are not UTF-8 are refused
    // before the string operations below read past them.
    if (!kormi::isWellFormed(name) || name.isEmpty() || name.startsWithChar('/') || name.containsChar('\\')
        || name.containsChar(':'))
        return {};
    auto const plain = kormi::plainRelativePath(name);
    return plain == name ? name : juce::String();
}

// Joins the type's bundle folder and the path below its working directory: with folder f, the file
// a/b.x under that directory becomes f/a/b.x, and without a folder just a/b.x. Empty for a type
// without a working directory, for a file outside it and for a name that safeEntryName refuses.
juce::String Bundle::Creator::entryName(Resource::Type type, juce::File const& file)
{
    auto const dir = Resource::workingDirectory(type);
    if (dir == juce::File() || !file.isAChildOf(dir))
        return {};
    // ZIP names use forward slashes and safeEntryName refuses a backslash, so a Windows path has
    // to be converted before the check.
    auto const rel = file.getRelativePathFrom(dir).replaceCharacter('\\', '/');
    auto const folder = Bundle::folderName(type);
    auto const name = folder.isEmpty() ? rel : folder + "/" + rel;
    return safeEntryName(name);
}

// SoundFonts from different folders share one bundle folder, so equal file names get a number.
// With a/Piano.sf2 and b/piano.sf2, index 0 gives soundfonts/Piano.sf2 and index 1 gives
// soundfonts/piano (2).sf2. The number depends on the fonts before index, so a name is stable as
// long as the order of m_soundFonts is. An index past the end gives an empty string.
juce::String Bundle::Creator::soundFontEntryName(size_t index) const
{
    if (index >= m_soundFonts.size())
        return {};
    auto const& file = m_soundFonts[index];
    int same = 0;
    // Case is ignored so that two such names do not meet on a file system that ignores case.
    for (size_t i = 0; i < index; ++i)
        if (m_soundFonts[i].getFileName().equalsIgnoreCase(file.getFileName()))
            ++same;
    auto name = file.getFileName();
    if (same > 0)
        name = file.getFileNameWithoutExtension() + " (" + juce::String(same + 1) + ")" + file.getFileExtension();
    return "soundfonts/" + name;
}

// Name Demo, id 42 and end user a@b give Demo.42.a.b.vbnl; without an end user the name is
// Demo.42.vbnl.
juce::String Bundle::Creator::bundleFileName() const
{
    auto name = m_name + "." + m_id;
    // createLegalFileName drops an '@', which would run the two halves together; the dot keeps
    // them apart.
    if (m_endUser.isNotEmpty())
        name << "." << m_endUser.replaceCharacter('@', '.');
    return juce::File::createLegalFileName(name + ".vbnl");
}

//==============================================================================
Bundle::Creator::Creator() : m_builder(std::make_unique<juce::ZipFile::Builder>()), m_id(juce::Uuid().toString()) {}

Bundle::Creator::~Creator() = default;

// Taking out a file that was not selected does nothing, and a type out of range is ignored instead
// of indexing past m_selected.
void Bundle::Creator::remove(Resource::Type type, juce::File const& file)
{
    if (type >= 0 && type < Resource::kCount)
        m_selected[(size_t) type].erase(file);
}

// Takes over stream whatever the outcome: it is deleted on refusal and otherwise wrapped and given
// to the builder, so a caller must not touch it afterwards. The name is checked here because names
// from the sampler or an existing bundle do not come through entryName().
bool Bundle::Creator::addStream(juce::ZipFile::Builder& builder, juce::InputStream* stream, juce::String const& name,
                                juce::Time time)
{
    auto const safe = safeEntryName(name);
    if (safe.isEmpty())
    {
        delete stream;
        spdlog::error("Refused bundle entry name {0}", utf8(name));
        return false;
    }
    builder.addEntry(new BoundedStream(stream, safe), kNewEntryCompression, safe, time);
    return true;
}

//==============================================================================
// Preparation

juce::Result Bundle::Creator::prepare(IProgress* progress)
{
    // Starts from nothing, so that a repeated prepare() does not queue entries or count plug-ins
    // twice.
    m_existing.reset();
    m_builder = std::make_unique<juce::ZipFile::Builder>();
    // The workers index both by type without a range check, so the kCount sets must exist before
    // the first worker runs.
    m_added.assign(Resource::kCount, {});
    m_inProgress.assign(Resource::kCount, {});
    m_instruments.clear();
    m_effects.clear();
    m_ombrixInstruments.clear();
    m_soundFontInstruments.clear();
    m_samplerMaps.clear();
    m_samplerSamples.clear();
    m_soundFonts.clear();

    m_progress = progress;
    // Counts the selected files, not what they pull in: with 4 selected, progress moves by 0.25
    // per file however many dependencies each has. Returning on a total of 0 also keeps the
    // division in prepareResources from meeting a zero.
    m_total = 0;
    for (auto const& set : m_selected)
        m_total += (int) set.size();
    if (m_total == 0)
        return juce::Result::fail("No Resources selected");

    m_done = 0;
    if (m_progress != nullptr)
    {
        m_progress->title("Preparing Resources...");
        m_progress->value(0.0);
    }

    struct Step
    {
        Resource::Type type;
        Worker worker;
    };
    // Pairs each type with its worker. A file already added as a dependency in an earlier step is
    // passed over when its own step comes. A selected program that cannot be read fails the run in
    // its step, even though a style or preset that names it lets that pass.
    static constexpr Step steps[] = {
        { Resource::AudioLoop, &Creator::prepareGeneric }, { Resource::Audio, &Creator::prepareGeneric },
        { Resource::Lyrics, &Creator::prepareGeneric },    { Resource::Pattern, &Creator::prepareGeneric },
        { Resource::Style, &Creator::prepareStyle },       { Resource::Pad, &Creator::preparePad },
        { Resource::Song, &Creator::prepareSong },         { Resource::Program, &Creator::prepareProgram },
        { Resource::Preset, &Creator::preparePreset },     { Resource::Bank, &Creator::prepareBank },
    };
    juce::String error;
    for (auto const& step : steps)
        if (!prepareResources(step.type, error, step.worker))
            return juce::Result::fail(error);

    // Has to follow the steps, since the workers fill the instrument lists that this call and
    // prepareSoundFonts() read. The Style, Song and AudioSource objects the workers loaded are
    // gone by now, so those lists must keep their instruments alive themselves.
    if (!prepareSamplerFiles(error))
        return juce::Result::fail(error);
    prepareSoundFonts();

    // Reached when everything above has succeeded; build() prepares again while the flag is set.
    m_failed = false;
    return juce::Result::ok();
}

// Runs worker over the selection of one type and stops at the first failure. Cancel is looked at
// before each selected file, so a file under way is first finished together with its dependencies.
bool Bundle::Creator::prepareResources(Resource::Type type, juce::String& error, Worker worker)
{
    auto const& selection = m_selected[(size_t) type];
    for (auto const& file : selection)
    {
        if (m_progress != nullptr)
        {
            if (m_progress->cancel())
            {
                m_cancelled = true;
                error = CANCELLED_TEXT;
                return false;
            }
            m_progress->message(stored(type, file));
        }
        // A file that came in through a reference skips the worker but still counts as done, so
        // the progress reaches 1 after the last step.
        if (m_added[(size_t) type].count(file) == 0 && !(this->*worker)(type, file, error))
            return false;
        if (m_progress != nullptr)
            m_progress->value((double) ++m_done / (double) m_total);
    }
    return true;
}

// Queues file under its bundle name once: two styles may share a program, and the second call
// succeeds without effect. The workers call this after walking the dependencies, so a file whose
// worker fails on one of them gets no entry.
bool Bundle::Creator::addEntry(Resource::Type type, juce::File const& file, juce::String& error)
{
    if (m_added[(size_t) type].count(file) != 0)
        return true;
    auto const name = entryName(type, file);
    if (name.isEmpty())
    {
        error = "Cannot add " + Resource::toString(type) + " " + file.getFullPathName()
                + ": it does not lie inside its folder";
        spdlog::error("{0}", utf8(error));
        return false;
    }
    // The builder reads from this stream in finalizeBuilder, not here.
    m_builder->addEntry(new BoundedStream(new RuntimeStream(this, type, file, nullptr), name), kNewEntryCompression,
                        name, newEntryTime());
    m_added[(size_t) type].insert(file);
    return true;
}

// For resources whose own references are not followed. Opening the file through the decrypting
// stream brings out an error now and not halfway through writing the bundle; the content is not
// parsed. A factory resource succeeds without getting an entry.
bool Bundle::Creator::prepareGeneric(Resource::Type type, juce::File const& file, juce::String& error)
{
    if (Resource::isFactory(type, file))
        return true;
    spdlog::debug("Preparing {0} {1}...", utf8(Resource::toString(type)), utf8(stored(type, file)));
    kormi::crypto::AESInputStream in(new juce::FileInputStream(file), new AESDeffaultStreamHandler());
    if (in.getErrorText().isNotEmpty())
    {
        error = "Failed to prepare " + Resource::toString(type) + " " + stored(type, file) + in.getErrorText();
        return false;
    }
    return addEntry(type, file, error);
}

// A MIDI pad is read like a style, for its tracks with their programs and plug-ins; other pads are
// packed as single files. The extension decides here, the pad's m_type in preparePadsWorker.
bool Bundle::Creator::preparePad(Resource::Type type, juce::File const& file, juce::String& error)
{
    return isMidiPad(file) ? prepareStyle(type, file, error) : prepareGeneric(type, file, error);
}

// Serves styles and MIDI pads: type picks the in-progress set, the wording of errors and the
// entry's folder. An example of a loop: preset P names style S, and a slot of S names P.
// preparePreset(P) enters, prepareStyle(S) enters, the second preparePreset(P) returns true at
// once, then S is added and after it P.
bool Bundle::Creator::prepareStyle(Resource::Type type, juce::File const& file, juce::String& error)
{
    if (Resource::isFactory(type, file))
        return true;
    Visit visit(m_inProgress[(size_t) type], file);
    if (!visit.entered())
        return true; // a reference back to a file being prepared: its entry follows

    juce::String const word = type == Resource::Style ? "style" : "pad";
    auto const path = stored(type, file);
    spdlog::debug("Preparing {0} {1}...", utf8(word), utf8(path));
    PluginsManager::AbsentScope absent;
    Style style;
    if (!style.read(file, nullptr))
    {
        error = "Failed to read " + word + " " + path + kLogsHint;
        return false;
    }

    for (int slot = 0; slot < Style::NUM_PRESETS; ++slot)
    {
        auto const& value = style.m_presets[(size_t) slot];
        if (value.isVoid())
            continue;
        spdlog::debug("Preparing style preset {0}...", slot);
        auto const slotText = "Failed to read style " + path + " preset " + juce::String(slot) + kLogsHint;
        Resource::Type memoryType = Resource::Unknown;
        juce::File memoryFile;
        // A slot holds either a reference to another resource or a whole preset of its own;
        // memory() tells which. A reference that resolves to a folder names no file to pack and is
        // skipped.
        if (IArranger::Preset::memory(value, &memoryType, &memoryFile))
        {
            if (!memoryFile.isDirectory() && !prepareMemory(memoryType, memoryFile, error))
            {
                // Overwrites what prepareMemory reported, so the message names the slot of this
                // style and not the file further down.
                error = slotText;
                return false;
            }
            continue;
        }
        IArranger::Preset preset;
        if (!preset.read(value, nullptr))
        {
            error = slotText;
            return false;
        }
        if (!preparePresetWorker(preset, error))
            return false;
    }

    if (!style.m_pads.isVoid())
    {
        IArranger::Preset pads;
        if (!pads.read(style.m_pads, nullptr))
        {
            error = "Failed to read style " + path + " pads" + kLogsHint;
            return false;
        }
        if (pads.m_pPads != nullptr && !preparePadsWorker(*pads.m_pPads, error))
            return false;
    }

    for (auto* track : style.m_tracks)
    {
        addPluginDependencies(track);
        // A program that cannot be read does not fail the style: its message goes into a string
        // that is not looked at again.
        if (track->getProgram().isNotEmpty())
        {
            juce::String ignored;
            prepareProgram(Resource::Program, Resource::relativeToAbsolute(Resource::Program, track->getProgram()),
                           ignored);
        }
        // The files of a loop player are found by decoding its state. player lives until the end
        // of the if statement, which the loop over its model relies on.
        if (auto const& instrument = track->getInstrument(); instrument != nullptr)
            if (auto player = loopPlayerOf(*instrument))
                for (auto const& loop : player->getModel().getLoops())
                    if (loop != nullptr && !prepareGeneric(Resource::AudioLoop, loop->getFile(), error))
                        return false;
    }
    return addEntry(type, file, error);
}

// Needs no Visit of its own, because a way back to a song leads through a style. Song A sets style
// S, and a slot of S names A: the inner prepareSong(A) finds S in progress, adds A and returns, S
// is added, and the outer addEntry finds A already there.
bool Bundle::Creator::prepareSong(Resource::Type, juce::File const& file, juce::String& error)
{
    auto const path = stored(Resource::Song, file);
    spdlog::debug("Preparing song {0}...", utf8(path));
    PluginsManager::AbsentScope absent;
    Song song;
    if (!song.parse(file))
    {
        error = "Failed to read song " + path + kLogsHint;
        return false;
    }
    for (auto const& item : song.m_items)
    {
        if (item->type() != Arranger::Instruction::TYPE_SET_STYLE)
            continue;
        // The type test above is what makes this cast valid.
        auto const& set = static_cast<Arranger::Instruction::SetStyle const&>(*item);
        if (set.m_pStyle != nullptr && !prepareStyle(Resource::Style, set.m_pStyle->m_file, error))
            return false;
    }
    return addEntry(Resource::Song, file, error);
}

bool Bundle::Creator::prepareProgram(Resource::Type, juce::File const& file, juce::String& error)
{
    auto const path = stored(Resource::Program, file);
    // Tested before the read: a program with this path prefix succeeds without being opened or
    // added.
    if (path.startsWith("@/Polvane"))
        return true;
    auto const json = kormi::readJSON(file);
    if (!json.isObject())
    {
        error = "Failed to read program " + path + kLogsHint;
        return false;
    }
    PluginsManager::AbsentScope absent;
    // A temporary source, filled from the program just to learn which plug-ins it uses.
    AudioSource source;
    source.fromProgram(*json.getDynamicObject(), false);
    addPluginDependencies(&source);
    return addEntry(Resource::Program, file, error);
}

// Handles the file and leaves the references to preparePresetWorker, which prepareStyle also calls
// for a preset that is stored in a slot and has no file of its own.
bool Bundle::Creator::preparePreset(Resource::Type, juce::File const& file, juce::String& error)
{
    Visit visit(m_inProgress[(size_t) Resource::Preset], file);
    if (!visit.entered())
        return true; // a reference back to a file being prepared: its entry follows

    auto const path = stored(Resource::Preset, file);
    spdlog::debug("Preparing preset {0}...", utf8(path));
    PluginsManager::AbsentScope absent;
    IArranger::Preset preset;
    if (!preset.read(file, nullptr))
    {
        error = "Failed to read preset " + path + kLogsHint;
        return false;
    }
    if (!preparePresetWorker(preset, error))
        return false;
    return addEntry(Resource::Preset, file, error);
}

bool Bundle::Creator::preparePresetWorker(IArranger::Preset const& preset, juce::String& error)
{
    if (preset.m_pStyle != nullptr && !prepareStyle(Resource::Style, preset.m_pStyle->m_file, error))
        return false;

    // Used for tracks and pads alike. Null elements are allowed, and an unreadable program is
    // tolerated as in prepareStyle.
    auto visit = [this](AudioSource const* source) {
        if (source == nullptr)
            return;
        if (source->getProgram().isNotEmpty())
        {
            juce::String ignored;
            prepareProgram(Resource::Program, Resource::relativeToAbsolute(Resource::Program, source->getProgram()),
                           ignored);
        }
        addPluginDependencies(source);
    };
    if (preset.m_pMelody != nullptr)
        for (auto* track : preset.m_pMelody->m_tracks)
            visit(track);
    if (preset.m_pPhysical != nullptr)
        for (auto* track : preset.m_pPhysical->m_tracks)
            visit(track);
    if (preset.m_pPads != nullptr)
    {
        // The pads are gone through twice: here as sources, for their programs and plug-ins, and
        // then in preparePadsWorker for the files they play.
        for (auto* pad : preset.m_pPads->m_pads)
            visit(pad);
        return preparePadsWorker(*preset.m_pPads, error);
    }
    return true;
}

bool Bundle::Creator::preparePadsWorker(ArrangerPads const& pads, juce::String& error)
{
    for (auto* pad : pads.m_pads)
    {
        if (pad == nullptr)
            continue;
        // Loaded once, so that both tests below judge the same value. A pad of a type they do not
        // name adds nothing.
        auto const kind = pad->m_type.load();
        if ((kind == ArrangerPad::MIDI || kind == ArrangerPad::READ)
            && !prepareStyle(Resource::Pad, pad->m_file, error))
            return false;
        if (kind == ArrangerPad::AUDIO && !prepareGeneric(Resource::Pad, pad->m_file, error))
            return false;
    }
    return true;
}

bool Bundle::Creator::prepareBank(Resource::Type, juce::File const& file, juce::String& error)
{
    // A slot can name another bank, so a bank may lead back to itself; the mark ends that loop.
    Visit visit(m_inProgress[(size_t) Resource::Bank], file);
    if (!visit.entered())
        return true; // a reference back to a file being prepared: its entry follows

    Bank bank(file);
    for (size_t i = 0; i < Bank::kSlots; ++i)
    {
        // Null stands for a slot without a memory.
        auto const memory = bank.getMemory(i);
        if (memory == nullptr)
            continue;
        auto const target = Resource::relativeToAbsolute(memory->m_type, memory->m_relativePath);
        if (!target.isDirectory() && !prepareMemory(memory->m_type, target, error))
            return false;
    }
    return addEntry(Resource::Bank, file, error);
}

// Passes a reference from a style's slot or a bank to the worker of its type. The types in the
// last group are not accepted as memories: they are logged and fail the caller.
bool Bundle::Creator::prepareMemory(Resource::Type type, juce::File const& file, juce::String& error)
{
    switch (type)
    {
        case Resource::Style: return prepareStyle(Resource::Style, file, error);
        case Resource::Preset: return preparePreset(type, file, error);
        // An unreadable program does not fail what refers to it. error may then hold text although
        // the result is true, so callers have to go by the result.
        case Resource::Program: prepareProgram(type, file, error); return true;
        case Resource::Song: return prepareSong(type, file, error);
        case Resource::Audio:
        case Resource::Pattern:
        case Resource::Lyrics: return prepareGeneric(type, file, error);
        case Resource::Bank: return prepareBank(type, file, error);
        case Resource::Unknown:
        case Resource::ProgramLH1:
        case Resource::ProgramRH1:
        case Resource::ProgramRH3:
        case Resource::ProgramRH2:
        case Resource::ProgramGM:
        case Resource::ProgramGeneric:
        case Resource::AudioLoop:
        case Resource::Pad:
        case Resource::Bundle:
        default:
            spdlog::critical("Failed to find resource type for file {0}", utf8(file.getFullPathName()));
            return false;
    }
}

//==============================================================================
// Dependencies

void Bundle::Creator::addPluginDependencies(AudioSource const* source)
{
    // Counts the instrument and effects of source and, through its sends, those of the returns it
    // feeds. A return is reached once per send: a reverb that two tracks send to counts 2.
    if (source == nullptr)
        return;
    if (auto const& instrument = source->getInstrument(); instrument != nullptr)
    {
        juce::PluginDescription d;
        instrument->fillInPluginDescription(d);
        if (isSampler(d))
        {
            // From here on d describes the sampler by its RUVI form, so it is listed under that
            // format and not under the VST3 that isSampler matched. The instrument is kept as
            // well, since its state names the maps and samples to pack.
            d.pluginFormatName = "RUVI";
            d.name = "Sampler";
            d.descriptiveName = "Sampler";
            d.uniqueId = 107;
            m_ombrixInstruments.push_back(instrument);
        }
        else if (isSoundFontPlayer(d))
        {
            m_soundFontInstruments.push_back(instrument);
        }
        addPluginDependency(m_instruments, d);
    }
    for (int chain : { AudioSource::chainPre, AudioSource::chainPost })
        for (auto const& effect : source->getChain(static_cast<unsigned int>(chain)))
            if (effect != nullptr)
            {
                juce::PluginDescription d;
                effect->fillInPluginDescription(d);
                addPluginDependency(m_effects, d);
            }
    for (auto const& send : source->getSends())
        if (send != nullptr)
            addPluginDependencies(send->m_pReturn);
}

// The lists are kept per format, so the same id in two formats makes two records. The first
// description seen stays and later matches raise its count: three tracks with one plug-in give a
// single record with count 3.
void Bundle::Creator::addPluginDependency(PluginList& map, juce::PluginDescription const& description)
{
    auto& list = map[description.pluginFormatName];
    for (auto& [d, count] : list)
        if (pluginId(d) == pluginId(description))
        {
            ++count;
            return;
        }
    list.emplace_back(description, 1);
    spdlog::debug("Plug-in dependency added: {0} {1} {2}", utf8(description.pluginFormatName),
                  utf8(description.descriptiveName), (long long) pluginId(description));
}

// Null for another kind of instrument and for a state that cannot be read. The caller owns the
// result, a separate processor that serves to read the loops and leaves the instrument as it is.
std::unique_ptr<aloop::Processor> Bundle::Creator::loopPlayerOf(VInstrument& instrument)
{
    juce::PluginDescription d;
    instrument.fillInPluginDescription(d);
    if (d.pluginFormatName != "RUVI" || d.uniqueId != 7)
        return nullptr;
    juce::MemoryBlock state;
    instrument.getStateInformation(state);
    // The model begins after the first four bytes. Without this test the unsigned size minus 4
    // would wrap round to a huge length.
    if (state.getSize() < 4)
        return nullptr;
    auto player = std::make_unique<aloop::Processor>();
    // Reads state in place without copying it, so state has to outlive the stream.
    juce::MemoryInputStream in(static_cast<char const*>(state.getData()) + 4, state.getSize() - 4, false);
    if (!player->getModel().read(in))
        return nullptr;
    return player;
}

// Prefers a client set from outside, then the instance an earlier call made, and otherwise creates
// a sampler instance. A failed creation leaves m_ombrix null, so the next call tries again. Fetch
// the pointer afresh instead of keeping it: build() may replace m_ombrix.
ombrix::ipc::client* Bundle::Creator::samplerClient()
{
    if (m_pSamplerClient != nullptr)
        return m_pSamplerClient;
    if (m_ombrix == nullptr)
    {
        auto const descr = OmbrixInstrument::getPseudoDescr();
        PluginsManager* manager = PluginsManager::m_pInstance;
        auto* format = manager != nullptr ? manager->audioPluginFormat(descr.pluginFormatName) : nullptr;
        if (format != nullptr)
        {
            juce::String message;
            if (auto instance = format->createInstanceFromDescription(descr, 48000.0, 512, message))
                m_ombrix = std::make_unique<OmbrixInstrument>(std::move(instance));
        }
    }
    return m_ombrix != nullptr ? m_ombrix->client() : nullptr;
}

// Asks the sampler which maps and samples the collected instruments use. An instrument whose state
// is not XML, has no IComponent or does not decode is passed over; a refusal or a message from the
// sampler fails the preparation. Without such instruments no sampler is started.
bool Bundle::Creator::prepareSamplerFiles(juce::String& error)
{
    if (m_ombrixInstruments.empty())
        return true;
    auto* client = samplerClient();
    if (client == nullptr)
    {
        error = "Failed to read native sampler instrument";
        return false;
    }

    std::vector<char> buffer((size_t) kSamplerNameCapacity);
    for (auto const& instrument : m_ombrixInstruments)
    {
        juce::MemoryBlock state;
        instrument->getStateInformation(state);
        auto const xml = kormi::parseBinaryXml(state.getData(), state.getSize());
        if (xml == nullptr)
            continue;
        juce::XmlElement const* component = nullptr;
        for (auto* child : xml->getChildIterator())
            if (child->getTagName().equalsIgnoreCase("IComponent"))
            {
                component = child;
                break;
            }
        if (component == nullptr)
            continue;
        juce::MemoryBlock block;
        // This is MemoryBlock's own text form, with the size in front, not standard base64.
        if (!block.fromBase64Encoding(component->getAllSubText()))
            continue;
        if (!client->bundle_begin((char const*) block.getData(), (int) block.getSize()))
        {
            error = "Failed to read native sampler instrument";
            return false;
        }
        // One buffer carries the file names and, at the end, a possible error text. It is emptied
        // before each call, so what it holds once bundle_next_file returns false comes from that
        // last call: empty means a normal end, anything else is the message.
        int kind = 0;
        buffer[0] = 0;
        while (client->bundle_next_file(buffer.data(), (int) buffer.size(), kind))
        {
            // Ends the text even if the sampler filled the whole buffer, so that strlen stays
            // inside it.
            buffer.back() = 0;
            auto const name = kormi::textFromBytes(buffer.data(), std::strlen(buffer.data()));
            // Kind 0 is a map, any other value a sample. A file shared by several instruments is
            // listed once.
            push_back_unique(kind == 0 ? m_samplerMaps : m_samplerSamples, name);
            buffer[0] = 0;
        }
        // Ends the listing before the message is looked at, so the error return below does not
        // leave it open.
        client->bundle_end();
        buffer.back() = 0;
        if (buffer[0] != 0)
        {
            error = kormi::textFromBytes(buffer.data(), std::strlen(buffer.data()));
            return false;
        }
    }
    return true;
}

void Bundle::Creator::prepareSoundFonts()
{
    for (auto const& instrument : m_soundFontInstruments)
    {
        juce::MemoryBlock state;
        instrument->getStateInformation(state);
        juce::File file;
        sf::Program program;
        sf::Reverb reverb;
        sf::Chorus chorus;
        // Just the file is kept, once per SoundFont; the other values are there because the call
        // fills them in. A state that cannot be read is passed over.
        if (SFInstrument::readStateInformation(state.getData(), (int) state.getSize(), file, program, reverb, chorus))
            push_back_unique(m_soundFonts, file);
    }
}

//==============================================================================
// Writing

juce::Result Bundle::Creator::finalizeBuilder(juce::ZipFile::Builder& builder)
{
    auto const target = m_outputFolder.getChildFile(bundleFileName());
    // The file name is built from the bundle's name, id and end user, so the result has to prove
    // that it lies in the output folder before anything is written.
    if (!target.isAChildOf(m_outputFolder))
        return juce::Result::fail("Failed to create file " + target.getFullPathName());
    if (target.exists() && m_confirmReplace && !m_confirmReplace(target))
        return juce::Result::fail("");

    // Lies beside the target and is swapped in at the end. Until then an existing bundle keeps its
    // content, and on an early return temp deletes its file.
    juce::TemporaryFile temp(target);
    {
        // The inner scope closes the stream before the swap, as Windows does not let an open file
        // be moved over the target. FileOutputStream appends to a file that exists, hence the
        // position and the truncate.
        juce::FileOutputStream out(temp.getFile(), 16384);
        if (out.failedToOpen() || !out.setPosition(0) || out.truncate().failed())
            return juce::Result::fail("Failed to create file " + target.getFullPathName());
        try
        {
            // The queued streams are read here, in the order they were added. A failure leaves
            // them partly consumed, so m_failed makes the next build() prepare new ones.
            if (!builder.writeToStream(out, &m_progressValue))
            {
                m_failed = true;
                return juce::Result::fail("Compressing operation has failed");
            }
        }
        catch (RuntimeStream::Exception const& e)
        {
            // An empty message is the user's Cancel; the temporary file goes, the target stays.
            m_failed = true;
            m_cancelled = e.m_message.isEmpty();
            return juce::Result::fail(m_cancelled ? juce::String(CANCELLED_TEXT) : e.m_message);
        }
        // Data may still sit in the stream's buffer; flushing first lets a late write error, such
        // as a full disk, show in the status.
        out.flush();
        if (out.getStatus().failed())
        {
            m_failed = true;
            return juce::Result::fail("Failed to create file " + target.getFullPathName());
        }
    }
    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Failed to create file " + target.getFullPathName());
    m_progressValue = 1.0;
    return juce::Result::ok();
}

juce::Result Bundle::Creator::addExistingEntries(juce::ZipFile::Builder& builder)
{
    if (m_existing == nullptr || m_existing->getNumEntries() == 0)
        return juce::Result::fail("Not a valid Vantelo bundle");
    // The names are checked in a pass of their own, so a refused one leaves builder untouched. It
    // is also why the result of addStream below is not tested.
    for (int i = 0; i < m_existing->getNumEntries(); ++i)
        if (auto const& name = m_existing->getEntry(i)->filename; safeEntryName(name).isEmpty())
            return juce::Result::fail("Refused bundle entry name " + kormi::wellFormed(name));

    // Protected again for the end user, with the key handler of the entry's kind.
    struct Protected
    {
        char const* prefix;
        int kind;
    };
    // The first matching prefix wins, so audio_loops has to stand before audio: audio_loops/a.wav
    // begins with both and would otherwise get the kind Audio.
    static constexpr Protected protectedFolders[] = {
        { "styles", Resource::Style }, { "pads", Resource::Pad },           { "audio_loops", Resource::AudioLoop },
        { "audio", Resource::Audio },  { "soundfonts", Resource::Program },
    };
    for (int i = 0; i < m_existing->getNumEntries(); ++i)
    {
        auto const* entry = m_existing->getEntry(i);
        auto const& name = entry->filename;
        juce::InputStream* stream = nullptr;
        if (name.startsWith("__SAMPLER__/__SAMPLES__/"))
        {
            // The sample is given by its index in the existing bundle, with neither a client nor a
            // handle. Sampler maps match neither this test nor the table and go on with kind -1,
            // like info.json.
            stream = new OmbrixInputStream(nullptr, nullptr, this, {}, i);
        }
        else
        {
            int kind = -1;
            for (auto const& p : protectedFolders)
                if (name.startsWith(p.prefix))
                {
                    kind = p.kind;
                    break;
                }
            // entry points into m_existing, which therefore has to stay open until builder has
            // been written.
            stream = new RuntimeStream(this, kind, {}, entry);
        }
        addStream(builder, stream, name, zipWriterTime(entry->fileTime));
    }
    return juce::Result::ok();
}

// DOS times hold seconds in five bits, in units of two, and JUCE's ZIP writer puts getSeconds()
// there as it is. Halving turns 59 into 29, read back as 58 seconds; 59 itself would spill over
// into the minutes.
juce::Time Bundle::Creator::zipWriterTime(juce::Time const& t)
{
    return juce::Time(t.getYear(), t.getMonth(), t.getDayOfMonth(), t.getHours(), t.getMinutes(), t.getSeconds() / 2, 0,
                      true);
}

// Returns an empty string on success and the error message otherwise.
juce::String Bundle::Creator::build(IProgress* progress)
{
    // Its destructor runs on each way out of build(): it drops the pointer to the caller's
    // progress object and sets m_failed when there is an error. A failure therefore has to be
    // returned through done.error; returning bare text would leave m_failed as it was.
    struct Done
    {
        Creator& c;
        juce::String error;
        ~Done()
        {
            c.m_progress = nullptr;
            if (error.isNotEmpty())
                c.m_failed = true;
        }
    } done { *this, {} };

    m_cancelled = false;
    // After a failure the queued streams may be used up, so they are made anew; otherwise the
    // entries from the earlier prepare() are written as they stand.
    if (m_failed)
        if (auto const prepared = prepare(progress); prepared.failed())
            return done.error = prepared.getErrorMessage();
    m_progress = progress;
    if (progress != nullptr)
        progress->title("Creating Bundle...");

    // A bundle without maps and samples is built without needing a sampler.
    if (!m_samplerMaps.empty() || !m_samplerSamples.empty())
    {
        ombrix::ipc::client* client = m_pSamplerClient;
        if (client == nullptr)
        {
            auto* manager = Highlander<PluginsManager>::instance();
            m_ombrix.reset(manager != nullptr ? manager->createOmbrixForIPC() : nullptr);
            client = m_ombrix != nullptr ? m_ombrix->client() : nullptr;
        }
        if (client == nullptr)
            return done.error = "Native sampler is not available";
        // Samples are protected for the end user by the sampler itself; maps never are.
        auto const endUser = m_endUser.toStdString();
        struct Files
        {
            std::vector<juce::String> const& names;
            int kind;
            char const* folder;
        };
        for (auto const& files : { Files { m_samplerMaps, 0, "__SAMPLER__/__MAPS__/" },
                                   Files { m_samplerSamples, 1, "__SAMPLER__/__SAMPLES__/" } })
            for (auto const& name : files.names)
            {
                long long time = 0;
                auto* handle =
                    client->bundle_create_stream(files.kind, name.toRawUTF8(), time,
                                                 files.kind == 1 && !endUser.empty() ? endUser.c_str() : nullptr);
                if (handle == nullptr)
                    return done.error = "Could not create stream for " + name;
                // These names come from the sampler and not from entryName(), so one may be
                // refused here; addStream has then deleted the stream already.
                if (!addStream(*m_builder, new OmbrixInputStream(client, handle, this, name, -1), files.folder + name,
                               zipWriterTime(juce::Time(time))))
                    return done.error = "Refused bundle entry name " + name;
            }
    }
    for (size_t i = 0; i < m_soundFonts.size(); ++i)
        addStream(*m_builder, new RuntimeStream(this, Resource::ProgramGM, m_soundFonts[i], nullptr),
                  soundFontEntryName(i), newEntryTime());
    // Kind -1 with neither file nor entry goes with info.json. Being added last, it is also
    // written last, after the other streams have been read.
    addStream(*m_builder, new RuntimeStream(this, -1, {}, nullptr), kInfoJson, newEntryTime());
    auto const written = finalizeBuilder(*m_builder);
    if (written.failed())
        return done.error = written.getErrorMessage();
    return {};
}

// Opens a bundle to be written again and takes over its name and id, so bundleFileName() uses
// these and not the id made in the constructor. m_existing stays open for addExistingEntries(). A
// name or id that info.json lacks becomes an empty string.
juce::Result Bundle::Creator::fromExisting(IProgress* progress, juce::File const& file)
{
    m_existingFile = file;
    if (progress != nullptr)
        progress->message("Reading info.json");
    m_existing = std::make_unique<juce::ZipFile>(file);
    if (m_existing->getNumEntries() == 0)
        return juce::Result::fail("Not a valid Vantelo bundle");
    auto const index = m_existing->getIndexOfFileName(kInfoJson);
    if (index < 0 || m_existing->getEntry(index)->filename != kInfoJson)
        return juce::Result::fail("Could not find info.json in bundle");
    std::unique_ptr<juce::InputStream> in(m_existing->createStreamForEntry(index));
    juce::var json;
    if (in == nullptr || kormi::parseJSON(kormi::readText(*in), json).failed() || !json.isObject())
        return juce::Result::fail("Failed to parse info.json in bundle");
    m_name = json.getProperty("name", {}).toString();
    m_id = json.getProperty("id", {}).toString();
    return juce::Result::ok();
}

//==============================================================================
int Bundle::Creator::BoundedStream::read(void* destBuffer, int maxBytesToRead)
{
    // Passes the read on to m_inner and stops an entry that does not end or grows too large. It
    // throws because the builder's own write loop lies between here and finalizeBuilder, which
    // catches the exception and turns it into a result.
    auto const n = m_inner->read(destBuffer, maxBytesToRead);
    if (n < 0)
        return n;
    if (n == 0 && maxBytesToRead > 0)
    {
        // Counts empty reads in a row: with a limit of 3, three pass and the fourth throws. A read
        // that gives data starts the count again, and so does one that asked for no bytes.
        if (++m_emptyReads > kMaxEmptyReads)
            throw RuntimeStream::Exception("Entry " + m_name + " gives no data but does not end");
    }
    else
    {
        m_emptyReads = 0;
    }
    m_count += n;
    // An entry of exactly kMaxEntrySize bytes still passes; one byte more throws.
    if (m_count > kMaxEntrySize)
        throw RuntimeStream::Exception("Entry " + m_name + " is too large for a bundle");
    return n;
}
} // namespace vantelo
