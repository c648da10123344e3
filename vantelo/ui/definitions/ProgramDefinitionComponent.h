#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/mixer/FxInsertComponent.h"
#include "vantelo/ui/mixer/FxSendComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantelo
{
class Track;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Program Definition": names and saves the program of a scratch track, which the
    opener made, hung into the audio graph and loaded with the program to start from.
    The dialog shows that track's instrument, insert effects and sends, and while it is
    open everything played on the controllers goes to the scratch track. OK writes the
    track's program as plain JSON to "<name>.json" in the chosen folder and records the
    file as the target track's program (when a target was given and is still alive).
    The dialog holds the only lasting reference to the scratch track. Message thread only.
*/
class ProgramDefinitionComponent : public kormi::ui::ModalWindow,
                                   public Highlander<ProgramDefinitionComponent>,
                                   public AudioSource::Listener
{
public:
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 360;
    /** The instrument menu's sections: no "Save As Program..." in this dialog. */
    static constexpr uint32_t INSTRUMENT_MENU = 77;

    /** file: a folder for a new program, or the program file to save again. */
    ProgramDefinitionComponent(std::shared_ptr<Track> track, Track* target, juce::File const& file);
    ~ProgramDefinitionComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    bool onOK() override;

    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource* source) override;

    /*  Opens the dialog in the pseudo-modal window over the main component: a scratch
        track "Program" on MIDI channel 1 under the audio engine, holding a copy of
        source's program when source is given (source, a track, is then the target).
        file: the folder or the program file. closed runs once the dialog is gone.
    */
    static void open(juce::File const& file, AudioSource* source, juce::DynamicObject const* program = nullptr,
                     std::function<void()> closed = {});
    /** Shows a dialog on a scratch track the opener made, in the pseudo-modal window over the main component. */
    static void show(std::shared_ptr<Track> track, Track* target, juce::File const& file, std::function<void()> closed);

    /** Runs once the dialog and its scratch track are gone (the opener's clean-up). */
    std::function<void()> m_onClosed;

    std::shared_ptr<Track> m_spTrack;
    Track* m_pTarget;
    juce::File m_file;
    bool m_isFile = false;
    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::ToggleButton m_suffix { "Include Instrument Suffix" };
    juce::Label m_directoryLabel;
    juce::TextEditor m_directory;
    juce::TextButton m_browse { "..." };
    juce::Label m_instrumentLabel;
    SelectInstrumentComponent m_instrument;
    kormi::ui::TabsComponent m_tabs;
    FxInsertComponent m_inserts;
    FxSendComponent m_sends;

private:
    /** The track the controllers play into while dialogs are open: the newest open one's, else what was there before the first. */
    static void claimAbsoluteTrack(Track* track);
    static void releaseAbsoluteTrack(Track* track);
};
} // namespace vantelo::ui
