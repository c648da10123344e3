#pragma once

#include "kormi/midi/EventsFilter.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/ui/settings/MidiEventsFilterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo
{
class Style;
class Track;
} // namespace vantelo

namespace vantelo::ui
{
class ViewServices;

/*  The slider inside an item of a track's velocity menu: the fixed velocity (mode 1,
    0 to 127) or the boost percentage (mode 2, -100 to 100, stored + 1000) of the live
    notes the track plays. A move writes the track's velocity at once (no undo); opening
    the menu changes nothing. Message thread only.
*/
class VelocityMenuComponent : public juce::PopupMenu::CustomComponent, public juce::Slider::Listener
{
public:
    static constexpr char DYNAMIC = 0;
    static constexpr char FIXED = 1;
    static constexpr char BOOST = 2;
    static constexpr int BOOST_OFFSET = 1000;
    /** Stored values from here on are boosts. */
    static constexpr int BOOST_FROM = 900;

    VelocityMenuComponent(Track* track, char mode);
    ~VelocityMenuComponent() override;

    void getIdealSize(int& width, int& height) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    /** The mode a stored velocity stands for. */
    static char modeOf(int velocity) noexcept;

    Track* m_pTrack;
    char m_mode;
    juce::Slider m_slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
};

/*  "<track> Midi Events": whether a track inherits the style's events filter or has
    its own, and that filter. A variation shows and sets its parent's filter, since the
    engine plays a variation with its parent's. OK only closes; the choice is applied
    by apply() from the close handler, under one undo snapshot, to the track and, with
    the toggle on, to every other selected track (each its own copy). Message thread only.
*/
class TrackMidiEventsFilterComponent : public kormi::ui::ModalWindow
{
public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 380;
    static constexpr int INHERITS = 1;
    static constexpr int OVERRIDES = 2;

    /** What OK chose; kept beyond the dialog for the close handler. */
    struct Choice
    {
        bool inherit = true;
        kormi::midi::EventsFilter filter;
        bool allSelected = false;
    };

    TrackMidiEventsFilterComponent(Style* style, Track* track);
    ~TrackMidiEventsFilterComponent() override;

    bool onOK() override;
    void resized() override;
    void modeChanged();

    /*  Shows the dialog through services (resizable); after OK applies the choice to the
        track (found again among the style's tracks; nothing when it has gone) and, with the
        toggle on, to the tracks selected gives at that moment.
    */
    static void show(ViewServices& services, Style* style, Track* track, std::function<std::vector<Track*>()> selected);

    /*  Applies a choice: one snapshot, then the track's own filter (of its parent for a
        variation) becomes none or a copy of the choice's; the same for each other
        selected track when the choice says so.
    */
    static void apply(Choice const& choice, Track* track, std::vector<Track*> const& selected,
                      std::function<void()> const& snapshot);

    /** The track whose filter a track's dialog edits: its parent for a variation. */
    static Track* owner(Track* track) noexcept;

    Style* m_pStyle;
    Track* m_pTrack;
    juce::ComboBox m_mode;
    juce::ToggleButton m_allSelected { "Apply changes to all the selected tracks" };
    kormi::midi::EventsFilter m_filter;
    kormi::ui::NetGroupComponent m_group;
    std::unique_ptr<MidiEventsFilterComponent> m_pTable;
    /** Filled by OK. */
    std::shared_ptr<Choice> m_spChoice = std::make_shared<Choice>();
};
} // namespace vantelo::ui
