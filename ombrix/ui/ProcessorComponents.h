#pragma once

#include "ombrix/ui/EntityComponent.h"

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
} // namespace ombrix::ui
