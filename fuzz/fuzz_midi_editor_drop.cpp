// A MIDI file dropped on the MIDI editor's grid: the file is read, and the events of its
// one track, or of the track chosen among several (the last offered, here), are inserted
// into the selected track at the drop point, scaled to the style's division. The track's
// events must stay in time order, and a file that is not read changes nothing.
#include "FuzzSupport.h"
#include "MidiEditorRig.h"

#include "kormi/Strings.h"
#include "support/midi/MidiFileBytes.h"

namespace
{
juce::MemoryBlock midiFile(int tracks, int division, bool names)
{
    return testing_support::midiFileBytes(tracks, division, [&](int t, juce::MidiMessageSequence& sequence) {
        if (names)
            sequence.addEvent(juce::MidiMessage::textMetaEvent(3, "Track " + juce::String(t)).withTimeStamp(0));
        sequence.addEvent(juce::MidiMessage::noteOn(1 + t, 48 + t, (juce::uint8) 100).withTimeStamp(0));
        sequence.addEvent(juce::MidiMessage::pitchWheel(1 + t, 9000).withTimeStamp(10));
        sequence.addEvent(juce::MidiMessage::noteOff(1 + t, 48 + t, (juce::uint8) 0).withTimeStamp(division));
        sequence.addEvent(
            juce::MidiMessage::noteOn(1 + t, 50, (juce::uint8) 100).withTimeStamp(division * 2)); // never ended
    });
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("one track", midiFile(1, 480, false));
    seeds.add("three named tracks", midiFile(3, 96, true));
    seeds.add("division 1", midiFile(1, 1, false));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    using Grid = MidiEditorRig::Grid;
    static bool const hooked = [] {
        Grid::m_chooseTrack = [](juce::StringArray const& names, std::function<void(int)> insert) {
            check(names.size() >= 2, "a choice offered fewer than two tracks");
            for (auto const& name : names)
                check(kormi::isWellFormed(name), "a track name that is not UTF-8");
            insert(names.size() - 1);
        };
        return true;
    }();
    (void) hooked;
    auto const file = writeScratch("dropped.mid", data, size);
    static MidiEditorRig rig;
    rig.reset();
    auto const before = rig.track().m_events.size();
    check(rig.grid().isInterestedInFileDrag({ file.getFullPathName() }), "the grid refused a .mid file");
    rig.grid().filesDropped({ file.getFullPathName() }, 10, 200);
    check(rig.consistent(), "the drop left the track's events out of time order");
    juce::FileInputStream in(file);
    juce::MidiFile read;
    if (!Grid::readMidiFile(in, read))
        check(rig.track().m_events.size() == before, "a file that is not read changed the track");
}
