#pragma once

#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/TestInstrument.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <memory>
#include <vector>

namespace testing_support
{
/*  The real arranger over a built style, offline: an audio engine prepared without a
    device (48 kHz, 512 by default), a recording instrument on every main track, the
    arranger built in its two steps with a MIDI clock whose time stands still.
    render() runs device callbacks and notes, after each block, the section the
    engine plays; sectionAtBar() reads it back in the middle of a bar.
*/
class ArrangerRig
{
public:
    explicit ArrangerRig(StyleBuilder& builder, int blockSize = 512, double sampleRate = 48000.0);
    ~ArrangerRig();

    vantelo::Arranger& arranger() { return *m_arranger; }
    vantelo::IArranger::Preset& preset() { return *m_arranger->preset(); }
    vantelo::Style::Section const* section(juce::String const& name) const;

    void render(int blocks);
    /** Renders until the arranger has stopped or blocks ran out; the blocks rendered. */
    int renderUntilStopped(int blocks);
    /** The section played in the middle of bar (4/4 at 120 bpm, from the first render), or null. */
    vantelo::Style::Section const* sectionAtBar(int bar) const;
    /** Section names of bars [0, bars), "-" where nothing played. */
    std::vector<juce::String> bars(int bars) const;
    /** MIDI the instruments received since the last take. */
    std::vector<PlaybackRig::Event> take();

    vantelo::Settings::AutoReinstate m_threads { vantelo::AudioEngine::kOptionThreadsCount, 1 };
    ManualMidiTime m_time { 1000.0 };
    vantelo::AudioEngine m_audio;
    std::shared_ptr<vantelo::Style> m_style;
    std::vector<TestInstrument> m_instruments;
    std::unique_ptr<vantelo::Arranger> m_arranger;
    std::vector<vantelo::Style::Section const*> m_played;
    std::vector<PlaybackRig::Event> m_events;
    int m_blockSize;
    double m_sampleRate;

private:
    juce::AudioBuffer<float> m_out;
};
} // namespace testing_support
