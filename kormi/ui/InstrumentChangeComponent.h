#pragma once

#include "kormi/midi/InstrumentChange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kormi::ui
{
/*  Edits one bank select MSB, bank select LSB and program number with three labelled
    sliders (0 to 127). The component keeps its own copy of the change; the owner learns
    each edit only through the callback, which gets the whole edited change. Message
    thread only.
*/
class InstrumentChangeComponent : public juce::Component, public juce::Slider::Listener
{
public:
    struct Prms
    {
        /** Initial size, used only when both are not 0. */
        int m_width = 0;
        int m_height = 0;
        /** Space kept free on every side of the sliders. */
        int m_margin = 0;
        /** Room left of the sliders for their labels. */
        int m_labelWidth = 0;
        /** Paint nothing of its own. */
        bool m_noBackground = false;
    };

    static constexpr int SLIDER_HEIGHT = 26;
    static constexpr int ROW_STEP = 33;
    static constexpr float CORNER = 10.0f;

    /*  Each slider whose value is not 0 reports one deferred change shortly after
        construction; the component then stores the same value again and calls the
        callback when it is set by then.
    */
    InstrumentChangeComponent(kormi::midi::InstrumentChange const& change, Prms const& prms);
    ~InstrumentChangeComponent() override;

    /** Stores the slider's value, truncated, in its field, then calls the callback. */
    void sliderValueChanged(juce::Slider* slider) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    kormi::midi::InstrumentChange m_change;
    Prms const m_prms;
    std::array<juce::Label, 3> m_labels;
    /** MSB, LSB and program, in that order. */
    std::array<juce::Slider, 3> m_sliders;
    std::function<void(kormi::midi::InstrumentChange const&)> m_callback;

private:
    int* fieldOf(juce::Slider const* slider);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InstrumentChangeComponent)
};
} // namespace kormi::ui
