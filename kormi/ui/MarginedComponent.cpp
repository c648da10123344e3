/*
 * Keeps a single child laid out inside fixed margins: resized() passes the current size to the
 * static contentBounds(), which does all the arithmetic, and m_owned decides whether the
 * destructor deletes the child or just detaches it.
 */
#include "kormi/ui/MarginedComponent.h"

#include <algorithm>

namespace kormi::ui
{
MarginedComponent::MarginedComponent(juce::Component* content, float left, float right, float top, float bottom,
                                     bool owned)
    : m_pContent(content), m_left(left), m_right(right), m_top(top), m_bottom(bottom), m_owned(owned)
{
    if (m_pContent != nullptr)
        addAndMakeVisible(m_pContent);
}

MarginedComponent::~MarginedComponent()
{
    if (m_pContent == nullptr)
        return;
    removeChildComponent(m_pContent);
    if (m_owned)
        delete m_pContent;
}

juce::Rectangle<int> MarginedComponent::contentBounds(int w, int h, float left, float right, float top, float bottom)
{
    // With h 10, top 8 and bottom 5, t is 8, b is cut to 2 and the height becomes 0.
    int const t = std::min(h, (int) top);
    int const b = std::min(h - t, (int) bottom);
    int const l = std::min(w, (int) left);
    int const r = std::min(w - l, (int) right);
    return { l, t, w - l - r, h - t - b };
}

void MarginedComponent::resized()
{
    if (m_pContent != nullptr)
        m_pContent->setBounds(contentBounds(getWidth(), getHeight(), m_left, m_right, m_top, m_bottom));
}
} // namespace kormi::ui
