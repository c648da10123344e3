/*
 * Shows an instrument's layers as a tree and keeps the rows, the selected layer and the listeners
 * in step. A rebuild replaces the root item; opening the root creates the layer rows, and opening
 * a layer row creates the properties row below it. Clicks on a layer button and rebuilds both go
 * through selectLayer, which opens one layer, selects it and tells the listeners. Items hold raw
 * pointers to layers that the instrument owns, so the tree has to be rebuilt whenever the layer
 * list changes. The multi-selections live in the instrument, one looked up per layer, and the
 * buttons read them while painting.
 */
#include "ombrix/ui/LayersComponent.h"

#include "ombrix/Chain.h"
#include "ombrix/FileUtils.h"
#include "ombrix/Instrument.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/LayerProperties.h"
#include "ombrix/ui/PluginEditor.h"
#include "ombrix/ui/skin.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace ombrix::ui
{
namespace
{
/** A design size scaled by the half zoom. */
float halfOf(float size)
{
    return kormi::ui::zsf::halfScaled(size);
}
int halfOf(int size)
{
    return kormi::ui::zsf::halfScaled(size);
}

bool isPercussionInstrument(Instrument const* instrument)
{
    // A missing instrument counts as not percussion, so callers may dereference the instrument
    // after a true result.
    return instrument != nullptr && (instrument->kindFlags & Instrument::percussion) != 0;
}

/** The layer's position in the instrument's list (its number), -1 when it is not there. */
int positionOf(Instrument const* instrument, Synth const* layer)
{
    // A null layer is turned away here so that it can't match an empty slot in the list.
    if (instrument == nullptr || layer == nullptr)
        return -1;
    // Only addresses are compared and the layer is never dereferenced, so rebuild can ask about a
    // layer that has already been removed.
    for (size_t i = 0; i < instrument->layers.size(); ++i)
        if (instrument->layers[i].get() == layer)
            return (int) i;
    return -1;
}

Chain* firstChainOf(Synth* layer)
{
    // Null means the layer can't take part in a multi-selection; callers check for it before
    // adding a chain.
    return layer == nullptr || layer->chains.empty() ? nullptr : layer->chains.front().get();
}

/** The display form of a file name without its folders and extension. */
juce::String shownName(juce::String const& path)
{
    // Both separators are cut in turn, so paths of either platform work: "kits\Kick.v2.wav"
    // becomes "Kick.v2.wav", and then "Kick.v2", because only the last extension goes. A name
    // without a dot is kept whole.
    auto const name = path.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    auto const bare = name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name;
    return FileUtils::displayName(bare, FileUtils::stripUniqueTag | FileUtils::stripNumberPrefix);
}
} // namespace

// ---------------------------------------------------------------------------------------
// The tree

LayersComponent::LayersComponent() : juce::TreeView(juce::String()) {}

LayersComponent::~LayersComponent()
{
    // The tree view doesn't own its root, so the root is detached before it is deleted. The
    // instrument is released last because the items point into its layers.
    setRootItem(nullptr);
    m_listeners.clear();
    m_pRoot.reset();
    m_instrument.reset();
}

void LayersComponent::addListener(Listener* l)
{
    // Null and repeated registrations are ignored, so a listener hears each notification once and
    // a single removeListener is enough.
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void LayersComponent::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

Hierarchy LayersComponent::instrumentOnly() const
{
    Hierarchy h;
    h.instrument = m_instrument;
    return h;
}

void LayersComponent::notify(Hierarchy const& position)
{
    auto const listeners = m_listeners; // a listener may leave while it is told
    // The copy is walked but checked against the live list: a listener removed during the round is
    // skipped, and one added during it waits for the next.
    for (auto* l : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
            l->onLayerSelected(position);
}

LayersComponent::Item* LayersComponent::selectedLayerItem() const
{
    if (m_pRoot == nullptr)
        return nullptr;
    // Only the root's direct children are searched, since layer rows are found nowhere deeper.
    // Null is returned when no layer row is selected.
    for (int i = 0; i < m_pRoot->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Item*>(m_pRoot->getSubItem(i));
            item != nullptr && item->m_kind == Item::layer && item->isSelected())
            return item;
    return nullptr;
}

juce::Component* LayersComponent::rowComponentOf(juce::TreeViewItem const* item) const
{
    // The tree wraps each item's own component in a row of its own.
    auto* row = item != nullptr ? getItemComponent(item) : nullptr;
    // The result is null for a row that has no component at the moment, as when it is scrolled out
    // of view, so callers can't rely on getting one.
    return row != nullptr && row->getNumChildComponents() > 0 ? row->getChildComponent(0) : nullptr;
}

LayersComponent::LayerProperties* LayersComponent::findProperties(juce::TreeViewItem* item) const
{
    // Null starts the search at the root. It then goes depth first, and rows without a component
    // still have their children searched.
    if (item == nullptr)
        item = m_pRoot.get();
    if (item == nullptr)
        return nullptr;
    if (auto* panel = dynamic_cast<LayerProperties*>(rowComponentOf(item)))
        return panel;
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* panel = findProperties(item->getSubItem(i)))
            return panel;
    return nullptr;
}

LayersComponent::Item* LayersComponent::layerItem(int index) const
{
    if (m_pRoot == nullptr)
        return nullptr;
    // The index is the layer's position in the current instrument, looked up afresh for each row,
    // not the row's number in the tree.
    for (int i = 0; i < m_pRoot->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Item*>(m_pRoot->getSubItem(i));
            item != nullptr && item->m_kind == Item::layer
            && positionOf(m_instrument.get(), item->m_hierarchy.layer) == index)
            return item;
    return nullptr;
}

void LayersComponent::rebuild(std::shared_ptr<Instrument> instrument, int layerIndex)
{
    m_instrument = std::move(instrument);
    // -1 means keep the selection. This has to be worked out before the old root goes, since it
    // reads the selected row. If row 2 of four layers was removed, index 2 now names the layer
    // that followed it; if it was the last of three, the clamp below turns 2 into 1.
    if (layerIndex == -1)
    {
        auto const* selected = selectedLayerItem();
        // The selected layer where it stands now; a removed one leaves its row's place
        // (layer rows come first, in the model's order).
        if (selected == nullptr)
            layerIndex = 0;
        else if (int const now = positionOf(m_instrument.get(), selected->m_hierarchy.layer); now >= 0)
            layerIndex = now;
        else
            layerIndex = selected->getIndexInParent();
    }

    // The old root must leave the view before the assignment below deletes it.
    setRootItem(nullptr);
    m_pRoot = std::make_unique<Item>(*this, Item::root, instrumentOnly());
    setRootItem(m_pRoot.get());
    // The layer rows exist only once the root is open, and layerItem below looks for them. A
    // hidden root offers the user no way to open it.
    if (!isRootItemVisible())
        m_pRoot->setOpen(true);

    // With no layer to select, the sampling view is emptied directly and the listeners get a
    // position that holds only the instrument.
    if (m_instrument == nullptr || m_instrument->layers.empty())
    {
        if (auto* editor = findParentComponentOfClass<PluginEditor>())
            editor->m_samplingView.rebuild(instrumentOnly(), nullptr);
        notify(instrumentOnly());
        return;
    }
    int const last = (int) m_instrument->layers.size() - 1;
    if (auto* item = layerItem(std::clamp(layerIndex, 0, last)))
        selectLayer(item);
    else
        notify(instrumentOnly());
}

void LayersComponent::selectLayer(Item* layerItem)
{
    if (m_pRoot == nullptr || layerItem == nullptr)
        return;
    // Opening one row closes all its siblings, which deletes their properties rows.
    for (int i = 0; i < m_pRoot->getNumSubItems(); ++i)
    {
        auto* sub = m_pRoot->getSubItem(i);
        sub->setOpen(sub == layerItem);
    }
    // The selection is made silently, replacing any earlier one. The listeners are told once, by
    // notify, after the tree has reached its new state.
    layerItem->setSelected(true, true, juce::dontSendNotification);
    notify(layerItem->m_hierarchy);
}

// ---------------------------------------------------------------------------------------
// Items

LayersComponent::Item::Item(LayersComponent& owner, Kind kind, Hierarchy const& hierarchy)
    : m_owner(owner), m_kind(kind), m_hierarchy(hierarchy)
{
}

LayersComponent::Item::~Item() = default;

juce::String LayersComponent::Item::getUniqueName() const
{
    // Names must differ between rows: the layer at position 2 is "2" and its properties row "P2".
    // They follow the current position, so a name can pass to another layer after a removal.
    switch (m_kind)
    {
        case root: return "_root";
        case layer: return juce::String(positionOf(m_hierarchy.instrument.get(), m_hierarchy.layer));
        case properties: return "P" + juce::String(positionOf(m_hierarchy.instrument.get(), m_hierarchy.layer));
        case newLayer: return "_new";
    }
    return "?";
}

void LayersComponent::Item::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        // Closing deletes the child rows, so the next opening builds them from the model as it is
        // then.
        clearSubItems();
        return;
    }
    // Guards against adding the same rows twice.
    if (getNumSubItems() > 0)
        return;
    if (m_kind == root)
    {
        auto const& instrument = m_hierarchy.instrument;
        if (instrument == nullptr)
            return;
        // Layer rows are added first and in the model's order; rebuild depends on this when it
        // uses a row's index as a layer index.
        for (auto const& l : instrument->layers)
        {
            Hierarchy h = m_hierarchy;
            h.layer = l.get();
            h.entity = l.get();
            addSubItem(new Item(m_owner, layer, h));
        }
        if (!isPercussionInstrument(instrument.get()))
            addSubItem(new Item(m_owner, newLayer, m_hierarchy));
    }
    else if (m_kind == layer)
        addSubItem(new Item(m_owner, properties, m_hierarchy));
}

int LayersComponent::Item::getItemHeight() const
{
    switch (m_kind)
    {
        case layer: return halfOf(48);
        case properties: return halfOf(480);
        case newLayer: return halfOf(26);
        case root: break;
    }
    return 0;
}

std::unique_ptr<juce::Component> LayersComponent::Item::createItemComponent()
{
    switch (m_kind)
    {
        case newLayer: return std::make_unique<LayerNew>(*this);
        case layer: return std::make_unique<LayerButton>(*this);
        case properties:
        {
            auto panel = std::make_unique<LayerProperties>(this);
            // The panel keeps no model state, so it is filled before the tree shows it.
            panel->update();
            return panel;
        }
        case root: break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Layer button

LayersComponent::LayerButton::LayerButton(Item& item) : juce::Button({}), m_item(item)
{
    m_pToolbar = std::make_unique<EntityComponent::Toolbar>(item.m_hierarchy);
    // Before scaling, the arrow takes the top 14 and the bypass button starts at 17, leaving a gap
    // of 3. The limits keep sizes from going negative in a very small button.
    m_pToolbar->layoutButtons = [](juce::Rectangle<int> bounds, juce::Button* arrow, juce::Button* bypass) {
        int const arrowHeight = halfOf(14);
        if (arrow != nullptr)
            arrow->setBounds(bounds.getX(), bounds.getY(), bounds.getWidth(), arrowHeight);
        bounds.removeFromTop(std::min(bounds.getHeight(), halfOf(17)));
        bounds.setWidth(bounds.getWidth() - std::min(bounds.getWidth(), halfOf(2)));
        if (bypass != nullptr)
            bypass->setBounds(bounds.getX(), bounds.getY(), bounds.getWidth(), halfOf(12));
    };
    addAndMakeVisible(*m_pToolbar);
}

LayersComponent::LayerButton::~LayerButton() = default;

void LayersComponent::LayerButton::resized()
{
    int const inset = halfOf(9);
    int const strip = halfOf(14);
    // The strip ends one inset from the right edge. Unscaled and 200 wide, it starts at 9 + 182 -
    // 14 = 177 and ends at 191.
    m_pToolbar->setBounds(inset + std::max(getWidth() - 2 * inset, 0) - strip, inset, strip,
                          std::max(getHeight() - 2 * inset, 0));
}

void LayersComponent::LayerButton::clicked(juce::ModifierKeys const& modifiers)
{
    // A click that reports no mouse button at all, such as one from the keyboard, still goes
    // through.
    if (!modifiers.isLeftButtonDown() && (modifiers.isRightButtonDown() || modifiers.isMiddleButtonDown()))
        return;
    auto& tree = m_item.m_owner;
    auto const instrument = tree.m_instrument;
    if (instrument == nullptr)
        return;
    bool const percussion = isPercussionInstrument(instrument.get());
    auto* selected = tree.selectedLayerItem();
    auto* own = firstChainOf(m_item.m_hierarchy.layer);

    if (modifiers.isCommandDown())
    {
        if (percussion || selected == nullptr || own == nullptr)
            return;
        // The command key toggles this layer's first chain in the selected layer's
        // multi-selection; the selected layer itself stays the same.
        auto& selection = instrument->multiSelection(selected->m_hierarchy.layer);
        if (std::find(selection.slaves.begin(), selection.slaves.end(), own) != selection.slaves.end())
            selection.remove(own); // stops listening when it was the last one
        else
            selection.add(own);
        tree.repaint();
        return;
    }
    if (modifiers.isShiftDown())
    {
        if (percussion || selected == nullptr)
            return;
        auto& selection = instrument->multiSelection(selected->m_hierarchy.layer);
        int const from = positionOf(instrument.get(), selected->m_hierarchy.layer);
        int const to = positionOf(instrument.get(), m_item.m_hierarchy.layer);
        // Going down the list, the selected layer is left out and the clicked one included: from 1
        // to 3 adds the first chains of layers 2 and 3. Layers without chains are passed over.
        for (int i = from + 1; i < (int) instrument->layers.size() && (to <= from || i <= to); ++i)
            if (auto* c = firstChainOf(instrument->layers[(size_t) i].get()))
                selection.add(c);
        tree.repaint();
        return;
    }
    // A plain click resets every layer's multi-selection, since stateColour looks through all of
    // them and leftover slaves would stay highlighted. This comes before selectLayer so that the
    // listeners find the fresh state.
    for (auto const& l : instrument->layers)
    {
        auto& selection = instrument->multiSelection(l.get());
        selection.stopListening();
        selection.master = firstChainOf(l.get());
        selection.slaves.clear();
    }
    tree.selectLayer(&m_item);
    tree.repaint();
}

juce::Colour LayersComponent::LayerButton::stateColour() const
{
    auto const& palette = editorSkin();
    // Being selected wins over being a slave. A slave of any layer gets the brighter shade, and
    // paintButton compares the result with the plain background to choose the font colour.
    if (m_item.isSelected())
        return palette.layer_button_selected_background;
    auto const& instrument = m_item.m_owner.m_instrument;
    auto* own = firstChainOf(m_item.m_hierarchy.layer);
    if (instrument != nullptr && own != nullptr)
        for (auto const& l : instrument->layers)
        {
            auto const& slaves = instrument->multiSelection(l.get()).slaves;
            if (std::find(slaves.begin(), slaves.end(), own) != slaves.end())
                return palette.layer_button_selected_background.brighter(0.4f);
        }
    return palette.layer_button_back_background;
}

juce::String LayersComponent::LayerButton::firstLine() const
{
    auto const& instrument = m_item.m_owner.m_instrument;
    if (isPercussionInstrument(instrument.get()))
        return shownName(instrument->file.getFileName());
    auto const* layer = m_item.m_hierarchy.layer;
    if (!layer->sounds.maps.empty() && layer->sounds.maps.front() != nullptr
        && layer->sounds.maps.front()->file.isNotEmpty())
        return shownName(layer->sounds.maps.front()->file);
    return "No Samples";
}

juce::String LayersComponent::LayerButton::secondLine() const
{
    auto* layer = m_item.m_hierarchy.layer;
    juce::String line = "P: ";
    // PolyMode 1 shows 1, whatever polyphony() returns.
    line << (layer->intValue(Synth::PolyMode) == 1 ? 1 : layer->polyphony());
    line << " T: ";
    if (auto const* chain = firstChainOf(layer))
    {
        // The bits are tested in order and the first match wins: 17 gives "N 1Shot" and 3 gives "N
        // On". With none of them set, or without a chain, nothing follows "T: ".
        int const trigger = chain->intValue(Chain::Trigger);
        if ((trigger & 16) != 0)
            line << "N 1Shot";
        else if ((trigger & 1) != 0)
            line << "N On";
        else if ((trigger & 2) != 0)
            line << "N Off";
    }
    return line;
}

void LayersComponent::LayerButton::paintButton(juce::Graphics& g, bool, bool isButtonDown)
{
    auto const& palette = editorSkin();
    bool const selected = m_item.isSelected();
    auto const state = stateColour();
    auto const font = selected || state != palette.layer_button_back_background ? palette.layer_button_selected_font
                                                                                : palette.layer_button_primary_font;
    float const r = halfOf(4.0f);
    float const corner = halfOf(8.0f);
    auto outer = getLocalBounds().toFloat();
    outer = outer.reduced(std::min(r, outer.getWidth() / 2), std::min(r, outer.getHeight() / 2));
    g.setColour(state);
    g.fillRoundedRectangle(outer, corner);

    auto content = outer.reduced(std::min(1.0f, outer.getWidth() / 2), std::min(1.0f, outer.getHeight() / 2));
    if (isButtonDown)
    {
        // A pressed button moves its top left corner in by up to one pixel while the right and
        // bottom edges stay put.
        float const d = std::min({ 1.0f, content.getWidth(), content.getHeight() });
        content = { content.getX() + d, content.getY() + d, content.getWidth() - d, content.getHeight() - d };
    }

    float const badge = std::min(content.getWidth(), halfOf(24.0f));
    auto const front = palette.layer_button_front_background;
    g.setGradientFill(juce::ColourGradient(front.brighter(0.2f), 0.0f, content.getY(), front, 0.0f,
                                           content.getHeight() * 0.75f, false));
    g.fillRoundedRectangle({ content.getX() + badge, content.getY(), content.getWidth() - badge, content.getHeight() },
                           corner);

    juce::Path badgePath;
    juce::Rectangle<float> const badgeArea(content.getX(), content.getY(), halfOf(24.0f), content.getHeight());
    // Only the left corners are rounded; the right side is square where it meets the front.
    badgePath.addRoundedRectangle(badgeArea.getX(), badgeArea.getY(), badgeArea.getWidth(), badgeArea.getHeight(),
                                  corner, corner, true, false, true, false);
    g.setColour(state);
    g.fillPath(badgePath);
    g.setColour(font);
    // Numbers are shown from 1, so position 0 reads "1".
    g.drawText(juce::String(positionOf(m_item.m_owner.m_instrument.get(), m_item.m_hierarchy.layer) + 1), badgeArea,
               juce::Justification::centred, true);

    float const pad = halfOf(5.0f);
    float const a = std::max(content.getWidth() - badge - 2 * pad, 0.0f);
    // Both text lines share this area, one at the top and one at the bottom. The last 14 are kept
    // free for the toolbar strip: unscaled, a content width of 180 leaves 180 - 24 - 10 - 14 =
    // 132.
    juce::Rectangle<float> const lines(content.getX() + badge + pad, content.getY() + pad,
                                       a - std::min(a, halfOf(14.0f)), std::max(content.getHeight() - 2 * pad, 0.0f));
    g.setColour(palette.layer_button_primary_font);
    g.setFont(halfOf(13.0f));
    g.drawText(firstLine(), lines, juce::Justification::topLeft, true);
    g.setColour(palette.layer_button_secondary_font);
    g.setFont(halfOf(10.0f));
    g.drawText(secondLine(), lines, juce::Justification::bottomLeft, true);
}

// ---------------------------------------------------------------------------------------
// New layer

LayersComponent::LayerNew::LayerNew(Item& item) : m_item(item)
{
    m_link.m_justification = juce::Justification::right;
    m_link.addListener(this);
    addAndMakeVisible(m_link);
}

LayersComponent::LayerNew::~LayerNew()
{
    m_link.removeListener(this);
}

void LayersComponent::LayerNew::resized()
{
    // The font is made again on each resize so that it follows the zoom.
    m_link.m_font = juce::Font((float) halfOf(13), juce::Font::underlined);
    m_link.setBounds(0, 0, getWidth() - std::min(getWidth(), halfOf(7)), getHeight());
}

void LayersComponent::LayerNew::buttonClicked(juce::Button*)
{
    // This copy keeps the instrument alive during addLayer, whose listeners rebuild the tree and
    // delete this row's item. Nothing may use m_item after that call.
    auto const instrument = m_item.m_owner.m_instrument;
    if (instrument == nullptr)
        return;
    // The instrument prepares the layer, appends and renumbers under its lock, tells its
    // listeners (the instrument view rebuilds this tree) and rebuilds its controllers.
    instrument->addLayer(
        Instrument::createDefaultSynth((int) instrument->layers.size(), isPercussionInstrument(instrument.get())));
}
} // namespace ombrix::ui
