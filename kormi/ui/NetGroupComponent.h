#pragma once

#include "kormi/ui/LinkButton.h"

#include <memory>

namespace kormi::ui
{
/*  The section header of settings pages, dialogs and panels: a title with a thin rule
    beside it (left justified: a rule with the title set into it near the left;
    centred: the title centred between two rule pieces), and optionally a link button
    and a small owned component at its right end. The static paint draws the same
    header anywhere. Sizes follow the UI zoom factor. Message thread only.
*/
class NetGroupComponent : public juce::Component
{
public:
    NetGroupComponent();
    ~NetGroupComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /*  Draws a header into area: left or centred justification (anything else draws
        nothing), title and rule in colour, the title in a font of fontHeight, bold or
        not, the rule left out with noLine. Everything is placed relative to the area's
        origin.
    */
    static void paint(juce::Graphics& g, juce::Rectangle<int> const& area, juce::String const& title,
                      juce::Justification justification, juce::Colour colour, float fontHeight, bool bold, bool noLine);

    juce::String m_title;
    juce::Justification m_justification { juce::Justification::left };
    juce::Colour m_colour { juce::Colours::white };
    LinkButton m_link { "link" };
    /** Owned; made a child at the next layout. */
    std::unique_ptr<juce::Component> m_pCorner;
    bool m_bold = true;
    bool m_noLine = false;
    float m_fontHeight = 15.0f;

private:
    /** Width of the link's text in a plain font of the header's height. */
    int linkTextWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NetGroupComponent)
};
} // namespace kormi::ui
