/*
 * Checks the gain knob's conversions between position, value and decibel text, the list of living
 * knobs, and the drawing of the rotary control. Drawing tests call the look-and-feel directly with
 * strong, distinct colours and then sample pixels at a distance and angle from the centre. Colour
 * predicates with wide tolerances tell body, arc and lines apart despite antialiasing. The list of
 * knobs is static, so its test compares against the size it found at the start.
 */
#include "kormi/ui/Knob.h"
#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace knob_test
{
using kormi::ui::Knob;
using kormi::ui::KnobGain;

struct TaperCase
{
    double proportion;
    double value;
};

TEST(KnobGain, TaperIsTwoLinearSegmentsAroundMinus18Db)
{
    KnobGain knob(juce::Slider::NoTextBox, 7);
    EXPECT_NEAR(KnobGain::taperKnee(), 0.12589253, 1e-7);
    // Half the travel covers 0 to the knee, 10^(-18/20) = 0.1258925, and the other half the rest
    // up to 1. At 0.75 the value is 0.1258925 + 0.5 * 0.8741075 = 0.5629463.
    TaperCase const table[] = {
        { 0.0, 0.0 }, { 0.25, 0.0629463 }, { 0.5, 0.1258925 }, { 0.75, 0.5629463 }, { 1.0, 1.0 }
    };
    for (auto const& c : table)
    {
        EXPECT_NEAR(knob.proportionOfLengthToValue(c.proportion), c.value, 1e-6) << c.proportion;
        EXPECT_NEAR(knob.valueToProportionOfLength(c.value), c.proportion, 1e-6) << c.value;
    }
    // 0.0625 is exact in binary, so the loop hits both the knee at 0.5 and the end at 1.0 without
    // rounding drift.
    for (double p = 0.0; p <= 1.0; p += 0.0625)
        EXPECT_NEAR(knob.valueToProportionOfLength(knob.proportionOfLengthToValue(p)), p, 1e-9) << p;
    EXPECT_EQ(knob.getMinimum(), 0.0);
    EXPECT_EQ(knob.getMaximum(), 1.0);
}

struct TextCase
{
    char const* text;
    double value;
    double tolerance;
};

TEST(KnobGain, DecibelTextsBothWays)
{
    KnobGain knob(juce::Slider::TextBoxBelow, 7);
    // The unit and leading spaces are optional. -144 still converts, to 10^(-7.2), while -144.5
    // and anything lower becomes 0; a tolerance of 0.0 demands exactly that.
    TextCase const fromText[] = {
        { "-inf", 0.0, 0.0 },          { "-144.5", 0.0, 0.0 },
        { "-200 db", 0.0, 0.0 },       { "-144", 6.3095734e-8, 1e-13 },
        { "-6 db", 0.50118723, 1e-7 }, { "0.00 db", 1.0, 1e-7 },
        { "  -20", 0.1, 1e-7 },
    };
    for (auto const& c : fromText)
        EXPECT_NEAR(knob.getValueFromText(c.text), c.value, c.tolerance) << c.text;

    struct ValueCase
    {
        double value;
        char const* text;
    };
    // Only 0 itself reads -inf. 1e-8 would be -160 dB but is held at -144.50, and so is a negative
    // value, for which no logarithm exists. 0.5 gives 20 * log10(0.5) = -6.02.
    ValueCase const toText[] = {
        { 0.0, "-inf" }, { 1.0, "0.00 db" }, { 0.5, "-6.02 db" }, { 1e-8, "-144.50 db" }, { -0.5, "-144.50 db" },
    };
    for (auto const& c : toText)
        EXPECT_EQ(knob.getTextFromValue(c.value), juce::String(c.text)) << c.value;

    // The text box shows the same texts.
    knob.setValue(0.5, juce::dontSendNotification);
    EXPECT_EQ(knob.getTextFromValue(knob.getValue()), "-6.02 db");
}

TEST(Knob, FormatterAndRegistry)
{
    // Knobs made elsewhere may already be registered, so all indices below are relative to this
    // count.
    auto const before = Knob::m_instances.size();
    {
        Knob a(juce::Slider::NoTextBox, 0);
        KnobGain b(juce::Slider::NoTextBox, 7);
        // An ASSERT, because the indexing that follows would run past the end if a knob were not
        // registered.
        ASSERT_EQ(Knob::m_instances.size(), before + 2);
        EXPECT_EQ(Knob::m_instances[before], &a);
        EXPECT_EQ(Knob::m_instances[before + 1], &b);
        EXPECT_EQ(&a.getLookAndFeel(), a.m_lookAndFeel.get());
        EXPECT_EQ(a.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(a.m_lookAndFeel->m_flags, 0u);

        a.setRange(0, 127, 1);
        EXPECT_EQ(a.getTextFromValue(64), "64");
        a.m_textFromValue = [](double v) { return "C" + juce::String((int) v); };
        // The formatter replaces the default text entirely, and the change takes effect on the
        // next call.
        EXPECT_EQ(a.getTextFromValue(64), "C64");

        // The text box's font: the look-and-feel's when it has one, else the label's own.
        juce::Label box;
        box.setFont(juce::Font(11.0f));
        EXPECT_EQ(a.m_lookAndFeel->getLabelFont(box).getHeight(), 11.0f);
        a.m_lookAndFeel->m_labelFont = std::make_unique<juce::Font>(17.0f, juce::Font::bold);
        EXPECT_EQ(a.m_lookAndFeel->getLabelFont(box).getHeight(), 17.0f);
        EXPECT_TRUE(a.m_lookAndFeel->getLabelFont(box).isBold());
    }
    // Both knobs have left their scope and must have removed themselves, or the list would hold
    // dangling pointers.
    EXPECT_EQ(Knob::m_instances.size(), before);
}

// Rendering with plain colours: blue body, white lines, red arc, on black.
struct Render
{
    // Angles are in radians, clockwise from straight up, so a proportion of 0.5 points at 0.
    static constexpr float START = -2.5f;
    static constexpr float END = 2.5f;

    juce::Image image;

    // The knob is never painted as a component; it only lends its look-and-feel and its enabled
    // state. The colours are replaced after construction so that samples can be told apart.
    Render(int w, int h, unsigned int flags, float proportion, bool enabled = true)
        : image(juce::Image::ARGB, w, h, true)
    {
        juce::Component parent;
        Knob knob(juce::Slider::NoTextBox, flags);
        parent.addAndMakeVisible(knob);
        parent.setEnabled(enabled);
        auto& lnf = *knob.m_lookAndFeel;
        lnf.m_bodyColour = juce::Colour(0xFF0000FF);
        lnf.m_lineColour = juce::Colours::white;
        lnf.m_arcColour = juce::Colour(0xFFFF0000);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        lnf.drawRotarySlider(g, 0, 0, w, h, proportion, START, END, knob);
    }

    // Turns a distance and a clockwise angle into a pixel; cosine is subtracted because y grows
    // downwards. From (24.5, 24.5), distance 14 at angle 1.2 gives (37.55, 19.43), so pixel (37,
    // 19).
    juce::Colour at(float cx, float cy, float distance, float angle) const
    {
        return image.getPixelAt((int) std::floor(cx + distance * std::sin(angle)),
                                (int) std::floor(cy - distance * std::cos(angle)));
    }
};

bool isWhite(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}
bool isBody(juce::Colour c)
{
    // Red may reach 130 because the body is brighter towards its centre, which lifts the other
    // channels of the pure blue.
    return c.getBlue() > 150 && c.getRed() < 130;
}
bool isArc(juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() < 100 && c.getBlue() < 100;
}
bool isBlack(juce::Colour c)
{
    return c.getRed() < 30 && c.getGreen() < 30 && c.getBlue() < 30;
}
// A thin line in white covers pixels partly: some grey.
bool isLine(juce::Colour c)
{
    return !isBlack(c) && std::abs(c.getRed() - c.getGreen()) < 40 && std::abs(c.getGreen() - c.getBlue()) < 40;
}

// A 48 x 48 knob: centre (24, 24), radius 20, small body 15, pointer from 13 to 6.5.
// Pixel centres sit half a pixel off the integer coordinates, hence the .5s.
TEST(KnobDrawing, GeometryOfA48PixelKnob)
{
    {
        Render const r(48, 48, 0, 0.5f); // pointer straight up
        float const cx = 24.5f, cy = 24.5f;
        EXPECT_TRUE(isBody(r.at(cx, cy, 14.0f, 1.2f)));
        EXPECT_TRUE(isBlack(r.at(cx, cy, 16.5f, 1.2f))) << "body radius 15";
        // Samples rows 16 up to 12 in the centre column, well inside the pointer's ends.
        for (float d = 8.0f; d <= 12.0f; d += 1.0f)
            EXPECT_TRUE(isWhite(r.image.getPixelAt(24, (int) (24.0f - d)))) << d;
        // Round caps reach 1 px past the ends: 14 and 5.5 from the centre.
        EXPECT_FALSE(isWhite(r.image.getPixelAt(24, 9))) << "pointer starts at 13";
        EXPECT_FALSE(isWhite(r.image.getPixelAt(24, 19))) << "pointer ends at 6.5";
        // Brighter at the centre than near the rim.
        EXPECT_GT(r.image.getPixelAt(24, 30).getRed(), r.at(cx, cy, 13.5f, 2.0f).getRed());
        testing_support::saveSnapshot(r.image, "kormi/ui/knob-flags0.png");
    }
    {
        Render const r(48, 48, Knob::ARC | Knob::TICKS | Knob::OUTLINE, 0.5f);
        float const cx = 24.5f, cy = 24.5f;
        // Ticks lie at -2.5 + i 0.625; 0.9 and -0.9 fall between two of them.
        EXPECT_TRUE(isArc(r.at(cx, cy, 17.4f, -0.9f))) << "arc at 0.87 r up to the value";
        EXPECT_TRUE(isBlack(r.at(cx, cy, 17.4f, 0.9f))) << "no arc past the value";
        EXPECT_TRUE(isLine(r.at(cx, cy, 19.9f, 0.9f))) << "outline at r = 20, in the ticks' colour";
        EXPECT_TRUE(isBlack(r.at(cx, cy, 21.7f, 0.9f)));
        EXPECT_TRUE(isLine(r.at(cx, cy, 18.4f, 1.25f))) << "tick 6";
        // Tick 6 is at -2.5 + 6 * 0.625 = 1.25 and tick 7 at 1.875, so 1.5625 is halfway between
        // them.
        EXPECT_TRUE(isBlack(r.at(cx, cy, 18.4f, 1.5625f))) << "between ticks 6 and 7";
        EXPECT_TRUE(isBody(r.at(cx, cy, 14.0f, 0.9f)));
        testing_support::saveSnapshot(r.image, "kormi/ui/knob-flags7.png");
    }
    {
        Render const r(48, 48, 0x17, 0.5f); // full body covers arc and ticks
        float const cx = 24.5f, cy = 24.5f;
        EXPECT_TRUE(isBody(r.at(cx, cy, 17.4f, -0.9f)));
        EXPECT_TRUE(isBody(r.at(cx, cy, 18.5f, 0.9f)));
        EXPECT_EQ(testing_support::countWhere(r.image, r.image.getBounds(), isArc), 0);
    }
}

TEST(KnobDrawing, WideKnobAndNoRoom)
{
    {
        // The radius is half the smaller side less 4: 40 / 2 - 4 = 16. The outline then spans 32
        // px plus its own thickness, about 33.
        Render const r(100, 40, Knob::OUTLINE | Knob::TICKS, 0.5f); // radius 16, centre (50, 20)
        auto const ink = testing_support::boundsWhere(r.image, r.image.getBounds(), isWhite);
        EXPECT_NEAR(ink.getCentreX(), 50, 1);
        EXPECT_NEAR(ink.getY(), 20 - 16, 1);
        EXPECT_NEAR(ink.getWidth(), 33, 2);
    }
    // By the same sum, 8 px leaves a radius of 0 and 6 px a negative one. Body and arc must be
    // skipped there, while the pointer is still drawn.
    for (int size : { 8, 6 })
    {
        Render const r(size, 48, 0x17, 0.5f);
        EXPECT_EQ(testing_support::countWhere(r.image, r.image.getBounds(), isBody), 0) << size;
        EXPECT_EQ(testing_support::countWhere(r.image, r.image.getBounds(), isArc), 0) << size;
        EXPECT_GT(testing_support::countWhere(r.image, r.image.getBounds(), [](juce::Colour c) { return !isBlack(c); }),
                  0)
            << "the pointer alone";
    }
}

TEST(KnobDrawing, DisabledParentDrawsTheDisabledColours)
{
    Render const r(48, 48, Knob::TICKS | Knob::OUTLINE, 0.5f, false);
    // The constructor set a white line colour and a blue body, so finding neither shows that the
    // disabled colours take over.
    EXPECT_EQ(testing_support::countWhere(r.image, r.image.getBounds(), isWhite), 0);
    EXPECT_EQ(testing_support::countWhere(r.image, r.image.getBounds(), isBody), 0);
    // The disabled line colour, light enough (3:1 on the window) that a dead knob still
    // shows where it stands.
    auto const rim = r.image.getPixelAt(24, 24 - 13);
    auto const disabled = kormi::ui::Constants::Color::KNOB_LINE_DISABLED;
    // The sampled pixel (24, 11) lies on the outer end of the pointer, which stands straight up at
    // 0.5.
    EXPECT_NEAR(rim.getRed(), disabled.getRed(), 12);
    EXPECT_NEAR(rim.getBlue(), disabled.getBlue(), 12);
}

// With only the outline flag the arc takes whatever colour the context had.
TEST(KnobDrawing, LoneOutlineKeepsTheCallersColour)
{
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    Knob knob(juce::Slider::NoTextBox, Knob::OUTLINE);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    // Must come before the draw call, since the outline is expected in whatever colour the context
    // holds at that point.
    g.setColour(juce::Colour(0xFF00FF00));
    knob.m_lookAndFeel->drawRotarySlider(g, 0, 0, 48, 48, 0.5f, Render::START, Render::END, knob);
    // Straight down is an angle of about 3.14, beyond the travel's end at 2.5, so the outline
    // leaves a gap there.
    auto const outline = image.getPixelAt(24 + 20 * 0, 24 + 20); // straight down lies outside the travel
    EXPECT_TRUE(isBlack(outline));
    // An angle of 1.5 is inside the travel and gives pixel (44, 23). At distance 20 it is clear of
    // the body, whose radius is 15.
    auto const side =
        image.getPixelAt((int) std::floor(24.5f + 20 * std::sin(1.5f)), (int) std::floor(24.5f - 20 * std::cos(1.5f)));
    // A 1 px arc covers the pixel partly: green, not body blue or line white.
    EXPECT_GT(side.getGreen(), 60);
    EXPECT_LT(side.getRed(), 30);
    EXPECT_LT(side.getBlue(), 30);
}
} // namespace knob_test
} // namespace
