#pragma once

#include "ombrix/Context.h"
#include "ombrix/Entity.h"
#include "ombrix/FlexArray.h"
#include "ombrix/ui/cmp/Plot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace ombrix
{
class Modulator;
class Processor;
} // namespace ombrix

namespace ombrix::ui::dev
{
class GraphPlot;

/*  The plot component of a GraphPlot: in a compact plot (inside an entity editor) it
    ignores the kit's clicks and drags, and a double click opens an 800 x 480
    interactive copy on the editor window's overlay. */
class Plot : public cmp::Plot
{
public:
    explicit Plot(GraphPlot& owner) : m_owner(owner) {}

    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;

    GraphPlot& m_owner;
};

/*  The curve of one modulator (the value its parameter takes as the modulator's input
    runs through its range) or of the portamento's glide. A handler per kind samples
    the curve; the plot follows every parameter change of the modulator, of its direct
    sub-modulators and of the entity it modulates.

    The curve never disturbs the audio thread: a modulator is evaluated as a detached
    copy (the handler's clone, attached to nothing), the parent entity only through its
    const folding, and the linear gain law of the amplifier is raised for the
    plotting thread alone.

    Holds plain pointers to the entities shown: it must be cleared or destroyed before
    they go. Message thread.
*/
class GraphPlot : public juce::Component, public Entity::Listener, public cmp::PlotLookAndFeel
{
public:
    class Handler;
    class NoteNumberHandler;
    class VelocityHandler;
    class AftertouchHandler;
    class CCHandler;
    class AttenuationHandler;
    class AHDSRHandler;
    class OscillatorHandler;
    class PortamentoHandler;

    GraphPlot();
    ~GraphPlot() override;

    void setModulator(Modulator* modulator);
    void setProcessor(Processor* processor);
    /** Stops showing anything: every registration goes, the handler is deleted and the
        plot hidden (its lines stay). */
    void clear();

    void resized() override;

    void onParameterChanged(Entity*, Entity::Parameter<int>*) override;
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override;
    void onBypassChanged(Entity*, bool) override {}

    void drawBackground(juce::Graphics& g, juce::Rectangle<int> const& area) override;
    juce::Rectangle<int> getGraphBounds(juce::Rectangle<int> bounds, juce::Component const* component) const override;
    juce::Font getGridLabelFont() const override;
    std::string xValueToString(float x) override;
    std::string yValueToString(float y) override;

    /** Opens the interactive copy on the overlay of the editor window around the plot. */
    void openCopy();

    Plot m_plot { *this };
    bool m_compact = false;
    Processor* m_processor = nullptr;
    Modulator* m_modulator = nullptr;
    std::unique_ptr<Handler> m_handler;
    /** The copy opened from this plot while the overlay shows it. */
    juce::Component::SafePointer<GraphPlot> m_pCopy;

    static constexpr int COPY_WIDTH = 800;
    static constexpr int COPY_HEIGHT = 480;

private:
    template <typename F>
    static void visit(Modulator* m, F&& f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphPlot)
};

/*  Samples one entity into the plot's y series. A handler is the contexter of the
    copies it evaluates: with one context it answers that one whatever the index,
    otherwise the context at the index. */
class GraphPlot::Handler : public Contexter
{
public:
    explicit Handler(Entity* entity) : m_entity(entity) {}
    Context* context(int index) override;
    ~Handler() override;

    virtual void update(cmp::Plot& plot) = 0;
    virtual juce::String xValueToString(float x) const = 0;
    virtual void onParameterChanged(Entity*, Entity::Parameter<int>*) {}
    virtual void onParameterChanged(Entity*, Entity::Parameter<float>*) {}

    /** The modulator evaluated in place of the live one (null for the portamento). */
    virtual Modulator* clone() const { return nullptr; }

    juce::OwnedArray<Context> m_contexts;
    Entity* m_entity;
};

/** Passes key pressure on note 64 and channel pressure, both value & 0x7F, to m. */
void sendAftertouchToModulator(Contexter* contexter, Modulator* modulator, int value);

/** The handler of a modulator's class, or null (class 6 and unknown ones). */
std::unique_ptr<GraphPlot::Handler> createHandler(Modulator* modulator);
} // namespace ombrix::ui::dev
