/*
 * Checks the equaliser by comparing band coefficients with those JUCE makes for the same settings,
 * and by running signals through the processor and measuring what comes out. The fixture can leave
 * a single band on, so that the output is down to one filter. Settings go in through the
 * parameters, and coefficients need the rate that prepareToPlay brings, so tests prepare before
 * they rely on either. Further tests cover a second thread changing kinds, low device rates, and
 * the answers given to an editor.
 */
#include "EffectTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace dsp_testing;
using kormi::dsp::EqProcessor;

namespace
{
constexpr double rate = 48000.0;
// 10 ms at 48 kHz; the averaging window in measure() relies on this.
constexpr int eqBlockSize = 480;

class EqProcessorTest : public ::testing::Test
{
protected:
    /** Only band 3 on, with the given settings. */
    void soloBand3(int kind, float hz, float q, float db)
    {
        // All bands go off first, because a fresh equaliser starts with some of them on and they
        // would add to the measured result.
        for (auto const& band : m_eq.bands())
            setValue(band->m_pOn, 0.0f);
        auto& band = *m_eq.bands()[2];
        setValue(band.m_pOn, 1.0f);
        setValue(band.m_pFilter, (float) kind);
        setValue(band.m_pFrequency, hz);
        setValue(band.m_pQuality, q);
        setValue(band.m_pDecibels, db);
    }

    /** The steady-state gain of the EQ for a sine at hz (a fresh run each time). */
    double measure(double hz)
    {
        m_eq.prepareToPlay(rate, eqBlockSize);
        juce::AudioBuffer<float> buffer(1, eqBlockSize);
        // phase counts cycles, not radians, and runs on across blocks, so the sine has no jump at
        // a block edge. At 1000 Hz it advances by 1/48 per sample.
        double phase = 0.0, sum = 0.0;
        int counted = 0;
        for (int block = 0; block < 30; ++block)
        {
            for (int i = 0; i < eqBlockSize; ++i, phase += hz / rate)
                buffer.setSample(0, i, (float) std::sin(juce::MathConstants<double>::twoPi * phase));
            juce::MidiBuffer midi;
            m_eq.processBlock(buffer, midi);
            // The first 20 blocks, 200 ms, are left out so that the filter's start-up transient
            // does not count.
            if (block >= 20) // ten blocks of 10 ms: whole periods of any multiple of 10 Hz
            {
                for (int i = 0; i < eqBlockSize; ++i)
                    sum += (double) buffer.getSample(0, i) * buffer.getSample(0, i);
                counted += eqBlockSize;
            }
        }
        // A sine of amplitude 1 has a mean square of 0.5, so doubling before the root gives the
        // amplitude. Output equal to the input yields 1; output at half the level has a mean
        // square of 0.125 and yields 0.5.
        return std::sqrt(2.0 * sum / counted);
    }

    /** JUCE's coefficients for a kind, as the band must make them. */
    static juce::dsp::IIR::Coefficients<float>::Ptr reference(int kind, float hz, float q, float gain)
    {
        using C = juce::dsp::IIR::Coefficients<float>;
        // gain is a linear factor, not decibels, and only the shelves and the peak take it. The
        // first-order kinds take no Q either. The high pass is reached through the default branch.
        switch (kind)
        {
            case EqProcessor::lowPass: return C::makeLowPass(rate, hz, q);
            case EqProcessor::firstOrderLowPass: return C::makeFirstOrderLowPass(rate, hz);
            case EqProcessor::lowShelf: return C::makeLowShelf(rate, hz, q, gain);
            case EqProcessor::bandPass: return C::makeBandPass(rate, hz, q);
            case EqProcessor::allPass: return C::makeAllPass(rate, hz, q);
            case EqProcessor::firstOrderAllPass: return C::makeFirstOrderAllPass(rate, hz);
            case EqProcessor::notch: return C::makeNotch(rate, hz, q);
            case EqProcessor::peak: return C::makePeakFilter(rate, hz, q, gain);
            case EqProcessor::highShelf: return C::makeHighShelf(rate, hz, q, gain);
            case EqProcessor::firstOrderHighPass: return C::makeFirstOrderHighPass(rate, hz);
            default: return C::makeHighPass(rate, hz, q);
        }
    }

    static std::vector<float> valuesOf(juce::dsp::IIR::Coefficients<float> const& set)
    {
        // Copied into a vector so that whole sets can be compared with ==. JUCE divides by the
        // leading denominator term and does not store it, so a second-order set has five values
        // and a first-order set three.
        return { set.coefficients.begin(), set.coefficients.end() };
    }

    // Declared before m_eq, so the equaliser is built after the folders are redirected and
    // destroyed before they are deleted.
    ScopedPresetFolders m_folders;
    EqProcessor m_eq;
};
} // namespace

// Each kind is checked twice per setting: its coefficients against JUCE's, then the measured gain
// against the response those coefficients predict. The second check shows that the band really
// filters with the set it reports.
TEST_F(EqProcessorTest, EveryKindFiltersAsItsCoefficientsSay)
{
    struct Setting
    {
        float hz, q, db;
    };
    for (int kind = 0; kind < EqProcessor::numKinds; ++kind)
    {
        for (auto const& s :
             { Setting { 1000.0f, 0.7f, 6.0f }, Setting { 200.0f, 2.0f, -9.0f }, Setting { 5000.0f, 4.0f, 12.0f } })
        {
            soloBand3(kind, s.hz, s.q, s.db);
            m_eq.prepareToPlay(rate, eqBlockSize);
            auto const coefficients = m_eq.bands()[2]->getCoefficients();
            // Decibels become a linear factor here: 6 dB gives 10^0.3, about 1.995.
            auto const expected = reference(kind, s.hz, s.q, std::pow(10.0f, s.db / 20.0f));
            auto const name = EqProcessor::kindNames()[kind] + " at " + juce::String(s.hz);
            ASSERT_EQ(valuesOf(*coefficients).size(), valuesOf(*expected).size()) << name;
            for (size_t i = 0; i < valuesOf(*expected).size(); ++i)
                EXPECT_NEAR(valuesOf(*coefficients)[i], valuesOf(*expected)[i], 1e-5f) << name;

            // Half, at and double the band frequency. For 1000 Hz that is 500, 1000 and 2000 Hz;
            // for each setting the probes are multiples of 10 Hz, as measure() needs for whole
            // periods.
            for (double probe : { s.hz * 0.5, (double) s.hz, s.hz * 2.0 })
            {
                auto const want = coefficients->getMagnitudeForFrequency(probe, rate);
                auto const got = measure(probe);
                // Near zero, as at the centre of a notch, a tiny absolute error becomes a huge one
                // in decibels. Below a gain of 0.01, or -40 dB, the comparison is therefore
                // linear.
                if (want > 0.01)
                    EXPECT_NEAR(juce::Decibels::gainToDecibels(got), juce::Decibels::gainToDecibels(want), 0.1)
                        << name << ", probe " << probe;
                else
                    EXPECT_NEAR(got, want, 0.002) << name << ", probe " << probe;
            }
        }
    }
}

TEST_F(EqProcessorTest, IgnoredSettingsChangeNothing)
{
    m_eq.prepareToPlay(rate, eqBlockSize);
    auto& band = *m_eq.bands()[2];
    for (int kind = 0; kind < EqProcessor::numKinds; ++kind)
    {
        bool const usesGain =
            kind == EqProcessor::lowShelf || kind == EqProcessor::peak || kind == EqProcessor::highShelf;
        bool const firstOrder = kind == EqProcessor::firstOrderLowPass || kind == EqProcessor::firstOrderAllPass
                                || kind == EqProcessor::firstOrderHighPass;
        // The baseline for both comparisons: 0 dB and Q 1.
        soloBand3(kind, 800.0f, 1.0f, 0.0f);
        auto const before = valuesOf(*band.getCoefficients());
        setValue(band.m_pDecibels, 9.0f);
        // Must hold in both directions: a low pass keeps its exact values when the gain moves, a
        // peak must not. The coefficients are read with no block processed in between, so the
        // change has to show without one.
        EXPECT_EQ(valuesOf(*band.getCoefficients()) == before, !usesGain) << EqProcessor::kindNames()[kind] << ": gain";
        // The gain goes back to 0 dB so that only Q differs from the baseline. A peak or shelf at
        // 0 dB is flat at any Q, yet its coefficients still depend on Q, which is why the sets are
        // compared and not the response.
        setValue(band.m_pDecibels, 0.0f);
        setValue(band.m_pQuality, 3.0f);
        EXPECT_EQ(valuesOf(*band.getCoefficients()) == before, firstOrder) << EqProcessor::kindNames()[kind] << ": Q";
    }
}

TEST_F(EqProcessorTest, FreshEqualiserIsFlat)
{
    EXPECT_FALSE(m_eq.bands()[0]->m_pOn->get());
    EXPECT_TRUE(m_eq.bands()[1]->m_pOn->get());
    EXPECT_TRUE(m_eq.bands()[4]->m_pOn->get());
    EXPECT_FALSE(m_eq.bands()[5]->m_pOn->get());
    // Bands 2 and 5 are running here, so flat means that active bands pass the signal unchanged,
    // not that the equaliser is idle.
    for (double hz : { 50.0, 200.0, 500.0, 1000.0, 5000.0, 15000.0 })
        EXPECT_NEAR(juce::Decibels::gainToDecibels(measure(hz)), 0.0, 0.01) << hz << " Hz";

    // Bands 1 and 6, switched on with their defaults.
    m_eq.prepareToPlay(rate, eqBlockSize);
    // The last argument is a linear gain of 1, which neither pass kind uses.
    EXPECT_EQ(valuesOf(*m_eq.bands()[0]->getCoefficients()),
              valuesOf(*reference(EqProcessor::highPass, 20.0f, 0.7f, 1.0f)));
    EXPECT_EQ(valuesOf(*m_eq.bands()[5]->getCoefficients()),
              valuesOf(*reference(EqProcessor::lowPass, 16000.0f, 0.7f, 1.0f)));
}

TEST_F(EqProcessorTest, FrequencyScale)
{
    auto* frequency = m_eq.bands()[0]->m_pFrequency;
    // The scale spans ten octaves from 20 Hz: 0.5 gives 20 * 2^5 = 640 Hz, while 1.0 would give 20
    // * 2^10 = 20480 Hz and is capped at 20000.
    EXPECT_NEAR(frequency->convertFrom0to1(0.5f), 640.0f, 0.01f);
    EXPECT_FLOAT_EQ(frequency->convertFrom0to1(1.0f), 20000.0f) << "not 20480 Hz";
    EXPECT_FLOAT_EQ(frequency->convertFrom0to1(0.0f), 20.0f);
    EXPECT_NEAR(frequency->convertTo0to1(640.0f), 0.5f, 1e-6f);
    // The cast is needed because AudioParameterFloat overrides getValueForText as a private
    // method. The unit in the text has no effect: "2 kHz" counts as 2 Hz, which is lifted to the
    // lowest frequency, 20 Hz.
    EXPECT_FLOAT_EQ(
        frequency->convertFrom0to1(static_cast<juce::AudioProcessorParameter*>(frequency)->getValueForText("2 kHz")),
        20.0f)
        << "read in Hz, then limited";
}

TEST_F(EqProcessorTest, ParameterChangesBeforePreparationWait)
{
    auto& band = *m_eq.bands()[2];
    setValue(band.m_pDecibels, 6.0f);
    // Until a rate is known the band reports five zeros, the size of a second-order set.
    EXPECT_EQ(valuesOf(*band.getCoefficients()), std::vector<float>(5, 0.0f)) << "no rate known yet";
    m_eq.prepareToPlay(rate, eqBlockSize);
    // Preparing picks up the 6 dB set earlier, a factor of 10^(6/20) = 10^0.3. Kind, frequency and
    // Q are the band's defaults: a peak at 500 Hz with Q 1.
    EXPECT_EQ(valuesOf(*band.getCoefficients()),
              valuesOf(*reference(EqProcessor::peak, 500.0f, 1.0f, std::pow(10.0f, 0.3f))));
}

// One thread switches a band between a second- and a first-order kind while another
// processes: every block is filtered with one complete set.
TEST_F(EqProcessorTest, SwitchingKindsWhileProcessing)
{
    // Prepared once, before the writer starts, so the rate and block size stay fixed while both
    // threads run. Short blocks give many processBlock calls for the changes to fall between or
    // into.
    m_eq.prepareToPlay(rate, 64);
    auto& band = *m_eq.bands()[2];
    setValue(band.m_pDecibels, 12.0f);
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i)
        {
            // The two kinds differ in the number of coefficients, three against five, so a set
            // seen half changed would mix two filter orders.
            setValue(band.m_pFilter, i % 2 == 0 ? (float) EqProcessor::firstOrderHighPass : (float) EqProcessor::peak);
            // Steps from 100 to 5000 Hz and starts over every 50 rounds.
            setValue(band.m_pFrequency, 100.0f + (float) (i % 50) * 100.0f);
        }
        // Set after the last change, so the loop below keeps processing for as long as the writer
        // is at work.
        done = true;
    });

    juce::AudioBuffer<float> buffer(2, 64);
    bool finite = true;
    int blocks = 0;
    // The minimum of ten blocks still gives the test something to check if the writer finishes
    // before the loop starts.
    while (!done || blocks < 10)
    {
        fillNoise(buffer, blocks++);
        juce::MidiBuffer midi;
        m_eq.processBlock(buffer, midi);
        // The noise stays within 0.5 and the boost is 12 dB, a factor of about 4, so 100 lies far
        // above normal output and catches a filter that runs away while still finite.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite(buffer.getSample(c, i)) && std::abs(buffer.getSample(c, i)) < 100.0f;
    }
    // The thread has to be joined before it leaves scope: destroying a joinable std::thread ends
    // the program.
    writer.join();
    EXPECT_TRUE(finite);
}

// A band's frequency may lie above half the device rate (the range reaches 20 kHz at
// any rate): it is computed just under it, so every kind stays finite, and the stored
// value is kept for a later, higher rate.
TEST_F(EqProcessorTest, FrequenciesAboveHalfTheRateStayFinite)
{
    constexpr int block = 320; // 10 ms at 32 kHz, whole periods of 1 kHz at every rate below
    for (double deviceRate : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        for (int kind = 0; kind < EqProcessor::numKinds; ++kind)
        {
            for (float hz : { 20.0f, 1000.0f, 20000.0f })
            {
                // Q 10 with 24 dB is a sharp, strong setting. Only the 32 kHz pass puts 20 kHz
                // above half the rate, which is 16 kHz there; at 44.1 kHz half the rate is already
                // 22.05 kHz.
                soloBand3(kind, hz, 10.0f, 24.0f);
                m_eq.prepareToPlay(deviceRate, block);
                juce::AudioBuffer<float> buffer(2, block);
                bool finite = true;
                // Stops at the first block with a bad value, since the result is then settled.
                for (int b = 0; b < 50 && finite; ++b)
                {
                    fillNoise(buffer, b);
                    juce::MidiBuffer midi;
                    m_eq.processBlock(buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < block; ++i)
                            finite = finite && std::isfinite(buffer.getSample(c, i));
                }
                EXPECT_TRUE(finite) << EqProcessor::kindNames()[kind] << " at " << hz << " Hz, rate " << deviceRate;
                // The tolerance is relative because the value passes through the 0 to 1 scale as a
                // float: 0.002 Hz at 20 Hz, 2 Hz at 20 kHz.
                EXPECT_NEAR(m_eq.bands()[2]->m_pFrequency->get(), hz, hz * 1e-4f) << "the stored value stays";
            }
        }

        // A peak at 1 kHz still has its gain there.
        soloBand3(EqProcessor::peak, 1000.0f, 1.0f, 6.0f);
        m_eq.prepareToPlay(deviceRate, block);
        juce::AudioBuffer<float> buffer(1, block);
        double phase = 0.0, sum = 0.0;
        int counted = 0;
        for (int b = 0; b < 60; ++b)
        {
            // The same sine and RMS method as measure(), which is tied to 48 kHz and so cannot
            // serve here.
            for (int i = 0; i < block; ++i, phase += 1000.0 / deviceRate)
                buffer.setSample(0, i, (float) std::sin(juce::MathConstants<double>::twoPi * phase));
            juce::MidiBuffer midi;
            m_eq.processBlock(buffer, midi);
            // Thirty blocks settle the filter and the next thirty are averaged.
            if (b >= 30)
            {
                for (int i = 0; i < block; ++i)
                    sum += (double) buffer.getSample(0, i) * buffer.getSample(0, i);
                counted += block;
            }
        }
        auto const gainDb = juce::Decibels::gainToDecibels(std::sqrt(2.0 * sum / counted));
        EXPECT_NEAR(gainDb, 6.0, 0.1) << "rate " << deviceRate;
    }
}

TEST_F(EqProcessorTest, EditorAnswers)
{
    auto* on = m_eq.bands()[3]->m_pOn;
    EXPECT_EQ(on->getParameterID(), "mid_high_on");
    EXPECT_EQ(m_eq.getParameterGroup(on), "Band 4");
    EXPECT_EQ(m_eq.getParameterComponent(on), kormi::dsp::EditorDescription::kindOnOff);
    EXPECT_EQ(m_eq.getParameterComponent(m_eq.bands()[3]->m_pFilter), kormi::dsp::EditorDescription::kindList);
    EXPECT_EQ(m_eq.getParameterComponent(m_eq.bands()[3]->m_pQuality), kormi::dsp::EditorDescription::kindKnob);
    // Six bands with five parameters each. The on switch comes first in a band and Quality last,
    // so index 29 is the Quality of band 6.
    EXPECT_EQ(m_eq.getParameters().size(), 30);
    EXPECT_EQ(m_eq.getParameters()[29]->getName(100), "Quality");
    EXPECT_EQ(m_eq.getParameters()[0], m_eq.bands()[0]->m_pOn);

    // A control with just a kind and a plain component, so that placement can be tested without
    // opening an editor.
    struct Control : kormi::dsp::EditorDescription::Control
    {
        Control(int controlKind) : kormi::dsp::EditorDescription::Control(nullptr, nullptr), kind(controlKind) {}
        juce::Component* getUIComponent() override { return &component; }
        int getPrmUI() const override { return kind; }
        int kind;
        juce::Component component;
    };
    Control list(kormi::dsp::EditorDescription::kindList), knob(kormi::dsp::EditorDescription::kindKnob);
    // True means the equaliser placed the control itself. For a knob it returns false and leaves
    // the component's bounds as they were, here empty.
    EXPECT_TRUE(m_eq.setUIParameterBounds(&list));
    EXPECT_EQ(list.component.getBounds(), juce::Rectangle<int>(90, 18, 120, 24));
    EXPECT_FALSE(m_eq.setUIParameterBounds(&knob));
    EXPECT_TRUE(knob.component.getBounds().isEmpty());
}
