#pragma once

#include "ombrix/Processor.h"

#include <atomic>
#include <vector>

namespace ombrix
{
/*  Gain, balance and stereo width of the two-channel view a chain hands it. Gain and
    pan take modulation once per block; width is applied as it stands.
*/
class Processor::AMP : public Processor
{
public:
    enum FloatParameter : unsigned
    {
        Gain = 0,
        Pan = 1,
        Width = 2
    };

    AMP();

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "AMPX"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    bool canModulateParameter(int, int parameterId) const override { return parameterId != Width; }
    void adaptToMultipliers(int modulatorClass, Parameter<float> const* parameter, float intensity, FlexArray const& in,
                            FlexArray& out) const override;
    /** The gain's law for one-value modulators (a logarithm and a power), with the memo. */
    bool foldFactorOf(int modulatorClass, Parameter<float> const* parameter, float m, FactorMemo& memo,
                      FlexArray& out) const override;
    void ADSRRanges(Parameter<float> const* parameter, float intensity, float* start, float* peak, float* sustain,
                    float* releaseStart, float* end) const override;
    void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) override;
    int getClass() const override { return AMPClass; }

    /** Raised by the editors' modulator graphs while they plot a curve: the gain law
        of one-value modulators becomes linear, on the thread that raised it only
        (m_supressLogAdaptationThread_S), so a plot never changes what the audio thread
        renders. Raise both through LinearGainScope. */
    static inline std::atomic<bool> m_supressLogAdaptation_S { false };
    static inline std::atomic<juce::Thread::ThreadID> m_supressLogAdaptationThread_S { nullptr };

    /** Raises the linear gain law for the calling thread while it lives and puts the
        previous state back afterwards. Message thread (the plots). */
    class LinearGainScope
    {
    public:
        LinearGainScope();
        ~LinearGainScope();

    private:
        bool m_previous;
        juce::Thread::ThreadID m_previousThread;
        JUCE_DECLARE_NON_COPYABLE(LinearGainScope)
    };

private:
    FlexArray m_gainValues, m_panValues, m_leftPanGains, m_rightPanGains;
    std::vector<float> m_leftScratch, m_rightScratch;
};
} // namespace ombrix
