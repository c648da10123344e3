// The samples-map file (".osamp", also embedded in an instrument's "SMMP" chunk).

#include "ombrix/Instrument.h"

#include "ombrix/Chunks.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Sound.h"

#include "kormi/crypto/AESInputStream.h"

#include <algorithm>
#include <limits>
#include <string>

namespace ombrix
{
namespace
{
// A header chunk comes first, then for each sound a region chunk, with its chain chunk directly
// behind it when there is one. A chain names no region, so that order is what ties the two
// together on reading.
constexpr auto kMapHeader = chunk::id("HDER");
constexpr auto RGIN = chunk::id("RGIN");
constexpr auto kMapChain = chunk::id("CHIN");

/** A map's key and velocity bounds are MIDI numbers: a region outside them is damaged. */
bool keysFit(Region const& r)
{
    // Reversed bounds need no test here, because read() has already raised each high bound to at
    // least its low one.
    auto midi = [](std::int32_t v) { return v >= 0 && v <= 127; };
    return midi(r.lowKey) && midi(r.highKey) && midi(r.lowVelocity) && midi(r.highVelocity);
}

/** Empty when the region's play range lies inside a sample of length frames, else what
    does not fit. Loop points of a region that does not loop never play: they are
    brought inside the sample instead (maps written by earlier imports hold such). */
std::string positionsFit(Region& r, std::int64_t length)
{
    // No test for negatives is needed, as read() makes start at least 0 and end at least start. An
    // end equal to the length passes: with 1000 frames, 0..1000 fits and 0..1001 does not.
    if (r.start > length || r.end > length)
        return fmt::format("play range {0}..{1} outside the sample's {2} frames", r.start, r.end, length);
    if (r.loop.mode == Region::Loop::continuous)
    {
        if (r.loop.start < 0 || r.loop.end > length)
            return fmt::format("loop {0}..{1} outside the sample's {2} frames", r.loop.start, r.loop.end, length);
        return {};
    }
    // Start goes first because it is the lower bound for end. With 1000 frames, a loop of
    // 1500..2000 becomes 1000..1000 and one of -5..300 becomes 0..300. The length must not be
    // negative, or the clamp bounds would cross.
    r.loop.start = std::clamp<std::int64_t>(r.loop.start, 0, length);
    r.loop.end = std::clamp<std::int64_t>(r.loop.end, r.loop.start, length);
    return {};
}

void writeI64(juce::OutputStream& out, std::int64_t v)
{
    // The low half goes before the high half. Going through the unsigned type keeps the bit
    // pattern of a negative value: -2 is written as 0xFFFFFFFE, then 0xFFFFFFFF.
    payload::writeU32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
    payload::writeU32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}
} // namespace

// The order and width of the fields here are a contract with read(), which takes them back one by
// one without names. A new or moved field needs a higher fileVersion and a matching version test
// in read().
void Instrument::write(Sounds::Map& map, juce::OutputStream& out)
{
    {
        juce::MemoryOutputStream payload;
        payload::writeI32(payload, fileVersion);
        juce::String path;
        // The open container wins. Without one, the remembered file is used, so a map loaded while
        // its samples file was absent still writes the path. With neither, or with no library, the
        // path stays empty and read() opens no container.
        auto const container = map.container != nullptr ? map.container->getFile() : map.containerFile;
        if (auto* library = lib::instance(); library != nullptr && container != juce::File())
            path = library->toRelative(container, Resource::Samples);
        chunk::writeString(payload, path);
        payload::writeI32(payload, static_cast<std::int32_t>(map.groupNames.size()));
        for (auto const& name : map.groupNames)
            chunk::writeString(payload, name);
        payload::writeI32(payload, map.currentGroup);
        chunk::write(out, kMapHeader, payload);
    }
    for (auto const& sound : map.sounds)
    {
        auto const* r = sound->region();
        // A sound without a region is left out whole, its chain included, since a chain chunk
        // alone would be attached to the sound before it.
        if (r == nullptr)
            continue;
        juce::MemoryOutputStream payload;
        payload::writeI32(payload, r->sampleIndex);
        payload::writeI32(payload, r->rootKey);
        payload::writeI32(payload, r->lowKey);
        payload::writeI32(payload, r->highKey);
        payload::writeI32(payload, r->lowVelocity);
        payload::writeI32(payload, r->highVelocity);
        writeI64(payload, r->start);
        writeI64(payload, r->end);
        payload::writeI32(payload, r->loop.mode);
        writeI64(payload, r->loop.start);
        writeI64(payload, r->loop.end);
        payload::writeI32(payload, r->group);
        chunk::write(out, RGIN, payload);
        if (sound->chain != nullptr && !sound->chain->isGhost())
            writeChain(out, sound->chain.get(), "CHIN");
    }
    map.modified = false;
}

// Fills the map chunk by chunk. The capture carries state from one chunk to the next: the version
// from the header decides which fields later chunks hold, and the last accepted sound receives the
// chain that follows. A bad region is logged and skipped, and the rest of the map still loads.
void Instrument::read(Synth* layer, Sounds::Map& map, juce::Thread* thread, char const* data, int size)
{
    // The size is tested first, so a negative one never reaches the unsigned cast in this
    // condition.
    if (size < 8 || !chunk::startsWith(data, static_cast<std::size_t>(size), kMapHeader))
        chunk::fail("Missing chunk HDER");
    auto* library = lib::instance();
    Capture capture;
    capture.layer = layer;
    int regionNumber = 0;
    // One message per refused region, naming the map and the region's place in it.
    auto refuse = [&map](int number, std::string const& problem) {
        log().critical("Region {0} of {1} refused: {2}", number,
                       map.file.isNotEmpty() ? juce::File(map.file).getFileName().toStdString()
                                             : std::string("the instrument's samples map"),
                       problem);
    };
    chunk::Reader top(data, static_cast<std::size_t>(size), kMapHeader);
    top.forEachChunk([&](std::uint32_t id, char const* payload, std::size_t n) {
        if (id == kMapHeader)
        {
            capture.readVersion(payload, n,
                                "Failed to read samples map as its version is higher than current version of Ombrix");
            chunk::Reader r(payload, n, kMapHeader);
            // Steps over the four version bytes that readVersion has just examined through its own
            // pointer.
            r.skip(4);
            auto const path = r.readString();
            if (path.isNotEmpty())
            {
                // A stored path that would leave the samples folder names no file.
                auto const container = library != nullptr ? library->toAbsolute(path, Resource::Samples) : juce::File();
                // Kept before the existence test, so that write() can store the path again even
                // when the file is absent now.
                map.containerFile = container;
                if (container.existsAsFile())
                {
                    map.container = std::make_unique<Monolithic>(container);
                    map.container->initialise();
                }
                else
                {
                    log().error("Samples file {0} is missing",
                                (container == juce::File() ? path : container.getFullPathName()).toStdString());
                }
            }
            // Maps below version 10 hold no group data. They keep the currentGroup the caller set,
            // which is -1 from both addSamplesMap overloads.
            if (capture.version >= 10)
            {
                auto const count = r.readU32();
                // Stops a damaged count before the loop: a count of 4000000000 with 20 bytes left
                // ends here instead of growing the vector.
                if (count > r.remaining()) // each name takes one byte at least
                    chunk::truncated(kMapHeader);
                std::vector<juce::String> names;
                for (std::uint32_t i = 0; i < count; ++i)
                    names.push_back(r.readString());
                map.groupNames = std::move(names);
                map.currentGroup = r.readI32();
            }
            return;
        }
        if (!capture.hasVersion)
            return;
        if (id == RGIN)
        {
            chunk::Reader r(payload, n, RGIN);
            auto region = std::make_unique<Region>();
            // Version 1 stored no index, so the number of sounds already in the map serves: with
            // two loaded, the next region takes index 2.
            region->sampleIndex = capture.version >= 2 ? r.readI32() : static_cast<std::int32_t>(map.sounds.size());
            region->rootKey = r.readI32();
            region->lowKey = r.readI32();
            // A reversed pair collapses onto its low bound, so 60..40 becomes 60..60. Each
            // statement makes at most one read, which matters because C++ does not fix the order
            // in which arguments are evaluated.
            region->highKey = std::max(region->lowKey, r.readI32());
            region->lowVelocity = r.readI32();
            region->highVelocity = std::max(region->lowVelocity, r.readI32());
            region->start = std::max<std::int64_t>(0, r.readI64());
            region->end = std::max(region->start, r.readI64());
            region->loop.mode = r.readI32();
            // Unlike the play start, a negative loop start is kept here. positionsFit then refuses
            // it for a continuous loop and moves it to 0 for other modes.
            region->loop.start = r.readI64();
            region->loop.end = std::max(region->loop.start, r.readI64());
            region->group = capture.version >= 10 ? r.readI32() : 0;
            region->pan = 0.0f;
            // Cleared before any of the early returns below. Otherwise the chain of a region that
            // was skipped would replace the chain of the sound before it.
            capture.sound = nullptr;
            // Counts skipped regions too, so the number in a message is the region's place in the
            // data, from 1, and not its index in map.sounds.
            ++regionNumber;

            if (!keysFit(*region))
            {
                refuse(regionNumber, fmt::format("keys {0}..{1} or velocities {2}..{3} outside 0..127", region->lowKey,
                                                 region->highKey, region->lowVelocity, region->highVelocity));
                return;
            }

            int afmt = -1;
            std::unique_ptr<juce::InputStream> stream(
                map.container != nullptr ? map.container->createInputStream(region->sampleIndex, afmt) : nullptr);
            // Without a container or a stream for this index the region is left out, and its chain
            // is ignored with it.
            if (stream == nullptr)
                return;
            // Has to come before the stream is released below, while this code still owns it. The
            // problem goes to chunk::fail and not to refuse, so it is not handled as one bad
            // region.
            if (auto* aes = dynamic_cast<kormi::crypto::AESInputStream*>(stream.get());
                aes != nullptr && aes->getErrorText().isNotEmpty())
                chunk::fail("Failed to create audio input stream: " + aes->getErrorText());
            std::unique_ptr<juce::AudioFormatReader> reader(
                library != nullptr ? library->createReaderFor(stream.release(), afmt) : nullptr);
            // Without a reader there is no length to bound against; such a sound never
            // plays, and its loop points are only kept from overflowing.
            auto const length = reader != nullptr ? std::max<std::int64_t>(reader->lengthInSamples, 0)
                                                  : std::numeric_limits<std::int64_t>::max() / 2;
            if (auto const problem = positionsFit(*region, length); !problem.empty())
            {
                refuse(regionNumber, problem);
                return;
            }
            // Both pointers are released into the sound, and the reader may be null. The region
            // must be checked and adjusted before this point, as the local pointer is empty
            // afterwards.
            auto sound = std::make_shared<Sound::Sample>(reader.release(), region.release(), thread);
            // The plain pointer is taken before the move. The object stays alive through the
            // shared pointer in map.sounds.
            capture.sound = sound.get();
            map.sounds.push_back(std::move(sound));
            return;
        }
        if (id == kMapChain && capture.sound != nullptr)
        {
            auto chain = std::make_unique<Chain>(layer, true, false);
            // The chain is linked to its sound, and the capture to the chain, before readChain
            // runs, because readChain is given only the payload and the capture.
            chain->sound = capture.sound;
            capture.chain = chain.get();
            capture.sound->chain = std::move(chain);
            readChain(payload, static_cast<int>(n), capture);
            // A block size of 0 gives nothing to prepare for, so the chain is then only loaded.
            if (layer != nullptr && layer->blockSize != 0)
                capture.sound->chain->prepareToPlay(layer->sampleRate, layer->blockSize);
        }
    });
}

Sounds::Map& Sounds::addSamplesMap(char const* data, int size, Synth* layer, juce::Thread* thread)
{
    auto map = std::make_shared<Map>();
    // The index is the number of maps before this one is added: the third map gets 2. Adding comes
    // last, so a read that throws leaves maps unchanged.
    map->index = static_cast<std::uint32_t>(maps.size());
    map->currentGroup = -1;
    Instrument::read(layer, *map, thread, data, size);
    return add(std::move(map));
}

Sounds::Map& Sounds::addSamplesMap(juce::File const& file, Synth* layer, juce::Thread* thread)
{
    juce::MemoryBlock block;
    // The limit is the largest int, since read() takes the size as one. Every failure here is
    // logged and thrown, so a returned reference always names a map that was read.
    if (!file.existsAsFile() || !file.loadFileAsData(block) || block.getSize() > 0x7FFFFFFF)
    {
        log().error("Failed to open file {0}", file.getFullPathName().toStdString());
        throw std::runtime_error("Failed to open multi samples map file");
    }
    // Named before it is read, so that what the reader reports names the file.
    auto map = std::make_shared<Map>();
    map->index = static_cast<std::uint32_t>(maps.size());
    map->currentGroup = -1;
    map->file = file.getFullPathName();
    Instrument::read(layer, *map, thread, static_cast<char const*>(block.getData()), static_cast<int>(block.getSize()));
    return add(std::move(map));
}
} // namespace ombrix
