/*
 * Plays one sound at a time for the message thread, handing each start to the audio thread through
 * a single atomic slot. start() builds and prepares the voice, render() empties the slot, swaps
 * the voice in and mixes it, and collect() later frees what only the two lists still hold. A
 * second start() before the next block replaces the first, which then never sounds.
 */
#include "ombrix/SoundRenderer.h"

#include "ombrix/Sound.h"

#include <algorithm>

namespace ombrix
{
SoundRenderer::SoundRenderer(double rate, int size) : Synth(false, 1)
{
    // A size below 1 leaves rendererBlockSize at 0, which start() takes as unprepared.
    if (size >= 1)
        prepareToPlay(rate, size);
}

SoundRenderer::~SoundRenderer()
{
    // The voices hold subscribers of this layer's chains: they go first.
    m_posted.store(nullptr);
    auditionVoice.store(nullptr);
    m_starts.clear();
    m_voices.clear();
}

void SoundRenderer::prepareToPlay(double rate, int size)
{
    Synth::prepareToPlay(rate, size);
    rendererSampleRate = rate;
    rendererBlockSize = size;
}

void SoundRenderer::releaseResources()
{
    m_posted.store(nullptr);
    if (auto voice = auditionVoice.exchange(nullptr))
        voice->free(false);
    rendererSampleRate = 0.0;
    rendererBlockSize = 0;
    Synth::releaseResources();
    collect();
}

void SoundRenderer::start(std::shared_ptr<Sound> sound)
{
    collect();
    if (rendererBlockSize == 0 || sound == nullptr)
        return;
    auditionLength = sound->length();
    auto voice = std::make_shared<Voice>(this, 0);
    voice->prepareToPlay(rendererSampleRate, rendererBlockSize);
    // Cleared before the post, so a stop still pending for the previous voice does not fade the
    // new one; a stop requested after the post does reach it.
    stopRequested.store(false, std::memory_order_release);
    auto const root = sound->region() != nullptr ? sound->region()->rootKey & 0x7F : 60;
    auto posted = std::make_shared<Start>(
        Start { voice, std::move(sound), juce::MidiMessage::noteOn(1, root, juce::uint8(127)) });
    // The lists take their references before the post: once render() can see the start, its own
    // references are not the last.
    m_voices.push_back(voice);
    m_starts.push_back(posted);
    m_posted.store(std::move(posted));
}

void SoundRenderer::collect()
{
    auto const current = auditionVoice.load();
    auto const posted = m_posted.load();
    // A count of 1 means only the list is left. Starts go first because each holds its voice:
    // dropping one lets that voice go in the same pass.
    std::erase_if(m_starts, [&](auto const& s) { return s != posted && s.use_count() == 1; });
    std::erase_if(m_voices, [&](auto const& v) { return v != current && v.use_count() == 1; });
}

void SoundRenderer::render(juce::AudioBuffer<float>& output) noexcept
{
    if (auto const posted = m_posted.exchange(nullptr))
    {
        // The message thread still holds both the start and the old voice, so neither
        // is freed here.
        if (auto const old = auditionVoice.load(); old != nullptr && old->note >= 0)
            old->free();
        startVoice(posted->voice.get(), posted->sound, posted->noteOn);
        auditionVoice.store(posted->voice);
    }
    auto const voice = auditionVoice.load();
    if (voice == nullptr || output.getNumChannels() < 2)
    {
        m_sounding.store(false, std::memory_order_release);
        return;
    }
    if (stopRequested.load(std::memory_order_acquire))
    {
        voice->fadeOut();
        stopRequested.store(false, std::memory_order_release);
    }
    if (voice->note < 0)
    {
        m_sounding.store(false, std::memory_order_release);
        return;
    }
    juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, output.getNumSamples());
    auto* thread = voice->readAheadThread();
    voice->renderNextBlock(view, 0, output.getNumSamples());
    m_sounding.store(voice->note >= 0, std::memory_order_release);
    if (thread != nullptr)
        thread->wakeIfRequested();
}
} // namespace ombrix
