// The remote-control server's two costs that clients feel:
// - intake: client messages parsed, checked and dispatched per second on the server
//   thread, against the goal of 100,000 per second (a command handed to the message
//   thread, and a message for a read-only document, which is dropped after the checks);
// - notification latency: from a model change to its frame arriving at loopback clients,
//   at 1,000 changes per second, with 1 and with 16 clients; p50 and p99 against the
//   5 ms goal for p99.
// Run from an optimised build, pinned to one core:
//   taskset -c 0-11 build/release/bench/VapiServerBench
// (the server, notification and client threads each want a core of their own).
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double kIntakeGoalPerSecond = 100000.0;
constexpr double kLatencyGoalMs = 5.0;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double intakeRate(vapi::server& server, std::string const& payload, bool drain)
{
    constexpr int kMessages = 200000;
    constexpr int kBatch = 1000;
    auto const start = Clock::now();
    for (int i = 0; i < kMessages; i += kBatch)
    {
        for (int j = 0; j < kBatch; ++j)
            server.messageReceived(payload);
        // The commands run on the message thread as the application's would.
        if (drain)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    }
    return kMessages / secondsSince(start);
}

struct Latency
{
    double p50 = 0.0, p99 = 0.0;
    size_t frames = 0;
};

Latency notificationLatency(int clients)
{
    testing_support::FakeVapiModel model;
    vapi::server server(model, 0);
    server.adapt();
    constexpr int kChanges = 2000; // two seconds at 1,000 per second
    std::vector<Clock::time_point> madeAt(kChanges + 1);
    std::vector<std::vector<double>> latencies((size_t) clients);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> readers;
    for (int c = 0; c < clients; ++c)
    {
        readers.emplace_back([&, c] {
            testing_support::WsClient client;
            if (client.connect(server.port()) != 101)
                return;
            ++ready;
            for (;;)
            {
                auto const frame = client.receive(2000);
                if (!frame)
                    return;
                // Only tempo notifications count: the whole-tree frames of the
                // connections carry a tempo too, made long before any change.
                static std::string const prefix = R"({"id":11215,"value":{"id":58,"value":)";
                if (frame->payload.compare(0, prefix.size(), prefix) != 0)
                    continue;
                auto const value = std::atoi(frame->payload.c_str() + prefix.size());
                if (value < 1 || value > kChanges)
                    continue;
                latencies[(size_t) c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - madeAt[(size_t) value]).count());
                if (value == kChanges)
                    return;
            }
        });
    }
    while (ready.load() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the trees of the connections
    auto next = Clock::now();
    for (int i = 1; i <= kChanges; ++i)
    {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        madeAt[(size_t) i] = Clock::now();
        server.onTempoChanged(i);
    }
    for (auto& r : readers)
        r.join();
    std::vector<double> all;
    for (auto const& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    Latency result;
    result.frames = all.size();
    if (all.empty())
        return result;
    std::sort(all.begin(), all.end());
    result.p50 = all[all.size() / 2];
    result.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return result;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    spdlog::set_level(spdlog::level::off);
    testing_support::FakeVapiModel model;
    vapi::server server(model, 0);

    std::string const command = R"({"id":11215,"value":{"id":58,"value":120}})";
    std::string const readOnly = R"({"id":262828,"value":{"id":1,"value":{"file":"/a.mid","status":0}}})";
    std::printf("Intake (goal %.0f messages/s), best of three interleaved runs:\n", kIntakeGoalPerSecond);
    double commandBest = 0.0, readOnlyBest = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        commandBest = std::max(commandBest, intakeRate(server, command, true));
        readOnlyBest = std::max(readOnlyBest, intakeRate(server, readOnly, false));
    }
    std::printf("  tempo command, run on the message thread: %10.0f /s  (%.1fx goal)\n", commandBest,
                commandBest / kIntakeGoalPerSecond);
    std::printf("  read-only document, dropped:             %10.0f /s  (%.1fx goal)\n", readOnlyBest,
                readOnlyBest / kIntakeGoalPerSecond);

    std::printf("Notification latency at 1,000 changes/s (goal p99 < %.0f ms):\n", kLatencyGoalMs);
    for (int clients : { 1, 16 })
    {
        auto const l = notificationLatency(clients);
        std::printf("  %2d client(s): p50 %.3f ms, p99 %.3f ms (%.2f of the goal), %zu frames\n", clients, l.p50, l.p99,
                    l.p99 / kLatencyGoalMs, l.frames);
    }
    return 0;
}
