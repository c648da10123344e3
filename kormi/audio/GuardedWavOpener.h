#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kormi
{
/*  The one way the application opens an audio file that comes from a user's folders
    (loops, pads, samples, recordings played back).

    JUCE's WAV reader trusts the sizes a file states: a chunk claiming more bytes than
    the file holds makes it allocate that much (gigabytes from a file of a few hundred
    bytes), and a LIST chunk reaching past the end of the file makes it loop forever.
    So before any format sees a RIFF/RF64 WAVE stream, its chunks are walked here and
    every size is checked against the bytes the stream really has:
    - each chunk (RIFF itself, ds64, data and every metadata chunk) lies inside the file;
      a missing pad byte after the last chunk is tolerated;
    - "fmt " holds at least 16 bytes, 1 to 64 channels, a rate of 1 Hz to 768 kHz and
      8, 16, 24 or 32 bits per sample;
    - "smpl" holds its header and the loops its loop count names; "cue " the cue points
      its count names;
    - the sub-chunks of a "LIST" "adtl" lie inside it, and its labels, notes and labelled
      texts hold their fixed fields.
    Streams that are no WAVE file pass the check unchanged; the other formats decide.

    Thread-safe (no state); reads only the stream it is given.
*/
class GuardedWavOpener
{
public:
    /*  Checks the stream from its current position, which it restores. A failure says,
        in words for the user, what is wrong with the file.
    */
    static juce::Result check(juce::InputStream& stream);

    /*  Checks the stream, then opens it with the first of the manager's formats that
        reads it. The reader owns the stream; on failure the stream is deleted, null is
        returned and error says why.
    */
    static std::unique_ptr<juce::AudioFormatReader>
    open(juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream, juce::String& error);

    /** Opens the file as above; error names the file. */
    static std::unique_ptr<juce::AudioFormatReader> open(juce::AudioFormatManager& formats, juce::File const& file,
                                                         juce::String& error);

    static constexpr int MAX_CHANNELS_S = 64;
    static constexpr int MAX_SAMPLE_RATE_S = 768000;
};
} // namespace kormi
