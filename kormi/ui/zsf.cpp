/*
 * Keeps the stored multiplier in step with the user and forced zoom factors: a change to either
 * one ends in update().
 */
#include "kormi/ui/zsf.h"

namespace kormi::ui
{
void zsf::setUser(float f)
{
    if (f >= 0.0f)
        m_user = f;
    else
        m_user.reset();
    update();
}

void zsf::setForced(std::optional<float> f)
{
    m_forced = f;
    update();
}

void zsf::setForced(float f)
{
    if (f == 1.0f || f < 0.0f)
        m_forced.reset();
    else
        m_forced = f;
    update();
}

float zsf::forcedFor(int width, int height, int baseWidth, int baseHeight)
{
    // A 1366 x 768 display gives 1229 x 691, so the ratios are 0.878 and 0.735 and the result is
    // 0.735.
    int const w = (int) ((float) width * 0.9f);
    int const h = (int) ((float) height * 0.9f);
    float const fw = w >= baseWidth ? 1.0f : (float) w / (float) baseWidth;
    float const fh = h >= baseHeight ? 1.0f : (float) h / (float) baseHeight;
    return std::min(fw, fh);
}

void zsf::applyUserPercent(int percent)
{
    if (percent == 100)
    {
        m_user.reset();
        update();
    }
    else
    {
        setUser((float) percent / 100.0f);
    }
}

void zsf::update()
{
    // With neither factor set, the multiplier stays empty and sizes pass through without the
    // minimum of 1.
    if (m_user && m_forced)
        m_multiplier = *m_user * *m_forced;
    else if (m_user)
        m_multiplier = m_user;
    else
        m_multiplier = m_forced;
}
} // namespace kormi::ui
