/*
 * Tests the plugin's editor window: its geometry under zoom, the view modes, the host connection,
 * skin colours, shared singletons, the text input, the selected chain and a rendered picture. A
 * test first prepares the processor with an instrument or a host's connection block, then opens
 * the editor, since size and start-up state are settled at opening. The zoom, the skin palette,
 * the tooltip window and the defaults table are shared by the process, so a change to them can
 * reach beyond one editor.
 */
#include "EditorKit.h"

#include "ombrix/Chain.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/Foreground.h"

#include "kormi/ui/TooltipWindow.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace plugin_editor_test
{
using kormi::ui::zsf;
using ombrix::ui::PluginEditor;

class PluginEditorWindow : public ombrix_testing::EditorFixture
{
protected:
    static bool isResizerBar(juce::Component* c)
    {
        return dynamic_cast<juce::StretchableLayoutResizerBar*>(c) != nullptr;
    }

    static int visibleResizerBars(PluginEditor& e)
    {
        int n = 0;
        // Only direct children of the editor are looked at, and hidden bars are skipped because a
        // bar may exist without being shown.
        for (auto* c : e.getChildren())
            n += isResizerBar(c) && c->isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F(PluginEditorWindow, SizeAndLayoutFollowTheZoom)
{
    playInstrument();
    auto& e = openEditor();
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 1400, 940));
    EXPECT_EQ(e.m_pToolbar->getBounds(), juce::Rectangle<int>(0, 0, 1400, 26));
    // The margin is 7 on three sides, so the keyboard is 1400 - 14 = 1386 wide and starts at y =
    // 885.
    EXPECT_EQ(e.m_pKeyboard->getBounds(), juce::Rectangle<int>(7, 940 - 7 - 48, 1386, 48));
    // The content ends 6 above the keyboard's top less one.
    EXPECT_EQ(e.m_instrumentView.getBounds(), juce::Rectangle<int>(0, 26, 1400, 940 - 48 - 6 - 26));
    // The 128 MIDI notes contain 75 white keys, which share the full width.
    EXPECT_FLOAT_EQ(e.m_pKeyboard->getKeyWidth(), 1386.0f / 75.0f);

    // The zoom is changed between two editors, so the new one is laid out with it from the start.
    editor.reset();
    zsf::setUser(1.25f);
    auto& zoomed = openEditor();
    EXPECT_EQ(zoomed.getBounds(), juce::Rectangle<int>(0, 0, 1750, 1175));
    // The toolbar does not grow in proportion: 26 * 1.25 would be 32.5.
    EXPECT_EQ(zoomed.m_pToolbar->getHeight(), 29);
    // Scaled lengths are cut to whole pixels: the margin 7 * 1.25 = 8.75 becomes 8, while the
    // keyboard's 48 becomes exactly 60.
    EXPECT_EQ(zoomed.m_pKeyboard->getBounds(), juce::Rectangle<int>(8, 1175 - 8 - 60, 1750 - 16, 60));
    // The gap 6 * 1.25 = 7.5 becomes 7, so the content ends at 1108, one past the keyboard's top
    // at 1107, as at normal zoom with 886 and 885.
    EXPECT_EQ(zoomed.m_instrumentView.getBottom(), 1175 - 60 - 7);
}

TEST_F(PluginEditorWindow, ViewModesShowTheirViews)
{
    playInstrument();
    auto& e = openEditor();
    struct ModeCase
    {
        int mode;
        bool instrument, sampling;
        int bars;
    };
    // Mode 3 comes between the single views, so the bar has to appear and then go away again.
    for (auto const& c :
         { ModeCase { 2, false, true, 0 }, ModeCase { 3, true, true, 1 }, ModeCase { 1, true, false, 0 } })
    {
        SCOPED_TRACE(c.mode);
        e.setViewMode(c.mode);
        EXPECT_EQ(e.viewMode(), c.mode);
        EXPECT_EQ(e.m_instrumentView.isVisible(), c.instrument);
        EXPECT_EQ(e.m_samplingView.isVisible(), c.sampling);
        EXPECT_EQ(visibleResizerBars(e), c.bars);
    }
    // Both views stacked: instrument view, the bar, the sampling view, all in the content.
    e.setViewMode(3);
    EXPECT_EQ(e.m_instrumentView.getY(), 26);
    EXPECT_GT(e.m_samplingView.getY(), e.m_instrumentView.getBottom());
    EXPECT_EQ(e.m_samplingView.getBottom(), 940 - 48 - 6);

    // The counter makes a layout pass visible even when it would leave all bounds unchanged.
    int const layouts = e.m_layouts;
    e.setViewMode(3);
    EXPECT_EQ(e.m_layouts, layouts); // the same mode lays nothing out

    e.setSize(0, 500);
    EXPECT_EQ(e.m_layouts, layouts); // a zero width is not laid out
}

TEST_F(PluginEditorWindow, AHostsSmallDisplayForcesTheZoom)
{
    ombrix_testing::FakeHost host;
    host.displayWidth = 1440;
    host.displayHeight = 900;
    auto block = ombrix_testing::connectBlock(host, kToken);
    // The host connects through the state call: the block's own bytes are passed as if they were
    // saved state. This must happen before the editor opens, because the display size decides the
    // zoom.
    processor->setStateInformation(&block, sizeof block);
    ASSERT_EQ(processor->host(), &host);
    auto& e = openEditor();
    // The height is the tighter limit: 810 is nine tenths of 900, and the same factor, 810 / 940 =
    // 0.8617, brings the width of 1400 to 1206.
    EXPECT_EQ(e.getWidth(), 1206);
    EXPECT_EQ(e.getHeight(), 810);
}

TEST_F(PluginEditorWindow, SkinColoursReachTheLookAndFeel)
{
    auto& palette = ombrix::ui::editorSkin();
    // The palette is a reference to the shared skin, so the old colour is kept and put back at the
    // end.
    auto const saved = palette.generic_menu_font;
    palette.generic_menu_font = juce::Colour(0xFF123456);
    auto& e = openEditor();
    e.onSkinChanged();
    ASSERT_EQ(PluginEditor::skinColours().size(), 20u);
    // Each entry pairs a JUCE colour id with a pointer to a palette member, which is read here
    // from the live palette.
    for (auto const& entry : PluginEditor::skinColours())
        EXPECT_EQ(e.getLookAndFeel().findColour(entry.colourId), palette.*(entry.key)) << std::hex << entry.colourId;
    // The altered colour proves that the values come from the changed palette and not from
    // matching defaults.
    EXPECT_EQ(e.getLookAndFeel().findColour(juce::PopupMenu::textColourId), juce::Colour(0xFF123456));
    palette.generic_menu_font = saved;
    e.onSkinChanged();
}

TEST_F(PluginEditorWindow, EditorsShareOneTooltipWindowAndOneDefaultsTable)
{
    // Both editors are built directly so that each can be closed on its own.
    auto first = std::unique_ptr<PluginEditor>(new PluginEditor(*processor));
    auto* tooltip = kormi::ui::TooltipWindow::instance();
    auto* defaults = ombrix::Entity::Defaults::instance();
    ASSERT_NE(tooltip, nullptr);
    ASSERT_NE(defaults, nullptr);
    EXPECT_FALSE(defaults->byKey.empty()); // no file: the built-in states

    // A second editor neither reads the file again nor makes a second window.
    workingFolder().getChildFile(ombrix::Entity::Defaults::kFileName).replaceWithText("{}");
    auto second = std::unique_ptr<PluginEditor>(new PluginEditor(*processor));
    EXPECT_EQ(PluginEditor::m_instances, 2);
    EXPECT_EQ(kormi::ui::TooltipWindow::instance(), tooltip);
    EXPECT_EQ(ombrix::Entity::Defaults::instance(), defaults);
    EXPECT_FALSE(defaults->byKey.empty());

    first.reset();
    EXPECT_EQ(kormi::ui::TooltipWindow::instance(), tooltip);
    EXPECT_EQ(ombrix::Entity::Defaults::instance(), defaults);
    // Closing the last editor frees both shared objects. The saved pointers are stale from here
    // on, so only the instance() results are checked.
    second.reset();
    EXPECT_EQ(PluginEditor::m_instances, 0);
    EXPECT_EQ(kormi::ui::TooltipWindow::instance(), nullptr);
    EXPECT_EQ(ombrix::Entity::Defaults::instance(), nullptr);
}

TEST_F(PluginEditorWindow, AHostOfAnotherVersionGetsTheInitializationError)
{
    ombrix_testing::FakeHost host;
    // The extra argument makes this block differ in version from the one that connects in the
    // small display test.
    auto block = ombrix_testing::connectBlock(host, kToken, 7);
    processor->setStateInformation(&block, sizeof block);
    // A refused block leaves a negative state and no host, which the editor turns into the message
    // below.
    EXPECT_EQ(processor->initialisationState(), -2);
    EXPECT_EQ(processor->host(), nullptr);
    playInstrument(); // even with an instrument nothing is loaded into the window

    auto& e = openEditor();
    ASSERT_TRUE(e.m_overlay.isVisible());
    auto* message = dynamic_cast<ombrix::ui::Foreground::Message*>(e.m_overlay.m_content);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_title, "Initialization Error");
    EXPECT_EQ(message->m_text, "The Sampler version is not in sync with Vantelo version.");
    EXPECT_EQ(message->getWidth(), 360);
    EXPECT_EQ(message->getHeight(), 200);
    // The error cannot be dismissed, and the hidden toolbar leaves no way past it.
    EXPECT_FALSE(e.m_overlay.m_closable);
    EXPECT_FALSE(e.m_pToolbar->isVisible());
}

TEST_F(PluginEditorWindow, TinyTextInputCentresOnANarrowTarget)
{
    auto& e = openEditor();
    juce::Component target;
    e.addAndMakeVisible(target);
    target.setBounds(300, 100, 100, 20);
    juce::String done;
    e.showTinyTextInput(&target, "Gain", [&](juce::String const& text) { done = text; });
    EXPECT_TRUE(e.m_tinyTextInput.isVisible());
    // The input is at least 160 wide and is centred on the target: the centre is 300 + 50 = 350,
    // so the left edge is 350 - 80 = 270. Its height of 36 does not depend on the target.
    EXPECT_EQ(e.m_tinyTextInput.getBounds(), juce::Rectangle<int>(270, 100, 160, 36));
    EXPECT_EQ(e.m_tinyTextInput.m_editor.getText(), "Gain");
    // The whole text is selected, so typing replaces it.
    EXPECT_EQ(e.m_tinyTextInput.m_editor.getHighlightedText(), "Gain");

    target.setBounds(300, 100, 200, 20); // a wide target keeps its own width
    e.showTinyTextInput(&target, "x", nullptr);
    EXPECT_EQ(e.m_tinyTextInput.getBounds(), juce::Rectangle<int>(300, 100, 200, 36));
    // The target is a local component and is taken off the editor before the message loop runs.
    e.removeChildComponent(&target);
    testing_support::pumpMessages(150); // the delayed focus runs and goes
}

TEST_F(PluginEditorWindow, SelectedChainFollowsTheNoteOnPercussionOnly)
{
    auto instrument = makeInstrument({}, 0);
    instrument->layers.push_back(std::make_unique<ombrix::Synth>(true, 4)); // 128 chains
    instrument->layers.push_back(std::make_unique<ombrix::Synth>(false, 4)); // one chain
    processor->setInstrument(instrument);
    auto& e = openEditor();
    auto& drums = *instrument->layers[0];
    e.m_samplingView.setSelectedNoteNumber(60);

    struct ChainCase
    {
        char const* what;
        bool percussion;
        int layer;
        ombrix::Chain* expected;
    };
    // The note picks the chain only if the instrument is percussion and the layer has a chain for
    // that note; otherwise chain 0 is used.
    ChainCase const cases[] = {
        { "tone: chain 0 whatever the note", false, 0, drums.chains[0].get() },
        { "percussion: the note's chain", true, 0, drums.chains[60].get() },
        { "percussion, fewer chains: chain 0", true, 1, instrument->layers[1]->chains[0].get() },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flag is changed on the live instrument without any notice, so the chain has to be
        // worked out at each call.
        instrument->kindFlags = c.percussion ? ombrix::Instrument::percussion : 0u;
        e.m_instrumentView.selectLayer(c.layer);
        EXPECT_EQ(e.getSelectedChain(false), c.expected);
    }
    instrument->kindFlags = ombrix::Instrument::percussion;
    e.m_instrumentView.selectLayer(0);
    // With true the result comes from the layer's insert chains, by the same index.
    EXPECT_EQ(e.getSelectedChain(true), drums.inserts[60].get());

    // The selected set holds the current note too: start it afresh.
    e.m_samplingView.m_selectedNotes.reset();
    // Set in descending order on purpose of the check below: the chains must come back in
    // ascending note order.
    e.m_samplingView.m_selectedNotes.set(62);
    e.m_samplingView.m_selectedNotes.set(36);
    std::vector<ombrix::Chain*> chains;
    e.getSelectedChains(chains);
    EXPECT_EQ(chains, (std::vector<ombrix::Chain*> { drums.chains[36].get(), drums.chains[62].get() }));

    e.m_instrumentView.selectLayer(-1);
    EXPECT_EQ(e.getSelectedChain(false), nullptr);
    // The vector still holds the two chains from before and has to be emptied for the check to
    // mean anything.
    chains.clear();
    e.getSelectedChains(chains);
    EXPECT_TRUE(chains.empty());
}
TEST_F(PluginEditorWindow, SnapshotOfBothViewsWithToolbarAndKeyboard)
{
    auto instrument = playInstrument(2);
    instrument->layers[0]->setName("Grand Piano");
    // Only the path is set; no file is written.
    instrument->file = workingFolder().getChildFile("Library/Grand Piano.oinst");
    auto& e = openEditor();
    // The mode is set directly on the next line, so the button's state is set by hand, silently,
    // to match it in the picture.
    e.m_pToolbar->m_buttons[PluginEditor::Toolbar::SAMPLING]->setToggleState(true, juce::dontSendNotification);
    e.setViewMode(3);
    auto const image = testing_support::snapshotOf(e, "ombrix/ui/editor-window.png");
    auto const& palette = ombrix::ui::editorSkin();

    EXPECT_EQ(image.getPixelAt(700, 2), palette.window_toolbar_background);
    // The layers panel, below its rows.
    auto const layers = e.getLocalArea(&e.m_instrumentView, e.m_instrumentView.m_layersPanel.getBounds());
    EXPECT_EQ(image.getPixelAt(layers.getCentreX(), layers.getBottom() - 10), palette.layers_panel_background);
    EXPECT_EQ(image.getPixelAt(700, e.m_samplingView.getY() + 40), palette.sampling_grid_background);
    // The toolbar's library button names the instrument: ink right of its icon.
    auto const library = e.m_pToolbar->m_buttons[0]->getBounds();
    // Trimming a square as wide as the button is high removes the icon, so the ink that is counted
    // belongs to the text.
    EXPECT_GT(testing_support::countWhere(
                  image, library.withTrimmedLeft(library.getHeight()),
                  [&](juce::Colour p) { return testing_support::isInk(p, palette.window_toolbar_background); }),
              20);
    // White keys along the bottom, with the window's background in the margin below.
    auto const keys = e.m_pKeyboard->getBounds();
    // Close to the lower edge, where black keys do not reach.
    EXPECT_GT(image.getPixelAt(keys.getX() + 5, keys.getBottom() - 4).getBrightness(), 0.8f);
    // The keyboard ends at 933 and this row is 938, inside the margin of 7.
    EXPECT_EQ(image.getPixelAt(700, e.getHeight() - 2), palette.window_background);
}
} // namespace plugin_editor_test
} // namespace
