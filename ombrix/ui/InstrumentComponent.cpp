#include "ombrix/ui/InstrumentComponent.h"

#include "ombrix/Synth.h"
#include "ombrix/ui/EditorFactory.h"

namespace ombrix::ui
{
InstrumentComponent::InstrumentComponent(PluginEditor& editor, PluginProcessor& processor)
    : skin::Listener(this), m_editor(editor), m_processor(processor)
{
    m_processor.addInstrumentListener(this);
}

InstrumentComponent::~InstrumentComponent() { m_processor.removeInstrumentListener(this); }

void InstrumentComponent::onInstrumentChanged(std::shared_ptr<Instrument> instrument)
{
    m_instrument = instrument;
    m_selectedLayer = instrument != nullptr && ! instrument->layers.empty() ? 0 : -1;
    repaint();
}

Synth* InstrumentComponent::selectedLayer() const
{
    auto const instrument = m_instrument.lock();
    if (instrument == nullptr || m_selectedLayer < 0 || m_selectedLayer >= (int) instrument->layers.size())
        return nullptr;
    return instrument->layers[(size_t) m_selectedLayer].get();
}

void InstrumentComponent::selectLayer(int index)
{
    auto const instrument = m_instrument.lock();
    m_selectedLayer = instrument != nullptr && index >= 0 && index < (int) instrument->layers.size() ? index : -1;
    repaint();
}

void InstrumentComponent::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    g.fillAll(palette.layers_panel_background);
    if (auto const* layer = selectedLayer())
    {
        g.setColour(palette.layers_panel_font);
        g.setFont(15.0f);
        g.drawText(layer->name(), getLocalBounds().reduced(12), juce::Justification::topLeft, true);
    }
}
} // namespace ombrix::ui
