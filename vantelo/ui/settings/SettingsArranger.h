#pragma once

#include "kormi/ui/NetGroupComponent.h"
#include "kormi/ui/ScrollableComponent.h"
#include "vantelo/ui/settings/SettingsClock.h"

#include <array>
#include <vector>

namespace vantelo::ui
{
/*  "Arranger" under "Modules": start-up choice, double-click time, recording format,
    chord detection, style and section switching, tempo lock, transposition, pads, fades
    and the split rule, in a scroll view. apply() writes every option, hands the mode and
    the set of alternative modes to the chord seeker (the mode only when option 51
    changes) and sets the double-click time frame. A box whose stored value matches none
    of its items shows nothing and leaves its option as it is. Message thread only.
*/
class SettingsComponent::Modules::Arranger final : public SettingsComponent::Base
{
public:
    class Child;

    Arranger();
    ~Arranger() override;

    void resized() override;
    int id() const override { return 23; }
    void apply(bool fromApply) override;

    Child& content() const;

    kormi::ui::ScrollableComponent m_scroll;
};

class SettingsComponent::Modules::Arranger::Child final : public kormi::ui::ScrollableComponent::Child,
                                                          public juce::ComboBox::Listener
{
public:
    class ChordDetectModeAdv;

    static constexpr int HEIGHT = 1240;
    /** The start-up box's item that opens the preset picker. */
    static constexpr int PICK_PRESET = 11;
    static constexpr char const* PRESET_PREFIX = "Set preset: ";
    /** The preset picker's window, shown through the view services (resizable). */
    static constexpr char const* PICKER_TITLE = "Please Select A Preset";
    static constexpr int PICKER_WIDTH = 600;
    static constexpr int PICKER_HEIGHT = 480;

    Child();
    ~Child() override;

    void resized() override;
    int getFixedWidth() const override { return 0; }
    int getFixedHeight() const override { return HEIGHT; }
    void comboBoxChanged(juce::ComboBox* box) override;

    /** Refills the start-up box for a start-up value; empty: option 66. */
    void updateRecallCombo(juce::String const& value);
    /** What apply() stores in option 66, from the start-up box. */
    juce::String startUpValue() const;
    /** The picker's completion: 0 shows option 66 again, else the chosen file's stored path. */
    void presetPicked(int result, juce::File const& chosen);
    /** The mode box's change action: the 1+8 toggle follows the mode, the set holds it alone. */
    void modeChanged();
    /** Opens the advanced modes dialog. */
    void openAdvanced();
    /** The dialog's completion: OK selects its default mode and takes its set. */
    void advancedClosed(int result, ChordDetectModeAdv& dialog);
    /** Writes the options (see the page). */
    void apply();

    /** The mode names by id, "?" for any other. */
    static juce::String modeName(int id);
    /** Whether "Fingered On Bass (Tashrin)" is offered. */
    static bool tashrinOffered();

    std::array<kormi::ui::NetGroupComponent, 9> m_headers;
    juce::Label m_recallLabel, m_doubleClickLabel, m_formatLabel;
    juce::ComboBox m_recall, m_format;
    juce::Slider m_doubleClick;
    juce::Label m_modeLabel, m_channelLabel, m_chordPrecisionLabel, m_noteOnLabel, m_noteOffLabel;
    juce::ComboBox m_mode, m_channel, m_chordPrecision;
    juce::TextButton m_advanced { "Advanced" };
    juce::Slider m_noteOn, m_noteOff;
    juce::ToggleButton m_suppress { "Suppress chord detection when note goes off" };
    juce::ToggleButton m_preserve { "Preserve last detected chord when notes do not define a valid chord" };
    juce::ToggleButton m_tsh { "Detect 1+8 with single key and Major or Minor with two keys" };
    juce::ToggleButton m_syncroReset { "Reset syncro play after the arranger starts" };
    juce::Label m_sectionLabel;
    juce::ComboBox m_section;
    juce::ToggleButton m_previousName { "Try match previous style last selected section by name" };
    juce::ToggleButton m_nameMatch { "Try match section with name:" };
    juce::TextEditor m_sectionName;
    juce::Label m_sectionPrecisionLabel, m_autoFillLabel;
    juce::ComboBox m_sectionPrecision, m_autoFill;
    juce::Label m_tempoLabel;
    juce::ToggleButton m_tempoStopped { "Do not apply style's tempo while the arranger is stopped" };
    juce::ToggleButton m_tempoPlaying { "Do not apply style's tempo while the arranger is playing" };
    juce::ToggleButton m_input { "Apply transposition on input" };
    juce::ToggleButton m_output { "Apply transposition on output" };
    juce::ToggleButton m_octave { "Apply octave to Melody Range only" };
    juce::ToggleButton m_padsStop { "Stop syncro pads when the Arranger stops" };
    juce::ToggleButton m_padsDoubleClick { "Double click should set pad to syncro state (May Delay Triggering)" };
    juce::ToggleButton m_presetPads { "Nullify pads when loading a preset which does not contain pads information" };
    juce::ToggleButton m_stylePads { "Nullify pads when loading a style which does not contain pads information" };
    juce::Label m_fadeInLabel, m_fadeOutLabel, m_fadeResetLabel;
    juce::Slider m_fadeIn, m_fadeOut, m_fadeReset;
    juce::ToggleButton m_split { "When Arranger Off, do not move split point if active instrument in Chords Range" };

    /** The working copy of option 52: bit i stands for mode id i. */
    juce::BigInteger m_modes;
};

/*  "Advanced Chords Detection Mode": the default mode and the swappable ones, edited on
    a copy that OK hands back to the page.
*/
class SettingsComponent::Modules::Arranger::Child::ChordDetectModeAdv final : public juce::Component,
                                                                              public juce::TableListBoxModel
{
public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 320;

    ChordDetectModeAdv(int defaultMode, juce::BigInteger const& modes);

    void resized() override;
    int getNumRows() override { return (int) m_rows.size(); }
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    /** The clicks on a row's boxes. */
    void makeDefault(int row);
    void flipSwappable(int row);

    juce::TableListBox m_table;
    int m_default;
    juce::BigInteger m_modes;
    std::vector<int> m_rows;
};
} // namespace vantelo::ui
