#pragma once

#include "kormi/ui/DualArrowBox.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/SVGButton.h"
#include "vantelo/ui/SelectChordComponent.h"
#include "vantelo/ui/SelectInstrumentComponent.h"
#include "vantelo/ui/mixer/FxInsertComponent.h"
#include "vantelo/ui/mixer/FxSendComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantelo::ui
{
/*  The input page of a track header: the source's volume as text ("Volume: -6.02db",
    typed on a double click), the gain fader, Solo, Mute, the pan knob and, when the
    owner asks for it, "More". Fader, Mute and pan act through the owner's multi-set;
    Solo on this source alone. Message thread only; notifications from other threads
    are posted and dropped once the page has gone.
*/
class TrackComponent::PageInput : public TrackComponent::Page, public juce::Label::Listener
{
public:
    static constexpr float FLOOR_DB = -144.5f;
    static constexpr float MAX_DB = 12.0f;
    static constexpr int MORE_ICON = 46;

    explicit PageInput(TrackComponent& header);
    ~PageInput() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;

    void updateGainLabel();

    /** "Volume: " and the level with two decimals and "db" (-144.50 at and below the floor). */
    static juce::String volumeText(float gain);
    /** The level of a gain in dB, never below the floor. */
    static float levelOf(float gain);
    /*  A typed volume: every "db" removed, the leading number read (blanks skipped,
        trailing characters ignored); accepted from -144.5 up to but not including 12.
    */
    static std::optional<float> parseVolume(juce::String const& text);
    /** Applies a typed volume: kind 132 leaves the track's own filter, the owner's snapshot, then the gain. */
    void applyVolume(float db);

    /*  Takes an event kind out of the filter of a style's track when the filter in force
        (its variation parent's own, its own, else the style's) lets it through; the track
        gets its own filter (a copy of the style's) for that, swapped under the block lock.
        Nothing for a source that is no track of a style.
    */
    static void switchOffKind(AudioSource* source, unsigned kind);

    /** Bounds of the upper row's end (where the panel starts). */
    int topRow() const;

    AudioSource* source() const { return m_header.m_pSource; }
    IParent* owner() const { return m_header.m_pParent; }

    juce::Label m_volume;
    MixerComponent::Gain m_gain;
    MixerComponent::SoloButton m_solo;
    MixerComponent::MuteButton m_mute;
    MixerComponent::Pan m_pan;
    kormi::ui::SVGButton m_more { "More", {}, MORE_ICON, juce::Colour(225, 225, 230) };

protected:
    /** Posts fn to the message thread unless it is the current one; nothing runs once the page has gone. */
    void onMessageThread(std::function<void(PageInput&)> fn);
    void rebindControls();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(PageInput)
};

/*  The input page of a track: the instrument selector above the input controls; takes
    drops of programs, instruments (by result id) and SoundFont presets.
*/
class TrackComponent::PageInstrumentInput : public TrackComponent::PageInput
{
public:
    explicit PageInstrumentInput(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    bool itemDropped(juce::var const& description) override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** What a drop does; the page's by default, replaceable for tests. */
    struct DropActions
    {
        std::function<void()> snapshot;
        std::function<void(juce::DynamicObject& program)> program;
        std::function<void(int resultId)> instrument;
        std::function<void(juce::File const& file, int bank, int preset)> soundfont;
    };
    DropActions m_drop;

    SelectInstrumentComponent m_selector;
};

/*  The input page of a physical input: the menu of the audio device's active input
    channels (mono id channel + 1, stereo 2048 + first channel, "Clear" -1) above the
    input controls.
*/
class TrackComponent::PagePhysicalInput : public TrackComponent::PageInput
{
public:
    static constexpr int STEREO = 2048;
    static constexpr int CLEAR = -1;
    static constexpr int EXPLANATION = -2;
    static constexpr char const* NO_CHANNEL_TEXT = "(Select input channel(s)";

    explicit PagePhysicalInput(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::shared_ptr<juce::PopupMenu> getInputMenu() const;
    /*  The input-channel menu of a source over the current device: its active inputs in
        channel order, each labelled with its own name and recording its own channel, and
        the adjacent active pairs; "Clear" only while the source has an input.
    */
    static std::shared_ptr<juce::PopupMenu> getInputMenuStatic(AudioSource* source);
    void onSelectInput(int id);

    kormi::ui::MenuBox m_input;
};

/*  "Midi": how live MIDI reaches the track: the input device (or the main device), the
    channel, the key range, the velocity mode and the octave shift of what it sends. Every
    edit goes straight into the track (no snapshot); a device or channel change saves the
    settings side file. The page edits the first MIDI input only ("Advanced..." edits the
    list); a track without inputs shows empty boxes and ignores the selections. The input
    list is replaced whole, so the MIDI thread never reads a half-edited one. Message
    thread; sourcePropertyChanged may come from any thread.
*/
class TrackComponent::PageMidiInput : public TrackComponent::Page, public kormi::ui::DualArrowBox::Listener
{
public:
    class DevicesAdvanced;

    static constexpr int MAIN_DEVICE = -1;
    static constexpr int ADVANCED = -2;
    static constexpr char const* NO_DEVICES_TEXT = "No Enabled Midi Devices";

    explicit PageMidiInput(TrackComponent& header);
    ~PageMidiInput() override;

    void resized() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void dualArrowBoxValueChanged(kormi::ui::DualArrowBox* box, float const& value) override;

    std::shared_ptr<juce::PopupMenu> getDeviceMenu() const;
    std::shared_ptr<juce::PopupMenu> getRangeMenu() const;
    std::shared_ptr<juce::PopupMenu> getMidiInMenu() const;
    std::shared_ptr<juce::PopupMenu> getVelocityMenu() const;
    void onSelectDevice(int id);
    void onSelectRange(int id);
    void onSelectMidiIn(int id);
    void onVelocity(int id);
    /** A click on the range box: the menu for a preset range, else the custom range window. */
    void onRangeClick();

    /** "Main Device (<name>)", or "Main Device (None Enabled)" without an open main device. */
    static juce::String mainDeviceToString();
    /** "Full Range", "Chords Range", "Melody Range" or "Custom Range". */
    static juce::String rangeCaption(juce::Range<int> const& range);
    /** The device menu's devices: the open inputs without the one used for chords. */
    static std::vector<std::shared_ptr<MidiInputPort>> menuDevices();
    /** "Octave (+1)", "Octave (0)", "Octave (-2)": the value truncated. */
    static juce::String octaveText(float value);

    /** Saves the settings side file (default: Settings::Json's save); replaceable for tests. */
    static inline std::function<void()> m_save_S;
    /*  Opens the custom range window on the track and its range and calls back with the
        chosen range, or nothing on Cancel (default: MidiRangeComponent, modal, fixed
        size); replaceable for tests.
    */
    static inline std::function<void(Track&, juce::Range<int>, std::function<void(std::optional<juce::Range<int>>)>)> m_openRange_S;
    /** Shows the devices dialog (default: ModalWindow::show, resizable); replaceable for tests. */
    static inline std::function<void(DevicesAdvanced*, std::function<void(int)>)> m_showDevices_S;

    kormi::ui::MenuBox m_device;
    kormi::ui::MenuBox m_range;
    kormi::ui::MenuBox m_channel;
    kormi::ui::MenuBox m_velocity;
    kormi::ui::DualArrowBox m_octave;

private:
    Track* track() const { return m_header.m_pTrack; }
    void save();
    void openCustomRange();
    void updateOctave();
    /** The device the first input listens to now: the open main device, or its bound device. */
    MidiInputPort* currentDevice(Track::MidiInput const& first) const;
    void sweepNotesOff(MidiInputPort* current, MidiInputPort* chosen);

    JUCE_DECLARE_WEAK_REFERENCEABLE(PageMidiInput)
};

/*  The track's whole MIDI input list, one row per device: the main device, each open
    input, then each stored input whose device is not open (in red). The rows are a
    working copy; OK replaces the track's list at once, the first notes input first, and
    refuses an empty selection ("Invalid Selection"). Message thread.
*/
class TrackComponent::PageMidiInput::DevicesAdvanced : public kormi::ui::ModalWindow, public juce::TableListBoxModel
{
public:
    static constexpr char const* INVALID_TITLE = "Invalid Selection";
    static constexpr char const* INVALID_TEXT = "You must select at least one device that will receive notes and/or cc messages";

    struct Device
    {
        juce::String name;
        juce::String id;
        uint32_t flags = 0;
        int32_t channel = 0;
        bool available = true;
    };

    explicit DevicesAdvanced(Track* track);
    ~DevicesAdvanced() override;

    bool onOK() override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;

    /** The list OK would install, from the rows (empty: the selection is refused). */
    Track::MidiInputList::List buildInputs() const;

    /** Shows the refusal (default: a message box, OK, 400 x 250); replaceable for tests. */
    static inline std::function<void(juce::String const&, juce::String const&)> m_tell_S;

    Track* m_pTrack;
    std::vector<Device> m_rows;
    juce::TableListBox m_table;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DevicesAdvanced)
};

/*  "Fx Insert": the source's insert effects. Every change the list makes is preceded by
    the owner's snapshot; a click on the list selects the header. Message thread only.
*/
class TrackComponent::PageFxInsert : public TrackComponent::Page
{
public:
    explicit PageFxInsert(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::unique_ptr<FxInsertComponent> m_pInserts;

private:
    void build();
};

/*  "Fx Send": the source's send levels to the buses of its parent's returns group. It
    watches the group and each bus (a renamed or changed bus refreshes the panel),
    moves to the new parent's group when the header changes source, and forgets a group
    that is destroyed. Message thread only.
*/
class TrackComponent::PageFxSend : public TrackComponent::Page
{
public:
    /** A listener handing both notifications to functions (unset: nothing). */
    struct Watcher : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource* source, void* property) override
        {
            if (m_onProperty)
                m_onProperty(source, property);
        }
        void sourceDestructed(AudioSource* source) override
        {
            if (m_onDestructed)
                m_onDestructed(source);
        }
        std::function<void(AudioSource*, void*)> m_onProperty;
        std::function<void(AudioSource*)> m_onDestructed;
    };

    explicit PageFxSend(TrackComponent& header);
    ~PageFxSend() override;

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** Joins (once) or leaves the listeners of the returns group and of each of its buses. */
    void listenParentSinks(bool listen);
    /** The returns group the source's parent answers, or null. */
    static AudioSource::Returns* returnsOf(AudioSource* source);

    FxSendComponent m_sends;
    AudioSource::Returns* m_pReturns = nullptr;
    Watcher m_watcher;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(PageFxSend)
};

/*  "CTA": the track's chord-transposition rule ("CTA: N-Shift [Bass]"), a menu of rule
    classes, the rule's root chord and "Advanced" (the rule dialog). A change on a
    selected header applies to every selected track under one snapshot. Rules are
    swapped complete under the block lock. Message thread only.
*/
class TrackComponent::PageCTA : public TrackComponent::Page, public SelectChordComponent::Parent
{
public:
    static constexpr char const* AUDIO_LOOPS_TEXT = "CTA not applicable on audio loops";
    static constexpr char const* MULTIPLE_TEXT = "Multiple CTA's definitions. Select advanced to view or edit.";

    explicit PageCTA(TrackComponent& header);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::shared_ptr<juce::PopupMenu> getCTAMenu() const;
    void onSelectCTA(int id);
    /** Runs change on this track, or on every selected track when this header is selected; one snapshot. */
    void multiSet(std::function<void(Track*)> const& change);
    /** Opens the rule dialog on the track, when it still belongs to its style. */
    void openAdvanced();

    void onSelectChord(void* context, Chord const* chord) override;
    Chord const* getSelectedChord(void* context) override;
    juce::String chordNullText(void* context) const override;
    float getFontSize(void* context) const override;

    /** The rule in force for the track: the null-key entry of its section rules, else the default. */
    static CTA* currentRule(Track const& track);
    /** What the menu box shows for a rule: "CTA: " and the class, with the target of a shift. */
    static juce::String ruleText(CTA const& rule);

    /** Opens the rule dialog (default: CTAComponent::open); replaceable for tests. */
    static inline std::function<void(Track&, Style&, std::function<void()>)> m_openAdvanced_S;

    kormi::ui::MenuBox m_rule;
    juce::Label m_chordLabel;
    SelectChordComponent m_chord { this };
    juce::HyperlinkButton m_advanced { "Advanced", {} };
};

/*  The header pages this file builds (input pages); the others stay blank until
    built. install() makes them the headers' page factory.
*/
struct TrackPages
{
    static std::unique_ptr<TrackComponent::Page> make(TrackComponent& header, int bit);
    static void install();
};
} // namespace vantelo::ui
