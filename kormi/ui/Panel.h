#pragma once

#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/uidef.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  A rounded, filled panel with an optional title strip hosting one child. The child
    is deleted with the panel (or when replaced) when the panel owns it. Each content
    margin counts as at least the border width. Message thread only.
*/
class Panel : public juce::Component
{
public:
    Panel(juce::String const& title, juce::Component* child, bool owned);
    ~Panel() override;

    /** Replaces the child (the old one is deleted when it was owned); null empties. */
    void setChild(juce::Component* child, bool owned);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Component* m_pChild = nullptr;
    bool m_owned = false;
    NetGroupComponent m_title;
    float m_marginLeft = 0.0f;
    float m_marginRight = 0.0f;
    float m_marginTop = 0.0f;
    float m_marginBottom = 0.0f;
    juce::Colour m_fillColour { Constants::Color::BACKGROUND_TAB };
    int m_borderWidth = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};
} // namespace kormi::ui
