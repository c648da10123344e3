#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  Passes every event unchanged: the engine's rule for tracks that play audio loops,
    whose events are triggers rather than notes.
*/
class CTAVoid : public CTA
{
public:
    CTAVoid()
    {
        m_tjp = TJP_STOP;
        m_flags = 0;
    }

    int type() const noexcept override { return TYPE_VOID; }
    juce::String name() const override { return "Void"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTAVoid>(*this); }
    bool isNull() const noexcept override { return true; }

    int processNote(int note, Chord const&, KeyNote const&, Chord const*, int) const override { return note; }
};
} // namespace vantelo
