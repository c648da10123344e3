#include "vantelo/audio/AudioRecorder.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
thread_local bool onDeviceThread_S = false;
} // namespace

AudioRecorder::DeviceThreadScope::DeviceThreadScope() noexcept : m_previous(onDeviceThread_S)
{
    onDeviceThread_S = true;
}

AudioRecorder::DeviceThreadScope::~DeviceThreadScope()
{
    onDeviceThread_S = m_previous;
}

AudioRecorder::AudioRecorder(kormi::audio::Timer::Interrupt& engine) : m_engine(engine) {}

AudioRecorder::~AudioRecorder()
{
    // Listeners may already be gone at shutdown; end quietly.
    m_suppress = true;
    stop();
}

bool AudioRecorder::isRecording() const noexcept
{
    return m_recording.load(std::memory_order_acquire);
}

bool AudioRecorder::start(juce::AudioFormat& format, juce::File const& file, bool)
{
    // Callers toggle between start and stop; a start while recording ends the running
    // file cleanly instead of leaking its writer.
    stop();

    // A file output stream appends to an existing file: the old content must be gone.
    if (file.exists())
        file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream>(file, kStreamBufferBytes);
    if (file.exists() && file.getSize() > 0)
        stream.reset(); // could not be deleted: appending would corrupt the recording
    if (stream == nullptr || stream->failedToOpen() || stream->getStatus().failed())
    {
        spdlog::critical("Failed to create recording stream for {0}", file.getFullPathName().toStdString());
        return false;
    }

    m_stream = std::move(stream);
    m_samples.store(0, std::memory_order_relaxed);

    double const sampleRate = m_engine.interruptSampleRate();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (sampleRate > 0.0)
        writer.reset(format.createWriterFor(m_stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
    {
        spdlog::critical("Failed to create recording writer for {0}", format.getFormatName().toStdString());
        m_stream.reset();
        file.deleteFile();
        return false;
    }
    // The format writer owns and closes the stream from here on.
    m_stream.release();
    m_file = file;

    m_writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter>(writer.release(), m_thread, kFifoSamples);
    m_thread.startThread();
    {
        juce::ScopedLock lock(m_cs);
        m_active = m_writer.get();
    }
    m_recording.store(true, std::memory_order_release);

    if (!m_suppress)
        for (auto* listener : std::vector<Listener*>(m_listeners))
            listener->onRecordingStarted(format);
    spdlog::info("Recording has started");
    return true;
}

bool AudioRecorder::tryWrite(float const* const* channels, int sampleCount, bool& stopped)
{
    juce::ScopedLock lock(m_cs);
    if (m_active == nullptr)
    {
        stopped = true;
        return true;
    }
    return m_active->write(channels, sampleCount);
}

void AudioRecorder::write(float const* const* channels, int sampleCount)
{
    if (!isRecording() || channels == nullptr)
        return;

    if (sampleCount >= 1)
    {
        bool stopped = false;
        if (onDeviceThread_S)
        {
            // The device thread never waits: a block that does not fit is lost as a whole.
            tryWrite(channels, sampleCount, stopped);
        }
        else
        {
            // Offline rendering: every sample must reach the file. Feed the FIFO in chunks
            // it can hold and wait for the writer thread to make room.
            int const chunkSize = kFifoSamples / 4;
            for (int done = 0; done < sampleCount && !stopped;)
            {
                int const n = std::min(chunkSize, sampleCount - done);
                float const* chunk[2] = { channels[0] + done, channels[1] + done };
                if (tryWrite(chunk, n, stopped))
                    done += n;
                else
                    juce::Thread::sleep(1);
            }
        }
    }
    m_samples.fetch_add(static_cast<uint64_t>(std::max(sampleCount, 0)), std::memory_order_relaxed);
}

void AudioRecorder::stop(bool announce)
{
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    {
        juce::ScopedLock lock(m_cs);
        if (m_active == nullptr && m_writer == nullptr)
            return;
        m_active = nullptr;
        m_recording.store(false, std::memory_order_release);
        writer = std::move(m_writer);
    }
    // The file work happens outside the lock, so the device thread never waits on disk:
    // deleting the threaded writer drains its FIFO and closes the file.
    writer.reset();
    m_thread.stopThread(500);
    if (announce)
        spdlog::warn("Audio recording file has been created at {0}", m_file.getFullPathName().toStdString());
    m_stream.reset();

    if (!m_suppress)
        for (auto* listener : std::vector<Listener*>(m_listeners))
            listener->onRecordingStopped();
    spdlog::info("Recording has stopped...");
}

void AudioRecorder::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void AudioRecorder::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
} // namespace vantelo
