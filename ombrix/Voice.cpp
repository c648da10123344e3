/*
 * Renders one playing note block by block and frees the voice when the note ends. A block takes a
 * speed from the pitch processors, reads source frames at that speed into a private stereo buffer,
 * applies the short fade, runs the sound's chain and then the voice's chain, and adds the result
 * to the output. Two or four voices on one chain go through the same steps together. The frame
 * count carries the state between steps: -1 means nothing was rendered, 0 or a short count means
 * the source has ended, and a full count keeps the voice alive. The voice must be prepared before
 * it renders, as its block size is the limit for one pass.
 */
#include "ombrix/Voice.h"

#include "ombrix/Ahead.h"
#include "ombrix/Modulator.h"
#include "ombrix/OfflineRender.h"
#include "ombrix/Settings.h"
#include "ombrix/Simd.h"
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"
#include "ombrix/VoicesRecorder.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Portamento.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ombrix
{
namespace
{
// Speeds outside this range would overflow the frame arithmetic; they are far beyond
// any pitch a sampler plays (±160 semitones).
constexpr double kMinimumSpeed = 1.0e-4;
constexpr double kMaximumSpeed = 1.0e4;

/** The AHDSR that drives an AMP's gain, or null. */
Modulator* gainEnvelope(Processor* amp)
{
    // A modulator belongs to the gain by pointer identity of its target, so an AHDSR on another
    // parameter of the same AMP is passed over. A bypassed envelope is returned too; callers test
    // for that themselves.
    const auto* gain = amp->floatParameter(Processor::AMP::Gain);
    for (int i = 0; i < amp->numModulators(); ++i)
        if (auto* m = amp->modulator(i); m->getClass() == Modulator::AHDSRClass && m->target == gain)
            return m;
    return nullptr;
}

/** The first AMP of the chain, or null. */
Processor* firstAmp(Chain& chain)
{
    for (int i = 0; i < chain.numProcessors(); ++i)
        if (chain.processor(i)->getClass() == Processor::AMPClass)
            return chain.processor(i);
    return nullptr;
}

// Called for the sound's chain and then for the voice's chain on the same ratios, so the second
// works on what the first left there. A null chain leaves the ratios as they are.
void processPitch(Chain* chain, Chain::Subscriber* s, FlexArray& ratios, int sampleCount)
{
    if (chain == nullptr)
        return;
    for (int i = 0; i < chain->numProcessors(); ++i)
        if (auto* p = chain->processor(i); !p->isBypassed())
            p->processFirstPitchRatio(s, ratios, sampleCount); // the block plays at its first sample's rate
}

/** The input frames a block of sampleCount outputs reads at speed, with the
    interpolator's tail. */
std::int64_t framesFor(const Voice& v, double speed, int sampleCount)
{
    // Rounds up, so a fractional read position never asks for too little: 100 outputs at speed
    // 1.25 need 125 frames, plus the tail, plus one.
    return static_cast<std::int64_t>(std::ceil(sampleCount * speed)) + v.left.getForwardTail() + 1;
}

/** Offline: asks for fills and waits for the thread until the voice has staged what
    the block reads (at most what staging holds), the stream has drained, or
    OfflineRender::kWaitMs pass. */
void awaitStream(Voice& v, double speed, int sampleCount)
{
    auto* buffer = v.sound->getAhead_v2Buffer();
    auto* thread = buffer != nullptr ? buffer->thread() : nullptr;
    if (thread == nullptr || !thread->isThreadRunning())
        return;
    // Without the cap, a high speed could want more than staging can hold, and the loop would run
    // to its deadline on each block.
    const auto wanted =
        static_cast<int>(std::min<std::int64_t>(framesFor(v, speed, sampleCount), Ahead_v2::Buffer::kReadyFrames));
    const auto deadline = juce::Time::getMillisecondCounter() + OfflineRender::kWaitMs;
    for (;;)
    {
        if (v.stage(Ahead_v2::Buffer::kReadyFrames) >= wanted || v.drained())
            return;
        const auto now = juce::Time::getMillisecondCounter();
        // This test must come before the subtraction below: the counter is unsigned, so a deadline
        // already passed would give a huge wait instead of a negative one.
        if (now >= deadline)
            return;
        v.requestFill();
        if (!thread->waitUntilIdle(static_cast<int>(deadline - now)))
            return;
        if (v.stage(Ahead_v2::Buffer::kReadyFrames) < wanted && !v.drained())
            juce::Thread::sleep(1); // served, yet short: the fill may have found the rings busy
    }
}

/** Offline, read-ahead implementation 1: waits until the cache holds what the block
    reads, and the whole loop it may wrap into, or OfflineRender::kWaitMs pass. */
void awaitCache(Voice& v, Ahead::Buffer& cache, double speed, int sampleCount)
{
    auto* thread = cache.thread();
    if (thread == nullptr || !thread->isThreadRunning())
        return;
    const auto& region = *v.sound->region();
    // The same conditions as the looping test in renderCached; the two must agree, or this would
    // wait for a loop that is not played, or skip one that is.
    const bool looping = region.loop.mode == Region::Loop::continuous && region.loop.end - region.loop.start >= 16
                         && !v.forceOneShotMode();
    std::int64_t needed = v.position + framesFor(v, speed, sampleCount);
    // wrap() in renderCached copies the loop up to its end and refuses while the cache stops short
    // of it, so the whole loop is needed even when this block reads only its first frames.
    if (looping)
        needed = std::max(needed, region.loop.end);
    // A block near the end of the source asks for frames past the cache's length, which can never
    // be filled; without this cap it would wait out the full time.
    needed = std::min(needed, cache.length());
    const auto deadline = juce::Time::getMillisecondCounter() + OfflineRender::kWaitMs;
    while (cache.filled() < needed)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return;
        {
            const Ahead::Request request(cache); // queues the buffer as it goes
        }
        // The request's scope is closed by now, so the buffer is queued before the wait begins.
        thread->waitUntilIdle(static_cast<int>(deadline - now));
    }
}
} // namespace

// The read-ahead implementation is chosen here, once per voice. The loop buffers are allocated now
// because only the cached path uses them, and it runs during rendering, where it should not
// allocate.
Voice::Voice(Synth* owner, int slot)
    : layer(owner), index(slot), streaming(static_cast<int>(Settings::getValue(Settings::lib_read_ahead_impl)) != 1)
{
    if (!streaming)
        for (auto& b : m_loopBuffers)
            b.reset(new float[kLoopBufferFrames]());
    left.reset();
    right.reset();
}

Voice::~Voice()
{
    // Not deferred: the voice is going away, so it waits until the thread is done with the sound.
    free(false);
}

// The size given here is the largest block rendered in one pass; renderNextBlock splits longer
// spans. With a size of zero or less the voice stays silent.
void Voice::prepareToPlay(double rate, int size)
{
    sampleRate = rate;
    blockSize = size;
    buffer.setSize(2, std::max(size, 0));
    pitchRatios.prepare(size);
    setInterpolationType(layer != nullptr ? layer->intValue(Synth::InterMode) : Interpolator::linear);
}

// Null is a normal answer: for a voice on the cached path, without a sound, or whose sound has no
// stream buffer or thread.
Ahead_v2::Thread* Voice::readAheadThread() const noexcept
{
    if (!streaming || sound == nullptr)
        return nullptr;
    auto* b = sound->getAhead_v2Buffer();
    return b != nullptr ? b->thread() : nullptr;
}

void Voice::setInterpolationType(int type)
{
    left.setType(type);
    right.setType(type);
}

// Bit 16 of the trigger makes a looped sound play through once. Both render paths ask here before
// they wrap, and stopNote withholds the note-off for the same bit.
bool Voice::forceOneShotMode()
{
    return chain != nullptr && (chain->intValue(Chain::Trigger) & 16) != 0;
}

// Sets the fade up without touching the audio; renderSourceAt applies it over the next blocks and
// sourceSpeed frees the voice once the gain reaches zero. The length is truncated, and 0.005f lies
// just under 0.005, so 48000 Hz gives 239 frames, not 240.
void Voice::fadeOut() noexcept
{
    state = Fade;
    fadeGain = 1.0f;
    fadeRemaining = static_cast<std::int32_t>(sampleRate * static_cast<double>(0.005f));
}

// Deferred, the sound is offered to its read-ahead thread, so that dropping the last reference,
// and with it the sound's destructor, does not fall to the caller. If neither thread takes it, the
// reference is dropped here after all.
void Voice::releaseSound(bool deferred) noexcept
{
    if (sound == nullptr)
        return;
    // Stopping comes first in both modes: the stream must not go on asking for frames of a sound
    // that is being given up.
    stop();
    if (!deferred)
        waitForThread(); // the sound may go here: the thread must be done with it
    if (deferred)
    {
        if (auto* b = sound->getAhead_v2Buffer(); b != nullptr && b->thread() != nullptr && b->thread()->release(sound))
            return;
        if (auto* b = sound->getAheadBuffer(); b != nullptr && b->thread() != nullptr && b->thread()->release(sound))
            return;
    }
    sound.reset();
}

// A negative note marks the place as free, for findFreeVoice as well as for renderNextBlock
// between pieces. Calling this on a voice that is already free is harmless, since each pointer is
// tested first.
void Voice::free(bool deferred) noexcept
{
    note = -1;
    if (layer != nullptr)
        layer->voiceFreed(index);
    // The subscribers first: the sound's own one belongs to the sound's chain.
    if (subscriber != nullptr)
        subscriber->busy = false;
    if (soundSubscriber != nullptr)
        soundSubscriber->busy = false;
    subscriber = nullptr;
    soundSubscriber = nullptr;
    releaseSound(deferred);
}

// Kill frees at once, Fade starts the short fade, and Release leaves the ending to the gain
// envelope if the first AMP has an active one. A Release without such an envelope, or without a
// chain or subscriber, falls through to the fade.
void Voice::stopNote(Off mode)
{
    switch (mode)
    {
        case Kill: free(); return;
        case Release:
        {
            if (subscriber == nullptr || chain == nullptr)
                break;
            const int trigger = chain->intValue(Chain::Trigger);
            const bool oneShot = sound != nullptr && sound->region()->loop.mode == Region::Loop::oneShot;
            // With trigger bit 2, 16 or 32, or a one-shot region, the chain is not told of the key
            // release, so its envelopes do not enter their release from here. The state still
            // becomes Release.
            if ((trigger & (2 | 16 | 32)) == 0 && !oneShot)
                chain->noteOff(subscriber);
            state = Release;
            if (auto* amp = firstAmp(*chain); amp != nullptr && !amp->isBypassed())
                if (auto* envelope = gainEnvelope(amp); envelope != nullptr && !envelope->isBypassed())
                    return; // the envelope's release ends the voice
            break;
        }
        case Fade:
        default: break;
    }
    fadeOut();
}

// Needs a chain and a subscriber, which the render entry points check. One finished gain envelope
// or one finished glide is enough to end the voice, even if other processors are still active.
bool Voice::envelopeOrGlideEnded()
{
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        if (p->isBypassed())
            continue;
        if (p->getClass() == Processor::AMPClass)
        {
            auto* envelope = gainEnvelope(p);
            if (envelope == nullptr || envelope->isBypassed())
                continue;
            if (auto* c = contextOf<Modulator::AHDSR::Cxt>(subscriber, envelope->index);
                c != nullptr && c->stage == Modulator::AHDSR::Idle)
                return true;
        }
        else if (p->getClass() == Processor::PortamentoClass)
        {
            // A level near zero alone is not the end: a glide may pass through it or be held
            // there, so the glide must also be neither running nor frozen.
            if (auto* c = contextOf<Processor::Portamento::Cxt>(subscriber, p->index);
                c != nullptr && std::abs(c->level) < 0.0001f && !c->gliding && !c->frozen)
                return true;
        }
    }
    return false;
}

void Voice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int sampleCount) noexcept
{
    if (sound == nullptr || subscriber == nullptr || chain == nullptr || blockSize <= 0)
        return;
    // Larger spans than prepared go in prepared-size pieces.
    while (sampleCount > blockSize)
    {
        renderNextBlock(output, startSample, blockSize);
        // The piece just rendered may have ended the note and freed the voice, which leaves no
        // sound or subscriber for the rest of the span.
        if (note < 0)
            return;
        startSample += blockSize;
        sampleCount -= blockSize;
    }
    const int produced = renderSource(sampleCount);
    if (produced < 0)
        return;
    // With no frames the chains are skipped, but finishBlock still has to run, because it frees
    // the ended voice.
    if (produced >= 1)
    {
        runSoundChain(produced);
        chain->process(subscriber, buffer, produced);
    }
    finishBlock(output, startSample, sampleCount, produced);
}

void Voice::renderPair(Voice& a, juce::AudioBuffer<float>& outputA, Voice& b, juce::AudioBuffer<float>& outputB,
                       int startSample, int sampleCount)
{
    auto ready = [sampleCount](const Voice& v) {
        return v.sound != nullptr && v.subscriber != nullptr && v.chain != nullptr && sampleCount <= v.blockSize;
    };
    // Both voices must share a chain and fit the block in one pass, since splitting is done only
    // by renderNextBlock. The same voice given twice would overwrite its own buffer, so it also
    // takes the single path.
    if (&a == &b || a.chain != b.chain || !ready(a) || !ready(b))
    {
        a.renderNextBlock(outputA, startSample, sampleCount);
        b.renderNextBlock(outputB, startSample, sampleCount);
        return;
    }
    // The frames of both first (neither voice's source reads what the other's chain
    // touches), then the chain for both at once, then each adds its block in turn.
    Voice* const both[2] = { &a, &b };
    int produced[2];
    renderSources(both, 2, sampleCount, produced);
    const int producedA = produced[0];
    const int producedB = produced[1];
    if (producedA >= 1)
        a.runSoundChain(producedA);
    if (producedB >= 1)
        b.runSoundChain(producedB);
    runChainsOfPair(a, producedA, b, producedB);
    // Tested against 0, not 1: a voice that produced nothing still needs finishBlock to free it,
    // while -1 marks one that waits or is already free.
    if (producedA >= 0)
        a.finishBlock(outputA, startSample, sampleCount, producedA);
    if (producedB >= 0)
        b.finishBlock(outputB, startSample, sampleCount, producedB);
}

void Voice::runChainsOfPair(Voice& a, int producedA, Voice& b, int producedB)
{
    // The pair shares one frame count, so voices that end at different points run alone: 512 and
    // 512 go together, 512 and 300 one after the other.
    if (producedA >= 1 && producedA == producedB)
        a.chain->processPair(a.subscriber, a.buffer, b.subscriber, b.buffer, producedA);
    else
    {
        if (producedA >= 1)
            a.chain->process(a.subscriber, a.buffer, producedA);
        if (producedB >= 1)
            b.chain->process(b.subscriber, b.buffer, producedB);
    }
}

void Voice::renderQuad(Voice* const (&voices)[4], juce::AudioBuffer<float>* const (&outputs)[4], int startSample,
                       int sampleCount)
{
    bool together = true;
    for (int v = 0; v < 4; ++v)
    {
        auto const& voice = *voices[v];
        // Comparing with the first voice's chain and testing for null together ensure that all
        // four have one and the same chain.
        together = together && voice.sound != nullptr && voice.subscriber != nullptr && voice.chain == voices[0]->chain
                   && voice.chain != nullptr && sampleCount <= voice.blockSize;
        for (int w = 0; w < v; ++w)
            together = together && voices[w] != voices[v];
    }
    if (!together)
    {
        // The pairs test their own voices again, so if only the last voice is unfit, the first two
        // are still rendered together.
        renderPair(*voices[0], *outputs[0], *voices[1], *outputs[1], startSample, sampleCount);
        renderPair(*voices[2], *outputs[2], *voices[3], *outputs[3], startSample, sampleCount);
        return;
    }
    // As a pair renders: every source first, then the chains, then each voice's block in turn.
    int produced[4];
    renderSources(voices, 4, sampleCount, produced);
    for (int v = 0; v < 4; ++v)
        if (produced[v] >= 1)
            voices[v]->runSoundChain(produced[v]);
    // With counts of 512, 512, 512 and 200, the first two voices still share a pass and the last
    // two run singly.
    if (produced[0] >= 1 && produced[1] == produced[0] && produced[2] == produced[0] && produced[3] == produced[0])
        voices[0]->chain->processQuad(
            { voices[0]->subscriber, voices[1]->subscriber, voices[2]->subscriber, voices[3]->subscriber },
            { &voices[0]->buffer, &voices[1]->buffer, &voices[2]->buffer, &voices[3]->buffer }, produced[0]);
    else
    {
        runChainsOfPair(*voices[0], produced[0], *voices[1], produced[1]);
        runChainsOfPair(*voices[2], produced[2], *voices[3], produced[3]);
    }
    for (int v = 0; v < 4; ++v)
        if (produced[v] >= 0)
            voices[v]->finishBlock(*outputs[v], startSample, sampleCount, produced[v]);
}

// Keeps -1 apart from 0: on -1 the source is not read and the position stays, on 0 the source has
// nothing more to give.
int Voice::renderSource(int sampleCount)
{
    const double speed = sourceSpeed(sampleCount);
    return speed < 0.0 ? -1 : renderSourceAt(speed, sampleCount);
}

// Takes at most four voices, the size of the local arrays. All speeds are found first, so the read
// positions of the sounding voices can be planned together before frames are read.
void Voice::renderSources(Voice* const* voices, int count, int sampleCount, int* produced)
{
    // A voice's speed and its frames touch nothing of another voice's: each voice's
    // pitch processors still run before its frames, and the voices keep their order.
    double speeds[4] = { -1.0, -1.0, -1.0, -1.0 };
    Interpolator* lefts[4] = {};
    // On the stack, so that every group's plans are written and read in the same memory.
    PositionPlan group[4];
    PositionPlan* plans[4] = {};
    int planned = 0;
    double plannedSpeeds[4] = {};
    for (int v = 0; v < count; ++v)
    {
        speeds[v] = voices[v]->sourceSpeed(sampleCount);
        if (speeds[v] < 0.0)
            continue;
        // Silent voices are left out and the rest packed: speeds of 1.0, -1.0, 2.0 and 0.5 fill
        // three plan slots, for voices 0, 2 and 3. The index into speeds therefore differs from
        // the index into plans.
        lefts[planned] = &voices[v]->left;
        plans[planned] = &group[planned];
        plannedSpeeds[planned++] = speeds[v];
    }
    if (planned >= 2)
        Interpolator::planStereo(lefts, plans, plannedSpeeds, planned, sampleCount);
    for (int v = 0; v < count; ++v)
        produced[v] = speeds[v] < 0.0 ? -1 : voices[v]->renderSourceAt(speeds[v], sampleCount);
    // The plans live on this function's stack, so no interpolator may keep one beyond the return.
    for (int v = 0; v < planned; ++v)
        lefts[v]->dropPlan(); // a voice that read no frames left its plan unused
}

// Returns -1 when there is nothing to render. It runs the pitch processors of both chains, so the
// callers ask once per block and pass the result on.
double Voice::sourceSpeed(int sampleCount)
{
    // A "Note Off" trigger sounds only once the key and the pedal are up.
    if ((chain->intValue(Chain::Trigger) & 2) != 0 && (keyDown || sustainPedalDown))
        return -1.0;

    // Must come before the pitch processors, as free() clears the subscribers they use.
    if (envelopeOrGlideEnded() || (state == Fade && fadeGain <= 0.0f))
    {
        free();
        return -1.0;
    }

    pitchRatios.setSingle(1.0f);
    processPitch(sound->chain.get(), soundSubscriber, pitchRatios, sampleCount);
    processPitch(chain, subscriber, pitchRatios, sampleCount);
    // The three ratios multiply into source frames per output sample: a base ratio of 2, a wheel
    // ratio of 1.5 and a pitch ratio of 0.5 give 1.5.
    const double speed = baseRatio * static_cast<double>(wheelRatio) * static_cast<double>(pitchRatios.at(0));
    // The clamp alone would let a NaN through, since its comparisons are all false, so a value
    // that is not finite becomes normal speed first.
    return std::isfinite(speed) ? std::clamp(speed, kMinimumSpeed, kMaximumSpeed) : 1.0;
}

// Fills the buffer for the whole block and returns how many of its frames are real. The fade is
// applied here, ahead of both chains, so they receive the already faded source.
int Voice::renderSourceAt(double speed, int sampleCount)
{
    bool underrun = false;
    const int produced =
        streaming ? renderStreamed(speed, sampleCount, underrun) : renderCached(speed, sampleCount, underrun);
    if (underrun)
    {
        ++underruns;
        // Counts blocks, not missing frames. Relaxed order is enough for a plain counter that
        // guards no other data.
        if (layer != nullptr)
            layer->underrunBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    // The recorder in finishBlock copies the whole block, not just the produced frames, so the
    // rest must not hold audio of an earlier block.
    if (produced < sampleCount)
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear(buffer.getWritePointer(ch, produced), sampleCount - produced);

    if (fadeRemaining.has_value())
    {
        const int r = *fadeRemaining;
        if (r < 1)
        {
            buffer.clear();
        }
        else
        {
            // The fade is linear across blocks. With 240 frames left, gain 1 and 60 produced, the
            // block ends at 180/240 = 0.75; the next 60 end at 0.75 * 120/180 = 0.5. The next
            // block starts from the stored gain, so there is no step between them.
            const int k = std::min(r, produced);
            const float g1 = fadeGain * static_cast<float>(r - k) / static_cast<float>(r);
            // Zero produced frames would divide by zero in the step.
            if (k > 0)
            {
                const float step = (g1 - fadeGain) / static_cast<float>(k);
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* d = buffer.getWritePointer(ch);
                    for (int i = 0; i < k; ++i)
                        d[i] *= fadeGain + static_cast<float>(i) * step;
                }
            }
            // The fade ends inside this block: with 240 frames left and 512 produced, the last 272
            // are silenced.
            if (produced > r)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::clear(buffer.getWritePointer(ch, r), produced - r);
            fadeGain = g1;
            fadeRemaining = r - k;
        }
    }
    return produced;
}

// Runs before the voice's chain, which takes the output of this one from the same buffer.
void Voice::runSoundChain(int produced)
{
    if (sound->chain != nullptr)
        sound->chain->process(soundSubscriber, buffer, produced);
}

// The output receives only the produced frames. A count below the block size is the sign that the
// source has ended, which is why an underrun in renderCached reports a full block of silence
// instead.
void Voice::finishBlock(juce::AudioBuffer<float>& output, int startSample, int sampleCount, int produced)
{
    if (produced >= 1 && !buffer.hasBeenCleared())
        for (int ch = 0; ch < std::min(2, output.getNumChannels()); ++ch)
            Simd::addFrom(output, ch, startSample, buffer, produced);

    if (produced < sampleCount)
        free(); // the sound has ended

    // Recording after free() works because freeing leaves the buffer and the index alone, so the
    // last block is recorded too. Each voice has two channels of its own: index 3 writes to 6 and
    // 7.
    if (layer != nullptr && layer->recorder != nullptr && sampleCount >= 1)
    {
        auto& block = layer->recorder->buffer;
        const int first = 2 * index;
        if (first + 1 < block.getNumChannels() && startSample + sampleCount <= block.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(first + ch, startSample, buffer, ch, 0, sampleCount);
    }
}

int Voice::renderStreamed(double speed, int sampleCount, bool& underrun)
{
    if (sound->getAhead_v2Buffer() == nullptr)
        return 0; // nothing can stream this sound: it ends at once
    std::int64_t used = 0;
    if (OfflineRender::active())
        awaitStream(*this, speed, sampleCount);
    const int produced = renderStream(left, right, speed, buffer.getWritePointer(0), buffer.getWritePointer(1),
                                      sampleCount, sound->isMonophonic(), underrun, used);
    position += used;
    const auto& loop = sound->region()->loop;
    const std::int64_t loopLength = loop.end - loop.start;
    // Keeps the position inside the loop, with a remainder because one block may cover several
    // rounds: for a loop from 10000 to 50000, 135000 becomes 10000 + 85000 % 40000 = 15000.
    if (loop.mode == Region::Loop::continuous && loopLength >= Ahead_v2::Buffer::kMinLoopHead && !forceOneShotMode()
        && position >= loop.end)
        position = loop.start + (position - loop.end) % loopLength;
    return produced;
}

// Reads straight from the cache while enough frames lie ahead, and goes through the loop buffers
// where a read would cross the loop's end. The interpolator needs contiguous input, so the seam
// has to be laid out in memory first.
int Voice::renderCached(double speed, int sampleCount, bool& underrun)
{
    auto* cache = sound->getAheadBuffer();
    if (cache == nullptr)
        return 0; // nothing can read this sound: it ends at once
    if (OfflineRender::active())
        awaitCache(*this, *cache, speed, sampleCount);
    // Stays alive until the function returns, by whichever path, so it covers all reads from the
    // cache below.
    const Ahead::Request hold(*cache);

    const float* channels[2] = { cache->channel(0), cache->channel(1) };
    const auto& region = *sound->region();
    const auto& loop = region.loop;
    const std::int64_t loopLength = loop.end - loop.start;
    const bool continuous = loop.mode == Region::Loop::continuous;
    const std::int64_t end = continuous ? loop.end : region.end;
    // A continuous loop shorter than 16 frames is not repeated; its sound stops at the loop's end.
    // The minimum also keeps the filling in wrap() and the remainder below from working with a
    // length of zero.
    const bool looping = loopLength >= 16 && !forceOneShotMode() && continuous;
    const int tail = left.getForwardTail();
    // Read once, so all checks in this block use the same figure even if the thread adds frames
    // meanwhile.
    const std::int64_t cached = cache->filled();

    bool wrapped = false;
    std::int64_t beforeEnd = 0; // frames that were left before loop.end when the loop buffers were built
    int remaining = sampleCount;

    // The frames before loop.end, then the loop again and again, into the loop buffers.
    // False when the cache does not hold the loop yet.
    auto wrap = [&]() {
        if (loop.end > cached)
            return false;
        // Kept for after the render, when it tells whether the frames used stopped short of the
        // loop's end or went past it.
        beforeEnd = loop.end - position;
        const auto head = static_cast<int>(std::clamp<std::int64_t>(beforeEnd, 0, kLoopBufferFrames));
        for (int c = 0; c < 2; ++c)
        {
            float* d = m_loopBuffers[c].get();
            std::memcpy(d, channels[c] + position, sizeof(float) * static_cast<size_t>(head));
            int filled = head;
            // Short loops are repeated until the buffer is full and the last copy is cut to fit.
            // With 100 frames before the end and a loop of 300, the buffer holds 100, then 300,
            // then 300, and so on.
            while (filled < kLoopBufferFrames)
            {
                const int k = static_cast<int>(std::min<std::int64_t>(loopLength, kLoopBufferFrames - filled));
                std::memcpy(d + filled, channels[c] + loop.start, sizeof(float) * static_cast<size_t>(k));
                filled += k;
            }
        }
        wrapped = true;
        return true;
    };

    while (remaining > 0)
    {
        const std::int64_t available = wrapped ? kLoopBufferFrames : end - position;
        if (!wrapped && available < 1 && !looping)
            break;
        // How many outputs the frames ahead can give with the interpolator's tail held back: 1000
        // frames, a tail of 4 and speed 2 give 498.
        const auto m = static_cast<std::int64_t>(std::floor(static_cast<double>(available - tail) / speed));
        if (m <= 0)
        {
            // The frames left before the loop's end go round through the loop buffers,
            // so a block that starts there loses none of them.
            if (!looping || wrapped)
                break;
            if (!wrap())
            {
                buffer.clear();
                underrun = true;
                return sampleCount;
            }
            continue;
        }
        const int n = static_cast<int>(std::min<std::int64_t>(remaining, m));
        const float* inputs[2];
        if (wrapped)
        {
            inputs[0] = m_loopBuffers[0].get();
            inputs[1] = m_loopBuffers[1].get();
        }
        else
        {
            // The frames for this piece are not all cached yet. The whole block becomes silence,
            // pieces already rendered included, and the full count keeps the voice alive; the
            // position is not moved for this piece, so the next block tries it again.
            if (position + static_cast<std::int64_t>(std::ceil(n * speed)) + tail > cached || position < 0)
            {
                buffer.clear();
                underrun = true;
                return sampleCount;
            }
            inputs[0] = channels[0] + position;
            inputs[1] = channels[1] + position;
        }
        const int offset = sampleCount - remaining;
        const auto avail = static_cast<int>(available);
        const int used =
            Interpolator::processStereo(left, right, speed, inputs[0], inputs[1], buffer.getWritePointer(0, offset),
                                        buffer.getWritePointer(1, offset), n, avail, 0);

        // The frames used are turned back into a source position. From the loop buffers, with 100
        // frames before the loop's end, a loop of 60 and 250 used, it becomes loop.start + 150 %
        // 60, which is 30 frames into the loop.
        if (!wrapped)
            position += used;
        else if (used < beforeEnd)
            position += used;
        else
            position = loop.start + (used - beforeEnd) % loopLength;

        remaining -= n;
        if (!(remaining > 0 && looping))
            break;
        if (wrapped)
        {
            // The loop buffers were built for the old position, so the next pass starts again from
            // the cache and rebuilds them if needed.
            wrapped = false;
            continue;
        }
        if (loop.end - position >= kLoopBufferFrames)
        {
            position = loop.start;
            continue;
        }
        if (!wrap())
        {
            buffer.clear();
            underrun = true;
            return sampleCount;
        }
    }
    return sampleCount - remaining;
}

// Moves the read position to the reference point the portamento selects; an unknown selection
// leaves it unchanged. The range is the loop if there is a continuous one, otherwise the region.
void Voice::setPortamentoRefIndex(const Processor::Portamento* portamento, long long refIndex)
{
    if (sound == nullptr || portamento == nullptr)
        return;
    const auto& region = *sound->region();
    const auto& loop = region.loop;
    const bool loopRange = loop.mode == Region::Loop::continuous && loop.end > loop.start;
    const std::int64_t rangeStart = loopRange ? loop.start : region.start;
    const std::int64_t rangeEnd = loopRange ? loop.end : region.end;
    switch (portamento->intValue(Processor::Portamento::RefPt))
    {
        case 0: position = refIndex < rangeEnd ? refIndex : rangeStart; break;
        case 1: position = region.start; break;
        case 2: position = rangeStart; break;
        case 3:
        {
            // The value is a time, turned into frames at the source's own rate: 0.5 at 44100 Hz is
            // frame 22050. A frame at or past the range's end falls back to the range's start.
            const auto f = static_cast<std::int64_t>(sound->sampleRateOfSource()
                                                     * portamento->floatValue(Processor::Portamento::URefPt));
            position = f < rangeEnd ? f : rangeStart;
            break;
        }
        default: break;
    }
    // The stream reads ahead from where it was started, so it has to be started again at the new
    // position. The cached path takes the position directly at its next block.
    if (streaming)
        start(sound, position);
}
} // namespace ombrix
