/*
 * Shows the audio engine's load figures as a table with two independent halves: engine, awakeness,
 * timers and threads on the left, sources on the right. timerCallback() copies the engine's
 * published figures into m_data and hides the table when they cannot be had; the paint methods
 * read only that copy, together with the sample rate and block size taken in the same tick.
 * loadOf() turns a raw time into a share of one block's duration, from which bar, colour and text
 * follow. A flag in the engine is raised while the view exists.
 */
#include "vantelo/ui/main/PerformanceComponent.h"
#include "kormi/Strings.h"

#include "kormi/audio/LoadMeasurement.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <cstring>

namespace vantelo::ui
{
namespace
{
namespace performance_view
{
constexpr int MIN_COLUMN_WIDTH = 30;
// paintCell() subtracts the same 2 as a literal, so both must change together.
constexpr int LEFT_FIXED_ROWS = 2; // "Audio Engine" and "Awakeness"

struct Column
{
    int id;
    char const* caption;
    int width;
};
// paintCell() picks what to draw by these ids: 1 and 2 form the left half, 3 is the separator, 4
// and 5 the right half. resized() replaces the separator's width.
constexpr Column COLUMNS[] = {
    { 1, "Name", 180 }, { 2, "Load", 100 }, { 3, "Void", 100 }, { 4, "Name", 180 }, { 5, "Load", 100 }
};

// Does nothing without an engine. The flag is a plain on or off, not a count of views.
void setMeasuring(bool on)
{
    if (auto* engine = Highlander<AudioEngine>::instance())
        engine->performance().m_viewOpen.store(on);
}
} // namespace performance_view
} // namespace

PerformanceComponent::PerformanceComponent()
{
    using namespace performance_view;
    addAndMakeVisible(m_table);
    auto& header = m_table.getHeader();
    // The header is hidden but still needed, since its columns define the cells that get painted.
    m_table.setHeaderHeight(0);
    header.setVisible(false);
    header.setSize(0, 0);
    // The separator may shrink below the others' minimum, down to what the layout leaves it.
    for (auto const& column : COLUMNS)
        header.addColumn(column.caption, column.id, column.width,
                         column.id == 3 ? MIN_SEPARATOR_WIDTH : MIN_COLUMN_WIDTH, -1,
                         juce::TableHeaderComponent::visible);
    m_table.setModel(this);
    m_table.updateContent();
    // Comes after the columns are added, because resized() sets the width of column 3.
    setSize(100, 100);
    addComponentListener(this);
    setMeasuring(true);
}

PerformanceComponent::~PerformanceComponent()
{
    performance_view::setMeasuring(false);
    // The page's timer outlives this view when the main window tears down.
    if (auto* page = Highlander<ArrangerComponent>::instance())
        page->removeTimerListener(this);
    removeComponentListener(this);
    // The table is a member and outlives this destructor's body; without a model it cannot call
    // back into a half-destroyed view.
    m_table.setModel(nullptr);
}

// Divides the scaled time by the duration of one block in seconds. 512 samples at 48000 Hz last
// about 10.67 ms, so a scaled time of 8 ms gives 0.75. Without a valid rate or block size the load
// is 0, which avoids a division by zero.
double PerformanceComponent::loadOf(int64_t time) const noexcept
{
    if (m_blockSize <= 0 || m_sampleRate <= 0.0)
        return 0.0;
    return (static_cast<double>(time) * kormi::audio::LoadMeasurement::m_scaler.load())
           / (static_cast<double>(m_blockSize) / m_sampleRate);
}

// The limits are exclusive: 0.9 itself is still orange and 0.7 still green.
juce::Colour PerformanceComponent::barColour(double load) noexcept
{
    if (load > 0.9)
        return juce::Colours::red;
    if (load > 0.7)
        return juce::Colours::orange;
    return juce::Colours::lightgreen;
}

// 0.75 becomes "75.00%"; an overload reads above 100%.
juce::String PerformanceComponent::loadText(double load)
{
    return juce::String(load * 100.0, 2) + "%";
}

// The longer half decides. 3 timers and 2 threads need 7 rows, so 10 sources give 10 rows and the
// left half stays blank in the last 3.
int PerformanceComponent::getNumRows()
{
    return std::max(
        { m_data.m_timerCount + m_data.m_threadCount + performance_view::LEFT_FIXED_ROWS, m_data.m_sourceCount, 0 });
}

void PerformanceComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    using Performance = AudioEngine::Performance;
    if (m_blockSize == 0 || row < 0)
        return;
    if (columnId == 3)
    {
        // The line is 3 pixels wide and centred: a 100 pixel column fills x 49 to 51.
        g.setColour(juce::Colour(SEPARATOR_COLOUR));
        g.fillRect(width / 2 - 1, 0, 3, height);
        return;
    }
    Performance::Row const* entry = nullptr;
    int level = 0;
    if (columnId == 1 || columnId == 2)
    {
        // The counts are limited to the arrays' sizes before they are used as bounds, so no row
        // can index past an array. With 3 timers and 2 threads, rows 2 to 4 are timers, 5 and 6
        // threads, and later rows find no entry.
        auto const timers = juce::jlimit(0, Performance::kMaxTimers, m_data.m_timerCount);
        auto const threads = juce::jlimit(0, Performance::kMaxThreads, m_data.m_threadCount);
        if (row == 0)
            entry = &m_data.m_engine;
        else if (row == 1)
            entry = &m_data.m_awakeness;
        else if (row - 2 < timers)
            entry = &m_data.m_timers[row - 2];
        else if (row - 2 - timers < threads)
            entry = &m_data.m_threads[row - 2 - timers];
    }
    else if (row < juce::jlimit(0, Performance::kMaxSources, m_data.m_sourceCount))
    {
        entry = &m_data.m_sources[row];
        // A negative depth counts as 0, so a name cannot be pushed out to the left.
        level = std::max(0, m_data.m_sources[row].m_depth);
    }
    if (entry == nullptr)
        return;
    if (columnId == 1 || columnId == 4)
        paintName(g, *entry, level, width, height);
    else
        paintLoad(g, *entry, width, height);
}

void PerformanceComponent::paintName(juce::Graphics& g, AudioEngine::Performance::Row const& row, int level, int width,
                                     int height) const
{
    // The engine terminates every name; the last byte is forced for a record read mid-fill.
    char name[AudioEngine::Performance::kNameBytes];
    std::memcpy(name, row.m_name, sizeof(name));
    name[sizeof(name) - 1] = 0;
    g.setColour(juce::Colours::white);
    // A name cut to the record's size may end inside a character.
    g.drawText(kormi::textFromBytes(name, std::strlen(name)), INDENT * level + 2, 0, width - INDENT * level - 4, height,
               juce::Justification::centredLeft, true);
}

void PerformanceComponent::paintLoad(juce::Graphics& g, AudioEngine::Performance::Row const& row, int width,
                                     int height) const
{
    auto const load = loadOf(row.m_value);
    g.setColour(barColour(load));
    // Capped before the cast so that a huge load cannot overflow the int. In a 100 pixel cell a
    // load of 1.5 gives 101 instead of 150, a full bar, while the text still shows the true
    // figure.
    auto const bar = static_cast<int>(std::min(load * width, static_cast<double>(width) + 1.0));
    g.fillRect(0, 3, bar, height - 6);
    g.setColour(juce::Colours::white);
    g.drawRect(0, 3, width, height - 6, 1);
    g.drawText(loadText(load), 2, 0, width - 4, height, juce::Justification::centred, true);
}

void PerformanceComponent::resized()
{
    m_table.setBounds(MARGIN, MARGIN, std::max(getWidth() - 2 * MARGIN, 0), std::max(getHeight() - 2 * MARGIN, 0));
    // The separator takes what the fixed columns leave. A table 140 pixels wider than them gives
    // it 140; a narrower one gives it MIN_SEPARATOR_WIDTH.
    m_table.getHeader().setColumnWidth(3, std::max(m_table.getWidth(), FIXED_COLUMNS_WIDTH + MIN_SEPARATOR_WIDTH)
                                              - FIXED_COLUMNS_WIDTH);
}

// Only notes whether this view is the one being switched to, for timerCallback(); it never refuses
// the change.
bool PerformanceComponent::onTabChanging(juce::Component*, juce::Component* to)
{
    m_tabSelected = to == this;
    return true;
}

void PerformanceComponent::timerCallback()
{
    auto* engine = Highlander<AudioEngine>::instance();
    m_sampleRate = engine != nullptr ? engine->getSampleRate() : 0.0;
    m_blockSize = engine != nullptr ? engine->getBlockSize() : 0;
    // Stays false on each early return, so it is true only after a tick that passed all the
    // checks.
    m_snapshotValid = false;
    if (m_sampleRate <= 0.0 || engine == nullptr)
    {
        m_table.setVisible(false);
        return;
    }
    if (!engine->performance().copyPublished(m_data, WAIT_MS))
    {
        m_table.setVisible(false);
        return;
    }
    // m_data has already been overwritten here, but with the table hidden those figures are not
    // shown.
    if (AudioRenderer::m_currentlyRendering)
    {
        m_table.setVisible(false);
        return;
    }
    m_snapshotValid = true;
    m_table.setVisible(true);
    // Figures are still fetched behind another tab, but the redraw is saved. updateContent()
    // follows a changed row count; repaint() is needed too because values change while the count
    // stays the same.
    if (m_tabSelected)
    {
        m_table.updateContent();
        m_table.repaint();
    }
}
} // namespace vantelo::ui
