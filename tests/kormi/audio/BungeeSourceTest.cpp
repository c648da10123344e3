/*
 * Drives BungeeSource block by block with a synthetic tone, and looks both at the audio that comes
 * out and at what was handed to its worker thread. The fixture prepares the source, gives it the
 * tone and starts it at the tone's own tempo. Since the worker runs apart, tests that need
 * stretched audio poll its rings under its lock. The last tests cover the pool shared by all
 * sources and offline rendering, where results must repeat exactly.
 */
#include "kormi/audio/BungeeSource.h"

#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using kormi::BungeeSource;

constexpr double RATE = 44100.0;
constexpr int BLOCK = 512;

// Material held in memory: a looping stereo tone with its own tempo.
class ToneSource : public kormi::BungeeInputSource
{
public:
    explicit ToneSource(int tempo, int frames = 4 * 44100) : m_tempo(tempo), m_audio(2, frames)
    {
        // 220 Hz over the default four seconds makes 880 whole periods, so the loop closes without
        // a jump. The amplitude of 0.5 leaves room above the thresholds of 0.1 and 0.3 used below.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                m_audio.setSample(c, i, 0.5f * (float) std::sin(2.0 * M_PI * 220.0 * i / RATE));
    }

    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override
    {
        // The position wraps after each frame, and channels past the second repeat the right one.
        for (int i = 0; i < info.numSamples; ++i, m_read = (m_read + 1) % m_audio.getNumSamples())
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample(c, info.startSample + i, m_audio.getSample(juce::jmin(c, 1), (int) m_read));
    }
    int getTempo() const override { return m_tempo; }
    juce::int64 getLengthInSamples() const override { return m_audio.getNumSamples(); }
    int getNumChannels() const override { return 2; }
    double getSampleRateRatio() const override { return 1.0; }
    juce::int64 getNextReadPosition() const override { return m_read; }
    void setNextReadPosition(juce::int64 position) override { m_read = position % m_audio.getNumSamples(); }
    void setNextReadPPQPosition(double beats) override
    {
        // Beats become frames at the tone's own tempo: at 120 one beat is 22050 frames, at 40 it
        // is 66150.
        setNextReadPosition(std::llround(RATE * 60.0 / m_tempo * beats));
    }
    void setLooping(bool) override {}
    juce::AudioPlayHead::LoopPoints getLoopPoints() const override { return {}; }
    juce::int64 getLoopLengthInSamples() const override { return m_audio.getNumSamples(); }
    bool triggerResetsPosition() const override { return false; }
    // Reads at a given beat without moving m_read. It does not wrap: near the end it copies what
    // is left and returns that smaller count. The beat must lie inside the tone.
    int readBridge(double beats, juce::AudioBuffer<float>& dest, int frames) override
    {
        auto const start = std::llround(RATE * 60.0 / m_tempo * beats);
        auto const n = (int) juce::jmin<juce::int64>(frames, m_audio.getNumSamples() - start);
        for (int c = 0; c < 2; ++c)
            dest.copyFrom(c, 0, m_audio, c, (int) start, n);
        return n;
    }

private:
    int m_tempo;
    juce::AudioBuffer<float> m_audio;
    juce::int64 m_read = 0;
};

class BungeeSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source.prepareToPlay(BLOCK, RATE);
        m_source.m_spSource = m_tone;
        m_source.m_playing = true;
        m_source.m_tempo = 120;
    }
    void TearDown() override { m_source.releaseResources(); }

    void render()
    {
        // Cleared first, so that whatever a test finds in m_out was written by this block.
        m_out.clear();
        m_source.getNextAudioBlock(juce::AudioSourceChannelInfo(m_out));
    }

    int handedTempo()
    {
        // The parameters are shared with the worker and must be read under its lock.
        juce::ScopedLock lock(m_source.getThread()->m_lock);
        return m_source.getThread()->m_params.tempo;
    }

    // Renders until the stretched audio flows from the rings (the worker runs apart).
    void renderUntilStretched()
    {
        // The first block sets the worker going, and the last one below takes from the rings. The
        // wait is limited to 400 steps of 2 ms and does not fail by itself, so callers check the
        // sound they get.
        render();
        for (int i = 0; i < 400; ++i)
        {
            {
                // Held only for the look at the ring and released before the sleep, or the worker
                // could not fill it.
                juce::ScopedLock lock(m_source.getThread()->m_lock);
                if (m_source.getThread()->m_rings[0].count() >= (uint64_t) (BungeeSource::RING_FRAMES_S / 2))
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        render();
    }

    static bool allFinite(juce::AudioBuffer<float> const& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite(buffer.getSample(c, i)))
                    return false;
        return true;
    }

    std::shared_ptr<ToneSource> m_tone = std::make_shared<ToneSource>(120);
    BungeeSource m_source;
    juce::AudioBuffer<float> m_out { 2, BLOCK };
};

TEST_F(BungeeSourceTest, TempoRestartsWaitForTheRestartDelay)
{
    render();
    EXPECT_EQ(handedTempo(), 120);
    m_source.m_tempo = 130;
    render();
    EXPECT_EQ(handedTempo(), 130) << "the first tempo change restarts at once";

    m_source.m_tempo = 140;
    // 44100 frames make 86.13 blocks, rounded up to 87. The 86 blocks of the loop cover 44032
    // frames, just short of the delay, and the next two pass it.
    auto const delayBlocks = (int) std::ceil(1000.0 * RATE / 1000.0 / BLOCK);
    for (int i = 0; i < delayBlocks - 1; ++i)
    {
        render();
        ASSERT_EQ(handedTempo(), 130) << "block " << i;
    }
    // The 140 that was waiting is replaced and must never reach the worker.
    m_source.m_tempo = 150;
    render();
    render();
    EXPECT_EQ(handedTempo(), 150) << "after the delay, the tempo current at that moment";

    // The restart to 150 has only just happened, so the delay is running again when this change
    // arrives.
    m_source.m_semitones = 2;
    render();
    juce::ScopedLock lock(m_source.getThread()->m_lock);
    EXPECT_EQ(m_source.getThread()->m_params.semitones, 2) << "a transposition restarts whatever the delay";
}

TEST_F(BungeeSourceTest, StopFadesTheTailIntoSilence)
{
    renderUntilStretched();
    ASSERT_GT(m_out.getMagnitude(0, BLOCK), 0.1f);

    m_source.m_playing = false;
    m_source.m_forcedRestart = BungeeSource::Stopped;
    render();
    // 5 ms are 220 frames. Sound is allowed up to there, and the rest of the block must be exactly
    // zero.
    auto const crossfade = (int) (RATE * 5 / 1000);
    EXPECT_GT(m_out.getMagnitude(0, 0, 10), 0.0f) << "the tail dies out";
    EXPECT_EQ(m_out.getMagnitude(0, crossfade, BLOCK - crossfade), 0.0f);
    // With the request withdrawn and playing still off, the whole next block stays silent.
    m_source.m_forcedRestart = 0;
    render();
    EXPECT_EQ(m_out.getMagnitude(0, BLOCK), 0.0f);
}

TEST_F(BungeeSourceTest, AStopDistanceOfOneFrameFadesWithoutNaN)
{
    renderUntilStretched();
    render(); // the bridge's crossfade has ended
    // Any fade seen afterwards must come from the stop distance and not from an earlier crossfade.
    ASSERT_TRUE(m_source.getFade().isIdle());
    // The shortest fade there is: a ramp divided by its length minus one would compute zero by
    // zero here.
    m_source.m_stopDistance = 1;
    render();
    EXPECT_TRUE(allFinite(m_out));
    EXPECT_EQ(m_out.getSample(0, 0), 0.0f);
    EXPECT_EQ(m_source.getFade().state, BungeeSource::Fade::FadedOut);

    // The same one-frame case on a Fade alone, over a block filled with ones, so each sample shows
    // the gain it received.
    BungeeSource::Fade fade;
    juce::AudioBuffer<float> fadeBuffer(2, 8), block(2, 4);
    block.applyGain(0.0f);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(block.getWritePointer(c), 1.0f, 4);
    fade.pBuffer = &fadeBuffer;
    fade.state = BungeeSource::Fade::FadingOut;
    fade.fadeOutTotal = fade.length = 1;
    fade.process(block, 0, 4);
    EXPECT_EQ(block.getSample(0, 0), 0.0f);
    EXPECT_EQ(block.getSample(0, 1), 1.0f) << "frames after the fade are left alone";
}

TEST_F(BungeeSourceTest, TheFadeOutEndsAtTheStopPoint)
{
    renderUntilStretched();
    render();
    ASSERT_TRUE(m_source.getFade().isIdle());
    // 3 ms are 132.3 frames, rounded to 132.
    auto const fadeLength = (int) std::lround(3.0 * RATE / 1000.0);

    // The stop point lies 600 frames ahead, so the fade starts at 600 - 132 = 468. It takes the
    // last 44 frames of this block and the first 88 of the next.
    m_source.m_stopDistance = BLOCK + 88;
    render();
    auto const fadeStart = BLOCK + 88 - fadeLength;
    EXPECT_GT(m_out.getMagnitude(0, fadeStart - 64, 64), 0.3f) << "untouched before the fade";
    EXPECT_EQ(m_source.getFade().state, BungeeSource::Fade::FadingOut);

    // The test counts the distance down itself: 600 less the 512 frames already rendered.
    m_source.m_stopDistance = 88;
    render();
    EXPECT_LT(std::abs(m_out.getSample(0, 87)), 0.01f) << "silent at the stop point";
    EXPECT_LT(m_out.getMagnitude(0, 60, 28), m_out.getMagnitude(0, 0, 28));
    EXPECT_EQ(m_source.getFade().state, BungeeSource::Fade::FadedOut);
    EXPECT_TRUE(allFinite(m_out));
}

TEST_F(BungeeSourceTest, AResampledRestartAtRatioThreeAllocatesNothing)
{
    render();
    renderUntilStretched();
    m_source.m_startMode = 2;
    // Made before the allocation check begins, since make_shared allocates.
    m_source.m_spSource = std::make_shared<ToneSource>(40); // ratio 120 / 40 = 3
    size_t allocations = 0;
    {
        // No stretched audio left, so the bridge is resampled. The lock is held over the
        // block too (it is recursive): the worker must not slip a new grain in between.
        juce::ScopedLock lock(m_source.getThread()->m_lock);
        m_source.getThread()->m_rings.empty();
        testing_support::ScopedAllocationCheck check;
        m_source.getNextAudioBlock(juce::AudioSourceChannelInfo(m_out));
        // Copied out so that the expectations, which may allocate themselves, run after the check
        // has ended.
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(m_out.getMagnitude(0, BLOCK), 0.0f) << "the resampled bridge sounds at once";
    EXPECT_TRUE(allFinite(m_out));
}

TEST_F(BungeeSourceTest, BasicEditionWhenAskedOrWhenProIsOff)
{
    auto waitForEdition = [this] {
        // -1 means that no edition has been reported since the last look. The exchange below puts
        // it back, so each wait sees a new report. The wait is limited to about ten seconds.
        for (int i = 0; i < 5000 && m_source.getThread()->m_lastEdition.load() == -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m_source.getThread()->m_lastEdition.exchange(-1);
    };
    render();
    EXPECT_EQ(waitForEdition(), 0) << "Pro by default";

    m_source.m_basic = true;
    render();
    EXPECT_EQ(waitForEdition(), 1);

    m_source.m_basic = false;
    // With m_basic off again, only this setting can bring about the basic edition. It is static
    // and shared by all sources, so it is turned back on at the end for the tests that follow.
    BungeeSource::m_settings_S.enablePro = false;
    render();
    EXPECT_EQ(waitForEdition(), 1);
    BungeeSource::m_settings_S.enablePro = true;
}

TEST(BungeePoolTest, LivesFromTheFirstSourceToTheLast)
{
    EXPECT_EQ(BungeeSource::BungeePool::m_pInstance, nullptr);
    {
        BungeeSource a, b;
        a.prepareToPlay(BLOCK, RATE);
        b.prepareToPlay(BLOCK, RATE);
        EXPECT_NE(BungeeSource::BungeePool::m_pInstance, nullptr);
        a.releaseResources();
        // b is still prepared, so the pool must survive the release of a. b is never released by
        // hand: its destructor lets go of the pool.
        EXPECT_NE(BungeeSource::BungeePool::m_pInstance, nullptr);
    }
    EXPECT_EQ(BungeeSource::BungeePool::m_pInstance, nullptr);

    BungeeSource c;
    c.prepareToPlay(BLOCK, 48000.0);
    // The earlier pool is gone, so this one is created anew at the rate of the source that needs
    // it.
    EXPECT_EQ(BungeeSource::BungeePool::m_pInstance->getSampleRate(), 48000);
}
} // namespace

TEST(BungeeSourceOffline, BlocksWaitForTheWorkerAndRepeatExactly)
{
    // Offline, no block comes from the bridge or is silent while the worker warms up or
    // falls behind, so two runs of the same material give the same samples however the
    // worker thread is scheduled.
    auto const run = [] {
        // Each run has its own source and tone, so nothing is carried over from the run before.
        BungeeSource source;
        source.prepareToPlay(BLOCK, RATE);
        source.m_spSource = std::make_shared<ToneSource>(120);
        source.m_playing = true;
        // 90 against the tone's 120 is a ratio of 0.75, so the audio really has to be stretched.
        source.m_tempo = 90;
        source.m_nonRealtime = true;
        juce::AudioBuffer<float> block(2, BLOCK);
        std::vector<float> out;
        for (int b = 0; b < 40; ++b)
        {
            block.clear();
            source.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + BLOCK);
        }
        source.releaseResources();
        return out;
    };
    auto const first = run();
    // Compared sample by sample without tolerance, over 40 blocks or 20480 frames of the left
    // channel.
    EXPECT_EQ(first, run());
    double energy = 0.0;
    // Two silent runs would be equal as well, so the second half must carry sound. A steady tone
    // of amplitude 0.5 gives about 1280 over these 10240 samples, far above the limit of 1.
    for (size_t i = first.size() / 2; i < first.size(); ++i)
        energy += (double) first[i] * first[i];
    EXPECT_GT(energy, 1.0) << "the stretched tone is heard";
}
