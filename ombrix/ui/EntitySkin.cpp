/*
 * Derives a skin colour from a parent's by pulling its red, green and blue towards black or white.
 */
#include "ombrix/ui/EntitySkin.h"

#include <cmath>

namespace ombrix::ui
{
juce::Colour EntitySkin::shade(juce::Colour own, std::optional<float> const& shade, juce::Colour const* parent)
{
    if (!shade.has_value() || parent == nullptr)
        return own;
    float const f = *shade;
    auto channel = [f](juce::uint8 c) -> juce::uint8 {
        float const v = (float) c;
        // A shade of 1 turns 100 into 50; a shade of 0 keeps it.
        if (f >= 0.0f)
            return (juce::uint8)(v * (1.0f / (f + 1.0f)));
        // A shade of -1 turns 100 into 255 - 155 / 2 = 177.5, cut to 177.
        return (juce::uint8)(std::fma(-1.0f / (std::abs(f) + 1.0f), 255.0f - v, 255.0f));
    };
    return juce::Colour(channel(parent->getRed()), channel(parent->getGreen()), channel(parent->getBlue()),
                        parent->getAlpha());
}
} // namespace ombrix::ui
