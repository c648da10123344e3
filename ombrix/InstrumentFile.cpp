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
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/OpaqueState.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

namespace ombrix
{
namespace
{
constexpr auto HDER = chunk::id("HDER");
constexpr auto INST = chunk::id("INST");
constexpr auto ISRT = chunk::id("ISRT");
constexpr auto TMPX = chunk::id("TMPX");
constexpr auto DLAY = chunk::id("DLAY");
constexpr auto SNDS = chunk::id("SNDS");

// Modulators of modulators are one level deep in practice; deeper nesting in a file
// is skipped, so hostile data cannot exhaust the stack.
constexpr int maxModulatorDepth = 8;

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
    int counter = 0;
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        p->index = counter++;
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto* m = p->modulator(j);
            for (int k = 0; k < m->numModulators(); ++k)
                m->modulator(k)->index = counter++;
            m->index = counter++;
        }
    }
}

void writeProcessorChunk(juce::OutputStream& out, Processor const* p);

/** Reads modulator chunks from the reader's position to its end for owner. */
Modulator* readModulators(Instrument::Capture& capture, chunk::Reader& reader, Entity* owner, int depth);
} // namespace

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
    auto const position = static_cast<std::size_t>(juce::jlimit<juce::int64>(0, size, stream.getPosition()));
    chunk::Reader reader(data + position, static_cast<std::size_t>(size) - position,
                         owner != nullptr ? chunk::id(owner->chunkId()) : TMPX);
    return readModulators(capture, reader, owner, 0);
}

namespace
{
void writeProcessorChunk(juce::OutputStream& out, Processor const* p)
{
    juce::MemoryOutputStream payload;
    p->write(payload);
    for (int i = 0; i < p->numModulators(); ++i)
        writeModulatorsRecusrively(payload, p->modulator(i));
    chunk::write(out, chunk::id(p->chunkId()), payload);
}

Modulator* readModulators(Instrument::Capture& capture, chunk::Reader& reader, Entity* owner, int depth)
{
    // Without an owner (a modulator copy) only the last modulator of the level is kept.
    std::unique_ptr<Modulator> orphan;
    Modulator* last = nullptr;
    reader.forEachChunk([&](std::uint32_t id, char const* data, std::size_t size) {
        if (depth >= maxModulatorDepth)
            return;
        std::unique_ptr<Modulator> m(createModulator(id, owner));
        if (m == nullptr)
            return;
        juce::MemoryInputStream stream(data, size, false);
        m->read(stream, capture.version);
        auto const position = static_cast<std::size_t>(stream.getPosition());
        chunk::Reader nested(data + position, size - position, id);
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
    numberEntities(chain);
    juce::MemoryOutputStream payload;
    chain->write(payload);
    for (int i = 0; i < chain->numProcessors(); ++i)
        writeProcessorChunk(payload, chain->processor(i));
    if (chain->delay() != nullptr)
        writeProcessorChunk(payload, chain->delay());
    if (chain->sends() != nullptr)
        writeProcessorChunk(payload, chain->sends());
    chunk::write(out, chunk::id(juce::String(id)), payload);
}

void Instrument::readChain(char const* data, int size, Capture& capture)
{
    auto* chain = capture.chain;
    if (chain == nullptr || data == nullptr || size < 0)
        return;
    juce::MemoryInputStream stream(data, static_cast<size_t>(size), false);
    chain->read(stream, capture.version);
    auto const position = static_cast<std::size_t>(stream.getPosition());
    chunk::Reader reader(data + position, static_cast<std::size_t>(size) - position, chunk::id(chain->chunkId()));
    reader.forEachChunk([&](std::uint32_t id, char const* payload, std::size_t n) {
        Processor* p = nullptr;
        std::unique_ptr<Processor> created;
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
};

void Instrument::writeLayers(juce::OutputStream&) const {}

void Instrument::readLayerChunk(std::uint32_t, char const*, std::size_t, Capture&, ReadState&) {}

void Instrument::finishRead(Capture&, ReadState&)
{
    createCCParameters();
}

void Instrument::write(juce::MemoryBlock& block) const
{
    juce::MemoryOutputStream out(block, true);
    write(out);
    out.flush();
    block.setSize(out.getDataSize());
}

void Instrument::write(juce::OutputStream& out) const
{
    {
        juce::MemoryOutputStream payload;
        payload::writeI32(payload, fileVersion);
        chunk::write(out, HDER, payload);
    }
    {
        juce::MemoryOutputStream payload;
        juce::String path;
        if (auto* library = lib::instance(); library != nullptr && file != juce::File())
            path = library->toRelative(file, Resource::Library);
        chunk::writeString(payload, path);
        payload::writeU32(payload, kindFlags);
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
    file = f;
    return true;
}

void Instrument::read(char const* data, int size)
{
    if (size < 8 || !chunk::startsWith(data, static_cast<std::size_t>(size), HDER))
        chunk::fail("Missing chunk HDER");
    Capture capture;
    capture.instrument = this;
    ReadState state;
    chunk::Reader top(data, static_cast<std::size_t>(size), HDER);
    top.forEachChunk([&](std::uint32_t id, char const* payload, std::size_t n) {
        if (id == HDER)
        {
            chunk::Reader r(payload, n, HDER);
            capture.version = r.readI32();
            capture.hasVersion = true;
            if (capture.version > fileVersion)
                chunk::fail("Failed to read instrument as its version is higher than current version of Ombrix");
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
                if (inner != ISRT || insertChain == nullptr)
                    return;
                capture.chain = insertChain.get();
                readChain(p, static_cast<int>(pn), capture);
            });
            return;
        }
        readLayerChunk(id, payload, n, capture, state);
    });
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
        copy = std::make_unique<Chain>(nullptr, false, false);
        copy->detachDelay();
        copy->instrument = source->instrument;
    }
    else
    {
        copy = std::make_unique<Chain>(source->synth, source->isPerVoice(), source->sends() != nullptr);
    }
    juce::MemoryOutputStream out;
    writeChain(out, source, "TMPX");
    Capture capture;
    capture.version = fileVersion;
    capture.hasVersion = true;
    capture.chain = copy.get();
    auto const* bytes = static_cast<char const*>(out.getData());
    readChain(bytes + 8, static_cast<int>(out.getDataSize()) - 8, capture);
    return copy.release();
}

Processor* Instrument::clone(Processor const* source)
{
    if (source == nullptr)
        return nullptr;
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
    if (temporary.numProcessors() == 0)
        return nullptr;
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
    return readModulatorsRecusrively(capture, stream, nullptr, static_cast<char const*>(out.getData()),
                                     static_cast<int>(out.getDataSize()));
}
} // namespace ombrix
