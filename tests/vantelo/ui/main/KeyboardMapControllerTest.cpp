/*
 * Binds keys through the stored map or the defaults, sends key presses in and checks what comes
 * out. A press enters KeyInput, the command manager finds the command bound to that key, and the
 * map, listening to the manager, turns the command back into a function number. Arranger functions
 * end in the recording Functional, MIDI-editor functions in the map's listeners, each first with
 * value 0 and then with 127. Command ids are the function number plus 39 throughout. Bindings must
 * be made by load() or setDefaults() before a key is pressed.
 */
#include "vantelo/ui/main/KeyboardMapController.h"

#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
namespace keyboard_map_test
{
using vantelo::ui::KeyboardMapController;
using Calls = std::vector<std::pair<int, int>>;

/** The arranger function map, recording what it is asked to do. */
struct RecordingFunctional : vantelo::MidiController::Functional
{
    // The base is built over null because process() is overridden here and just appends to the
    // caller's vector, which must outlive this object.
    explicit RecordingFunctional(Calls& calls) : Functional(nullptr), m_calls(calls) {}
    void process(int id, int value) override { m_calls.emplace_back(id, value); }
    Calls& m_calls;
};

/** Lists and accepts the keyboard map's commands, as the command target does. */
struct MapTarget : juce::ApplicationCommandTarget
{
    explicit MapTarget(KeyboardMapController& map) : m_map(map) {}
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // A nonzero entry in m_assigned marks a function that has a key; functions without one are not
    // offered to the manager.
    void getAllCommands(juce::Array<juce::CommandID>& ids) override
    {
        for (int f = 0; f < KeyboardMapController::SIZE; ++f)
            if (m_map.m_assigned[static_cast<size_t>(f)] != 0)
                ids.add(m_map.m_baseCommandId + f);
    }
    // Every command is reported active, since JUCE does not run a disabled command for its key.
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo& info) override { info.setActive(true); }
    // The effect comes from the map's applicationCommandInvoked(), so performing has nothing to do
    // but report success.
    bool perform(InvocationInfo const&) override { return true; }
    KeyboardMapController& m_map;
};

// A keyboard map with its manager, target and key input, wired without a window. The manager is
// declared first, so it is built before the objects that refer to it and destroyed after them. The
// page check captures this, so a Rig has to stay where it was constructed.
struct Rig
{
    Rig()
    {
        m_map.m_functional = std::make_unique<RecordingFunctional>(m_calls);
        m_map.m_isArrangerSelected = [this] { return m_arrangerInFront; };
        m_manager.setFirstCommandTarget(&m_target);
    }
    // The manager keeps a plain pointer to m_target, which is destroyed before the manager, so it
    // is detached first.
    ~Rig() { m_manager.setFirstCommandTarget(nullptr); }

    // Walks the table upwards, so the ids come out in ascending order: function 7 gives 46,
    // function 411 gives 450.
    std::vector<int> assignedCommands() const
    {
        std::vector<int> ids;
        for (int f = 0; f < KeyboardMapController::SIZE; ++f)
            if (m_map.m_assigned[static_cast<size_t>(f)] != 0)
                ids.push_back(f + 39);
        return ids;
    }
    /** A key as the window system gives it, through the main component's key listener. */
    bool press(juce::KeyPress const& key) { return m_input.keyPressed(key, nullptr); }

    juce::ApplicationCommandManager m_manager;
    KeyboardMapController m_map { m_manager };
    MapTarget m_target { m_map };
    KeyboardMapController::KeyInput m_input { m_manager };
    Calls m_calls;
    bool m_arrangerInFront = true;
};

// The stored map: what binds, what is skipped, what falls back to the defaults.
TEST(KeyboardMapController, LoadsTheStoredMap)
{
    struct Case
    {
        char const* name;
        char const* xml;
        // Must be listed by ascending function id, because the resulting ids are compared in order
        // with assignedCommands().
        std::vector<std::pair<int, char const*>> expected; // function id, key
        bool defaults;
    };
    std::vector<Case> const cases {
        { "valid, unknown tag, no key_press",
          "<ui::keyboard_map><syncro_play key_press=\"shift + T\"/><no_such_function key_press=\"A\"/>"
          "<tempo_up/></ui::keyboard_map>",
          { { 7, "shift + T" } },
          false },
        { "numbered and editor names",
          "<ui::keyboard_map><view_set_2 key_press=\"F2\"/>"
          "<midi_editor_grid_size_plus key_press=\"G\"/><midi_editor_grid_size_minus key_press=\"shift + G\"/></ui::keyboard_map>",
          { { 28, "F2" }, { 407, "G" }, { 408, "shift + G" } },
          false },
        { "one function twice keeps the last",
          "<ui::keyboard_map><memory_next key_press=\"P\"/><memory_next key_press=\"L\"/></ui::keyboard_map>",
          { { 300, "L" } },
          false },
        { "root tag ignoring case",
          "<UI::Keyboard_Map><lyrics_next key_press=\".\"/></UI::Keyboard_Map>",
          { { 102, "." } },
          false },
        { "no children", "<ui::keyboard_map/>", {}, false },
        { "wrong root", "<keyboard><syncro_play key_press=\"A\"/></keyboard>", {}, true },
        { "bad XML", "<ui::keyboard_map><syncro_play key_press=\"A\"></ui::keyboard_map>", {}, true },
        { "empty", "", {}, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Has to be set before load(), which reads the map from this option.
        vantelo::Settings::AutoReinstate stored(vantelo::Settings::Id::keyboard_map, juce::String(c.xml));
        rig.m_map.load();
        // The wrong-root and bad-XML cases both put syncro_play, function 7, on A. Finding it on
        // "[" shows that the entry was dropped and the defaults were used.
        if (c.defaults)
        {
            EXPECT_EQ(rig.assignedCommands().size(), 72u);
            EXPECT_EQ(rig.m_map.keyOf(7), juce::KeyPress::createFromDescription("["));
            continue;
        }
        std::vector<int> ids;
        for (auto const& [function, key] : c.expected)
        {
            ids.push_back(function + 39);
            EXPECT_EQ(rig.m_map.keyOf(function), juce::KeyPress::createFromDescription(key)) << function;
        }
        // For the root without children both sides are empty: a valid map with no entries leaves
        // everything unbound and does not bring the defaults back.
        EXPECT_EQ(rig.assignedCommands(), ids);
        EXPECT_EQ(rig.m_manager.getNumCommands(), static_cast<int>(ids.size()));
    }
    // A replaced key leaves nothing behind: the first key of a duplicate no longer invokes.
    Rig rig;
    vantelo::Settings::AutoReinstate stored(
        vantelo::Settings::Id::keyboard_map,
        juce::String(
            "<ui::keyboard_map><memory_next key_press=\"P\"/><memory_next key_press=\"L\"/></ui::keyboard_map>"));
    rig.m_map.load();
    EXPECT_FALSE(rig.press(juce::KeyPress('p', 0, 'p')));
    EXPECT_TRUE(rig.press(juce::KeyPress('l', 0, 'l')));
    // One key press yields both calls, the release value 0 before the press value 127.
    EXPECT_EQ(rig.m_calls, (Calls { { 300, 0 }, { 300, 127 } }));
}

// The defaults: 72 commands from 46 to 450, the table's keys, the same after a second call.
TEST(KeyboardMapController, DefaultsTwiceGiveTheSameSeventyTwoKeys)
{
    // The same Rig serves both rounds, so the second setDefaults() runs over the bindings of the
    // first and would show any left behind or doubled.
    Rig rig;
    struct Key
    {
        int function;
        char const* key;
    };
    std::vector<Key> const samples { { 7, "[" },          { 21, "cursor up" },  { 37, "F11" },       { 72, "0" },
                                     { 80, "backspace" }, { 81, "shift + 1" },  { 85, "shift + 5" }, { 99, "=" },
                                     { 257, "Z" },        { 301, "Q" },         { 303, "E" },        { 316, "K" },
                                     { 401, "\\" },       { 402, "shift + E" }, { 411, "shift + Q" } };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        rig.m_map.setDefaults();
        auto const ids = rig.assignedCommands();
        ASSERT_EQ(ids.size(), 72u);
        // The lowest function with a default key is 7, and 7 + 39 = 46; the highest is 411, and
        // 411 + 39 = 450.
        EXPECT_EQ(ids.front(), 46);
        EXPECT_EQ(ids.back(), 450);
        EXPECT_EQ(rig.m_manager.getNumCommands(), 72);
        for (auto const& s : samples)
            EXPECT_EQ(rig.m_map.keyOf(s.function), juce::KeyPress::createFromDescription(s.key)) << s.function;
        // Letters are bound lower-case; "E" and "shift + E" are different keys.
        auto const* info = rig.m_manager.getCommandForID(39 + 303);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->defaultKeypresses[0].getKeyCode(), 'e');
        EXPECT_EQ(info->shortName, "E");
        EXPECT_TRUE(info->categoryName.isEmpty());
        EXPECT_NE(rig.m_map.keyOf(303), rig.m_map.keyOf(402));
        // Function 63 is on plain 1 and 81 on shift + 1, so the modifier has to be part of the
        // comparison.
        EXPECT_NE(rig.m_map.keyOf(63), rig.m_map.keyOf(81));
    }
    EXPECT_TRUE(rig.m_map.keyOf(5).getKeyCode() == 0) << "play has no default key";
}

// Arranger functions run as a release then a press, only while the arranger page is in front.
TEST(KeyboardMapController, ArrangerFunctionsOnlyOnTheArrangerPage)
{
    Rig rig;
    rig.m_map.setDefaults();
    // Invocations reach the map through this registration. It is undone at the end of the test
    // because the map is destroyed before the manager.
    rig.m_manager.addListener(&rig.m_map);
    EXPECT_TRUE(rig.press(juce::KeyPress('[', 0, '[')));
    EXPECT_EQ(rig.m_calls, (Calls { { 7, 0 }, { 7, 127 } }));
    rig.m_calls.clear();
    // The page is asked for at each press, so changing the flag takes effect without binding the
    // keys again.
    rig.m_arrangerInFront = false;
    rig.press(juce::KeyPress('[', 0, '['));
    rig.press(juce::KeyPress('q', 0, 'q'));
    EXPECT_TRUE(rig.m_calls.empty());
    rig.m_arrangerInFront = true;
    rig.press(juce::KeyPress('q', 0, 'q'));
    EXPECT_EQ(rig.m_calls, (Calls { { 301, 0 }, { 301, 127 } }));
    // A fixed command's invocation is not the map's.
    rig.m_calls.clear();
    // Id 27 lies below the first map command; 27 - 39 is negative and names no function.
    rig.m_map.applicationCommandInvoked(juce::ApplicationCommandTarget::InvocationInfo(27));
    EXPECT_TRUE(rig.m_calls.empty());
    rig.m_manager.removeListener(&rig.m_map);
}

// MIDI-editor actions go to the listeners, (f, 0) then (f, 127), each from the first listener on.
TEST(KeyboardMapController, EditorActionsOfferedToTheListeners)
{
    // Takes every press (127), but a release (0) only when told to, so the two values can end at
    // different listeners.
    struct Editor : KeyboardMapController::Listener
    {
        explicit Editor(bool takesRelease) : m_takesRelease(takesRelease) {}
        bool processKeyPress(int function, int value) override
        {
            m_seen.emplace_back(function, value);
            return value == 127 || m_takesRelease;
        }
        bool m_takesRelease;
        Calls m_seen;
    };
    Rig rig;
    rig.m_map.setDefaults();
    rig.m_manager.addListener(&rig.m_map);
    Editor first(false), second(true);
    rig.m_map.addListener(&first);
    // Adding the same listener again has no effect; otherwise it would be offered each action
    // twice.
    rig.m_map.addListener(&first);
    rig.m_map.addListener(&second);
    EXPECT_EQ(rig.m_map.m_listeners.size(), 2u);
    rig.m_arrangerInFront = false; // whichever page is in front
    EXPECT_TRUE(rig.press(juce::KeyPress('q', juce::ModifierKeys::shiftModifier, 'Q')));
    // The first editor declines (411, 0), which passes on to the second. The offer of (411, 127)
    // starts again at the first, which takes it, so the second never sees it.
    EXPECT_EQ(first.m_seen, (Calls { { 411, 0 }, { 411, 127 } }));
    EXPECT_EQ(second.m_seen, (Calls { { 411, 0 } })) << "the press was taken by the first";
    rig.m_map.removeListener(&first);
    EXPECT_EQ(rig.m_map.m_listeners, std::vector<KeyboardMapController::Listener*>({ &second }));
    // The map holds plain pointers, and both editors are destroyed before the Rig, so they are
    // removed here.
    rig.m_map.removeListener(&second);
    rig.m_manager.removeListener(&rig.m_map);
}

// X11 reports shift + 1 as '!' with shift: the binding "shift + 1" still fires; plain keys stay.
TEST(KeyboardMapController, ShiftedDigitsAreNormalised)
{
    Rig rig;
    rig.m_map.setDefaults();
    rig.m_manager.addListener(&rig.m_map);
    auto const shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        int code;
        int function;
    };
    // Each symbol stands for the digit on its key: '%' with shift is looked up as shift + 5, which
    // is function 85.
    for (auto const c : { Case { '!', 81 }, Case { '@', 82 }, Case { '#', 83 }, Case { '$', 84 }, Case { '%', 85 } })
    {
        rig.m_calls.clear();
        EXPECT_TRUE(rig.press(juce::KeyPress(c.code, shift, static_cast<juce::juce_wchar>(c.code)))) << c.function;
        EXPECT_EQ(rig.m_calls, (Calls { { c.function, 0 }, { c.function, 127 } }));
    }
    EXPECT_EQ(KeyboardMapController::normalise(juce::KeyPress('!', 0, '!')).getKeyCode(), '!') << "no shift: kept";
    // A digit that already arrives as a digit with shift passes through with its key code
    // unchanged.
    EXPECT_EQ(KeyboardMapController::normalise(juce::KeyPress('1', shift, 0)).getKeyCode(), '1');
    rig.m_calls.clear();
    rig.press(juce::KeyPress('1', 0, '1'));
    // Without shift the same key runs function 63 and not 81.
    EXPECT_EQ(rig.m_calls, (Calls { { 63, 0 }, { 63, 127 } }));
    rig.m_manager.removeListener(&rig.m_map);
}
} // namespace keyboard_map_test
} // namespace
