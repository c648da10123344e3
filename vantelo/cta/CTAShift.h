#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  The root-shift rules: notes move from the key note to the target root, upwards
    (U-Shift), to the nearest (N-Shift) or downwards (D-Shift), then their tones adapt
    by the rule's kind. U-Shift and D-Shift wrap at the limit key when one is set.
*/
class CTAShift : public CTA
{
public:
    bool subScales() const noexcept override { return true; }

protected:
    // Pitch class of the limit key, or -1 when none is set.
    int limitPitchClass() const noexcept { return m_limitKey.m_number < 0 ? -1 : m_limitKey.pitchClass(); }
};

class CTAUShift : public CTAShift
{
public:
    int type() const noexcept override { return TYPE_USHIFT; }
    juce::String name() const override { return "U-Shift"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTAUShift>(*this); }

protected:
    // Up 0..11; one octave lower when the shift goes past the limit key.
    int chordShift(int k, int r) const noexcept override
    {
        auto const up = ((r - k) % 12 + 12) % 12;
        auto const limit = limitPitchClass();
        if (limit >= 0 && up > ((limit - k) % 12 + 12) % 12)
            return up - 12;
        return up;
    }
};

class CTANShift : public CTAShift
{
public:
    int type() const noexcept override { return TYPE_NSHIFT; }
    juce::String name() const override { return "N-Shift"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTANShift>(*this); }
};

class CTADShift : public CTAShift
{
public:
    int type() const noexcept override { return TYPE_DSHIFT; }
    juce::String name() const override { return "D-Shift"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTADShift>(*this); }

protected:
    // Down -11..0; one octave higher when the shift goes below the limit key.
    int chordShift(int k, int r) const noexcept override
    {
        auto const down = -(((k - r) % 12 + 12) % 12);
        auto const limit = limitPitchClass();
        if (limit >= 0 && down < -(((k - limit) % 12 + 12) % 12))
            return down + 12;
        return down;
    }
};
} // namespace vantelo
