#pragma once

#include "vantelo/arranger/Arranger.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vantelo
{
class IProgress;
class Song;

/*  Renders a song offline into an audio file: the arranger plays the song through the
    live audio graph (instruments, mixer, effects), block by block as fast as the
    machine computes, and the engine's output goes to the file.

    The render action and its window fill the fields and run render() as the task of a
    progress window; render() itself needs no view. Threads: render() runs on the
    message thread (or the one thread that owns the engine for the run); no device
    renders the graph meanwhile, so the arranger's clock is driven only by the loop.
*/
class AudioRenderer : public Arranger::Listener
{
public:
    /** How long the song may go on playing after its last instruction before the run
        is given up: a song whose list never stops the arranger. */
    static constexpr double kMaxSecondsPastTheEnd = 60.0;

    AudioRenderer() = default;
    ~AudioRenderer() override = default;

    AudioRenderer(AudioRenderer const&) = delete;
    AudioRenderer& operator=(AudioRenderer const&) = delete;

    /*  The render task. Plays the song from its start into m_file with m_spFormat at
        m_sampleRate (stereo, 16 bits) and puts the arranger and the engine back as
        they were: style and section, key note, tempo, transposition and chord, clock
        mode, metronome, count-in and playback source; the device opens again. Two
        renders of one song are therefore alike, whatever the song changes. No song
        stays set afterwards. An armed MIDI recorder records the run.
        True when the whole song was written. False, with the file removed and a log
        line saying why, when the writer cannot be made, the arranger refuses to play,
        the user cancels (progress->cancel()), or the song plays on for
        kMaxSecondsPastTheEnd after its last instruction. False too, with the audio
        file kept whole, when the MIDI recording of the run lost messages.
    */
    bool render(std::shared_ptr<Song> song, IProgress* progress);

    /** The arranger stopped (the end of the song): the loop ends. Any thread. */
    void onStop() override { m_isRendering.store(false); }

    std::shared_ptr<juce::AudioFormat> m_spFormat;
    double m_sampleRate = 48000.0;
    /** Samples per rendered block; nothing changes it. */
    int const m_blockSize = 128;
    juce::File m_file;
    /** Seconds to wait once the device is closed and the engine prepared, before the
        first block: the render action asks for 2 when a device was open, so that the
        driver and what it was playing settle. 0 renders at once. */
    double m_settleSeconds = 0.0;
    /** Set when the run starts, cleared by onStop(). */
    std::atomic<bool> m_isRendering { false };

    /** True while a render runs: views skip their periodic meter work. Message thread. */
    static inline bool m_currentlyRendering = false;
};

/*  The render task for a song, a format, a sample rate and a file, as the render action
    runs it inside the progress window: see AudioRenderer::render.
*/
bool renderSong(std::shared_ptr<Song> song, std::shared_ptr<juce::AudioFormat> format, double sampleRate,
                juce::File const& file, IProgress* progress);
} // namespace vantelo
