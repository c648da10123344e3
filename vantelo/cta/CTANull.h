#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  The rule that changes nothing ("Bypass"): every event passes unchanged, also under
    no chord and whatever the transposition.
*/
class CTANull : public CTA
{
public:
    CTANull()
    {
        m_tjp = TJP_STOP;
        m_flags = 0;
    }

    int type() const noexcept override { return TYPE_NULL; }
    juce::String name() const override { return "Bypass"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTANull>(*this); }
    bool isNull() const noexcept override { return true; }

    int processNote(int note, Chord const&, KeyNote const&, Chord const*, int) const override { return note; }
};
} // namespace vantelo
