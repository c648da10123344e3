// The entry point of the VST3 plug-in: JUCE's wrapper makes one processor per instance.

#include "ombrix/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ombrix::PluginProcessor();
}
