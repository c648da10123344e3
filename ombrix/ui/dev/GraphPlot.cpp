/*
 * Shows the curve of a modulator or a processor and keeps it current by listening for parameter
 * changes. A handler chosen for the source computes the curve and puts it into m_plot, whose
 * colours and texts come from GraphPlot itself as look-and-feel. Setting one source first clears
 * the other, so m_modulator and m_processor are never both set. A compact plot gives up zooming
 * and tracing; a double click on it opens a larger copy in the editor's overlay.
 */
#include "ombrix/ui/dev/GraphPlot.h"

#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"
#include "ombrix/ui/PluginEditor.h"
#include "ombrix/ui/dev/GraphPlotHandlers.h"

namespace ombrix::ui::dev
{
// The three mouse overrides must agree on compact mode: a press swallowed here must not be
// followed by a base-class drag or release.
void Plot::mouseDown(juce::MouseEvent const& e)
{
    if (!m_owner.m_compact)
    {
        cmp::Plot::mouseDown(e);
        return;
    }
    if (e.getNumberOfClicks() >= 2)
        m_owner.openCopy();
}

void Plot::mouseDrag(juce::MouseEvent const& e)
{
    if (!m_owner.m_compact)
        cmp::Plot::mouseDrag(e);
}

void Plot::mouseUp(juce::MouseEvent const& e)
{
    if (!m_owner.m_compact)
        cmp::Plot::mouseUp(e);
}

//==============================================================================
template <typename F>
void GraphPlot::visit(Modulator* m, F&& f)
{
    // Goes one level deep: the direct child modulators, then m itself. Adding and removing
    // listeners both use this walk, so they cover the same objects while the children stay the
    // same.
    for (int i = 0; i < m->numModulators(); ++i)
        f(m->modulator(i));
    f(m);
}

GraphPlot::GraphPlot()
{
    setDefaultPlotColours();
    m_plot.setLookAndFeel(this);
    addChildComponent(m_plot);
}

GraphPlot::~GraphPlot()
{
    // The copy may evaluate this plot's clone: it goes first.
    if (m_pCopy != nullptr)
        Foreground::closeEnclosing(m_pCopy.getComponent());
    clear();
    // m_plot must let go of this look-and-feel before it is destroyed.
    m_plot.setLookAndFeel(nullptr);
}

void GraphPlot::setModulator(Modulator* modulator)
{
    if (modulator == m_modulator)
        return;
    // Has to run before m_modulator changes, because clear() uses the old pointer to remove the
    // listeners. A source without a handler still shows the plot, only with nothing fed into it.
    clear();
    if (modulator == nullptr)
        return;
    m_modulator = modulator;
    visit(modulator, [this](Modulator* x) { x->addListener(this); });
    if (modulator->owner != nullptr)
        modulator->owner->addListener(this);
    m_handler = createHandler(modulator);
    if (m_handler != nullptr)
        m_handler->update(m_plot);
    m_plot.setVisible(true);
}

void GraphPlot::setProcessor(Processor* processor)
{
    if (processor == m_processor)
        return;
    clear();
    if (processor == nullptr)
        return;
    m_processor = processor;
    processor->addListener(this);
    if (processor->getClass() == Processor::PortamentoClass)
        m_handler = std::make_unique<PortamentoHandler>(processor);
    if (m_handler != nullptr)
        m_handler->update(m_plot);
    m_plot.setVisible(true);
}

// Calls into the old source to unregister, so that source and its owner must still be alive here.
void GraphPlot::clear()
{
    if (m_modulator != nullptr)
    {
        visit(m_modulator, [this](Modulator* x) { x->removeListener(this); });
        if (m_modulator->owner != nullptr)
            m_modulator->owner->removeListener(this);
        m_modulator = nullptr;
    }
    if (m_processor != nullptr)
    {
        m_processor->removeListener(this);
        m_processor = nullptr;
    }
    m_handler.reset();
    m_plot.setVisible(false);
}

void GraphPlot::resized()
{
    m_plot.setBounds(getLocalBounds());
}

void GraphPlot::onParameterChanged(Entity* entity, Entity::Parameter<int>* p)
{
    if (m_handler == nullptr)
        return;
    // The handler takes in the change first, so that update() draws the new state.
    m_handler->onParameterChanged(entity, p);
    m_handler->update(m_plot);
}

void GraphPlot::onParameterChanged(Entity* entity, Entity::Parameter<float>* p)
{
    if (m_handler == nullptr)
        return;
    m_handler->onParameterChanged(entity, p);
    m_handler->update(m_plot);
}

void GraphPlot::drawBackground(juce::Graphics& g, juce::Rectangle<int> const& area)
{
    auto const c = cmp::PlotLookAndFeel::findColour(background);
    g.setGradientFill(
        juce::ColourGradient::vertical(c.brighter(0.15f), (float) area.getY(), c, (float) area.getBottom()));
    g.fillRect(area);
}

juce::Rectangle<int> GraphPlot::getGraphBounds(juce::Rectangle<int> bounds, juce::Component const* component) const
{
    // The whole area becomes graph. The y labels then get a width of zero and the x labels fall
    // below the bottom edge, so neither shows.
    if (m_compact)
        return { 0, 0, getWidth(), getHeight() };
    return cmp::PlotLookAndFeel::getGraphBounds(bounds, component);
}

juce::Font GraphPlot::getGridLabelFont() const
{
    return juce::Font(11.0f, juce::Font::plain);
}

std::string GraphPlot::xValueToString(float x)
{
    return m_handler != nullptr ? m_handler->xValueToString(x).toStdString() : std::string();
}

std::string GraphPlot::yValueToString(float y)
{
    // Values are formatted as the modulated parameter of the owner, so a processor's plot has no y
    // texts.
    if (m_modulator == nullptr || m_modulator->owner == nullptr || m_modulator->target == nullptr)
        return {};
    auto const* p = m_modulator->target;
    return m_modulator->owner->floatParameterToString(p->type, (int) p->id, y, true).toStdString();
}

void GraphPlot::openCopy()
{
    auto* editor = findParentComponentOfClass<PluginEditor>();
    if (editor == nullptr)
        return;
    auto copy = std::make_unique<GraphPlot>();
    // Runs after the constructor has filled in the defaults, which would otherwise overwrite these
    // two colours. The qualified names are needed because component and look-and-feel both have
    // such methods.
    for (int id : { (int) firstGraphLine, (int) background })
        copy->cmp::PlotLookAndFeel::setColour(id, cmp::PlotLookAndFeel::findColour(id));
    if (m_processor != nullptr)
    {
        copy->setProcessor(m_processor);
    }
    else if (m_modulator != nullptr)
    {
        // An envelope's or an LFO's copy follows the clone that this plot keeps in step.
        auto* shown = m_modulator;
        int const cls = m_modulator->getClass();
        if ((cls == Modulator::AHDSRClass || cls == Modulator::OscillatorClass) && m_handler != nullptr
            && m_handler->clone() != nullptr)
            shown = m_handler->clone();
        copy->setModulator(shown);
    }
    copy->setSize(COPY_WIDTH, COPY_HEIGHT);
    // Taken before release(), after which copy holds null and the overlay has the object.
    m_pCopy = copy.get();
    editor->m_overlay.show(copy.release(), true, true, nullptr);
}
} // namespace ombrix::ui::dev
