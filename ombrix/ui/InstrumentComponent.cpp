/*
 * Routes change notices to two child views, the layers tree and the processors panel. A new
 * instrument moves the listener registration over and rebuilds the tree; a selected layer or note
 * is turned by layerPosition into a Hierarchy with concrete chains, which the processors panel
 * then shows. Notices about processors rebuild that panel on the position it already holds, while
 * modulator notices rebuild just the tree around the affected editor. The Hierarchy carries raw
 * layer and chain pointers, so it has to be resolved anew when chains are replaced.
 */
#include "ombrix/ui/InstrumentComponent.h"

#include "ombrix/Chain.h"
#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"
#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/EntityComponent.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace ombrix::ui
{
namespace
{
// Returns a raw pointer that the constructor hands to m_layersPanel, which owns it from then on.
// m_pLayers is declared before m_layersPanel, so it is already set when the panel's initialiser
// reads it.
LayersComponent* makeLayersTree()
{
    auto* tree = new LayersComponent();
    tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentWhite);
    tree->setColour(juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentWhite);
    tree->setRootItemVisible(false);
    tree->setIndentSize(0);
    return tree;
}
} // namespace

InstrumentComponent::InstrumentComponent(PluginEditor& editor, PluginProcessor& processor)
    : skin::Listener(this), m_editor(editor), m_processor(processor), m_pLayers(makeLayersTree()),
      m_layersPanel("Layers", m_pLayers, true)
{
    addAndMakeVisible(m_layersPanel);
    addAndMakeVisible(m_processors);
    m_processor.addInstrumentListener(this);
    m_pLayers->addListener(this);
}

InstrumentComponent::~InstrumentComponent()
{
    // Listeners are removed while their sources still exist: setChild drops the tree, so the
    // tree's listener must go before it. The instrument is released last, because the views hold
    // raw pointers to its layers and chains.
    m_processor.removeInstrumentListener(this);
    if (m_instrument != nullptr)
        m_instrument->removeListener(this);
    m_pLayers->removeListener(this);
    m_processors.m_pGroup.reset();
    m_layersPanel.setChild(nullptr, false);
    m_pLayers = nullptr;
    m_instrument.reset();
}

void InstrumentComponent::onInstrumentChanged(std::shared_ptr<Instrument> instrument)
{
    // The previous instrument may live on in a copy: it must not call a view that is
    // gone or shows something else.
    if (m_instrument != nullptr && m_instrument != instrument)
        m_instrument->removeListener(this);
    m_instrument = std::move(instrument);
    if (m_instrument != nullptr)
        m_instrument->addListener(this);
    m_pLayers->rebuild(m_instrument, 0);
    if (m_instrument == nullptr)
        return;
    bool const percussion = (m_instrument->kindFlags & Instrument::percussion) != 0;
    m_layersPanel.m_title.m_title = percussion ? "Drums" : "Layers";
    m_layersPanel.m_title.setVisible(true);
    m_layersPanel.m_title.repaint();
    // Without layers there is no layer whose selection could fill the processors panel, so it is
    // given a position that names the instrument alone.
    if (m_instrument->layers.empty())
    {
        Hierarchy h;
        h.instrument = m_instrument;
        m_processors.rebuild(h);
    }
    // resized does nothing while there is no instrument, so the layout has to be made up for here.
    resized();
}

Hierarchy InstrumentComponent::layerPosition(Synth* layer) const
{
    Hierarchy h;
    h.instrument = m_instrument;
    if (layer == nullptr)
        return h;
    int const note = m_editor.m_samplingView.selectedNoteNumber();
    // A note picks the chain at its own index if there is one, otherwise the first chain. With 128
    // chains note 36 gives chains[36]; with a single chain, or with note -1, it gives
    // chains.front(). An empty list gives null.
    auto pick = [note](auto const& chains) -> Chain* {
        if (chains.empty())
            return nullptr;
        return (note >= 0 && note < (int) chains.size() ? chains[(size_t) note] : chains.front()).get();
    };
    h.layer = layer;
    h.entity = layer;
    h.chain = pick(layer->chains);
    h.postChain = pick(layer->inserts);
    return h;
}

void InstrumentComponent::onLayerSelected(Hierarchy const& position)
{
    if (position.layer == nullptr)
        m_processors.rebuild(position);
    else
    {
        // The tree's position is kept except for its two chains, which are chosen again for the
        // note now selected in the sampling view.
        auto h = position;
        auto const chains = layerPosition(position.layer);
        h.chain = chains.chain;
        h.postChain = chains.postChain;
        m_processors.rebuild(h);
    }
    m_editor.onLayerSelected();
}

void InstrumentComponent::onSelectedNoteNumberChanged(int note)
{
    auto* layer = selectedLayer();
    if (layer == nullptr)
        return;
    // The position is built from the sampling view's own note, not from the argument, so the view
    // must have stored the new note before it calls. On -1 the processors panel keeps what it
    // shows, while the chain properties still move to the first chains.
    auto const position = layerPosition(layer);
    if (note != -1)
        m_processors.rebuild(position);
    if (auto* panel = m_pLayers->findProperties(nullptr); panel != nullptr && panel->m_pChainProperties != nullptr)
        panel->m_pChainProperties->update(position);
}

void InstrumentComponent::onLayerSoundsChanged(Synth*)
{
    if (auto* panel = m_pLayers->findProperties(nullptr))
        panel->update();
}

void InstrumentComponent::onLayerAdded(Synth*)
{
    // Passes the index of the last layer: with 3 layers that is 2.
    if (m_instrument != nullptr)
        m_pLayers->rebuild(m_instrument, (int) m_instrument->layers.size() - 1);
}

void InstrumentComponent::onLayerRemoved(Synth*)
{
    m_pLayers->rebuild(m_instrument, -1);
}

void InstrumentComponent::onChainReset(Synth*, Chain*)
{
    // The position is worked out again from the layer, because the panel's stored one may point to
    // a chain the reset has replaced.
    if (auto* layer = selectedLayer())
        m_processors.rebuild(layerPosition(layer));
}

void InstrumentComponent::onProcessorAdded(Chain*, Processor*)
{
    // Rebuilds on the position already shown, whichever chain the notice names; the two handlers
    // below do the same.
    m_processors.rebuild(m_processors.m_hierarchy);
}

void InstrumentComponent::onProcessorRemoved(Chain*, Processor*)
{
    m_processors.rebuild(m_processors.m_hierarchy);
}

void InstrumentComponent::onProcessorsReorderd(Chain*)
{
    m_processors.rebuild(m_processors.m_hierarchy);
}

void InstrumentComponent::rebuildTreeAbove(Entity const* entity)
{
    // An entity without an editor on screen needs no rebuild. Otherwise the tree is found by
    // climbing from that editor through its parents.
    auto* editor = EntityComponent::editorOf(entity);
    if (editor == nullptr)
        return;
    if (auto* tree = editor->findParentComponentOfClass<ProcessorsComponent::Tree>())
        tree->rebuild();
}

void InstrumentComponent::onModulatorAdded(Chain*, Entity* parent, Modulator*)
{
    rebuildTreeAbove(parent);
}

void InstrumentComponent::onModulatorRemoved(Chain*, Modulator* modulator)
{
    if (modulator == nullptr || EntityComponent::editorOf(modulator) == nullptr)
        return;
    // A modulator can itself be owned by a modulator, so the climb goes on to the first owner of
    // another kind: for B on A on a processor it visits A, then the processor. A pseudo processor,
    // or an owner that is no processor, ends the handler.
    Entity* owner = modulator->owner;
    while (auto* m = dynamic_cast<Modulator*>(owner))
        owner = m->owner;
    auto* processor = dynamic_cast<Processor*>(owner);
    if (processor == nullptr || processor->isPseudo())
        return;
    // The tree is found through the removed modulator's own editor, so modulator and editor must
    // still exist during this call.
    rebuildTreeAbove(modulator);
}

void InstrumentComponent::onSkinChanged()
{
    auto const& palette = editorSkin();
    m_layersPanel.m_fillColour = palette.layers_panel_background;
    m_layersPanel.m_title.m_colour = palette.layers_panel_font;
    repaint();
}

Synth* InstrumentComponent::selectedLayer() const
{
    auto const* item = m_pLayers->selectedLayerItem();
    return item != nullptr ? item->m_hierarchy.layer : nullptr;
}

void InstrumentComponent::selectLayer(int index)
{
    if (auto* item = m_pLayers->layerItem(index))
        m_pLayers->selectLayer(item);
    else
        m_pLayers->clearSelectedItems();
}

void InstrumentComponent::paint(juce::Graphics& g)
{
    g.fillAll(editorSkin().window_background);
}

void InstrumentComponent::resized()
{
    if (m_instrument == nullptr)
        return;
    using kormi::ui::zsf;
    int const m = zsf::scaled(7);
    int const w = std::max(getWidth() - 2 * m, 0);
    int const h = std::max(getHeight() - 2 * m, 0);
    m_layersPanel.setBounds(m, m, std::max(zsf::scaled(160), 0), h);
    // 167 is the 160 of the layers panel plus a gap of 7. Unscaled, a width of 1000 gives w 986
    // and puts the processors at x 174 with width 819, ending 7 before the right edge. Capping gap
    // at w keeps the width from going negative.
    int const gap = std::min(w, zsf::scaled(167));
    m_processors.setBounds(m + gap, m, w - gap, h);
}
} // namespace ombrix::ui
