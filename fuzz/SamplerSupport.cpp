/*
 * Keeps one plug-in processor for the process and, through the sampler's own importer, writer and
 * exporter, builds a small set of files for the harnesses to start from. library() creates the
 * processor on first use, and the code that needs the library's folders goes through it. made()
 * runs makeLibrary() once and notes in keep() which results lie in the library's folders;
 * tidyFolders() later removes the other entries there. stopProgram() lets the processor go at the
 * end.
 */
#include "SamplerSupport.h"

#include "ombrix/Instrument.h"
#include "ombrix/Packages.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/StateVariable.h"

#include <climits>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace fuzz::sampler
{
namespace
{
std::unique_ptr<ombrix::PluginProcessor>& holder()
{
    // A function-local static is built on the first call, so library() and stopProgram() share one
    // pointer whichever of them runs first.
    static std::unique_ptr<ombrix::PluginProcessor> processor;
    return processor;
}

Made makeLibrary()
{
    // Called before any path is asked for: the roots used below come from the library, which
    // exists only once the processor does.
    auto& lib = library();
    Made m;
    auto const source = scratchFile("source");
    source.createDirectory();
    for (int i = 0; i < 2; ++i)
    {
        // The first file gets 600 frames and the second 800, so loop_end=400 and end=700 in the
        // SFZ below both fall inside their samples.
        auto const block = wav(600 + 200 * i, i);
        source.getChildFile("tone" + juce::String(i) + ".wav").replaceWithData(block.getData(), block.getSize());
    }
    m.sfz = source.getChildFile("Seed.sfz");
    m.sfz.replaceWithText("<control> default_path=./\n<group> lovel=0 hivel=127\n"
                          "<region> sample=tone0.wav lokey=0 hikey=59 pitch_keycenter=48 loop_mode=loop_continuous "
                          "loop_start=10 loop_end=400\n"
                          "<region> sample=tone1.wav key=60 offset=5 end=700 pan=-30\n");
    m.samplesMap = lib.getRoot(ombrix::Resource::SampleMaps).getChildFile("Seed.osamp");
    if (!ombrix::Importer::samplesMapFromSFZ(m.sfz, m.samplesMap, nullptr))
        fail("the seed SFZ does not import");
    // The importer is handed only the map's path; the container's path is put together here from
    // the same base name, Seed.
    m.container = lib.getSamplesDirectory().getChildFile("Seed.ospl");

    {
        // The instrument lives only in this block. It is destroyed before the exporter below works
        // from the file it wrote.
        ombrix::Instrument instrument;
        instrument.options = ombrix::Instrument::noReadAhead;
        instrument.initialise();
        instrument.layers.push_back(std::make_unique<ombrix::Synth>(false, 8));
        auto* layer = instrument.layers.back().get();
        auto* chain = layer->chains.front().get();
        auto* amp = new ombrix::Processor::AMP();
        // Both modulators are given the same Gain parameter of this AMP, so envelope and velocity
        // act on one target.
        amp->addModulator(new ombrix::Modulator::AHDSR(amp, amp->floatParameter(ombrix::Processor::AMP::Gain)));
        amp->addModulator(new ombrix::Modulator::Velocity(amp, amp->floatParameter(ombrix::Processor::AMP::Gain)));
        chain->addProcessor(new ombrix::Processor::Pitch());
        auto* scale = new ombrix::Processor::Scale();
        scale->setValueOf(4u, -0.25f, juce::dontSendNotification);
        chain->addProcessor(scale);
        chain->addProcessor(new ombrix::Processor::Filter::StateVariable());
        auto* eq = new ombrix::Processor::EQ();
        eq->effect().getParameters()[3]->setValueNotifyingHost(0.75f);
        chain->addProcessor(eq);
        chain->addProcessor(new ombrix::Processor::Compressor());
        chain->addProcessor(amp);
        auto const mapFile = m.samplesMap;
        // The lambda captures by reference, so it has to finish before this block ends. It comes
        // ahead of write() so that the layer already has its samples map when the instrument is
        // stored.
        instrument.safeCallbackOnLayerSounds(layer, [&](ombrix::Synth* l, juce::Thread* thread) {
            l->sounds.addSamplesMap(mapFile, l, thread);
            return true;
        });
        m.instrument = lib.getRoot(ombrix::Resource::Library).getChildFile("Seed.oinst");
        juce::MemoryBlock bytes;
        instrument.write(bytes);
        m.instrument.replaceWithData(bytes.getData(), bytes.getSize());
    }

    m.package = scratchFile("Seed.zip");
    juce::ZipFile::Builder builder;
    std::set<juce::File> added;
    ombrix::Exporter::addInstrument(builder, added, m.instrument.getParentDirectory(), m.instrument, false, false);
    juce::FileOutputStream out(m.package);
    // The open test comes first, so the builder never writes to a stream that failed to open. The
    // stream flushes what it still buffers when it is destroyed on return.
    if (out.failedToOpen() || !builder.writeToStream(out, nullptr))
        fail("cannot write the seed package");
    return m;
}

// The files tidyFolders() must spare. juce::File orders by path, so an entry freshly listed from a
// folder matches the one stored here.
std::set<juce::File>& keep()
{
    static std::set<juce::File> files;
    return files;
}
} // namespace

} // namespace fuzz::sampler

namespace fuzz
{
void startProgram() {}

// The processor that keeps the library alive goes before JUCE shuts down.
void stopProgram()
{
    // The pointer is null afterwards, so a later library() call would build a new processor.
    // Nothing should ask for the library once this has run.
    sampler::holder().reset();
}
} // namespace fuzz

namespace fuzz::sampler
{
ombrix::lib& library()
{
    if (holder() == nullptr)
    {
        holder() = std::make_unique<ombrix::PluginProcessor>();
    }
    // The instance is dereferenced without a test, which relies on the processor made above being
    // alive.
    return *ombrix::lib::instance();
}

// Gives the same bytes for the same arguments, so seeds built on it are repeatable.
juce::MemoryBlock wav(int frames, int seed)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat format;
    // The writer owns the stream from here on, and the stream refers to block, so block has to
    // outlive the writer.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer(1, frames);
    // For seeds from 0 up the samples run from -1000/4096 to 999/4096, about a quarter of full
    // scale. Frame 0 is -0.244 with seed 0 and -899/4096, about -0.219, with seed 1, so the two
    // files differ.
    for (int i = 0; i < frames; ++i)
        buffer.setSample(0, i, float(((i * 37 + seed * 101) % 2000) - 1000) / 4096.0f);
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    // The writer must go before block is returned: destroying it completes the WAV header and
    // trims the block to the bytes written.
    writer.reset();
    return block;
}

Made const& made()
{
    // The static's initialiser runs once, so later calls return the same paths without writing
    // again. Only three of the five files are put in keep(): the SFZ and the package lie in
    // scratch paths outside the folders tidyFolders() empties.
    static Made const m = [] {
        auto result = makeLibrary();
        for (auto const& f : { result.samplesMap, result.container, result.instrument })
            keep().insert(f);
        return result;
    }();
    return m;
}

void tidyFolders()
{
    // Only direct children are listed, and a folder that is not in keep() goes with all it holds.
    // A file to be kept must therefore lie directly in one of these three folders.
    auto& lib = library();
    for (auto const& folder : { lib.getRoot(ombrix::Resource::Library), lib.getRoot(ombrix::Resource::SampleMaps),
                                lib.getSamplesDirectory() })
        for (auto const& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            if (keep().count(entry) == 0)
                entry.isDirectory() ? (void) entry.deleteRecursively() : (void) entry.deleteFile();
}
std::unique_ptr<ombrix::Sounds::Map> readImportedMap(juce::File const& map)
{
    juce::MemoryBlock bytes;
    // The load comes first in the condition, so the size is that of a file that was read. The
    // INT_MAX bound keeps the cast to int below from changing the value.
    check(map.loadFileAsData(bytes) && bytes.getSize() <= (size_t) INT_MAX, "the imported map cannot be read");
    auto read = std::make_unique<ombrix::Sounds::Map>();
    // Only std::runtime_error becomes a failed run, with its text printed first; an exception of
    // another type passes on to the caller.
    try
    {
        ombrix::Instrument::read(nullptr, *read, nullptr, static_cast<char const*>(bytes.getData()),
                                 (int) bytes.getSize());
    }
    catch (std::runtime_error const& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        fail("an imported samples map does not read");
    }
    return read;
}
} // namespace fuzz::sampler
