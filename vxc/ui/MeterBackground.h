#pragma once

#include "vxc/ui/MeterScale.h"

namespace vxc
{
/*  The meter's face: a rounded panel with one tick per m_step dB along a 120° arc
    around the middle of its bottom edge, long every 5 ticks. Cached as an image by the
    meter, so it is drawn again only after a mode change or a resize.
*/
class MeterBackground : public MeterScale
{
public:
    using MeterScale::MeterScale;
    void paint(juce::Graphics& g) override;

    int m_step = 1;
};
} // namespace vxc
