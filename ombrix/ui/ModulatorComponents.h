#pragma once

#include "ombrix/ui/EntityComponent.h"

namespace ombrix::ui
{
/*  The editors of the modulator kinds, nested under the editor of what they modulate.
    Six are the frame alone in their own skin, with horizontal slider rows and the curve
    beside them; the envelope and the LFO stand their sliders upright over a graph strip
    across the editor's bottom. Message thread.
*/
template <typename KindSkin, ParameterComponent::Layout KindLayout>
class PlainModulatorComponent : public EntityComponent
{
public:
    using Skin = KindSkin;
    explicit PlainModulatorComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), KindLayout) {}
};

class NoteNumberComponent : public PlainModulatorComponent<NoteNumberSkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

class VelocityComponent : public PlainModulatorComponent<VelocitySkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

class AftertouchComponent : public PlainModulatorComponent<AftertouchSkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

class CCComponent : public PlainModulatorComponent<CCSkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

class AttenuationComponent : public PlainModulatorComponent<AttenuationSkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

/** Reached only by class 6, which no modulator kind of the model reports. */
class FMComponent : public PlainModulatorComponent<FMSkin, 1>
{
public:
    using PlainModulatorComponent::PlainModulatorComponent;
};

/*  The layout the envelope and the LFO share: upright sliders from (7, 31) over a
    graph strip in the bottom 68 of the editor. */
class StripModulatorComponent : public EntityComponent
{
public:
    using EntityComponent::EntityComponent;

    int preferedHeight() const override;
    juce::Rectangle<int> getGraphRect() const override;

protected:
    /** Places the toolbar and the graph, and returns the slider area. */
    juce::Rectangle<int> layoutFrame();

public:
    static constexpr int HEIGHT = 220;
    static constexpr int STRIP = 68;
    static constexpr int STRIP_INSET = 10;
    static constexpr int STRIP_DROP = 6;
    /** The room below the sliders (the strip less its top inset). */
    static constexpr int BELOW_SLIDERS = 60;
    static constexpr int SLIDER_GAP = 4;
};

/*  The envelope: ten sliders, Delay hidden under a processor (whose envelope has no
    delay stage), the stages, curves and intensity then in three groups. */
class AHDSRComponent : public StripModulatorComponent
{
public:
    using Skin = AHDSRSkin;
    explicit AHDSRComponent(Hierarchy const& hierarchy);

    void resized() override;

    bool m_parentIsModulator = false;

    static constexpr int SLIDER_WIDTH = 23;
    static constexpr int GROUP_GAP = 10;
};

/*  The LFO: five sliders and the wave and range choices; Direction is enabled for the
    saw only, Width for the pulse only. */
class OscillatorComponent : public StripModulatorComponent
{
public:
    using Skin = OscillatorSkin;
    explicit OscillatorComponent(Hierarchy const& hierarchy);
    ~OscillatorComponent() override;

    void resized() override;
    void onParameterChanged(Entity* entity, Entity::Parameter<int>* parameter) override;
    using EntityComponent::onParameterChanged;

    /** Enables Direction and Width by the wave. */
    void applyWave();

    static constexpr int SLIDER_WIDTH = 32;
};
} // namespace ombrix::ui
