#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/ChannelMix.h"

#include <memory>
#include <vector>

namespace vantelo
{
/*  An effect return: sums what nodes sent it in the current block, runs it through its
    post chain and is mixed like any node. Renders in layer 2, after every sender. A
    sum holding an infinity or a NaN is dropped before the effects and resets them; an
    effect that goes non-finite itself mutes the return as an overload would.

    With nothing sent, the effects play their tails out on silence: the return renders
    until its output has stayed below kTailFloor for kTailHoldSeconds (longer than the
    built-in delay's longest echo time) and for the longest tail its effects report
    (never, for an infinite one); from then on an idle block costs nothing.

    Threads: send() from the senders' renders, each audio thread writing its own input
    (index = the thread's index), so sends take no lock; createNextAudioBlock and
    rapidCreateNextAudioBlock on the device thread or a worker of layer 2, after all of
    layer 1. Inputs exist while the return is prepared; sends before that are dropped.
*/
class AudioSource::Return : public AudioSource
{
public:
    Return() = default;
    ~Return() override;

    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    void createNextAudioBlock(const InputBuffer* input) noexcept override;
    /** Finishes the block at once when nothing was received; false when a render is needed. */
    bool rapidCreateNextAudioBlock() override;
    /** A return is never skipped by the walks. */
    bool isByPass() const override { return false; }
    Proc proc() const override { return procReturns; }

    /*  Adds two channels of a sender's buffer, from firstChannel on, times level, into
        the input of a thread (audio thread). A muted return ignores it, and so does a
        return whose container is bypassed (the walks skip it, so nothing would empty it).
    */
    void send(int threadIndex, juce::AudioBuffer<float>* source, int firstChannel, float const& level) noexcept
    {
        // Inline: every sender calls it for every send in every block.
        if (source == nullptr)
        {
            if (accepts())
                m_received.store(true, std::memory_order_relaxed);
            return;
        }
        sendChannels(threadIndex, source->getArrayOfReadPointers(), source->getNumChannels(), source->getNumSamples(),
                     source->hasBeenCleared(), firstChannel, level);
    }
    /*  send() from a sender's own buffer, given by its channels, their count and length and
        whether it is marked clear (a node's render, which has them at hand for all its sends).
    */
    [[gnu::always_inline]] void sendChannels(int threadIndex, float const* const* source, int channels, int samples,
                                             bool sourceClear, int firstChannel, float level) noexcept
    {
        if (!accepts())
            return;
        if ((size_t) threadIndex < m_inputs.size() && m_blockSize >= 1 && firstChannel >= 0
            && firstChannel + 1 < channels && level != 0.0f && !sourceClear)
        {
            auto& input = *m_inputs[(size_t) threadIndex];
            const int n = juce::jmin(input.getNumSamples(), samples);
            if (n > 0)
            {
                const bool inputClear = input.hasBeenCleared();
                float* const* const d = input.getArrayOfWritePointers();
                channel_mix::addPair(d[0], d[1], source[firstChannel], source[firstChannel + 1], n, level, inputClear);
            }
        }
        m_received.store(true, std::memory_order_relaxed);
    }
    using AudioSource::send;

    int getNumInputs() const noexcept { return (int) m_inputs.size(); }

    /*  Below this output peak (linear, -100 dBFS) an effect's tail is silent: JUCE's reverb
        rounds its combs into a hum of its own some 110 dB down, which never decays.
    */
    static constexpr float kTailFloor = 1.0e-5f;
    /** How long the output stays under the floor before a tail is over, at least. */
    static constexpr double kTailHoldSeconds = 3.0;
    /** Whether the effects may still sound with nothing sent (the tail after a send). */
    bool isRinging() const noexcept { return m_ringing.load(std::memory_order_relaxed); }

private:
    /*  Whether a send reaches the return now: a muted return ignores it, and so does one
        whose container is bypassed. Under a bypassed container the return is not rendered,
        so nothing would empty its inputs: what it took meanwhile would all play in the
        first block after.
    */
    bool accepts() const noexcept { return !isMuted() && (m_pParent == nullptr || !m_pParent->isByPassInBlock()); }
    void clearInputs() noexcept;
    /** Resets every effect of the post chain (audio thread, under the effects lock). */
    void resetEffects() noexcept;
    /*  After the effects of a block rendered with nothing sent: counts the quiet samples
        of the output and ends the tail once they reach the hold.
    */
    void followTail() noexcept;

    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> m_inputs;
    std::atomic<bool> m_received { false };
    // Read by the walk's rapidCreateNextAudioBlock on the device thread; written by the render.
    std::atomic<bool> m_ringing { false };
    // Samples of the output under kTailFloor since the last sound (the render's thread).
    int64_t m_quietSamples = 0;
};

/*  Container of effect returns (its children, in order); renders in layer 2. Deletes
    its descendants when it goes.
*/
class AudioSource::Returns : public AudioSource
{
public:
    Returns() = default;
    ~Returns() override;

    Proc proc() const override { return procReturns; }

    /*  A new container (the caller owns it) with "Reverb 1", "Reverb 2", "Chorus" and
        "Delay", each holding its built-in effect in the post chain.
    */
    static std::unique_ptr<Returns> createDefault(juce::String const& name);

    /** The child return of that name, or null. */
    Return* findReturn(juce::String const& name) const;
};
} // namespace vantelo
