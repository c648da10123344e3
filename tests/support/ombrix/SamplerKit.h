#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Layer.h"
#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace testing_support
{
/** A layer with settable facts, standing in for the sampler's Synth. */
struct FakeLayer : ombrix::ILayer
{
    int voices = 20;
    int perNoteChains = 1;
    int semitones = 0;
    std::int64_t position = 0;

    int numVoices() const override { return voices; }
    int numPerNoteChains() const override { return perNoteChains; }
    int transposition() const override { return semitones; }
    std::int64_t samplePosition() const override { return position; }
};

/** A sound with a settable key region. */
struct FakeSound : ombrix::ISound
{
    bool sample = true;
    int low = 60;
    int high = 60;

    bool isSample() const override { return sample; }
    int lowKey() const override { return low; }
    int highKey() const override { return high; }
};

/** A note-on on channel 1. */
inline juce::MidiMessage noteOnMessage(int note, int velocity = 100);

/*  A processor whose parameter 0 ("Value", 0..1) shows a modulator's output as it is:
    adaptToMultipliers copies the modulator's values into the array, and the envelope
    levels are the entity's own (start 1 - i, peak 1, ...). */
class ProbeProcessor : public ombrix::Processor
{
public:
    ProbeProcessor() { addParameter<float>(0, "Value", Parameter<float>::Plain, 0.5f, 0.0f, 1.0f, 0.01f, 1); }
    bool requiresContext() const override { return false; }
    ombrix::Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "PROB"; }
    bool isGhost() const override { return false; }
    void process(ombrix::Contexter*, juce::AudioBuffer<float>&, int) override {}
    int getClass() const override { return 4; }
    void adaptToMultipliers(int, Parameter<float> const*, float, ombrix::FlexArray const& in,
                            ombrix::FlexArray& out) const override
    {
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i];
    }
};

/*  One voice of a per-voice chain holding a probe with one modulator on its value: the
    modulator's values for a block come back as they are. */
template <typename M>
struct ProbeVoice
{
    explicit ProbeVoice(double sampleRate = 48000.0, int blockSize = 512)
    {
        probe = new ProbeProcessor();
        modulator = new M(probe, probe->floatParameter(0));
        probe->addModulator(modulator);
        chain.addProcessor(probe);
        chain.prepareToPlay(sampleRate, blockSize);
        values.prepare(blockSize);
    }

    ombrix::Chain::Subscriber* noteOn(int note = 60, int velocity = 100)
    {
        voice = chain.noteOn(noteOnMessage(note, velocity));
        return voice;
    }

    /** The modulator's next n values, starting from the given target value. */
    std::vector<float> next(int n, float start = 1.0f)
    {
        values.setSingle(start);
        modulator->nextValues(voice, values, n);
        std::vector<float> result;
        for (int i = 0; i < n; ++i)
            result.push_back(values.at(static_cast<size_t>(i)));
        return result;
    }

    ombrix::Chain chain { nullptr, true, false };
    ProbeProcessor* probe = nullptr;
    M* modulator = nullptr;
    ombrix::Chain::Subscriber* voice = nullptr;
    ombrix::FlexArray values;
};

/** A note-on on channel 1. */
inline juce::MidiMessage noteOnMessage(int note, int velocity)
{
    return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity));
}
} // namespace testing_support
