/*
 * Checks instruments, their layers and the sample maps those layers play, partly through the
 * editing calls and partly through files built byte by byte. The helpers write chunk payloads in
 * the layouts of several format versions, and a test joins them into an instrument or map, loads
 * it and compares fields or bytes. The file tests share a fixture that puts a three-entry sample
 * container into a test library before each test, because the maps refer to it by path. A layer's
 * built-in values depend on a defaults table that is alive when the layer is created, so tests
 * that expect those values hold one first. Where voices stream samples, the read-ahead thread must
 * outlive them.
 */
#include "ombrix/Instrument.h"

#include "support/ombrix/ChunkBytes.h"
#include "LibraryFixture.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Voice.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"
#include "support/TimeLimit.h"
#include "support/ombrix/LayerKit.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

using namespace ombrix;
using ombrix_testing::Bytes;
using ombrix_testing::bytesOf;
using Filter = Processor::Filter::StateVariable;

namespace
{
// The options go in before initialise(), and the kind is set after it. The caller owns the result,
// which has no layers until a test adds or reads some.
std::unique_ptr<Instrument> newInstrument(std::uint32_t kind = 0)
{
    auto instrument = std::make_unique<Instrument>();
    instrument->options = Instrument::noReadAhead;
    instrument->initialise();
    instrument->kindFlags = kind;
    return instrument;
}

std::string write(Instrument const& instrument)
{
    juce::MemoryOutputStream out;
    instrument.write(out);
    return bytesOf(out);
}

// An exception from Instrument::read passes through to the caller, and the half-loaded instrument
// is then freed by its unique_ptr. Tests that expect broken data therefore have to catch it
// themselves.
std::unique_ptr<Instrument> read(std::string const& data, std::uint32_t options = Instrument::noReadAhead)
{
    auto instrument = std::make_unique<Instrument>();
    instrument->options = options;
    instrument->initialise();
    instrument->read(data.data(), static_cast<int>(data.size()));
    return instrument;
}

/** The entity payload of a chain: trigger 1, retrigger 0. */
Bytes chainState()
{
    // The first number of each pair is the stored value. The list after it holds float parameters,
    // of which a chain has none here; processors follow as further chunks appended to this
    // payload.
    return Bytes().entity(0, { { 1, -1 }, { 0, -1 } }, {});
}

/** A layer payload: five int parameters, polyphony, bends, selection, links. */
Bytes layerState(int version, std::vector<int> links = {}, int interpolation = 0)
{
    // The layout depends on the version, so the number given here must match the one in the file's
    // header chunk. Version 6 writes four int parameters and a selection but no links; version 10
    // writes five, a selection and a link list.
    Bytes b;
    if (version >= 8)
        b.entity(0, { { 1, -1 }, { 0, -1 }, { 3, -1 }, { 0, -1 }, { interpolation, -1 } }, {});
    else
        b.entity(0, { { 1, -1 }, { 0, -1 }, { 3, -1 }, { 0, -1 } }, {});
    // Polyphony 32, then bend down -2 and bend up 12. The golden file test reads 32 and 12 back
    // from these positions.
    b.i32(32).f32(-2.0f).f32(12.0f);
    if (version >= 4)
        b.i32(2);
    if (version >= 9)
    {
        // A count comes before the links, so an empty list still takes one zero integer. Each link
        // is the zero-based index of another layer: { 1 } ties this layer to the first chain of
        // the second one.
        b.i32(static_cast<int>(links.size()));
        for (int k : links)
            b.i32(k);
    }
    return b;
}

Bytes ampChunk(float gain)
{
    // An AMP has no int parameters in this payload, and its gain is the first of three floats.
    // Tests give each chunk a different gain so that they can tell which chunk ended up in which
    // chain.
    return Bytes().chunk("AMPX", Bytes().entity(0, {}, { { gain, -1 }, { 0.f, -1 }, { 1.f, -1 } }));
}

Bytes instrumentHeader(int version, std::uint32_t kind = 0)
{
    // The version stored here decides how the reader takes apart the layer payloads after it, so
    // callers pass the same number to layerState().
    return Bytes().chunk("HDER", Bytes().i32(version)).chunk("INST", Bytes().str("").i32(static_cast<int>(kind)));
}

// Makes a 16-bit stereo file whose content depends on the seed, so the container's entries differ.
// With seed 1, frame 0 of the left channel is (101 % 2000) - 1000 = -899, stored as -899/32768.
// Values stay within -1000..999, far from clipping.
juce::MemoryBlock makeWav(int frames, int seed)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    // The writer takes ownership of the stream, and the stream writes into the block, so the block
    // must outlive both.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> buffer(2, frames);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < frames; ++f)
            buffer.setSample(c, f, static_cast<float>(((f * 37 + c * 11 + seed * 101) % 2000) - 1000) / 32768.0f);
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    // Destroying the writer completes the WAV header and closes the stream into the block.
    // Returning the block before this would hand out an unfinished file.
    writer.reset();
    return block;
}

/** A samples map of version 10 over "/kit.ospl": regions for entries 0..2, the second
    with a chain. */
Bytes samplesMap(int version = 10, char const* container = "/kit.ospl")
{
    // The header grows with the version: from 10 on it also lists the group names and the current
    // group, here "Hard" with index 1. Older versions stop after the container path.
    Bytes header;
    header.i32(version).str(container);
    if (version >= 10)
        header.i32(2).str("Soft").str("Hard").i32(1);
    Bytes map;
    map.chunk("HDER", header);
    for (int i = 0; i < 3; ++i)
    {
        Bytes region;
        // Version 1 regions carry no sample index, so this field must be left out for them or all
        // the later fields would shift by four bytes.
        if (version >= 2)
            region.i32(i);
        // The order is root key, low and high key, low and high velocity, start, end, loop mode,
        // loop start, loop end. For i = 2 this gives root 62, keys 72..83, frames 0..1500 and a
        // loop of mode 2 over 100..900. The three key ranges join without overlapping.
        region.i32(60 + i)
            .i32(48 + 12 * i)
            .i32(59 + 12 * i)
            .i32(0)
            .i32(127)
            .i64(0)
            .i64(1500)
            .i32(i == 2 ? 2 : 0)
            .i64(100)
            .i64(900);
        // Groups alternate, so regions 0, 1 and 2 fall into groups 0, 1 and 0.
        if (version >= 10)
            region.i32(i % 2);
        map.chunk("RGIN", region);
        // A chain chunk carries no region number. It belongs to the region chunk just before it,
        // so it has to follow region 1 directly.
        if (i == 1)
            map.chunk("CHIN", Bytes(chainState()).raw(ampChunk(0.25f).data()));
    }
    return map;
}

// Installs the built-in defaults for as long as the object lives. No call takes the table as an
// argument, so a test only has to keep it in scope while it creates layers; once it is destroyed,
// new layers get the plain values of their classes.
struct DefaultsTable
{
    DefaultsTable() { defaults.installBuiltIn(); }
    Entity::Defaults defaults;
};
} // namespace

//==============================================================================
// The default layer

TEST(DefaultLayer, AToneLayerTakesTheBuiltInDefaults)
{
    DefaultsTable table;
    std::unique_ptr<Synth> layer(Instrument::createDefaultSynth(2, false));
    // Layer names count from 1 while the index counts from 0, so index 2 is "Layer 3".
    EXPECT_EQ(layer->name(), "Layer 3");
    EXPECT_EQ(layer->index, 2);
    ASSERT_EQ(layer->chains.size(), 1u);
    auto& chain = *layer->chains.front();
    ASSERT_EQ(chain.numProcessors(), 3);

    auto* amp = chain.processor(0);
    EXPECT_EQ(amp->getClass(), Processor::AMPClass);
    // 0.501187 is a gain of -6 dB, since 10^(-6/20) = 0.501187.
    EXPECT_NEAR(amp->floatValue(Processor::AMP::Gain), 0.501187f, 1e-6);
    EXPECT_EQ(amp->floatParameter(Processor::AMP::Gain)->controller, -1);
    EXPECT_EQ(amp->floatParameter(Processor::AMP::Pan)->controller, -1);
    ASSERT_EQ(amp->numModulators(), 2);
    EXPECT_NEAR(amp->modulator(0)->floatValue(1), 0.75f, 1e-6); // velocity intensity
    auto* envelope = amp->modulator(1);
    EXPECT_NEAR(envelope->floatValue(Modulator::AHDSR::Hold), 1.000304f, 1e-5);
    EXPECT_NEAR(envelope->floatValue(Modulator::AHDSR::Decay), 8.003967f, 1e-5);
    EXPECT_NEAR(envelope->floatValue(Modulator::AHDSR::Release), 0.1f, 1e-6);
    EXPECT_EQ(envelope->floatValue(Modulator::AHDSR::DecayCurve), -6.0f);

    auto* filter = chain.processor(1);
    EXPECT_EQ(filter->floatValue(Filter::Frequency), 1000.0f);
    EXPECT_EQ(filter->floatValue(Filter::Resonance), 0.5f);
    ASSERT_EQ(filter->numModulators(), 1);
    auto* filterEnvelope = filter->modulator(0);
    EXPECT_EQ(filterEnvelope->floatValue(Modulator::AHDSR::Hold), 0.5f);
    EXPECT_EQ(filterEnvelope->floatValue(Modulator::AHDSR::Decay), 5.0f);
    ASSERT_EQ(filterEnvelope->numModulators(), 1);
    // The nested modulator must point at the intensity parameter of this very envelope. A target
    // left on another object, or on another parameter, would fail the pointer comparison.
    EXPECT_EQ(filterEnvelope->modulator(0)->target, filterEnvelope->floatParameter(Modulator::AHDSR::Intensity));

    auto* pitch = chain.processor(2);
    ASSERT_EQ(pitch->numModulators(), 1);
    auto* lfo = pitch->modulator(0);
    EXPECT_EQ(lfo->floatValue(Modulator::Oscillator::Frequency), 5.0f);
    EXPECT_EQ(lfo->floatValue(Modulator::Oscillator::Width), 0.5f);
    ASSERT_EQ(lfo->numModulators(), 2);
    EXPECT_EQ(lfo->modulator(0)->getClass(), Modulator::AftertouchClass);
    EXPECT_EQ(lfo->modulator(1)->getClass(), Modulator::CCClass);
    // The controller modulator follows the aftertouch modulator beside it. The link is a pointer
    // between siblings, which is why the round trip test checks it again after a load.
    EXPECT_EQ(lfo->modulator(1)->leader, lfo->modulator(0));
    EXPECT_EQ(lfo->modulator(1)->intValue(Modulator::CC::Number), 1);
    EXPECT_EQ(lfo->modulator(0)->intValue(Modulator::Aftertouch::Type), 0);
}

TEST(DefaultLayer, LoudNotesStayFiniteAtLowHostRates)
{
    // At full velocity the filter's envelope opens the cutoff towards 20 kHz, above half
    // of these rates.
    DefaultsTable table;
    juce::TemporaryFile wav(".wav");
    // Half of these rates is 16000 Hz and 11025 Hz, both under the cutoff that the envelope aims
    // for, so an unlimited cutoff would leave the range in which the filter is stable.
    for (double rate : { 32000.0, 22050.0 })
    {
        SCOPED_TRACE(rate);
        // One second of a 1 kHz sine, written at the rate the layer will run at, so at the note's
        // root no rate conversion comes into play.
        ASSERT_TRUE(testing_support::writeFloatWav(wav.getFile(), rate,
                                                   { testing_support::sineWave(1000.0, rate, int(rate)) }));
        Ahead_v2::Thread thread; // outlives the layer's voices
        thread.start();
        std::unique_ptr<Synth> layer(Instrument::createDefaultSynth(0, false));
        juce::WavAudioFormat format;
        // The reader takes over the released stream; the true argument has the stream deleted as
        // well if the format cannot open it.
        auto* reader = format.createReaderFor(wav.getFile().createInputStream().release(), true);
        ASSERT_NE(reader, nullptr);
        auto* region = new Region();
        region->end = reader->lengthInSamples;
        auto map = std::make_shared<Sounds::Map>();
        map->sounds.push_back(std::make_shared<Sound::Sample>(reader, region, &thread));
        layer->sounds.add(std::move(map));
        layer->prepareToPlay(rate, 512);

        juce::AudioBuffer<float> out(2, 512);
        layer->handleMidiEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(127)));
        float peak = 0.0f;
        bool finite = true;
        // 40 blocks of 512 frames are 20480 frames: 0.64 s at 32000 Hz and about 0.93 s at 22050
        // Hz. The note therefore keeps sounding inside its one-second sample for the whole loop.
        for (int block = 0; block < 40; ++block)
        {
            out.clear();
            // The test drives the layer directly, so it has to empty the insert buffers itself
            // before each block; otherwise the sound of earlier blocks could add up and spoil the
            // peak check.
            for (auto& b : layer->insertBuffers)
                b->clear();
            if (layer->renderVoices(0, 512))
                layer->postProcess(out);
            // Lets the read-ahead thread catch up before the next block. Rendering here runs much
            // faster than real time, and without the wait the result would depend on thread
            // timing.
            thread.waitUntilIdle(1000);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite(out.getSample(ch, i));
            peak = std::max(peak, out.getMagnitude(0, 512));
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(peak, 1.0f) << "below 0 dBFS";
        layer->releaseResources();
        // Scope order alone would free the layer before the thread object, but not before the
        // stopThread() call below. The reset makes sure the voices are gone while the thread still
        // runs.
        layer.reset();
        thread.stopThread(1000);
    }
}

TEST(DefaultLayer, APercussionLayerHasOneSetPerNote)
{
    // The order matters: the first pass destroys its table at the end of the iteration, and the
    // second then shows that new layers fall back to the plain class values, such as a cutoff of
    // 20000 Hz instead of 1000 Hz.
    for (bool withDefaults : { true, false })
    {
        std::unique_ptr<DefaultsTable> table(withDefaults ? new DefaultsTable() : nullptr);
        std::unique_ptr<Synth> layer(Instrument::createDefaultSynth(0, true));
        ASSERT_EQ(layer->chains.size(), 128u);
        for (auto const& chain : layer->chains)
        {
            ASSERT_EQ(chain->numProcessors(), 3);
            EXPECT_EQ(chain->processor(0)->numModulators(), 2);
            EXPECT_EQ(chain->processor(2)->numModulators(), 0);
        }
        // Chain 42 stands for the others here, to show that defaults reach chains beyond the
        // first.
        auto* filter = layer->chains[42]->processor(1);
        EXPECT_EQ(filter->floatValue(Filter::Frequency), withDefaults ? 1000.0f : 20000.0f);
        ASSERT_EQ(filter->numModulators(), 1);
        EXPECT_NEAR(filter->modulator(0)->floatValue(1), withDefaults ? 0.63f : 1.0f, 1e-6);
    }
    // No table is alive at this point, so a tone layer's filter must match one that was simply
    // constructed.
    std::unique_ptr<Synth> tone(Instrument::createDefaultSynth(0, false));
    EXPECT_EQ(tone->chains.front()->processor(1)->floatValue(Filter::Frequency),
              Filter().floatValue(Filter::Frequency));
}

//==============================================================================
// Layer edits

TEST(InstrumentLayers, RemovingALayerRenamesAndRenumbersTheOthers)
{
    auto instrument = newInstrument();
    for (int i = 0; i < 3; ++i)
        instrument->addLayer(Instrument::createDefaultSynth(i, false));
    // Kept as raw pointers because the positions change: after the removal, this layer sits at
    // index 0. The layer objects themselves stay where they are, so the pointers remain valid.
    auto* second = instrument->layers[1].get();
    auto* third = instrument->layers[2].get();
    // Both remaining layers select a chain of the layer about to go. The removal has to drop these
    // entries, or the selections would keep pointers to a freed chain.
    instrument->multiSelection(third).add(instrument->layers[0]->chains.front().get());
    instrument->multiSelection(second).add(instrument->layers[0]->chains.front().get());

    instrument->removeLayer(instrument->layers[0].get());
    ASSERT_EQ(instrument->layers.size(), 2u);
    EXPECT_EQ(second->name(), "Layer 1");
    EXPECT_EQ(second->index, 0);
    EXPECT_EQ(third->name(), "Layer 2");
    EXPECT_EQ(third->index, 1);
    EXPECT_TRUE(instrument->multiSelection(third).slaves.empty());
    // With its last slave gone, the selection must also stop listening to its master.
    EXPECT_FALSE(instrument->multiSelection(third).listening);
}

TEST(InstrumentLayers, EditsOfALayerChainStopItsVoicesAtOnce)
{
    auto instrument = newInstrument();
    instrument->addLayer(Instrument::createDefaultSynth(0, false));
    auto* layer = instrument->layers.front().get();
    auto* portamento = new Processor::Portamento();
    instrument->addProcessor(layer->chains.front().get(), portamento);
    // Fakes a sounding note in three places, the portamento's note table, a voice and the pedal
    // bits, without rendering any audio. The processor was handed over as a pointer, not copied,
    // so this still reaches the object in the chain.
    portamento->notes[60].held = true;
    layer->voices[0]->note = 60;
    layer->sustainPedalsDown = 0x3FFFF;

    instrument->addProcessor(layer->chains.front().get(), new Processor::AMP());
    EXPECT_EQ(layer->voices[0]->note, -1);
    // 0x3FFFF has bits 0 to 17 set. Stopping the voices clears bits 0 to 16 and leaves bit 17,
    // which is 0x20000.
    EXPECT_EQ(layer->sustainPedalsDown, 0x20000u);
    EXPECT_FALSE(portamento->notes[60].held);

    instrument->setInterpolationMode(layer, Interpolator::Type(2));
    EXPECT_EQ(layer->intValue(Synth::InterMode), 2);
    // Looks at a voice other than the first to show that the mode is passed on to the voices and
    // not just stored as the layer's parameter.
    EXPECT_EQ(layer->voices[3]->left.type(), 2);
    instrument->setTrigger(layer, 33, { layer->chains.front().get() });
    EXPECT_EQ(layer->chains.front()->intValue(Chain::Trigger), 33);
}

TEST(InstrumentLayers, ResettingAChainKeepsMultiSelectionsOnLiveChains)
{
    auto instrument = newInstrument();
    instrument->addLayer(Instrument::createDefaultSynth(0, false));
    instrument->addLayer(Instrument::createDefaultSynth(1, false));
    auto* first = instrument->layers[0].get();
    auto* second = instrument->layers[1].get();
    auto& selection = instrument->multiSelection(first);
    selection.add(second->chains.front().get());

    // The clone is made while the original still exists. resetChain() then puts this same object
    // into the layer, as the pointer comparison below shows.
    auto* replacement = Instrument::clone(second->chains.front().get());
    instrument->resetChain(second, replacement, 0);
    EXPECT_EQ(second->chains.front().get(), replacement);
    // The selection must swap the old pointer for the new one, not add to it: still one slave, and
    // that one is the replacement.
    ASSERT_EQ(selection.slaves.size(), 1u);
    EXPECT_EQ(selection.slaves[0], replacement);

    // The master replaced: edits of the new master reach the slave.
    auto* master = Instrument::clone(first->chains.front().get());
    instrument->resetChain(first, master, 0);
    EXPECT_EQ(selection.master, master);
    // The synchronous notification makes the listeners run inside this call. With an asynchronous
    // one, the slave would not have changed yet when the next line reads it.
    master->processor(0)->setValueOf(Processor::AMP::Pan, 0.5f, juce::sendNotificationSync);
    EXPECT_EQ(replacement->processor(0)->floatValue(Processor::AMP::Pan), 0.5f);
}

//==============================================================================
// Files with layers

class InstrumentFiles : public ombrix_testing::LibraryFixture
{
protected:
    // Builds the container "kit.ospl" that the maps name as "/kit.ospl", a path taken from the
    // samples folder. The library has to be started first, since it supplies that folder.
    void SetUp() override
    {
        auto& library = startLibrary();
        Monolithic::Builder builder;
        std::vector<juce::MemoryBlock> entries;
        for (int i = 0; i < 3; ++i)
        {
            // Each entry exists twice: as a file, from which the builder makes the header, and in
            // memory, from which the data is written below. Both must hold the same bytes.
            entries.push_back(makeWav(1500, i));
            auto source = library.getSamplesDirectory().getChildFile("e" + juce::String(i) + ".wav");
            source.replaceWithData(entries.back().getData(), entries.back().getSize());
            builder.push("Entry " + juce::String(i), source);
        }
        juce::MemoryOutputStream out;
        // The header comes first and the entries follow in the order in which they were pushed. A
        // region finds its sample by index, so another order would pair regions with the wrong
        // sound.
        ASSERT_TRUE(Monolithic::Builder::writeMaginAndHeader(out, &builder));
        for (auto const& e : entries)
        {
            juce::MemoryInputStream in(e, false);
            ASSERT_TRUE(Monolithic::Builder::writeChunk(out, &in, nullptr));
        }
        container = library.getSamplesDirectory().getChildFile("kit.ospl");
        container.replaceWithData(out.getData(), out.getDataSize());
    }

    /** A new instrument as the editor makes it, with an embedded map on its layer. */
    std::unique_ptr<Instrument> makeInstrument(bool percussion)
    {
        // Needed only while the layers are created; it is gone when this function returns, so the
        // values checked later must be stored in the instrument itself.
        DefaultsTable table;
        auto instrument = newInstrument(percussion ? std::uint32_t(Instrument::percussion) : 0u);
        instrument->addLayer(Instrument::createDefaultSynth(0, percussion));
        instrument->addLayer(Instrument::createDefaultSynth(1, percussion));
        Instrument::finalizeInstrumentInstance(instrument.get());
        instrument->createCCParameters();
        auto* layer = instrument->layers[0].get();
        auto const map = samplesMap();
        // Changes to a layer's sounds go through this callback, which supplies the layer and the
        // thread to load with. The lambda refers to the local map bytes, so it must not be kept
        // beyond this function.
        instrument->safeCallbackOnLayerSounds(layer, [&](Synth* l, juce::Thread* thread) {
            auto& m = l->sounds.addSamplesMap(map.ptr(), map.size(), l, thread);
            // The map was read from memory and so has no file of its own. The path gives it a name
            // to store, and no such file exists on disk: when the sounds come back after a reload,
            // they can only have come from the embedded bytes.
            m.file = m_library->getRoot(Resource::SampleMaps).getChildFile("Kit.osamp").getFullPathName();
            m.embedded = true;
            return true;
        });
        instrument->addExclusiveGroup(layer, new ExclusiveGroups::Group { "Hats", { 42, 44, 46 } });
        // Links layer 0 to layer 1, so that the written file contains a non-empty link list.
        instrument->multiSelection(layer).add(instrument->layers[1]->chains.front().get());
        return instrument;
    }

    juce::File container;
};

TEST_F(InstrumentFiles, NewInstrumentsComeBackByteForByte)
{
    for (bool percussion : { false, true })
    {
        auto instrument = makeInstrument(percussion);
        auto const bytes = write(*instrument);
        auto copy = read(bytes);
        // Writing the copy again and comparing all bytes also catches losses in fields that the
        // checks below do not name.
        EXPECT_EQ(write(*copy), bytes) << percussion;

        ASSERT_EQ(copy->layers.size(), 2u);
        auto* layer = copy->layers[0].get();
        EXPECT_EQ(layer->name(), "Layer 1");
        EXPECT_EQ(copy->layers[1]->name(), "Layer 2");
        ASSERT_EQ(layer->sounds.maps.size(), 1u);
        auto const& map = *layer->sounds.maps[0];
        EXPECT_TRUE(map.embedded);
        EXPECT_EQ(map.sounds.size(), 3u);
        EXPECT_EQ(map.groupNames, (std::vector<juce::String> { "Soft", "Hard" }));
        ASSERT_NE(map.sounds[1]->chain, nullptr);
        EXPECT_EQ(map.sounds[1]->chain->processor(0)->floatValue(Processor::AMP::Gain), 0.25f);
        EXPECT_EQ(layer->exclusiveGroups.groupOf(44)->name, "Hats");
        // The slave must be a chain of the copy. The file holds a layer index, which the reader
        // turns back into a pointer within the new instrument.
        EXPECT_EQ(copy->multiSelection(layer).slaves, std::vector<Chain*> { copy->layers[1]->chains.front().get() });
        EXPECT_EQ(copy->kindFlags, percussion ? 1u : 0u);
        EXPECT_EQ(layer->chains.size(), percussion ? 128u : 1u);
        if (!percussion)
        {
            // The LFO's controller modulator follows its aftertouch again once the
            // contexts are built (the link was written from an unprepared layer).
            copy->prepareToPlay(48000.0, 256);
            auto* lfo = layer->chains.front()->processor(2)->modulator(0);
            EXPECT_EQ(lfo->modulator(1)->leader, lfo->modulator(0));
        }
    }
}

TEST_F(InstrumentFiles, TheGoldenFileIsDecodedFieldByField)
{
    // Builds a layer with a known value in each place, so a shifted or swapped field shows up as a
    // wrong number. Its link names layer 1, which comes later in the file, so the link can be
    // resolved only once that layer has been read.
    Bytes layer;
    layer.raw(layerState(10, { 1 }, 1).data())
        .chunk("CHIN", Bytes(chainState()).raw(ampChunk(0.5f).data()))
        .chunk("ISRT", Bytes(chainState()).raw(ampChunk(0.125f).data()))
        .chunk("SMMP", Bytes().i32(1).str("Kit.osamp").raw(samplesMap().data()))
        .chunk("SMMP", Bytes().i32(0).str("Gone.osamp"))
        .chunk("EXGP", Bytes().str("Hats").i32(2).i32(42).i32(46))
        .chunk("EXGP", Bytes().str("Toms").i32(1).i32(46)); // refused: 46 is taken
    Bytes data;
    data.raw(instrumentHeader(10).data()).chunk("LYER", layer).chunk("LYER", Bytes().raw(layerState(10).data()));
    auto instrument = read(data.data());

    ASSERT_EQ(instrument->layers.size(), 2u);
    auto* l = instrument->layers[0].get();
    // The layer payload contains no name; it follows from the layer's position in the file.
    EXPECT_EQ(l->name(), "Layer 1");
    EXPECT_EQ(l->intValue(Synth::Transposition), 3);
    EXPECT_EQ(l->intValue(Synth::InterMode), 1);
    EXPECT_EQ(l->polyphony(), 32);
    EXPECT_EQ(l->bendUp, 12.0f);
    EXPECT_EQ(l->sounds.selection, 2u);
    EXPECT_EQ(l->chains[0]->processor(0)->floatValue(Processor::AMP::Gain), 0.5f);
    // The insert chunk has its own gain, 0.125, so mixing it up with the chain chunk's 0.5 would
    // be noticed.
    EXPECT_EQ(l->inserts[0]->processor(0)->floatValue(Processor::AMP::Gain), 0.125f);

    ASSERT_EQ(l->sounds.maps.size(), 2u);
    auto const& kit = *l->sounds.maps[0];
    EXPECT_TRUE(kit.embedded);
    EXPECT_EQ(juce::File(kit.file).getFileName(), "Kit.osamp");
    ASSERT_EQ(kit.sounds.size(), 3u);
    auto const* region = kit.sounds[2]->region();
    EXPECT_EQ(region->rootKey, 62);
    EXPECT_EQ(region->lowKey, 72);
    EXPECT_EQ(region->highKey, 83);
    EXPECT_EQ(region->end, 1500);
    EXPECT_EQ(region->loop.mode, 2);
    EXPECT_EQ(region->loop.start, 100);
    EXPECT_EQ(region->loop.end, 900);
    EXPECT_EQ(region->group, 0);
    EXPECT_EQ(kit.sounds[1]->region()->group, 1);
    EXPECT_EQ(kit.currentGroup, 1);
    // A map whose file cannot be found still takes its place in the list, with its name and index
    // but no sounds. Saving the instrument again therefore does not lose the reference.
    auto const& gone = *l->sounds.maps[1];
    EXPECT_FALSE(gone.embedded);
    EXPECT_TRUE(gone.sounds.empty());
    EXPECT_EQ(gone.index, 1u);
    EXPECT_EQ(juce::File(gone.file).getFileName(), "Gone.osamp");

    // A note may belong to one group only. "Toms" asks for 46, which "Hats" already holds, so the
    // whole group is left out and the first one keeps the note.
    ASSERT_EQ(l->exclusiveGroups.groups.size(), 1);
    EXPECT_EQ(l->exclusiveGroups.groupOf(46)->name, "Hats");
    EXPECT_EQ(instrument->multiSelection(l).slaves,
              std::vector<Chain*> { instrument->layers[1]->chains.front().get() });
}

TEST_F(InstrumentFiles, OlderVersionsAndOddLayouts)
{
    // Version 6: processors sorted by class, the first insert chain's sends removed.
    {
        // The file lists the AMP before the pitch processor, so finding pitch at position 0 shows
        // that the load sorted them.
        Bytes layer;
        layer.raw(layerState(6).data())
            .chunk("CHIN", Bytes(chainState())
                               .raw(ampChunk(0.5f).data())
                               .chunk("PICH", Bytes().entity(0, {}, { { 2.f, -1 }, { 0.f, -1 } })));
        auto instrument = read(Bytes().raw(instrumentHeader(6).data()).chunk("LYER", layer).data());
        auto& chain = *instrument->layers[0]->chains[0];
        ASSERT_EQ(chain.numProcessors(), 2);
        EXPECT_EQ(chain.processor(0)->getClass(), Processor::PitchClass);
        EXPECT_EQ(instrument->layers[0]->inserts[0]->sends(), nullptr);
        EXPECT_EQ(instrument->layers[0]->polyphony(), 32);
    }
    // Version 7: four layer int parameters; the interpolation mode keeps its default.
    {
        auto instrument = read(Bytes().raw(instrumentHeader(7).data()).chunk("LYER", layerState(7)).data());
        EXPECT_EQ(instrument->layers[0]->intValue(Synth::InterMode), 0);
        EXPECT_EQ(instrument->layers[0]->sounds.selection, 2u);
    }
    // Version 5: a stored map path keeps its last component.
    {
        // The map lies directly in the root of the sample maps, although the stored path has a
        // "Piano" folder. It is found only if the reader drops everything before the last
        // component.
        m_library->getRoot(Resource::SampleMaps)
            .getChildFile("Grand.osamp")
            .replaceWithData(samplesMap().ptr(), static_cast<size_t>(samplesMap().size()));
        Bytes layer;
        layer.raw(layerState(5).data()).chunk("SMMP", Bytes().i32(0).str("/Piano/Grand.osamp"));
        auto instrument = read(Bytes().raw(instrumentHeader(5).data()).chunk("LYER", layer).data());
        ASSERT_EQ(instrument->layers[0]->sounds.maps.size(), 1u);
        EXPECT_EQ(instrument->layers[0]->sounds.maps[0]->sounds.size(), 3u);
        EXPECT_FALSE(instrument->layers[0]->sounds.maps[0]->embedded);
    }
    // Extra CHIN chunks go into chain 0 again; an embedded map without bytes adds
    // nothing; a link to a layer that does not exist is ignored; placeholders are
    // written back as they came.
    {
        // Link 7 points past the end, as the file has a single layer. The two chain chunks carry
        // gains 0.5 and 0.25, so their order inside chain 0 can be checked.
        Bytes layer;
        layer.raw(layerState(10, { 7 }).data())
            .chunk("CHIN", Bytes(chainState()).raw(ampChunk(0.5f).data()))
            .chunk("CHIN", Bytes(chainState()).raw(ampChunk(0.25f).data()))
            .chunk("SMMP", Bytes().i32(1).str("Empty.osamp"))
            .chunk("SMMP", Bytes().i32(0).str("Missing.osamp"));
        auto const data = Bytes().raw(instrumentHeader(10).data()).chunk("LYER", layer).data();
        auto instrument = read(data);
        auto* l = instrument->layers[0].get();
        ASSERT_EQ(l->chains[0]->numProcessors(), 2);
        EXPECT_EQ(l->chains[0]->processor(1)->floatValue(0), 0.25f);
        // Only "Missing.osamp" counts: it leaves a placeholder, while the embedded map without
        // data leaves none.
        ASSERT_EQ(l->sounds.maps.size(), 1u);
        EXPECT_TRUE(instrument->multiSelection(l).slaves.empty());
        auto const again = write(*instrument);
        // Searches for four zero bytes as the embedded flag, 13 characters of name and the closing
        // zero: 4 + 13 + 1 = 18. The length has to be given because a string built from a plain
        // literal would end at its first zero.
        EXPECT_NE(again.find(std::string("\0\0\0\0Missing.osamp\0", 18)), std::string::npos);
    }
}

TEST_F(InstrumentFiles, SamplesMapsOfVersions1And9)
{
    auto* layer = new Synth(false, 4);
    std::unique_ptr<Synth> owner(layer);
    // Version 1: no sample index; the index is the number of sounds already made.
    {
        Bytes map;
        map.chunk("HDER", Bytes().i32(1).str("/kit.ospl"));
        // The fields are odd on purpose: low key 60 lies above high key 48, and the start is -5.
        // The reader raises the high key to 60 and moves the start to 0 instead of dropping the
        // region.
        for (int i = 0; i < 3; ++i)
            map.chunk("RGIN", Bytes().i32(60).i32(60).i32(48).i32(0).i32(127).i64(-5).i64(100).i32(0).i64(0).i64(0));
        auto& m = layer->sounds.addSamplesMap(map.ptr(), map.size(), layer, nullptr);
        ASSERT_EQ(m.sounds.size(), 3u);
        // The third region gets index 2, because two sounds had been made before it.
        EXPECT_EQ(m.sounds[2]->region()->sampleIndex, 2);
        EXPECT_EQ(m.sounds[0]->region()->highKey, 60);
        EXPECT_EQ(m.sounds[0]->region()->start, 0);
        EXPECT_EQ(m.currentGroup, -1);
    }
    // Version 9: no groups, every region in group 0.
    {
        auto const map = samplesMap(9);
        auto& m = layer->sounds.addSamplesMap(map.ptr(), map.size(), layer, nullptr);
        ASSERT_EQ(m.sounds.size(), 3u);
        EXPECT_EQ(m.sounds[1]->region()->group, 0);
        EXPECT_TRUE(m.groupNames.empty());
        EXPECT_EQ(m.currentGroup, -1);
        juce::MemoryOutputStream out;
        // Set by hand so that the check after the write shows that writing clears it.
        m.modified = true;
        Instrument::write(m, out);
        EXPECT_FALSE(m.modified);
        Bytes expectedStart;
        // A map read as version 9 is written as version 10, with zero group names and -1 for no
        // current group. Only this beginning is compared, since the regions follow it.
        expectedStart.chunk("HDER", Bytes().i32(10).str("/kit.ospl").i32(0).i32(-1));
        EXPECT_EQ(bytesOf(out).substr(0, static_cast<size_t>(expectedStart.size())), expectedStart.data());
    }
    // Version 11 is refused.
    auto const future = samplesMap(11);
    try
    {
        layer->sounds.addSamplesMap(future.ptr(), future.size(), layer, nullptr);
        // Reached only if no exception was thrown, which would mean that the newer version had
        // been accepted.
        ADD_FAILURE();
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "Failed to read samples map as its version is higher than current version of Ombrix");
    }
    // The versions 1 and 9 maps remain; the refused one must not leave an entry behind.
    EXPECT_EQ(layer->sounds.maps.size(), 2u);
}

TEST_F(InstrumentFiles, StoredNamesStayInsideTheirRoots)
{
    // A map named with "../" is looked for in "SampleMaps" under its last component.
    m_library->getRoot(Resource::SampleMaps)
        .getChildFile("Kit.osamp")
        .replaceWithData(samplesMap().ptr(), static_cast<size_t>(samplesMap().size()));
    // A decoy with the same name in another folder. If it were read instead of the real map, the
    // three expected sounds would be missing.
    m_library->m_workingDirectory.getChildFile("Kit.osamp").replaceWithText("not a map");
    // Backslashes count as separators too, so all three spellings reduce to "Kit.osamp".
    for (auto const* name : { "../Kit.osamp", "..\\..\\Kit.osamp", "/a/../../Kit.osamp" })
    {
        Bytes layer;
        layer.raw(layerState(10).data()).chunk("SMMP", Bytes().i32(0).str(name));
        auto instrument = read(Bytes().raw(instrumentHeader(10).data()).chunk("LYER", layer).data());
        ASSERT_EQ(instrument->layers[0]->sounds.maps.size(), 1u) << name;
        auto const& map = *instrument->layers[0]->sounds.maps[0];
        EXPECT_EQ(juce::File(map.file), m_library->getRoot(Resource::SampleMaps).getChildFile("Kit.osamp")) << name;
        EXPECT_EQ(map.sounds.size(), 3u) << name;
    }
    // A name that is only ".." names no map: a placeholder.
    {
        Bytes layer;
        layer.raw(layerState(10).data()).chunk("SMMP", Bytes().i32(0).str(".."));
        auto instrument = read(Bytes().raw(instrumentHeader(10).data()).chunk("LYER", layer).data());
        EXPECT_TRUE(instrument->layers[0]->sounds.maps[0]->sounds.empty());
    }
    // A samples path that leaves the samples folder opens no container.
    juce::File outside = m_library->getSamplesDirectory().getParentDirectory().getChildFile("kit.ospl");
    // The copy makes sure that a container really exists at the outside path. A null container
    // below then comes from refusing the path, not from a missing file.
    container.copyFileTo(outside);
    auto* layer = new Synth(false, 4);
    std::unique_ptr<Synth> owner(layer);
    for (auto const* path : { "/../kit.ospl", "/sub/../../kit.ospl" })
    {
        auto const map = samplesMap(10, path);
        auto& m = layer->sounds.addSamplesMap(map.ptr(), map.size(), layer, nullptr);
        EXPECT_EQ(m.container, nullptr) << path;
        EXPECT_TRUE(m.sounds.empty()) << path;
    }
}

TEST_F(InstrumentFiles, HostileFilesThrowOrLoadPartlyWithinTheTimeLimit)
{
    auto const instrumentBytes = write(*makeInstrument(false));
    auto const mapBytes = samplesMap().data();
    // Swallows std::runtime_error, the reader's way to refuse data. An exception of another type
    // still gets out, and a load that succeeds in part is accepted as well.
    auto attempt = [](std::function<void()> const& f) {
        try
        {
            f();
        }
        catch (std::runtime_error const&)
        {
        }
    };
    Synth layer(false, 1);
    auto readMap = [&](std::string const& data) {
        attempt([&] { layer.sounds.addSamplesMap(data.data(), static_cast<int>(data.size()), &layer, nullptr); });
        // Runs after each attempt, failed or not, so that maps from partial loads do not pile up
        // in the shared layer over thousands of rounds.
        layer.sounds.maps.clear();
    };
    auto readInstrument = [&](std::string const& data) { attempt([&] { (void) read(data); }); };
    EXPECT_TRUE(testing_support::finishesWithin(30000, [&] {
        // Cuts the map at each possible length, from empty to one byte short of complete.
        for (size_t n = 0; n < mapBytes.size(); ++n)
            readMap(mapBytes.substr(0, n));
        // Reading an instrument costs more than reading a map, so only lengths 0, 97, 194 and so
        // on are tried.
        for (size_t n = 0; n < instrumentBytes.size(); n += 97)
            readInstrument(instrumentBytes.substr(0, n));
        // Writes zero, the largest signed and the largest unsigned 32-bit value over four bytes at
        // each even offset. Counts, sizes and chunk names are all hit in turn, and some positions
        // straddle two fields.
        for (std::uint32_t value : { 0u, 0x7FFFFFFFu, 0xFFFFFFFFu })
            for (size_t at = 0; at + 4 <= mapBytes.size(); at += 2)
            {
                auto changed = mapBytes;
                // Stores the most significant byte first: 0x7FFFFFFF becomes 7F FF FF FF.
                for (int i = 0; i < 4; ++i)
                    changed[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * (3 - i)));
                readMap(changed);
            }
    }));
}

TEST_F(InstrumentFiles, RegionsThatDoNotFitTheirSampleAreRefusedWithOneMessage)
{
    // Each map holds one region over entry 0 (1500 frames), read with a running
    // read-ahead thread as a loading instrument does.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kIntMax = std::numeric_limits<std::int32_t>::max();
    // One region's fields and the expected outcome. The refusal text is the part of the log
    // message after the file name, so a change of the reader's wording has to be made here too.
    struct Case
    {
        char const* what;
        std::int32_t lowKey, highKey, lowVelocity, highVelocity;
        std::int64_t start, end;
        std::int32_t loopMode;
        std::int64_t loopStart, loopEnd;
        char const* refusal; // null when the region loads
    };
    // The extreme values test the comparisons themselves. 2^31 + 1500 = 2147485148 does not fit
    // into 32 bits, and the length of a loop from the int64 minimum to its maximum would overflow.
    // The last case has the same loop points but mode 0, so they are brought into range and the
    // region loads.
    std::vector<Case> const cases = {
        { "a region that fits", 0, 127, 0, 127, 0, 1500, 2, 100, 900, nullptr },
        { "a huge key bound", kIntMax, kIntMax, 0, 127, 0, 1500, 0, 0, 0,
          "keys 2147483647..2147483647 or velocities 0..127 outside 0..127" },
        { "a velocity bound past 127", 0, 127, 0, 128, 0, 1500, 0, 0, 0,
          "keys 0..127 or velocities 0..128 outside 0..127" },
        { "a start 2^31 frames past the end", 0, 127, 0, 127, (std::int64_t(1) << 31) + 1500,
          (std::int64_t(1) << 31) + 1600, 0, 0, 0,
          "play range 2147485148..2147485248 outside the sample's 1500 frames" },
        { "an end past the sample", 0, 127, 0, 127, 0, kMax, 0, 0, 0,
          "play range 0..9223372036854775807 outside the sample's 1500 frames" },
        { "a loop at the int64 edges", 0, 127, 0, 127, 0, 1500, 2, kMin, kMax,
          "loop -9223372036854775808..9223372036854775807 outside the sample's 1500 frames" },
        { "loop points of a region that does not loop are brought inside", 0, 127, 0, 127, 0, 1500, 0, kMin, kMax,
          nullptr },
    };
    Ahead_v2::Thread thread;
    thread.start();
    auto const file = m_library->getRoot(Resource::SampleMaps).getChildFile("Hostile.osamp");
    for (auto const& c : cases)
    {
        Bytes map;
        map.chunk("HDER", Bytes().i32(10).str("/kit.ospl").i32(0).i32(-1));
        map.chunk("RGIN", Bytes()
                              .i32(0)
                              .i32(60)
                              .i32(c.lowKey)
                              .i32(c.highKey)
                              .i32(c.lowVelocity)
                              .i32(c.highVelocity)
                              .i64(c.start)
                              .i64(c.end)
                              .i32(c.loopMode)
                              .i64(c.loopStart)
                              .i64(c.loopEnd)
                              .i32(0));
        // The chain follows the region even when that region is refused. The reader then has
        // nothing to attach it to and must carry on without throwing or making a sound.
        map.chunk("CHIN", Bytes(chainState()).raw(ampChunk(0.5f).data()));
        // Loaded from a real file because the message names it. The file is overwritten for each
        // case.
        ASSERT_TRUE(file.replaceWithData(map.ptr(), static_cast<size_t>(map.size())));
        // Must exist before the map is loaded, or the message would be missed.
        testing_support::SamplerLogCapture log;
        Synth layer(false, 1);
        auto& m = layer.sounds.addSamplesMap(file, &layer, &thread);
        auto const refused = log.texts(spdlog::level::critical);
        if (c.refusal == nullptr)
        {
            ASSERT_EQ(m.sounds.size(), 1u) << c.what;
            EXPECT_TRUE(refused.empty()) << c.what;
            auto const& loop = m.sounds[0]->region()->loop;
            // Holds for both loading cases: the valid loop 100..900, and the extreme points that
            // were moved into 0..1500.
            EXPECT_TRUE(loop.start >= 0 && loop.start <= loop.end && loop.end <= 1500) << c.what;
            EXPECT_NE(m.sounds[0]->chain, nullptr) << c.what;
        }
        else
        {
            EXPECT_TRUE(m.sounds.empty()) << c.what;
            // Comparing the whole list demands exactly one critical message. Regions are counted
            // from 1 in it, although the sample index is 0.
            EXPECT_EQ(refused,
                      std::vector<std::string> { std::string("Region 1 of Hostile.osamp refused: ") + c.refusal })
                << c.what;
        }
        // The layer and its map are freed at the end of this pass, so the thread finishes its
        // pending work first.
        thread.waitUntilIdle(1000);
    }
    thread.stopThread(1000);
}

TEST_F(InstrumentFiles, DependenciesAndFiles)
{
    auto instrument = makeInstrument(false);
    Bytes layer;
    layer.raw(layerState(10).data()).chunk("SMMP", Bytes().i32(0).str("Elsewhere.osamp"));
    // Reading adds to the layers already present: two from makeInstrument() and one from these
    // bytes make three. The temporary string lives until the end of the statement, which is long
    // enough for the call.
    instrument->read(Bytes().raw(instrumentHeader(10).data()).chunk("LYER", layer).data().data(),
                     Bytes().raw(instrumentHeader(10).data()).chunk("LYER", layer).size());
    ASSERT_EQ(instrument->layers.size(), 3u);

    std::vector<juce::File> maps, samples;
    // With false, the embedded "Kit.osamp" is left out, since its data travels with the
    // instrument. "Elsewhere.osamp" is reported although it does not exist, and the container is
    // listed once for all three regions.
    instrument->findDepenencies(maps, samples, false);
    auto const folder = m_library->getRoot(Resource::SampleMaps);
    EXPECT_EQ(maps, std::vector<juce::File> { folder.getChildFile("Elsewhere.osamp") });
    EXPECT_EQ(samples, std::vector<juce::File> { container });
    // Emptied so that the lists show the result of the second call alone.
    maps.clear();
    samples.clear();
    instrument->findDepenencies(maps, samples, true);
    EXPECT_EQ(maps,
              (std::vector<juce::File> { folder.getChildFile("Kit.osamp"), folder.getChildFile("Elsewhere.osamp") }));

    // Saving and opening through files.
    auto const target = m_library->getRoot(Resource::Library).getChildFile("Saved.oinst");
    juce::MemoryBlock block;
    instrument->file = target;
    instrument->write(block);
    ASSERT_TRUE(target.replaceWithData(block.getData(), block.getSize()));
    auto opened = newInstrument();
    ASSERT_TRUE(opened->read(target));
    EXPECT_EQ(opened->file, target);
    // The name is the file's path seen from the library root, with a leading slash.
    EXPECT_EQ(opened->name(), "/Saved.oinst");
    EXPECT_EQ(opened->layers.size(), 3u);
    auto untouched = newInstrument();
    // A missing file is reported by the return value, not by an exception, and leaves the
    // instrument without layers.
    EXPECT_FALSE(untouched->read(target.getSiblingFile("Nothing.oinst")));
    EXPECT_TRUE(untouched->layers.empty());

    // The audition layer takes the instrument's rate.
    instrument->prepareToPlay(44100.0, 128);
    auto* audition = instrument->soundRenderer();
    // The second call must return the same layer rather than make another. It took its rate from
    // the prepareToPlay() call before it.
    EXPECT_EQ(audition, instrument->soundRenderer());
    EXPECT_EQ(audition->sampleRate, 44100.0);
    EXPECT_EQ(audition->polyphony(), 1);
    instrument->releaseResources();
    // Releasing the instrument also reaches the audition layer, although it is not one of the
    // regular layers.
    EXPECT_EQ(audition->blockSize, 0);
}
