#pragma once

#include "kormi/midi/EventsFilter.h"
#include "kormi/ui/DirectoryBrowserTextComponent.h"
#include "kormi/ui/NetGroupComponent.h"
#include "vantelo/ui/settings/MidiEventsFilterComponent.h"
#include "vantelo/ui/settings/SettingsComponent.h"

namespace vantelo::ui
{
/*  The "Resources Manager" pages: each starts with the working directory of its kind
    (a read-only path and "..."), stored on every OK or Apply. Styles, Presets, Audio
    and AudioLoops add options of their kind below it, from y = 67.
*/
struct SettingsComponent::FilesManager
{
    class Base;
    class Styles;
    class Presets;
    class Audio;
    class AudioLoops;
    template <int Id, unsigned OptionId>
    class Directory;

    /** Option ids of the pages. */
    enum Options : unsigned
    {
        STYLES_DIRECTORY = 1,
        PADS_DIRECTORY = 2,
        SONGS_DIRECTORY = 3,
        BANKS_DIRECTORY = 4,
        PRESETS_DIRECTORY = 5,
        PROGRAMS_DIRECTORY = 6,
        AUDIO_DIRECTORY = 9,
        LYRICS_DIRECTORY = 10,
        BUNDLES_DIRECTORY = 11,
        RECORDINGS_AUDIO_FORMAT = 14,
        PATTERNS_DIRECTORY = 17,
        AUDIO_LOOPS_DIRECTORY = 18,
        STYLE_EVENTS_FILTER = 29,
        GM_MAP_DIRECTORY = 30,
        GENERIC_MAP_DIRECTORY = 31,
        PRESET_MELODY_MIDI_INPUTS = 47,
        PRESET_RECALL = 48,
        AUDIO_LOOPS_AUDIO_LOAD = 83,
        BUNGEE_TEMPO_DELAY_RESET = 85,
        BUNGEE_OUTFADE_DURATION = 87,
        BUNGEE_INFADE_DURATION = 88,
        BUNGEE_ENABLE_PRO = 89,
    };

    using Programs = Directory<3, PROGRAMS_DIRECTORY>;
    using Banks = Directory<4, BANKS_DIRECTORY>;
    using Pads = Directory<6, PADS_DIRECTORY>;
    using Songs = Directory<7, SONGS_DIRECTORY>;
    using Lyrics = Directory<10, LYRICS_DIRECTORY>;
    using Patterns = Directory<11, PATTERNS_DIRECTORY>;
    using Bundles = Directory<12, BUNDLES_DIRECTORY>;
};

/** The working-directory block: the field shows the option as an absolute path. */
class SettingsComponent::FilesManager::Base : public SettingsComponent::Base
{
public:
    explicit Base(unsigned int optionId);

    void apply(bool fromApply) override;
    void resized() override;

    unsigned int const m_optionId;
    kormi::ui::NetGroupComponent m_group;
    kormi::ui::DirectoryBrowserTextComponent m_directory;

protected:
    /** The label at the left of control, text centred right. */
    void attach(juce::Label& label, juce::String const& text, juce::Component& control);
};

template <int Id, unsigned OptionId>
class SettingsComponent::FilesManager::Directory final : public SettingsComponent::FilesManager::Base
{
public:
    Directory() : Base(OptionId) {}
    int id() const override { return Id; }
};

/*  "Styles": the GM and MSB/LSB/PGM map boxes and the default events filter of tracks.
    The map boxes list the folders of "GM Maps" and "Generic Maps" as they were when the
    page was built and store the chosen item's own name.
*/
class SettingsComponent::FilesManager::Styles final : public SettingsComponent::FilesManager::Base
{
public:
    /** Fixed GM sources and their stored words. */
    enum GmSource
    {
        DEFAULT_SOUNDFONT = -1,
        POLVANE_AUDIO = -2,
        MIDI_OUTPUT = -4,
    };

    Styles();
    int id() const override { return 2; }
    void apply(bool fromApply) override;
    void resized() override;

    /** The sub-folders of a map folder, in the order the file system lists them. */
    static juce::StringArray mapFolders(juce::File const& folder);

    kormi::ui::NetGroupComponent m_external;
    juce::Label m_gmLabel, m_genericLabel;
    juce::ComboBox m_gm, m_generic;
    kormi::midi::EventsFilter m_filter;
    kormi::ui::NetGroupComponent m_received;
    MidiEventsFilterComponent m_filterEditor { &m_filter, MidiEventsFilterComponent::NOTES
                                                              | MidiEventsFilterComponent::CONTROLLERS };
};

/** "Presets": how presets are recalled (options 48 and 47). */
class SettingsComponent::FilesManager::Presets final : public SettingsComponent::FilesManager::Base
{
public:
    Presets();
    int id() const override { return 5; }
    void apply(bool fromApply) override;
    void resized() override;

    kormi::ui::NetGroupComponent m_recall;
    juce::ToggleButton m_continue { "Allow preset to continue loading if missing resources errors occur" };
    juce::ToggleButton m_noMelodyInputs { "Do not recall midi devices configuration in Melody" };
    juce::ToggleButton m_noMasters { "Do not apply to master tracks" };
};

/** "Audio": the default audio format of recordings (option 14). */
class SettingsComponent::FilesManager::Audio final : public SettingsComponent::FilesManager::Base
{
public:
    Audio();
    int id() const override { return 8; }
    void apply(bool fromApply) override;
    void resized() override;

    /** The recording formats offered: caption and first file extension. */
    static std::vector<std::pair<juce::String, juce::String>> const& formats();

    kormi::ui::NetGroupComponent m_files;
    juce::Label m_formatLabel;
    juce::ComboBox m_format;
};

/** "Audio Loops": loading and time-stretching of audio loops (options 83 to 89). */
class SettingsComponent::FilesManager::AudioLoops final : public SettingsComponent::FilesManager::Base
{
public:
    AudioLoops();
    int id() const override { return 9; }
    void apply(bool fromApply) override;
    void resized() override;

    juce::ToggleButton m_load { "Load Audio In Memory" };
    juce::ToggleButton m_compatibility;
    juce::Label m_tempoLabel, m_outLabel, m_inLabel;
    juce::Slider m_tempo, m_out, m_in;
};
} // namespace vantelo::ui
