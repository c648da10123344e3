#include "kormi/ui/uidef.h"

#include "support/Contrast.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
namespace palette_contrast_test
{
namespace C = kormi::ui::Constants::Color;

using testing_support::contrast;
using testing_support::luminance;

/** A colour moved a sixth of the way towards white, as the navigation buttons' bodies start. */
juce::Colour sixthTowardsWhite(juce::Colour c)
{
    auto const up = [](juce::uint8 v) { return (juce::uint8)(255 - (int) ((255 - v) * 0.8333333)); };
    return juce::Colour(up(c.getRed()), up(c.getGreen()), up(c.getBlue()));
}

TEST(PaletteContrast, FormulaAtItsEnds)
{
    EXPECT_NEAR(contrast(juce::Colours::white, juce::Colours::black), 21.0, 1e-9);
    EXPECT_NEAR(contrast(C::BACKGROUND_WINDOW, C::BACKGROUND_WINDOW), 1.0, 1e-9);
    EXPECT_NEAR(contrast(juce::Colour(0xFF777777), juce::Colours::white), 4.48, 0.01); // the known edge grey
}

// What a performer must read on stage: text at 4.5:1 at least, a control's state (a value
// arc, a disabled knob's ticks) at 3:1, each on the background it is drawn on. Printed as
// a table for the record.
TEST(PaletteContrast, TextAndControlStatesReadOnStage)
{
    // A mixer strip's flag letter as it is painted: at its alpha over the body.
    auto const letterOn = [](juce::Colour letter, juce::Colour body) {
        return body.overlaidWith(letter.withAlpha(C::MIXER_FLAG_LETTER_ALPHA));
    };
    struct Pair
    {
        char const* what;
        juce::Colour ink;
        juce::Colour background;
        double least;
    };
    Pair const table[] = {
        { "PREV/NEXT enabled on the window", C::PAGE_NAV_ENABLED, C::BACKGROUND_WINDOW, 4.5 },
        { "inactive tab caption on the tab header", C::TAB_LABEL_DISABLED, C::TAB_HEADER, 4.5 },
        { "inactive page caption on the window", C::TAB_LABEL_DISABLED, C::BACKGROUND_WINDOW, 4.5 },
        { "current caption on the tab header", juce::Colours::white, C::TAB_HEADER, 4.5 },
        { "knob value arc on the window", C::KNOB_ARC, C::BACKGROUND_WINDOW, 3.0 },
        { "disabled knob ticks on the window", C::KNOB_LINE_DISABLED, C::BACKGROUND_WINDOW, 3.0 },
        { "knob ticks on the window", C::STD_OUTLINE, C::BACKGROUND_WINDOW, 3.0 },
        // The arranger console: captions from a fifth of its panel down, the values and
        // the load figure anywhere on it, the detection mode on the chord's caption band.
        { "console caption a fifth down the panel", C::CONSOLE_CAPTION,
          C::CONSOLE_TOP.interpolatedWith(C::CONSOLE_BOTTOM, 0.2f), 4.5 },
        { "console caption and player state at its foot", C::CONSOLE_CAPTION, C::CONSOLE_BOTTOM, 4.5 },
        { "console value at the panel's top", C::STD_OUTLINE, C::CONSOLE_TOP, 4.5 },
        { "detection mode on the chord's caption band", C::CONSOLE_MODE,
          C::CONSOLE_TOP.interpolatedWith(C::CONSOLE_BOTTOM, 0.75f), 4.5 },
        { "load figure and caption on the load bar", juce::Colours::white, C::CONSOLE_LOAD, 4.5 },
        { "load figure at the panel's top", juce::Colours::white, C::CONSOLE_TOP, 4.5 },
        { "load figure on the bar past 70 %", juce::Colours::white, C::CONSOLE_LOAD_HIGH, 4.5 },
        { "load figure on the bar past 90 %", juce::Colours::white, C::CONSOLE_LOAD_OVER, 4.5 },
        { "navigation caption on its button", C::CONSOLE_CAPTION, sixthTowardsWhite(C::BACKGROUND_TAB), 4.5 },
        { "navigation caption on a hovered button", C::CONSOLE_CAPTION,
          sixthTowardsWhite(C::BACKGROUND_TAB.withMultipliedBrightness(1.2f)), 4.5 },
        { "navigation file name on its button", juce::Colours::white, sixthTowardsWhite(C::BACKGROUND_TAB), 4.5 },
        // The paged tree view's tiles: a body from the tab colour brightened by 0.2 down
        // to the tab colour; the number's tag on each border.
        { "tile name on the tile's top", C::TILE_NAME, C::BACKGROUND_TAB.brighter(0.2f), 4.5 },
        { "tile details on the tile's top", C::TILE_DETAILS, C::BACKGROUND_TAB.brighter(0.2f), 4.5 },
        { "tile number on the plain border", C::TILE_TAG_TEXT, C::TILE_BORDER, 4.5 },
        { "tile number on the focused border", C::TILE_TAG_TEXT_ON_LIGHT, C::TILE_FOCUSED, 4.5 },
        { "tile number on the selected border", C::TILE_TAG_TEXT_ON_LIGHT, C::SELECTION_MENU, 4.5 },
        { "tree row name on the tree view", C::TREE_ROW_TEXT, C::BACKGROUND_TREE_VIEW, 4.5 },
        // A mixer strip's missing instrument on the header bands it shows on (the
        // selected strip's lighter blue is measured on the page).
        { "missing instrument on a strip's band", C::MIXER_INSTRUMENT_MISSING, C::BACKGROUND_TAB, 4.5 },
        // A mixer strip's mute and solo letters on their bodies' top and bottom, off and on.
        { "mute/solo letter off, body's top", letterOn(C::MIXER_FLAG_LETTER_OFF, C::MIXER_FLAG_OFF_TOP),
          C::MIXER_FLAG_OFF_TOP, 4.5 },
        { "mute/solo letter off, body's bottom", letterOn(C::MIXER_FLAG_LETTER_OFF, C::MIXER_FLAG_OFF_BOTTOM),
          C::MIXER_FLAG_OFF_BOTTOM, 4.5 },
        { "mute letter on, body's top", letterOn(C::MIXER_FLAG_LETTER_ON, C::MIXER_MUTE_TOP), C::MIXER_MUTE_TOP, 4.5 },
        { "mute letter on, body's bottom", letterOn(C::MIXER_FLAG_LETTER_ON, C::MIXER_MUTE_BOTTOM),
          C::MIXER_MUTE_BOTTOM, 4.5 },
        { "solo letter on, body's top", letterOn(C::MIXER_FLAG_LETTER_ON, C::MIXER_SOLO_TOP), C::MIXER_SOLO_TOP, 4.5 },
        { "solo letter on, body's bottom", letterOn(C::MIXER_FLAG_LETTER_ON, C::MIXER_SOLO_BOTTOM),
          C::MIXER_SOLO_BOTTOM, 4.5 },
        // The on-screen keyboard's "Chords" and "Melody" labels on their box.
        { "keyboard label on its box", C::STD_OUTLINE, C::KEYBOARD_LABEL_BACKGROUND, 4.5 },
        // The page's buttons: the caption on the plain body's top.
        { "page button caption on a plain body's top", C::BUTTON_CAPTION, C::BACKGROUND_TAB.brighter(0.4f), 4.5 },
    };
    for (auto const& pair : table)
    {
        double const ratio = contrast(pair.ink, pair.background);
        std::printf("  %-42s %s on %s  %5.2f:1\n", pair.what, pair.ink.toDisplayString(false).toRawUTF8(),
                    pair.background.toDisplayString(false).toRawUTF8(), ratio);
        EXPECT_GE(ratio, pair.least) << pair.what;
    }

    // Enabled and disabled PREV/NEXT are told apart: the disabled grey is not even half as
    // bright against the window as the enabled blue.
    double const enabled = contrast(C::PAGE_NAV_ENABLED, C::BACKGROUND_WINDOW);
    double const disabled = contrast(C::PAGE_NAV_DISABLED, C::BACKGROUND_WINDOW);
    EXPECT_GE(enabled / disabled, 1.9);
    // Raised in lightness only: each keeps the hue of the colour it replaces.
    struct Hue
    {
        juce::Colour raised, original;
    };
    for (auto const& h :
         { Hue { C::PAGE_NAV_ENABLED, juce::Colour(0xFF5B7996) }, Hue { C::KNOB_ARC, C::TAB_HEADER },
           Hue { C::CONSOLE_CAPTION, juce::Colour(0xFF5B7996) },
           Hue { C::MIXER_INSTRUMENT_MISSING, juce::Colours::red }, Hue { C::MIXER_MUTE_TOP, juce::Colour(0xFF9E453B) },
           Hue { C::MIXER_MUTE_BOTTOM, juce::Colour(0xFF944037) } })
    {
        EXPECT_NEAR(h.raised.getHue(), h.original.getHue(), 0.01f);
        EXPECT_GT(luminance(h.raised), luminance(h.original));
    }
    // The load bar's warning colours under white text, darkened: each keeps its hue.
    for (auto const& h :
         { Hue { C::CONSOLE_LOAD_HIGH, juce::Colours::orange }, Hue { C::CONSOLE_LOAD_OVER, juce::Colours::red } })
    {
        EXPECT_NEAR(h.raised.getHue(), h.original.getHue(), 0.01f);
        EXPECT_LT(luminance(h.raised), luminance(h.original));
    }
}
// A light body under light ink is shaded down, hue and saturation kept, just far enough:
// one step of brightness less would not read; a body that reads already is kept.
TEST(PaletteContrast, ReadableUnderShadesALightBodyJustEnough)
{
    for (auto const body : { juce::Colours::lightgreen, juce::Colours::sandybrown, juce::Colours::violet,
                             juce::Colours::goldenrod, juce::Colour(0xFFFFFFFF) })
    {
        auto const shaded = kormi::ui::readableUnder(juce::Colours::white, body);
        EXPECT_GE(contrast(juce::Colours::white, shaded), 4.5) << body.toDisplayString(false);
        EXPECT_NEAR(shaded.getHue(), body.getHue(), 0.01f) << body.toDisplayString(false);
        EXPECT_NEAR(shaded.getSaturation(), body.getSaturation(), 0.02f) << body.toDisplayString(false);
        auto const lighter = shaded.withBrightness(juce::jmin(1.0f, shaded.getBrightness() + 2.0f / 255.0f));
        EXPECT_LT(contrast(juce::Colours::white, lighter), 4.5) << body.toDisplayString(false);
    }
    EXPECT_EQ(kormi::ui::readableUnder(juce::Colours::white, C::BACKGROUND_TAB), C::BACKGROUND_TAB);
    // Dark ink on a dark body: nothing reads, the body ends black rather than looping on.
    EXPECT_EQ(kormi::ui::readableUnder(juce::Colours::black, C::BACKGROUND_TAB).getBrightness(), 0.0f);
}
} // namespace palette_contrast_test
} // namespace
