// The monolithic sample container (".ospl") as a samples map opens it: its table, then
// every entry as a stream and as audio through the library's formats.
#include "SamplerSupport.h"

#include "ombrix/Monolithic.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    juce::MemoryBlock bytes;
    sampler::made().container.loadFileAsData(bytes);
    seeds.add("imported-sfz", bytes);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto& lib = sampler::library();
    auto const file = writeScratch("input.ospl", data, size);
    ombrix::Monolithic container(file);
    if (container.initialise().failed())
        return;
    for (int i = 0; i < container.getChunksSize(); ++i)
    {
        int afmt = -1;
        std::unique_ptr<juce::InputStream> stream(container.createInputStream(i, afmt));
        if (stream == nullptr)
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader(lib.createReaderFor(stream.release(), afmt));
        if (reader == nullptr)
            continue;
        juce::AudioBuffer<float> buffer(2, 4096);
        auto const frames = (int) juce::jlimit<juce::int64>(0, 4096, reader->lengthInSamples);
        reader->read(&buffer, 0, frames, 0, true, true);
        if (reader->lengthInSamples > frames)
            reader->read(&buffer, 0, 64, reader->lengthInSamples - 64, true, true);
    }
}
