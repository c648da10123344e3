/*
 * Loads an audio file and renders it through a transport that a background thread keeps filled.
 * load() opens the new file completely before it touches the current playback, then detaches the
 * node, swaps the reader, prepares, starts and attaches again. The transport only borrows
 * m_reader, so wherever the reader is replaced or freed the transport lets go first. The m_loaded
 * flag makes the node count as alive, and graphChanged() follows each change of it.
 */
#include "vantelo/audio/PlaybackAudioSource.h"

#include "vantelo/audio/AudioEngine.h"

#include "kormi/audio/GuardedWavOpener.h"
#include "kormi/crypto/AESInputStream.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/resources/Resource.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
// The key handler of the "audio" resource kind, owned by the stream it is given to.
kormi::crypto::AESStreamHandler* audioKeyHandler()
{
    return new Resource::AESHandler(Resource::Audio);
}
} // namespace

PlaybackAudioSource::PlaybackAudioSource()
{
    m_formats.registerFormat(new juce::WavAudioFormat(), true);
    m_formats.registerFormat(new juce::FlacAudioFormat(), true);
    m_formats.registerFormat(new juce::AiffAudioFormat(), true);
    m_formats.registerFormat(new juce::OggVorbisAudioFormat(), true);
}

PlaybackAudioSource::~PlaybackAudioSource()
{
    // Order matters: the node leaves the graph, then the transport drops its read-ahead buffer,
    // which uses the thread, and only then does the thread stop, given up to two seconds. The
    // thread member is destroyed before the transport, so the buffer must be gone by then.
    setAudioParent(nullptr, -1);
    m_transport.setSource(nullptr);
    m_readAhead.stopThread(2000);
}

bool PlaybackAudioSource::load(juce::File const& file)
{
    auto* engine = Highlander<AudioEngine>::m_pInstance.load();
    if (engine == nullptr || !engine->isEnginePrepared())
        return false;

    // Protected audio files play like plain ones.
    auto stream = std::make_unique<kormi::crypto::AESInputStream>(new juce::FileInputStream(file), audioKeyHandler());
    if (stream->getErrorText().isNotEmpty())
    {
        spdlog::error("Failed to read file {0}: {1}", file.getFullPathName().toStdString(),
                      stream->getErrorText().toStdString());
        return false;
    }

    juce::String error;
    auto reader = kormi::GuardedWavOpener::open(m_formats, std::move(stream), error);
    if (reader == nullptr)
    {
        spdlog::error("Failed to read file {0}: {1}", file.getFullPathName().toStdString(), error.toStdString());
        return false;
    }

    // Off the graph before anything is replaced: a node that played to its end is still
    // attached and rendered, even though its transport has stopped.
    m_transport.stop();
    if (getAudioParent() != nullptr)
    {
        setByPass(true);
        setAudioParent(nullptr, -1);
    }
    m_loaded.store(false, std::memory_order_release);
    graphChanged();
    m_transport.setSource(nullptr);

    m_file = file;
    // Taken now, because release() on the next line empties the pointer.
    double const rate = reader->sampleRate;
    m_reader = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    m_readAhead.startThread();
    // At 48 kHz the 32768 samples read ahead last about 0.68 seconds. The file's own rate is
    // passed so that the transport resamples it to the engine's.
    m_transport.setSource(m_reader.get(), kReadAheadSamples, &m_readAhead, rate);
    m_loaded.store(true, std::memory_order_release);
    graphChanged();

    prepareToPlay(engine->getBlockSize(), engine->getSampleRate());
    m_transport.start();
    setByPass(false);
    // Attached last, so the engine meets a node that is already prepared and started.
    setAudioParent(engine, -1);
    return true;
}

void PlaybackAudioSource::prepareToPlay(int blockSize, double sampleRate)
{
    AudioSource::prepareToPlay(blockSize, sampleRate);
    m_info = juce::AudioSourceChannelInfo(&getOutputBuffer(), 0, blockSize);
    m_played.store(0, std::memory_order_relaxed);
    m_transport.prepareToPlay(blockSize, sampleRate);
}

// Also unloads the file: preparing again does not bring the reader back, so playing on takes a new
// load().
void PlaybackAudioSource::releaseResources()
{
    AudioSource::releaseResources();
    m_loaded.store(false, std::memory_order_release);
    graphChanged();
    m_transport.setSource(nullptr);
    m_reader.reset();
    m_transport.releaseResources();
    m_info = {};
}

bool PlaybackAudioSource::processNextAudioBlock(InputBuffer const*) noexcept
{
    if (m_info.buffer == nullptr || m_info.numSamples <= 0)
        return false;
    m_transport.getNextAudioBlock(m_info);
    // Counts rendered samples at the engine's rate, not the position in the file, so the count
    // keeps growing in blocks rendered after the file has ended.
    m_played.fetch_add(static_cast<uint64_t>(m_info.numSamples), std::memory_order_relaxed);
    return true;
}

bool PlaybackAudioSource::isAlive(bool) const
{
    return m_loaded.load(std::memory_order_acquire) && !isMuted();
}

double PlaybackAudioSource::elapsedMilliseconds() const noexcept
{
    double const rate = getSampleRate();
    // For example, 96000 samples at 48000 Hz give 2000 ms; a rate of zero gives 0 instead of a
    // division by zero.
    return rate > 0.0 ? static_cast<double>(m_played.load(std::memory_order_relaxed)) / rate * 1000.0 : 0.0;
}
} // namespace vantelo
