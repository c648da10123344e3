// The entry point of the VST3 plug-in: JUCE's wrapper makes one processor per instance.

#include "ombrix/PluginProcessor.h"
#include "ombrix/ui/EditorFactory.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ombrix::ui::registerEditorFactory();
    return new ombrix::PluginProcessor();
}
