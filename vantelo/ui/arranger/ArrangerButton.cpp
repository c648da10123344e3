/*
 * Draws and runs a button made of two stacked components: an inner juce::Button that takes the
 * clicks and paints the body, and a strip behind it that shows the caption when the button is high
 * enough. resized() decides where the caption goes, and the painting follows that choice until the
 * next layout. Clicks travel from the inner button through clicked() to the listeners, while
 * setToggleState() sets the state and passes it on to the controllers' lamps. Buttons lays such
 * buttons out in a row.
 */
#include "vantelo/ui/arranger/ArrangerButton.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/arranger/control/MidiControllers.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace arranger_button
{
/** The melody mutes: their lamps are lit while the track is muted (its button off). */
constexpr int INVERTED_FIRST = 359;
constexpr int INVERTED_LAST = 362;

/** The controllers' outputs, in controller order. */
template <class Call>
void forEachOutput(Call&& call)
{
    // Looked up afresh on each call, so lamp feedback may be asked for while no controllers exist:
    // it then does nothing.
    auto* controllers = Highlander<MidiControllers>::instance();
    if (controllers == nullptr)
        return;
    if (auto const list = controllers->controllers())
        for (auto const& controller : *list)
            if (controller != nullptr)
                if (auto const output = controller->output())
                    call(*output);
}

class ControllerFeedback : public ArrangerComponent::Button::Feedback
{
public:
    void on(int function) override
    {
        forEachOutput([function](MidiController::Output& o) { o.on(function, 0, false); });
    }
    void off(int function) override
    {
        forEachOutput([function](MidiController::Output& o) { o.off(function, 0, false); });
    }
    void neutral(int function) override
    {
        forEachOutput([function](MidiController::Output& o) { o.neutral(function); });
    }
};

/** chosen, else the controllers' outputs. */
ArrangerComponent::Button::Feedback& feedback(ArrangerComponent::Button::Feedback* chosen)
{
    static ControllerFeedback controllers;
    return chosen != nullptr ? *chosen : controllers;
}

/** JUCE's brighter(0.4): each channel 255 - (255 - c) / 1.4, truncated. */
juce::Colour brighterBy04(juce::Colour c)
{
    return c.brighter(0.4f);
}
} // namespace arranger_button
} // namespace

//==============================================================================
void ArrangerComponent::Button::PrivateButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isDown)
{
    // Only a held left button draws the pressed look: a push from the keyboard or with
    // the right button is painted up.
    auto const leftHeld = juce::ModifierKeys::currentModifiers.isLeftButtonDown();
    juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    m_owner.paintButton(g, area, isMouseOver, isDown && leftHeld);
}

//==============================================================================
ArrangerComponent::Button::Button()
    : kormi::IDoubleClick(false), m_lampColour(kormi::ui::Constants::Color::SELECTION_MENU)
{
    // Added before the inner button and so lies behind it: the strip spans the whole button, and
    // the body has to cover its lower part.
    addAndMakeVisible(m_child);
    m_button = std::make_unique<PrivateButton>(*this);
    addAndMakeVisible(*m_button);
}

ArrangerComponent::Button::~Button()
{
    removeChildComponent(m_button.get());
    m_button.reset();
}

void ArrangerComponent::Button::setText(juce::String const& text, bool textInside)
{
    m_textInside = textInside;
    if (text != m_button->getButtonText())
    {
        m_button->setButtonText(text);
        m_button->repaint();
    }
    m_child.repaint();
}

ArrangerComponent::Button& ArrangerComponent::Button::func(int id)
{
    m_funcs.push_back(id);
    return *this;
}

// The lamps are driven even when the state is the same as before, which lets a caller refresh
// them; setToggleStateIfNeeded() is the variant that leaves them alone.
void ArrangerComponent::Button::setToggleState(bool state, bool withFeedback)
{
    m_button->setToggleState(state, juce::dontSendNotification);
    auto& lamps = arranger_button::feedback(m_pFeedback);
    for (auto const id : m_funcs)
    {
        if (!withFeedback)
        {
            lamps.neutral(id);
            continue;
        }
        auto const lit =
            (id >= arranger_button::INVERTED_FIRST && id <= arranger_button::INVERTED_LAST) ? !state : state;
        // Example: id 360 is inverted, so state true gives off(360) and state false gives on(360);
        // for id 10 state true gives on(10).
        if (lit)
            lamps.on(id);
        else
            lamps.off(id);
    }
}

void ArrangerComponent::Button::neutralLamp(int function, Feedback* feedback)
{
    arranger_button::feedback(feedback).neutral(function);
}

void ArrangerComponent::Button::setToggleStateIfNeeded(bool state)
{
    if (m_button->getToggleState() != state)
        setToggleState(state, true);
}

void ArrangerComponent::Button::addListener(Listener* listener)
{
    // A listener added twice is told once. The list keeps plain pointers and the class has no
    // removal, so a listener has to live as long as the button can be clicked.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ArrangerComponent::Button::clicked(juce::ModifierKeys const& modifiers)
{
    auto const listeners = m_listeners; // a listener may add another
    for (auto* l : listeners)
        l->buttonClicked(m_button.get(), modifiers);
}

// A button 38 high leaves a body of 25 below the strip; at 37 the strip is hidden and the body
// takes all 37. Since the choice is made here, a change of m_forceTextInside or m_textInside shows
// after the next call of resized().
void ArrangerComponent::Button::resized()
{
    auto const w = getWidth();
    auto const h = getHeight();
    if (!m_forceTextInside && !m_textInside && h >= MIN_HEIGHT_FOR_STRIP)
    {
        m_child.setVisible(true);
        m_child.setBounds(0, 0, w, h);
        m_drawTextInside = false;
        m_button->setBounds(0, STRIP_HEIGHT, w, h - STRIP_HEIGHT);
    }
    else
    {
        m_child.setVisible(false);
        m_drawTextInside = true;
        m_button->setBounds(0, 0, w, h);
    }
}

juce::String ArrangerComponent::Button::shortCaption(juce::String const& caption)
{
    // Splits at each space outside double quotes, and two spaces in a row give an empty token
    // between them. A caption of two words with a double space therefore counts three tokens and
    // stays whole.
    juce::StringArray tokens;
    tokens.addTokens(caption, " ", "\"");
    if (tokens.size() != 2)
        return caption;
    return juce::String::charToString(tokens[0][0]) + ". " + tokens[1];
}

// The strip passes the area of the whole button, not just 13 pixels: the text sits at its top, and
// the inner button covers what lies below.
void ArrangerComponent::Button::paintCaptionStrip(juce::Graphics& g, juce::Rectangle<int> const& area)
{
    g.setColour(kormi::ui::Constants::Color::BUTTON_CAPTION);
    juce::Font const font(11.0f);
    g.setFont(font);
    auto text = m_button->getButtonText();
    if (static_cast<float>(area.getWidth()) <= std::ceil(font.getStringWidthFloat(text)))
        text = shortCaption(text);
    g.drawText(text, area, juce::Justification::centredTop, true);
}

juce::ColourGradient ArrangerComponent::Button::bodyGradient(juce::Rectangle<float> body)
{
    auto top = arranger_button::brighterBy04(kormi::ui::Constants::Color::BACKGROUND_TAB);
    auto bottom = kormi::ui::Constants::Color::BACKGROUND_TAB;
    auto lamp = m_lampColour;
    getFillColours(top, bottom, lamp);
    if (m_drawTextInside)
    {
        // A caption inside reads on the body's lightest point: a light fill (a bank
        // memory's kind) is shaded down, keeping its hue.
        top = kormi::ui::readableUnder(kormi::ui::Constants::Color::BUTTON_CAPTION, top);
        bottom = kormi::ui::readableUnder(kormi::ui::Constants::Color::BUTTON_CAPTION, bottom);
    }
    // With the body's top at 3, a height of 40 and a factor of 0.5 the blend runs from 3 to 23;
    // below that the body has the plain bottom colour.
    return juce::ColourGradient(top, 0.0f, body.getY(), bottom, 0.0f,
                                body.getY() + getGradientFactor() * body.getHeight(), false);
}

// The pressed look comes from d and e alone: the body is inset by 4 instead of 3 and the bevels
// are 3 wide instead of 2.
void ArrangerComponent::Button::paintButton(juce::Graphics& g, juce::Rectangle<float>& area, bool, bool isDown)
{
    auto const d = isDown ? 4.0f : 3.0f;
    auto const e = isDown ? 3.0f : 2.0f;

    // The lamp's colour may come from a derived button's fill colours too.
    auto top = arranger_button::brighterBy04(kormi::ui::Constants::Color::BACKGROUND_TAB);
    auto bottom = kormi::ui::Constants::Color::BACKGROUND_TAB;
    auto lamp = m_lampColour;
    // Asked here for the lamp's colour; bodyGradient() asks again for the body's, so an override
    // of getFillColours runs twice in a paint and has to give the same answer both times.
    getFillColours(top, bottom, lamp);

    g.setColour(juce::Colour(FRAME_COLOUR));
    g.fillRoundedRectangle(area, 4.0f);

    area = area.reduced(d);
    area.setSize(std::max(0.0f, area.getWidth()), std::max(0.0f, area.getHeight()));
    auto const x = area.getX();
    auto const y = area.getY();
    auto const w = area.getWidth();
    auto const h = area.getHeight();
    auto const right = area.getRight();
    auto const bottomEdge = area.getBottom();

    m_lastBody = area;
    g.setGradientFill(bodyGradient(area));
    g.fillRoundedRectangle(area, 3.0f);

    juce::Path light;
    light.startNewSubPath(x, bottomEdge);
    light.lineTo(x, y);
    light.lineTo(right, y);
    light.lineTo(right - e, y + e);
    light.lineTo(x + e, y + e);
    light.lineTo(x + e, bottomEdge - e);
    light.closeSubPath();
    g.setColour(juce::Colour(LIGHT_BEVEL));
    g.fillPath(light);

    juce::Path dark;
    dark.startNewSubPath(x, bottomEdge);
    dark.lineTo(x + e, bottomEdge - e);
    dark.lineTo(right - e, bottomEdge - e);
    dark.lineTo(right - e, y + e);
    dark.lineTo(right, y);
    dark.lineTo(right, bottomEdge);
    dark.closeSubPath();
    g.setColour(juce::Colour(FRAME_COLOUR));
    g.fillPath(dark);

    auto lampHeight = 7.0f;
    if (m_button->isToggleable() || m_button->getClickingTogglesState())
    {
        // A body 19 high gives t = 3 and floor(16 / 5) = 3, a lamp 3 high with a lit part of 1;
        // from 38 on the full 7 is reached. In a body under 3 high t takes the whole height and
        // the lamp vanishes.
        auto const t = std::min(h, 3.0f);
        lampHeight = std::min(7.0f, std::floor((h - t) / 5.0f));
        g.setColour(juce::Colour(LAMP_HOUSING));
        g.fillRoundedRectangle(x + w / 5.0f, y + t, 3.0f * w / 5.0f, lampHeight, 2.0f);
        g.setColour(m_button->getToggleState() ? lamp : juce::Colour(LAMP_OFF));
        g.fillRoundedRectangle(x + w / 5.0f + 1.0f, y + t + 1.0f, std::max(0.0f, 3.0f * w / 5.0f - 2.0f),
                               std::max(0.0f, lampHeight - 2.0f), 2.0f);
    }
    m_lastLampHeight = static_cast<int>(lampHeight);
    m_lastTextBox = {};

    if (m_pDrawablePool != nullptr)
        if (auto* drawable = m_pDrawablePool->getDrawable(this))
        {
            // For w = 60 and h = 40, s is min(46, 26, 32) = 26, and the box starts 7 + (46 - 26) /
            // 2 = 17 from the left and 7 from the top.
            auto const s = std::min({ std::max(0.0f, w - 14.0f), std::max(0.0f, h - 14.0f), 32.0f });
            juce::Rectangle<float> const box(x + 7.0f + ((w - 14.0f) - s) / 2.0f, y + 7.0f + ((h - 14.0f) - s) / 2.0f,
                                             s, s);
            drawable->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
            return;
        }

    if (!m_drawTextInside)
        return;
    g.setFont(juce::Font(m_fontHeight));
    g.setColour(kormi::ui::Constants::Color::BUTTON_CAPTION);
    // With a lamp and h = 32 the lamp is 5 high, so 10 are kept above the text and 7 below,
    // leaving a box of 15. The limits against h keep the heights from going negative in a tiny
    // body.
    auto const a = std::min(h, lampHeight + 5.0f);
    auto const b = std::min(h - a, lampHeight + 2.0f);
    auto const margin = std::min(3.0f, w / 2.0f);
    juce::Rectangle<float> const box(x + margin, y + a, std::max(0.0f, w - 2.0f * margin), std::max(0.0f, h - a - b));
    m_lastTextBox = box;
    auto text = m_button->getButtonText();
    if (box.getWidth() < std::ceil(g.getCurrentFont().getStringWidthFloat(text)))
        text = shortCaption(text);
    g.drawText(text, box, juce::Justification::centred, true);
}

//==============================================================================
ArrangerComponent::Buttons& ArrangerComponent::Buttons::push(ArrangerComponent::Button& button)
{
    addAndMakeVisible(button);
    m_buttons.push_back(&button);
    return *this;
}

void ArrangerComponent::Buttons::resized()
{
    if (m_pResizer != nullptr)
    {
        m_pResizer->resized(this);
        return;
    }
    // One row with a column of equal share for each button. A width of 214 leaves 200 after the
    // margins; three buttons with two gaps of 7 get 62 each.
    juce::Grid grid;
    grid.rowGap = juce::Grid::Px(GAP);
    grid.columnGap = juce::Grid::Px(GAP);
    grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    for (auto* b : m_buttons)
    {
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
        grid.items.add(juce::GridItem(b));
    }
    grid.performLayout(rowArea(getLocalBounds()));
}

juce::Rectangle<int> ArrangerComponent::Buttons::rowArea(juce::Rectangle<int> area)
{
    area.removeFromLeft(std::min(GAP, area.getWidth()));
    area.removeFromRight(std::min(GAP, area.getWidth()));
    area.removeFromBottom(std::min(GAP, area.getHeight()));
    return area;
}
} // namespace vantelo::ui
