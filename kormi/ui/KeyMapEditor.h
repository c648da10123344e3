#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kormi::ui
{
/*  A one-line field that captures a keyboard shortcut: it looks like a text box, takes
    the keyboard focus and shows the key pressed in it with the platform's modifier
    symbols. Escape clears it; Tab without held modifiers is left to the parents so the
    focus can move on. The owner is asked before a key is taken (m_accept) and told
    after every change (m_changed). Message thread only.
*/
class KeyMapEditor : public juce::Component
{
public:
    using Changed = std::function<void(KeyMapEditor const*, juce::KeyPress const&)>;
    using Accept = std::function<bool(KeyMapEditor const*, juce::KeyPress const&)>;

    /** Text inset inside the frame, and the caret's offsets. */
    static constexpr int TEXT_INSET = 4;
    static constexpr int CARET_TOP = 5;

    KeyMapEditor();
    ~KeyMapEditor() override;

    /** The key with its modifier symbols, or the held modifiers alone; the suffix is
        appended to a non-empty text. */
    juce::String getText() const;
    /** Places the caret after the text while focused; hides it otherwise. */
    void updateCurretPosition();

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    /** Always true: no key-state change reaches the parents. */
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override {}

    std::unique_ptr<juce::CaretComponent> m_caret;
    juce::Font m_font;
    /** The captured key; key code 0 means none. */
    juce::KeyPress m_key;
    juce::ModifierKeys m_modifiers;
    juce::String m_suffix;
    /** Shown when there is no text and the field has no focus. */
    juce::String m_placeholder;
    juce::Colour m_placeholderColour;
    bool m_focused = false;
    Changed m_changed;
    Accept m_accept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyMapEditor)
};
} // namespace kormi::ui
