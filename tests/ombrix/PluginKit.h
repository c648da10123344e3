#pragma once

#include "LibraryFixture.h"

#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/Sound.h"
#include "ombrix/Sounds.h"
#include "ombrix/ipc/ipc.h"
#include "support/MessageLoop.h"
#include "support/ombrix/LayerKit.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace ombrix_testing
{
/*  The process's link token of the test programs. It is put in the environment once,
    before main and before any thread: setting or removing a variable while the log's
    thread reads the environment (its clock reads the time zone) can make that thread
    read a freed array.
*/
inline constexpr std::uint64_t kLinkToken = 0x0123456789abcdefull;
inline bool const kLinkTokenSet = ::setenv(ombrix::ipc::kTokenVariable, "0123456789abcdef", 1) == 0;

/** A host that counts what the plug-in tells it. */
struct FakeHost : ombrix::ipc::host
{
    int setClientCalls = 0;
    ombrix::ipc::client* client = nullptr;
    int percussionCalls = 0;
    bool percussion = false;
    int transposition = 0;
    int transpositionCalls = 0;
    /** The primary display's user area; unknown while the width is 0. */
    int displayWidth = 0;
    int displayHeight = 0;

    void set_client(ombrix::ipc::client* c) override
    {
        ++setClientCalls;
        client = c;
    }
    bool get_primary_display_user_area(int& width, int& height) override
    {
        if (displayWidth <= 0)
            return false;
        width = displayWidth;
        height = displayHeight;
        return true;
    }
    void set_percussion_instrument(bool p) override
    {
        ++percussionCalls;
        percussion = p;
    }
    char const* get_default_aes_key(int) override { return ""; }
    int get_transposition() override
    {
        ++transpositionCalls;
        return transposition;
    }
    /** The keys handed over, as (key code, modifier flags); taken when takesKeys. */
    std::vector<std::pair<int, int>> keys;
    bool takesKeys = true;
    bool key_pressed(int keyCode, int modifiers, int) override
    {
        keys.emplace_back(keyCode, modifiers);
        return takesKeys;
    }
};

/** A connect block for host carrying token. */
inline ombrix::ipc::ConnectBlock connectBlock(FakeHost& host, std::uint64_t token, std::uint32_t version = 8)
{
    ombrix::ipc::ConnectBlock block;
    block.version = version;
    block.setToken(token);
    block.hostAddress = reinterpret_cast<std::uintptr_t>(static_cast<ombrix::ipc::host*>(&host));
    return block;
}

/*  A processor in a temporary home, with instruments made of plain layers (no
    envelope or amplifier: a voice plays its sound as it is) over generated WAV files. */
class PluginFixture : public LibraryFixture
{
protected:
    PluginFixture() = default;
    ~PluginFixture() override { processor.reset(); }

    static constexpr std::uint64_t kToken = kLinkToken;

    std::unique_ptr<ombrix::PluginProcessor> processor = std::make_unique<ombrix::PluginProcessor>();

    /** A mono WAV of frames at rate, each sample from f. */
    juce::File wav(juce::String const& name, std::vector<float> const& frames, double rate = 48000.0)
    {
        auto const file = m_home.folder().getChildFile(name);
        testing_support::writeFloatWav(file, rate, { frames });
        return file;
    }

    juce::File constantWav(float value = 0.25f, int frames = 48000)
    {
        return wav("dc.wav", std::vector<float>(static_cast<size_t>(frames), value));
    }

    static std::shared_ptr<ombrix::Sound> makeSound(ombrix::Instrument& instrument, juce::File const& file,
                                                    int root = 60)
    {
        juce::WavAudioFormat format;
        auto* reader = format.createReaderFor(file.createInputStream().release(), true);
        auto* region = new ombrix::Region();
        region->file = file;
        region->lowKey = 0;
        region->highKey = 127;
        region->rootKey = root;
        region->start = 0;
        region->end = reader->lengthInSamples;
        return std::make_shared<ombrix::Sound::Sample>(reader, region, instrument.readAheadThread.get());
    }

    /** An instrument with layers plain layers, the first playing file on every key. */
    static std::shared_ptr<ombrix::Instrument> makeInstrument(juce::File const& file, int layers = 1, int polyphony = 8)
    {
        auto instrument = std::make_shared<ombrix::Instrument>();
        instrument->initialise();
        for (int i = 0; i < layers; ++i)
            instrument->layers.push_back(std::make_unique<ombrix::Synth>(false, polyphony));
        if (file != juce::File())
        {
            auto* layer = instrument->layers.front().get();
            auto sound = makeSound(*instrument, file);
            instrument->safeCallbackOnLayerSounds(layer, [&](ombrix::Synth* l, juce::Thread*) {
                auto map = std::make_shared<ombrix::Sounds::Map>();
                map->sounds.push_back(sound);
                l->sounds.add(std::move(map));
                return true;
            });
        }
        return instrument;
    }

    /** Whether the library's "log.txt" comes to hold text (within a second). */
    bool logContains(juce::String const& text) const
    {
        auto const file = workingFolder().getChildFile("Logs/log.txt");
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            ombrix::log().flush();
            if (file.loadFileAsString().contains(text))
                return true;
            juce::Thread::sleep(5);
        }
        return false;
    }

    /** One block of the given length with events at their offsets. */
    juce::AudioBuffer<float> block(std::vector<std::pair<int, juce::MidiMessage>> const& events = {}, int length = 512,
                                   int channels = 2)
    {
        juce::AudioBuffer<float> buffer(channels, length);
        juce::MidiBuffer midi;
        for (auto const& [at, m] : events)
            midi.addEvent(m, at);
        processor->processBlock(buffer, midi);
        return buffer;
    }
};
} // namespace ombrix_testing
