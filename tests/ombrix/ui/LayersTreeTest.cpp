/*
 * Drives the layers tree inside an open editor and checks that clicks, added or removed layers and
 * instrument changes reach the views that depend on them. The fixture plays an instrument, opens
 * the editor and hands out tree items and row components; the tests click those rows, then read
 * the selected layer, the processors panel's hierarchy and the instrument's multi-selections. Row
 * components appear asynchronously, so tests get them through button() or rowComponent(), which
 * pump the message loop. A test calls open() first, unless it installs its own instrument and
 * opens the editor by hand.
 */
#include "EditorKit.h"

#include "ombrix/Chain.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/ui/EntityComponent.h"
#include "ombrix/ui/InstrumentComponent.h"
#include "ombrix/ui/LayersComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace layers_tree_test
{
using ombrix::ui::LayersComponent;
using Item = LayersComponent::Item;

class LayersTree : public ombrix_testing::EditorFixture
{
protected:
    // The percussion flag is set before the editor opens, so the view is first built from an
    // instrument that already has its kind. The fixed bounds are what the pixel and rectangle
    // expectations in the tests are worked out from.
    void open(int layers, bool percussion = false)
    {
        instrument = playInstrument(layers);
        if (percussion)
            instrument->kindFlags = ombrix::Instrument::percussion;
        openEditor();
        editor->setBounds(0, 0, 1400, 940);
        editor->setViewMode(3);
        view().setBounds(0, 0, 1000, 600);
    }

    ombrix::ui::InstrumentComponent& view() { return editor->m_instrumentView; }
    LayersComponent& tree() { return *view().m_pLayers; }

    /** The row items under the root, by kind. */
    std::vector<Item::Kind> rows()
    {
        // Looks at direct children of the root and does not descend, so anything nested under an
        // open layer is not counted. A missing root gives an empty list.
        std::vector<Item::Kind> kinds;
        auto* root = tree().getRootItem();
        for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
            kinds.push_back(static_cast<Item*>(root->getSubItem(i))->m_kind);
        return kinds;
    }

    /** The row component of item, once the tree has made it (it does so asynchronously). */
    template <typename C>
    C* rowComponent(Item* item)
    {
        if (item == nullptr)
            return nullptr;
        // An existing component is not enough: clicks aim at its centre and snapshots need its
        // area, so the wait also asks for non-empty bounds. The cast is repeated afterwards
        // because the wait may have timed out, in which case the caller gets nullptr or a
        // component without a size.
        testing_support::pumpUntil(
            [&] {
                auto* c = dynamic_cast<C*>(tree().rowComponentOf(item));
                return c != nullptr && !c->getBounds().isEmpty();
            },
            2000);
        return dynamic_cast<C*>(tree().rowComponentOf(item));
    }

    // Returns nullptr when the layer has no item or its row is not made in time. Tests ask again
    // for each use instead of keeping the pointer, as a change to the tree may replace its rows.
    LayersComponent::LayerButton* button(int layer)
    {
        return rowComponent<LayersComponent::LayerButton>(tree().layerItem(layer));
    }

    /** A left click on button with the given extra modifiers. */
    static void click(juce::Button& b, int modifiers = 0)
    {
        // The left button flag is always included, so this helper cannot produce a right click.
        // The handlers run directly, not through posted events, so expectations can follow at
        // once.
        juce::ModifierKeys const mods(juce::ModifierKeys::leftButtonModifier | modifiers);
        auto const centre = b.getLocalBounds().getCentre().toFloat();
        juce::Component& c = b; // the handlers are public on the component
        c.mouseDown(testing_support::mouseAt(b, centre, mods, centre));
        c.mouseUp(testing_support::mouseAt(b, centre, mods, centre));
    }

    // Set by open(), or by the test itself. Installing another instrument on the processor does
    // not change this pointer, so it goes on keeping the first one alive.
    std::shared_ptr<ombrix::Instrument> instrument;
};

TEST_F(LayersTree, ViewLayoutAndTitleFollowTheInstrumentKind)
{
    open(2);
    EXPECT_EQ(view().m_layersPanel.getBounds(), juce::Rectangle<int>(7, 7, 160, 586));
    // With a margin of 7, the panel ends at 7 + 160 = 167 and the processors start at 174. Their
    // width is 1000 - 174 - 7 = 819, and both heights are 600 - 2 * 7 = 586.
    EXPECT_EQ(view().m_processors.getBounds(), juce::Rectangle<int>(174, 7, 819, 586));
    EXPECT_EQ(view().m_layersPanel.m_title.m_title, "Layers");

    // At 181 the space left for the processors is exactly 181 - 174 - 7 = 0. At 120 it would be
    // -61, which has to come out as 0 while the layers panel keeps its full 160.
    for (int width : { 181, 120 })
    {
        SCOPED_TRACE(width);
        view().setSize(width, 600);
        EXPECT_EQ(view().m_processors.getWidth(), 0);
        EXPECT_EQ(view().m_layersPanel.getWidth(), 160);
    }

    auto drums = makeInstrument(constantWav(), 1);
    // Set before the instrument is installed, since the title and rows are read straight after
    // setInstrument().
    drums->kindFlags = ombrix::Instrument::percussion;
    processor->setInstrument(drums);
    EXPECT_EQ(view().m_layersPanel.m_title.m_title, "Drums");
    EXPECT_EQ(rows(), std::vector<Item::Kind> { Item::layer });

    processor->setInstrument(makeInstrument(constantWav(), 2));
    EXPECT_EQ(view().m_layersPanel.m_title.m_title, "Layers");
    EXPECT_EQ(rows(), (std::vector<Item::Kind> { Item::layer, Item::layer, Item::newLayer }));
}

TEST_F(LayersTree, SelectingALayerPointsTheProcessorsAndSamplingViewsAtIt)
{
    open(3);
    EXPECT_EQ(rows(), (std::vector<Item::Kind> { Item::layer, Item::layer, Item::layer, Item::newLayer }));
    EXPECT_EQ(view().selectedLayer(), instrument->layers[0].get());
    EXPECT_TRUE(tree().layerItem(0)->isOpen());

    auto* third = button(2);
    ASSERT_NE(third, nullptr);
    click(*third);
    auto* layer = instrument->layers[2].get();
    EXPECT_EQ(view().selectedLayer(), layer);
    EXPECT_TRUE(tree().layerItem(2)->isOpen());
    EXPECT_FALSE(tree().layerItem(0)->isOpen());
    EXPECT_EQ(view().m_processors.m_hierarchy.layer, layer);
    EXPECT_EQ(view().m_processors.m_hierarchy.chain, layer->chains.front().get());
    EXPECT_EQ(view().m_processors.m_hierarchy.postChain, layer->inserts.front().get());
    EXPECT_EQ(editor->m_samplingView.m_hierarchy.layer, layer);
    EXPECT_EQ(editor->getSelectedChain(false), layer->chains.front().get());

    // A right click selects nothing.
    juce::Component& first = *button(0);
    // Built by hand because click() adds the left button flag to whatever it is given.
    juce::ModifierKeys const right(juce::ModifierKeys::rightButtonModifier);
    first.mouseDown(testing_support::mouseAt(first, { 20, 20 }, right, { 20, 20 }));
    first.mouseUp(testing_support::mouseAt(first, { 20, 20 }, right, { 20, 20 }));
    EXPECT_EQ(view().selectedLayer(), layer);
}

TEST_F(LayersTree, NewLayerRenumbersAndIsSelectedAndRemovalKeepsTheIndex)
{
    open(2);
    // A custom name makes the renaming visible: after the new layer is added, this one is expected
    // to be called "Layer 2" again.
    instrument->layers[1]->setName("Strings");
    // With two layers at indices 0 and 1, the New Layer row is child 2 of the root. Checking
    // layerItem(1) first avoids following a root that has not been filled.
    auto* add = rowComponent<LayersComponent::LayerNew>(
        tree().layerItem(1) != nullptr ? static_cast<Item*>(tree().getRootItem()->getSubItem(2)) : nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->m_link.getButtonText(), "New Layer");
    click(add->m_link);

    ASSERT_EQ(instrument->layers.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(instrument->layers[(size_t) i]->index, i);
        EXPECT_EQ(instrument->layers[(size_t) i]->name(), "Layer " + juce::String(i + 1));
    }
    EXPECT_EQ(view().selectedLayer(), instrument->layers[2].get());
    EXPECT_EQ(view().m_processors.m_hierarchy.layer, instrument->layers[2].get());
    EXPECT_EQ(rows().size(), 4u);

    struct RemoveCase
    {
        char const* what;
        // All three are layer indices; expected is counted after the removal. With layer 1
        // selected and layer 0 removed, the selected layer slides down to index 0.
        int selected, removed, expected;
    };
    RemoveCase const cases[] = {
        { "the selected middle layer: the next one takes its index", 1, 1, 1 },
        { "another layer: the selection stays on its layer", 1, 0, 0 },
        { "the selected last layer: the new last one", 0, 0, 0 },
    };
    // Layers are added back between cases so that each starts with three.
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (instrument->layers.size() < 3)
            instrument->addLayer(ombrix::Instrument::createDefaultSynth((int) instrument->layers.size(), false));
        view().selectLayer(c.selected);
        // Taken before the removal, because indices shift afterwards. It is compared below only if
        // another layer was removed; otherwise it points to the very layer that has gone.
        auto* kept = instrument->layers[(size_t) c.selected].get();
        instrument->removeLayer(instrument->layers[(size_t) c.removed].get());
        ASSERT_NE(view().selectedLayer(), nullptr);
        EXPECT_EQ(view().selectedLayer(), instrument->layers[(size_t) c.expected].get());
        if (c.removed != c.selected)
        {
            EXPECT_EQ(view().selectedLayer(), kept);
        }
    }
}

TEST_F(LayersTree, CtrlAndShiftClicksBuildTheSelectedLayersMultiSelection)
{
    open(4);
    auto* l0 = instrument->layers[0].get();
    // Held by reference, so the later checks see what each click did to this same object. It
    // belongs to layer 0, which stays selected until the plain click at the end.
    auto& selection = instrument->multiSelection(l0);
    auto chain0 = [&](int i) { return instrument->layers[(size_t) i]->chains.front().get(); };
    auto const ctrl = juce::ModifierKeys::ctrlModifier;
    auto const& palette = ombrix::ui::editorSkin();

    click(*button(2), ctrl);
    // The clicked layer joins through its first chain, and the selection itself does not move: a
    // ctrl click extends, it does not select.
    EXPECT_EQ(selection.slaves, std::vector<ombrix::Chain*> { chain0(2) });
    EXPECT_TRUE(selection.listening);
    EXPECT_EQ(view().selectedLayer(), l0);
    {
        auto const included = testing_support::snapshotOf(*button(2), "ombrix/ui/layer-button-included.png");
        auto const other = testing_support::snapshotOf(*button(1), "ombrix/ui/layer-button-plain.png");
        // The badge area, left of the text, is filled in the state colour.
        juce::Point<int> const badge(10, button(2)->getHeight() / 2 + 8);
        EXPECT_EQ(included.getPixelAt(badge.x, badge.y), palette.layer_button_selected_background.brighter(0.4f));
        EXPECT_EQ(other.getPixelAt(badge.x, badge.y), palette.layer_button_back_background);
    }

    // A second ctrl click on the same layer takes it out again. With no slaves left listening
    // ends, but layer 0's chain stays the master.
    click(*button(2), ctrl);
    EXPECT_TRUE(selection.slaves.empty());
    EXPECT_FALSE(selection.listening);
    EXPECT_EQ(selection.master, chain0(0));

    click(*button(3), juce::ModifierKeys::shiftModifier);
    // The range runs from the selected layer 0 to the clicked layer 3. Layer 0 is the master, so
    // it is left out and the slaves are the chains of layers 1, 2 and 3.
    EXPECT_EQ(selection.slaves, (std::vector<ombrix::Chain*> { chain0(1), chain0(2), chain0(3) }));

    // A plain click clears every multi-selection and selects.
    click(*button(1));
    EXPECT_TRUE(selection.slaves.empty());
    EXPECT_FALSE(selection.listening);
    EXPECT_EQ(view().selectedLayer(), instrument->layers[1].get());
}

TEST_F(LayersTree, PercussionIgnoresModifiersAndHasNoNewLayer)
{
    open(2, true);
    EXPECT_EQ(rows(), (std::vector<Item::Kind> { Item::layer, Item::layer }));
    for (int mods : { (int) juce::ModifierKeys::ctrlModifier, (int) juce::ModifierKeys::shiftModifier })
    {
        // Neither modifier may extend the multi-selection here, and the click must not fall back
        // to a plain one either: layer 0 stays selected.
        click(*button(1), mods);
        EXPECT_TRUE(instrument->multiSelection(instrument->layers[0].get()).slaves.empty());
        EXPECT_EQ(view().selectedLayer(), instrument->layers[0].get());
    }
}

TEST_F(LayersTree, ButtonTextsAndUniqueNames)
{
    open(2);
    auto* l0 = instrument->layers[0].get();
    auto* l1 = instrument->layers[1].get();
    l1->chains.front()->intParameter(ombrix::Chain::Trigger)->value = 17;
    // The first line of the button is derived from this path: the folder, the "(012) " prefix, the
    // 32 hexadecimal digits and the extension all drop out, which leaves "Strings".
    l0->sounds.maps.front()->file = "/lib/SampleMaps/(012) Strings.0123456789abcdef0123456789abcdef.osamp";

    EXPECT_EQ(button(0)->firstLine(), "Strings");
    EXPECT_EQ(button(1)->secondLine(), "P: 4 T: N 1Shot");
    EXPECT_EQ(button(0)->secondLine(), "P: 4 T: N On");
    // The value is written straight into the parameter, so the text has to be worked out from the
    // current state on each call: "P: 4" becomes "P: 1".
    l0->intParameter(ombrix::Synth::PolyMode)->value = 1;
    EXPECT_EQ(button(0)->secondLine(), "P: 1 T: N On");
    l1->sounds.maps.clear();
    EXPECT_EQ(button(1)->firstLine(), "No Samples");

    ombrix::Hierarchy h;
    h.instrument = instrument;
    h.layer = l1;
    // These items stand alone and are not added to the tree. Layer items are named by the layer's
    // index, here 1, and properties put a "P" before it, so the two differ for the same layer. The
    // root and New Layer names are fixed.
    EXPECT_EQ(Item(tree(), Item::layer, h).getUniqueName(), "1");
    EXPECT_EQ(Item(tree(), Item::properties, h).getUniqueName(), "P1");
    EXPECT_EQ(Item(tree(), Item::root, h).getUniqueName(), "_root");
    EXPECT_EQ(Item(tree(), Item::newLayer, h).getUniqueName(), "_new");
}

TEST_F(LayersTree, ANewInstrumentLeavesThePreviousOnesListeners)
{
    open(2);
    auto previous = instrument;
    processor->setInstrument(makeInstrument(constantWav(), 1));
    auto const* selected = view().selectedLayer();
    // The previous instrument still lives here; its change must not reach the view.
    previous->addLayer(ombrix::Instrument::createDefaultSynth(2, false));
    EXPECT_EQ(view().selectedLayer(), selected);
    // One layer plus the New Layer row of the current instrument.
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(LayersTree, TheSelectedNotePicksThePercussionChainForTheProcessorsPanel)
{
    instrument = makeInstrument({}, 0);
    instrument->kindFlags = ombrix::Instrument::percussion;
    // Layers are pushed in directly and before setInstrument(), so the instrument is complete when
    // the processor and the editor first see it.
    instrument->layers.push_back(std::make_unique<ombrix::Synth>(true, 4)); // 128 chains
    instrument->layers.push_back(std::make_unique<ombrix::Synth>(true, 4));
    processor->setInstrument(instrument);
    openEditor();
    editor->setViewMode(3);
    auto& second = *instrument->layers[1];
    click(*button(1));
    ASSERT_EQ(view().selectedLayer(), &second);

    editor->m_samplingView.setSelectedNoteNumber(60);
    // The current note is set first and the view is then told about it, so both agree on 60. With
    // one chain per note, note 60 selects chains[60] and inserts[60].
    view().onSelectedNoteNumberChanged(60);
    EXPECT_EQ(view().m_processors.m_hierarchy.layer, &second);
    EXPECT_EQ(view().m_processors.m_hierarchy.chain, second.chains[60].get());
    EXPECT_EQ(view().m_processors.m_hierarchy.postChain, second.inserts[60].get());

    // No note: the processors panel keeps what it shows, though the current note moved
    // (set without telling anyone).
    editor->m_samplingView.m_samplesMapEditor.m_currentNote = 62;
    view().onSelectedNoteNumberChanged(-1);
    EXPECT_EQ(view().m_processors.m_hierarchy.chain, second.chains[60].get());

    // Selecting a layer again applies the current note.
    click(*button(0));
    EXPECT_EQ(view().m_processors.m_hierarchy.chain, instrument->layers[0]->chains[62].get());
}

TEST_F(LayersTree, AnAddedModulatorRebuildsOnlyItsOwnProcessorsTree)
{
    open(1);
    auto* chain = instrument->layers[0]->chains.front().get();
    auto* amp = new ombrix::Processor::AMP();
    auto* pitch = new ombrix::Processor::Pitch();
    instrument->addProcessor(chain, amp);
    instrument->addProcessor(chain, pitch);
    // Remembered to be compared by address at the end: the same pointer shows that adding a
    // modulator to amp left pitch's editor in place.
    auto* pitchEditor = ombrix::ui::EntityComponent::editorOf(pitch);
    ASSERT_NE(pitchEditor, nullptr);
    ASSERT_NE(ombrix::ui::EntityComponent::editorOf(amp), nullptr);

    auto* velocity = new ombrix::Modulator::Velocity(amp, amp->floatParameter(0));
    instrument->addModulator(chain, amp, velocity);
    EXPECT_NE(ombrix::ui::EntityComponent::editorOf(velocity), nullptr);
    EXPECT_EQ(ombrix::ui::EntityComponent::editorOf(pitch), pitchEditor);
}

TEST_F(LayersTree, SnapshotOfTheInstrumentView)
{
    open(2);
    editor->resized();
    instrument->layers[0]->sounds.maps.front()->file = "/lib/SampleMaps/Grand Piano.osamp";
    ASSERT_NE(button(0), nullptr); // the rows are made asynchronously
    ASSERT_NE(button(1), nullptr);
    auto const image = testing_support::snapshotOf(*editor, "ombrix/ui/instrument-view.png");
    auto const& palette = ombrix::ui::editorSkin();
    // The selected first layer's badge in the selected colour, the second in the back colour.
    // (The second lies below the first one's properties, out of the panel's view.)
    auto const first = editor->getLocalPoint(button(0), juce::Point<int>(10, 24));
    EXPECT_EQ(image.getPixelAt(first.x, first.y), palette.layer_button_selected_background);
    auto const second = testing_support::snapshotOf(*button(1), "ombrix/ui/instrument-view-second-layer.png");
    EXPECT_EQ(second.getPixelAt(10, 24), palette.layer_button_back_background);
}
} // namespace layers_tree_test
} // namespace
