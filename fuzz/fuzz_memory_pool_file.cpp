// The memory-pool files ("memory_pool.json", "memory_pool_exclusive.json") as the pools
// read them at start-up. A file that is read survives the pool's own writer; one that
// is refused is put aside whole.
#include "FuzzSupport.h"

#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"

#include <cstring>

namespace
{
template <class Pool>
void readWriteRead(uint8_t const* data, size_t size)
{
    // One pool at a time: each is a single instance.
    size_t count = 0;
    juce::File file;
    {
        Pool pool;
        file = pool.getFile();
        auto const aside = file.getSiblingFile(file.getFileName() + ".unreadable");
        aside.deleteFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithData(data, size);

        pool.create(nullptr);
        if (!file.exists())
        {
            juce::MemoryBlock kept;
            aside.loadFileAsData(kept);
            // Sizes first: two empty blocks hold null data, which memcmp may not be given.
            fuzz::check(kept.getSize() == size && (size == 0 || std::memcmp(kept.getData(), data, size) == 0),
                        "an unreadable pool file was not kept aside whole");
            fuzz::check(pool.getPrototypes().empty(), "an unreadable pool file left prototypes behind");
            return;
        }
        count = pool.getPrototypes().size();
        fuzz::check(pool.write(), "a pool that was read cannot be written");
    }
    Pool again;
    again.create(nullptr);
    fuzz::check(file.exists(), "the pool's own file was refused");
    fuzz::check(again.getPrototypes().size() == count, "the number of prototypes changed through the writer");
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("empty-pool", juce::String("{\"version\": 2, \"prototypes\": \"empty\"}"));
    seeds.add("pool", juce::String(R"({"version": 2, "prototypes": [{"tag": "Grand", "name": "Grand", "format": "VST3",
        "uid": 0, "uniqueId": 101, "condition": 0, "program": 3, "state": "00ff",
        "routes": [{"name": "Main", "midi_output_channel": 2, "audio_input_channel": 1,
                    "instrument_change": {"msb": 1, "lsb": 2, "pgm": 3}}]}]})"));
    seeds.add("version-1",
              juce::String(R"({"prototypes": [{"tag": "Old", "format": "VST3", "uniqueId": 1107673949}]})"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    readWriteRead<vantelo::MemoryPool::Shared>(data, size);
    readWriteRead<vantelo::MemoryPool::Exclusive>(data, size);
}
