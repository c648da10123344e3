/*
 * Prepares and releases a processor's modulators within the span in which the entity itself is
 * prepared, and finds the owning chain by casting the parent, null for any other parent.
 */
#include "ombrix/Processor.h"

#include "ombrix/Chain.h"
#include "ombrix/Modulator.h"

namespace ombrix
{
void Processor::prepareToPlay(double rate, int size)
{
    Entity::prepareToPlay(rate, size);
    for (int i = 0; i < numModulators(); ++i)
        modulator(i)->prepareToPlay(rate, size);
}

void Processor::releaseResources()
{
    for (int i = 0; i < numModulators(); ++i)
        modulator(i)->releaseResources();
    Entity::releaseResources();
}

Chain* Processor::chain() const noexcept
{
    return dynamic_cast<Chain*>(parent);
}
} // namespace ombrix
