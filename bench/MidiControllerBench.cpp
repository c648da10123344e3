// A note from a loopback MIDI input through the controllers to the melody tracks of
// the real arranger (offline, test instruments on the four tracks): one note-on and
// its note-off per iteration, unmapped (the music road: keyboard state, chord seeker,
// zones, live records, delivery) and mapped (the map's look-up and its function, the
// consume flag on). Reports the cost per message and its share of the wire time of a
// three-byte MIDI message at 31250 baud (0.96 ms), the budget a controller must keep
// well inside. The instruments' queues are emptied by a rendered block every 256
// notes, outside the timing.
#include "support/audio/TestInstrument.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/music/Scale.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
using namespace vantelo;

constexpr double kWireTimeS = 3.0 * 10.0 / 31250.0; // 10 bits per byte
constexpr int kBlock = 512;

class Rig
{
public:
    Rig()
    {
        Scale::createScales();
        m_ports.addInput("Keys");
        m_devices.m_devicesInfo = { { "Keys", "Keys", MidiInputDevices::ROLE_MAIN, true } };
        m_devices.openAll();
        m_seeker = std::make_unique<ChordSeeker>();
        m_audio.prepareToPlay(kBlock, 48000.0);
        m_arranger = std::make_unique<Arranger>(m_time);
        m_arranger->initialise();
        for (auto* track : m_arranger->preset()->m_pMelody->m_tracks)
        {
            m_instruments.push_back(testing_support::makeTestInstrument());
            track->setInstrument(m_instruments.back().instrument, false);
        }
        m_controllers = std::make_unique<MidiControllers>();
        auto map = juce::parseXML(R"(<lib::midi_controls_map><play note="36" channel="1"/></lib::midi_controls_map>)");
        m_controllers->main().functional().fromXmlElement(map.get(), "lib::midi_controls_map");
        m_out.setSize(2, kBlock);
    }

    ~Rig()
    {
        m_controllers.reset();
        m_arranger.reset();
        m_audio.releaseResources();
        m_seeker.reset();
        m_devices.closeAll();
        Scale::deleteScales();
    }

    void note(int key)
    {
        m_ports.feed("Keys", juce::MidiMessage::noteOn(1, key, (juce::uint8) 100));
        m_ports.feed("Keys", juce::MidiMessage::noteOff(1, key));
    }

    void render()
    {
        juce::AudioIODeviceCallbackContext context;
        m_out.clear();
        m_audio.audioDeviceIOCallbackWithContext(nullptr, 0, m_out.getArrayOfWritePointers(), 2, kBlock, context);
    }

private:
    testing_support::ManualMidiTime m_time;
    LoopbackMidiPorts m_ports { m_time };
    MidiInputDevices m_devices { m_ports };
    std::unique_ptr<ChordSeeker> m_seeker;
    AudioEngine m_audio;
    std::unique_ptr<Arranger> m_arranger;
    std::vector<testing_support::TestInstrument> m_instruments;
    std::unique_ptr<MidiControllers> m_controllers;
    juce::AudioBuffer<float> m_out;
};

void run(benchmark::State& state, int key)
{
    Rig rig;
    int64_t notes = 0;
    for (auto _ : state)
    {
        rig.note(key);
        if (++notes % 256 == 0)
        {
            state.PauseTiming();
            rig.render();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(notes * 2);
    // Rate counters divide by the elapsed time; inverted they give time per unit.
    auto const perTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_message"] = benchmark::Counter((double) notes * 2.0 / 1e9, perTime);
    state.counters["wire_time_share"] = benchmark::Counter((double) notes * 2.0 * kWireTimeS, perTime);
}

void BM_UnmappedNoteToMelodyTracks(benchmark::State& state)
{
    run(state, 72);
}

void BM_MappedNoteToItsFunction(benchmark::State& state)
{
    run(state, 36);
}

BENCHMARK(BM_UnmappedNoteToMelodyTracks)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MappedNoteToItsFunction)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
