#pragma once

namespace vxc
{
/*  The static curve: gain reduction in dB (≤ 0) for a sidechain level in dB, with a
    threshold, a ratio (above 23.9 it is infinite, slope −1) and a soft knee of width W
    centred on the threshold (W = 0 is a hard knee).
*/
class GainComputer
{
public:
    void setThreshold(float dB) { m_threshold = dB; }
    /** Ignored when equal to the stored ratio. */
    void setRatio(float ratio);
    /** Ignored when equal to the stored knee. */
    void setKnee(float widthDb);

    float applyCompression(float levelDb) const;
    /** Turns n linear sidechain levels into gain reductions (dB), in place. */
    void applyCompressionToBuffer(float* levels, int n) const;

    float getThreshold() const { return m_threshold; }
    float getRatio() const { return m_ratio; }
    float getKnee() const { return m_knee; }
    float getSlope() const { return m_slope; }

    /** The ratio above which the curve holds the level at the threshold. */
    static constexpr float infiniteRatioLimit = 23.9f;

private:
    float m_threshold = -20.0f;
    float m_ratio = 2.0f;
    float m_knee = 6.0f;
    float m_kneeHalf = 3.0f;
    float m_slope = -0.5f;
};
} // namespace vxc
