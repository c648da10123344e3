/*
 * Plays material at another tempo and pitch by stretching it on a worker thread, while the audio
 * thread copies finished frames out of rings. getNextAudioBlock compares the wanted settings with
 * those last handed over and restarts the worker when they differ. A restart empties the rings, so
 * a bridge buffer covers the gap, and the frames that pass meanwhile are skipped in the new audio
 * to keep time. Parameters, rings and the discard flag are shared under the worker's m_lock.
 * Stretchers come from a pool that the sources share and a background thread fills. Until
 * prepareToPlay has run, blocks are silent.
 */
#include "kormi/audio/BungeeSource.h"

#include <cmath>

namespace kormi
{
//==============================================================================
// Fade

void BungeeSource::Fade::process(juce::AudioBuffer<float>& buffer, int start, int count)
{
    // A negative position is a delay in frames before the fade-out begins. From -100 with blocks
    // of 64, the first call only moves it to -36, and the second leaves 36 frames untouched and
    // starts the ramp at the 37th.
    if (state == FadingOut)
    {
        int i = 0;
        if (position < 0)
        {
            auto const skip = juce::jmin(-position, count);
            i += skip;
            position += skip;
            if (position < 0)
                return;
        }
        if (position >= fadeOutTotal)
            return;
        // A fade over a single frame (stop distance 1) silences it; never 0 / 0.
        auto const total = (double) fadeOutTotal;
        // The ramp is worked out again from position on each call, so a fade can span blocks. With
        // a total of 4 from position 0 the gains are 0.5, 0.25, 0 and 0; g passes 1 before the
        // end, hence the clamp below.
        double g = total > 1.0 ? position / (total - 1.0) + 1.0 / total : 1.0;
        if (position == 0 && total > 1.0)
            g += 1.0 / total;
        for (; i < count && position < fadeOutTotal; ++i, ++position, g += 1.0 / total)
        {
            auto const gain = (float) juce::jmax(0.0, 1.0 - g);
            if (pBuffer != nullptr && pBuffer->getNumChannels() > 0)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.getWritePointer(c)[start + i] *= gain;
        }
        if (position >= fadeOutTotal)
            state = FadedOut;
        return;
    }

    // A finished fade turns Idle here, on the call after the one that completed it. A fade set up
    // with length 0 ends here as well, without touching a sample.
    if (position >= length)
    {
        if (state == Crossfading || state == FadingIn || state == FadedIn || state == FadedOut)
            state = Idle;
        return;
    }
    bool const touch = pBuffer != nullptr && pBuffer->getNumChannels() > 0;
    for (int i = 0; i < count && position < length; ++i, ++position)
    {
        if (state == Crossfading)
        {
            // The old audio is read from pBuffer at the fade's own position, so that buffer must
            // hold at least length frames. The first frame is all old audio, the middle one half
            // of each.
            auto const f = (float) position / (float) length;
            if (touch)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                {
                    auto const tail = pBuffer->getSample(juce::jmin(c, pBuffer->getNumChannels() - 1), position);
                    auto* out = buffer.getWritePointer(c) + start + i;
                    *out = (1.0f - f) * tail + f * *out;
                }
        }
        else if (state == FadingIn)
        {
            // The gain is scaled by fadeInLength while the loop ends at length, so whoever starts
            // a fade-in sets length to fadeInLength; otherwise the ramp would stop short of full
            // level or run on past it.
            auto const gain = juce::jmin(1.0f, (float) position / (float) juce::jmax(1, fadeInLength));
            if (touch)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.getWritePointer(c)[start + i] *= gain;
        }
    }
    if (position >= length && state == FadingIn)
        state = FadedIn;
}

//==============================================================================
// Source

BungeeSource::BungeeSource() = default;

BungeeSource::~BungeeSource()
{
    releaseResources();
}

void BungeeSource::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    // Stops the worker and leaves the pool first, so preparing twice in a row neither leaks a
    // thread nor registers the source twice.
    releaseResources();
    m_blockSize = samplesPerBlockExpected;
    m_sampleRate = sampleRate;
    m_channels = 2;
    m_delayLimit = (int) (m_settings_S.tempoDelayReset.load() * sampleRate / 1000.0);
    // Starting at the limit lets the first tempo change through at once.
    m_delayCounter = m_delayLimit;

    m_fade = {};
    // Lengths are in frames: 5 ms at 48000 Hz is 240, and the configurable fades are capped at 10
    // ms, here 480.
    m_fade.crossfadeLength = (int) (sampleRate * 5.0 / 1000.0);
    m_fade.fadeOutLength =
        (int) std::lround(juce::jmin(m_settings_S.outfadeDuration.load(), 10.0) * sampleRate / 1000.0);
    m_fade.fadeInLength = (int) std::lround(juce::jmin(m_settings_S.infadeDuration.load(), 10.0) * sampleRate / 1000.0);
    m_fade.state = Fade::Idle;
    // Sized for the longest crossfade, because restart() and getNextAudioBlock() copy up to
    // crossfadeLength frames into it on the audio thread.
    m_fadeBuffer.setSize(m_channels, juce::jmax(1, juce::jmax(m_fade.crossfadeLength, m_fade.fadeOutLength)));
    m_fadeBuffer.clear();
    m_fade.pBuffer = &m_fadeBuffer;

    // The bridge takes everything the rings can hold (mode 0) and the resampled bridge
    // the input of the largest ratio, so a restart never allocates.
    m_bridge.setSize(2, juce::jmax(BRIDGE_FRAMES_S, RING_FRAMES_S));
    m_bridge.clear();
    m_bridgeInput.setSize(2, juce::jmax(BRIDGE_FRAMES_S, (int) std::ceil(GRAIN_FRAMES_S * MAX_RATIO_S) + 35));
    m_bridgeInput.clear();
    m_bridgeRead = m_bridgeCount = 0;

    // Registered before the worker exists, so a pool is there when it asks for its first
    // stretcher. Both get the rate cut to an int; take() compares the two for equality.
    BungeePool::registerSource(this, sampleRate, m_channels);
    m_registered = true;
    m_thread = std::make_unique<Thread>(m_channels, (int) sampleRate);
    m_thread->startThread();
}

void BungeeSource::releaseResources()
{
    // The worker goes first: it uses the rings, the source and the pool. Only then are the buffers
    // freed and the source unregistered, which deletes the pool if this was its last source.
    if (m_thread != nullptr)
    {
        m_thread->signalThreadShouldExit();
        m_thread->notify();
        m_thread->stopThread(-1);
        m_thread.reset();
    }
    m_bridge.setSize(0, 0);
    m_bridgeInput.setSize(0, 0);
    m_fadeBuffer.setSize(0, 0);
    m_fade = {};
    if (m_registered)
    {
        BungeePool::unregisterSource(this);
        m_registered = false;
    }
}

// Called with a block size above 0 and while no fade runs. It places a fade so that it ends at the
// stop point, m_stopDistance frames ahead, and does nothing while the fade can still begin in a
// later block.
void BungeeSource::scheduleFadeOut(int n)
{
    auto const fadeLength = m_fade.fadeOutLength;
    if (fadeLength == 0 || m_stopDistance - n > fadeLength)
        return;
    m_fade.fadeOutTotal = fadeLength;
    // Too few frames are left for a whole fade, so a shorter one starts at once and spans what
    // remains.
    if (fadeLength > m_stopDistance)
    {
        m_fade.position = 0;
        m_fade.fadeOutTotal = m_stopDistance;
    }
    else if (m_stopDistance <= n)
        m_fade.position = fadeLength - n;
    else
        m_fade.position = ((fadeLength % n) - (n + (m_stopDistance % n))) % n;
    // The remainder keeps the sign of its dividend, so the position above is 0 or a delay below
    // one block. With a fade of 441, blocks of 512 and a stop distance of 600 it is -159, and 159
    // + 441 = 600.
    m_fade.length = m_fade.fadeOutTotal;
    m_fade.state = Fade::FadingOut;
    m_fade.pendingFadeOut = true;
}

// Renders the start of a changed source into the bridge directly, without the stretcher: mode 1 at
// the material's own speed, any other non-zero mode resampled to the current tempo. Semitones are
// not applied. The caller holds the worker's lock, and m_spSource must not be null.
void BungeeSource::fillBridge(int mode)
{
    auto& source = *m_spSource;
    m_bridge.clear();
    if (mode == 1)
    {
        auto const got = source.readBridge(m_position, m_bridge, GRAIN_FRAMES_S);
        if (source.getNumChannels() == 1)
            m_bridge.copyFrom(1, 0, m_bridge, 0, 0, GRAIN_FRAMES_S);
        // The bridge was cleared, so a source that delivers fewer frames leaves silence behind
        // them. With none at all the count is 0 and the block code plays silence until the rings
        // are ready.
        m_bridgeCount = got > 0 ? GRAIN_FRAMES_S : 0;
    }
    else
    {
        auto const sourceTempo = juce::jmax(1, source.getTempo());
        // Input frames per output frame: material of 100 played at 125 gives 1.25. The limit keeps
        // the input needed within what prepareToPlay allocated.
        auto const ratio = juce::jlimit(1.0 / MAX_RATIO_S, MAX_RATIO_S, (double) m_tempo / sourceTempo);
        auto const need = (int) std::nearbyint(GRAIN_FRAMES_S * ratio);
        // The room beyond need lets the interpolation read one frame ahead; what the source does
        // not fill stays silent.
        auto const size = juce::jmin(m_bridgeInput.getNumSamples(), need + 35);
        m_bridgeInput.clear();
        auto const got = source.readBridge(m_position, m_bridgeInput, juce::jmin(need + 3, size));
        if (source.getNumChannels() == 1)
            m_bridgeInput.copyFrom(1, 0, m_bridgeInput, 0, 0, size);
        if (got > 0)
        {
            int i = 0;
            double fraction = 0.0;
            for (int o = 0; o < GRAIN_FRAMES_S; ++o)
            {
                // Linear interpolation between neighbouring input frames. At a ratio of 1.25,
                // output frame 1 lies a quarter of the way from input 1 to input 2, and output
                // frame 4 falls exactly on input 5.
                for (int c = 0; c < 2; ++c)
                {
                    auto const* in = m_bridgeInput.getReadPointer(c);
                    auto const a = in[i % size];
                    auto const b = in[(i + 1) % size];
                    m_bridge.setSample(c, o, (float) (a + (b - a) * fraction));
                }
                fraction += ratio;
                while (fraction >= 1.0)
                {
                    fraction -= 1.0;
                    ++i;
                }
            }
        }
        m_bridgeCount = got > 0 ? GRAIN_FRAMES_S : 0;
    }
    m_bridgeRead = 0;
    m_fade.position = 0;
    m_fade.length = m_fade.fadeInLength;
    m_fade.state = Fade::FadingIn;
}

// Runs on the audio thread. It chooses what is heard until the worker delivers, empties the rings
// and hands over the new parameters. It does not wake the worker: the empty rings make the last
// step of getNextAudioBlock do so.
void BungeeSource::restart(unsigned int flags)
{
    auto& thread = *m_thread;
    auto mode = m_startMode;
    if (thread.isThreadRunning())
    {
        juce::ScopedLock lock(thread.m_lock);
        // With the same source, the stretched audio still in the rings is the natural continuation
        // and becomes the bridge (mode 0). With a new one, left-over frames are used if the fade
        // state permits; otherwise the start mode stands and fillBridge renders the new source.
        if ((flags & SourceChanged) == 0)
        {
            mode = 0;
            m_bridgeRead = m_bridgeCount = 0;
        }
        else if (mode != 0)
        {
            m_bridgeRead = m_bridgeCount = 0;
            if ((m_fade.state & 4) == 0 && thread.m_rings[0].count() > 0)
                mode = 0;
        }
    }
    if ((flags & Retriggered) != 0 && m_spSource != nullptr && m_spSource->triggerResetsPosition())
        m_position = 0.0;

    juce::ScopedLock lock(thread.m_lock);
    // The worker may be in the middle of a grain made with the old parameters. The flag makes it
    // throw that grain away instead of writing it into the emptied rings, and is cleared once the
    // new parameters are taken.
    thread.m_discard = true;
    auto& rings = thread.m_rings;
    if (m_spSource == nullptr || (flags & Stopped) != 0)
    {
        if ((flags & Stopped) == 0 && m_startMode != 0)
            rings.empty();
        else
        {
            // The next few frames of the old audio are saved and crossfaded into the cleared
            // output, so the sound dies away over up to 5 ms instead of breaking off.
            auto const fadeFrames = (int) juce::jmin<uint64_t>(rings[0].count(), (uint64_t) m_fade.crossfadeLength);
            if (fadeFrames > 0)
            {
                for (int c = 0; c < rings.size(); ++c)
                    rings[c].read(m_fadeBuffer.getWritePointer(juce::jmin(c, m_fadeBuffer.getNumChannels() - 1)),
                                  (uint64_t) fadeFrames);
                m_fade.position = 0;
                m_fade.length = fadeFrames;
                m_fade.state = Fade::Crossfading;
            }
            rings.empty();
        }
    }
    else if (mode == 0)
    {
        auto const frames = (int) juce::jmin<uint64_t>(rings[0].count(), (uint64_t) m_bridge.getNumSamples());
        for (int c = 0; c < juce::jmin(2, rings.size()); ++c)
            rings[c].read(m_bridge.getWritePointer(c), (uint64_t) frames);
        if (rings.size() == 1)
            m_bridge.copyFrom(1, 0, m_bridge, 0, 0, frames);
        rings.empty();
        m_bridgeRead = 0;
        m_bridgeCount = frames;
        // No fade here: the bridge continues the audio just played without a gap. The crossfade
        // comes later, when the rings take over.
        m_fade.position = m_fade.length = 0;
        m_fade.state = Fade::Idle;
    }
    else
    {
        rings.empty();
        fillBridge(mode);
    }

    // Later blocks are compared with these values, so a change counts as handed over from here on,
    // even if the worker has not taken it yet.
    auto& params = thread.m_params;
    params.changed = true;
    params.tempo = m_tempo;
    params.semitones = m_semitones;
    params.position = m_position;
    params.basic = m_basic;
    params.source = m_spSource;
}

void BungeeSource::getNextAudioBlock(juce::AudioSourceChannelInfo const& info)
{
    auto const n = info.numSamples;
    auto* buffer = info.buffer;
    if (m_thread == nullptr || n <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }
    auto& thread = *m_thread;

    // 1. A fade-out that ends at the stop point.
    if (m_playing && m_spSource != nullptr && m_stopDistance > 0 && m_startMode != 0 && m_fade.isIdle())
        scheduleFadeOut(n);

    // 2. What changed since the worker was last told.
    unsigned int flags = m_forcedRestart;
    if (flags == 0)
    {
        // Limits how often tempo changes restart the worker. With a limit of 4800 frames and
        // blocks of 512, the tenth block after a restart for tempo is the first that may restart
        // for it again.
        m_delayCounter = juce::jmin(m_delayLimit, m_delayCounter + n);
        Thread::Params handed;
        {
            juce::ScopedLock lock(thread.m_lock);
            handed.tempo = thread.m_params.tempo;
            handed.semitones = thread.m_params.semitones;
            handed.basic = thread.m_params.basic;
            if (thread.m_params.source != m_spSource)
                flags |= SourceChanged;
        }
        if (m_resetOnTrigger && m_spSource != nullptr && m_spSource->triggerResetsPosition())
            flags |= Retriggered;
        if (m_semitones != handed.semitones)
            flags |= SemitonesChanged;
        if (m_basic != handed.basic)
            flags |= EditionChanged;
        // The fade-out has reached its stop point but playback goes on. Without a restart the same
        // audio is faded back in; with one, restart() decides what is heard.
        if (m_fade.pendingFadeOut && (m_fade.state & 4) != 0 && m_fade.position == m_fade.fadeOutTotal)
        {
            m_fade.pendingFadeOut = false;
            if (flags == 0)
            {
                m_fade.position = 0;
                m_fade.length = m_fade.fadeInLength;
                m_fade.state = Fade::FadingIn;
            }
        }
        // Checked last, since a restart for another reason carries the new tempo along. A change
        // held back by the delay is not lost: the tempo still differs from the one handed over and
        // is compared again in the next block.
        if (flags == 0 && m_tempo != handed.tempo && m_spSource != nullptr)
        {
            if (m_delayCounter >= m_delayLimit)
            {
                m_delayCounter = 0;
                flags |= TempoChanged;
            }
        }
    }

    // 3. Restart.
    if (flags != 0)
        restart(flags);

    // 4. Output.
    if (!m_playing || m_spSource == nullptr)
    {
        // Cleared before the fade runs, so that a crossfade left by restart() mixes the old audio
        // with silence.
        info.clearActiveBufferRegion();
        if (m_fade.state == Fade::Crossfading)
            m_fade.process(*buffer, info.startSample, n);
        else
        {
            m_fade.state = Fade::Idle;
            m_fade.position = m_fade.length = 0;
        }
        m_bridgeRead = m_bridgeCount = 0;
    }
    else
    {
        bool const mono = m_spSource->getNumChannels() == 1;
        if (m_nonRealtime)
            waitForFrames(n);
        {
            juce::ScopedLock lock(thread.m_lock);
            auto& rings = thread.m_rings;
            // A stretcher that warmed up slowly must still be able to catch up: the
            // frames to skip never exceed what the worker keeps in the ring.
            m_bridgeRead = juce::jmin(m_bridgeRead, juce::jmax(0, (int) rings[0].capacity() / 2 - n));
            // The rings must hold the frames to skip as well as this block. Until then the block
            // comes from the bridge if that covers all of it, else it is silent, and m_bridgeRead
            // advances either way because musical time passes.
            if ((int) rings[0].count() < m_bridgeRead + n)
            {
                if (m_bridgeRead + n <= m_bridgeCount)
                    for (int c = 0; c < juce::jmin(2, buffer->getNumChannels()); ++c)
                        buffer->copyFrom(c, info.startSample, m_bridge, c, m_bridgeRead, n);
                else
                    info.clearActiveBufferRegion();
                m_bridgeRead += n;
            }
            else
            {
                for (int c = 0; c < juce::jmin(buffer->getNumChannels(), rings.size()); ++c)
                {
                    // The new audio starts at the restart position, but m_bridgeRead frames have
                    // gone by since. With a bridge of 1000 and blocks of 512, one block is bridge
                    // and the next silence; then 1024 frames are dropped and the third block is in
                    // time.
                    if (m_bridgeRead > 0)
                        rings[c].discard((uint64_t) m_bridgeRead);
                    if (c == 0 && m_fade.isIdle() && m_bridgeRead > 0)
                    {
                        // If some bridge is left, its next frames are crossfaded into the new
                        // audio. If it ran out, silence came before, so the new audio is faded in.
                        if (m_bridgeRead < m_bridgeCount)
                        {
                            auto const fadeFrames = juce::jmin(m_bridgeCount - m_bridgeRead, m_fade.crossfadeLength,
                                                               m_fadeBuffer.getNumSamples());
                            if (fadeFrames > 0)
                            {
                                for (int k = 0; k < m_fadeBuffer.getNumChannels(); ++k)
                                    m_fadeBuffer.copyFrom(k, 0, m_bridge, k, m_bridgeRead, fadeFrames);
                                m_fade.position = 0;
                                m_fade.length = fadeFrames;
                                m_fade.state = Fade::Crossfading;
                            }
                        }
                        else
                        {
                            m_fade.position = 0;
                            m_fade.length = m_fade.fadeInLength;
                            m_fade.state = Fade::FadingIn;
                        }
                    }
                    rings[c].read(buffer->getWritePointer(c, info.startSample), (uint64_t) n);
                }
                // Reset after the loop, because each channel must drop the same number of frames
                // to stay aligned.
                m_bridgeRead = m_bridgeCount = 0;
            }
        }
        if (mono && buffer->getNumChannels() > 1)
            buffer->copyFrom(1, info.startSample, *buffer, 0, info.startSample, n);
        m_fade.process(*buffer, info.startSample, n);
    }

    // 5. Refill.
    bool wake = false;
    {
        juce::ScopedLock lock(thread.m_lock);
        // Below half full the worker is woken; it then renders on its own until the rings are
        // nearly full.
        wake = thread.m_rings[0].count() < thread.m_rings[0].capacity() / 2;
    }
    if (wake)
        thread.notify();
}

// Used for non-realtime rendering, where waiting beats playing a gap. The lock is released before
// each sleep, or the worker could not write. After kNonRealtimeWaitMs rounds it gives up, and the
// caller falls back to the bridge or silence.
void BungeeSource::waitForFrames(int n)
{
    auto& thread = *m_thread;
    for (int waited = 0; waited < kNonRealtimeWaitMs; ++waited)
    {
        {
            juce::ScopedLock lock(thread.m_lock);
            if ((int) thread.m_rings[0].count() >= m_bridgeRead + n)
                return;
        }
        thread.notify();
        juce::Thread::sleep(1);
    }
}

//==============================================================================
// Stretcher

BungeeStretcher::BungeeStretcher(bool basic, int sampleRate, int channels)
    : m_functions(basic ? getFunctionsBungeeBasic() : getFunctionsBungeePro()),
      m_instance(m_functions->create(sampleRate, sampleRate, channels, 0)), m_basic(basic)
{
}

BungeeStretcher::~BungeeStretcher()
{
    // Destroyed through the same table that created it, as the two editions have separate ones.
    m_functions->destroy(m_instance);
}

//==============================================================================
// Worker

BungeeSource::Thread::Thread(int channels, int sampleRate)
    : juce::Thread("BungeeSource"), m_rings(channels, RING_FRAMES_S), m_channels(channels), m_sampleRate(sampleRate),
      m_grain((size_t) (channels * GRAIN_FRAMES_S), 0.0f)
{
    // m_grainView refers to the memory of m_grain, one channel after another, so sources render
    // straight into the stretcher's input. Resizing m_grain would leave the view dangling.
    std::vector<float*> pointers;
    for (int c = 0; c < channels; ++c)
        pointers.push_back(m_grain.data() + (size_t) c * GRAIN_FRAMES_S);
    m_grainView.setDataToReferTo(pointers.data(), channels, GRAIN_FRAMES_S);
}

BungeeSource::Thread::~Thread()
{
    stopThread(-1);
    m_stretcher.reset();
}

// Takes over parameters handed on by restart() and prepares a stretcher for them; returns whether
// there is a source to render. The lock is held for the copies only, so the audio thread never
// waits while a stretcher is fetched or built.
bool BungeeSource::Thread::takeParameters()
{
    Params params;
    {
        juce::ScopedLock lock(m_lock);
        if (!m_params.changed)
            return m_source != nullptr;
        params = m_params;
    }
    if (params.source == nullptr)
    {
        juce::ScopedLock lock(m_lock);
        m_source = nullptr;
        m_params.changed = false;
        m_discard = false;
        return false;
    }

    bool const basic = params.basic || !m_settings_S.enablePro.load();
    auto stretcher = BungeePool::take(basic, m_sampleRate, m_channels);
    m_stretcher = std::move(stretcher); // the old one dies here, on the worker
    m_lastEdition = basic ? 1 : 0;

    // At least 1, to keep the division below defined. Material of 70 played at 140 gives speed
    // 2.0, and 12 semitones give pitch 2.0.
    auto const sourceTempo = juce::jmax(1, params.source->getTempo());
    m_request = {};
    m_request.speed = (double) params.tempo / (double) sourceTempo;
    m_request.pitch = params.semitones == 0 ? 1.0 : std::pow(2.0, params.semitones / 12.0);
    m_request.position = 0.0;
    m_request.reset = true;
    // The preroll may move the request to before position 0 so the stretcher can warm up.
    // fillGrain feeds silence there, and renderGrain drops the output that belongs to it.
    m_stretcher->functions().preroll(m_stretcher->instance(), m_request);
    params.source->setNextReadPPQPosition(params.position);
    m_source = params.source;
    m_previousEnd = 0;
    std::fill(m_grain.begin(), m_grain.end(), 0.0f);

    juce::ScopedLock lock(m_lock);
    // A restart handed over meanwhile keeps its discard flag, so no grain of this one
    // reaches the rings it emptied.
    if (m_params.source == params.source && m_params.tempo == params.tempo && m_params.semitones == params.semitones
        && m_params.basic == params.basic && m_params.position == params.position)
    {
        m_params.changed = false;
        m_discard = false;
    }
    // If a restart handed over other values meanwhile, changed is still set, and the next grain
    // begins by taking those.
    return true;
}

void BungeeSource::Thread::fillGrain(stretch::InputChunk const& chunk, InputSource& source)
{
    // The buffer's last frame is the chunk's end. Input before position 0 is silence;
    // input from 0 on is read from the source in order.
    auto const frames = juce::jlimit(0, GRAIN_FRAMES_S, chunk.end - chunk.begin);
    // Successive chunks overlap, so only the frames after the previous end are new. The rest are
    // kept by shifting the buffer left.
    auto const fresh = juce::jlimit(0, GRAIN_FRAMES_S, chunk.end - juce::jmax(m_previousEnd, chunk.begin));
    if (fresh > 0)
    {
        for (int c = 0; c < m_channels; ++c)
        {
            auto* data = m_grain.data() + (size_t) c * GRAIN_FRAMES_S;
            std::memmove(data, data + fresh, sizeof(float) * (size_t) (GRAIN_FRAMES_S - fresh));
            std::fill(data + GRAIN_FRAMES_S - fresh, data + GRAIN_FRAMES_S, 0.0f);
        }
        // Only the part from position 0 on comes from the source. With a previous end of -100 and
        // a chunk end of 500, 600 frames are new: the first 100 stay silent and 500 are read.
        auto const toRead = juce::jmin(fresh, juce::jmax(0, chunk.end));
        if (toRead > 0)
        {
            juce::AudioSourceChannelInfo info(&m_grainView, GRAIN_FRAMES_S - toRead, toRead);
            source.getNextAudioBlock(info);
            if (source.getNumChannels() == 1 && m_channels > 1)
                m_grainView.copyFrom(1, GRAIN_FRAMES_S - toRead, m_grainView, 0, GRAIN_FRAMES_S - toRead, toRead);
        }
    }
    juce::ignoreUnused(frames);
    m_previousEnd = chunk.end;
}

void BungeeSource::Thread::run()
{
    while (!threadShouldExit())
    {
        // Sleeps until notified, then renders grain after grain until renderGrain() returns false.
        // A notification that arrives during rendering is kept and ends the next wait at once.
        wait(-1);
        while (!threadShouldExit() && renderGrain())
        {
        }
    }
}

// One grain from input to rings. True asks for another grain right away; false sends the worker
// back to waiting, because there is no source, the grain was discarded or the rings are full
// enough.
bool BungeeSource::Thread::renderGrain()
{
    if (!takeParameters())
        return false;
    auto& table = m_stretcher->functions();
    auto* instance = m_stretcher->instance();

    auto const chunk = table.specifyGrain(instance, m_request, 0.0);
    fillGrain(chunk, *m_source);
    auto const frames = juce::jlimit(0, GRAIN_FRAMES_S, chunk.end - chunk.begin);
    // The grain buffer is aligned to the chunk's end, so the chunk is its last frames. The stride
    // is the whole channel length.
    table.analyseGrain(instance, m_grain.data() + (GRAIN_FRAMES_S - frames), GRAIN_FRAMES_S, 0, 0);
    stretch::OutputChunk output;
    table.synthesiseGrain(instance, output);
    table.next(instance, m_request);

    auto const begin = output.request[0]->position;
    auto const end = output.request[1]->position;
    // No usable output yet, as can happen while the stretcher warms up; the next grain is tried.
    if (std::isnan(begin) || output.frameCount <= 0)
        return true;

    juce::ScopedLock lock(m_lock);
    // Tested under the same lock as the write, so a restart comes either before it and is noticed,
    // or after it and empties the rings.
    if (m_discard)
        return false;
    auto const speed = output.request[0]->speed;
    double const inputToDrop =
        speed >= 0.0 ? juce::jmax(0.0, std::round(-begin)) : juce::jmax(0.0, std::round(begin - (GRAIN_FRAMES_S - 1)));
    auto const span = std::abs(end - begin);
    // Converts input frames to output frames. A chunk of 1024 frames covering input -256 to 256
    // has 2 output frames per input frame, so its first 512 are dropped.
    auto const drop = span > 0.0 ? (int) std::round(output.frameCount / span * inputToDrop) : 0;
    auto const keep = output.frameCount - juce::jmin(drop, output.frameCount);
    if (keep <= 0)
        return true;
    for (int c = 0; c < m_rings.size(); ++c)
        if (m_rings[c].capacity() >= (uint64_t) keep)
            m_rings[c].write(output.data + c * output.channelStride + drop, (uint64_t) keep);
    // Goes on while two more chunks of this size would fit, which leaves room for a next one that
    // is somewhat larger.
    return m_rings[0].count() + 2 * (uint64_t) keep <= m_rings[0].capacity();
}

//==============================================================================
// Pool

juce::CriticalSection& BungeeSource::BungeePool::instanceLock()
{
    // Guards m_pInstance. Where both are needed it is taken before a pool's m_lock. The pool's own
    // thread takes m_lock alone, so the pool can be deleted, its thread joined, while this lock is
    // held.
    static juce::CriticalSection lock;
    return lock;
}

BungeeSource::BungeePool::BungeePool(int sampleRate, int channels)
    : juce::Thread("BungeePool"), m_sampleRate(sampleRate), m_channels(channels)
{
}

BungeeSource::BungeePool::~BungeePool()
{
    // The thread is stopped before the lock is taken; it needs that lock to finish a push.
    signalThreadShouldExit();
    notify();
    stopThread(1000);
    juce::ScopedLock lock(m_lock);
    m_basic.clear();
    m_pro.clear();
}

size_t BungeeSource::BungeePool::queued(bool basic) const
{
    juce::ScopedLock lock(m_lock);
    return basic ? m_basic.size() : m_pro.size();
}

// Tops both queues up to 8 stretchers per registered source, so two sources mean 16 of each
// edition. Returns false when the thread is to exit.
bool BungeeSource::BungeePool::refill()
{
    // One build per lock hold, so a worker taking a stretcher never waits for a batch.
    size_t target = 0;
    {
        juce::ScopedLock lock(m_lock);
        target = m_sources.size() * 8;
    }
    for (bool const basic : { true, false })
    {
        while (!threadShouldExit())
        {
            {
                juce::ScopedLock lock(m_lock);
                if ((basic ? m_basic : m_pro).size() >= target)
                    break;
            }
            auto built = std::make_unique<BungeeStretcher>(basic, m_sampleRate, m_channels);
            juce::ScopedLock lock(m_lock);
            (basic ? m_basic : m_pro).push_back(std::move(built));
        }
    }
    return !threadShouldExit();
}

void BungeeSource::BungeePool::run()
{
    // The first batch: 32 of each edition, built here rather than on the preparing thread.
    for (bool const basic : { true, false })
        for (int i = 0; i < 32 && !threadShouldExit(); ++i)
        {
            auto built = std::make_unique<BungeeStretcher>(basic, m_sampleRate, m_channels);
            juce::ScopedLock lock(m_lock);
            (basic ? m_basic : m_pro).push_back(std::move(built));
        }
    while (!threadShouldExit())
    {
        if (!refill())
            break;
        wait(-1);
    }
}

void BungeeSource::BungeePool::registerSource(BungeeSource* source, double sampleRate, int channels)
{
    juce::ScopedLock guard(instanceLock());
    if (m_pInstance == nullptr)
    {
        // The first source fixes the pool's rate and channel count. Sources with others still
        // register, but take() builds theirs on the spot.
        m_pInstance = new BungeePool((int) sampleRate, channels);
        {
            juce::ScopedLock lock(m_pInstance->m_lock);
            m_pInstance->m_sources.insert(source);
        }
        m_pInstance->startThread(juce::Thread::Priority::background);
        return;
    }
    juce::ScopedLock lock(m_pInstance->m_lock);
    m_pInstance->m_sources.insert(source);
    // The low mark is 4 per source, half of what refill() aims for, and counts the source just
    // added.
    auto const low = 4 * m_pInstance->m_sources.size();
    if (m_pInstance->m_basic.size() < low || m_pInstance->m_pro.size() < low)
        m_pInstance->notify();
}

void BungeeSource::BungeePool::unregisterSource(BungeeSource* source)
{
    juce::ScopedLock guard(instanceLock());
    if (m_pInstance == nullptr)
        return;
    bool empty = false;
    {
        juce::ScopedLock lock(m_pInstance->m_lock);
        m_pInstance->m_sources.erase(source);
        empty = m_pInstance->m_sources.empty();
    }
    if (empty)
    {
        // Deleted outside the block above, since m_lock is a member of the pool and must be
        // released before it goes.
        delete m_pInstance;
        m_pInstance = nullptr;
    }
}

std::unique_ptr<BungeeStretcher> BungeeSource::BungeePool::take(bool basic, int sampleRate, int channels)
{
    {
        // Held while the pool is in use, so that another source cannot unregister and delete it.
        // It is released before the build at the end, which would otherwise hold up the other
        // sources.
        juce::ScopedLock guard(instanceLock());
        if (auto* pool = m_pInstance)
        {
            std::unique_ptr<BungeeStretcher> taken;
            size_t left = 0, low = 0;
            {
                juce::ScopedLock lock(pool->m_lock);
                auto& queue = basic ? pool->m_basic : pool->m_pro;
                if (!queue.empty() && pool->m_sampleRate == sampleRate && pool->m_channels == channels)
                {
                    taken = std::move(queue.front());
                    queue.pop_front();
                }
                left = queue.size();
                low = 4 * pool->m_sources.size();
            }
            // With one source the low mark is 4, so a take that leaves 3 wakes the pool thread,
            // which fills the queue to 8 again.
            if (left < low)
                pool->notify();
            if (taken != nullptr)
                return taken;
        }
    }
    // An empty queue costs a build here, on the worker, never on the audio thread.
    return std::make_unique<BungeeStretcher>(basic, sampleRate, channels);
}
} // namespace kormi
