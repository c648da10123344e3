/*
 * Paints the logo window and derives its geometry from half the logo size. frame() starts that far
 * in from the left and the top, so the logo, drawn at the window's origin, straddles the panel's
 * corner. paint() works from back to front: whole window, panel, header band, outline, logo,
 * texts, button strip. The constructor decides once whether the area outside the panel is
 * transparent, and both the opaque flag and the first fill follow that choice.
 */
#include "kormi/ui/LogoWindow.h"

#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace logo_layout
{
constexpr int HEADER_BAND = 80;
constexpr int TITLE_GAP = 7;
constexpr float NAME_HEIGHT = 42.0f;
constexpr float TAGLINE_HEIGHT = 16.0f;
constexpr int TAGLINE_INDENT = 21;
constexpr int TAGLINE_DROP = 42;
constexpr int STRIP = 40;
} // namespace logo_layout
} // namespace

LogoWindow::LogoWindow(int logoSize, bool showTitle, bool buttonStrip)
    : juce::TopLevelWindow("Vantelo", true), m_logoSize(logoSize), m_showTitle(showTitle), m_buttonStrip(buttonStrip),
      m_seeThrough(juce::Desktop::canUseSemiTransparentWindows())
{
    if (auto const* svg = SVG::get(0))
        m_logo = juce::Drawable::createFromSVG(*svg);
    setDropShadowEnabled(false);
    // An opaque component promises JUCE to cover all its pixels, which is why paint() begins by
    // filling the whole window.
    setOpaque(!m_seeThrough);
}

LogoWindow::~LogoWindow() = default;

juce::String const& LogoWindow::tagline()
{
    static juce::String const text("Your band, on every key");
    return text;
}

juce::Rectangle<int> LogoWindow::frame() const
{
    // With a logo size of 100, a 500 x 300 window gives (50, 50, 450, 250). The min keeps width
    // and height from going negative in a window smaller than m.
    int const m = m_logoSize / 2;
    int const x0 = std::min(getWidth(), m);
    int const y0 = std::min(getHeight(), m);
    return { x0, y0, getWidth() - x0, getHeight() - y0 };
}

juce::Rectangle<int> LogoWindow::strip() const
{
    if (!m_buttonStrip)
        return {};
    int const m = m_logoSize / 2;
    // Leaves the frame's 1 px outline free: logo size 100 in a 500 x 300 window gives (51, 259,
    // 448, 40), ending at x 499 and y 299.
    return { m + 1, getHeight() - logo_layout::STRIP - 1, getWidth() - m - 2, logo_layout::STRIP };
}

void LogoWindow::paint(juce::Graphics& g)
{
    using namespace logo_layout;
    g.fillAll(m_seeThrough ? juce::Colours::transparentBlack : Constants::Color::BACKGROUND_WINDOW);
    auto const f = frame();
    g.setColour(Constants::Color::BACKGROUND_WINDOW);
    g.fillRect(f);
    g.setColour(Constants::Color::BACKGROUND_TAB);
    g.fillRect(f.withTrimmedTop(std::min(f.getHeight(), HEADER_BAND)));
    g.setColour(Constants::Color::STD_OUTLINE);
    g.drawRect(f, 1);
    if (m_logo != nullptr)
        m_logo->drawWithin(g, juce::Rectangle<int>(0, 0, m_logoSize, m_logoSize).toFloat(),
                           juce::RectanglePlacement::centred, 1.0f);
    if (m_showTitle)
    {
        int const m = m_logoSize / 2;
        int const y1 = f.getY() + std::min(f.getHeight(), TITLE_GAP);
        // The logo reaches m into the frame, so the text starts a gap beyond it: 50 + 50 + 7 = 107
        // for size 100.
        int const x1 = f.getX() + std::min(f.getWidth(), m + TITLE_GAP);
        g.setFont(juce::Font(NAME_HEIGHT, juce::Font::bold));
        g.drawText("Vantelo", juce::Rectangle<int>::leftTopRightBottom(x1, y1, f.getRight(), f.getBottom()),
                   juce::Justification::topLeft, true);
        g.setFont(juce::Font(TAGLINE_HEIGHT, juce::Font::italic));
        g.drawText(tagline(),
                   juce::Rectangle<int>::leftTopRightBottom(x1 + TAGLINE_INDENT, y1 + TAGLINE_DROP, f.getRight(),
                                                            f.getBottom()),
                   juce::Justification::topLeft, true);
    }
    if (m_buttonStrip)
    {
        g.setColour(Constants::Color::BACKGROUND_TRACK);
        g.fillRect(strip());
    }
}

bool LogoWindow::keyPressed(juce::KeyPress const& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        exitModalState(0);
        return true;
    }
    return false;
}
} // namespace kormi::ui
