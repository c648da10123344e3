/*
 * Checks the arranger's virtual keyboard: where its split markers stand, which split note the
 * mouse sets, how the keys are laid out, and what is played and stored. Each test builds a
 * KeyboardRig, writes the preset's fields directly, then compares the splitter's marker positions
 * with the key rectangles, or sends mouse events and reads the preset or MIDI state back. Settings
 * that influence the result are pinned per test, and the split note doubles as shared state, so
 * steps that move it put it back before the next check.
 */
#include "vantelo/ui/arranger/ArrangerVirtualKeyboard.h"

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTestKit.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_keyboard_test
{
using Keyboard = vantelo::ui::ArrangerComponent::VirtualKeyboard;
namespace Id = vantelo::Settings::Id;

struct KeyboardRig : testing_support::ArrangerAtHome
{
    KeyboardRig() : ArrangerAtHome(1)
    {
        m_keyboard = std::make_unique<Keyboard>(m_state);
        m_keyboard->setSize(1215, 85);
    }
    // Destroying the keyboard stores the preset's split note, so it goes while the base's preset
    // is still alive. If a test has already reset it, this does nothing.
    ~KeyboardRig() { m_keyboard.reset(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    Keyboard::Splitter& splitter() { return m_keyboard->splitter(); }
    // The x is relative to the key component. The splitter has the same left edge and width, so
    // its marker positions compare directly; panel coordinates need the left margin added.
    float keyX(int key) { return m_keyboard->keyboard().getRectangleForKey(key).getX(); }

    juce::MidiKeyboardState m_state;
    std::unique_ptr<Keyboard> m_keyboard;
};

// The effective split: the preset's, or none for a percussion-only preset unless a
// melody source with an instrument plays the chord zone and option 91 says so.
TEST(ArrangerKeyboardTest, EffectiveSplitNote)
{
    KeyboardRig rig;
    rig.preset().m_splitNote = 60;
    auto* left = rig.preset().m_pMelody->track(0);
    auto instrument = testing_support::makeTestInstrument();
    struct Case
    {
        bool percussionOnly;
        bool considerLeft;
        bool qualifying;
        int split;
    };
    for (auto const c : { Case { false, false, false, 60 }, Case { true, false, true, 0 },
                          Case { true, true, false, 0 }, Case { true, true, true, 60 } })
    {
        rig.preset().m_percussionOnly = c.percussionOnly;
        vantelo::Settings::AutoReinstate consider(Id::arranger_off_consider_left, c.considerLeft ? 1 : 0);
        // Range and mute stay the same in each pass, so the instrument alone decides whether the
        // left source qualifies.
        left->setInstrument(c.qualifying ? instrument.instrument : nullptr, false);
        left->m_midiRange = vantelo::Track::MIDI_RANGE_CHORDS;
        left->setMute(false);
        EXPECT_EQ(vantelo::arranger_split_note_number(), c.split) << c.percussionOnly << c.considerLeft << c.qualifying;
        EXPECT_EQ(rig.splitter().markerX(), rig.keyX(c.split)) << c.split;
        // The mouse moves the split only where it applies.
        rig.preset().m_splitNote = 60;
        rig.splitter().mouseDown(testing_support::mouseAt(rig.splitter(), { rig.keyX(72) + 1.0f, 8.0f }));
        // A press on key n asks for split n + 1: one pixel into key 72 gives 73. Where the
        // effective split is 0, the preset keeps its 60.
        EXPECT_EQ(rig.preset().m_splitNote, c.split == 60 ? 73 : 60) << "moved only when the split applies";
        rig.preset().m_splitNote = 60;
    }
    // Locals are destroyed in reverse order, so the instrument goes before the rig; the track must
    // let go of it first.
    left->setInstrument(nullptr, false);
    rig.preset().m_percussionOnly = false;
}

// Where the markers stand; the split note a press or a drag asks for.
TEST(ArrangerKeyboardTest, MarkersAndMouse)
{
    KeyboardRig rig;
    auto& splitter = rig.splitter();
    vantelo::Settings::AutoReinstate output(Id::transposition_to_output, 0);
    // 128 is one past the last key, so the marker stands at the right edge.
    rig.preset().m_splitNote = 128;
    EXPECT_EQ(splitter.markerX(), static_cast<float>(rig.m_keyboard->keyboard().getWidth()));
    rig.preset().m_splitNote = 60;
    rig.preset().m_transposition = -5;
    ASSERT_TRUE(splitter.transposedMarkerX().has_value());
    // 60 - 5 = 55.
    EXPECT_EQ(*splitter.transposedMarkerX(), rig.keyX(55));
    rig.preset().m_transposition = 0;
    EXPECT_FALSE(splitter.transposedMarkerX().has_value());
    {
        vantelo::Settings::AutoReinstate toOutput(Id::transposition_to_output, 1);
        rig.preset().m_transposition = -5;
        EXPECT_FALSE(splitter.transposedMarkerX().has_value());
    }

    struct Case
    {
        char const* name;
        float x;
        int split;
    };
    // The black key's left edge lies over C, so one pixel decides: just left of it is key 60 and
    // gives 61, just right is key 61 and gives 62.
    auto const cSharp = rig.keyX(61);
    std::vector<Case> const cases { { "on C left of C sharp", cSharp - 1.0f, 61 },
                                    { "on C right of it", cSharp + 1.0f, 62 },
                                    { "past the end", static_cast<float>(splitter.getWidth()) + 5.0f, 128 },
                                    { "left of key 0", -3.0f, 0 } };
    for (auto const& c : cases)
    {
        // The transposition is still -5 here, yet the expected split notes are untransposed. They
        // run from 0 to 128.
        splitter.mouseDrag(testing_support::mouseAt(
            splitter, { c.x, 8.0f }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {}, true));
        EXPECT_EQ(rig.preset().m_splitNote, c.split) << c.name;
    }
}

// The keys fill 81ths of the width and sit centred; the strip above them.
TEST(ArrangerKeyboardTest, LayoutAndSnapshot)
{
    KeyboardRig rig;
    auto& keys = rig.m_keyboard->keyboard();
    // 1215 / 81 + 1 = 16 px per white key. MIDI's 75 white keys take 1200 px, and half of the 15
    // px left over, cut to a whole pixel, is the margin of 7.
    EXPECT_FLOAT_EQ(keys.getKeyWidth(), 1215.0f / 81.0f + 1.0f);
    EXPECT_EQ(keys.getX(), 7);
    EXPECT_EQ(keys.getWidth(), 1200);
    EXPECT_EQ(keys.getY(), 21);
    EXPECT_EQ(rig.splitter().getBounds(), juce::Rectangle<int>(7, 0, 1200, 16));
    rig.m_keyboard->setSize(1000, 85);
    EXPECT_EQ(keys.getX(), 0);
    // Here 1000 / 81 + 1 is about 13.35, and 75 such keys need just over 1000 px, so no margin
    // remains.
    EXPECT_EQ(keys.getWidth(), 1000);

    rig.m_keyboard->setSize(1215, 85);
    rig.preset().m_splitNote = 54;
    vantelo::Settings::AutoReinstate output(Id::transposition_to_output, 0);
    rig.preset().m_transposition = 2;
    auto const image =
        testing_support::snapshotOn(*rig.m_keyboard, juce::Colour(vantelo::ui::ArrangerComponent::BACKGROUND),
                                    "vantelo/ui/arranger/virtual_keyboard.png");
    rig.preset().m_transposition = 0;
    // The image covers the whole panel, hence the margin of 7 on top of the key's own x.
    auto const marker = juce::roundToInt(rig.keyX(54)) + 7;
    EXPECT_EQ(image.getPixelAt(marker, 3), kormi::ui::Constants::Color::STD_OUTLINE) << "the marker";
    auto const bright = [](juce::Colour c) { return c.getBrightness() > 0.7f; };
    // Both areas stay 10 px away from the split marker so its pixels are not counted as caption;
    // 1207 is the strip's right edge.
    EXPECT_GT(testing_support::countWhere(image, { 7, 0, marker - 7 - 10, 16 }, bright), 30) << "Chords";
    EXPECT_GT(testing_support::countWhere(image, { marker + 10, 0, 1207 - marker - 10, 16 }, bright), 30) << "Melody";
}

// A click on a key plays into the keyboard state; leaving writes the split note into option 98.
TEST(ArrangerKeyboardTest, KeysPlayAndTheSplitIsKept)
{
    // The keys find the note under the mouse by hit testing, which needs a window.
    testing_support::withDesktopWindows([] {
        KeyboardRig rig;
        rig.m_keyboard->addToDesktop(0);
        rig.m_keyboard->setVisible(true);
        auto& keys = rig.m_keyboard->keyboard();
        auto const key = keys.getRectangleForKey(60);
        // Near the bottom edge the point is below the black keys, so the hit is C itself and not C
        // sharp.
        juce::Point<float> const at(key.getCentreX(), key.getBottom() - 5.0f);
        keys.mouseDown(testing_support::mouseAt(keys, at));
        EXPECT_TRUE(rig.m_state.isNoteOn(1, 60));
        keys.mouseUp(testing_support::mouseAt(keys, at, juce::ModifierKeys()));
        EXPECT_FALSE(rig.m_state.isNoteOn(1, 60));

        rig.preset().m_splitNote = 48;
        // The split was set straight in the preset, so the stored 48 is read from there on
        // destruction.
        rig.m_keyboard.reset();
        EXPECT_EQ(vantelo::Settings::getInt(Id::arranger_keyboard_split_note), 48);
    });
}
} // namespace arranger_keyboard_test
} // namespace
