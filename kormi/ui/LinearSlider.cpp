#include "kormi/ui/LinearSlider.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace kormi::ui
{
namespace
{
namespace linear_slider
{
constexpr float TRACK_WIDTH = 6.0f;
constexpr float TRACK_SHARE = 0.2f;
constexpr int THUMB_RADIUS = 12;
constexpr float HALO_LONG = 12.0f, HALO_SHORT = 8.0f;
constexpr float BODY_LONG = 10.0f, BODY_SHORT = 7.0f;
constexpr float BODY_CORNER = 4.0f, FACE_CORNER = 3.0f;
constexpr int RIM = 2;
constexpr float GRIP_LONG = 3.0f;
constexpr juce::uint8 HALO_ALPHA = 0x99;

/** A rectangle of half-sizes (hw, hh) centred on p. */
juce::Rectangle<float> around(juce::Point<float> p, float hw, float hh)
{
    return { p.x - hw, p.y - hh, 2.0f * hw, 2.0f * hh };
}
} // namespace linear_slider
} // namespace

LinearSlider::LinearSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition)
    : TooltipSlider(style, juce::Slider::NoTextBox)
{
    setLookAndFeel(&m_lookAndFeel);
}

LinearSlider::~LinearSlider()
{
    setLookAndFeel(nullptr);
}

int LinearSlider::LookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    return zsf::scaled(linear_slider::THUMB_RADIUS);
}

void LinearSlider::LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider::SliderStyle,
                                                 juce::Slider& slider)
{
    using namespace linear_slider;
    bool const horizontal = slider.isHorizontal();
    float const t = std::min(TRACK_SHARE * (float) (horizontal ? height : width), zsf::scaled(TRACK_WIDTH));

    float const fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Point<float> const start =
        horizontal ? juce::Point<float>(fx, fy + fh / 2) : juce::Point<float>(fx + fw / 2, fy + fh);
    juce::Point<float> const end =
        horizontal ? juce::Point<float>(fx + fw, fy + fh / 2) : juce::Point<float>(fx + fw / 2, fy);
    juce::Point<float> const thumb =
        horizontal ? juce::Point<float>(sliderPos, fy + fh / 2) : juce::Point<float>(fx + fw / 2, sliderPos);

    juce::PathStrokeType const stroke(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path background;
    background.startNewSubPath(start);
    background.lineTo(end);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(background, stroke);

    juce::Path value;
    value.startNewSubPath(start);
    value.lineTo(thumb);
    g.setColour(slider.findColour(juce::Slider::trackColourId));
    g.strokePath(value, stroke);

    auto const c = slider.findColour(juce::Slider::thumbColourId);
    auto const l = c.brighter(0.4f);
    auto const lit = l.withAlpha(c.getAlpha());

    auto const* tooltipSlider = dynamic_cast<TooltipSlider const*>(&slider);
    if (tooltipSlider != nullptr && tooltipSlider->m_mouseOver)
    {
        float const hw = zsf::scaled(horizontal ? HALO_LONG : HALO_SHORT);
        float const hh = zsf::scaled(horizontal ? HALO_SHORT : HALO_LONG);
        g.setColour(l.withAlpha(HALO_ALPHA));
        g.fillRoundedRectangle(around(thumb, hw, hh), zsf::scaled(BODY_CORNER));
    }

    float const bw = zsf::scaled(horizontal ? BODY_LONG : BODY_SHORT);
    float const bh = zsf::scaled(horizontal ? BODY_SHORT : BODY_LONG);
    auto const body = around(thumb, bw, bh);
    g.setColour(lit);
    g.fillRoundedRectangle(body, zsf::scaled(BODY_CORNER));

    float const b = (float) zsf::scaled(RIM);
    auto const face = juce::Rectangle<float>(body.getX() + b, body.getY() + b, std::max(0.0f, body.getWidth() - 2 * b),
                                             std::max(0.0f, body.getHeight() - 2 * b));
    g.setColour(c);
    g.fillRoundedRectangle(face, zsf::scaled(FACE_CORNER));

    g.setColour(lit);
    g.fillRect(horizontal ? around(thumb, 1.0f, zsf::scaled(GRIP_LONG)) : around(thumb, zsf::scaled(GRIP_LONG), 1.0f));
}
} // namespace kormi::ui
