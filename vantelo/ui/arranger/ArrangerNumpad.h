#pragma once

#include "vantelo/ui/arranger/ArrangerButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vantelo::ui
{
/*  A small keypad for one whole number of the arranger (tempo, transposition or
    octave). Its handler gives the text shown first (all selected, so the first key
    other than "Enter" starts afresh) and takes the shown text on "Enter": true closes
    the pad, which then deletes itself with its handler and its pop-up window. Escape
    empties the display; the pad closes with its pop-up window. At most four digits and a leading "-" are taken, so a number always
    fits an int. Message thread only.
*/
class ArrangerComponent::NumpadComponent : public juce::Component, public juce::Button::Listener
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual juce::String getInitialText() = 0;
        /** True: dealt with, the pad closes. */
        virtual bool onOK(juce::String const& text) = 0;
    };

    /** Button indices: 0 to 9 the digits. */
    enum Key : int
    {
        ENTER = 10,
        CLEAR = 11,
        BACK = 12,
        POINT = 13,
        MINUS = 14,
        KEYS = 15
    };

    static constexpr int WIDTH = 240;
    static constexpr int HEIGHT = 290;
    static constexpr int MARGIN = 7;
    static constexpr int DISPLAY_HEIGHT = 52;
    static constexpr int MAX_DIGITS = 4;
    static constexpr juce::uint32 BACKGROUND = 0xFF2D425E;
    static constexpr char const* INDEX_PROPERTY = "e";

    /** Takes ownership of handler. */
    explicit NumpadComponent(Handler* handler);
    ~NumpadComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(juce::KeyPress const& key) override;
    void buttonClicked(juce::Button* button) override;

    juce::TextEditor& display() noexcept { return m_display; }
    ArrangerComponent::Button& button(int index) { return *m_buttons[static_cast<size_t>(index)]; }

    /** The leading decimal integer of a text (0 without digits), as the handlers read it. */
    static int leadingInteger(juce::String const& text);

private:
    /** Deletes the pad and, after the click in progress, the pop-up window it is in. */
    void close();

    std::unique_ptr<Handler> m_pHandler;
    juce::TextEditor m_display;
    std::array<std::unique_ptr<ArrangerComponent::Button>, KEYS> m_buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NumpadComponent)
};

/** The running preset's tempo; "Enter" sets 40 to 240 beats per minute and ignores the rest. */
class NumpadTempoHandler : public ArrangerComponent::NumpadComponent::Handler
{
public:
    juce::String getInitialText() override;
    bool onOK(juce::String const& text) override;
};

/** The running preset's transposition; "Enter" sets any number (empty: 0). */
class NumpadTranspositionHandler : public ArrangerComponent::NumpadComponent::Handler
{
public:
    juce::String getInitialText() override;
    bool onOK(juce::String const& text) override;
};

/** The running preset's octave; "Enter" sets any number (empty: 0). */
class NumpadOctaveHandler : public ArrangerComponent::NumpadComponent::Handler
{
public:
    juce::String getInitialText() override;
    bool onOK(juce::String const& text) override;
};
} // namespace vantelo::ui
