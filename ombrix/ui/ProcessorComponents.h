#pragma once

#include "ombrix/ui/EntityComponent.h"

#include "kormi/ui/dsp/EqEditor.h"

namespace ombrix::ui
{
/*  The editors of the pitch, portamento, state-variable filter, amplifier and sends
    processors, built on the entity editor frame. Message thread.
*/
class PitchComponent : public EntityComponent
{
public:
    using Skin = PitchSkin;
    explicit PitchComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 1) {}
};

struct FilterComponent
{
    class StateVariable : public EntityComponent
    {
    public:
        using Skin = StateVariableFilterSkin;
        explicit StateVariable(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 1) {}
    };
};

/*  The glide: four rows, the curve between them and the choices, the last four of
    which form a 2 x 2 grid below the rows. "URef Pt" is enabled only while "Ref Pt"
    is "User". */
class PortamentoComponent : public EntityComponent
{
public:
    using Skin = PortamentoSkin;
    explicit PortamentoComponent(Hierarchy const& hierarchy);

    void resized() override;
    void onParameterChanged(Entity* entity, Entity::Parameter<int>* parameter) override;
    using EntityComponent::onParameterChanged;
    int preferedHeight() const override;

    /** Enables "URef Pt" exactly when "Ref Pt" is 3. */
    void applyReferencePoint();

    static constexpr int HEIGHT = 236;
    static constexpr int GRID_TOP = 34;
    static constexpr int GRID_LEFT = 14;
    static constexpr int USER_REFERENCE = 3;
};

/*  The amplifier: rows for Gain and Pan, and Width as a knob at the top right. */
class AMPComponent : public EntityComponent
{
public:
    using Skin = AMPSkin;
    explicit AMPComponent(Hierarchy const& hierarchy);

    void resized() override;
    int preferedHeight() const override;

    static constexpr int HEIGHT = 104;
    static constexpr int KNOB = 55;
    static constexpr int KNOB_TOP = 24;
};

/*  The four send levels as knobs in four equal columns; the toolbar is not shown. */
class SendsComponent : public EntityComponent
{
public:
    using Skin = SendsSkin;
    explicit SendsComponent(Hierarchy const& hierarchy) : EntityComponent(hierarchy, new Skin(), 0) {}

    void resized() override;
    int preferedHeight() const override;

    static constexpr int HEIGHT = 96;
    static constexpr int TOP_ROOM = 33;
};
/*  The equaliser: the effect's own graph under the title, in the "eq_graph_" colours
    of the palette (the disabled ones while the processor, its chain or its layer is
    bypassed); no parameter widgets. */
class EQComponent : public EntityComponent, public kormi::dsp::EqEditor::Graph::IPalette
{
public:
    using Skin = EQSkin;
    explicit EQComponent(Hierarchy const& hierarchy);
    ~EQComponent() override;

    void resized() override;
    int preferedHeight() const override;
    void onSkinChanged() override;

    bool isGraphBypassed() const override;
    juce::Colour graphColour(Role role) const override;

    std::unique_ptr<kormi::dsp::EqEditor::Graph> m_eqGraph;

    static constexpr int HEIGHT = 160;
    static constexpr int INSET = 3;
    static constexpr int TITLE = 28;
};

/*  The compressor: the effect's own editor under the title, in the compressor's skin
    colours (the bypassed ones while the processor, its chain or its layer is
    bypassed); a right click on one of its knobs asks for a typed value. */
class CompressorComponent : public EntityComponent
{
public:
    using Skin = CompressorSkin;
    explicit CompressorComponent(Hierarchy const& hierarchy);
    ~CompressorComponent() override;

    void mouseDown(juce::MouseEvent const& e) override;
    void resized() override;
    void onSkinChanged() override;
    int preferedHeight() const override;

    /** Whether the processor, its chain or its layer is bypassed. */
    bool isBypassed() const;

    std::unique_ptr<juce::AudioProcessorEditor> m_pCompressorEditor;

    static constexpr int HEIGHT = 200;
    static constexpr int TITLE = 28;
    /** The bypassed meter colours: each channel x 1 / 1.3. */
    static constexpr float BYPASS_SHADE = 1.3f;
};
} // namespace ombrix::ui
