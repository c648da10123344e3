#include "vantelo/ui/settings/KeyMapTree.h"

#include "kormi/StaticGC.h"
#include "kormi/ui/KeyMapEditor.h"
#include "kormi/ui/SVGButton.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/settings/ControllersCatalogue.h"

namespace vantelo::ui
{
namespace
{
namespace key_map_tree
{
constexpr int kKmtIconButton = 27;
constexpr int kKmtIconFader = 28;
constexpr int kKmtIconSettings = 12;
constexpr int kKmtIconCell = 26;
constexpr int kKmtIconInset = 4;
constexpr int kKmtTextGap = 4;
constexpr float kKmtFontHeight = 15.0f;
constexpr int kKmtNameColumn = 180;
constexpr int kKmtSettingsReserve = 30;
constexpr int kKmtSettingsRight = 27;
constexpr int kKmtSettingsWidth = 24;
constexpr int kKmtChannelReserve = 100;
constexpr int kKmtChannelGap = 16;

std::unique_ptr<juce::Drawable> tintedIcon(int icon, juce::Colour colour)
{
    return kormi::ui::SVG::createTinted(icon, colour);
}
} // namespace key_map_tree
} // namespace

using namespace key_map_tree;
using KeyMapViewItem = KeyMapTree::ViewItem;
using KeyMapDataItem = KeyMapTree::DataItem;
using KeyMapRowComponent = KeyMapTree::ViewItem::Component;

//==============================================================================
KeyMapTree::KeyMapTree() : juce::TreeView(juce::String())
{
    setRootItemVisible(false);
}

KeyMapTree::~KeyMapTree()
{
    setRootItem(nullptr);
    m_pRootView.reset();
    m_pRoot.reset();
}

void KeyMapTree::rebuild(DataItem* root, juce::XmlElement const* state)
{
    setRootItem(nullptr);
    if (root != nullptr)
    {
        m_pRootView.reset();
        m_pRootView = std::make_unique<ViewItem>(root);
        setRootItem(m_pRootView.get());
        if (m_pRoot.get() != root)
            m_pRoot.reset(root);
    }
    else
    {
        m_pRootView.reset();
        m_pRoot.reset();
    }
    if (state != nullptr && m_pRootView != nullptr)
        m_pRootView->restoreOpennessState(*state);
}

void KeyMapTree::rebuild()
{
    if (m_pRootView == nullptr)
        return;
    // Re-attaching closes and reopens the hidden root: its groups are made again, so
    // their openness goes through a state.
    auto const state = m_pRootView->getOpennessState();
    setRootItem(nullptr);
    setRootItem(m_pRootView.get());
    if (state != nullptr)
        m_pRootView->restoreOpennessState(*state);
}

//==============================================================================
KeyMapDataItem::DataItem(juce::String const& name, uint32_t flags, uint32_t id)
    : m_name(name), m_id(id), m_uniqueName(id == GROUP_ID ? name : juce::String(id)), m_flags(flags)
{
}

KeyMapDataItem::~DataItem() = default;

KeyMapDataItem* KeyMapDataItem::push(DataItem* child)
{
    if (child == nullptr)
        return nullptr;
    if (child->isGroup())
    {
        auto taken = [this](juce::String const& name) {
            for (auto const& c : m_children)
                if (c->m_uniqueName == name)
                    return true;
            return false;
        };
        juce::String unique = child->m_name;
        for (int n = 2; taken(unique); ++n)
            unique = child->m_name + " (" + juce::String(n) + ")";
        child->m_uniqueName = unique;
    }
    child->m_pParent = this;
    m_children.emplace_back(child);
    return child;
}

void KeyMapDataItem::recursiveCallbackToSubItems(DataItem* item, std::function<void(DataItem*)> const& f)
{
    if (item == nullptr)
        return;
    f(item);
    for (auto const& child : item->m_children)
        recursiveCallbackToSubItems(child.get(), f);
}

KeyMapDataItem* KeyMapDataItem::top() noexcept
{
    auto* item = this;
    while (item->m_pParent != nullptr)
        item = item->m_pParent;
    return item;
}

//==============================================================================
KeyMapViewItem::ViewItem(DataItem* item) : m_pItem(item)
{
    m_pItem->m_pView = this;
    if (m_pDrawableButton == nullptr)
    {
        m_pDrawableButton = tintedIcon(kKmtIconButton, juce::Colours::white).release();
        m_pDrawableFader = tintedIcon(kKmtIconFader, juce::Colours::white).release();
        StaticGC::add([] {
            delete m_pDrawableButton;
            delete m_pDrawableFader;
            m_pDrawableButton = m_pDrawableFader = nullptr;
        });
    }
    setOpen((m_pItem->m_flags & FLAG_OPEN) != 0);
}

KeyMapViewItem::~ViewItem()
{
    // The view deletes the row's component after this destructor: it must not write here.
    if (m_pComponent != nullptr)
        m_pComponent->m_ppSlot = nullptr;
    clearSubItems();
    m_pItem->m_pView = nullptr;
}

bool KeyMapViewItem::mightContainSubItems()
{
    return !m_pItem->m_children.empty();
}

juce::String KeyMapViewItem::getUniqueName() const
{
    return m_pItem->m_uniqueName;
}

void KeyMapViewItem::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    if (getNumSubItems() == 0)
        for (auto const& child : m_pItem->m_children)
            addSubItem(new ViewItem(child.get()));
}

std::unique_ptr<juce::Component> KeyMapViewItem::createItemComponent()
{
    if (!m_pItem->m_children.empty())
        return nullptr;
    return std::make_unique<Component>(m_pItem, &m_pComponent);
}

void KeyMapViewItem::paintItem(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colours::white);
    g.setFont(kKmtFontHeight);
    int x = 0;
    if (!m_pItem->isGroup())
    {
        auto* icon = isContinuousFunction(m_pItem->functionId()) ? m_pDrawableFader : m_pDrawableButton;
        if (icon != nullptr)
            icon->drawWithin(g,
                             juce::Rectangle<float>((float) kKmtIconInset, (float) kKmtIconInset,
                                                    (float) (kKmtIconCell - 2 * kKmtIconInset),
                                                    (float) (kKmtIconCell - 2 * kKmtIconInset)),
                             juce::RectanglePlacement::centred, 1.0f);
        x = std::min(width, kKmtIconCell);
    }
    x += std::min(width - x, kKmtTextGap);
    if (m_pItem->m_name.isNotEmpty())
        g.drawText(m_pItem->m_name, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

juce::Drawable* KeyMapViewItem::getDrawableSettings()
{
    if (m_pDrawableSettings == nullptr)
    {
        m_pDrawableSettings = tintedIcon(kKmtIconSettings, kormi::ui::Constants::Color::STD_OUTLINE).release();
        StaticGC::add([] {
            delete m_pDrawableSettings;
            m_pDrawableSettings = nullptr;
        });
    }
    return m_pDrawableSettings;
}

juce::Drawable* KeyMapViewItem::getDrawableHighlightedSettings()
{
    if (m_pDrawableHighlightedSettings == nullptr)
    {
        m_pDrawableHighlightedSettings = tintedIcon(kKmtIconSettings, juce::Colours::white).release();
        StaticGC::add([] {
            delete m_pDrawableHighlightedSettings;
            m_pDrawableHighlightedSettings = nullptr;
        });
    }
    return m_pDrawableHighlightedSettings;
}

//==============================================================================
KeyMapRowComponent::Component(DataItem* item, Component** slot) : m_ppSlot(slot), m_pItem(item)
{
    *m_ppSlot = this;
    if ((m_pItem->m_flags & FLAG_MIDI) != 0)
    {
        m_pMidiEditor = std::make_unique<ControllerMapEditor>(m_pItem);
        m_pMidiEditor->setTextToShowWhenEmpty("(Unassigned)", juce::Colours::grey);
        m_pMidiEditor->update();
        m_pMidiEditor->onTextChange = [this] { repaint(); };
        addAndMakeVisible(*m_pMidiEditor);
        auto* controller = m_pItem->m_pController;
        if (controller != nullptr && controller->functional().attributes(m_pItem->functionId()) != nullptr)
        {
            m_pSettingsButton =
                std::make_unique<kormi::ui::SVGButton>("Settings", "Settings", -1, juce::Colours::white);
            m_pSettingsButton->m_pNormal = ViewItem::getDrawableSettings();
            m_pSettingsButton->m_pOver = ViewItem::getDrawableHighlightedSettings();
            m_pSettingsButton->onClick = [this] { showSettings(); };
            addAndMakeVisible(*m_pSettingsButton);
        }
    }
    else if ((m_pItem->m_flags & FLAG_KEY) != 0)
    {
        m_pKeyEditor = std::make_unique<kormi::ui::KeyMapEditor>();
        m_pKeyEditor->setMouseCursor(juce::MouseCursor::IBeamCursor);
        m_pKeyEditor->setWantsKeyboardFocus(true);
        m_pKeyEditor->m_placeholder = "(Unassigned)";
        m_pKeyEditor->m_placeholderColour = juce::Colours::grey;
        m_pKeyEditor->m_accept = [this](kormi::ui::KeyMapEditor const* editor, juce::KeyPress const& key) {
            return preAssign(editor, key);
        };
        m_pKeyEditor->m_changed = [item = m_pItem](kormi::ui::KeyMapEditor const*, juce::KeyPress const& key) {
            item->m_keyPress = key;
        };
        m_pKeyEditor->m_key = m_pItem->m_keyPress;
        m_pKeyEditor->repaint();
        addAndMakeVisible(*m_pKeyEditor);
    }
}

KeyMapRowComponent::~Component()
{
    if (m_ppSlot != nullptr)
        *m_ppSlot = nullptr;
    m_pSettingsButton.reset();
    m_pKeyEditor.reset();
    m_pMidiEditor.reset();
}

void KeyMapRowComponent::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    if (m_pSettingsButton != nullptr)
        m_pSettingsButton->setBounds(w - kKmtSettingsRight, 3, kKmtSettingsWidth, std::max(0, h - 6));
    int const a = m_pMidiEditor != nullptr ? w - std::min(w, kKmtSettingsReserve) : w;
    int const c = std::min(a, kKmtNameColumn);
    if (m_pKeyEditor != nullptr)
        m_pKeyEditor->setBounds(c + 1, 1, std::max(0, a - c - 2), std::max(0, h - 2));
    if (m_pMidiEditor != nullptr)
        m_pMidiEditor->setBounds(c + 1, 1, std::max(0, a - c - std::min(a - c, kKmtChannelReserve) - 2),
                                 std::max(0, h - 2));
}

void KeyMapRowComponent::paint(juce::Graphics& g)
{
    if (m_pMidiEditor == nullptr || m_pMidiEditor->m_channel == -1)
        return;
    int const w = getWidth();
    int const x0 = std::min(w, m_pMidiEditor->getWidth() + kKmtNameColumn);
    g.setColour(juce::Colours::white);
    g.setFont(kKmtFontHeight);
    g.drawText("Channel " + juce::String(m_pMidiEditor->m_channel), x0 + kKmtChannelGap, 0, w - x0, getHeight(),
               juce::Justification::centredLeft, true);
}

bool KeyMapRowComponent::sameKey(juce::KeyPress const& a, juce::KeyPress const& b)
{
    if (a.getModifiers() != b.getModifiers())
        return false;
    auto const ca = a.getTextCharacter();
    auto const cb = b.getTextCharacter();
    if (ca != cb && ca != 0 && cb != 0)
        return false;
    int const ka = a.getKeyCode();
    int const kb = b.getKeyCode();
    if (ka == kb)
        return true;
    return ka <= 255 && kb <= 255 && ka >= 0 && kb >= 0
           && juce::CharacterFunctions::toLowerCase((juce::juce_wchar) ka)
                  == juce::CharacterFunctions::toLowerCase((juce::juce_wchar) kb);
}

bool KeyMapRowComponent::preAssign(kormi::ui::KeyMapEditor const*, juce::KeyPress const& key)
{
    auto* own = m_pItem;
    DataItem::recursiveCallbackToSubItems(own->top(), [own, &key](DataItem* node) {
        if (node == own || node->m_keyPress.getKeyCode() == 0 || !sameKey(node->m_keyPress, key))
            return;
        node->m_keyPress = juce::KeyPress();
        if (node->m_pView != nullptr && node->m_pView->m_pComponent != nullptr)
            if (auto* field = node->m_pView->m_pComponent->m_pKeyEditor.get())
            {
                field->m_key = node->m_keyPress;
                field->repaint();
            }
    });
    return true;
}

void KeyMapRowComponent::showSettings()
{
    auto* dialog = new SettingsComponent(m_pItem);
    juce::Component::SafePointer<KeyMapRowComponent> self(this);
    kormi::ui::ModalWindow::show(
        dialog,
        [self](int) {
            if (self != nullptr && self->m_pMidiEditor != nullptr)
                kormi::ui::grabKeyboardFocus(*self->m_pMidiEditor);
        },
        true);
}
} // namespace vantelo::ui
