/*
 * Wraps a child in a viewport, sizes it from its fixed dimensions or the view's, and passes
 * visible area changes on to listeners. The viewport calls back into its owner, so the listener
 * list must outlive it.
 */
#include "kormi/ui/ScrollableComponent.h"

#include "kormi/ui/uiUtils.h"

#include <algorithm>

namespace kormi::ui
{
void ScrollableComponent::OverrideViewPort::visibleAreaChanged(juce::Rectangle<int> const& area)
{
    if (m_pOwner == nullptr)
        return;
    // Iterating over a copy keeps the loop valid when a listener adds or removes one during the
    // callback; one removed meanwhile is still called this round.
    auto const listeners = m_pOwner->m_listeners;
    for (auto* l : listeners)
        l->onVisibleAreaChanged(area);
}

ScrollableComponent::ScrollableComponent(Child* child) : m_pChild(child)
{
    m_viewport = std::make_unique<OverrideViewPort>(this);
    if (m_pChild != nullptr)
        m_pChild->m_pScrollable = this;
    m_viewport->setViewedComponent(m_pChild, true);
    addAndMakeVisible(*m_viewport);
}

ScrollableComponent::~ScrollableComponent()
{
    // Members die in reverse order, the list before the viewport, so the viewport is destroyed
    // here while the now empty list still exists.
    m_listeners.clear();
    m_viewport.reset();
}

void ScrollableComponent::addListener(Listener* l)
{
    // A repeated registration is ignored, so a listener hears each change once.
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void ScrollableComponent::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void ScrollableComponent::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    ReinstateViewPort keep(*m_viewport);
    if (m_pChild != nullptr)
    {
        int const fixedW = m_pChild->getFixedWidth();
        int const fixedH = m_pChild->getFixedHeight();
        int cw = fixedW > 0 ? fixedW : w;
        int ch = fixedH > 0 ? fixedH : h;
        // Leaves room for the vertical bar: in a 300 x 200 view with a bar 8 thick, a child of
        // fixed height 500 and free width becomes 292 wide, so no horizontal scrolling arises.
        if (ch > h && fixedW == 0)
            cw -= m_viewport->getScrollBarThickness();
        if (cw > w && fixedH == 0)
            ch -= m_viewport->getScrollBarThickness();
        m_pChild->setBounds(0, 0, std::max(cw, 0), std::max(ch, 0));
    }
    m_viewport->setBounds(0, 0, w, h);
}
} // namespace kormi::ui
