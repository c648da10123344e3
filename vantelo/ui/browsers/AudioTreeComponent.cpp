/*
 * Connects the shared file browser to audio playback. A chosen file goes through setFile, which
 * stops a playing arranger, hands the file to the playback source and then informs the banks. The
 * highlight and the delete refusal read that same source, so no record of the playing file is kept
 * here. Every collaborator is looked up through Highlander when needed and may be null.
 */
#include "vantelo/ui/browsers/AudioTreeComponent.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
AudioTreeComponent::AudioFilter::AudioFilter(AudioTreeComponent& owner)
    : Filter("vantelo audio files filter"), m_owner(owner)
{
    setUp(juce::Colours::indianred, ICON, Resource::Audio);
}

bool AudioTreeComponent::AudioFilter::isSelected(juce::File const& file) const
{
    // A null reader or a bypassed source gives no highlight, whereas canDelete looks only at the
    // file the source holds.
    auto* source = Highlander<PlaybackAudioSource>::instance();
    if (file.isDirectory() || source == nullptr || source->m_reader == nullptr || source->isByPass())
        return false;
    // The empty file is ruled out first, so a source that holds nothing matches no row.
    return source->getFile() != juce::File() && source->getFile() == file;
}

AudioTreeComponent::AudioTreeComponent()
{
    setName("Audio Explorer");
}

AudioTreeComponent::~AudioTreeComponent() = default;

juce::File AudioTreeComponent::playingFile()
{
    auto* source = Highlander<PlaybackAudioSource>::instance();
    return source != nullptr ? source->getFile() : juce::File();
}

bool AudioTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    // With no file loaded, playingFile returns an empty file and deletion is allowed.
    auto const playing = playingFile();
    if (playing == juce::File() || playing != file)
        return true;
    reason = "You may not delete the recorging that is currently playing";
    return false;
}

void AudioTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newRecording(directory, 0);
}

void AudioTreeComponent::setFile(juce::File const& file, bool)
{
    // Stopping comes before the load, so the arranger and the recording do not sound together.
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->isPlaying())
        arranger->stop();

    auto* engine = Highlander<AudioEngine>::instance();
    auto* source = Highlander<PlaybackAudioSource>::instance();
    if (engine == nullptr || !engine->isEnginePrepared())
        spdlog::error("Cannot playback without the Audio Engine has been initialised");
    else if (source != nullptr)
        source->load(file); // logs its failures; the recording that plays stays current

    if (auto* banks = Highlander<Banks>::instance())
        banks->indirectSetMemory(Resource::Audio, file);
}

juce::String AudioTreeComponent::fileTypeName(bool capitalised, bool forNewMenu) const
{
    if (forNewMenu)
        return capitalised ? "Recording" : "recording";
    return capitalised ? "Audio" : "audio";
}

void AudioTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::audio_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
