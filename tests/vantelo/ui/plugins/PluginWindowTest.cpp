/*
 * Opens plug-in windows through AudioPlugin::showWindow and checks what the user gets: an editor
 * beside its preset list, a bare editor, or a message box when there is no editor. The test
 * processor records the program choices that reach it through the virtual call, which separates a
 * choice made by the window from a selection that merely follows the plug-in. Each test sets the
 * preset-list option before it builds a plug-in, and the editors are installed before the first
 * showWindow. All window work runs inside withDesktopWindows.
 */
#include "vantelo/ui/plugins/PluginWindow.h"

#include "kormi/ui/MsgBox.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/audio/TestInstrument.h"
#include "kormi/dsp/EffectTestKit.h"
#include "kormi/dsp/ReverbProcessor.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/plugins/PluginEditors.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace plugin_window_test
{
using vantelo::PluginWindow;

/*  A test plug-in with a plain 320 × 240 editor (or none), four programs, and a record
    of every program the host chose. */
class WindowProcessor : public testing_support::TestProcessor
{
public:
    class Editor : public juce::AudioProcessorEditor
    {
    public:
        explicit Editor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(320, 240); }
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkslategrey); }
    };

    // The sampler flag changes only the description; whether there is an editor depends on
    // withEditor alone.
    WindowProcessor(bool withEditor, bool sampler = false)
        : TestProcessor(Options {}), m_withEditor(withEditor), m_sampler(sampler)
    {
    }

    bool hasEditor() const override { return m_withEditor; }
    juce::AudioProcessorEditor* createEditor() override { return m_withEditor ? new Editor(*this) : nullptr; }
    // Records first, then forwards. A test that wants to move the program without leaving a record
    // calls TestProcessor::setCurrentProgram by its qualified name, which bypasses this override.
    void setCurrentProgram(int index) override
    {
        m_chosen.push_back(index);
        TestProcessor::setCurrentProgram(index);
    }
    // The base fills the description first, so the values set here are the ones that stay. The
    // sampler keeps the same descriptive name, so a window titled "Native Sampler" can't have
    // taken its title from there.
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        TestProcessor::fillInPluginDescription(d);
        d.descriptiveName = "Window Test Synth";
        if (m_sampler)
        {
            d.uniqueId = PluginWindow::samplerUniqueId;
            d.pluginFormatName = "VST3";
        }
    }

    // Choices in call order, repeats included; empty as long as nobody has chosen through the
    // virtual call.
    std::vector<int> m_chosen;

private:
    bool const m_withEditor;
    bool const m_sampler;
};

/** The plug-in's window as the views made it. */
PluginWindow* windowOf(vantelo::AudioPlugin& plugin)
{
    // The cast yields null both for no window and for a window of another type, so callers assert
    // on the result before using it.
    return dynamic_cast<PluginWindow*>(plugin.getWindow());
}

// The processor pointer is borrowed: the instance is moved into the plug-in, so the pointer must
// not be used once the plug-in is gone.
struct Rig
{
    explicit Rig(bool withEditor = true, bool sampler = false)
    {
        // The windows open as the main window has them open.
        vantelo::ui::installPluginEditors();
        auto instance = std::make_unique<WindowProcessor>(withEditor, sampler);
        // Taken before the move, because the unique_ptr is null afterwards.
        processor = instance.get();
        plugin = std::make_unique<vantelo::AudioPlugin>(std::move(instance));
    }

    WindowProcessor* processor;
    std::unique_ptr<vantelo::AudioPlugin> plugin;
};

// Looks through the top-level desktop components and returns the first message box, or null if
// none is open. The caller doesn't own the result.
kormi::ui::MsgBox* openMessageBox()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Desktop::getInstance().getComponent(i)))
            return box;
    return nullptr;
}

TEST(PluginWindowTest, ProgramListBesideTheEditor)
{
    testing_support::withDesktopWindows([] {
        // Declared ahead of the rig and therefore destroyed after it, so the option object
        // outlives the plug-in and its window.
        vantelo::Settings::AutoReinstate presetsOn(vantelo::Settings::Id::plugins_preset_window, 1);
        ASSERT_TRUE(PluginWindow::showsPresetList());
        Rig rig;
        // The qualified call leaves m_chosen empty, so the check further down can tell whether
        // opening the window chose a program by itself.
        rig.processor->TestProcessor::setCurrentProgram(1);
        rig.plugin->showWindow();
        auto* window = windowOf(*rig.plugin);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(rig.plugin->isWindowVisible());
        EXPECT_EQ(window->getName(), "Window Test Synth");
        EXPECT_TRUE(window->isUsingNativeTitleBar());
        EXPECT_FALSE(window->isResizable());

        // A second call fronts the same window.
        rig.plugin->showWindow();
        EXPECT_EQ(rig.plugin->getWindow(), window);

        auto* host = window->m_pHost;
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(window->getContentComponent(), host);
        // The list adds 200 to the editor's width, and the height is the editor's own. Inside the
        // list a header of 30 leaves 240 - 30 = 210 for the rows.
        EXPECT_EQ(host->getWidth(), 320 + 200);
        EXPECT_EQ(host->getHeight(), 240);
        EXPECT_EQ(host->m_editor->getBounds(), juce::Rectangle<int>(200, 0, 320, 240));
        auto& presets = *host->m_presets;
        EXPECT_EQ(presets.getBounds(), juce::Rectangle<int>(0, 0, 200, 240));
        EXPECT_EQ(presets.m_label.getText(), "Presets");
        EXPECT_EQ(presets.m_list.getBounds(), juce::Rectangle<int>(0, 30, 200, 210));
        ASSERT_EQ(presets.getNumRows(), 4);
        EXPECT_EQ(presets.m_list.getSelectedRow(), 1) << "the current program is selected";
        EXPECT_TRUE(rig.processor->m_chosen.empty()) << "selecting it at opening chose nothing";

        // A click on row 3 chooses program 3.
        auto* row = presets.m_list.getComponentAt(presets.m_list.getRowPosition(3, true).getCentre());
        ASSERT_NE(row, nullptr);
        auto const c = row->getLocalBounds().getCentre().toFloat();
        // Press and release fall on the same point, so the row sees a click and not a drag. The
        // release passes empty modifiers.
        row->mouseDown(testing_support::mouseAt(*row, c));
        row->mouseUp(testing_support::mouseAt(*row, c, juce::ModifierKeys(), c));
        ASSERT_FALSE(rig.processor->m_chosen.empty());
        EXPECT_EQ(rig.processor->m_chosen.back(), 3);
        EXPECT_EQ(rig.processor->getCurrentProgram(), 3);

        // A program change by the plug-in moves the selection, on the message thread.
        rig.processor->TestProcessor::setCurrentProgram(0);
        // The join ensures that the notification has returned before the wait starts. The
        // selection may change only once messages are pumped, hence pumpUntil and not an immediate
        // check.
        std::thread([&] {
            rig.processor->updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
        }).join();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return presets.m_list.getSelectedRow() == 0; }, 2000));
        // Had the new selection been fed back as a choice, a 0 would now stand at the end of the
        // record instead of the clicked 3.
        EXPECT_EQ(rig.processor->m_chosen.back(), 3) << "following the plug-in chooses nothing";

        auto const image = testing_support::snapshotOf(*host, "vantelo/plugins/plugin_window_presets.png");
        EXPECT_EQ(image.getPixelAt(100, 4), juce::Colour(PluginWindow::PresetsComponent::headerColour));
        // Row 29 of the image is the last line of the 30 pixel header, where the accent line runs.
        EXPECT_EQ(image.getPixelAt(5, 29), juce::Colour(PluginWindow::PresetsComponent::accentColour));
        auto const rowArea = presets.m_list.getRowPosition(0, true);
        // The row area is relative to the list, which starts 30 below the top of the host, so y
        // needs that offset. The list starts at x = 0, so x needs none.
        EXPECT_EQ(image.getPixelAt(rowArea.getRight() - 3, 30 + rowArea.getCentreY()),
                  juce::Colour(PluginWindow::PresetsComponent::accentColour))
            << "the selected row";

        // Closing deletes the window; the next call builds a fresh one.
        window->closeButtonPressed();
        EXPECT_EQ(rig.plugin->getWindow(), nullptr);
        EXPECT_FALSE(rig.plugin->isWindowVisible());
        rig.plugin->showWindow();
        EXPECT_NE(rig.plugin->getWindow(), nullptr);
        EXPECT_TRUE(rig.plugin->isWindowVisible());
    });
}

TEST(PluginWindowTest, PlainEditorNoEditorAndTheSampler)
{
    testing_support::withDesktopWindows([] {
        vantelo::Settings::AutoReinstate presetsOff(vantelo::Settings::Id::plugins_preset_window, 0);
        {
            Rig rig;
            rig.plugin->showWindow();
            auto* window = windowOf(*rig.plugin);
            ASSERT_NE(window, nullptr);
            // Without the preset list there is no host in between: the editor itself is the
            // window's content.
            EXPECT_EQ(window->m_pHost, nullptr);
            auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(window->getContentComponent());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(rig.processor->getActiveEditor(), editor) << "the editor is the plug-in's active one";
            EXPECT_EQ(editor->getWidth(), 320);
            window->closeButtonPressed();
            EXPECT_EQ(rig.processor->getActiveEditor(), nullptr);
            EXPECT_FALSE(rig.plugin->isWindowVisible());
        }
        {
            Rig rig(false);
            rig.plugin->showWindow();
            EXPECT_EQ(rig.plugin->getWindow(), nullptr);
            EXPECT_FALSE(rig.plugin->isWindowVisible());
            auto* box = openMessageBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->m_child->m_title.getText(), "UI Not Available");
            EXPECT_EQ(box->m_child->m_text.getText(), "Plug-in does not have user interface");
            EXPECT_EQ(box->getWidth(), 400);
            EXPECT_EQ(box->getHeight(), 250);
            // JUCE delivers the end of a modal state asynchronously, so messages are pumped before
            // the next rig opens its window.
            box->exitModalState(1);
            testing_support::pumpMessages(50);
        }
        {
            Rig rig(true, true);
            rig.plugin->showWindow();
            ASSERT_NE(rig.plugin->getWindow(), nullptr);
            EXPECT_EQ(rig.plugin->getWindow()->getName(), "Native Sampler");
        }
    });
}
// What the performer sees: the reverb's editor beside its presets, the current one marked.
TEST(PluginWindowTest, SnapshotOfAnEffectWithItsPresets)
{
    testing_support::withDesktopWindows([] {
        vantelo::Settings::AutoReinstate presetsOn(vantelo::Settings::Id::plugins_preset_window, 1);
        dsp_testing::ScopedPresetFolders folders;
        {
            // A temporary processor supplies a state block in the format the reverb itself writes.
            // Nothing is changed between the calls, so the four presets differ by name alone.
            kormi::dsp::ReverbProcessor source;
            juce::Array<juce::var> presets;
            for (auto const* name : { "Small Room", "Large Hall", "Plate", "Cathedral" })
            {
                juce::MemoryBlock state;
                source.getStateInformation(state);
                presets.add(dsp_testing::entry(name, state));
            }
            dsp_testing::writeText(folders.factory().getChildFile("reverb_presets.json"),
                                   juce::JSON::toString(presets));
        }
        vantelo::ui::installPluginEditors();
        // The raw pointer is handed to the instance; the test keeps it only to pick a program and
        // doesn't delete it.
        auto* reverb = new kormi::dsp::ReverbProcessor();
        vantelo::AudioPlugin plugin(std::make_unique<vantelo::NativePluginInstance>(
            reverb, vantelo::NativePluginFormat::getPluginDescription(1)));
        // Program 1 is picked before the window opens, because a selected row 0 could not be told
        // from a plain default.
        reverb->setCurrentProgram(1);
        plugin.showWindow();
        auto* window = windowOf(plugin);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->m_pHost, nullptr);
        auto& host = *window->m_pHost;
        EXPECT_EQ(host.getWidth(), 570 + 200);
        EXPECT_EQ(host.m_presets->m_list.getSelectedRow(), 1);
        auto const image = testing_support::snapshotOf(host, "vantelo/plugins/plugin_window_reverb.png");
        EXPECT_EQ(image.getPixelAt(100, 4), juce::Colour(PluginWindow::PresetsComponent::headerColour));
        window->closeButtonPressed();
        EXPECT_FALSE(plugin.isWindowVisible());
    });
}
} // namespace plugin_window_test
} // namespace
