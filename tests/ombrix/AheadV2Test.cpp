#include "ombrix/Ahead_v2.h"
#include "ombrix/Interpolator.h"
#include "ombrix/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using ombrix::Region;
using ombrix::Sound;
namespace Ahead = ombrix::Ahead_v2;

constexpr int kAheadFrames = 200000;
// Bound on waiting for the read-ahead thread: it returns as soon as the thread is idle,
// and a fill of 127 queued voices takes most of a second under the sanitizers.
constexpr int kIdleBoundMs = 5000;

/*  A generated stereo noise file (32-bit float WAV, so frames compare exactly), the
    read-ahead thread, and a subscriber that a test drives like a voice. */
class AheadV2Fixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_file = new juce::TemporaryFile(".wav");
        s_left = new std::vector<float>(kAheadFrames);
        s_right = new std::vector<float>(kAheadFrames);
        juce::Random r(42);
        for (int i = 0; i < kAheadFrames; ++i)
        {
            (*s_left)[static_cast<size_t>(i)] = r.nextFloat() * 2.0f - 1.0f;
            (*s_right)[static_cast<size_t>(i)] = r.nextFloat() * 2.0f - 1.0f;
        }
        juce::WavAudioFormat wav;
        auto* stream = s_file->getFile().createOutputStream().release();
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream, 48000.0, 2, 32, {}, 0));
        ASSERT_NE(nullptr, writer);
        const float* channels[] = { s_left->data(), s_right->data() };
        writer->writeFromFloatArrays(channels, 2, kAheadFrames);
    }
    static void TearDownTestSuite()
    {
        delete s_file;
        delete s_left;
        delete s_right;
    }

    struct Voice : Ahead::Buffer::Subscriber
    {
        bool oneShot = false;
        bool forceOneShotMode() override { return oneShot; }
    };

    void SetUp() override { thread.startThread(); }
    void TearDown() override { thread.stopThread(1000); }

    std::shared_ptr<Sound> makeSound(std::int64_t start, std::int64_t end, std::int64_t loopStart = 0,
                                     std::int64_t loopEnd = 0, int mode = Region::Loop::none)
    {
        auto* region = new Region();
        region->file = s_file->getFile();
        region->start = start;
        region->end = end;
        region->loop = { loopStart, loopEnd, mode };
        juce::WavAudioFormat wav;
        auto* reader = wav.createReaderFor(s_file->getFile().createInputStream().release(), true);
        return std::make_shared<Sound::Sample>(reader, region, &thread);
    }

    /** Plays frames through the subscriber, asking for refills as a voice does. */
    std::vector<float> play(Voice& v, int frames, int channel = 0, int block = 1000)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(frames));
        int idle = 0;
        while (static_cast<int>(out.size()) < frames && idle < 3)
        {
            v.requestFill();
            EXPECT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
            const int got = std::min(v.stage(block), frames - static_cast<int>(out.size()));
            out.insert(out.end(), v.stagedData(channel), v.stagedData(channel) + got);
            v.consume(got);
            idle = got == 0 ? idle + 1 : 0;
        }
        return out;
    }

    static std::vector<float> reference(std::int64_t from, std::int64_t end, std::int64_t loopStart, int frames,
                                        int channel = 0)
    {
        const auto& src = channel == 0 ? *s_left : *s_right;
        std::vector<float> out;
        std::int64_t pos = from;
        while (static_cast<int>(out.size()) < frames)
        {
            if (pos >= end)
            {
                if (loopStart < 0)
                    break;
                pos = loopStart;
            }
            out.push_back(src[static_cast<size_t>(pos++)]);
        }
        return out;
    }

    static inline juce::TemporaryFile* s_file = nullptr;
    static inline std::vector<float>* s_left = nullptr;
    static inline std::vector<float>* s_right = nullptr;

    Ahead::Thread thread;
};

TEST_F(AheadV2Fixture, StreamsTheWholeRegionAcrossTheReadyHandOver)
{
    auto sound = makeSound(0, kAheadFrames);
    auto v = std::make_unique<Voice>();
    v->start(sound, 0);
    for (int channel = 0; channel < 2; ++channel)
    {
        if (channel == 1)
            v->start(sound, 0);
        const auto out = play(*v, kAheadFrames + 100, channel);
        EXPECT_EQ(reference(0, kAheadFrames, -1, kAheadFrames, channel), out) << "channel " << channel;
        EXPECT_TRUE(v->drained());
    }
}

TEST_F(AheadV2Fixture, ResampledStreamEqualsTheInterpolatorOverTheWholeFile)
{
    auto sound = makeSound(0, kAheadFrames);
    for (double speed : { 1.0, std::pow(2.0, 7.0 / 12.0) })
    {
        const int outFrames = 128 * 1000;
        std::vector<float> expected(outFrames);
        ombrix::Interpolator whole(ombrix::Interpolator::lagrange);
        whole.process(speed, s_left->data(), expected.data(), outFrames, kAheadFrames, 0);

        auto v = std::make_unique<Voice>();
        v->start(sound, 0);
        ombrix::Interpolator interp(ombrix::Interpolator::lagrange);
        std::vector<float> out(outFrames);
        for (int done = 0; done < outFrames; done += 128)
        {
            v->requestFill();
            ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
            const int needed = static_cast<int>(std::ceil(128 * speed)) + interp.getForwardTail() + 1;
            ASSERT_GE(v->stage(needed), needed);
            const int used = interp.process(speed, v->stagedData(0), out.data() + done, 128, v->staged, 0);
            v->consume(used);
        }
        EXPECT_EQ(expected, out) << "speed " << speed;
    }
}

TEST_F(AheadV2Fixture, LoopsMatchThePeriodicReferenceAfterFiftyWraps)
{
    for (std::int64_t length : { 16, 100, 8192, 8193, 20000 })
    {
        const std::int64_t loopStart = 30000, loopEnd = loopStart + length;
        auto sound = makeSound(1000, 150000, loopStart, loopEnd, Region::Loop::continuous);
        auto* buffer = sound->getAhead_v2Buffer();
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(length <= 8192, buffer->ready()->loopHead != nullptr) << length;

        auto v = std::make_unique<Voice>();
        v->start(sound, 1000);
        const int frames = static_cast<int>(loopStart - 1000 + 50 * length + 300);
        const auto out = play(*v, frames, 1, 4096);
        EXPECT_EQ(reference(1000, loopEnd, loopStart, frames, 1), out) << "loop of " << length;
        EXPECT_FALSE(v->endReached.load());
    }
}

TEST_F(AheadV2Fixture, OneShotVoiceOnALoopPlaysToTheRegionEnd)
{
    auto sound = makeSound(0, 50000, 10000, 10100, Region::Loop::continuous);
    auto v = std::make_unique<Voice>();
    v->oneShot = true;
    v->start(sound, 0);
    // The ready frames stop at the loop end; the thread goes on from the file to the end.
    const auto out = play(*v, 60000);
    std::vector<float> expected = reference(0, 10100, -1, 10100);
    const auto rest = reference(10100, 50000, -1, 50000);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, out);
    EXPECT_TRUE(v->endReached.load());
}

TEST_F(AheadV2Fixture, ShortRegionEndsAtItsFirstFill)
{
    auto sound = makeSound(500, 600);
    auto v = std::make_unique<Voice>();
    v->start(sound, 500);
    EXPECT_TRUE(v->requestFill());
    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    EXPECT_TRUE(v->endReached.load());
    EXPECT_EQ(100, v->stage(512));
    v->consume(100);
    EXPECT_TRUE(v->drained());
}

TEST_F(AheadV2Fixture, RestartedVoiceNeverHearsThePreviousNote)
{
    auto sound = makeSound(0, kAheadFrames);
    auto v = std::make_unique<Voice>();
    v->start(sound, 0);
    play(*v, 20000);
    v->requestFill(); // a fill of the old note may be under way
    v->start(sound, 100000);
    const auto out = play(*v, 30000);
    EXPECT_EQ(reference(100000, kAheadFrames, -1, 30000), out);
}

TEST_F(AheadV2Fixture, AFullRequestRingDropsAndTheVoiceAsksAgain)
{
    thread.stopThread(1000);
    auto sound = makeSound(0, kAheadFrames);
    std::vector<std::unique_ptr<Voice>> voices;
    int accepted = 0;
    for (int k = 0; k < 200; ++k)
    {
        voices.push_back(std::make_unique<Voice>());
        voices.back()->start(sound, 0);
        accepted += voices.back()->requestFill();
    }
    EXPECT_EQ(127, accepted);
    EXPECT_EQ(73u, thread.droppedRequests());
    EXPECT_FALSE(voices.back()->queued.load());

    thread.startThread();
    thread.notify();
    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    // As voices do on their next blocks: a dropped request is simply made again.
    for (auto& v : voices)
        while (!v->requestFill())
            ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    for (size_t k = 0; k < voices.size(); ++k)
    {
        // Past the ready frames: two fills for the voices queued at first, one for
        // those that had to ask again; none is lost or served twice per request.
        EXPECT_EQ(k < 127 ? 8192 * 3 : 8192 * 2, voices[k]->readPosition.load()) << k;
        EXPECT_FALSE(voices[k]->queued.load());
    }
}
TEST_F(AheadV2Fixture, AStalledThreadGivesSilentBlocksThenTheStreamResumes)
{
    auto sound = makeSound(0, kAheadFrames);
    auto v = std::make_unique<Voice>();
    ombrix::Interpolator l, r;
    std::vector<float> outL(512), outR(512), streamed;
    bool underrun = false;
    thread.stopThread(1000);
    v->start(sound, 0);

    // The ready frames play, then the voice runs dry: silent blocks, counted by the caller.
    int silent = 0;
    for (int block = 0; block < 20; ++block)
    {
        EXPECT_EQ(512, v->renderStream(l, r, 1.0, outL.data(), outR.data(), 512, false, underrun));
        if (underrun)
        {
            ++silent;
            EXPECT_TRUE(std::all_of(outL.begin(), outL.end(), [](float x) { return x == 0.0f; }));
        }
    }
    // 15 whole blocks from the 8192 ready frames; the 16th runs dry and is dropped whole.
    EXPECT_EQ(5, silent);

    thread.startThread();
    thread.notify();
    for (int block = 0; block < 40; ++block)
    {
        ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
        v->renderStream(l, r, 1.0, outL.data(), outR.data(), 512, false, underrun);
        ASSERT_FALSE(underrun) << block;
        streamed.insert(streamed.end(), outL.begin(), outL.end());
    }
    // The stream goes on where it stopped: 8191 frames were consumed, and the linear
    // interpolator's output lags its input by one frame.
    EXPECT_EQ(reference(8190, kAheadFrames, -1, static_cast<int>(streamed.size())), streamed);
}

TEST_F(AheadV2Fixture, OnlyFramesBothRingsHoldAreTaken)
{
    // The thread writes the left ring, then the right one: a voice that looks between
    // the two writes must not take right frames that are not there yet.
    auto sound = makeSound(0, kAheadFrames);
    auto v = std::make_unique<Voice>();
    v->start(sound, 0);
    (void) play(*v, Ahead::Buffer::kReadyFrames + 1000);
    thread.stopThread(1000);
    for (int n = v->stage(8192); n > 0; n = v->stage(8192))
        v->consume(n);
    ASSERT_TRUE(v->rings[0].empty());
    ASSERT_TRUE(v->rings[1].empty());

    std::vector<float> const left(100, 0.25f), right(100, -0.25f);
    v->rings[0].write(left.data(), 100);
    EXPECT_EQ(0, v->stage(8192));
    EXPECT_EQ(0u, v->rings[1].size()) << "the right ring's read index passed its write index";
    EXPECT_EQ(100u, v->rings[0].size());

    v->rings[1].write(right.data(), 100);
    ASSERT_EQ(100, v->stage(8192));
    EXPECT_EQ(std::vector<float>(v->stagedData(1), v->stagedData(1) + 100), right);
}

TEST_F(AheadV2Fixture, AShortSoundEndsWithinTheBlock)
{
    auto sound = makeSound(0, 100);
    auto v = std::make_unique<Voice>();
    ombrix::Interpolator l, r;
    std::vector<float> outL(512), outR(512);
    bool underrun = true;
    v->start(sound, 0);
    v->requestFill();
    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    // 100 frames at speed 1 with a forward tail of 1: 99 outputs, then the sound has ended.
    EXPECT_EQ(99, v->renderStream(l, r, 1.0, outL.data(), outR.data(), 512, true, underrun));
    EXPECT_FALSE(underrun);
    EXPECT_EQ((*s_left)[97], outL[98]);
    EXPECT_EQ(outL, outR) << "a mono voice reads the left input for both channels";
}
} // namespace

namespace ahead_v2_staging_test
{
TEST_F(AheadV2Fixture, EachBlockStagesAboutWhatItPlays)
{
    // A voice copies about one block of frames per block into staging: never the
    // thousands of frames at once that made every voice started together copy in the
    // same block. What it plays is still the whole file through the interpolator.
    auto sound = makeSound(0, kAheadFrames);
    const double speed = std::pow(2.0, 5.0 / 12.0);
    const int blocks = 600;
    std::vector<float> expected(128 * blocks);
    ombrix::Interpolator whole(ombrix::Interpolator::catmullRom);
    whole.process(speed, s_left->data(), expected.data(), 128 * blocks, kAheadFrames, 0);

    auto v = std::make_unique<Voice>();
    ombrix::Interpolator l(ombrix::Interpolator::catmullRom), r(ombrix::Interpolator::catmullRom);
    std::vector<float> outL(128), outR(128), played;
    v->start(sound, 0);
    const int bound = static_cast<int>(std::ceil(128 * speed)) + l.getForwardTail() + 1 + Voice::kStageAhead;
    for (int block = 0; block < blocks; ++block)
    {
        ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
        bool underrun = true;
        ASSERT_EQ(128, v->renderStream(l, r, speed, outL.data(), outR.data(), 128, false, underrun));
        ASSERT_FALSE(underrun) << block;
        EXPECT_LE(v->staged, bound) << block;
        EXPECT_LE(v->stagingOffset, Voice::kCompactFrames + bound) << block;
        played.insert(played.end(), outL.begin(), outL.end());
    }
    EXPECT_EQ(expected, played);
}
} // namespace ahead_v2_staging_test

namespace ahead_v2_readers
{
/*  A stereo source of kAheadFrames frames whose frames hold their own index; reading()
    is told of each read before its frames are written. */
class IndexedFramesReader : public juce::AudioFormatReader
{
public:
    explicit IndexedFramesReader(const char* name) : juce::AudioFormatReader(nullptr, name)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = kAheadFrames;
        numChannels = 2;
        usesFloatingPointData = true;
    }

    bool readSamples(int* const* dest, int channels, int offset, juce::int64 start, int n) override
    {
        reading(start);
        for (int c = 0; c < channels; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < n; ++i)
                    reinterpret_cast<float*>(dest[c])[offset + i] = static_cast<float>(start + i);
        return true;
    }

protected:
    virtual void reading(juce::int64 start) = 0;
};
} // namespace ahead_v2_readers

namespace ahead_v2_fill_order_test
{
/*  Notes in a shared log which sound each read serves: the log is the order of the
    thread's fills. */
class FillOrderReader : public ahead_v2_readers::IndexedFramesReader
{
public:
    FillOrderReader(int id, std::vector<int>& log, std::mutex& lock)
        : IndexedFramesReader("fill order"), m_id(id), m_log(log), m_lock(lock)
    {
    }

private:
    void reading(juce::int64) override
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_log.push_back(m_id);
    }

    int m_id;
    std::vector<int>& m_log;
    std::mutex& m_lock;
};

TEST_F(AheadV2Fixture, TheStreamNearestToRunningDryIsFilledFirst)
{
    // Voices that asked while the thread was held up, each holding some of its ready
    // frames and playing at some speed. The thread, once it runs, fills them in the
    // order in which they would run dry: frames in hand over speed, not the order they
    // asked in, nor the frames alone (the fast voice with 4000 frames goes second).
    struct Case
    {
        std::int64_t inHand;
        double speed;
    };
    const Case cases[] = { { 6000, 1.0 }, { 1000, 1.0 }, { 4000, 2.0 }, { 7000, 0.5 }, { 3000, 1.0 }, { 2500, 0.5 } };
    const std::vector<int> expected { 1, 2, 4, 5, 0, 3 };

    thread.stopThread(1000);
    std::vector<int> log;
    std::mutex lock;
    std::vector<std::shared_ptr<Sound>> sounds;
    std::vector<std::unique_ptr<Voice>> voices;
    ombrix::Interpolator l, r;
    std::vector<float> outL(128), outR(128);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    {
        auto* region = new Region();
        region->start = 0;
        region->end = kAheadFrames;
        sounds.push_back(std::make_shared<Sound::Sample>(new FillOrderReader(i, log, lock), region, &thread));
        voices.push_back(std::make_unique<Voice>());
        auto& v = *voices.back();
        v.start(sounds.back(), Ahead::Buffer::kReadyFrames - cases[i].inHand);
        bool underrun = true;
        // A block from the ready frames; the rings do not serve the note yet, so it asks.
        ASSERT_EQ(128, v.renderStream(l, r, cases[i].speed, outL.data(), outR.data(), 128, false, underrun));
        ASSERT_FALSE(underrun);
        ASSERT_TRUE(v.queued.load()) << i;
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        log.clear(); // the ready frames read when the sounds were made
    }
    thread.startThread();
    thread.notify();
    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(expected, log);
    for (auto& v : voices)
        EXPECT_EQ(2 * Ahead::Buffer::kReadyFrames, v->readPosition.load()) << "one whole fill each";
}
} // namespace ahead_v2_fill_order_test

namespace ahead_v2_in_place_test
{
/*  The voice reads its frames in place in the ready frames and the ring, staging only
    across the hand-over from one to the other and across the ring's end. Beside it a
    second voice on the same sound is played the way a voice stages every block (top up
    staging, resample from it, consume): both must give the same floats, on both
    channels, from every start and at every speed and block size, through the hand-over
    and at least one wrap of the ring. */
TEST_F(AheadV2Fixture, ReadingInPlaceGivesWhatStagingGives)
{
    struct Case
    {
        std::int64_t start;
        double speed;
        int block;
    };
    constexpr auto ready = Ahead::Buffer::kReadyFrames;
    const Case cases[] = {
        { 0, 1.0, 128 },
        { 0, 0.5, 37 },
        { 0, 2.3, 512 },
        { ready - 130, 2.3, 128 },
        { ready - 130, 0.5, 512 },
        { ready - 1, 1.0, 37 },
        { ready - 3, 2.3, 37 },
        { 5000, 1.0, 512 },
        { 20000, 0.5, 128 },
        { 20000, 2.3, 37 },
        // The hand-over staged with a ready frame or two the block leaves unread.
        { ready - 129, 1.0, 128 },
        { ready - 38, 1.0, 37 },
        { ready - 21, 0.5, 37 },
    };
    auto sound = makeSound(0, kAheadFrames);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", speed " << c.speed << ", block " << c.block);
        auto inPlace = std::make_unique<Voice>();
        auto staged = std::make_unique<Voice>();
        using Kind = ombrix::Interpolator;
        Kind l(Kind::catmullRom), r(Kind::catmullRom), sl(Kind::catmullRom), sr(Kind::catmullRom);
        inPlace->start(sound, c.start);
        staged->start(sound, c.start);
        // Past what the ready frames hold and one whole ring beyond.
        const auto readyLeft = std::max<std::int64_t>(0, ready - c.start);
        const auto inputs = readyLeft + Voice::kRingFrames + 2000;
        const int blocks = static_cast<int>(std::ceil(static_cast<double>(inputs) / c.speed / c.block));
        std::vector<float> outL(static_cast<size_t>(c.block)), outR(outL), refL(outL), refR(outL);
        int blocksStaged = 0;
        for (int b = 0; b < blocks; ++b)
        {
            // The in-place voice asks for fills itself; a note from past the ready frames
            // has nothing before its first one. The thread is waited for only when asked.
            if (b == 0)
                inPlace->requestFill();
            if (staged->rings[0].size() < 4 * static_cast<std::uint32_t>(c.block * c.speed) + 8192)
                staged->requestFill();
            if (inPlace->queued.load() || staged->queued.load())
            {
                ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
            }
            bool underrun = true;
            ASSERT_EQ(c.block,
                      inPlace->renderStream(l, r, c.speed, outL.data(), outR.data(), c.block, false, underrun));
            ASSERT_FALSE(underrun) << "block " << b;
            blocksStaged += inPlace->staged > 0 ? 1 : 0;

            const int wanted = static_cast<int>(std::ceil(c.block * c.speed)) + sl.getForwardTail() + 1;
            ASSERT_GE(staged->stage(wanted + Voice::kStageAhead), wanted) << "block " << b;
            staged->consume(Kind::processStereo(sl, sr, c.speed, staged->stagedData(0), staged->stagedData(1),
                                                refL.data(), refR.data(), c.block, staged->staged, 0));
            ASSERT_EQ(refL, outL) << "block " << b;
            ASSERT_EQ(refR, outR) << "block " << b;
        }
        // Staging is the exception: a block or two at each seam.
        EXPECT_LE(blocksStaged, 8);
    }
}

/*  A voice's rings are not cleared when it is made (a sampler keeps them for every voice
    it may play), and its staging holds the last note's frames: whatever either holds
    before a note must never be heard. Two
    voices whose every ring slot and staging frame hold different values beforehand
    (NaN, and a loud constant) play the same note through the hand-over, a wrap of the
    ring and the staging seams to the region's end: they give the same finite floats on
    both channels, and the same number of them. */
TEST_F(AheadV2Fixture, WhatARingOrStagingHeldBeforeANoteIsNeverHeard)
{
    struct Case
    {
        std::int64_t start;
        double speed;
        int block;
    };
    constexpr auto ready = Ahead::Buffer::kReadyFrames;
    const Case cases[] = { { 0, 1.0, 128 }, { ready - 130, 2.3, 512 }, { 20000, 0.5, 37 } };
    auto fill = [](Voice& v, float value) {
        for (auto& ring : v.rings)
            for (std::uint32_t i = 0; i + 1 < ring.capacity(); ++i)
                *ring.writePointer(i) = value;
        for (auto& staging : v.staging)
            std::fill(staging.get(), staging.get() + Voice::kStagingFrames, value);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", speed " << c.speed << ", block " << c.block);
        // The region ends past one whole ring beyond the ready frames.
        const auto end = std::max<std::int64_t>(ready, c.start) + Voice::kRingFrames + 2000;
        auto sound = makeSound(0, end);
        Voice voices[2];
        fill(voices[0], std::numeric_limits<float>::quiet_NaN());
        fill(voices[1], 8.0f);
        using Kind = ombrix::Interpolator;
        Kind interpolators[2][2] = { { Kind(Kind::catmullRom), Kind(Kind::catmullRom) },
                                     { Kind(Kind::catmullRom), Kind(Kind::catmullRom) } };
        std::vector<float> out[2][2];
        for (int k = 0; k < 2; ++k)
        {
            auto& v = voices[k];
            v.start(sound, c.start);
            v.requestFill();
            const int blocks = static_cast<int>(std::ceil(static_cast<double>(end - c.start) / c.speed / c.block)) + 2;
            for (int b = 0; b < blocks; ++b)
            {
                if (v.queued.load())
                {
                    ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
                }
                std::vector<float> left(static_cast<size_t>(c.block)), right(left);
                bool underrun = true;
                const int got = v.renderStream(interpolators[k][0], interpolators[k][1], c.speed, left.data(),
                                               right.data(), c.block, false, underrun);
                ASSERT_FALSE(underrun) << "voice " << k << ", block " << b;
                out[k][0].insert(out[k][0].end(), left.begin(), left.begin() + got);
                out[k][1].insert(out[k][1].end(), right.begin(), right.begin() + got);
                if (got < c.block)
                    break;
            }
            EXPECT_TRUE(v.drained()) << "voice " << k;
        }
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE(std::all_of(out[0][channel].begin(), out[0][channel].end(),
                                    [](float x) { return std::isfinite(x) && std::abs(x) <= 2.0f; }))
                << "channel " << channel;
            EXPECT_EQ(out[1][channel], out[0][channel]) << "channel " << channel;
        }
    }
}
} // namespace ahead_v2_in_place_test

namespace ahead_v2_pcm_test
{
namespace Ahead = ombrix::Ahead_v2;

/*  The buffer converts integer WAV itself; whatever the format, it must read exactly what
    the reader reads, frames outside the file included. The WAV is followed by other bytes,
    as an entry of a container is by the next one. */
TEST(AheadV2Pcm, ReadsWhatTheReaderReadsInEveryFormat)
{
    struct Format
    {
        int bits;
        int channels;
        bool converted; // read by the buffer's own conversion
    };
    const Format formats[] = { { 16, 2, true }, { 16, 1, true },  { 24, 2, true },
                               { 24, 1, true }, { 32, 2, false }, { 8, 2, false } };
    constexpr int kFrames = 5000;
    struct Read
    {
        std::int64_t frame;
        int n;
    };
    // Chunks of 1024 frames inside; across and past the end; before the start.
    const Read reads[] = { { 0, 1 },     { 0, kFrames }, { 1, 1023 },          { 1000, 2500 }, { 2047, 1026 },
                           { 4990, 20 }, { kFrames, 9 }, { kFrames + 100, 5 }, { -5, 20 } };
    juce::Random random(7);
    for (auto const& format : formats)
    {
        SCOPED_TRACE(testing::Message() << format.bits << "-bit, " << format.channels << " channel(s)");
        juce::MemoryBlock file;
        {
            juce::AudioBuffer<float> audio(format.channels, kFrames);
            for (int c = 0; c < format.channels; ++c)
                for (int i = 0; i < kFrames; ++i)
                    audio.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
            audio.setSample(0, 17, -1.0f); // the most negative sample
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::MemoryOutputStream(file, false), 48000.0,
                                    static_cast<unsigned>(format.channels), format.bits, {}, 0));
            ASSERT_NE(nullptr, writer);
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, kFrames));
        }
        for (int i = 0; i < 4096; ++i)
            file.append("\x7f\x81", 2);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> streamed(
            wav.createReaderFor(new juce::MemoryInputStream(file, false), true));
        std::unique_ptr<juce::AudioFormatReader> reference(
            wav.createReaderFor(new juce::MemoryInputStream(file, false), true));
        ASSERT_NE(nullptr, streamed);
        ASSERT_NE(nullptr, reference);
        Ahead::Buffer buffer(nullptr, streamed.get());
        EXPECT_EQ(format.converted, buffer.readsPcmDirectly());

        for (auto const& read : reads)
        {
            SCOPED_TRACE(testing::Message() << read.n << " frames at " << read.frame);
            const auto size = static_cast<size_t>(read.n);
            // A mono file leaves the right channel untouched on both sides.
            std::vector<float> left(size, 7.0f), right(size, 7.0f), wantLeft(size, 7.0f), wantRight(size, 7.0f);
            buffer.readFromFile(left.data(), right.data(), read.frame, read.n);
            float* want[2] = { wantLeft.data(), wantRight.data() };
            reference->read(want, format.channels, read.frame, read.n);
            EXPECT_EQ(wantLeft, left);
            EXPECT_EQ(wantRight, right);
        }
    }
}
} // namespace ahead_v2_pcm_test

namespace ahead_v2_held_fill_test
{
/*  Reads past the ready frames stop until the test lets them go, as a slow or waking
    disk does: the thread stays inside one fill. */
class HeldReader : public ahead_v2_readers::IndexedFramesReader
{
public:
    HeldReader(juce::WaitableEvent& entered, juce::WaitableEvent& go)
        : IndexedFramesReader("held"), m_entered(entered), m_go(go)
    {
    }

private:
    void reading(juce::int64 start) override
    {
        if (start < Ahead::Buffer::kReadyFrames)
            return;
        m_entered.signal();
        m_go.wait(kIdleBoundMs); // bounded, so that a failing test cannot hang
    }

    juce::WaitableEvent& m_entered;
    juce::WaitableEvent& m_go;
};

TEST_F(AheadV2Fixture, ASubscriberIsNeverLetGoWhileTheThreadFillsIt)
{
    // The thread is inside a fill held by the disk: of the voice itself, or of another
    // voice while this one's request waits in the queue. The voice's sound released or the
    // voice itself destroyed off the audio thread must wait until the thread is done with
    // it: the fill writes into its rings, and taking the request reads it. Once the disk
    // answers, both complete.
    enum class Ending
    {
        releaseSound,
        destroy
    };
    struct Case
    {
        Ending ending;
        bool queuedBehindAnother;
        const char* name;
    };
    const Case cases[] = { { Ending::releaseSound, false, "release the sound while it fills" },
                           { Ending::destroy, false, "destroy while it fills" },
                           { Ending::releaseSound, true, "release the sound while queued" },
                           { Ending::destroy, true, "destroy while queued" } };
    auto makeVoice = [this](juce::WaitableEvent& entered, juce::WaitableEvent& go) {
        auto* region = new Region();
        region->start = 0;
        region->end = kAheadFrames;
        auto sound = std::make_shared<Sound::Sample>(new HeldReader(entered, go), region, &thread);
        auto voice = std::make_unique<Voice>();
        voice->start(sound, 0); // the voice holds the only reference
        return voice;
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::WaitableEvent entered, done, otherEntered;
        juce::WaitableEvent go(true), otherGo(true); // once answered, the disk stays quick
        auto voice = makeVoice(entered, go);
        auto other = c.queuedBehindAnother ? makeVoice(otherEntered, otherGo) : nullptr;
        auto* held = c.queuedBehindAnother ? other.get() : voice.get();
        ASSERT_TRUE(held->requestFill());
        thread.wakeIfRequested();
        ASSERT_TRUE((c.queuedBehindAnother ? otherEntered : entered).wait(kIdleBoundMs));
        ASSERT_TRUE(thread.isFilling(held));
        if (c.queuedBehindAnother)
        {
            ASSERT_TRUE(voice->requestFill());
        }

        std::thread ender([&] {
            voice->stop();
            if (c.ending == Ending::releaseSound)
            {
                voice->waitForThread();
                voice->sound.reset();
            }
            else
            {
                voice.reset();
            }
            done.signal();
        });
        EXPECT_FALSE(done.wait(100)) << "let go while the thread still had it";
        (c.queuedBehindAnother ? otherGo : go).signal();
        EXPECT_TRUE(done.wait(kIdleBoundMs));
        ender.join();
        if (other != nullptr)
        {
            other->stop();
            other->waitForThread();
            other.reset();
        }
        ASSERT_TRUE(thread.waitUntilIdle(kIdleBoundMs));
    }
}
} // namespace ahead_v2_held_fill_test
