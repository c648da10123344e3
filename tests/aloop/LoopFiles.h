#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace testing_support
{
/*  Writes a 16-bit WAV file of the given length: a sine of the given frequency (0 for a
    ramp that tells every sample apart) with optional metadata values. Makes the parent
    folders.
*/
inline juce::File writeLoopFile(juce::File const& file, juce::int64 frames, double rate = 44100.0, int channels = 2,
                                juce::StringPairArray const& metadata = {}, double frequency = 0.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, (unsigned int) channels, 16, metadata, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    juce::AudioBuffer<float> block(channels, 4096);
    for (juce::int64 done = 0; done < frames;)
    {
        // std::min: batched after juce_dsp, jmin<int64> would meet its SIMD overloads.
        auto const n = (int) std::min<juce::int64>(4096, frames - done);
        auto* first = block.getWritePointer(0);
        for (int i = 0; i < n; ++i)
        {
            auto const t = done + i;
            first[i] =
                frequency > 0.0
                    ? 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * (double) t / rate)
                    : (float) ((t % 1000) + 1) / 2000.0f;
        }
        for (int c = 1; c < channels; ++c)
            block.copyFrom(c, 0, block, 0, 0, n);
        writer->writeFromAudioSampleBuffer(block, 0, n);
        done += n;
    }
    return file;
}
} // namespace testing_support
