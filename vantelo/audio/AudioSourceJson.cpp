// The source object and program forms of AudioSource.
#include "vantelo/audio/AudioSource.h"

#include "kormi/JSON.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
namespace key
{
// These strings are the stored format itself, so changing one makes existing data read as if the
// property were absent. The keys effects, version 2's single list, and relative are only read
// here, not written.
const juce::Identifier name("name");
const juce::Identifier gain("gain");
const juce::Identifier pan("pan");
const juce::Identifier mute("mute");
const juce::Identifier solo("solo");
const juce::Identifier program("program");
const juce::Identifier inputChannels("input_channels");
const juce::Identifier vinstrument("vinstrument");
const juce::Identifier instrument("instrument");
const juce::Identifier preEffects("pre_effects");
const juce::Identifier postEffects("post_effects");
const juce::Identifier effects("effects");
const juce::Identifier sends("sends");
const juce::Identifier version("version");
const juce::Identifier relative("relative");
const juce::Identifier fullPathName("fullPathName");
const juce::Identifier uniqueId("uniqueId");
const juce::Identifier format("format");
} // namespace key

// Written as text to mean "explicitly empty", which the readers act on by clearing. A missing
// property means something else: the current instrument or chain stays as it is.
const juce::String nullText("null");
// The version toProgram writes. Raising it also means extending fromProgram, which refuses 4 and
// above and picks the effect keys by exact version.
constexpr int programVersion = 3;
// The legacy sampler plug-in, which a program file may convert on loading.
constexpr int legacySamplerUniqueId = 1107673949;

// Matches only the four-letter string. A real JSON null parses to a void var, fails isString and
// is therefore treated like an absent property.
bool isNullText(juce::var const& value)
{
    return value.isString() && value.toString() == nullText;
}

// An empty chain becomes the text "null" rather than an empty array; readEffects clears the chain
// for either. Array order is chain order, and readEffects matches elements to slots by index.
juce::var chainToVar(std::vector<std::shared_ptr<AudioPlugin>> const& chain)
{
    if (chain.empty())
        return nullText;
    juce::Array<juce::var> array;
    for (auto const& plugin : chain)
        array.add(juce::var(InstanceFactory::get().toObject(*plugin).get()));
    return array;
}
} // namespace

// ---- Settings and resources the node depends on --------------------------------------

int AudioSource::readOption(unsigned int id)
{
    return Settings::getInt(id);
}

juce::File AudioSource::programFileOf(juce::String const& stored)
{
    return Resource::relativeToAbsolute(Resource::Program, stored);
}

juce::String AudioSource::storedProgramPathOf(juce::File const& file)
{
    return Resource::absoluteToRelative(Resource::Program, file);
}

// ---- Sends ---------------------------------------------------------------------------

juce::var AudioSource::sendsToVar() const
{
    // A void result tells the callers to leave the sends property out altogether.
    if (m_pParent == nullptr)
        return {};
    auto* container = m_pParent->returns();
    if (container == nullptr)
        return {};
    juce::Array<juce::var> array;
    auto const& returns = container->getChildren();
    for (auto const& s : m_sends)
    {
        // Only pointers are compared here, before the return's name is read. A send whose return
        // is not among the parent's current returns is dropped from the output.
        if (std::find(returns.begin(), returns.end(), static_cast<AudioSource*>(s->m_pReturn)) == returns.end())
            continue;
        juce::DynamicObject::Ptr entry = new juce::DynamicObject();
        // Sends are identified by the return's name alone, so they can be matched in another
        // session, but renaming a return breaks the link to data stored earlier.
        entry->setProperty(key::name, s->m_pReturn->getName());
        entry->setProperty(key::gain, (double) s->m_level);
        array.add(juce::var(entry.get()));
    }
    if (array.isEmpty())
        return {};
    return array;
}

// Sets a level for every return of the parent, not just the listed ones. With returns A and B and
// a list holding only A at 0.5, A gets 0.5 and B gets 0. A void or non-array value therefore sends
// 0 to all of them.
void AudioSource::applySendsByName(juce::var const& sends)
{
    if (m_pParent == nullptr)
        return;
    auto* container = m_pParent->returns();
    if (container == nullptr)
        return;
    // The loop walks a copy of the child list, so it stays valid even if the container's list
    // changes while send runs.
    for (auto* child : std::vector<AudioSource*>(container->getChildren()))
    {
        auto* target = dynamic_cast<Return*>(child);
        if (target == nullptr)
            continue;
        float level = 0.0f;
        if (auto const* array = sends.getArray())
        {
            for (auto const& element : *array)
            {
                if (element.getProperty(key::name, {}).toString() == target->getName())
                {
                    // The first entry with a matching name wins and later duplicates are ignored.
                    // An entry without a gain counts as 0.
                    level = (float) element.getProperty(key::gain, 0.0);
                    break;
                }
            }
        }
        send(target, level);
    }
}

// ---- Source object -------------------------------------------------------------------

juce::DynamicObject::Ptr AudioSource::toObject(bool full) const
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty(key::name, m_name);
    object->setProperty(key::gain, (double) getGain());
    object->setProperty(key::pan, (double) getPan());
    object->setProperty(key::mute, isMuted());
    object->setProperty(key::solo, isSoloed());
    if (m_program.isNotEmpty())
        object->setProperty(key::program, storedProgramPathOf(juce::File(m_program)));
    // With no first input channel the property is omitted, and fromObject then restores both
    // channels as -1.
    if (getInputChannel(0) != -1)
    {
        juce::Array<juce::var> channels { getInputChannel(0), getInputChannel(1) };
        object->setProperty(key::inputChannels, channels);
    }
    // The short form leaves out the instrument and both chains. Reading it back leaves those
    // untouched unless a program file is loaded, because absent properties change nothing there.
    if (full)
    {
        if (m_spInstrument != nullptr)
            object->setProperty(key::vinstrument, juce::var(InstanceFactory::get().toObject(*m_spInstrument).get()));
        else
            object->setProperty(key::vinstrument, nullText);
        object->setProperty(key::preEffects, chainToVar(m_preChain));
        object->setProperty(key::postEffects, chainToVar(m_postChain));
    }
    auto sends = sendsToVar();
    if (!sends.isVoid())
        object->setProperty(key::sends, sends);
    return object;
}

// Restores the strip values first, then takes the instrument and effects either from the program
// file or from the object itself. The object's own state is also the fallback when the file is
// missing or is not valid JSON.
void AudioSource::fromObject(juce::DynamicObject const& object)
{
    // Only the lowest bit counts: a value of 3 turns rebuilding on, 2 leaves it off.
    const bool rebuildFromProgram = (readOption(Settings::Id::plugins_serialization) & 1) != 0;

    {
        // The performance record reads names on the device thread, inside the block lock.
        juce::String name = object.getProperty(key::name).toString();
        // The string is built before the lock is taken. After the swap, name holds the old text
        // and, being declared first, is destroyed after the lock is released, which keeps the
        // string work out of the locked section.
        LockIfPrepared lock(isPrepared());
        m_name.swapWith(name);
    }
    // Absent values are not skipped: a void var converts to 0 or false, so an object without a
    // gain sets the gain to 0.
    setGain((float) (double) object.getProperty(key::gain), false);
    setPan((float) (double) object.getProperty(key::pan));
    setMute((bool) object.getProperty(key::mute));
    setSolo((bool) object.getProperty(key::solo), false);

    {
        // Stored channels are taken as they are: no exclusivity check, no notification.
        int channels[2] = { -1, -1 };
        // A short array fills only what it has, so [2] gives 2 and -1; entries past the second are
        // ignored.
        if (auto const* array = object.getProperty(key::inputChannels).getArray())
            for (int i = 0; i < juce::jmin(2, array->size()); ++i)
                channels[i] = (int) array->getReference(i);
        LockIfPrepared lock(isPrepared());
        m_inputChannels[0].store(channels[0]);
        m_inputChannels[1].store(channels[1]);
    }

    auto const& vinstrument = object.getProperty(key::vinstrument);
    // Shared by the fallback after a program load and by the normal path. It does nothing when
    // vinstrument is neither an object nor the text "null".
    auto applyInstrument = [this, &vinstrument] {
        if (auto* instrumentObject = vinstrument.getDynamicObject())
        {
            // The current instrument is offered to the factory for reuse only while no echo
            // instrument is set; otherwise null is passed.
            auto current = m_spEchoInstrument != nullptr ? nullptr : m_spInstrument;
            setInstrument(InstanceFactory::get().createInstrument(*instrumentObject, current), false);
        }
        else if (isNullText(vinstrument))
        {
            setInstrument(nullptr, true);
        }
    };

    if (object.hasProperty(key::program))
    {
        const juce::String stored = object.getProperty(key::program).toString();
        const juce::File file = programFileOf(stored);
        const bool exists = file != juce::File() && file.existsAsFile();
        bool load = false;
        if (!exists)
        {
            if (rebuildFromProgram)
                spdlog::info(
                    "Cannot set program {1} to the track {0}: the file does not exist; the complete state is used "
                    "for the instrument and the effects",
                    m_name.toStdString(), file.getFullPathName().toStdString());
        }
        else if (!rebuildFromProgram)
        {
            // With rebuilding off, the file is normally just recorded through setProgram and the
            // object supplies the state. The exception is a stored VST3 legacy sampler with the
            // conversion option's lowest bit set: its program file is read instead.
            bool convert = false;
            if (auto* instrumentObject = vinstrument.getDynamicObject())
                convert =
                    kormi::jsonIntChecked(instrumentObject->getProperty(key::uniqueId), 0, "an instrument's unique id")
                        == legacySamplerUniqueId
                    && instrumentObject->getProperty(key::format).toString() == "VST3"
                    && (readOption(Settings::Id::plx_to_ombrix) & 1) != 0;
            if (convert)
                load = true;
            else
                setProgram(file);
        }
        else
        {
            load = true;
        }

        if (load)
        {
            auto parsed = kormi::readJSON(file);
            if (auto* fileObject = parsed.getDynamicObject())
            {
                // The path is added at the top level of the parsed file, where the last step of
                // fromProgram looks for it when the program carries no path of its own.
                fileObject->setProperty(key::fullPathName, file.getFullPathName());
                fromProgram(*fileObject, false);
                // The object's instrument fills in only if the program left none. The return that
                // follows means the object's own effects and sends are not applied over those of
                // the program.
                if (m_spInstrument == nullptr)
                    applyInstrument();
                return;
            }
            spdlog::info(
                "Cannot set program {1} to the track {0}: the file is not a valid JSON file; the complete state "
                "is used for the instrument and the effects",
                m_name.toStdString(), file.getFullPathName().toStdString());
        }
    }

    applyInstrument();
    // The older single list goes first, because its "null" text clears both chains; the separate
    // pre and post lists then have the last word. Whichever keys are absent change nothing.
    readEffects(chainPost, object.getProperty(key::effects), true);
    readEffects(chainPre, object.getProperty(key::preEffects), false);
    readEffects(chainPost, object.getProperty(key::postEffects), false);

    // Unlike in fromProgram, a missing or empty list leaves the current send levels alone, since
    // passing it on would set every return to 0.
    auto const& sends = object.getProperty(key::sends);
    if (auto const* array = sends.getArray(); array != nullptr && !array->isEmpty())
        applySendsByName(sends);
}

// Makes one chain match a stored array slot by slot: existing slots are reused or replaced,
// further elements are appended and surplus plug-ins are removed. With legacy set, the text "null"
// empties the pre chain as well.
void AudioSource::readEffects(unsigned int chain, juce::var const& value, bool legacy)
{
    if (chain > 1)
        return;
    auto const* array = value.getArray();
    if (array == nullptr)
    {
        if (isNullText(value))
        {
            removeEffects(chain);
            if (legacy)
                removeEffects(chainPre);
        }
        return;
    }

    auto& target = chain == chainPre ? m_preChain : m_postChain;
    bool changed = false;
    for (int i = 0; i < array->size(); ++i)
    {
        // A non-object element is skipped but still uses up its index, so in a three-slot chain an
        // array of object, number, object leaves the middle plug-in in place.
        auto* element = array->getReference(i).getDynamicObject();
        if (element == nullptr)
            continue;
        if (i < (int) target.size())
        {
            auto current = m_spEchoInstrument != nullptr ? nullptr : target[(size_t) i];
            auto plugin = InstanceFactory::get().createEffect(*element, current);
            // Getting the same instance back means the factory reused it, so the slot needs no
            // swap and no notification.
            if (plugin == target[(size_t) i])
                continue;
            // Preparation happens before the swap and outside the lock, so the plug-in is ready by
            // the time it enters the chain.
            if (isPrepared())
                plugin->prepareToPlay(m_sampleRate, m_blockSize);
            // Declared outside the locked scope so that the replaced plug-in's reference is
            // dropped only after the locks are released.
            std::shared_ptr<AudioPlugin> old;
            {
                LockIfPrepared lock(isPrepared());
                ChainsHold chains(*this);
                old = std::exchange(target[(size_t) i], std::move(plugin));
            }
            changed = true;
        }
        else
        {
            appendStoredEffect(chain, InstanceFactory::get().createEffect(*element, nullptr));
        }
    }

    // Trims the tail: five plug-ins against a two-element array moves three out and resizes to
    // two. An empty array removes them all.
    if ((int) target.size() > array->size())
    {
        // Takes over the surplus plug-ins under the lock but outlives it, so their destruction
        // does not happen while the lock is held.
        std::vector<std::shared_ptr<AudioPlugin>> removed;
        {
            LockIfPrepared lock(isPrepared());
            ChainsHold chains(*this);
            removed.assign(std::make_move_iterator(target.begin() + array->size()),
                           std::make_move_iterator(target.end()));
            target.resize((size_t) array->size());
        }
        changed = true;
    }
    // Replacements and trimming share a single notification. Elements added through
    // appendStoredEffect do not set the flag.
    if (changed)
        notify(&target);
}

// ---- Program -------------------------------------------------------------------------

juce::DynamicObject::Ptr AudioSource::toProgram() const
{
    juce::DynamicObject::Ptr program = new juce::DynamicObject();
    program->setProperty(key::version, programVersion);
    if (m_spInstrument != nullptr)
        program->setProperty(key::instrument, juce::var(InstanceFactory::get().toObject(*m_spInstrument).get()));
    program->setProperty(key::preEffects, chainToVar(m_preChain));
    program->setProperty(key::postEffects, chainToVar(m_postChain));
    auto sends = sendsToVar();
    if (!sends.isVoid())
        program->setProperty(key::sends, sends);

    // The program is nested one level down, which is the shape fromProgram expects; a file without
    // that inner object is rejected.
    juce::DynamicObject::Ptr file = new juce::DynamicObject();
    file->setProperty(key::program, juce::var(program.get()));
    return file;
}

bool AudioSource::fromProgram(juce::DynamicObject const& file, bool snapshot)
{
    // With an echo instrument set, a snapshot is also read into a separate source kept as the
    // saved state. That source gets its parent before the read because applySendsByName does
    // nothing without one.
    if (snapshot && m_spEchoInstrument != nullptr)
    {
        auto saved = std::make_shared<AudioSource>();
        saved->setByPass(true);
        if (auto* graph = IAudioGraph::instance())
            if (auto* root = graph->audioRoot())
                saved->setAudioParent(root, -1);
        saved->fromProgram(file, true);
        m_spSavedState = saved;
        if (m_spEchoInstrument == nullptr)
            inherit(*saved, true);
    }

    // Stays alive until the method returns, so every factory call below, including those made
    // inside readEffects, runs within its scope.
    InstanceFactory::ReadingProgram readingProgram;

    auto* program = file.getProperty(key::program).getDynamicObject();
    if (program == nullptr)
    {
        spdlog::critical("Failed to parse program: Wrong file format");
        return false;
    }

    const int version = program->hasProperty(key::version)
                            ? kormi::jsonIntChecked(program->getProperty(key::version), 1, "a program's version")
                            : 1;
    auto currentInstrument = [this] { return m_spEchoInstrument != nullptr ? nullptr : m_spInstrument; };

    // In version 1, also assumed when no version is given, the program object is itself the
    // instrument's description. It has no effects, so both chains are emptied, and the method
    // returns before relative factors, sends and path are looked at.
    if (version == 1)
    {
        setInstrument(InstanceFactory::get().createInstrument(*program, currentInstrument()), true);
        removeEffects(chainPre);
        removeEffects(chainPost);
        return true;
    }
    // Newer formats are refused before the reads below can change the instrument, chains or sends.
    if (version >= 4)
    {
        spdlog::critical("Failed to read program: Unsupported version {0}", version);
        return false;
    }

    auto const& instrument = program->getProperty(key::instrument);
    if (auto* instrumentObject = instrument.getDynamicObject())
        setInstrument(InstanceFactory::get().createInstrument(*instrumentObject, currentInstrument()), true);
    else if (isNullText(instrument))
        setInstrument(nullptr, true);

    if (version == 2)
    {
        readEffects(chainPost, program->getProperty(key::effects), true);
    }
    else if (version == 3)
    {
        readEffects(chainPre, program->getProperty(key::preEffects), false);
        readEffects(chainPost, program->getProperty(key::postEffects), false);
    }

    // The stored numbers are multipliers on the present values: a gain of 0.8 with a factor of 0.5
    // becomes 0.4, and a pan of 0 stays 0. Reading the same program twice applies them twice.
    if (auto* relative = program->getProperty(key::relative).getDynamicObject())
    {
        // Relative factors adjust the strip in place, without telling the mixer.
        if (relative->hasProperty(key::gain))
            m_gain.store(getGain() * (float) (double) relative->getProperty(key::gain));
        if (relative->hasProperty(key::pan))
            m_pan.store(getPan() * (float) (double) relative->getProperty(key::pan));
    }

    // Called even when the program has no sends, in which case every return of the parent gets
    // level 0 and no earlier send level carries over.
    applySendsByName(program->getProperty(key::sends));

    // A path inside the program takes precedence over the one at the file's top level, which is
    // where fromObject puts it. With neither, setProgram is not called.
    if (program->hasProperty(key::fullPathName))
        setProgram(juce::File(program->getProperty(key::fullPathName).toString()));
    else if (file.hasProperty(key::fullPathName))
        setProgram(juce::File(file.getProperty(key::fullPathName).toString()));
    return true;
}
} // namespace vantelo
