/*
 * Rebuilds the processors panel for a layer position and checks the columns, pages, FX headers and
 * nested modulator rows that result. Tests change the instrument first and then call rebuild,
 * since the panel's group is made from the hierarchy passed in. The group holds trees or page
 * views as its columns, plus the FX pages with a global and a layer tree. Menu actions are run
 * directly on FX headers, without showing a menu. One test goes as far as rendering a note to hear
 * an equaliser added that way.
 */
#include "EntityEditorKit.h"

#include "ombrix/Clipboard.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/ProcessorsComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace processors_component_test
{
using ombrix::Processor;
using ombrix::ui::ProcessorsComponent;
using Tree = ombrix::ui::ProcessorsComponent::Tree;
using TreeItem = Tree::Item;

// Keeps one panel inside the editor and gives the tests short ways to fill the chain, describe the
// layer's position and read back columns and pages.
class ProcessorsPanel : public ombrix_testing::EntityEditorFixture
{
protected:
    ProcessorsPanel()
    {
        editor->addAndMakeVisible(panel);
        panel.setBounds(0, 30, 1000, 600);
    }

    // The trees hold pointers to the instrument's entities, so the group goes first and the panel
    // then leaves the editor, all while the base fixture is still alive.
    ~ProcessorsPanel() override
    {
        panel.m_pGroup.reset();
        editor->removeChildComponent(&panel);
    }

    // The instrument receives the new processor; the pointer is returned for inspection only. A
    // null chain stands for the fixture's own.
    template <typename P>
    P* add(ombrix::Chain* c = nullptr)
    {
        auto* p = new P();
        instrument->addProcessor(c != nullptr ? c : chain, p);
        return p;
    }

    // Describes the layer as the selected entity, with the fixture's chain as its chain and the
    // first insert chain as its post chain. Tests for FX headers copy this and change the chain,
    // so that the header stands for an insert chain.
    ombrix::Hierarchy layerPosition() const
    {
        ombrix::Hierarchy h;
        h.instrument = instrument;
        h.layer = layer;
        h.entity = layer;
        h.chain = chain;
        h.postChain = layer->inserts.front().get();
        h.slot = 0;
        return h;
    }

    /** What stands in column i: the root processor's class, or the page view's name. */
    juce::String column(int i)
    {
        auto* c = panel.m_pGroup->m_columns[i];
        // A column is either a tree for a single processor or a view with several pages; the cast
        // tells them apart.
        if (auto* tree = dynamic_cast<Tree*>(c))
            return juce::String(tree->m_hierarchy.processor->getClass());
        return c->getName();
    }

    // The names in page order, so that one comparison checks number, order and text.
    static juce::StringArray pageNames(kormi::ui::PagesView const& pages)
    {
        juce::StringArray names;
        for (auto* p : pages.m_pages)
            names.add(p->getName());
        return names;
    }

    // The index of the current page, or -1 when none is current.
    static int current(kormi::ui::PagesView const& pages)
    {
        return pages.m_pCurrent != nullptr ? pages.m_pCurrent->m_index : -1;
    }

    ProcessorsComponent panel;
};

TEST_F(ProcessorsPanel, ColumnsByClassAndTheFxPages)
{
    // Pitch is added before the filter, yet the filter is expected in the earlier column, so the
    // order must come from the class and not from the order of adding.
    add<Processor::Pitch>();
    add<Processor::Filter::StateVariable>();
    panel.rebuild(layerPosition());
    ASSERT_NE(panel.m_pGroup, nullptr);
    auto& group = *panel.m_pGroup;
    ASSERT_EQ(group.m_columns.size(), 3);
    EXPECT_EQ(column(0), juce::String(Processor::AMPClass));
    EXPECT_EQ(column(1), juce::String(Processor::FilterClass));
    EXPECT_EQ(column(2), juce::String(Processor::PitchClass));
    ASSERT_NE(group.m_pFxPages, nullptr);
    EXPECT_EQ(pageNames(*group.m_pFxPages), juce::StringArray("G", "L1"));
    EXPECT_EQ(current(*group.m_pFxPages), 0);
    // Three gaps of 4 leave 988 pixels for four parts, 247 each. The columns start at 0 and 251,
    // and the FX pages at 3 * 251 = 753, which ends them at 1000.
    int const quarter = (1000 - 3 * 4) / 4;
    EXPECT_NEAR(group.m_columns[0]->getX(), 0, 1);
    EXPECT_NEAR(group.m_columns[1]->getX(), quarter + 4, 1);
    EXPECT_NEAR(group.m_pFxPages->getX(), 3 * (quarter + 4), 1);

    // Without the AMP the filter moves to column 1 (the editors go before the AMP does,
    // as the instrument view rebuilds the panel when told of the removal).
    panel.rebuild({});
    instrument->removeProcessor(chain, amp);
    panel.rebuild(layerPosition());
    EXPECT_EQ(column(0), juce::String(Processor::FilterClass));
    EXPECT_EQ(column(1), juce::String(Processor::PitchClass));

    // No layer: empty.
    panel.rebuild({});
    EXPECT_EQ(panel.m_pGroup, nullptr);
}

// Two filters share one page view, and pitch, portamento and scale share another.
TEST_F(ProcessorsPanel, PageViewsForSeveralFiltersAndThePitchFamily)
{
    add<Processor::Filter::StateVariable>();
    add<Processor::Filter::StateVariable>();
    add<Processor::Pitch>();
    add<Processor::Portamento>();
    add<Processor::Scale>();
    panel.rebuild(layerPosition());
    auto* filter = panel.m_pGroup->pagesNamed("filter");
    auto* pitch = panel.m_pGroup->pagesNamed("pitch");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pageNames(*filter), juce::StringArray("F1", "F2"));
    // Nothing has been selected so far, and both views open on index 1, their second page.
    EXPECT_EQ(current(*filter), 1);
    EXPECT_EQ(pageNames(*pitch), juce::StringArray("PCH", "PMT", "SCL"));
    EXPECT_EQ(current(*pitch), 1);

    // The user's choice of page survives a rebuild.
    ProcessorsComponent::Reinstate::selectPage(pitch, 2);
    ProcessorsComponent::Reinstate::selectPage(panel.m_pGroup->m_pFxPages.get(), 1);
    // Builds the panel again for the position it already shows, which is the case in which the
    // chosen pages have to be kept.
    panel.rebuild(panel.m_hierarchy);
    // The view is looked up again by name, because the pointer from before the rebuild may refer
    // to a view that has been replaced.
    EXPECT_EQ(current(*panel.m_pGroup->pagesNamed("pitch")), 2);
    EXPECT_EQ(current(*panel.m_pGroup->m_pFxPages), 1);
}

// With the amplifier gone, the scale is the one processor in the chain and stands as a tree of its
// own, with no page view around it.
TEST_F(ProcessorsPanel, AScaleAloneNeedsNoPageView)
{
    instrument->removeProcessor(chain, amp);
    add<Processor::Scale>();
    panel.rebuild(layerPosition());
    ASSERT_EQ(panel.m_pGroup->m_columns.size(), 1);
    EXPECT_NE(dynamic_cast<Tree*>(panel.m_pGroup->m_columns[0]), nullptr);
    EXPECT_EQ(panel.m_pGroup->pagesNamed("pitch"), nullptr);
}

// For a percussion instrument the layer page and its header carry the selected note's name, here
// C3 for note 60, in place of the layer's number.
TEST_F(ProcessorsPanel, TheLayerPageOfAPercussionInstrumentIsTheNote)
{
    instrument->kindFlags = ombrix::Instrument::percussion;
    editor->m_samplingView.setSelectedNoteNumber(60);
    panel.rebuild(layerPosition());
    auto* layerTree = panel.m_pGroup->m_pLayerTree;
    EXPECT_EQ(layerTree->getName(), "C3");
    // The header is asked for directly, as a tree view would do when it shows the root row. The
    // returned owner has to stay alive while fx is used.
    auto header = layerTree->m_pRoot->createItemComponent();
    auto* fx = dynamic_cast<ProcessorsComponent::Group::FxComponent*>(header.get());
    ASSERT_NE(fx, nullptr);
    layerTree->addAndMakeVisible(*fx); // inside the editor, to find its note
    EXPECT_EQ(fx->title(), "FX - C3");
    // This header is not put into the editor: its title names no note, so it has none to look up.
    auto global = panel.m_pGroup->m_pGlobalTree->m_pRoot->createItemComponent();
    EXPECT_EQ(dynamic_cast<ProcessorsComponent::Group::FxComponent*>(global.get())->title(), "FX - Global");
}

// Compares the menus of a global and a layer FX header, and checks that entries are switched off
// for processors already there and for a selection of several notes.
TEST_F(ProcessorsPanel, TheFxMenu)
{
    auto* global = instrument->insertChain.get();
    auto globalPosition = layerPosition();
    globalPosition.layer = nullptr;
    globalPosition.entity = nullptr;
    globalPosition.chain = global;
    // The headers are built without a tree, since the menu needs just the position.
    ProcessorsComponent::Group::FxComponent globalHeader(nullptr, globalPosition);
    auto layerFx = layerPosition();
    layerFx.chain = layer->inserts.front().get();
    layerFx.postChain = nullptr;
    ProcessorsComponent::Group::FxComponent layerHeader(nullptr, layerFx);

    auto menu = globalHeader.createMenu(0, 60);
    auto const* sub = find(menu, "New Processor");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isEnabled);
    ASSERT_NE(find(*sub->subMenu, "Amplifier"), nullptr);
    EXPECT_TRUE(find(*sub->subMenu, "Amplifier")->isEnabled);
    // Runs the entry's action as if it had been chosen, which adds the processor to the header's
    // chain at once.
    find(*sub->subMenu, "Amplifier")->action();
    EXPECT_TRUE(global->numProcessors() == 1 && global->processor(0)->getClass() == Processor::AMPClass);
    // A menu keeps the state it was built with, so it has to be made again to see the new
    // processor. The pointer sub leads into the old menu and is not used after this.
    menu = globalHeader.createMenu(0, 60);
    EXPECT_FALSE(find(*find(menu, "New Processor")->subMenu, "Amplifier")->isEnabled);

    auto layerMenu = layerHeader.createMenu(0, 60);
    // The raw pointer is owned by layerMenu and has to be fetched again whenever that menu is
    // replaced, as happens below.
    auto const* layerSub = find(layerMenu, "New Processor")->subMenu.get();
    // A layer's menu does not list the amplifier at all, whereas the global one lists it and
    // disables it once it is there.
    EXPECT_EQ(find(*layerSub, "Amplifier"), nullptr);
    find(*layerSub, "EQ")->action();
    layerMenu = layerHeader.createMenu(0, 60);
    layerSub = find(layerMenu, "New Processor")->subMenu.get();
    EXPECT_FALSE(find(*layerSub, "EQ")->isEnabled);
    EXPECT_TRUE(find(*layerSub, "Compressor")->isEnabled);

    // Two notes: New Processor and paste disabled, Copy enabled.
    find(layerMenu, "Copy")->action();
    // Something was copied just before, so an empty clipboard cannot be why paste is disabled; the
    // menu without the two notes, checked last, does enable it.
    auto const two = layerHeader.createMenu(2, 60);
    EXPECT_FALSE(find(two, "New Processor")->isEnabled);
    EXPECT_TRUE(find(two, "Copy")->isEnabled);
    EXPECT_FALSE(find(two, ombrix::Clipboard::instance()->pasteText())->isEnabled);
    EXPECT_TRUE(find(layerHeader.createMenu(0, 60), ombrix::Clipboard::instance()->pasteText())->isEnabled);

    // An EQ added from the menu appears in the layer page after a rebuild, the page kept.
    panel.rebuild(layerPosition());
    ProcessorsComponent::Reinstate::selectPage(panel.m_pGroup->m_pFxPages.get(), 1);
    // The temporary menu lives to the end of the statement, long enough for the action found
    // inside it to run.
    find(*find(layerHeader.createMenu(0, 60), "New Processor")->subMenu, "Compressor")->action();
    panel.rebuild(panel.m_hierarchy);
    EXPECT_EQ(current(*panel.m_pGroup->m_pFxPages), 1);
    // The equaliser from earlier and this compressor; copying and building menus added nothing.
    EXPECT_EQ(panel.m_pGroup->m_pLayerTree->m_pRoot->getNumSubItems(), 2);
}

/** The power of x summed over five frequencies around f, 4 Hz apart. */
double bandPower(std::vector<float> const& x, double f)
{
    // For f = 1000 these are 992, 996, 1000, 1004 and 1008. In noise the power at a single
    // frequency varies widely, and the sum evens that out.
    double sum = 0.0;
    for (int k = -2; k <= 2; ++k)
        sum += ombrix_testing::powerAt(x, f + 4.0 * k);
    return sum;
}

// Renders the same note before and after an equaliser is added through the menu, and compares the
// power near the boosted peak with the power far below it.
TEST_F(ProcessorsPanel, AnEqFromTheFxMenuShapesTheRenderedSpectrum)
{
    // A noise sample, so that every frequency sounds.
    juce::Random random(89);
    std::vector<float> noise(48000);
    // nextFloat gives values from 0 up to 1, so the noise lies between -0.25 and 0.25 and centres
    // on zero.
    for (auto& v : noise)
        v = random.nextFloat() * 0.5f - 0.25f;
    auto played = makeInstrument(wav("noise.wav", noise), 1, 4);
    processor->setInstrument(played);
    auto* l = played->layers.front().get();
    // The position is filled in by hand because layerPosition describes the fixture's instrument,
    // not the one being played here.
    ombrix::Hierarchy h;
    h.instrument = played;
    h.layer = l;
    h.entity = l;
    h.chain = l->chains.front().get();
    h.postChain = l->inserts.front().get();
    h.slot = 0;
    panel.rebuild(h);
    ProcessorsComponent::Reinstate::selectPage(panel.m_pGroup->m_pFxPages.get(), 1);

    auto render = [&] { return renderNote(60, 24); };
    auto const before = render();

    auto fx = h;
    // The header stands for the layer's insert chain, so the menu's action adds the equaliser
    // there.
    fx.chain = l->inserts.front().get();
    fx.postChain = nullptr;
    ProcessorsComponent::Group::FxComponent header(nullptr, fx);
    find(*find(header.createMenu(0, 60), "New Processor")->subMenu, "EQ")->action();
    panel.rebuild(panel.m_hierarchy);
    EXPECT_EQ(current(*panel.m_pGroup->m_pFxPages), 1);
    ASSERT_EQ(fx.chain->numProcessors(), 1);
    auto* eq = dynamic_cast<Processor::EQ*>(fx.chain->processor(0));
    ASSERT_NE(eq, nullptr);
    auto const& peak = *eq->effect().bands()[3]; // a peak at 1 kHz
    // The test relies on the fourth band being a peak filter, so this is confirmed before its gain
    // is raised.
    ASSERT_EQ(peak.m_pFilter->getIndex(), (int) kormi::dsp::EqProcessor::peak);
    *peak.m_pDecibels = 18.0f;

    auto const after = render();
    // 18 dB is a power factor of about 63, so asking for more than 20 leaves room for the noise
    // and the width of the peak.
    EXPECT_GT(bandPower(after, 1000.0), 20.0 * bandPower(before, 1000.0));
    // Far from the peak the power may change by a factor of two either way, about 3 dB.
    EXPECT_LT(bandPower(after, 100.0), 2.0 * bandPower(before, 100.0));
    EXPECT_GT(bandPower(after, 100.0), 0.5 * bandPower(before, 100.0));
}

// A modulator's row stands under what it modulates: velocity under the amplifier, and the
// controller that drives its intensity under velocity.
TEST_F(ProcessorsPanel, RowsNestTheirModulators)
{
    auto* velocity = attach<ombrix::Modulator::Velocity>();
    auto* cc = attach<ombrix::Modulator::CC>(ombrix::Modulator::Velocity::Intensity, velocity);
    // A second amplifier in the layer's inserts gives the FX tree a processor row to compare with
    // the chain's rows.
    add<Processor::AMP>(layer->inserts.front().get());
    panel.rebuild(layerPosition());
    auto& ampRoot = *dynamic_cast<Tree*>(panel.m_pGroup->m_columns[0])->m_pRoot;
    EXPECT_EQ(ampRoot.getUniqueName(), "_processor");
    ASSERT_EQ(ampRoot.getNumSubItems(), 1);
    auto* velocityItem = dynamic_cast<TreeItem*>(ampRoot.getSubItem(0));
    ASSERT_NE(velocityItem, nullptr);
    EXPECT_EQ(velocityItem->m_hierarchy.modulator, velocity);
    EXPECT_EQ(velocityItem->getUniqueName(), juce::String(velocity->index));
    ASSERT_EQ(velocityItem->getNumSubItems(), 1);
    auto* ccItem = dynamic_cast<TreeItem*>(velocityItem->getSubItem(0));
    EXPECT_EQ(ccItem->m_hierarchy.modulator, cc);
    EXPECT_EQ(ccItem->getItemHeight(), ccItem->m_pEntityComponent->preferedHeight());

    // Makes the row's component at a fixed 300 by 100 and returns the bounds of its first child,
    // so the inset can be read without laying out the whole tree.
    auto const contentOf = [](TreeItem& item) {
        auto wrapper = item.createItemComponent();
        wrapper->setBounds(0, 0, 300, 100);
        return wrapper->getChildComponent(0)->getBounds();
    };
    // Each level of nesting moves the content 10 to the right and takes 10 off its width: 290 at
    // the first level and 280 at the second. The height of 97 leaves 3 free below.
    EXPECT_EQ(contentOf(*velocityItem), juce::Rectangle<int>(10, 0, 290, 97));
    EXPECT_EQ(contentOf(*ccItem), juce::Rectangle<int>(20, 0, 280, 97));

    // A processor under an FX header is inset on both sides and shows no modulators
    // in the instrument's chain.
    auto& layerRoot = *panel.m_pGroup->m_pLayerTree->m_pRoot;
    EXPECT_EQ(layerRoot.getUniqueName(), "_fx");
    ASSERT_EQ(layerRoot.getNumSubItems(), 1);
    // Inset by 6 at the left and right: 300 - 2 * 6 = 288.
    EXPECT_EQ(contentOf(*dynamic_cast<TreeItem*>(layerRoot.getSubItem(0))), juce::Rectangle<int>(6, 0, 288, 97));

    // A rebuild of one tree follows a new modulator.
    auto* tree = dynamic_cast<Tree*>(panel.m_pGroup->m_columns[0]);
    // Attached to another parameter of the same amplifier, so the new row stands beside velocity
    // and the root has two.
    attach<ombrix::Modulator::CC>(ombrix::Processor::AMP::Pan);
    tree->rebuild();
    EXPECT_EQ(tree->m_pRoot->getNumSubItems(), 2);
}

// Paints the whole panel and counts pixels that differ from the FX panel's background in two areas
// of the FX column.
TEST_F(ProcessorsPanel, SnapshotOfAChainWithNestedModulatorsAndTheLayerFx)
{
    auto* velocity = attach<ombrix::Modulator::Velocity>();
    attach<ombrix::Modulator::CC>(ombrix::Modulator::Velocity::Intensity, velocity);
    add<Processor::Filter::StateVariable>();
    add<Processor::Pitch>();
    add<Processor::AMP>(layer->inserts.front().get());
    panel.rebuild(layerPosition());
    // The pages open on the global one, so the layer page has to be selected to appear in the
    // picture.
    ProcessorsComponent::Reinstate::selectPage(panel.m_pGroup->m_pFxPages.get(), 1);
    // Lets messages already waiting be handled before the picture is taken.
    testing_support::pumpMessages(50);
    auto const image = testing_support::snapshotOf(panel, "ombrix/ui/processors_panel.png");
    // The FX column shows the layer page's header with its title.
    auto const fx = panel.m_pGroup->m_pFxPages->getBounds().withHeight(40);
    EXPECT_GT(testing_support::countWhere(image, fx,
                                          [](juce::Colour c) {
                                              return testing_support::isInk(
                                                  c, ombrix::ui::editorSkin().fx_layer_panel_back_background);
                                          }),
              30);
    // The layer's amplifier stands below the header, inset by 6 on both sides.
    auto const amps = panel.m_pGroup->m_pFxPages->getBounds().withTrimmedTop(34).withHeight(100).reduced(8, 0);
    // The area starts at 34 to skip the header and leaves out 8 at each side, more than the inset
    // of 6, so the counted pixels lie within the amplifier's row.
    EXPECT_GT(testing_support::countWhere(image, amps,
                                          [](juce::Colour c) {
                                              return testing_support::isInk(
                                                  c, ombrix::ui::editorSkin().fx_layer_panel_back_background);
                                          }),
              500);
}
} // namespace processors_component_test
} // namespace
