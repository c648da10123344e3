// Chord symbols as style files, patterns and songs hold them (parse and the song form parse2).
#include "FuzzSupport.h"

#include "vantelo/music/Chord.h"
#include "vantelo/music/Scale.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    // n counts only the seeds added, because a name that does not parse skips the increment. Roots
    // and basses therefore rotate over the accepted chords: n = 3 gives E with a G bass, n = 4
    // gives C with no bass set.
    int n = 0;
    char const* const roots[] = { "C", "F#", "Bb", "E" };
    for (auto const& [name, scale] : *vantelo::Scale::m_pScales)
    {
        vantelo::Chord chord;
        if (!chord.parse(juce::String(roots[n % 4]) + name))
            continue;
        if (n % 3 == 0)
        {
            vantelo::Chord bass;
            if (bass.parse("G"))
                chord.setBass(bass.m_root);
        }
        seeds.add("chord" + juce::String(n++), chord.toString());
    }
    seeds.add("song-token", juce::String("G7_b9/B"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);
    for (bool song : { false, true })
    {
        vantelo::Chord chord;
        if (!(song ? chord.parse2(text) : chord.parse(text)))
            continue;
        juce::String alternative;
        auto const symbol = chord.toString(&alternative);
        (void) chord.toUnicodeString(&alternative);
        // The symbol is read by parse even when parse2 took the text, so a song-form chord must
        // also be written in a form that parse turns into an equal chord.
        vantelo::Chord again;
        check(again.parse(symbol) && again == chord, "the written chord symbol does not read back");
    }
}
