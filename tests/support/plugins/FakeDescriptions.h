#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
/*  A plug-in description for registry fixtures: deprecated uid uid, unique id 10 × uid,
    the name also as descriptive name, and a file "/plugins/<name>" (so the factory tries
    the format rather than making a placeholder at once).
*/
inline juce::PluginDescription pluginDescription(juce::String const& format, juce::String const& name,
                                                 juce::String const& maker, int uid, bool instrument)
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.name = name;
    d.descriptiveName = name;
    d.manufacturerName = maker;
    d.deprecatedUid = uid;
    d.uniqueId = uid * 10;
    d.isInstrument = instrument;
    d.fileOrIdentifier = "/plugins/" + name;
    return d;
}
} // namespace testing_support
