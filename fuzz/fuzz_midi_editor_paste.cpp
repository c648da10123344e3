// The MIDI editor's paste: the clipboard is another program's text, which JUCE's X11
// clipboard makes with juce::String::fromUTF8 of whatever bytes the owner offers. The
// input is those bytes. The paste must read nothing past them, and leave the track's
// events in time order; a text that is no MIDI file changes nothing.
#include "FuzzSupport.h"
#include "MidiEditorRig.h"
#include "support/midi/MidiFileBytes.h"

#include <string>

namespace
{
juce::String clipboard;

juce::MemoryBlock midiFileBytes(int tracks)
{
    return testing_support::midiFileBytes(tracks, 480, [](int t, juce::MidiMessageSequence& sequence) {
        sequence.addEvent(juce::MidiMessage::noteOn(1, 60 + t, (juce::uint8) 100).withTimeStamp(0));
        sequence.addEvent(juce::MidiMessage::noteOff(1, 60 + t, (juce::uint8) 0).withTimeStamp(240));
        sequence.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100).withTimeStamp(120));
    });
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    using Grid = MidiEditorRig::Grid;
    seeds.add("copied", Grid::toClipboardText(midiFileBytes(1)));
    seeds.add("two tracks", Grid::toClipboardText(midiFileBytes(2)));
    seeds.add("lone lead byte", "\xF0", 1);
    seeds.add("lone continuation byte", "\x80", 1);
    seeds.add("overlong", "\xC0\xAF", 2);
    auto const text = Grid::toClipboardText(midiFileBytes(1)).toStdString() + " \xE2\x82";
    seeds.add("copied, then a cut sequence", text.data(), text.size());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    using Grid = MidiEditorRig::Grid;
    static bool const hooked = [] {
        Grid::m_readClipboard = [] { return clipboard; };
        return true;
    }();
    (void) hooked;
    // Exactly the bytes, as the clipboard hands them over: no terminator is read past.
    clipboard = juce::String::fromUTF8(reinterpret_cast<char const*>(data), (int) size);
    static MidiEditorRig rig;
    rig.reset();
    auto const before = rig.track().m_events.size();
    rig.grid().m_pastePosition = { 10, 200 };
    rig.grid().pasteFromClipboard();
    check(rig.consistent(), "the paste left the track's events out of time order");
    auto const bytes = Grid::fromClipboardText(clipboard);
    juce::MemoryInputStream in(bytes, false);
    juce::MidiFile file;
    if (!Grid::readMidiFile(in, file))
        check(rig.track().m_events.size() == before, "a text that is no MIDI file changed the track");
    clipboard = {};
}
