#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantelo
{
/*  The window of a hosted plug-in's editor as the AudioPlugin that owns it sees it. The
    views make it (PluginWindow, vantelo/ui/plugins) when the plug-in's window is asked
    for (AudioPlugin::showWindow). Its close button calls m_onClose, in which the owner
    deletes it. Message thread only.
*/
class EditorWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    std::function<void()> m_onClose;
};
} // namespace vantelo
