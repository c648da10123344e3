#pragma once

#include "kormi/ui/CellEditableTextComponent.h"
#include "kormi/ui/ModalWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantelo
{
class MidiRecorder;
class Track;
} // namespace vantelo

namespace vantelo::ui
{
/*  The folder row both recording dialogs share: "Name:", "Relative path:" with the
    folder in its stored form for the dialog's kind, and "..." that picks another folder
    through the command target's file dialog. Checks the name on OK.
*/
class RecordingDefinitionBase : public kormi::ui::ModalWindow
{
public:
    static constexpr int ROW_HEIGHT = 26;
    static constexpr int LABEL_WIDTH = 110;
    static constexpr int BROWSE_WIDTH = 30;
    static constexpr int MARGIN = 7;
    static constexpr int OK_WIDTH = 150;

    RecordingDefinitionBase(juce::File const& folder, int resourceKind, juce::String const& name);

    void buttonClicked(juce::Button* b) override;
    int okWidth() const override { return OK_WIDTH; }

    /*  The file of the entered name with extension in the shown folder; null (after a
        message box) for an empty or illegal name.
    */
    std::unique_ptr<juce::File> checkedFile(juce::String const& extension) const;
    /** Lays the name and folder rows into area (taken from its top). */
    void layoutRows(juce::Rectangle<int>& area);

    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_folderLabel;
    juce::TextEditor m_folderText;
    juce::TextButton m_browse { "..." };
    juce::File m_folder;
    int m_kind;
};

/*  "Audio Recording Definition": name, folder and format of a new audio recording.
    OK fills the shared Result and, once the overwrite question allows, closes with 1.
*/
class AudioRecordingDefinitionComponent : public RecordingDefinitionBase
{
public:
    struct Result
    {
        juce::File m_file; // on entry the folder; after OK the file to record into
        std::shared_ptr<juce::AudioFormat> m_format;
    };

    static constexpr int WIDTH = 420;
    static constexpr int HEIGHT = 160;

    explicit AudioRecordingDefinitionComponent(std::shared_ptr<Result> result);

    void resized() override;
    bool onOK() override;
    juce::String okText() const override { return "Start Recording"; }

    /** The formats offered, in order: Ogg-Vorbis, FLAC, WAV, AIFF. */
    static std::vector<std::shared_ptr<juce::AudioFormat>> formats();

    juce::Label m_formatLabel;
    juce::ComboBox m_format; // until the shared selector exists
    std::shared_ptr<Result> m_pResult;
    std::vector<std::shared_ptr<juce::AudioFormat>> m_formats;
};

/*  "Midi Recording Definition": name and folder of the MIDI file, and the table of the
    tracks the MIDI recorder prepared (style tracks, then melody tracks) with their
    channel and the program change, MSB and LSB written at the recording's start.
*/
class MidiRecordingDefinitionComponent : public RecordingDefinitionBase,
                                         public juce::TableListBoxModel,
                                         public kormi::ui::CellEditableTextComponent::Handler
{
public:
    enum Column
    {
        TRACK = 1,
        CHANNEL,
        PROGRAM,
        MSB,
        LSB
    };

    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int NOTE_HEIGHT = 40;
    static constexpr int MAX_VALUE = 126;

    MidiRecordingDefinitionComponent(juce::File const& folder, MidiRecorder& recorder);

    void resized() override;
    bool onOK() override;
    juce::String okText() const override { return "Enable Recording"; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;

    juce::ListBox* getListBox() override { return &m_table; }
    void setCellText(int row, int columnId, juce::String const& text) override;
    juce::String getCellText(int row, int columnId, bool& invalid) const override;

    MidiRecorder& m_recorder;
    std::vector<Track const*> m_tracks;
    juce::TableListBox m_table;
    juce::Label m_note;
    juce::String m_recordingPath;

private:
    bool editable(int row, int columnId) const;
};
} // namespace vantelo::ui
