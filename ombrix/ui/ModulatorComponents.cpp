/*
 * Lays out the two modulator editors whose upright sliders stand over a graph strip. Both
 * resized() methods first call layoutFrame(), which places the toolbar and the graph and returns
 * the slider area, then walk a cursor across that area, one step per slider. The envelope leaves
 * out its first slider unless its modulator is owned by another modulator. The oscillator listens
 * to its entity and enables two of its sliders by the wave.
 */
#include "ombrix/ui/ModulatorComponents.h"

#include "ombrix/Modulator.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/ui/LayoutCursor.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

int StripModulatorComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

juce::Rectangle<int> StripModulatorComponent::getGraphRect() const
{
    int const w = getWidth(), h = getHeight();
    int const inset = zsf::scaled(STRIP_INSET);
    int const strip = zsf::scaled(STRIP);
    // Unscaled, at the preferred height of 220, y is 220 - 68 + 10 = 162 and the height is 68 - 20
    // + 6 = 54, so the rect ends at 216, 4 above the editor's bottom.
    return { inset, h - strip + inset, std::max(w - 2 * inset, 0), strip - 2 * inset + zsf::scaled(STRIP_DROP) };
}

juce::Rectangle<int> StripModulatorComponent::layoutFrame()
{
    int const w = getWidth(), h = getHeight();
    placeToolbar();
    int const left = std::min(w, zsf::scaled(MARGIN));
    int const top = std::min(h, zsf::scaled(TOP));
    // The inner min keeps the height from going negative in a short editor: with 50 left below top
    // and 60 to reserve, it gives 50 - 50 = 0.
    int const height = (h - top) - std::min(h - top, zsf::scaled(BELOW_SLIDERS));
    if (m_pGraph != nullptr)
    {
        auto const r = getGraphRect();
        m_pGraph->setBounds(r.getX() + 1, r.getY() + 1, std::max(r.getWidth() - 2, 0), std::max(r.getHeight() - 2, 0));
    }
    return { left, top, w - left, height };
}

//==============================================================================
AHDSRComponent::AHDSRComponent(Hierarchy const& hierarchy) : StripModulatorComponent(hierarchy, new Skin(), 2)
{
    auto const* modulator = hierarchy.modulator;
    m_parentIsModulator = modulator != nullptr && dynamic_cast<Modulator const*>(modulator->owner) != nullptr;
    if (!m_parentIsModulator && !m_parameters.isEmpty())
        m_parameters[0]->setVisible(false);
}

void AHDSRComponent::resized()
{
    auto const area = layoutFrame();
    LayoutCursor x { area.getX(), area.getWidth() };
    for (int i = 0; i < m_parameters.size(); ++i)
    {
        // The hidden slider is skipped without advancing the cursor, so the next one takes its
        // place at the left edge.
        if (i == 0 && !m_parentIsModulator)
            continue;
        auto* widget = m_parameters[i];
        widget->setBounds(x.position, area.getY(), zsf::scaled(SLIDER_WIDTH), area.getHeight());
        x.advance(zsf::scaled(SLIDER_WIDTH) + zsf::scaled(SLIDER_GAP));
        auto const id = widget->parameter()->id;
        if (!m_parentIsModulator && (id == Modulator::AHDSR::Release || id == Modulator::AHDSR::ReleaseCurve))
            x.advance(zsf::scaled(GROUP_GAP));
    }
}

//==============================================================================
OscillatorComponent::OscillatorComponent(Hierarchy const& hierarchy) : StripModulatorComponent(hierarchy, new Skin(), 2)
{
    m_hierarchy.entity->addListener(this);
    // The listener only hears of later changes, so the present wave has to be applied once here.
    applyWave();
}

OscillatorComponent::~OscillatorComponent()
{
    m_hierarchy.entity->removeListener(this);
}

void OscillatorComponent::applyWave()
{
    auto const* type = m_hierarchy.entity->intParameter(Modulator::Oscillator::Type);
    int const t = type != nullptr ? type->value : -1;
    for (auto* widget : m_parameters)
    {
        auto const id = widget->parameter()->id;
        if (id == Modulator::Oscillator::Direction)
            widget->setEnabled(t == Modulator::Oscillator::Saw);
        else if (id == Modulator::Oscillator::Width)
            widget->setEnabled(t == Modulator::Oscillator::Pulse);
    }
}

void OscillatorComponent::onParameterChanged(Entity* entity, Entity::Parameter<int>* parameter)
{
    // Compares the parameter's address, so changes of the entity's other int parameters leave the
    // sliders alone.
    if (entity != nullptr && parameter == entity->intParameter(Modulator::Oscillator::Type))
        applyWave();
}

void OscillatorComponent::resized()
{
    auto const area = layoutFrame();
    LayoutCursor x { area.getX(), area.getWidth() };
    for (auto* widget : m_parameters)
    {
        widget->setBounds(x.position, area.getY(), zsf::scaled(SLIDER_WIDTH), area.getHeight());
        x.advance(zsf::scaled(SLIDER_WIDTH) + zsf::scaled(SLIDER_GAP));
    }
    updateChoicesLayout();
}
} // namespace ombrix::ui
