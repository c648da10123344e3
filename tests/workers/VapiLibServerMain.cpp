// The engine singleton with the real arranger, no audio device (the silent master clock
// drives playback), a temporary home and the remote-control server on (127.0.0.1, a
// free port the system gives: a copy of the application may hold 7977), for clients
// written in other languages. Its styles and pads working directories hold "/Remote.sty" and "/hit.wav".
// Prints "READY <port>". Standard input, one per line: "pad" assigns "/hit.wav" to pad 0;
// "quit" or the end of the input stops it.
// The two test kits are compiled here: their sources are batched into the test
// library, which brings its own main.
#include "support/TempHome.cpp"
#include "support/arranger/StyleBuilder.cpp"

#include "vantelo/engine/Lib.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/remote/RemoteModel.h"
#include "vapi/Server.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <thread>

namespace
{
bool writeContent(juce::File const& styles, juce::File const& pads)
{
    testing_support::StyleBuilder builder;
    auto& bass = builder.track("Bass");
    auto& main = builder.section("Main A", 100, 2);
    for (unsigned beat = 0; beat < 8; ++beat)
        builder.note(bass, main.m_start + beat * builder.beatTicks(), builder.beatTicks() / 2.0, 40);
    if (!styles.createDirectory() || !pads.createDirectory()
        || !builder.build()->write(styles.getChildFile("Remote.sty")))
        return false;
    juce::AudioBuffer<float> hit(1, 4410);
    hit.clear();
    hit.setSample(0, 0, 0.5f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = pads.getChildFile("hit.wav").createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(hit, 0, hit.getNumSamples());
}
} // namespace

int main()
{
    spdlog::set_default_logger(spdlog::stderr_logger_mt("vapi_libserver"));
    juce::ScopedJuceInitialiser_GUI juce;
    testing_support::TempHome home;
    auto const styles = home.folder().getChildFile("Content/Styles");
    auto const pads = home.folder().getChildFile("Content/Pads");
    if (!writeContent(styles, pads))
    {
        std::cout << "FAILED content" << std::endl;
        return 1;
    }
    {
        auto settings = vantelo::Settings::Manager::create();
        settings->setValue(vantelo::AudioEngine::kOptionState, "null");
        // No audio device clocks the arranger: the silent master clock's timer does.
        settings->setValue(vantelo::Settings::Id::midi_clock, "<lib::midi_clock mode=\"10\"/>");
        // Off while the engines are built: their server, on the default port, stays idle.
        settings->setValue(vantelo::Settings::Id::vapi_enabled, 0);
        settings->setValue(vantelo::Settings::Id::vapi_ip, "127.0.0.1");
        settings->setValue(vantelo::Settings::Id::styles_directory, styles.getFullPathName());
        settings->setValue(vantelo::Settings::Id::pads_directory, pads.getFullPathName());
        if (!settings->save())
        {
            std::cout << "FAILED settings" << std::endl;
            return 1;
        }
    }
    vantelo::Settings::resetToDefaults();
    vantelo::LoopbackMidiPorts ports;
    vantelo::lib::initialise(nullptr, ports);
    // The engines' server replaced by one on the same model that listens on a free port.
    auto* engines = Highlander<vantelo::lib>::instance();
    vapi::server* server = nullptr;
    if (engines != nullptr && engines->m_pRemoteModel != nullptr)
    {
        engines->m_pServer.reset();
        engines->m_pServer = std::make_unique<vapi::server>(*engines->m_pRemoteModel, uint16_t(0));
        vantelo::Settings::Manager::instance()->setValue(vantelo::Settings::Id::vapi_enabled, 1);
        engines->m_pServer->adapt();
        server = engines->m_pServer.get();
    }
    if (server == nullptr || !server->isRunning())
    {
        std::cout << "FAILED server" << std::endl;
        vantelo::lib::shutdown();
        return 1;
    }
    std::cout << "READY " << server->port() << std::endl;

    std::thread input([pads] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit")
        {
            if (line == "pad")
                juce::MessageManager::callAsync([pads] {
                    auto* arranger = Highlander<vantelo::Arranger>::instance();
                    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
                    if (preset != nullptr && preset->m_pPads != nullptr)
                        preset->m_pPads->assign(0, vantelo::ArrangerPad::AUDIO, pads.getChildFile("hit.wav"), nullptr);
                });
        }
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    input.join();
    vantelo::lib::shutdown();
    vantelo::Settings::resetToDefaults();
    return 0;
}
