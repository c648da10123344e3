/*
 * Wraps Rubber Band's real-time stretcher in two function tables that share every function but
 * create, which picks the engine. State lives in one heap Instance per create call, passed back as
 * an untyped pointer. Preroll must run first, since it sets the speed and both frame counters.
 * Each round then asks for input, feeds it, collects whatever output is ready and moves the
 * request on, with the input count and the output count advancing separately.
 */
#include "kormi/audio/Stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kormi::stretch
{
namespace
{
using RubberBand::RubberBandStretcher;

// Rubber Band in real-time mode, with the push/pull calls shaped as grains.
struct Instance
{
    // Frames per channel in the output buffer and also the stride between channels; more ready
    // output than this waits for the next synthesiseGrain.
    static constexpr int OUTPUT_CAPACITY_S = 16384;

    Instance(int rate, int channelCount, RubberBandStretcher::Options engine)
        : stretcher((size_t) rate, (size_t) channelCount,
                    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionPitchHighConsistency
                        | RubberBandStretcher::OptionChannelsTogether | engine),
          channels(channelCount), output((size_t) (channelCount * OUTPUT_CAPACITY_S), 0.0f),
          inputPointers((size_t) channelCount), outputPointers((size_t) channelCount)
    {
        // Must match the cap in specifyGrain, so that process never gets a larger block than
        // announced here.
        stretcher.setMaxProcessSize(MAX_CHUNK_FRAMES_S);
        for (int c = 0; c < channels; ++c)
            outputPointers[(size_t) c] = output.data() + (size_t) c * OUTPUT_CAPACITY_S;
    }

    RubberBandStretcher stretcher;
    int channels;
    double speed = 1.0;
    long long fed = 0; // input frames handed over, counted from input position 0
    long long produced = 0; // output frames retrieved since the preroll
    // Output frames that come out before input position 0 is reached.
    long long startDelay = 0;
    int chunkFrames = 0;
    std::vector<float> output;
    // Refilled by each analyseGrain, because the caller's data pointer and stride may change.
    std::vector<float const*> inputPointers;
    // Point into output, which must therefore never be resized.
    std::vector<float*> outputPointers;
    // Handed out by address from synthesiseGrain, so they live here and hold until its next call.
    Request begin, end;
};

// The engine is a template argument so that each edition yields a plain function pointer for its
// table.
template <RubberBandStretcher::Options Engine>
void* create(int inputSampleRate, int, int channels, int)
{
    return new Instance(inputSampleRate, std::max(1, channels), Engine);
}

void destroy(void* instance)
{
    delete static_cast<Instance*>(instance);
}

void preroll(void* p, Request& request)
{
    auto& self = *static_cast<Instance*>(p);
    self.stretcher.reset();
    self.speed = request.speed > 0.0 ? request.speed : 1.0;
    // Speed 2.0 gives ratio 0.5, half as many output frames as input. Both ratios are set before
    // the pad and the delay are queried, as these depend on them.
    self.stretcher.setTimeRatio(1.0 / self.speed);
    self.stretcher.setPitchScale(request.pitch > 0.0 ? request.pitch : 1.0);
    auto const pad = (long long) self.stretcher.getPreferredStartPad();
    self.startDelay = (long long) self.stretcher.getStartDelay();
    // Counting starts below zero, so the pad is requested as silent lead-in and real input begins
    // at frame 0.
    self.fed = -pad;
    self.produced = 0;
    request.position = (double) self.fed;
    request.reset = true;
}

InputChunk specifyGrain(void* p, Request const&, double)
{
    auto& self = *static_cast<Instance*>(p);
    auto required = (int) self.stretcher.getSamplesRequired();
    // With nothing required and nothing to retrieve, an empty chunk would stall the loop, so some
    // input is asked for anyway. With output still waiting, the chunk stays empty and the round
    // only drains.
    if (required == 0 && self.stretcher.available() <= 0)
        required = 256;
    self.chunkFrames = std::min(required, MAX_CHUNK_FRAMES_S);
    return { (int) self.fed, (int) (self.fed + self.chunkFrames) };
}

void analyseGrain(void* p, float const* data, std::intptr_t stride, int, int)
{
    auto& self = *static_cast<Instance*>(p);
    // An empty chunk is a drain round: nothing is fed and the input count stays put.
    if (self.chunkFrames <= 0)
        return;
    for (int c = 0; c < self.channels; ++c)
        self.inputPointers[(size_t) c] = data + c * stride;
    self.stretcher.process(self.inputPointers.data(), (size_t) self.chunkFrames, false);
    self.fed += self.chunkFrames;
}

void synthesiseGrain(void* p, OutputChunk& out)
{
    auto& self = *static_cast<Instance*>(p);
    // available() is -1 once a stream has finished, hence the floor at 0.
    auto const available = std::max(0, self.stretcher.available());
    auto const frames = (int) std::min<long long>(available, Instance::OUTPUT_CAPACITY_S);
    if (frames > 0)
        self.stretcher.retrieve(self.outputPointers.data(), (size_t) frames);

    out.data = self.output.data();
    out.frameCount = frames;
    out.channelStride = Instance::OUTPUT_CAPACITY_S;
    if (frames == 0)
        self.begin.position = std::numeric_limits<double>::quiet_NaN();
    else
        self.begin.position = (double) (self.produced - self.startDelay) * self.speed;
    // Output frames become input frames by multiplying with the speed: at speed 2.0 with a delay
    // of 1000, the first 500 frames span positions -2000 to -1000. The begin uses the same
    // formula, so consecutive chunks meet without a gap.
    self.end.position = (double) (self.produced + frames - self.startDelay) * self.speed;
    self.begin.speed = self.end.speed = self.speed;
    self.produced += frames;
    out.request[0] = &self.begin;
    out.request[1] = &self.end;
}

void next(void* p, Request& request)
{
    auto& self = *static_cast<Instance*>(p);
    request.position = (double) self.fed;
    request.reset = false;
}

// The faster engine's default "crisp" transient handling resets phases on detected
// onsets, which pulls a steady tone off pitch (by up to a third of a semitone between
// speeds 0.8 and 2.0); the mixed mode keeps steady partials smooth.
Functions const basic {
    "Basic",          &create<RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsMixed>,
    &destroy,         &preroll,
    &specifyGrain,    &analyseGrain,
    &synthesiseGrain, &next
};
Functions const pro { "Pro",
                      &create<RubberBandStretcher::OptionEngineFiner>,
                      &destroy,
                      &preroll,
                      &specifyGrain,
                      &analyseGrain,
                      &synthesiseGrain,
                      &next };
} // namespace
} // namespace kormi::stretch

kormi::stretch::Functions const* getFunctionsBungeeBasic()
{
    return &kormi::stretch::basic;
}

kormi::stretch::Functions const* getFunctionsBungeePro()
{
    return &kormi::stretch::pro;
}
