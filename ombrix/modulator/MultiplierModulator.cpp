/*
 * Base for modulators that give one multiplier per block: a subclass supplies nextMultiplier, and
 * nextValues adds the followers and passes the result to the owner. nextMultiplier has to update
 * m_intensity even when it returns early, as nextValues reads it afterwards.
 */
#include "ombrix/modulator/MultiplierModulator.h"

#include <cmath>

namespace ombrix
{
namespace
{
// Followers return early from nextValues and so do not set their block length there; it is handed
// down the whole tree before parallelProcess.
void handDownBlockLength(Modulator* m, int n)
{
    for (auto* f : m->followers)
    {
        f->followBlockLength(n);
        handDownBlockLength(f, n);
    }
}
} // namespace

MultiplierModulator::MultiplierModulator(Entity* ownerEntity, Parameter<float> const* targetParameter, unsigned curveId,
                                         unsigned intensityId)
    : Modulator(ownerEntity, targetParameter), m_curveId(curveId), m_intensityId(intensityId)
{
}

bool MultiplierModulator::isGhost() const
{
    return std::abs(floatValue(m_intensityId)) < 0.0001f;
}

void MultiplierModulator::prepareToPlay(double rate, int size)
{
    Modulator::prepareToPlay(rate, size);
    m_values.prepare(1);
    m_intensity.prepare(size);
}

bool MultiplierModulator::canModulateParameter(int cls, int parameterId) const
{
    return static_cast<unsigned>(parameterId) == m_intensityId && (cls < 5 || cls > 7);
}

// Maps the curve's output onto the range from a to b: 0.25 between 0.2 and 1 gives 0.4.
float MultiplierModulator::shaped(double x, float i) const
{
    float a, b;
    startAndPeak(i, a, b);
    return static_cast<float>(a + (b - a) * curve(x, floatValue(m_curveId)));
}

void MultiplierModulator::nextValues(Contexter* c, FlexArray& out, int n)
{
    if (leader != nullptr)
        return;
    // Without the voice's state (a bus chain hands out no contexts) it has no effect.
    if (requiresContext() && contextOf<Context>(c, index) == nullptr)
        return;
    samplesThisBlock = n;
    float const m = nextMultiplier(c);
    m_values.setSingle(m);
    if (!followers.empty())
    {
        handDownBlockLength(this, n);
        float sum = m;
        parallelProcess(c, this, sum);
        // Leader and followers together are capped at 1, so a sum of 1.2 counts as 1.
        m_values.setSingle(std::min(sum, 1.0f));
    }
    if (owner == nullptr)
        return;
    auto* memo = factorMemo(c);
    // The general path is taken when there is no memo or the owner declines to fold the factor.
    if (memo == nullptr || !owner->foldFactorOf(VelocityClass, target, m_values[0], *memo, out))
        owner->adaptToMultipliers(VelocityClass, target, m_intensity.value(), m_values, out);
}
} // namespace ombrix
