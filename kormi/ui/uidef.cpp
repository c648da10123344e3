#include "kormi/ui/uidef.h"

#include "kormi/ui/ChordsFont.h"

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
    setColour(juce::TooltipWindow::textColourId, C::TAB_HEADER);
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(TOOLTIP_OUTLINE));
    setColour(juce::GroupComponent::outlineColourId, C::STD_OUTLINE);
    setColour(juce::Slider::trackColourId, juce::Colours::greenyellow);
    setColour(juce::AlertWindow::backgroundColourId, C::BACKGROUND_TAB);
    setColour(juce::ProgressBar::backgroundColourId, juce::Colour(PROGRESS_BACKGROUND));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(PROGRESS_FOREGROUND));
}

DefaultLookAndFeel::~DefaultLookAndFeel() = default;

juce::TextLayout DefaultLookAndFeel::layoutTooltip(juce::String const& tipText)
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.append(tipText, juce::Font(TOOLTIP_FONT_HEIGHT, juce::Font::bold), juce::Colours::black);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, TOOLTIP_MAX_WIDTH);
    return layout;
}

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
    x = juce::jlimit(area.getX(), area.getX() + juce::jmax(area.getWidth() - w, 0), x);
    y = juce::jlimit(area.getY(), area.getY() + juce::jmax(area.getHeight() - h, 0), y);
    return { x, y, juce::jmin(w, area.getWidth()), juce::jmin(h, area.getHeight()) };
}

juce::Rectangle<int> DefaultLookAndFeel::getTooltipBounds(juce::String const& tipText, juce::Point<int> screenPos,
    juce::Rectangle<int> parentArea)
{
    auto const layout = layoutTooltip(tipText);
    juce::Point<int> const size { static_cast<int>(layout.getWidth() + TOOLTIP_MARGIN_X),
                                  static_cast<int>(layout.getHeight() + TOOLTIP_MARGIN_Y) };
    return placeTooltip(size, screenPos, parentArea, m_tooltipPlacement);
}

juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont(juce::Font const& font)
{
    if (font.getTypefaceName() == ChordsFont::FAMILY)
        if (auto typeface = ChordsFont::getTypeface())
            return typeface;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

void disableScrollWheelInChildrenSliders(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
            slider->setScrollWheelEnabled(false);
}
} // namespace kormi::ui
