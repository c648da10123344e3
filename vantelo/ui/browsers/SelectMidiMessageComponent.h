#pragma once

#include "kormi/ui/MenuBox.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantelo::ui
{
/*  Drop-down selector of one MIDI message (the LED messages of a function's settings):
    its menu offers the message kinds and the messages of sibling selectors; a click on
    the text opens the "Midi Event Definition" window, which edits the channel and data
    and can send the message to the output paired with m_device. The owner reads
    m_message when it applies. Message thread only.
*/
class SelectMidiMessageComponent : public kormi::ui::MenuBox
{
public:
    class Definition;

    /** Menu ids of the kinds; the copy sources follow from FIRST_COPY_SOURCE on. */
    enum Item
    {
        NONE = 1,
        NOTE_ON = 2,
        NOTE_OFF = 3,
        CC = 4,
        PROGRAM_CHANGE = 5,
        SYSEX = 6,
        RAW = 7,
        FIRST_COPY_SOURCE = 8,
    };
    static constexpr int WINDOW_WIDTH = 480;
    static constexpr int WINDOW_HEIGHT = 320;

    SelectMidiMessageComponent();
    ~SelectMidiMessageComponent() override;

    std::shared_ptr<juce::PopupMenu> getMidiMessageMenu();
    void onSelectMidiMessage(int id);
    /** Shows the message (or "None") and sets the click action; call after writing m_message. */
    void update();
    /** Opens the definition window over m_message (the click action). */
    void openDefinition();

    /** The message placed by choosing a kind (1 to 7); empty for NONE and other ids. */
    static std::optional<juce::MidiMessage> messageOfKind(int id);
    /** The kind (2 to 7) a message shows as; 0 for none. */
    static int kindOf(std::optional<juce::MidiMessage> const& message);

    std::optional<juce::MidiMessage> m_message;
    std::optional<juce::MidiDeviceInfo> m_device;
    std::vector<std::pair<juce::String, SelectMidiMessageComponent*>> m_copySources;
};

/** The "Midi Event Definition" window's content: kind, channel, two data values or raw bytes. */
class SelectMidiMessageComponent::Definition : public juce::Component
{
public:
    /** device: where "Send Event to ..." sends (its paired output); null hides the button. */
    Definition(juce::MidiMessage const& message, juce::MidiDeviceInfo const* device);
    ~Definition() override;

    /** The message the controls describe. */
    juce::MidiMessage getMessage() const;
    /** Shows and captions the controls of the chosen kind (the kind box's change handler). */
    void updateUI();
    void resized() override;
    /** The send button's action. */
    void sendEvent();

    juce::Label m_eventLabel;
    juce::ComboBox m_event;
    juce::Label m_channelLabel;
    juce::ComboBox m_channel;
    juce::Label m_data1Label;
    juce::Slider m_data1 { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label m_data2Label;
    juce::Slider m_data2 { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label m_rawLabel;
    juce::TextEditor m_raw;
    juce::MidiDeviceInfo const* m_pDevice;
    juce::TextButton m_send;
};

/** Drop-down selector of a value 0 to 127 in four sub-menus of 32. */
class Select0to127Component : public kormi::ui::MenuBox
{
public:
    Select0to127Component();

    std::shared_ptr<juce::PopupMenu> getValueMenu();
    void onSelecValue(int id);
    void updateText();

    int m_value = 0;
    std::function<void(int)> m_onChange;
    std::function<juce::String(int)> m_prefix;
};

/** Drop-down selector of a MIDI key shown with its note name ("C3 (60)"), one sub-menu per octave. */
class SelectKeyNoteNumberComponent : public kormi::ui::MenuBox
{
public:
    SelectKeyNoteNumberComponent();

    std::shared_ptr<juce::PopupMenu> getKeyNoteNumberMenu();
    void onSelectKeyNoteNumber(int id);
    void updateText();

    /** "C3 (60)" for key 60. */
    static juce::String keyText(int key);

    int m_value = 0;
    std::function<void(int)> m_onChange;
};
} // namespace vantelo::ui
