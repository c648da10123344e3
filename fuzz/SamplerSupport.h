#pragma once

#include "FuzzSupport.h"

#include "ombrix/Ombrix.h"
#include "ombrix/Sounds.h"

#include <juce_audio_formats/juce_audio_formats.h>

/*  What the sampler's harnesses share: the sampler's library singleton, kept alive by
    one plug-in processor for the harness's life (its folders lie in the scratch home
    the support makes), and a small library made with the sampler's own writers for
    the seeds.
*/
namespace fuzz::sampler
{
/** The library, made on first use. */
ombrix::lib& library();

/** A mono 16-bit WAV of frames samples at 48 kHz. */
juce::MemoryBlock wav(int frames, int seed);

/*  Files made once with the sampler's own writers: an SFZ with two regions over two
    WAV files beside it, imported into a samples map and its container; an instrument
    with a layer playing that map and a chain of every processor kind; a native
    package of that instrument.
*/
struct Made
{
    juce::File sfz;
    juce::File samplesMap;
    juce::File container;
    juce::File instrument;
    juce::File package;
};
Made const& made();

/** Reads a samples map an import wrote; stops the run when it does not read back. */
std::unique_ptr<ombrix::Sounds::Map> readImportedMap(juce::File const& map);

/** Deletes what an input left in the library's folders, keeping what made() wrote. */
void tidyFolders();
} // namespace fuzz::sampler
