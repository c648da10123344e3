/*
 * Asks for a name, a folder and the recording settings, then starts an audio recording or sets up
 * a MIDI one. CommandTarget::newRecording is the way in: kind 0 opens the audio dialog, kind 1 the
 * MIDI dialog, and another kind does nothing. Both dialogs build their file through checkedFile,
 * ask about overwriting, and only then remember the name. The audio dialog hands its answer over
 * in a shared Result, whereas the MIDI dialog keeps a path in itself and writes edited program and
 * bank numbers straight into the recorder. The closing callbacks use the chosen file when the
 * answer is 1.
 */
#include "vantelo/ui/definitions/RecordingDefinitionComponents.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTarget.h"

namespace vantelo::ui
{
namespace
{
namespace recording_definition
{
// The last names confirmed with OK, one per dialog, offered by the next; as long as the process.
juce::String lastAudioName, lastMidiName;

// Only tells the user; the refusal itself is the null that checkedFile returns afterwards, which
// makes onOK return false.
void refuse(juce::String const& text)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | 0x10000;
    kormi::ui::MsgBox::show("Invalid Name", text, options, nullptr);
}

/** A folder as the dialogs show it: its stored form for the kind, or its full path outside the kind's folders. */
juce::String shownFolder(int kind, juce::File const& folder)
{
    auto const stored = Resource::absoluteToRelative(static_cast<Resource::Type>(kind), folder);
    return stored.isNotEmpty() ? stored : folder.getFullPathName();
}

// The label is attached to the left of the named component and follows it when it moves, so no
// resized() places a caption. The owner has to be the parent of both, and space must be left free
// on that side, which layoutRows does with LABEL_WIDTH.
void caption(juce::Label& label, juce::String const& text, juce::Component& owner, juce::Component& named)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&named, true);
    owner.addAndMakeVisible(label);
}
} // namespace recording_definition
} // namespace

//==============================================================================
RecordingDefinitionBase::RecordingDefinitionBase(juce::File const& folder, int resourceKind, juce::String const& name)
    : m_folder(folder), m_kind(resourceKind)
{
    addAndMakeVisible(m_name);
    m_name.setText(name, false);
    recording_definition::caption(m_nameLabel, "Name:", *this, m_name);
    addAndMakeVisible(m_folderText);
    m_folderText.setReadOnly(true);
    // The text is for display only: it may be a relative form, so the real folder is kept in
    // m_folder and the two must change together.
    m_folderText.setText(recording_definition::shownFolder(m_kind, m_folder), false);
    recording_definition::caption(m_folderLabel, "Relative path:", *this, m_folderText);
    addAndMakeVisible(m_browse);
    m_browse.addListener(this);
}

// Takes the browse button itself and passes every other button on to ModalWindow.
void RecordingDefinitionBase::buttonClicked(juce::Button* b)
{
    if (b != &m_browse)
    {
        kormi::ui::ModalWindow::buttonClicked(b);
        return;
    }
    // The chooser answers through a callback, by which time the dialog may be deleted; the
    // SafePointer then reads as null and the choice is dropped.
    juce::Component::SafePointer<RecordingDefinitionBase> self(this);
    ViewServices::of(this).chooseFile(
        { "Recording Directory",
          m_folder,
          {},
          juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories },
        [self](juce::File const& chosen) {
            // A default-constructed File means that no folder was chosen, so the current one
            // stays.
            if (self == nullptr || chosen == juce::File())
                return;
            self->m_folder = chosen;
            self->m_folderText.setText(recording_definition::shownFolder(self->m_kind, chosen), false);
        });
}

// Both onOK methods come through here. The name is judged without its extension, and the extension
// passed in must bring its own dot, as ".mid" does.
std::unique_ptr<juce::File> RecordingDefinitionBase::checkedFile(juce::String const& extension) const
{
    auto const name = m_name.getText();
    if (name.isEmpty())
    {
        recording_definition::refuse("Cannot be empty");
        return nullptr;
    }
    // createLegalFileName strips characters such as slashes and colons and shortens overlong
    // names, so any difference means the name was not legal: "Take/1" comes back as "Take1" and is
    // refused rather than silently renamed. "." and ".." survive that call unchanged and need
    // their own test.
    if (juce::File::createLegalFileName(name) != name || name == "." || name == "..")
    {
        recording_definition::refuse("\"" + name + "\" is not a valid file name");
        return nullptr;
    }
    return std::make_unique<juce::File>(m_folder.getChildFile(name + extension));
}

// Consumes area from the left and the top, so the caller can go on placing things in what is left.
// In the audio dialog of 420 by 160, the reduced area starts at 7, 7 and is 406 wide; the fields
// then start at x 117 and are 296 wide. The name takes y 7 to 33, the folder row y 40 to 66 with
// 259 pixels of text beside the 30 pixel button, and the next row starts at y 73.
void RecordingDefinitionBase::layoutRows(juce::Rectangle<int>& area)
{
    area.removeFromLeft(LABEL_WIDTH);
    m_name.setBounds(area.removeFromTop(ROW_HEIGHT));
    area.removeFromTop(MARGIN);
    auto row = area.removeFromTop(ROW_HEIGHT);
    m_browse.setBounds(row.removeFromRight(BROWSE_WIDTH));
    row.removeFromRight(MARGIN);
    m_folderText.setBounds(row);
    area.removeFromTop(MARGIN);
}

//==============================================================================
std::vector<std::shared_ptr<juce::AudioFormat>> AudioRecordingDefinitionComponent::formats()
{
    return { std::make_shared<juce::OggVorbisAudioFormat>(), std::make_shared<juce::FlacAudioFormat>(),
             std::make_shared<juce::WavAudioFormat>(), std::make_shared<juce::AiffAudioFormat>() };
}

// The base class is initialised first and reads result->m_file, which at this point is still the
// folder; only afterwards is result moved into m_pResult. The constructor body must therefore use
// m_pResult, and result must not be null.
AudioRecordingDefinitionComponent::AudioRecordingDefinitionComponent(std::shared_ptr<Result> result)
    : RecordingDefinitionBase(result->m_file, Resource::Audio, recording_definition::lastAudioName),
      m_pResult(std::move(result)), m_formats(formats())
{
    setName("Audio Recording Definition");
    auto const preferred = Settings::getString(Settings::Id::recordings_audio_format);
    int selected = 0;
    for (int i = 0; i < static_cast<int>(m_formats.size()); ++i)
    {
        auto const& format = *m_formats[static_cast<size_t>(i)];
        // Item ids are the index plus one because a ComboBox reserves 0 for "nothing selected";
        // onOK subtracts the one again.
        m_format.addItem(format.getFormatName(), i + 1);
        // The first match wins, and the setting has to include the dot to match: ".flac" finds the
        // second format and selects id 2. With no match the first format is selected.
        if (selected == 0 && format.getFileExtensions()[0].equalsIgnoreCase(preferred))
            selected = i + 1;
    }
    m_format.setSelectedId(selected != 0 ? selected : 1, juce::dontSendNotification);
    addAndMakeVisible(m_format);
    recording_definition::caption(m_formatLabel, "Audio Format:", *this, m_format);
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

void AudioRecordingDefinitionComponent::resized()
{
    kormi::ui::ModalWindow::resized();
    auto area = getLocalBounds().reduced(MARGIN);
    layoutRows(area);
    m_format.setBounds(area.removeFromTop(ROW_HEIGHT));
}

bool AudioRecordingDefinitionComponent::onOK()
{
    auto const index = m_format.getSelectedId() - 1;
    // With nothing selected the id is 0 and the index -1, which ends here before it can index
    // m_formats.
    if (index < 0 || index >= static_cast<int>(m_formats.size()))
        return false;
    auto const& format = m_formats[static_cast<size_t>(index)];
    auto file = checkedFile(format->getFileExtensions()[0]);
    if (file == nullptr)
        return false;
    // The result is filled before the overwrite question. If that is declined, the leftovers do no
    // harm: the closing callback reads them only for answer 1, and another OK builds the file from
    // m_folder, not from m_file.
    m_pResult->m_format = format;
    m_pResult->m_file = *file;
    if (!confirmFileOverwrite(*file))
        return false;
    recording_definition::lastAudioName = m_name.getText();
    return true;
}

//==============================================================================
MidiRecordingDefinitionComponent::MidiRecordingDefinitionComponent(juce::File const& folder, MidiRecorder& recorder)
    : RecordingDefinitionBase(folder, Resource::Style, recording_definition::lastMidiName), m_recorder(recorder)
{
    setName("Midi Recording Definition");
    // A table row is an index into m_tracks, so the order of insertion is the order shown. Style
    // tracks are listed even without a channel and then read "Not Available"; melody tracks are
    // listed only when the recorder gave them one. The pointers are not owned, so the tracks must
    // outlive the dialog.
    if (auto const& style = m_recorder.getStyle())
        for (auto const* track : style->m_tracks)
            m_tracks.push_back(track);
    if (auto* arranger = Highlander<Arranger>::instance())
        if (auto* preset = arranger->preset(); preset != nullptr && preset->m_pMelody != nullptr)
            for (auto const* track : preset->m_pMelody->m_tracks)
                if (track != nullptr && m_recorder.channelOf(track) != 0)
                    m_tracks.push_back(track);

    auto& header = m_table.getHeader();
    constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn("Track", TRACK, 200, 30, -1, columnFlags);
    header.addColumn("Channel", CHANNEL, 70, 30, -1, columnFlags);
    header.addColumn("Program Change", PROGRAM, 130, 30, -1, columnFlags);
    header.addColumn("MSB", MSB, 60, 30, -1, columnFlags);
    header.addColumn("LSB", LSB, 60, 30, -1, columnFlags);
    // Without this, the header's popup menu would let the user hide columns.
    header.setPopupMenuActive(false);
    m_table.setModel(this);
    m_table.setColour(juce::ListBox::backgroundColourId, kormi::ui::Constants::Color::BACKGROUND_TEXT_EDITOR);
    addAndMakeVisible(m_table);

    m_note.setFont(m_note.getFont().withStyle(m_note.getFont().getStyleFlags() | juce::Font::italic));
    m_note.setText("Note: Midi Recording will be started when the arranger starts playing", juce::dontSendNotification);
    addAndMakeVisible(m_note);
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

void MidiRecordingDefinitionComponent::resized()
{
    kormi::ui::ModalWindow::resized();
    auto area = getLocalBounds().reduced(MARGIN);
    // layoutRows works on a copy, because it also cuts off the label column, while the table and
    // the note are to use the full width. Only the y it reached is taken over: at 640 by 480 that
    // is 73, which leaves the table y 73 to 393 and the note y 393 to 433.
    auto rows = area;
    layoutRows(rows);
    area.setTop(rows.getY());
    // The OK/Cancel strip at the bottom stays free.
    area.removeFromBottom(40);
    m_note.setBounds(area.removeFromBottom(NOTE_HEIGHT));
    m_table.setBounds(area);
}

bool MidiRecordingDefinitionComponent::onOK()
{
    auto file = checkedFile(".mid");
    if (file == nullptr)
        return false;
    // The closing callback in newRecording reads this path from the dialog, and only when the
    // answer is 1, so a path left by a declined overwrite is not used.
    m_recordingPath = file->getFullPathName();
    if (!confirmFileOverwrite(*file))
        return false;
    recording_definition::lastMidiName = m_name.getText();
    return true;
}

int MidiRecordingDefinitionComponent::getNumRows()
{
    return static_cast<int>(m_tracks.size());
}

void MidiRecordingDefinitionComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    using namespace kormi::ui::Constants::Color;
    g.fillAll(selected ? SELECTION_MENU.withAlpha(0.5f) : (row % 2 == 0 ? BACKGROUND_TEXT_EDITOR : BACKGROUND_TAB));
}

void MidiRecordingDefinitionComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (editable(row, columnId))
        return; // drawn by its cell editor
    bool invalid = false;
    g.setColour(juce::Colours::white);
    g.setFont(14.0f);
    g.drawText(getCellText(row, columnId, invalid), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

// The table hands over ownership of existing, so it must be either returned or deleted. Row
// components are reused while scrolling, so an editor may turn up for a cell that is not editable;
// returning null leaves that cell to paintCell.
juce::Component* MidiRecordingDefinitionComponent::refreshComponentForCell(int row, int columnId, bool,
                                                                           juce::Component* existing)
{
    if (!editable(row, columnId))
    {
        delete existing;
        return nullptr;
    }
    return kormi::ui::CellEditableTextComponent::reuseOrCreate(existing, *this, row, columnId);
}

// Painting, editor creation and storing all ask this one test, so they cannot disagree about a
// cell. The column check relies on the order of the Column enum, where PROGRAM, MSB and LSB come
// last. Channel 0 stands for a track without a channel.
bool MidiRecordingDefinitionComponent::editable(int row, int columnId) const
{
    if (row < 0 || row >= static_cast<int>(m_tracks.size()) || columnId < PROGRAM)
        return false;
    auto const* track = m_tracks[static_cast<size_t>(row)];
    return track->getInstrument() != nullptr && m_recorder.channelOf(track) != 0;
}

void MidiRecordingDefinitionComponent::setCellText(int row, int columnId, juce::String const& text)
{
    if (!editable(row, columnId))
        return;
    auto const trimmed = text.trim();
    // The empty test is needed besides containsOnly, which accepts an empty string, and that would
    // then be stored as 0. Signs and decimal points are refused as well: " 12 " is stored as 12,
    // while "-1" and "1.5" are not stored.
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789") || trimmed.getIntValue() > MAX_VALUE)
    {
        m_table.updateContent();
        m_table.repaint();
        return; // refused: the cell shows the kept value again
    }
    // The entry belongs to the channel, not to the row, and is changed at once in the recorder
    // without waiting for OK. Tracks on the same channel therefore show the same numbers.
    auto& instrument =
        m_recorder.m_instruments[static_cast<size_t>(m_recorder.channelOf(m_tracks[static_cast<size_t>(row)]))];
    auto const value = trimmed.getIntValue();
    (columnId == PROGRAM ? instrument.program : columnId == MSB ? instrument.bankMsb : instrument.bankLsb) = value;
    m_table.updateContent();
}

juce::String MidiRecordingDefinitionComponent::getCellText(int row, int columnId, bool& invalid) const
{
    invalid = false;
    if (row < 0 || row >= static_cast<int>(m_tracks.size()))
        return {};
    auto const* track = m_tracks[static_cast<size_t>(row)];
    auto const channel = m_recorder.channelOf(track);
    // The clamp keeps the index within 0 to CHANNELS - 1. A track without a channel binds entry 0,
    // but each case below returns a text instead of its numbers.
    auto const& instrument =
        m_recorder.m_instruments[static_cast<size_t>(juce::jlimit(0, MidiRecorder::CHANNELS - 1, channel))];
    switch (columnId)
    {
        case TRACK: return track->getName();
        case CHANNEL: return channel != 0 ? juce::String(channel) : juce::String("Not Available");
        case PROGRAM:
            if (track->getInstrument() == nullptr)
                return "No Instrument";
            return channel != 0 ? juce::String(instrument.program) : juce::String("-");
        case MSB:
            if (track->getInstrument() == nullptr || channel == 0)
                return "-";
            return juce::String(instrument.bankMsb);
        case LSB:
            if (track->getInstrument() == nullptr || channel == 0)
                return "-";
            return juce::String(instrument.bankLsb);
        default: return {};
    }
}

//==============================================================================
void CommandTarget::newRecording(juce::File const& folder, int kind, bool)
{
    if (kind == 0)
    {
        // Shared by the dialog and the callback, so the answer stays readable however long the
        // dialog itself lives.
        auto result = std::make_shared<AudioRecordingDefinitionComponent::Result>();
        result->m_file = folder;
        kormi::ui::ModalWindow::show(
            new AudioRecordingDefinitionComponent(result),
            [result](int answer) {
                if (answer != 1 || result->m_format == nullptr)
                    return;
                auto* recorder = Highlander<AudioRecorder>::instance();
                if (recorder != nullptr && recorder->start(*result->m_format, result->m_file))
                    return;
                // The recorder logs why; the performer is told as well.
                kormi::ui::MsgBox::Options options;
                options.flags = kormi::ui::MsgBox::Options::OK | 0x10000;
                kormi::ui::MsgBox::show("Recording Failed",
                                        "The recording " + result->m_file.getFullPathName()
                                            + " could not be started. See the log for the reason.",
                                        options, nullptr);
            },
            true);
        return;
    }
    if (kind != 1)
        return;
    // The recorder is enabled before the dialog is built, since the constructor reads its style
    // and channels. If enabling fails, no dialog appears; if the dialog is not confirmed, the
    // callback disables the recorder again.
    auto* recorder = Highlander<MidiRecorder>::instance();
    if (recorder == nullptr || !recorder->enable(true))
        return;
    auto* dialog = new MidiRecordingDefinitionComponent(folder, *recorder);
    kormi::ui::ModalWindow::show(
        dialog,
        [dialog](int answer) {
            // The dialog is deleted only after this has run.
            auto* current = Highlander<MidiRecorder>::instance();
            if (current == nullptr)
                return;
            if (answer == 1)
                current->setOutputFile(juce::File(dialog->m_recordingPath));
            else
                current->enable(false);
        },
        true);
}
} // namespace vantelo::ui
