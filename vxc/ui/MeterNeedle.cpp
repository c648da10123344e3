/*
 * Draws the needle from the same centre as the ticks, a little longer than their inner radius.
 */
#include "vxc/ui/MeterNeedle.h"

#include "vxc/ui/SCLookAndFeel.h"

namespace vxc
{
float MeterNeedle::needleAngle() const
{
    // Levels beyond the scale rest at its end: in input mode −100 dB is shown at −50.
    return angleOf(juce::jlimit((float) m_minValue, (float) m_maxValue, m_value));
}

void MeterNeedle::paint(juce::Graphics& g)
{
    auto const area = m_area.toFloat();
    juce::Point<float> const centre(area.getX() + area.getWidth() * 0.5f, area.getBottom());
    float const length = std::min(0.75f * area.getWidth(), 0.75f * area.getHeight());
    g.setColour(m_lookAndFeel.m_needle);
    g.drawArrow({ centre, pointAt(centre, needleAngle(), length) }, 2.0f, 0.0f, 0.0f); // a bar with no head
}
} // namespace vxc
