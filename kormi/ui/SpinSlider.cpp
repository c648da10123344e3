/*
 * Combines a text-drawing rotary slider with two step buttons inside one shared frame. The parent
 * paints the frame and dividers; the slider and buttons paint only their text and signs on top.
 * The buttons change the value through the slider, so its range and listeners apply to clicks and
 * drags alike. The look-and-feel sends slider and combo box text through the same drawing routine,
 * which gives both the same style.
 */
#include "kormi/ui/SpinSlider.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace kormi::ui
{
namespace
{
namespace spin_slider
{
constexpr float CORNER = 4.0f;
constexpr float DIVIDER_CORNER = 4.0f; // zoomed
constexpr int SIGN_MARGIN = 6, SIGN_MARGIN_DOWN = 7;
constexpr float CAPTION_SHARE = 0.4f, VALUE_SHARE = 0.7f;

/** The frame and the field inside it, as the value field and combo boxes draw them. */
void drawFrame(juce::Graphics& g, juce::Component const& colours, float w, float h)
{
    // The outline is a full rounded shape; the field drawn over it, inset by 1 px, leaves a thin
    // border.
    g.setColour(colours.findColour(juce::TextEditor::outlineColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, CORNER);
    g.setColour(colours.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), CORNER);
}

juce::Colour textColourOf(juce::Component const& c)
{
    // Colours set on the enclosing component reach its slider, buttons or combo box this way; a
    // component without a parent uses its own.
    auto const* parent = c.getParentComponent();
    return (parent != nullptr ? *parent : c).findColour(juce::TextEditor::textColourId);
}
} // namespace spin_slider
} // namespace

SpinSlider::SpinSlider() : m_lookAndFeel(std::make_unique<LaF>())
{
    m_slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    m_slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // The slider keeps a plain pointer and does not own the look-and-feel, hence the reset in the
    // destructor.
    m_slider.setLookAndFeel(m_lookAndFeel.get());
    addAndMakeVisible(m_slider);
    addAndMakeVisible(m_increment);
    m_increment.onClick = [this] { step(1.0); };
    addAndMakeVisible(m_decrement);
    m_decrement.onClick = [this] { step(-1.0); };
}

SpinSlider::~SpinSlider()
{
    m_slider.setLookAndFeel(nullptr);
}

void SpinSlider::step(double direction)
{
    // With value 5 and interval 0.5, minus gives 4.5; an interval of 0 leaves the value as it is.
    // The slider limits the result to its range, and listeners are told later, from the message
    // loop, not inside the click.
    m_slider.setValue(m_slider.getValue() + direction * m_slider.getInterval(), juce::sendNotificationAsync);
}

void SpinSlider::resized()
{
    int const w = std::max(getWidth() - 2, 0);
    int const h = std::max(getHeight() - 2, 0);
    // The remainder of the division goes to the slider. A width of 102 gives w 100 and b 20: minus
    // covers 1 to 21, the value 21 to 81 and plus 81 to 101.
    int const b = w / 5;
    m_decrement.setBounds(1, 1, b, h);
    m_slider.setBounds(1 + b, 1, std::max(w - 2 * b, 0), h);
    m_increment.setBounds(1 + w - b, 1, b, h);
}

void SpinSlider::paint(juce::Graphics& g)
{
    float const w = (float) getWidth(), h = (float) getHeight();
    spin_slider::drawFrame(g, *this, w, h);
    // Taken from the full width, unlike the button width in resized: at 102 the dividers start at
    // 20.4 and 79.6, close to the button edges at 21 and 81.
    float const s = w / 5.0f;
    float const inner = std::max(h - 2.0f, 0.0f);
    float const corner = zsf::scaled(spin_slider::DIVIDER_CORNER);
    g.setColour(findColour(juce::TextEditor::outlineColourId));
    g.fillRoundedRectangle(s, 1.0f, 1.0f, inner, corner);
    g.fillRoundedRectangle(std::max(w - 2.0f, 0.0f) - s, 1.0f, 1.0f, inner, corner);
}

void SpinSlider::Button::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The larger margin makes the sign shrink while pressed: on a 20 x 20 button its side goes
    // from 8 to 6.
    int const m = down ? spin_slider::SIGN_MARGIN_DOWN : spin_slider::SIGN_MARGIN;
    int const w = std::max(getWidth() - 2 * m, 0);
    int const h = std::max(getHeight() - 2 * m, 0);
    // The sign stays square and centred in an oblong button: 20 x 30 leaves 8 x 18, so side is 8,
    // left 6 and top 11.
    int const side = std::min(w, h);
    int const left = m + (w - side) / 2;
    int const top = m + (h - side) / 2;
    auto colour = spin_slider::textColourOf(*this);
    if (highlighted)
        colour = colour.brighter(0.3f);
    g.setColour(colour);
    g.fillRect(left, top + side / 2, side, 1);
    if (!m_minus)
        g.fillRect(left + side / 2, top, 1, side);
}

void SpinSlider::LaF::drawField(juce::Graphics& g, juce::Rectangle<int> r, int height, juce::String const& name,
                                juce::String const& text, juce::Colour c)
{
    if (name.isEmpty())
    {
        // The font follows the whole field height rather than r: a height of 24 gives 16.8 here,
        // but 9.6 for both texts when there is a caption.
        g.setFont(g.getCurrentFont().withHeight(spin_slider::VALUE_SHARE * (float) height));
        g.setColour(c);
        g.drawText(text, r, juce::Justification::centred, true);
        return;
    }
    g.setFont(g.getCurrentFont().withHeight(spin_slider::CAPTION_SHARE * (float) height));
    g.setColour(c.darker(0.1f));
    g.drawText(name, r, juce::Justification::centredTop, true);
    // Moves the value into the lower half: at height 24 the area is 20 high, and trimming 10
    // leaves the bottom 10.
    int const k = std::min(height - 4, (height - 4) / 2);
    auto const lower = r.withTrimmedTop(k);
    g.setColour(c);
    g.drawText(text, lower, juce::Justification::centredBottom, true);
}

void SpinSlider::LaF::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                       juce::Slider& slider)
{
    // The rotary style is there for its drag behaviour, so the angles are ignored and the value is
    // drawn as text, using the slider's own conversion.
    drawField(g, { x + 2, y + 2, width - 4, height - 4 }, height, slider.getName(),
              slider.getTextFromValue(slider.getValue()), spin_slider::textColourOf(slider));
}

void SpinSlider::LaF::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // A combo box has no SpinSlider behind it to paint the frame, so it is drawn here.
    spin_slider::drawFrame(g, box.getParentComponent() != nullptr ? *box.getParentComponent() : box, (float) width,
                           (float) height);
    auto text = box.getText();
    if (text.isEmpty())
        text = box.getTextWhenNothingSelected();
    // The text is drawn by hand because positionComboBoxText does nothing and so never places the
    // box's label.
    drawField(g, { 2, 2, std::max(width - 4, 0), std::max(height - 4, 0) }, height, box.getName(), text,
              spin_slider::textColourOf(box));
}
} // namespace kormi::ui
