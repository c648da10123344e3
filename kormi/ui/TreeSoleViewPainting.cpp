/*
 * Draws the view's strip buttons, tiles and tree rows with plain juce::Graphics calls, taking the
 * theme colours from Constants::Color. The strip button reads its state from the owning view,
 * while the tile and row painters work from their arguments alone, so item classes pass in the
 * state, icon and texts to show. Each painter lays down the background parts first and the text
 * last, since later calls cover earlier ones. Sizes are clamped in the strip and tile code so that
 * a very small component yields empty rectangles instead of negative ones.
 */
#include "kormi/ui/TreeSoleView.h"
#include "kormi/ui/uidef.h"

// The three looks of the paged tree view: strip buttons, tiles and classic tree rows.

namespace kormi::ui
{
namespace
{
namespace tree_sole_painting
{
// Strip buttons.
juce::Colour const STRIP_SEPARATOR { 0xFF787882 };
constexpr float STRIP_FONT_HEIGHT = 13.0f;
constexpr int CURRENT_BAR_HEIGHT = 3;
constexpr int STRIP_TEXT_TOP = 9;
constexpr int SEPARATOR_INSET = 2;

// Tiles.
constexpr float TILE_CORNER = 8.0f;
constexpr float TAG_WIDTH = 24.0f;
constexpr float CONTENT_INSET = 7.0f;
constexpr float ICON_GAP = 6.0f;
constexpr float NAME_FONT_HEIGHT = 15.0f;
constexpr float DETAILS_FONT_HEIGHT = 10.0f;

// Tree rows.
constexpr float ROW_ICON_WIDTH = 28.0f;
// Icon box from x = 2 to 30, then a gap of 2.
constexpr int ROW_TEXT_LEFT = 32;

/** r less amount on the left, never below 0 wide. */
juce::Rectangle<float> trimmedLeft(juce::Rectangle<float> r, float amount)
{
    // The clamp stops the left edge at the right edge: taking 24 from a width of 10 removes 10 and
    // leaves an empty rectangle there.
    return r.withTrimmedLeft(juce::jmin(amount, r.getWidth()));
}

/** r less amount on every side, never below 0 wide or high. */
juce::Rectangle<float> inset(juce::Rectangle<float> r, float amount)
{
    // Only the size is clamped; the corner moves by the full amount even when nothing is left.
    return { r.getX() + amount, r.getY() + amount, juce::jmax(0.0f, r.getWidth() - 2.0f * amount),
             juce::jmax(0.0f, r.getHeight() - 2.0f * amount) };
}
} // namespace tree_sole_painting
} // namespace

// Page numbers (index from 0) show their state by being current, the other buttons by being
// enabled, except an owner action, which brings its own colour. A null owner is allowed for here:
// the button is then never current.
void TreeSoleView::Page::paintButton(juce::Graphics& g, bool, bool)
{
    int const w = getWidth();
    int const h = getHeight();
    bool const current = m_pOwner != nullptr && m_pOwner->m_pCurrentPage == this;

    // Page numbers keep the font already set in the graphics context; the other buttons replace it
    // below.
    auto font = g.getCurrentFont();
    juce::Colour colour;
    if (m_index >= 0)
        colour = current ? juce::Colours::white : Constants::Color::TAB_LABEL_DISABLED;
    else
    {
        font = juce::Font(tree_sole_painting::STRIP_FONT_HEIGHT);
        if (m_index == ACTION && m_pOwner != nullptr && m_pOwner->m_pCustomAction != nullptr)
            colour = m_pOwner->m_pCustomAction->getActionColour();
        else
            colour = isEnabled() ? Constants::Color::PAGE_NAV_ENABLED : Constants::Color::PAGE_NAV_DISABLED;
    }

    if (current)
    {
        g.setColour(Constants::Color::TAB_INDICATOR);
        g.fillRect(0, 0, w, tree_sole_painting::CURRENT_BAR_HEIGHT);
    }

    int const y0 = juce::jmin(h, tree_sole_painting::STRIP_TEXT_TOP);
    juce::Rectangle<int> area(0, y0, w, h - y0);
    // With a height of 28 the area starts at 9 and is 19 high; the trim leaves a separator from 11
    // to 26. Trimming both ends equally keeps the text centred on the same height as BACK's, which
    // has no separator.
    if (m_index != BACK)
    {
        int const top = juce::jmin(tree_sole_painting::SEPARATOR_INSET, area.getHeight());
        // Takes from what the top trim left: a height of 3 loses 2 above and 1 below.
        int const bottom = juce::jmin(tree_sole_painting::SEPARATOR_INSET, area.getHeight() - top);
        area = area.withTrimmedTop(top).withTrimmedBottom(bottom);
        g.setColour(tree_sole_painting::STRIP_SEPARATOR);
        g.fillRect(0, area.getY(), 1, area.getHeight());
    }

    g.setColour(colour);
    g.setFont(font);
    g.drawText(getText(), area, juce::Justification::centred, true);
}

void TreeSoleView::Item::paintAsButton(Item const*, juce::Rectangle<int> const& area, juce::Graphics& g, bool,
                                       bool isButtonDown, bool selected, bool focused, juce::Drawable const* icon,
                                       juce::Image const* image, int number, juce::String const& name,
                                       juce::String const& details)
{
    auto const whole = area.toFloat();
    // Selection wins over focus when both are set; the tag below is filled with the same colour.
    auto const border = selected  ? Constants::Color::SELECTION_MENU
                        : focused ? Constants::Color::TILE_FOCUSED
                                  : Constants::Color::TILE_BORDER;
    g.setColour(border);
    // The whole tile is filled in the border colour; the face painted over it, 1 pixel smaller on
    // each side, leaves the border visible.
    g.fillRoundedRectangle(whole, tree_sole_painting::TILE_CORNER);

    auto inner = tree_sole_painting::inset(whole, 1.0f);
    // A pressed tile moves its top left corner by 1 while the right and bottom edges stay, so the
    // content shifts slightly.
    if (isButtonDown)
        inner = { inner.getX() + 1.0f, inner.getY() + 1.0f, juce::jmax(0.0f, inner.getWidth() - 1.0f),
                  juce::jmax(0.0f, inner.getHeight() - 1.0f) };

    auto const tab = Constants::Color::BACKGROUND_TAB;
    g.setGradientFill(
        juce::ColourGradient(tab.brighter(0.2f), 0.0f, inner.getY(), tab, 0.0f, 0.75f * inner.getHeight(), false));
    g.fillRoundedRectangle(number != -1 ? tree_sole_painting::trimmedLeft(inner, tree_sole_painting::TAG_WIDTH) : inner,
                           tree_sole_painting::TILE_CORNER);

    if (number != -1)
    {
        juce::Rectangle<float> const tag(inner.getX(), inner.getY(), tree_sole_painting::TAG_WIDTH, inner.getHeight());
        juce::Path path;
        // Rounds the two left corners only, so the tag's right side meets the face in a straight
        // edge.
        path.addRoundedRectangle(tag.getX(), tag.getY(), tag.getWidth(), tag.getHeight(),
                                 tree_sole_painting::TILE_CORNER, tree_sole_painting::TILE_CORNER, true, false, true,
                                 false);
        g.setColour(border);
        g.fillPath(path);
        g.setColour(selected || focused ? Constants::Color::TILE_TAG_TEXT_ON_LIGHT : Constants::Color::TILE_TAG_TEXT);
        g.drawText(juce::String(number + 1), tag, juce::Justification::centred, false);
        // From here on inner is the face without the tag, so icon and text are placed clear of the
        // number.
        inner = tree_sole_painting::trimmedLeft(inner, tree_sole_painting::TAG_WIDTH);
    }

    // For an unpressed, numbered area of 172 x 42, inner is 170 x 40, then 146 x 40 without the
    // tag; the content is 132 x 26, the icon square 26 x 26 and the text 100 wide.
    auto const content = tree_sole_painting::inset(inner, tree_sole_painting::CONTENT_INSET);
    auto const square = content.withWidth(juce::jmin(content.getHeight(), content.getWidth()));
    if (icon != nullptr)
        icon->drawWithin(g, square, juce::RectanglePlacement::centred, 1.0f);
    else if (image != nullptr && image->isValid())
    {
        auto const pixels = square.toNearestInt();
        // Images are shrunk to fit but not enlarged, unlike the drawable above, which scales both
        // ways.
        g.drawImageWithin(*image, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    // The square is reserved even without a picture, so names line up across tiles.
    auto const text = tree_sole_painting::trimmedLeft(content, square.getWidth() + tree_sole_painting::ICON_GAP);
    g.setColour(Constants::Color::TILE_NAME);
    g.setFont(juce::Font(tree_sole_painting::NAME_FONT_HEIGHT));
    // Name and details share one rectangle: the name moves to the top only when details take the
    // bottom.
    g.drawText(name, text, details.isEmpty() ? juce::Justification::centredLeft : juce::Justification::topLeft, true);
    if (details.isNotEmpty())
    {
        g.setColour(Constants::Color::TILE_DETAILS);
        g.setFont(juce::Font(tree_sole_painting::DETAILS_FONT_HEIGHT));
        g.drawText(details, text, juce::Justification::bottomLeft, true);
    }
}

void TreeSoleView::Item::paintAsItem(juce::Graphics& g, int width, int height, juce::Drawable const* icon,
                                     juce::Image const* image, juce::String const& text)
{
    // An opaque colour also matters for the image below, which JUCE draws with the context's
    // current opacity.
    g.setColour(juce::Colours::black);
    juce::Rectangle<float> const box(2.0f, 2.0f, tree_sole_painting::ROW_ICON_WIDTH, (float) height - 4.0f);
    if (icon != nullptr)
        icon->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
    else if (image != nullptr && image->isValid())
        g.drawImageWithin(*image, 2, 2, (int) tree_sole_painting::ROW_ICON_WIDTH, height - 4,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    g.setColour(Constants::Color::TREE_ROW_TEXT);
    // The text scales with the row: a height of 20 gives a font height of 14.
    g.setFont(0.7f * (float) height);
    g.drawFittedText(text, tree_sole_painting::ROW_TEXT_LEFT, 0, width - tree_sole_painting::ROW_TEXT_LEFT, height,
                     juce::Justification::centredLeft, 1);
}
} // namespace kormi::ui
