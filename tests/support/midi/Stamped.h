#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{
/** The message with its time stamp set to a tick, as sequences store events. */
inline juce::MidiMessage at(juce::MidiMessage message, double tick)
{
    message.setTimeStamp(tick);
    return message;
}
} // namespace testing_support
