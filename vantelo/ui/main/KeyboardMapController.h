#pragma once

#include "kormi/Highlander.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class MidiKeyboardComponent;
} // namespace juce

namespace vantelo::ui
{
/*  The keyboard map's share of the command ids: function id f owns the command
    m_baseCommandId + f, and m_assigned[f] is set while that command is registered with
    a key. The command target and the key-map settings page read it.
*/
struct KeyboardMapFlags
{
    static constexpr int SIZE = 412;
    int32_t m_baseCommandId = 39;
    std::array<uint8_t, SIZE> m_assigned {};
};

/*  Computer keys to arranger functions (ids 0 to 400, through a function map with no
    MIDI controller) and to the MIDI editor's actions (401 to 411, offered to the
    listeners). Each bound function is a command of the command manager whose default
    key is its binding; as a listener of the manager the controller turns every invoked
    keyboard-map command into a release (value 0) then a press (127).

    Keys are registered lower-case (the command manager's mappings compare letters
    without case, and an upper-case letter without shift is not a key one can press);
    a command is removed before it is registered again, so a function named twice keeps
    its last key. Message thread only.
*/
class KeyboardMapController : public Highlander<KeyboardMapController>,
                              public juce::ApplicationCommandManagerListener,
                              public KeyboardMapFlags
{
public:
    /** Receives the MIDI-editor actions; true when it took the call (no one else is asked). */
    class Listener
    {
    public:
        virtual bool processKeyPress(int function, int value) = 0;
        virtual ~Listener() = default;
    };

    static constexpr int FIRST_EDITOR_FUNCTION = 401;
    static constexpr int LAST_ARRANGER_FUNCTION = 400;

    explicit KeyboardMapController(juce::ApplicationCommandManager& manager);
    ~KeyboardMapController() override;

    /** Registers command 39 + function with key as its one default key and sets the flag. */
    void assign(int function, juce::KeyPress const& key);
    /** Removes every assigned command (ascending) and clears the flags. */
    void unassignAll();
    /** Unassigns everything, then binds the 72 default keys in their order. */
    void setDefaults();
    /*  The start-up step: the stored map of option 113 when its root is "ui::keyboard_map"
        (ignoring case), else the defaults; then listens to the command manager.
    */
    void load();
    /** Binds an element of the stored form: root "ui::keyboard_map", one child per function. */
    void load(juce::XmlElement const& map);

    /** 401 to 411 for the MIDI editor's names, else the arranger function map's id, or -1. */
    static int funcFromString(juce::String const& name);
    /** The stored name of a function id; "" for an unnamed id. */
    static juce::String funcToString(int function);
    /** The key bound to a function (first default key of its command), or an invalid key. */
    juce::KeyPress keyOf(int function) const;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    void applicationCommandInvoked(juce::ApplicationCommandTarget::InvocationInfo const& info) override;
    void applicationCommandListChanged() override {}

    /*  Turns a key as the window system reports it into the key the map binds: X11 gives
        shift + 1 as '!' with shift, which is mapped back to '1' with shift (US layout).
    */
    static juce::KeyPress normalise(juce::KeyPress const& key);

    /*  The key listener the main component installs: normalises, then the command
        manager's mappings. While an on-screen keyboard that plays notes from computer keys
        is shown (noteKeys), the keys it maps play it wherever the focus is (a clicked
        button, a browser), and the commands do not act on them; a text field that has
        the focus keeps its keys.
    */
    class KeyInput : public juce::KeyListener
    {
    public:
        explicit KeyInput(juce::ApplicationCommandManager& manager) : m_manager(manager) {}
        bool keyPressed(juce::KeyPress const& key, juce::Component* origin) override;
        bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;

        /** The on-screen keyboard that takes computer keys, or null (its owner sets and clears it). */
        static void setNoteKeys(juce::MidiKeyboardComponent* keyboard);

    private:
        /** The keyboard of setNoteKeys when it is shown and no text field has the focus. */
        static juce::MidiKeyboardComponent* noteKeys();

        juce::ApplicationCommandManager& m_manager;
    };

    juce::ApplicationCommandManager* m_pCommandManager;
    /** Performs the arranger functions; replaceable (tests record what it is given). */
    std::unique_ptr<MidiController::Functional> m_functional;
    std::vector<Listener*> m_listeners;
    /** Whether the arranger page is the main tab in front; unset: never. */
    std::function<bool()> m_isArrangerSelected;

private:
    JUCE_DECLARE_NON_COPYABLE(KeyboardMapController)
};
} // namespace vantelo::ui
