#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  Plays the notes as written (plus the transposition), under any chord or none;
    only the playable range, the muted roots and types, and under a chord the forced
    range for notes inside the CTA range apply.
*/
class CTAFree : public CTA
{
public:
    CTAFree() { m_flags = 0; }

    int type() const noexcept override { return TYPE_FREE; }
    juce::String name() const override { return "Free"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTAFree>(*this); }

protected:
    Mapping mapping() const noexcept override { return Mapping::None; }
};
} // namespace vantelo
