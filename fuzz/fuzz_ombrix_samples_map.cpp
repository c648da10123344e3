// A samples map (".osamp" bytes) as a layer reads it, with the sounds it makes from the
// container it names in the samples folder. What a read makes of it, the map writer
// writes, and those bytes read again into as many sounds.
#include "SamplerSupport.h"

#include "ombrix/Instrument.h"
#include "ombrix/Sounds.h"

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace
{
bool readMap(ombrix::Sounds::Map& map, void const* data, size_t size)
{
    try
    {
        ombrix::Instrument::read(nullptr, map, nullptr, static_cast<char const*>(data), (int) size);
        return true;
    }
    catch (std::runtime_error const&)
    {
        return false;
    }
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    juce::MemoryBlock bytes;
    sampler::made().samplesMap.loadFileAsData(bytes);
    seeds.add("imported-sfz", bytes);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return;
    (void) sampler::made();
    ombrix::Sounds::Map map;
    if (!readMap(map, data, size))
        return;

    juce::MemoryOutputStream written;
    ombrix::Instrument::write(map, written);
    ombrix::Sounds::Map again;
    check(readMap(again, written.getData(), written.getDataSize()), "a written samples map does not read");
    check(again.sounds.size() == map.sounds.size(), "a written samples map reads back other sounds");
}
