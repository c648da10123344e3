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

constexpr int kVersion = 2;
constexpr int kPresetRecallContinue = 1;
constexpr int kPresetRecallKeepGroups = 2;

juce::var object(juce::DynamicObject::Ptr const& o) { return juce::var(o.get()); }

/*  A key counts as present when it is held with a value that is not a method (null and
    false count too).
*/
bool has(juce::var const& o, juce::Identifier const& key)
{
    auto* d = o.getDynamicObject();
    return d != nullptr && d->hasProperty(key) && !d->getProperty(key).isMethod();
}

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
    for (auto const* key : { "vinstrument", "pre_effects", "post_effects" })
        if (has(stored, key)
            && kormi::toJSON(get(stored, key), true) != kormi::toJSON(get(current, key), true))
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
    auto const* items = array.getArray();
    auto const size = items != nullptr ? items->size() : 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (progress != nullptr)
        {
            if (progress->cancel())
                return false;
            progress->message(label + juce::String((int)i + 1));
        }
        if ((int)i >= size)
            break;
        auto const& stored = items->getReference((int)i);
        auto* source = sources[i];
        if (running != nullptr && i < running->size() && (*running)[i] != nullptr && mayShare(stored, *(*running)[i]))
            source->shallowCopyPlugins(*(*running)[i]);
        if (auto* o = stored.getDynamicObject())
            source->fromObject(*o);
        if (dropEffects)
        {
            source->removeEffects(AudioSource::chainPre);
            source->removeEffects(AudioSource::chainPost);
        }
        if (progress != nullptr)
            progress->value((double)(i + 1) / (double)sources.size());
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
        header->setProperty("flags", (juce::int64)flags);
        o->setProperty("this", object(header));
    }
    if ((flags & FLAG_STYLE) != 0)
    {
        if (m_pStyle != nullptr)
        {
            o->setProperty("style", Resource::absoluteToRelative(Resource::Style, m_pStyle->m_file));
            o->setProperty("section", m_pSection != nullptr ? m_pSection->m_name : juce::String());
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
        if (m_pPads != nullptr)
            o->setProperty("pads", m_pPads->toVar());
        else
            o->setProperty("pads", juce::Array<juce::var> { juce::var(), juce::var(), juce::var(), juce::var() });
    }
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
        if ((flags & FLAG_RETURNS) != 0 && AudioSource::m_pReturns != nullptr)
            mixer->setProperty("returns", group(*AudioSource::m_pReturns, AudioSource::m_pReturns->getChildren(), true));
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
    if (m_pPads == nullptr)
        createPads();
    if (get(padsMixer, "sources").isArray())
        if (!restoreSources(sourcesOf(m_pPads->m_pads), nullptr, get(padsMixer, "sources"), progress, "Pad ", false))
            return false;
    if (auto* master = get(padsMixer, "master").getDynamicObject())
        m_pPads->fromObject(*master);
    return true;
}

bool IArranger::Preset::read(juce::var const& o, IProgress* progress)
{
    auto const recall = Settings::getInt(Settings::Id::preset_recall);
    m_flags = 0;
    m_padsFromStyle = 0;

    auto const version = kormi::jsonInt(get(o, "version"), 0);
    if (version <= 0 || version >= 3)
    {
        spdlog::critical("Failed to read preset: Its version is not supported");
        return false;
    }

    auto* running = runningPreset();
    auto const continueWithout = (recall & kPresetRecallContinue) != 0;

    // Style
    auto const storedStyle = text(o, "style");
    if (storedStyle == "nullptr")
    {
        m_pStyle.reset();
        m_pSection = nullptr;
        m_flags |= FLAG_STYLE;
    }
    else if (storedStyle.isNotEmpty())
    {
        m_flags |= FLAG_STYLE;
        auto file = Resource::relativeToAbsolute(Resource::Style, storedStyle);
        bool found = file != juce::File() && file.existsAsFile();
        if (!found)
        {
            if (auto* search = Resource::Search::instance(); search != nullptr && search->findMissingResource(Resource::Style, file))
            {
                spdlog::error("Using matching reseource \"style\" as original has not been found");
                found = true;
            }
            else
            {
                spdlog::critical("Failed to read preset: Cannot find style {0}. The file may have been moved or "
                                 "deleted. Try editing the preset file manually",
                                 storedStyle.toStdString());
                if (!continueWithout)
                    return false;
            }
        }
        if (found)
        {
            // The engine's clock thread replaces the running style (a song's SetStyle) under
            // the block lock: take the reference under it too.
            std::shared_ptr<Style> runningStyle;
            if (running != nullptr && running != this)
            {
                AudioSource::AudioBlock::Lock lock(true);
                runningStyle = running->m_pStyle;
            }
            if (runningStyle != nullptr
                && runningStyle->m_file.getFullPathName().equalsIgnoreCase(file.getFullPathName()))
            {
                m_pStyle = std::move(runningStyle);
            }
            else
            {
                m_pStyle = std::shared_ptr<Style>(new Style(), &deleteStyleOnMessageThread);
                m_pSection = nullptr;
                if (progress != nullptr)
                    progress->title("Loading style " + file.getFileName());
                if (!m_pStyle->read(file, progress))
                {
                    spdlog::critical("Failed to read preset: Cannot read style");
                    m_pStyle.reset();
                    if (!continueWithout)
                        return false;
                }
            }
        }
    }

    if (m_pStyle != nullptr)
    {
        auto const sectionName = text(o, "section");
        auto const successorName = text(o, "successor_previous");
        if (sectionName.isNotEmpty())
            m_pSection = m_pStyle->section(sectionName);
        if (successorName.isNotEmpty() && m_pSection != nullptr
            && (m_pSection->m_flags & Style::Section::FLAG_PREVIOUS) != 0)
        {
            // Kept until the preset is applied: the style may be the one that plays.
            m_pSuccessorPrevious = m_pStyle->section(successorName);
            m_successorPreviousRead = true;
        }
    }

    // Pads
    {
        auto pads = get(o, "pads");
        bool own = pads.isArray();
        if (!own && m_pStyle != nullptr && m_pStyle->m_pads.isObject())
        {
            pads = get(m_pStyle->m_pads, "pads");
            if (pads.isArray())
                m_padsFromStyle |= 1;
        }
        if (auto const* array = pads.getArray())
        {
            if (own)
                m_flags |= FLAG_PADS;
            createPads();
            for (int i = 0; i < ArrangerPads::PADS && i < array->size(); ++i)
            {
                auto const& entry = array->getReference(i);
                if (!entry.isObject())
                    continue;
                auto const typeName = text(entry, "type");
                int type = 0;
                if (typeName == "Midi")
                    type = ArrangerPad::READ;
                else if (typeName == "Audio")
                    type = ArrangerPad::AUDIO;
                else
                    continue;
                auto const file = Resource::relativeToAbsolute(Resource::Pad, text(entry, "file"));
                if (running != nullptr && running != this && running->m_pPads != nullptr)
                    if (auto* current = running->m_pPads->pad(i); current != nullptr && current->m_type.load() == type
                                                                  && current->m_file.getFullPathName().equalsIgnoreCase(
                                                                      file.getFullPathName()))
                        type = ArrangerPad::KEEP;
                m_pPads->assign(i, type, file, progress);
            }
        }
    }

    if (auto const tempo = kormi::jsonInt(get(o, "tempo"), 0); tempo != 0)
    {
        m_tempo = tempo;
        m_flags |= FLAG_TEMPO;
    }
    if (auto const transposition = kormi::jsonInt(get(o, "transposition"), 5000); transposition != 5000)
    {
        m_transposition = transposition;
        m_flags |= FLAG_TRANSPOSITION;
    }
    if (auto const key = get(o, "key_note"); key.isObject())
    {
        m_keyNote = CTA::KeyNote(Note(kormi::jsonInt(get(key, "note"), 0) + 21), kormi::jsonInt(get(key, "direction"), 1));
        m_flags |= FLAG_KEY_NOTE;
    }
    if (auto const split = kormi::jsonInt(get(o, "keyboard_split_note"), -1); split != -1)
    {
        m_splitNote = split;
        m_flags |= FLAG_SPLIT_NOTE;
    }
    if (has(o, "keyboard_octave"))
    {
        m_octave = kormi::jsonInt(get(o, "keyboard_octave"), 0);
        m_flags |= FLAG_OCTAVE;
    }
    if (has(o, "percussion_only"))
    {
        auto const percussion = get(o, "percussion_only");
        m_percussionOnly = percussion.isBool() && (bool)percussion;
        m_chordsLocked = has(o, "chords_locked") ? (bool)get(o, "chords_locked") : true;
        m_manualBass = has(o, "manual_bass") ? (bool)get(o, "manual_bass") : true;
        m_flags |= FLAG_CHORDS;
    }
    if (has(o, "lyrics"))
    {
        auto const lyrics = get(o, "lyrics").toString();
        m_lyrics = lyrics.isEmpty() ? juce::File() : Resource::relativeToAbsolute(Resource::Lyrics, lyrics);
        m_flags |= FLAG_LYRICS;
    }
    if (has(o, "syncro"))
    {
        m_syncro = kormi::jsonInt(get(o, "syncro"), 0);
        m_flags |= FLAG_SYNCRO;
    }

    auto const mixer = get(o, "mixer");
    if (mixer.isObject())
    {
        if (auto const style = get(mixer, "style"); style.isObject())
        {
            m_styleMixer = kormi::toJSON(style, true);
            m_flags |= FLAG_STYLE_MIXER;
        }

        progressStep(progress, "Loading Melody Tracks...");
        auto melody = get(mixer, "melody");
        if (!melody.isObject())
            melody = get(mixer, "solo");
        if (melody.isObject())
        {
            if (m_pMelody == nullptr)
                m_pMelody = std::make_unique<ArrangerMelody>(false);
            if (get(melody, "sources").isArray())
            {
                std::vector<AudioSource*> runningSources;
                if (running != nullptr && running != this && running->m_pMelody != nullptr)
                    runningSources = sourcesOf(running->m_pMelody->m_tracks);
                if (!restoreSources(sourcesOf(m_pMelody->m_tracks), runningSources.empty() ? nullptr : &runningSources,
                                    get(melody, "sources"), progress, "Track ", version < 2))
                    return false;
            }
            if (auto* master = get(melody, "master").getDynamicObject())
                m_pMelody->fromObject(*master);
            m_flags |= FLAG_MELODY;
        }

        progressStep(progress, "Loading Physical Tracks...");
        if (auto const physical = get(mixer, "physical"); physical.isObject())
        {
            if (m_pPhysical == nullptr)
                m_pPhysical = std::make_unique<ArrangerPhysical>();
            std::vector<AudioSource*> runningSources;
            if (running != nullptr && running != this && running->m_pPhysical != nullptr)
                runningSources = sourcesOf(running->m_pPhysical->m_tracks);
            if (!restoreSources(sourcesOf(m_pPhysical->m_tracks), runningSources.empty() ? nullptr : &runningSources,
                                get(physical, "sources"), progress, "Track ", false))
                return false;
            if (auto* master = get(physical, "master").getDynamicObject())
                m_pPhysical->fromObject(*master);
            m_flags |= FLAG_PHYSICAL;
        }

        if (auto const pads = get(mixer, "pads"); pads.isObject())
        {
            if (!applyMixerPads(pads, progress))
                return false;
            m_flags |= FLAG_PADS_MIXER;
        }

        progressStep(progress, "Loading Returns...");
        if (auto const returns = get(mixer, "returns"); returns.isObject())
        {
            if (m_pMelody == nullptr)
                m_pMelody = std::make_unique<ArrangerMelody>(false);
            auto* mine = m_pMelody->returns();
            std::vector<AudioSource*> runningSources;
            if (AudioSource::m_pReturns != nullptr && AudioSource::m_pReturns != mine)
                runningSources = AudioSource::m_pReturns->getChildren();
            if (!restoreSources(mine->getChildren(), runningSources.empty() ? nullptr : &runningSources,
                                get(returns, "sources"), progress, "Track ", false))
                return false;
            if (auto* master = get(returns, "master").getDynamicObject())
                mine->fromObject(*master);
            m_flags |= FLAG_RETURNS;
        }

        if (auto const master = get(mixer, "master"); master.isObject())
        {
            m_masterMixer = kormi::toJSON(master, true);
            m_flags |= FLAG_MASTER;
        }
    }

    if ((m_flags & FLAG_PADS_MIXER) == 0 && m_pStyle != nullptr && (m_padsFromStyle & 1) != 0
        && m_pStyle->m_pads.isObject())
    {
        auto const padsMixer = get(get(m_pStyle->m_pads, "mixer"), "pads");
        if (padsMixer.isObject() && !applyMixerPads(padsMixer, progress))
            return false;
    }

    if ((Settings::getInt(Settings::Id::preset_recall) & kPresetRecallKeepGroups) != 0)
    {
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
    if (!has(o, "is_memory"))
        return false;
    auto const kind = Resource::fromString(get(o, "type").toString());
    if (type != nullptr)
        *type = kind;
    if (file != nullptr)
        *file = kind == Resource::Unknown ? juce::File() : Resource::relativeToAbsolute(kind, get(o, "relative_path").toString());
    return true;
}

bool IArranger::Preset::isPreselect(juce::var const& o)
{
    if (has(o, "this") && (bool)get(get(o, "this"), "preselect"))
        return true;
    if (has(o, "is_memory"))
        return (bool)get(o, "preselect");
    return false;
}

void IArranger::Preset::setPreselect(juce::var& o, bool value)
{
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
    return (unsigned int)kormi::jsonInt64(get(header, "flags"), fallback);
}
} // namespace vantelo
