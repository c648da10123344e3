// The sampler's plug-in state as a host hands it to PluginProcessor::setStateInformation:
// an instrument file (".oinst" bytes, with the samples maps it names read from the
// library) or a connect block. What a load makes of it, the processor's own writer
// writes, and those bytes load again.
#include "SamplerSupport.h"

#include "ombrix/Instrument.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/ipc/ipc.h"

#include <cstdio>

#include <climits>

void fuzz::writeSeeds(Seeds& seeds)
{
    auto const& m = sampler::made();
    juce::MemoryBlock bytes;
    m.instrument.loadFileAsData(bytes);
    seeds.add("instrument", bytes);

    ombrix::PluginProcessor empty;
    auto instrument = std::make_shared<ombrix::Instrument>();
    instrument->initialise();
    empty.setInstrument(instrument);
    juce::MemoryBlock state;
    empty.getStateInformation(state);
    seeds.add("new-instrument", state);

    ombrix::ipc::ConnectBlock block;
    block.setToken(1);
    block.hostAddress = 0x1000;
    seeds.add("connect-block", &block, sizeof block);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return;
    (void) sampler::made(); // the maps an instrument may name
    ombrix::PluginProcessor processor;
    processor.setStateInformation(data, (int) size);
    auto const loaded = processor.instrument();
    if (loaded == nullptr)
        return;

    juce::MemoryBlock written;
    processor.getStateInformation(written);
    ombrix::PluginProcessor again;
    again.setStateInformation(written.getData(), (int) written.getSize());
    if (again.instrument() == nullptr)
    {
        std::fprintf(stderr, "%s\n", again.m_lastError.toRawUTF8());
        fail("a written instrument does not load");
    }
    sampler::tidyFolders();
}
