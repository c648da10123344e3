#pragma once

#include "vxc/ui/MeterBackground.h"
#include "vxc/ui/MeterNeedle.h"

namespace vxc
{
/*  A needle meter over a 120° scale, in one of three modes: 1 input level and 2
    output level (−50 … 0 dB), 3 gain reduction (−30 … 0 dB). It reads nothing itself:
    the editor's timer hands the level to the needle. The mode selector is built and
    wired but given no bounds, so the meter stays in gain-reduction mode. Message
    thread only.
*/
class Meter : public juce::Component
{
public:
    enum Mode : int
    {
        input = 1,
        output = 2,
        gainReduction = 3
    };

    explicit Meter(SCLookAndFeel& look);

    void paint(juce::Graphics&) override {}
    void resized() override;

    /** Sets both layers to a mode (scale minimum −30 for gain reduction, else −50). */
    void setMode(int mode);

    MeterBackground m_background;
    MeterNeedle m_needle;
    juce::ComboBox m_modeSelector;
    int m_mode = gainReduction;
    float const m_startAngle = 5.0f * juce::MathConstants<float>::pi / 3.0f;
    float const m_endAngle = 7.0f * juce::MathConstants<float>::pi / 3.0f;
};
} // namespace vxc
