#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/** The user's content root, "vantelo" inside the documents folder: the parent of the
    default working folders. Not created here. Any thread; reads the environment afresh. */
juce::File getAppUserDirectory();
} // namespace vantelo
