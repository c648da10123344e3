#pragma once

#include "vantelo/ui/settings/KeyMapTree.h"
#include "vantelo/ui/settings/SettingsClock.h"

namespace vantelo::ui
{
class KeyboardMapController;

/*  "Keyboard Map" under "Modules": one computer key per function row (no modifiers, no
    encoder navigation, no continuous functions). apply() registers the keys with the
    key-map controller, so they work at once, and stores them as option 113, from which
    the main window registers them at the next start. Message thread only.
*/
class SettingsComponent::Modules::KeyboardControlsMap final : public SettingsComponent::Base
{
public:
    static constexpr char const* TAG = "ui::keyboard_map";

    explicit KeyboardControlsMap(KeyboardMapController& controller);
    /** On the single key-map controller. */
    KeyboardControlsMap();
    ~KeyboardControlsMap() override;

    int id() const override { return KEYBOARD_MAP; }
    void apply(bool fromApply) override;
    void resized() override;

    /** The element apply() stores, from the commands registered now. */
    std::unique_ptr<juce::XmlElement> toXml() const;
    /** The key of a function's command in the key mappings (last mapping first); empty when none. */
    juce::KeyPress mappedKey(int function, bool* found = nullptr) const;

    KeyboardMapController& m_controller;
    KeyMapTree m_tree;

    /** The tree's openness, kept for the life of the program. */
    static inline juce::XmlElement* m_pOpennessState = nullptr;
};
} // namespace vantelo::ui
