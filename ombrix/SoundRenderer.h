#pragma once

#include "ombrix/Synth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ombrix
{
class Sound;

/*  The audition player: a layer used only as the owner of one voice, which plays a
    single sound of a samples map at its root key, outside the instrument's layers,
    straight into the plug-in's main output after everything else.

    start (message thread) prepares a new voice and posts it with its sound; the audio
    thread starts it at its next block, so the chain's subscribers, which the playing
    voice uses there, are only ever touched by the audio thread. Every voice and posted
    start is also kept here, on the message thread, until the audio thread holds it no
    more: no voice dies on the audio thread (a voice's end can wait for the read-ahead).

    Threads: start, prepareToPlay, releaseResources and collect on the message thread
    (release while the host does not render); render on the audio thread.
*/
class SoundRenderer : public Synth
{
public:
    SoundRenderer(double sampleRate, int blockSize);
    ~SoundRenderer() override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    /** Drops the voice: start does nothing until the next prepareToPlay. */
    void releaseResources() override;

    /** Auditions sound, replacing the previous voice. Nothing while unprepared. */
    void start(std::shared_ptr<Sound> sound);

    /** Audio thread: starts a posted voice, applies a stop request and adds the voice
        into channels 0 and 1 of output (which must have two) over its length. */
    void render(juce::AudioBuffer<float>& output) noexcept;

    /** Frees the voices and starts that the audio thread no longer holds. */
    void collect();

    /** Any thread: a start is posted, or the audio thread's last block had the voice
        sounding. */
    bool isPlaying() const noexcept { return m_posted.load() != nullptr || m_sounding.load(std::memory_order_acquire); }

    std::atomic<std::shared_ptr<Voice>> auditionVoice;
    double rendererSampleRate = 0.0;
    int rendererBlockSize = 0;
    std::atomic<bool> stopRequested { false };
    std::int64_t auditionLength = 0;

private:
    struct Start
    {
        std::shared_ptr<Voice> voice;
        std::shared_ptr<Sound> sound;
        juce::MidiMessage noteOn;
    };

    std::atomic<std::shared_ptr<Start>> m_posted;
    std::atomic<bool> m_sounding { false };
    std::vector<std::shared_ptr<Start>> m_starts;
    std::vector<std::shared_ptr<Voice>> m_voices;
};
} // namespace ombrix
