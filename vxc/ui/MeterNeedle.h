#pragma once

#include "vxc/ui/MeterScale.h"

namespace vxc
{
/*  The meter's needle: a line from the middle of the bottom edge at the angle of the
    shown level, limited to the scale. The editor writes m_value and repaints it. */
class MeterNeedle : public MeterScale
{
public:
    explicit MeterNeedle(SCLookAndFeel& look) : MeterScale(look) {}
    void paint(juce::Graphics& g) override;

    /** The angle the needle stands at for m_value. */
    float needleAngle() const;

    float m_value = 0.0f; ///< dB
};
} // namespace vxc
