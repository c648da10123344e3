/*
 * Checks how an entity skin arrives at a colour. A shade function darkens or lightens a parent's
 * colour, and the skins of the kinds look up a colour and an optional shade in the palette under
 * their own prefix, then shade from their parent skin if they have one. The second test puts a
 * local palette in place of the process-wide one and restores the former at its end, since other
 * tests read the same pointer.
 */
#include "ombrix/ui/EntitySkin.h"

#include <gtest/gtest.h>

namespace
{
namespace entity_skin_test
{
using ombrix::ui::EntitySkin;
using ombrix::ui::skin;

TEST(EntitySkinShading, DarkerAndLighterByTheKeysShade)
{
    // A positive shade divides each colour channel by 1 + shade, so 0x60 (96) at 0.5 gives 64
    // (0x40). A negative one shrinks the distance to 255 instead: 200 at -1 gives 255 - 55 / 2 =
    // 227.5, cut to 227 (0xE3).
    struct Case
    {
        juce::uint32 parent;
        std::optional<float> shade;
        juce::uint32 expected;
    } const cases[] = {
        { 0xFF6090C0, 0.5f, 0xFF406080 },  { 0xFF6090C0, -1.0f, 0xFFAFC7DF },
        { 0xFFC86432, 1.0f, 0xFF643219 }, // (200, 100, 50) -> (100, 50, 25)
        { 0xFFC86432, -1.0f, 0xFFE3B198 }, // -> (227, 177, 152)
        { 0xFFC86432, 0.0f, 0xFFC86432 },  { 0x80C86432, 1.0f, 0x80643219 }, // alpha kept
    };
    juce::Colour const own(0xFF010203);
    for (auto const& c : cases)
    {
        juce::Colour const parent(c.parent);
        EXPECT_EQ(EntitySkin::shade(own, c.shade, &parent).getARGB(), c.expected) << std::hex << c.parent;
    }
    // Both a shade and a parent are needed; if either is absent, the key's own colour comes back
    // as it is.
    juce::Colour const parent(0xFF6090C0);
    EXPECT_EQ(EntitySkin::shade(own, std::nullopt, &parent), own);
    EXPECT_EQ(EntitySkin::shade(own, 0.5f, nullptr), own);
}

TEST(EntitySkinKinds, EachKindReadsItsPrefixAndShadesFromItsParent)
{
    // Read before the local palette exists, because constructing a palette makes it the one the
    // skins read.
    auto* previous = skin::instance();
    skin palette;
    palette.amp_param_thump = juce::Colour(0xFF6090C0);
    palette.amp_param_track = juce::Colour(0xFF102030);
    // Black stays black when darkened, so the 0xFF406080 expected further down can only stem from
    // the parent's colour.
    palette.velocity_param_thump = juce::Colour(0xFF000000);
    palette.velocity_param_thump_shade = 0.5f;
    palette.velocity_param_font = juce::Colour(0xFF123456);
    palette.velocity_param_font_shade.reset();

    ombrix::ui::AMPSkin amp;
    ombrix::ui::VelocitySkin velocity;
    EXPECT_EQ(amp.param_thump(), palette.amp_param_thump);
    EXPECT_EQ(amp.param_track(), palette.amp_param_track);
    // Without a parent the key's own colour.
    EXPECT_EQ(velocity.param_thump(), palette.velocity_param_thump);
    velocity.m_pParent = &amp;
    EXPECT_EQ(velocity.param_thump().getARGB(), 0xFF406080u);
    EXPECT_EQ(velocity.param_font(), palette.velocity_param_font);

    // A chain of modulators shades step by step.
    ombrix::ui::CCSkin cc;
    // Here the parent's already shaded colour is the input: 0x406080 divided by 1.5 is (42.7, 64,
    // 85.3), cut to 0x2A4055.
    palette.cc_param_thump_shade = 0.5f;
    cc.m_pParent = &velocity;
    EXPECT_EQ(cc.param_thump().getARGB(), 0xFF2A4055u);

    // Each kind's eight roles read its own prefix.
    struct Role
    {
        char const* name;
        juce::Colour (EntitySkin::*accessor)() const;
    } const roles[] = {
        { "panel_back_background", &EntitySkin::panel_back_background },
        { "panel_back_font", &EntitySkin::panel_back_font },
        { "panel_front_background", &EntitySkin::panel_front_background },
        { "panel_front_font", &EntitySkin::panel_front_font },
        { "param_font", &EntitySkin::param_font },
        { "param_background", &EntitySkin::param_background },
        { "param_thump", &EntitySkin::param_thump },
        { "param_track", &EntitySkin::param_track },
    };
    std::vector<std::pair<juce::String, std::unique_ptr<EntitySkin>>> kinds;
    kinds.emplace_back("amp", std::make_unique<ombrix::ui::AMPSkin>());
    kinds.emplace_back("filtersv", std::make_unique<ombrix::ui::StateVariableFilterSkin>());
    kinds.emplace_back("pitch", std::make_unique<ombrix::ui::PitchSkin>());
    kinds.emplace_back("portamento", std::make_unique<ombrix::ui::PortamentoSkin>());
    kinds.emplace_back("scale", std::make_unique<ombrix::ui::ScaleSkin>());
    kinds.emplace_back("eq", std::make_unique<ombrix::ui::EQSkin>());
    kinds.emplace_back("compressor", std::make_unique<ombrix::ui::CompressorSkin>());
    kinds.emplace_back("sends", std::make_unique<ombrix::ui::SendsSkin>());
    kinds.emplace_back("velocity", std::make_unique<ombrix::ui::VelocitySkin>());
    kinds.emplace_back("aftertouch", std::make_unique<ombrix::ui::AftertouchSkin>());
    kinds.emplace_back("note_number", std::make_unique<ombrix::ui::NoteNumberSkin>());
    kinds.emplace_back("cc", std::make_unique<ombrix::ui::CCSkin>());
    kinds.emplace_back("attenuation", std::make_unique<ombrix::ui::AttenuationSkin>());
    kinds.emplace_back("adsr", std::make_unique<ombrix::ui::AHDSRSkin>());
    kinds.emplace_back("oscillator", std::make_unique<ombrix::ui::OscillatorSkin>());
    kinds.emplace_back("fm", std::make_unique<ombrix::ui::FMSkin>());
    // A different colour for each of the 16 x 8 keys, from 0xFF000002 to 0xFF000081, so a skin
    // that reads the key of another kind or role shows up.
    juce::uint32 argb = 0xFF000001;
    for (auto const& [prefix, kindSkin] : kinds)
        for (auto const& role : roles)
        {
            auto const& [colour, shade] = palette.keys().at(prefix + "_" + role.name);
            *colour = juce::Colour(++argb);
            EXPECT_EQ(((*kindSkin).*role.accessor)().getARGB(), argb) << prefix << " " << role.name;
        }
    skin::m_pInstance.store(previous);
}
} // namespace entity_skin_test
} // namespace
