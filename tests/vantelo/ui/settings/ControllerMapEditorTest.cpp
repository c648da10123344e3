#include "KeyMapTreeKit.h"

#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace
{
namespace map_editor_test
{
using namespace vantelo::testing;
using Functional = vantelo::MidiController::Functional;
using Map = Functional::Map;

juce::MidiMessage cc(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}
juce::MidiMessage noteOn(int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, (juce::uint8) velocity);
}

struct MapEditorFixture : SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_tree.setSize(600, 2000);
        m_tree.rebuild(midiCatalogue(m_controller), nullptr);
        for (auto const* group : { "Modifiers", "Player", "Style Tracks" })
            ASSERT_TRUE(openGroup(m_tree, group)) << group;
    }
    MapEditor& field(int id)
    {
        auto* f = fieldOf(m_tree.root(), id);
        EXPECT_NE(f, nullptr) << id;
        return f != nullptr ? *f : *m_fallback;
    }
    Functional& map() { return m_controller.functional(); }
    /** The function's control-change entries as "number/value[off]" in key order. */
    juce::String controls(int id)
    {
        juce::StringArray texts;
        for (auto const& [key, function] : map().assignments(Map::control))
            if (function == id)
                texts.add(juce::String(key.number) + "/" + juce::String(key.value) + (key.off ? "off" : "")
                          + (key.modifiers != 0 ? " mod" + juce::String(key.modifiers) : ""));
        return texts.joinIntoString(" ");
    }

    vantelo::MidiController m_controller { nullptr };
    KeyMapTree m_tree;
    std::unique_ptr<MapEditor> m_fallback = std::make_unique<MapEditor>(nullptr);
};

// A button function pairs a second control change as its off message; a third replaces
// both. The same message again changes nothing; value 0 and note-offs teach nothing.
TEST_F(MapEditorFixture, ControlChangesPairIntoOnAndOff)
{
    auto& stop = field(Functional::stop);
    EXPECT_EQ(stop.getText(), "");
    EXPECT_EQ(stop.m_channel, -1);
    stop.send(cc(64, 127));
    EXPECT_EQ(stop.getText(), "cc 64 127/0");
    EXPECT_EQ(stop.m_channel, 1);
    stop.send(cc(64, 127));
    EXPECT_EQ(controls(Functional::stop), "64/127") << "the same message again";
    stop.send(cc(64, 0));
    stop.send(noteOn(60, 0));
    stop.send(juce::MidiMessage::noteOff(1, 60));
    EXPECT_EQ(controls(Functional::stop), "64/127");
    EXPECT_TRUE(map().assignments(Map::note).empty());
    stop.send(cc(64, 64));
    EXPECT_EQ(stop.getText(), "cc 64 127/64");
    EXPECT_EQ(controls(Functional::stop), "64/64off 64/127");
    stop.send(cc(30, 100, 3));
    EXPECT_EQ(stop.getText(), "cc 30 100/0");
    EXPECT_EQ(stop.m_channel, 3);
    EXPECT_EQ(controls(Functional::stop), "30/100");
}

// Continuous functions take every value of their controller (stored under 127) and show
// no on/off values; notes and programs show their names.
TEST_F(MapEditorFixture, TextsOfEachKind)
{
    auto& volume = field(Functional::style_track_volume_base + 1);
    volume.send(cc(7, 45));
    EXPECT_EQ(volume.getText(), "cc 7");
    EXPECT_EQ(controls(Functional::style_track_volume_base + 1), "7/127");
    volume.send(cc(8, 20));
    EXPECT_EQ(controls(Functional::style_track_volume_base + 1), "8/127") << "no off message for a fader";

    struct Case
    {
        juce::MidiMessage message;
        juce::String text;
        int channel;
    };
    auto& play = field(Functional::play);
    for (auto const& c :
         { Case { noteOn(60), "C3", 1 }, Case { noteOn(54, 1, 2), "F#2", 2 }, Case { noteOn(0), "C-2", 1 },
           Case { noteOn(61, 100, 16), "C#3", 16 }, Case { juce::MidiMessage::programChange(5, 5), "pc 5", 5 } })
    {
        play.send(c.message);
        EXPECT_EQ(play.getText(), c.text);
        EXPECT_EQ(play.m_channel, c.channel) << c.text;
    }
}

// A held modifier (a control learned for "Mod 1") shows as a prefix and is learned with
// the next message; its release after learning leaves the text; leaving the field
// forgets it. For a modifier row itself, another modifier's message is learned as is.
TEST_F(MapEditorFixture, ModifiersPrefixTheLearnedMessage)
{
    field(Functional::modifier_1).send(cc(20, 127));
    field(Functional::modifier_2).send(noteOn(40));
    ASSERT_EQ(controls(Functional::modifier_1), "20/127");

    auto& play = field(Functional::play);
    play.send(cc(20, 127));
    EXPECT_EQ(play.getText(), "$M1 + ");
    EXPECT_EQ(play.m_channel, -1);
    play.send(noteOn(40));
    EXPECT_EQ(play.getText(), "$M1 + $M2 + ");
    play.send(noteOn(60));
    EXPECT_EQ(play.getText(), "$M1 + $M2 + C3");
    auto const notes = map().assignments(Map::note);
    auto const learned =
        std::find_if(notes.begin(), notes.end(), [](auto const& e) { return e.second == Functional::play; });
    ASSERT_NE(learned, notes.end());
    EXPECT_EQ(learned->first.modifiers, 3);
    play.send(cc(20, 0));
    EXPECT_EQ(play.getText(), "$M1 + $M2 + C3") << "a release after learning keeps the text";

    // Press and release without learning: the prefix, then nothing; the stored map stays.
    auto& stop = field(Functional::stop);
    stop.send(cc(20, 127));
    EXPECT_EQ(stop.getText(), "$M1 + ");
    stop.send(cc(20, 0));
    EXPECT_EQ(stop.getText(), "");
    stop.send(cc(20, 127));
    stop.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(stop.m_modifiers, 0u);
    EXPECT_EQ(stop.getText(), "$M1 + ") << "leaving the field keeps the text";

    auto& mod3 = field(Functional::modifier_3);
    mod3.send(cc(20, 127));
    EXPECT_EQ(mod3.getText(), "cc 20 127/0");
    EXPECT_EQ(controls(Functional::modifier_1), "") << "taken by Mod 3";
}

// A message another function held moves over, and that row shows it at once.
TEST_F(MapEditorFixture, StealingRefreshesTheOtherRow)
{
    auto& stop = field(Functional::stop);
    auto& play = field(Functional::play);
    stop.send(noteOn(62));
    EXPECT_EQ(stop.getText(), "D3");
    play.send(noteOn(62));
    EXPECT_EQ(play.getText(), "D3");
    EXPECT_EQ(stop.getText(), "") << "refreshed when the message moved";
    EXPECT_EQ(stop.m_channel, -1);
}

// Delete, Backspace and Escape remove the assignment; with a modifier key held they do
// nothing; Tab and Escape on an empty field are left to the parents; nothing types.
TEST_F(MapEditorFixture, KeysRemoveAndLetFocusKeysThrough)
{
    auto& play = field(Functional::play);
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        bool removes;
    };
    auto const shift = juce::ModifierKeys::shiftModifier;
    for (auto const& c :
         { Case { juce::KeyPress(juce::KeyPress::deleteKey), true, true },
           Case { juce::KeyPress(juce::KeyPress::backspaceKey), true, true },
           Case { juce::KeyPress(juce::KeyPress::escapeKey), true, true },
           Case { juce::KeyPress(juce::KeyPress::deleteKey, shift, 0), true, false },
           Case { juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), true, false },
           Case { juce::KeyPress(juce::KeyPress::tabKey), false, false },
           Case { juce::KeyPress('x', {}, 'x'), true, false } })
    {
        SCOPED_TRACE(c.key.getTextDescription());
        play.send(noteOn(65));
        ASSERT_EQ(play.getText(), "F3");
        EXPECT_EQ(play.keyPressed(c.key), c.consumed);
        EXPECT_EQ(play.getText(), c.removes ? "" : "F3");
        EXPECT_EQ(map().assignments(Map::note).empty(), c.removes);
    }
    play.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_FALSE(play.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "Escape on an empty field";
}
} // namespace map_editor_test
} // namespace
