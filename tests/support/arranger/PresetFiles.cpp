/*
 * Writes small resource files for tests: a WAV of one constant value, and a pad style put together
 * with a StyleBuilder that lives only for the call.
 */
#include "support/arranger/PresetFiles.h"

#include "support/arranger/StyleBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace testing_support
{
void writeWav(juce::File const& file, int samples, float value, double sampleRate)
{
    juce::WavAudioFormat wav;
    // The writer completes the WAV header when it is destroyed, so the file is whole only once
    // this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, 2, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
}

void writePadStyle(juce::File const& file, std::vector<std::pair<char const*, int>> const& sections, int tracks,
                   unsigned ppq, int numerator, uint32_t options)
{
    StyleBuilder builder(ppq, numerator, 4);
    for (auto const& [name, kind] : sections)
        builder.section(name, kind, 1);
    // All notes start at tick 0, so they lie in the first section and later sections stay empty.
    for (int t = 0; t < tracks; ++t)
    {
        auto& track = builder.track("T" + juce::String(t));
        builder.note(track, 0, 100, 60);
    }
    // Replaces the whole flag field.
    builder.style().m_flags = options;
    EXPECT_TRUE(builder.build()->write(file)) << file.getFullPathName();
}
} // namespace testing_support
