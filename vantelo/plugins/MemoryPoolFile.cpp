// The pool files "memory_pool.json" and "memory_pool_exclusive.json": write() and create().

#include "kormi/DurableFile.h"
#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "kormi/IProgress.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"

#include <spdlog/spdlog.h>

namespace vantelo::MemoryPool
{
namespace
{
// write() stamps this number on the root. create() reads it back, counts a file without one as
// version 1, and hands it to storedDescription(), which treats files below 2 differently.
constexpr int fileVersion = 2;
constexpr int writeBufferSize = 16384;

// Root, prototype and route keys.
juce::Identifier const versionKey("version"), prototypesKey("prototypes");
juce::Identifier const tagKey("tag"), conditionKey("condition"), nameKey("name"), formatKey("format"), uidKey("uid"),
    uniqueIdKey("uniqueId"), programKey("program"), stateKey("state"), routesKey("routes");
juce::Identifier const midiOutputChannelKey("midi_output_channel"), audioInputChannelKey("audio_input_channel"),
    instrumentChangeKey("instrument_change"), msbKey("msb"), lsbKey("lsb"), pgmKey("pgm");
// Older layout, read only.
juce::Identifier const midiChannelKey("midi_channel"), outputChannelKey("output_channel");

/** Lower-case hexadecimal, two digits per byte, no separators. */
juce::String toHex(juce::MemoryBlock const& block)
{
    // Group size 0 keeps JUCE from putting spaces between the bytes: 0x0A 0xFF becomes "0aff".
    // create() turns the text back with loadFromHexString().
    return juce::String::toHexString(block.getData(), (int) block.getSize(), 0).toLowerCase();
}

// A value that is no object, or an object without the key, gives the fallback. readRoutes() builds
// on this to try two key names for one value.
int readInt(juce::var const& object, juce::Identifier const& key, int fallback)
{
    auto const* dynamic = object.getDynamicObject();
    if (dynamic == nullptr || !dynamic->hasProperty(key))
        return fallback;
    return kormi::jsonInt(dynamic->getProperty(key), fallback);
}

// A missing key gives a void var and so an empty string, which callers take as "not stored".
juce::String readText(juce::var const& object, juce::Identifier const& key)
{
    return object.getProperty(key, juce::var()).toString();
}
} // namespace

// Builds the whole tree in memory before it touches the disk, so the file work at the end deals
// with finished data only. False means that a step on disk failed, and the failure is logged.
bool Base::write()
{
    auto const file = getFile();
    // A pool without a file has nothing to save, which counts as success.
    if (file == juce::File())
        return true;

    juce::Array<juce::var> prototypes;
    for (auto const& prototype : m_prototypes)
    {
        juce::DynamicObject::Ptr object = new juce::DynamicObject();
        object->setProperty(tagKey, prototype->m_tag);
        object->setProperty(conditionKey, prototype->m_condition);
        object->setProperty(nameKey, prototype->m_description.name);
        object->setProperty(formatKey, prototype->m_description.pluginFormatName);
        object->setProperty(uidKey, prototype->m_description.deprecatedUid);
        object->setProperty(uniqueIdKey, prototype->m_description.uniqueId);
        // Pools that do not recall state, such as the exclusive one, get no program or state keys
        // at all. For the others a loaded instance refreshes the prototype first, so the file
        // holds what the plug-in has now; a prototype that is not loaded is written with the state
        // it last remembered.
        if (shouldRecallState())
        {
            if (auto* node = findNode(prototype->m_tag); node != nullptr && node->getInstrument() != nullptr)
                rememberState(*prototype, *node->getInstrument());
            object->setProperty(programKey, prototype->m_program);
            object->setProperty(stateKey, toHex(prototype->m_state));
        }
        juce::Array<juce::var> routes;
        for (auto const& route : prototype->m_routes)
        {
            juce::DynamicObject::Ptr r = new juce::DynamicObject();
            r->setProperty(nameKey, route.m_name);
            r->setProperty(midiOutputChannelKey, route.m_midiOutputChannel);
            r->setProperty(audioInputChannelKey, route.m_audioInputChannel);
            juce::DynamicObject::Ptr change = new juce::DynamicObject();
            change->setProperty(msbKey, route.m_instrumentChange.m_msb);
            change->setProperty(lsbKey, route.m_instrumentChange.m_lsb);
            change->setProperty(pgmKey, route.m_instrumentChange.m_program);
            // The var takes its own reference to the object, so the entry outlives the local
            // pointer at the end of the loop body.
            r->setProperty(instrumentChangeKey, change.get());
            routes.add(r.get());
        }
        object->setProperty(routesKey, routes);
        prototypes.add(object.get());
    }

    juce::DynamicObject::Ptr root = new juce::DynamicObject();
    root->setProperty(versionKey, fileVersion);
    // An empty pool is stored as the text "empty" in place of an array. When create() reads it
    // back, getArray() gives null for a string and the pool stays empty.
    root->setProperty(prototypesKey, prototypes.isEmpty() ? juce::var("empty") : juce::var(prototypes));

    // The new text goes to a temporary file beside the old one, which it replaces only
    // once complete: a failed write leaves the previous pool file whole.
    auto fail = [&file] {
        spdlog::critical("Failed to write memory pool {0}", file.getFullPathName().toStdString());
        return false;
    };
    if (!file.getParentDirectory().createDirectory())
        return fail();
    // On a failed return the destructor of the temporary file deletes what was written so far.
    juce::TemporaryFile temp(file);
    {
        // The inner block closes the stream before the temporary file takes the target's place.
        juce::FileOutputStream out(temp.getFile(), writeBufferSize);
        if (out.failedToOpen())
            return fail();
        kormi::writeJSONToStream(out, juce::var(root.get()));
        // Up to writeBufferSize bytes may still sit in the stream's buffer. Flushing first lets
        // the status check below cover the last of them too.
        out.flush();
        if (out.getStatus().failed())
            return fail();
    }
    if (!kormi::replaceTargetDurably(temp))
        return fail();
    return true;
}

namespace
{
/*  The plug-in a stored prototype names, as the plug-in list or the built-in format
    describes it now; none for the legacy sampler of version 1 files, which is dropped.
*/
std::optional<juce::PluginDescription> storedDescription(juce::var const& element, int version, PluginsManager* plugins)
{
    // Only the format and the two ids are read at first, and the known plug-ins are matched
    // against these. The name is filled in at the end if no source supplied one.
    juce::PluginDescription description;
    description.pluginFormatName = readText(element, formatKey);
    description.deprecatedUid = readInt(element, uidKey, 0);
    description.uniqueId = readInt(element, uniqueIdKey, 0);

    // The version test belongs to the condition: the same id in a version 2 file is kept and goes
    // through the branches below like another plug-in.
    if (description.uniqueId == PluginsManager::legacySamplerUniqueId && description.pluginFormatName == "VST3"
        && version < 2)
        return std::nullopt;
    if (description.uniqueId == PluginsManager::samplerUniqueId && description.pluginFormatName == "VST3")
    {
        description = PluginsManager::samplerDescription();
    }
    else if (description.pluginFormatName == NativePluginFormat::formatName)
    {
        // Built-in plug-ins are never in the scanner's list: their format describes them.
        if (auto const native = NativePluginFormat::getPluginDescription(description.uniqueId);
            native.name.isNotEmpty())
            description = native;
    }
    else if (plugins != nullptr)
    {
        // The first match replaces the whole description. Without a match the stored format and
        // ids stand, so the prototype is kept even when the plug-in is not in the list.
        for (auto const& known : plugins->m_scanner.getKnownList().getTypes())
            if (Base::isSamePlugin(known, description))
            {
                description = known;
                break;
            }
    }
    // A plug-in that no source describes still shows the name it was saved with, and the next
    // write() stores that name again.
    if (description.name.isEmpty())
        description.name = readText(element, nameKey);
    return description;
}

/** The stored routes of a prototype, appended; older files name the channels differently. */
void readRoutes(juce::var const& element, std::vector<Base::Route>& out)
{
    // Missing routes, or a value that is not an array, add nothing.
    if (auto const* routes = element.getProperty(routesKey, juce::var()).getArray())
    {
        for (auto const& r : *routes)
        {
            Base::Route route;
            route.m_name = readText(r, nameKey);
            route.m_midiOutputChannel = readInt(r, midiOutputChannelKey, 1);
            // The value read under the newer key is the fallback for the older one, so the older
            // key wins when both exist. With only "midi_channel": 5 the channel goes 1, then 5;
            // with only "midi_output_channel": 3 it goes 3 and stays 3; with neither it is 1. The
            // audio channel below works alike, from 0.
            route.m_midiOutputChannel = readInt(r, midiChannelKey, route.m_midiOutputChannel);
            route.m_audioInputChannel = readInt(r, audioInputChannelKey, 0);
            route.m_audioInputChannel = readInt(r, outputChannelKey, route.m_audioInputChannel);
            // A route without this object keeps the values a new Route starts with.
            if (auto const change = r.getProperty(instrumentChangeKey, juce::var()); change.isObject())
            {
                route.m_instrumentChange.m_msb = readInt(change, msbKey, 0);
                route.m_instrumentChange.m_lsb = readInt(change, lsbKey, 0);
                route.m_instrumentChange.m_program = readInt(change, pgmKey, 0);
            }
            out.push_back(route);
        }
    }
}
} // namespace

// Rebuilds the pool in a fixed order: collect the instances, delete the nodes, clear the
// prototypes, read the file, then activate what has to be loaded. Each early return below
// therefore leaves an empty pool, not a mix of old and new entries.
void Base::create(IProgress* progress)
{
    auto const file = getFile();
    if (file == juce::File())
        return;
    if (progress != nullptr)
        progress->value(0.0);

    // Take over the loaded instances; prototypes of the same tag reuse them.
    InstanceMap map;
    // This has to come before the nodes are deleted, since the instances are reached through them.
    // Instances for which isAbsent() holds are left out, so their prototypes find no entry to
    // reuse.
    for (auto* child : getChildren())
        if (auto const& instance = child->getInstrument(); instance != nullptr && !isAbsent(instance.get()))
            map[instance->m_tag] = instance;
    // The loop ends only because deleting a node also takes it out of getChildren(), so the list
    // is asked afresh on each turn and no iterator is held across a delete.
    while (!getChildren().empty())
    {
        auto* node = getChildren().back();
        delete node;
    }
    setAudioParent(nullptr, -1);
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        m_prototypes.clear();
    }

    // No file yet (a first run) is normal: the pool starts empty, and nothing is said.
    if (!file.exists())
        return;

    juce::var root;
    auto const text = kormi::loadText(file);
    auto result =
        text.isEmpty() ? juce::Result::fail("the file is empty") : kormi::parseJSON(text, root, file.getFullPathName());
    // (JUCE counts an array as an object too.)
    if (result.wasOk() && root.getDynamicObject() == nullptr)
        result = juce::Result::fail("the file holds no pool");
    if (result.failed())
    {
        // The bad file goes aside, so that the empty pool's next save cannot replace it.
        auto const keep = file.getSiblingFile(file.getFileName() + ".unreadable");
        // Only the latest bad file is kept: "memory_pool.json" becomes
        // "memory_pool.json.unreadable" and takes the place of an earlier one.
        keep.deleteFile();
        bool const kept = file.moveFileTo(keep);
        spdlog::critical("Failed to create memory pool {0}: {1}; {2}", file.getFullPathName().toStdString(),
                         result.getErrorMessage().toStdString(),
                         kept ? "it is kept as " + keep.getFullPathName().toStdString()
                              : std::string("it could not be moved aside"));
        return;
    }

    const int version = readInt(root, versionKey, 1);
    auto const* elements = root.getProperty(prototypesKey, juce::var()).getArray();
    // Covers a missing key as well as the "empty" text that write() stores for a pool without
    // prototypes.
    if (elements == nullptr)
        return;

    auto* plugins = PluginsManager::m_pInstance.load();
    std::vector<std::shared_ptr<Prototype>> read;
    for (auto const& element : *elements)
    {
        auto const tag = readText(element, tagKey);
        auto const stored = storedDescription(element, version, plugins);
        if (!stored.has_value())
            continue;
        auto const& description = *stored;

        auto prototype = std::make_shared<Prototype>(tag, description);
        // A prototype stored without a condition gets the pool's default. For the exclusive pool
        // that is 1, so it is loaded further down.
        prototype->m_condition = readInt(element, conditionKey, getDefaultPrototypeCondition());
        if (shouldRecallState())
        {
            prototype->m_program = readInt(element, programKey, 0);
            prototype->m_state.reset();
            if (auto const hex = readText(element, stateKey); hex.isNotEmpty())
                prototype->m_state.loadFromHexString(hex);
        }

        prototype->m_routes.clear();
        readRoutes(element, prototype->m_routes);
        read.push_back(std::move(prototype));
    }
    {
        // The entries were read into a local list, so the lock is held just for the swap and not
        // while the file is parsed.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        m_prototypes = read;
    }

    // The count covers all prototypes read, also those the loop skips. With four read and two of
    // condition 1, progress goes to 0.25 and 0.5, and the last line of the method brings it to
    // 1.0. An empty list never reaches the division.
    const auto count = (double) read.size();
    int done = 0;
    for (auto const& prototype : read)
    {
        // Condition 1 means loaded with the pool. The others wait until they are needed, except
        // those a track already plays, which are handled below.
        if (prototype->m_condition != 1)
            continue;
        activate(*prototype, &map);
        if (progress != nullptr)
            progress->value(++done / count);
    }

    // Tracks that played on-demand prototypes before the reload keep sounding.
    if (auto* graph = IAudioGraph::m_pInstance.load(); graph != nullptr && graph->audioRoot() != nullptr)
    {
        // Tags are gathered during the walk and activated after it, so no plug-in is loaded while
        // the graph is being traversed. Two tracks may add the same tag; findNode() is asked again
        // before each activation, and a tag that the file no longer holds is passed over.
        std::vector<juce::String> wanted;
        graph->audioRoot()->callbackOnAudioSources([&](AudioSource* source) {
            auto* instrument = dynamic_cast<Instrument*>(source->getInstrument().get());
            if (instrument != nullptr && instrument->getPool() == this && instrument->getPoolInstance() != nullptr)
                wanted.push_back(instrument->getPoolInstance()->m_tag);
            return callbackDescend;
        });
        for (auto const& tag : wanted)
            if (findNode(tag) == nullptr)
                if (auto prototype = findPrototype(tag))
                    activate(*prototype, &map);
    }

    if (progress != nullptr)
        progress->value(1.0);
}
} // namespace vantelo::MemoryPool
