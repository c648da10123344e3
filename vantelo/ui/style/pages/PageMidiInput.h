#pragma once

#include "kormi/ui/DualArrowBox.h"
#include "kormi/ui/MenuBox.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantelo::ui
{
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

    kormi::ui::MenuBox m_device;
    kormi::ui::MenuBox m_range;
    kormi::ui::MenuBox m_channel;
    kormi::ui::MenuBox m_velocity;
    kormi::ui::DualArrowBox m_octave;

private:
    /** The MIDI input devices, or null before they exist. */
    static MidiInputDevices* inputDevices();
    Track* track() const { return m_header.m_pTrack; }
    /** Saves the settings side file (Settings::Json) when there is one. */
    void save();
    void openCustomRange();
    void updateOctave();
    /** The device the first input listens to now: the open main device, or its bound device. */
    MidiInputPort* currentDevice(Track::MidiInput const& first) const;
    void sweepNotesOff(MidiInputPort* current, MidiInputPort* chosen);

    JUCE_DECLARE_WEAK_REFERENCEABLE(PageMidiInput)
};
} // namespace vantelo::ui
