#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/** A handler of commands typed into the log console. */
class ICmdHandler
{
public:
    /** Returns true when this handler took the command; the console then stops offering it. */
    virtual bool execute(juce::String const& command) = 0;
    virtual ~ICmdHandler() = default;
};
} // namespace kormi
