#pragma once

#include <cmath>

#include "support/arranger/StyleBuilder.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <functional>
#include <memory>
#include <vector>

namespace testing_support
{
/*  The least style player: owns a running preset and starts and stops its engine;
    every other request is accepted as it is.
*/
class TestArranger : public vantelo::IArranger
{
public:
    TestArranger() { m_tempoReports.reserve(1024); }
    Preset* preset() override { return &m_preset; }
    bool play() override;
    void stop() override;
    bool setSection(vantelo::Style::Section const* section, unsigned) override;
    void updateManualBass(Preset*) override {}
    bool prepareTimerCallback() override { return true; }
    bool trySwitchSuccessor() override { return true; }
    void onCursorTempoChanged(int bpm) override
    {
        if (m_tempoReports.size() < m_tempoReports.capacity())
            m_tempoReports.push_back(bpm);
    }

    Preset m_preset;
    Engine* m_pEngine = nullptr;
    int m_stops = 0;
    std::vector<int> m_tempoReports;
};

/*  A style played offline: an audio engine prepared without a device (48 kHz, 512 by
    default), the built style under it with a recording instrument on every main
    track, and a playback engine owned by a TestArranger. render() runs device
    callbacks (the engine's timer first, as on the device) and collects the MIDI each
    track's instrument received with its absolute sample.
*/
class PlaybackRig
{
public:
    struct Event
    {
        int track;
        juce::MidiMessage message;
        long sample;
    };

    PlaybackRig(StyleBuilder& builder, int blockSize = 512, double sampleRate = 48000.0);
    /*  A style made elsewhere (read from a file, say) by makeStyle, called once the audio
        engine exists, as the application reads styles: SoundFont instruments join its
        graph. With ownInstruments the tracks keep the instruments they have, and only
        their audio is heard (m_blockPeaks); otherwise a recording instrument replaces
        each main track's. */
    PlaybackRig(std::function<std::shared_ptr<vantelo::Style>()> const& makeStyle, bool ownInstruments,
                int blockSize = 512, double sampleRate = 48000.0);
    /** A style made elsewhere (read from a file, say): its main tracks get recording instruments too. */
    explicit PlaybackRig(std::shared_ptr<vantelo::Style> style, int blockSize = 512, double sampleRate = 48000.0);
    /** Two styles under the same audio engine: the first is the running preset's, m_other waits. */
    PlaybackRig(StyleBuilder& builder, StyleBuilder& other, int blockSize = 512, double sampleRate = 48000.0);
    ~PlaybackRig();

    void play(vantelo::Style::Section const* section = nullptr);
    /*  A style added while the rig plays, as the arranger adds one loaded then: bypassed
        under the prepared engine until the engine takes it over; it becomes m_other. With
        ownInstruments its tracks keep their instruments, as in the constructor. */
    void addWaitingStyle(std::shared_ptr<vantelo::Style> style, bool ownInstruments);
    void render(int blocks);
    /** Events since the last take, and forgets them. */
    std::vector<Event> take();
    long renderedSamples() const { return m_blocks * (long) m_blockSize; }

    vantelo::Settings::AutoReinstate m_threads { vantelo::AudioEngine::kOptionThreadsCount, 1 };
    vantelo::AudioEngine m_audio;
    std::shared_ptr<vantelo::Style> m_style;
    std::shared_ptr<vantelo::Style> m_other;
    std::vector<TestInstrument> m_instruments;
    TestArranger m_arranger;
    vantelo::IArranger::Engine m_engine;
    std::vector<Event> m_events;
    /** The master output's peak of every block rendered, both channels. */
    std::vector<float> m_blockPeaks;
    /** With m_keepAudio, the master output's samples of every block rendered since, per channel. */
    bool m_keepAudio = false;
    std::vector<float> m_audioOut[2];

private:
    void collect();
    std::shared_ptr<vantelo::Style> attach(StyleBuilder& builder);
    std::shared_ptr<vantelo::Style> attach(std::shared_ptr<vantelo::Style> style, bool ownInstruments);
    void prepare(double sampleRate);

    int m_blockSize;
    long m_blocks = 0;
    juce::AudioBuffer<float> m_out;
};

/** Samples per tick of a style at PPQ 768 played at 120 bpm and 48 kHz (31.25). */
constexpr double kSamplesPerTick = 60.0 / (120.0 * 768.0) * 48000.0;

/** The sample a tick falls on at kSamplesPerTick. */
inline long sampleOf(double tick)
{
    return std::lround(tick * kSamplesPerTick);
}

/** Renders whole blocks until the rig has rendered past the sample of `tick`. */
inline void renderUntil(PlaybackRig& rig, double tick)
{
    while (rig.renderedSamples() < sampleOf(tick))
        rig.render(1);
}
} // namespace testing_support
