#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kormi::ui
{
class KeyMapEditor;
class SVGButton;
} // namespace kormi::ui

namespace vantelo::ui
{
class SelectMidiMessageComponent;
class Select0to127Component;

/*  The editor of a function map: a tree view whose rows are the arranger's functions in
    groups. A page builds the data tree (DataItem nodes joined by push) and hands it over
    with rebuild(); the tree owns it from then on. Function rows host a MIDI assignment
    field with a settings button (flag 1, the "Midi Controls" page, editing the function
    map of the node's controller in place) or a key field (flag 2, the "Keyboard Map"
    page, writing the node's key). Rows and row components come and go as groups open,
    close and scroll; every edit lives in the nodes or in the function map.
    Message thread only.
*/
class KeyMapTree : public juce::TreeView
{
public:
    class DataItem;
    class ViewItem;

    /** The id of a group node (all 32 bits set; -1 as a signed id). */
    static constexpr uint32_t GROUP_ID = 0xFFFFFFFF;
    static constexpr uint32_t FLAG_MIDI = 1; // the row hosts the MIDI assignment field
    static constexpr uint32_t FLAG_KEY = 2; // the row hosts a key field
    static constexpr uint32_t FLAG_OPEN = 4; // the row starts open
    static constexpr int ROW_HEIGHT = 26;

    KeyMapTree();
    ~KeyMapTree() override;

    /*  Installs a new data tree (owned from now on; null empties the view) and restores
        an openness state made by getOpennessState (stays the caller's; null: none).
    */
    void rebuild(DataItem* root, juce::XmlElement const* state);
    /** Recreates every row (after the function map's content was replaced), keeping which groups are open. */
    void rebuild();

    DataItem* root() const noexcept { return m_pRoot.get(); }

    std::unique_ptr<DataItem> m_pRoot;
    std::unique_ptr<ViewItem> m_pRootView;
};

/** One node of the data tree: a group or a function, with what its row edits. */
class KeyMapTree::DataItem
{
public:
    DataItem(juce::String const& name, uint32_t flags, uint32_t id);
    ~DataItem();

    DataItem(DataItem const&) = delete;
    DataItem& operator=(DataItem const&) = delete;

    /*  Appends child (owned from now on) and returns it. A group whose name a sibling
        group already uses gets a numbered unique name, so the two never share an
        openness entry.
    */
    DataItem* push(DataItem* child);
    /** Calls f on item, then on every node below it, depth first in order. */
    static void recursiveCallbackToSubItems(DataItem* item, std::function<void(DataItem*)> const& f);

    bool isGroup() const noexcept { return m_id == GROUP_ID; }
    /** The function id as the function map numbers it (-1 for a group). */
    int functionId() const noexcept { return (int) m_id; }
    /** The root of the data tree this node belongs to. */
    DataItem* top() noexcept;

    ViewItem* m_pView = nullptr;
    DataItem* m_pParent = nullptr;
    std::vector<std::unique_ptr<DataItem>> m_children;
    juce::String m_name;
    uint32_t m_id;
    juce::String m_uniqueName;
    uint32_t m_flags;
    MidiController* m_pController = nullptr;
    juce::KeyPress m_keyPress;
};

/** One row of the view over a node. */
class KeyMapTree::ViewItem : public juce::TreeViewItem
{
public:
    class Component;

    explicit ViewItem(DataItem* item);
    ~ViewItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override { return ROW_HEIGHT; }
    bool canBeSelected() const override { return false; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem(juce::Graphics& g, int width, int height) override;

    /** The settings icons shared by every row, made on first use and deleted at shutdown. */
    static juce::Drawable* getDrawableSettings();
    static juce::Drawable* getDrawableHighlightedSettings();

    DataItem* m_pItem;
    Component* m_pComponent = nullptr;

    static inline juce::Drawable* m_pDrawableButton = nullptr;
    static inline juce::Drawable* m_pDrawableFader = nullptr;
    static inline juce::Drawable* m_pDrawableSettings = nullptr;
    static inline juce::Drawable* m_pDrawableHighlightedSettings = nullptr;
};

/** The component laid over a function row: the field and, on MIDI rows, the settings button. */
class KeyMapTree::ViewItem::Component : public juce::Component
{
public:
    class ControllerMapEditor;
    class SettingsComponent;

    /** slot: the row's m_pComponent, cleared when this component goes. */
    Component(DataItem* item, Component** slot);
    ~Component() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /*  The key field's check before it takes key: clears every other node's matching key
        (and its shown field); always accepts.
    */
    bool preAssign(kormi::ui::KeyMapEditor const* editor, juce::KeyPress const& key);
    /** Whether two keys count as the same key for the map. */
    static bool sameKey(juce::KeyPress const& a, juce::KeyPress const& b);

    /** Opens the function's settings dialog; the focus comes back to the MIDI field when it closes. */
    void showSettings();

    Component** m_ppSlot;
    DataItem* m_pItem;
    std::unique_ptr<ControllerMapEditor> m_pMidiEditor;
    std::unique_ptr<kormi::ui::KeyMapEditor> m_pKeyEditor;
    std::unique_ptr<kormi::ui::SVGButton> m_pSettingsButton;
};

/*  The MIDI assignment field: shows the message (with the held modifiers) that triggers
    the row's function in the function map of the node's controller, and learns a new one
    from send() while it has the keyboard focus. Delete, Backspace or Escape removes the
    assignment; no key types text; Tab moves the focus on, and Escape on an empty field is
    left to the window.
*/
class KeyMapTree::ViewItem::Component::ControllerMapEditor : public juce::TextEditor
{
public:
    explicit ControllerMapEditor(DataItem* item);
    ~ControllerMapEditor() override;

    /** Shows the function's current assignment. */
    void update();
    /** Offers a received note, control-change or program-change message for learning. */
    void send(juce::MidiMessage const& message);

    bool keyPressed(juce::KeyPress const& key) override;
    void focusGained(FocusChangeType cause) override;
    /** Forgets the held modifiers; the text stays. */
    void focusLost(FocusChangeType cause) override;

    /** "$M1 + " for bit 1, then "$M2 + " for bit 2, then "$M3 + " for bit 4. */
    static juce::String modifierPrefix(int modifiers);

    DataItem* m_pItem;
    uint32_t m_modifiers = 0;
    int32_t m_channel = -1;
    bool m_bLearnPending = true;

private:
    MidiController::Functional* functional() const;
};

/*  The modal "Settings" dialog of a MIDI row's function: range and sync multiplier, the
    relative encoder, the LED messages and the button options of the function's
    attributes record. OK validates the LED rows first and writes nothing when it refuses;
    Cancel leaves the record as it was.
*/
class KeyMapTree::ViewItem::Component::SettingsComponent : public kormi::ui::ModalWindow, public juce::Slider::Listener
{
public:
    class EncoderComponent;
    using Attributes = MidiController::Functional::Attributes;

    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 340;
    static constexpr int LED_ROWS = 3;

    explicit SettingsComponent(DataItem* item);
    ~SettingsComponent() override;

    void resized() override;
    bool onOK() override;
    void sliderValueChanged(juce::Slider*) override {}

    /** The record edited now (looked up again each time); null without one. */
    std::shared_ptr<Attributes const> record() const;
    bool isContinuous() const;
    /** The encoder dialog over m_encoder; its OK copies the result back. */
    void showEncoderSetup();

    DataItem* m_pItem;
    juce::Label m_rangeLabel, m_syncLabel;
    juce::Slider m_range { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    /** The range's two values beside it (a two-value slider has no text box of its own). */
    juce::Label m_rangeValues;
    juce::Slider m_sync { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::ToggleButton m_encoderToggle { "Encoder (Relative)" };
    juce::TextButton m_setup { "Setup" };
    std::array<juce::Label, LED_ROWS> m_ledLabels;
    std::array<std::unique_ptr<SelectMidiMessageComponent>, LED_ROWS> m_leds;
    std::array<bool, LED_ROWS> m_ledShown {};
    juce::ToggleButton m_clearModifiers { "Clear other modifiers when this is set to on" };
    juce::ToggleButton m_hold { "Button up should set state to off" };
    juce::ToggleButton m_volatile { "Volatile Button" };
    juce::ToggleButton m_triggerOnUp { "Trigger on button up" };
    Attributes::Encoder m_encoder;
    /** The encoder dialog's result hook, replaceable by tests; default shows the dialog. */
    std::function<void(EncoderComponent*)> m_showEncoder;
};

/** The modal "Encoder Setup" dialog: presets, the two keys with their directions and the speed. */
class KeyMapTree::ViewItem::Component::SettingsComponent::EncoderComponent : public kormi::ui::ModalWindow
{
public:
    using Encoder = MidiController::Functional::Attributes::Encoder;
    static constexpr int WIDTH = 360;
    static constexpr int HEIGHT = 240;
    static constexpr int CUSTOM = -1;

    explicit EncoderComponent(Encoder const& encoder);
    ~EncoderComponent() override;

    void resized() override;

    /** Selects the first preset matching m_encoder's keys and directions, else "Custom". */
    void selectPreset();
    /** Shows m_encoder in the widgets. */
    void showEncoder(juce::NotificationType speedNotification);

    juce::Label m_presetsLabel, m_downLabel, m_upLabel, m_speedLabel;
    juce::ComboBox m_presetsBox;
    std::unique_ptr<Select0to127Component> m_down;
    juce::ToggleButton m_downInverted { "Inverted" };
    std::unique_ptr<Select0to127Component> m_up;
    juce::ToggleButton m_upInverted { "Inverted" };
    juce::Slider m_speed { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Encoder m_encoder;
    std::vector<std::pair<juce::String, Encoder>> m_presets;
};
} // namespace vantelo::ui
