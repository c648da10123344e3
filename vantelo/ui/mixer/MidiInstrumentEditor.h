#pragma once

#include "kormi/ui/InstrumentChangeComponent.h"
#include "vantelo/midi/MidiInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo
{
/*  The editor of an external MIDI device instrument: the output device ("All", or one of
    the MIDI engine's open outputs), the MIDI channel, and the bank and program sent before
    notes. A chosen device that is not open is listed as its name with " (Not Opened)".
    Every choice goes to the instrument at once. Message thread only; the instrument
    closes the editor's window when any output opens or closes, so the list never shows
    a stale device.
*/
class MidiInstrument::Editor : public juce::AudioProcessorEditor, public juce::ComboBox::Listener
{
public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 210;
    static constexpr int MARGIN = 7;
    static constexpr int LABEL_WIDTH = 120;
    static constexpr int ROW_HEIGHT = 26;
    static constexpr int ROW_STEP = 33;
    static constexpr int CHANGE_GAP = 40;
    /** The device box's id of "All" (every open output). */
    static constexpr int ALL_DEVICES_ID = -1;
    /** The id of the appended item that names a chosen device that is not open. */
    static constexpr int NOT_OPENED_ID = 1000;
    static constexpr char const* NOT_OPENED_SUFFIX = " (Not Opened)";

    /** Makes MidiInstrument::createEditor give this editor (idempotent). The views call
        it at start-up. */
    static void install();

    explicit Editor(MidiInstrument& instrument);
    ~Editor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox* box) override;

    juce::ComboBox& deviceBox() noexcept { return m_device; }
    juce::ComboBox& channelBox() noexcept { return m_channel; }
    kormi::ui::InstrumentChangeComponent& changeEditor() noexcept { return *m_pChange; }

private:
    void onChange(kormi::midi::InstrumentChange const& change);

    MidiInstrument& m_instrument;
    juce::Label m_deviceLabel;
    juce::Label m_channelLabel;
    juce::ComboBox m_device;
    juce::ComboBox m_channel;
    /** The open outputs in the box's order: item id i + 1 is entry i. */
    juce::Array<juce::MidiDeviceInfo> m_devices;
    std::unique_ptr<kormi::ui::InstrumentChangeComponent> m_pChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};
} // namespace vantelo
