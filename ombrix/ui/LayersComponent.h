#pragma once

#include "ombrix/Hierarchy.h"
#include "ombrix/ui/ComponentTreeItem.h"
#include "ombrix/ui/EntityComponent.h"

#include "kormi/ui/LinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ombrix::ui
{
/*  The column of layers on the left of the instrument view: one button per layer (its
    number, map, polyphony and trigger, with its toolbar) and a "New Layer" link for a
    tone instrument. Exactly one layer is selected and open; Ctrl and Shift clicks add
    other layers' first chains to its multi-selection. Rebuilt from the model as a
    whole; message thread.
*/
class LayersComponent : public juce::TreeView
{
public:
    class Item;
    class LayerButton;
    class LayerNew;
    class LayerProperties;
    class ChainProperties;

    class Listener
    {
    public:
        virtual void onLayerSelected(Hierarchy const& layer) = 0;
        virtual ~Listener() = default;
    };

    LayersComponent();
    ~LayersComponent() override;

    /** Shows instrument with the layer at layerIndex selected; -1 keeps the index
        selected now (layer 0 when nothing is). */
    void rebuild(std::shared_ptr<Instrument> instrument, int layerIndex);
    /** Opens and selects layerItem alone and tells the listeners. */
    void selectLayer(Item* layerItem);
    /** The layer item of the selected layer, or null. */
    Item* selectedLayerItem() const;
    /** The layer item showing layer index, or null. */
    Item* layerItem(int index) const;

    /** The properties panel on screen for item or an item below it (null: the root);
        null when none is shown. */
    LayerProperties* findProperties(juce::TreeViewItem* item) const;

    /** The row component the item made, once the tree shows it (null before). */
    juce::Component* rowComponentOf(juce::TreeViewItem const* item) const;

    void addListener(Listener* l);
    void removeListener(Listener* l);

    std::shared_ptr<Instrument> m_instrument;
    std::vector<Listener*> m_listeners;
    std::unique_ptr<Item> m_pRoot;

private:
    void notify(Hierarchy const& position);
    Hierarchy instrumentOnly() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LayersComponent)
};

class LayersComponent::Item : public ComponentTreeItem
{
public:
    enum Kind
    {
        root = 0,
        layer = 1,
        properties = 2,
        newLayer = 3
    };

    Item(LayersComponent& owner, Kind kind, Hierarchy const& hierarchy);
    ~Item() override;

    bool mightContainSubItems() override { return m_kind != properties; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;

    LayersComponent& m_owner;
    Kind m_kind;
    Hierarchy m_hierarchy;
};

class LayersComponent::LayerButton : public juce::Button
{
public:
    explicit LayerButton(Item& item);
    ~LayerButton() override;

    void resized() override;
    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& modifiers) override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    /** The state colour the button fills itself with now. */
    juce::Colour stateColour() const;
    /** The two text lines. */
    juce::String firstLine() const;
    juce::String secondLine() const;

    Item& m_item;
    std::unique_ptr<EntityComponent::Toolbar> m_pToolbar;
};

class LayersComponent::LayerNew : public juce::Component, public juce::Button::Listener
{
public:
    explicit LayerNew(Item& item);
    ~LayerNew() override;

    void resized() override;
    void buttonClicked(juce::Button*) override;

    Item& m_item;
    kormi::ui::LinkButton m_link { "New Layer" };
};
} // namespace ombrix::ui
