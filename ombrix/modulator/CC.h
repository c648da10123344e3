#pragma once

#include "ombrix/modulator/MultiplierModulator.h"

namespace ombrix
{
/*  The current value of one MIDI controller as a multiplier, read at every block from
    the instrument's controller table (the same in every voice). Without a table the
    multiplier is 1.
*/
class Modulator::CC : public MultiplierModulator
{
public:
    enum IntParameter : unsigned
    {
        Number = 0
    };
    enum FloatParameter : unsigned
    {
        Curve = 0,
        Intensity = 1
    };

    CC(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "CCXX"; }
    void noteOn(Contexter*, juce::MidiMessage const&) override {}
    int getClass() const override { return CCClass; }
    float nextMultiplier(Contexter*) override;

    /** Installs the instrument's table of 128 controller values (owned by the instrument;
        null removes it). */
    void setControllerValues(std::int32_t const* values) noexcept { m_controllerValues = values; }

private:
    std::int32_t const* m_controllerValues = nullptr;
};
} // namespace ombrix
