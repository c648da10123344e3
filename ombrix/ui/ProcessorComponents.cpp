#include "ombrix/ui/ProcessorComponents.h"

#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

PortamentoComponent::PortamentoComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 1)
{
    applyReferencePoint();
}

void PortamentoComponent::applyReferencePoint()
{
    auto const* reference = m_hierarchy.entity->intParameter(Processor::Portamento::RefPt);
    bool const user = reference != nullptr && reference->value == USER_REFERENCE;
    for (auto* widget : m_parameters)
        if (widget->parameter()->id == Processor::Portamento::URefPt)
            widget->setEnabled(user);
}

void PortamentoComponent::onParameterChanged(Entity*, Entity::Parameter<int>*)
{
    applyReferencePoint();
}

int PortamentoComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void PortamentoComponent::resized()
{
    EntityComponent::resized();
    int const w = getWidth(), h = getHeight();
    int const row = zsf::scaled(SLIDER_HEIGHT) + zsf::scaled(SLIDER_GAP);
    int gx = getGraphRect().getX() + 1;
    if (m_pGraph != nullptr)
    {
        auto const g = m_pGraph->getBounds();
        int const t = std::min(g.getHeight(), 2 * row);
        int const height = g.getHeight() - t - std::min(g.getHeight() - t, 2 * row);
        m_pGraph->setBounds(g.getX(), g.getY() + t, g.getWidth(), height);
        gx = g.getX();
    }
    int const gap = zsf::scaled(SLIDER_GAP);
    int const top = std::min(h, zsf::scaled(GRID_TOP)) + std::min(h - std::min(h, zsf::scaled(GRID_TOP)), 4 * row);
    int const left = std::min(std::min(w, zsf::scaled(GRID_LEFT)), gx - gap);
    int const width = gx - gap - left;
    int const height = m_choices.isEmpty() ? 0 : std::max(0, gap + 2 * m_choices[0]->getHeight());

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.templateRows = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(gap);
    grid.rowGap = juce::Grid::Px(gap);
    for (int i = 2; i < 6 && i < m_choices.size(); ++i)
    {
        int const r = (i - 2) / 2 + 1, c = (i - 2) % 2 + 1;
        grid.items.add(juce::GridItem(*m_choices[i]).withArea(r, c, r + 1, c + 1));
    }
    grid.performLayout({ left, top, std::max(0, width), height });
}

//==============================================================================
AMPComponent::AMPComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 1)
{
    for (auto* widget : m_parameters)
        if (widget->parameter()->id == Processor::AMP::Width)
            widget->setVisible(false);
    if (auto* width = m_hierarchy.entity->floatParameter(Processor::AMP::Width))
    {
        auto h = m_hierarchy;
        h.floatParameter = width;
        h.intParameter = nullptr;
        addAndMakeVisible(m_parameters.add(new ParameterComponent(m_pSkin.get(), 0, h)));
    }
}

int AMPComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void AMPComponent::resized()
{
    EntityComponent::resized();
    if (m_parameters.size() < 4)
        return;
    int const m = zsf::scaled(MARGIN);
    int const aw = std::max(getWidth() - 2 * m, 0), ah = std::max(getHeight() - 2 * m, 0);
    int const knob = zsf::scaled(KNOB);
    m_parameters[3]->setBounds(m + (aw - std::min(m, aw)) - knob, m + std::min(ah, zsf::scaled(KNOB_TOP)), knob, knob);
}

//==============================================================================
int SendsComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void SendsComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    int const t = std::min(h, zsf::scaled(TOP_ROOM));
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track(juce::Grid::Fr(1)) };
    for (int k = 0; k < 4; ++k)
        grid.templateColumns.add(Track(juce::Grid::Fr(1)));
    grid.columnGap = juce::Grid::Px(zsf::scaled(SLIDER_GAP));
    grid.rowGap = juce::Grid::Px(0);
    for (int k = 0; k < 4 && k < m_parameters.size(); ++k)
        grid.items.add(juce::GridItem(*m_parameters[k]).withArea(1, k + 1, 2, k + 2));
    grid.performLayout({ 0, t, w, (h - t) - std::min(h - t, zsf::scaled(SLIDER_GAP)) });
}
} // namespace ombrix::ui
