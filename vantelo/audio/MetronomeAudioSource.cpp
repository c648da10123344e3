/*
 * Turns flags raised by trigger() into metronome clicks: for each click, a rendered block consumes
 * the flag, then pulls that click's transport, which plays a WAV held whole in memory. The
 * accented click renders straight into the node's output, the normal one into a side buffer that
 * is then added, so both can sound in one block. Rendering yields nothing until prepareToPlay()
 * has pointed the channel infos at those buffers, and again after releaseResources().
 */
#include "vantelo/audio/MetronomeAudioSource.h"

#include "kormi/audio/GuardedWavOpener.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
MetronomeAudioSource::MetronomeAudioSource()
{
    setName("Metronome");
}

MetronomeAudioSource::~MetronomeAudioSource()
{
    m_high.setSource(nullptr);
    m_low.setSource(nullptr);
}

std::unique_ptr<MetronomeAudioSource> MetronomeAudioSource::create(juce::File const& folder)
{
    auto metronome = std::make_unique<MetronomeAudioSource>();
    // Both loads run before the test, so when one click fails the other is still tried.
    bool const high = metronome->setClick(true, folder.getChildFile("high.wav"));
    bool const low = metronome->setClick(false, folder.getChildFile("low.wav"));
    if (!high && !low)
        return nullptr;
    return metronome;
}

bool MetronomeAudioSource::setClick(bool high, juce::File const& file)
{
    juce::AudioFormatManager wav;
    wav.registerFormat(new juce::WavAudioFormat(), true);
    juce::String error;
    auto reader = kormi::GuardedWavOpener::open(wav, file, error);
    // Checked before the length is narrowed to int and sizes a buffer. The limit counts samples,
    // 1,920,000 at most, so a 48 kHz file may last 40 seconds.
    bool const sane = reader != nullptr && reader->sampleRate > 0.0 && reader->lengthInSamples > 0
                      && reader->lengthInSamples <= kMaxClickSamples;
    if (!sane)
    {
        spdlog::error("Failed to create metronome audio from {0}", file.getFullPathName().toStdString());
        return false;
    }

    // The whole click in memory, two channels (a mono file sounds on both).
    int const length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> samples(2, length);
    if (!reader->read(&samples, 0, length, 0, true, true))
    {
        spdlog::error("Failed to create metronome audio from {0}", file.getFullPathName().toStdString());
        return false;
    }
    double const rate = reader->sampleRate;
    reader.reset();

    // The source takes its own copy of the samples, since the local buffer ends with this call.
    auto source = std::make_unique<juce::MemoryAudioSource>(samples, true, false);
    auto& transport = high ? m_high : m_low;
    // The transport moves to the new source before the assignment below destroys the old one.
    // Given the file's rate, it resamples to the device's.
    transport.setSource(source.get(), 0, nullptr, rate);
    (high ? m_highSource : m_lowSource) = std::move(source);
    if (isPrepared())
        transport.prepareToPlay(getBlockSize(), getSampleRate());
    return true;
}

// Two triggers of the same kind before the next block merge into one click.
void MetronomeAudioSource::trigger(bool accent) noexcept
{
    (accent ? m_triggerHigh : m_triggerLow).store(true, std::memory_order_release);
}

void MetronomeAudioSource::prepareToPlay(int blockSize, double sampleRate)
{
    AudioSource::prepareToPlay(blockSize, sampleRate);
    m_lowBuffer.setSize(2, blockSize);
    m_lowBuffer.clear();
    m_highInfo = juce::AudioSourceChannelInfo(&getOutputBuffer(), 0, blockSize);
    m_lowInfo = juce::AudioSourceChannelInfo(&m_lowBuffer, 0, blockSize);
    m_high.prepareToPlay(blockSize, sampleRate);
    m_low.prepareToPlay(blockSize, sampleRate);
}

void MetronomeAudioSource::releaseResources()
{
    AudioSource::releaseResources();
    m_highInfo = {};
    m_lowInfo = {};
    m_high.releaseResources();
    m_low.releaseResources();
}

void MetronomeAudioSource::startClick(std::atomic<bool>& flag, juce::AudioTransportSource& transport) noexcept
{
    bool expected = true;
    // Testing and clearing the flag is one atomic step, so a trigger raised just after it is kept
    // for the next block.
    if (!flag.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        return;
    // Rewinds only once the transport knows its sample rate (it is prepared). Nobody
    // listens to the transports, so start() posts no message from the audio thread.
    transport.setPosition(0.0);
    if (!transport.isPlaying())
        transport.start();
}

bool MetronomeAudioSource::processNextAudioBlock(InputBuffer const*) noexcept
{
    auto& output = getOutputBuffer();
    if (m_highInfo.buffer == nullptr || m_highInfo.numSamples <= 0)
        return false;

    startClick(m_triggerHigh, m_high);
    // Overwrites the block, with silence while the transport is stopped, so the normal click can
    // only be added afterwards.
    m_high.getNextAudioBlock(m_highInfo);

    startClick(m_triggerLow, m_low);
    m_low.getNextAudioBlock(m_lowInfo);

    int const channels = juce::jmin(output.getNumChannels(), m_lowBuffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
        output.addFrom(c, 0, m_lowBuffer, c, 0, m_highInfo.numSamples);
    output.setNotClear();
    return true;
}
} // namespace vantelo
