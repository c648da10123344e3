#pragma once

#include "ombrix/Instrument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrix::ui
{
/*  The diagnostic table of F8: per second, the peak share of the block's time budget
    spent rendering and the peak voices in use, for the instrument and each layer. A
    click on a layer's name offers the block size of its filter.

    It keeps the instrument alive while it is open and never waits on the audio thread:
    each tick reads the figures the audio thread answered the previous tick's request
    with (the table hides when none came, or while the instrument is unprepared), then
    asks again. Message thread.
*/
class InspectorComponent : public juce::Component, public juce::Timer, public juce::TableListBoxModel
{
public:
    explicit InspectorComponent(std::shared_ptr<Instrument> instrument);
    ~InspectorComponent() override;

    void timerCallback() override;
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, juce::MouseEvent const& e) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The block-size menu of layer's filter; empty when its chain 0 has none. */
    juce::PopupMenu filterMenu(int layer);

    enum Column
    {
        OBJECT = 1,
        LOAD = 2,
        VOICES = 3
    };
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 320;
    static constexpr int ROW_HEIGHT = 22;
    static constexpr int TIMER_MS = 1000;
    static constexpr juce::uint32 GREY = 0xFF787878;
    static constexpr std::array<int, 4> BLOCK_SIZES { 64, 128, 256, 512 };

    std::shared_ptr<Instrument> m_instrument;
    Instrument::StatisticsRecords m_statistics {};
    juce::TableListBox m_table { {}, this };

private:
    void drawBar(juce::Graphics& g, int width, int height, double ratio, juce::Colour fill, juce::String const& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InspectorComponent)
};
} // namespace ombrix::ui
