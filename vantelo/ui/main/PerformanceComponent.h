#pragma once

#include "kormi/Highlander.h"
#include "kormi/TimerListener.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/audio/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vantelo::ui
{
/*  How much of each audio block's time the engine spends, and where: on the left the whole
    engine, the workers' "Awakeness", the audio-clock timers and every audio thread; on the
    right every audio source, indented by its depth. Each figure is a bar and a percentage
    of the block's duration (green, orange above 0.7, red above 0.9).

    The engine measures while this view exists. The arranger page's timer drives the
    refresh, about once a second: the view asks the engine for the maxima of the blocks
    since the last refresh (waiting at most 300 ms) and repaints while its tab is in front.
    The table hides with no device, no answer, or an offline render running.
    Message thread only; the single instance.
*/
class PerformanceComponent : public juce::Component,
                             public Highlander<PerformanceComponent>,
                             public juce::TableListBoxModel,
                             public juce::ComponentListener,
                             public kormi::ui::TabsComponent::Listener,
                             public kormi::TimerListener
{
public:
    static constexpr unsigned int REFRESH_TICKS = 62;
    static constexpr int WAIT_MS = 300;
    static constexpr int MARGIN = 7;
    static constexpr int FIXED_COLUMNS_WIDTH = 560;
    static constexpr int MIN_SEPARATOR_WIDTH = 7;
    static constexpr int INDENT = 10;
    static constexpr juce::uint32 SEPARATOR_COLOUR = 0xFF284059;

    PerformanceComponent();
    ~PerformanceComponent() override;

    /** The load of a time in measurement ticks: its share of one block's duration. */
    double loadOf(int64_t time) const noexcept;
    static juce::Colour barColour(double load) noexcept;
    /** A load as the cell shows it: a percentage with two decimals ("150.00%"). */
    static juce::String loadText(double load);
    /*  The engine's processing time for its last measured block, in measurement ticks, while
        the last refresh brought a snapshot (the console's load figure); else nothing.
    */
    std::optional<double> engineTicks() const
    {
        return m_snapshotValid ? std::optional<double>(static_cast<double>(m_data.m_engine.m_value)) : std::nullopt;
    }

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;

    void resized() override;

    // kormi::ui::TabsComponent::Listener: notes whether this view is about to be in front.
    bool onTabChanging(juce::Component* from, juce::Component* to) override;
    void onTabSelected(juce::Component*) override {}

    // kormi::TimerListener: a refresh on the first tick and every 62nd after.
    void timerCallback() override;
    unsigned int timerMultiplier() const override { return REFRESH_TICKS; }

    AudioEngine::Performance::Rows m_data;
    juce::TableListBox m_table;
    double m_sampleRate = 0.0;
    int m_blockSize = 0;
    bool m_tabSelected = false;
    /** Whether m_data holds the snapshot of the last refresh (false: no device, no answer, a render). */
    bool m_snapshotValid = false;

private:
    void paintName(juce::Graphics& g, AudioEngine::Performance::Row const& row, int level, int width, int height) const;
    void paintLoad(juce::Graphics& g, AudioEngine::Performance::Row const& row, int width, int height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformanceComponent)
};
} // namespace vantelo::ui
