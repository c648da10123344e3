/*
 * Copies channels 0 and 1 into up to four further channel pairs, each with its own gain, and
 * leaves the source pair as it is.
 */
#include "ombrix/processor/Sends.h"

namespace ombrix
{
Processor::Sends::Sends()
{
    m_name = "Sends";
    for (unsigned i = 0; i < 4; ++i)
        addParameter<float>(i, "Fx" + juce::String(i + 1), Parameter<float>::Gain, 1.0f, 0.0f, 1.0f, 1e-38f, 1);
}

void Processor::Sends::process(Contexter*, juce::AudioBuffer<float>& buffer, int n)
{
    if (n < 1)
        return;
    for (unsigned send = 0; send < 4; ++send)
    {
        int const target = 2 + 2 * static_cast<int>(send);
        // Pairs ascend, so the first that doesn't fit ends the loop: six channels serve sends 0
        // and 1 only.
        if (buffer.getNumChannels() < target + 2)
            break;
        float const g = floatValue(send);
        // Overwrites the target.
        juce::FloatVectorOperations::copyWithMultiply(buffer.getWritePointer(target), buffer.getReadPointer(0), g, n);
        juce::FloatVectorOperations::copyWithMultiply(buffer.getWritePointer(target + 1), buffer.getReadPointer(1), g,
                                                      n);
    }
}
} // namespace ombrix
