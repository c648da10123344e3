#pragma once

#include "ombrix/Ahead_v2.h"
#include "ombrix/Sound.h"
#include "ombrix/Sounds.h"
#include "ombrix/Synth.h"
#include "ombrix/Voice.h"
#include "ombrix/VoicesRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support
{
/** Writes channels (one vector each, equal lengths) as a 32-bit float WAV, so frames
    read back exactly. */
inline bool writeFloatWav(const juce::File& file, double sampleRate, const std::vector<std::vector<float>>& channels)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream, sampleRate, static_cast<unsigned>(channels.size()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back(c.data());
    return writer->writeFromFloatArrays(pointers.data(), static_cast<int>(pointers.size()),
                                        static_cast<int>(channels.front().size()));
}

/** frames of a sine of the given frequency at amplitude 0.5. */
inline std::vector<float> sineWave(double frequency, double sampleRate, int frames)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] =
            0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return v;
}

/*  A layer with its own running "Read Ahead" thread, sounds made from files, and a
    block loop that does what the plug-in's block processing does for one layer:
    clears the insert buffers, hands the recorder over, renders between the MIDI events
    and post-processes into out. After each block it waits for the read-ahead, so the
    streams are always served in time unless a test stops the thread.
*/
class LayerRig
{
public:
    explicit LayerRig(int polyphony = 8, bool perNote = false) : layer(perNote, polyphony) { thread.start(); }

    ~LayerRig()
    {
        layer.releaseResources();
        thread.stopThread(1000);
    }

    void prepare(double sampleRate = 48000.0, int blockSize = 512)
    {
        layer.prepareToPlay(sampleRate, blockSize);
        out.setSize(2, blockSize);
    }

    /** A sound over the whole of file (end -1) or a part of it, on keys low..high. */
    std::shared_ptr<ombrix::Sound> makeSound(const juce::File& file, int low = 0, int high = 127, int root = 60,
                                             std::int64_t start = 0, std::int64_t end = -1,
                                             ombrix::Region::Loop loop = {})
    {
        juce::WavAudioFormat wav;
        auto* reader = wav.createReaderFor(file.createInputStream().release(), true);
        auto* region = new ombrix::Region();
        region->file = file;
        region->lowKey = low;
        region->highKey = high;
        region->rootKey = root;
        region->start = start;
        region->end = end < 0 && reader != nullptr ? reader->lengthInSamples : end;
        region->loop = loop;
        return std::make_shared<ombrix::Sound::Sample>(reader, region, &thread);
    }

    /** Adds a samples map holding the sounds and prepares them when the layer is. */
    void addMap(std::vector<std::shared_ptr<ombrix::Sound>> sounds)
    {
        auto map = std::make_shared<ombrix::Sounds::Map>();
        map->sounds = std::move(sounds);
        for (auto& s : map->sounds)
            if (layer.blockSize > 0)
                s->prepareToPlay(layer.sampleRate, layer.blockSize);
        layer.sounds.add(std::move(map));
    }

    using Event = std::pair<int, juce::MidiMessage>;

    /** One block with events at their sample offsets; returns whether it rendered. */
    bool block(const std::vector<Event>& events = {})
    {
        out.clear();
        for (auto& b : layer.insertBuffers)
            b->clear();
        layer.recorder = layer.pendingRecorder.load();
        if (layer.recorder != nullptr)
            layer.recorder->buffer.clear();
        bool rendered = false;
        int pos = 0;
        const int length = out.getNumSamples();
        for (const auto& [at, message] : events)
        {
            if (at > pos)
            {
                rendered = layer.renderVoices(pos, at - pos) || rendered;
                pos = at;
            }
            layer.handleMidiEvent(message);
        }
        if (pos < length)
            rendered = layer.renderVoices(pos, length - pos) || rendered;
        if (rendered)
            layer.postProcess(out);
        if (waitForReadAhead)
            thread.waitUntilIdle(1000);
        return rendered;
    }

    /** Voices whose note is set, in array order. */
    std::vector<ombrix::Voice*> sounding() const
    {
        std::vector<ombrix::Voice*> v;
        for (auto* voice : layer.voices)
            if (voice->note >= 0)
                v.push_back(voice);
        return v;
    }

    /** The sounding voice of note (the first in array order), or null. */
    ombrix::Voice* voiceOf(int note) const
    {
        for (auto* voice : layer.voices)
            if (voice->note == note)
                return voice;
        return nullptr;
    }

    ombrix::Ahead_v2::Thread thread;
    ombrix::Synth layer;
    juce::AudioBuffer<float> out;
    bool waitForReadAhead = true;
};

inline juce::MidiMessage on(int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

inline juce::MidiMessage off(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note, static_cast<juce::uint8>(0));
}
} // namespace testing_support
