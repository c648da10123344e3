/*
 * Records a known ramp through the recorder, stops it, then reopens the resulting file with a JUCE
 * reader and compares length, rate and sample values with what was written. The fixture supplies a
 * temporary folder and a fake engine whose rate the recorder is expected to use for the file.
 * Files are reopened after stop() or after a second start(), because a take is complete at that
 * point.
 */
#include "vantelo/audio/AudioRecorder.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// The recorder reads the engine's sample rate through this interface.
class FakeEngine : public kormi::audio::Timer::Interrupt
{
public:
    explicit FakeEngine(double rate) : m_rate(rate) { pthread_mutex_init(&m_mutex, nullptr); }
    ~FakeEngine() override { pthread_mutex_destroy(&m_mutex); }
    pthread_mutex_t& csTimerInterrupt() override { return m_mutex; }
    double interruptSampleRate() const override { return m_rate; }
    int interruptSamplesPerBlock() const override { return 256; }

    // Public and not const, so that a test can change the rate after the recorder has been built
    // on this engine.
    double m_rate;
    pthread_mutex_t m_mutex;
};

// A ramp that stays inside ±0.9, different on each channel.
float ramp(int64_t frame, int channel)
{
    // The ramp repeats after 1800 frames. Frame 0 gives -0.9 on channel 0 and (700 - 900) / 1000 =
    // -0.2 on channel 1, so swapped channels show up. Neighbouring frames differ by 0.001, about
    // 33 steps of 16 bits, so a shift of one frame shows up too.
    return static_cast<float>((frame + 700 * channel) % 1800 - 900) / 1000.0f;
}

// Writes blocks of the ramp: returns the number of frames offered.
int64_t writeRamp(vantelo::AudioRecorder& recorder, int blocks, int blockSize, int64_t first = 0)
{
    // The same buffer is refilled on each pass, so the recorder can't rely on these samples after
    // write() returns.
    juce::AudioBuffer<float> buffer(2, blockSize);
    int64_t frame = first;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, ramp(frame + i, c));
        recorder.write(buffer.getArrayOfReadPointers(), blockSize);
        frame += blockSize;
    }
    // This counts the frames handed over; frames the recorder dropped are still included.
    return frame - first;
}

std::unique_ptr<juce::AudioFormatReader> openRead(juce::File const& file)
{
    // The manager may go away on return because the reader doesn't depend on it. createReaderFor()
    // gives null when no registered format can read the file, so callers check the result before
    // using it.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
}

struct Listener : vantelo::AudioRecorder::Listener
{
    void onRecordingStarted(juce::AudioFormat& format) override { started.add(format.getFormatName()); }
    void onRecordingStopped() override { ++stopped; }
    juce::StringArray started;
    int stopped = 0;
};

class AudioRecorderTest : public ::testing::Test
{
protected:
    // Runs after the test body has ended, so its local recorders and readers are already gone when
    // the folder is deleted.
    void TearDown() override { m_folder.deleteRecursively(); }

    juce::File file(juce::String const& name) const { return m_folder.getChildFile(name); }

    juce::File m_folder = juce::File::createTempFile("recorder");
    FakeEngine m_engine { 48000.0 };
    // createTempFile() merely picks an unused name; this initialiser creates the folder. It must
    // stay below m_folder, which it reads.
    bool m_made = m_folder.createDirectory().wasOk();
};

struct FormatCase
{
    char const* name;
    // Returns a new object that the test has to own; it goes straight into a unique_ptr.
    std::function<juce::AudioFormat*()> make;
    char const* extension;
    bool lossless;
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(FormatCase const& c, std::ostream* os)
{
    *os << c.name;
}

class AudioRecorderFormats : public AudioRecorderTest, public ::testing::WithParamInterface<FormatCase>
{};

TEST_P(AudioRecorderFormats, WritesSixteenBitStereoAtTheEngineRate)
{
    auto const& param = GetParam();
    std::unique_ptr<juce::AudioFormat> format(param.make());
    auto const target = file(juce::String("take") + param.extension);

    vantelo::AudioRecorder recorder(m_engine);
    Listener listener;
    recorder.addListener(&listener);
    ASSERT_TRUE(recorder.start(*format, target));
    EXPECT_TRUE(recorder.isRecording());
    writeRamp(recorder, 100, 256);
    EXPECT_EQ(recorder.m_samples.load(), 25600u);
    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(listener.started, juce::StringArray(format->getFormatName()));
    EXPECT_EQ(listener.stopped, 1);

    auto reader = openRead(target);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->numChannels, 2u);
    if (!param.lossless)
        return; // Ogg-Vorbis: readable at the right rate is all that can be asked.

    EXPECT_EQ(reader->bitsPerSample, 16u);
    ASSERT_EQ(reader->lengthInSamples, 25600);
    juce::AudioBuffer<float> back(2, 25600);
    reader->read(&back, 0, 25600, 0, true, true);
    // Storing 16 bits rounds the values, so an exact comparison would fail. One and a half steps
    // allow for that and stay far below the 33 steps between neighbouring frames.
    float const lsb = 1.0f / 32768.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 25600; ++i)
            ASSERT_NEAR(back.getSample(c, i), ramp(i, c), 1.5f * lsb) << "channel " << c << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioRecorderFormats,
    ::testing::Values(FormatCase { "WAV", [] { return new juce::WavAudioFormat(); }, ".wav", true },
                      FormatCase { "AIFF", [] { return new juce::AiffAudioFormat(); }, ".aiff", true },
                      FormatCase { "FLAC", [] { return new juce::FlacAudioFormat(); }, ".flac", true },
                      FormatCase { "Ogg", [] { return new juce::OggVorbisAudioFormat(); }, ".ogg", false }),
    [](auto const& testInfo) { return std::string(testInfo.param.name); });

TEST_F(AudioRecorderTest, TightLoopFromAnotherThreadLosesNothing)
{
    juce::WavAudioFormat wav;
    vantelo::AudioRecorder recorder(m_engine);
    ASSERT_TRUE(recorder.start(wav, file("offline.wav")));
    int64_t offered = 0;
    // Ten seconds, far more than the FIFO holds, written as fast as the thread can.
    std::thread renderer([&] { offered = writeRamp(recorder, 48000 * 10 / 480, 480); });
    // The join must come before offered is read and before stop(), since the other thread writes
    // to both the variable and the recorder.
    renderer.join();
    recorder.stop();

    auto reader = openRead(file("offline.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(offered, 480000);
    EXPECT_EQ(reader->lengthInSamples, 480000);
}

TEST_F(AudioRecorderTest, DeviceThreadDropsABlockThatDoesNotFitAsAWhole)
{
    juce::WavAudioFormat wav;
    vantelo::AudioRecorder recorder(m_engine);
    ASSERT_TRUE(recorder.start(wav, file("device.wav")));
    {
        // Marks this thread as a device thread, where write() must drop a block instead of waiting
        // for room. The braces end the scope before stop() is called.
        vantelo::AudioRecorder::DeviceThreadScope device;
        writeRamp(recorder, 1, vantelo::AudioRecorder::kFifoSamples + 100);
        writeRamp(recorder, 4, 256);
    }
    // The counter includes the dropped block, while the file length below is just the four blocks
    // that fitted: 4 * 256 = 1024.
    EXPECT_EQ(recorder.m_samples.load(), static_cast<uint64_t>(vantelo::AudioRecorder::kFifoSamples + 100 + 1024));
    recorder.stop();

    auto reader = openRead(file("device.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 1024);
}

TEST_F(AudioRecorderTest, StartingOnAnExistingFileReplacesIt)
{
    auto const target = file("existing.wav");
    // Larger than the new take, which needs 25600 frames * 4 bytes = 102400 bytes plus a header.
    // If start() wrote over the old content without truncating it, the size would stay at 200000.
    juce::MemoryBlock junk(200000, true);
    ASSERT_TRUE(target.replaceWithData(junk.getData(), junk.getSize()));

    juce::WavAudioFormat wav;
    vantelo::AudioRecorder recorder(m_engine);
    ASSERT_TRUE(recorder.start(wav, target));
    writeRamp(recorder, 100, 256);
    recorder.stop();

    auto reader = openRead(target);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 25600);
    EXPECT_LT(target.getSize(), 200000);
}

TEST_F(AudioRecorderTest, StartWhileRecordingFinishesTheFirstFile)
{
    juce::WavAudioFormat wav;
    vantelo::AudioRecorder recorder(m_engine);
    Listener listener;
    recorder.addListener(&listener);
    ASSERT_TRUE(recorder.start(wav, file("first.wav")));
    writeRamp(recorder, 10, 256);
    ASSERT_TRUE(recorder.start(wav, file("second.wav")));
    EXPECT_EQ(recorder.m_samples.load(), 0u);
    writeRamp(recorder, 20, 256);
    recorder.stop();
    recorder.stop(); // harmless when idle

    // One notification comes from the second start() ending the first take, the other from the
    // first stop(). The repeated stop() adds none.
    EXPECT_EQ(listener.stopped, 2);
    auto first = openRead(file("first.wav"));
    auto second = openRead(file("second.wav"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->lengthInSamples, 2560);
    EXPECT_EQ(second->lengthInSamples, 5120);
}

TEST_F(AudioRecorderTest, FailuresAreLoggedAndNothingRecords)
{
    testing_support::LogCapture log;
    juce::WavAudioFormat wav;
    vantelo::AudioRecorder recorder(m_engine);

    // Nothing can be created under /proc, whatever the user's rights, so opening the stream fails
    // reliably.
    EXPECT_FALSE(recorder.start(wav, juce::File("/proc/vantelo-no-such-dir/take.wav")));
    EXPECT_TRUE(log.contains("Failed to create recording stream for /proc/vantelo-no-such-dir/take.wav",
                             spdlog::level::critical));
    EXPECT_FALSE(recorder.isRecording());

    // The recorder was built while the rate was 48000, so the failure below also shows that
    // start() reads the rate afresh.
    m_engine.m_rate = 0.0; // nothing prepared: no rate to write at
    EXPECT_FALSE(recorder.start(wav, file("norate.wav")));
    EXPECT_TRUE(log.contains("Failed to create recording writer for WAV file", spdlog::level::critical));
    EXPECT_FALSE(recorder.isRecording());
    recorder.write(nullptr, 256); // ignored while idle
}
} // namespace
