/*
 * Holds a table of serialized default states and replays them into new entities. The table is
 * filled by load, from a JSON file or the built-in list, and changed by store; save writes it back
 * whole. Lookup goes from specific to general: a modulator's owner-chain key is tried in byKey
 * first, then the entity's chunk id in byChunk. A block's leading version is handed to the
 * entity's own reader, so blocks of different versions can sit side by side. Nothing here locks
 * the two maps.
 */
#include "ombrix/EntityDefaults.h"
#include "kormi/JSON.h"
#include "kormi/Strings.h"

#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/Modulator.h"

#include <limits>
#include <vector>

namespace ombrix
{
// Walks up the owner chain, appending each chunk id and stopping after the first owner that is not
// a modulator. An AFTC modulator owned by an OCLR modulator on a PICH processor gives "AFTC", then
// "AFTCOCLR", then "AFTCOCLRPICH". A modulator without an owner gets just its own chunk id.
std::optional<juce::String> Entity::Defaults::keyOf(Entity const* e)
{
    // dynamic_cast turns a null e into a null m, so null needs no test of its own.
    auto const* m = dynamic_cast<Modulator const*>(e);
    if (m == nullptr)
        return std::nullopt;
    juce::String key = m->chunkId();
    Entity const* next = m->owner;
    while (next != nullptr)
    {
        key += next->chunkId();
        auto const* asModulator = dynamic_cast<Modulator const*>(next);
        if (asModulator == nullptr)
            break;
        next = asModulator->owner;
    }
    return key;
}

std::uint32_t Entity::Defaults::chunkNumber(juce::String const& chunkId)
{
    std::uint32_t v = 0;
    auto const utf8 = chunkId.toStdString();
    // Ids shorter than four bytes are padded with zeros at the low end, and bytes past the fourth
    // are ignored. The cast to unsigned char stops a byte of 0x80 or more from sign-extending over
    // the bytes already shifted in.
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u);
    return v;
}

bool Entity::Defaults::adapt(Entity* e) const
{
    if (e == nullptr)
        return false;
    juce::MemoryBlock const* block = nullptr;
    if (auto const key = keyOf(e))
        if (auto it = byKey.find(*key); it != byKey.end())
            block = &it->second;
    // No entry for this exact owner chain, or no key at all: fall back on the default shared by
    // every entity with this chunk id.
    if (block == nullptr)
    {
        auto it = byChunk.find(chunkNumber(e->chunkId()));
        if (it == byChunk.end())
            return false;
        block = &it->second;
    }
    // The stream reads the table's block in place (false means no internal copy), so the entry has
    // to stay unchanged until reading ends.
    juce::MemoryInputStream in(*block, false);
    int const blockVersion = payload::readI32(in);
    if (!e->floatParameters().empty())
    {
        // Stored pairs can carry controllers: the built-in AMPX block has 7 and 10 on its first
        // two floats. The loop has to run after the read, which would otherwise leave those
        // assignments in the new entity.
        e->readEntityState(in, blockVersion);
        for (auto& p : e->floatParameters())
            p.controller = -1;
    }
    else
    {
        e->read(in, blockVersion);
    }
    return true;
}

std::optional<float> Entity::Defaults::valueOf(Entity const& e, unsigned id) const
{
    auto const key = keyOf(&e);
    // The same two lookups as in adapt, done first so that an entity without a default costs no
    // clone.
    bool const stored = (key && byKey.count(*key) != 0) || byChunk.count(chunkNumber(e.chunkId())) != 0;
    if (!stored || e.floatParameter(id) == nullptr)
        return std::nullopt;
    std::unique_ptr<Entity> copy;
    if (auto const* m = dynamic_cast<Modulator const*>(&e))
    {
        std::unique_ptr<Modulator> clone(Instrument::clone(m));
        // The key of a modulator names its owners: the copy looks up the same entry.
        if (clone != nullptr)
            clone->owner = m->owner;
        copy = std::move(clone);
    }
    else if (auto const* p = dynamic_cast<Processor const*>(&e))
    {
        copy.reset(Instrument::clone(p));
    }
    // A default exists but could not be applied to a copy, or the copy lacks this parameter, so
    // the answer is e's present value rather than nothing.
    if (copy == nullptr || !adapt(copy.get()) || copy->floatParameter(id) == nullptr)
        return e.floatValue(id);
    return copy->floatValue(id);
}

namespace
{
/** One stored block: version, then flags 0 and the (value, controller) pairs; for a
    modulator also "no target" and no followers. */
juce::MemoryBlock makeBlock(int version, std::vector<int> const& ints, std::vector<float> const& floats, bool modulator,
                            std::vector<int> const& floatControllers = {})
{
    // The order of writes is the format the entity readers expect. For "VLTYPICH" that is version
    // 3, flags 0, int count 0, float count 2, the pairs (0, -1) and (1, -1), then 0xFFFFFFFF and
    // 0: 40 bytes in all.
    juce::MemoryOutputStream out;
    payload::writeI32(out, version);
    payload::writeU32(out, 0);
    payload::writeU32(out, static_cast<std::uint32_t>(ints.size()));
    for (auto v : ints)
    {
        payload::writeI32(out, v);
        payload::writeI32(out, -1);
    }
    payload::writeU32(out, static_cast<std::uint32_t>(floats.size()));
    for (size_t i = 0; i < floats.size(); ++i)
    {
        payload::writeF32(out, floats[i]);
        // A controller list may be shorter than floats or left out; the remaining parameters get
        // -1, meaning unassigned.
        payload::writeI32(out, i < floatControllers.size() ? floatControllers[i] : -1);
    }
    if (modulator)
    {
        payload::writeU32(out, 0xFFFFFFFFu);
        // The follower count is written from version 3 on, so the ADSR chunk block (version 1) and
        // NTNB (version 2) end after the target.
        if (version >= 3)
            payload::writeU32(out, 0);
    }
    return out.getMemoryBlock();
}
} // namespace

namespace
{
/** JSON text with the white space between its tokens removed (strings kept as they are):
    the defaults file is written without any. */
juce::String withoutWhiteSpace(juce::String const& json)
{
    juce::String out;
    out.preallocateBytes(json.getNumBytesAsUTF8());
    bool inString = false;
    bool escaped = false;
    for (auto c : json)
    {
        if (inString)
        {
            if (c == '"' && !escaped)
                inString = false;
            // A backslash escapes the next character unless it is itself escaped. In a string
            // ending with two backslashes the first sets the flag and the second clears it, so the
            // quote after them closes the string.
            escaped = !escaped && c == '\\';
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (juce::CharacterFunctions::isWhitespace(c))
        {
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

void Entity::Defaults::installBuiltIn()
{
    byKey.clear();
    byChunk.clear();
    auto key = [this](char const* k, int v, std::vector<int> ints, std::vector<float> floats) {
        // Keys name modulators only, hence the fixed true for the modulator tail.
        byKey[k] = makeBlock(v, ints, floats, true);
    };
    key("ADSRAMPX", 9, {}, { 0, 0, 1.000304f, 8.003967f, 1, 0.1f, 0, -6, -6, 1 });
    key("ADSRFTSV", 9, {}, { 0, 0, 0.5f, 5, 1, 0.1f, 0, -6, -6, 1 });
    key("ADSRPICH", 3, {}, { 0, 0, 1, 1, 1, 0.0500047f, -3.0400004f, -3.0000005f, -3.0000005f, 1 });
    key("AFTCFTSV", 3, { 0 }, { 3.0399995f, 1 });
    key("AFTCOCLRPICH", 9, { 0 }, { 0, 1 });
    for (auto const* k : { "ATNNAMPX", "ATNNFTSV", "ATNNPICH" })
        key(k, 3, {}, { 2, 0, 0.5f });
    key("CCXXOCLRPICH", 9, { 1 }, { 0, 1 });
    key("CCXXPICH", 3, { 1 }, { 0, 1 });
    key("OCLRAMPX", 3, { 0, 0 }, { 5, 0, 1, 0.5f, 0.05f });
    key("OCLRFTSV", 3, { 0, 0 }, { 5, 0, 1, 0.5f, 0.05f });
    key("OCLRPICH", 9, { 0, 0 }, { 5, 0, 1, 0.5f, 0.99999994f });
    key("VLTYADSRFTSV", 9, {}, { 0, 0.99999994f });
    key("VLTYAMPX", 9, {}, { 0, 0.74999994f });
    key("VLTYFTSV", 3, {}, { 0, 0.62999994f });
    key("VLTYPICH", 3, {}, { 0, 1 });

    auto chunk = [this](char const* id, int v, std::vector<int> ints, std::vector<float> floats, bool modulator,
                        std::vector<int> controllers = {}) {
        // The id goes through chunkNumber, as in adapt, so both sides agree on the map key. These
        // entries also catch owner chains not listed above: an AFTC directly on PICH has no key
        // and takes the AFTC block.
        byChunk[chunkNumber(id)] = makeBlock(v, ints, floats, modulator, controllers);
    };
    chunk("ADSR", 1, {}, { 0, 0, 1.000304f, 8.003967f, 1, 0.0500047f, -3.0000005f, -3.0000005f, -3.0000005f, 1 }, true);
    chunk("AFTC", 3, { 0 }, { 3.0399995f, 1 }, true);
    chunk("AMPX", 9, {}, { 0.5011872f, 0, 1 }, false, { 7, 10, -1 });
    chunk("ATNN", 3, {}, { 2, 0, 0.5f }, true);
    chunk("CCXX", 3, { 1 }, { 3, 1 }, true);
    chunk("FTSV", 9, { 0, 0 }, { 1000, 0.5f }, false);
    chunk("NTNB", 2, {}, { 64, 0, 0, -2.2351742e-08f }, true);
    chunk("OCLR", 3, { 0, 0 }, { 5, 0, 1, 0.5f, 0.1f }, true);
    chunk("PICH", 9, {}, { 0, 0 }, false);
    chunk("PRMT", 9, { 0, 0, 1, 0, 1, 0 }, { 0.025f, 0.020577839f, 0, 0 }, false);
    chunk("SCLE", 9, { 0 }, std::vector<float>(12, 0.0f), false);
    chunk("VLTY", 1, {}, { 0, 0.62999994f }, true);
}

// Succeeds once the text is a JSON object. A missing array leaves its map empty, and an entry
// whose state does not decode is skipped without failing the rest. When an id occurs twice, the
// later entry wins.
juce::Result Entity::Defaults::readJson(juce::String const& text)
{
    byKey.clear();
    byChunk.clear();
    juce::var root;
    auto const parsed = kormi::parseJSON(text, root);
    if (parsed.failed() || !root.isObject())
        return juce::Result::fail(parsed.failed() ? parsed.getErrorMessage() : "not a JSON object");
    auto decode = [](juce::var const& state, juce::MemoryBlock& block) {
        return kormi::fromBase64(state.toString(), block);
    };
    if (auto const* hierarchy = root["hierarchy"].getArray())
        for (auto const& entry : *hierarchy)
        {
            juce::MemoryBlock block;
            if (decode(entry["state"], block))
                byKey[entry["id"].toString()] = std::move(block); // (JUCE's copy hands memcpy a null block when empty)
        }
    if (auto const* singletons = root["singletons"].getArray())
        for (auto const& entry : *singletons)
        {
            // A chunk id is 32 bits; any other number is refused before it is cast.
            auto const id = kormi::jsonInt64(entry["id"], -1);
            // Without the upper bound 4294967296 would wrap to 0 and be filed under another chunk
            // id. A refused entry is logged and the loop goes on.
            if (id < 0 || id > (juce::int64) std::numeric_limits<std::uint32_t>::max())
            {
                log().warn("JSON number out of range for a chunk id: {0}", entry["id"].toString().toStdString());
                continue;
            }
            juce::MemoryBlock block;
            if (decode(entry["state"], block))
                byChunk[static_cast<std::uint32_t>(id)] = std::move(block);
        }
    return juce::Result::ok();
}

juce::String Entity::Defaults::toJson() const
{
    juce::Array<juce::var> hierarchy, singletons;
    // std::map iterates in key order, so equal tables give their entries in the same order.
    for (auto const& [key, block] : byKey)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("id", key);
        // This is JUCE's own text encoding (byte count, a dot, then the data), not standard
        // Base64.
        o->setProperty("state", block.toBase64Encoding());
        hierarchy.add(juce::var(o));
    }
    for (auto const& [id, block] : byChunk)
    {
        auto* o = new juce::DynamicObject();
        // Widened to 64 bits because ids above 0x7FFFFFFF do not fit a 32-bit int.
        o->setProperty("id", static_cast<juce::int64>(id));
        o->setProperty("state", block.toBase64Encoding());
        singletons.add(juce::var(o));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("hierarchy", hierarchy);
    root->setProperty("singletons", singletons);
    return withoutWhiteSpace(kormi::toJSON(juce::var(root), true));
}

void Entity::Defaults::load(juce::File const& file)
{
    byKey.clear();
    byChunk.clear();
    // A folder at this path counts as missing too, since existsAsFile is false for it.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        installBuiltIn();
        return;
    }
    if (readJson(kormi::loadText(file)).failed())
    {
        log().critical("Failed to parse json file {0}", file.getFullPathName().toStdString());
        byKey.clear();
        byChunk.clear();
    }
}

void Entity::Defaults::store(Entity const& e)
{
    juce::MemoryBlock block;
    {
        // The inner scope matters: the stream over-allocates block while writing and trims it to
        // the real length when destroyed, so block must not be copied before that.
        juce::MemoryOutputStream out(block, false);
        payload::writeI32(out, version);
        e.write(out);
    }
    auto const chunk = chunkNumber(e.chunkId());
    if (auto const key = keyOf(&e))
    {
        byKey[*key] = block;
        // try_emplace leaves an existing entry alone. Storing a VLTY on PICH replaces "VLTYPICH",
        // but the VLTY chunk default changes only if there was none.
        byChunk.try_emplace(chunk, block);
    }
    else
    {
        byChunk[chunk] = block;
    }
}

bool Entity::Defaults::save(juce::File const& file) const
{
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        // The scope closes the stream before the temporary file replaces the target, as an open
        // file cannot be moved on every platform. Each early return leaves the old target
        // untouched.
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (!out.openedOk())
            return false;
        out.setNewLineString("\r\n");
        if (!out.writeText(toJson(), false, false, "\r\n"))
            return false;
        // Text may still sit in the 16384-byte buffer; flushing before the status check brings a
        // late write error to light while the target is still intact.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void Entity::Defaults::setDefault(Entity const& e, juce::File const& folder)
{
    auto* table = instance();
    if (table == nullptr)
        return;
    // store comes first because save writes the table as it stands. If the write fails, the new
    // default still applies for as long as the table lives.
    table->store(e);
    table->save(folder.getChildFile(kFileName)); // a file that cannot be written is not reported
}
} // namespace ombrix
