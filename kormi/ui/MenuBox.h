#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace kormi::ui
{
/*  The drop-down selector: a box showing the current text (indian red when the item
    is missing) with a small arrow on its right. A click asks m_menuProvider for a
    fresh menu, shows it asynchronously below the box and hands the chosen item id (0
    when dismissed) to m_onResult; a box deleted while its menu is open gets no call.
    m_onClick, when set, replaces the menu for clicks on the text (and serves the arrow
    too when there is no menu). The box keeps no selection: the owner sets the text.

    Owners assign the hooks after construction; empty hooks mean default behaviour.
    Message thread only.
*/
class MenuBox : public juce::Component, public juce::Button::Listener
{
public:
    /** The part of the box that shows the text. */
    class TextButton : public juce::Button
    {
    public:
        explicit TextButton(MenuBox* owner);
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        MenuBox* m_pOwner;
    };

    /** Font name that selects the chord-symbol font. */
    static constexpr char const* CHORDS_TYPEFACE = "Chords";
    /** Standard item height of the menu (before the UI zoom). */
    static constexpr int MENU_ITEM_HEIGHT = 22;

    MenuBox();
    ~MenuBox() override;

    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    /** Shows text (repainting only when it changed) and marks it missing or not. */
    void setText(juce::String const& text, bool missing);

    /** Opens the menu (see the class comment); owners may call it themselves. */
    void defaultClick();

    /** The menu's standard item height under the UI zoom factor. */
    static int menuItemHeight();

    TextButton m_textButton { this };
    juce::TextEditor m_textEditor;
    bool m_editable = false;
    bool m_missing = false;
    bool m_outline = true;
    juce::String m_typeface;
    float m_fontHeight = 14.0f;
    std::optional<juce::Colour> m_backgroundColour;
    juce::ArrowButton m_arrow { "Select", 0.25f, juce::Colours::white };
    bool m_rounded = false;
    std::function<std::shared_ptr<juce::PopupMenu>()> m_menuProvider;
    std::function<void(int)> m_onResult;
    std::function<void()> m_onClick;
    std::function<void(juce::Graphics&, juce::Rectangle<float> const&, bool)> m_textPainter;
    std::function<juce::Component*()> m_parentProvider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenuBox)
};
} // namespace kormi::ui
