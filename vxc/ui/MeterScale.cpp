/*
 * Derives the drawing area from the bounds and turns dB values into angles and points for both
 * layers.
 */
#include "vxc/ui/MeterScale.h"

#include <cmath>

namespace vxc
{
void MeterScale::resized()
{
    m_area = getLocalBounds().reduced(3);
    m_area.setSize(std::max(0, m_area.getWidth()), std::max(0, m_area.getHeight()));
    repaint();
}

float MeterScale::angleOf(float value) const
{
    float const span = (float) (m_maxValue - m_minValue);
    float angle = m_startAngle;
    // An empty range gives the start angle instead of a division by zero.
    if (span != 0.0f)
        angle += (value - (float) m_minValue) * (m_endAngle - m_startAngle) / span;
    // On −30 … 0 dB over 300° … 420°, −20 gives 340° and stays, while −5 gives 400° and becomes
    // 40°.
    if (angle > juce::MathConstants<float>::twoPi)
        angle -= juce::MathConstants<float>::twoPi;
    return angle;
}

juce::Point<float> MeterScale::pointAt(juce::Point<float> centre, float angle, float radius)
{
    return centre.getPointOnCircumference(radius, angle);
}
} // namespace vxc
