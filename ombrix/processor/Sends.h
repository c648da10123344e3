#pragma once

#include "ombrix/Processor.h"

namespace ombrix
{
/*  Copies a bus chain's output, scaled by "Fx1".."Fx4", into the send channel pairs
    2/3, 4/5, 6/7 and 8/9 of the whole buffer, as far as the buffer has them.
*/
class Processor::Sends : public Processor
{
public:
    Sends();

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "SNDS"; }
    bool isGhost() const override { return false; }
    void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) override;
    int getClass() const override { return SendsClass; }
};
} // namespace ombrix
