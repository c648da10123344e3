#include "kormi/ui/NetGroupComponent.h"

#include "kormi/ui/zsf.h"

#include <cmath>

namespace kormi::ui
{
namespace
{
constexpr int HEADER_END_PAD = 12; // room kept right of the rule for link or corner
constexpr int LINK_PAD = 7; // left of the link's text
constexpr int LINK_RAISE = 6; // the link reaches this far above the header
constexpr int CORNER_RIGHT_GAP = 7;
constexpr int TITLE_GAP = 3; // centred: between the title and each rule piece
constexpr float RULE_RAISE = 4.0f; // left: the rule sits this far above the baseline
constexpr float TITLE_OFFSET = 14.0f; // left: the title box starts this far after the corner
constexpr float TITLE_PADDING = 8.0f; // left: 4 px on each side of the title
constexpr float MAX_CORNER = 5.0f;
} // namespace

NetGroupComponent::NetGroupComponent()
{
    m_link.m_font = juce::Font(15.0f, juce::Font::underlined);
    addChildComponent(m_link);
}

NetGroupComponent::~NetGroupComponent()
{
    m_pCorner.reset();
}

void NetGroupComponent::paint(juce::Graphics& g, juce::Rectangle<int> const& area, juce::String const& title,
                              juce::Justification justification, juce::Colour colour, float fontHeight, bool bold,
                              bool noLine)
{
    juce::Font const font(fontHeight, bold ? juce::Font::bold : juce::Font::plain);
    int const x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (justification == juce::Justification::centred)
    {
        g.setFont(font);
        g.setColour(colour);
        g.drawText(title, area, juce::Justification::centred, true);
        if (noLine)
            return;
        int const t = (int) std::ceil(font.getStringWidthFloat(title));
        int const s = w / 2 - TITLE_GAP - t / 2;
        g.fillRect(x, y + h / 2, s, 1);
        g.fillRect(x + (w + t) / 2 + TITLE_GAP, y + h / 2, s, 1);
        return;
    }

    if (justification != juce::Justification::left)
        return;

    float const yRule = font.getAscent() - RULE_RAISE + (float) y;
    float const width = (float) std::max(0, w);
    float const c = std::min({ MAX_CORNER, width / 2, std::max(0.0f, (float) w - (yRule - (float) y) - 10.0f) / 2 });
    float tw = 0.0f;
    if (title.isNotEmpty())
        tw = juce::jlimit(0.0f, std::max(0.0f, width - 2 * c - TITLE_PADDING),
                          std::ceil(font.getStringWidthFloat(title)) + TITLE_PADDING);
    float const tx = (float) x + c + TITLE_OFFSET;

    g.setColour(colour);
    if (!noLine)
    {
        float const ruleY = std::trunc(yRule);
        g.fillRect(juce::Rectangle<float>((float) x, ruleY, tx - (float) x, 1.0f));
        g.fillRect(juce::Rectangle<float>(tx + tw, ruleY, (float) (x + w) - (tx + tw), 1.0f));
    }
    g.setFont(font);
    g.drawText(title, juce::Rectangle<int>(juce::roundToInt(tx), y, juce::roundToInt(tw), juce::roundToInt(fontHeight)),
               juce::Justification::centred, true);
}

int NetGroupComponent::linkTextWidth() const
{
    return (int) std::ceil(juce::Font(zsf::scaled(m_fontHeight)).getStringWidthFloat(m_link.getButtonText()));
}

void NetGroupComponent::paint(juce::Graphics& g)
{
    auto area = getLocalBounds();
    if (m_link.isVisible())
        area.setWidth(area.getWidth() - std::min(area.getWidth(), zsf::scaled(HEADER_END_PAD) + linkTextWidth()));
    if (m_pCorner != nullptr)
        area.setWidth(area.getWidth() - std::min(area.getWidth(), zsf::scaled(HEADER_END_PAD) + getHeight()));
    paint(g, area, m_title, m_justification, m_colour, zsf::scaled(m_fontHeight), m_bold, m_noLine);
}

void NetGroupComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    if (m_link.isVisible())
    {
        m_link.m_font = juce::Font(zsf::scaled(m_fontHeight), juce::Font::underlined);
        int const L = linkTextWidth();
        int const p = zsf::scaled(LINK_PAD);
        m_link.setBounds(w - p - L, -LINK_RAISE, p + L, std::max(0, h + LINK_RAISE));
    }
    if (m_pCorner != nullptr)
    {
        if (m_pCorner->getParentComponent() != this)
            addAndMakeVisible(*m_pCorner);
        int const w2 = w - std::min(w, CORNER_RIGHT_GAP);
        int const left = std::min(w2, w2 - h);
        m_pCorner->setBounds(left, 0, w2 - left, h);
    }
}
} // namespace kormi::ui
