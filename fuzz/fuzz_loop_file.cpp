// An audio file in the user's loop folder, opened as the loop model opens it (through
// kormi::GuardedWavOpener, behind the protected-file stream) into a prepared model:
// the start cache and the stretch worker's reads, the bridge the audio thread reads,
// then the loop turned into a one-shot (decoded into memory) and played. The file's
// name gives it a tempo of 120, so any file of a bar or more is playable. A file the
// opener refuses must say why; one it lets through must not make a reader allocate
// or spin beyond the file's size.
#include "FuzzSupport.h"

#include "aloop/Model.h"
#include "kormi/audio/GuardedWavOpener.h"
#include "support/audio/WavBytes.h"
#include "vantelo/music/Scale.h"

#include <climits>

namespace
{
constexpr double RATE = 44100.0;
constexpr int BLOCK = 256;

juce::MemoryBlock written(int channels, double rate, int bits, int frames, juce::StringPairArray const& metadata)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::MemoryOutputStream(block, false), rate, (unsigned int) channels, bits, metadata, 0));
        juce::AudioBuffer<float> audio(channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample(c, i, (float) ((i % 50) - 25) / 50.0f);
        writer->writeFromAudioSampleBuffer(audio, 0, frames);
    }
    return block;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("mono-16", written(1, 44100.0, 16, 1000, {}));
    seeds.add("stereo-24-48k", written(2, 48000.0, 24, 600, {}));
    seeds.add("float-32", written(1, 22050.0, 32, 500, {}));

    juce::StringPairArray loops;
    loops.set("NumSampleLoops", "2");
    loops.set("Loop0Start", "10");
    loops.set("Loop0End", "400");
    loops.set("Loop1Start", "20");
    loops.set("Loop1End", "300");
    loops.set("NumCuePoints", "1");
    loops.set("Cue0Identifier", "1");
    loops.set("Cue0Offset", "50");
    loops.set("NumCueLabels", "1");
    loops.set("CueLabel0Identifier", "1");
    loops.set("CueLabel0Text", "hit");
    loops.set(juce::WavAudioFormat::acidTempo, "120");
    seeds.add("metadata", written(1, 44100.0, 16, 800, loops));

    seeds.add("huge-smpl", testing_support::wav_bytes::hugeSamplerChunk());
    seeds.add("list-past-end", testing_support::wav_bytes::labelListPastTheEnd());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return;
    static bool const scales = (vantelo::Scale::createScales(), true);
    juce::ignoreUnused(scales);

    juce::MemoryInputStream stream(data, size, false);
    auto const checked = kormi::GuardedWavOpener::check(stream);
    check(checked.wasOk() || checked.getErrorMessage().isNotEmpty(), "a refusal without a message");

    auto const file = writeScratch("In_T120.wav", data, size);
    aloop::Model model;
    model.prepareToPlay(BLOCK, RATE);
    auto const loop = model.createLoop(file);
    if (loop->m_status == aloop::Model::CannotOpen)
    {
        check(loop->m_message.isNotEmpty(), "an unopened loop without a message");
        return;
    }

    juce::AudioBuffer<float> buffer(2, BLOCK);
    loop->setLooping(true);
    for (int i = 0; i < 4; ++i)
    {
        juce::AudioSourceChannelInfo info(&buffer, 0, BLOCK);
        loop->getNextAudioBlock(info);
    }
    loop->readBridge(0.5, buffer, BLOCK);

    loop->setOneShot(true);
    if (loop->getTransport() != nullptr)
    {
        juce::ScopedLock lock(model.m_mutex);
        loop->trigger(10);
        model.mixOneShots(buffer);
        model.mixOneShots(buffer);
    }
    loop->setOneShot(false);
    model.releaseResources();
}
