#pragma once

#include "vantelo/audio/AudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vantelo
{
/*  The node that sounds the metronome: an accented click ("high.wav") and a normal click
    ("low.wav"). The arranger raises a trigger on a beat; the node starts the matching
    click at the start of the next block it renders, so clicks fall on block starts.
    A retrigger restarts a sounding click; the two clicks may overlap. Switching the
    metronome on and off is the node's bypass flag.

    Threads: trigger() from any thread (the arranger's timer on the device thread);
    setMetronomeGain() from the message thread; prepare and release where the engine
    prepares; processNextAudioBlock() on an audio thread, allocation-free.
*/
class MetronomeAudioSource : public AudioSource
{
public:
    MetronomeAudioSource();
    ~MetronomeAudioSource() override;

    /*  A node named "Metronome" with the clicks "high.wav" and "low.wav" of the folder.
        A click that cannot be read is logged ("Failed to create metronome audio from
        {0}") and stays silent; null when neither can be read.
    */
    static std::unique_ptr<MetronomeAudioSource> create(juce::File const& folder);

    /*  Installs a click from a WAV file, read whole into memory so that rendering never
        touches the disk (message thread, before preparing). False when unreadable or
        longer than kMaxClickSamples (ten seconds at 192 kHz).
    */
    bool setClick(bool high, juce::File const& file);
    bool hasClick(bool high) const noexcept { return (high ? m_highSource : m_lowSource) != nullptr; }

    /** Starts the accented (true) or normal click at the next block. Any thread. */
    void trigger(bool accent) noexcept;

    /*  The metronome's level from the settings (linear): the node's gain, applied at once
        from the next block (no ramp). Message thread, or where the engine prepares.
    */
    void setMetronomeGain(float gain) { setGain(gain, false); }
    float getMetronomeGain() const noexcept { return getGain(); }

    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    bool processNextAudioBlock(InputBuffer const* input) noexcept override;
    /** The node's bypass flag alone: the node has no instrument yet always renders. */
    bool isByPass() const override { return isByPassFlag(); }

    static constexpr juce::int64 kMaxClickSamples = 10 * 192000;

    std::unique_ptr<juce::MemoryAudioSource> m_highSource;
    std::unique_ptr<juce::MemoryAudioSource> m_lowSource;
    juce::AudioTransportSource m_high;
    juce::AudioTransportSource m_low;
    juce::AudioSourceChannelInfo m_highInfo;
    juce::AudioSourceChannelInfo m_lowInfo;
    juce::AudioBuffer<float> m_lowBuffer;
    std::atomic<bool> m_triggerHigh { false };
    std::atomic<bool> m_triggerLow { false };

private:
    static void startClick(std::atomic<bool>& flag, juce::AudioTransportSource& transport) noexcept;
};
} // namespace vantelo
