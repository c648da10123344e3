#include "EditorKit.h"

#include "ombrix/Chain.h"
#include "ombrix/Synth.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/InspectorComponent.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace inspector_test
{
using ombrix::ui::InspectorComponent;

class Inspector : public ombrix_testing::EditorFixture
{
protected:
    /** One cell as the table paints it. */
    static juce::Image cell(InspectorComponent& inspector, int row, int column, int width = 120, int height = 22)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        inspector.paintCell(g, row, column, width, height, false);
        return image;
    }

    /** The width of the run of colour c along the cell's middle row. */
    static int barWidth(juce::Image const& image, juce::Colour c)
    {
        return testing_support::countWhere(image, { 0, image.getHeight() / 2, image.getWidth(), 1 },
                                           [c](juce::Colour p) { return p == c; });
    }

    /** Ticks of the load figures for a share of the 512-frame budget at 48 kHz. */
    static std::int64_t ticksFor(double load)
    {
        return (std::int64_t) std::llround(load * 512.0 / 48000.0 * 1.0e9) + 1;
    }
};

TEST_F(Inspector, RowsAndBarsShowTheFigures)
{
    auto instrument = playInstrument(3, 80);
    instrument->statistics->secondsPerTick = 1.0e-9;
    InspectorComponent inspector(instrument);
    EXPECT_EQ(inspector.getWidth(), 480);
    EXPECT_EQ(inspector.getHeight(), 320);
    EXPECT_EQ(inspector.m_table.getRowHeight(), 22);

    inspector.m_statistics.layerCount = 3;
    EXPECT_EQ(inspector.getNumRows(), 5);

    struct LoadCase
    {
        double load;
        juce::Colour colour;
    };
    for (auto const& c : { LoadCase { 0.95, juce::Colours::red }, LoadCase { 0.8, juce::Colours::orange },
                           LoadCase { 0.5, juce::Colours::lightgreen } })
    {
        SCOPED_TRACE(c.load);
        inspector.m_statistics.layers[1].maxLoad = ticksFor(c.load);
        auto const image = cell(inspector, 3, InspectorComponent::LOAD);
        // The fill (3, 3, trunc(load x (w - 6)), h - 6) under the 1 px grey outline.
        int const expected = (int) (c.load * (120 - 6));
        auto const bounds =
            testing_support::boundsWhere(image, { 0, 0, 120, 22 }, [&](juce::Colour p) { return p == c.colour; });
        EXPECT_EQ(bounds.getX(), 4);
        EXPECT_EQ(bounds.getRight(), 3 + expected);
        EXPECT_EQ(bounds.getY(), 4);
        EXPECT_EQ(bounds.getBottom(), 22 - 4);
        EXPECT_EQ(image.getPixelAt(3, 11), juce::Colour(InspectorComponent::GREY));
    }

    inspector.m_statistics.layers[0].maxActiveVoices = 12;
    inspector.m_statistics.layers[0].voiceCount = 80;
    auto const voices = cell(inspector, 2, InspectorComponent::VOICES);
    auto const grey = testing_support::boundsWhere(voices, { 0, 0, 120, 22 },
                                                   [](juce::Colour p) { return p == juce::Colours::darkgrey; });
    EXPECT_EQ(grey.getX(), 4);
    EXPECT_EQ(grey.getRight(), 3 + (int) (0.15 * 114));
    // Both bars carry white text and the grey outline.
    EXPECT_GT(testing_support::countWhere(voices, { 0, 0, 120, 22 },
                                          [](juce::Colour p) { return p == juce::Colours::white; }),
              10);
    EXPECT_EQ(voices.getPixelAt(3, 3), juce::Colour(InspectorComponent::GREY));

    // Names and the header; the instrument row has no voices cell.
    for (int row : { 0, 1, 4 })
        EXPECT_GT(testing_support::countWhere(cell(inspector, row, InspectorComponent::OBJECT), { 0, 0, 120, 22 },
                                              [](juce::Colour p) { return p.getBrightness() > 0.4f; }),
                  10)
            << row;
    EXPECT_EQ(testing_support::countWhere(cell(inspector, 1, InspectorComponent::VOICES), { 0, 0, 120, 22 },
                                          [](juce::Colour p) { return p != juce::Colours::black; }),
              0);

    // An unprepared instrument paints nothing.
    instrument->blockSize = 0;
    EXPECT_EQ(testing_support::countWhere(cell(inspector, 3, InspectorComponent::LOAD), { 0, 0, 120, 22 },
                                          [](juce::Colour p) { return p != juce::Colours::black; }),
              0);
}

TEST_F(Inspector, TicksShowWhatTheAudioThreadAnswered)
{
    auto instrument = playInstrument(3);
    InspectorComponent inspector(instrument);
    EXPECT_TRUE(instrument->statistics->enabled.load());

    inspector.timerCallback(); // no block since the request: no figures
    EXPECT_FALSE(inspector.m_table.isVisible());
    block({ { 0, juce::MidiMessage::noteOn(1, 60, juce::uint8(100)) } });
    inspector.timerCallback();
    EXPECT_TRUE(inspector.m_table.isVisible());
    EXPECT_EQ(inspector.m_statistics.layerCount, 3);
    EXPECT_EQ(inspector.m_statistics.layers[0].maxActiveVoices, 1);
    EXPECT_GT(inspector.m_statistics.maxLoad, 0);
    EXPECT_GT(instrument->statistics->secondsPerTick.load(), 0.0);

    // Each answer starts a new peak interval: the live peaks are zero after it.
    block();
    EXPECT_EQ(instrument->statistics->maxLoad, 0);
    EXPECT_EQ(instrument->statistics->layers[0].maxActiveVoices, 0);
    EXPECT_EQ(instrument->statistics->snapshot.layers[0].maxActiveVoices, 1);

    processor->releaseResources();
    instrument->blockSize = 0;
    inspector.timerCallback();
    EXPECT_FALSE(inspector.m_table.isVisible());
}

TEST_F(Inspector, SnapshotOfTheTable)
{
    auto instrument = playInstrument(3, 80);
    instrument->statistics->secondsPerTick = 1.0e-9;
    InspectorComponent inspector(instrument);
    inspector.m_statistics.layerCount = 3;
    inspector.m_statistics.maxLoad = ticksFor(0.5);
    double const loads[] = { 0.95, 0.8, 0.2 };
    int const used[] = { 12, 40, 0 };
    for (size_t i = 0; i < 3; ++i)
    {
        inspector.m_statistics.layers[i].maxLoad = ticksFor(loads[i]);
        inspector.m_statistics.layers[i].maxActiveVoices = used[i];
        inspector.m_statistics.layers[i].voiceCount = 80;
    }
    inspector.m_table.updateContent();
    auto const image = testing_support::snapshotOf(inspector, "ombrix/ui/inspector.png");
    auto const table = inspector.m_table.getBounds();
    EXPECT_EQ(table, juce::Rectangle<int>(7, 31, 466, 282));
    // The bars of rows 2 to 4 in their colours, in the load column (180 to 300).
    juce::Colour const colours[] = { juce::Colours::red, juce::Colours::orange, juce::Colours::lightgreen };
    for (int row = 2; row < 5; ++row)
    {
        SCOPED_TRACE(row);
        juce::Rectangle<int> const loadCell(table.getX() + 180, table.getY() + row * 22, 120, 22);
        EXPECT_GT(testing_support::countWhere(image, loadCell, [&](juce::Colour p) { return p == colours[row - 2]; }),
                  100);
    }
    EXPECT_EQ(image.getPixelAt(240, 3), ombrix::ui::editorSkin().foreground_background);
}

TEST_F(Inspector, FilterMenuSetsTheBlockSizeOfTheLayersFilter)
{
    auto instrument = playInstrument(2);
    auto* chain = instrument->layers[0]->chains.front().get();
    chain->processorList().push_back(std::make_unique<ombrix::Processor::Filter::StateVariable>());
    auto* filter = dynamic_cast<ombrix::Processor::Filter::StateVariable*>(chain->processorList().back().get());
    EXPECT_EQ(filter->updateInterval.load(), 64);
    filter->updateInterval = 128;

    InspectorComponent inspector(instrument);
    auto const menu = inspector.filterMenu(0);
    juce::PopupMenu::MenuItemIterator top(menu);
    ASSERT_TRUE(top.next());
    EXPECT_EQ(top.getItem().text, "Filter Block Size (Samples)");
    ASSERT_NE(top.getItem().subMenu, nullptr);
    std::vector<juce::String> texts, ticked;
    std::function<void()> choose64;
    for (juce::PopupMenu::MenuItemIterator it(*top.getItem().subMenu); it.next();)
    {
        texts.push_back(it.getItem().text);
        if (it.getItem().isTicked)
            ticked.push_back(it.getItem().text);
        if (it.getItem().text == "64")
            choose64 = it.getItem().action;
    }
    EXPECT_EQ(texts, (std::vector<juce::String> { "64", "128", "256", "512" }));
    EXPECT_EQ(ticked, (std::vector<juce::String> { "128" }));
    ASSERT_TRUE(choose64 != nullptr);
    choose64();
    EXPECT_EQ(filter->updateInterval.load(), 64);

    EXPECT_EQ(inspector.filterMenu(1).getNumItems(), 0); // no filter in that layer
    EXPECT_EQ(inspector.filterMenu(5).getNumItems(), 0);
}

TEST_F(Inspector, TicksBesideARenderingThread)
{
    auto instrument = playInstrument(2);
    InspectorComponent inspector(instrument);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        while (!stop.load())
        {
            processor->processBlock(buffer, midi);
            midi.clear();
            ++blocks;
        }
    });
    int answered = 0;
    for (int i = 0; i < 200 && answered < 20; ++i)
    {
        int const before = blocks.load();
        while (blocks.load() < before + 2)
            std::this_thread::yield();
        inspector.timerCallback();
        answered += inspector.m_table.isVisible() ? 1 : 0;
        for (int r = 0; r < inspector.getNumRows(); ++r)
            for (int c = 1; c <= 3; ++c)
                cell(inspector, r, c);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(inspector.m_statistics.layerCount, 2);
}
} // namespace inspector_test
} // namespace
