#pragma once

#include "kormi/Highlander.h"
#include "kormi/IProgress.h"

#include <functional>

namespace vantelo
{
/*  Runs a long operation under a progress window. The one live instance (owned by the
    application object) registers itself; reach it through m_pInstance.
*/
class IShowProgressAsync : public Highlander<IShowProgressAsync>
{
public:
    ~IShowProgressAsync() override = default;

    /** Shows a window with the title (and a "Cancel" button when canCancel), calls the
        task once on the calling thread with a progress that drives the window, hides the
        window and returns false when the user pressed Cancel meanwhile, else true. */
    virtual bool show(juce::String const& title, bool canCancel, std::function<void(IProgress*)> task) = 0;

    /** show() on the live instance; without one, calls the task on the calling thread
        with no progress and returns true. */
    static bool run(juce::String const& title, bool canCancel, std::function<void(IProgress*)> task)
    {
        if (auto* front = m_pInstance.load())
            return front->show(title, canCancel, std::move(task));
        task(nullptr);
        return true;
    }
};
} // namespace vantelo
