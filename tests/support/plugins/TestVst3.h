#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  The test VST3 instrument of tests/vst3 ("TestSynth"), built in the build tree. A
    program that includes this header gets its path from the build as
    VANTELO_TEST_VST3_BINARY (the shared object inside the bundle).
*/
namespace testing_support
{
#ifdef VANTELO_TEST_VST3_BINARY
/** The bundle folder "TestSynth.vst3". */
inline juce::File testVst3Bundle()
{
    // <bundle>/Contents/<arch>-linux/TestSynth.so
    return juce::File(VANTELO_TEST_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The description of the test instrument as JUCE's VST3 format scans it; empty name when it cannot be read. */
inline juce::PluginDescription testVst3Description()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, testVst3Bundle().getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}
#endif

/** Test instrument levels: DC of velocity / 127 on the main pair, these on the aux pair. */
constexpr float testVst3AuxLeft = 0.3f;
constexpr float testVst3AuxRight = 0.4f;
} // namespace testing_support
