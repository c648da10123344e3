#pragma once

#include <juce_core/juce_core.h>

namespace ombrix
{
/*  The progress reporter handed to long tasks (imports, exports, conversions). The
    editor's progress panel implements it; every call is made from the task's worker
    thread, returns at once and cannot fail. */
class IProgress
{
public:
    virtual void title(juce::String const& text) = 0;
    virtual void message(juce::String const& text) = 0;
    /** The fraction done, 0 to 1. */
    virtual void value(double const& fraction) = 0;
    /** The stored fraction. */
    virtual double& value() = 0;
    virtual ~IProgress() = default;
};
} // namespace ombrix
