/*
 * Turns the stored arranger options into one long scrolled form and writes the form back when the
 * page is applied. The page itself just holds the scroll view and passes apply on to its Child,
 * whose constructor fills the controls; edits then stay in the controls until apply stores them.
 * Two dialogs feed the form: the preset picker ends in presetPicked, and the table of chord modes
 * ends in advancedClosed. The mode box, that table and apply share m_modes, a set with one bit per
 * mode number, which is reset whenever the mode box changes.
 */
#include "vantelo/ui/settings/SettingsArranger.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/IDoubleClick.h"
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/FileTreeSelect.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
using Page = SettingsComponent::Modules::Arranger;
using Child = Page::Child;
using Adv = Child::ChordDetectModeAdv;
namespace Id = Settings::Id;
using namespace settings_layout;

namespace
{
// Position of this mode in the name list of modeName; the mode box and the advanced table both
// skip it unless tashrinOffered() is true.
constexpr int kTashrinMode = 7;
constexpr int kTransposeGroup = 1001;

void arrangerPageStore(unsigned option, juce::var const& value)
{
    // Without a settings manager the value is dropped.
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->setValue(option, value);
}

void arrangerPageToggle(Child& content, juce::ToggleButton& toggle, bool on)
{
    toggle.setToggleState(on, juce::dontSendNotification);
    content.addAndMakeVisible(toggle);
}

void arrangerPageSlider(Child& content, juce::Slider& slider, juce::Label& label, char const* caption, double low,
                        double high, double step, int value)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
    // The range has to come before the value: a new JUCE slider spans 0 to 10 and would cut a
    // value of 250 down to 10.
    slider.setRange(low, high, step);
    slider.setValue(value, juce::dontSendNotification); // limited to the range
    slider.setTextValueSuffix(" ms");
    label.setText(caption, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    // An attached label follows the slider into its parent and keeps to its left, so it is neither
    // added nor placed by hand; resized() leaves the room for it.
    label.attachToComponent(&slider, true);
    content.addAndMakeVisible(slider);
}

void arrangerPageBox(Child& content, juce::ComboBox& box, juce::Label& label, char const* caption,
                     bool rightAligned = true)
{
    label.setText(caption, juce::dontSendNotification);
    if (rightAligned)
        label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&box, true);
    content.addAndMakeVisible(box);
}

void arrangerPagePrecisions(juce::ComboBox& box)
{
    // The ids are the denominators, doubling from 1 to 32, so "1/8" has id 8 and the id can be
    // stored as it is.
    int id = 1;
    for (auto const* text : { "1", "1/2", "1/4", "1/8", "1/16", "1/32" })
    {
        box.addItem(text, id);
        id *= 2;
    }
}

/** A value stored as item id, 0 standing for the item -1. */
int arrangerPageZeroAsNone(int stored)
{
    // A combo box reserves id 0 for "nothing selected", so a stored 0 needs another id to be
    // shown. apply() goes the other way with jmax(0, id): -1 becomes 0 again, while 5 stays 5.
    return stored == 0 ? -1 : stored;
}
} // namespace

// ---- the page --------------------------------------------------------------------------

Page::Arranger() : m_scroll(new Child())
{
    addAndMakeVisible(m_scroll);
}

Page::~Arranger() = default;

Child& Page::content() const
{
    // The cast holds because the constructor gives the scroll view a Child as its content.
    return *static_cast<Child*>(m_scroll.getChild());
}

void Page::resized()
{
    m_scroll.setBounds(getLocalBounds());
}

// The flag is ignored: the whole form is stored each time.
void Page::apply(bool)
{
    content().apply();
}

// ---- the content -----------------------------------------------------------------------

juce::String Child::modeName(int id)
{
    // The index is the mode number that gets stored, so the order must not change and a new name
    // goes at the end. Numbers outside the list, such as -1 or 9, give "?".
    static char const* const names[] = { "Single Finger",
                                         "Fingered",
                                         "Fingered Incomplete",
                                         "Fingered On Bass",
                                         "Multi Finger",
                                         "Full Keyboard",
                                         "Full Keyboard (No Interval)",
                                         "Fingered On Bass (Tashrin)",
                                         "Single Finger (Patterns)" };
    return id >= 0 && id < (int) std::size(names) ? juce::String(names[id]) : juce::String("?");
}

bool Child::tashrinOffered()
{
    // False without a manager or without the stored key, so the mode stays hidden by default.
    auto* manager = Highlander<Settings::Manager>::instance();
    return manager != nullptr && manager->getBoolValue(Settings::FreeKey::chord_seek_mode_tashrin, false);
}

Child::Child()
{
    // One title per entry of m_headers, in the order of the indexes resized() uses: header 4 is
    // "Tempo", for example.
    static char const* const titles[] = { "General",      "Chords Detection", "Style Switch", "Style Section Switch",
                                          "Tempo",        "Transposition",    "Pads",         "Fade In/Out",
                                          "Miscellaneous" };
    for (size_t i = 0; i < m_headers.size(); ++i)
    {
        m_headers[i].m_title = titles[i];
        addAndMakeVisible(m_headers[i]);
    }

    // General
    updateRecallCombo({});
    m_recall.addListener(this);
    arrangerPageBox(*this, m_recall, m_recallLabel, "When program starts:", false);
    arrangerPageSlider(*this, m_doubleClick, m_doubleClickLabel, "Double Click Time Frame:", 50, 500, 1,
                       Settings::getInt(Id::double_click_time_frame));
    m_format.addItem("Audio", 1);
    m_format.addItem("Midi", 2);
    // Item ids must not be 0, so the stored 0 and 1 become the ids 1 and 2; apply() subtracts the
    // 1 again.
    m_format.setSelectedId(Settings::getInt(Id::recordings_type) + 1, juce::dontSendNotification);
    arrangerPageBox(*this, m_format, m_formatLabel, "Default Recording Format:", false);

    // Chords Detection
    bool const tashrin = tashrinOffered();
    // The id is the mode number plus 1, whatever the position in the box. Leaving out mode 7
    // therefore leaves a gap in the ids and mode 8 keeps id 9.
    for (int mode = 0; mode < ChordSeeker::MODES_COUNT_S; ++mode)
        if (mode != kTashrinMode || tashrin)
            m_mode.addItem(modeName(mode), mode + 1);
    int const storedMode = Settings::getInt(Id::chord_seek_mode);
    m_mode.setSelectedId(storedMode + 1, juce::dontSendNotification);
    m_mode.onChange = [this] { modeChanged(); };
    arrangerPageBox(*this, m_mode, m_modeLabel, "Mode:");
    // The swappable modes are stored as binary digits with mode 0 on the right: "1010" stands for
    // modes 1 and 3. apply() writes the same form with toString(2).
    auto const alternatives = Settings::getString(Id::chord_seek_mode_alts);
    if (alternatives.isNotEmpty())
        m_modes.parseString(alternatives, 2);
    // The current mode belongs to its own set even if the stored digits lack it.
    if (storedMode >= 0)
        m_modes.setBit(storedMode);
    m_advanced.onClick = [this] { openAdvanced(); };
    addAndMakeVisible(m_advanced);

    m_channel.addItem("All", -1);
    for (int channel = 1; channel <= 16; ++channel)
        m_channel.addItem(juce::String(channel), channel);
    m_channel.setSelectedId(arrangerPageZeroAsNone(Settings::getInt(Id::chord_seek_midi_channel)),
                            juce::dontSendNotification);
    arrangerPageBox(*this, m_channel, m_channelLabel, "Midi Input Channel:");
    arrangerPagePrecisions(m_chordPrecision);
    m_chordPrecision.setSelectedId(Settings::getInt(Id::arranger_chord_precision), juce::dontSendNotification);
    arrangerPageBox(*this, m_chordPrecision, m_chordPrecisionLabel, "Precision (in beats):");
    arrangerPageSlider(*this, m_noteOn, m_noteOnLabel, "Note On Delay:", 0, 1000, 1,
                       Settings::getInt(Id::chord_seek_note_on_delay));
    arrangerPageSlider(*this, m_noteOff, m_noteOffLabel, "Note Off Delay:", 0, 1000, 1,
                       Settings::getInt(Id::chord_seek_note_off_delay));
    arrangerPageToggle(*this, m_suppress, Settings::getInt(Id::chord_seek_note_off_suppress) != 0);
    arrangerPageToggle(*this, m_preserve, Settings::getBool(Id::chord_seek_preserve_valid_v2));
    arrangerPageToggle(*this, m_tsh, Settings::getBool(Id::chord_seek_tsh));
    // The same two modes as in modeChanged(), which does not run for the selection above because
    // that is made without notification.
    m_tsh.setEnabled(storedMode == 1 || storedMode == 3);
    arrangerPageToggle(*this, m_syncroReset, Settings::getBool(Id::syncro_play_auto_reset));

    // Style Switch
    int const styleSwitch = Settings::getInt(Id::style_switch);
    m_section.addItem("As Saved (Version > 4.xx Vantelo Styles)", 2);
    m_section.addItem("First (As In Timeline)", 1);
    m_section.setSelectedId((styleSwitch & 2) != 0 ? 2 : 1, juce::dontSendNotification);
    arrangerPageBox(*this, m_section, m_sectionLabel, "Select Section:");
    arrangerPageToggle(*this, m_previousName, (styleSwitch & 4) != 0);
    arrangerPageToggle(*this, m_nameMatch, (styleSwitch & 8) != 0);
    // The two toggles exclude each other, yet both may be off, which a radio group would not let
    // the user do. Each handler unticks the other one silently, so that one's onClick does not run
    // and the text field has to be updated in both.
    m_previousName.onClick = [this] {
        if (m_previousName.getToggleState())
            m_nameMatch.setToggleState(false, juce::dontSendNotification);
        m_sectionName.setEnabled(m_nameMatch.getToggleState());
    };
    m_nameMatch.onClick = [this] {
        if (m_nameMatch.getToggleState())
            m_previousName.setToggleState(false, juce::dontSendNotification);
        m_sectionName.setEnabled(m_nameMatch.getToggleState());
    };
    m_sectionName.setText(Settings::getString(Id::section_name_match), false);
    m_sectionName.setEnabled((styleSwitch & 8) != 0);
    addAndMakeVisible(m_sectionName);

    // Style Section Switch
    m_autoFill.addItem("No", 1);
    m_autoFill.addItem("Yes (Instant)", 2);
    m_autoFill.addItem("Yes (Delayed)", 4);
    // The stored values are 0, 1 and 3, one less than the ids 1, 2 and 4.
    m_autoFill.setSelectedId(Settings::getInt(Id::section_auto_fill) + 1, juce::dontSendNotification);
    arrangerPageBox(*this, m_autoFill, m_autoFillLabel, "Auto Fill:");
    m_sectionPrecision.addItem("None", -1);
    arrangerPagePrecisions(m_sectionPrecision);
    m_sectionPrecision.setSelectedId(arrangerPageZeroAsNone(Settings::getInt(Id::arranger_style_section_precision)),
                                     juce::dontSendNotification);
    arrangerPageBox(*this, m_sectionPrecision, m_sectionPrecisionLabel, "Precision (in beats):");

    // Tempo
    m_tempoLabel.setText("If tempo is locked:", juce::dontSendNotification);
    addAndMakeVisible(m_tempoLabel);
    int const tempoLock = Settings::getInt(Id::tempo_lock);
    arrangerPageToggle(*this, m_tempoStopped, (tempoLock & 2) != 0);
    // The "flag" property holds the bit this toggle stands for; apply() combines the bits of the
    // ticked toggles without naming them one by one.
    m_tempoStopped.getProperties().set("flag", 2);
    arrangerPageToggle(*this, m_tempoPlaying, (tempoLock & 4) != 0);
    m_tempoPlaying.getProperties().set("flag", 4);

    // Transposition
    m_input.setRadioGroupId(kTransposeGroup, juce::dontSendNotification);
    m_output.setRadioGroupId(kTransposeGroup, juce::dontSendNotification);
    // One stored flag drives both toggles. They form a radio group, so apply() reads m_output
    // alone.
    bool const toOutput = Settings::getBool(Id::transposition_to_output);
    arrangerPageToggle(*this, m_input, !toOutput);
    m_input.setEnabled(false);
    arrangerPageToggle(*this, m_output, toOutput);
    arrangerPageToggle(*this, m_octave, Settings::getBool(Id::octave_to_melody_only));

    // Pads
    arrangerPageToggle(*this, m_padsStop, Settings::getBool(Id::pads_syncro_stop));
    arrangerPageToggle(*this, m_padsDoubleClick, Settings::getBool(Id::pads_double_click));
    // Bit 1 stands for the preset pads and bit 2 for the style pads; 3 ticks both.
    int const pads = Settings::getInt(Id::pads_serialization);
    arrangerPageToggle(*this, m_presetPads, (pads & 1) != 0);
    arrangerPageToggle(*this, m_stylePads, (pads & 2) != 0);

    // Fade In/Out
    arrangerPageSlider(*this, m_fadeIn, m_fadeInLabel, "Fade In Duration:", 1000, 20000, 100,
                       Settings::getInt(Id::arragner_fade_in_duration));
    arrangerPageSlider(*this, m_fadeOut, m_fadeOutLabel, "Fade Out Duration:", 1000, 20000, 100,
                       Settings::getInt(Id::arragner_fade_out_duration));
    arrangerPageSlider(*this, m_fadeReset, m_fadeResetLabel, "Fade Out Reset Duration:", 0, 20000, 100,
                       Settings::getInt(Id::arragner_fade_out_reset_duration));
    // For the fade sliders "flag" is the id of the option itself, so that apply() can store all
    // three in one loop.
    m_fadeIn.getProperties().set("flag", (int) Id::arragner_fade_in_duration);
    m_fadeOut.getProperties().set("flag", (int) Id::arragner_fade_out_duration);
    m_fadeReset.getProperties().set("flag", (int) Id::arragner_fade_out_reset_duration);

    // Miscellaneous
    arrangerPageToggle(*this, m_split, Settings::getBool(Id::arranger_off_consider_left));

    kormi::ui::disableScrollWheelInChildrenSliders(*this);
}

Child::~Child()
{
    m_recall.removeListener(this);
}

void Child::updateRecallCombo(juce::String const& value)
{
    // An empty value means "use the stored setting". "0" and "1" stand for the two fixed choices,
    // and anything else is taken as a preset path.
    auto const v = value.isEmpty() ? Settings::getString(Id::arranger_recall_state) : value;
    bool const plain = v == "0" || v == "1";
    // Has to be read before the box is cleared. The choice is worked out anew on the first fill,
    // or when the entry that opens the picker is selected, since that entry is a command and must
    // not stay selected. In other cases the user's unsaved choice is kept.
    int chosen = m_recall.getSelectedId();
    if (m_recall.getNumItems() == 0 || chosen == PICK_PRESET)
        chosen = v == "0" ? 1 : v == "1" ? 2 : 3;
    m_recall.clear(juce::dontSendNotification);
    m_recall.addItem("Initialise everything", 1);
    m_recall.addItem("Recall last state", 2);
    if (plain)
    {
        m_recall.addSeparator();
        m_recall.addItem("Set preset...", PICK_PRESET);
    }
    else
    {
        // Item 3 exists only for a preset, and its text is the one place in the form that holds
        // the path.
        m_recall.addItem(PRESET_PREFIX + v, 3);
        m_recall.addSeparator();
        m_recall.addItem("Set other preset...", PICK_PRESET);
    }
    m_recall.setSelectedId(chosen, juce::dontSendNotification);
}

juce::String Child::startUpValue() const
{
    switch (m_recall.getSelectedId())
    {
        case 1: return "0";
        case 2: return "1";
        // Gets the path back by cutting off the prefix updateRecallCombo() put in front, so both
        // must use the same PRESET_PREFIX.
        case 3: return m_recall.getText().substring(juce::String(PRESET_PREFIX).length());
        default: return {};
    }
}

void Child::presetPicked(int result, juce::File const& chosen)
{
    // A result of 0 sends an empty string, which brings back the stored setting and moves the box
    // off the picker entry. A preset picked earlier but not yet applied is lost in that case.
    updateRecallCombo(result == 0 ? juce::String() : Resource::absoluteToRelative(Resource::Preset, chosen));
}

void Child::comboBoxChanged(juce::ComboBox* box)
{
    // Choices 1 to 3 need no action here; they wait in the box until apply() reads them through
    // startUpValue().
    if (box != &m_recall || m_recall.getSelectedId() != PICK_PRESET)
        return;
    using Picker = FileTreeSelect<PresetTreeComponent>;
    auto* picker = new Picker();
    juce::Component::SafePointer<Picker> safePicker(picker);
    // The callback runs later, when this form or the picker may have been deleted. The safe
    // pointers then read as null instead of dangling.
    juce::Component::SafePointer<Child> safe(this);
    ViewServices::of(this).showWindow(
        picker, PICKER_TITLE, PICKER_WIDTH, PICKER_HEIGHT, true, [safe, safePicker](int result) {
            if (safe != nullptr)
                safe->presetPicked(result, safePicker != nullptr ? safePicker->m_chosen : juce::File());
        });
}

void Child::modeChanged()
{
    // With nothing selected the id is 0 and the mode -1, which leaves m_modes empty below.
    int const mode = m_mode.getSelectedId() - 1;
    bool const fingered = mode == 1 || mode == 3;
    m_tsh.setEnabled(fingered);
    // The tick has to go as well as the enabled state, since apply() stores it without asking
    // whether the toggle is enabled.
    if (!fingered)
        m_tsh.setToggleState(false, juce::dontSendNotification);
    // A new mode drops the swappable modes chosen before and leaves itself as the sole member.
    // advancedClosed() depends on this running before it installs the set from the dialog.
    m_modes.clear();
    if (mode >= 0)
        m_modes.setBit(mode);
}

void Child::openAdvanced()
{
    // The dialog works on its own copy of the set, so closing it with result 0 changes nothing
    // here.
    auto* dialog = new ChordDetectModeAdv(m_mode.getSelectedId() - 1, m_modes);
    auto* window = new kormi::ui::ModalWindowOfComponent(dialog, Adv::WIDTH, Adv::HEIGHT);
    juce::Component::SafePointer<Child> safe(this);
    juce::Component::SafePointer<Adv> safeDialog(dialog);
    ViewServices::of(this).showDialog(
        window,
        [safe, safeDialog](int result) {
            // The answer is read from the dialog's members, so the dialog must still exist as well
            // as this form.
            if (safe != nullptr && safeDialog != nullptr)
                safe->advancedClosed(result, *safeDialog);
        },
        true);
}

void Child::advancedClosed(int result, ChordDetectModeAdv& dialog)
{
    if (result == 0)
        return;
    // The notification must be synchronous: modeChanged() runs inside this call and cuts m_modes
    // down to the new default, and the swap then puts in the dialog's full set. Sent later, it
    // would wipe that set. With default 3 and modes 1 and 3 in the dialog, m_modes holds just 3
    // after this line and both after the swap. An unchanged default sends nothing, and the swap
    // alone does the work.
    m_mode.setSelectedId(dialog.m_default + 1, juce::sendNotificationSync);
    std::swap(m_modes, dialog.m_modes);
}

void Child::apply()
{
    auto const startUp = startUpValue();
    // The section ids 1 and 2 are already the flag values. Section 2 with m_nameMatch ticked gives
    // 2 + 8 = 10, which the constructor takes apart again.
    int styleSwitch = m_section.getSelectedId();
    if (m_previousName.getToggleState())
        styleSwitch += 4;
    else if (m_nameMatch.getToggleState())
        styleSwitch += 8;
    int const pads = (m_presetPads.getToggleState() ? 1 : 0) + (m_stylePads.getToggleState() ? 2 : 0);

    arrangerPageStore(Id::section_name_match, m_sectionName.getText());
    arrangerPageStore(Id::style_switch, styleSwitch);
    arrangerPageStore(Id::pads_serialization, pads);
    arrangerPageStore(Id::pads_syncro_stop, m_padsStop.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::pads_double_click, m_padsDoubleClick.getToggleState() ? 1 : 0);

    // Bit 0 is the arranger's own lock state, read now: it may have changed since the page was built.
    int tempoLock = Settings::getInt(Id::tempo_lock) & 1;
    // Starting from a set lock bit, m_tempoPlaying alone gives 1 | 4 = 5.
    for (auto* toggle : { &m_tempoStopped, &m_tempoPlaying })
        if (toggle->getToggleState())
            tempoLock |= (int) toggle->getProperties().getWithDefault("flag", 0);

    // No selection (a stored mode the box does not offer) keeps the stored mode.
    int const storedMode = Settings::getInt(Id::chord_seek_mode);
    bool const modeShown = m_mode.getSelectedId() > 0;
    int const mode = modeShown ? m_mode.getSelectedId() - 1 : storedMode;
    if (auto* seeker = Highlander<ChordSeeker>::instance())
    {
        // A seeker that exists is told at once instead of waiting for the stored option, but
        // setMode() is called just for a real change.
        if (mode != storedMode)
            seeker->setMode(mode);
        seeker->setAlternativeModes(m_modes); // adds the bit of the seeker's current mode
    }
    if (modeShown)
        arrangerPageStore(Id::chord_seek_mode, mode);
    arrangerPageStore(Id::chord_seek_mode_alts, m_modes.toString(2));
    arrangerPageStore(Id::arranger_recall_state, startUp);

    arrangerPageStore(Id::double_click_time_frame, (int) m_doubleClick.getValue());
    if (m_format.getSelectedId() > 0)
        arrangerPageStore(Id::recordings_type, m_format.getSelectedId() - 1);
    // An id of 0 means the stored value matched no item, so the setting is left as it was instead
    // of being overwritten. The same test guards the two precision boxes below.
    if (m_channel.getSelectedId() != 0)
        arrangerPageStore(Id::chord_seek_midi_channel, juce::jmax(0, m_channel.getSelectedId()));
    if (m_chordPrecision.getSelectedId() != 0)
        arrangerPageStore(Id::arranger_chord_precision, m_chordPrecision.getSelectedId());
    if (m_sectionPrecision.getSelectedId() != 0)
        arrangerPageStore(Id::arranger_style_section_precision, juce::jmax(0, m_sectionPrecision.getSelectedId()));
    arrangerPageStore(Id::chord_seek_note_on_delay, (int) m_noteOn.getValue());
    arrangerPageStore(Id::chord_seek_note_off_delay, (int) m_noteOff.getValue());

    arrangerPageStore(Id::chord_seek_note_off_suppress, m_suppress.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::chord_seek_preserve_valid_v2, m_preserve.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::chord_seek_tsh, m_tsh.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::syncro_play_auto_reset, m_syncroReset.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::transposition_to_output, m_output.getToggleState() ? 1 : 0);
    arrangerPageStore(Id::octave_to_melody_only, m_octave.getToggleState() ? 1 : 0);

    arrangerPageStore(Id::tempo_lock, tempoLock);
    if (m_autoFill.getSelectedId() > 0)
        arrangerPageStore(Id::section_auto_fill, m_autoFill.getSelectedId() - 1);

    for (auto* fade : { &m_fadeIn, &m_fadeOut, &m_fadeReset })
    {
        int const option = (int) fade->getProperties().getWithDefault("flag", -1);
        // The property comes back as an int, while option ids are unsigned; -1 marks a slider
        // without one, which is skipped.
        if (option != -1)
            arrangerPageStore((unsigned) option, (int) fade->getValue());
    }
    arrangerPageStore(Id::arranger_off_consider_left, m_split.getToggleState() ? 1 : 0);

    // Puts the new time frame into use right away. The value comes from the settings and not from
    // the slider, so this has to follow the store of double_click_time_frame above.
    kormi::IDoubleClick::TIME_FRAME.store(Settings::getInt(Id::double_click_time_frame));
}

void Child::resized()
{
    int const h = getHeight();
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    // The cap at w keeps w - label from going below 0: with w = 100 the label column takes 100 and
    // the controls get a width of 0.
    int const label = juce::jmin(w, 160);
    auto header = [&](size_t i, int y) { m_headers[i].setBounds(cutRow(h, kInset, y, w, kHeaderHeight)); };
    auto control = [&](juce::Component& c, int y) { c.setBounds(cutRow(h, kInset + label, y, w - label, kRowHeight)); };
    auto toggle = [&](juce::Component& c, int y) { c.setBounds(cutRow(h, 42, y, w - 35, kRowHeight)); };

    // The y values are absolute within the scrolled content: 20 from a header to its first row,
    // then 26 or 33 from row to row. A row added in the middle therefore means moving everything
    // below it by hand, down to the last one at 1177.
    header(0, 7);
    control(m_recall, 27);
    control(m_doubleClick, 60);
    control(m_format, 93);

    header(1, 126);
    // Gives up 107 pixels for the gap of 7 and the button of 100. With w = 600 the box is 600 -
    // 160 - 107 = 333 wide, and box, gap and button fill the 440 the other controls have. The
    // button is placed from the box's right edge, so the box must come first.
    m_mode.setBounds(cutRow(h, kInset + label, 146, juce::jmax(0, w - label - 107), kRowHeight));
    m_advanced.setBounds(cutRow(h, m_mode.getRight() + 7, 146, 100, kRowHeight));
    control(m_channel, 179);
    control(m_chordPrecision, 212);
    control(m_noteOn, 245);
    control(m_noteOff, 271);
    toggle(m_suppress, 297);
    toggle(m_preserve, 323);
    toggle(m_tsh, 349);
    toggle(m_syncroReset, 375);

    header(2, 422);
    control(m_section, 442);
    toggle(m_previousName, 475);
    m_nameMatch.setBounds(cutRow(h, 42, 508, 200, kRowHeight));
    // Starts 3 pixels after the toggle, which spans 42 to 242, and ends at kInset + w like the
    // full-width controls.
    m_sectionName.setBounds(cutRow(h, 245, 508, kInset + w - 245, kRowHeight));

    header(3, 555);
    control(m_sectionPrecision, 575);
    control(m_autoFill, 608);

    header(4, 655);
    m_tempoLabel.setBounds(cutRow(h, 22, 675, juce::jmax(0, w - 15), kRowHeight));
    toggle(m_tempoStopped, 701);
    toggle(m_tempoPlaying, 727);

    header(5, 774);
    toggle(m_input, 794);
    toggle(m_output, 820);
    toggle(m_octave, 846);

    header(6, 893);
    toggle(m_padsStop, 913);
    toggle(m_padsDoubleClick, 939);
    toggle(m_presetPads, 965);
    toggle(m_stylePads, 991);

    header(7, 1038);
    control(m_fadeIn, 1058);
    control(m_fadeOut, 1084);
    control(m_fadeReset, 1110);

    header(8, 1157);
    toggle(m_split, 1177);
}

// ---- the advanced modes dialog ---------------------------------------------------------

Adv::ChordDetectModeAdv(int defaultMode, juce::BigInteger const& modes) : m_default(defaultMode), m_modes(modes)
{
    bool const tashrin = tashrinOffered();
    // A row number is not a mode number: with mode 7 left out, row 7 shows mode 8. The methods
    // below therefore go through m_rows. The list is not changed after this, so the click handlers
    // can safely keep a row.
    for (int mode = 0; mode < ChordSeeker::MODES_COUNT_S; ++mode)
        if (mode != kTashrinMode || tashrin)
            m_rows.push_back(mode);
    setName("Advanced Chords Detection Mode");
    auto& header = m_table.getHeader();
    int const columnFlags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn("Mode", 1, 200, 30, -1, columnFlags);
    header.addColumn("Default", 2, 80, 30, -1, columnFlags);
    header.addColumn("Swappable", 3, 80, 30, -1, columnFlags);
    m_table.setModel(this);
    addAndMakeVisible(m_table);
    setSize(WIDTH, HEIGHT);
}

void Adv::resized()
{
    m_table.setBounds(getLocalBounds().reduced(7));
}

void Adv::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // Columns 2 and 3 hold toggle components, so just the name is painted here.
    if (columnId != 1 || row < 0 || row >= (int) m_rows.size())
        return;
    g.setColour(m_table.findColour(juce::ListBox::textColourId));
    g.setFont(14.0f);
    g.drawText(modeName(m_rows[(size_t) row]), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    // A line one pixel wide in the background colour separates the name from the next column.
    g.setColour(m_table.findColour(juce::ListBox::backgroundColourId));
    g.fillRect(width - 1, 0, 1, height);
}

juce::Component* Adv::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    if ((columnId != 2 && columnId != 3) || row < 0 || row >= (int) m_rows.size())
    {
        // A cell without a toggle must not keep its old component, which belongs to this method
        // once it is passed in.
        delete existing;
        return nullptr;
    }
    // A reused cell may come from another row or column, so its tick, enabled state and handler
    // are all set again below.
    auto* cell = kormi::ui::CellToggleComponent::reuseOrCreate(existing);
    int const mode = m_rows[(size_t) row];
    bool const isDefault = mode == m_default;
    if (columnId == 2)
    {
        cell->m_toggle.setToggleState(isDefault, juce::dontSendNotification);
        // The default cannot be unticked, only replaced by ticking another row, so clicks never
        // leave the table without one.
        cell->m_toggle.setEnabled(!isDefault);
        cell->m_toggle.onClick = [this, row] { makeDefault(row); };
    }
    else
    {
        cell->m_toggle.setToggleState(m_modes[mode], juce::dontSendNotification);
        // Locked for the default mode, whose bit has to stay set; makeDefault() sets it.
        cell->m_toggle.setEnabled(!isDefault);
        cell->m_toggle.onClick = [this, row] { flipSwappable(row); };
    }
    return cell;
}

void Adv::makeDefault(int row)
{
    int const mode = m_rows[(size_t) row];
    m_default = mode;
    // The former default keeps its bit and becomes an ordinary swappable mode. Going from default
    // 1 with modes {1} to default 3 gives {1, 3}.
    m_modes.setBit(mode);
    // Other cells change too: the former default's box loses its tick, and the boxes of both rows
    // change their enabled state. Updating the content runs refreshComponentForCell() again for
    // the visible cells.
    m_table.updateContent();
    m_table.repaint();
}

void Adv::flipSwappable(int row)
{
    int const mode = m_rows[(size_t) row];
    // No refresh is needed, since the clicked box has already changed its own tick and no other
    // cell depends on this bit.
    m_modes.setBit(mode, !m_modes[mode]);
}
} // namespace vantelo::ui
