/*
 * Gives JUCE's standard look the application's colours, caret, tooltip placing and the ChordsFont
 * typeface, and adds helpers for colour contrast and for sliders. The constructor sets the colours
 * once; JUCE then calls the overrides as it needs them. For a tooltip, getTooltipBounds() measures
 * the text with layoutTooltip() and passes the size to placeTooltip(), which keeps the tip inside
 * the given area.
 */
#include "kormi/ui/uidef.h"

#include "kormi/ui/ChordsFont.h"

#include <cmath>

namespace kormi::ui
{
namespace
{
constexpr float TOOLTIP_FONT_HEIGHT = 13.0f;
constexpr float TOOLTIP_MAX_WIDTH = 400.0f;
constexpr float TOOLTIP_MARGIN_X = 14.0f;
constexpr float TOOLTIP_MARGIN_Y = 6.0f;
// Gaps between the pointer and the tip.
constexpr int TOOLTIP_GAP_LEFT = 12;
constexpr int TOOLTIP_GAP_RIGHT = 24;
constexpr int TOOLTIP_GAP_Y = 6;

juce::uint32 const HYPERLINK_TEXT = 0xFF2A82DA;
juce::uint32 const TOOLTIP_BACKGROUND = 0xFFD1E8E2;
// Same value as the background, so the outline does not stand out from the tip.
juce::uint32 const TOOLTIP_OUTLINE = 0xFFD1E8E2;
juce::uint32 const PROGRESS_BACKGROUND = 0xFF293A4E;
juce::uint32 const PROGRESS_FOREGROUND = 0xFF528ADF;
} // namespace

DefaultLookAndFeel::DefaultLookAndFeel()
{
    namespace C = Constants::Color;
    // Taken before this object can be the default: JUCE's own default text colour.
    auto const defaultText = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::TextEditor::textColourId);

    setColour(juce::ResizableWindow::backgroundColourId, C::BACKGROUND_WINDOW);
    setColour(juce::TextEditor::backgroundColourId, C::BACKGROUND_TEXT_EDITOR);
    setColour(juce::TextPropertyComponent::backgroundColourId, C::BACKGROUND_TEXT_EDITOR);
    setColour(juce::PropertyComponent::backgroundColourId, C::BACKGROUND_TEXT_EDITOR);
    setColour(juce::ComboBox::backgroundColourId, C::BACKGROUND_COMBO);
    setColour(juce::TreeView::backgroundColourId, C::BACKGROUND_TREE_VIEW);
    setColour(juce::Slider::backgroundColourId, C::BACKGROUND_SLIDER);
    setColour(juce::PopupMenu::backgroundColourId, C::BACKGROUND_MENU);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, C::SELECTION_MENU);
    setColour(juce::TreeView::selectedItemBackgroundColourId, C::SELECTION_MENU);
    setColour(juce::DirectoryContentsDisplayComponent::highlightColourId, C::SELECTION_MENU);
    setColour(juce::TextButton::buttonColourId, C::BACKGROUND_TEXT_EDITOR);
    setColour(juce::ListBox::backgroundColourId, C::BACKGROUND_TABLE);
    setColour(juce::TableHeaderComponent::backgroundColourId, C::TAB_HEADER);
    setColour(juce::HyperlinkButton::textColourId, juce::Colour(HYPERLINK_TEXT));
    setColour(juce::TableHeaderComponent::textColourId, defaultText);
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(TOOLTIP_BACKGROUND));
    // TAB_HEADER also fills the table header above, so a new value for that constant changes both.
    setColour(juce::TooltipWindow::textColourId, C::TAB_HEADER);
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(TOOLTIP_OUTLINE));
    setColour(juce::GroupComponent::outlineColourId, C::STD_OUTLINE);
    setColour(juce::Slider::trackColourId, juce::Colours::greenyellow);
    setColour(juce::AlertWindow::backgroundColourId, C::BACKGROUND_TAB);
    setColour(juce::ProgressBar::backgroundColourId, juce::Colour(PROGRESS_BACKGROUND));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(PROGRESS_FOREGROUND));
}

DefaultLookAndFeel::~DefaultLookAndFeel() = default;

// The caller takes ownership of the returned caret.
juce::CaretComponent* DefaultLookAndFeel::createCaretComponent(juce::Component* keyFocusOwner)
{
    return new FocusedCaret(keyFocusOwner);
}

FocusedCaret::FocusedCaret(juce::Component* keyFocusOwner)
    : juce::CaretComponent(keyFocusOwner), m_pOwner(keyFocusOwner)
{
}

// Without an owner the caret always shows. With one, the owner itself must hold the focus (false
// leaves its children out) and no other modal component may block it.
bool FocusedCaret::shouldShow() const
{
    return m_pOwner == nullptr
           || (m_pOwner->hasKeyboardFocus(false) && !m_pOwner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusedCaret::setCaretPosition(juce::Rectangle<int> const& characterArea)
{
    // JUCE's own placing, without its timer.
    setVisible(shouldShow());
    setBounds(characterArea.withWidth(2));
    // Modal components are not asked about here, unlike in shouldShow(): an owner that has the
    // focus but is blocked gets a hidden caret and a running timer.
    if (m_pOwner == nullptr || m_pOwner->hasKeyboardFocus(false))
        m_blink.startTimer(BLINK_MS);
    else
        m_blink.stopTimer();
}

// Wraps at TOOLTIP_MAX_WIDTH into lines of similar length. The margins are not included;
// getTooltipBounds() adds them.
juce::TextLayout DefaultLookAndFeel::layoutTooltip(juce::String const& tipText)
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.append(tipText, juce::Font(TOOLTIP_FONT_HEIGHT, juce::Font::bold), juce::Colours::black);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, TOOLTIP_MAX_WIDTH);
    return layout;
}

// Puts the tip on the side of the pointer that faces the middle of the area. In an area of 1000 x
// 800 at the origin, a 100 x 20 tip for a pointer at (900, 100) goes left and below: x = 900 - 112
// = 788, y = 100 + 6 = 106.
juce::Rectangle<int> DefaultLookAndFeel::placeTooltip(juce::Point<int> size, juce::Point<int> pointer,
                                                      juce::Rectangle<int> area, int placement)
{
    auto const w = size.x, h = size.y;
    int x = 0, y = 0;
    if (placement == TOOLTIP_ABOVE_LEFT)
    {
        x = pointer.x - w - TOOLTIP_GAP_LEFT;
        y = pointer.y - h - TOOLTIP_GAP_Y;
    }
    else
    {
        auto const centreX = area.getX() + area.getWidth() / 2;
        auto const centreY = area.getY() + area.getHeight() / 2;
        x = pointer.x > centreX ? pointer.x - (w + TOOLTIP_GAP_LEFT) : pointer.x + TOOLTIP_GAP_RIGHT;
        y = pointer.y > centreY ? pointer.y - (h + TOOLTIP_GAP_Y) : pointer.y + TOOLTIP_GAP_Y;
    }
    // Pulls a tip that would stick out back inside. The jmax keeps the upper limit from falling
    // below the lower one when the tip is larger than the area; such a tip starts at the area's
    // edge and is cut to its size below.
    x = juce::jlimit(area.getX(), area.getX() + juce::jmax(area.getWidth() - w, 0), x);
    y = juce::jlimit(area.getY(), area.getY() + juce::jmax(area.getHeight() - h, 0), y);
    return { x, y, juce::jmin(w, area.getWidth()), juce::jmin(h, area.getHeight()) };
}

juce::Rectangle<int> DefaultLookAndFeel::getTooltipBounds(juce::String const& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    auto const layout = layoutTooltip(tipText);
    // The casts drop the fraction: a layout 100.6 wide gives 114.
    juce::Point<int> const size { static_cast<int>(layout.getWidth() + TOOLTIP_MARGIN_X),
                                  static_cast<int>(layout.getHeight() + TOOLTIP_MARGIN_Y) };
    return placeTooltip(size, screenPos, parentArea, m_tooltipPlacement);
}

// If ChordsFont has no typeface to give, its family name is looked up like any other font's.
juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont(juce::Font const& font)
{
    if (font.getTypefaceName() == ChordsFont::FAMILY)
        if (auto typeface = ChordsFont::getTypeface())
            return typeface;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

namespace
{
// The WCAG relative luminance, 0 for black to 1 for white: each channel is made linear first, then
// weighted. Alpha is ignored.
double relativeLuminance(juce::Colour c)
{
    auto const channel = [](juce::uint8 v) {
        double const s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}
} // namespace

// Runs from 1 for equal luminance to 1.05 / 0.05 = 21 for black on white; the order of the
// arguments does not matter.
double contrastRatio(juce::Colour a, juce::Colour b)
{
    double const la = relativeLuminance(a), lb = relativeLuminance(b);
    return (juce::jmax(la, lb) + 0.05) / (juce::jmin(la, lb) + 0.05);
}

// Darkens the background until ink reaches the contrast asked for. Hue and saturation come from
// the original, as each step starts from it and not from the previous shade. Darkening helps an
// ink lighter than the background; if least is never reached, the result is black.
juce::Colour readableUnder(juce::Colour ink, juce::Colour background, double least)
{
    // A background that already has enough contrast is returned unchanged, since the loop tests
    // before its first step.
    auto shaded = background;
    // Brightness in steps of 1/255: at most 255 steps, black ends it.
    for (int step = 0; step < 256 && contrastRatio(ink, shaded) < least; ++step)
        shaded = background.withBrightness(juce::jmax(0.0f, background.getBrightness() - (float) step / 255.0f));
    return shaded;
}

// Reaches direct children only: sliders nested deeper, or added after the call, keep their wheel
// setting.
void disableScrollWheelInChildrenSliders(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
            slider->setScrollWheelEnabled(false);
}
} // namespace kormi::ui
