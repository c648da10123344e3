/*
 * Binds computer keys to numbered functions by registering one command per function with the
 * application command manager. A binding comes from the stored XML map or the default table, gets
 * its number from funcFromString and is registered by assign. A key press enters through KeyInput,
 * which offers it to a visible on-screen keyboard first and otherwise to the manager's key
 * mappings; the manager then reports the command to applicationCommandInvoked, which runs an
 * arranger function or asks the listeners. The load() without arguments has to run for this last
 * step, since it makes the controller a listener of the manager.
 */
#include "vantelo/ui/main/KeyboardMapController.h"

#include "vantelo/settings/Options.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace keyboard_map
{
constexpr char const* ROOT_TAG = "ui::keyboard_map";
constexpr char const* KEY_ATTRIBUTE = "key_press";

// Function ids 401 to 411, in order.
constexpr char const* EDITOR_NAMES[] = {
    "midi_editor_start_recording",       "midi_editor_toggle_mode",        "midi_editor_zoom_horizontal_plus",
    "midi_editor_zoom_horizontal_minus", "midi_editor_zoom_vertical_plus", "midi_editor_zoom_vertical_minus",
    "midi_editor_grid_size_plus",        "midi_editor_grid_size_minus",    "midi_editor_toogle_snap",
    "midi_editor_toogle_triplet",        "midi_editor_show_quantize",
};

// Both members are text, turned into a function id and a KeyPress by setDefaults; an entry whose
// name has no id is dropped by assign.
struct Binding
{
    char const* function;
    char const* key;
};

// The default map, in the order it is assigned.
constexpr Binding DEFAULTS[] = {
    { "syncro_play", "[" },
    { "syncro_stop", "]" },
    { "percussion_only", ";" },
    { "chords_locked", "'" },
    { "tempo_up", "cursor up" },
    { "tempo_down", "cursor down" },
    { "tempo_lock", "/" },
    { "transposition_up", "cursor right" },
    { "transposition_down", "cursor left" },
    { "view_set_1", "F1" },
    { "view_set_2", "F2" },
    { "view_set_3", "F3" },
    { "view_set_4", "F4" },
    { "view_set_5", "F5" },
    { "view_set_6", "F6" },
    { "view_set_7", "F7" },
    { "view_set_8", "F8" },
    { "view_set_9", "F9" },
    { "view_set_10", "F10" },
    { "view_set_11", "F11" },
    { "tree_file_set_1", "1" },
    { "tree_file_set_2", "2" },
    { "tree_file_set_3", "3" },
    { "tree_file_set_4", "4" },
    { "tree_file_set_5", "5" },
    { "tree_file_set_6", "6" },
    { "tree_file_set_7", "7" },
    { "tree_file_set_8", "8" },
    { "tree_file_set_9", "9" },
    { "tree_file_set_10", "0" },
    { "tree_file_back", "backspace" },
    { "tree_page_set_1", "shift + 1" },
    { "tree_page_set_2", "shift + 2" },
    { "tree_page_set_3", "shift + 3" },
    { "tree_page_set_4", "shift + 4" },
    { "tree_page_set_5", "shift + 5" },
    { "tree_page_prev", "-" },
    { "tree_page_next", "=" },
    { "lyrics_next", "." },
    { "lyrics_prev", "," },
    { "style_section_intro_3", "Z" },
    { "style_section_bridge_1", "X" },
    { "style_section_bridge_2", "C" },
    { "style_section_bridge_3", "V" },
    { "style_section_bridge_4", "B" },
    { "style_section_bridge_5", "N" },
    { "style_section_ending_1", "M" },
    { "memory_prev", "O" },
    { "memory_next", "P" },
    { "bank_memory_1", "Q" },
    { "bank_memory_2", "W" },
    { "bank_memory_3", "E" },
    { "bank_memory_4", "R" },
    { "bank_memory_5", "T" },
    { "bank_memory_6", "Y" },
    { "bank_memory_7", "U" },
    { "bank_memory_8", "I" },
    { "bank_memory_9", "A" },
    { "bank_memory_10", "S" },
    { "bank_memory_11", "D" },
    { "bank_memory_12", "F" },
    { "bank_memory_13", "G" },
    { "bank_memory_14", "H" },
    { "bank_memory_15", "J" },
    { "bank_memory_16", "K" },
    { "midi_editor_start_recording", "\\" },
    { "midi_editor_zoom_horizontal_plus", "shift + T" },
    { "midi_editor_zoom_horizontal_minus", "shift + R" },
    { "midi_editor_zoom_vertical_plus", "shift + H" },
    { "midi_editor_zoom_vertical_minus", "shift + G" },
    { "midi_editor_show_quantize", "shift + Q" },
    { "midi_editor_toggle_mode", "shift + E" },
};
static_assert(std::size(DEFAULTS) == 72);

// Shifted characters of a US layout and the key under them.
constexpr std::pair<char, char> SHIFTED[] = {
    { '!', '1' }, { '@', '2' },  { '#', '3' }, { '$', '4' }, { '%', '5' }, { '^', '6' },  { '&', '7' },
    { '*', '8' }, { '(', '9' },  { ')', '0' }, { '_', '-' }, { '+', '=' }, { '{', '[' },  { '}', ']' },
    { ':', ';' }, { '"', '\'' }, { '<', ',' }, { '>', '.' }, { '?', '/' }, { '|', '\\' }, { '~', '`' },
};

/** Letters as the command manager's mappings want them: lower-case. */
juce::KeyPress lowerCased(juce::KeyPress const& key)
{
    // Only plain letters change: Q (81) becomes q (113), while cursor and function keys have codes
    // above 128 and keep them. The text character is set to 0, which JUCE's key comparison matches
    // with any character.
    auto const code = key.getKeyCode();
    if (code < 128 && juce::CharacterFunctions::isLetter(static_cast<juce::juce_wchar>(code)))
        return juce::KeyPress(
            static_cast<int>(juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(code))),
            key.getModifiers(), 0);
    return juce::KeyPress(code, key.getModifiers(), 0);
}
} // namespace keyboard_map
} // namespace

// Binds nothing yet; load() sets the map and starts listening. The command manager is not owned
// and has to outlive the controller's use of it.
KeyboardMapController::KeyboardMapController(juce::ApplicationCommandManager& manager)
    : m_pCommandManager(&manager), m_functional(std::make_unique<MidiController::Functional>(nullptr))
{
}

KeyboardMapController::~KeyboardMapController() = default;

void KeyboardMapController::assign(int function, juce::KeyPress const& key)
{
    // An id out of range, such as the -1 of an unknown name, is ignored.
    if (function < 0 || function >= SIZE)
        return;
    auto const id = m_baseCommandId + function;
    // Registering an id again only replaces its record and keeps the old key bound.
    if (m_pCommandManager->getCommandForID(id) != nullptr)
        m_pCommandManager->removeCommand(id);
    auto const bound = keyboard_map::lowerCased(key);
    juce::ApplicationCommandInfo info(id);
    // The key's description serves as the command's name, because JUCE expects a registered
    // command to have one.
    auto const text = bound.getTextDescription();
    info.setInfo(text, text, {}, 0);
    info.addDefaultKeypress(bound.getKeyCode(), bound.getModifiers());
    m_pCommandManager->registerCommand(info);
    m_assigned[static_cast<size_t>(function)] = 1;
}

void KeyboardMapController::unassignAll()
{
    // Only flagged functions are removed, so commands that this controller did not register stay
    // in the manager.
    for (int function = 0; function < SIZE; ++function)
        if (m_assigned[static_cast<size_t>(function)] != 0)
        {
            m_pCommandManager->removeCommand(m_baseCommandId + function);
            m_assigned[static_cast<size_t>(function)] = 0;
        }
}

void KeyboardMapController::setDefaults()
{
    unassignAll();
    for (auto const& binding : keyboard_map::DEFAULTS)
        assign(funcFromString(binding.function), juce::KeyPress::createFromDescription(binding.key));
}

void KeyboardMapController::load(juce::XmlElement const& map)
{
    // Clearing first leaves a function that the map does not name without a key; the defaults are
    // not mixed in.
    unassignAll();
    for (auto* child : map.getChildIterator())
    {
        if (!child->hasAttribute(keyboard_map::KEY_ATTRIBUTE))
            continue;
        // The child's tag is the function name. An unknown name is skipped, so the entries after
        // it are still bound.
        auto const function = funcFromString(child->getTagName());
        if (function < 0 || function >= SIZE)
            continue;
        assign(function, juce::KeyPress::createFromDescription(child->getStringAttribute(keyboard_map::KEY_ATTRIBUTE)));
    }
}

void KeyboardMapController::load()
{
    // Without a stored map, or with another root tag, the defaults are used. A stored map with the
    // right root but no children leaves every function without a key.
    auto const stored = Settings::getXml(Settings::Id::keyboard_map);
    if (stored != nullptr && stored->getTagName().equalsIgnoreCase(keyboard_map::ROOT_TAG))
        load(*stored);
    else
        setDefaults();
    m_pCommandManager->addListener(this);
}

int KeyboardMapController::funcFromString(juce::String const& name)
{
    // Editor names are tried first and get their id from their position:
    // midi_editor_zoom_horizontal_plus at index 2 becomes 403.
    for (int i = 0; i < static_cast<int>(std::size(keyboard_map::EDITOR_NAMES)); ++i)
        if (name == keyboard_map::EDITOR_NAMES[i])
            return FIRST_EDITOR_FUNCTION + i;
    return MidiController::Functional::funcFromString(name);
}

juce::String KeyboardMapController::funcToString(int function)
{
    if (function >= FIRST_EDITOR_FUNCTION && function < SIZE)
        return keyboard_map::EDITOR_NAMES[function - FIRST_EDITOR_FUNCTION];
    return MidiController::Functional::funcToString(function);
}

juce::KeyPress KeyboardMapController::keyOf(int function) const
{
    // The range test has to come first, as it guards the array index. The key returned below is
    // the lower-cased one that assign registered, not the text of the map.
    if (function < 0 || function >= SIZE || m_assigned[static_cast<size_t>(function)] == 0)
        return {};
    auto const* info = m_pCommandManager->getCommandForID(m_baseCommandId + function);
    return info != nullptr && !info->defaultKeypresses.isEmpty() ? info->defaultKeypresses[0] : juce::KeyPress();
}

void KeyboardMapController::addListener(Listener* listener)
{
    // A null or repeated listener is ignored, so none is asked twice per value. The pointers are
    // not owned: a listener has to be removed before it is destroyed.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void KeyboardMapController::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void KeyboardMapController::applicationCommandInvoked(juce::ApplicationCommandTarget::InvocationInfo const& info)
{
    // Reverses the sum made in assign: command 440 minus the base 39 gives function 401. Commands
    // outside the map's range are ignored.
    auto const function = info.commandID - m_baseCommandId;
    if (function < 0 || function >= SIZE)
        return;
    auto const arrangerSelected = [this] { return m_isArrangerSelected && m_isArrangerSelected(); };
    if (function <= LAST_ARRANGER_FUNCTION)
    {
        // A release then a press: every key press is one fresh press.
        if (!arrangerSelected())
            return;
        m_functional->process(function, 0);
        // Asked again, because the release just processed may have changed the page in front.
        if (arrangerSelected())
            m_functional->process(function, 127);
        return;
    }
    // Each value makes its own round. The break ends only that round, so a listener that takes the
    // release does not keep the press from being offered.
    for (int const value : { 0, 127 })
    {
        // A copy: a listener may add or remove listeners while it is called.
        auto const listeners = m_listeners;
        for (auto* listener : listeners)
            if (listener->processKeyPress(function, value))
                break;
    }
}

juce::KeyPress KeyboardMapController::normalise(juce::KeyPress const& key)
{
    if (!key.getModifiers().isShiftDown())
        return key;
    // '!' with shift becomes '1' with shift and so finds the default for tree_page_set_1. Letters
    // need no entry, since the mappings compare them without case.
    for (auto const& [shifted, plain] : keyboard_map::SHIFTED)
        if (key.getKeyCode() == shifted)
            return juce::KeyPress(plain, key.getModifiers(), key.getTextCharacter());
    return key;
}

namespace
{
namespace keyboard_map
{
juce::Component::SafePointer<juce::MidiKeyboardComponent>& onScreenNoteKeys()
{
    // One pointer serves all KeyInput objects. A SafePointer turns null when its component is
    // deleted, so noteKeys does not meet a dangling keyboard.
    static juce::Component::SafePointer<juce::MidiKeyboardComponent> keyboard;
    return keyboard;
}
} // namespace keyboard_map
} // namespace

void KeyboardMapController::KeyInput::setNoteKeys(juce::MidiKeyboardComponent* keyboard)
{
    keyboard_map::onScreenNoteKeys() = keyboard;
}

juce::MidiKeyboardComponent* KeyboardMapController::KeyInput::noteKeys()
{
    auto* keyboard = keyboard_map::onScreenNoteKeys().getComponent();
    if (keyboard == nullptr || !keyboard->isShowing())
        return nullptr;
    if (dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return nullptr;
    return keyboard;
}

bool KeyboardMapController::KeyInput::keyPressed(juce::KeyPress const& key, juce::Component* origin)
{
    // The keyboard with the focus has taken its keys before any listener is asked.
    if (auto* keyboard = noteKeys(); keyboard != nullptr && keyboard->keyPressed(key))
        return true;
    // The on-screen keyboard was given the key as it came; the mappings get it normalised, because
    // the bindings use the unshifted character.
    auto* mappings = m_manager.getKeyMappings();
    return mappings != nullptr && mappings->keyPressed(normalise(key), origin);
}

bool KeyboardMapController::KeyInput::keyStateChanged(bool isKeyDown, juce::Component* origin)
{
    // Every change goes to the keyboard (a release must reach it whatever else takes it).
    bool used = false;
    if (auto* keyboard = noteKeys())
        used = keyboard->keyStateChanged(isKeyDown);
    auto* mappings = m_manager.getKeyMappings();
    // The mappings stand first in the expression, because || would skip them if used were tested
    // before them and true, and they would miss the change.
    return (mappings != nullptr && mappings->keyStateChanged(isKeyDown, origin)) || used;
}
} // namespace vantelo::ui
