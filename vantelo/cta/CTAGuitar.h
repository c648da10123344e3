#pragma once

#include "vantelo/cta/CTA.h"

namespace vantelo
{
/*  Moves the notes to the nearest root (-6..+6 semitones) and adapts their tones, as a
    guitar part keeps its hand position.
*/
class CTAGuitar : public CTA
{
public:
    int type() const noexcept override { return TYPE_GUITAR; }
    juce::String name() const override { return "Guitar"; }
    std::unique_ptr<CTA> clone() const override { return std::make_unique<CTAGuitar>(*this); }
};
} // namespace vantelo
