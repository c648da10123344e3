/*
 * One toggle serves both recorders: a running audio recording or an armed MIDI recorder is ended
 * first and the call returns. The recordings type setting therefore matters only when both are
 * idle, where non-zero arms MIDI and zero starts audio at once.
 */
#include "vantelo/arranger/Arranger.h"

#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
constexpr char const* kRecordingName = "rec";
constexpr char const* kMidiExtension = ".mid";
} // namespace

void Arranger::toggleRecording()
{
    auto* audio = Highlander<AudioRecorder>::instance();
    if (audio != nullptr && audio->isRecording())
    {
        audio->stop();
        return;
    }

    auto* midi = Highlander<MidiRecorder>::instance();
    if (midi != nullptr && midi->isArmed())
    {
        // Armed but not yet recording means there is no take to stop, so the toggle just disarms.
        if (midi->isRecording())
            midi->stop();
        else
            midi->enable(false);
        return;
    }

    if (Settings::getInt(Settings::Id::recordings_type) != 0)
    {
        if (midi == nullptr)
            return;
        // Refused arming has said why; the recorder stays idle then.
        midi->enable(true);
        midi->setOutputFile(
            Resource::workingDirectory(Resource::Style).getNonexistentChildFile(kRecordingName, kMidiExtension, true));
        return;
    }

    // The manager owns the registered formats, so the format pointer found below is valid only
    // until this function returns.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    auto const extension = Settings::getString(Settings::Id::recordings_audio_format);
    auto* format = formats.findFormatForFileExtension(extension);
    if (format == nullptr)
    {
        spdlog::critical("Failed to start recording: Not supported audio file format {0}", extension.toStdString());
        return;
    }
    if (audio == nullptr)
        return;
    // The suffix is the format's first extension, not the setting's text: ".bwf" finds the WAV
    // format and gives "rec.wav". Existing names get a bracketed number, so earlier takes are
    // kept.
    auto const file = Resource::workingDirectory(Resource::Audio)
                          .getNonexistentChildFile(kRecordingName, format->getFileExtensions()[0], true);
    audio->start(*format, file);
}
} // namespace vantelo
