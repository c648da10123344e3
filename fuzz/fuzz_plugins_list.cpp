// The plug-ins list "vantelo.plugins" as the registry opens it at start-up, and the
// scanning worker's answer: both end (JUCE's reader never sees a text it hangs on). A
// list that is read survives a save; one that is refused is put aside whole.
#include "FuzzSupport.h"

#include "vantelo/plugins/PluginScanner.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    vantelo::PluginScanner scanner;
    scanner.open();
    juce::PluginDescription synth;
    synth.name = "Synth";
    synth.pluginFormatName = "VST3";
    synth.fileOrIdentifier = "/p/synth.vst3";
    synth.uniqueId = 7;
    synth.isInstrument = true;
    scanner.getKnownList().addType(synth);
    scanner.getKnownList().addToBlacklist("/p/crashed.vst3");
    scanner.save();
    juce::MemoryBlock bytes;
    vantelo::PluginScanner::getFile().loadFileAsData(bytes);
    seeds.add("list", bytes);
    seeds.add("before-any-scan", juce::String("<?xml version=\"1.0\"?>\n<PROPERTIES/>"));
    seeds.add("hanging", juce::String("<PROPERTIES><VALUE name=\"Plugins\"><S>a<?x?> b/></VALUE></PROPERTIES>"));
    seeds.add("answer",
              juce::String("<LIST><PLUGIN name=\"A\" format=\"VST3\" file=\"/p/a.vst3\" uniqueId=\"1\"/></LIST>"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    {
        vantelo::PluginScanner::Superprocess coordinator;
        coordinator.handleMessageFromWorker(juce::MemoryBlock(data, size));
        (void) coordinator.wait(0, nullptr);
    }

    auto const file = vantelo::PluginScanner::getFile();
    auto const aside = file.getSiblingFile(file.getFileName() + ".unreadable");
    aside.deleteFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);

    vantelo::PluginScanner first;
    first.open();
    if (first.wasUnreadable())
    {
        juce::MemoryBlock kept;
        aside.loadFileAsData(kept);
        check(kept == juce::MemoryBlock(data, size), "an unreadable list was not kept aside whole");
        check(first.getKnownList().getNumTypes() == 0, "an unreadable list left plug-ins behind");
        return;
    }
    check(first.save(), "a list that was read cannot be saved");
    vantelo::PluginScanner second;
    second.open();
    check(!second.wasUnreadable(), "the list's own save reads as unreadable");
    check(second.getKnownList().getNumTypes() == first.getKnownList().getNumTypes(),
          "the number of plug-ins changed through the writer");
}
