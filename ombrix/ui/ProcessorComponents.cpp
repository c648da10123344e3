/*
 * Adapts the shared EntityComponent frame to individual processors. Some editors let the base
 * class lay out their widgets and then move a few, while the equaliser and the compressor embed a
 * component built from the effect and place it below the title. Sizes are design constants passed
 * through zsf::scaled, with std::min and std::max keeping the remaining space from going negative
 * in a small component. The embedded components exist only if hierarchy.processor has the matching
 * type, so later methods test the pointers first. The equaliser's graph asks for colours as it
 * paints, whereas the compressor's look-and-feel holds copies that onSkinChanged must push again.
 */
#include "ombrix/ui/ProcessorComponents.h"

#include "ombrix/Instrument.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "vxc/ui/SCLookAndFeel.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
using kormi::ui::zsf;

PortamentoComponent::PortamentoComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 1)
{
    // The enabled state has to be right before the first parameter change arrives.
    applyReferencePoint();
}

void PortamentoComponent::applyReferencePoint()
{
    auto const* reference = m_hierarchy.entity->intParameter(Processor::Portamento::RefPt);
    // A missing reference parameter counts as "not user", which leaves the dependent widget
    // disabled.
    bool const user = reference != nullptr && reference->value == USER_REFERENCE;
    for (auto* widget : m_parameters)
        if (widget->parameter()->id == Processor::Portamento::URefPt)
            widget->setEnabled(user);
}

void PortamentoComponent::onParameterChanged(Entity*, Entity::Parameter<int>*)
{
    // The arguments are ignored: a change of any int parameter re-evaluates the state, which is
    // cheap and gives the same result when repeated.
    applyReferencePoint();
}

int PortamentoComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void PortamentoComponent::resized()
{
    // The base layout must run first, because the graph bounds and choice heights it sets are the
    // input for everything below.
    EntityComponent::resized();
    int const w = getWidth(), h = getHeight();
    int const row = zsf::scaled(SLIDER_HEIGHT) + zsf::scaled(SLIDER_GAP);
    int gx = getGraphRect().getX() + 1;
    if (m_pGraph != nullptr)
    {
        // Takes two slider rows off the top of the graph and up to two off the bottom. With a row
        // of 20, a graph 100 high moves down by 40 and keeps 20; one that is 60 high ends at
        // height 0, not below it.
        auto const g = m_pGraph->getBounds();
        int const t = std::min(g.getHeight(), 2 * row);
        int const height = g.getHeight() - t - std::min(g.getHeight() - t, 2 * row);
        m_pGraph->setBounds(g.getX(), g.getY() + t, g.getWidth(), height);
        gx = g.getX();
    }
    int const gap = zsf::scaled(SLIDER_GAP);
    // The grid starts below four slider rows, and each term is limited to the height still left,
    // so top never exceeds h.
    int const top = std::min(h, zsf::scaled(GRID_TOP)) + std::min(h - std::min(h, zsf::scaled(GRID_TOP)), 4 * row);
    // Limiting left to gx - gap keeps the width computed next from going negative when the graph
    // sits close to the left edge.
    int const left = std::min(std::min(w, zsf::scaled(GRID_LEFT)), gx - gap);
    int const width = gx - gap - left;
    // Two rows of choices at the height the base layout gave them, plus the gap between them.
    // Without choices there is nothing to measure, so the grid is empty.
    int const height = m_choices.isEmpty() ? 0 : std::max(0, gap + 2 * m_choices[0]->getHeight());

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.templateRows = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(gap);
    grid.rowGap = juce::Grid::Px(gap);
    // Choices 0 and 1 stay where the base class put them; 2 to 5 fill the grid row by row. Choice
    // 5 gives r = 3 / 2 + 1 = 2 and c = 3 % 2 + 1 = 2, the lower right cell.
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
    // The base class's own widget for Width is hidden, not removed, so it keeps its index in
    // m_parameters and the knob added below goes after it.
    for (auto* widget : m_parameters)
        if (widget->parameter()->id == Processor::AMP::Width)
            widget->setVisible(false);
    if (auto* width = m_hierarchy.entity->floatParameter(Processor::AMP::Width))
    {
        auto h = m_hierarchy;
        h.floatParameter = width;
        // The copied position may carry an int parameter; clearing it leaves the float one as the
        // sole parameter of the new widget.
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
    // The knob is addressed by position, as the fourth widget. With fewer than four there is no
    // such entry to place.
    if (m_parameters.size() < 4)
        return;
    int const m = zsf::scaled(MARGIN);
    int const aw = std::max(getWidth() - 2 * m, 0), ah = std::max(getHeight() - 2 * m, 0);
    int const knob = zsf::scaled(KNOB);
    // The knob's right edge lies two margins in from the component's: with width 300, margin 8 and
    // knob 55, aw is 284 and x is 8 + 276 - 55 = 229, so the knob ends at 284.
    m_parameters[3]->setBounds(m + (aw - std::min(m, aw)) - knob, m + std::min(ah, zsf::scaled(KNOB_TOP)), knob, knob);
}

//==============================================================================
int SendsComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void SendsComponent::resized()
{
    // The base layout is not called here; the knobs are placed entirely by this grid.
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
    // The bottom gap is taken from what remains under the top room. For h = 96, t = 33 and a gap
    // of 4 the knobs are 59 high, and the result cannot fall below 0.
    grid.performLayout({ 0, t, w, (h - t) - std::min(h - t, zsf::scaled(SLIDER_GAP)) });
}
//==============================================================================
EQComponent::EQComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 3)
{
    // A null or differently typed processor fails the cast, and the component then stays without a
    // graph.
    if (auto* eq = dynamic_cast<Processor::EQ*>(hierarchy.processor))
    {
        m_eqGraph = std::make_unique<kormi::dsp::EqEditor::Graph>(eq->effect());
        addAndMakeVisible(*m_eqGraph);
    }
}

EQComponent::~EQComponent()
{
    // Destroys the graph while this object is still a complete EQComponent, before its members and
    // bases are torn down.
    m_eqGraph.reset();
}

bool EQComponent::isGraphBypassed() const
{
    auto const& h = m_hierarchy;
    // Bypass is inherited: one bypassed level is enough, and levels absent from the position are
    // skipped.
    return (h.processor != nullptr && h.processor->isBypassed()) || (h.chain != nullptr && h.chain->isBypassed())
           || (h.layer != nullptr && h.layer->isBypassed());
}

juce::Colour EQComponent::graphColour(Role role) const
{
    auto const& palette = editorSkin();
    switch (role)
    {
        case background: return palette.eq_graph_background;
        case backgroundDisabled: return palette.eq_graph_background_disabled;
        case curve: return palette.eq_graph_curve;
        case curveDisabled: return palette.eq_graph_curve_disabled;
        case padEnabled: return palette.eq_graph_pad_enabled;
        case padDisabled: return palette.eq_graph_pad_disabled;
        case padHighlighted: return palette.eq_graph_pad_highlighted;
        default: return palette.eq_graph_background;
    }
}

void EQComponent::onSkinChanged()
{
    // The graph reads its colours and the bypass state at every paint.
    EntityComponent::onSkinChanged();
    if (m_eqGraph != nullptr)
        m_eqGraph->repaint();
}

int EQComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void EQComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    placeToolbar();
    if (m_eqGraph == nullptr)
        return;
    int const inset = zsf::scaled(INSET);
    // At scale 1 and h = 160, r is 154 and t is 28, so the graph starts at y = 31 and is 126 high,
    // leaving the inset free below it.
    int const r = std::max(h - 2 * inset, 0);
    int const t = std::min(r, zsf::scaled(TITLE));
    m_eqGraph->setBounds(inset, inset + t, std::max(w - 2 * inset, 0), r - t);
}

//==============================================================================
CompressorComponent::CompressorComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 3)
{
    if (auto* compressor = dynamic_cast<Processor::Compressor*>(hierarchy.processor))
    {
        // The unique_ptr takes over the editor that createEditor allocates, which may be null.
        m_pCompressorEditor.reset(compressor->effect().createEditor());
        if (m_pCompressorEditor != nullptr)
        {
            // Passing true also delivers clicks on nested children, which is how mouseDown hears
            // about the sliders inside the effect's editor.
            m_pCompressorEditor->addMouseListener(this, true);
            addAndMakeVisible(*m_pCompressorEditor);
        }
    }
    // The colours can be pushed only once the editor exists, and a virtual call made by the base
    // constructor would not reach this override.
    onSkinChanged();
}

CompressorComponent::~CompressorComponent()
{
    // The listener is removed while the editor is still alive; after the reset there would be
    // nothing to remove it from.
    if (m_pCompressorEditor != nullptr)
        m_pCompressorEditor->removeMouseListener(this);
    m_pCompressorEditor.reset();
}

int CompressorComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

bool CompressorComponent::isBypassed() const
{
    auto const& h = m_hierarchy;
    return (h.processor != nullptr && h.processor->isBypassed()) || (h.chain != nullptr && h.chain->isBypassed())
           || (h.layer != nullptr && h.layer->isBypassed());
}

void CompressorComponent::onSkinChanged()
{
    if (m_pCompressorEditor == nullptr)
        return;
    auto* lf = dynamic_cast<vxc::SCLookAndFeel*>(&m_pCompressorEditor->getLookAndFeel());
    if (lf == nullptr)
        return;
    auto const& palette = editorSkin();
    bool const bypassed = isBypassed();
    // Dims a meter colour and leaves its alpha alone. The cast truncates, so a channel of 200
    // becomes 153 while bypassed.
    auto shade = [bypassed](juce::Colour c) {
        if (!bypassed)
            return c;
        auto channel = [](juce::uint8 v) { return (juce::uint8)((float) v * (1.0f / BYPASS_SHADE)); };
        return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
    };
    lf->m_bodyColour = bypassed ? palette.entity_param_bypassed : palette.compressor_param_thump;
    lf->m_lineColour = bypassed ? palette.entity_param_bypassed : palette.compressor_param_track;
    lf->m_meterFace = shade(palette.compressor_meter_background);
    lf->m_meterScale = shade(palette.compressor_meter_indicators);
    lf->m_needle = shade(palette.compressor_meter_needle);
    lf->m_buttonOff = palette.compressor_param_font;
    lf->m_buttonOn = palette.compressor_param_background;
    lf->m_bubble = palette.generic_tooltip_background;
    lf->setColour(juce::TooltipWindow::textColourId, palette.generic_tooltip_font);
    m_pCompressorEditor->repaint();
}

void CompressorComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    placeToolbar();
    if (m_pCompressorEditor != nullptr)
    {
        int const top = std::min(h, zsf::scaled(TITLE));
        m_pCompressorEditor->setBounds(0, top, w, h - top);
    }
}

void CompressorComponent::mouseDown(juce::MouseEvent const& e)
{
    if (!e.mods.isRightButtonDown())
        return;
    // The event may come from this component or from anything inside the embedded editor;
    // originalComponent tells which one was hit, and non-sliders are ignored.
    auto* slider = dynamic_cast<juce::Slider*>(e.originalComponent);
    if (slider == nullptr)
        return;
    auto* editor = findParentComponentOfClass<PluginEditor>();
    if (editor == nullptr)
        return;
    // The text arrives later, when the slider may already be gone, so the callback holds a
    // SafePointer that turns null on deletion.
    juce::Component::SafePointer<juce::Slider> target(slider);
    editor->showTinyTextInput(slider, slider->getTextFromValue(slider->getValue()), [target](juce::String const& text) {
        // The compressor's own parameter attachment carries the change.
        if (target != nullptr)
            target->setValue(target->getValueFromText(text), juce::sendNotificationAsync);
    });
}
} // namespace ombrix::ui
