/*
 * Checks the look, layout and stepping of the faders and spin fields. Widgets are painted into
 * images, and colour predicates then count the matching pixels or find the box around them; the
 * spin buttons are driven by calling their click handlers directly. The zoom multiplier is state
 * shared between tests, so the fader fixture and the panel test reset it before they build a
 * slider, because the expected pixel positions hold for the unzoomed size. Value changes from the
 * spin buttons reach listeners through the message loop, which a test has to pump before it counts
 * them.
 */
#include "kormi/ui/LinearSlider.h"
#include "kormi/ui/SpinSlider.h"
#include "kormi/ui/zsf.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace sliders_test
{
using kormi::ui::LinearSlider;
using kormi::ui::SpinSlider;
using testing_support::boundsWhere;
using testing_support::countWhere;

juce::Colour const kThumb { 0xFFFF0000 };

/** A 200 x 40 horizontal fader at its middle (thumb centre (100, 20)), unzoomed. */
struct Fader
{
    Fader()
    {
        // A zoom left behind by another test would scale the thumb and track and shift each pixel
        // position tested below.
        kormi::ui::zsf::m_multiplier.reset();
        slider.setRange(0.0, 1.0);
        slider.setValue(0.5, juce::dontSendNotification);
        // Background, value track and thumb are pure blue, green and red, so the channels of a
        // pixel are enough to tell which part it belongs to.
        slider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xFF0000FF));
        slider.setColour(juce::Slider::trackColourId, juce::Colour(0xFF00FF00));
        slider.setColour(juce::Slider::thumbColourId, kThumb);
        slider.setSize(200, 40);
    }
    LinearSlider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
};

bool isFace(juce::Colour p)
{
    return p.getAlpha() > 200 && p.getRed() > 200 && p.getGreen() < 30;
}
// The rim and the grip share a lighter thumb colour. For (255, 0, 0), brighter(0.4f) moves each
// channel towards 255 by 1 - 1 / 1.4, about 0.29, so green comes to about 72. With 8 allowed
// either way it cannot be taken for the face, whose green is under 30.
bool isRim(juce::Colour p)
{
    auto const l = kThumb.brighter(0.4f);
    return p.getAlpha() > 200 && std::abs(p.getRed() - l.getRed()) < 8 && std::abs(p.getGreen() - l.getGreen()) < 8;
}

TEST(LinearSlider, TrackThumbRimAndGripUnzoomed)
{
    Fader f;
    EXPECT_EQ(f.slider.getLookAndFeel().getSliderThumbRadius(f.slider), 12);
    auto const image = testing_support::snapshotOf(f.slider, "kormi/ui/linear-slider.png");

    // At value 0.5 the thumb ends at x = 110, so the column at x = 150 crosses only the unfilled
    // track, and the height of the blue box is the track's thickness. Blended edge pixels may fall
    // on either side of the threshold, hence 5 or 6.
    auto const blue = [](juce::Colour p) { return p.getAlpha() > 128 && p.getBlue() > 128 && p.getRed() < 64; };
    auto const track = boundsWhere(image, { 150, 0, 1, 40 }, blue);
    EXPECT_LE(track.getHeight(), 6);
    EXPECT_GE(track.getHeight(), 5);

    // The body is face and rim together: 20 x 14 from (90, 13), which puts its centre on the
    // fader's (100, 20).
    auto const body = boundsWhere(image, { 80, 0, 40, 40 }, [](juce::Colour p) { return isFace(p) || isRim(p); });
    EXPECT_EQ(body, juce::Rectangle<int>(90, 13, 20, 14));
    auto const face = boundsWhere(image, { 80, 0, 40, 40 }, isFace);
    EXPECT_EQ(face, juce::Rectangle<int>(92, 15, 16, 10)); // a 2-pixel rim
    EXPECT_EQ(countWhere(image, face.reduced(2), isRim), 2 * 6); // the grip, inside the face's corners
    // Value track from the left up to the thumb only.
    auto const green = [](juce::Colour p) { return p.getAlpha() > 128 && p.getGreen() > 128 && p.getRed() < 64; };
    // Both windows stop 10 pixels short of the body, which spans x = 90 to 110, so the thumb's own
    // pixels do not enter the counts.
    EXPECT_GT(countWhere(image, { 20, 0, 60, 40 }, green), 0);
    EXPECT_EQ(countWhere(image, { 120, 0, 80, 40 }, green), 0);
}

TEST(LinearSlider, HaloOnlyWhileHovered)
{
    Fader f;
    // The probe lies one pixel left of the thumb's body, which starts at x = 90, and above the
    // track, so it stays transparent unless the halo is painted there.
    auto const halo = [](juce::Image const& image) { return image.getPixelAt(89, 16); };
    EXPECT_EQ(halo(f.slider.createComponentSnapshot(f.slider.getLocalBounds())).getAlpha(), 0);
    // The hover flag is set by hand, since no mouse takes part in a snapshot. The halo's alpha
    // 0x99 is 153 of 255, or 60 %.
    f.slider.m_mouseOver = true;
    auto const lit = halo(testing_support::snapshotOf(f.slider, "kormi/ui/linear-slider-hover.png"));
    EXPECT_NEAR(lit.getAlpha(), 0x99, 2);
    f.slider.m_mouseOver = false;
    EXPECT_EQ(halo(f.slider.createComponentSnapshot(f.slider.getLocalBounds())).getAlpha(), 0);
}

TEST(SpinSlider, LayoutTable)
{
    // The rows fit one rule: a one-pixel border all round, then buttons a fifth of the inner
    // width, rounded down, with the value field taking the rest. Width 60 leaves 58 inside, so the
    // buttons get 11 and the field 36. Width 6 leaves 4, a fifth of which rounds to 0. At 1 x 1
    // the inner size stops at 0 instead of going negative.
    struct Case
    {
        int w, h;
        juce::Rectangle<int> minus, value, plus;
    } const cases[] = {
        { 52, 20, { 1, 1, 10, 18 }, { 11, 1, 30, 18 }, { 41, 1, 10, 18 } },
        { 60, 24, { 1, 1, 11, 22 }, { 12, 1, 36, 22 }, { 48, 1, 11, 22 } },
        { 6, 10, { 1, 1, 0, 8 }, { 1, 1, 4, 8 }, { 5, 1, 0, 8 } }, // under 7 px: no buttons
        { 1, 1, { 1, 1, 0, 0 }, { 1, 1, 0, 0 }, { 1, 1, 0, 0 } },
    };
    for (auto const& c : cases)
    {
        SpinSlider spin;
        spin.setSize(c.w, c.h);
        EXPECT_EQ(spin.m_decrement.getBounds(), c.minus) << c.w;
        EXPECT_EQ(spin.m_slider.getBounds(), c.value) << c.w;
        EXPECT_EQ(spin.m_increment.getBounds(), c.plus) << c.w;
        EXPECT_TRUE(spin.m_decrement.m_minus);
        EXPECT_FALSE(spin.m_increment.m_minus);
    }
}

// Counts notifications, so a test can tell a changed value from a reported one.
struct CountingListener : juce::Slider::Listener
{
    void sliderValueChanged(juce::Slider*) override { ++changes; }
    int changes = 0;
};

TEST(SpinSlider, ButtonsStepByTheIntervalWithinTheRange)
{
    SpinSlider spin;
    CountingListener listener;
    spin.m_slider.addListener(&listener);
    spin.m_slider.setRange(0.0, 10.0, 0.5);
    // Set without notification, so that the count starts at 0 and the first change heard comes
    // from a button.
    spin.m_slider.setValue(9.5, juce::dontSendNotification);

    spin.m_increment.onClick();
    EXPECT_EQ(spin.m_slider.getValue(), 10.0);
    EXPECT_EQ(listener.changes, 0); // reported later
    // The report is delivered by the message loop; without pumping it the count would stay at 0.
    testing_support::pumpUntil([&] { return listener.changes > 0; }, 1000);
    EXPECT_EQ(listener.changes, 1);

    spin.m_increment.onClick(); // at the top: no change, nothing reported
    // From 10.0 two steps of 0.5 lead to 9.0. Had the click at the top gone on to 10.5, they would
    // end at 9.5.
    spin.m_decrement.onClick();
    spin.m_decrement.onClick();
    EXPECT_EQ(spin.m_slider.getValue(), 9.0);

    // In JUCE an interval of 0 means a continuous slider, so the buttons have no step size to go
    // by; an up and a down click must end where they began.
    spin.m_slider.setRange(0.0, 10.0, 0.0);
    spin.m_slider.setValue(5.0, juce::dontSendNotification);
    spin.m_increment.onClick();
    spin.m_decrement.onClick();
    EXPECT_EQ(spin.m_slider.getValue(), 5.0);
    // The listener is declared after the spin field and so is destroyed before it; left
    // registered, the slider would keep a pointer to a dead object.
    spin.m_slider.removeListener(&listener);
}

/** The ink height of text drawn in a 100 x h field by the spin look-and-feel. */
int valueInkHeight(juce::String const& name, int h)
{
    // The image starts out transparent, so alpha alone separates ink from empty ground. The digits
    // have no descenders, which makes the ink height follow the font height.
    juce::Image image(juce::Image::ARGB, 100, h, true);
    juce::Graphics g(image);
    SpinSlider::LaF::drawField(g, { 2, 2, 96, h - 4 }, h, name, "88", juce::Colours::white);
    // The value sits in the lower part when there is a caption.
    auto const area = name.isEmpty() ? image.getBounds() : image.getBounds().withTrimmedTop(h / 2);
    return boundsWhere(image, area, [](juce::Colour p) { return p.getAlpha() > 128; }).getHeight();
}

TEST(SpinSlider, CaptionedTextIsSmaller)
{
    int const plain = valueInkHeight({}, 60);
    int const captioned = valueInkHeight("Mode", 60);
    // The captioned height is the divisor in the next check, so a text that was not drawn at all
    // ends the test here.
    ASSERT_GT(captioned, 0);
    // The expected ratio is 0.7 / 0.4 = 1.75, and anything from 1.45 to 2.05 passes, because ink
    // heights are whole pixels and the fonts are small.
    EXPECT_NEAR((double) plain / captioned, 0.7 / 0.4, 0.3);

    SpinSlider spin;
    spin.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    juce::ComboBox box("Mode");
    // The combo takes its text colour from its parent, so it has to be a child of the field that
    // was given white.
    spin.addAndMakeVisible(box);
    box.setLookAndFeel(spin.m_lookAndFeel.get());
    box.setTextWhenNothingSelected("none");
    box.setBounds(0, 0, 100, 60);
    auto const image = testing_support::snapshotOf(box, "kormi/ui/spin-combo.png");
    // Caption ink is looked for in the top 24 rows and value ink in rows 30 to 57; the gap keeps
    // one from being counted as the other.
    EXPECT_GT(
        countWhere(image, { 0, 0, 100, 24 }, [](juce::Colour p) { return p.getRed() > 200 && p.getAlpha() > 200; }), 0);
    EXPECT_GT(
        countWhere(image, { 0, 30, 100, 28 }, [](juce::Colour p) { return p.getRed() > 200 && p.getAlpha() > 200; }),
        0);
    // The box only borrows the look-and-feel that the spin field holds, so it lets go before
    // either is destroyed.
    box.setLookAndFeel(nullptr);
}
/** The sampler's own colours for its sliders and fields, on an entity editor's panel. */
struct SlidersPanel : juce::Component
{
    static constexpr juce::uint32 kPanel = 0xFF26282B, kBackground = 0xFF191A1C, kTrack = 0xFF785742,
                                  kThumb = 0xFFFB9039, kText = 0xFFDEDEDE;

    SlidersPanel()
    {
        for (auto* s : { &horizontal, &hovered, &vertical })
        {
            s->setRange(0.0, 1.0);
            s->setColour(juce::Slider::backgroundColourId, juce::Colour(kBackground));
            s->setColour(juce::Slider::trackColourId, juce::Colour(kTrack));
            s->setColour(juce::Slider::thumbColourId, juce::Colour(kThumb));
            addAndMakeVisible(*s);
        }
        horizontal.setValue(0.3, juce::dontSendNotification);
        hovered.setValue(0.7, juce::dontSendNotification);
        // Forces the hover look on one fader, so the snapshot shows it beside the plain one.
        hovered.m_mouseOver = true;
        vertical.setValue(0.6, juce::dontSendNotification);
        // The fields read their colours from themselves, the combo from its parent.
        for (auto* c : { static_cast<juce::Component*>(this), static_cast<juce::Component*>(&voices),
                         static_cast<juce::Component*>(&semitones) })
        {
            c->setColour(juce::TextEditor::outlineColourId, juce::Colour(0xFF788182));
            c->setColour(juce::TextEditor::backgroundColourId, juce::Colour(kBackground));
            c->setColour(juce::TextEditor::textColourId, juce::Colour(kText));
        }
        for (auto* spin : { &voices, &semitones })
        {
            spin->m_slider.setRange(0.0, 64.0, 1.0);
            addAndMakeVisible(*spin);
        }
        voices.m_slider.setName("Voices");
        voices.m_slider.setValue(8.0, juce::dontSendNotification);
        semitones.m_slider.setValue(12.0, juce::dontSendNotification);
        mode.setName("Mode");
        mode.addItem("Poly", 1);
        mode.setSelectedId(1, juce::dontSendNotification);
        // The combo is drawn by the look-and-feel that the voices field holds, which ties it to
        // that field's lifetime; the destructor undoes the link.
        mode.setLookAndFeel(voices.m_lookAndFeel.get());
        addAndMakeVisible(mode);
        setSize(360, 160);
        horizontal.setBounds(10, 10, 200, 40);
        hovered.setBounds(10, 60, 200, 40);
        vertical.setBounds(230, 10, 40, 140);
        voices.setBounds(10, 110, 110, 40);
        semitones.setBounds(130, 110, 80, 40);
        mode.setBounds(280, 110, 70, 40);
    }
    ~SlidersPanel() override { mode.setLookAndFeel(nullptr); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(kPanel)); }

    LinearSlider horizontal { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    LinearSlider hovered { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    LinearSlider vertical { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    SpinSlider voices, semitones;
    juce::ComboBox mode;
};

TEST(Sliders, AtAGlanceInTheSamplersColours)
{
    kormi::ui::zsf::m_multiplier.reset();
    SlidersPanel panel;
    auto const image = testing_support::snapshotOf(panel, "kormi/ui/sliders.png");
    // Exact equality leaves out blended edge pixels and the lighter rim, so the box found is that
    // of the solid face.
    auto const thumb = [](juce::Colour p) { return p == juce::Colour(SlidersPanel::kThumb); };
    // Each fader's thumb face sits at its value: 30 % and 70 % along, 60 % up.
    auto const first = boundsWhere(image, { 10, 10, 200, 40 }, thumb);
    auto const second = boundsWhere(image, { 10, 60, 200, 40 }, thumb);
    auto const upright = boundsWhere(image, { 230, 10, 40, 140 }, thumb);
    // An empty box has no meaningful centre and might satisfy a comparison below by chance, so all
    // three must be found first.
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_FALSE(upright.isEmpty());
    EXPECT_LT(first.getCentreX(), second.getCentreX());
    // The vertical fader spans y = 10 to 150 with its middle at 80. Its value 0.6 lies past the
    // middle, and as larger values are higher up, the centre must be above that line.
    EXPECT_LT(upright.getCentreY(), 10 + 70);
    // Text ink in both fields and the combo.
    auto const text = [](juce::Colour p) { return p.getBrightness() > 0.7f; };
    // Brightness is the largest channel over 255: the text 0xDE gives 0.87, while the outline's
    // 0x82 gives 0.51 and the background's 0x1C 0.11. A limit of 0.7 therefore counts text and not
    // the frame.
    for (auto const area : { juce::Rectangle<int>(10, 110, 110, 40), juce::Rectangle<int>(130, 110, 80, 40),
                             juce::Rectangle<int>(280, 110, 70, 40) })
        EXPECT_GT(countWhere(image, area, text), 10) << area.toString();
}
} // namespace sliders_test
} // namespace
