#pragma once

#include "kormi/Highlander.h"
#include "kormi/audio/Timer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo
{
/*  Writes the engine's final stereo output to an audio file (16-bit stereo at the engine's
    sample rate, in any registered format: WAV, AIFF, FLAC, Ogg-Vorbis).

    Threads:
    - start() and stop() run on the message thread (or the thread of an offline render).
    - write() is fed by the engine on the device thread: it only copies into a preallocated
      FIFO; the "Audio Recorder" thread encodes and writes, so the device thread never
      waits on the disk. On the device thread a block that does not fit the FIFO is dropped
      whole. Any other thread (offline rendering) waits for room instead, so nothing is lost.
*/
class AudioRecorder : public Highlander<AudioRecorder>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onRecordingStarted(juce::AudioFormat& format) = 0;
        virtual void onRecordingStopped() = 0;
    };

    /** Samples per channel the FIFO between write() and the writer thread holds. */
    static constexpr int kFifoSamples = 32768;
    /** Bytes the file stream buffers. */
    static constexpr int kStreamBufferBytes = 32768;

    /** engine: gives the sample rate recordings are written at; it outlives the recorder. */
    explicit AudioRecorder(kormi::audio::Timer::Interrupt& engine);
    ~AudioRecorder() override;

    /** Begins recording to file, replacing it. A running recording is stopped first.
        Returns false (with a critical log line) when the file or the writer cannot be made.
        The third argument has no effect. */
    bool start(juce::AudioFormat& format, juce::File const& file, bool unused = false);

    /** Feeds one block of two channels. Does nothing while not recording. */
    void write(float const* const* channels, int sampleCount);

    /** Ends recording, writes what is still queued and closes the file. Harmless when idle.
        announce false: a file that is not kept (a cancelled render) is not logged as created. */
    void stop(bool announce = true);

    bool isRecording() const noexcept;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /*  Marks the calling thread as the device thread for its lifetime: write() called
        inside drops a block that does not fit instead of waiting. The engine puts one
        around its device callback.
    */
    class DeviceThreadScope
    {
    public:
        DeviceThreadScope() noexcept;
        ~DeviceThreadScope();

    private:
        bool m_previous;
    };

    juce::TimeSliceThread m_thread { "Audio Recorder" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> m_writer;
    /** What write() feeds: m_writer while recording, else null. Changed only under m_cs. */
    juce::AudioFormatWriter::ThreadedWriter* m_active = nullptr;
    juce::CriticalSection m_cs;
    /** Samples offered to write() since the last start, dropped blocks included. */
    std::atomic<uint64_t> m_samples { 0 };
    /** The file being written: held here until the format writer takes it over. */
    std::unique_ptr<juce::FileOutputStream> m_stream;
    std::vector<Listener*> m_listeners;
    bool m_suppress = false;

private:
    /** Tries to queue the whole block under m_cs; false when there is no room. */
    bool tryWrite(float const* const* channels, int sampleCount, bool& stopped);

    kormi::audio::Timer::Interrupt& m_engine;
    juce::File m_file;
    std::atomic<bool> m_recording { false };
};
} // namespace vantelo
