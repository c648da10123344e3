#pragma once

#include "ombrix/Ahead_v2.h"
#include "ombrix/Chain.h"
#include "ombrix/FlexArray.h"
#include "ombrix/Interpolator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace ombrix
{
class Synth;
class Sound;

/*  One note of a layer playing one sound. Each block it takes the sound's frames
    from the read-ahead (the streaming rings of implementation 2, or the sound's
    whole-file cache of implementation 1), resamples them at the note's pitch, runs
    them through the sound's own chain and the layer's chain for the note, and adds the
    result into the layer's buffer.

    The voice's sound is the streaming state's `sound`. A voice never lets go of a sound
    on the audio thread: the reference goes to the read-ahead thread's release queue.

    Everything runs on the audio thread, or on another thread while the instrument's
    edit lock keeps the audio thread away (prepareToPlay, the layer's release).
*/
class Voice : public Ahead_v2::Buffer::Subscriber
{
public:
    /** Stop modes of stopNote: Kill stops at once, Release is a note-off, Fade (and any
        other value) fades out over 5 ms. */
    enum Off : int
    {
        Kill = 1,
        Release = 2,
        Fade = 3,
    };

    static constexpr int kLoopBufferFrames = 4096;

    Voice(Synth* layer, int index);
    ~Voice() override;

    /** Sizes the rendering buffer and the pitch array for blockSize and sets both
        interpolators from the layer's "InterMode". Not on the audio thread. */
    void prepareToPlay(double sampleRate, int blockSize);

    /** Renders sampleCount samples and adds them into output (two channels) from
        startSample. Frees the voice when its sound, envelope or fade has ended. */
    void renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int sampleCount) noexcept;

    /** Renders a block of a and one of b as a.renderNextBlock and then b.renderNextBlock
        would, into outputA and outputB. When both play the same chain, the chain takes
        both blocks at once (its processors interleave the two voices' work). */
    static void renderPair(Voice& a, juce::AudioBuffer<float>& outputA, Voice& b, juce::AudioBuffer<float>& outputB,
                           int startSample, int sampleCount);

    /** Renders four voices' blocks as renderNextBlock of each in turn would. When all
        four play the same chain and produce the same number of frames, the chain takes
        the four blocks at once; otherwise the first two and the last two go as pairs. */
    static void renderQuad(Voice* const (&voices)[4], juce::AudioBuffer<float>* const (&outputs)[4], int startSample,
                           int sampleCount);

    void stopNote(Off mode);

    /** True when the chain's "Trigger" has the "One Shot" bit (16). */
    bool forceOneShotMode() override;

    /** Moves the start of a just-started voice to the glide's reference point. */
    void setPortamentoRefIndex(const Processor::Portamento* portamento, long long refIndex);

    /** Starts the 5 ms fade-out (again from full level when one runs). */
    void fadeOut() noexcept;

    /** Note -1, sound let go of, both chain subscribers handed back. deferred: the
        sound goes through the read-ahead thread's release queue (the audio thread);
        otherwise the caller (another thread) waits for the thread to be done with this
        voice and lets go of the sound itself. */
    void free(bool deferred = true) noexcept;

    /** The read-ahead thread that streams this voice's sound, or null. */
    Ahead_v2::Thread* readAheadThread() const noexcept;

    /** Sets both interpolators (which resets them). */
    void setInterpolationType(int type);

    /** True while a note is set and neither the key nor a pedal holds it. */
    bool isReleased() const noexcept { return note >= 0 && !keyDown && !sustainPedalDown && !sostenutoPedalDown; }

    /** Blocks this voice rendered silent because the disk fell behind. */
    std::uint32_t underruns = 0;

    double sampleRate = 0.0;
    std::int32_t blockSize = 0;
    juce::AudioBuffer<float> buffer;
    std::int32_t note = -1;
    std::int32_t channel = -1;
    std::uint32_t noteOnStamp = 0;
    std::int32_t state = 0;
    float fadeGain = 1.0f;
    std::optional<std::int32_t> fadeRemaining;
    Synth* layer = nullptr;
    Chain* chain = nullptr;
    std::int32_t index = 0;
    bool keyDown = false;
    bool sustainPedalDown = false;
    bool sostenutoPedalDown = false;
    Chain::Subscriber* subscriber = nullptr;
    Chain::Subscriber* soundSubscriber = nullptr;
    double baseRatio = 1.0;
    float wheelRatio = 1.0f;
    FlexArray pitchRatios;
    Interpolator left, right;
    std::int64_t position = 0;
    bool streaming = true;

private:
    /** A block's frames into buffer, resampled and faded; sampleCount is at most the
        prepared block size. Returns the frames produced, or -1 when the block is not
        rendered (a "Note Off" trigger waiting, or the voice ended and was freed). */
    int renderSource(int sampleCount);
    /** renderSource's first part: the block's speed from the pitch processors, or -1
        when the block is not rendered (and the voice freed where it ended). */
    double sourceSpeed(int sampleCount);
    /** renderSource's second part, at the speed sourceSpeed gave. */
    int renderSourceAt(double speed, int sampleCount);
    /** The sources of count voices (2 to 4) of a group: every speed first, the read
        positions of the voices side by side (Interpolator::planStereo), then each
        voice's frames; produced[v] as renderSource gives. */
    static void renderSources(Voice* const* voices, int count, int sampleCount, int* produced);
    void runSoundChain(int produced);
    /** The layer chain of a and of b after their sources produced producedA and
        producedB frames: both at once when the counts agree. */
    static void runChainsOfPair(Voice& a, int producedA, Voice& b, int producedB);
    /** Adds the processed block into output, frees the voice when its sound ended, and
        records the block. */
    void finishBlock(juce::AudioBuffer<float>& output, int startSample, int sampleCount, int produced);
    int renderStreamed(double speed, int sampleCount, bool& underrun);
    int renderCached(double speed, int sampleCount, bool& underrun);
    bool envelopeOrGlideEnded();
    void releaseSound(bool deferred) noexcept;

    // Implementation 1's wrap-around frames; per voice, since layers of different
    // instruments render on different threads at once.
    std::unique_ptr<float[]> m_loopBuffers[2];

    JUCE_DECLARE_NON_COPYABLE(Voice)
};
} // namespace ombrix
