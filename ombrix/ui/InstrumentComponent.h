#pragma once

#include "ombrix/Instrument.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/ui/LayerProperties.h"
#include "ombrix/ui/LayersComponent.h"
#include "ombrix/ui/ProcessorsComponent.h"
#include "ombrix/ui/SamplingComponent.h"
#include "ombrix/ui/skin.h"

#include "kormi/ui/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrix::ui
{
class PluginEditor;

/*  The instrument view: the titled layers tree on the left and the processors panel
    filling the rest. It holds no editing of its own; it follows the processor (a new
    instrument), the instrument (layers, chains, processors, modulators), the layers
    tree (a layer selected), the sampling view (a note selected) and the skin, and tells
    the tree or the processors panel what to show. Message thread.
*/
class InstrumentComponent : public juce::Component,
                            public LayersComponent::ChainProperties::IParent,
                            public PluginProcessor::Listener,
                            public LayersComponent::Listener,
                            public SamplingComponent::Listener,
                            public Instrument::Listener,
                            public skin::Listener
{
public:
    InstrumentComponent(PluginEditor& editor, PluginProcessor& processor);
    ~InstrumentComponent() override;

    PluginEditor* getPluginEditor() override { return &m_editor; }
    bool isTransparent() override { return false; }

    void onInstrumentChanged(std::shared_ptr<Instrument> instrument) override;
    void onLayerSelected(Hierarchy const& position) override;
    void onSelectedNoteNumberChanged(int note) override;
    void onLayerSoundsChanged(Synth* layer) override;
    void onLayerAdded(Synth* layer) override;
    void onLayerRemoved(Synth* layer) override;
    void onChainReset(Synth* layer, Chain* chain) override;
    void onProcessorAdded(Chain*, Processor*) override;
    void onProcessorRemoved(Chain*, Processor*) override;
    void onProcessorsReorderd(Chain*) override;
    void onModulatorAdded(Chain* chain, Entity* parent, Modulator* modulator) override;
    void onModulatorRemoved(Chain* chain, Modulator* modulator) override;
    void onSkinChanged() override;

    /** The layer of the tree's selected item, or null. */
    Synth* selectedLayer() const;
    /** Selects layer index of the shown instrument through the tree (none when out of
        range). */
    void selectLayer(int index);
    /** The position of layer with the chains the editor's current note plays. */
    Hierarchy layerPosition(Synth* layer) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    PluginEditor& m_editor;
    PluginProcessor& m_processor;
    std::shared_ptr<Instrument> m_instrument;
    LayersComponent* m_pLayers = nullptr; // owned by m_layersPanel
    kormi::ui::Panel m_layersPanel;
    ProcessorsComponent m_processors;

private:
    /** Rebuilds the processors tree above the editor of entity, if any. */
    static void rebuildTreeAbove(Entity const* entity);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InstrumentComponent)
};
} // namespace ombrix::ui
