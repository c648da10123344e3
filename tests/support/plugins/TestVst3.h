#pragma once

#include "support/BuildPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

/*  The test VST3 instrument of tests/vst3 ("TestSynth"), built in the build tree. A
    program that includes this header links test_build_paths, which knows where.
*/
namespace testing_support
{
/** The bundle folder "TestSynth.vst3". */
inline juce::File testVst3Bundle()
{
    // <bundle>/Contents/<arch>-linux/TestSynth.so
    return juce::File(build::testVst3Binary()).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The description of the test instrument as JUCE's VST3 format scans it; empty name when it cannot be read. */
inline juce::PluginDescription testVst3Description()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, testVst3Bundle().getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** Test instrument levels: DC of velocity / 127 on the main pair, these on the aux pair. */
constexpr float testVst3AuxLeft = 0.3f;
constexpr float testVst3AuxRight = 0.4f;
} // namespace testing_support
