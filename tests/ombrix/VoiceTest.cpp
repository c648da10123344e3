/*
 * Renders voices over a file of random noise and compares the samples with references computed
 * straight from memory: an interpolator run over the whole file, a wrapped loop, or the raw
 * frames. The single-voice tests start a note on a small layer, let the read-ahead thread catch
 * up, and render the voice block by block into a buffer of its own. Later tests go through a whole
 * layer or stop the thread on purpose, to check underruns, triggers and who frees a sound. The
 * noise files are built once per suite and shared by its tests.
 */
#include "ombrix/Voice.h"

#include "ombrix/Ahead.h"
#include "ombrix/Monolithic.h"
#include "ombrix/OfflineRender.h"
#include "ombrix/Settings.h"
#include "ombrix/Synth.h"
#include "ombrix/VoicesRecorder.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/AMP.h"
#include "support/ombrix/LayerKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using ombrix::Region;
using ombrix::Synth;
using ombrix::Voice;
using testing_support::LayerRig;
using testing_support::off;
using testing_support::on;

constexpr int kVoiceFrames = 200000;
constexpr int kVoiceBlock = 512;

/** Sets "lib::read_ahead_impl" for the scope. */
struct ReadAheadImpl
{
    // The old value is saved in the initialiser list, before the body overwrites it. The
    // destructor puts it back, so nested scopes unwind in the right order.
    explicit ReadAheadImpl(int impl)
        : saved(ombrix::Settings::gSettingsOptions[ombrix::Settings::lib_read_ahead_impl].value)
    {
        ombrix::Settings::gSettingsOptions[ombrix::Settings::lib_read_ahead_impl].value = impl;
    }
    ~ReadAheadImpl() { ombrix::Settings::gSettingsOptions[ombrix::Settings::lib_read_ahead_impl].value = saved; }
    juce::var saved;
};

/*  A layer over either read-ahead implementation (the thread kind and the voices'
    `streaming` follow the setting), with a 200k-frame stereo noise file, read from a
    monolithic container by the Rig's sounds and as a plain file elsewhere. Voices are
    rendered one at a time into a buffer of their own, so the output is the voice's. */
class VoiceFixture : public ::testing::Test
{
protected:
    // GoogleTest runs this once per suite, not per test. TriggerFixture inherits it, so the files
    // are built again for that suite after the first suite's teardown has deleted them.
    static void SetUpTestSuite()
    {
        s_file = new juce::TemporaryFile(".wav");
        s_left = new std::vector<float>(kVoiceFrames);
        s_right = new std::vector<float>(kVoiceFrames);
        // The fixed seed gives the same noise on every run. Neighbouring noise frames differ, so a
        // voice that is one frame early or late fails the comparisons, which a slow waveform could
        // hide.
        juce::Random r(7);
        for (int i = 0; i < kVoiceFrames; ++i)
        {
            (*s_left)[static_cast<size_t>(i)] = r.nextFloat() * 2.0f - 1.0f;
            (*s_right)[static_cast<size_t>(i)] = r.nextFloat() * 2.0f - 1.0f;
        }
        testing_support::writeFloatWav(s_file->getFile(), 48000.0, { *s_left, *s_right });

        // The same file as the only entry of a monolithic container, as sample maps keep it.
        s_container = new juce::TemporaryFile(".ospl");
        {
            struct Header : ombrix::MonolithicHeaderInfo
            {
                juce::String name { "noise.wav" };
                int getChunksSize() const override { return 1; }
                const juce::String& getChunkId(int) const override { return name; }
                int getChunkAfmt(int) const override { return 0; }
            } header;
            // The header is written before the chunk it describes. The enclosing scope destroys
            // the stream, which flushes it to disk, before Monolithic opens the same file below.
            juce::FileOutputStream out(s_container->getFile());
            ombrix::Monolithic::Builder::writeMaginAndHeader(out, &header);
            const auto wav = s_file->getFile().createInputStream();
            ombrix::Monolithic::Builder::writeChunk(out, wav.get(), nullptr);
        }
        s_samples = new ombrix::Monolithic(s_container->getFile());
        ASSERT_TRUE(s_samples->initialise().wasOk());
    }
    static void TearDownTestSuite()
    {
        // The container object goes before the temporary file it was opened on, since
        // juce::TemporaryFile deletes its file when destroyed.
        delete s_samples;
        delete s_container;
        delete s_file;
        delete s_left;
        delete s_right;
    }

    struct Rig
    {
        explicit Rig(int implementation, int interpolation = 0) : impl(implementation)
        {
            // The kind of thread has to match the setting that impl has just written, because the
            // voices choose their streaming by that setting.
            if (implementation == 1)
                thread = std::make_unique<ombrix::Ahead::Thread>();
            else
                thread = std::make_unique<ombrix::Ahead_v2::Thread>();
            thread->startThread();
            layer = std::make_unique<Synth>(false, 4);
            layer->setValueOf(Synth::InterMode, interpolation, juce::dontSendNotification);
            layer->prepareToPlay(48000.0, kVoiceBlock);
        }
        ~Rig()
        {
            // The layer goes first because its sounds were built with a pointer to the thread.
            // Only then is the thread stopped and, with the members, destroyed.
            layer.reset();
            thread->stopThread(1000);
        }

        /** A sound of the container's noise file. */
        std::shared_ptr<ombrix::Sound> addSound(std::int64_t start, std::int64_t end, Region::Loop loop = {})
        {
            // Each call adds a map of its own holding one sound. Start and end are in file frames
            // and end is exclusive: 0 to 100 is a sound of 100 frames. The sound is also returned,
            // so that a test can look at its read-ahead buffer.
            juce::WavAudioFormat wav;
            int afmt = -1;
            auto* reader = wav.createReaderFor(s_samples->createInputStream(0, afmt), true);
            auto* region = new Region();
            region->file = s_container->getFile();
            region->start = start;
            region->end = end;
            region->loop = loop;
            auto sound = std::make_shared<ombrix::Sound::Sample>(reader, region, thread.get());
            auto map = std::make_shared<ombrix::Sounds::Map>();
            map->sounds.push_back(sound);
            layer->sounds.add(map);
            return sound;
        }

        void settle()
        {
            // The two thread classes are asked by their real type, through the base pointer. The
            // constructor creates just these two kinds, so the static_cast holds whenever the
            // dynamic_cast fails.
            if (auto* v1 = dynamic_cast<ombrix::Ahead::Thread*>(thread.get()))
                v1->waitUntilIdle(1000);
            else
                static_cast<ombrix::Ahead_v2::Thread*>(thread.get())->waitUntilIdle(1000);
        }

        /** Starts note and renders up to frames of its voice's channel, block by block,
            until it ends; the voice is left in `voice`. */
        std::vector<float> play(int note, int frames, int channel = 0)
        {
            // Relies on the note landing in voices[0]. That needs a layer with no sounding note: a
            // fresh one, or one whose notes were killed first.
            layer->handleMidiEvent(on(note));
            voice = layer->voices[0];
            return more(frames, channel);
        }

        std::vector<float> more(int frames, int channel = 0)
        {
            std::vector<float> out;
            juce::AudioBuffer<float> block(2, kVoiceBlock);
            // Needs `voice` to be set, by play() or by the test. A voice that ends gets a negative
            // note, which stops the loop early. Settling before each block keeps the disk from
            // deciding the result.
            while (static_cast<int>(out.size()) < frames && voice->note >= 0)
            {
                settle();
                block.clear();
                voice->renderNextBlock(block, 0, kVoiceBlock);
                out.insert(out.end(), block.getReadPointer(channel), block.getReadPointer(channel) + kVoiceBlock);
            }
            // Only ever shortens. Asking for 1500 frames renders three blocks, 1536 frames, and
            // cuts 36. A voice that ended early returns whole blocks, with silence after its last
            // sample.
            out.resize(std::min(out.size(), static_cast<size_t>(frames)));
            return out;
        }

        // Declared first, so the setting is in place before the thread and the layer are created,
        // and is restored after both are gone.
        ReadAheadImpl impl;
        std::unique_ptr<juce::Thread> thread;
        std::unique_ptr<Synth> layer;
        Voice* voice = nullptr;
    };

    /** A map with one sound over the whole noise file, on every key. */
    static std::shared_ptr<ombrix::Sounds::Map> noiseMap(ombrix::Ahead_v2::Thread& thread)
    {
        // Reads the plain file, not the container. The sound keeps a pointer to the thread, so
        // callers declare the thread before the layers that hold the map.
        juce::WavAudioFormat wav;
        auto* region = new Region();
        region->file = s_file->getFile();
        region->end = kVoiceFrames;
        auto map = std::make_shared<ombrix::Sounds::Map>();
        map->sounds.push_back(std::make_shared<ombrix::Sound::Sample>(
            wav.createReaderFor(s_file->getFile().createInputStream().release(), true), region, &thread));
        return map;
    }

    /** The frames a loop plays: start up to loopEnd, then the loop again and again. */
    static std::vector<float> periodic(std::int64_t start, std::int64_t loopStart, std::int64_t loopEnd, int frames)
    {
        // loopEnd is exclusive and the left channel is used. With start 0 and a loop from 1000 to
        // 1016, the positions run 0 to 1015, then 1000 to 1015 over and over.
        std::vector<float> out;
        std::int64_t pos = start;
        while (static_cast<int>(out.size()) < frames)
        {
            if (pos >= loopEnd)
                pos = loopStart;
            out.push_back((*s_left)[static_cast<size_t>(pos++)]);
        }
        return out;
    }

    static inline juce::TemporaryFile* s_file = nullptr;
    static inline juce::TemporaryFile* s_container = nullptr;
    static inline ombrix::Monolithic* s_samples = nullptr;
    static inline std::vector<float>* s_left = nullptr;
    static inline std::vector<float>* s_right = nullptr;
};

// The voice renders 80 separate blocks while the reference is one call over 40,960 frames. Exact
// equality therefore means that neither block borders nor refills leave a trace in the output.
TEST_F(VoiceFixture, BothImplementationsEqualTheInterpolatorOverTheWholeFile)
{
    for (int impl : { 1, 2 })
        for (int note : { 60, 67 })
        {
            Rig rig(impl, ombrix::Interpolator::lagrange);
            rig.addSound(0, kVoiceFrames);
            const int frames = kVoiceBlock * 80; // well past the 8192 frames held in memory
            const auto left = rig.play(note, frames, 0);
            // The ratio is taken from the voice, so this checks streaming and interpolation, not
            // the tuning.
            const double speed = rig.voice->baseRatio;

            for (int channel = 0; channel < 2; ++channel)
            {
                std::vector<float> expected(static_cast<size_t>(frames));
                ombrix::Interpolator whole(ombrix::Interpolator::lagrange);
                whole.process(speed, (channel == 0 ? s_left : s_right)->data(), expected.data(), frames, kVoiceFrames,
                              0);
                if (channel == 0)
                {
                    EXPECT_EQ(expected, left) << "implementation " << impl << " note " << note;
                }
                else
                {
                    // Killing the note frees the voice at once, so that play() finds the next note
                    // in voices[0] again.
                    rig.layer->allNotesOff(0, Voice::Kill);
                    // The same voice again: its rings still hold the first note's frames.
                    EXPECT_EQ(expected, rig.play(note, frames, 1)) << "implementation " << impl << " note " << note;
                    EXPECT_EQ(0u, rig.voice->underruns);
                }
            }
        }
}

TEST_F(VoiceFixture, OfflineBlocksWaitForTheirFramesWithBothImplementations)
{
    // Blocks rendered back to back without ever waiting for the read-ahead between
    // them, as a host bouncing as fast as it can: the voice waits inside the block.
    for (int impl : { 1, 2 })
    {
        SCOPED_TRACE("implementation " + std::to_string(impl));
        Rig rig(impl, ombrix::Interpolator::lagrange);
        rig.addSound(0, kVoiceFrames);
        rig.layer->handleMidiEvent(on(67));
        rig.voice = rig.layer->voices[0];
        const int frames = kVoiceBlock * 120;
        std::vector<float> left;
        juce::AudioBuffer<float> block(2, kVoiceBlock);
        {
            // While this object lives, rendering counts as offline. more() can't be used here,
            // because it settles before each block and would hide a voice that doesn't wait.
            const ombrix::OfflineRender offline(true);
            while (static_cast<int>(left.size()) < frames && rig.voice->note >= 0)
            {
                block.clear();
                rig.voice->renderNextBlock(block, 0, kVoiceBlock);
                left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + kVoiceBlock);
            }
        }
        // A voice that gave up waiting would count an underrun, so zero shows that every block got
        // its frames.
        EXPECT_EQ(0u, rig.voice->underruns);
        std::vector<float> expected(static_cast<size_t>(frames));
        ombrix::Interpolator whole(ombrix::Interpolator::lagrange);
        whole.process(rig.voice->baseRatio, s_left->data(), expected.data(), frames, kVoiceFrames, 0);
        EXPECT_EQ(expected, left);
    }
}

TEST_F(VoiceFixture, CachedLoopsMatchThePeriodicReferenceAfterFiftyWraps)
{
    // 8192 is the number of frames held in memory, so 8192 and 8193 test a loop that just fits and
    // one that is a single frame longer. 16 wraps many times within one block.
    for (int length : { 16, 100, 8192, 8193, 20000 })
    {
        Rig rig(1);
        const std::int64_t loopStart = 1000;
        rig.addSound(0, kVoiceFrames, { loopStart, loopStart + length, Region::Loop::continuous });
        // Covers the lead-in, 51 passes and two more blocks. For a loop of 16 that is 1000 + 816 +
        // 1024 = 2840 frames, and comparing starts at 1000 + 50 * 16 = 1800, where the 51st pass
        // begins.
        const int frames = static_cast<int>(loopStart) + 51 * length + 2 * kVoiceBlock;
        const auto out = rig.play(60, frames);
        ASSERT_EQ(static_cast<size_t>(frames), out.size()) << length;
        const auto reference = periodic(0, loopStart, loopStart + length, frames);
        // Linear at speed 1: each output is the frame before.
        const int from = static_cast<int>(loopStart) + 50 * length;
        const std::vector<float> got(out.begin() + from, out.end());
        // Shifted back by one for the interpolation delay: for a loop of 16, output 1800 is
        // compared with reference frame 1799. Both ranges hold the same number of frames.
        const std::vector<float> want(reference.begin() + from - 1, reference.end() - 1);
        EXPECT_EQ(want, got) << "loop of " << length;
    }
}

TEST_F(VoiceFixture, ForcedOneShotPlaysToTheRegionEndStreamedAndToTheLoopEndCached)
{
    for (int impl : { 1, 2 })
    {
        Rig rig(impl);
        rig.addSound(0, 30000, { 1000, 3000, Region::Loop::continuous });
        rig.layer->chains[0]->setValueOf(ombrix::Chain::Trigger, 1 | 16, juce::dontSendNotification);
        // 100,000 frames is more than either implementation can play, so the voice has to end by
        // itself.
        const auto out = rig.play(60, 100000);
        EXPECT_EQ(-1, rig.voice->note) << "the voice ended";
        // Linear: the last frame before the end is never reached (tail of 1).
        const size_t expected = impl == 2 ? 30000 - 1 : 3000 - 1;
        // The final block is padded with silence, so trailing zeros are dropped to find where the
        // sound stopped. With the second implementation, 59 blocks return 30,208 samples, of which
        // 29,999 remain. With the first, 3072 shrink to 2999.
        size_t last = out.size();
        while (last > 0 && out[last - 1] == 0.0f)
            --last;
        EXPECT_EQ(expected, last) << "implementation " << impl;
    }
}

TEST_F(VoiceFixture, CachedVoiceFollowsTheGrowingCache)
{
    Rig rig(1);
    // The pointer is declared after rig and so is released before it, while the thread still
    // exists.
    auto sound = rig.addSound(0, kVoiceFrames);
    const auto out = rig.play(60, kVoiceBlock * 60);
    ASSERT_EQ(static_cast<size_t>(kVoiceBlock * 60), out.size());
    // 60 blocks are 30,720 frames, far more than the 8192 held at the start, so the buffer must
    // have grown while the voice was playing.
    EXPECT_GT(sound->getAheadBuffer()->filled(), kVoiceBlock * 60);
    const std::vector<float> want(s_left->begin(), s_left->begin() + kVoiceBlock * 60 - 1);
    EXPECT_EQ(want, std::vector<float>(out.begin() + 1, out.end()));
}

TEST_F(VoiceFixture, AShortSoundMixesWhatItHasFreesTheVoiceAndFeedsTheRecorder)
{
    Rig rig(2);
    rig.addSound(0, 100);
    auto recorder = std::make_shared<ombrix::VoicesRecorder>();
    // Two channels for each voice: voice v writes to channels 2 * v->index and 2 * v->index + 1,
    // and a block must fit in the buffer's length.
    recorder->buffer.setSize(2 * rig.layer->numVoices(), kVoiceBlock);
    recorder->buffer.clear();
    rig.layer->recorder = recorder;

    rig.layer->handleMidiEvent(on(60));
    auto* v = rig.layer->voices[0];
    juce::AudioBuffer<float> block(2, kVoiceBlock);
    block.clear();
    v->renderNextBlock(block, 0, kVoiceBlock);
    EXPECT_EQ(-1, v->note) << "freed at the end of its sound";
    // Linear at speed 1: output i is frame i - 1, and the last frame is never reached
    // (a forward tail of 1): 99 samples are mixed.
    for (int i = 1; i < 99; ++i)
        ASSERT_EQ((*s_left)[static_cast<size_t>(i - 1)], block.getSample(0, i)) << i;
    EXPECT_EQ(0.0f, block.getMagnitude(0, 99, kVoiceBlock - 99));
    // The block was cleared and holds this voice alone, so it can be compared byte for byte with
    // the recorder, including the silence after sample 98.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(0, std::memcmp(block.getReadPointer(ch), recorder->buffer.getReadPointer(2 * v->index + ch),
                                 sizeof(float) * kVoiceBlock))
            << "the recorder has the voice's whole block";
    }
    rig.layer->recorder = nullptr;
}

TEST_F(VoiceFixture, ARegionUnderTheReadyFramesEndsAtItsFirstFill)
{
    Rig rig(2);
    rig.addSound(500, 4000);
    const auto out = rig.play(60, kVoiceBlock * 20);
    EXPECT_EQ(-1, rig.voice->note);
    // The voice is freed inside a block and that block is still returned whole: 6 blocks are 3072
    // frames, too few, and 7 are 3584.
    EXPECT_EQ(static_cast<size_t>(kVoiceBlock * 7), out.size()) << "3500 frames need 7 blocks";
}

TEST_F(VoiceFixture, AMonoSampleSoundsTheSameOnBothChannels)
{
    juce::TemporaryFile mono(".wav");
    testing_support::writeFloatWav(mono.getFile(), 48000.0, { *s_left });
    LayerRig rig(2);
    rig.prepare();
    rig.addMap({ rig.makeSound(mono.getFile()) });
    rig.block({ { 0, on(64) } });
    rig.block();
    // Two silent channels would also be equal, so the level is checked first.
    EXPECT_GT(rig.out.getMagnitude(0, 0, kVoiceBlock), 0.1f);
    EXPECT_EQ(0, std::memcmp(rig.out.getReadPointer(0), rig.out.getReadPointer(1), sizeof(float) * kVoiceBlock));
}

// ---------------------------------------------------------------------------------
// Streaming state at the layer

TEST_F(VoiceFixture, AStoppedThreadGivesSilentCountedBlocksThenTheVoiceRecovers)
{
    LayerRig rig(2);
    rig.prepare();
    rig.addMap({ rig.makeSound(s_file->getFile()) });
    rig.thread.stopThread(1000);
    // With the thread stopped there is nobody to wait for, so block() must not wait between
    // blocks.
    rig.waitForReadAhead = false;

    rig.block({ { 0, on(60) } });
    // good is the number of the block now in rig.out, starting from the one just rendered. It
    // stops at the first silent block, so 16 means that 15 blocks sounded. The limit of 40 keeps a
    // voice that never runs dry from looping forever.
    int good = 1;
    while (rig.out.getMagnitude(0, 0, kVoiceBlock) > 0.0f && good < 40)
    {
        rig.block();
        ++good;
    }
    EXPECT_EQ(16, good) << "the ready frames carry the voice, then the disk is behind";
    for (int i = 0; i < 5; ++i)
        rig.block();
    // The silent 16th block and the five after it make 6.
    EXPECT_EQ(6u, rig.layer.underrunBlocks.load());
    EXPECT_NE(nullptr, rig.voiceOf(60)) << "an underrun keeps the voice";

    rig.thread.startThread();
    rig.thread.waitUntilIdle(1000);
    rig.waitForReadAhead = true;
    rig.block();
    EXPECT_GT(rig.out.getMagnitude(0, 0, kVoiceBlock), 0.1f);
    // Still 6: the block after the restart was served in time, so the voice took up streaming
    // again without a new note.
    EXPECT_EQ(6u, rig.layer.underrunBlocks.load());
}

TEST_F(VoiceFixture, TwoHundredVoicesInThreeLayersLoseNoRequest)
{
    // The thread starts after the first block, so the first requests overflow the ring.
    ombrix::Ahead_v2::Thread thread;
    {
        std::vector<std::unique_ptr<Synth>> layers;
        for (int l = 0; l < 3; ++l)
        {
            layers.push_back(std::make_unique<Synth>(false, 67));
            layers.back()->prepareToPlay(48000.0, kVoiceBlock);
            layers.back()->sounds.add(noiseMap(thread));
        }
        int started = 0;
        // 67 + 67 + 66 notes make 200. Each layer has a polyphony of 67, so no note steals another
        // and all 200 voices must still sound at the end.
        for (int l = 0; l < 3; ++l)
            for (int n = 0; n < (l == 2 ? 66 : 67); ++n, ++started)
                layers[static_cast<size_t>(l)]->handleMidiEvent(on(30 + n));
        ASSERT_EQ(200, started);

        juce::AudioBuffer<float> block(2, kVoiceBlock);
        for (int b = 0; b < 20; ++b) // past the 16 blocks of ready frames
        {
            for (auto& layer : layers)
                for (auto* v : layer->voices)
                    if (v->note >= 0)
                    {
                        block.clear();
                        v->renderNextBlock(block, 0, kVoiceBlock);
                    }
            if (b == 0)
            {
                // Each of the 200 voices asks once in the first block while nobody empties the
                // ring: 200 - 127 = 73. This is read before the thread starts. The dropped voices
                // have to ask again later, or they would run dry after their 8192 ready frames,
                // within the 20 blocks rendered here.
                EXPECT_EQ(73u, thread.droppedRequests()) << "127 requests fit in the ring";
                thread.start();
            }
            EXPECT_TRUE(thread.waitUntilIdle(5000)) << "block " << b;
        }
        int sounding = 0;
        for (auto& layer : layers)
        {
            EXPECT_EQ(0u, layer->underrunBlocks.load());
            for (auto* v : layer->voices)
                sounding += v->note >= 0 ? 1 : 0;
        }
        EXPECT_EQ(200, sounding);
    }
    // The inner scope has already destroyed the layers, so no sound refers to the thread any more.
    thread.stopThread(1000);
}

// ---------------------------------------------------------------------------------
// Triggers

class TriggerFixture : public VoiceFixture
{
protected:
    // The envelope on the gain makes a note off audible: a voice that obeys it fades out quickly.
    // prepare() is left to each test, so that chain settings can be made before it.
    void SetUp() override
    {
        rig = std::make_unique<LayerRig>(4);
        auto* amp = new ombrix::Processor::AMP();
        auto* envelope = new ombrix::Modulator::AHDSR(amp, amp->floatParameter(ombrix::Processor::AMP::Gain));
        envelope->setValueOf(ombrix::Modulator::AHDSR::Release, 0.05f, juce::dontSendNotification);
        amp->addModulator(envelope);
        rig->layer.chains[0]->addProcessor(amp);
    }
    std::unique_ptr<LayerRig> rig;
};

TEST_F(TriggerFixture, ANoteOffTriggerSoundsOnlyAfterTheKeyAndPedalAreUp)
{
    rig->layer.chains[0]->setValueOf(ombrix::Chain::Trigger, 2, juce::dontSendNotification);
    rig->prepare();
    rig->addMap({ rig->makeSound(s_file->getFile()) });
    rig->block({ { 0, juce::MidiMessage::controllerEvent(1, 64, 127) }, { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    EXPECT_EQ(0.0f, rig->out.getMagnitude(0, 0, kVoiceBlock)) << "the pedal still holds it";
    // Lifting the pedal is the last condition the trigger waits for. The level is checked one
    // block later, when the started voice has a full block to itself.
    rig->block({ { 0, juce::MidiMessage::controllerEvent(1, 64, 0) } });
    rig->block();
    EXPECT_GT(rig->out.getMagnitude(0, 0, kVoiceBlock), 0.1f);
}

TEST_F(TriggerFixture, AOneShotRegionIgnoresTheNoteOff)
{
    rig->prepare();
    rig->addMap({ rig->makeSound(s_file->getFile(), 0, 127, 60, 0, 40000, { 0, 0, Region::Loop::oneShot }) });
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    // 22 blocks have now passed, 11,264 of the 40,000 frames, so the sample is still running long
    // after the note off.
    for (int i = 0; i < 20; ++i)
        rig->block();
    EXPECT_GT(rig->out.getMagnitude(0, 0, kVoiceBlock), 0.5f) << "no envelope release: still at full level";
    // 82 blocks make 41,984 frames, past the end at 40,000, which falls in the 79th block.
    for (int i = 0; i < 60; ++i)
        rig->block();
    EXPECT_EQ(nullptr, rig->voiceOf(60)) << "ended with its sample";
}
} // namespace

namespace
{
// ---------------------------------------------------------------------------------
// Letting go of sounds

TEST_F(VoiceFixture, AVoiceLetsGoOfItsLastSoundThroughTheReadAheadThread)
{
    LayerRig rig(1);
    rig.prepare();
    auto first = rig.makeSound(s_file->getFile());
    // A weak pointer shows whether the sound still exists without keeping it alive. The strong one
    // is moved into the map, so the test holds no reference itself.
    std::weak_ptr<ombrix::Sound> watch = first;
    rig.addMap({ std::move(first) });
    rig.block({ { 0, on(60) } });

    // The map is replaced (as under the edit lock): the voice holds the last reference.
    rig.layer.sounds.maps.clear();
    rig.addMap({ rig.makeSound(s_file->getFile()) });
    // Stopping the thread freezes the handover: a sound passed to it for release stays alive until
    // it runs again, so the two expectations below can tell which thread freed it.
    rig.thread.stopThread(1000);
    rig.waitForReadAhead = false;

    rig.block({ { 0, on(62) } }); // steals the voice: it restarts on the new sound
    rig.block();
    rig.block(); // the stolen voice's fade ends: it lets go of the old sound
    EXPECT_EQ(nullptr, rig.voiceOf(60));
    EXPECT_FALSE(watch.expired()) << "not freed on the audio thread";

    rig.thread.startThread();
    EXPECT_TRUE(rig.thread.waitUntilIdle(1000));
    EXPECT_TRUE(watch.expired()) << "freed by the read-ahead thread";
}
} // namespace

namespace
{
TEST_F(VoiceFixture, ALayerDestroyedWhileTheThreadFillsWaitsForIt)
{
    // Requests are still queued and being served when the layer, its voices and its
    // sounds go: the sounds' readers must outlive the fills (ASan watches).
    ombrix::Ahead_v2::Thread thread;
    thread.start();
    // How far the thread gets before the layer goes differs from round to round, so five rounds
    // try several timings. The samples aren't checked, which is why the block is never cleared.
    for (int round = 0; round < 5; ++round)
    {
        auto layer = std::make_unique<Synth>(false, 32);
        layer->prepareToPlay(48000.0, kVoiceBlock);
        layer->sounds.add(noiseMap(thread));
        for (int n = 0; n < 32; ++n)
            layer->handleMidiEvent(on(40 + n));
        juce::AudioBuffer<float> block(2, kVoiceBlock);
        for (auto* v : layer->voices)
            if (v->note >= 0)
                v->renderNextBlock(block, 0, kVoiceBlock);
        // Destroyed straight after rendering, with no wait for the thread, so that fills can still
        // be under way.
        layer.reset();
    }
    // Requests left behind by the destroyed layers must not keep the queue busy.
    EXPECT_TRUE(thread.waitUntilIdle(1000));
    thread.stopThread(1000);
}
} // namespace
