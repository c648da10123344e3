#include "vantelo/ui/main/WindowKeys.h"

#include "vantelo/ui/main/KeyboardMapController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace window_keys
{
/** JUCE's host-side window of a VST3 plug-in's editor: it takes every key and uses none. */
bool isHostedEditor(juce::Component const& component)
{
    auto const* editor = dynamic_cast<juce::AudioProcessorEditor const*>(&component);
    if (editor == nullptr)
        return false;
    auto const* instance = dynamic_cast<juce::AudioPluginInstance const*>(editor->getAudioProcessor());
    return instance != nullptr && instance->getPluginDescription().pluginFormatName == "VST3";
}
} // namespace window_keys
} // namespace

WindowKeys::WindowKeys(juce::ApplicationCommandManager& manager, juce::Component& mainWindow)
    : m_manager(manager), m_mainWindow(mainWindow)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
    attachToWindows();
}

WindowKeys::~WindowKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    for (auto const& component : m_attached)
        if (component != nullptr)
            component->removeKeyListener(this);
}

bool WindowKeys::hasApplicationModifier(juce::KeyPress const& key)
{
    auto const mods = key.getModifiers();
    return mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}

bool WindowKeys::keyPressed(juce::KeyPress const& key, juce::Component* origin)
{
    if (!hasApplicationModifier(key))
        return false;
    auto* mappings = m_manager.getKeyMappings();
    return mappings != nullptr && mappings->keyPressed(KeyboardMapController::normalise(key), origin);
}

void WindowKeys::globalFocusChanged(juce::Component* focused)
{
    // A window of ours that had the focus has been deleted (closed): X leaves the input
    // focus nowhere, and every key would be lost until a click. The main window takes it
    // back. When the user went to another application instead, no window has gone (and
    // the focus left before), so nothing is taken from it.
    bool const windowWent =
        std::any_of(m_attached.begin(), m_attached.end(), [](auto const& component) { return component == nullptr; });
    attachToWindows();
    if (focused == nullptr && windowWent && m_mainWindow.isShowing())
        m_mainWindow.grabKeyboardFocus();
}

void WindowKeys::attachToWindows()
{
    // Windows that have gone leave their places.
    m_attached.erase(std::remove_if(m_attached.begin(), m_attached.end(),
                                    [](auto const& component) { return component == nullptr; }),
                     m_attached.end());
    // The main window keeps the whole key map; it may have been another window's child
    // when it was first seen.
    auto* main = m_mainWindow.getTopLevelComponent();
    if (auto known = std::find_if(m_attached.begin(), m_attached.end(), [main](auto const& c) { return c == main; });
        known != m_attached.end())
    {
        main->removeKeyListener(this);
        m_attached.erase(known);
    }
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window != nullptr && window != main)
        {
            attach(*window);
            attachToHostedEditors(*window);
        }
}

void WindowKeys::attach(juce::Component& component)
{
    auto const known = std::find_if(m_attached.begin(), m_attached.end(),
                                    [&component](auto const& attached) { return attached == &component; });
    if (known != m_attached.end())
        return;
    component.addKeyListener(this);
    m_attached.emplace_back(&component);
}

void WindowKeys::attachToHostedEditors(juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (window_keys::isHostedEditor(*child))
            attach(*child);
        else
            attachToHostedEditors(*child);
    }
}

std::vector<juce::Component*> WindowKeys::listenedOn() const
{
    std::vector<juce::Component*> components;
    for (auto const& component : m_attached)
        if (component != nullptr)
            components.push_back(component.getComponent());
    return components;
}
} // namespace vantelo::ui
