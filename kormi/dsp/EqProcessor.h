#pragma once

#include "kormi/dsp/EffectProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kormi::dsp
{
/*  The six-band parametric equaliser. Each band is a switchable IIR filter of one of
    eleven kinds with frequency, gain and quality; the bands run in series, lowest first,
    over every channel of the block.
*/
class EqProcessor : public EffectProcessor
{
public:
    /** The filter kinds, in the order of the "filter" parameter's choices. */
    enum Kind : int
    {
        lowPass,
        firstOrderLowPass,
        lowShelf,
        bandPass,
        allPass,
        firstOrderAllPass,
        notch,
        peak,
        highShelf,
        firstOrderHighPass,
        highPass,
        numKinds
    };

    /** The choice names of the kinds, in Kind order. */
    static juce::StringArray kindNames();

    /*  One band. Its coefficients are recomputed whenever one of its five parameters
        changes, on the thread that changed it, and published whole: the writer fills a
        set the audio thread does not hold and swaps it in atomically; processBlock takes
        the newest complete set at the start of a block. The three sets, and the idle
        set of each order that the filters start on, are owned here, so the audio thread
        never drops the last reference to one; each channel has a first- and a
        second-order filter, so a change of order only clears state, never allocates or
        frees. A frequency at or above half the rate is computed just under it.
    */
    class Band : public juce::AudioProcessorParameter::Listener
    {
    public:
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        Band();
        ~Band() override;

        void parameterValueChanged(int, float) override { update(-1.0); }
        void parameterGestureChanged(int, bool) override {}

        /** Recomputes and publishes the coefficients at that sample rate, or at the last
            one given when it is not above 0; does nothing while no rate is known or when
            the kind is out of range. Any thread except the audio thread. */
        void update(double sampleRate);

        /** A copy of the newest published coefficients (JUCE's all-zero set before the
            first). Any thread except the audio thread. */
        Coefficients::Ptr getCoefficients() const;

        /** Fills set with the band's filter at that rate (above 0) from the parameters as
            they are now, without publishing it; false, set untouched, when the kind is out
            of range. A view draws with it while no rate is known. Any thread except the
            audio thread (the makers allocate). */
        bool design(Coefficients& set, double sampleRate) const;

        /** The filter states each filter order keeps (one per channel it filters). */
        std::size_t numFilterStates() const noexcept { return m_filters[0].size(); }

        juce::AudioParameterBool* m_pOn = nullptr;
        juce::AudioParameterChoice* m_pFilter = nullptr;
        juce::AudioParameterFloat* m_pFrequency = nullptr;
        juce::AudioParameterFloat* m_pDecibels = nullptr;
        juce::AudioParameterFloat* m_pQuality = nullptr;

    private:
        friend class EqProcessor;

        /** Audio side: sizes the filters for that many channels and clears them. */
        void prepare(int channels);
        /** Audio thread: filters the buffer's channels in place with the newest set. */
        void process(juce::AudioBuffer<float>& buffer);
        /** Audio side: takes the newest published set, if any, into the filters. */
        void takeNewest();
        /** Audio side: points the filters of the front set's order at it; a change of
            order clears their state. */
        void install(bool orderChanged);

        static constexpr int fresh = 4;

        Coefficients::Ptr m_sets[3];
        Coefficients::Ptr m_idle[2]; ///< per order, the set a filter holds until the first install
        mutable std::mutex m_writer; ///< serialises writers; never taken by the audio thread
        int m_back = 2; ///< the set the writer fills (writer side)
        int m_latest = 0; ///< the set last published (writer side)
        std::atomic<int> m_middle { 1 }; ///< the set handed over, with `fresh` until taken
        int m_front = 0; ///< the set the filters use (audio side)
        int m_order = 0; ///< the order the filters use (audio side), 0 before prepare

        /** Per channel, the first-order filters and the second-order filters. */
        std::vector<std::unique_ptr<juce::dsp::IIR::Filter<float>>> m_filters[2];
        std::atomic<double> m_sampleRate { 0.0 };
    };

    EqProcessor();
    ~EqProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::String getParameterGroup(juce::AudioProcessorParameter const* parameter) const override;
    int getParameterComponent(juce::AudioProcessorParameter const* parameter) const override;
    void getEditorSize(int& width, int& height) const override;
    int getAdditionalGroupPadding() override { return 20; }
    /** Places a band's filter-kind list at (90, 18, 120 × 24) in its group. */
    bool setUIParameterBounds(EditorDescription::Control* control) override;

    /** The bands, lowest first. */
    std::vector<std::unique_ptr<Band>> const& bands() const { return m_bands; }

    /** Above 0: the filter states every band keeps from prepareToPlay on, whatever the
        channel count (the sampler's build keeps 10, so up to 10 channels are filtered);
        0: one per output channel. Set before prepareToPlay. */
    int m_fixedFilterStates = 0;

private:
    struct Parts;
    explicit EqProcessor(Parts parts);

    std::vector<std::unique_ptr<Band>> m_bands;
};
} // namespace kormi::dsp
