// The scanning worker that the scan tests and benchmark start in place of the
// application: the application's worker set-up and message loop, nothing else.

#include "vantelo/plugins/PluginScanner.h"

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    juce::ScopedJuceInitialiser_GUI juce;
    auto worker = vantelo::PluginScanner::startWorker(args.joinIntoString(" "));
    if (worker == nullptr)
        return 2;
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
