#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo
{
/*  The main window's content as the toolkit sees it. Registered (Highlander) while the
    content lives; empty before the main window opens and after it closes.
*/
class IMainComponent : public Highlander<IMainComponent>
{
public:
    virtual juce::Component* ptr() = 0;
};
} // namespace vantelo
