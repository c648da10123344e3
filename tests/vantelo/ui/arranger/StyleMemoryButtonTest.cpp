/*
 * Drives the style memory buttons of the arranger's controller and checks what their menus, drops
 * and drawing do to the current preset's style. A test builds a MemoryRig, fills slots of the
 * style's m_presets by embedding, by path or by a drop, then acts on a button. Results are read
 * from the button, from the style in memory, or from readBack() where the change must have reached
 * the disk. Menus arrive through the onMenu hook and pile up in m_shown, so a test can count them
 * and pick an item later with choose(). Where a style is taken away and needed again, a shared
 * pointer keeps it alive meanwhile.
 */
#include "vantelo/ui/arranger/StyleMemoryButton.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/ui/DefinitionDialogKit.h"
#include "support/ui/StyleMemoryRig.h"
#include "kormi/ui/uidef.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace
{
namespace style_memory_button_test
{
using testing_support::StyleMemoryRig;
using vantelo::IArranger;
using vantelo::Resource;
using vantelo::ui::StyleMemoryButton;
using Controller = vantelo::ui::ArrangerComponent::Controller;
namespace Id = vantelo::Settings::Id;

// Joins a submenu's caption to an item's, so an entry of "Link To" reads "Link To > Main A" in the
// expected lists.
juce::String const SEP = " > ";

// Takes juce::String entries so that captions built with SEP can stand beside plain literals in
// one list.
juce::StringArray texts(std::initializer_list<juce::String> list)
{
    juce::StringArray array;
    for (auto const& text : list)
        array.add(text);
    return array;
}

// Adds to the base rig the zero-based access to the memory buttons, ways to fill a slot, and a
// record of the menus shown.
struct MemoryRig : StyleMemoryRig
{
    MemoryRig()
    {
        // The hook captures this, so the rig has to stay where it was built; a copy's hook would
        // still write to the first rig's m_shown.
        m_services.onMenu = [this](testing_support::RecordingServices::Menu& shown) { m_shown.push_back(shown.menu); };
    }

    StyleMemoryButton& button(int n)
    {
        // The cast is to a reference: a button of another type throws std::bad_cast and fails the
        // test instead of giving a null pointer. n counts from 0, while an empty button shows n +
        // 1.
        return dynamic_cast<StyleMemoryButton&>(controller().button(Controller::STYLE_MEMORY_FIRST + n));
    }
    /** An embedded preset in slot n, named name. */
    void embed(int n, juce::String const& name)
    {
        // Writes the rig's preset straight into the style's slot, not through the button, which is
        // why Display calls updateStylePresets(-1) before it reads captions.
        preset().write(style().m_presets[static_cast<size_t>(n)], name,
                       IArranger::Preset::FLAG_TEMPO | IArranger::Preset::FLAG_HEADER);
    }
    juce::DragAndDropTarget::SourceDetails drag(juce::String const& id, juce::File const& file)
    {
        // The object is reference counted and the juce::var below takes hold of it, so nothing
        // deletes it by hand. The source component stays null, so a drop has just the id and the
        // path to go by.
        auto* d = new juce::DynamicObject();
        d->setProperty("id", id);
        d->setProperty("value", file.getFullPathName());
        return { juce::var(d), nullptr, {} };
    }
    std::vector<juce::PopupMenu> m_shown;
};

// What the right-click menu holds for each kind of memory.
TEST(StyleMemoryButtonTest, MenuOfEachMemory)
{
    // The slots cover the cases: 0 is empty, 1 holds an embedded preset and 2 a path to a song.
    MemoryRig rig;
    rig.embed(1, "Verse");
    rig.button(2).assignAsPath(Resource::Song, rig.m_folders.m_home.folder().getChildFile("Ballad.yaml"));
    // Links section 1, "Main B", to memory 1. The tick must then show in the menu of button 1 and
    // be absent from that of button 2, which lists the same sections.
    rig.style().m_sections[1]->m_preset = 1;

    EXPECT_EQ(StyleMemoryRig::list(rig.button(0).menu()), StyleMemoryRig::list(texts({ "New..." })));
    EXPECT_EQ(StyleMemoryRig::list(rig.button(1).menu()),
              StyleMemoryRig::list(texts({ "Pre-Select", "Link To", "Link To" + SEP + "Main A",
                                           "Link To" + SEP + "Main B (ticked)", "-", "Edit...", "Remove" })));
    // A memory that holds a path has no "Edit..." entry, unlike the embedded one above.
    EXPECT_EQ(StyleMemoryRig::list(rig.button(2).menu()),
              StyleMemoryRig::list(texts(
                  { "Pre-Select", "Link To", "Link To" + SEP + "Main A", "Link To" + SEP + "Main B", "-", "Remove" })));

    // A right click opens the menu only while the arranger has a style.
    rig.button(1).clicked(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(rig.m_shown.size(), 1u);
    // Holds the style while the preset's pointer is null; without this copy it could be destroyed
    // before it is put back.
    auto const style = rig.preset().m_pStyle;
    rig.preset().m_pStyle = nullptr;
    rig.button(1).clicked(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    // The count is still 1, so the second right click added no menu.
    EXPECT_EQ(rig.m_shown.size(), 1u);
    rig.preset().m_pStyle = style;
}

// Pre-Select moves the mark or clears it, on disk too; Link To unlinks any link and marks the style;
// Remove empties the memory; a menu of a replaced style does nothing.
TEST(StyleMemoryButtonTest, MenuActions)
{
    MemoryRig rig;
    rig.embed(0, "Intro");
    rig.embed(1, "Verse");
    // Reads the style from disk and gives one character per slot, "x" for the marked one, so
    // "-x--" means that memory 1 is pre-selected in the saved file.
    auto const preselected = [&rig] {
        auto read = rig.readBack();
        juce::String marks;
        for (auto const& slot : read->m_presets)
            marks << (IArranger::Preset::isPreselect(slot) ? "x" : "-");
        return marks;
    };
    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(0).menu(), { "Pre-Select" }));
    EXPECT_EQ(preselected(), "x---");
    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(1).menu(), { "Pre-Select" }));
    EXPECT_EQ(preselected(), "-x--");
    // Memory 1 already has the mark, so the same item now takes it off and leaves no slot marked.
    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(1).menu(), { "Pre-Select" }));
    EXPECT_EQ(preselected(), "----");

    auto& sections = rig.style().m_sections;
    // Main B is linked to memory 3, not to that of button 0. Choosing it from button 0 still
    // yields -1, no link, rather than 0: an existing link is cleared, not replaced. Main A then
    // takes 0, the index of the button whose menu was used.
    sections[1]->m_preset = 3;
    // Cleared first so that the flag found set below must come from the menu action.
    rig.style().m_modified = false;
    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(0).menu(), { "Link To", "Main B" }));
    EXPECT_EQ(sections[1]->m_preset, -1);
    EXPECT_TRUE(rig.style().m_modified);
    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(0).menu(), { "Link To", "Main A" }));
    EXPECT_EQ(sections[0]->m_preset, 0);

    // The menu is built while the old style is set and used after another has taken its place.
    // choose() returns true even so, which is why the old style's slot 1 is looked at directly.
    auto const stale = rig.button(1).menu();
    auto const style = rig.preset().m_pStyle;
    rig.preset().m_pStyle = std::make_shared<vantelo::Style>();
    EXPECT_TRUE(StyleMemoryRig::choose(stale, { "Remove" }));
    EXPECT_FALSE(style->m_presets[1].isVoid());
    rig.preset().m_pStyle = style;

    ASSERT_TRUE(StyleMemoryRig::choose(rig.button(1).menu(), { "Remove" }));
    EXPECT_TRUE(rig.readBack()->m_presets[1].isVoid());
    // With the memory empty, the caption falls back to the slot's number, 1 + 1.
    EXPECT_EQ(rig.button(1).getText(), "2");
}

// Drops: refused without a style; references for other kinds; a preset as the setting says, or as asked.
TEST(StyleMemoryButtonTest, Drops)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome boxes(false);
        MemoryRig rig;
        // The JSON has no name, so the "Live" expected further down comes from the file name. Its
        // keys decide the flags of the embedded memory.
        auto const preset = rig.presetFile("Live.json", R"({"style": {}, "tempo": 100, "pads": []})");

        auto const style = rig.preset().m_pStyle;
        rig.preset().m_pStyle = nullptr;
        rig.button(0).itemDropped(rig.drag("preset", preset));
        EXPECT_TRUE(testing_support::takeMessageBox().startsWith("Cannot Assign | A style must be set"));
        rig.preset().m_pStyle = style;

        // A style is always a reference.
        vantelo::Settings::AutoReinstate embedded(Id::style_memories_default, 2);
        // The setting is 2 here, the value that "Always > Embedded" stores, and the dropped style
        // still ends up as a path.
        rig.button(0).itemDropped(rig.drag("style", rig.styleFile()));
        // A reference into the style's own slot, so it shows what the drop wrote without another
        // lookup.
        auto const& first = style->m_presets[0];
        EXPECT_TRUE(static_cast<bool>(first.getProperty("is_memory", false)));
        EXPECT_EQ(first.getProperty("type", {}).toString(), "style");
        EXPECT_EQ(first.getProperty("relative_path", {}).toString(),
                  Resource::absoluteToRelative(Resource::Style, rig.styleFile()));
        EXPECT_EQ(rig.button(0).getText(), "Pop");

        // Asked: "Always > Embedded" embeds and is kept; flags come from the keys.
        vantelo::Settings::AutoReinstate ask(Id::style_memories_default, 0);
        // With the setting at 0 the drop shows a menu first, and the choice made from it below
        // fills slot 1.
        rig.button(1).itemDropped(rig.drag("preset", preset));
        ASSERT_EQ(rig.m_shown.size(), 1u);
        EXPECT_EQ(
            StyleMemoryRig::list(rig.m_shown[0]),
            StyleMemoryRig::list(texts({ "Referenced (Recommended)", "Embedded", "Always",
                                         "Always" + SEP + "Referenced (Recommended)", "Always" + SEP + "Embedded" })));
        ASSERT_TRUE(StyleMemoryRig::choose(rig.m_shown[0], { "Always", "Embedded" }));
        // Picking under "Always" replaces the 0 by 2, so it settles later drops as well as this
        // one.
        EXPECT_EQ(vantelo::Settings::getInt(Id::style_memories_default), 2);
        auto const embeddedSlot = rig.readBack()->m_presets[1];
        EXPECT_EQ(IArranger::Preset::flags(embeddedSlot, 0), 0x4009u);
        EXPECT_EQ(IArranger::Preset::name(embeddedSlot, {}), "Live");
        // The stored 2 now applies: the slot is filled and the menu count stays at 1.
        rig.button(2).itemDropped(rig.drag("preset", preset));
        EXPECT_EQ(rig.m_shown.size(), 1u);
        EXPECT_TRUE(style->m_presets[2].isObject());

        // Files that hold no JSON object leave the memory as it was.
        for (auto const* text : { "{ not json", "[1, 2]" })
        {
            testing_support::LogCapture log;
            // The second text is valid JSON but an array, so parsing alone is not enough for a
            // file to be accepted. Slot 1 still holds "Live" from the drop above.
            rig.button(1).assignAsPresetData(rig.presetFile("Bad.json", text));
            EXPECT_EQ(IArranger::Preset::name(style->m_presets[1], {}), "Live") << text;
        }
    });
}

// Captions, colours and lamps of the four buttons.
TEST(StyleMemoryButtonTest, Display)
{
    MemoryRig rig;
    rig.embed(0, "Intro");
    auto const folder = rig.m_folders.m_styles.getChildFile("Ballads");
    folder.createDirectory();
    rig.button(1).assignAsPath(Resource::Style, folder);
    rig.button(2).assignAsPath(Resource::Style, rig.styleFile());
    rig.controller().updateStylePresets(-1);

    EXPECT_EQ(rig.button(0).getText(), "Intro");
    EXPECT_EQ(rig.button(0).m_fillColour, juce::Colour(StyleMemoryButton::EMBEDDED_COLOUR));
    // A folder and a file are both stored as style paths and differ in gradient: 0.8 for the
    // folder in slot 1, 0.5 for the file in slot 2.
    EXPECT_FLOAT_EQ(rig.button(1).m_gradientFactor, 0.8f);
    EXPECT_FLOAT_EQ(rig.button(2).m_gradientFactor, 0.5f);
    EXPECT_EQ(rig.button(3).getText(), "4");
    EXPECT_EQ(rig.button(3).m_fillColour, juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB));

    // Lit: only the recalled memory, and only when it holds something.
    rig.controller().selectStylePreset(2);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(rig.button(n).getToggleState(), n == 2) << n;
    // Slot 3 is empty, so selecting it lights nothing and also puts out the lamp of memory 2.
    rig.controller().selectStylePreset(3);
    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE(rig.button(n).getToggleState()) << n;

    // Recalls a filled memory so that the snapshot is taken with one selected.
    rig.controller().selectStylePreset(0);
    auto* panel = &rig.controller().panel(Controller::STYLE_MEMORIES_PANEL);
    rig.controller().setSize(1280, 360);
    // setSize() lays out the children only when the size changes, so this call covers a controller
    // that already measures 1280 by 360.
    rig.controller().resized();
    auto const image = testing_support::snapshotOf(*panel, "vantelo/ui/arranger/style_memories.png");
    EXPECT_GT(image.getWidth(), 0);

    // Without a style: the numbers, dark.
    rig.preset().m_pStyle = nullptr;
    rig.controller().updateStylePresets(-1);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(rig.button(n).getText(), juce::String(n + 1));
        EXPECT_FALSE(rig.button(n).getToggleState());
    }
}
} // namespace style_memory_button_test
} // namespace
