/*
 * Sets up content keys for tests and writes audio encrypted with them. TestContentKeys puts a key
 * file where ContentKeys looks for it and has the keys reloaded; writeProtectedWav() then builds a
 * WAV in memory and passes its bytes through the encrypting stream to disk. The keys must be in
 * place before that second step.
 */
#include "support/audio/ProtectedAudio.h"

#include "kormi/crypto/AESOutputStream.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/resources/ContentKeys.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace testing_support
{
TestContentKeys::TestContentKeys()
{
    auto const keyFile = vantelo::ContentKeys::file();
    EXPECT_TRUE(keyFile.getParentDirectory().createDirectory());
    juce::StringArray keys;
    // Each line gets a different text, "playback-0" to "playback-48", so no two entries are equal.
    for (int i = 0; i < 49; ++i)
        keys.add("playback-" + juce::String(i));
    EXPECT_TRUE(keyFile.replaceWithText(keys.joinIntoString("\n")));
    vantelo::ContentKeys::reload();
}

TestContentKeys::~TestContentKeys()
{
    vantelo::ContentKeys::reload();
}

juce::MemoryBlock writeProtectedWav(juce::File const& file, int samples, float value, double sampleRate)
{
    juce::MemoryBlock plain;
    {
        juce::WavAudioFormat wav;
        auto* memory = new juce::MemoryOutputStream(plain, false);
        // Once created, the writer owns the memory stream. The enclosing block ends its life
        // before plain is used, because the WAV header gets its final lengths and the stream its
        // final size only when they are destroyed.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(memory, sampleRate, 2, 16, {}, 0));
        EXPECT_NE(writer, nullptr);
        // EXPECT_NE does not stop the function, so this return keeps a null writer from being
        // used; the file on disk has not been touched yet.
        if (writer == nullptr)
            return plain;
        juce::AudioBuffer<float> buffer(2, samples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
        writer->writeFromAudioSampleBuffer(buffer, 0, samples);
    }
    file.deleteFile(); // the stream would write after what the file holds
    kormi::crypto::AESOutputStream out(new juce::FileOutputStream(file),
                                       new vantelo::Resource::AESHandler(vantelo::Resource::Audio));
    EXPECT_TRUE(out.write(plain.getData(), plain.getSize()));
    return plain;
}
} // namespace testing_support
