#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The main of kormi_threads_tests (ThreadSanitizer tree): the test kit's own main with
// JUCE's message manager on the main thread, without the kit it belongs to.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
