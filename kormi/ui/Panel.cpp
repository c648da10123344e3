/*
 * Lays out and paints a filled box whose single child sits below an optional title strip. The
 * constructor shows or hides the strip, and resized reads that visibility to decide how much
 * height the child gives up. The destructor and setChild detach the old child first and delete it
 * only when it is owned.
 */
#include "kormi/ui/Panel.h"

namespace kormi::ui
{
namespace
{
namespace panel_layout
{
constexpr int PANEL_TITLE_INSET = 7;
constexpr int PANEL_TITLE_HEIGHT = 20;
constexpr int PANEL_TITLE_OFFSET = 24;
constexpr float CORNER = 8.0f;
} // namespace panel_layout
} // namespace

Panel::Panel(juce::String const& title, juce::Component* child, bool owned) : m_pChild(child), m_owned(owned)
{
    m_title.m_colour = Constants::Color::STD_OUTLINE;
    m_title.m_fontHeight = 13.0f;
    addAndMakeVisible(m_title);
    // Must follow addAndMakeVisible, which would otherwise show the strip even for an empty title.
    m_title.setVisible(title.isNotEmpty());
    m_title.m_title = title;
    if (m_pChild != nullptr)
        addAndMakeVisible(m_pChild);
}

Panel::~Panel()
{
    if (m_pChild != nullptr)
    {
        removeChildComponent(m_pChild);
        if (m_owned)
            delete m_pChild;
    }
}

void Panel::setChild(juce::Component* child, bool owned)
{
    if (m_pChild != nullptr)
    {
        removeChildComponent(m_pChild);
        if (m_owned)
            delete m_pChild;
    }
    m_pChild = child;
    m_owned = owned;
    if (m_pChild != nullptr)
    {
        addAndMakeVisible(m_pChild);
        // The panel's own size has not changed, so the new child gets its bounds from this call.
        resized();
    }
}

void Panel::resized()
{
    using namespace panel_layout;
    int const w = getWidth();
    int h = getHeight();
    int top = 0;
    if (m_title.isVisible())
    {
        m_title.setBounds(PANEL_TITLE_INSET, PANEL_TITLE_INSET, std::max(w - 2 * PANEL_TITLE_INSET, 0),
                          PANEL_TITLE_HEIGHT);
        top = std::min(h, PANEL_TITLE_OFFSET);
        h -= top;
    }
    if (m_pChild == nullptr)
        return;
    // A margin of 6.8 truncates to 6, and 0 with a border of 1 becomes 1.
    auto const margin = [this](float m) { return std::max(m_borderWidth, static_cast<int>(m)); };
    int const x = std::min(w, margin(m_marginLeft));
    int width = w - x;
    // Takes at most what is left: with w 10, left 8 and right 5, width goes from 2 to 0, not to
    // -3.
    width -= std::min(width, margin(m_marginRight));
    int const dy = std::min(h, margin(m_marginTop));
    int height = h - dy;
    height -= std::min(height, margin(m_marginBottom));
    m_pChild->setBounds(x, top + dy, width, height);
}

void Panel::paint(juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    if (m_borderWidth != 0)
    {
        // The border is the whole shape in a darker tone; the inset fill painted over it leaves
        // just the edge showing.
        g.setColour(m_fillColour.darker(0.4f));
        g.fillRoundedRectangle(area, panel_layout::CORNER);
        auto const b = static_cast<float>(m_borderWidth);
        area = area.reduced(std::min(b, area.getWidth() / 2), std::min(b, area.getHeight() / 2));
    }
    g.setColour(m_fillColour);
    g.fillRoundedRectangle(area, panel_layout::CORNER);
}
} // namespace kormi::ui
