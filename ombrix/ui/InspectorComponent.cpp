/*
 * Draws a table from a local copy of the render statistics and uses its first row as the heading.
 * The constructor switches the statistics on and starts the timer; each tick copies a finished
 * snapshot into m_statistics and requests the next one, and the destructor switches the statistics
 * off again. Painting takes its tick and voice counts from that copy, never from the live
 * snapshot. A click on a layer's name takes a separate path: cellClicked asks filterMenu for a
 * menu whose items write straight into the filter's atomic interval.
 */
#include "ombrix/ui/InspectorComponent.h"

#include "ombrix/Chain.h"
#include "ombrix/Processor.h"
#include "ombrix/Synth.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
namespace
{
constexpr int kCornerSize = 7;
constexpr int kMargin = 7;
constexpr float kTitleHeight = 18.0f;
constexpr int kTitleBand = 24;
// The value getClass() must return before filterMenu tries its cast to StateVariable.
constexpr int kFilterClass = 3;
} // namespace

InspectorComponent::InspectorComponent(std::shared_ptr<Instrument> instrument) : m_instrument(std::move(instrument))
{
    addAndMakeVisible(m_table);
    // Row 0 draws the column titles, so the table's own header is shrunk to nothing. The columns
    // must still be added: their ids reach paintCell and cellClicked, and their widths set the
    // cells.
    m_table.setHeaderHeight(0);
    m_table.getHeader().setVisible(false);
    m_table.getHeader().setSize(0, 0);
    m_table.getHeader().addColumn("Object", OBJECT, 180);
    m_table.getHeader().addColumn("Load", LOAD, 120);
    m_table.getHeader().addColumn("Voices", VOICES, 120);
    m_table.setRowHeight(kormi::ui::zsf::scaled(ROW_HEIGHT));
    m_table.setModel(this);
    m_table.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setSize(kormi::ui::zsf::scaled(WIDTH), kormi::ui::zsf::scaled(HEIGHT));
    // The first request is made here, so that the first tick, TIMER_MS later, can already find an
    // answer.
    if (auto* s = m_instrument->statistics.get())
    {
        s->enabled.store(true);
        s->requested.store(true);
    }
    startTimer(TIMER_MS);
}

InspectorComponent::~InspectorComponent()
{
    // The timer stops first, so no tick can touch the table or the statistics during teardown. The
    // table's model is this object, so the table must let go of it before the overrides are gone.
    stopTimer();
    m_table.setModel(nullptr);
    if (auto* s = m_instrument->statistics.get())
        s->enabled.store(false);
}

void InspectorComponent::timerCallback()
{
    auto* s = m_instrument->statistics.get();
    bool answered = false;
    // A timeout of 0 makes this a poll. The snapshot is copied only after ready was signalled, and
    // the next request is stored after the copy, so a new answer is not asked for while the old
    // one is being read.
    if (s != nullptr && m_instrument->blockSize != 0 && s->ready.wait(0))
    {
        m_statistics = s->snapshot;
        answered = true;
    }
    if (s != nullptr)
        s->requested.store(true);
    m_table.setVisible(answered);
    if (answered)
    {
        m_table.updateContent();
        m_table.repaint();
    }
}

int InspectorComponent::getNumRows()
{
    // The heading and the instrument come before the layers: 3 layers give 5 rows, and row 4 shows
    // layers[2].
    return m_statistics.layerCount + 2;
}

void InspectorComponent::drawBar(juce::Graphics& g, int width, int height, double ratio, juce::Colour fill,
                                 juce::String const& text)
{
    // The fill lies inside a frame inset by 3 pixels: at width 120 a ratio of 0.5 fills 57 of 114
    // pixels. Frame and text are drawn after it, so the fill cannot cover them.
    g.setColour(fill);
    g.fillRect(3, 3, (int) (ratio * (double) (width - 6)), height - 6);
    g.setColour(juce::Colour(GREY));
    g.drawRect(3, 3, width - 6, height - 6, 1);
    g.setColour(juce::Colours::white);
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centred, false);
}

void InspectorComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (m_instrument->blockSize == 0)
        return;
    juce::Font font((float) m_table.getRowHeight() * 0.7f);
    if (row == 0)
    {
        g.setFont(font.boldened());
        g.setColour(juce::Colour(GREY));
        auto const* text = columnId == OBJECT ? "Entity" : columnId == LOAD ? "Load" : "Voices";
        g.drawText(text, 4, 0, width - 8, height, juce::Justification::centred, false);
        return;
    }
    g.setFont(font);
    int const record = row - 1; // 0 the instrument, k layer k - 1
    // record is one more than the index into layers, so a record equal to the size is still the
    // last layer; a larger one has no entry to read.
    if (record > (int) m_statistics.layers.size())
        return;
    if (columnId == OBJECT)
    {
        g.setColour(juce::Colours::white);
        g.drawText(row == 1 ? juce::String("Instrument") : "Layer " + juce::String(row - 1), 4, 0, width - 8, height,
                   juce::Justification::centredLeft, true);
        return;
    }
    if (columnId == LOAD)
    {
        // Ticks become a share of the time one block lasts: 512 samples at 48000 Hz give about
        // 10.67 ms, so a peak of 8 ms is a load of 0.75, drawn orange as 75.00%. Without
        // statistics secondsPerTick stays 0 and so does the load.
        auto const ticks = record == 0 ? m_statistics.maxLoad : m_statistics.layers[(size_t) record - 1].maxLoad;
        double const budget = (double) m_instrument->blockSize / m_instrument->sampleRate;
        double secondsPerTick = 0.0;
        if (auto* s = m_instrument->statistics.get())
            secondsPerTick = s->secondsPerTick.load();
        double const load = budget > 0.0 ? (double) ticks * secondsPerTick / budget : 0.0;
        auto const fill = load > 0.9   ? juce::Colours::red
                          : load > 0.7 ? juce::Colours::orange
                                       : juce::Colours::lightgreen;
        drawBar(g, width, height, load, fill, juce::String(load * 100.0, 2) + "%");
        return;
    }
    // The instrument's row, record 0, leaves this cell blank. A layer without voices gets ratio 0
    // instead of a division by zero.
    if (columnId == VOICES && record >= 1)
    {
        auto const& ls = m_statistics.layers[(size_t) record - 1];
        double const ratio = ls.voiceCount > 0 ? (double) ls.maxActiveVoices / (double) ls.voiceCount : 0.0;
        drawBar(g, width, height, ratio, juce::Colours::darkgrey,
                juce::String(ls.maxActiveVoices) + "/" + juce::String(ls.voiceCount));
    }
}

juce::PopupMenu InspectorComponent::filterMenu(int layerIndex)
{
    juce::PopupMenu menu;
    if (layerIndex < 0 || layerIndex >= (int) m_instrument->layers.size())
        return menu;
    auto const& layer = *m_instrument->layers[(size_t) layerIndex];
    if (layer.chains.empty())
        return menu;
    Processor::Filter::StateVariable* filter = nullptr;
    // The search ends at the first processor of the class; if the cast fails there, later ones are
    // not tried and the menu stays empty.
    for (auto const& p : layer.chains.front()->processorList())
        if (p->getClass() == kFilterClass)
        {
            filter = dynamic_cast<Processor::Filter::StateVariable*>(p.get());
            break;
        }
    if (filter == nullptr)
        return menu;
    juce::PopupMenu sizes;
    auto const instrument = m_instrument; // the filter lives as long as its instrument
    for (int size : BLOCK_SIZES)
        sizes.addItem(juce::String(size), true, filter->updateInterval.load(std::memory_order_relaxed) == size,
                      [instrument, filter, size] { filter->updateInterval.store(size, std::memory_order_relaxed); });
    menu.addSubMenu("Filter Block Size (Samples)", sizes);
    return menu;
}

void InspectorComponent::cellClicked(int row, int columnId, juce::MouseEvent const&)
{
    // Rows 0 and 1 are the heading and the instrument, so row 2 stands for layer index 0.
    if (row < 2 || columnId != OBJECT)
        return;
    auto menu = filterMenu(row - 2);
    if (menu.getNumItems() == 0)
        return;
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withStandardItemHeight(kormi::ui::zsf::halfScaled(PluginEditor::MENU_ITEM_HEIGHT))
                           .withParentComponent(getTopLevelComponent()));
}

void InspectorComponent::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kormi::ui::zsf::scaled((float) kCornerSize));
    g.setColour(palette.foreground_font);
    g.setFont(g.getCurrentFont().boldened().withHeight(kormi::ui::zsf::halfScaled(kTitleHeight)));
    int const m = kormi::ui::zsf::scaled(kMargin);
    g.drawText("Inspector", m, m, getWidth() - 2 * m, getHeight() - 2 * m, juce::Justification::centredTop, true);
}

void InspectorComponent::resized()
{
    // The table starts below the band that holds the title from paint. With a height of 320 and a
    // band of 24, h is 306 and the table gets y 31 and height 282. Taking the smaller of h and
    // band keeps the height from going negative.
    int const band = kormi::ui::zsf::scaled(kTitleBand);
    int const h = std::max(getHeight() - 14, 0);
    m_table.setBounds(7, 7 + std::min(h, band), std::max(getWidth() - 14, 0), h - std::min(h, band));
}
} // namespace ombrix::ui
