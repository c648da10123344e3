#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  The look-and-feel of chord and note menus and combo boxes: their text in the
    chord-symbol font at height 16, menu and combo backgrounds from the palette.
    One shared instance (get()), alive from its first use to the end of the program;
    menus pointing at it must not outlive that. Message thread only.
*/
class ChordLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float FONT_HEIGHT = 16.0f;

    ChordLookAndFeel();

    static ChordLookAndFeel& get();

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordLookAndFeel)
};
} // namespace kormi::ui
