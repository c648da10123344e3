#pragma once

#include "kormi/ui/uidef.h"

#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
class FileTreeComponentBase;

/*  The block of eight buttons under the console's cells, one per kind of resource the
    page browses (styles, presets, banks, pads, songs, audio files, lyrics, chord
    patterns). Each shows the kind's icon and name and, under the name, the resource of
    that kind in use now; a click brings that kind's browser to the front of the page.
    The console owns the block through its navigation panel and calls timerCallback on
    each of its ticks (the block is not a timer listener of its own). Message thread only.
*/
class ArrangerComponent::Console::Navigation : public juce::Component
{
public:
    class Button;

    static constexpr int INSET = 3;
    static constexpr int GAP = 7;

    Navigation();
    ~Navigation() override;

    void resized() override;
    /** Hands each button but PAD its current file (null when there is none). */
    virtual void timerCallback();

    Button& button(int index) { return *m_buttons[static_cast<size_t>(index)]; }
    int buttons() const noexcept { return static_cast<int>(m_buttons.size()); }

private:
    std::vector<std::unique_ptr<Button>> m_buttons;
    /** The active bank's file as the last tick read it. */
    juce::File m_bankFile;
    /** The song editor's file as the last tick read it, while the arranger has a song. */
    juce::File m_songFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Navigation)
};

/*  One navigation button: the kind's caption in capitals (its component name), the
    current file's display name as its text, the view a click selects and the page's
    browser of the kind (not owned).
*/
class ArrangerComponent::Console::Navigation::Button : public juce::Button
{
public:
    static constexpr juce::uint32 FRAME_COLOUR = 0xFF4F6785;
    static constexpr juce::uint32 CAPTION_COLOUR = kormi::ui::Constants::Color::CONSOLE_CAPTION_ARGB;
    static constexpr float CORNER = 8.0f;

    /** caption is used when there is no browser to name the kind. */
    Button(int view, FileTreeComponentBase* browser, juce::String const& caption = {});
    ~Button() override;

    /*  Shows the file's name: the name of a General MIDI program file ("(12) Name" gives
        "Name"), else the name without extension; null empties the text. A file is shown
        again only when its object or its path changed since the last call: the same
        object renamed in place, or a new object made where a freed one was, shows the
        new name.
    */
    void update(juce::File const* file);

    /** The name update shows for a file. */
    static juce::String displayName(juce::File const& file);

    int view() const noexcept { return m_view; }
    FileTreeComponentBase* browser() const noexcept { return m_pBrowser; }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    /** onClick: asks the page to show the view, when the browser sits inside the page's tabs. */
    void select();

    int const m_view;
    FileTreeComponentBase* const m_pBrowser;
    juce::File const* m_pLastFile = nullptr;
    juce::String m_lastPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Button)
};
} // namespace vantelo::ui
