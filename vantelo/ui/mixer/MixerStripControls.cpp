/*
 * Implements the controls of a mixer strip: mute and solo buttons, pan knob, gain fader and the
 * meter's access to its source. User input is written to the AudioSource, through change() or, for
 * solo, between the operator's preChange() and postChange(). In the other direction,
 * sourcePropertyChanged() recognises its own property by address and posts update() to the message
 * thread, which copies the source's value into the control without notifying, so it isn't written
 * back. The fader's value is a linear gain, but its travel and its painted marks share one decibel
 * scale, unitsOfDb().
 */
#include "vantelo/ui/mixer/MixerComponent.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/settings/Options.h"
#include "vantelo/arranger/AudioRenderer.h"

#include <cmath>
#include <cstdlib>

namespace vantelo::ui
{
namespace
{
namespace strip_controls
{
namespace C = kormi::ui::Constants::Color;
constexpr float PAN_LABEL_FONT = 9.0f;
constexpr float SCALE_FONT = 10.0f;
constexpr int TALL_SCALE = 160;
constexpr int WIDE_SCALE = 200;

void paintLetter(juce::Graphics& g, juce::Button& button, juce::Rectangle<int> const& area, bool on, bool highlighted,
                 bool down, char const* letter)
{
    auto const letterColour = on ? C::MIXER_FLAG_LETTER_ON : C::MIXER_FLAG_LETTER_OFF;
    // The letter is drawn at full strength only under the mouse; otherwise it takes the fixed
    // alpha.
    g.setColour(highlighted ? letterColour : letterColour.withAlpha(C::MIXER_FLAG_LETTER_ALPHA));
    auto font = g.getCurrentFont();
    if (down)
        font.setHeight(font.getHeight() - 1.0f);
    g.setFont(font);
    g.drawText(letter, area, juce::Justification::centred, true);
    juce::ignoreUnused(button);
}

bool flagOf(AudioSource const& source, AudioSource::Property flag)
{
    // Whatever isn't mute is read as solo, so a third flag would need its own case here.
    return flag == AudioSource::Property::mute ? source.isMuted() : source.isSoloed();
}

/** A flag button's update: its toggle state from the source's flag, without notification. */
void showFlag(MixerComponent::Child& control, juce::Button& button, AudioSource::Property flag)
{
    // With a notification JUCE would treat the new state as a click and run clicked(), which flips
    // the source's flag again.
    if (control.m_pSource != nullptr)
        button.setToggleState(flagOf(*control.m_pSource, flag), juce::dontSendNotification);
}

/** A flag button's notification: the update posted to the message thread, for its own flag only. */
void followFlag(MixerComponent::Child& control, juce::Button& button, AudioSource* source, void* property,
                AudioSource::Property flag)
{
    if (source != nullptr && property == source->addressOf(flag))
        kormi::ui::safeCallbackOnMessageThread(&button, [&control] { control.update(); });
}

/** A flag button's letter, black on the lit button, white otherwise; nothing without a source. */
void paintFlag(MixerComponent::Child& control, juce::Graphics& g, juce::Button& button,
               juce::Rectangle<int> const& area, bool highlighted, bool down, AudioSource::Property flag,
               char const* letter)
{
    if (control.m_pSource != nullptr)
        paintLetter(g, button, area, flagOf(*control.m_pSource, flag), highlighted, down, letter);
}

void setUp(kormi::ui::DualColorButton& button, juce::String const& name, juce::Colour top, juce::Colour bottom)
{
    button.setTooltip(name);
    button.m_topOff = C::MIXER_FLAG_OFF_TOP;
    button.m_bottomOff = C::MIXER_FLAG_OFF_BOTTOM;
    button.m_topOn = top;
    button.m_bottomOn = bottom;
}
} // namespace strip_controls
} // namespace

//==============================================================================
// Mute and solo

MixerComponent::MuteButton::MuteButton(AudioSource* source, Operator* op)
    : Child(source, op), kormi::ui::DualColorButton("Mute")
{
    strip_controls::setUp(*this, "Mute", strip_controls::C::MIXER_MUTE_TOP, strip_controls::C::MIXER_MUTE_BOTTOM);
}

void MixerComponent::MuteButton::update()
{
    strip_controls::showFlag(*this, *this, AudioSource::Property::mute);
}

void MixerComponent::MuteButton::sourcePropertyChanged(AudioSource* source, void* property)
{
    strip_controls::followFlag(*this, *this, source, property, AudioSource::Property::mute);
}

void MixerComponent::MuteButton::paintContent(juce::Graphics& g, juce::Rectangle<int> const& area, bool highlighted,
                                              bool down)
{
    strip_controls::paintFlag(*this, g, *this, area, highlighted, down, AudioSource::Property::mute, "M");
}

void MixerComponent::MuteButton::clicked(juce::ModifierKeys const&)
{
    // The lambda inverts the flag of the source it is handed, so the outcome depends on that
    // source's state and not on the button's. The button's own toggle state is set in update().
    change(AudioSource::Property::mute, [](AudioSource* s) { s->setMute(!s->isMuted()); });
}

MixerComponent::SoloButton::SoloButton(AudioSource* source, Operator* op)
    : Child(source, op), kormi::ui::DualColorButton("Solo")
{
    strip_controls::setUp(*this, "Solo", strip_controls::C::MIXER_SOLO_TOP, strip_controls::C::MIXER_SOLO_BOTTOM);
}

void MixerComponent::SoloButton::update()
{
    strip_controls::showFlag(*this, *this, AudioSource::Property::solo);
}

void MixerComponent::SoloButton::sourcePropertyChanged(AudioSource* source, void* property)
{
    strip_controls::followFlag(*this, *this, source, property, AudioSource::Property::solo);
}

void MixerComponent::SoloButton::paintContent(juce::Graphics& g, juce::Rectangle<int> const& area, bool highlighted,
                                              bool down)
{
    strip_controls::paintFlag(*this, g, *this, area, highlighted, down, AudioSource::Property::solo, "S");
}

void MixerComponent::SoloButton::clicked(juce::ModifierKeys const& modifiers)
{
    auto* source = m_pSource;
    if (source == nullptr)
        return;
    // Solo acts on this strip's own source alone, never on the multi-set.
    auto const* address = source->addressOf(AudioSource::Property::solo);
    if (m_pOperator != nullptr)
        m_pOperator->preChange(source, address);
    // Holding Ctrl, or Cmd on macOS, makes the second argument false; a plain click passes true.
    source->setSolo(!source->isSoloed(), !modifiers.isCommandDown());
    if (m_pOperator != nullptr)
        m_pOperator->postChange(source, address);
}

//==============================================================================
// Pan

MixerComponent::Pan::Pan(AudioSource* source, Operator* op)
    : Child(source, op), kormi::ui::Knob(juce::Slider::NoTextBox, 0)
{
    // The knob works in whole percent while the source's pan runs from -1 to 1: a pan of 0.25
    // shows as 25, and 25 is divided by 100 on the way back.
    setRange(-100.0, 100.0, 1.0);
    addListener(this);
}

void MixerComponent::Pan::update()
{
    if (m_pSource != nullptr)
        setValue(m_pSource->getPan() * 100.0f, juce::dontSendNotification);
}

void MixerComponent::Pan::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source != nullptr && property == source->addressOf(AudioSource::Property::pan))
        kormi::ui::safeCallbackOnMessageThread(this, [this] { update(); });
}

void MixerComponent::Pan::paint(juce::Graphics& g)
{
    kormi::ui::Knob::paint(g);
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    g.setFont(juce::Font(strip_controls::PAN_LABEL_FONT));
    g.drawText("Pan", getLocalBounds(), juce::Justification::centredBottom, true);
}

void MixerComponent::Pan::sliderValueChanged(juce::Slider* slider)
{
    kormi::ui::Knob::sliderValueChanged(slider);
    auto const pan = (float) getValue() / 100.0f;
    // The pan is read from the knob once, before the call, so the lambda gives a source the knob's
    // absolute position, not an offset from its old pan.
    change(AudioSource::Property::pan, [pan](AudioSource* s) { s->setPan(pan); });
}

void MixerComponent::Pan::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    // The wheel is handed to the parent instead of the knob, so scrolling across the strip doesn't
    // alter the pan on the way.
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove(e, wheel);
}

void MixerComponent::Pan::mouseDoubleClick(juce::MouseEvent const&)
{
    // Centres the source directly, without moving the knob first; the knob catches up through
    // update().
    change(AudioSource::Property::pan, [](AudioSource* s) { s->setPan(0.0f); });
}

//==============================================================================
// The gain fader

float MixerComponent::Gain::unitsOfDb(float d)
{
    // Units count down from the top of the fader: +12 dB is 0, 0 dB is 48, -18 dB is 120 and -42
    // dB is 168. A decibel takes 4 units down to -18, 2 units down to -42 and 0.125 below that, so
    // the loud part gets the finest control. For example, -6 dB gives 48 + 4 * 6 = 72, and -30 dB
    // gives 120 + 2 * 12 = 144. The pieces meet at their ends; a change here must be mirrored in
    // proportionOfLengthToValue(), or the thumb won't stay where it is dragged.
    if (d > 12.0f)
        return 0.0f;
    if (d >= 0.0f)
        return 48.0f - 4.0f * d;
    auto const a = std::abs(d);
    if (d >= -18.0f)
        return 48.0f + 4.0f * a;
    if (d >= -42.0f)
        return 120.0f + 2.0f * (a - 18.0f);
    return 168.0f + (a - 42.0f) * 0.125f;
}

float MixerComponent::Gain::unitsOfGain(float g)
{
    // Written as a negated comparison so that NaN also lands at the bottom, along with zero and
    // negative gains, before the logarithm is taken.
    if (!(g > 0.0f))
        return SCALE_UNITS;
    auto const d = 20.0f * std::log10(g);
    return d > FLOOR_DB ? unitsOfDb(d) : SCALE_UNITS;
}

// Turns a slider position into a gain by inverting unitsOfDb() piece by piece. The position p is 1
// at the loud end, where units are 0, hence 1 - p. At 72 units d is (72 - 48) * -0.25 = -6 dB, a
// gain of about 0.501; at 144 units it is (144 - 120) * -0.5 - 18 = -30 dB.
double MixerComponent::Gain::proportionOfLengthToValue(double p)
{
    auto const u = (float) (1.0 - p) * SCALE_UNITS;
    float d;
    if (u <= 48.0f)
        d = (48.0f - u) * 0.25f;
    else if (u <= 120.0f)
        d = (u - 48.0f) * -0.25f;
    else if (u <= 168.0f)
        d = (u - 120.0f) * -0.5f - 18.0f;
    else
        d = (u - 168.0f) * -8.0f - 42.0f;
    // Positions at or beyond the loud end are held at +12 dB, a gain of about 3.98.
    if (u <= 0.0f)
        return (double) std::pow(10.0f, 12.0f * 0.05f);
    // The quiet end gives exactly 0 rather than a very small gain, so the source is really silent
    // and the text reads -inf.
    if (u >= SCALE_UNITS || !(d > FLOOR_DB))
        return 0.0;
    return (double) std::pow(10.0f, d * 0.05f);
}

// The other direction, for placing the thumb. A gain of 1 is 0 dB, or 48 units, so it sits at 1 -
// 48 / SCALE_UNITS of the travel. Gains at or below the floor go to 0, matching the silent end of
// proportionOfLengthToValue().
double MixerComponent::Gain::valueToProportionOfLength(double value)
{
    auto const g = (float) value;
    if (!(g > 0.0f))
        return 0.0;
    auto const d = 20.0f * std::log10(g);
    if (!(d > FLOOR_DB))
        return 0.0;
    constexpr float factor = -1.0f / SCALE_UNITS;
    return 1.0 + (double) (unitsOfDb(d) * factor);
}

juce::String MixerComponent::Gain::getTextFromValue(double value)
{
    auto const g = (float) value;
    // Only an exact zero reads -inf. A tiny positive gain is shown as the floor value instead, and
    // a gain of 0.5 reads "-6.02 db".
    if (g == 0.0f)
        return "-inf";
    auto d = g < 0.0f ? FLOOR_DB : 20.0f * std::log10(g);
    if (d < FLOOR_DB)
        d = FLOOR_DB;
    return juce::String::formatted("%.2f", (double) d) + " db";
}

double MixerComponent::Gain::getValueFromText(juce::String const& text)
{
    if (text == "-inf")
        return 0.0;
    auto const utf8 = text.toStdString();
    // strtod() stops at the first character that isn't part of a number, so the " db" that
    // getTextFromValue() appends can stay in the typed text: "-6 db" gives a gain of about 0.501.
    auto const d = (float) std::strtod(utf8.c_str(), nullptr);
    if (!(d > FLOOR_DB))
        return 0.0;
    return (double) std::pow(10.0f, d * 0.05f);
}

MixerComponent::Gain::Gain(AudioSource* source, Operator* op, juce::Slider::SliderStyle style,
                           juce::Slider::TextEntryBoxPosition textBox)
    : kormi::ui::TooltipSlider(style, textBox), Child(source, op)
{
    // The look-and-feel is a member, and JUCE keeps only a pointer to it, so the destructor has to
    // detach it before the member goes away.
    setLookAndFeel(&m_lookAndFeel);
    setVelocityBasedMode(true);
    setSpeed({});
    // The range is linear gain. The decibel feel comes from the two position overrides, which JUCE
    // calls in place of its even spacing.
    setRange(0.0, MAX_GAIN, INTERVAL);
    // A double click, or a single click with Alt held, returns to a gain of 1, which is 0 dB.
    setDoubleClickReturnValue(true, 1.0, juce::ModifierKeys::altModifier);
    addListener(this);
}

MixerComponent::Gain::~Gain()
{
    setLookAndFeel(nullptr);
}

void MixerComponent::Gain::setSpeed(juce::ModifierKeys const& modifiers)
{
    // The slider's own velocity formula with threshold 1 gives the shared drag speed of
    // the sensitivity and offset settings (the fine pair while Ctrl is held).
    bool const fine = modifiers.isCommandDown();
    auto const s = (double) (float) Settings::getDouble(fine ? Settings::Id::slider_fine_sensitivity
                                                             : Settings::Id::slider_sensitivity);
    auto const o =
        (double) (float) Settings::getDouble(fine ? Settings::Id::slider_fine_offset : Settings::Id::slider_offset);
    // A sensitivity of zero or less falls back to 1. The final false turns off JUCE's own modifier
    // for swapping drag modes, which leaves Ctrl free to select the fine pair.
    setVelocityModeParameters(s > 0.0 ? s : 1.0, 1, o, false);
}

void MixerComponent::Gain::mouseDown(juce::MouseEvent const& e)
{
    setSpeed(e.mods);
    kormi::ui::TooltipSlider::mouseDown(e);
}

void MixerComponent::Gain::mouseDrag(juce::MouseEvent const& e)
{
    // Read again on each drag event, so pressing or releasing Ctrl in the middle of a drag changes
    // the speed at once.
    setSpeed(e.mods);
    kormi::ui::TooltipSlider::mouseDrag(e);
}

void MixerComponent::Gain::setColours(juce::Colour thumb, juce::Colour)
{
    // The colours go on the look-and-feel, not on the slider, because drawLinearSlider() looks the
    // thumb colour up there. The second colour isn't used.
    m_lookAndFeel.setColour(juce::Slider::thumbColourId, thumb);
    m_lookAndFeel.setColour(juce::Slider::trackColourId, thumb);
    repaint();
}

void MixerComponent::Gain::update()
{
    if (m_pSource != nullptr)
        setValue(m_pSource->getGain(), juce::dontSendNotification);
}

void MixerComponent::Gain::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source != nullptr && property == source->addressOf(AudioSource::Property::gain))
        kormi::ui::safeCallbackOnMessageThread(this, [this] { update(); });
}

void MixerComponent::Gain::sliderValueChanged(juce::Slider* slider)
{
    kormi::ui::TooltipSlider::sliderValueChanged(slider);
    auto const gain = (float) getValue();
    change(AudioSource::Property::gain, [gain](AudioSource* s) { s->setGain(gain, true); });
}

std::vector<MixerComponent::Gain::Mark> const& MixerComponent::Gain::marksFor(int length)
{
    // An empty label gives a tick without text. The long list steps by 3 dB down to -18 and by 6
    // dB from there to -42; with 4 and then 2 units per dB, both steps are 12 units, so those
    // ticks are evenly spaced. The lists are static, so the returned reference stays valid.
    static std::vector<Mark> const tall { { 12, "12" },   { 9, "" },   { 6, "6" },     { 3, "" },
                                          { 0, "0" },     { -3, "" },  { -6, "-6" },   { -9, "" },
                                          { -12, "-12" }, { -15, "" }, { -18, "-18" }, { -24, "" },
                                          { -30, "-30" }, { -36, "" }, { -42, "-42" }, { FLOOR_DB, "-inf" } };
    static std::vector<Mark> const shortScale { { 12, "12" },   { 6, "6" },     { 0, "0" },          { -6, "-6" },
                                                { -18, "-18" }, { -36, "-36" }, { FLOOR_DB, "-inf" } };
    return length >= strip_controls::TALL_SCALE ? tall : shortScale;
}

void MixerComponent::Gain::LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                                         float sliderPos, float, float, juce::Slider::SliderStyle style,
                                                         juce::Slider& slider)
{
    auto const thumb = findColour(juce::Slider::thumbColourId);
    auto const* tooltipSlider = dynamic_cast<kormi::ui::TooltipSlider const*>(&slider);
    bool const over = tooltipSlider != nullptr && tooltipSlider->m_mouseOver;
    g.setFont(juce::Font(strip_controls::SCALE_FONT));
    bool const vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                          || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
    auto const fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    if (vertical)
    {
        auto const& marks = marksFor(height);
        for (size_t i = 0; i < marks.size(); ++i)
        {
            // Marks go through the same unitsOfDb() as the thumb, which keeps them lined up with
            // it. The first mark, +12 dB, is at the very top; the others move back one pixel,
            // since a line at the full SCALE_UNITS would otherwise start just past the end.
            auto const ty = fy + (fh / SCALE_UNITS) * unitsOfDb(marks[i].db) - (i > 0 ? 1.0f : 0.0f);
            g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
            g.fillRect(fx + 20.0f, ty, 4.0f, 1.0f);
            if (*marks[i].label != 0)
                g.drawText(marks[i].label, juce::Rectangle<float>(fx + 1.0f, ty - 6.0f, 18.0f, 12.0f),
                           juce::Justification::centredRight, true);
        }
        // Up to 22 pixels on the left are kept for the scale, and the groove is centred in what
        // remains: at a width of 62 it is centred at x + 22 + 20 = x + 42.
        auto const s = (float) std::min(width, 22);
        auto const cx = fx + s + (fw - s) / 2.0f;
        g.setColour(juce::Colour(0xFF505050));
        g.fillRect(cx - 2.0f, fy, 1.0f, fh);
        g.setColour(juce::Colour(0xFF000000));
        g.fillRect(cx - 1.0f, fy + 1.0f, 1.0f, fh - 2.0f);
        g.setColour(juce::Colour(0xFFC8C8C8));
        g.fillRect(cx, fy, 1.0f, fh);

        auto const tx = std::trunc(fx + s) + std::trunc(fw - s) * 0.5f;
        // JUCE has already turned the value into this pixel position. The thumb's layers are
        // centred on it, each smaller than the one before, and the bright line drawn last marks
        // the exact value.
        auto const ty = sliderPos;
        if (over)
        {
            g.setColour(juce::Colour(0x99181818));
            g.fillRoundedRectangle(tx - 11.0f, ty - 19.0f, 22.0f, 38.0f, 4.0f);
        }
        g.setColour(juce::Colour(0xFF181818));
        g.fillRoundedRectangle(tx - 10.0f, ty - 18.0f, 20.0f, 36.0f, 4.0f);
        g.setColour(thumb.darker(0.05f));
        g.fillRoundedRectangle(tx - 9.0f, ty - 17.0f, 18.0f, 34.0f, 3.0f);
        g.setColour(thumb.brighter(0.2f));
        g.fillRect(tx - 5.0f, ty - 1.0f, 10.0f, 2.0f);
        return;
    }

    // Horizontally, the long list needs a width of 200 rather than 160. Passing 0 selects the
    // short one.
    auto const& marks = marksFor(width >= strip_controls::WIDE_SCALE ? strip_controls::TALL_SCALE : 0);
    g.setColour(kormi::ui::Constants::Color::STD_OUTLINE);
    for (size_t i = 0; i < marks.size(); ++i)
    {
        // The list is walked from its quiet end, and the units are subtracted from SCALE_UNITS,
        // because gain grows to the right here. Ticks are drawn without labels in this layout.
        auto const& mark = marks[marks.size() - 1 - i];
        auto const tx = fx + (fw / SCALE_UNITS) * (SCALE_UNITS - unitsOfDb(mark.db)) - (i > 0 ? 1.0f : 0.0f);
        g.fillRect(tx, fh - 4.0f, 1.0f, 4.0f);
    }
    // Centres a band of up to 8 pixels for the groove: at a height of 30 it starts at y + 11 and
    // the three lines fall on y + 12 to y + 14.
    auto const s = (float) std::min(height, 8);
    auto const gy = fy + (fh - s) / 2.0f;
    g.setColour(juce::Colour(0xFF505050));
    g.fillRect(fx, gy + 1.0f, fw, 1.0f);
    g.setColour(juce::Colour(0xFF000000));
    g.fillRect(fx + 1.0f, gy + 2.0f, fw - 2.0f, 1.0f);
    g.setColour(juce::Colour(0xFFC8C8C8));
    g.fillRect(fx, gy + 3.0f, fw, 1.0f);

    auto const tx = sliderPos;
    auto const ty = fy + fh / 2.0f;
    if (over)
    {
        g.setColour(juce::Colour(0x99181818));
        g.fillRoundedRectangle(tx - 15.0f, ty - 9.0f, 30.0f, 18.0f, 4.0f);
    }
    g.setColour(juce::Colour(0xFF181818));
    g.fillRoundedRectangle(tx - 14.0f, ty - 8.0f, 28.0f, 16.0f, 4.0f);
    g.setColour(thumb.darker(0.1f));
    g.fillRoundedRectangle(tx - 13.0f, ty - 7.0f, 26.0f, 14.0f, 3.0f);
    g.setColour(thumb.brighter(0.2f));
    g.fillRect(tx - 1.0f, ty - 4.0f, 2.0f, 8.0f);
}

//==============================================================================
// The meter

MixerComponent::Leds::Leds(AudioSource* source, Operator* op) : Child(source, op)
{
    m_mode = LEVELS;
}

bool MixerComponent::Leds::bypassPainting()
{
    // Painting is skipped without a source, while the source is bypassed, and while a render is
    // running.
    return m_pSource == nullptr || m_pSource->isByPass() || AudioRenderer::m_currentlyRendering;
}

kormi::audio::LevelMeter* MixerComponent::Leds::levelMeter()
{
    // The meter stays the source's property, and a strip without a source gives null, so callers
    // must check.
    return m_pSource != nullptr ? &m_pSource->levelMeter() : nullptr;
}

kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>* MixerComponent::Leds::eventsStateHost()
{
    if (m_pSource == nullptr)
        return nullptr;
    // The raw pointer is borrowed from the source's instrument and must not be kept: dropping a
    // new sound on the strip can replace that instrument. A source without an instrument gives
    // null.
    auto const& instrument = m_pSource->getInstrument();
    return instrument != nullptr ? instrument.get() : nullptr;
}
} // namespace vantelo::ui
