#pragma once

#include "support/arranger/PlaybackRig.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <memory>
#include <vector>

namespace testing_support
{
/*  The real arranger played offline: an audio engine prepared without a device (48 kHz,
    512 by default) and an initialised vantelo::Arranger whose engine runs as the audio
    engine's timer. Styles get a recording instrument on every main track (attach() for
    a built style; instrument() for one a song loaded); render() runs device callbacks
    and collects the MIDI each instrument received with its absolute sample. Events
    carry the index of the instrument in m_instruments.
*/
class SongRig
{
public:
    explicit SongRig(int blockSize = 512, double sampleRate = 48000.0);
    ~SongRig();

    /** Builds the style and puts it under the audio engine with recording instruments. */
    std::shared_ptr<vantelo::Style> attach(StyleBuilder& builder);
    /** Gives every main track of a style (e.g. one a song loaded) a recording instrument. */
    void instrument(vantelo::Style& style);

    void render(int blocks);
    /** Events since the last take, and forgets them. */
    std::vector<PlaybackRig::Event> take();
    long renderedSamples() const { return m_blocks * (long)m_blockSize; }
    /** Renders whole blocks until the rig has rendered past the sample of `tick`. */
    void renderUntil(double tick);

    vantelo::Settings::AutoReinstate m_threads { vantelo::AudioEngine::kOptionThreadsCount, 1 };
    vantelo::AudioEngine m_audio;
    std::vector<TestInstrument> m_instruments;
    std::unique_ptr<vantelo::Arranger> m_arranger;
    std::vector<PlaybackRig::Event> m_events;

private:
    void collect();

    int m_blockSize;
    long m_blocks = 0;
    juce::AudioBuffer<float> m_out;
    std::vector<std::shared_ptr<vantelo::Style>> m_attached;
};
} // namespace testing_support
