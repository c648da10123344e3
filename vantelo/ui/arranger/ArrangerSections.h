#pragma once

#include "kormi/Highlander.h"
#include "kormi/TimerListener.h"
#include "kormi/ui/Panel.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  One button for every playable section of the running style, grouped by kind (intros,
    mains, fills, endings) in captioned panels side by side. A click asks the arranger for
    the button's section, a double click for its alternate form; the playing section's
    button is lit and the one about to play blinks, and every button's lamps follow it
    on the connected controllers.

    Threads: the arranger's reports may arrive on any thread and hop to the message
    thread; everything else runs there. A section change comes on the clock thread when a
    section hands over to its successor, and that can be the audio thread: reported on
    another thread, it only raises an atomic flag, and the console counter's next tick
    (16 ms) restarts the lamps' timer, so the reporting thread neither allocates, locks
    nor logs here.
*/
class ArrangerComponent::Sections : public juce::Component,
                                    public Highlander<ArrangerComponent::Sections>,
                                    public Arranger::Listener,
                                    public kormi::TimerListener,
                                    public ArrangerComponent::Console::Counter::Listener
{
public:
    class Group;
    class Button;

    static constexpr int GAP = 7;
    static constexpr int BUTTON_WIDTH = 240;
    static constexpr int INIT_KIND = 99999;
    /** The section functions whose lamps a rebuild resets. */
    static constexpr int FIRST_FUNCTION = 126;
    static constexpr int LAST_FUNCTION = 297;
    static constexpr int INDEXED_COUNT = 128;

    Sections();
    ~Sections() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Arranger::Listener
    void onStyleChanged(std::shared_ptr<Style> style) override;
    void onSectionChanged(Style::Section const* section) override;

    /** Rebuilds every group and button from style (null: empty). Message thread. */
    void update(std::shared_ptr<Style> const& style);

    // kormi::TimerListener: the lit and blinking states.
    void timerCallback() override;
    unsigned int timerMultiplier() const override { return 12; }

    // Console::Counter::Listener: restarts the timer after a section change on another thread.
    void consoleCounterTimerCallback() override;

    /** "Intro", "Main", "Fill In", "Ending", or empty for any other kind. */
    static juce::String groupCaption(int kind);
    /*  The controller functions of section s, whose position in table (every section of
        the style by kind) is k: 126 + k and the kind's own id; ids past a named range
        (a 9th intro, a 129th section) are left out, as is a section not in table.
    */
    static std::vector<int> functionIds(std::vector<Style::Section const*> const& table, Style::Section const* s);
    /** The style's sections sorted by kind (as unsigned), stable within a kind. */
    static std::vector<Style::Section const*> sortedSections(Style const& style);

    std::vector<std::unique_ptr<kormi::ui::Panel>> const& panels() const noexcept { return m_panels; }
    Group& group(size_t index) const;
    /** The button of section s, or null. */
    Button* buttonOf(Style::Section const* s) const;
    int sectionCount() const noexcept { return m_sectionCount; }

    /*  The arranger the buttons ask for their sections (not owned; it outlives this view).
        Null, as the application leaves it: the live arranger, looked up at each request.
    */
    void setSectionSwitch(IArranger* arranger) noexcept { m_pSwitch = arranger; }
    /** Where the section lamps go from the next update on (not owned); null: the controllers' outputs. */
    void setFeedback(ArrangerComponent::Button::Feedback* feedback) noexcept { m_pFeedback = feedback; }
    /** A button's request: setSection(section, switchFlags) on the section switch. */
    void request(Style::Section const* section, unsigned switchFlags);

private:
    IArranger* m_pSwitch = nullptr;
    ArrangerComponent::Button::Feedback* m_pFeedback = nullptr;
    std::vector<std::unique_ptr<kormi::ui::Panel>> m_panels;
    int m_sectionCount = 0;
    std::atomic<bool> m_sectionReported { false }; // a section change on another thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Sections)
};

/** The buttons of one kind in equal columns; paints nothing itself. */
class ArrangerComponent::Sections::Group : public juce::Component
{
public:
    Group() = default;
    ~Group() override;

    void resized() override;

    std::vector<std::unique_ptr<Sections::Button>> m_buttons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Group)
};

/*  A section's button: a click or a deferred single press (doubleClickCallback) goes
    through handleClick. With bit 1 of lib::section_auto_fill a main waits for a second
    press before asking.
*/
class ArrangerComponent::Sections::Button : public ArrangerComponent::Button
{
public:
    /** owner: the row that makes it and takes its requests. */
    Button(Sections& owner, Style::Section const* section);

    void handleClick();
    void doubleClickCallback() override { handleClick(); }

    Style::Section const* section() const noexcept { return m_pSection; }
    bool isDeferred() const noexcept { return m_deferred; }

private:
    void takeAutoFill(int value);

    Sections& m_owner;
    Style::Section const* m_pSection;
    int m_autoFill = 0;
};
} // namespace vantelo::ui
