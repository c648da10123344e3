#pragma once

#include "kormi/midi/MessageSequence.h"
#include "kormi/ui/ModalWindow.h"
#include "vantelo/style/Style.h"

#include <functional>

namespace vantelo::ui
{
class MidiEditorComponent;

/*  Moves note and pedal events toward a rhythmic grid. Window picks the events and the
    options (kept in Window::m_quantize for the rest of the run); apply() moves one event.
    Message thread.
*/
class Quantize
{
public:
    class Window;

    static constexpr int SCOPE_SELECTED = -1;
    static constexpr int SCOPE_ALL = -2;

    struct Options
    {
        int32_t scope = SCOPE_SELECTED; // -1 selected events, -2 all events, k >= 0 section k
        int32_t grid = 16; // denominator 1..128 (1 a whole note)
        float strength = 1.0f; // 0..1 of the way to the grid line
        bool triplet = false;
        bool eventsOn = true;
        bool eventsOff = false;
        bool preserveLength = true;
    };

    /*  Quantizes e, an event of events (a track's list), by Window::m_quantize: moves its
        tick and, with preserve length, its partner's. Refusals (an off landing on its on,
        an overlap with another event of its row) log and leave the pair unchanged; an
        unpaired event is left unchanged. A null event does nothing.
    */
    void apply(Style const* style, kormi::midi::MessageSequence const& events, kormi::midi::EventHolder* e) const;

    /*  The toolbar's quantize command after OK: inside one undo step and one modification
        guard, apply() over the events in scope of every selected track of the editor, in
        the track's order; each track's list is then sorted and paired again.
    */
    static void run(MidiEditorComponent& editor);

    /** The grid step in ticks at tick for the options (the time signature there for 1 and 1/2). */
    static unsigned gridStep(Style const* style, Options const& options, unsigned tick);
};

/*  The dialog "Quantize Events On Selected Tracks". OK stores the options first, then
    refuses the two combinations that cannot work with a message (m_tell, default a
    message box).
*/
class Quantize::Window : public kormi::ui::ModalWindow
{
public:
    static constexpr int WIDTH = 360;
    static constexpr int HEIGHT = 240;

    explicit Window(Style const* style);

    bool onOK() override;
    void resized() override;

    static inline Options m_quantize;
    /** Shows a refusal (title, text); default kormi::ui::MsgBox. */
    static inline std::function<void(juce::String const&, juce::String const&)> m_tell;

    juce::ComboBox m_scope;
    juce::Label m_scopeLabel { {}, "Quantize:" };
    juce::ComboBox m_grid;
    juce::Label m_gridLabel { {}, "Time:" };
    juce::Slider m_strength { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label m_strengthLabel { {}, "Strength:" };
    juce::ToggleButton m_triplet { "Triplet" };
    juce::ToggleButton m_eventsOn { "Events On" };
    juce::ToggleButton m_eventsOff { "Events Off" };
    juce::ToggleButton m_preserve { "Preserve Length" };
};
} // namespace vantelo::ui
