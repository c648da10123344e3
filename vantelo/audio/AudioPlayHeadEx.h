#pragma once

#include "kormi/Highlander.h"
#include "vantelo/music/Chord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>

namespace vantelo
{
/*  The play head the style playback engine gives hosted plug-ins, with a two-part
    picture of the current block for audio-loop players: part 0 from the block's
    first sample, part 1 from the split sample on when a beat boundary splits it.
    Written on the engine's clock thread at every step.
*/
class AudioPlayHeadEx : public juce::AudioPlayHead
{
public:
    int m_splitSample = -1;
    std::pair<double, double> m_ppq { 0.0, 0.0 };
    std::pair<int, int> m_tempo { 120, 120 };
    std::pair<Chord, Chord> m_chord;
    std::pair<double, double> m_sectionStart { 0.0, 0.0 };
    std::pair<double, double> m_sectionEnd { 0.0, 0.0 };
    std::pair<bool, bool> m_jumped { false, false };
    int m_samplesToSwitch = -1;
    bool m_styleStarted = false;

    /** One part of the block as the audio-loop player reads it. */
    struct Half
    {
        double position = 0.0; // quarter notes
        bool jumped = false;
        int tempo = 120;
        Chord chord;
        double sectionStart = 0.0;
        double sectionEnd = 0.0;
    };

    /** The part that holds sample `offset` of the block: part 1 from the split sample on. */
    Half halfAt(int offset) const noexcept
    {
        if (m_splitSample != -1 && m_splitSample <= offset)
            return { m_ppq.second,   m_jumped.second,       m_tempo.second,
                     m_chord.second, m_sectionStart.second, m_sectionEnd.second };
        return { m_ppq.first, m_jumped.first, m_tempo.first, m_chord.first, m_sectionStart.first, m_sectionEnd.first };
    }
};

/*  Offers the arranger's play head to hosted processors. The instance is absent before
    the arranger is built and after it is destroyed.
*/
class IAudioPlayHead : public Highlander<IAudioPlayHead>
{
public:
    ~IAudioPlayHead() override = default;

    /** The play head to give to hosted processors; null when there is none. */
    juce::AudioPlayHead* getPlayHead() { return m_pAudioPlayHead != nullptr ? m_pAudioPlayHead : getAudioPlayHead(); }

    juce::AudioPlayHead* m_pAudioPlayHead = nullptr;

protected:
    /** The playback engine's play head, or null when the engine does not exist. */
    virtual juce::AudioPlayHead* getAudioPlayHead() = 0;
};
} // namespace vantelo
