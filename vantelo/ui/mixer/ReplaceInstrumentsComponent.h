#pragma once

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/NetGroupComponent.h"

#include <memory>
#include <vector>

namespace vantelo
{
class AudioSource;
struct SoundfontDescription;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Replace Instruments": which sources to treat (the melody sources, the style's
    tracks) and what replaces their SoundFont and General MIDI output instruments (GM
    instruments, or one SoundFont). The dialog only records the choice in the shared
    Result; the command that opens it carries the replacement out after OK.
    Message thread only.
*/
class ReplaceInstrumentsComponent : public kormi::ui::ModalWindow
{
public:
    struct Result
    {
        /** Melody sources first, then the style's. */
        std::vector<AudioSource*> sources;
        /** The chosen entry of the registry's SoundFont list; null: General MIDI instruments. */
        SoundfontDescription const* soundfont = nullptr;
    };

    static constexpr int WIDTH = 550;
    static constexpr int HEIGHT = 400;
    static constexpr int RADIO_GROUP = 1001;
    static constexpr char const* NOTE_TEXT =
        "If any tracks in the selected sources (i.e. Style or/and Melody) have soundfonts or GM midi output instruments, "
        "these will be replaced by the selected type (i.e. a GM midi instrument or a specific soundfont). Mind that "
        "changes WILL NOT be saved.";

    explicit ReplaceInstrumentsComponent(std::shared_ptr<Result> result);
    ~ReplaceInstrumentsComponent() override;

    /** Builds the dialog and shows it (resizable); done gets 1 after OK, 0 after Cancel, with the filled Result. */
    static void open(std::function<void(int, std::shared_ptr<Result> const&)> done);

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    /** Fills the Result; always closes. */
    bool onOK() override;

    kormi::ui::NetGroupComponent m_sourcesHeader;
    juce::ToggleButton m_melody { "Melody" };
    juce::ToggleButton m_style { "Style" };
    kormi::ui::NetGroupComponent m_typeHeader;
    juce::ToggleButton m_gm { "Replace all with GM midi instruments" };
    juce::ToggleButton m_soundfonts { "Replace all with sounfonts" };
    juce::ComboBox m_soundfontBox;
    kormi::ui::NetGroupComponent m_noteHeader;
    juce::Label m_note;
    std::shared_ptr<Result> m_spResult;
};
} // namespace vantelo::ui
