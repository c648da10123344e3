/*
 * Checks how a loop file becomes sound: the reader that keeps a file's start in memory and trims
 * it to whole bars, then a Model that prepares, positions, mixes and releases loops. The reader
 * tests put a counting source underneath, so a cache hit shows as no new request. The other tests
 * write small WAV files into a temporary folder, add them to a Model and call prepareToPlay before
 * asking for audio. Expected lengths follow from 120 beats per minute: a 4/4 bar lasts two
 * seconds, or 88200 frames at 44100.
 */
#include "aloop/Model.h"

#include "LoopFiles.h"
#include "support/audio/BlockLockProbe.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using aloop::Model;
using testing_support::writeLoopFile;

namespace
{
// A reader whose sample i holds the value i, counting the requests that reach it.
class SpyReader : public juce::AudioFormatReader
{
public:
    // There is no input stream to own: samples are computed from their position.
    explicit SpyReader(juce::int64 length) : juce::AudioFormatReader(nullptr, "spy")
    {
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = 32;
        lengthInSamples = length;
    }

    bool readSamples(int* const* dest, int channels, int offset, juce::int64 start, int count) override
    {
        // Counts calls, not frames, so a request of any size adds one.
        ++requests;
        // The second channel is shifted by 100000: frame 4095 reads 4095 on the left and 104095 on
        // the right. Past the length both are zero.
        for (int c = 0; c < channels; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < count; ++i)
                    dest[c][offset + i] = start + i < lengthInSamples ? (int) (start + i) + c * 100000 : 0;
        return true;
    }

    int requests = 0;
};

TEST(LoopReaderTest, TheStartCacheAnswersRequestsInsideIt)
{
    auto spy = std::make_shared<SpyReader>(20000);
    aloop::Reader reader(spy);
    // The third channel starts at -1, so being cleared can be told from being left alone.
    std::vector<int> left(700), right(700), third(700, -1);
    int* channels[] = { left.data(), right.data(), third.data() };

    reader.readSamples(channels, 2, 0, 0, 100);
    EXPECT_EQ(spy->requests, 1) << "before the cache is filled every request goes through";

    reader.fillStartCache();
    auto const afterFill = spy->requests;
    EXPECT_EQ(reader.getCachedFrames(), 4096);
    // Frames 3500 to 4095 end exactly where the cache does. The offset of 10 puts the last of them
    // at index 605.
    reader.readSamples(channels, 3, 10, 3500, 596);
    EXPECT_EQ(spy->requests, afterFill);
    EXPECT_EQ(left[10], 3500);
    EXPECT_EQ(right[605], 100000 + 4095);
    EXPECT_EQ(third[10], 0) << "a channel without cache is cleared";

    // 4000 plus 100 ends at 4100, four frames past the cache.
    reader.readSamples(channels, 2, 0, 4000, 100);
    EXPECT_EQ(spy->requests, afterFill + 1) << "a request reaching beyond the cache goes through whole";
    EXPECT_EQ(left[0], 4000);
    EXPECT_EQ(left[99], 4099);
}

TEST(LoopReaderTest, FiveAndAHalfBarsReportFive)
{
    auto spy = std::make_shared<SpyReader>(485100); // 5.5 bars of 4/4 at 120
    aloop::Reader reader(spy);
    // 485100 frames are 11 seconds, or 22 beats. The half bar is dropped, and 5 bars of 88200
    // frames give 441000.
    reader.setTempo(120.0, 1.0);
    EXPECT_EQ(reader.m_bars, 5);
    EXPECT_EQ(reader.lengthInSamples, 441000);
    std::vector<int> left(10);
    int* channels[] = { left.data() };
    EXPECT_TRUE(reader.readSamples(channels, 1, 0, 480000, 10));
    EXPECT_EQ(left[0], 480000) << "the wrapped reader still knows the whole file";

    reader.setLoopLength(200000);
    EXPECT_EQ(reader.lengthInSamples, 200000);
    // A section longer than the whole bars is held to them.
    reader.setLoopLength(900000);
    EXPECT_EQ(reader.lengthInSamples, 441000);
}

class LoopPlaybackTest : public ::testing::Test
{
protected:
    // Models are locals of the test bodies, so they are gone before their files are deleted.
    void TearDown() override { m_folder.deleteRecursively(); }

    // createTempFile only picks an unused name; writeLoopFile makes the folder.
    juce::File m_folder = juce::File::createTempFile("loopplay");
};

TEST_F(LoopPlaybackTest, ResamplesOnlyWhenTheRatesDiffer)
{
    Model model;
    // Both files last two seconds, one bar at 120, so they differ in rate but not in musical
    // length.
    auto const at48 = model.add(writeLoopFile(m_folder.getChildFile("A_T120.wav"), 96000, 48000.0));
    auto const at44 = model.add(writeLoopFile(m_folder.getChildFile("B_T120.wav"), 88200, 44100.0));
    model.prepareToPlay(512, 44100.0);
    ASSERT_NE(at48->getResampler(), nullptr);
    EXPECT_DOUBLE_EQ(at48->getSampleRateRatio(), 48000.0 / 44100.0);
    EXPECT_EQ(at44->getResampler(), nullptr);
    EXPECT_EQ(at44->getSampleRateRatio(), 1.0);
    EXPECT_EQ(at44->getReader()->getCachedFrames(), 4096) << "a streamed loop keeps its start in memory";
    EXPECT_FALSE(at44->isInMemory());

    // 1.5 quarter notes at 120 last 0.75 seconds, which is 33075 frames.
    at44->setNextReadPPQPosition(1.5);
    EXPECT_EQ(at44->getNextReadPosition(), 33075);

    auto const late = model.add(writeLoopFile(m_folder.getChildFile("C_T120.wav"), 88200, 44100.0));
    EXPECT_EQ(late->getReader()->getCachedFrames(), 4096) << "a loop added to a prepared model is prepared";
    model.releaseResources();
}

TEST_F(LoopPlaybackTest, DecodesIntoMemoryWhenAskedTo)
{
    // Set before the model exists, so it is in force when the loop is added and prepared.
    vantelo::Settings::AutoReinstate load(vantelo::Settings::Id::audio_loops_audio_load, 1);
    Model model;
    auto const loop = model.add(writeLoopFile(m_folder.getChildFile("A_T120.wav"), 88200 + 500, 44100.0));
    model.prepareToPlay(512, 44100.0);
    ASSERT_TRUE(loop->isInMemory());
    EXPECT_EQ(loop->getPositionSource()->getTotalLength(), 88200) << "whole bars only";
    model.releaseResources();
    EXPECT_FALSE(loop->isInMemory());
}

TEST_F(LoopPlaybackTest, OneShotsSoundFromTheirTriggerOffset)
{
    Model model;
    // A mono file, so the checks on both output channels also cover spreading one channel to two.
    auto const shot = model.add(writeLoopFile(m_folder.getChildFile("Shot.wav"), 30000, 44100.0, 1));
    EXPECT_EQ(shot->m_status, (unsigned) Model::NoTempo);
    shot->setOneShot(true);
    EXPECT_EQ(shot->m_status, 0u) << "a one-shot without tempo assumes 120";
    EXPECT_EQ(shot->getTempo(), 120);
    model.prepareToPlay(512, 44100.0);

    juce::AudioBuffer<float> out(2, 512);
    struct Row
    {
        std::vector<int> triggers;
        int from;
    };
    // The second row triggers twice before one block and expects silence at 299: the later trigger
    // replaces the earlier one and cuts off what the first row left sounding.
    for (auto const& row : { Row { { 100 }, 100 }, Row { { 100, 300 }, 300 } })
    {
        for (auto offset : row.triggers)
            shot->trigger(offset);
        out.clear();
        model.mixOneShots(out);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(out.getSample(c, row.from - 1), 0.0f);
            // The ramp starts with 1/2000 and 2/2000; the tolerance leaves room for 16-bit
            // rounding.
            EXPECT_NEAR(out.getSample(c, row.from), 0.0005f, 1e-4f) << "the file's first sample";
            EXPECT_NEAR(out.getSample(c, row.from + 1), 0.001f, 1e-4f);
        }
    }

    // One-shots play on to their end without being triggered again.
    out.clear();
    // After the clear, any level comes from this call. Only 212 of the 30000 frames have played
    // since the trigger at 300.
    model.mixOneShots(out);
    EXPECT_GT(out.getMagnitude(0, 512), 0.0f);

    shot->setOneShot(false);
    EXPECT_EQ(shot->m_status, (unsigned) Model::NoTempo);
    EXPECT_TRUE(model.m_oneShots.empty());
    model.releaseResources();
}
} // namespace

#include "support/MessageLoop.h"

namespace
{
// Counts the notices that carry the loop's thumbnail; the pointer itself tells which property
// changed.
struct ThumbnailSpy : Model::Listener
{
    void propertyChanged(Model*, void*) override {}
    void propertyChanged(Model::Loop* loop, void* what) override
    {
        if (what == loop->m_thumbnail.get())
            ++changes;
    }
    int changes = 0;
};

TEST_F(LoopPlaybackTest, TheFirstWaveformRequestLoadsTheThumbnail)
{
    Model model;
    auto const loop = model.add(writeLoopFile(m_folder.getChildFile("A_T120.wav"), 88200, 44100.0, 1, {}, 300.0));
    ThumbnailSpy spy;
    model.addListener(&spy);
    loop->prepareWaveform();
    loop->prepareWaveform();
    EXPECT_EQ(loop->m_waveformRequests, 2);
    // Loading finishes some time after the request, so the test waits for the data first and then
    // for the notice.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return loop->m_thumbnail->isFullyLoaded(); }, 2000));
    EXPECT_EQ(loop->m_thumbnail->getTotalLength(), 2.0);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return spy.changes > 0; }, 1000));
    // The spy is destroyed before the model, which must not be left with a pointer to it.
    model.removeListener(&spy);
}

TEST_F(LoopPlaybackTest, AFactorThatLeavesNoWholeBarIsRefusedAndTheLoopPlaysOn)
{
    Model model;
    auto const loop = model.add(writeLoopFile(m_folder.getChildFile("One_T120.wav"), 88200, 44100.0, 2, {}, 440.0));
    model.prepareToPlay(512, 44100.0);
    loop->setLooping(true);

    // 35 % of 120 is 42 beats per minute. A bar would then need 252000 frames, and the file has
    // 88200.
    EXPECT_FALSE(loop->setTempoFactor(35));
    EXPECT_EQ(loop->m_tempoFactor, 100);
    EXPECT_EQ(loop->getLengthInSamples(), 88200);
    loop->getReader()->setLoopLength(0);
    EXPECT_EQ(loop->getLengthInSamples(), 88200) << "a section shorter than a sample keeps the whole bars";

    // Wrapping at the loop's end divides by its length.
    juce::AudioBuffer<float> out(2, 512);
    // Starting 100 frames before the end makes 412 of the 512 frames come from after the wrap.
    loop->setNextReadPosition(88200 - 100);
    loop->getNextAudioBlock(juce::AudioSourceChannelInfo(out));
    EXPECT_GT(out.getMagnitude(0, 0, 512), 0.1f);

    // At 240 beats per minute a bar takes 44100 frames, so the file holds two.
    EXPECT_TRUE(loop->setTempoFactor(200));
    EXPECT_EQ(loop->getReader()->m_bars, 2);
    model.releaseResources();
}

TEST_F(LoopPlaybackTest, TurningIntoAOneShotDecodesUnderTheFileLock)
{
    Model model;
    auto const loop = model.add(writeLoopFile(m_folder.getChildFile("Hit_T120.wav"), 88200, 44100.0));
    model.prepareToPlay(512, 44100.0);
    // With the loop already in memory there would be nothing left to decode, and the lock check
    // below would prove nothing.
    ASSERT_FALSE(loop->isInMemory());
    // The stretch worker reads the loop holding this lock; the decode must wait for it.
    EXPECT_TRUE(testing_support::waitsForTheLock(
        loop->m_pFileEntry->m_lock, [&] { loop->setOneShot(true); }, [&] { return !loop->isInMemory(); }));
    EXPECT_TRUE(loop->isInMemory());
    loop->setOneShot(false);
    model.releaseResources();
}
} // namespace
