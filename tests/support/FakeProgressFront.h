#pragma once

#include "support/RecordingProgress.h"
#include "kormi/IShowProgressAsync.h"

#include <vector>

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
        m_shown.push_back({ title, canCancel, {} });
        auto& progress = m_shown.back().progress;
        progress.m_cancelAfter = m_cancelAfter;
        task(&progress);
        return ! progress.cancel();
    }

    /** Cancel once a task has reported this many values (never while negative). */
    int m_cancelAfter = -1;
    std::vector<Shown> m_shown;
};

} // namespace testing_support
