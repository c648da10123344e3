#include "kormi/ui/PagesView.h"

#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"

namespace kormi::ui
{
namespace
{
namespace pages_detail
{
constexpr int BAR = 28;
constexpr int MIN_BUTTON_WIDTH = 50;
constexpr int INDICATOR = 3;
juce::Colour const SEPARATOR { 0xFF787882 };
} // namespace pages_detail
} // namespace

PagesView::Page::Page(PagesView* owner, int index) : juce::Button(juce::String()), m_pOwner(owner), m_index(index)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void PagesView::Page::clicked()
{
    m_pOwner->setPage(this);
}

void PagesView::Page::paintButton(juce::Graphics& g, bool, bool)
{
    using namespace pages_detail;
    int const w = getWidth();
    int const h = getHeight();
    juce::String caption;
    juce::Colour ink;
    float fontHeight = static_cast<float>(zsf::scaled(13));
    if (m_index >= 0)
    {
        auto* page = m_pOwner->m_pages[m_index];
        caption = page != nullptr && page->getName().isNotEmpty() ? page->getName() : "P" + juce::String(m_index + 1);
        ink = m_pOwner->m_pCurrent == this ? juce::Colours::white : Constants::Color::TAB_LABEL_DISABLED;
        fontHeight = static_cast<float>(zsf::scaled(14));
    }
    else if (m_index == PREV || m_index == NEXT)
    {
        caption = m_index == PREV ? "PREV" : "NEXT";
        ink = isEnabled() ? Constants::Color::PAGE_NAV_ENABLED : Constants::Color::PAGE_NAV_DISABLED;
    }
    else if (m_pOwner->m_pAction != nullptr)
    {
        caption = m_pOwner->m_pAction->getActionText();
        ink = m_pOwner->m_pAction->getActionColour();
    }
    if (m_pOwner->m_pCurrent == this)
    {
        g.setColour(Constants::Color::TAB_INDICATOR);
        g.fillRect(0, 0, w, INDICATOR);
    }
    int t = std::min(h, 9);
    int textHeight = h - t;
    bool const first = m_index == PREV || (m_index == 0 && !m_pOwner->m_navigation);
    if (!first)
    {
        g.setColour(SEPARATOR);
        g.fillRect(0, t + 2, 1, std::max(0, h - t - 4));
        t += 2;
        textHeight -= 4;
    }
    g.setColour(ink);
    g.setFont(fontHeight);
    g.drawFittedText(caption, 0, t, w, std::max(0, textHeight), juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
PagesView::PagesView() = default;

PagesView::~PagesView()
{
    m_buttons.clear(true);
    m_pCurrent = nullptr;
    m_pages.clear(true);
}

void PagesView::addComponent(juce::Component* c, bool)
{
    m_pages.add(c);
    if (c != nullptr)
        addChildComponent(c);
    createPages(0);
}

void PagesView::createPages(int start)
{
    for (auto* b : m_buttons)
        removeChildComponent(b);
    m_buttons.clear(true);
    m_pCurrent = nullptr;
    int const n = m_pages.size();
    if (n == 0)
        return;
    // A window of 0 (or less) is taken as 1.
    int const window = std::max(1, m_window);
    if (m_navigation)
        m_buttons.add(new Page(this, Page::PREV));
    if (std::min(n, window) >= 1 && start != n)
        for (int i = start; i < n && i <= start + std::min(n, window) - 1; ++i)
            m_buttons.add(new Page(this, i));
    if (m_navigation)
        m_buttons.add(new Page(this, Page::NEXT));
    if (m_buttons.size() >= 2 || (m_buttons.size() == 1 && !m_hideSingle))
        for (auto* b : m_buttons)
            addAndMakeVisible(b);
    if (m_pAction != nullptr)
    {
        auto* action = m_buttons.add(new Page(this, Page::ACTION));
        bool const enabled = m_pAction->isActionEnabled();
        action->setEnabled(enabled);
        action->setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        addAndMakeVisible(action);
    }
    int const position = m_navigation ? 1 : 0;
    if (position < m_buttons.size())
        m_pCurrent = m_buttons[position];
    // Only the current button's page shows, so the row and the page agree (the pages would
    // otherwise all show at once, overlapping, until a click).
    if (m_pCurrent != nullptr && m_pCurrent->m_index >= 0)
        select(m_pCurrent);
    updateNavigation();
    updatePagesLayout();
}

void PagesView::updateNavigation()
{
    int const current = m_pCurrent != nullptr ? m_pCurrent->m_index : -1;
    for (auto* b : m_buttons)
    {
        if (b->m_index != Page::PREV && b->m_index != Page::NEXT)
            continue;
        bool const enabled = current >= 0 && (b->m_index == Page::PREV ? current > 0 : current < m_pages.size() - 1);
        b->setEnabled(enabled);
        b->setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void PagesView::showPage(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    int const window = std::max(1, m_window);
    bool inRow = false;
    for (auto* b : m_buttons)
        inRow = inRow || b->m_index == index;
    if (!inRow)
        createPages(index / window * window);
    for (auto* b : m_buttons)
        if (b->m_index == index)
        {
            select(b);
            return;
        }
}

void PagesView::select(Page* button)
{
    m_pCurrent = button;
    for (int i = 0; i < m_pages.size(); ++i)
        if (auto* page = m_pages[i])
            page->setVisible(i == button->m_index);
    updateNavigation();
    for (auto* b : m_buttons)
        b->repaint();
}

void PagesView::setPage(Page* button)
{
    if (button == nullptr)
        return;
    int const current = m_pCurrent != nullptr && m_pCurrent->m_index >= 0 ? m_pCurrent->m_index : 0;
    switch (button->m_index)
    {
        case Page::PREV:
            if (button->isEnabled())
                showPage(current - 1);
            return;
        case Page::NEXT:
            if (button->isEnabled())
                showPage(current + 1);
            return;
        case Page::ACTION:
            if (m_pAction != nullptr && m_pAction->isActionEnabled())
                m_pAction->actionClick();
            return;
        default:
            if (button->m_index >= 0)
                select(button);
    }
}

void PagesView::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    int const bar = zsf::scaled(pages_detail::BAR);
    for (auto* page : m_pages)
        if (page != nullptr)
            page->setBounds(0, 0, w, h - std::min(h, bar));
    updatePagesLayout();
}

void PagesView::updatePagesLayout()
{
    int const bar = zsf::scaled(pages_detail::BAR);
    juce::Rectangle<float> const row(0.0f, static_cast<float>(getHeight() - bar), static_cast<float>(getWidth()),
                                     static_cast<float>(bar));
    auto const item = [bar](juce::Component& c) {
        return juce::FlexItem(c)
            .withFlex(0.0f, 1.0f)
            .withMinWidth(static_cast<float>(zsf::scaled(pages_detail::MIN_BUTTON_WIDTH)))
            .withMinHeight(static_cast<float>(bar));
    };
    juce::FlexBox left;
    left.flexDirection = juce::FlexBox::Direction::row;
    left.flexWrap = juce::FlexBox::Wrap::noWrap;
    left.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    juce::FlexBox right = left;
    right.justifyContent = juce::FlexBox::JustifyContent::flexEnd;
    for (auto* b : m_buttons)
        (b->m_index == Page::ACTION ? right : left).items.add(item(*b));
    left.performLayout(row);
    if (!right.items.isEmpty())
        right.performLayout(row);
}
} // namespace kormi::ui
