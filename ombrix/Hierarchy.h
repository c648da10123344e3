#pragma once

#include "ombrix/Entity.h"

#include <memory>

namespace ombrix
{
class Chain;
class Instrument;
class Modulator;
class Processor;
class Synth;

/*  One place inside an instrument that an editor points at: a layer, a chain of it, a
    processor, a modulator, or one parameter of one of them. Copied by value; the
    shared pointer keeps the instrument alive while an address exists. Every other
    pointer refers into the instrument and is not owned.
*/
struct Hierarchy
{
    std::shared_ptr<Instrument> instrument;
    Synth* layer = nullptr;
    /** A layer's per-note chain, or the instrument's insert chain. */
    Chain* chain = nullptr;
    /** The post chain of the same layer slot as chain. */
    Chain* postChain = nullptr;
    Processor* processor = nullptr;
    Modulator* modulator = nullptr;
    /** The owner of the addressed parameter: the modulator when one is addressed, else
        the processor. */
    Entity* entity = nullptr;
    void* extra = nullptr;
    Entity::Parameter<float>* floatParameter = nullptr;
    Entity::Parameter<int>* intParameter = nullptr;
    /** The note number in a layer with one chain per note, 0 otherwise; -1 for none. */
    int slot = -1;

    /** The short label editors draw on small widgets ("VEL", "AMPLIFIER", "Lvl", ...). */
    juce::String displayName() const;
};
} // namespace ombrix
