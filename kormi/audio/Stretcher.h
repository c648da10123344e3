#pragma once

#include <cstdint>

namespace kormi::stretch
{
/*  The time-stretch library as the stretch worker sees it: a function table per
    edition, Basic (Rubber Band's faster engine) and Pro (its finer engine).

    The worker drives an instance grain by grain:
        preroll(request)                    once after a restart: speed, pitch, reset
        loop: chunk = specifyGrain(request) the input frames [begin, end) wanted next,
                                            counted from position 0 of the input
                                            (negative frames are the silent lead-in)
              analyseGrain(data, stride)    data holds the chunk, channel c at data + c x stride
              synthesiseGrain(output)       the stretched frames now ready, with the input
                                            positions at their begin and end; a begin
                                            position that is not a number marks a grain
                                            without output
              next(request)                 advances the request
    The output positions are exact: output frame k of a chunk stands for input
    position begin + k x (end - begin) / frameCount, so the worker drops precisely the
    frames that belong to the lead-in before position 0.

    speed = tempo / source tempo (above 1 plays faster); pitch = frequency factor,
    exactly 1.0 for no transposition. An instance serves one thread at a time.
*/
struct Request
{
    double position = 0.0; // input frames
    double speed = 1.0;
    double pitch = 1.0;
    bool reset = false;
};

struct InputChunk
{
    int begin = 0;
    int end = 0;
};

struct OutputChunk
{
    float* data = nullptr;
    int frameCount = 0;
    std::intptr_t channelStride = 0;
    Request const* request[2] = { nullptr, nullptr }; // at the chunk's begin and end
};

struct Functions
{
    char const* edition;
    void* (*create)(int inputSampleRate, int outputSampleRate, int channels, int hopAdjust);
    void (*destroy)(void* instance);
    void (*preroll)(void* instance, Request& request);
    InputChunk (*specifyGrain)(void* instance, Request const& request, double bufferStartPosition);
    void (*analyseGrain)(void* instance, float const* data, std::intptr_t channelStride, int mutedFramesHead,
                         int mutedFramesTail);
    void (*synthesiseGrain)(void* instance, OutputChunk& output);
    void (*next)(void* instance, Request& request);
};

/** The largest input chunk an instance asks for, in frames. */
constexpr int MAX_CHUNK_FRAMES_S = 4096;
} // namespace kormi::stretch

kormi::stretch::Functions const* getFunctionsBungeeBasic();
kormi::stretch::Functions const* getFunctionsBungeePro();
