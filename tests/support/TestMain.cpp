#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs with JUCE's message manager on the main thread, so tests
// can post to the message thread and pump it (see support/MessageLoop.h).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
