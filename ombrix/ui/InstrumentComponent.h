#pragma once

#include "ombrix/Instrument.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/ui/SamplingComponent.h"
#include "ombrix/ui/skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrix::ui
{
class PluginEditor;

/*  The instrument view as the editor window meets it: it follows the processor's
    instrument and keeps the selected layer (the first layer of a new instrument), which
    the editor's chain queries read. The layers tree and the entity editors are not here
    yet; the view paints its background and names the selected layer. Message thread.
*/
class InstrumentComponent : public juce::Component,
                            public PluginProcessor::Listener,
                            public SamplingComponent::Listener,
                            public skin::Listener
{
public:
    InstrumentComponent(PluginEditor& editor, PluginProcessor& processor);
    ~InstrumentComponent() override;

    void onInstrumentChanged(std::shared_ptr<Instrument> instrument) override;
    void onSelectedNoteNumberChanged(int) override {}

    /** The selected layer of the shown instrument, or null. */
    Synth* selectedLayer() const;
    /** Selects layer index of the shown instrument (none when out of range). */
    void selectLayer(int index);

    void paint(juce::Graphics& g) override;

    PluginEditor& m_editor;
    PluginProcessor& m_processor;
    std::weak_ptr<Instrument> m_instrument;
    int m_selectedLayer = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InstrumentComponent)
};
} // namespace ombrix::ui
