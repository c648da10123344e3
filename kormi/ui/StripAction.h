#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  The owner's action button at the right end of a strip of page buttons (the pages
    view's and the paged tree view's): its text, colour, whether it is enabled, and what
    a click does. Message thread only.
*/
class IStripAction
{
public:
    virtual bool isActionEnabled() = 0;
    virtual juce::String getActionText() = 0;
    virtual juce::Colour getActionColour() = 0;
    virtual void actionClick() = 0;
    virtual ~IStripAction() = default;
};
} // namespace kormi::ui
