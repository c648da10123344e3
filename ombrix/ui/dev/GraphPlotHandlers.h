#pragma once

#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include <memory>

namespace ombrix::ui::dev
{
/*  The base of the handlers that evaluate a detached deep copy of their modulator
    (with its sub-modulators), pointed at the live modulator's parameter: the live
    modulator, which the audio thread runs, is only read. Each modulator of the copy
    gets a context of its own (sub-modulators first, the copy last), and parameter
    changes of the live modulators are copied into their counterparts (a change of the
    live modulator lands in the copy itself, one of a sub-modulator in that
    sub-modulator's copy). */
class ClonedModulatorHandler : public GraphPlot::Handler
{
public:
    explicit ClonedModulatorHandler(Modulator* modulator);
    ~ClonedModulatorHandler() override;

    void onParameterChanged(Entity*, Entity::Parameter<int>*) override;
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override;
    Modulator* clone() const override { return m_clone.get(); }

    /** The modulator of the copy that stands where live stands under the live
        modulator (itself, or one of its direct sub-modulators); null for any other. */
    Modulator* counterpart(Entity const* live) const;

protected:
    /** The live modulator, its parameter and the entity that owns it. */
    Modulator* live() const { return static_cast<Modulator*>(m_entity); }
    Entity::Parameter<float> const* target() const { return live()->target; }
    Entity* parentEntity() const { return live()->owner; }
    /** The value array holding the target's current value, one sample. */
    FlexArray& targetValues(int capacity);

    /** Hook for a float change that landed in the copy. */
    virtual void copied(Modulator*, Entity::Parameter<float>*) {}

    std::unique_ptr<Modulator> m_clone;
    FlexArray m_values;
    /** The copy's own image of the live parameter (value, range, modulation bounds),
        refreshed before every evaluation: what the copy writes stays here. */
    Entity::Parameter<float> m_target;
};

/** NoteNumber, Velocity and Aftertouch: the copy evaluated once per input 0 to 127. */
class InputSweepHandler : public ClonedModulatorHandler
{
public:
    explicit InputSweepHandler(Modulator* modulator);
    void update(cmp::Plot& plot) override;
    juce::String xValueToString(float x) const override;

protected:
    /** Puts input i into the copy's context. */
    virtual void setInput(int i) = 0;
    Context* cloneContext() { return context(m_clone->index); }
};

class GraphPlot::NoteNumberHandler : public InputSweepHandler
{
public:
    using InputSweepHandler::InputSweepHandler;

protected:
    void setInput(int i) override;
};

class GraphPlot::VelocityHandler : public InputSweepHandler
{
public:
    using InputSweepHandler::InputSweepHandler;

protected:
    void setInput(int i) override;
};

class GraphPlot::AftertouchHandler : public InputSweepHandler
{
public:
    using InputSweepHandler::InputSweepHandler;

protected:
    void setInput(int i) override;
};

/** CC and Attenuation: the multiplier computed from the modulator's parameters and
    folded by the parent entity. */
class MultiplierCurveHandler : public GraphPlot::Handler
{
public:
    MultiplierCurveHandler(Modulator* modulator, int points, int cls, unsigned curveId, unsigned intensityId);
    void update(cmp::Plot& plot) override;

protected:
    int m_points;
    int m_class;
    unsigned m_curveId, m_intensityId;
    FlexArray m_values, m_multipliers;
};

class GraphPlot::CCHandler : public MultiplierCurveHandler
{
public:
    explicit CCHandler(Modulator* modulator);
    juce::String xValueToString(float x) const override;
};

class GraphPlot::AttenuationHandler : public MultiplierCurveHandler
{
public:
    explicit AttenuationHandler(Modulator* modulator);
    juce::String xValueToString(float x) const override;
};

/** The copy run from a note-on at 480 samples per second until it is idle (released
    after the second block that ends in sustain). */
class GraphPlot::AHDSRHandler : public ClonedModulatorHandler
{
public:
    explicit AHDSRHandler(Modulator* modulator);
    void update(cmp::Plot& plot) override;
    juce::String xValueToString(float x) const override;

    static constexpr double RATE = 480.0;
    /** Blocks (seconds) after which an envelope that never goes idle is cut. */
    static constexpr int MAX_BLOCKS = 600;
};

/** One second of the copy at 4800 samples per second, its frequency mapped into
    1.5 to 20 Hz so a few cycles show whatever the live frequency. */
class GraphPlot::OscillatorHandler : public ClonedModulatorHandler
{
public:
    explicit OscillatorHandler(Modulator* modulator);
    void update(cmp::Plot& plot) override;
    juce::String xValueToString(float x) const override;

    /** Writes the mapping of a frequency value v over [min, max] into the copy. */
    void mapFrequency(float v, float min, float max);

    static constexpr double RATE = 4800.0;

protected:
    void copied(Modulator* m, Entity::Parameter<float>* p) override;
};

/** The glide shape of the portamento's "Curve", from 0 to 1. */
class GraphPlot::PortamentoHandler : public GraphPlot::Handler
{
public:
    explicit PortamentoHandler(Processor* portamento) : Handler(portamento) {}
    void update(cmp::Plot& plot) override;
    juce::String xValueToString(float x) const override;
};
} // namespace ombrix::ui::dev
