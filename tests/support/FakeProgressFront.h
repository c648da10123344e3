#pragma once

#include "support/RecordingProgress.h"
#include "kormi/IShowProgressAsync.h"

#include <deque>

namespace testing_support
{
/** A progress front end that runs each task at once with a recording progress. */
class FakeProgressFront : public vantelo::IShowProgressAsync
{
public:
    struct Shown
    {
        juce::String title;
        bool canCancel;
        RecordingProgress progress;
    };

    bool show(juce::String const& title, bool canCancel, std::function<void(vantelo::IProgress*)> task) override
    {
        // Made in place: a progress reporter is not copied or moved.
        auto& shown = m_shown.emplace_back();
        shown.title = title;
        shown.canCancel = canCancel;
        auto& progress = shown.progress;
        progress.m_cancelAfter = m_cancelAfter;
        task(&progress);
        return !progress.cancel();
    }

    /** Cancel once a task has reported this many values (never while negative). */
    int m_cancelAfter = -1;
    std::deque<Shown> m_shown;
};

} // namespace testing_support
