/*
 * Installs one factory shared by all effects; it chooses by run-time type, so a class derived from
 * EqProcessor gets the equaliser's editor too.
 */
#include "kormi/ui/dsp/EffectEditors.h"

#include "kormi/dsp/EqProcessor.h"
#include "kormi/ui/dsp/EqEditor.h"
#include "kormi/ui/dsp/GenericEditor.h"

namespace kormi::dsp
{
void installEffectEditors()
{
    EffectProcessor::m_editorFactory_S = [](EffectProcessor& effect) -> juce::AudioProcessorEditor* {
        if (auto* equaliser = dynamic_cast<EqProcessor*>(&effect))
            return new EqEditor(*equaliser);
        return new GenericEditor(effect, &effect);
    };
}
} // namespace kormi::dsp
