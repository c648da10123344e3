#pragma once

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
};
} // namespace vantelo
