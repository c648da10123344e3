/*
 * Drives the toolbar of entity editors through the menus it builds and the results it is handed,
 * without opening a menu on screen. A test makes a position in the fixture's instrument, puts a
 * toolbar for it in the editor window, reads createMenu for captions, ids and enabled states,
 * passes an id to handleMenuResult, and then looks at the instrument, the clipboard or the
 * defaults file for the effect. The clipboard and the defaults table are reached through
 * instance(), so tests that use them fill or clear them first.
 */
#include "EntityEditorKit.h"

#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Sends.h"

#include "kormi/JSON.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace entity_toolbar_test
{
using ombrix::Hierarchy;
using ombrix::Modulator;
using ombrix::Processor;
using Toolbar = ombrix::ui::EntityComponent::Toolbar;

// Counts reorder notices and keeps the chain named in the last one, so a test can tell a real move
// from a request that changed nothing.
struct ReorderCounter : ombrix::Instrument::Listener
{
    int reorders = 0;
    ombrix::Chain* chain = nullptr;
    void onProcessorsReorderd(ombrix::Chain* c) override
    {
        ++reorders;
        chain = c;
    }
};

class EntityToolbar : public ombrix_testing::EntityEditorFixture
{
protected:
    /** A toolbar for h inside the editor window. */
    std::unique_ptr<Toolbar> toolbar(Hierarchy const& h)
    {
        auto t = std::make_unique<Toolbar>(h);
        editor->addAndMakeVisible(*t);
        t->setBounds(10, 10, 200, 12);
        return t;
    }

    Hierarchy layerRow() const
    {
        Hierarchy h;
        h.instrument = instrument;
        h.layer = layer;
        h.entity = layer;
        return h;
    }

    static std::vector<juce::String> textsOf(juce::PopupMenu const& menu)
    {
        std::vector<juce::String> texts;
        for (auto const& item : itemsOf(menu))
            texts.push_back(item.text);
        return texts;
    }

    /** Processors A (pitch), B (amp), C (sends) in the instrument's insert chain. */
    std::vector<Processor*> insertChainABC()
    {
        // The order of adding sets the indices the move test relies on: A 0, B 1, C 2.
        auto* c = instrument->insertChain.get();
        std::vector<Processor*> abc { new Processor::Pitch(), new Processor::AMP(), new Processor::Sends() };
        for (auto* p : abc)
            instrument->addProcessor(c, p);
        return abc;
    }
};

TEST_F(EntityToolbar, LayerRowsOfPercussionAndToneInstruments)
{
    auto tone = toolbar(layerRow());
    EXPECT_TRUE(tone->m_menuButton.isVisible());
    EXPECT_EQ(textsOf(tone->createMenu(0)), std::vector<juce::String> { "Remove" });

    // The flag is set before the second toolbar is made. For percussion the layer row has an empty
    // menu, but its bypass switch remains.
    instrument->kindFlags |= ombrix::Instrument::percussion;
    auto drums = toolbar(layerRow());
    EXPECT_FALSE(drums->m_menuButton.isVisible());
    EXPECT_TRUE(drums->m_pBypassButton->isVisible());
    EXPECT_EQ(itemsOf(drums->createMenu(0)).size(), 0u);
}

TEST_F(EntityToolbar, TwoSelectedNotesDisableTheEditsOfOneChain)
{
    auto abc = insertChainABC();
    auto const position = at(abc[1], nullptr, instrument->insertChain.get());
    // Something that fits this position must be on the clipboard, or the paste entry would have no
    // reason to be enabled with zero notes.
    ombrix::Clipboard::instance()->copy(position);
    ASSERT_TRUE(ombrix::Clipboard::instance()->canPaste(position));
    auto t = toolbar(position);
    for (int notes : { 0, 2 })
    {
        auto const menu = t->createMenu(notes);
        // Zero selected notes count as a single chain, two do not; Copy and Set Default leave the
        // chain as it is and stay enabled in both cases.
        bool const single = notes < 2;
        // An ASSERT inside the lambda leaves only the lambda, so a missing entry does not stop the
        // checks of the others.
        auto check = [&](juce::String const& text, bool enabled) {
            auto const* item = find(menu, text);
            ASSERT_NE(item, nullptr) << text;
            EXPECT_EQ(item->isEnabled, enabled) << text << " with " << notes << " notes";
        };
        check("Copy", true);
        check("Set Default", true);
        check("Remove", single);
        check(ombrix::Clipboard::instance()->pasteText(), single);
        check("Move Before", single);
        check("Move After", single);
    }
}

TEST_F(EntityToolbar, MovesWithinAnInsertChain)
{
    auto abc = insertChainABC();
    auto* c = instrument->insertChain.get();
    auto t = toolbar(at(abc[1], nullptr, c));
    // Held in a local because find returns pointers into the menu.
    auto const menu = t->createMenu(0);
    auto const* before = find(menu, "Move Before");
    auto const* after = find(menu, "Move After");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    auto const beforeItems = itemsOf(*before->subMenu);
    auto const afterItems = itemsOf(*after->subMenu);
    ASSERT_EQ(beforeItems.size(), 1u);
    ASSERT_EQ(afterItems.size(), 1u);
    // B stands between A and C, so "before C" and "after A" would leave it in place and are not
    // offered. The ids end in the index of the remaining neighbour: 100 for A at 0, 502 for C at
    // 2.
    EXPECT_EQ(beforeItems[0].id, 100);
    EXPECT_EQ(afterItems[0].id, 502);

    ReorderCounter counter;
    instrument->addListener(&counter);
    t->handleMenuResult(100, 60);
    EXPECT_EQ(counter.reorders, 1);
    EXPECT_EQ(counter.chain, c);
    ASSERT_EQ(c->numProcessors(), 3);
    EXPECT_EQ(c->processor(0), abc[1]);
    EXPECT_EQ(c->processor(1), abc[0]);
    EXPECT_EQ(c->processor(2), abc[2]);

    // Its own place and a place outside the list change nothing and tell nobody.
    auto again = toolbar(at(abc[1], nullptr, c));
    // B is now at index 0, so 100 asks for the place it already has, and 107 asks for index 7 in a
    // chain of three.
    again->handleMenuResult(100, 60);
    again->handleMenuResult(100 + 7, 60);
    EXPECT_EQ(counter.reorders, 1);
    EXPECT_EQ(c->processor(0), abc[1]);
    // The counter is a local and the instrument a member of the fixture, so the counter has to be
    // taken off before the test returns.
    instrument->removeListener(&counter);

    // A voice chain's processors do not move.
    auto voice = toolbar(at(amp));
    EXPECT_EQ(find(voice->createMenu(0), "Move Before"), nullptr);
    EXPECT_EQ(find(voice->createMenu(0), "Move After"), nullptr);
}

TEST_F(EntityToolbar, ParallelProcessingPairsAndSeparatesTheChosenSibling)
{
    auto* gain = amp->floatParameter(0);
    auto* velocity = new Modulator::Velocity(amp, gain);
    auto* attenuation = new Modulator::Attenuation(amp, gain);
    auto* other = new Modulator::Velocity(amp, amp->floatParameter(1)); // another parameter: no sibling
    for (auto* m : std::initializer_list<Modulator*> { velocity, attenuation, other })
        instrument->addModulator(chain, amp, m);

    auto ampEditor = show(at(amp), { 10, 40, 300, 120 });
    auto velocityEditor = show(at(amp, velocity), { 10, 170, 400, 120 });
    auto attenuationEditor = show(at(amp, attenuation), { 10, 300, 400, 120 });
    ASSERT_NE(velocityEditor, nullptr);
    EXPECT_EQ(velocityEditor->titleTarget(), "Lvl");

    auto& t = *velocityEditor->m_pToolbar;
    auto menu = t.createMenu(0);
    auto const* parallel = find(menu, "Parallel Processing");
    ASSERT_NE(parallel, nullptr);
    auto items = itemsOf(*parallel->subMenu);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "ATN");
    EXPECT_FALSE(items[0].ticked);

    // The same id switches the pairing on and off. The toolbar's own modulator becomes the leader
    // and the chosen one its follower, and both titles gain the (P).
    t.handleMenuResult(items[0].id, 60);
    EXPECT_EQ(attenuation->leader, velocity);
    EXPECT_EQ(velocityEditor->titleTarget(), "Lvl (P)");
    EXPECT_EQ(attenuationEditor->titleTarget(), "Lvl (P)");
    EXPECT_TRUE(itemsOf(*find(t.createMenu(0), "Parallel Processing")->subMenu)[0].ticked);

    t.handleMenuResult(items[0].id, 60);
    EXPECT_EQ(attenuation->leader, nullptr);
    EXPECT_TRUE(velocity->followers.empty());
    EXPECT_EQ(velocityEditor->titleTarget(), "Lvl");

    // With two siblings each has its entry, and only the chosen one is paired.
    auto* cc = new ombrix::Modulator::CC(amp, gain);
    instrument->addModulator(chain, amp, cc);
    // The temporary menu lives until the end of the statement, long enough for itemsOf to copy its
    // entries.
    items = itemsOf(*find(t.createMenu(0), "Parallel Processing")->subMenu);
    ASSERT_EQ(items.size(), 2u);
    auto const ccEntry =
        std::find_if(items.begin(), items.end(), [](auto const& i) { return i.text.startsWith("CC"); });
    ASSERT_NE(ccEntry, items.end());
    t.handleMenuResult(ccEntry->id, 60);
    EXPECT_EQ(cc->leader, velocity);
    EXPECT_EQ(attenuation->leader, nullptr);
    EXPECT_EQ(velocity->followers, std::vector<Modulator*> { cc });
}

TEST_F(EntityToolbar, TheBypassSwitchSilencesTheAmplifier)
{
    // At 0.5 the amplifier halves the level; bypassed, it passes the signal at full level, so the
    // ratio of the two renders is 1 / 0.5 = 2.
    amp->setValueOf(0, 0.5f, juce::sendNotificationSync);
    double const halfGain = rmsOf();
    ASSERT_GT(halfGain, 0.0);
    auto frame = show(at(amp));
    auto& t = *frame->m_pToolbar;
    EXPECT_FALSE(t.isBypassed());
    t.m_pBypassButton->triggerClick();
    // triggerClick only posts the click, so the message loop must run before the state changes.
    testing_support::pumpUntil([&] { return amp->isBypassed(); }, 1000);
    ASSERT_TRUE(amp->isBypassed());
    EXPECT_TRUE(t.isBypassed());
    EXPECT_NEAR(rmsOf() / halfGain, 2.0, 0.05);

    // A layer row's switch bypasses the layer; a chain position the chain.
    auto row = toolbar(layerRow());
    row->buttonClicked(row->m_pBypassButton.get());
    EXPECT_TRUE(layer->isBypassed());
    // With a chain but no entity in the position, the switch acts on the chain rather than the
    // layer.
    Hierarchy chainPosition = layerRow();
    chainPosition.chain = chain;
    chainPosition.entity = nullptr;
    auto chainBar = toolbar(chainPosition);
    chainBar->buttonClicked(chainBar->m_pBypassButton.get());
    EXPECT_TRUE(chain->isBypassed());
}

TEST_F(EntityToolbar, RemoveCopyAndPaste)
{
    auto* velocity = new Modulator::Velocity(amp, amp->floatParameter(0));
    instrument->addModulator(chain, amp, velocity);
    auto t = toolbar(at(amp, velocity));
    // Copied before it is removed: the paste further down has to work from the clipboard after the
    // modulator has left the amplifier.
    t->handleMenuResult(Toolbar::COPY, 60);
    EXPECT_TRUE(ombrix::Clipboard::instance()->pasteText().isNotEmpty());
    t->handleMenuResult(Toolbar::REMOVE, 60);
    EXPECT_EQ(amp->numModulators(), 0);

    auto target = at(amp);
    // at() sets no parameter, so the one for the pasted modulator is named here.
    target.floatParameter = amp->floatParameter(0);
    auto paster = toolbar(target);
    paster->handleMenuResult(Toolbar::PASTE, 60);
    ASSERT_EQ(amp->numModulators(), 1);
    EXPECT_EQ(amp->modulator(0)->getClass(), Modulator::VelocityClass);
}

TEST_F(EntityToolbar, SetDefaultOfANewKindFillsBothTables)
{
    auto* table = ombrix::Entity::Defaults::instance();
    ASSERT_NE(table, nullptr);
    // The table is shared by the process; entries of earlier tests would spoil the exact counts of
    // one below.
    table->byKey.clear();
    table->byChunk.clear();
    auto* velocity = new Modulator::Velocity(amp, amp->floatParameter(0));
    instrument->addModulator(chain, amp, velocity);
    velocity->setValueOf(1, 0.3f, juce::sendNotificationSync);
    auto t = toolbar(at(amp, velocity));
    t->handleMenuResult(Toolbar::SET_DEFAULT, 60);

    auto const file = workingFolder().getChildFile(ombrix::Entity::Defaults::kFileName);
    ASSERT_TRUE(file.existsAsFile());
    juce::var json;
    ASSERT_TRUE(kormi::parseJSON(file.loadFileAsString(), json).wasOk());
    auto const* hierarchy = json["hierarchy"].getArray();
    auto const* singletons = json["singletons"].getArray();
    ASSERT_NE(hierarchy, nullptr);
    ASSERT_NE(singletons, nullptr);
    ASSERT_EQ(hierarchy->size(), 1);
    ASSERT_EQ(singletons->size(), 1);
    // The hierarchy entry has a text id, the singleton entry a number made from VLTY alone; both
    // hold the same state.
    EXPECT_EQ((*hierarchy)[0]["id"].toString(), "VLTYAMPX");
    EXPECT_EQ((juce::int64)(*singletons)[0]["id"], (juce::int64) ombrix::Entity::Defaults::chunkNumber("VLTY"));
    EXPECT_EQ((*hierarchy)[0]["state"].toString(), (*singletons)[0]["state"].toString());

    // The next velocity modulator of the kind starts from it.
    auto* next = new Modulator::Velocity(amp, amp->floatParameter(1));
    table->adapt(next);
    EXPECT_FLOAT_EQ(next->floatValue(1), 0.3f);
    // Never added to the instrument, so the test still owns it.
    delete next;
}
} // namespace entity_toolbar_test
} // namespace
