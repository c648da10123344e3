#pragma once

#include <cstdint>
#include <vector>

namespace vantelo
{
/*  The last stage of the master protection: a look-ahead peak limiter that never lets a
    sample's magnitude above its ceiling. The output is the input delayed by
    latencySamples() (1 ms), times a gain that has reached, by the time a sample comes
    out, what that sample needs: the least gain any sample of the look-ahead window
    asks for (ceiling / peak of its frame, both channels alike), smoothed by an average
    over the window so that it falls in a straight line and never jumps, and let back
    towards 1 at the release's rate. A last clamp catches the float rounding of the
    product. Gains are kept in fixed point so that the average is exact however long
    it runs.

    Threads: prepare() where the engine prepares (it sizes every buffer); process() and
    reset() on the device thread, allocation-free.
*/
class MasterCeiling
{
public:
    static constexpr double kLookAheadMs = 1.0;

    /*  Sizes the look-ahead for the rate and clears the state. ceiling is linear (above 0),
        releaseMs the time the gain takes to come back by about two thirds (at or below
        0.001 ms: at once). */
    void prepare(double sampleRate, float ceiling, float releaseMs);

    /** Silence in the look-ahead, the gain at 1. */
    void reset() noexcept;

    /** Limits the first two of the channels in place (one: mono), samples frames. */
    void process(float* const* channels, int numChannels, int samples) noexcept;

    /** The delay from input to output, in samples (0 before prepare). */
    int latencySamples() const noexcept { return m_lookAhead; }

    /*  The look-ahead holds only silence and the gain is at 1 throughout the window: a
        silent block then comes out silent and changes nothing, so it may be skipped. */
    bool isAtRest() const noexcept;

    /** The look-ahead holds only silence: a silent block comes out silent. */
    bool holdsSilence() const noexcept { return m_silentFrames >= m_lookAhead; }

    /*  What process() does to the state on that many frames of silence, without a buffer:
        while holdsSilence() the output would be silence. */
    void advanceSilence(int samples) noexcept;

    float ceiling() const noexcept { return m_ceiling; }

    /** The gain 1 in the fixed-point scale. */
    static constexpr uint32_t kUnity = 1u << 30;

private:
    /** The gain a frame of that peak asks for, fixed point, rounded down. */
    uint32_t requiredGain(float peak) const noexcept;
    /** Takes the next frame's peak into the window; returns the gain held for it. */
    uint32_t nextHeldGain(float peak) noexcept;
    /** The ring index of a position below twice the window, without a division. */
    int ringIndex(int unwrapped) const noexcept { return unwrapped >= m_window ? unwrapped - m_window : unwrapped; }

    float m_ceiling = 1.0f;
    int m_lookAhead = 0;
    /** The window: the frame coming out and the look-ahead's frames. */
    int m_window = 1;
    /** The release's step: the share of the way to 1 the gain moves per frame, times 2^32. */
    uint64_t m_releaseStep = 0;

    std::vector<float> m_delay[2];
    int m_delayPosition = 0;

    /*  The window's least required gain: a queue of (frame, gain) with gains rising from
        front to back, in a ring of m_window entries. */
    std::vector<uint32_t> m_minimumGain;
    std::vector<int64_t> m_minimumFrame;
    int m_minimumFront = 0;
    int m_minimumSize = 0;

    /** The held gains of the window, in a ring, and their exact sum. */
    std::vector<uint32_t> m_held;
    int m_heldPosition = 0;
    int64_t m_heldSum = 0;
    uint32_t m_lastHeld = kUnity;

    int64_t m_frame = 0;
    /** Frames since the last one that was not silent, up to m_lookAhead. */
    int m_silentFrames = 0;
};
} // namespace vantelo
