// The instrument view end to end: an instrument of the library loaded into the editor,
// edited through the layers tree, the chain properties and the processors panel, heard
// in the rendered notes and written back by "Save Instrument".
#include "LibraryKit.h"

#include "ombrix/Chain.h"
#include "ombrix/Modulator.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/ui/EntityComponent.h"
#include "ombrix/ui/LibraryComponent.h"
#include "ombrix/ui/LayerProperties.h"
#include "ombrix/ui/ParameterComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/ombrix/SineLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace instrument_editing_test
{
using ombrix::ui::LayersComponent;

// Every test starts from a processor that is ready to render and a 440 Hz sine library. The tests
// load the library's instrument themselves, through a file or through the processor's state, and
// reach the view through tree(), row() and find().
class InstrumentEditing : public ombrix_testing::LibraryBrowserFixture
{
protected:
    InstrumentEditing()
    {
        processor->prepareToPlay(48000.0, 512);
        m_sine = std::make_unique<testing_support::SineLibrary>(*processor, 440.0);
    }

    /** Writes "Duo.oinst": the sine's layer and a second plain layer playing the same map. */
    juce::File writeDuo()
    {
        // The processor serves as a workbench: it loads the one-layer sine instrument from its
        // state bytes, which is then extended in place and written out.
        processor->setStateInformation(m_sine->instrument().getData(), (int) m_sine->instrument().getSize());
        auto const instrument = processor->instrument();
        // The false makes a tone layer rather than a drum layer. The new layer is handed over to
        // the instrument, whose layers own their synths, so the pointer taken on the next line is
        // only borrowed.
        instrument->addLayer(new ombrix::Synth(false, 8));
        auto* second = instrument->layers.back().get();
        // The layer's sounds are changed inside this callback and not directly. The map must be in
        // place once the call returns, because write() below stores the layer with it.
        instrument->safeCallbackOnLayerSounds(second, [&](ombrix::Synth* l, juce::Thread* thread) {
            l->sounds.addSamplesMap(maps().getChildFile("Sine.osamp"), l, thread);
            return true;
        });
        auto const file = instruments().getChildFile("Duo.oinst");
        juce::MemoryBlock bytes;
        instrument->write(bytes);
        file.replaceWithData(bytes.getData(), bytes.getSize());
        // The processor is emptied so that an instrument found in it later can only have come from
        // loading the file, not from this preparation.
        processor->setInstrument(nullptr);
        return file;
    }

    LayersComponent& tree() { return *editor->m_instrumentView.m_pLayers; }

    // The tree makes its row components from the message loop, so this waits up to two seconds for
    // one of type C. The result is null when the wait runs out or the row is of another type, and
    // callers check it.
    template <typename C>
    C* row(juce::TreeViewItem* item)
    {
        testing_support::pumpUntil([&] { return dynamic_cast<C*>(tree().rowComponentOf(item)) != nullptr; }, 2000);
        return dynamic_cast<C*>(tree().rowComponentOf(item));
    }

    // Looks through the top level of the menu only and returns the first match, or null. The
    // pointer leads into the menu, so callers keep the menu in a local variable while they use the
    // item.
    static juce::PopupMenu::Item const* find(juce::PopupMenu const& menu, juce::String const& text)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    std::unique_ptr<testing_support::SineLibrary> m_sine;
};

TEST_F(InstrumentEditing, ALoadedInstrumentIsEditedHeardAndSavedBack)
{
    auto const file = writeDuo();
    // These bytes are compared twice: they must still be on disk after the edits, and their change
    // later tells that the save has been carried out.
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(file.loadFileAsData(onDisk));
    openEditor();
    editor->setBounds(0, 0, 1400, 940);
    editor->setViewMode(3);
    editor->loadInstrument(file);
    auto const instrument = processor->instrument();
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->layers.size(), 2u);
    EXPECT_EQ(instrument->file, file);

    // Layer 2 and a note.
    auto* second = row<LayersComponent::LayerButton>(tree().layerItem(1));
    ASSERT_NE(second, nullptr);
    auto const c = second->getLocalBounds().getCentre().toFloat();
    // The mouse handlers are called through juce::Component, where they are public whatever access
    // the button's overrides have.
    juce::Component& button = *second;
    button.mouseDown(
        testing_support::mouseAt(*second, c, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), c));
    button.mouseUp(testing_support::mouseAt(*second, c, juce::ModifierKeys(), c));
    auto* layer = instrument->layers[1].get();
    ASSERT_EQ(editor->m_instrumentView.selectedLayer(), layer);
    editor->m_samplingView.setSelectedNoteNumber(60);
    editor->m_instrumentView.onSelectedNoteNumberChanged(60);

    // An amplifier from the chain properties, a velocity modulator from its Gain caption.
    auto* panel = tree().findProperties(nullptr);
    // Selecting the other layer moves the properties panel, so the lambda looks it up again at
    // each poll and leaves the last result in panel.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (panel = tree().findProperties(nullptr)) != nullptr; }, 2000));
    EXPECT_EQ(panel->m_pChainProperties->m_chainButton.getButtonText(), "L2");
    {
        auto const menu = panel->m_pChainProperties->processorMenu();
        find(menu, "Amplifier")->action();
    }
    auto* chain = layer->chains.front().get();
    ASSERT_EQ(chain->numProcessors(), 1);
    auto* amp = chain->processor(0);
    auto* ampEditor = ombrix::ui::EntityComponent::editorOf(amp);
    ASSERT_NE(ampEditor, nullptr) << "the processors panel shows the new amplifier";
    // Velocities 40 and 120 are measured before any modulator exists. They must agree within 0.1
    // percent, otherwise the difference measured at the end could not be put down to the
    // modulator.
    double const flat40 = rmsOf(60, 40), flat120 = rmsOf(60, 120);
    EXPECT_NEAR(flat40, flat120, 1e-3 * flat120) << "no velocity response yet";

    ombrix::ui::ParameterComponent* gain = nullptr;
    // The control is found by the identity of its parameter, so the test depends neither on the
    // order of the controls nor on their captions.
    for (auto* p : ampEditor->m_parameters)
        if (p->parameter() == amp->floatParameter(ombrix::Processor::AMP::Gain))
            gain = p;
    ASSERT_NE(gain, nullptr);
    {
        auto const menu = gain->createMenu();
        find(menu, "Velocity")->action();
    }
    ASSERT_EQ(amp->numModulators(), 1);
    auto* velocity = amp->modulator(0);
    auto* velocityEditor = ombrix::ui::EntityComponent::editorOf(velocity);
    ASSERT_NE(velocityEditor, nullptr);
    ombrix::ui::ParameterComponent* intensity = nullptr;
    for (auto* p : velocityEditor->m_parameters)
        if (p->parameter() == velocity->floatParameter(ombrix::Modulator::Velocity::Intensity))
            intensity = p;
    ASSERT_NE(intensity, nullptr);
    // The synchronous notification runs the slider's listeners inside setValue, which is why the
    // modulator's value can be read on the next line without pumping messages.
    intensity->control().setValue(intensity->control().getMaximum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(velocity->floatValue(ombrix::Modulator::Velocity::Intensity),
                    (float) intensity->control().getMaximum());

    double const soft = rmsOf(60, 40), loud = rmsOf(60, 120);
    EXPECT_GT(loud, soft * 1.2) << soft << " " << loud;

    // Nothing reached the disk so far; "Save Instrument" writes what reads back equal.
    juce::MemoryBlock now;
    file.loadFileAsData(now);
    EXPECT_EQ(now, onDisk);
    {
        auto const menu = editor->m_pToolbar->saveMenu();
        find(menu, "Save Instrument")->action();
    }
    auto* question = waitForMessage(editor->m_overlay, "Confirm Overwrite");
    ASSERT_NE(question, nullptr);
    answer(editor->m_overlay, *question, 0); // Yes
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            // loadFileAsData appends to the block it is given, so each poll needs an empty one.
            // The added amplifier and modulator make the saved bytes differ from the first ones,
            // which ends the wait.
            juce::MemoryBlock b;
            file.loadFileAsData(b);
            return b != onDisk;
        },
        2000));
    // A separate instrument reads the file, so nothing can be shared with the edited one. Both are
    // then serialised and compared byte for byte, which covers more than the counts checked below.
    ombrix::Instrument read;
    read.options = ombrix::Instrument::noReadAhead;
    read.initialise();
    ASSERT_TRUE(read.read(file));
    juce::MemoryBlock original, again;
    instrument->write(original);
    read.write(again);
    EXPECT_EQ(original, again);
    ASSERT_EQ(read.layers.size(), 2u);
    ASSERT_EQ(read.layers[1]->chains.front()->numProcessors(), 1);
    EXPECT_EQ(read.layers[1]->chains.front()->processor(0)->numModulators(), 1);
}

TEST_F(InstrumentEditing, TheMapsBoxOpensTheMapsLibraryToSetOrAdd)
{
    openEditor();
    editor->setBounds(0, 0, 1400, 940);
    editor->setViewMode(3);
    processor->setStateInformation(m_sine->instrument().getData(), (int) m_sine->instrument().getSize());
    auto const instrument = processor->instrument();
    auto* layer = instrument->layers.front().get();
    ASSERT_EQ(layer->sounds.maps.size(), 1u);
    struct Case
    {
        char const* how; // a click on the box's text, or a menu item
        size_t mapsAfter;
    };
    // The cases build on each other and must keep this order: the layer starts with one map, the
    // click on the text adds a second, the menu adds a third, and "Set" replaces all three by one.
    for (auto const& c : { Case { "text", 2 }, Case { "Add Samples Map...", 3 }, Case { "Set Samples Map...", 1 } })
    {
        SCOPED_TRACE(c.how);
        LayersComponent::LayerProperties* panel = nullptr;
        ASSERT_TRUE(
            testing_support::pumpUntil([&] { return (panel = tree().findProperties(nullptr)) != nullptr; }, 2000));
        if (juce::String(c.how) == "text")
            panel->m_maps.m_onClick();
        else
        {
            auto const menu = panel->mapsMenu();
            find(menu, c.how)->action();
        }
        auto* library = dynamic_cast<ombrix::ui::LibraryComponent*>(editor->m_overlay.m_content);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->getName(), "Sample Maps");
        library->m_tree.itemDoubleClicked(maps().getChildFile("Sine.osamp"));
        // The layer is awaited first and the panel's caption after it, so a failure shows whether
        // the edit or the display is at fault.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return layer->sounds.maps.size() == c.mapsAfter; }, 2000))
            << layer->sounds.maps.size();
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] {
                auto* p = tree().findProperties(nullptr);
                return p != nullptr
                       && p->m_maps.m_textButton.getButtonText()
                              == "Sample Maps (" + juce::String((int) c.mapsAfter) + ")";
            },
            2000));
        // The overlay is closed so that the next round cannot mistake this library for the one it
        // has to open itself.
        editor->m_overlay.hide();
    }
}
} // namespace instrument_editing_test
} // namespace
