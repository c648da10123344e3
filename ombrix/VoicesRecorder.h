#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>

namespace ombrix
{
/*  The audio side of the voices recording: each voice of a layer copies its output
    into its own channel pair of buffer (voice i: channels 2i and 2i + 1), and the
    layer hands the block to activeWriter after its post-processing. The editor creates
    the recorder (writer, file, thread) and hands it to the layer through its
    pendingRecorder; activeWriter is null while the recording stops.
*/
struct VoicesRecorder
{
    juce::CriticalSection lock; // guards activeWriter
    juce::AudioFormatWriter::ThreadedWriter* activeWriter = nullptr; // not owned here
    juce::AudioBuffer<float> buffer; // audio thread
    std::atomic<std::int64_t> frames { 0 }; // frames passed on, written or not
};
} // namespace ombrix
