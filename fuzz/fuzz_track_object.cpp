// The object of a style track (Track::fromObject): its strip, MIDI inputs, range,
// velocity and transposition; what it reads it writes back the same.
#include "FuzzSupport.h"
#include "AudioGraphSeeds.h"
#include "SeedStyles.h"

#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Track.h"

// Each track of the rich style gives one seed, in the JSON form that testOneInput takes.
void fuzz::writeSeeds(Seeds& seeds)
{
    auto style = buildRichStyle();
    int n = 0;
    for (auto* track : style->m_tracks)
        seeds.add("track" + juce::String(n++), vantelo::MidiFile::jsonBytes(juce::var(track->toObject(true).get())));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    juce::var value;
    auto* object = documentObjectOf(data, size, value);
    if (object == nullptr)
        return;
    // Declared before both tracks, so it is destroyed after them: each is given its root as audio
    // parent.
    Graph graph;
    vantelo::Track track;
    track.setAudioParent(&graph.root(), -1);
    track.fromObject(*object);
    // Taken before the MIDI calls below, so nothing they change in the track can enter the
    // comparison.
    auto const written = track.toObject(true);

    // Channel messages get 2 in the low nibble, so 0x90 becomes 0x92, channel 3. 0xF8 is left
    // alone because its low nibble is part of the status. The results are ignored: the calls just
    // have to survive any settings read.
    for (int status : { 0x90, 0x80, 0xB0, 0xF8 })
        (void) track.filterMidiInput(nullptr, juce::MidiMessage(status | (status < 0xF0 ? 2 : 0), 60, 100));

    vantelo::Track again;
    again.setAudioParent(&graph.root(), -1);
    again.fromObject(*written);
    // Comparing serialised bytes covers every property toObject(true) writes.
    check(vantelo::MidiFile::jsonBytes(juce::var(again.toObject(true).get()))
              == vantelo::MidiFile::jsonBytes(juce::var(written.get())),
          "a written track object reads back different");
}
