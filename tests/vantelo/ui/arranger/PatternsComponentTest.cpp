/*
 * Checks the patterns panel over a real offline arranger and chord seeker: when it shows help text
 * or controls, how it lays them out, and how its table and key menu follow the current pattern.
 * The panel learns of a mode change through the chord_seek_mode option or the seeker's swapMode,
 * and of a pattern through the arranger's setPattern. Choosing a key changes the current pattern
 * in place, so the seeker sees the change as well. The "Adapt Key" toggle sets
 * Pattern::m_keyAdapt, a static flag shared by the whole process, which the rig restores when it
 * is destroyed.
 */
#include "vantelo/ui/arranger/PatternsComponent.h"

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace patterns_panel_test
{
using vantelo::Chord;
using vantelo::Note;
using vantelo::Pattern;
using vantelo::ui::PatternsComponent;
namespace Id = vantelo::Settings::Id;

// A symbol that does not parse fails the test but does not stop it, and the chord is returned in
// whatever state parsing left it.
Chord chord(juce::String const& symbol)
{
    Chord c;
    EXPECT_TRUE(c.parse(symbol)) << symbol;
    return c;
}

// A slot number is the distance in semitones from the key: in a pattern in A, note 57, slot 3 is
// the chord on C. Slots not listed stay empty and show as "-" in the panel's table.
std::shared_ptr<Pattern> patternIn(int key, std::initializer_list<std::pair<int, char const*>> slots)
{
    auto p = std::make_shared<Pattern>();
    p->m_key = Note(key);
    for (auto const& [slot, symbol] : slots)
    {
        auto const c = chord(symbol);
        p->setSlot(slot, &c);
    }
    return p;
}

// Builds the expected caption for a root note with the program's own chord text, so the tests do
// not spell out how a note is written.
juce::String major(int number)
{
    return Chord(Note(number), vantelo::Scale::find({})).toUnicodeString();
}

/** The panel over the real arranger offline and a chord seeker in mode 1 ("Fingered"). */
struct PatternsRig : testing_support::ArrangerAtHome
{
    // The arranger is ready first, as a base class, and the seeker is in mode 1 before the panel
    // is made, so the panel opens on its help text.
    PatternsRig() : ArrangerAtHome(1)
    {
        m_seeker.setMode(1);
        m_panel = std::make_unique<PatternsComponent>();
        m_panel->setSize(300, 400);
    }
    // The panel goes while the seeker and arranger still exist. The flag is static, so a value
    // left by one test would otherwise decide the key of patterns loaded in the next.
    ~PatternsRig()
    {
        m_panel.reset();
        Pattern::m_keyAdapt = true;
    }
    // The seeker changes first, so it is already in mode 8 when the option's change is reported to
    // the panel.
    void toMode8()
    {
        m_seeker.setMode(8);
        m_manager->setValue(Id::chord_seek_mode, 8);
    }
    bool controlsShown() const
    {
        return m_panel->m_pBrowser->isVisible() && m_panel->m_keyBox.isVisible() && m_panel->m_keyAdapt.isVisible();
    }
    // Not the opposite of controlsShown(): with only some of the controls visible both return
    // false, so a half-finished switch fails either check.
    bool controlsHidden() const
    {
        return !m_panel->m_pBrowser->isVisible() && !m_panel->m_keyBox.isVisible() && !m_panel->m_keyAdapt.isVisible();
    }

    // Declared before the panel, so it is built earlier and destroyed later.
    vantelo::ChordSeeker m_seeker;
    std::unique_ptr<PatternsComponent> m_panel;
};

// Outside mode 8 only the help text shows, inside a 7-pixel margin; the option or the
// seeker's mode swap bring up the controls at once.
TEST(PatternsPanelTest, HelpTextOutsideModeEightControlsInIt)
{
    PatternsRig rig;
    auto& panel = *rig.m_panel;
    EXPECT_EQ(panel.m_pBrowser->getName(), "Patterns Explorer");
    EXPECT_EQ(panel.m_keyAdapt.getButtonText(), "Adapt Key");
    EXPECT_EQ(Highlander<PatternsComponent>::instance(), &panel);
    EXPECT_TRUE(rig.controlsHidden());
    auto const help = testing_support::snapshotOn(panel, juce::Colours::black, "vantelo/ui/patterns_help.png");
    // The smallest rectangle around all bright pixels, which shows whether any text runs into the
    // margin.
    auto const ink =
        testing_support::boundsWhere(help, help.getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.5f; });
    EXPECT_GE(ink.getX(), 7);
    EXPECT_GE(ink.getY(), 7);
    EXPECT_LE(ink.getRight(), 300 - 7);
    EXPECT_GT(ink.getHeight(), 100) << "the help text wraps over many lines";

    rig.m_manager->setValue(Id::chord_seek_tsh, 1);
    EXPECT_TRUE(rig.controlsHidden()) << "other options change nothing";
    rig.toMode8();
    EXPECT_TRUE(rig.controlsShown()) << "through option 51";
    EXPECT_FALSE(panel.m_keyBox.isEnabled()) << "no pattern: the key box is disabled";
    rig.m_seeker.setMode(1);
    rig.m_manager->setValue(Id::chord_seek_mode, 1);
    EXPECT_TRUE(rig.controlsHidden());

    juce::BigInteger alternatives;
    // The bit number is the mode, so this offers mode 8 as the one alternative. The first
    // swapMode() goes from 1 to 8 and the second returns to 1. The option was set back to 1 above,
    // so the controls can only appear here because of the swap.
    alternatives.setBit(8);
    rig.m_seeker.setAlternativeModes(alternatives);
    rig.m_seeker.swapMode();
    ASSERT_EQ(rig.m_seeker.mode(), 8);
    EXPECT_TRUE(rig.controlsShown()) << "through the seeker's mode swap";
    rig.m_seeker.swapMode();
    EXPECT_TRUE(rig.controlsHidden());
}

// The layout of a 300 x 400 panel and of one too narrow for the controls.
TEST(PatternsPanelTest, Layout)
{
    PatternsRig rig;
    auto& panel = *rig.m_panel;
    // The browser takes 200 of the 300 pixels. The column beside it loses 7 on each side, leaving
    // 86, and the table runs from 57 down to the bottom edge, 343 pixels.
    EXPECT_EQ(panel.m_pBrowser->getBounds(), juce::Rectangle<int>(0, 0, 200, 400));
    EXPECT_EQ(panel.m_keyBox.getBounds(), juce::Rectangle<int>(207, 7, 86, 22));
    EXPECT_EQ(panel.m_keyAdapt.getBounds(), juce::Rectangle<int>(207, 34, 86, 16));
    EXPECT_EQ(panel.tableBox(), juce::Rectangle<int>(207, 57, 86, 343));
    // At this size nothing is left for the column after the browser and the margins; the widths
    // have to stop at 0 and not go negative.
    panel.setSize(30, 40);
    EXPECT_EQ(panel.m_keyBox.getWidth(), 0);
    EXPECT_EQ(panel.m_keyAdapt.getWidth(), 0);
    EXPECT_EQ(panel.tableBox().getWidth(), 0);
}

// The table and the key menu follow the pattern the arranger reports.
TEST(PatternsPanelTest, TableAndKeyMenuFollowThePattern)
{
    PatternsRig rig;
    rig.toMode8();
    auto& panel = *rig.m_panel;
    EXPECT_TRUE(panel.rows().empty());
    auto const empty = panel.getKeyMenu();
    // The menu exists and can be walked even without a pattern.
    for (juce::PopupMenu::MenuItemIterator it(*empty); it.next();)
        EXPECT_FALSE(it.getItem().isTicked) << "no pattern: nothing ticked";

    rig.m_rig->arranger().setPattern(patternIn(60, { { 0, "C" }, { 5, "Fm" }, { 7, "G7" } }));
    ASSERT_NE(panel.pattern(), nullptr);
    EXPECT_TRUE(panel.m_keyBox.isEnabled());
    auto const rows = panel.rows();
    ASSERT_EQ(rows.size(), 12u);
    int dashes = 0;
    for (int i = 0; i < 12; ++i)
    {
        // Row i is headed by the major chord i semitones above the key, whether or not its slot
        // holds a chord.
        EXPECT_EQ(rows[(size_t) i].first, major(60 + i)) << i;
        dashes += rows[(size_t) i].second == "-" ? 1 : 0;
    }
    EXPECT_EQ(rows[0].second, chord("C").toUnicodeString());
    EXPECT_EQ(rows[5].second, chord("Fm").toUnicodeString());
    EXPECT_EQ(rows[7].second, chord("G7").toUnicodeString());
    // Twelve rows less the three filled slots.
    EXPECT_EQ(dashes, 9);

    // A pattern in A moved to item 4, C: every chord three semitones up, item 4 ticked.
    rig.m_rig->arranger().setPattern(patternIn(57, { { 0, "Am" }, { 3, "C" } }));
    auto menu = panel.getKeyMenu();
    std::vector<juce::String> items;
    std::vector<int> ticked;
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
    {
        items.push_back(it.getItem().text);
        if (it.getItem().isTicked)
            ticked.push_back(it.getItem().itemID);
    }
    ASSERT_EQ(items.size(), 12u);
    // Item 1 is note 21, an A, and each following item is a semitone higher, so item n stands for
    // note 20 + n and item 12 for note 32.
    EXPECT_EQ(items[0], major(21));
    EXPECT_EQ(items[3], major(24));
    EXPECT_EQ(items[11], major(32));
    // Key 57 lies three octaves above note 21, so the tick compares notes without their octave.
    EXPECT_EQ(ticked, std::vector<int>({ 1 })) << "A is item 1";
    auto const before = panel.pattern();
    // JUCE reports 0 for a menu closed without a choice, which is why the items count from 1.
    panel.onSelectKey(0);
    EXPECT_EQ(panel.pattern()->m_key.m_number, 57) << "a dismissed menu changes nothing";
    panel.onSelectKey(4);
    // The same object as before: the pattern is transposed in place and not replaced by a copy.
    EXPECT_EQ(panel.pattern(), before);
    EXPECT_EQ(panel.pattern()->m_key.m_number % 12, 0);
    EXPECT_EQ(panel.pattern()->slot(0)->m_root.m_number % 12, 0) << "A minor became C minor";
    // The chord moves with the key, from C (0) up three semitones to 3, and stays in slot 3
    // because slots are relative to the key.
    EXPECT_EQ(panel.pattern()->slot(3)->m_root.m_number % 12, 3) << "C became E flat";
    EXPECT_EQ(rig.m_seeker.pattern(), before) << "the seeker plays the moved pattern";
    // The loop below appends, so the earlier tick has to go first.
    ticked.clear();
    menu = panel.getKeyMenu();
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
        if (it.getItem().isTicked)
            ticked.push_back(it.getItem().itemID);
    EXPECT_EQ(ticked, std::vector<int>({ 4 }));

    // Null is a valid report and takes the panel back to its state without a pattern.
    rig.m_rig->arranger().setPattern(nullptr);
    EXPECT_FALSE(panel.m_keyBox.isEnabled());
    EXPECT_TRUE(panel.rows().empty());
}

// "Adapt Key": a click sets the flag and reports the pattern again; a pattern file chosen
// in the browser then comes in its own key, or in the key in use with the toggle on.
TEST(PatternsPanelTest, AdaptKeyDecidesTheKeyOfAChosenFile)
{
    PatternsRig rig;
    rig.toMode8();
    auto& panel = *rig.m_panel;
    auto const folder = vantelo::Resource::workingDirectory(vantelo::Resource::Pattern);
    folder.createDirectory();
    auto const inD = folder.getChildFile("In D.pat");
    // Written in D, a different key from the A in use, so the two settings of the toggle give
    // different results.
    ASSERT_TRUE(patternIn(62, { { 0, "D" } })->write(inD));
    rig.m_rig->arranger().setPattern(patternIn(57, { { 0, "A" } }));

    struct Case
    {
        bool adapt;
        int key;
    };
    // With the toggle off the file keeps its own D (62); with it on the pattern is moved to the A
    // in use (57).
    for (auto const& c : { Case { false, 62 }, Case { true, 57 } })
    {
        SCOPED_TRACE(c.adapt);
        // A click flips the toggle, so it is only made when the state differs from the one wanted.
        if (panel.m_keyAdapt.getToggleState() != c.adapt)
        {
            juce::Component& toggle = panel.m_keyAdapt;
            auto const centre = toggle.getLocalBounds().getCentre().toFloat();
            toggle.mouseDown(testing_support::mouseAt(toggle, centre));
            toggle.mouseUp(testing_support::mouseAt(toggle, centre));
        }
        EXPECT_EQ(Pattern::m_keyAdapt, c.adapt);
        // Sets the key in use back to A for each round. Without this the second round would start
        // from the D pattern loaded in the first, and adapting would change nothing.
        rig.m_rig->arranger().setPattern(patternIn(57, { { 0, "A" } }));
        panel.m_pBrowser->setFile(inD, false);
        ASSERT_NE(panel.pattern(), nullptr);
        EXPECT_EQ(panel.pattern()->m_file, inD);
        // Only the pitch class counts, 2 for D and 9 for A; the octave is left open.
        EXPECT_EQ(panel.pattern()->m_key.m_number % 12, c.key % 12);
    }
}

// The panel in mode 8 as the performer sees it.
TEST(PatternsPanelTest, Snapshot)
{
    PatternsRig rig;
    rig.toMode8();
    rig.m_rig->arranger().setPattern(patternIn(60, { { 0, "C" }, { 2, "Dm7" }, { 5, "F" }, { 7, "G7" }, { 9, "Am" } }));
    auto& panel = *rig.m_panel;
    panel.setSize(420, 300);
    auto const image = testing_support::snapshotOn(panel, juce::Colour(0xFF1F3044), "vantelo/ui/patterns_panel.png");
    auto const box = panel.tableBox();
    // The first stripe in the panel colour, the second a little brighter.
    auto const first = image.getPixelAt(box.getX() + 3, box.getY() + 4);
    // Fifteen pixels further down lies in the next stripe. Both samples are taken close to the
    // left edge of the table.
    auto const second = image.getPixelAt(box.getX() + 3, box.getY() + 4 + 15);
    EXPECT_EQ(first, juce::Colour(PatternsComponent::PANEL_COLOUR));
    EXPECT_GT(second.getBrightness(), first.getBrightness());
    EXPECT_GT(testing_support::countWhere(image, box, [](juce::Colour c) { return c.getBrightness() > 0.9f; }), 100)
        << "the rows are written in white";
}
} // namespace patterns_panel_test
} // namespace
