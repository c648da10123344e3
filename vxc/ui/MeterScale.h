#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxc
{
class SCLookAndFeel;

/*  What the meter's two layers share: the drawing area (the bounds less 3 on every
    side), the mode, the scale's ends in dB and their angles (radians, clockwise from
    straight up). Message thread only.
*/
class MeterScale : public juce::Component
{
public:
    explicit MeterScale(SCLookAndFeel& look) : m_lookAndFeel(look) {}

    void resized() override;

    /** The angle of a value on the scale, wrapped once below 2π. */
    float angleOf(float value) const;
    /** The point at an angle and radius around a centre. */
    static juce::Point<float> pointAt(juce::Point<float> centre, float angle, float radius);

    juce::Rectangle<int> m_area;
    int m_mode = 3;
    int m_minValue = 0;
    int m_maxValue = 0;
    float m_startAngle = 0.0f;
    float m_endAngle = 0.0f;

protected:
    SCLookAndFeel& m_lookAndFeel;
};
} // namespace vxc
