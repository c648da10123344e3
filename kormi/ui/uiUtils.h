#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
/*  Runs fn on the message thread while component lives. On the message thread fn runs
    at once, before the call returns, whatever component is. From any other thread fn
    is posted and runs on delivery only if component was given and still exists; with
    no message manager, or one that is quitting, it never runs. The caller keeps
    component alive for the length of the call. fn must not be empty.
*/
void safeCallbackOnMessageThread(juce::Component* component, std::function<void()> fn);

/** Repaints the whole of component on the message thread while it lives; any thread. */
void safeRepaint(juce::Component* component);

/*  Gives component the keyboard focus 100 ms from now, if it is then still alive and
    showing (so a window opened just before has reached the screen). The int is
    ignored: the delay is always 100 ms. Message thread.
*/
void grabKeyboardFocus(juce::Component& component, int ignored = 0);

/*  Shows content, owned from now on (null is refused), at width x height in a modal
    dialog window titled title, and returns at once. The dialog has the window background, a native title
    bar and closes on Escape; when resizable it can grow but never shrink below its
    opening size. callback (may be empty) receives the modal result once the dialog
    has closed: 0 for the close button or Escape, n when the content ends the modal
    state with n. Message thread.
*/
void showModalWindowAsync(juce::Component* content, juce::String const& title, int width, int height, bool resizable,
                          std::function<void(int)> callback);

/*  Keeps a viewport's scroll position across a re-layout: remembers the view position
    when made and puts it back when destroyed (nothing when the viewport then has no
    viewed component). The viewport outlives the guard.
*/
class ReinstateViewPort
{
public:
    explicit ReinstateViewPort(juce::Viewport& viewport);
    ~ReinstateViewPort();

private:
    juce::Viewport* m_pViewport;
    juce::Point<int> m_position;

    JUCE_DECLARE_NON_COPYABLE(ReinstateViewPort)
};
} // namespace kormi::ui
