// Arranger presets: the preset object, its files and the helpers over preset objects.
#include "vantelo/arranger/IArranger.h"
#include "kormi/Strings.h"

#include "kormi/JSON.h"
#include "vantelo/resources/GMFiles.h"
#include "kormi/IProgress.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
using Preset = IArranger::Preset;

// Converts arranger presets to and from JSON. write() emits the parts selected by a flag mask;
// read() goes through an object in a fixed order (style, section, pads, settings, mixer) and sets
// in m_flags the bits of the parts it found. On the way a preset borrows from the running one what
// it can: the style when the file is the same, and plug-ins whose stored state matches. The style
// and master strips are kept as JSON text instead of being applied. A read that returns false may
// leave the preset partly filled.
constexpr int kVersion = 2;
// Bits of the preset_recall setting: the first lets read() go on when the style is missing or
// unreadable, the second makes it take a snapshot of the running style's mixer state.
constexpr int kPresetRecallContinue = 1;
constexpr int kPresetRecallKeepGroups = 2;

juce::var object(juce::DynamicObject::Ptr const& o)
{
    return juce::var(o.get());
}

/*  A key counts as present when it is held with a value that is not a method (null and
    false count too).
*/
bool has(juce::var const& o, juce::Identifier const& key)
{
    auto* d = o.getDynamicObject();
    return d != nullptr && d->hasProperty(key) && !d->getProperty(key).isMethod();
}

// A value that is not an object answers with a void var, like a missing key, so nested lookups
// such as get(get(o, "this"), "preselect") need no checks between the steps.
juce::var get(juce::var const& o, juce::Identifier const& key)
{
    auto* d = o.getDynamicObject();
    return d != nullptr ? d->getProperty(key) : juce::var();
}

juce::String text(juce::var const& o, juce::Identifier const& key)
{
    auto const value = get(o, key);
    return value.isString() ? value.toString() : juce::String();
}

/** A group as {"master": strip, "sources": [strips]}; master before sources. */
juce::var group(AudioSource const& master, std::vector<AudioSource*> const& sources, bool sourcesFull)
{
    juce::Array<juce::var> array;
    for (auto* source : sources)
        array.add(object(source->toObject(sourcesFull)));
    juce::DynamicObject::Ptr g = new juce::DynamicObject();
    g->setProperty("master", object(master.toObject(true)));
    g->setProperty("sources", array);
    return object(g);
}

// Keeps the order of the items, because restoreSources() pairs sources with stored strips by
// index. The pointers are borrowed, not owned.
template <class Array>
std::vector<AudioSource*> sourcesOf(Array const& items)
{
    std::vector<AudioSource*> sources;
    for (auto* item : items)
        sources.push_back(item);
    return sources;
}

Preset* runningPreset()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr ? arranger->preset() : nullptr;
}

/*  Whether a read source may share the running source's plug-ins: only when the stored
    strip gives them the state they have now (or says nothing of them), so restoring
    the strip never changes a plug-in that sounds in the running arranger.
*/
bool mayShare(juce::var const& stored, AudioSource const& running)
{
    if (!has(stored, "vinstrument") && !has(stored, "pre_effects") && !has(stored, "post_effects"))
        return true;
    auto const current = juce::var(running.toObject(true).get());
    // Keys absent from the stored strip are not compared: a strip that holds only "pre_effects",
    // equal to the running ones, may share even though the running source also has an instrument.
    for (auto const* key : { "vinstrument", "pre_effects", "post_effects" })
        if (has(stored, key) && kormi::toJSON(get(stored, key), true) != kormi::toJSON(get(current, key), true))
            return false;
    return true;
}

/*  Restores a group's sources from a "sources" array. With running sources, each source
    first takes the plug-ins of the running source of the same index when it may.
    False when cancelled.
*/
bool restoreSources(std::vector<AudioSource*> const& sources, std::vector<AudioSource*> const* running,
                    juce::var const& array, IProgress* progress, juce::String const& label, bool dropEffects)
{
    // Anything but an array counts as an empty list: the loop then ends at its first source,
    // nothing is restored and the result is true.
    auto const* items = array.getArray();
    auto const size = items != nullptr ? items->size() : 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (progress != nullptr)
        {
            // Cancelling is checked between sources and undoes nothing: those already restored
            // keep their new state, and the false result makes the callers give up the read.
            if (progress->cancel())
                return false;
            progress->message(label + juce::String((int) i + 1));
        }
        // A list shorter than the group leaves the remaining sources as they are; entries beyond
        // the group's size are not looked at.
        if ((int) i >= size)
            break;
        auto const& stored = items->getReference((int) i);
        auto* source = sources[i];
        // Sharing has to come before fromObject(), so that the strip is restored onto plug-ins
        // that are already there and, by mayShare(), already in the stored state.
        if (running != nullptr && i < running->size() && (*running)[i] != nullptr && mayShare(stored, *(*running)[i]))
            source->shallowCopyPlugins(*(*running)[i]);
        if (auto* o = stored.getDynamicObject())
            source->fromObject(*o);
        // Follows fromObject() because the stored strip may have brought the effects that are to
        // go.
        if (dropEffects)
        {
            source->removeEffects(AudioSource::chainPre);
            source->removeEffects(AudioSource::chainPost);
        }
        if (progress != nullptr)
            progress->value((double) (i + 1) / (double) sources.size());
    }
    return true;
}

void progressStep(IProgress* progress, juce::String const& title)
{
    if (progress == nullptr)
        return;
    progress->title(title);
    progress->message({});
    progress->value(0.0);
}

// The deleter of the styles made by loadPresetStyle(). The last reference can go on any thread,
// the clock thread included, and the style is then handed to the message thread. Without a message
// manager it is deleted on the spot.
void deleteStyleOnMessageThread(Style* style)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        delete style;
    else
        juce::MessageManager::callAsync([style] { delete style; });
}
} // namespace

//==============================================================================
// Destruction

IArranger::Preset::~Preset()
{
    // Only this preset's references to the plug-ins go: running sources keep theirs.
    auto strip = [](AudioSource* source) {
        if (source == nullptr)
            return;
        if (source->getInstrument() != nullptr)
            source->setInstrument(nullptr, false);
        if (!source->getChain(AudioSource::chainPre).empty())
            source->removeEffects(AudioSource::chainPre);
        if (!source->getChain(AudioSource::chainPost).empty())
            source->removeEffects(AudioSource::chainPost);
    };
    if (m_pMelody != nullptr)
        for (auto* track : m_pMelody->m_tracks)
            strip(track);
    if (m_pPhysical != nullptr)
        for (auto* track : m_pPhysical->m_tracks)
            strip(track);
    // Explicit resets fix the order of release whatever the order of the member declarations:
    // pads, then the style, then the groups. The style may be shared with the running preset, in
    // which case just this reference goes.
    m_pFile.reset();
    m_pPads.reset();
    m_pStyle.reset();
    m_pPhysical.reset();
    m_pMelody.reset();
}

//==============================================================================
// Writers

void IArranger::Preset::write(juce::var& out, juce::String const& name, unsigned int flags) const
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty("version", kVersion);
    if ((flags & FLAG_HEADER) != 0)
    {
        juce::DynamicObject::Ptr header = new juce::DynamicObject();
        header->setProperty("name", name);
        // Stored as 64 bits because the mask is unsigned: a value with its top bit set would not
        // fit a signed 32-bit number. flags() reads it back the same way.
        header->setProperty("flags", (juce::int64) flags);
        o->setProperty("this", object(header));
    }
    if ((flags & FLAG_STYLE) != 0)
    {
        // The text "nullptr" records that there is no style, which differs from leaving the key
        // out: readPresetStyle() clears the style for the first and touches nothing for the
        // second.
        if (m_pStyle != nullptr)
        {
            o->setProperty("style", Resource::absoluteToRelative(Resource::Style, m_pStyle->m_file));
            o->setProperty("section", m_pSection != nullptr ? m_pSection->m_name : juce::String());
            // A preset that was read but not yet applied holds its successor apart from the
            // section, so that one is preferred; otherwise the section's current successor is
            // taken. It is written only for a section with FLAG_PREVIOUS, the same condition that
            // readPresetSection() tests.
            auto const* successor = m_successorPreviousRead ? m_pSuccessorPrevious
                                    : m_pSection != nullptr ? m_pSection->m_pSuccessor
                                                            : nullptr;
            if (m_pSection != nullptr && (m_pSection->m_flags & Style::Section::FLAG_PREVIOUS) != 0
                && successor != nullptr)
                o->setProperty("successor_previous", successor->m_name);
        }
        else
            o->setProperty("style", "nullptr");
    }
    if ((flags & FLAG_TEMPO) != 0)
        o->setProperty("tempo", m_tempo);
    if ((flags & FLAG_TRANSPOSITION) != 0)
        o->setProperty("transposition", m_transposition);
    if ((flags & FLAG_KEY_NOTE) != 0)
    {
        juce::DynamicObject::Ptr key = new juce::DynamicObject();
        // Stores a pitch class shifted by 3, and readPresetSettings() adds 21 to come back: 60 is
        // stored as 63 % 12 = 3 and returns as 24, the same pitch class in another octave. The
        // added 12 keeps negative numbers in range: -5 gives -2, then 10.
        key->setProperty("note", ((m_keyNote.m_number + 3) % 12 + 12) % 12);
        key->setProperty("direction", m_keyNote.m_direction);
        o->setProperty("key_note", object(key));
    }
    if ((flags & FLAG_SPLIT_NOTE) != 0)
        o->setProperty("keyboard_split_note", m_splitNote);
    if ((flags & FLAG_OCTAVE) != 0)
        o->setProperty("keyboard_octave", m_octave);
    if ((flags & FLAG_CHORDS) != 0)
    {
        o->setProperty("percussion_only", m_percussionOnly);
        o->setProperty("chords_locked", m_chordsLocked);
        o->setProperty("manual_bass", m_manualBass);
    }
    if ((flags & FLAG_PADS) != 0)
    {
        // Without a container four nulls are written, the form toVar() gives for empty pads. The
        // array still counts as the preset's own, so reading it does not fall back to the style's
        // pads.
        if (m_pPads != nullptr)
            o->setProperty("pads", m_pPads->toVar());
        else
            o->setProperty("pads", juce::Array<juce::var> { juce::var(), juce::var(), juce::var(), juce::var() });
    }
    // An empty text stands for no lyrics and clears them on reading, while a missing key leaves
    // them alone.
    if ((flags & FLAG_LYRICS) != 0)
        o->setProperty("lyrics", m_lyrics == juce::File() ? juce::String()
                                                          : Resource::absoluteToRelative(Resource::Lyrics, m_lyrics));
    if ((flags & FLAG_SYNCRO) != 0)
        o->setProperty("syncro", m_syncro);

    if ((flags & FLAGS_MIXER) != 0)
    {
        juce::DynamicObject::Ptr mixer = new juce::DynamicObject();
        if ((flags & FLAG_STYLE_MIXER) != 0 && m_pStyle != nullptr)
        {
            // A clone of another track of the style has no strip of its own here.
            std::vector<AudioSource*> tracks;
            for (auto* track : m_pStyle->m_tracks)
                if (!m_pStyle->isCloneOfATrack(*track))
                    tracks.push_back(track);
            mixer->setProperty("style", group(*m_pStyle, tracks, false));
        }
        if ((flags & FLAG_MELODY) != 0 && m_pMelody != nullptr)
            mixer->setProperty("melody", group(*m_pMelody, sourcesOf(m_pMelody->m_tracks), true));
        if ((flags & FLAG_PHYSICAL) != 0 && m_pPhysical != nullptr)
            mixer->setProperty("physical", group(*m_pPhysical, sourcesOf(m_pPhysical->m_tracks), true));
        if ((flags & FLAG_PADS_MIXER) != 0 && m_pPads != nullptr)
            mixer->setProperty("pads", group(*m_pPads, sourcesOf(m_pPads->m_pads), true));
        // Returns and master are not taken from the preset's own members: they come from the
        // static m_pReturns and the audio engine, so these two parts record what is set there at
        // the time of writing, whichever preset is written.
        if ((flags & FLAG_RETURNS) != 0 && AudioSource::m_pReturns != nullptr)
            mixer->setProperty("returns",
                               group(*AudioSource::m_pReturns, AudioSource::m_pReturns->getChildren(), true));
        if ((flags & FLAG_MASTER) != 0)
            if (auto* engine = Highlander<AudioEngine>::instance())
                mixer->setProperty("master", object(engine->toObject(true)));
        o->setProperty("mixer", object(mixer));
    }
    out = object(o);
}

bool IArranger::Preset::write(juce::File const& file, unsigned int flags)
{
    juce::var o;
    write(o, file.getFileNameWithoutExtension(), flags);
    // The text goes to a temporary file that then replaces the target: a failed write
    // leaves the old file, and the preset keeps its file and mask.
    if (!kormi::writeJSON(file, o))
    {
        spdlog::critical("Failed to write preset {0}", file.getFullPathName().toStdString());
        return false;
    }
    spdlog::warn("Preset {0} was written successfully", file.getFileName().toStdString());
    m_pFile = std::make_unique<juce::File>(file);
    m_flags = flags;
    m_stylePresetNumber = 0;
    return true;
}

//==============================================================================
// Readers

bool IArranger::Preset::read(juce::File const& file, IProgress* progress)
{
    juce::var parsed;
    auto const result = kormi::parseJSON(kormi::loadText(file), parsed, file.getFullPathName());
    if (result.failed())
    {
        spdlog::critical("Failed to read preset {0}: {1}", file.getFullPathName().toStdString(),
                         result.getErrorMessage().toStdString());
        return false;
    }
    if (!read(parsed, progress))
        return false;
    // Set last, so a failed read does not tie the preset to a file it did not come from. Other
    // members may have changed by then.
    m_pFile = std::make_unique<juce::File>(file);
    return true;
}

void IArranger::Preset::createPads(bool running)
{
    auto pads = std::make_shared<ArrangerPads>(running);
    m_pPads = std::move(pads);
}

bool IArranger::Preset::applyMixerPads(juce::var const& padsMixer, IProgress* progress)
{
    // Pad strips can be stored without any pads, so the container may have to be made here. The
    // null passed for the running sources means that pad strips take over no running plug-ins.
    if (m_pPads == nullptr)
        createPads();
    if (get(padsMixer, "sources").isArray())
        if (!restoreSources(sourcesOf(m_pPads->m_pads), nullptr, get(padsMixer, "sources"), progress, "Pad ", false))
            return false;
    if (auto* master = get(padsMixer, "master").getDynamicObject())
        m_pPads->fromObject(*master);
    return true;
}

namespace
{
/*  Loads a found style file into the preset, or shares the running preset's style when it
    is the same file. False when the preset cannot go on without it.
*/
bool loadPresetStyle(Preset& preset, juce::File const& file, Preset* running, bool continueWithout, IProgress* progress)
{
    // The engine's clock thread replaces the running style (a song's SetStyle) under
    // the block lock: take the reference under it too.
    std::shared_ptr<Style> runningStyle;
    // Excluding the preset itself matters when the running one is read again: it then loads the
    // file anew instead of finding its own old style.
    if (running != nullptr && running != &preset)
    {
        AudioSource::AudioBlock::Lock lock(true);
        runningStyle = running->m_pStyle;
    }
    if (runningStyle != nullptr && runningStyle->m_file.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
    {
        // From here on both presets point at one Style object, possibly the one that plays, so
        // later steps of the read must not write to it.
        preset.m_pStyle = std::move(runningStyle);
        return true;
    }
    preset.m_pStyle = std::shared_ptr<Style>(new Style(), &deleteStyleOnMessageThread);
    // The section pointer led into the previous style and would dangle once that is released.
    preset.m_pSection = nullptr;
    if (progress != nullptr)
        progress->title("Loading style " + file.getFileName());
    if (!preset.m_pStyle->read(file, progress))
    {
        spdlog::critical("Failed to read preset: Cannot read style");
        // The style that failed to load is dropped in either case. When the read may go on, the
        // preset has no style but FLAG_STYLE is set, the same result as a stored "nullptr".
        preset.m_pStyle.reset();
        if (!continueWithout)
            return false;
    }
    return true;
}

/*  "style": "nullptr" clears it, a path loads it (a missing file is searched for). False
    when the style is missing or unreadable and the recall setting does not go on without it.
*/
bool readPresetStyle(Preset& preset, juce::var const& o, Preset* running, bool continueWithout, IProgress* progress)
{
    auto const storedStyle = text(o, "style");
    if (storedStyle == "nullptr")
    {
        preset.m_pStyle.reset();
        preset.m_pSection = nullptr;
        preset.m_flags |= Preset::FLAG_STYLE;
        return true;
    }
    // A missing or non-text value is no error: the style stays as it is and FLAG_STYLE is not set.
    if (storedStyle.isEmpty())
        return true;
    preset.m_flags |= Preset::FLAG_STYLE;
    auto file = Resource::relativeToAbsolute(Resource::Style, storedStyle);
    if (file != juce::File() && file.existsAsFile())
        return loadPresetStyle(preset, file, running, continueWithout, progress);
    if (auto* search = Resource::Search::instance();
        search != nullptr && search->findMissingResource(Resource::Style, file))
    {
        spdlog::error("Using matching reseource \"style\" as original has not been found");
        return loadPresetStyle(preset, file, running, continueWithout, progress);
    }
    spdlog::critical("Failed to read preset: Cannot find style {0}. The file may have been moved or "
                     "deleted. Try editing the preset file manually",
                     storedStyle.toStdString());
    return continueWithout;
}

/** "section" and "successor_previous", looked up in the preset's style. */
void readPresetSection(Preset& preset, juce::var const& o)
{
    if (preset.m_pStyle == nullptr)
        return;
    auto const sectionName = text(o, "section");
    auto const successorName = text(o, "successor_previous");
    if (sectionName.isNotEmpty())
        preset.m_pSection = preset.m_pStyle->section(sectionName);
    if (successorName.isNotEmpty() && preset.m_pSection != nullptr
        && (preset.m_pSection->m_flags & Style::Section::FLAG_PREVIOUS) != 0)
    {
        // Kept until the preset is applied: the style may be the one that plays.
        preset.m_pSuccessorPrevious = preset.m_pStyle->section(successorName);
        // Tells write() to use m_pSuccessorPrevious in place of the section's own successor, even
        // if that pointer is null.
        preset.m_successorPreviousRead = true;
    }
}

/** One "pads" entry into pad i: a pad the running preset plays from the same file is kept. */
void readPresetPad(Preset& preset, int i, juce::var const& entry, Preset* running, IProgress* progress)
{
    if (!entry.isObject())
        return;
    auto const typeName = text(entry, "type");
    int type = 0;
    // A stored style pad becomes READ and not MIDI, since a preset that is only read has no engine
    // for it.
    if (typeName == "Midi")
        type = ArrangerPad::READ;
    else if (typeName == "Audio")
        type = ArrangerPad::AUDIO;
    else
        return;
    auto const file = Resource::relativeToAbsolute(Resource::Pad, text(entry, "file"));
    if (running != nullptr && running != &preset && running->m_pPads != nullptr)
        if (auto* current = running->m_pPads->pad(i);
            current != nullptr && current->m_type.load() == type
            && current->m_file.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
            type = ArrangerPad::KEEP;
    preset.m_pPads->assign(i, type, file, progress);
}

/** The preset's own "pads", else those of its style's pads object. */
void readPresetPads(Preset& preset, juce::var const& o, Preset* running, IProgress* progress)
{
    auto pads = get(o, "pads");
    bool own = pads.isArray();
    // An array in the preset wins even if its entries are all null; the style's pads step in only
    // when there is none. The mark set below lets read() take the pad strips from the style too,
    // while FLAG_PADS stays clear.
    if (!own && preset.m_pStyle != nullptr && preset.m_pStyle->m_pads.isObject())
    {
        pads = get(preset.m_pStyle->m_pads, "pads");
        if (pads.isArray())
            preset.m_padsFromStyle |= 1;
    }
    auto const* array = pads.getArray();
    if (array == nullptr)
        return;
    if (own)
        preset.m_flags |= Preset::FLAG_PADS;
    preset.createPads();
    // Entries past the fourth are ignored, and a shorter array leaves the remaining pads empty.
    for (int i = 0; i < ArrangerPads::PADS && i < array->size(); ++i)
        readPresetPad(preset, i, array->getReference(i), running, progress);
}

/*  The whole-number settings: read when the key is present (byPresence) or when the value
    read differs from the one that stands for absent.
*/
struct PresetIntField
{
    char const* key;
    uint32_t flag;
    int32_t Preset::*member;
    // For fields not read by presence this value means missing, so a stored one that equals it is
    // skipped as well.
    int absent;
    bool byPresence;
};

// Presence is used where 0 is a setting in its own right: a "keyboard_octave" of 0 is read and
// sets FLAG_OCTAVE, while a "tempo" of 0 counts as absent.
constexpr PresetIntField kPresetIntFields[] = {
    { "tempo", Preset::FLAG_TEMPO, &Preset::m_tempo, 0, false },
    { "transposition", Preset::FLAG_TRANSPOSITION, &Preset::m_transposition, 5000, false },
    { "keyboard_split_note", Preset::FLAG_SPLIT_NOTE, &Preset::m_splitNote, -1, false },
    { "keyboard_octave", Preset::FLAG_OCTAVE, &Preset::m_octave, 0, true },
    { "syncro", Preset::FLAG_SYNCRO, &Preset::m_syncro, 0, true },
};

/** The settings outside the style, the pads and the mixer. */
void readPresetSettings(Preset& preset, juce::var const& o)
{
    for (auto const& field : kPresetIntFields)
    {
        juce::Identifier const key(field.key);
        if (field.byPresence && !has(o, key))
            continue;
        auto const value = kormi::jsonInt(get(o, key), field.absent);
        if (!field.byPresence && value == field.absent)
            continue;
        preset.*field.member = value;
        preset.m_flags |= field.flag;
    }
    if (auto const key = get(o, "key_note"); key.isObject())
    {
        // Undoes the shift made by write(): a stored 3 becomes 24, pitch class 0. The fallbacks
        // are note 21 and direction 1.
        preset.m_keyNote =
            CTA::KeyNote(Note(kormi::jsonInt(get(key, "note"), 0) + 21), kormi::jsonInt(get(key, "direction"), 1));
        preset.m_flags |= Preset::FLAG_KEY_NOTE;
    }
    // This key stands for all three chord switches: without it the stored "chords_locked" and
    // "manual_bass" are not read. With it, either of those two counts as true when missing.
    if (has(o, "percussion_only"))
    {
        auto const percussion = get(o, "percussion_only");
        preset.m_percussionOnly = percussion.isBool() && (bool) percussion;
        preset.m_chordsLocked = has(o, "chords_locked") ? (bool) get(o, "chords_locked") : true;
        preset.m_manualBass = has(o, "manual_bass") ? (bool) get(o, "manual_bass") : true;
        preset.m_flags |= Preset::FLAG_CHORDS;
    }
    if (has(o, "lyrics"))
    {
        auto const lyrics = get(o, "lyrics").toString();
        preset.m_lyrics = lyrics.isEmpty() ? juce::File() : Resource::relativeToAbsolute(Resource::Lyrics, lyrics);
        preset.m_flags |= Preset::FLAG_LYRICS;
    }
}

/** The mixer's "melody" group (older files call it "solo"); false only when cancelled. */
bool readMelodyMixer(Preset& preset, juce::var const& mixer, Preset* running, int version, IProgress* progress)
{
    progressStep(progress, "Loading Melody Tracks...");
    auto melody = get(mixer, "melody");
    if (!melody.isObject())
        melody = get(mixer, "solo");
    if (!melody.isObject())
        return true;
    if (preset.m_pMelody == nullptr)
        preset.m_pMelody = std::make_unique<ArrangerMelody>(false);
    if (get(melody, "sources").isArray())
    {
        std::vector<AudioSource*> runningSources;
        if (running != nullptr && running != &preset && running->m_pMelody != nullptr)
            runningSources = sourcesOf(running->m_pMelody->m_tracks);
        // An empty list is passed as null, which turns sharing off. For files before version 2 the
        // melody tracks' effects are removed after restoring.
        if (!restoreSources(sourcesOf(preset.m_pMelody->m_tracks), runningSources.empty() ? nullptr : &runningSources,
                            get(melody, "sources"), progress, "Track ", version < 2))
            return false;
    }
    if (auto* master = get(melody, "master").getDynamicObject())
        preset.m_pMelody->fromObject(*master);
    preset.m_flags |= Preset::FLAG_MELODY;
    return true;
}

/** The mixer's "physical" group; false only when cancelled. */
bool readPhysicalMixer(Preset& preset, juce::var const& mixer, Preset* running, IProgress* progress)
{
    progressStep(progress, "Loading Physical Tracks...");
    auto const physical = get(mixer, "physical");
    if (!physical.isObject())
        return true;
    if (preset.m_pPhysical == nullptr)
        preset.m_pPhysical = std::make_unique<ArrangerPhysical>();
    std::vector<AudioSource*> runningSources;
    if (running != nullptr && running != &preset && running->m_pPhysical != nullptr)
        runningSources = sourcesOf(running->m_pPhysical->m_tracks);
    if (!restoreSources(sourcesOf(preset.m_pPhysical->m_tracks), runningSources.empty() ? nullptr : &runningSources,
                        get(physical, "sources"), progress, "Track ", false))
        return false;
    if (auto* master = get(physical, "master").getDynamicObject())
        preset.m_pPhysical->fromObject(*master);
    preset.m_flags |= Preset::FLAG_PHYSICAL;
    return true;
}

/** The mixer's "returns" group, kept in the melody group; false only when cancelled. */
bool readReturnsMixer(Preset& preset, juce::var const& mixer, IProgress* progress)
{
    progressStep(progress, "Loading Returns...");
    auto const returns = get(mixer, "returns");
    if (!returns.isObject())
        return true;
    // The returns live in the melody group, so a mixer that stores just returns still needs one.
    // FLAG_MELODY stays clear in that case.
    if (preset.m_pMelody == nullptr)
        preset.m_pMelody = std::make_unique<ArrangerMelody>(false);
    auto* mine = preset.m_pMelody->returns();
    std::vector<AudioSource*> runningSources;
    // When the preset's own returns are the static ones there is nothing to borrow, as each source
    // would copy from itself.
    if (AudioSource::m_pReturns != nullptr && AudioSource::m_pReturns != mine)
        runningSources = AudioSource::m_pReturns->getChildren();
    if (!restoreSources(mine->getChildren(), runningSources.empty() ? nullptr : &runningSources,
                        get(returns, "sources"), progress, "Track ", false))
        return false;
    if (auto* master = get(returns, "master").getDynamicObject())
        mine->fromObject(*master);
    preset.m_flags |= Preset::FLAG_RETURNS;
    return true;
}

/** The "mixer" object's groups, in the order they load; false only when cancelled. */
bool readPresetMixer(Preset& preset, juce::var const& mixer, Preset* running, int version, IProgress* progress)
{
    if (auto const style = get(mixer, "style"); style.isObject())
    {
        // Kept as text because the style can be the very object that plays in the running preset;
        // restoring the strips here would change it while it sounds.
        preset.m_styleMixer = kormi::toJSON(style, true);
        preset.m_flags |= Preset::FLAG_STYLE_MIXER;
    }
    if (!readMelodyMixer(preset, mixer, running, version, progress))
        return false;
    if (!readPhysicalMixer(preset, mixer, running, progress))
        return false;
    if (auto const pads = get(mixer, "pads"); pads.isObject())
    {
        if (!preset.applyMixerPads(pads, progress))
            return false;
        preset.m_flags |= Preset::FLAG_PADS_MIXER;
    }
    if (!readReturnsMixer(preset, mixer, progress))
        return false;
    if (auto const master = get(mixer, "master"); master.isObject())
    {
        preset.m_masterMixer = kormi::toJSON(master, true);
        preset.m_flags |= Preset::FLAG_MASTER;
    }
    return true;
}
} // namespace

bool IArranger::Preset::read(juce::var const& o, IProgress* progress)
{
    auto const recall = Settings::getInt(Settings::Id::preset_recall);
    // The mask is rebuilt from nothing, so afterwards it names the parts found in this object.
    // Settings whose part is missing keep their earlier values, and the mask is what tells the two
    // apart.
    m_flags = 0;
    m_padsFromStyle = 0;

    auto const version = kormi::jsonInt(get(o, "version"), 0);
    // Versions 1 and 2 pass. A missing number reads as 0 and is refused like an unknown version.
    if (version <= 0 || version >= 3)
    {
        spdlog::critical("Failed to read preset: Its version is not supported");
        return false;
    }

    auto* running = runningPreset();
    auto const continueWithout = (recall & kPresetRecallContinue) != 0;

    // The style goes first, because the section names are looked up in it and its pads replace
    // missing ones. The pads in turn precede the mixer: readPresetPads() makes a new container,
    // which would discard strips restored earlier.
    if (!readPresetStyle(*this, o, running, continueWithout, progress))
        return false;
    readPresetSection(*this, o);
    readPresetPads(*this, o, running, progress);
    readPresetSettings(*this, o);

    if (auto const mixer = get(o, "mixer");
        mixer.isObject() && !readPresetMixer(*this, mixer, running, version, progress))
        return false;

    // If the pads came from the style, their strips do too, unless the preset stored strips of its
    // own. FLAG_PADS_MIXER is not set for them.
    if ((m_flags & FLAG_PADS_MIXER) == 0 && m_pStyle != nullptr && (m_padsFromStyle & 1) != 0
        && m_pStyle->m_pads.isObject())
    {
        auto const padsMixer = get(get(m_pStyle->m_pads, "mixer"), "pads");
        if (padsMixer.isObject() && !applyMixerPads(padsMixer, progress))
            return false;
    }

    if ((Settings::getInt(Settings::Id::preset_recall) & kPresetRecallKeepGroups) != 0)
    {
        // Cleared first, so that no snapshot from an earlier read remains when there is no running
        // style.
        m_styleMixerSnapshot = juce::var();
        if (running != nullptr && running->m_pStyle != nullptr)
            m_styleMixerSnapshot = object(running->m_pStyle->toObject(true));
    }
    return true;
}

//==============================================================================
// Helpers over preset objects

juce::String IArranger::Preset::name(juce::var const& o, juce::String const& fallback)
{
    // A header decides by itself: if it has no name the result is the fallback, without a look at
    // the memory form below.
    if (has(o, "this"))
    {
        auto const header = get(o, "this");
        return has(header, "name") ? get(header, "name").toString() : fallback;
    }
    Resource::Type type = Resource::Unknown;
    juce::File file;
    if (memory(o, &type, &file))
    {
        int program = 0;
        juce::String gmName;
        if (GetGMFileInfo(file, program, gmName) || gmName.isNotEmpty())
            return gmName;
        return file.getFileNameWithoutExtension();
    }
    return fallback;
}

bool IArranger::Preset::memory(juce::var const& o, Resource::Type* type, juce::File* file)
{
    // Both results are optional and stay untouched when the answer is false. An unknown type gives
    // an empty file, as the stored path is resolved by type.
    if (!has(o, "is_memory"))
        return false;
    auto const kind = Resource::fromString(get(o, "type").toString());
    if (type != nullptr)
        *type = kind;
    if (file != nullptr)
        *file = kind == Resource::Unknown ? juce::File()
                                          : Resource::relativeToAbsolute(kind, get(o, "relative_path").toString());
    return true;
}

bool IArranger::Preset::isPreselect(juce::var const& o)
{
    // A true in the header is enough; a false one does not settle it, and the memory form is asked
    // next.
    if (has(o, "this") && (bool) get(get(o, "this"), "preselect"))
        return true;
    if (has(o, "is_memory"))
        return (bool) get(o, "preselect");
    return false;
}

void IArranger::Preset::setPreselect(juce::var& o, bool value)
{
    // get() returns a copy of the var, but the copy refers to the same DynamicObject, so the
    // change reaches o. An object with both forms is updated in both; otherwise isPreselect()
    // could still find an old true.
    if (has(o, "this"))
        if (auto* header = get(o, "this").getDynamicObject())
            header->setProperty("preselect", value);
    if (has(o, "is_memory"))
        if (auto* d = o.getDynamicObject())
            d->setProperty("preselect", value);
}

unsigned int IArranger::Preset::flags(juce::var const& o, unsigned int fallback)
{
    if (!has(o, "this"))
        return fallback;
    auto const header = get(o, "this");
    if (!has(header, "flags"))
        return fallback;
    return (unsigned int) kormi::jsonInt64(get(header, "flags"), fallback);
}
} // namespace vantelo
