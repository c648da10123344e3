#pragma once

#include "kormi/midi/EventsFilter.h"
#include "kormi/ui/FontProperties.h"
#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/ui/settings/MidiEventsFilterComponent.h"
#include "vantelo/ui/settings/SettingsComponent.h"

#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The pages of the group "User Interface": small forms that read their options once,
    when built, and store them in apply(). A combo box whose stored value matches none of
    its items shows nothing and stores nothing, so the option keeps its value. Message
    thread only.
*/
struct SettingsComponent::UserInterface
{
    class General;
    class Arranger;
    class StyleEditor;
    class SongEditor;
    class Mixer;
    class Lyrics;

    /*  The Style Editor page edits the custom view of the style editor's MIDI editor (the
        live MidiEditorComponent); without one it edits the stored custom view alone.
    */
    static constexpr int CUSTOM_ROWS = 4;

    /** Stores a combo box's selected id into an option; nothing when no item is selected. */
    static void storeSelected(juce::ComboBox const& box, unsigned option);
    /** A caption attached to the left of a box, right-aligned. */
    static void attach(juce::Label& label, juce::String const& text, juce::Component& owner, bool rightAligned = true);
};

class SettingsComponent::UserInterface::General final : public SettingsComponent::Base
{
public:
    General();
    void resized() override;
    int id() const override { return 29; }
    void apply(bool fromApply) override;

    juce::ToggleButton m_reinstate { "Reinstate windows positioning when program starts" };
    juce::ToggleButton m_screensaver { "Disable screen saver while the application is the foreground process" };
};

/*  Also relays the live arranger buttons when "Always place the buttons text inside"
    changes, and only then.
*/
class SettingsComponent::UserInterface::Arranger final : public SettingsComponent::Base
{
public:
    Arranger();
    void resized() override;
    int id() const override { return 30; }
    void apply(bool fromApply) override;

    juce::ToggleButton m_textInside { "Always place the buttons text inside" };
    juce::ToggleButton m_transposedChord { "Displayed chord with applied transposition" };
    juce::ToggleButton m_askMemories { "Always ask when assigning a preset resource in style memories" };
    juce::ToggleButton m_autoMelody { "Auto switch to the melody tab after selecting an instrument" };
    juce::Label m_viewModeLabel, m_maxItemsLabel;
    juce::ComboBox m_viewMode, m_maxItems;
};

/*  The custom view is edited on a copy of the MIDI editor's filter, written back by
    apply(): "Cancel" leaves the editor as it was.
*/
class SettingsComponent::UserInterface::StyleEditor final : public SettingsComponent::Base
{
public:
    StyleEditor();
    ~StyleEditor() override;
    void resized() override;
    int id() const override { return 31; }
    void apply(bool fromApply) override;

    kormi::ui::NetGroupComponent m_general, m_recording, m_events;
    juce::Label m_backupLabel, m_countInLabel, m_lengthLabel, m_help;
    juce::ComboBox m_backup, m_countIn, m_length;
    juce::ToggleButton m_neglectSnapping { "Neglect Snapping" };
    juce::ToggleButton m_drawNotes { "Draw note text" };
    kormi::midi::EventsFilter m_filter;
    kormi::ui::TabsComponent m_tabs;
    MidiEventsFilterComponent* m_pFilterTable = nullptr; // owned by its tab
};

class SettingsComponent::UserInterface::SongEditor final : public SettingsComponent::Base
{
public:
    SongEditor();
    void resized() override;
    int id() const override { return 32; }
    void apply(bool fromApply) override;

    juce::Label m_fontLabel;
    juce::ComboBox m_fontSize;
    juce::ToggleButton m_lineNumbers { "Show Line Numbers" };
};

/*  One toggle per mixer group; each carries its bit in the property "vf". apply() stores
    the bits of the ticked ones, dropping every other bit of the option.
*/
class SettingsComponent::UserInterface::Mixer final : public SettingsComponent::Base
{
public:
    Mixer();
    void resized() override;
    int id() const override { return 33; }
    void apply(bool fromApply) override;

    std::vector<std::unique_ptr<juce::ToggleButton>> m_groups;
};
/*  The lyrics viewer's scroll count (option 117) and its font. The chooser acts on the
    single lyrics viewer at once; apply() stores what the viewer shows under the free key
    "ui::lyrics_view_text", and the window's "Cancel" makes the viewer read that record
    again. Opening the page leaves the viewer as it was.
*/
class SettingsComponent::UserInterface::Lyrics final : public SettingsComponent::Base
{
public:
    Lyrics();
    void resized() override;
    int id() const override { return 34; }
    void apply(bool fromApply) override;

    /** The record apply() stores, from the viewer's editor. */
    static std::unique_ptr<juce::XmlElement> recordOf(juce::TextEditor const& editor);

    juce::Label m_scrollLabel;
    juce::Slider m_scrollLines { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    kormi::ui::NetGroupComponent m_header;
    kormi::ui::FontProperties m_chooser;
};
} // namespace vantelo::ui
