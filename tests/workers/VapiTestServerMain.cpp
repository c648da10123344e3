// The remote-control server over a fake model, for clients written in other languages.
// Listens on 127.0.0.1 at an ephemeral port and prints "READY <port>". An optional
// argument names a folder whose "work" and "bundle" sub-folders hold the kinds' working
// directories (folders named by kind number). Standard input raises model events, one
// per line: "tempo <bpm>", "transposition <semitones>", "message <bytes>" (a progress
// message of that length); "quit" or the end of the input stops it.
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <juce_events/juce_events.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

int main(int argc, char** argv)
{
    // Standard output carries only the READY line; the log goes to standard error.
    spdlog::set_default_logger(spdlog::stderr_logger_mt("vapi_testserver"));
    juce::ScopedJuceInitialiser_GUI juce;
    testing_support::FakeVapiModel model;
    if (argc > 1)
    {
        juce::File const base(juce::String::fromUTF8(argv[1]));
        model.m_root = base.getChildFile("work");
        model.m_bundle = base.getChildFile("bundle");
    }
    auto server = std::make_unique<vapi::server>(model, 0);
    server->adapt();
    if (!server->isRunning())
    {
        std::cout << "FAILED" << std::endl;
        return 1;
    }
    std::cout << "READY " << server->port() << std::endl;

    std::thread input([&server] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            std::istringstream words(line);
            std::string word;
            int number = 0;
            words >> word >> number;
            if (word == "quit")
                break;
            juce::MessageManager::callAsync([&server, word, number] {
                if (word == "tempo")
                    server->onTempoChanged(number);
                else if (word == "transposition")
                    server->onTranspositionChanged(number);
                else if (word == "message")
                    server->progress(nullptr, nullptr, std::string((size_t) std::max(0, number), 'm').c_str(), nullptr,
                                     nullptr);
            });
        }
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    input.join();
    server.reset();
    return 0;
}
