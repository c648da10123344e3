#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
/*  Content keys of made-up texts at their default place for the life of the object, so
    that protected resources can be written and read; the keys are read again when it
    goes. Keep a TempHome alive around it: the key file lands in the home folder.
*/
class TestContentKeys
{
public:
    TestContentKeys();
    ~TestContentKeys();
};

/*  A stereo 16-bit WAV of samples, every one holding value, stored protected with the
    audio resource key (needs TestContentKeys). Returns the plain WAV bytes.
*/
juce::MemoryBlock writeProtectedWav(juce::File const& file, int samples, float value, double sampleRate = 48000.0);
} // namespace testing_support
