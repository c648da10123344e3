#pragma once

namespace vxc
{
/*  Attack and release ballistics on the gain reduction (dB). Times are in seconds; a
    time of 0 gives the coefficient 0, an instant response. Audio thread.
*/
class LevelDetector
{
public:
    /** Stores the rate, recomputes both coefficients and clears the state. */
    void prepare(double sampleRate);

    /** Takes t (s) as the attack time when it differs from the current one. */
    void setAttack(double seconds);
    void setRelease(double seconds);
    void setAutoAttack(bool on) { m_autoAttack = on; }
    void setAutoRelease(bool on) { m_autoRelease = on; }
    bool isAutoAttack() const { return m_autoAttack; }
    bool isAutoRelease() const { return m_autoRelease; }
    double getAttack() const { return m_attackTime; }
    double getRelease() const { return m_releaseTime; }
    double getAttackCoefficient() const { return m_alphaAttack; }
    double getReleaseCoefficient() const { return m_alphaRelease; }

    /** Smooths n gain reductions in place; the state carries over blocks. */
    void applyBallistics(float* gainReduction, int n);

    static double coefficient(double seconds, double sampleRate);

private:
    double m_attackTime = 0.01, m_alphaAttack = 0.0;
    double m_releaseTime = 0.14, m_alphaRelease = 0.0;
    double m_state = 0.0;
    double m_sampleRate = 0.0;
    bool m_autoAttack = false, m_autoRelease = false;
};
} // namespace vxc
