// The instrument file (".oinst", also the plug-in state), chain and modulator chunks,
// and the deep copies made through them.

#include "ombrix/Instrument.h"

#include "ombrix/Chunks.h"
#include "ombrix/Log.h"
#include "ombrix/Modulator.h"
#include "ombrix/Ombrix.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

namespace ombrix
{
namespace
{
// Every id names one chunk: HDER holds the version, INST the instrument's own fields and insert
// chain, LYER one layer. A payload starts with the object's own fields and ends with nested
// chunks, so each reader lets the object read first and then walks the chunks from where the
// stream stopped. Writers build a payload in memory before wrapping it. The clones run a chain,
// processor or modulator through the same writers and readers, so a field added to one side only
// breaks files and copies alike.
constexpr auto HDER = chunk::id("HDER");
constexpr auto INST = chunk::id("INST");
constexpr auto ISRT = chunk::id("ISRT");
constexpr auto TMPX = chunk::id("TMPX");
constexpr auto DLAY = chunk::id("DLAY");
constexpr auto SNDS = chunk::id("SNDS");

// Modulators of modulators are one level deep in practice; deeper nesting in a file
// is skipped, so hostile data cannot exhaust the stack.
constexpr int maxModulatorDepth = 8;

// Makes an empty processor for a chunk id; the caller owns it and fills it with read. DLAY and
// SNDS are absent because readChain reads those into the objects the chain already has. An id not
// listed gives null, and the caller skips that chunk. The case labels must be constant
// expressions, so two entries with the same id would not compile.
Processor* createProcessor(std::uint32_t id)
{
    switch (id)
    {
        case chunk::id("PICH"): return new Processor::Pitch();
        case chunk::id("SCLE"): return new Processor::Scale();
        case chunk::id("PRMT"): return new Processor::Portamento();
        case chunk::id("FTSV"): return new Processor::Filter::StateVariable();
        case chunk::id("EQXX"): return new Processor::EQ();
        case chunk::id("VXCX"): return new Processor::Compressor();
        case chunk::id("AMPX"): return new Processor::AMP();
        default: return nullptr;
    }
}

// The modulator is built with its owner but not yet added to it; readModulators does that once the
// modulator and its nested ones are read. An unknown id gives null and the chunk is skipped.
Modulator* createModulator(std::uint32_t id, Entity* owner)
{
    switch (id)
    {
        case chunk::id("NTNB"): return new Modulator::NoteNumber(owner, nullptr);
        case chunk::id("VLTY"): return new Modulator::Velocity(owner, nullptr);
        case chunk::id("AFTC"): return new Modulator::Aftertouch(owner, nullptr);
        case chunk::id("CCXX"): return new Modulator::CC(owner, nullptr);
        case chunk::id("ATNN"): return new Modulator::Attenuation(owner, nullptr);
        case chunk::id("OCLR"): return new Modulator::Oscillator(owner, nullptr);
        case chunk::id("ADSR"): return new Modulator::AHDSR(owner, nullptr);
        default: return nullptr;
    }
}

/** Numbers the entities of a per-voice chain in visiting order, as its contexts are
    numbered, so that parallel links are written as the offsets a reader resolves. */
void numberEntities(Chain const* chain)
{
    if (!chain->isPerVoice())
        return;
    // For a processor with modulators A and B, where A has one modulator of its own, the processor
    // gets 0, A's modulator 1, A 2 and B 3; the next processor starts at 4.
    int counter = 0;
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        p->index = counter++;
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto* m = p->modulator(j);
            // Nested modulators take their numbers before the modulator that holds them. Changing
            // this order here alone would make the written offsets point at other entities when
            // read back.
            for (int k = 0; k < m->numModulators(); ++k)
                m->modulator(k)->index = counter++;
            m->index = counter++;
        }
    }
}

void writeProcessorChunk(juce::OutputStream& out, Processor const* p);

/** Reads modulator chunks from the reader's position to its end for owner. */
Modulator* readModulators(Instrument::Capture& capture, chunk::Reader& reader, Entity* owner, int depth);

// Writes m's own fields, then its modulators as chunks inside the same payload. The payload goes
// to a separate stream first because it must be complete before chunk::write can wrap it.
void writeModulatorsRecusrively(juce::MemoryOutputStream& out, Modulator const* m)
{
    juce::MemoryOutputStream payload;
    m->write(payload);
    for (int i = 0; i < m->numModulators(); ++i)
        writeModulatorsRecusrively(payload, m->modulator(i));
    chunk::write(out, chunk::id(m->chunkId()), payload);
}

Modulator* readModulatorsRecusrively(Instrument::Capture& capture, juce::MemoryInputStream& stream, Entity* owner,
                                     char const* data, int size)
{
    // The walk starts where the caller's stream stands, clamped to 0..size so that the remaining
    // length cannot wrap below zero.
    auto const position = static_cast<std::size_t>(juce::jlimit<juce::int64>(0, size, stream.getPosition()));
    chunk::Reader reader(data + position, static_cast<std::size_t>(size) - position,
                         owner != nullptr ? chunk::id(owner->chunkId()) : TMPX);
    return readModulators(capture, reader, owner, 0);
}

// Same layout as a modulator chunk: own fields first, modulator chunks after them. p->read must
// consume exactly what p->write produced, or the modulators behind it are read from the wrong
// place.
void writeProcessorChunk(juce::OutputStream& out, Processor const* p)
{
    juce::MemoryOutputStream payload;
    p->write(payload);
    for (int i = 0; i < p->numModulators(); ++i)
        writeModulatorsRecusrively(payload, p->modulator(i));
    chunk::write(out, chunk::id(p->chunkId()), payload);
}

// Reads one level and calls itself for the level below. With an owner, each modulator is handed to
// it and the result is a borrowed pointer to the last one; without an owner the caller receives
// ownership of the result. Null when the level held no known modulator.
Modulator* readModulators(Instrument::Capture& capture, chunk::Reader& reader, Entity* owner, int depth)
{
    // Without an owner (a modulator copy) only the last modulator of the level is kept.
    std::unique_ptr<Modulator> orphan;
    Modulator* last = nullptr;
    reader.forEachChunk([&](std::uint32_t id, char const* data, std::size_t size) {
        // Depth 0 holds the modulators directly on a processor, so levels 0 to 7 are read and
        // chunks at level 8 are passed over without an error.
        if (depth >= maxModulatorDepth)
            return;
        // Held by unique_ptr until it is handed on, so an exception from read or from a nested
        // level frees it and everything already added to it.
        std::unique_ptr<Modulator> m(createModulator(id, owner));
        if (m == nullptr)
            return;
        juce::MemoryInputStream stream(data, size, false);
        m->read(stream, capture.version);
        // A MemoryInputStream never moves past its end, so position is at most size and the
        // unsigned subtraction below cannot wrap.
        auto const position = static_cast<std::size_t>(stream.getPosition());
        chunk::Reader nested(data + position, size - position, id);
        // The nested level is attached to m before m itself goes to its owner, so the owner
        // receives a finished subtree.
        readModulators(capture, nested, m.get(), depth + 1);
        last = m.get();
        if (owner != nullptr)
            owner->addModulator(m.release());
        else
            orphan = std::move(m);
    });
    return owner != nullptr ? last : orphan.release();
}
} // namespace

//==============================================================================
// Chains

void Instrument::writeChain(juce::OutputStream& out, Chain const* chain, char const* id)
{
    // Must come before anything is written, since the payload stores links as offsets between
    // these numbers. It changes the index of the source's entities even though the chain is const.
    numberEntities(chain);
    juce::MemoryOutputStream payload;
    chain->write(payload);
    for (int i = 0; i < chain->numProcessors(); ++i)
        writeProcessorChunk(payload, chain->processor(i));
    // The delay and the sends are written apart from the processor list, each under its own id. A
    // chain without one simply lacks that chunk.
    if (chain->delay() != nullptr)
        writeProcessorChunk(payload, chain->delay());
    if (chain->sends() != nullptr)
        writeProcessorChunk(payload, chain->sends());
    chunk::write(out, chunk::id(juce::String(id)), payload);
}

void Instrument::readChain(char const* data, int size, Capture& capture)
{
    // The chain must exist already; this fills it and does not empty it first. Without a chain or
    // data nothing is read.
    auto* chain = capture.chain;
    if (chain == nullptr || data == nullptr || size < 0)
        return;
    juce::MemoryInputStream stream(data, static_cast<size_t>(size), false);
    // The chain's own fields come first. The processor chunks begin where this read stops.
    chain->read(stream, capture.version);
    auto const position = static_cast<std::size_t>(stream.getPosition());
    chunk::Reader reader(data + position, static_cast<std::size_t>(size) - position, chunk::id(chain->chunkId()));
    reader.forEachChunk([&](std::uint32_t id, char const* payload, std::size_t n) {
        Processor* p = nullptr;
        std::unique_ptr<Processor> created;
        // The delay and the sends belong to the chain already, so their chunks are read in place.
        // If the chain has none, p stays null and the chunk is dropped with its modulators.
        if (id == DLAY)
            p = chain->delay();
        else if (id == SNDS)
            p = chain->sends();
        else
        {
            created.reset(createProcessor(id));
            p = created.get();
        }
        if (p == nullptr)
            return;
        juce::MemoryInputStream ps(payload, n, false);
        p->read(ps, capture.version);
        // Added only after its own fields were read, so a failed read deletes the processor and
        // leaves the chain without it. From here the chain owns it and p is a borrowed pointer.
        // Processors are added in the order of their chunks.
        if (created != nullptr)
            chain->addProcessor(created.release());
        capture.entity = p;
        auto const at = static_cast<std::size_t>(ps.getPosition());
        chunk::Reader modulators(payload + at, n - at, id);
        readModulators(capture, modulators, p, 0);
    });
}

//==============================================================================
// The instrument

struct Instrument::ReadState
{
    // Chain chunks carry no slot number, so their order within the layer gives it. CHIN and ISRT
    // are counted separately, and both counts start again at 0 for each layer.
    int chainCounter = 0;
    int insertCounter = 0;
};

namespace
{
constexpr auto LYER = chunk::id("LYER");
constexpr auto CHIN = chunk::id("CHIN");
constexpr auto SMMP = chunk::id("SMMP");
constexpr auto EXGP = chunk::id("EXGP");

/** The last component of a stored map name; nothing for a name that could step out of
    the "SampleMaps" folder. */
juce::String mapFileName(juce::String const& stored)
{
    // Both separators are cut whatever the platform, because a file may come from another one:
    // "a/b\c" becomes "b\c" and then "c". A name with no separator stays whole. "kit/" leaves
    // nothing and "kit/.." leaves "..", and both give an empty result.
    auto const name = stored.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    return name;
}
} // namespace

void Instrument::writeLayers(juce::OutputStream& out) const
{
    for (auto const& layer : layers)
    {
        // The stored links: the position of the layer of every chain the layer's
        // multi-selection repeats its edits on.
        if (auto it = m_multiSelections.find(layer.get()); it != m_multiSelections.end())
        {
            // Refreshed before layer->write, from the selection as it is now. Positions are stored
            // because pointers mean nothing in a file; a chain whose layer is not in the list adds
            // no entry. A layer without a multi-selection keeps the links it has.
            layer->linkedLayers.clear();
            for (auto const* slave : it->second->slaves)
                for (size_t i = 0; i < layers.size(); ++i)
                    if (static_cast<ILayer*>(layers[i].get()) == slave->synth)
                        layer->linkedLayers.push_back(static_cast<int>(i));
        }
        juce::MemoryOutputStream payload;
        layer->write(payload);
        for (auto const& c : layer->chains)
            writeChain(payload, c.get(), "CHIN");
        for (auto const& c : layer->inserts)
            writeChain(payload, c.get(), "ISRT");
        // Each map is stored by file name only, without its folder. An embedded map also carries
        // its full data behind the name, and writing that data clears the map's modified mark, so
        // saving the plug-in state does so too.
        for (auto const& map : layer->sounds.maps)
        {
            juce::MemoryOutputStream smmp;
            payload::writeI32(smmp, map->embedded ? 1 : 0);
            chunk::writeString(smmp, juce::File::createFileWithoutCheckingPath(map->file).getFileName());
            if (map->embedded)
                write(*map, smmp);
            chunk::write(payload, SMMP, smmp);
        }
        for (auto const* group : layer->exclusiveGroups.groups)
        {
            juce::MemoryOutputStream exgp;
            chunk::writeString(exgp, group->name);
            // The count goes ahead of the notes, four bytes each; readLayerChunk checks it against
            // the bytes that are left.
            payload::writeI32(exgp, static_cast<std::int32_t>(group->notes.size()));
            for (int note : group->notes)
                payload::writeI32(exgp, note);
            chunk::write(payload, EXGP, exgp);
        }
        chunk::write(out, LYER, payload);
    }
}

void Instrument::readLayerChunk(std::uint32_t id, char const* data, std::size_t size, Capture& capture,
                                ReadState& state)
{
    if (id != LYER)
        return;
    int const position = static_cast<int>(layers.size());
    // The percussion flag must be known here, so INST has to precede the layers in the data, as
    // write puts it. The layer joins the list before its content is read, because the calls below
    // work on a layer of this instrument.
    layers.push_back(std::make_unique<Synth>((kindFlags & percussion) != 0, 64));
    auto* layer = layers.back().get();
    layer->setName("Layer " + juce::String(position + 1));
    layer->index = position;
    capture.layer = layer;
    state.chainCounter = 0;
    state.insertCounter = 0;

    juce::MemoryInputStream stream(data, size, false);
    layer->read(stream, capture.version);
    auto const at = static_cast<std::size_t>(stream.getPosition());
    chunk::Reader reader(data + at, size - at, LYER);
    reader.forEachChunk([&](std::uint32_t inner, char const* payload, std::size_t n) {
        if (inner == CHIN || inner == ISRT)
        {
            auto& list = inner == CHIN ? layer->chains : layer->inserts;
            auto& counter = inner == CHIN ? state.chainCounter : state.insertCounter;
            // With no chain of this kind in the layer there is no slot to read into, and the chunk
            // is skipped without being counted.
            if (list.empty())
                return;
            // With two chains in the list, the first chunk goes to slot 0 and the second to slot
            // 1; a third, beyond the list, goes to slot 0.
            auto const slot = static_cast<size_t>(counter) < list.size() ? static_cast<size_t>(counter) : 0;
            ++counter;
            capture.chain = list[slot].get();
            readChain(payload, static_cast<int>(n), capture);
            return;
        }
        if (inner == SMMP)
        {
            chunk::Reader r(payload, n, SMMP);
            auto const embedded = r.readU32Partly();
            auto const stored = r.readString();
            // Only the last component names the map, at every version: a stored path
            // never reaches outside "SampleMaps".
            auto const name = mapFileName(stored);
            auto* library = lib::instance();
            juce::File mapFile;
            // Without a library or a usable name mapFile stays empty. An embedded map is still
            // read and then keeps the bare name, while a map that is not embedded ends up as a
            // placeholder.
            if (library != nullptr && name.isNotEmpty())
                mapFile = library->getRoot(Resource::SampleMaps).getChildFile(name);
            if (embedded == 1)
            {
                // An embedded map with no data behind its name adds nothing to the layer.
                if (r.atEnd())
                    return;
                auto const* rest = r.current();
                auto const restSize = static_cast<int>(r.remaining());
                // Runs under the edit lock, and returning true starts the read-ahead thread if
                // needed and tells the listeners. The bytes are used in place within data, which
                // stays valid for the whole call.
                safeCallbackOnLayerSounds(layer, [&](Synth* l, juce::Thread* thread) {
                    auto& map = l->sounds.addSamplesMap(rest, restSize, l, thread);
                    map.file = mapFile != juce::File() ? mapFile.getFullPathName() : name;
                    map.embedded = true;
                    return true;
                });
            }
            else if (embedded == 0)
            {
                if (mapFile.existsAsFile())
                {
                    safeCallbackOnLayerSounds(layer, [&](Synth* l, juce::Thread* thread) {
                        l->sounds.addSamplesMap(mapFile, l, thread);
                        return true;
                    });
                    return;
                }
                log().critical("Samples map {0} does not exist", stored.toStdString());
                // The missing map stays in the layer as an entry without samples, so its name is
                // written out again on the next save instead of being lost. Reading goes on with
                // the rest of the layer.
                auto placeholder = std::make_shared<Sounds::Map>();
                placeholder->file = mapFile != juce::File() ? mapFile.getFullPathName() : name;
                placeholder->currentGroup = -1;
                // The placeholder is added directly, so the lock has to be taken here; no listener
                // is told of it.
                Lock lock(this);
                layer->sounds.add(std::move(placeholder));
            }
            return;
        }
        if (inner == EXGP)
        {
            chunk::Reader r(payload, n, EXGP);
            auto group = std::make_unique<ExclusiveGroups::Group>();
            group->name = r.readString();
            auto const count = r.readU32();
            // Checked before the loop so that a false count cannot drive it. With 10 bytes left,
            // at most 10 / 4 = 2 notes fit and a count of 3 is refused. A negative count reads as
            // a huge unsigned number and fails the same test.
            if (count > r.remaining() / 4)
                chunk::truncated(EXGP);
            for (std::uint32_t i = 0; i < count; ++i)
                group->notes.push_back(r.readI32());
            (void) addExclusiveGroup(layer, group.release()); // a refused group is dropped
        }
    });
}

void Instrument::finishRead(Capture& capture, ReadState&)
{
    // Versions up to 6 are adapted once everything is read: the first insert chain of each layer
    // loses its sends unless the instrument is percussion, and the per-note chains are sorted by
    // class. Version 7 and later are taken as stored.
    if (capture.version <= 6)
    {
        for (auto& layer : layers)
        {
            if ((kindFlags & percussion) == 0 && !layer->inserts.empty())
                layer->inserts.front()->detachSends();
            for (auto& c : layer->chains)
                reorderDefaultProcessors(c.get());
        }
    }
    // Runs after the layers and the insert chain are complete and the old-version changes are
    // made, so the table is built from the final processors.
    createCCParameters();
    if (insertChain != nullptr)
        for (int i = 0; i < insertChain->numProcessors(); ++i)
        {
            // Each pseudo processor of the insert chain is given, from each layer's first per-note
            // chain, the first processor of its own class. Layers without such a processor
            // contribute nothing.
            auto* pseudo = insertChain->processor(i);
            if (!pseudo->isPseudo())
                continue;
            for (auto& layer : layers)
            {
                auto& chain = *layer->chains.front();
                for (int j = 0; j < chain.numProcessors(); ++j)
                    if (chain.processor(j)->getClass() == pseudo->getClass())
                    {
                        pseudo->pseudoPush(chain.processor(j));
                        break;
                    }
            }
        }
    // Links are resolved last because they may point forward: layer 0 can name layer 2, which did
    // not exist while layer 0 was read. The positions come from the file, so any outside the list
    // is ignored.
    for (auto& layer : layers)
        for (int k : layer->linkedLayers)
            if (k >= 0 && k < static_cast<int>(layers.size()) && !layers[static_cast<size_t>(k)]->chains.empty())
                multiSelection(layer.get()).add(layers[static_cast<size_t>(k)]->chains.front().get());
}

void Instrument::Capture::readVersion(char const* payload, std::size_t size, char const* refusal)
{
    chunk::Reader r(payload, size, HDER);
    // With fileVersion at 10, a file of version 10 is read and one of version 11 is refused. The
    // number is then passed to each object's read, which is why the header must come before all
    // other chunks.
    version = r.readI32();
    hasVersion = true;
    if (version > fileVersion)
        chunk::fail(refusal);
}

void Instrument::write(juce::MemoryBlock& block) const
{
    // The second argument makes the stream append, so bytes already in the block stay in front.
    // The stream may grow the block beyond what it has written; the size set at the end covers the
    // old and new bytes and nothing more.
    juce::MemoryOutputStream out(block, true);
    write(out);
    out.flush();
    block.setSize(out.getDataSize());
}

void Instrument::write(juce::OutputStream& out) const
{
    {
        // The order of the chunks matters to the reader: the version decides how the rest is read,
        // and the kind flags in INST decide how each layer is made.
        juce::MemoryOutputStream payload;
        payload::writeI32(payload, fileVersion);
        chunk::write(out, HDER, payload);
    }
    {
        juce::MemoryOutputStream payload;
        juce::String path;
        // The path is stored relative to the library, so it still resolves when the library lies
        // elsewhere. It is empty when the instrument has no file or there is no library.
        if (auto* library = lib::instance(); library != nullptr && file != juce::File())
            path = library->toRelative(file, Resource::Library);
        chunk::writeString(payload, path);
        payload::writeU32(payload, kindFlags);
        // An insert chain without processors is not written at all; reading then leaves the chain
        // as initialise made it.
        if (insertChain != nullptr && insertChain->numProcessors() > 0)
            writeChain(payload, insertChain.get(), "ISRT");
        chunk::write(out, INST, payload);
    }
    writeLayers(out);
}

bool Instrument::read(juce::File const& f)
{
    juce::MemoryBlock block;
    if (!f.existsAsFile() || !f.loadFileAsData(block))
        return false;
    read(static_cast<char const*>(block.getData()), static_cast<int>(block.getSize()));
    // Set after the read because the INST chunk sets file too, from its stored path. The place the
    // file was actually loaded from wins.
    file = f;
    return true;
}

void Instrument::read(char const* data, int size)
{
    // Refused before anything in the instrument changes. Later failures throw from the middle of
    // the read, with the chunks before them already applied.
    if (size < 8 || !chunk::startsWith(data, static_cast<std::size_t>(size), HDER))
        chunk::fail("Missing chunk HDER");
    Capture capture;
    capture.instrument = this;
    ReadState state;
    chunk::Reader top(data, static_cast<std::size_t>(size), HDER);
    top.forEachChunk([&](std::uint32_t id, char const* payload, std::size_t n) {
        if (id == HDER)
        {
            capture.readVersion(payload, n,
                                "Failed to read instrument as its version is higher than current version of Ombrix");
            return;
        }
        if (!capture.hasVersion)
            return;
        if (id == INST)
        {
            chunk::Reader r(payload, n, INST);
            auto const path = r.readString();
            if (auto* library = lib::instance())
                file = library->toAbsolute(path, Resource::Library);
            m_name = path;
            kindFlags = r.readU32Partly();
            r.forEachChunk([&](std::uint32_t inner, char const* p, std::size_t pn) {
                // The insert chain is made by initialise; before that there is nothing to read
                // into and the chunk is skipped.
                if (inner != ISRT || insertChain == nullptr)
                    return;
                capture.chain = insertChain.get();
                readChain(p, static_cast<int>(pn), capture);
            });
            return;
        }
        readLayerChunk(id, payload, n, capture, state);
    });
    // Needs the whole tree, so it runs once after the last chunk and not per layer.
    finishRead(capture, state);
}

//==============================================================================
// Clones

Chain* Instrument::clone(Chain const* source)
{
    if (source == nullptr)
        return nullptr;
    std::unique_ptr<Chain> copy;
    if (source->instrument != nullptr)
    {
        // An insert chain belongs to an instrument and not to a layer, so the copy is made without
        // a synth and with its delay detached, then pointed at the same instrument. It is not
        // installed there; that is left to the caller.
        copy = std::make_unique<Chain>(nullptr, false, false);
        copy->detachDelay();
        copy->instrument = source->instrument;
    }
    else
    {
        // The copy gets sends only if the source has them, because readChain drops an SNDS chunk
        // that finds no sends in the chain.
        copy = std::make_unique<Chain>(source->synth, source->isPerVoice(), source->sends() != nullptr);
    }
    juce::MemoryOutputStream out;
    writeChain(out, source, "TMPX");
    Capture capture;
    capture.version = fileVersion;
    capture.hasVersion = true;
    capture.chain = copy.get();
    auto const* bytes = static_cast<char const*>(out.getData());
    // readChain expects a bare payload, so the 8 bytes of the TMPX chunk's header are stepped
    // over.
    readChain(bytes + 8, static_cast<int>(out.getDataSize()) - 8, capture);
    return copy.release();
}

Processor* Instrument::clone(Processor const* source)
{
    if (source == nullptr)
        return nullptr;
    // A throwaway chain serves as the carrier, since readChain can only read a processor as part
    // of one. Its own fields are written first because readChain reads those before any chunk.
    Chain temporary(nullptr, false, false);
    juce::MemoryOutputStream payload;
    temporary.write(payload);
    writeProcessorChunk(payload, source);
    if (temporary.delay() != nullptr)
        writeProcessorChunk(payload, temporary.delay());
    Capture capture;
    capture.version = fileVersion;
    capture.hasVersion = true;
    capture.chain = &temporary;
    readChain(static_cast<char const*>(payload.getData()), static_cast<int>(payload.getDataSize()), capture);
    // A source whose id createProcessor does not know is not added to the list, and the result is
    // null.
    if (temporary.numProcessors() == 0)
        return nullptr;
    // Detached before the temporary chain goes out of scope, which would otherwise delete the copy
    // with it.
    return temporary.detachProcessor(temporary.processor(0)).release();
}

Modulator* Instrument::clone(Modulator const* source)
{
    if (source == nullptr)
        return nullptr;
    juce::MemoryOutputStream out;
    writeModulatorsRecusrively(out, source);
    Capture capture;
    capture.version = fileVersion;
    capture.hasVersion = true;
    juce::MemoryInputStream stream(out.getData(), out.getDataSize(), false);
    // The null owner selects the branch of readModulators that keeps the modulator and passes it
    // to the caller. The stream stands at 0, so the one chunk written above is the whole level,
    // with its nested modulators inside.
    return readModulatorsRecusrively(capture, stream, nullptr, static_cast<char const*>(out.getData()),
                                     static_cast<int>(out.getDataSize()));
}
} // namespace ombrix
