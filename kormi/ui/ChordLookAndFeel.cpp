/*
 * Changes two colours and two fonts of JUCE's V4 look and leaves the rest as it is.
 */
#include "kormi/ui/ChordLookAndFeel.h"

#include "kormi/ui/ChordsFont.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
ChordLookAndFeel::ChordLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, Constants::Color::BACKGROUND_MENU);
    setColour(juce::ComboBox::backgroundColourId, Constants::Color::BACKGROUND_COMBO);
}

ChordLookAndFeel& ChordLookAndFeel::get()
{
    static ChordLookAndFeel instance;
    return instance;
}

juce::Font ChordLookAndFeel::getPopupMenuFont()
{
    // Returned by value, so a later ChordsFont::get() with another height does not change the font
    // handed out here.
    return ChordsFont::get(FONT_HEIGHT);
}

juce::Font ChordLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return ChordsFont::get(FONT_HEIGHT);
}
} // namespace kormi::ui
