/*
 * Builds the short label shown for one node of the hierarchy. A node can hold several pointers at
 * once, and displayName labels the most specific: float parameter, int parameter, modulator, then
 * processor. Labels come from fixed tables chosen by the owner's class, with the object's own name
 * as the fallback.
 */
#include "ombrix/Hierarchy.h"

#include "ombrix/Modulator.h"
#include "ombrix/Processor.h"

namespace ombrix
{
namespace
{
juce::String modulatorLabel(Modulator const* m)
{
    switch (m->getClass())
    {
        case Modulator::NoteNumberClass: return "KEY";
        case Modulator::VelocityClass: return "VEL";
        // Int parameter 0 picks the suffix: 0 gives "AFT-C", any other value "AFT-N".
        case Modulator::AftertouchClass: return juce::String("AFT-") + (m->intValue(0) != 0 ? "N" : "C");
        case Modulator::CCClass: return "CC" + juce::String(m->intValue(0));
        case Modulator::AttenuationClass: return "ATN";
        case Modulator::OscillatorClass: return "LFO";
        case Modulator::AHDSRClass: return "ENV";
        default: return m->name();
    }
}

juce::String processorLabel(Processor const* p)
{
    switch (p->getClass())
    {
        case Processor::PitchClass: return "PITCH";
        case Processor::PortamentoClass: return "PORTAMENTO";
        case Processor::FilterClass: return "FILTER";
        case Processor::EQClass: return "EQ";
        case Processor::CompressorClass: return "Compressor";
        case Processor::AMPClass: return "AMPLIFIER";
        default: return p->name();
    }
}

// ownerClass is a plain int that may come from either class enum, so ofModulator decides which one
// it is compared against.
juce::String parameterLabel(int ownerClass, bool ofModulator, unsigned id)
{
    // Each row is indexed by parameter id, so its order must follow the ids of that class. Labels
    // may repeat: envelope ids 0 and 3 both give "D".
    static char const* const key[] = { "Nt", "CrvL", "CrvR", "Int" };
    static char const* const oneValue[] = { "Crv", "Int" };
    static char const* const attenuation[] = { "Dly", "Crv", "Int" };
    static char const* const lfo[] = { "Frq", "Off", "Dir", "Wth", "Int" };
    static char const* const envelope[] = { "D", "A", "H", "D", "S", "R", "AC", "DC", "RC", "Int" };
    static char const* const pitch[] = { "St", "Cts" };
    static char const* const portamento[] = { "Tim", "Ref", "Crv", "Lim" };
    static char const* const filter[] = { "Frq", "Res" };
    static char const* const amplifier[] = { "Lvl", "Pan", "Stereo" };

    auto pick = [id](auto const& row) -> juce::String {
        // An id past the end of its row, such as 2 for pitch, gives an empty string, which makes
        // displayName use the parameter's own name. Classes without a row, such as EQ, end the
        // same way.
        return id < std::size(row) ? juce::String(row[id]) : juce::String();
    };
    if (ofModulator)
    {
        switch (ownerClass)
        {
            case Modulator::NoteNumberClass: return pick(key);
            case Modulator::VelocityClass:
            case Modulator::AftertouchClass:
            case Modulator::CCClass: return pick(oneValue);
            case Modulator::AttenuationClass: return pick(attenuation);
            case Modulator::OscillatorClass: return pick(lfo);
            case Modulator::AHDSRClass: return pick(envelope);
            default: return {};
        }
    }
    switch (ownerClass)
    {
        case Processor::PitchClass: return pick(pitch);
        case Processor::PortamentoClass: return pick(portamento);
        case Processor::FilterClass: return pick(filter);
        case Processor::AMPClass: return pick(amplifier);
        default: return {};
    }
}
} // namespace

juce::String Hierarchy::displayName() const
{
    // Parameters are tested before their owners: a parameter node also carries its modulator or
    // processor, and testing those first would label it as the owner.
    if (floatParameter != nullptr)
    {
        juce::String label;
        if (modulator != nullptr)
            label = parameterLabel(modulator->getClass(), true, floatParameter->id);
        else if (processor != nullptr)
            label = parameterLabel(processor->getClass(), false, floatParameter->id);
        return label.isNotEmpty() ? label : floatParameter->name;
    }
    if (intParameter != nullptr)
        return intParameter->name;
    if (modulator != nullptr)
        return modulatorLabel(modulator);
    if (processor != nullptr)
        return processorLabel(processor);
    return "?";
}
} // namespace ombrix
