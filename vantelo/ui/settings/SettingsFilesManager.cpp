#include "vantelo/ui/settings/SettingsFilesManager.h"

#include "vantelo/ui/settings/SettingsLayout.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
using namespace settings_layout;

namespace
{
constexpr int kOwnY = 67;
constexpr int kBoxX = 287;

Settings::Manager* liveSettings()
{
    return Highlander<Settings::Manager>::instance();
}

/** The full path of an option's text; relative texts are taken from the current folder. */
juce::String absolutePath(juce::String const& text)
{
    if (text.isEmpty())
        return {};
    if (juce::File::isAbsolutePath(text))
        return juce::File(text).getFullPathName();
    return juce::File::getCurrentWorkingDirectory().getChildFile(text).getFullPathName();
}

/** The slider's value as stored: doubles in single precision. */
double single(double v)
{
    return Settings::toSinglePrecision(v);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Base

SettingsComponent::FilesManager::Base::Base(unsigned int optionId) : m_optionId(optionId)
{
    m_group.m_title = "Working Directory";
    addAndMakeVisible(m_group);
    m_directory.m_textEditor.setReadOnly(true);
    m_directory.m_browse.setButtonText("...");
    m_directory.m_dialogColour = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
    addAndMakeVisible(m_directory);
    m_directory.m_textEditor.setText(absolutePath(Settings::getString(optionId)), true);
}

void SettingsComponent::FilesManager::Base::apply(bool)
{
    if (auto* s = liveSettings())
        s->setValue(m_optionId, absolutePath(m_directory.m_textEditor.getText()));
}

void SettingsComponent::FilesManager::Base::resized()
{
    int const w = std::max(0, getWidth() - 2 * kInset);
    int const headerH = std::max(0, std::min(kHeaderHeight, getHeight() - kInset));
    m_group.setBounds(kInset, kInset, w, headerH);
    m_directory.setBounds(kInset, kInset + headerH, w, kRowHeight);
}

void SettingsComponent::FilesManager::Base::attach(juce::Label& label, juce::String const& text,
                                                   juce::Component& control)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&control, true);
}

// ---------------------------------------------------------------------------------------------
// Styles

juce::StringArray SettingsComponent::FilesManager::Styles::mapFolders(juce::File const& folder)
{
    juce::StringArray names;
    if (folder == juce::File() || !folder.isDirectory())
        return names;
    for (auto const& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories))
        names.add(entry.getFile().getFileName());
    return names;
}

SettingsComponent::FilesManager::Styles::Styles() : Base(STYLES_DIRECTORY)
{
    m_external.m_title = "External Files";
    addAndMakeVisible(m_external);
    for (auto* box : { &m_gm, &m_generic })
        addAndMakeVisible(*box);
    attach(m_gmLabel, "GM Sounds Mapping:", m_gm);
    attach(m_genericLabel, "MSB/LSB/PGM Sounds Mapping:", m_generic);

    // The system's own GM synthesiser ("DLSMusicDevice") exists only on the Mac.
    m_gm.addItem("Default Soundfont", DEFAULT_SOUNDFONT);
    m_gm.addItem("Polvane Audio", POLVANE_AUDIO);
    m_gm.addItem("Midi Output", MIDI_OUTPUT);
    m_generic.addItem("None", -1);
    m_gm.setSelectedId(-1, juce::dontSendNotification);
    m_generic.setSelectedId(-1, juce::dontSendNotification);

    struct Map
    {
        juce::ComboBox& box;
        Resource::Type kind;
        unsigned option;
    };
    for (auto const& map : { Map { m_gm, Resource::ProgramGM, GM_MAP_DIRECTORY },
                             Map { m_generic, Resource::ProgramGeneric, GENERIC_MAP_DIRECTORY } })
    {
        auto const stored = Settings::getString(map.option);
        int id = 1;
        for (auto const& name : mapFolders(Resource::workingDirectory(map.kind)))
        {
            map.box.addItem(name, id);
            if (name == stored)
                map.box.setSelectedId(id, juce::dontSendNotification);
            ++id;
        }
    }
    auto const gmStored = Settings::getString(GM_MAP_DIRECTORY);
    if (gmStored == "PLX")
        m_gm.setSelectedId(POLVANE_AUDIO, juce::dontSendNotification);
    else if (gmStored == "VTMI")
        m_gm.setSelectedId(MIDI_OUTPUT, juce::dontSendNotification);

    auto filter = Settings::getXml(STYLE_EVENTS_FILTER);
    m_filter.fromXmlElement(filter.get(), "lib::style_events_filter");
    m_filterEditor.updateContent();
    m_received.m_title = "Midi Events Received By Tracks (Default)";
    addAndMakeVisible(m_received);
    addAndMakeVisible(m_filterEditor);
}

void SettingsComponent::FilesManager::Styles::apply(bool fromApply)
{
    Base::apply(fromApply);
    auto* s = liveSettings();
    if (s == nullptr)
        return;
    switch (m_gm.getSelectedId())
    {
        case POLVANE_AUDIO: s->setValue(GM_MAP_DIRECTORY, "PLX"); break;
        case MIDI_OUTPUT: s->setValue(GM_MAP_DIRECTORY, "VTMI"); break;
        case DEFAULT_SOUNDFONT: s->setValue(GM_MAP_DIRECTORY, ""); break;
        default: s->setValue(GM_MAP_DIRECTORY, m_gm.getText()); break; // the chosen folder's own name
    }
    if (m_generic.getSelectedId() >= 1)
        s->setValue(GENERIC_MAP_DIRECTORY, m_generic.getText());
    else
        s->setValue(GENERIC_MAP_DIRECTORY, "");
    auto xml = m_filter.toXmlElement("lib::style_events_filter");
    s->setValue(STYLE_EVENTS_FILTER, xml.get());
}

void SettingsComponent::FilesManager::Styles::resized()
{
    Base::resized();
    int const w = getWidth() - 2 * kInset;
    int const boxW = std::max(0, getWidth() - kBoxX - kInset);
    m_external.setBounds(kInset, kOwnY, std::max(0, w), kHeaderHeight);
    m_gm.setBounds(kBoxX, 87, boxW, kRowHeight);
    m_generic.setBounds(kBoxX, 120, boxW, kRowHeight);
    m_received.setBounds(kInset, 180, std::max(0, w), kHeaderHeight);
    m_filterEditor.setBounds(140, 200, std::max(0, getWidth() - 147), 180);
}

// ---------------------------------------------------------------------------------------------
// Presets

SettingsComponent::FilesManager::Presets::Presets() : Base(PRESETS_DIRECTORY)
{
    m_recall.m_title = "Recall";
    addAndMakeVisible(m_recall);
    int const recall = Settings::getInt(PRESET_RECALL);
    m_continue.setToggleState((recall & 1) != 0, juce::dontSendNotification);
    m_noMasters.setToggleState((recall & 2) != 0, juce::dontSendNotification);
    m_noMelodyInputs.setToggleState(Settings::getInt(PRESET_MELODY_MIDI_INPUTS) == 0, juce::dontSendNotification);
    for (auto* t : { &m_continue, &m_noMelodyInputs, &m_noMasters })
        addAndMakeVisible(*t);
}

void SettingsComponent::FilesManager::Presets::apply(bool fromApply)
{
    Base::apply(fromApply);
    if (auto* s = liveSettings())
    {
        s->setValue(PRESET_RECALL, (m_continue.getToggleState() ? 1 : 0) + (m_noMasters.getToggleState() ? 2 : 0));
        s->setValue(PRESET_MELODY_MIDI_INPUTS, m_noMelodyInputs.getToggleState() ? 0 : 1);
    }
}

void SettingsComponent::FilesManager::Presets::resized()
{
    Base::resized();
    int const w = std::max(0, getWidth() - 2 * kInset);
    m_recall.setBounds(kInset, kOwnY, w, kHeaderHeight);
    m_continue.setBounds(kInset, 87, w, kRowHeight);
    m_noMelodyInputs.setBounds(kInset, 120, w, kRowHeight);
    m_noMasters.setBounds(kInset, 153, w, kRowHeight);
}

// ---------------------------------------------------------------------------------------------
// Audio

std::vector<std::pair<juce::String, juce::String>> const& SettingsComponent::FilesManager::Audio::formats()
{
    static std::vector<std::pair<juce::String, juce::String>> const table = {
        { "Ogg-Vorbis file", ".ogg" },
        { "FLAC file", ".flac" },
        { "WAV file", ".wav" },
        { "AIFF file", ".aiff" },
    };
    return table;
}

SettingsComponent::FilesManager::Audio::Audio() : Base(AUDIO_DIRECTORY)
{
    m_files.m_title = "Files";
    addAndMakeVisible(m_files);
    addAndMakeVisible(m_format);
    attach(m_formatLabel, "Default Recording Audio Format:", m_format);
    auto const stored = Settings::getString(RECORDINGS_AUDIO_FORMAT);
    int id = 1;
    for (auto const& [caption, extension] : formats())
    {
        m_format.addItem(caption, id);
        if (extension.equalsIgnoreCase(stored))
            m_format.setSelectedId(id, juce::dontSendNotification);
        ++id;
    }
    if (m_format.getSelectedId() == 0)
        m_format.setSelectedId(3, juce::dontSendNotification); // WAV, the table default
}

void SettingsComponent::FilesManager::Audio::apply(bool fromApply)
{
    Base::apply(fromApply);
    int const index = m_format.getSelectedId() - 1;
    if (auto* s = liveSettings())
        s->setValue(RECORDINGS_AUDIO_FORMAT,
                    index >= 0 && index < (int) formats().size() ? formats()[(size_t) index].second : juce::String());
}

void SettingsComponent::FilesManager::Audio::resized()
{
    Base::resized();
    m_files.setBounds(kInset, kOwnY, std::max(0, getWidth() - 2 * kInset), kHeaderHeight);
    m_format.setBounds(kBoxX, 87, std::max(0, getWidth() - kBoxX - kInset), kRowHeight);
}

// ---------------------------------------------------------------------------------------------
// Audio loops

SettingsComponent::FilesManager::AudioLoops::AudioLoops() : Base(AUDIO_LOOPS_DIRECTORY)
{
    m_compatibility.setButtonText(
        "Compatibility mode\n    (Use on older computers if audio styles crash upon loading)");
    m_load.setToggleState(Settings::getInt(AUDIO_LOOPS_AUDIO_LOAD) != 0, juce::dontSendNotification);
    m_compatibility.setToggleState(Settings::getInt(BUNGEE_ENABLE_PRO) == 0, juce::dontSendNotification);
    addAndMakeVisible(m_load);
    addAndMakeVisible(m_compatibility);

    struct Row
    {
        juce::Slider& slider;
        juce::Label& label;
        char const* text;
        double min, max, step, value;
    };
    for (auto const& row : { Row { m_tempo, m_tempoLabel, "Tempo Reset Delay:", 0, 2000, 16,
                                   (double) Settings::getInt(BUNGEE_TEMPO_DELAY_RESET) },
                             Row { m_out, m_outLabel, "Fade Out Duration:", 0, 10, 0.01,
                                   single(Settings::getDouble(BUNGEE_OUTFADE_DURATION)) },
                             Row { m_in, m_inLabel, "Fade In Duration:", 0, 10, 0.01,
                                   single(Settings::getDouble(BUNGEE_INFADE_DURATION)) } })
    {
        row.slider.setSliderStyle(juce::Slider::LinearHorizontal);
        row.slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
        row.slider.setTextValueSuffix(" ms");
        row.slider.setRange(row.min, row.max, row.step);
        row.slider.setValue(row.value, juce::dontSendNotification);
        addAndMakeVisible(row.slider);
        attach(row.label, row.text, row.slider);
    }
}

void SettingsComponent::FilesManager::AudioLoops::apply(bool fromApply)
{
    Base::apply(fromApply);
    auto* s = liveSettings();
    if (s == nullptr)
        return;
    s->setValue(BUNGEE_TEMPO_DELAY_RESET, (int) m_tempo.getValue());
    s->setValue(BUNGEE_OUTFADE_DURATION, single(m_out.getValue()));
    s->setValue(BUNGEE_INFADE_DURATION, single(m_in.getValue()));
    s->setValue(AUDIO_LOOPS_AUDIO_LOAD, m_load.getToggleState() ? 1 : 0);
    s->setValue(BUNGEE_ENABLE_PRO, m_compatibility.getToggleState() ? 0 : 1);
}

void SettingsComponent::FilesManager::AudioLoops::resized()
{
    Base::resized();
    int const w = std::max(0, getWidth() - 2 * kInset);
    m_load.setBounds(kInset, kOwnY, w, kRowHeight);
    m_compatibility.setBounds(kInset, 93, w, 52);
    int const sliderW = std::max(0, getWidth() - 154);
    m_tempo.setBounds(147, 145, sliderW, kRowHeight);
    m_out.setBounds(147, 171, sliderW, kRowHeight);
    m_in.setBounds(147, 197, sliderW, kRowHeight);
}
} // namespace vantelo::ui
