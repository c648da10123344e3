#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi
{
/*  A file filter that lists and accepts folders only: every file is refused and every
    folder accepted. It has no state, so one instance may serve any number of
    browsers.
*/
class DirectoryFilter : public juce::FileFilter
{
public:
    DirectoryFilter() : juce::FileFilter("Directory filter") {}

    bool isFileSuitable(juce::File const&) const override { return false; }
    bool isDirectorySuitable(juce::File const&) const override { return true; }
};
} // namespace kormi
