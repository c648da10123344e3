#pragma once

#include "kormi/Highlander.h"
#include "vantelo/music/Chord.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantelo
{
/*  The arranger engine's play head, given to the instruments of arrangement tracks.
    Besides the transport it carries, per block, a change point (sample offset, -1 when
    the block has none) and the arrangement data before and after it.

    Written by the arranger's playback engine before each block and read by the
    instruments during that block, on the audio thread.
*/
class AudioPlayHeadEx : public juce::AudioPlayHead
{
public:
    struct Half
    {
        double position = 0.0;  // beats
        bool jumped = false;    // the cursor was set in this half
        int tempo = 120;        // beats per minute
        Chord chord;            // no chord type when there is none
        double sectionStart = 0.0;
        double sectionEnd = 0.0;
    };

    /** The half that holds sample offset: the second from the change point on. */
    Half const& halfAt(int offset) const noexcept
    {
        return m_changePoint != -1 && m_changePoint <= offset ? m_halves[1] : m_halves[0];
    }

    int m_changePoint = -1;
    Half m_halves[2];
    int m_samplesToSectionEnd = 0; // from the block start to the end of the current section
    bool m_startAtChangePoint = false;
};

/*  Offers the arranger's play head to hosted processors. The instance is absent before
    the arranger is built and after it is destroyed.
*/
class IAudioPlayHead : public Highlander<IAudioPlayHead>
{
public:
    ~IAudioPlayHead() override = default;

    /** The play head to give to hosted processors; null when there is none. */
    juce::AudioPlayHead* getPlayHead() { return m_pPlayHead != nullptr ? m_pPlayHead : getAudioPlayHead(); }

    juce::AudioPlayHead* m_pPlayHead = nullptr;

protected:
    /** The playback engine's play head, or null when the engine does not exist. */
    virtual juce::AudioPlayHead* getAudioPlayHead() = 0;
};
} // namespace vantelo
