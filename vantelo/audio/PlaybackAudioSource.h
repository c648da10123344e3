#pragma once

#include "kormi/Highlander.h"
#include "vantelo/audio/AudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantelo
{
/*  Plays one audio file (typically a recording) through the engine, for listening from
    the recordings browser. While it plays it hangs as the last child of the engine's
    root; its output goes through the node's usual gain, pan, mute and meter.

    Threads: load() and the destructor on the message thread; prepare and release where
    the tree is prepared; processNextAudioBlock() on an audio thread. The file is read
    ahead on a background thread, so the audio thread never waits on the disk. A load
    detaches the node from the engine (under the block lock) before it replaces the
    reader, so no thread ever renders a half-replaced reader.
*/
class PlaybackAudioSource : public AudioSource, public Highlander<PlaybackAudioSource>
{
public:
    /** Samples per channel read ahead of the playing position. */
    static constexpr int kReadAheadSamples = 32768;

    /** Registers the readers: WAV, FLAC, AIFF and Ogg-Vorbis, in this order. */
    PlaybackAudioSource();
    ~PlaybackAudioSource() override;

    /*  Opens the file and plays it from the start under the engine's root (message thread).
        Nothing happens unless the engine is prepared. An unreadable file is logged ("Failed
        to read file {0}: {1}") and a file no format reads is refused; in both cases the
        current playback stays as it was. True when the new file plays.
    */
    bool load(juce::File const& file);

    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    bool processNextAudioBlock(InputBuffer const* input) noexcept override;
    /** The node's bypass flag alone. */
    bool isByPass() const override { return isByPassFlag(); }
    /** A file is loaded and the node is not muted. */
    bool isAlive(bool withAncestors) const override;

    /** Milliseconds rendered since the last preparation. */
    double elapsedMilliseconds() const noexcept;
    juce::File const& getFile() const noexcept { return m_file; }
    juce::AudioTransportSource& transport() noexcept { return m_transport; }

    juce::File m_file;
    juce::AudioFormatManager m_formats;
    std::unique_ptr<juce::AudioFormatReaderSource> m_reader;
    juce::AudioTransportSource m_transport;
    juce::AudioSourceChannelInfo m_info;
    std::atomic<uint64_t> m_played { 0 };

private:
    juce::TimeSliceThread m_readAhead { "Playback Read-Ahead" };
    std::atomic<bool> m_loaded { false };
};
} // namespace vantelo
