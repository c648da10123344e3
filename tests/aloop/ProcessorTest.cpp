/*
 * Plays blocks through a loop processor and compares the output with the sine tones written into
 * its loop files. A fake play head supplies transport, section, chord and change point, while keys
 * arrive as MIDI events in the block or through the processor's set. Each test that plays a block
 * calls prepareToPlay first, then lets process clear the shared buffer and run one block. Some
 * tests hold the stretch worker's lock or a loop file's lock to fix which thread can act, and
 * others count allocations and frees during a block.
 */
#include "aloop/Processor.h"

#include "LoopFiles.h"
#include "support/audio/AllocationHook.h"
#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

using aloop::Model;
using aloop::Processor;
using testing_support::writeLoopFile;

namespace
{
constexpr double RATE = 44100.0;
constexpr int BLOCK = 512;

// The position info carries only the playing and looping flags. Section, beat, chord and change
// point are members inherited from AudioPlayHeadEx, which the tests write directly.
class FakePlayHead : public vantelo::AudioPlayHeadEx
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setIsLooping(looping);
        return info;
    }

    bool hasPosition = true;
    bool playing = true;
    bool looping = false;
};

class LoopProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantelo::Scale::createScales();
        m_processor.setPlayHead(&m_head);
        // Far larger than BLOCK, so that no switch falls inside the blocks played here.
        m_head.m_samplesToSwitch = 1 << 30;
    }
    void TearDown() override
    {
        // The processor lets go first, while the loop files and the scale tables still exist.
        m_processor.releaseResources();
        m_folder.deleteRecursively();
        vantelo::Scale::deleteScales();
    }

    // The 88200 frames are one bar of 4/4 at 120. The model keeps the loop, so callers need the
    // result only to inspect or change it.
    std::shared_ptr<Model::Loop> addTone(juce::String const& name, double frequency)
    {
        return m_processor.getModel().add(
            writeLoopFile(m_folder.getChildFile(name + ".wav"), 88200, RATE, 2, {}, frequency));
    }

    // Expected sample i, counted from where the loop starts. After a switch at 300, output sample
    // 380 is compared with tone sample 80.
    static float tone(double frequency, int i)
    {
        return 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / RATE);
    }

    void process(juce::MidiBuffer& midi)
    {
        // Without the clear, sound left from the block before could pass for new output.
        m_out.clear();
        m_processor.processBlock(m_out, midi);
    }

    /*  Plays a block while another thread (a render, the stretch worker, the message
        thread) holds the loop file's lock; checks run before it lets go, while no one
        may write what renders read.
    */
    template <typename Checks>
    void processWhileTheFileIsHeld(Model::Loop& loop, Checks&& checks)
    {
        // The first promise tells that the lock is taken, the second lets the holder drop it. Both
        // are locals captured by reference, so the thread must be joined before the function
        // returns.
        std::promise<void> held, release;
        std::thread holder([&] {
            juce::ScopedLock file(loop.m_pFileEntry->m_lock);
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        juce::MidiBuffer none;
        // The block has to finish while another thread owns the file's lock; if it waited for that
        // lock, this call would never return. The checks must not take the lock either, as the
        // holder keeps it until they are done.
        process(none);
        checks();
        release.set_value();
        holder.join();
    }

    /** One render of the loop, as the stretch worker makes it. */
    static void render(Model::Loop& loop)
    {
        // The sound is thrown away. The call matters because a render is where the loop takes over
        // the length and the looping asked of it.
        juce::AudioBuffer<float> out(2, BLOCK);
        juce::AudioSourceChannelInfo info(out);
        loop.getNextAudioBlock(info);
    }

    juce::File m_folder = juce::File::createTempFile("loopproc");
    Processor m_processor;
    FakePlayHead m_head;
    juce::AudioBuffer<float> m_out { 2, BLOCK };
};

TEST_F(LoopProcessorTest, AKeySwitchesLoopsAtItsSample)
{
    addTone("A_T120", 300.0);
    addTone("B_T120", 700.0);
    m_processor.getModel().m_mode = Model::ByNote;
    m_processor.prepareToPlay(RATE, BLOCK);
    // Key 24 belongs to the loop added first. It is down before the block begins, so that loop
    // plays from sample 0.
    m_processor.set(juce::MidiMessage::noteOn(1, 24, 1.0f), -1, nullptr);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOff(1, 24), 300);
    midi.addEvent(juce::MidiMessage::noteOn(1, 25, 1.0f), 300);
    {
        // Keep the worker from delivering stretched audio: the block plays the bridges.
        juce::ScopedLock hold(m_processor.getBungeeSource()->getThread()->m_lock);
        process(midi);
    }
    // The first samples after a start are left out of the comparison: 100 here and 80 after the
    // switch.
    for (int i = 100; i < 300; i += 7)
        ASSERT_NEAR(m_out.getSample(0, i), tone(300.0, i), 2e-3) << i;
    for (int i = 380; i < BLOCK; i += 7)
        ASSERT_NEAR(m_out.getSample(1, i), tone(700.0, i - 300), 2e-3) << i;
}

TEST_F(LoopProcessorTest, AOneShotStruckTwicePlaysOnceFromTheLaterNote)
{
    auto const shot = addTone("Shot_T120", 500.0);
    shot->setOneShot(true);
    m_processor.getModel().m_mode = Model::ByNote;
    m_processor.prepareToPlay(RATE, BLOCK);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, shot->m_key, 1.0f), 100);
    midi.addEvent(juce::MidiMessage::noteOn(1, shot->m_key, 1.0f), 300);
    midi.addEvent(juce::MidiMessage::noteOff(1, shot->m_key), 400);
    process(midi);
    // Both strikes fall into one block and the later one replaces the earlier, so samples 100 to
    // 299 are silent too.
    EXPECT_EQ(m_out.getMagnitude(0, 0, 300), 0.0f);
    for (int i = 300; i < BLOCK; i += 5)
        ASSERT_NEAR(m_out.getSample(0, i), tone(500.0, i - 300), 2e-3) << i;
    EXPECT_EQ(m_processor.m_count, 0) << "one-shot keys never reach the held-key state";

    juce::MidiBuffer none;
    process(none);
    // The block before ended 512 - 300 = 212 samples into the shot, so this one goes on from there
    // although the key went up at 400.
    EXPECT_NEAR(m_out.getSample(0, 0), tone(500.0, BLOCK - 300), 2e-3) << "released, it plays on";
}

TEST_F(LoopProcessorTest, StartAtChangePointStaysInsideTheBlockAndNeverRendersTwice)
{
    addTone("A_T120", 300.0);
    m_processor.prepareToPlay(RATE, BLOCK);
    m_head.m_styleStarted = true;
    juce::ScopedLock hold(m_processor.getBungeeSource()->getThread()->m_lock);

    // A note at 400 renders [0, 400) first; the rest starts at 400, not again at 200.
    m_head.m_splitSample = 200;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 400);
    process(midi);
    // The tone must count on from sample 0 across both 200 and 400. At 300 Hz a period is 147
    // samples, so a second start at 200 would shift the phase by 53 samples and fail here.
    for (int i = 100; i < BLOCK; i += 7)
        ASSERT_NEAR(m_out.getSample(0, i), tone(300.0, i), 2e-3) << i;

    // A change point beyond the block renders nothing of it.
    m_head.m_splitSample = BLOCK + 100;
    juce::MidiBuffer none;
    process(none);
    // The change point lies at 612, past the end of the block. This form of getMagnitude covers
    // all channels.
    EXPECT_EQ(m_out.getMagnitude(0, BLOCK), 0.0f);
}

// Records each loop point call. The loop pointers serve for comparison only and are not owned.
struct PointsSpy : Model::Listener
{
    void propertyChanged(Model*, void*) override {}
    void propertyChanged(Model::Loop*, void*) override {}
    void onLoopPointsChanged(Model::Loop* loop, juce::AudioPlayHead::LoopPoints const& points) override
    {
        calls.push_back({ loop, points.ppqEnd });
    }
    std::vector<std::pair<Model::Loop*, double>> calls;
};

TEST_F(LoopProcessorTest, ARepeatingSectionCutsTheLoopToItsLength)
{
    auto const loop = addTone("A_T120", 300.0); // one bar, 88200 frames
    PointsSpy spy;
    m_processor.getModel().addListener(&spy);
    m_processor.prepareToPlay(RATE, BLOCK);
    m_head.looping = true;
    // The section is two beats long, 22050 frames each at 120, so half of the four-beat bar
    // remains.
    m_head.m_sectionStart.first = 8.0;
    m_head.m_sectionEnd.first = 10.0;
    m_head.m_ppq.first = 8.0;
    juce::MidiBuffer none;
    process(none);
    process(none);
    ASSERT_EQ(spy.calls.size(), 1u) << "told once, when the points change";
    EXPECT_EQ(spy.calls[0].first, loop.get());
    // Loop points count from the section's start: the end is 10 - 8 = 2, not 10.
    EXPECT_EQ(spy.calls[0].second, 2.0);
    EXPECT_EQ(loop->getLoopLengthInSamples(), 44100);
    EXPECT_EQ(loop->getLengthInSamples(), 44100);
    // The spy is a local and dies before the processor, so the model must forget it here.
    m_processor.getModel().removeListener(&spy);
}

TEST_F(LoopProcessorTest, AChordChangeAtTheChangePointSwitchesLoopsThere)
{
    addTone("C_T120_CC", 300.0);
    addTone("F_T120_CF", 700.0);
    m_processor.getModel().m_mode = Model::ByChord;
    m_processor.prepareToPlay(RATE, BLOCK);
    vantelo::Chord c, f;
    ASSERT_TRUE(c.parse("C"));
    ASSERT_TRUE(f.parse("F"));
    // The first chord holds up to the change point, the second from there on. Each loop already
    // has the root of its chord, so both tones are expected untransposed.
    m_head.m_chord.first = c;
    m_head.m_chord.second = f;
    m_head.m_splitSample = 256;
    {
        juce::ScopedLock hold(m_processor.getBungeeSource()->getThread()->m_lock);
        juce::MidiBuffer none;
        process(none);
    }
    for (int i = 100; i < 256; i += 7)
        ASSERT_NEAR(m_out.getSample(0, i), tone(300.0, i), 2e-3) << i;
    for (int i = 330; i < BLOCK; i += 7)
        ASSERT_NEAR(m_out.getSample(0, i), tone(700.0, i - 256), 2e-3) << i;
}

TEST_F(LoopProcessorTest, PreviewWrapsAtTheLoopsEndAndOneShotsEndByThemselves)
{
    auto const loop = m_processor.getModel().add(
        writeLoopFile(m_folder.getChildFile("Two_T90.wav"), 235200, RATE, 2, {}, 300.0)); // 2 bars at 90
    auto const shot = addTone("Shot", 500.0);
    shot->setOneShot(true);
    m_processor.prepareToPlay(RATE, BLOCK);
    // With the transport stopped, sound and tempo come from the preview alone.
    m_head.playing = false;

    m_processor.preview(loop);
    juce::MidiBuffer none;
    // This plays 471 blocks, and the position checked below is where the last one began, after
    // 470. A beat at 90 is 29400 samples, so 470 blocks of 512 make 8.185 beats, which wrap at the
    // loop's 8 beats to 0.185.
    for (int block = 0; block <= 470; ++block)
        process(none);
    auto const beatsPerBlock = BLOCK / RATE / (60.0 / 90.0);
    EXPECT_NEAR(m_processor.getBungeeSource()->m_position, std::fmod(470 * beatsPerBlock, 8.0), 1e-9);
    EXPECT_EQ(m_processor.getBungeeSource()->m_tempo, 90);

    m_processor.preview(shot);
    process(none);
    EXPECT_NEAR(m_out.getSample(0, 10), tone(500.0, 10), 2e-3);
    // Counts the block just played. The limit of 400 ends the test if the preview never stops;
    // 88200 / 512 gives 172 whole blocks and a partial one, so about 173 are expected.
    int blocks = 1;
    while (m_processor.isPreviewing() && blocks < 400)
    {
        process(none);
        ++blocks;
    }
    EXPECT_FALSE(m_processor.isPreviewing());
    EXPECT_NEAR(blocks, 88200 / BLOCK + 1, 2) << "the one-shot plays once to its end";
}

TEST_F(LoopProcessorTest, StateIsOneThenTheModelRecord)
{
    // The first loop gets key 24 by itself, so a 50 in the other processor must have come from the
    // state.
    addTone("A_T120", 300.0)->m_key = 50;
    juce::MemoryBlock state;
    m_processor.getStateInformation(state);
    juce::MemoryOutputStream expected;
    expected.writeInt(1);
    m_processor.getModel().write(expected);
    // The comparison is byte for byte, so a change to the layout of saved states shows up here.
    EXPECT_EQ(state, expected.getMemoryBlock());

    Processor other;
    other.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_EQ(other.getModel().getLoops().size(), 1u);
    EXPECT_EQ(other.getModel().getLoops()[0]->m_key, 50);
    EXPECT_EQ(other.getName(), "Audio Loops");
}

TEST_F(LoopProcessorTest, SilentWithoutPlayHead)
{
    addTone("A_T120", 300.0);
    m_processor.prepareToPlay(RATE, BLOCK);
    m_processor.setPlayHead(nullptr);
    m_out.setSample(0, 0, 1.0f);
    juce::MidiBuffer midi;
    // Called directly because process would clear the 1.0 put into the buffer; the processor
    // itself has to remove it.
    m_processor.processBlock(m_out, midi);
    EXPECT_EQ(m_out.getMagnitude(0, BLOCK), 0.0f);
}

TEST_F(LoopProcessorTest, APreviewThatEndsLeavesItsLoopToTheMessageThread)
{
    m_processor.prepareToPlay(RATE, BLOCK);
    m_head.playing = false;
    auto& model = m_processor.getModel();
    // Shorter than a bar: not playable, so the first block ends the preview.
    auto loop = model.createLoop(writeLoopFile(m_folder.getChildFile("Short_T120.wav"), 1000, RATE));
    ASSERT_EQ(loop->m_status, (unsigned) Model::TooShort);
    std::weak_ptr<Model::Loop> const watched = loop;
    // The move leaves the test without a reference of its own; with one, the loop could not expire
    // below.
    m_processor.preview(std::move(loop));

    juce::MidiBuffer none;
    size_t frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        process(none);
        frees = check.frees();
    }
    EXPECT_FALSE(m_processor.isPreviewing());
    EXPECT_EQ(frees, 0u);
    EXPECT_FALSE(watched.expired()) << "the audio thread never holds the last reference";
    // The pool holds the last reference by now, so collecting on this thread is what destroys the
    // loop.
    EXPECT_EQ(model.m_releasePool.collect(), 1u);
    EXPECT_TRUE(watched.expired());
}

TEST_F(LoopProcessorTest, LoopsLeftBehindByTheStretcherAreReleasedOffTheAudioThread)
{
    m_processor.prepareToPlay(RATE, BLOCK);
    auto& model = m_processor.getModel();
    // The test keeps this reference to the end, so the loop does not add to the count that collect
    // returns below.
    auto const a = addTone("A_T120", 300.0);
    juce::MidiBuffer none;
    process(none);

    auto b = addTone("B_T120", 500.0);
    auto const c = addTone("C_T120", 700.0);
    // The worker waits: the loop handed to it is the one the next restart replaces. Its
    // lock is taken after the model's, in the order the block takes them.
    juce::ScopedLock modelFirst(model.m_mutex);
    // The default mode takes the first playable loop, so replacing the whole list makes the next
    // block switch.
    model.m_loops = { b };
    juce::ScopedLock hold(m_processor.getBungeeSource()->getThread()->m_lock);
    // The block runs on the thread that already holds both locks. juce::CriticalSection is
    // re-entrant, so it does not block itself.
    process(none);
    std::weak_ptr<Model::Loop> const watched = b;
    model.m_loops = { c };
    // The list has changed and the test's pointer goes here, which leaves the loop referenced only
    // from the processor's side.
    b.reset();

    size_t frees = 0;
    {
        testing_support::ScopedAllocationCheck check;
        process(none);
        frees = check.frees();
    }
    EXPECT_EQ(frees, 0u);
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(model.m_releasePool.collect(), 1u);
    EXPECT_TRUE(watched.expired());
}

TEST_F(LoopProcessorTest, AThousandRestartsAllocateAndFreeNothing)
{
    addTone("A_T120", 300.0);
    addTone("B_T120", 700.0);
    m_processor.getModel().m_mode = Model::ByNote;
    m_processor.prepareToPlay(RATE, BLOCK);

    // Each block lets go of one key and strikes the other: the source changes every block.
    juce::MidiBuffer toA, toB;
    toA.addEvent(juce::MidiMessage::noteOff(1, 25), 0);
    toA.addEvent(juce::MidiMessage::noteOn(1, 24, 1.0f), 0);
    toB.addEvent(juce::MidiMessage::noteOff(1, 24), 0);
    toB.addEvent(juce::MidiMessage::noteOn(1, 25, 1.0f), 0);
    // Both directions run once before the counting, so what a first start sets up stays out of the
    // numbers.
    process(toA);
    process(toB);

    size_t allocations = 0, frees = 0;
    // Gathered in a flag and asserted after the counted scope, since a failing assertion would
    // allocate inside it.
    bool finite = true;
    {
        testing_support::ScopedAllocationCheck check;
        for (int block = 0; block < 1000; ++block)
        {
            // The warm-up ended on toB, so beginning with toA makes the very first counted block a
            // change as well.
            process(block % 2 == 0 ? toA : toB);
            for (int c = 0; c < 2; ++c)
                finite = finite && std::isfinite(m_out.getMagnitude(c, 0, BLOCK));
        }
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_TRUE(finite);
}
} // namespace

// The block only asks for a section's length; the reader's own length, which renders read
// and the message thread rewrites when the tempo factor changes, changes under the loop
// file's lock alone.
TEST_F(LoopProcessorTest, ASectionLengthIsTakenUnderTheLoopFilesLock)
{
    auto const loop = addTone("A_T120", 300.0); // one bar, 88200 frames
    auto* reader = loop->getReader();
    m_processor.prepareToPlay(RATE, BLOCK);
    m_head.looping = true;
    m_head.m_sectionStart.first = 8.0;
    m_head.m_sectionEnd.first = 10.0; // two beats: 44100 frames
    m_head.m_ppq.first = 8.0;

    // Two different lengths are right at this moment: the loop answers with the one asked for, the
    // reader keeps the one that renders use.
    processWhileTheFileIsHeld(*loop, [&] {
        EXPECT_EQ(reader->lengthInSamples, 88200) << "the block wrote the reader's length itself";
        EXPECT_EQ(loop->getLengthInSamples(), 44100) << "the length asked for";
    });

    // The loop takes it where it renders, under the lock.
    render(*loop);
    {
        juce::ScopedLock file(loop->m_pFileEntry->m_lock);
        EXPECT_EQ(reader->lengthInSamples, 44100);
    }

    // The message thread changes the factor while blocks ask for lengths: whatever the
    // order, the reader's length is a whole number of bars or the section's, never 0 and
    // never past the file.
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    // The player has a buffer of its own, and while it runs no other thread in this test writes
    // m_head.
    std::thread player([&] {
        juce::AudioBuffer<float> buffer(2, BLOCK);
        juce::MidiBuffer midi;
        for (int b = 0; !done.load(); ++b)
        {
            m_head.m_sectionEnd.first = b % 2 == 0 ? 10.0 : 9.0;
            buffer.clear();
            m_processor.processBlock(buffer, midi);
            juce::AudioSourceChannelInfo block(buffer);
            // A length asked for reaches the reader in a render, so the player makes one after
            // each block.
            loop->getNextAudioBlock(block);
            juce::ScopedLock file(loop->m_pFileEntry->m_lock);
            // Read once under the lock, so that both comparisons see the same value. The lock is
            // dropped at the end of each pass, which lets setTempoFactor in.
            auto const length = reader->lengthInSamples;
            if (length <= 0 || length > reader->getFileLength())
                ++wrong;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(loop->setTempoFactor(i % 2 == 0 ? 200 : 100));
    done = true;
    player.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The block only asks the loop to repeat: the position source, which the stretch worker
// renders from, takes it under the loop file's lock where the loop renders.
TEST_F(LoopProcessorTest, LoopingIsTakenUnderTheLoopFilesLock)
{
    auto const loop = addTone("A_T120", 300.0);
    auto* source = loop->getPositionSource();
    m_processor.prepareToPlay(RATE, BLOCK);
    // Starting from false, the true found later must come from the block's request. The play head
    // reports no looping here, so playing alone is enough to ask for it.
    ASSERT_FALSE(source->isLooping());

    processWhileTheFileIsHeld(
        *loop, [&] { EXPECT_FALSE(source->isLooping()) << "the block set the source's looping itself"; });

    render(*loop);
    // The stretch worker may render at the same time, so the flag is read under the lock that
    // guards it.
    juce::ScopedLock file(loop->m_pFileEntry->m_lock);
    EXPECT_TRUE(source->isLooping());
}
