#pragma once

#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/ui/settings/KeyMapTree.h"
#include "vantelo/ui/settings/SettingsClock.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  "Midi Controls" under "Modules": one tab per open MIDI input, each editing a private
    copy of that input's function map (assignments learned from the device itself, LED
    output, fall-through). apply() writes option 42; the running controllers are rebuilt
    from it when the settings window closes. Message thread, except the pages' input
    listening (see Page).
*/
class SettingsComponent::Modules::MidiControlsMap final : public SettingsComponent::Base
{
public:
    class TabbedComponent;
    class Page;

    static constexpr char const* TAG = "lib::midi_controls_map";

    MidiControlsMap(MidiInputDevices& inputs, MidiEngine& engine);
    /** On the single input devices and MIDI engine. */
    MidiControlsMap();
    ~MidiControlsMap() override;

    int id() const override { return MIDI_CONTROLS; }
    void update() override;
    void apply(bool fromApply) override;
    void resized() override;

    /** The element apply() stores. */
    std::unique_ptr<juce::XmlElement> toXml() const;
    /** The page of a tab, or null. */
    Page* page(int tabIndex) const;

    MidiInputDevices& m_inputs;
    MidiEngine& m_engine;
    std::unique_ptr<TabbedComponent> m_tabs;
    juce::Label m_noDevice;
    juce::Label m_note;
};

/** The tabs, one page each (owned); a right-click on a tab opens its import and export menu. */
class SettingsComponent::Modules::MidiControlsMap::TabbedComponent : public juce::TabbedComponent
{
public:
    TabbedComponent();
    void popupMenuClickOnTab(int tabIndex, juce::String const& tabName) override;
    /** "Import..." and "Export..." (only while the page's device is open), shown asynchronously;
        the chosen one asks for an ".xml" file. Both through the services of from (the tabs: a
        page not in front has no parent), which outlive the menu. */
    static void popupMenu(Page* page, juce::Component const& from);
    /** The menu popupMenu shows for a page. */
    static juce::PopupMenu createMenu(Page const& page);
    static constexpr int MENU_IMPORT = 1;
    static constexpr int MENU_EXPORT = 2;
};

/*  One input's tab: the function tree over the page's own controller, the LED output and
    the fall-through toggle. While a row's assignment field has the focus, note, control
    and program messages of this input teach it (ControllerMapEditor::send).
    Threads: onInputMidiMessage runs on the input's thread; it tests and copies the message
    and hands it to the message thread. Everything else: message thread.
*/
class SettingsComponent::Modules::MidiControlsMap::Page final : public juce::Component,
                                                                public MidiInputDevices::Listener,
                                                                public MidiEngine::Listener
{
public:
    Page(juce::String const& deviceId, MidiInputDevices& inputs, MidiEngine& engine);
    ~Page() override;

    /** Points the page and its controller at the open input (null: none). */
    void setDevice(std::shared_ptr<MidiInputPort> const& input);
    bool isOpen() const { return !m_device.expired(); }
    /** Visibility and the output list from the open devices now. */
    void refresh();
    void resized() override;

    /** The page's map as apply() stores it (with "deviceId" and "breakCC"). */
    std::unique_ptr<juce::XmlElement> toXml() const;
    /** Replaces the assignments from a map file; false ("Import Failed" shown) when it is no map. */
    bool importFrom(juce::File const& file);
    /** Writes the map without device ("leds_output_id" "None"); false when writing failed. */
    bool exportTo(juce::File const& file) const;

    bool onInputMidiMessage(MidiInputPort* source, juce::MidiMessage const& message) override;
    void onMidiOutputDeviceOpened(juce::MidiDeviceInfo const&) override {}
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override;

    /** The selected output entry's identifier; empty for "None". */
    juce::String selectedOutputId() const;

    juce::String const m_deviceId;
    std::weak_ptr<MidiInputPort> m_device;
    MidiInputDevices& m_inputs;
    MidiEngine& m_engine;
    MidiController m_controller { nullptr };
    KeyMapTree m_tree;
    juce::Label m_closed;
    kormi::ui::NetGroupComponent m_messagesGroup;
    kormi::ui::NetGroupComponent m_generalGroup;
    juce::Label m_outputLabel;
    juce::ComboBox m_outputList;
    std::vector<juce::String> m_outputIds;
    juce::ToggleButton m_fallThrough { "Allow assigned midi messages to fall through for plug-ins processing" };

    /*  The openness of each device's tree (by device id), kept for the life of the program:
        never destroyed with the statics, its elements are deleted by the shutdown clean-up.
    */
    static inline std::map<juce::String, juce::XmlElement*>& m_openessStates =
        *new std::map<juce::String, juce::XmlElement*>();

private:
    void applyOutputSelection();
    /** The input the page is bound to, compared (never dereferenced) on the input thread. */
    std::atomic<MidiInputPort*> m_pSource { nullptr };
    /** Cleared by the destructor: work posted from the input thread finds the page gone. */
    std::shared_ptr<std::atomic<Page*>> m_alive;
    bool m_listening = false;
};
} // namespace vantelo::ui
