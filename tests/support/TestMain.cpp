#include "support/XServer.h"
#if !defined(TEST_MAIN_SERVER_ONLY)
#include "vantelo/arranger/MidiTemplateProcessor.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// Every test program runs with JUCE's message manager on the main thread, so tests
// can post to the message thread and pump it (see support/MessageLoop.h).
// The loopback servers of the test kit write to clients that may already have hung up
// (a client that drops a reply past its limit): that is an error to their write, never
// a signal that ends the whole program.
// The window-manager atoms are made before JUCE looks them up (once, as it starts): a
// test alone on a bare X server then opens desktop windows as it does among others that
// made the atoms first.
// The arranger's plug-in kinds are registered with the plug-ins' factories as the
// engine's set-up registers them, except in the remote-control server's tests, which link
// the server alone (TEST_MAIN_SERVER_ONLY).
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::prepareBareXServer();
    juce::ScopedJuceInitialiser_GUI juce;
#if !defined(TEST_MAIN_SERVER_ONLY)
    vantelo::MidiTemplateProcessor::registerKind();
#endif
    return RUN_ALL_TESTS();
}
