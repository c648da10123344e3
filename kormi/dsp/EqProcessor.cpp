/*
 * Runs the audio through a series of IIR filter bands, each driven by its own five parameters. A
 * band designs coefficients outside the audio path and hands them over through three rotating sets
 * and one atomic slot, so processing never waits for the lock that writers share. One table
 * supplies the parameter ids, defaults and editor groups, and bands keep the table's order.
 * Preparing must design for the new rate first and build the filters second, as the filters start
 * from the newest set.
 */
#include "kormi/dsp/EqProcessor.h"

#include "kormi/dsp/ValueTexts.h"

#include <cmath>

namespace kormi::dsp
{
namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Gains at or below this level count as silence.
constexpr float eqFloorDb = -144.5f;

// The highest frequency a band is computed at, as a fraction of the sample rate: just
// under half of it.
constexpr double nyquistFraction = 0.499;

// The frequency scale: ten octaves up from 20 Hz, whatever the range's ends.
constexpr float lowestHz = 20.0f;
// Ten octaves above 20 Hz is 20480 Hz, slightly past this end, which is why the conversion below
// clamps.
constexpr float highestHz = 20000.0f;
constexpr float octaves = 10.0f;

// One row per band. The prefix begins each parameter id ("low_" gives "low_frequency"), and saved
// states find parameters by these ids, so changing a prefix cuts the band off from stored values.
struct BandInfo
{
    char const* prefix;
    char const* group;
    bool on;
    int kind;
    float frequency;
    float quality;
};

constexpr BandInfo bandInfos[] = {
    { "lowest_", "Band 1", false, EqProcessor::highPass, 20.0f, 0.7f },
    { "low_", "Band 2", true, EqProcessor::lowShelf, 200.0f, 1.0f },
    { "mid_low_", "Band 3", true, EqProcessor::peak, 500.0f, 1.0f },
    { "mid_high_", "Band 4", true, EqProcessor::peak, 1000.0f, 1.0f },
    { "high_", "Band 5", true, EqProcessor::highShelf, 5000.0f, 1.0f },
    { "highest_", "Band 6", false, EqProcessor::lowPass, 16000.0f, 0.7f },
};

// Equal knob travel gives equal musical intervals: 0.5 gives 20 × 2^5 = 640 Hz. Position 1 would
// give 20480 Hz and is held at 20000, which itself maps back to about 0.9966.
juce::NormalisableRange<float> frequencyRange()
{
    return { lowestHz, highestHz,
             [](float, float, float p) { return juce::jlimit(lowestHz, highestHz, lowestHz * std::exp2(octaves * p)); },
             [](float, float, float hz) { return std::log2(hz / lowestHz) / octaves; } };
}
} // namespace

// A name's position is the choice index that design() switches on, so this list and the kinds must
// stay in the same order. Saved states hold that index too, so reordering would change what they
// play.
juce::StringArray EqProcessor::kindNames()
{
    return { "Low Pass", "1st Low Pass", "Low Shelf",  "Band Pass",     "All Pass", "1st All Pass",
             "Notch",    "Peak",         "High Shelf", "1st High Pass", "High Pass" };
}

//==============================================================================
EqProcessor::Band::Band()
{
    for (auto& set : m_sets)
    {
        set = new Coefficients();
        // Room for any order, so a writer never reallocates a set.
        set->coefficients.ensureStorageAllocated(8);
    }
    // One placeholder per filter order: three coefficients make order 1, five make order 2. New
    // filters are built on them and so size their state for the right order.
    m_idle[0] = new Coefficients(1.0f, 0.0f, 1.0f, 0.0f);
    m_idle[1] = new Coefficients();
}

// Runs while the parameters still exist: the bands belong to the derived class and are destroyed
// before the base's tree, which owns the parameters. Pointers that were never set are skipped.
EqProcessor::Band::~Band()
{
    for (juce::AudioProcessorParameter* parameter : std::initializer_list<juce::AudioProcessorParameter*> {
             m_pOn, m_pFilter, m_pFrequency, m_pDecibels, m_pQuality })
        if (parameter != nullptr)
            parameter->removeListener(this);
}

// Designs into the back set, which only the writer side touches, then publishes it. A rate of zero
// or less keeps the last known rate; until a rate is known nothing is designed.
void EqProcessor::Band::update(double sampleRate)
{
    std::lock_guard<std::mutex> const lock(m_writer);
    if (sampleRate > 0.0)
        m_sampleRate = sampleRate;
    auto const rate = m_sampleRate.load();
    if (rate <= 0.0)
        return;

    // A failed design is not published, so the band goes on with the set it had.
    if (!design(*m_sets[m_back], rate))
        return;
    m_latest = m_back;
    // Swaps the finished set into the middle slot and takes back whatever lay there. With back 0,
    // middle 1 and front 2, this leaves middle 0 marked fresh and back 1. If the audio side has
    // not collected the previous set, that one is simply reused, so the newest wins. Release order
    // makes the coefficients visible to the reader; acquire order ensures the reader has finished
    // with the returned set. The mask strips the fresh mark.
    m_back = m_middle.exchange(m_back | fresh, std::memory_order_acq_rel) & 3;
}

bool EqProcessor::Band::design(Coefficients& set, double rate) const
{
    jassert(rate > 0.0);
    auto const kind = m_pFilter->getIndex();
    // JUCE's makers go unstable at and above half the rate; the parameter keeps its
    // value, so a later, higher rate plays it as stored.
    auto const hz = juce::jmin(m_pFrequency->get(), (float) (rate * nyquistFraction));
    auto const q = m_pQuality->get();
    // Only the shelves and the peak use the gain, where 0 dB gives 1; the first-order kinds ignore
    // the quality as well.
    auto const gain = juce::Decibels::decibelsToGain(m_pDecibels->get(), eqFloorDb);

    switch (kind)
    {
        case lowPass: set = ArrayCoefficients::makeLowPass(rate, hz, q); break;
        case firstOrderLowPass: set = ArrayCoefficients::makeFirstOrderLowPass(rate, hz); break;
        case lowShelf: set = ArrayCoefficients::makeLowShelf(rate, hz, q, gain); break;
        case bandPass: set = ArrayCoefficients::makeBandPass(rate, hz, q); break;
        case allPass: set = ArrayCoefficients::makeAllPass(rate, hz, q); break;
        case firstOrderAllPass: set = ArrayCoefficients::makeFirstOrderAllPass(rate, hz); break;
        case notch: set = ArrayCoefficients::makeNotch(rate, hz, q); break;
        case peak: set = ArrayCoefficients::makePeakFilter(rate, hz, q, gain); break;
        case highShelf: set = ArrayCoefficients::makeHighShelf(rate, hz, q, gain); break;
        case firstOrderHighPass: set = ArrayCoefficients::makeFirstOrderHighPass(rate, hz); break;
        case highPass: set = ArrayCoefficients::makeHighPass(rate, hz, q); break;
        default: return false;
    }
    return true;
}

EqProcessor::Band::Coefficients::Ptr EqProcessor::Band::getCoefficients() const
{
    std::lock_guard<std::mutex> const lock(m_writer);
    // Returns a copy made under the writer lock, so a later update cannot change it in the
    // caller's hands.
    return new Coefficients(*m_sets[m_latest]);
}

void EqProcessor::Band::prepare(int channels)
{
    // Keeps a separate bank for each order. A JUCE filter whose order changes reallocates its
    // state, which would otherwise happen during processing when the user switches between, say, a
    // first-order and a second-order low pass.
    for (int order = 1; order <= 2; ++order)
    {
        auto& filters = m_filters[order - 1];
        filters.clear();
        for (int c = 0; c < channels; ++c)
            filters.push_back(std::make_unique<juce::dsp::IIR::Filter<float>>(m_idle[order - 1]));
    }
    if (m_middle.load(std::memory_order_acquire) & fresh)
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & 3;
    // Zero means no usable set, and process() then leaves the audio alone unless install() accepts
    // one.
    m_order = 0;
    install(true);
}

void EqProcessor::Band::takeNewest()
{
    if ((m_middle.load(std::memory_order_acquire) & fresh) == 0)
        return;
    // Gives the old front set back without the fresh mark, so the next block finds nothing new
    // until a writer publishes again.
    m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & 3;
    install(false);
}

void EqProcessor::Band::install(bool orderChanged)
{
    auto const& set = m_sets[m_front];
    auto const order = (int) set->getFilterOrder();
    if (order < 1 || order > 2)
        return;
    // The bank being switched to may hold history from an earlier use, so it is cleared. A change
    // within one order keeps the history, and the sound continues without a restart.
    orderChanged = orderChanged || order != m_order;
    m_order = order;
    for (auto& filter : m_filters[order - 1])
    {
        // Only a reference is swapped. The band keeps its own references to all the sets, so
        // dropping the old one frees no memory on the audio thread.
        filter->coefficients = set;
        if (orderChanged)
            filter->reset();
    }
}

void EqProcessor::Band::process(juce::AudioBuffer<float>& buffer)
{
    takeNewest();
    if (m_order == 0)
        return;

    auto& filters = m_filters[m_order - 1];
    // Channels beyond the prepared filters pass through unchanged.
    auto const channels = juce::jmin((size_t) buffer.getNumChannels(), filters.size());
    juce::dsp::AudioBlock<float> block(buffer);
    for (size_t c = 0; c < channels; ++c)
    {
        auto channel = block.getSingleChannelBlock(c);
        filters[c]->process(juce::dsp::ProcessContextReplacing<float>(channel));
    }
}

//==============================================================================
struct EqProcessor::Parts
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::vector<std::unique_ptr<Band>> bands;
};

namespace
{
juce::String decibelText(float value)
{
    return texts::fixed(value, 2) + "dB";
}

juce::String qualityText(float value)
{
    return texts::fixed(value, 2);
}
} // namespace

EqProcessor::EqProcessor()
    : EqProcessor([] {
          Parts parts;
          for (auto const& info : bandInfos)
          {
              auto band = std::make_unique<Band>();
              juce::String const prefix(info.prefix);

              auto on = std::make_unique<juce::AudioParameterBool>(juce::ParameterID(prefix + "on", 1), "On", info.on);
              auto filter = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID(prefix + "filter", 1),
                                                                         "Filter", kindNames(), info.kind);
              auto frequency = std::make_unique<juce::AudioParameterFloat>(
                  juce::ParameterID(prefix + "frequency", 1), "Frequency", frequencyRange(), info.frequency,
                  floatAttributes(texts::frequency));
              auto decibels = makeFloatParameter(prefix + "decibels", "Decibels", -24.0f, 24.0f, 0.1f, 0.0f,
                                                 floatAttributes(decibelText));
              auto quality = makeFloatParameter(prefix + "quality", "Quality", 0.1f, 10.0f, 0.01f, info.quality,
                                                floatAttributes(qualityText));

              // Raw pointers are taken before ownership moves into the layout. They stay valid
              // because moving a unique_ptr does not move the object it owns.
              band->m_pOn = on.get();
              band->m_pFilter = filter.get();
              band->m_pFrequency = frequency.get();
              band->m_pDecibels = decibels.get();
              band->m_pQuality = quality.get();
              parts.layout.add(std::move(on), std::move(filter), std::move(frequency), std::move(decibels),
                               std::move(quality));
              parts.bands.push_back(std::move(band));
          }
          return parts;
      }())
{
}

EqProcessor::EqProcessor(Parts parts)
    : EffectProcessor("EQ", "kormi_eq_params", std::move(parts.layout)), m_bands(std::move(parts.bands))
{
    // Listeners go on before the presets load, so the bands are told of the values the first
    // preset sets.
    for (auto& band : m_bands)
        for (juce::AudioProcessorParameter* parameter : std::initializer_list<juce::AudioProcessorParameter*> {
                 band->m_pOn, band->m_pFilter, band->m_pFrequency, band->m_pDecibels, band->m_pQuality })
            parameter->addListener(band.get());
    loadPresets();
}

EqProcessor::~EqProcessor() = default;

void EqProcessor::prepareToPlay(double sampleRate, int)
{
    for (auto& band : m_bands)
    {
        band->update(sampleRate);
        band->prepare(m_fixedFilterStates > 0 ? m_fixedFilterStates : getTotalNumOutputChannels());
    }
}

void EqProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filter feedback can reach denormal numbers, which are slow to compute on many
    // processors.
    juce::ScopedNoDenormals noDenormals;
    if (buffer.getNumChannels() == 0)
        return;
    // The bands work in place, each on the output of the one before. One that is off collects no
    // sets; the newest waits in its middle slot until it is switched on.
    for (auto& band : m_bands)
        if (band->m_pOn->get())
            band->process(buffer);
}

juce::String EqProcessor::getParameterGroup(juce::AudioProcessorParameter const* parameter) const
{
    for (size_t i = 0; i < m_bands.size(); ++i)
    {
        // The position in m_bands is also the row in bandInfos, so the two must keep the same
        // order.
        auto const& band = *m_bands[i];
        if (parameter == band.m_pOn || parameter == band.m_pFilter || parameter == band.m_pFrequency
            || parameter == band.m_pDecibels || parameter == band.m_pQuality)
            return bandInfos[i].group;
    }
    return {};
}

int EqProcessor::getParameterComponent(juce::AudioProcessorParameter const* parameter) const
{
    for (auto const& band : m_bands)
    {
        if (parameter == band->m_pOn)
            return EditorDescription::kindOnOff;
        if (parameter == band->m_pFilter)
            return EditorDescription::kindList;
        if (parameter == band->m_pFrequency || parameter == band->m_pDecibels || parameter == band->m_pQuality)
            return EditorDescription::kindKnob;
    }
    // Zero is no component kind, so a parameter from elsewhere gets no control.
    return 0;
}

void EqProcessor::getEditorSize(int& width, int& height) const
{
    width = 848;
    height = 725;
}

bool EqProcessor::setUIParameterBounds(EditorDescription::Control* control)
{
    // Only the filter list has a fixed place; for other controls false leaves the placing to the
    // group.
    if (control == nullptr || control->getPrmUI() != EditorDescription::kindList)
        return false;
    control->getUIComponent()->setBounds(90, 18, 120, 24);
    return true;
}
} // namespace kormi::dsp
