#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  Shows one content component inset by fixed margins (pixels; fractions are dropped).
    Margins larger than the space never make the content's size negative: the top margin
    is taken before the bottom one, the left before the right. Set up once at
    construction. Message thread only.
*/
class MarginedComponent : public juce::Component
{
public:
    /** A non-null content is made visible as the only child; owned: deleted with this. */
    MarginedComponent(juce::Component* content, float left, float right, float top, float bottom, bool owned);
    ~MarginedComponent() override;

    void resized() override;

    /** The content's bounds within w x h for the given margins. */
    static juce::Rectangle<int> contentBounds(int w, int h, float left, float right, float top, float bottom);

private:
    juce::Component* m_pContent;
    float m_left, m_right, m_top, m_bottom;
    bool m_owned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarginedComponent)
};
} // namespace kormi::ui
