#pragma once

#include "ombrix/Processor.h"

#include <array>

namespace ombrix
{
/*  Glides a voice's pitch from the previous note to the new one and fades its level
    during the glide. The voice engine decides when a glide starts and fills the voice's
    context (active, pending, notes, levels); the processor computes the curve, one
    factor per block. With a linked scale of the same chain, the scale's offsets enter
    the start and end pitches, and a voice without a glide lets the scale do its work.

    Everything runs on the audio thread, as does the voice engine that writes the
    contexts and the note records.
*/
class Processor::Portamento : public Processor
{
public:
    enum IntParameter : unsigned
    {
        TimeMode = 0,
        RefPt = 1,
        PortamentoMode = 2,
        TriggerMode = 3,
        VelocityMode = 4,
        Poly = 5
    };
    enum FloatParameter : unsigned
    {
        Time = 0,
        URefPt = 1,
        Curve = 2,
        StLimit = 3
    };

    struct NoteRecord
    {
        std::int32_t note = 0;
        std::int32_t velocity = 0;
        bool held = false;
        std::int32_t secondVelocity = 0;
        std::int64_t order = 0;
    };

    struct Cxt : Context
    {
        std::int32_t fromNote = 0;
        std::int32_t toNote = 0;
        bool onNewVoice = true;
        bool pending = false;
        double elapsed = 0.0;
        double fadeElapsed = 0.0;
        double duration = 0.0;
        double startOctaves = 0.0;
        double endOctaves = 0.0;
        double offsetOctaves = 0.0;
        std::int32_t referenceNote = 0;
        float position = 0.0f;
        float level = 1.0f;
        float startLevel = 0.0f;
        float targetLevel = 0.0f;
        bool active = false;
        bool gliding = false;
        bool fading = false;
        bool skipped = false;
        bool frozen = false;
        double lastRatio = 1.0;
    };

    Portamento();

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "PRMT"; }
    bool isGhost() const override { return false; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    juce::String intParameterToString(int type, int index, int value) const override;
    bool canModulateParameter(int modulatorClass, int parameterId) const override;
    void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) override;
    int getClass() const override { return PortamentoClass; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void processPitchRatios(Contexter*, FlexArray& ratios, int sampleCount) override;

    std::array<NoteRecord, 129> notes {};
    FlexArray timeValues;
    std::int64_t noteCounter = 0;
    std::int32_t heldCount = 0;
    double minimumTime = 0.0;
    Scale* scale = nullptr;

private:
    /** The linked scale when it is usable (present and not bypassed). */
    Scale* usableScale() const;
    void setUpGlide(Contexter* c, Cxt& x, int n);
};
} // namespace ombrix
