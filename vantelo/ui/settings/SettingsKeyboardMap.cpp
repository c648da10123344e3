/*
 * Fills a tree with one row per function a computer key may trigger, and on apply() turns the rows
 * back into command mappings. Those mappings are the working copy: the constructor reads them
 * through mappedKey(), apply() replaces them, and toXml() reads them again to build what is
 * stored. The steps in apply() therefore have a fixed order. Which groups stand open is kept in a
 * static that one page leaves to the next.
 */
#include "vantelo/ui/settings/SettingsKeyboardMap.h"

#include "kormi/StaticGC.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/KeyboardMapController.h"
#include "vantelo/ui/settings/ControllersCatalogue.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
namespace
{
namespace keyboard_page
{
/** Functions no computer key triggers: the modifiers, encoder navigation and continuous functions. */
bool offeredToKeys(int id)
{
    return !(id >= 0 && id <= 3) && !(id >= 44 && id <= 62) && !isContinuousFunction(id);
}
} // namespace keyboard_page
} // namespace

using KeyboardPage = SettingsComponent::Modules::KeyboardControlsMap;

KeyboardPage::KeyboardControlsMap(KeyboardMapController& controller) : m_controller(controller)
{
    addAndMakeVisible(m_tree);
    auto* root = createControllersRootItem([this](juce::String const& caption, int id) -> KeyMapTree::DataItem* {
        if (!keyboard_page::offeredToKeys(id))
            return nullptr;
        auto* item = new KeyMapTree::DataItem(caption, KeyMapTree::FLAG_KEY, (uint32_t) id);
        // The size check comes first because it bounds the index into m_assigned. A function not
        // flagged there starts with an empty key.
        if (id < KeyboardMapFlags::SIZE && m_controller.m_assigned[(size_t) id] != 0)
            item->m_keyPress = mappedKey(id);
        return item;
    });
    m_tree.rebuild(root, m_pOpennessState);
}

KeyboardPage::KeyboardControlsMap() : KeyboardControlsMap(*Highlander<KeyboardMapController>::instance()) {}

KeyboardPage::~KeyboardControlsMap()
{
    // The initialiser of a local static runs once, so the clean-up is registered when the first
    // page closes and not again.
    static bool const cleanup = [] {
        StaticGC::add([] {
            delete m_pOpennessState;
            m_pOpennessState = nullptr;
        });
        return true;
    }();
    juce::ignoreUnused(cleanup);
    delete m_pOpennessState;
    m_pOpennessState = m_tree.getOpennessState(true).release();
}

juce::KeyPress KeyboardPage::mappedKey(int function, bool* found) const
{
    if (found != nullptr)
        *found = false;
    auto* manager = m_controller.m_pCommandManager;
    if (manager == nullptr)
        return {};
    auto const command = m_controller.m_baseCommandId + function;
    // An unregistered command and one without a key both give an empty key press; only found tells
    // them apart.
    if (manager->getCommandForID(command) == nullptr)
        return {};
    if (found != nullptr)
        *found = true;
    auto const keys = manager->getKeyMappings()->getKeyPressesAssignedToCommand(command);
    return keys.isEmpty() ? juce::KeyPress() : keys.getFirst();
}

void KeyboardPage::apply(bool)
{
    // Clearing first makes a row left empty, or a key moved to another row, lose its old mapping.
    m_controller.unassignAll();
    KeyMapTree::DataItem::recursiveCallbackToSubItems(m_tree.root(), [this](KeyMapTree::DataItem* item) {
        if (!item->isGroup() && item->m_keyPress.getKeyCode() != 0)
            m_controller.assign(item->functionId(), item->m_keyPress);
    });
    if (auto* settings = Highlander<Settings::Manager>::instance())
    {
        // Must follow the assignments above, as toXml() reads the registered commands and not the
        // tree.
        auto const xml = toXml();
        settings->setValue(Settings::Id::keyboard_map, xml.get());
    }
}

std::unique_ptr<juce::XmlElement> KeyboardPage::toXml() const
{
    auto root = std::make_unique<juce::XmlElement>(TAG);
    for (int f = 0; f < KeyboardMapFlags::SIZE; ++f)
    {
        if (m_controller.m_assigned[(size_t) f] == 0)
            continue;
        bool found = false;
        auto const key = mappedKey(f, &found);
        auto const name = KeyboardMapController::funcToString(f);
        if (!found || name.isEmpty())
            continue;
        root->createNewChildElement(name)->setAttribute("key_press", key.getTextDescription());
    }
    return root;
}

void KeyboardPage::resized()
{
    using namespace settings_layout;
    m_tree.setBounds(kInset, kInset, std::max(0, getWidth() - 2 * kInset), std::max(0, getHeight() - 2 * kInset));
}
} // namespace vantelo::ui
