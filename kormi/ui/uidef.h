#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  The palette: every view paints with these names, never with literal colours.
    Fixed for the life of the program (set during static initialisation); read from
    any thread. All are opaque except MIDI_EDITOR_HEADER_SECTION_ECHO.
*/
namespace Constants::Color
{
inline juce::Colour const LOGGER_TIME { 0xFF78DCE8 };
inline juce::Colour const BACKGROUND_WINDOW { 0xFF2F4454 };
inline juce::Colour const BACKGROUND_TAB { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_TEXT_EDITOR { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_COMBO { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_TREE_VIEW { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_SLIDER { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_MENU { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_TABLE { 0xFF1F3044 };
inline juce::Colour const BACKGROUND_TRACK { 0xFF646C79 };
inline juce::Colour const BACKGROUND_MIXER { 0xFF303A41 };
inline juce::Colour const TAB_HEADER { 0xFF2D5885 };
inline juce::Colour const TAB_INDICATOR { 0xFFFB9039 };
inline juce::Colour const TAB_LABEL_ENABLED { 0xFFFAFAFA };
/*  The caption of a tab or page that is not the current one (tab bars, the pages view's
    row, the paged tree view's strip): 4.5:1 on TAB_HEADER, so it reads on stage.
*/
inline juce::Colour const TAB_LABEL_DISABLED { 0xFFCACACA };
/*  PREV and NEXT of a page row: enabled in the row's blue, 4.5:1 on BACKGROUND_WINDOW;
    disabled in a grey half as bright, so a dead button is told apart at a glance.
*/
inline juce::Colour const PAGE_NAV_ENABLED { 0xFF9CB0C3 };
inline juce::Colour const PAGE_NAV_DISABLED { 0xFF787878 };
/*  A knob's value arc (TAB_HEADER's blue, lighter) and a disabled knob's ticks and
    pointer: each 3:1 on BACKGROUND_WINDOW, what a control's state needs to be seen.
*/
inline juce::Colour const KNOB_ARC { 0xFF5B90C7 };
inline juce::Colour const KNOB_LINE_DISABLED { 0xFF8C8C8C };
/*  The arranger console's panel, a vertical gradient from CONSOLE_TOP to CONSOLE_BOTTOM,
    and what is written on it: the cells' captions, the player state and the navigation
    buttons' captions in CONSOLE_CAPTION (the old blue-grey, lighter), 4.5:1 from a
    fifth of the panel's height down (the top row's captions sit lower) and on the
    navigation buttons' bodies; the load bar and the playback progress in CONSOLE_LOAD,
    under white text at 4.5:1.
*/
inline constexpr juce::uint32 CONSOLE_TOP_ARGB = 0xFF4F5765;
inline constexpr juce::uint32 CONSOLE_BOTTOM_ARGB = 0xFF0A1428;
inline constexpr juce::uint32 CONSOLE_CAPTION_ARGB = 0xFFCCD6E0;
inline constexpr juce::uint32 CONSOLE_MODE_ARGB = 0xFF419A9C;
inline constexpr juce::uint32 CONSOLE_LOAD_ARGB = 0xFF368081;
inline juce::Colour const CONSOLE_TOP { CONSOLE_TOP_ARGB };
inline juce::Colour const CONSOLE_BOTTOM { CONSOLE_BOTTOM_ARGB };
inline juce::Colour const CONSOLE_CAPTION { CONSOLE_CAPTION_ARGB };
inline juce::Colour const CONSOLE_MODE { CONSOLE_MODE_ARGB };
inline juce::Colour const CONSOLE_LOAD { CONSOLE_LOAD_ARGB };
/*  The load bar past 70 % (orange) and past 90 % (red) of the block's time, each darkened
    (hue kept) so that the white figure and caption on it read at 4.5:1.
*/
inline juce::Colour const CONSOLE_LOAD_HIGH { 0xFFA46A00 };
inline juce::Colour const CONSOLE_LOAD_OVER { 0xFFEE0000 };
inline juce::Colour const SELECTION_MENU { 0xFFFB9039 };
/*  A mixer strip's instrument whose file is missing: red, lighter, 4.5:1 on the
    selected strip's header band.
*/
inline juce::Colour const MIXER_INSTRUMENT_MISSING { 0xFFFFC8C8 };
/*  A mixer strip's mute and solo buttons: a body from its top to its bottom colour, off or
    on, under the letter M or S, white while off and black while on (at
    MIXER_FLAG_LETTER_ALPHA, opaque while the pointer is over it). The mute's red is raised
    in lightness so that the black letter reads at 4.5:1 on it.
*/
inline juce::Colour const MIXER_FLAG_OFF_TOP { 0xFF465464 };
inline juce::Colour const MIXER_FLAG_OFF_BOTTOM { 0xFF3C4A5A };
inline juce::Colour const MIXER_MUTE_TOP { 0xFFC4665A };
inline juce::Colour const MIXER_MUTE_BOTTOM { 0xFFBF6055 };
inline juce::Colour const MIXER_SOLO_TOP { 0xFFAD8B3E };
inline juce::Colour const MIXER_SOLO_BOTTOM { 0xFFA8853B };
inline juce::Colour const MIXER_FLAG_LETTER_OFF { 0xFFFFFFFF };
inline juce::Colour const MIXER_FLAG_LETTER_ON { 0xFF000000 };
inline juce::uint8 const MIXER_FLAG_LETTER_ALPHA = 0xDC;
/** The on-screen keyboard's "Chords" and "Melody" labels (in STD_OUTLINE) on their box. */
inline juce::Colour const KEYBOARD_LABEL_BACKGROUND { 0xFF26374E };
/*  The captions the arranger page's own buttons draw, on the strip above a body and
    inside it; a body under an inside caption is shaded by readableUnder so that the
    caption reads on its lightest point (a bank memory takes its kind's colour).
*/
inline juce::Colour const BUTTON_CAPTION { 0xFFFFFFFF };
/*  The paged tree view's tiles: the name in TILE_NAME, the details in TILE_DETAILS
    (grey, lighter: 4.5:1 on the tile's lightest point), the number's tag in
    TILE_TAG_TEXT on the plain border and TILE_TAG_TEXT_ON_LIGHT on the selected and
    focused borders, which are too light for white.
*/
inline juce::Colour const TILE_NAME { 0xFFFFFFFF };
inline juce::Colour const TILE_DETAILS { 0xFFC4C4C4 };
inline juce::Colour const TILE_FOCUSED { 0xFF41B0B0 };
inline juce::Colour const TILE_BORDER { 0xFF4F6785 };
inline juce::Colour const TILE_TAG_TEXT { 0xFFFFFFFF };
inline juce::Colour const TILE_TAG_TEXT_ON_LIGHT { 0xFF161616 };
/** The name of an item in the tree view's classic rows. */
inline juce::Colour const TREE_ROW_TEXT { 0xFFFFFFFF };
inline juce::Colour const STD_OUTLINE { 0xFFD1E8E2 };
inline juce::Colour const MIDI_EDITOR_HEADER_SECTION { 0xFFCF6766 };
inline juce::Colour const MIDI_EDITOR_HEADER_SECTION_ECHO { 0x96CF6766 };
inline juce::Colour const MIDI_EDITOR_HEADER_MEASURE { 0xFFD1E8E2 };
inline juce::Colour const MIDI_EDITOR_WHITE_NOTES { 0xFF116466 };
inline juce::Colour const MIDI_EDITOR_BLACK_NOTES { 0xFF254E58 };
inline juce::Colour const MIDI_EDITOR_CONTROL_CELL_ODD { 0xFF2F4A47 };
inline juce::Colour const MIDI_EDITOR_CONTROL_CELL_EVEN { 0xFF3A5C58 };
inline juce::Colour const MIDI_EDITOR_NOTE_EVENT { 0xFFADFF2F };
inline juce::Colour const MIDI_EDITOR_CONTROL_EVENT { 0xFF6C6CFF };
inline juce::Colour const MIDI_EDITOR_META_EVENT { 0xFF7DACF6 };
inline juce::Colour const MIDI_EDITOR_LINE_MAIN { 0xFFFFFFFF };
inline juce::Colour const MIDI_EDITOR_LINE_SEC { 0xFFE3C4A0 };
inline juce::Colour const TRACK_HEADER { 0xFF273E58 };
inline juce::Colour const TRACK_BACKGROUND { 0xFF444E55 };
inline juce::Colour const TRACK_CONTROL { 0xFF303A41 };
inline juce::Colour const TRACK_TAB { 0xFF38444B };
} // namespace Constants::Color

/*  The application's look-and-feel: JUCE's dark V4 scheme with the palette mapped onto
    the stock widgets' colour ids, tooltips placed by the pointer's quarter of the
    screen, the embedded chord-symbol font found by its name "Chords", and carets that
    blink only in the editor that has the keys (FocusedCaret).

    The application owns one as a member and installs it as the default first thing in
    initialise, in every process role; it is reachable through Highlander. Message
    thread only.
*/
class DefaultLookAndFeel : public juce::LookAndFeel_V4, public Highlander<DefaultLookAndFeel>
{
public:
    /** Tip placements for m_tooltipPlacement. */
    static constexpr int TOOLTIP_BY_QUARTER = 36;
    static constexpr int TOOLTIP_ABOVE_LEFT = 1;

    DefaultLookAndFeel();
    ~DefaultLookAndFeel() override;

    /** How tips are placed: TOOLTIP_BY_QUARTER (default), or TOOLTIP_ABOVE_LEFT while a
        view shows its own tips beside the pointer (it puts the default back after). */
    int m_tooltipPlacement = TOOLTIP_BY_QUARTER;

    /** The measured tip (layoutTooltip plus a margin of 14 by 6) placed by
        placeTooltip. */
    juce::Rectangle<int> getTooltipBounds(juce::String const& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;

    /** "Chords" in any style is the embedded chord-symbol font: a typeface made from
        memory is not found by name here, and a style change on a font drops its
        typeface and looks it up by name again. Other names are V4's. */
    juce::Typeface::Ptr getTypefaceForFont(juce::Font const& font) override;

    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;

    /** The tip's text laid out as V4 draws it: bold 13, centred, black, lines balanced
        within 400 pixels. */
    static juce::TextLayout layoutTooltip(juce::String const& tipText);

    /*  Places a tip of size (x = width, y = height) for a pointer inside area.
        TOOLTIP_ABOVE_LEFT puts it above and to the left of the pointer; any other
        placement puts it on the side of the area's centre lines that has room: left of
        the pointer when the pointer is right of the centre, else right of it, and above
        it when the pointer is below the centre, else below it (a pointer on a centre
        line counts as left / above). The result is then kept inside the area, and cut
        to the area's size when larger.
    */
    static juce::Rectangle<int> placeTooltip(juce::Point<int> size, juce::Point<int> pointer, juce::Rectangle<int> area,
                                             int placement);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DefaultLookAndFeel)
};

/*  JUCE's caret, blinking on a timer that runs only while its owner has the keyboard
    focus: a stock caret keeps a 380 ms timer for every text editor on screen, focused or
    not. The editor places its caret again when it gains or loses the focus, which
    starts or stops the blink here. Shown as JUCE's: 2 pixels wide at the character's
    left, while the owner has the keys and no modal component blocks it. Message thread.
*/
class FocusedCaret : public juce::CaretComponent
{
public:
    static constexpr int BLINK_MS = 380;

    explicit FocusedCaret(juce::Component* keyFocusOwner);

    void setCaretPosition(juce::Rectangle<int> const& characterArea) override;

    bool blinking() const { return m_blink.isTimerRunning(); }

private:
    bool shouldShow() const;

    struct Blink : juce::Timer
    {
        explicit Blink(FocusedCaret& caret) : m_caret(caret) {}
        void timerCallback() override { m_caret.setVisible(m_caret.shouldShow() && !m_caret.isVisible()); }
        FocusedCaret& m_caret;
    };

    juce::Component* m_pOwner;
    Blink m_blink { *this };
};

/** The WCAG 2 contrast ratio of two opaque colours, 1 to 21. */
double contrastRatio(juce::Colour a, juce::Colour b);

/*  background with its brightness lowered (hue and saturation kept) just enough that ink
    reads on it at least at the ratio least; background itself when it already does.
    For light ink (the page's captions) on a body whose colour is a file kind's.
*/
juce::Colour readableUnder(juce::Colour ink, juce::Colour background, double least = 4.5);

/** Turns off the mouse wheel of the sliders that are direct children of parent, so
    that scrolling a page over them does not turn them. Deeper sliders are untouched. */
void disableScrollWheelInChildrenSliders(juce::Component& parent);
} // namespace kormi::ui
