#pragma once

#include "ombrix/ui/skin.h"

#include <juce_graphics/juce_graphics.h>

namespace ombrix::ui
{
/*  The eight colours of one entity editor and of the widgets inside it. A modulator's
    editor links its skin to the skin of the editor it sits under (m_pParent, not
    owned): a key of the palette that carries a shade then derives its colour from the
    parent's same role, darker for a shade >= 0 and lighter for a negative one, so a
    modulator follows what it modulates and a chain of modulators shades step by step.
    Without a parent, or for a key without a shade, the palette's own colour is used.
    Message thread.
*/
class EntitySkin
{
public:
    virtual juce::Colour panel_back_background() const = 0;
    virtual juce::Colour panel_back_font() const = 0;
    virtual juce::Colour panel_front_background() const = 0;
    virtual juce::Colour panel_front_font() const = 0;
    virtual juce::Colour param_font() const = 0;
    virtual juce::Colour param_background() const = 0;
    virtual juce::Colour param_thump() const = 0;
    virtual juce::Colour param_track() const = 0;
    virtual ~EntitySkin() = default;

    /** The role colour of a key: colour itself without a shade or a parent, else the
        parent's colour shaded by it (single precision, channels truncated, alpha kept). */
    static juce::Colour shade(juce::Colour own, std::optional<float> const& shade, juce::Colour const* parent);

    template <typename Keys>
    class Kind;

    EntitySkin* m_pParent = nullptr;
};

// The eight roles in slot order.
#define OMBRIX_ENTITY_SKIN_ROLES(X) \
    X(panel_back_background)        \
    X(panel_back_font)              \
    X(panel_front_background)       \
    X(panel_front_font)             \
    X(param_font)                   \
    X(param_background)             \
    X(param_thump)                  \
    X(param_track)

/*  The skin of one kind of editor: each role reads the palette key made of the kind's
    prefix and the role's name (Keys names the eight palette members). */
template <typename Keys>
class EntitySkin::Kind : public EntitySkin
{
public:
#define OMBRIX_ENTITY_SKIN_ROLE(role)                                                                               \
    juce::Colour role() const override                                                                              \
    {                                                                                                               \
        auto const* palette = skin::instance();                                                                     \
        if (palette == nullptr)                                                                                     \
            return {};                                                                                              \
        juce::Colour parent;                                                                                        \
        if (m_pParent != nullptr)                                                                                   \
            parent = m_pParent->role();                                                                             \
        return shade(palette->*Keys::role, palette->*Keys::role##_shade, m_pParent != nullptr ? &parent : nullptr); \
    }
    OMBRIX_ENTITY_SKIN_ROLES(OMBRIX_ENTITY_SKIN_ROLE)
#undef OMBRIX_ENTITY_SKIN_ROLE
};

/** The palette members of each kind's prefix ("amp" reads "amp_panel_back_background" ...). */
namespace skinKeys
{
#define OMBRIX_ENTITY_SKIN_KEY(prefix, role)                            \
    static constexpr juce::Colour skin::*role = &skin::prefix##_##role; \
    static constexpr std::optional<float> skin::*role##_shade = &skin::prefix##_##role##_shade;
#define OMBRIX_ENTITY_SKIN_KEYS_OF(prefix)                     \
    struct prefix                                              \
    {                                                          \
        OMBRIX_ENTITY_SKIN_KEY(prefix, panel_back_background)  \
        OMBRIX_ENTITY_SKIN_KEY(prefix, panel_back_font)        \
        OMBRIX_ENTITY_SKIN_KEY(prefix, panel_front_background) \
        OMBRIX_ENTITY_SKIN_KEY(prefix, panel_front_font)       \
        OMBRIX_ENTITY_SKIN_KEY(prefix, param_font)             \
        OMBRIX_ENTITY_SKIN_KEY(prefix, param_background)       \
        OMBRIX_ENTITY_SKIN_KEY(prefix, param_thump)            \
        OMBRIX_ENTITY_SKIN_KEY(prefix, param_track)            \
    };
OMBRIX_ENTITY_SKIN_KEYS_OF(amp)
OMBRIX_ENTITY_SKIN_KEYS_OF(filtersv)
OMBRIX_ENTITY_SKIN_KEYS_OF(pitch)
OMBRIX_ENTITY_SKIN_KEYS_OF(portamento)
OMBRIX_ENTITY_SKIN_KEYS_OF(scale)
OMBRIX_ENTITY_SKIN_KEYS_OF(eq)
OMBRIX_ENTITY_SKIN_KEYS_OF(compressor)
OMBRIX_ENTITY_SKIN_KEYS_OF(sends)
OMBRIX_ENTITY_SKIN_KEYS_OF(velocity)
OMBRIX_ENTITY_SKIN_KEYS_OF(aftertouch)
OMBRIX_ENTITY_SKIN_KEYS_OF(note_number)
OMBRIX_ENTITY_SKIN_KEYS_OF(cc)
OMBRIX_ENTITY_SKIN_KEYS_OF(attenuation)
OMBRIX_ENTITY_SKIN_KEYS_OF(adsr)
OMBRIX_ENTITY_SKIN_KEYS_OF(oscillator)
OMBRIX_ENTITY_SKIN_KEYS_OF(fm)
#undef OMBRIX_ENTITY_SKIN_KEYS_OF
#undef OMBRIX_ENTITY_SKIN_KEY
} // namespace skinKeys

/*  The skins of the sixteen kinds of editor; each editor class names its own as its
    nested Skin (AMPComponent::Skin is AMPSkin). */
using AMPSkin = EntitySkin::Kind<skinKeys::amp>;
using StateVariableFilterSkin = EntitySkin::Kind<skinKeys::filtersv>;
using PitchSkin = EntitySkin::Kind<skinKeys::pitch>;
using PortamentoSkin = EntitySkin::Kind<skinKeys::portamento>;
using ScaleSkin = EntitySkin::Kind<skinKeys::scale>;
using EQSkin = EntitySkin::Kind<skinKeys::eq>;
using CompressorSkin = EntitySkin::Kind<skinKeys::compressor>;
using SendsSkin = EntitySkin::Kind<skinKeys::sends>;
using VelocitySkin = EntitySkin::Kind<skinKeys::velocity>;
using AftertouchSkin = EntitySkin::Kind<skinKeys::aftertouch>;
using NoteNumberSkin = EntitySkin::Kind<skinKeys::note_number>;
using CCSkin = EntitySkin::Kind<skinKeys::cc>;
using AttenuationSkin = EntitySkin::Kind<skinKeys::attenuation>;
using AHDSRSkin = EntitySkin::Kind<skinKeys::adsr>;
using OscillatorSkin = EntitySkin::Kind<skinKeys::oscillator>;
using FMSkin = EntitySkin::Kind<skinKeys::fm>;
} // namespace ombrix::ui
