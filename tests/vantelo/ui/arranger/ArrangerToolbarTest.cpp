#include "vantelo/ui/arranger/ArrangerToolbar.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/audio/AllocationHook.h"
#include "support/ui/StyleMemoryRig.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_toolbar_test
{
using testing_support::StyleMemoryRig;
using vantelo::CTAKeyNote;
using vantelo::Note;
using vantelo::ui::ArrangerToolbar;

/** Settings reports by id. */
struct SettingsReports : vantelo::Settings::Manager::Listener
{
    void onPropertyChanged(unsigned int id, juce::var const&) override { m_ids.push_back(id); }
    std::vector<unsigned int> m_ids;
};

// Every id maps to a key note and back; the arranger's key note reaches the combo
// without telling the arranger again, from any thread.
TEST(ArrangerToolbarTest, KeyNoteSelector)
{
    for (int first : { 1, ArrangerToolbar::UP_FIRST, ArrangerToolbar::DOWN_FIRST })
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(ArrangerToolbar::idOf(ArrangerToolbar::keyNoteOf(first + k)), first + k);
    struct Case
    {
        int note;
        int direction;
        int id;
    };
    for (auto const& c : { Case { 30, CTAKeyNote::Down, 210 }, Case { 60, CTAKeyNote::Near, 4 },
                           Case { 21, CTAKeyNote::Up, 101 }, Case { 32, CTAKeyNote::Near, 12 } })
        EXPECT_EQ(ArrangerToolbar::idOf(CTAKeyNote(Note(c.note), c.direction)), c.id) << c.note << " " << c.direction;
    auto const down = ArrangerToolbar::keyNoteOf(210);
    EXPECT_EQ(down.m_number, 30);
    EXPECT_EQ(down.m_direction, CTAKeyNote::Down);

    StyleMemoryRig rig;
    auto& bar = rig.m_page->toolbarItems();
    auto* box = bar.keyNoteBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getNumItems(), 36);
    EXPECT_EQ(box->getSelectedId(), ArrangerToolbar::C_ID);
    EXPECT_EQ(box->getItemText(0), "A");
    EXPECT_EQ(box->getItemText(12), "A[+]");

    // Chosen in the combo: the arranger's key note; its report finds the combo showing it.
    box->setSelectedId(210, juce::sendNotificationSync);
    auto const key = rig.preset().m_keyNote;
    EXPECT_EQ(key.pitchClass(), Note(30).pitchClass());
    EXPECT_EQ(key.m_direction, CTAKeyNote::Down);

    // Reported on another thread (a song's key-note instruction on the clock thread, which
    // can be the audio thread): nothing allocated, freed or posted there; the relay's tick
    // shows it.
    struct Report
    {
        int note;
        int direction;
        int shown;
    };
    auto const posted = bar.m_posted.load();
    for (auto const r : { Report { 30, CTAKeyNote::Down, 210 }, Report { 60, CTAKeyNote::Up, 104 } })
    {
        box->setSelectedId(ArrangerToolbar::C_ID, juce::dontSendNotification);
        auto const seen = testing_support::allocationsOnAnotherThread(
            [&bar, r] { bar.onKeyNoteChanged(CTAKeyNote(Note(r.note), r.direction)); });
        EXPECT_EQ(seen.allocations, 0u) << r.shown;
        EXPECT_EQ(seen.frees, 0u) << r.shown;
        EXPECT_TRUE(testing_support::pumpUntil([box, r] { return box->getSelectedId() == r.shown; }, 2000)) << r.shown;
    }
    EXPECT_EQ(bar.m_posted.load(), posted);
    // Shown without notification: the arranger kept the key note of the choice.
    EXPECT_EQ(rig.preset().m_keyNote.m_direction, CTAKeyNote::Down);
}

// "Save" names the preset's own file; a style memory, or no file, asks for one. "Swap" flips option 121.
TEST(ArrangerToolbarTest, SaveTooltipAndSwap)
{
    StyleMemoryRig rig;
    auto& bar = rig.m_page->toolbarItems();
    auto* save = dynamic_cast<juce::Button*>(bar.item(ArrangerToolbar::SAVE));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getTooltip(), "Save preset...");

    auto& preset = rig.preset();
    preset.m_pFile = std::make_unique<juce::File>(rig.m_folders.m_home.folder().getChildFile("Live.json"));
    preset.m_stylePresetNumber = 0;
    rig.m_page->onPresetChanged(&preset);
    EXPECT_EQ(save->getTooltip(), "Save Live.json");
    preset.m_stylePresetNumber = 2;
    rig.m_page->onPresetChanged(&preset);
    EXPECT_EQ(save->getTooltip(), "Save preset...");
    rig.m_page->onPresetChanged(nullptr);
    EXPECT_EQ(save->getTooltip(), "Save preset...");

    namespace Id = vantelo::Settings::Id;
    SettingsReports reports;
    rig.m_manager->addListener(&reports);
    auto const first = vantelo::Settings::getBool(Id::arranger_controller_mixer_swap);
    auto* swap = dynamic_cast<juce::Button*>(bar.item(ArrangerToolbar::SWAP));
    ASSERT_NE(swap, nullptr);
    swap->triggerClick();
    testing_support::pumpUntil([&] { return vantelo::Settings::getBool(Id::arranger_controller_mixer_swap) != first; },
                               1000);
    EXPECT_NE(vantelo::Settings::getBool(Id::arranger_controller_mixer_swap), first);
    swap->triggerClick();
    testing_support::pumpUntil([&] { return vantelo::Settings::getBool(Id::arranger_controller_mixer_swap) == first; },
                               1000);
    EXPECT_EQ(vantelo::Settings::getBool(Id::arranger_controller_mixer_swap), first);
    EXPECT_EQ(std::count(reports.m_ids.begin(), reports.m_ids.end(), Id::arranger_controller_mixer_swap), 2);
    rig.m_manager->removeListener(&reports);
}

// What the style menu offers with and without a style, and its pads actions on the file.
TEST(ArrangerToolbarTest, StyleMenu)
{
    StyleMemoryRig rig;
    auto& bar = rig.m_page->toolbarItems();
    auto const style = rig.preset().m_pStyle;

    // Empty sub-menus show greyed (JUCE greys a sub-menu without items).
    rig.preset().m_pStyle = nullptr;
    EXPECT_EQ(
        StyleMemoryRig::list(bar.styleMenu()),
        StyleMemoryRig::list(juce::StringArray({ "New...", "Save (greyed)", "Presets (greyed)", "Pads (greyed)" })));
    rig.preset().m_pStyle = style;

    auto* reference = new juce::DynamicObject();
    reference->setProperty("is_memory", true);
    reference->setProperty("type", "song");
    reference->setProperty("relative_path", "Ballad.yaml");
    style->m_presets[1] = juce::var(reference);
    auto const menu = bar.styleMenu();
    EXPECT_EQ(StyleMemoryRig::list(menu),
              StyleMemoryRig::list(juce::StringArray(
                  { "New...", "Save", "Presets", "Presets > 1", "Presets > Ballad (Referenced) (greyed)", "Presets > 3",
                    "Presets > 4", "Pads", "Pads > Attach", "Pads > Detach (greyed)", "Pads > Clear (greyed)" })));

    // Attach: the pads chunk on disk holds the running pads; then Detach and Clear are offered.
    ASSERT_TRUE(StyleMemoryRig::choose(menu, { "Pads", "Attach" }));
    auto read = rig.readBack();
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->m_pads.isObject());
    EXPECT_EQ(static_cast<int>(read->m_pads.getProperty("version", 0)), 2);
    EXPECT_TRUE(read->m_pads.getProperty("pads", {}).isArray());
    EXPECT_EQ(read->m_pads.getProperty("mixer", {}).getProperty("pads", {}).getProperty("sources", {}).size(), 4);
    EXPECT_TRUE(StyleMemoryRig::list(bar.styleMenu()).contains("Pads > Detach | "));

    // Detach: the chunk goes.
    ASSERT_TRUE(StyleMemoryRig::choose(bar.styleMenu(), { "Pads", "Detach" }));
    read = rig.readBack();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->m_pads.isVoid());
    EXPECT_TRUE(StyleMemoryRig::list(bar.styleMenu()).contains("Pads > Clear (greyed)"));

    // A menu opened for a style acts on nothing once another style is the arranger's.
    auto const stale = bar.styleMenu();
    rig.preset().m_pStyle = std::make_shared<vantelo::Style>();
    EXPECT_TRUE(StyleMemoryRig::choose(stale, { "Pads", "Attach" }));
    EXPECT_TRUE(style->m_pads.isVoid());
    rig.preset().m_pStyle = style;
}

TEST(ArrangerToolbarTest, Snapshot)
{
    StyleMemoryRig rig;
    auto* toolbar = rig.m_page->getToolbar();
    ASSERT_NE(toolbar, nullptr);
    toolbar->setSize(560, 40);
    auto const background = juce::Colour(0xFF1C283C);
    auto const image = testing_support::snapshotOn(*toolbar, background, "vantelo/ui/arranger/arranger_toolbar.png");
    // Each icon button and the key selector carry ink.
    for (auto const* name :
         { ArrangerToolbar::SAVE, ArrangerToolbar::STYLE, ArrangerToolbar::SWAP, ArrangerToolbar::KEY_NOTE_COMBO })
    {
        auto* item = rig.m_page->toolbarItems().item(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_GT(
            testing_support::countWhere(image, item->getBounds(),
                                        [background](juce::Colour c) { return testing_support::isInk(c, background); }),
            10)
            << name;
    }
}
} // namespace arranger_toolbar_test
} // namespace
