/*
 * Turns a block of audio into a compressed one in place. Setters only write atomics; takeSettings
 * copies them into the working parts at the start of a block, and process then hands the audio to
 * processPart, whole or in slices. There one scratch array, the sidechain, changes meaning as it
 * goes: linear peak level, then reduction in dB, then linear gain multiplied onto the channels.
 * The order of those stages matters, because each overwrites the input of the one before.
 */
#include "vxc/Compressor.h"

namespace vxc
{
void Compressor::setAttack(float ms)
{
    // The time is stored before its flag is raised, so whoever sees the flag also finds the new
    // time. 2 ms is stored as 0.002 s.
    m_attackRequest.store((double) ms * 0.001);
    m_attackPending.store(true);
}

void Compressor::setRelease(float ms)
{
    m_releaseRequest.store((double) ms * 0.001);
    m_releasePending.store(true);
}

// Attack and release go through a pending flag, unlike the other settings, because the automatic
// mode writes its own times into the detector; copying the request on every block would overwrite
// them.
void Compressor::takeSettings()
{
    m_bypassed = m_bypassedRequest.load();
    m_input = m_inputRequest.load();
    m_inputGain.setTargetValue(m_input);
    m_gainComputer.setThreshold(m_thresholdRequest.load());
    m_gainComputer.setRatio(m_ratioRequest.load());
    m_gainComputer.setKnee(m_kneeRequest.load());
    // The flag is lowered before the time is read, so a time set in between raises it again and is
    // taken at the next block rather than lost.
    if (m_attackPending.exchange(false))
        m_ballistics.setAttack(m_attackRequest.load());
    if (m_releasePending.exchange(false))
        m_ballistics.setRelease(m_releaseRequest.load());
    m_makeup = m_makeupRequest.load();
    m_makeupGain.setTargetValue(m_makeup);
    m_mix = m_mixRequest.load();
    m_mixRamp.setTargetValue(m_mix);
    m_lookaheadEnabled = m_lookaheadRequest.load();
    m_autoMakeupEnabled = m_autoMakeupRequest.load();
    m_ballistics.setAutoAttack(m_autoAttackRequest.load());
    m_ballistics.setAutoRelease(m_autoReleaseRequest.load());
}

void Compressor::prepare(const juce::dsp::ProcessSpec& spec, int dryChannels)
{
    m_procSpec = spec;
    const auto fs = spec.sampleRate;
    const int maximumBlockSize = (int) spec.maximumBlockSize;

    // Settings made before the first prepare count from it on; the ramps start there.
    takeSettings();

    m_crestFactor.prepare(fs);
    m_smoothedAttack.prepare(fs);
    // With a weight of 1 the smoother returns each block's average unchanged.
    m_smoothedAttack.setAlpha(1.0);
    m_smoothedRelease.prepare(fs);
    m_smoothedRelease.setAlpha(1.0);
    m_ballistics.prepare(fs);

    // The audio and its gain reduction are delayed by the same whole number of samples.
    m_delay.setDelay(lookaheadTime);
    // The delay line turns seconds into samples in prepare, so setDelay has to come first.
    m_delay.prepare(spec);

    // processPart copies up to two channels into the dry buffer, hence the minimum of 2.
    dryChannels = juce::jmax(2, dryChannels);
    if (m_originalSignal.getNumChannels() != dryChannels || m_originalSignal.getNumSamples() != maximumBlockSize)
        m_originalSignal.setSize(dryChannels, maximumBlockSize);
    m_originalSignal.clear();

    m_sidechainSignal.assign((size_t) juce::jmax(0, maximumBlockSize), 0.0f);
    // The assign above may move the vector's memory, so the raw pointer is fetched again after it.
    m_rawSidechainSignal = m_sidechainSignal.data();

    m_lookahead.prepare(fs, lookaheadTime, maximumBlockSize);

    m_smoothedAutoMakeup.prepare(fs);
    // Each processed part moves the estimate by 3 %: from 4 dB, a mean reduction of 6 dB gives
    // 0.03 * 6 + 0.97 * 4 = 4.06 dB.
    m_smoothedAutoMakeup.setAlpha(0.03);

    // At 48 kHz the two gain ramps last 960 samples and the mix ramp 480.
    m_inputGain.reset((int) std::floor(0.02 * fs));
    m_inputGain.setCurrentAndTargetValue(m_input);
    m_makeupGain.reset((int) std::floor(0.02 * fs));
    m_makeupGain.setCurrentAndTargetValue(m_makeup);
    m_mixRamp.reset((int) std::floor(0.01 * fs));
    m_mixRamp.setCurrentAndTargetValue(m_mix);
}

void Compressor::process(juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin(2, buffer.getNumChannels());
    const int maximum = (int) m_sidechainSignal.size();

    takeSettings();
    // A maximum of 0 is the state before prepare, when the sidechain has no room.
    if (m_bypassed || numSamples < 1 || numChannels < 1 || maximum < 1)
        return;

    if (numSamples <= maximum && numChannels == buffer.getNumChannels())
    {
        processPart(buffer);
        return;
    }
    // A block longer than prepared, or with more channels than two, from a host that
    // does not keep to what it announced: the first two channels in prepared-size
    // parts. Referring to the buffer's own channels allocates nothing.
    for (int start = 0; start < numSamples; start += maximum)
    {
        // With 512 prepared, a block of 1200 becomes parts of 512, 512 and 176 samples.
        juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), numChannels, start,
                                      juce::jmin(maximum, numSamples - start));
        processPart(part);
    }
}

void Compressor::processPart(juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    m_originalSignal.clear();

    // Input gain, ramped over the block.
    const float g0 = juce::Decibels::decibelsToGain(m_inputGain.getCurrentValue());
    // The ramp runs in dB, but only its values at both ends of the block are converted; between
    // them the gain is a straight line. A ramp from 0 to 6 dB over 960 samples reaches 3 dB after
    // 480, so that block goes from 1.0 to about 1.41.
    m_inputGain.skip(numSamples);
    const float g1 = juce::Decibels::decibelsToGain(m_inputGain.getCurrentValue());
    if (!buffer.hasBeenCleared())
    {
        // Dividing by the full count stops one step short of g1, which is where the next block
        // starts.
        const float step = (g1 - g0) / (float) numSamples;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* data = buffer.getWritePointer(ch);
            for (int i = 0; i < numSamples; ++i)
                data[i] *= g0 + (float) i * step;
        }
    }

    // Linked peak sidechain.
    float* sidechain = m_rawSidechainSignal;
    juce::FloatVectorOperations::clear(sidechain, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Both channels share the louder level, so 0.2 and -0.5 give 0.5, and the same gain later
        // keeps the stereo balance.
        const float* data = buffer.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
            sidechain[i] = juce::jmax(sidechain[i], std::abs(data[i]));
    }

    // The crest factor needs linear levels, so this must run before the gain computer overwrites
    // them with dB. Its times replace any manual time taken for this block.
    if (m_ballistics.isAutoAttack() || m_ballistics.isAutoRelease())
    {
        m_crestFactor.process(sidechain, numSamples);
        const double attack = m_smoothedAttack.process(m_crestFactor.getAvgAttack());
        const double release = m_smoothedRelease.process(m_crestFactor.getAvgRelease());
        if (m_ballistics.isAutoAttack())
            m_ballistics.setAttack(attack);
        if (m_ballistics.isAutoRelease())
            m_ballistics.setRelease(release);
    }

    m_gainComputer.applyCompressionToBuffer(sidechain, numSamples);
    m_ballistics.applyBallistics(sidechain, numSamples);

    // Reductions are negative, so the minimum is the deepest one. It is read before the look-ahead
    // reshapes the curve.
    m_maxGainReduction.store(juce::FloatVectorOperations::findMinimum(sidechain, numSamples));

    // Automatic make-up tracks the mean reduction on every block, on or off.
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += sidechain[i];
    const double meanReduction = -sum / numSamples;
    const auto tracked = (float) m_smoothedAutoMakeup.process(meanReduction);
    m_autoMakeup = m_autoMakeupEnabled ? tracked : 0.0f;

    // Audio and reduction must be delayed together, or the gain would act on the wrong samples.
    if (m_lookaheadEnabled)
    {
        m_delay.process(buffer);
        m_lookahead.process(sidechain, numSamples);
    }

    // Gain in dB to linear, with the make-up ramped over the block.
    const float m0 = m_makeupGain.getCurrentValue();
    m_makeupGain.skip(numSamples);
    const float m1 = m_makeupGain.getCurrentValue();
    // Dividing by one less than the count puts the last sample exactly on m1; a single sample
    // would divide by zero.
    const float makeupStep = numSamples < 2 ? 0.0f : (m1 - m0) / (float) (numSamples - 1);
    for (int i = 0; i < numSamples; ++i)
        sidechain[i] = juce::Decibels::decibelsToGain(sidechain[i] + m0 + (float) i * makeupStep + m_autoMakeup);

    // The dry copy is taken after input gain and delay but before compression, so dry and wet line
    // up in time when mixed.
    for (int ch = 0; ch < numChannels; ++ch)
        m_originalSignal.copyFrom(ch, 0, buffer, ch, 0, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), sidechain, numSamples);

    const float mix0 = m_mixRamp.getCurrentValue();
    m_mixRamp.skip(numSamples);
    const float mix1 = m_mixRamp.getCurrentValue();
    const float mixStep = numSamples < 2 ? 0.0f : (mix1 - mix0) / (float) (numSamples - 1);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* wet = buffer.getWritePointer(ch);
        const float* dry = m_originalSignal.getReadPointer(ch);
        float m = mix0;
        for (int i = 0; i < numSamples; ++i)
        {
            // With a mix of 0.25, wet 0.5 and dry 1.0 give 0.125 + 0.75 = 0.875.
            wet[i] = wet[i] * m + dry[i] * (1.0f - m);
            m += mixStep;
        }
    }
}
} // namespace vxc
