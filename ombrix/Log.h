#pragma once

#include <spdlog/spdlog.h>

#include <juce_core/juce_core.h>

namespace ombrix
{
/*  The sampler's log. The library singleton owns an asynchronous logger "logger" on
    its own thread pool and flushes every 3 seconds, writing to the console and to
    "log.txt". It is neither registered with spdlog nor made its default logger:
    the plug-in can share one spdlog with its host. Sampler code logs through log();
    until the first library starts it is spdlog's default logger. The reference
    stays valid for the process. Callable from any thread but the audio thread. Key
    texts are never logged.
*/
spdlog::logger& log();

/** Points the logger at the console and logFile (truncated), in place of what a
    previous library left; with a file that cannot be opened, the console alone.
    Called by the library singleton. */
void startLog(juce::File const& logFile);
} // namespace ombrix
