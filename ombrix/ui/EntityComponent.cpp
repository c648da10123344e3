/*
 * Picks an editor for a position in the instrument and gives it a frame with widgets, curve plot,
 * layout and painting. create maps the class of the modulator or processor to an editor, whose
 * base constructor enters it in a shared registry, links its skin to the parent editor's and
 * builds the toolbar and widgets. After that, notifications drive it: a bypass change goes out
 * through the palette and returns as onSkinChanged, which rebuilds the plot. The destructor has to
 * undo the registry entry and the skin links, since both are raw pointers.
 */
#include "ombrix/ui/EntityComponent.h"

#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"
#include "ombrix/ui/LayoutCursor.h"
#include "ombrix/ui/ModulatorComponents.h"
#include "ombrix/ui/ProcessorComponents.h"
#include "ombrix/ui/ScaleComponent.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "kormi/ui/zsf.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
/** The live editors of each entity, the latest built last. */
std::map<Entity const*, std::vector<EntityComponent*>>& editorRegistry()
{
    // Built on first use. Nothing locks it, so it relies on being used from the message thread
    // only.
    static std::map<Entity const*, std::vector<EntityComponent*>> registry;
    return registry;
}

/** c lightened towards white as the plot background: 255 - (255 - c) x 0.98039216. */
juce::Colour plotBackground(juce::Colour c)
{
    // The cast cuts off the fraction: 155 gives 255 - 100 x 0.98039216 = 156.96, stored as 156,
    // while 255 stays 255.
    auto lighten = [](juce::uint8 v) { return (juce::uint8)(255.0 - (255.0 - (double) v) * 0.98039216); };
    return juce::Colour(lighten(c.getRed()), lighten(c.getGreen()), lighten(c.getBlue()), c.getAlpha());
}

} // namespace

EntityComponent* EntityComponent::editorOf(Entity const* e)
{
    // Uses find because operator[] would add an empty list for an entity that has no editor. The
    // pointer is only compared as a key, so null is a valid argument.
    auto& registry = editorRegistry();
    auto const it = registry.find(e);
    return it == registry.end() || it->second.empty() ? nullptr : it->second.back();
}

std::unique_ptr<EntityComponent> EntityComponent::create(Hierarchy const& hierarchy)
{
    // The base constructor dereferences the entity unchecked, so a position without one is turned
    // away here.
    if (hierarchy.entity == nullptr)
        return nullptr;
    // The position's modulator decides first.
    if (auto const* modulator = hierarchy.modulator)
    {
        // A position that names a modulator does not fall back to its processor: an unlisted
        // modulator class gives null.
        switch (modulator->getClass())
        {
            case Modulator::NoteNumberClass: return std::make_unique<NoteNumberComponent>(hierarchy);
            case Modulator::VelocityClass: return std::make_unique<VelocityComponent>(hierarchy);
            case Modulator::AftertouchClass: return std::make_unique<AftertouchComponent>(hierarchy);
            case Modulator::CCClass: return std::make_unique<CCComponent>(hierarchy);
            case Modulator::AttenuationClass: return std::make_unique<AttenuationComponent>(hierarchy);
            case Modulator::OscillatorClass: return std::make_unique<OscillatorComponent>(hierarchy);
            case 6: return std::make_unique<FMComponent>(hierarchy);
            case Modulator::AHDSRClass: return std::make_unique<AHDSRComponent>(hierarchy);
            default: return nullptr;
        }
    }
    if (hierarchy.processor == nullptr)
        return nullptr;
    switch (hierarchy.processor->getClass())
    {
        case Processor::PitchClass: return std::make_unique<PitchComponent>(hierarchy);
        case Processor::PortamentoClass: return std::make_unique<PortamentoComponent>(hierarchy);
        case Processor::FilterClass: return std::make_unique<FilterComponent::StateVariable>(hierarchy);
        case Processor::AMPClass: return std::make_unique<AMPComponent>(hierarchy);
        case Processor::SendsClass: return std::make_unique<SendsComponent>(hierarchy);
        case Processor::EQClass: return std::make_unique<EQComponent>(hierarchy);
        case Processor::CompressorClass:
        {
            // Its colours need its embedded editor, which exists only after the frame:
            // its own onSkinChanged runs once more now.
            auto editor = std::make_unique<CompressorComponent>(hierarchy);
            editor->onSkinChanged();
            return editor;
        }
        case Processor::ScaleClass: return std::make_unique<ScaleComponent>(hierarchy);
        default: return nullptr;
    }
}

//==============================================================================
EntityComponent::EntityComponent(Hierarchy const& hierarchy, EntitySkin* skin, ParameterComponent::Layout layout)
    : skin::Listener(this), m_hierarchy(hierarchy), m_pSkin(skin), m_layout(layout)
{
    auto* entity = m_hierarchy.entity;
    // From here on editorOf finds this editor, although its derived part is not constructed yet.
    editorRegistry()[entity].push_back(this);
    // The link is made at construction, so the owner's editor has to be built before those of its
    // modulators. Otherwise m_pParent stays null and the palette's own colours apply.
    if (m_hierarchy.modulator != nullptr)
        if (auto* parent = editorOf(m_hierarchy.modulator->owner))
            m_pSkin->m_pParent = parent->m_pSkin.get();

    m_pToolbar = std::make_unique<Toolbar>(m_hierarchy);
    addAndMakeVisible(*m_pToolbar);

    // Layout 3 gets neither parameter widgets nor choice buttons from here; the toolbar and the
    // plot are still made.
    if (m_layout != 3)
    {
        for (auto& p : entity->floatParameters())
        {
            if (!p.visible)
                continue;
            // Each widget gets its own copy of the position with one parameter pointer set and the
            // other cleared.
            auto h = m_hierarchy;
            h.floatParameter = &p;
            h.intParameter = nullptr;
            addAndMakeVisible(m_parameters.add(new ParameterComponent(m_pSkin.get(), m_layout, h)));
        }
        for (auto& p : entity->intParameters())
        {
            if (!p.visible || p.type != Entity::Parameter<int>::Choice)
                continue;
            auto h = m_hierarchy;
            h.intParameter = &p;
            h.floatParameter = nullptr;
            addAndMakeVisible(m_choices.add(new ParameterComponent::Choice(m_pSkin.get(), h)));
        }
    }
    entity->addListener(this);
    // Virtual dispatch could not reach a derived override during construction anyway; the
    // qualified name makes that plain.
    EntityComponent::onSkinChanged();
}

EntityComponent::~EntityComponent()
{
    // The entity is dereferenced here, so it must outlive its editors. The plot, toolbar and
    // widgets go next, ahead of the skin, because the widgets were handed a raw pointer to it.
    m_hierarchy.entity->removeListener(this);
    m_pGraph.reset();
    m_pToolbar.reset();
    m_choices.clear();
    m_parameters.clear();

    auto& registry = editorRegistry();
    // Skins of editors below this one no longer derive from its skin.
    for (auto& [entity, editors] : registry)
        for (auto* editor : editors)
            if (editor->m_pSkin != nullptr && editor->m_pSkin->m_pParent == m_pSkin.get())
                editor->m_pSkin->m_pParent = nullptr;
    // The registered editors' skins have been unlinked from this one by now. Freeing it before the
    // loop would leave their m_pParent dangling.
    m_pSkin.reset();
    if (auto it = registry.find(m_hierarchy.entity); it != registry.end())
    {
        // If another editor still shows the entity, the entry stays and editorOf returns the
        // latest one left. Otherwise the key goes too, so a later entity at the same address
        // starts afresh.
        auto& editors = it->second;
        editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
        if (editors.empty())
            registry.erase(it);
    }
}

//==============================================================================
void EntityComponent::onParameterChanged(Entity*, Entity::Parameter<float>* p)
{
    // Every widget of the parameter: a kind may show one twice (the amplifier's Width
    // row stays hidden behind its knob).
    for (auto* widget : m_parameters)
        if (widget->parameter() == p)
            widget->control().setValue(p->value, juce::dontSendNotification);
}

void EntityComponent::onBypassChanged(Entity*, bool)
{
    // Every skinned view re-reads its colours: widgets of other editors under this
    // entity switch to or from the bypassed colour too.
    if (auto* palette = skin::instance())
        palette->notifyListeners();
    // The toolbar is not a skin listener, and its icon is chosen while painting, so it needs a
    // repaint of its own.
    m_pToolbar->repaint();
}

// Checks the layer, then climbs from the modulator through its owners, which covers a modulator
// attached to another modulator. The first owner that is not a Modulator is still tested before
// the failed cast ends the climb. In a processor's editor only the layer counts, as the loop has
// nothing to start from.
bool EntityComponent::curveBypassed() const
{
    if (m_hierarchy.layer != nullptr && m_hierarchy.layer->isBypassed())
        return true;
    for (Entity const* e = m_hierarchy.modulator; e != nullptr;)
    {
        if (e->isBypassed())
            return true;
        auto const* m = dynamic_cast<Modulator const*>(e);
        if (m == nullptr)
            break;
        e = m->owner;
    }
    return false;
}

// Builds a new plot instead of recolouring the old one. Positions other than a modulator or the
// portamento leave early, without a plot.
void EntityComponent::onSkinChanged()
{
    auto* modulator = m_hierarchy.modulator;
    auto* processor = m_hierarchy.processor;
    if (modulator == nullptr && (processor == nullptr || processor->getClass() != Processor::PortamentoClass))
        return;
    bool const existed = m_pGraph != nullptr;
    if (existed)
        removeChildComponent(m_pGraph.get());
    m_pGraph = std::make_unique<dev::GraphPlot>();

    auto const* palette = skin::instance();
    // Without a palette the skin's own curve colour is used, even while bypassed.
    auto const curve = curveBypassed() && palette != nullptr ? palette->entity_param_bypassed : m_pSkin->param_thump();
    auto& lf = static_cast<cmp::PlotLookAndFeel&>(*m_pGraph);
    lf.setColour(cmp::PlotLookAndFeel::firstGraphLine, curve);
    lf.setColour(cmp::PlotLookAndFeel::background, plotBackground(m_pSkin->panel_front_background()));
    // Full transparency hides the grid, its labels and the frame, leaving the curve on its
    // background.
    for (int id : { (int) cmp::PlotLookAndFeel::grid, (int) cmp::PlotLookAndFeel::gridLabels,
                    (int) cmp::PlotLookAndFeel::minorGrid, (int) cmp::PlotLookAndFeel::frame })
        lf.setColour(id, juce::Colours::transparentWhite);
    m_pGraph->m_compact = true;
    if (modulator != nullptr)
        m_pGraph->setModulator(modulator);
    else
        m_pGraph->setProcessor(processor);
    addAndMakeVisible(*m_pGraph);
    // A new plot has no bounds, and the editor's size has not changed, so JUCE would not call
    // resized by itself. The first build runs in the constructor, before there is a size to lay
    // out.
    if (existed)
        resized();
}

int EntityComponent::preferedHeight() const
{
    if (m_layout != 1)
        return 0;
    // Three parameters ask for 3 x 33 + 38 = 137 before scaling.
    return zsf::scaled(m_parameters.size() * (SLIDER_HEIGHT + SLIDER_GAP) + 38);
}

// At scale 1 an editor of 500 x 200 gives a = 177, dx = 3, dy = 24 and m = 7: the rectangle starts
// at 184, 31 and measures 306 x 162. The limits keep its size from going negative in a small
// editor.
juce::Rectangle<int> EntityComponent::getGraphRect() const
{
    if (m_layout != 1)
        return {};
    int const W = getWidth(), H = getHeight();
    int const a = std::min(W, zsf::scaled(GRAPH_LEFT));
    int const dx = std::min(W - a, zsf::scaled(GRAPH_GAP));
    int const dy = std::min(H, zsf::scaled(GRAPH_TOP));
    int const m = zsf::scaled(MARGIN);
    return { a + m, dy + m, std::max(W - a - dx - 2 * m, 0), std::max(H - dy - 2 * m, 0) };
}

//==============================================================================
void EntityComponent::resized()
{
    int const W = getWidth(), H = getHeight();
    placeToolbar();
    updateChoicesLayout();

    if (!m_parameters.isEmpty())
    {
        int const x0 = std::min(W, zsf::scaled(MARGIN));
        int const y0 = std::min(H, zsf::scaled(TOP));
        LayoutCursor x { x0, W - x0 }, y { y0, H - y0 };
        for (auto* widget : m_parameters)
        {
            // A hidden widget leaves no gap, because the cursor is not advanced for it.
            if (!widget->isVisible())
                continue;
            // Layout 0 makes a row of knobs and layout 1 a column of sliders. For other layouts no
            // bounds are set here.
            if (m_layout == 0)
            {
                int const knob = zsf::scaled(KNOB_SIZE);
                widget->setBounds(x.position, y0, knob, knob + KNOB_CAPTION);
                x.advance(knob);
            }
            else if (m_layout == 1)
            {
                widget->setBounds(x0, y.position, zsf::scaled(SLIDER_WIDTH), zsf::scaled(SLIDER_HEIGHT));
                y.advance(zsf::scaled(SLIDER_HEIGHT + SLIDER_GAP));
            }
        }
    }
    if (m_pGraph != nullptr && m_layout == 1)
    {
        auto const r = getGraphRect();
        // One pixel in on each side, so a rectangle of 306 x 162 holds a plot of 304 x 160.
        // getGraphRect is virtual: a derived editor moves its plot by overriding it.
        m_pGraph->setBounds(r.getX() + 1, r.getY() + 1, std::max(r.getWidth() - 2, 0), std::max(r.getHeight() - 2, 0));
    }
}

void EntityComponent::placeToolbar()
{
    int const W = getWidth(), H = getHeight();
    // The bar starts at the left edge and stops short of the right one; by default the toolbar
    // packs its buttons against its right end.
    m_pToolbar->setBounds(0, std::min(H, zsf::scaled(TOOLBAR_Y)), W - std::min(W, zsf::scaled(TOOLBAR_RIGHT)),
                          zsf::scaled(TOOLBAR_HEIGHT));
}

void EntityComponent::updateChoicesLayout()
{
    int const W = getWidth(), H = getHeight();
    int const left = std::min(W, zsf::scaled(MARGIN));
    int const column = zsf::scaled(CHOICE_WIDTH + 2 * MARGIN);
    // Comes to W - column. At scale 1 and W = 500 the column is 86 and x is 414, so a button 72
    // wide ends at 486, two margins from the edge.
    int const x = left + std::min(W - left, W - left - column);
    int const top = std::min(H, zsf::scaled(TOP));
    int const offset = std::min(H - top, zsf::scaled(CHOICE_TOP));
    // At scale 1 the first button sits at 31 + 4 = 35 and the second 22 + 10 further down, at 67.
    LayoutCursor y { top + offset, H - top - offset };
    for (auto* choice : m_choices)
    {
        choice->setBounds(x, y.position, zsf::scaled(CHOICE_WIDTH), zsf::scaled(CHOICE_HEIGHT));
        y.advance(zsf::scaled(CHOICE_HEIGHT + CHOICE_GAP));
    }
}

juce::String EntityComponent::titleTarget() const
{
    auto* modulator = m_hierarchy.modulator;
    if (modulator == nullptr || modulator->target == nullptr)
        return {};
    Hierarchy target;
    if (auto* parent = editorOf(modulator->owner))
    {
        target = parent->m_hierarchy;
    }
    else
    {
        target = m_hierarchy;
        // No editor shows the owner, so this position is moved up one level instead. The cast
        // gives null when the owner is a processor, and the target then names no modulator.
        target.modulator = dynamic_cast<Modulator*>(modulator->owner);
        target.entity = modulator->owner;
    }
    // The const is dropped only because Hierarchy holds a plain pointer; the copy serves just to
    // build the name.
    target.floatParameter = const_cast<Entity::Parameter<float>*>(modulator->target);
    target.intParameter = nullptr;
    auto text = target.displayName();
    // A pairing is recorded on either side, as a leader or among the followers, so both are
    // tested.
    if (modulator->leader != nullptr || !modulator->followers.empty())
        text << " (P)";
    return text;
}

void EntityComponent::paint(juce::Graphics& g)
{
    int const W = getWidth(), H = getHeight();
    auto* modulator = m_hierarchy.modulator;
    juce::Rectangle<int> outer;
    int margin;
    if (modulator != nullptr)
    {
        // A modulator's panel is indented from the left and has a border of 2 instead of 4.
        int const x0 = std::min(W, zsf::scaled(4));
        outer = { x0, 0, W - x0, H };
        margin = 2;
    }
    else
    {
        outer = { 0, 0, W, H };
        margin = 4;
    }
    float const corner = zsf::scaled(CORNER);
    g.setColour(m_pSkin->panel_back_background());
    g.fillRoundedRectangle(outer.toFloat(), corner);
    // Capping the margin at half the size lets a tiny panel shrink to nothing instead of to a
    // negative size.
    auto const inner = outer.reduced(std::min(margin, outer.getWidth() / 2), std::min(margin, outer.getHeight() / 2));
    int const title = zsf::scaled(TITLE_HEIGHT);
    int const header = std::min(inner.getHeight(), title);
    g.setColour(m_pSkin->panel_front_background());
    // Painted over the back panel below the header, so the back colour remains visible as title
    // strip and border.
    g.fillRoundedRectangle(
        juce::Rectangle<int>(inner.getX(), inner.getY() + header, inner.getWidth(), inner.getHeight() - header)
            .toFloat(),
        corner);

    g.setFont(g.getCurrentFont().boldened().withHeight(zsf::scaled(15.0f)));
    g.setColour(m_pSkin->panel_back_font());
    // In a panel lower than the title the band moves up, keeping its full height and its bottom on
    // the header's bottom.
    juce::Rectangle<int> const band(inner.getX(), inner.getY() + header - title, inner.getWidth(), title);
    if (modulator == nullptr)
    {
        g.drawText(m_hierarchy.displayName(), band, juce::Justification::centred, true);
        return;
    }
    int const iw = inner.getWidth();
    // Name, arrow and target are placed around the middle. With iw = 300 the name gets 300 - 164 =
    // 136, the arrow runs from 143 to 163, and the target starts at 143 + 28 = 171 with 157 - 28 =
    // 129 left.
    g.drawText(m_hierarchy.displayName(),
               juce::Rectangle<int>(inner.getX(), band.getY(), iw - std::min(iw, iw / 2 + 14), title),
               juce::Justification::centredRight, true);
    int const offset = std::min(iw, iw / 2 - 7);
    int const x1 = inner.getX() + offset;
    int const y1 = (int) (title / 2 + 3);
    g.drawArrow(juce::Line<float>((float) x1, (float) y1, (float) x1 + 20.0f, (float) y1), 1.0f, 7.0f, 5.0f);

    auto const text = titleTarget();
    int const w1 = iw - offset;
    int const skip = std::min(w1, 28);
    g.drawText(text, juce::Rectangle<int>(x1 + skip, band.getY(), w1 - skip, title), juce::Justification::centredLeft,
               true);
}
} // namespace ombrix::ui
