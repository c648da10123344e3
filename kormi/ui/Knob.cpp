#include "kormi/ui/Knob.h"

#include "kormi/ui/uidef.h"

#include <cmath>
#include <cstdlib>

namespace kormi::ui
{
namespace
{
// The drawing keeps this margin inside the bounds on every side.
constexpr float KNOB_MARGIN = 4.0f;
constexpr float ARC_RADIUS = 0.87f; // of r; computed as r - 0.13 r
constexpr float ARC_THICKNESS = 0.25f; // of r
constexpr float TICK_OUTER = 0.98f; // of r
constexpr float TICK_INNER = 0.85f; // of r
constexpr int TICK_COUNT = 9;
constexpr float SMALL_BODY = 0.75f; // of r, without FULL_BODY
constexpr float POINTER_INSET = 2.0f; // pointer starts this far inside the body
constexpr float POINTER_THICKNESS = 2.0f;
constexpr float BODY_HIGHLIGHT = 0.4f; // brighter() amount at the body's centre

constexpr double GAIN_FLOOR_DB = -144.5;
constexpr char const* MINUS_INFINITY = "-inf";

/** The point at distance d and angle t (clockwise from twelve o'clock) from c. */
juce::Point<float> polar(juce::Point<float> c, float d, float t)
{
    return { c.x + d * std::sin(t), c.y - d * std::cos(t) };
}

void strokeLine(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    juce::Path p;
    p.startNewSubPath(from);
    p.lineTo(to);
    g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeArc(juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float thickness)
{
    juce::Path p;
    p.addCentredArc(c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

} // namespace

Knob::LookAndFeel::LookAndFeel()
    : m_bodyColour(Constants::Color::BACKGROUND_TAB), m_bodyColourDisabled(0xFF464646),
      m_lineColour(Constants::Color::STD_OUTLINE), m_lineColourDisabled(Constants::Color::KNOB_LINE_DISABLED),
      m_arcColour(Constants::Color::KNOB_ARC)
{
}

Knob::LookAndFeel::~LookAndFeel() = default;

juce::Font Knob::LookAndFeel::getLabelFont(juce::Label& label)
{
    return m_labelFont != nullptr ? *m_labelFont : label.getFont();
}

void Knob::LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                         juce::Slider& slider)
{
    float const rw = std::max((float) width - 2 * KNOB_MARGIN, 0.0f) / 2;
    float const rh = std::max((float) height - 2 * KNOB_MARGIN, 0.0f) / 2;
    juce::Point<float> const c { (float) x + KNOB_MARGIN + rw, (float) y + KNOB_MARGIN + rh };
    float const r = std::min(rw, rh);
    float const a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    bool const enabled = slider.isEnabled();
    auto const body = enabled ? m_bodyColour : m_bodyColourDisabled;
    auto const line = enabled ? m_lineColour : m_lineColourDisabled;

    // With no room the ring and the body have no size; they are skipped rather than
    // drawn as dots by their round caps.
    if (r > 0.0f)
    {
        if ((m_flags & ARC) != 0)
        {
            g.setColour(m_arcColour);
            strokeArc(g, c, r - (1.0f - ARC_RADIUS) * r, rotaryStartAngle, a, ARC_THICKNESS * r);
        }
        if ((m_flags & TICKS) != 0)
        {
            g.setColour(line);
            for (int i = 0; i < TICK_COUNT; ++i)
            {
                float const t = rotaryStartAngle + (float) i * 0.125f * (rotaryEndAngle - rotaryStartAngle);
                strokeLine(g, polar(c, TICK_OUTER * r, t), polar(c, TICK_INNER * r, t), 1.0f);
            }
        }
        // The outline keeps whatever colour was set last (ticks, arc or the caller's).
        if ((m_flags & OUTLINE) != 0)
            strokeArc(g, c, r, rotaryStartAngle, rotaryEndAngle, 1.0f);
    }

    float const r2 = (m_flags & FULL_BODY) != 0 ? r : SMALL_BODY * r;
    if (r2 > 0.0f)
    {
        g.setGradientFill(
            juce::ColourGradient(body.brighter(BODY_HIGHLIGHT), c.x, c.y, body, c.x + r2, c.y + r2, true));
        g.fillEllipse(c.x - r2, c.y - r2, 2 * r2, 2 * r2);
    }

    g.setColour(line);
    float const r3 = r2 - POINTER_INSET;
    strokeLine(g, polar(c, r3, a), polar(c, 0.5f * r3, a), POINTER_THICKNESS);
}

Knob::Knob(juce::Slider::TextEntryBoxPosition textBox, unsigned int const& styleFlags)
    : TooltipSlider(juce::Slider::RotaryHorizontalVerticalDrag, textBox), m_lookAndFeel(std::make_unique<LookAndFeel>())
{
    m_lookAndFeel->m_flags = styleFlags;
    setLookAndFeel(m_lookAndFeel.get());
}

Knob::~Knob()
{
    // Before the look-and-feel goes, so nothing holds it dangling.
    setLookAndFeel(nullptr);
}

juce::String Knob::getTextFromValue(double value)
{
    return m_textFromValue ? m_textFromValue(value) : juce::Slider::getTextFromValue(value);
}

KnobGain::KnobGain(juce::Slider::TextEntryBoxPosition textBox, unsigned int const& styleFlags)
    : Knob(textBox, styleFlags)
{
    setRange(0.0, 1.0, 0.0);
}

KnobGain::~KnobGain() = default;

float KnobGain::taperKnee()
{
    return std::pow(10.0f, -0.9f);
}

double KnobGain::proportionOfLengthToValue(double proportion)
{
    float const k = taperKnee();
    if (proportion <= 0.5)
        return 2.0 * proportion * k;
    return k + 2.0 * (proportion - 0.5) * (1.0f - k);
}

double KnobGain::valueToProportionOfLength(double value)
{
    float const k = taperKnee();
    if (value <= k)
        return value * 0.5 / k;
    return 0.5 + 0.5 * (value - k) / (1.0f - k);
}

juce::String KnobGain::getTextFromValue(double value)
{
    if (value == 0.0)
        return MINUS_INFINITY;
    float const v = (float) value;
    double const dB = v > 0.0f ? std::max(20.0 * std::log10(v), GAIN_FLOOR_DB) : GAIN_FLOOR_DB;
    return juce::String(dB, 2) + " db";
}

double KnobGain::getValueFromText(juce::String const& text)
{
    if (text == MINUS_INFINITY)
        return 0.0;
    // The leading number, as atof reads it: a unit after it is ignored.
    float const dB = (float) std::atof(text.toRawUTF8());
    if (dB <= GAIN_FLOOR_DB)
        return 0.0;
    return std::pow(10.0f, 0.05f * dB);
}
} // namespace kormi::ui
