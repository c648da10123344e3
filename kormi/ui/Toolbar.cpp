/*
 * A toolbar is a row of items described by two parallel lists, m_items and m_widths, where a null
 * item is a separator and the width SQUARE means "as wide as the bar is high". The add functions
 * fill both lists; resized(), paint() and getItemsWidth() each walk them from left to right. These
 * walks have to advance by the same amounts, or separators would be drawn away from their gaps and
 * the owner would reserve the wrong width.
 */
#include "kormi/ui/Toolbar.h"

#include "kormi/ui/svg.h"

namespace kormi::ui
{
namespace
{
constexpr juce::uint32 TOOLBAR_LINE = 0xffd1e8e2;
constexpr int SEPARATOR_TOP = 8;
constexpr int SEPARATOR_BOTTOM_GAP = 10;
constexpr int UNDERLINE_HEIGHT = 2;
constexpr int CAPTION_MARGIN = 7;
constexpr int CAPTION_GAP = 2;

/** Bounds of a caption label and its control in a w x h Combo or Slider. */
void layoutCaptioned(juce::Component& label, juce::Component& control, int w, int h, int labelWidth, int controlWidth)
{
    // The height is what remains between the margins, so 36 gives 22.
    int const height = std::max(h - 2 * CAPTION_MARGIN, 0);
    label.setBounds(CAPTION_MARGIN, CAPTION_MARGIN, std::max(labelWidth, 0), height);
    // The control starts after the label and its gap, but not beyond the right margin: with w 200
    // and a label of 60 it begins at 7 + 62 = 69. Its width is taken as given and is not cut to w.
    control.setBounds(CAPTION_MARGIN + std::min(std::max(w - 2 * CAPTION_MARGIN, 0), labelWidth + CAPTION_GAP),
                      CAPTION_MARGIN, std::max(controlWidth, 0), height);
}
} // namespace

// The raw pointer is taken from m_drawable because icon has been moved from by then. This relies
// on m_drawable being declared before m_pDrawable, since members are initialised in order of
// declaration.
Toolbar::SVGButton::SVGButton(juce::String const& name, std::unique_ptr<juce::Drawable> icon)
    : juce::Button(name), m_drawable(std::move(icon)), m_pDrawable(m_drawable.get())
{
}

juce::Rectangle<int> Toolbar::SVGButton::iconArea(int w, int h, int inset, bool isButtonDown)
{
    // A pressed icon shrinks by one pixel on every side and keeps its centre: 36 x 36 with an
    // inset of 4 goes from 28 x 28 at (4, 4) to 26 x 26 at (5, 5). Raising the size to 2 before
    // taking 2 off keeps it from going negative.
    if (isButtonDown)
        return { inset + 1, inset + 1, std::max(w - 2 * inset, 2) - 2, std::max(h - 2 * inset, 2) - 2 };
    return { inset, inset, std::max(w - 2 * inset, 0), std::max(h - 2 * inset, 0) };
}

void Toolbar::SVGButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    int const w = getWidth(), h = getHeight();
    juce::Rectangle<int> const bar { 2, h - UNDERLINE_HEIGHT, w - 4, UNDERLINE_HEIGHT };
    // Hovering takes precedence, so a toggled button loses its own underline colour while the
    // mouse is over it.
    if (isMouseOver)
    {
        g.setColour(juce::Colour(TOOLBAR_LINE));
        g.fillRect(bar);
    }
    else if (getToggleState())
    {
        g.setColour(juce::Colours::yellowgreen);
        g.fillRect(bar);
    }

    if (m_pDrawable == nullptr)
        return;
    auto const area = iconArea(w, h, m_inset, isButtonDown).toFloat();
    // A disabled button shows its icon faded, so that what cannot be pressed looks so.
    m_pDrawable->draw(g, isEnabled() ? 1.0f : DISABLED_OPACITY,
                      juce::RectanglePlacement(juce::RectanglePlacement::centred)
                          .getTransformToFit(m_pDrawable->getDrawableBounds(), area));
}

Toolbar::Combo::Combo(juce::String const& name, int labelWidth, int comboWidth, juce::ComboBox::Listener* listener)
    : m_labelWidth(labelWidth), m_comboWidth(comboWidth)
{
    setName(name);
    // A listener is handed the inner box, not this wrapper, so the box needs the name as well to
    // be told apart.
    m_combo.setName(name);
    m_combo.setColour(juce::ComboBox::backgroundColourId, juce::Colours::white);
    m_combo.setColour(juce::ComboBox::textColourId, juce::Colours::black);
    m_combo.setColour(juce::ComboBox::arrowColourId, juce::Colours::black);
    addAndMakeVisible(m_label);
    addAndMakeVisible(m_combo);
    if (listener != nullptr)
        m_combo.addListener(listener);
}

void Toolbar::Combo::resized()
{
    layoutCaptioned(m_label, m_combo, getWidth(), getHeight(), m_labelWidth, m_comboWidth);
}

Toolbar::Slider::Slider(juce::String const& name, int labelWidth, int sliderWidth)
    : m_slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft), m_labelWidth(labelWidth),
      m_sliderWidth(sliderWidth)
{
    setName(name);
    m_slider.setName(name);
    addAndMakeVisible(m_label);
    addAndMakeVisible(m_slider);
}

void Toolbar::Slider::resized()
{
    layoutCaptioned(m_label, m_slider, getWidth(), getHeight(), m_labelWidth, m_sliderWidth);
}

Toolbar::Toolbar() = default;

Toolbar::~Toolbar()
{
    // The groups go first, while the items they added still exist.
    m_groups.clear();
    m_items.clear();
}

void Toolbar::add(juce::Component* item, int width, int inset)
{
    if (item == nullptr)
    {
        // Both lists grow on every path, since the other methods use one index for the two.
        m_items.emplace_back();
        m_widths.push_back(SEPARATOR_WIDTH);
        return;
    }
    // The inset matters to SVG buttons only and is ignored for other items.
    if (auto* button = dynamic_cast<SVGButton*>(item))
        button->m_inset = inset;
    addAndMakeVisible(item);
    m_items.emplace_back(item);
    m_widths.push_back(width);
}

void Toolbar::add(Group* group)
{
    if (group == nullptr)
        return;
    // The group adds its items first and gets its toolbar pointer next, so
    // updateToolbarComponents() runs with both in place.
    group->addToToolbar(*this);
    group->m_pToolbar = this;
    group->updateToolbarComponents();
    m_groups.emplace_back(group);
}

Toolbar::SVGButton* Toolbar::addSVGButton(juce::Button::Listener* listener, juce::String const& name,
                                          juce::String const& tooltip, int icon, int inset)
{
    auto const* svg = SVG::get(icon);
    // An unknown icon or an SVG that cannot be read gives null and leaves the toolbar as it was,
    // so callers have to check the result.
    if (svg == nullptr)
        return nullptr;
    auto drawable = juce::Drawable::createFromSVG(*svg);
    if (drawable == nullptr)
        return nullptr;
    // Only black parts turn white; other colours in the icon stay.
    drawable->replaceColour(juce::Colours::black, juce::Colours::white);
    auto* button = new SVGButton(name, std::move(drawable));
    // Keeps a click from moving the keyboard focus to the button.
    button->setWantsKeyboardFocus(false);
    if (listener != nullptr)
        button->addListener(listener);
    button->setTooltip(tooltip);
    // From here on the toolbar holds the button; the returned pointer is for setting it up further
    // and is not the caller's to delete.
    add(button, SQUARE, inset);
    return button;
}

void Toolbar::resized()
{
    int const h = getHeight();
    int x = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        auto* item = m_items[i].get();
        if (item == nullptr)
        {
            x += SEPARATOR_WIDTH;
            continue;
        }
        // SQUARE is resolved here and not when the item is added, so square items follow a change
        // of the bar's height. Visibility is not looked at: a hidden item keeps its place.
        int const w = m_widths[i] == SQUARE ? h : m_widths[i];
        // Text editors keep a fixed height and are centred vertically; everything else fills the
        // bar.
        int const itemHeight = dynamic_cast<juce::TextEditor*>(item) != nullptr ? TEXT_EDITOR_HEIGHT : h;
        item->setBounds(x, (h - itemHeight) / 2, w, itemHeight);
        x += w;
    }
}

// The caller supplies the square width, so the sum can be had before the toolbar has its height. A
// square item and one of 120 come to 156 for a squareWidth of 36.
int Toolbar::getItemsWidth(int squareWidth) const
{
    int sum = 0;
    for (int const w : m_widths)
        sum += w == SQUARE ? squareWidth : w;
    return sum;
}

void Toolbar::paint(juce::Graphics& g)
{
    int const h = getHeight();
    int x = 0;
    g.setColour(juce::Colour(TOOLBAR_LINE));
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i] == nullptr)
        {
            // One crisp pixel column from y 8 down to h - 10.
            g.fillRect(x + SEPARATOR_WIDTH / 2, SEPARATOR_TOP, 1,
                       std::max(0, h - SEPARATOR_BOTTOM_GAP - SEPARATOR_TOP));
            x += SEPARATOR_WIDTH;
        }
        else
        {
            // Items paint themselves as children; here they only move x on to the next separator.
            x += m_widths[i] == SQUARE ? h : m_widths[i];
        }
    }
}
} // namespace kormi::ui
