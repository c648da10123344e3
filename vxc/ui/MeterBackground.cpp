/*
 * Paints the panel and then the ticks, placing each one with the angle rule the needle also uses.
 */
#include "vxc/ui/MeterBackground.h"

#include "vxc/ui/SCLookAndFeel.h"

#include <cstdlib>

namespace vxc
{
void MeterBackground::paint(juce::Graphics& g)
{
    auto const area = m_area.toFloat();
    g.setColour(m_lookAndFeel.m_meterFace);
    g.fillRoundedRectangle(area, 1.0f);

    juce::Point<float> const centre(area.getX() + area.getWidth() * 0.5f, area.getBottom());
    float const radius = std::min(0.7f * area.getWidth(), 0.7f * area.getHeight());
    // A step of 0 would divide by zero in the next statement.
    if (m_step <= 0)
        return;
    // From −30 to 0 in steps of 1, n is 30 and the loop draws 31 ticks, both ends included.
    int const n = std::abs(m_maxValue - m_minValue) / m_step;
    g.setColour(m_lookAndFeel.m_meterScale);
    for (int i = 0; i <= n; ++i)
    {
        float const value = (float) (m_minValue + i * m_step);
        auto const inner = pointAt(centre, angleOf(value), radius);
        float const distance = inner.getDistanceFrom(centre);
        if (distance <= 0.0f)
            continue;
        // The distance cancels out: every fifth tick is 7 × 1.5 = 10.5 long and the others 5.25,
        // whatever the radius.
        float const d = (i % 5 == 0 ? 1.0f : 2.0f) * distance / 1.5f;
        auto const outer = inner + (inner - centre) * 7.0f / d;
        g.drawArrow({ inner, outer }, 2.0f, 0.0f, 0.0f);
    }
}
} // namespace vxc
