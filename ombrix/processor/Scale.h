#pragma once

#include "ombrix/Processor.h"

namespace ombrix
{
/*  Retunes a voice by pitch class: "CentsC".."CentsB" are offsets from equal
    temperament in semitones (0.01 is one cent), looked up for the pitch class of the
    sounding note (the layer's and the host's transposition taken off). Presets come
    from the system's own ".oscl" files or Scala ".scl" files.

    When a portamento of the same chain is linked and not bypassed, it applies the
    tuning itself and this processor leaves the ratios alone.
*/
class Processor::Scale : public Processor
{
public:
    struct Cxt : Context
    {
        int pitchClass = 0;
    };

    static constexpr int presetVersion = 10;
    static inline const juce::String equalTemperament { "Equal Temperament.oscl" };

    Scale();

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "SCLE"; }
    bool isGhost() const override { return false; }
    juce::String intParameterToString(int type, int index, int value) const override;
    void write(juce::OutputStream&) const override;
    void read(juce::InputStream&, int version) override;
    bool canModulateParameter(int, int) const override { return false; }
    void process(Contexter*, juce::AudioBuffer<float>&, int) override {}
    int getClass() const override { return ScaleClass; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void processPitchRatios(Contexter*, FlexArray& ratios, int sampleCount) override;

    /** The pitch class 0..11 of a note for this processor. Audio thread. */
    int note0To12(int note) const;
    /** The offset in semitones of a note's pitch class. */
    float offsetFor(int note) const { return floatValue(static_cast<unsigned>(note0To12(note))); }

    /** Applies a preset file: null restores equal temperament, ".scl" reads a Scala
        file, ".oscl" an own preset, any other extension changes nothing. A failure
        leaves the tuning as it was. Message thread. */
    juce::Result setPreset(juce::File const* file);

    juce::String presetName { equalTemperament };
    Processor* portamento = nullptr;
};
} // namespace ombrix
