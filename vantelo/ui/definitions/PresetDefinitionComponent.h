#pragma once

#include "kormi/ui/LinkButton.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/NetGroupComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  "Preset Definition": the name, the folder and the property groups of an arranger
    preset. It writes nothing: OK leaves the chosen file (name + ".json" in the folder)
    and flags in the opener's variables, which must outlive the dialog. In embedded mode
    the preset goes into a style slot: no folder row, no overwrite question, a note.
    Message thread only.
*/
class PresetDefinitionComponent : public kormi::ui::ModalWindow
{
public:
    static constexpr int WIDTH = 620;
    static constexpr int HEIGHT = 440;
    static constexpr int TOGGLES = 18;
    /** The flags at the program's start: every group but the master, returns and pads ones. */
    static constexpr unsigned int START_FLAGS = 0x33FF;

    /** One property toggle: its group (0 Fundamental, 1 Keyboard, 2 Arranger, 3 Mixer), caption and bit. */
    struct Property
    {
        int group;
        char const* caption;
        unsigned int flag;
    };
    static Property const PROPERTIES[TOGGLES];

    PresetDefinitionComponent(juce::File& file, unsigned int& presetFlags, bool embedded);

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    bool onOK() override;

    /** The toggle's bit, from its "flag" property. */
    static unsigned int flagOf(juce::Button const& toggle);
    /** Select/Unselect all: all on when one that can change is off, else all off; disabled toggles keep their state. */
    void selectAll();

    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_directoryLabel;
    juce::TextEditor m_directory;
    juce::TextButton m_browse { "..." };
    kormi::ui::NetGroupComponent m_fundamental;
    kormi::ui::NetGroupComponent m_keyboard;
    kormi::ui::NetGroupComponent m_arranger;
    kormi::ui::NetGroupComponent m_mixer;
    std::vector<std::unique_ptr<juce::ToggleButton>> m_toggles;
    kormi::ui::LinkButton m_selectAll { "SelectAll" };
    kormi::ui::NetGroupComponent m_noteGroup;
    juce::Label m_note;
    juce::File& m_file;
    unsigned int& m_flags;
    bool const m_embedded;

    /** The flags of the last preset accepted in this run; not stored. */
    static inline unsigned int m_lastFlags = START_FLAGS;
};
} // namespace vantelo::ui
