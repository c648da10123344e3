// The layer's properties below its button in the layers tree: layer settings, the
// samples-maps list and the chain properties of the current note, driven in the real
// editor window.
#include "EntityEditorKit.h"

#include "ombrix/Chain.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/InstrumentComponent.h"
#include "ombrix/ui/LayerProperties.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/ombrix/LayerKit.h"

#include <gtest/gtest.h>

namespace
{
namespace layer_properties_test
{
using ombrix::Synth;
using ombrix::ui::LayersComponent;
using LayerProperties = LayersComponent::LayerProperties;
using ChainProperties = LayersComponent::ChainProperties;

// Tests call show() first and then work on the real editor through panel(), chainPanel() and
// button(). These look their component up at each call, because edits and selections can replace
// the rows of the tree.
class LayerPanels : public ombrix_testing::EntityEditorFixture
{
protected:
    /** Shows a new instrument of plain layers (drums: 128 chains each) in view mode 3. */
    std::shared_ptr<ombrix::Instrument> show(int layers, bool drums = false, juce::File sample = {})
    {
        // The instrument starts without layers, and they are added directly to the vector. No
        // notification is needed, as neither the processor nor the editor knows the instrument
        // yet.
        auto i = makeInstrument({}, 0);
        for (int k = 0; k < layers; ++k)
            i->layers.push_back(std::make_unique<Synth>(drums, 4));
        if (drums)
            i->kindFlags = ombrix::Instrument::percussion;
        // A sample goes to the first layer only, as a map holding a single sound. Without one,
        // every layer stays without maps.
        if (sample != juce::File())
        {
            auto sound = makeSound(*i, sample);
            i->safeCallbackOnLayerSounds(i->layers.front().get(), [&](Synth* l, juce::Thread*) {
                auto map = std::make_shared<ombrix::Sounds::Map>();
                map->sounds.push_back(sound);
                l->sounds.add(std::move(map));
                return true;
            });
        }
        // The finished instrument is handed over last, so the editor builds its tree once from all
        // layers, the kind flag and the sample.
        processor->setInstrument(i);
        editor->setBounds(0, 0, 1400, 940);
        editor->setViewMode(3);
        return i;
    }

    LayersComponent& tree() { return *editor->m_instrumentView.m_pLayers; }

    /** The properties panel on screen, once the tree has made its row. */
    LayerProperties* panel()
    {
        // Finding the panel is not enough: a new one has empty bounds until the tree has laid out
        // its row, and positions or clicks would mean nothing before that. After two seconds the
        // lookup is returned as it is, possibly null.
        testing_support::pumpUntil(
            [&] {
                auto* p = tree().findProperties(nullptr);
                return p != nullptr && !p->getBounds().isEmpty();
            },
            2000);
        return tree().findProperties(nullptr);
    }

    // Needs a layer panel on screen, since the pointer is not checked. A reference obtained here
    // should not be kept across a step that rebuilds the tree.
    ChainProperties& chainPanel() { return *panel()->m_pChainProperties; }

    // Waits for the row like panel() does, and gives null when the tree has made no layer button
    // for the index in time.
    LayersComponent::LayerButton* button(int index)
    {
        auto* item = tree().layerItem(index);
        testing_support::pumpUntil(
            [&] { return dynamic_cast<LayersComponent::LayerButton*>(tree().rowComponentOf(item)) != nullptr; }, 2000);
        return dynamic_cast<LayersComponent::LayerButton*>(tree().rowComponentOf(item));
    }

    // Taking the menu by reference keeps a temporary menu alive until its action has run. A failed
    // assertion leaves only this helper, and the calling test goes on. Whether the item is enabled
    // is not looked at here; enabledIn() answers that.
    static void run(juce::PopupMenu const& menu, juce::String const& text)
    {
        auto const* item = find(menu, text);
        ASSERT_NE(item, nullptr) << text;
        ASSERT_TRUE(item->action != nullptr) << text;
        item->action();
    }

    /** Whether the item with text is enabled or ticked (false when there is none). */
    static bool enabledIn(juce::PopupMenu const& menu, juce::String const& text)
    {
        auto const* item = find(menu, text);
        return item != nullptr && item->isEnabled;
    }
    static bool tickedIn(juce::PopupMenu const& menu, juce::String const& text)
    {
        auto const* item = find(menu, text);
        return item != nullptr && item->isTicked;
    }

    // Sends a press with the left button and a release without it, both at the centre, through the
    // base class where the handlers are public.
    static void click(juce::Button& b)
    {
        auto const c = b.getLocalBounds().getCentre().toFloat();
        juce::Component& component = b;
        component.mouseDown(
            testing_support::mouseAt(b, c, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), c));
        component.mouseUp(testing_support::mouseAt(b, c, juce::ModifierKeys(), c));
    }

    // The current note and the set of selected notes are separate: the first decides which chain
    // is shown, the second which chains an edit reaches. The current note is written directly into
    // the map editor, so the view has to be told explicitly.
    void selectNote(int note, std::initializer_list<int> notes)
    {
        selectNotes(notes);
        editor->m_samplingView.m_samplesMapEditor.m_currentNote = note;
        editor->m_instrumentView.onSelectedNoteNumberChanged(note);
    }
};

TEST_F(LayerPanels, OnlyTheSelectedLayerShowsItsPropertiesBelowIt)
{
    auto i = show(3);
    using Kind = LayersComponent::Item::Kind;
    // Flattens the tree into one list, each layer followed by its children, so one comparison
    // covers both the order of the layers and the place of the properties item.
    auto kinds = [&] {
        std::vector<Kind> k;
        auto* root = tree().getRootItem();
        for (int n = 0; n < root->getNumSubItems(); ++n)
        {
            auto* item = static_cast<LayersComponent::Item*>(root->getSubItem(n));
            k.push_back(item->m_kind);
            for (int s = 0; s < item->getNumSubItems(); ++s)
                k.push_back(static_cast<LayersComponent::Item*>(item->getSubItem(s))->m_kind);
        }
        return k;
    };
    EXPECT_EQ(kinds(), (std::vector<Kind> { Kind::layer, Kind::properties, Kind::layer, Kind::layer, Kind::newLayer }));
    auto* first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pItem->m_hierarchy.layer, i->layers[0].get());
    EXPECT_EQ(first->m_pItem->getUniqueName(), "P0");
    EXPECT_EQ(first->getHeight(), 480);
    // With an item as argument the lookup is limited to that layer, and a layer that is not
    // selected has no panel. With null it finds the one on screen.
    EXPECT_EQ(tree().findProperties(tree().layerItem(1)), nullptr);

    click(*button(2));
    EXPECT_EQ(kinds(), (std::vector<Kind> { Kind::layer, Kind::layer, Kind::layer, Kind::properties, Kind::newLayer }));
    auto* third = panel();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_pItem->m_hierarchy.layer, i->layers[2].get());
    EXPECT_EQ(tree().findProperties(tree().layerItem(2)), third);
    EXPECT_EQ(third->m_pChainProperties->m_chainButton.getButtonText(), "L3");
}

TEST_F(LayerPanels, RowsLieWhereTheLayoutPutsThemForToneAndDrums)
{
    struct Case
    {
        bool drums;
        std::vector<int>
            rows; // polyphony label, slider, [transposition label, slider, bend label, slider, two toggles,] maps box, list, interpolation
        int listHeight, chainTop, link;
    };
    // Both kinds share their spacing below the maps box. For tone, the list at 201 with height 88
    // ends at 289, the interpolation box follows at 293 and the chain part 23 further down, at
    // 316. Drums lack six components, which moves all of this up by 124: 77, 169 and 192.
    for (auto const& c : { Case { false, { 7, 25, 47, 65, 87, 107, 133, 153, 175, 201, 293 }, 88, 316, 137 },
                           Case { true, { 7, 25, 51, 77, 169 }, 88, 192, 165 } })
    {
        SCOPED_TRACE(c.drums ? "drums" : "tone");
        show(2, c.drums);
        auto* p = panel();
        ASSERT_NE(p, nullptr);
        std::vector<juce::Component*> shown { &p->m_polyphonyLabel, &p->m_polyphony };
        if (!c.drums)
            shown.insert(shown.end(), { &p->m_transpositionLabel, &p->m_transposition, &p->m_bendLabel, &p->m_bend,
                                        &p->m_pitchTracking, &p->m_neglectSustain });
        shown.insert(shown.end(), { &p->m_maps, p->m_pList.get(), &p->m_interpolation });
        std::vector<int> ys;
        for (auto* component : shown)
            ys.push_back(component->getY());
        EXPECT_EQ(ys, c.rows);
        EXPECT_EQ(p->m_pList->getHeight(), c.listHeight);
        EXPECT_EQ(p->m_transposition.isVisible(), !c.drums);
        EXPECT_EQ(p->m_pitchTracking.isVisible(), !c.drums);

        auto& chainProps = *p->m_pChainProperties;
        EXPECT_EQ(chainProps.getY(), c.chainTop);
        // These positions are relative to the chain part, not to the layer panel, and are
        // therefore the same for both kinds although the chain part itself starts at 316 or 192.
        std::vector<int> chainRows;
        for (juce::Component* component : std::initializer_list<juce::Component*> {
                 &chainProps.m_chainButton, &chainProps.m_delayLabel, &chainProps.m_delay, &chainProps.m_trigger,
                 &chainProps.m_retrigger })
            chainRows.push_back(component->getY());
        EXPECT_EQ(chainRows, (std::vector<int> { 7, 41, 59, 85, 111 }));
        EXPECT_EQ(chainProps.m_chainButton.getHeight(), 30);
        EXPECT_TRUE(chainProps.m_delayRangeSet);
        EXPECT_EQ(chainProps.m_delay.getMaximum(), 1.0) << "the delay's range";
        EXPECT_EQ(chainProps.m_groupsButton.isVisible(), c.drums);
        if (c.drums)
        {
            EXPECT_EQ(chainProps.m_groupsButton.getY(), 137);
        }
        // The groups button exists on screen for drums only. It takes the place at 137 that the
        // new-processor link has for tone, and the link moves down by 28 to 165.
        EXPECT_EQ(chainProps.m_newProcessor.getY(), c.link);

        auto const image = testing_support::snapshotOn(*p, ombrix::ui::editorSkin().layers_panel_background,
                                                       c.drums ? "ombrix/ui/layer-properties-drums.png"
                                                               : "ombrix/ui/layer-properties-tone.png");
        // The point lies in the margin left of the controls, where only the panel's own fill is
        // painted.
        EXPECT_EQ(image.getPixelAt(5, 40), ombrix::ui::editorSkin().layer_properties_panel_background);
    }
}

TEST_F(LayerPanels, PolyphonyPositionsReadAndWriteTheLayer)
{
    auto i = show(1);
    auto& shownLayer = *i->layers.front();
    struct Shown
    {
        int mono, polyphony, position;
        char const* text;
    };
    // Position 0 stands for the mono mode whatever polyphony is stored, hence 64 voices with mono
    // set read "1". A count without a position of its own, such as 50, is shown at the position of
    // 64.
    for (auto const& c : { Shown { 0, 64, 5, "64" }, Shown { 1, 64, 0, "1" }, Shown { 0, 4, 1, "4" },
                           Shown { 0, 50, 5, "64" }, Shown { 0, 128, 7, "128" } })
    {
        // The layer is changed without notification, so the panel keeps its old value until
        // update() is called below.
        shownLayer.setValueOf(Synth::PolyMode, c.mono, juce::dontSendNotification);
        {
            // Changing the polyphony requires the instrument's lock. The braces release it before
            // the panel is updated.
            ombrix::Instrument::Lock lock(i.get());
            shownLayer.setPolyphony(i.get(), c.polyphony);
        }
        panel()->update();
        EXPECT_EQ(panel()->m_polyphony.getValue(), c.position) << c.polyphony;
        EXPECT_EQ(panel()->m_polyphony.getTextFromValue(panel()->m_polyphony.getValue()), c.text) << c.polyphony;
    }

    struct Moved
    {
        int position, mono, polyphony;
        char const* buttonText;
    };
    // Moving the slider to 0 switches to mono but stores a polyphony of 32, not 1; the button
    // still says "P: 1". Any other position clears the mono mode and stores its own count.
    for (auto const& c : { Moved { 0, 1, 32, "P: 1" }, Moved { 1, 0, 4, "P: 4" }, Moved { 6, 0, 96, "P: 96" } })
    {
        panel()->m_polyphony.setValue(c.position, juce::sendNotificationSync);
        EXPECT_EQ(shownLayer.intValue(Synth::PolyMode), c.mono) << c.position;
        EXPECT_EQ(shownLayer.polyphony(), c.polyphony) << c.position;
        EXPECT_TRUE(button(0)->secondLine().startsWith(c.buttonText)) << button(0)->secondLine();
    }
}

TEST_F(LayerPanels, TranspositionFadesHeldNotesAndTheNextNoteSoundsShifted)
{
    processor->prepareToPlay(48000.0, 512);
    // 96000 samples at 48 kHz give two seconds of sound, more than the few blocks rendered here,
    // so silence cannot come from the sample running out.
    auto i = show(1, false, wav("sine.wav", testing_support::sineWave(480.0, 48000.0, 96000)));
    auto& shownLayer = *i->layers.front();
    block({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } });
    ASSERT_GT(block().getMagnitude(0, 0, 512), 0.1f) << "the held note sounds";

    panel()->m_transposition.setValue(12.0, juce::sendNotificationSync);
    EXPECT_EQ(shownLayer.intValue(Synth::Transposition), 12);
    EXPECT_EQ(panel()->m_transposition.getTextFromValue(12.0), "12st");
    // The block right after the change contains the fade. From sample 240, which is 5 ms at 48
    // kHz, the remaining 272 samples must be silent, and so must the following block although the
    // key is still held.
    auto const fading = block();
    EXPECT_LT(fading.getMagnitude(0, 240, 512 - 240), 1e-4f) << "silent 5 ms after the change";
    EXPECT_LT(block().getMagnitude(0, 0, 512), 1e-4f);

    block({ { 0, juce::MidiMessage::noteOff(1, 60) } });
    auto const shifted = renderNote(60, 8);
    // Twelve semitones double the frequency, so the 480 Hz sample must now sound at 960 Hz. The
    // factor of ten demands that the shifted tone clearly outweighs any rest of the old one.
    EXPECT_GT(ombrix_testing::powerAt(shifted, 960.0), 10.0 * ombrix_testing::powerAt(shifted, 480.0));
}

TEST_F(LayerPanels, ThePitchBendRangeMustHoldZeroAndShowingItWritesNothing)
{
    auto i = show(1);
    auto& shownLayer = *i->layers.front();
    struct Case
    {
        int lo, hi;
        float down, up; // stored afterwards
    };
    // The order of the cases matters, because a refused range leaves the one before it. 1 to 5
    // lies above zero and keeps the initial -2 to 2; -7 to 0 touches zero and is stored; -3 to -1
    // is refused, so -7 to 0 remains.
    for (auto const& c : { Case { 1, 5, -2.0f, 2.0f }, Case { -7, 0, -7.0f, 0.0f }, Case { -3, -1, -7.0f, 0.0f },
                           Case { 0, 12, 0.0f, 12.0f } })
    {
        panel()->m_bend.setMinAndMaxValues(c.lo, c.hi, juce::sendNotificationSync);
        EXPECT_EQ(shownLayer.bendDown, c.down) << c.lo << ".." << c.hi;
        EXPECT_EQ(shownLayer.bendUp, c.up) << c.lo << ".." << c.hi;
        // After a refusal the slider itself returns to the stored range, so the display and the
        // layer do not drift apart.
        EXPECT_EQ(panel()->m_bend.getMinValue(), c.down);
        EXPECT_EQ(panel()->m_bend.getMaxValue(), c.up);
    }

    // A range the slider cannot show survives a new panel (and the messages after it).
    shownLayer.bendDown = -2.5f;
    shownLayer.bendUp = 3.0f;
    tree().rebuild(i, 0);
    ASSERT_NE(panel(), nullptr);
    // The condition is never met, so this simply runs the message loop for 50 ms. A slider
    // notification still queued by the new panel would arrive now and overwrite the -2.5.
    testing_support::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(shownLayer.bendDown, -2.5f);
    EXPECT_EQ(shownLayer.bendUp, 3.0f);
    EXPECT_EQ(panel()->m_bend.m_rangeFormatter(-2.0, 3.0), "-2st, 3st");
}

TEST_F(LayerPanels, SwitchesAndMenusWriteTheLayer)
{
    auto i = show(1, false, constantWav());
    auto& shownLayer = *i->layers.front();
    auto* p = panel();
    EXPECT_EQ(p->m_maps.m_textButton.getButtonText(), "Sample Maps (1)");
    EXPECT_EQ(p->m_interpolation.m_textButton.getButtonText(), "I: Linear");

    struct Flip
    {
        juce::ToggleButton* toggle;
        unsigned id;
        int before;
    };
    // Each toggle is clicked twice, so its value flips to 1 - before and returns. The layer is
    // left as it was for the checks that follow.
    for (auto const& c : { Flip { &p->m_pitchTracking, Synth::PitchTracking, 1 },
                           Flip { &p->m_neglectSustain, Synth::NeglectSustain, 0 } })
    {
        EXPECT_EQ(shownLayer.intValue(c.id), c.before);
        EXPECT_EQ(c.toggle->getToggleState(), c.before != 0);
        click(*c.toggle);
        EXPECT_EQ(shownLayer.intValue(c.id), 1 - c.before);
        click(*c.toggle);
        EXPECT_EQ(shownLayer.intValue(c.id), c.before);
    }

    run(p->interpolationMenu(), "Lagrange");
    EXPECT_EQ(shownLayer.intValue(Synth::InterMode), 1);
    EXPECT_EQ(p->m_interpolation.m_textButton.getButtonText(), "I: Lagrange");
    EXPECT_TRUE(tickedIn(p->interpolationMenu(), "Lagrange"));
    EXPECT_FALSE(tickedIn(p->interpolationMenu(), "Linear"));

    // Builds the menu anew at each call, because the ticks are set when it is made. Returning all
    // ticked texts also proves that no second mode is ticked at the same time.
    auto cycleOf = [&] {
        auto const menu = p->mapsMenu();
        auto const* cycle = find(menu, "Cycle");
        std::vector<juce::String> ticked;
        if (cycle != nullptr && cycle->subMenu != nullptr)
            for (auto const& item : itemsOf(*cycle->subMenu))
                if (item.ticked)
                    ticked.push_back(item.text);
        return ticked;
    };
    EXPECT_EQ(cycleOf(), std::vector<juce::String> { "Round Robin" });
    {
        // The submenu belongs to this menu, so the local variable has to live until run() has
        // finished.
        auto const menu = p->mapsMenu();
        run(*find(menu, "Cycle")->subMenu, "Random");
    }
    EXPECT_EQ(cycleOf(), std::vector<juce::String> { "Random" });
    {
        auto const menu = p->mapsMenu();
        run(*find(menu, "Cycle")->subMenu, "Round Robin");
    }
    EXPECT_EQ(cycleOf(), std::vector<juce::String> { "Round Robin" });

    EXPECT_EQ(shownLayer.sounds.maps.size(), 1u);
    run(p->mapsMenu(), "Clear");
    EXPECT_TRUE(shownLayer.sounds.maps.empty());
    // The instrument tells the view, which updates the panel on screen.
    EXPECT_EQ(panel()->m_maps.m_textButton.getButtonText(), "Sample Maps (0)");
    // The list has one row more than the layer has maps. The extra row at the end stands for no
    // map, so an empty layer still shows one.
    EXPECT_EQ(panel()->m_pList->getNumRows(), 1);
}

TEST_F(LayerPanels, TheMapsListShowsRemovesAndEmbedsTheLayersMaps)
{
    auto i = show(1);
    auto& shownLayer = *i->layers.front();
    auto const root = ombrix::lib::instance()->getRoot(ombrix::Resource::SampleMaps);
    auto const warm = root.getChildFile("Pads/(01) Warm.0123456789abcdef0123456789abcdef.osamp");
    // The file is created empty, together with its folder. Only its existence counts here, as it
    // decides whether the row is drawn as missing.
    ASSERT_TRUE(warm.create().wasOk());
    auto const strings = root.getChildFile("Strings.osamp"); // not on disk
    // Three situations: a map that exists in the library, one that belongs there but is missing,
    // and one outside the library's root.
    for (auto const& file : { warm, strings, juce::File("/elsewhere/Other.osamp") })
    {
        auto map = std::make_shared<ombrix::Sounds::Map>();
        map->file = file.getFullPathName();
        i->safeCallbackOnLayerSounds(&shownLayer, [&](Synth* l, juce::Thread*) {
            l->sounds.add(map);
            return true;
        });
    }
    auto* p = panel();
    auto& list = *p->m_pList;
    EXPECT_EQ(p->m_maps.m_textButton.getButtonText(), "Sample Maps (3)");
    EXPECT_EQ(list.getNumRows(), 4);
    struct Row
    {
        int row;
        char const* tooltip;
        char const* text;
    };
    // The tooltip is the path relative to the library's root. The row text drops the folder, the
    // leading "(01) ", the 32 hex digits and the extension, which leaves "Warm". A map outside the
    // root and the extra row both give empty strings.
    for (auto const& c : { Row { 0, "/Pads/(01) Warm.0123456789abcdef0123456789abcdef.osamp", "Warm" },
                           Row { 1, "/Strings.osamp", "Strings" }, Row { 2, "", "" }, Row { 3, "", "" } })
    {
        EXPECT_EQ(list.getTooltipForRow(c.row), c.tooltip) << c.row;
        EXPECT_EQ(list.rowText(c.row), c.text) << c.row;
    }
    // The first map is selected without any click, and the sampling view already refers to it. The
    // view holds a weak reference, so it does not keep a removed map alive.
    EXPECT_EQ(list.getSelectedRow(0), 0);
    EXPECT_EQ(editor->m_samplingView.m_samplesMap.lock(), shownLayer.sounds.maps[0]);

    // The missing map is drawn red, the other in the list's font colour; embedded, no more red.
    auto ink = [&](int row) {
        // Paints one row, unselected, into a transparent image of its own and counts the strongly
        // red opaque pixels. The selection colour and neighbouring rows thus cannot affect the
        // count.
        juce::Image image(juce::Image::ARGB, 140, 16, true);
        juce::Graphics g(image);
        list.paintListBoxItem(row, g, 140, 16, false);
        return testing_support::countWhere(image, image.getBounds(), [](juce::Colour c) {
            return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
        });
    };
    EXPECT_EQ(ink(0), 0);
    EXPECT_GT(ink(1), 5);

    struct Menu
    {
        int row;
        std::vector<juce::String> items;
    };
    auto texts = [&](int row) {
        std::vector<juce::String> t;
        for (auto const& item : itemsOf(list.rowMenu(row)))
            t.push_back(item.text);
        return t;
    };
    // The offered items depend on the map's state. A map that is not embedded can be embedded;
    // once it is, "Remove" takes the place of "Embed" and the samples entry disappears.
    EXPECT_EQ(texts(1),
              (std::vector<juce::String> { "Embed", "Reveal In Finder (Samples Map)", "Reveal In Finder (Samples)" }));
    EXPECT_TRUE(texts(3).empty()) << "the empty row has no menu";
    run(list.rowMenu(1), "Embed");
    EXPECT_TRUE(shownLayer.sounds.maps[1]->embedded);
    EXPECT_EQ(list.rowText(1), "E: Strings");
    EXPECT_EQ(ink(1), 0);
    EXPECT_EQ(texts(1), (std::vector<juce::String> { "Remove", "Reveal In Finder (Samples Map)" }));

    // A left click only selects; the empty row empties the sampling view.
    list.listBoxItemClicked(0, testing_support::mouseAt(list, { 5.0f, 5.0f }));
    list.selectRow(3);
    EXPECT_EQ(editor->m_samplingView.m_samplesMap.lock(), nullptr);

    // Delete on the first map: the others move up, the panel is refreshed.
    list.deleteKeyPressed(0);
    // The panel is fetched again after the deletion. The earlier p and list belong to the panel
    // before the refresh and are not used from here on.
    auto* after = panel();
    EXPECT_EQ(shownLayer.sounds.maps.size(), 2u);
    EXPECT_EQ(after->m_maps.m_textButton.getButtonText(), "Sample Maps (2)");
    EXPECT_EQ(after->m_pList->rowText(0), "E: Strings");
    run(after->m_pList->rowMenu(0), "Remove");
    EXPECT_EQ(shownLayer.sounds.maps.size(), 1u);
    EXPECT_EQ(panel()->m_maps.m_textButton.getButtonText(), "Sample Maps (1)");
    EXPECT_EQ(panel()->m_pList->getNumRows(), 2);
}

TEST_F(LayerPanels, TheChainButtonNamesTheLayerOrTheSelectedNotes)
{
    show(2);
    click(*button(1));
    EXPECT_EQ(chainPanel().m_chainButton.getButtonText(), "L2");

    show(1, true);
    struct Case
    {
        std::initializer_list<int> notes;
        char const* text;
    };
    // Octaves count from -2, so note 60 is C3 (60 / 12 - 2) and 127 is G8. Up to three notes are
    // listed in full; four are shortened to the first two and the last. No selection gives an
    // empty caption.
    for (auto const& c :
         { Case { { 60 }, "C3" }, Case { { 60, 61 }, "C3, C#3" }, Case { { 0, 60, 127 }, "C-2, C3, G8" },
           Case { { 60, 62, 64, 67 }, "C3, D3...G3" }, Case { {}, "" } })
    {
        // The first listed note becomes the current one. The empty set has none, so note 0 stands
        // in to keep the current note valid.
        selectNote(c.notes.size() > 0 ? *c.notes.begin() : 0, c.notes);
        EXPECT_EQ(chainPanel().m_chainButton.getButtonText(), c.text);
    }
}

TEST_F(LayerPanels, TriggerAndRetriggerGoToTheSelectedChains)
{
    auto i = show(2);
    auto* firstChain = i->layers[0]->chains.front().get();
    auto& c = chainPanel();
    EXPECT_EQ(c.m_trigger.m_textButton.getButtonText(), "T: Note On");
    run(c.triggerMenu(), "One Shot");
    // The menu stores the mode's own number, not the item's position. The caption, the tick and
    // the layer button's short form "1Shot" are then all checked against the same change.
    EXPECT_EQ(firstChain->intValue(ombrix::Chain::Trigger), 17);
    EXPECT_EQ(c.m_trigger.m_textButton.getButtonText(), "T: One Shot");
    EXPECT_TRUE(tickedIn(c.triggerMenu(), "One Shot"));
    EXPECT_TRUE(button(0)->secondLine().endsWith("N 1Shot"));
    run(c.triggerMenu(), "Note Off");
    EXPECT_EQ(c.m_trigger.m_textButton.getButtonText(), "T: Note Off");

    EXPECT_EQ(c.m_retrigger.m_textButton.getButtonText(), "R: Nothing");
    run(c.retriggerMenu(), "Note Kill");
    EXPECT_EQ(firstChain->intValue(ombrix::Chain::Retrigger), 2);
    EXPECT_EQ(c.m_retrigger.m_textButton.getButtonText(), "R: Note Kill");
    EXPECT_EQ(i->layers[1]->chains.front()->intValue(ombrix::Chain::Retrigger), 0) << "another layer's chain";
}

TEST_F(LayerPanels, NewProcessorItemsFollowTheChainAndTheInstrumentKind)
{
    for (bool drums : { false, true })
    {
        SCOPED_TRACE(drums ? "drums" : "tone");
        auto i = show(1, drums);
        // Note 0 makes the first chain the current one for drums, where each note has its own. For
        // tone, the layer's first chain is shown anyway, so firstChain is right in both rounds.
        selectNote(0, { 0 });
        auto* firstChain = i->layers[0]->chains.front().get();
        auto enabled = [&] {
            std::vector<bool> e;
            for (auto const& item : itemsOf(chainPanel().processorMenu()))
                e.push_back(item.enabled);
            return e;
        };
        // The first entry is the amplifier and the second the filter. The last two are offered for
        // tone only, whatever the chain holds.
        EXPECT_EQ(enabled(), (std::vector<bool> { true, true, true, !drums, !drums }));
        // A chain takes two filters but a single amplifier. The menu is read again after each
        // addition, since an item is enabled or disabled when the menu is built.
        run(chainPanel().processorMenu(), "Filter");
        EXPECT_EQ(enabled()[1], true) << "one filter";
        run(chainPanel().processorMenu(), "Filter");
        EXPECT_EQ(enabled()[1], false) << "two filters";
        run(chainPanel().processorMenu(), "Amplifier");
        EXPECT_EQ(enabled()[0], false);
        EXPECT_EQ(firstChain->numProcessors(), 3);
        EXPECT_EQ(firstChain->processor(2)->getClass(), ombrix::Processor::AMPClass);
    }
}

// Counts resets, additions and removals together, because the test below only asks whether a
// listener heard anything at all.
struct CountingListener : ombrix::Instrument::Listener
{
    int calls = 0;
    void onChainReset(Synth*, ombrix::Chain*) override { ++calls; }
    void onProcessorAdded(ombrix::Chain*, ombrix::Processor*) override { ++calls; }
    void onProcessorRemoved(ombrix::Chain*, ombrix::Processor*) override { ++calls; }
};

TEST_F(LayerPanels, CloneAndClearWorkOnEverySelectedNote)
{
    auto i = show(1, true);
    auto& shownLayer = *i->layers.front();
    // Note 60 gets two processors in its chain and one in its insert, so the clone has to carry
    // over both places. The new objects are handed over to the instrument.
    i->addProcessor(shownLayer.chains[60].get(), new ombrix::Processor::AMP());
    i->addProcessor(shownLayer.chains[60].get(), new ombrix::Processor::Filter::StateVariable());
    i->addProcessor(shownLayer.inserts[60].get(), new ombrix::Processor::AMP());
    selectNote(60, { 60 });
    juce::String const cloneItem = "Clone Processors & Fx of \"C3\" to all selected notes";
    ASSERT_NE(find(chainPanel().chainMenu(), cloneItem), nullptr);
    // Cloning needs a second note to clone to, while "Copy" needs exactly one source. The two
    // items are therefore enabled in opposite cases.
    EXPECT_FALSE(enabledIn(chainPanel().chainMenu(), cloneItem)) << "one note";
    EXPECT_TRUE(enabledIn(chainPanel().chainMenu(), "Copy"));

    selectNote(60, { 60, 62, 64, 67 });
    EXPECT_FALSE(enabledIn(chainPanel().chainMenu(), "Copy"));
    EXPECT_TRUE(enabledIn(chainPanel().chainMenu(), cloneItem));
    CountingListener counting;
    // The listener is added after the preparation, so the three processors added above are not
    // counted.
    i->addListener(&counting);
    run(chainPanel().chainMenu(), cloneItem);
    EXPECT_EQ(counting.calls, 0) << "no listener hears the clones";
    EXPECT_FALSE(i->listenersHeld);
    for (int note : { 62, 64, 67 })
    {
        auto const* noteChain = shownLayer.chains[(size_t) note].get();
        ASSERT_EQ(noteChain->numProcessors(), 2) << note;
        // Same class in the same order but a different address: each note gets its own objects. A
        // shared processor would make an edit of one note change the others.
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(noteChain->processor(k)->getClass(), shownLayer.chains[60]->processor(k)->getClass()) << note;
            EXPECT_NE(noteChain->processor(k), shownLayer.chains[60]->processor(k)) << "copies";
        }
        EXPECT_EQ(shownLayer.inserts[(size_t) note]->numProcessors(), 1) << note;
    }
    // Note 61 lies between selected notes without being selected, so it must stay empty: the clone
    // follows the set, not the range from first to last.
    EXPECT_EQ(shownLayer.chains[61]->numProcessors(), 0);

    run(chainPanel().chainMenu(), "Clear Processors & Fx");
    for (int note : { 60, 62, 64, 67 })
    {
        EXPECT_EQ(shownLayer.chains[(size_t) note]->numProcessors(), 0) << note;
        EXPECT_EQ(shownLayer.inserts[(size_t) note]->numProcessors(), 0) << note;
    }
    EXPECT_GT(counting.calls, 0) << "the current note's chain is cleared in the open";
    // The listener lives on the stack while the processor still holds the instrument, so it has to
    // be removed before the test returns.
    i->removeListener(&counting);
}

TEST_F(LayerPanels, ExclusiveGroupsAreMadeRefusedSelectedAndRemoved)
{
    auto i = show(1, true);
    auto& shownLayer = *i->layers.front();
    selectNote(60, { 60 });
    EXPECT_FALSE(enabledIn(chainPanel().groupsMenu(), "Create Exclusive Group From Selection"));

    // Goes the way of a user: opens the name prompt from the menu, checks the suggested name,
    // replaces it and confirms with Return. The assertion on the prompt leaves only the lambda,
    // not the test.
    auto create = [&](juce::String const& name) {
        run(chainPanel().groupsMenu(), "Create Exclusive Group From Selection");
        auto* input = dynamic_cast<ombrix::ui::Foreground::TextInput*>(editor->m_overlay.m_content);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->m_editor.getText(), "My Exclusive Group");
        input->m_editor.setText(name);
        input->textEditorReturnKeyPressed(input->m_editor);
    };
    selectNote(42, { 42, 44, 46 });
    create("Hats");
    ASSERT_EQ(shownLayer.exclusiveGroups.groups.size(), 1);
    EXPECT_EQ(shownLayer.exclusiveGroups.groups[0]->notes, (std::vector<int> { 42, 44, 46 }));

    // These notes are in no group yet, so the repeated name is the only thing that can make the
    // creation fail.
    selectNote(50, { 50, 51 });
    create("Hats");
    // The overlay first holds the name prompt and then the message, so the wait is for content of
    // the message's type and not just for any content.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return dynamic_cast<ombrix::ui::Foreground::Message*>(editor->m_overlay.m_content) != nullptr; }, 2000));
    auto* message = dynamic_cast<ombrix::ui::Foreground::Message*>(editor->m_overlay.m_content);
    EXPECT_EQ(message->m_title, "Failed to Create Exclusive Group");
    EXPECT_FALSE(message->m_text.isEmpty());
    EXPECT_EQ(message->m_flags, 17u);
    EXPECT_EQ(message->getWidth(), 360);
    EXPECT_EQ(shownLayer.exclusiveGroups.groups.size(), 1);
    editor->m_overlay.hide();

    {
        auto const menu = chainPanel().groupsMenu();
        run(*find(menu, "Select")->subMenu, "Hats");
    }
    // Selecting the group replaces the selection of 50 and 51 instead of adding to it, hence
    // exactly three notes, and the lowest, 42, becomes the current one.
    auto const& selected = editor->m_samplingView.m_selectedNotes;
    EXPECT_EQ(selected.count(), 3u);
    EXPECT_TRUE(selected.test(42) && selected.test(44) && selected.test(46));
    EXPECT_EQ(editor->m_samplingView.selectedNoteNumber(), 42);

    {
        auto const menu = chainPanel().groupsMenu();
        run(*find(menu, "Remove")->subMenu, "Hats");
    }
    EXPECT_EQ(shownLayer.exclusiveGroups.groups.size(), 0);
    EXPECT_EQ(shownLayer.exclusiveGroups.groupOf(44), nullptr);
}

/** Records whether the instrument's edit lock was held at each delay change it hears. */
struct DelayProbe : ombrix::Entity::Listener
{
    ombrix::Instrument* instrument = nullptr;
    std::vector<bool> lockedAtCall;
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<int>*) override {}
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<float>*) override
    {
        // beginBlock() is used as a test of the lock: it fails while an edit holds it. When it
        // succeeds, the block has really begun and must be ended again, or later edits would find
        // the instrument busy.
        bool const free = instrument->beginBlock();
        if (free)
            instrument->endBlock();
        lockedAtCall.push_back(!free);
    }
    void onBypassChanged(ombrix::Entity*, bool) override {}
};

TEST_F(LayerPanels, BrowsingNotesNeverTakesTheLockAndADelayChangeDoes)
{
    auto i = show(1, true);
    auto& shownLayer = *i->layers.front();
    DelayProbe probe;
    probe.instrument = i.get();
    for (int note = 60; note < 68; ++note)
    {
        auto* delay = shownLayer.inserts[(size_t) note]->delay();
        // The values run from 0.01 for note 60 to 0.08 for note 67, so every note shows a
        // different one. They are written directly and before the probe listens, which keeps this
        // preparation out of its record.
        delay->floatParameter(ombrix::Processor::Delay::Time)->value = 0.01f * (float) (note - 59);
        delay->addListener(&probe);
    }
    // Every note's chain shows its own delay: the slider moves, nothing is written.
    for (int note = 60; note < 68; ++note)
    {
        selectNote(note, { note });
        // Runs the message loop for 20 ms after each change of note, so that a write the slider
        // sends late would still reach the probe before the check below.
        testing_support::pumpUntil([] { return false; }, 20);
        EXPECT_NEAR(chainPanel().m_delay.getValue(), 0.01 * (note - 59), 1e-6) << note;
    }
    EXPECT_TRUE(probe.lockedAtCall.empty());
    for (int note = 60; note < 68; ++note)
        EXPECT_FLOAT_EQ(
            shownLayer.inserts[(size_t) note]->delay()->floatParameter(ombrix::Processor::Delay::Time)->value,
            0.01f * (float) (note - 59));

    // A change of the slider is written under the lock and heard.
    chainPanel().m_delay.setValue(0.5, juce::sendNotificationSync);
    // Note 67 was browsed last and is the current one. The comparison is with the slider's own
    // value and not with 0.5, since the slider may move a value to its nearest step.
    EXPECT_FLOAT_EQ(shownLayer.inserts[67]->delay()->floatParameter(ombrix::Processor::Delay::Time)->value,
                    (float) chainPanel().m_delay.getValue());
    // One entry in total, although the probe listens to eight delays: the other notes were not
    // written, and the lock was held during the single change.
    EXPECT_EQ(probe.lockedAtCall, std::vector<bool> { true });
    for (int note = 60; note < 68; ++note)
        shownLayer.inserts[(size_t) note]->delay()->removeListener(&probe);
}

TEST_F(LayerPanels, ANoteWithoutNumberMovesOnlyTheChainProperties)
{
    auto i = show(2, true);
    auto& shownLayer = *i->layers.front();
    selectNote(60, { 60 });
    auto& view = editor->m_instrumentView;
    EXPECT_EQ(view.m_processors.m_hierarchy.chain, shownLayer.chains[60].get());
    EXPECT_EQ(chainPanel().m_hierarchy.chain, shownLayer.chains[60].get());
    EXPECT_EQ(chainPanel().m_hierarchy.postChain, shownLayer.inserts[60].get());

    // The map editor's current note is moved to 62 on its own, and the view is then told -1. The
    // chain properties follow the map editor's note, whereas the processors panel follows only a
    // real note number and stays at 60.
    editor->m_samplingView.m_samplesMapEditor.m_currentNote = 62;
    view.onSelectedNoteNumberChanged(-1);
    EXPECT_EQ(view.m_processors.m_hierarchy.chain, shownLayer.chains[60].get()) << "the processors panel stays";
    EXPECT_EQ(chainPanel().m_hierarchy.chain, shownLayer.chains[62].get());
    EXPECT_EQ(chainPanel().m_hierarchy.postChain, shownLayer.inserts[62].get());
}

TEST_F(LayerPanels, SavingTheShownMapUnderAnotherNameRefreshesItsRow)
{
    auto i = show(1);
    auto& shownLayer = *i->layers.front();
    auto const root = ombrix::lib::instance()->getRoot(ombrix::Resource::SampleMaps);
    auto map = std::make_shared<ombrix::Sounds::Map>();
    map->file = root.getChildFile("Old.osamp").getFullPathName();
    i->safeCallbackOnLayerSounds(&shownLayer, [&](Synth* l, juce::Thread*) {
        l->sounds.add(map);
        return true;
    });
    EXPECT_EQ(panel()->m_pList->rowText(0), "Old");
    // The map object stays the same and takes the new file. The test calls no update(), so the new
    // row text and tooltip must come from the save itself.
    ASSERT_TRUE(editor->m_pToolbar->saveSampling(root.getChildFile("Renamed.osamp"), map.get()));
    EXPECT_EQ(panel()->m_pList->rowText(0), "Renamed");
    EXPECT_EQ(panel()->m_pList->getTooltipForRow(0), "/Renamed.osamp");
}

TEST_F(LayerPanels, SnapshotOfTheWholeEditorAndItsInspector)
{
    auto i = show(2, false, constantWav());
    auto* firstChain = i->layers[0]->chains.front().get();
    i->addProcessor(firstChain, new ombrix::Processor::AMP());
    i->addProcessor(i->layers[0]->inserts.front().get(), new ombrix::Processor::AMP());
    auto const mapFile =
        ombrix::lib::instance()->getRoot(ombrix::Resource::SampleMaps).getChildFile("Keys/Grand Piano.osamp");
    ASSERT_TRUE(mapFile.create().wasOk());
    // The path is written straight into the map, which informs nobody. That is why p->update() is
    // called before the snapshot is taken.
    i->layers[0]->sounds.maps.front()->file = mapFile.getFullPathName();
    editor->resized();
    auto* p = panel();
    ASSERT_NE(p, nullptr);
    p->update();
    auto const image = testing_support::snapshotOf(*editor, "ombrix/ui/instrument-editor.png");
    auto const& palette = ombrix::ui::editorSkin();

    // The properties panel's fill beside its labels, the selected map row in the selected colour.
    auto const fill = editor->getLocalPoint(p, juce::Point<int>(6, 40));
    EXPECT_EQ(image.getPixelAt(fill.x, fill.y), palette.layer_properties_panel_background);
    auto const list = editor->getLocalArea(p->m_pList.get(), p->m_pList->getLocalBounds());
    EXPECT_GT(
        testing_support::countWhere(
            image, list,
            [&](juce::Colour c) { return !testing_support::isInk(c, palette.layer_button_selected_background, 40); }),
        10)
        << "the selected map's name";

    ASSERT_TRUE(editor->m_pKeyListener->keyPressed(juce::KeyPress(juce::KeyPress::F8Key), editor.get()));
    ASSERT_NE(editor->m_overlay.m_content, nullptr);
    EXPECT_TRUE(editor->m_overlay.isVisible());
    auto const inspector = testing_support::snapshotOf(*editor, "ombrix/ui/instrument-editor-inspector.png");
    // The pixel at the middle of the overlay's content is compared with the same place in the
    // earlier snapshot. A difference shows that the content was really painted and not merely set.
    auto const centre =
        editor->getLocalArea(editor->m_overlay.m_content, editor->m_overlay.m_content->getLocalBounds()).getCentre();
    EXPECT_NE(inspector.getPixelAt(centre.x, centre.y), image.getPixelAt(centre.x, centre.y));
}
} // namespace layer_properties_test
} // namespace
