#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  Keeps the notes where they are written and only adapts their tones to the target
    chord (no key or root shift).
*/
class CTAFixed : public CTA
{
public:
    int type() const noexcept override { return TYPE_FIXED; }
    juce::String name() const override { return "Fixed"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTAFixed>(*this); }

protected:
    Mapping mapping() const noexcept override { return Mapping::TonesOnly; }
};
} // namespace vantelo
