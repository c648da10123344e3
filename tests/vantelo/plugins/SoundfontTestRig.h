#pragma once

#include "kormi/Deleter.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/audio/SineSoundfont.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace soundfont_test
{
constexpr int kBlock = 64;
constexpr double kRate = 48000.0;

/*  An audio engine prepared offline (no device) with tracks that play SoundFont
    instruments, and a tiny sine SoundFont in a temporary home. Layer mask 7 unless
    the test asks otherwise.
*/
class Rig
{
public:
    /** ownHome false: the test keeps its own temporary home (content keys live there). */
    explicit Rig(int layerMask = 7, bool prepare = true, bool ownHome = true)
        : m_home(ownHome ? std::make_unique<testing_support::TempHome>() : nullptr),
          m_folder(m_home != nullptr ? m_home->folder() : juce::File::createTempFile("sf-rig")),
          m_layers(vantelo::AudioEngine::kOptionLayers, layerMask)
    {
        m_tiny = m_folder.getChildFile("fonts").getChildFile("tiny.sf2");
        EXPECT_TRUE(testing_support::writeSineSoundfont(m_tiny));
        m_engine = std::make_unique<vantelo::AudioEngine>();
        if (prepare)
            m_engine->prepareToPlay(kBlock, kRate);
    }

    ~Rig()
    {
        m_tracks.clear();
        m_instruments.clear();
        m_engine->releaseResources();
        m_engine.reset();
        testing_support::pumpMessages(1);
        if (m_home == nullptr)
            m_folder.deleteRecursively();
    }

    /** A new instrument on file at bank and program, played by a new track under the root. */
    std::shared_ptr<vantelo::SFInstrument> addInstrument(juce::File const& file, int bank = 0, int program = 0)
    {
        auto instrument = mtd::make_shared<vantelo::SFInstrument>();
        instrument->set(&file, bank, program);
        auto track = std::make_unique<vantelo::Track>();
        track->setName("Track " + juce::String((int) m_tracks.size() + 1));
        track->setInstrument(instrument, true);
        track->setAudioParent(m_engine.get(), -1);
        m_tracks.push_back(std::move(track));
        m_instruments.push_back(instrument);
        return instrument;
    }

    /** Renders one engine block; returns the master. */
    juce::AudioBuffer<float> const& render()
    {
        m_engine->createNextAudioBlock(nullptr);
        return m_engine->getOutputBuffer();
    }

    /** Renders n blocks and gathers one track's left channel. */
    std::vector<float> renderTrack(size_t track, int blocks, int channel = 0)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            render();
            auto const& buffer = m_tracks[track]->getOutputBuffer();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                out.push_back(buffer.hasBeenCleared() ? 0.0f : buffer.getSample(channel, i));
        }
        return out;
    }

    static float peak(std::vector<float> const& samples)
    {
        float p = 0.0f;
        for (float v : samples)
            p = std::max(p, std::abs(v));
        return p;
    }

    std::unique_ptr<testing_support::TempHome> m_home;
    juce::File m_folder;
    vantelo::Settings::AutoReinstate m_layers;
    juce::File m_tiny;
    std::unique_ptr<vantelo::AudioEngine> m_engine;
    std::vector<std::unique_ptr<vantelo::Track>> m_tracks;
    std::vector<std::shared_ptr<vantelo::SFInstrument>> m_instruments;
};

/** Counts what a node tells its listeners. */
struct CountingListener : vantelo::FluidSynth::Listener
{
    void onSountfontChanged(juce::File const&, int channel, int bank, int program) override
    {
        ++programs;
        last = { channel, bank, program };
    }
    void onEffectChanged(int, sf::Reverb const&, void const*) override { ++effects; }
    void onEffectChanged(int, sf::Chorus const&, void const*) override { ++effects; }
    void onPrepared(vantelo::FluidSynth*) override { ++prepared; }

    int programs = 0;
    int effects = 0;
    int prepared = 0;
    std::array<int, 3> last {};
};
} // namespace soundfont_test
