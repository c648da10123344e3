/*
 * Renders one node of an audio tree and carries the edits made to it while audio runs. Each block
 * a node fills its own buffer from input and instruments, adds its children's finished buffers,
 * runs the post chain, applies gain, pan and fade, and feeds its sends. Setters change what the
 * render reads under the block lock when the node is prepared, and most of them then tell the
 * listeners after leaving it. Overloads found while rendering travel the other way, through atomic
 * flags that a message-thread watcher turns into mutes. Answers about bypass and aliveness are
 * kept per block, and graphChanged() announces edits that could make them stale.
 */
#include "vantelo/audio/AudioSource.h"

#include "vantelo/audio/ChannelMix.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/settings/Options.h"
#include "kormi/MessageThreadWake.h"
#include "kormi/midi/Events.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

namespace vantelo
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
// Statically initialised, so it is usable before any constructor runs at startup. Recursive, so a
// thread that already holds the block lock may call a setter that takes it again.
pthread_mutex_t AudioSource::AudioBlock::Lock::m_cs = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
#pragma GCC diagnostic pop
std::atomic<pthread_t> AudioSource::AudioBlock::Lock::m_audioDeviceThreadId {};

namespace
{
/*  Every live node, so that the message thread can act on what audio threads flag
    (overload mutes) and returns can withdraw the sends aimed at them when they go.
    Changed by constructors and destructors, read on the message thread.
    Both are never destroyed: a node kept by an object of static lifetime made before
    the first node goes at exit after them.
*/
std::mutex& registryMutex()
{
    static auto* m = new std::mutex();
    return *m;
}

std::set<AudioSource*>& registry()
{
    static auto* nodes = new std::set<AudioSource*>();
    return *nodes;
}

// Sums up the m_overMutePending flags of all nodes, so that pending() answers with one load
// instead of locking the registry and walking it.
std::atomic<bool> overMutePending_S { false };

// Smallest float and float epsilon: the equality test of ramp targets.
constexpr float tinyFloat = 1.17549435e-38f;
// Used relative to the larger of the two values: around a target of 1.0, a change of up to about
// 0.00000012 counts as no change.
constexpr float floatEpsilon = 1.19209290e-7f;
} // namespace

/*  Message-thread watcher that mutes the nodes whose render found an overload. The
    audio thread only raises atomic flags and wakes the message thread (lock-free);
    this watcher acts on them there.
*/
class OverloadWatcher : public kormi::MessageThreadWake::Client, public juce::DeletedAtShutdown
{
public:
    // Shutdown deletes the watcher through DeletedAtShutdown; the singleton pointer has to be
    // cleared then, or getInstanceWithoutCreating() would go on returning the dead object.
    ~OverloadWatcher() override { clearSingletonInstance(); }

    bool poll() override { return AudioSource_flushOverloads(); }
    bool pending() const override { return overMutePending_S.load(); }

    static bool AudioSource_flushOverloads()
    {
        // The summary flag is lowered before the nodes are read, while silenceOverload() raises
        // the node's flag before the summary. A node flagged during the walk below therefore
        // raises the summary again and is found by the next pass at the latest.
        if (!overMutePending_S.exchange(false))
            return false;
        std::vector<AudioSource*> flagged;
        {
            std::lock_guard<std::mutex> lock(registryMutex());
            for (auto* node : registry())
                if (node->m_overMutePending.exchange(false))
                    flagged.push_back(node);
        }
        // Muting takes the block lock; do it outside the registry lock. A node deleted
        // between the two steps is skipped by looking it up again.
        for (auto* node : flagged)
        {
            std::unique_lock<std::mutex> lock(registryMutex());
            if (registry().count(node) == 0)
                continue;
            lock.unlock();
            node->muteForOverload();
        }
        return true;
    }

    JUCE_DECLARE_SINGLETON(OverloadWatcher, false)
};

JUCE_IMPLEMENT_SINGLETON(OverloadWatcher)

// ---- Ramp and fade -------------------------------------------------------------------

void AudioSource::Ramp::setTarget(float target) noexcept
{
    // The usual case of every block: the same target (the test below would return too).
    if (target == m_target)
        return;
    const float difference = std::abs(target - m_target);
    if (difference <= tinyFloat || difference <= juce::jmax(std::abs(target), std::abs(m_target)) * floatEpsilon)
        return;
    // Without a ramp length there is nothing to divide by, so the value jumps straight to the
    // target.
    if (m_length <= 0)
    {
        m_current = m_target = target;
        m_countdown = 0;
        return;
    }
    m_target = target;
    m_countdown = m_length;
    // The step starts from the present value, not from the old target, so a change in the middle
    // of a ramp goes on without a jump. From 0 to 1 with a length of 22 the step is about 0.045.
    m_step = (m_target - m_current) / (float) m_length;
}

// Advances one step per call. The last step assigns the target instead of adding m_step, so the
// rounding errors of the additions do not remain in the final value.
float AudioSource::Ramp::next() noexcept
{
    if (m_countdown <= 0)
        return m_target;
    if (--m_countdown == 0)
        m_current = m_target;
    else
        m_current += m_step;
    return m_current;
}

// The length is cleared too, so later targets also take effect at once until m_length is set
// again, as prepareToPlay() does.
void AudioSource::Ramp::reset(float value) noexcept
{
    m_current = m_target = value;
    m_countdown = 0;
    m_step = 0.0f;
    m_length = 0;
}

// Mode 1 fades in and any other mode that gets here fades out. The ratio r is bent by a decibel
// curve: halfway, r = 0.5 gives 53.3 * log10(0.5), about -16 dB, which is a factor of about 0.16.
float AudioSource::Fade::fadingFactor() const noexcept
{
    const float position = (float) m_position;
    const float length = (float) m_length;
    const float r = m_mode == 1 ? juce::jmin(position / length, 1.0f) : juce::jmax((length - position) / length, 0.0f);
    // Zero has no logarithm, so it is answered before the curve is used.
    if (r <= 0.0f)
        return 0.0f;
    const float db = 53.3f * std::log10(r);
    // Reached for r below about 0.002; from there on the fade is exact silence instead of a tiny
    // factor.
    if (db <= -144.5f)
        return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

// Moves the fade on by one call. m_repeats counts calls spent at the end position: with 2, the
// call that arrives there lowers it to 1, the next two bring it to 0 and -1, and the fourth
// switches the fade off. With a negative count the fade ends on arrival.
void AudioSource::Fade::advance() noexcept
{
    if (m_mode == 0)
        return;
    m_position = juce::jmin(m_position + 1, m_length);
    if (m_position >= m_length)
    {
        if (m_repeats < 0)
        {
            m_position = 0;
            m_repeats = 0;
            m_mode = 0;
        }
        else
        {
            --m_repeats;
        }
    }
}

// ---- Construction --------------------------------------------------------------------

AudioSource::AudioSource()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().insert(this);
}

// Takes the node apart from the outside in: out of the registry first, so the watcher's lookup no
// longer finds it, then out of the tree, and only then are the listeners told and the plug-ins let
// go.
AudioSource::~AudioSource()
{
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(this);
    }
    {
        // Always under the lock: a prepared parent or child may be rendering.
        AudioBlock::Lock lock(true);
        if (m_pParent != nullptr)
        {
            m_pParent->eraseChild(this);
            m_pParent = nullptr;
        }
        // Children are not deleted with their parent; they stay behind as roots. deleteSources()
        // is the call that deletes a subtree.
        for (auto* child : m_children)
            child->m_pParent = nullptr;
        m_children.clear();
        graphChanged();
    }

    if (!notificationsSuppressed())
    {
        // Called from a copy and outside the lock, so a listener may add or remove listeners while
        // it is being told.
        std::vector<Listener*> listeners;
        {
            std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
            listeners = m_listeners;
        }
        for (auto* listener : listeners)
            listener->sourceDestructed(this);
    }

    // Moved into locals so that the last reference, if it is held here, is dropped when the
    // destructor ends and not under m_pluginsLock.
    std::shared_ptr<VInstrument> instrument, echo;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_pluginsLock);
        instrument = std::move(m_spInstrument);
        echo = std::move(m_spEchoInstrument);
    }
    // A plug-in can be shared between nodes (see shallowCopyPlugins and mode 0 of inherit), so the
    // link is cleared only while it still points here. When both locals hold the same instrument,
    // the second test finds the link already cleared.
    if (instrument != nullptr && instrument->getSource() == this)
        instrument->setSource(nullptr);
    if (echo != nullptr && echo->getSource() == this)
        echo->setSource(nullptr);
}

// ---- Listeners -----------------------------------------------------------------------

void AudioSource::addListener(Listener* listener)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
    // Adding a listener twice has no effect, so it is told once per change and one
    // removeListener() is enough.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void AudioSource::removeListener(Listener* listener)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Tells the listeners which property changed by passing the address of the member that holds it.
// The list is copied first, so callbacks run without m_listenersLock; a listener removed by
// another one during the walk is still called from the copy.
void AudioSource::notify(void* property)
{
    if (notificationsSuppressed())
        return;
    std::vector<Listener*> listeners;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
        listeners = m_listeners;
    }
    for (auto* listener : listeners)
        listener->sourcePropertyChanged(this, property);
}

void AudioSource::notifyChanged(Property property)
{
    notify(const_cast<void*>(addressOf(property)));
}

// Gives the addresses the setters pass to notify(), so a listener can compare the pointer it
// receives with these. The main instrument has no entry: setInstrument() passes the instrument
// itself.
void const* AudioSource::addressOf(Property property) const noexcept
{
    switch (property)
    {
        case Property::name: return &m_name;
        case Property::program: return &m_program;
        case Property::gain: return &m_gain;
        case Property::pan: return &m_pan;
        case Property::mute: return &m_mute;
        case Property::solo: return &m_solo;
        case Property::bypass: return &m_bypass;
        case Property::inputChannels: return &m_inputChannels;
        case Property::echoInstrument: return &m_spEchoInstrument;
        case Property::preChain: return &m_preChain;
        case Property::postChain: return &m_postChain;
        case Property::sends: return &m_sends;
    }
    return nullptr;
}

// ---- Resources -----------------------------------------------------------------------

void AudioSource::prepareToPlay(int blockSize, double sampleRate)
{
    // Half a millisecond in samples, rounded down: 22 at 44100 Hz, 24 at 48000 Hz.
    const int32_t rampLength = (int32_t) std::floor(sampleRate * 0.0005);
    {
        LockIfPrepared lock(isPrepared());
        m_sampleRate = sampleRate;
        m_blockSize = blockSize;

        m_smoothedGain.m_length = rampLength;
        // A ramp that was running is finished at once, since its step was worked out for the
        // previous length.
        m_smoothedGain.m_countdown = 0;
        m_smoothedGain.m_current = m_smoothedGain.m_target;
        m_smoothedAlive.m_length = rampLength;
        m_smoothedAlive.m_countdown = 0;
        // The alive ramp starts at its end value, so preparing the node does not itself cause a
        // fade.
        m_smoothedAlive.m_current = m_smoothedAlive.m_target = isMuted() ? 0.0f : 1.0f;

        m_outputBuffer.setSize(2, juce::jmax(0, blockSize), false, true, false);
        m_outputBuffer.clear();
        m_levelMeter.setNumChannels(2);
    }

    // Each bit of m_resourceFlags enables one duty: 1 prepares the instrument, 2 prepares the
    // chains, 4 releases the instrument and 8 releases the chains. With 5, for example, this node
    // looks after its instrument and leaves its chains alone.
    if ((m_resourceFlags & 1) != 0 && m_spInstrument != nullptr)
        m_spInstrument->prepareToPlay(sampleRate, blockSize);
    if ((m_resourceFlags & 2) != 0)
    {
        // While the hold lasts, a render going on at the same time skips the post chain instead of
        // running a plug-in that is being prepared.
        ChainsHold chains(*this);
        for (auto* chain : { &m_preChain, &m_postChain })
            for (auto& plugin : *chain)
                plugin->prepareToPlay(sampleRate, blockSize);
    }
    // Each child does the same for its own children, so preparing a root prepares the whole tree
    // below it.
    for (auto* child : m_children)
        child->prepareToPlay(blockSize, sampleRate);

    // The watcher lives on the message thread and is made there on its next turn, never
    // here: a prepare may run under the block lock, which the watcher's pass takes while
    // the wake-up hub holds its own lock (the other order would risk a deadlock).
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        manager != nullptr && OverloadWatcher::getInstanceWithoutCreating() == nullptr)
        juce::MessageManager::callAsync([] { OverloadWatcher::getInstance(); });
}

void AudioSource::releaseResources()
{
    {
        LockIfPrepared lock(isPrepared());
        m_sampleRate = 0.0;
        m_blockSize = 0;
        m_outputBuffer.setSize(2, 0);
    }
    if ((m_resourceFlags & 4) != 0 && m_spInstrument != nullptr)
        m_spInstrument->releaseResources();
    // Ends an echo still in progress; this may also bring back the node's saved settings. It does
    // nothing when there is no echo.
    echoInstrument(false);
    if ((m_resourceFlags & 8) != 0)
    {
        ChainsHold chains(*this);
        for (auto* chain : { &m_preChain, &m_postChain })
            for (auto& plugin : *chain)
                plugin->releaseResources();
    }
    for (auto* child : m_children)
        child->releaseResources();
}

// Acts only on a new channel count; a different sample count alone leaves the buffer as it is. The
// new buffer is allocated before the lock and the old one is freed after it, because buffer is
// declared ahead of lock and so destroyed later.
void AudioSource::reallocateOutputBuffer(int channels, int samples)
{
    if (channels == m_outputBuffer.getNumChannels())
        return;
    juce::AudioBuffer<float> buffer(channels, samples);
    buffer.clear();
    LockIfPrepared lock(isPrepared());
    std::swap(m_outputBuffer, buffer);
}

void AudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    // Renders a whole block of the node's own size, without input, even if the caller gives no
    // buffer. Only the overlap of both sizes is copied then, so channels or samples of info.buffer
    // beyond it keep their old content.
    createNextAudioBlock(nullptr);
    if (info.buffer == nullptr)
        return;
    const int channels = juce::jmin(info.buffer->getNumChannels(), m_outputBuffer.getNumChannels());
    const int samples = juce::jmin(info.numSamples, m_outputBuffer.getNumSamples());
    for (int c = 0; c < channels; ++c)
        info.buffer->copyFrom(c, info.startSample, m_outputBuffer, c, 0, samples);
}

// ---- Rendering -----------------------------------------------------------------------

void AudioSource::createNextAudioBlock(const InputBuffer* input) noexcept
{
    // The children are not rendered here: their buffers must already hold the current block when
    // the parent's turn comes. The stages below depend on their order, since each works on what
    // the previous one left in m_outputBuffer.
    kormi::audio::LoadMeasurement measurement(m_load);

    // The buffer remembers that it was cleared and nothing has written to it since. That flag
    // saves the work here and is also used below as the sign for silence.
    if (!m_outputBuffer.hasBeenCleared())
        m_outputBuffer.clear();

    const bool produced = processNextAudioBlock(input);

    const int channels = m_outputBuffer.getNumChannels();
    const int samples = m_outputBuffer.getNumSamples();
    for (auto* child : m_children)
    {
        // A clear child adds nothing, bypassed or not: its flag is the cheaper question.
        auto const& childBuffer = child->m_outputBuffer;
        if (childBuffer.hasBeenCleared() || child->isByPassInBlock())
            continue;
        const int n = juce::jmin(samples, childBuffer.getNumSamples());
        // Added at unity, because a child has already applied its own gain, pan and fade to its
        // buffer.
        channel_mix::addChannels(m_outputBuffer, 0, childBuffer, 0, juce::jmin(channels, childBuffer.getNumChannels()),
                                 n, 1.0f);
    }

    // An echo instrument keeps the node open although it is muted or a sibling is soloed, so the
    // notes still sounding there can end.
    m_smoothedAlive.setTarget(isAliveAloneInBlock() || m_spEchoInstrument != nullptr ? 1.0f : 0.0f);
    // Asked for even when the buffer is silent, so that the ramp moves on and does not start late
    // when sound returns.
    const float alive = m_smoothedAlive.next();
    if (!m_outputBuffer.hasBeenCleared() && alive != 1.0f)
        m_outputBuffer.applyGain(alive);

    // A node with children runs its chain even if all of them are silent, so an effect can still
    // give out what it has stored. A leaf that produced nothing skips the chain.
    if ((produced || !m_children.empty()) && !m_postChain.empty())
    {
        // Instead of the effects lock (see ChainsHold): this side raises m_chainRendering,
        // then reads m_chainsHeld; a holder raises m_chainsHeld, then waits while it reads
        // m_chainRendering raised. All four are sequentially consistent, so one of the two
        // sees the other's flag: the chain never runs while it is held, and this thread
        // never waits for a plug-in being prepared.
        m_chainRendering.store(true, std::memory_order_seq_cst);
        if (m_chainsHeld.load(std::memory_order_seq_cst) == 0)
        {
            for (auto const& plugin : m_postChain)
                plugin->processBlock(m_outputBuffer);
        }
        else if (!m_outputBuffer.hasBeenCleared())
        {
            // While the chain is held the block becomes silent; the sound without its effects is
            // not let through.
            m_outputBuffer.clear();
        }
        m_chainRendering.store(false, std::memory_order_release);
    }

    // The mixer's gains are applied in the meter's pass over the block.
    float left = 1.0f, right = 1.0f;
    // The gains are taken before the fade advances, so the first block of a fade uses its starting
    // position.
    mixerGains(left, right);
    m_fade.advance();

    // Before the sends: a block that overloads, or holds an infinity or a NaN, is
    // cleared here and reaches neither a return nor the parent's mix.
    meterAndProtect(left, right);

    // The sends take the sound after the node's own gain, pan and fade. They are left out when the
    // parent is not alive, so muting a group also silences what its members send.
    if (!m_outputBuffer.hasBeenCleared() && !m_sendsSuppressed.load(std::memory_order_relaxed) && m_pParent != nullptr
        && !m_sends.empty() && m_pParent->isAliveInBlock())
    {
        const int threadIndex = m_pAssignedThread != nullptr ? m_pAssignedThread->audioThreadIndex() : 0;
        const float parentGain = m_pParent->getGain();
        const bool percussion = m_spInstrument != nullptr && m_spInstrument->isOmbrixPercussion();
        // What Return::send would ask of this buffer, asked once for all the sends.
        float const* const* const source = m_outputBuffer.getArrayOfReadPointers();
        const int sourceChannels = m_outputBuffer.getNumChannels();
        const int sourceSamples = m_outputBuffer.getNumSamples();
        for (auto const& send : m_sends)
        {
            auto* const target = send->m_pReturn;
            if (target == nullptr)
                continue;
            // Percussion instruments use separate channel pairs for the returns: index 0 reads
            // from channel 2, index 1 from channel 4. An index of -1, for a return not found in
            // its container, gives 2 - 2 = 0, the main pair.
            const int firstChannel = percussion ? 2 + 2 * send->m_returnIndex : 0;
            // A send goes round the parent's mix, so the parent's gain has to be applied here: a
            // send level of 0.5 under a parent gain of 0.5 arrives at 0.25.
            const float level = send->m_level * parentGain;
            target->sendChannels(threadIndex, source, sourceChannels, sourceSamples, false, firstChannel, level);
        }
    }
}

bool AudioSource::rapidCreateNextAudioBlock()
{
    return false;
}

// Copies the chosen input channels into the buffer and lets the instruments work on it. Returns
// whether the node had anything to play. An instrument that takes no MIDI runs only when there was
// input, or when an echo that takes MIDI is present.
bool AudioSource::processNextAudioBlock(const InputBuffer* input) noexcept
{
    bool hadInput = false;
    const int left = getInputChannel(0);
    const int right = getInputChannel(1);
    if (input != nullptr && input->m_channels != nullptr && left != -1 && left >= 0 && left < input->m_numChannels)
    {
        const int samples = juce::jmin(input->m_numSamples, m_outputBuffer.getNumSamples());
        m_outputBuffer.copyFrom(0, 0, input->m_channels[left], samples);
        const int source = (right >= 0 && right < input->m_numChannels) ? right : left;
        // A right channel of -1 means mono, so the left input goes to both sides. A right channel
        // the device does not have is different: with inputs 0 and 9 on a two-channel device, the
        // right side stays silent.
        if (right == -1 || source == right)
            m_outputBuffer.copyFrom(1, 0, input->m_channels[source], samples);
        hadInput = true;
    }

    // The pointers change only under the block lock, which the engine holds for the
    // whole block: plain references are safe here and no reference is dropped on
    // this thread.
    auto const& instrument = m_spInstrument;
    auto const& echo = m_spEchoInstrument;

    bool goesOn;
    if (instrument != nullptr && instrument->acceptsMidi())
        goesOn = true;
    else if (echo == nullptr)
        goesOn = hadInput;
    else
        goesOn = hadInput || echo->acceptsMidi();

    if (!goesOn)
        return false;

    if (instrument != nullptr)
        instrument->processBlock(m_outputBuffer);
    // echoInstrument(true) makes both pointers refer to the same instrument; without this test it
    // would process the block twice.
    if (echo != nullptr && echo != instrument)
        echo->processBlock(m_outputBuffer);
    return true;
}

// Works out the gain for each side and moves the gain ramp on by one step, so it belongs once in
// each block. Pan only lowers the opposite side: with g = 0.8 and pan = -0.5, left stays 0.8 and
// right becomes 0.4.
inline void AudioSource::mixerGains(float& left, float& right) noexcept
{
    const float target = getGain() * m_fade.factor();
    m_smoothedGain.setTarget(target);
    const float g = m_smoothedGain.next();

    const float pan = getPan();
    left = g;
    right = g;
    if (pan < 0.0f)
        right = (pan + 1.0f) * g;
    else if (pan > 0.0f)
        left = (1.0f - pan) * g;
}

// Takes its gains from the same ramp as the render, so using both for one block would advance the
// ramp twice.
bool AudioSource::applyMixer() noexcept
{
    float left = 1.0f, right = 1.0f;
    mixerGains(left, right);
    return kormi::audio::LevelMeter::scaleAllFinite(m_outputBuffer, left, right);
}

// Silences the block at once and sees to it that the node gets muted. Muting takes the block lock
// and calls listeners, so any thread other than the message thread leaves that to OverloadWatcher.
void AudioSource::silenceOverload() noexcept
{
    m_outputBuffer.clear();
    if (isMuted())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        muteForOverload();
    }
    else if (!m_overMutePending.exchange(true))
    {
        // Only the first overload since the watcher's last pass gets here; further ones find the
        // node's flag already raised and cause no more wake-ups. The node's flag must be up before
        // this one, which the watcher reads first.
        overMutePending_S.store(true);
        kormi::MessageThreadWake::wake();
    }
}

// Keeps the plug-in chains still for as long as it exists. The effects lock keeps holders on
// different threads apart, and the counter lets one thread nest holds. It must not be created from
// inside the post chain's processBlock(), since it would then wait for a render that cannot
// finish.
AudioSource::ChainsHold::ChainsHold(AudioSource const& node) noexcept : m_node(node)
{
    node.m_effectsLock.lock();
    // The first hold waits for a render inside the post chain; one that starts later sees
    // the flag (the pairing is explained in createNextAudioBlock).
    if (node.m_chainsHeld.fetch_add(1, std::memory_order_seq_cst) == 0)
        while (node.m_chainRendering.load(std::memory_order_seq_cst))
            std::this_thread::yield();
}

AudioSource::ChainsHold::~ChainsHold()
{
    m_node.m_chainsHeld.fetch_sub(1, std::memory_order_release);
    m_node.m_effectsLock.unlock();
}

void AudioSource::muteForOverload()
{
    // Asked again because the node may have been muted between the raising of the flag and this
    // call.
    if (isMuted())
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_mute.store(true);
        graphChanged();
    }
    notify(&m_mute);
}

// ---- Queries -------------------------------------------------------------------------

void AudioSource::eraseChild(AudioSource* child) noexcept
{
    // Callers hold the block lock, and child must still be a living object because its solo state
    // is read. m_soloedChildren has to drop together with the entry, or the remaining siblings
    // would stay silenced by a solo that is gone. The child's own m_pParent is left for the caller
    // to clear.
    auto const end = std::remove(m_children.begin(), m_children.end(), child);
    if (end != m_children.end() && child->isSoloed())
        m_soloedChildren.fetch_sub((int) (m_children.end() - end), std::memory_order_relaxed);
    m_children.erase(end, m_children.end());
    graphChanged();
}

// Mute and bypass come first, so a muted node stays silent even when soloed. After that, a node is
// silenced if a sibling is soloed and it is not itself. With withAncestors the parent has the last
// word, so a soloed node in a muted group is not alive.
bool AudioSource::isAlive(bool withAncestors) const
{
    if (isMuted() || isByPassFlag())
        return false;
    if (m_pParent != nullptr && !isSoloed() && m_pParent->hasSoloedChild())
        return false;
    if (withAncestors && m_pParent != nullptr)
        return m_pParent->isAliveInBlock();
    return true;
}

bool AudioSource::isByPass() const
{
    if (isByPassFlag())
        return true;
    // A node with no instrument, echo, input or children has nothing to play, which counts as
    // bypassed without any flag.
    if (m_spInstrument == nullptr && m_spEchoInstrument == nullptr && getInputChannel(0) == -1 && m_children.empty())
        return true;
    // In an open block the walks ask the parent first, so its answer is kept by now.
    return m_pParent != nullptr ? m_pParent->isByPassInBlock() : false;
}

// The key in m_openBlock_S is odd while a block is open and even while none is. Opening turns 4
// into 5; opening a nested block turns 5 into 7. Either way the key is new, so answers stored
// under an earlier one no longer match.
AudioSource::ByPassBlock::ByPassBlock() noexcept
{
    m_openBlocks_S.fetch_add(1, std::memory_order_relaxed);
    auto const current = m_openBlock_S.load(std::memory_order_relaxed);
    m_openBlock_S.store((current | 1u) + ((current & 1u) != 0 ? 2u : 0u), std::memory_order_relaxed);
}

AudioSource::ByPassBlock::ByPassBlock(Resume& resume) noexcept
{
    // Read before anything of the block is asked: a change announced from here on
    // makes the next block open under a new key.
    auto const changes = m_graphChanges_S.load(std::memory_order_acquire);
    auto const current = m_openBlock_S.load(std::memory_order_relaxed);
    bool const outer = m_openBlocks_S.fetch_add(1, std::memory_order_relaxed) == 0;
    // The previous block's key holds while nothing was announced since it opened and no
    // block opened since it closed (its close left the key one past it): every answer
    // kept under it is still the node's answer. Keys never go back.
    if (outer && resume.m_block != 0 && current == resume.m_block + 1 && changes == resume.m_changes)
    {
        // For example, a block with key 5 closed and left 6. If nothing changed since, the next
        // one opens under 5 again and the stored bypass answers remain valid without being worked
        // out anew.
        m_openBlock_S.store(resume.m_block, std::memory_order_relaxed);
        m_resumed = true;
        return;
    }
    auto const next = (current | 1u) + ((current & 1u) != 0 ? 2u : 0u);
    m_openBlock_S.store(next, std::memory_order_relaxed);
    // A nested block stores 0, which the test above never accepts, so its key cannot be resumed.
    resume.m_block = outer ? next : 0;
    resume.m_changes = changes;
}

// Closing an inner block turns 7 into 9, which is still odd, so the outer block goes on under a
// fresh key. Closing the last one turns 9 into 10.
AudioSource::ByPassBlock::~ByPassBlock()
{
    auto const current = m_openBlock_S.load(std::memory_order_relaxed);
    // Still odd (a block stays open) while an outer one remains, even once this one closes.
    bool const outerOpen = m_openBlocks_S.fetch_sub(1, std::memory_order_relaxed) > 1;
    m_openBlock_S.store(current + (outerOpen ? 2u : 1u), std::memory_order_relaxed);
}

// Works out the bypass state once per block and node. The answer counts only if it was stored
// under the key now open; outside a block nothing is stored and each call asks isByPass() again.
bool AudioSource::keepByPass() const
{
    auto const block = m_openBlock_S.load(std::memory_order_relaxed);
    if ((block & 1u) != 0 && m_byPassBlock.load(std::memory_order_relaxed) == block)
        return m_byPassKept.load(std::memory_order_relaxed);
    bool const bypass = isByPass();
    if ((block & 1u) != 0)
    {
        // The answer before its block: whoever reads this block reads this answer
        // (isByPass() of the children reads it on any thread).
        m_byPassKept.store(bypass, std::memory_order_relaxed);
        m_byPassBlock.store(block, std::memory_order_release);
    }
    return bypass;
}

bool AudioSource::keepAlive(KeptAlive& kept, uint64_t key, bool withAncestors) const
{
    // Threads asking at once store the same answer.
    bool const alive = isAlive(withAncestors);
    kept.m_alive.store(alive, std::memory_order_relaxed);
    kept.m_key.store(key, std::memory_order_release);
    return alive;
}

bool AudioSource::asyncProcess() const
{
    // A node with children answers false without asking its instrument. Otherwise the main
    // instrument decides, the echo stands in when there is none, and a node with neither answers
    // true.
    if (!m_children.empty())
        return false;
    auto const& instrument = m_spInstrument != nullptr ? m_spInstrument : m_spEchoInstrument;
    return instrument == nullptr || instrument->asyncProcess();
}

// Multiplies the node's gain with those of all its ancestors: 0.5 under a parent of 0.5 gives
// 0.25. The ancestors' fades are included, the node's own fade is not.
float AudioSource::grossGain() const
{
    float gain = getGain();
    for (auto* node = m_pParent; node != nullptr; node = node->m_pParent)
        gain *= node->getGain() * node->m_fade.factor();
    return gain;
}

float AudioSource::grossPan() const
{
    float pan = getPan();
    for (auto* node = m_pParent; node != nullptr; node = node->m_pParent)
    {
        const float other = node->getPan();
        if (other == 0.0f)
            continue;
        if (pan == 0.0f)
            pan = other;
        else if ((pan > 0.0f) == (other > 0.0f))
            pan *= other;
        else
            pan += other;
    }
    return pan;
}

AudioSource::Returns* AudioSource::returns()
{
    return m_pReturns;
}

// ---- MIDI ----------------------------------------------------------------------------

bool AudioSource::send(juce::MidiMessage const& message, int samplePosition)
{
    bool taken = false;
    bool tellListeners = false;
    {
        // Held while the raw pointers are in use, so setInstrument() and echoInstrument() cannot
        // replace the instruments in the middle of an event.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_pluginsLock);
        VInstrument* instrument = m_spInstrument.get();
        VInstrument* echo = m_spEchoInstrument.get();
        if (instrument != nullptr && instrument->acceptsMidi())
        {
            instrument->send(message, 0, samplePosition, nullptr);
            tellListeners = true;
            taken = true;
        }
        if (echo != nullptr && echo != instrument && echo->acceptsMidi())
        {
            // The echo receives only events that end something, so its sounding notes can stop and
            // no new ones begin. An event kept from it still counts as taken.
            if (kormi::midi::isEventOff(message))
                echo->send(message, 0, samplePosition, nullptr);
            taken = true;
        }
    }
    if (tellListeners && !notificationsSuppressed())
    {
        // Unlike notify(), this walks the list itself with the lock held. A listener must
        // therefore not add or remove listeners from within sourceMidiEvent().
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
        for (auto* listener : m_listeners)
            listener->sourceMidiEvent(this, message);
    }
    return taken;
}

bool AudioSource::canShiftNotes() const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_pluginsLock);
    auto const* instrument = m_spInstrument.get();
    return instrument != nullptr && instrument->acceptsMidi() && instrument->canShiftNotes();
}

bool AudioSource::shiftNote(int from, int to, int samplePosition)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_pluginsLock);
    auto* instrument = m_spInstrument.get();
    // Checked again under the lock, because the instrument may have been replaced since the caller
    // asked canShiftNotes().
    if (instrument == nullptr || !instrument->acceptsMidi() || !instrument->canShiftNotes())
        return false;
    instrument->shiftNote(from, to, samplePosition);
    return true;
}

void AudioSource::sendToInserts(juce::MidiMessage const& message, int samplePosition)
{
    // Takes just the effects lock and no ChainsHold: it keeps the chain from being edited during
    // the walk, while the render goes on running it.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_effectsLock);
    for (auto const& plugin : m_postChain)
        if (plugin->acceptsMidi())
            plugin->send(message, 0, samplePosition, nullptr);
}

// Ends all notes in this node and everything below it. The echo is dropped last, since it first
// has to receive the note-offs sent here.
void AudioSource::midiPanic()
{
    if (m_spInstrument != nullptr || m_spEchoInstrument != nullptr)
    {
        for (int note = 0; note < 128; ++note)
            send(juce::MidiMessage(0x80, note, 0), 0);
        // Controller 0x40 is the sustain pedal; setting it to 0 ends notes that the pedal would
        // hold beyond their note-off.
        send(juce::MidiMessage(0xB0, 0x40, 0x00), 0);
        echoInstrument(false);
    }
    // Walks a copy, so a change to the children during the walk does not invalidate the loop.
    for (auto* child : std::vector<AudioSource*>(m_children))
        child->midiPanic();
}

// ---- Tree ----------------------------------------------------------------------------

void AudioSource::setAudioParent(AudioSource* parent, int index)
{
    // With an unchanged parent there is nothing to do only if the node is also in the parent's
    // list. If the link exists without the entry, the code below adds it.
    if (parent == m_pParent)
    {
        if (parent == nullptr)
            return;
        auto& siblings = parent->m_children;
        if (std::find(siblings.begin(), siblings.end(), this) != siblings.end())
            return;
    }

    if (m_pParent != nullptr && m_pParent != parent)
    {
        AudioSource* oldParent = m_pParent;
        {
            AudioBlock::Lock lock(true);
            oldParent->eraseChild(this);
            m_pParent = nullptr;
        }
        // Done after the node is unlinked, when the old parent's render can no longer reach it.
        if (oldParent->isPrepared())
            releaseResources();
    }

    if (parent == nullptr)
    {
        LockIfPrepared lock(isPrepared());
        m_pParent = nullptr;
        graphChanged();
        return;
    }

    // Prepared before it is linked, so the first block in which the parent mixes this node already
    // finds a buffer of the right size.
    if (parent->isPrepared())
        prepareToPlay(parent->getBlockSize(), parent->getSampleRate());

    // The parent's state counts as well, because a prepared parent may be rendering from the very
    // list that is about to change.
    LockIfPrepared lock(isPrepared() || parent->isPrepared());
    m_pParent = parent;
    graphChanged();
    auto& siblings = parent->m_children;
    if (std::find(siblings.begin(), siblings.end(), this) == siblings.end())
    {
        // A negative index, or one at or past the end, appends the node.
        if (index < 0 || index >= (int) siblings.size())
            siblings.push_back(this);
        else
            siblings.insert(siblings.begin() + index, this);
        // A node soloed before it was attached has to be counted here; setSolo() counts only
        // changes made while it has a parent.
        if (isSoloed())
            parent->m_soloedChildren.fetch_add(1, std::memory_order_relaxed);
    }
}

void AudioSource::deleteSources()
{
    // The child's destructor removes it from m_children, which is what makes the loop end. Its own
    // subtree goes first, as the destructor would otherwise leave the grandchildren behind as
    // roots. Children must have been created with new.
    while (!m_children.empty())
    {
        AudioSource* child = m_children.front();
        child->deleteSources();
        delete child;
    }
}

// Visits the descendants depth first, each before its own children; the node itself is not
// visited. callbackSkip passes over a subtree, and callbackStop ends the whole walk, with false
// handed up through all levels. The callback must not change the lists being walked.
bool AudioSource::callbackOnAudioSources(std::function<CallbackResult(AudioSource*)> const& callback) const
{
    for (auto* child : m_children)
    {
        switch (callback(child))
        {
            case callbackSkip: break;
            case callbackStop: return false;
            case callbackDescend:
            default:
                if (!child->callbackOnAudioSources(callback))
                    return false;
                break;
        }
    }
    return true;
}

// ---- Mixer settings ------------------------------------------------------------------

void AudioSource::setName(const juce::String& name)
{
    // The pattern of the setters that follow: an unchanged value returns early and notifies
    // nobody, the change is made under the lock, and the listeners are called after it, so that
    // they do not hold up the render.
    if (name == m_name)
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_name = name;
    }
    notify(&m_name);
}

void AudioSource::setProgram(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    // Paths that differ only in upper and lower case count as the same program.
    if (path.equalsIgnoreCase(m_program))
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_program = path;
    }
    notify(&m_program);
}

void AudioSource::setGain(float const& gain, bool ramp)
{
    if (gain == getGain())
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_gain.store(gain);
        // The ramp's target in mixerGains() is the gain times the fade factor, so the same product
        // is set here; with the gain alone a running fade would jump.
        if (!ramp)
            m_smoothedGain.reset(gain * m_fade.factor());
    }
    notify(&m_gain);
}

void AudioSource::setPan(const float& pan)
{
    if (pan == getPan())
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_pan.store(pan);
    }
    notify(&m_pan);
}

void AudioSource::setMute(const bool& mute)
{
    if (mute == isMuted())
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_mute.store(mute);
        graphChanged();
        if (!mute)
        {
            // The held peak that caused an overload mute would mute the node again at
            // once when no viewer resets the meter: start measuring afresh.
            m_levelMeter.m_over.store(false);
            m_levelMeter.m_reset.store(true);
            // Drops a mute request that the watcher has not handled yet; it would otherwise undo
            // this unmute.
            m_overMutePending.store(false);
        }
    }
    notify(&m_mute);
}

void AudioSource::setSolo(bool const& solo, bool exclusive)
{
    if (solo == isSoloed())
        return;
    if (solo && exclusive && m_pParent != nullptr)
    {
        // Siblings are cleared with exclusive off, so the call does not spread back among them.
        // The list is copied because setSolo() calls listeners, and these may change the tree.
        for (auto* sibling : std::vector<AudioSource*>(m_pParent->m_children))
            if (sibling != this && sibling->isSoloed())
                sibling->setSolo(false, false);
    }
    {
        LockIfPrepared lock(isPrepared());
        m_solo.store(solo);
        graphChanged();
        if (m_pParent != nullptr)
        {
            auto const& siblings = m_pParent->m_children;
            // The parent's counter changes only if the node really is in its list, the same rule
            // setAudioParent() and eraseChild() follow. The counter thus stays equal to the number
            // of soloed entries.
            if (auto const n = (int) std::count(siblings.begin(), siblings.end(), this); n > 0)
                m_pParent->m_soloedChildren.fetch_add(solo ? n : -n, std::memory_order_relaxed);
        }
    }
    notify(&m_solo);
}

void AudioSource::setByPass(const bool& bypass)
{
    if (bypass == isByPassFlag())
        return;
    {
        LockIfPrepared lock(isPrepared());
        m_bypass.store(bypass);
        graphChanged();
    }
    notify(&m_bypass);
}

// An input channel belongs to one sibling at a time, and -1 stands for none. If this node takes 0
// and 1 while a sibling has 1 and 2, the sibling loses both of its channels, not only the shared
// one.
void AudioSource::setInputChannels(int left, int right)
{
    std::vector<AudioSource*> changed;
    {
        LockIfPrepared lock(isPrepared());
        if (m_pParent != nullptr)
        {
            for (auto* sibling : m_pParent->m_children)
            {
                if (sibling == this)
                    continue;
                const int a = sibling->getInputChannel(0), b = sibling->getInputChannel(1);
                const bool clash =
                    (left != -1 && (a == left || b == left)) || (right != -1 && (a == right || b == right));
                if (clash)
                {
                    sibling->m_inputChannels[0].store(-1);
                    sibling->m_inputChannels[1].store(-1);
                    changed.push_back(sibling);
                }
            }
        }
        m_inputChannels[0].store(left);
        m_inputChannels[1].store(right);
        graphChanged();
    }
    // The siblings were collected under the lock and are notified only now, when all channels have
    // their final values.
    for (auto* sibling : changed)
        sibling->notify(&sibling->m_inputChannels);
    notify(&m_inputChannels);
}

// Sets the level of the send to target: a new target gets an entry, a known one gets the new
// level, and a level of 0 removes the entry. Listeners are told only if something really changed.
void AudioSource::send(Return* target, float const& level)
{
    if (target == nullptr)
        return;
    bool changed = false;
    // Declared outside the locked scope, so removed entries are freed after the lock is left.
    std::vector<std::unique_ptr<Send>> removed;
    {
        LockIfPrepared lock(isPrepared());
        auto existing =
            std::find_if(m_sends.begin(), m_sends.end(), [target](auto const& s) { return s->m_pReturn == target; });
        if (level == 0.0f)
        {
            for (auto it = m_sends.begin(); it != m_sends.end();)
            {
                if ((*it)->m_pReturn == target)
                {
                    removed.push_back(std::move(*it));
                    it = m_sends.erase(it);
                    changed = true;
                }
                else
                {
                    ++it;
                }
            }
        }
        else if (existing != m_sends.end())
        {
            if ((*existing)->m_level != level)
            {
                (*existing)->m_level = level;
                changed = true;
            }
        }
        else
        {
            auto entry = std::make_unique<Send>();
            entry->m_pReturn = target;
            entry->m_level = level;
            // The position of the return in its container at this moment, or -1 if it has none.
            // The render uses it to choose the channel pair of percussion instruments.
            entry->m_returnIndex = -1;
            if (auto* container = target->getAudioParent())
            {
                auto const& siblings = container->getChildren();
                auto it = std::find(siblings.begin(), siblings.end(), static_cast<AudioSource*>(target));
                if (it != siblings.end())
                    entry->m_returnIndex = (int32_t) std::distance(siblings.begin(), it);
            }
            m_sends.push_back(std::move(entry));
            changed = true;
        }
    }
    if (changed)
        notify(&m_sends);
}

void AudioSource::retargetSends(std::vector<std::pair<Return*, Return*>> const& moves)
{
    bool changed = false;
    {
        LockIfPrepared lock(isPrepared());
        for (auto& send : m_sends)
            for (auto const& [from, to] : moves)
                if (send->m_pReturn == from && to != nullptr)
                {
                    send->m_pReturn = to;
                    send->m_returnIndex = -1;
                    if (auto* container = to->getAudioParent())
                    {
                        auto const& siblings = container->getChildren();
                        auto it = std::find(siblings.begin(), siblings.end(), static_cast<AudioSource*>(to));
                        if (it != siblings.end())
                            send->m_returnIndex = (int32_t) std::distance(siblings.begin(), it);
                    }
                    changed = true;
                    // Each send moves once at most. This makes exchanges work: with the moves A to
                    // B and B to A, a send to A ends at B and is not carried back.
                    break;
                }
    }
    if (changed)
        notify(&m_sends);
}

void AudioSource::setFade(Fade const& fade)
{
    // The fade is replaced as a whole under the lock, so the render does not combine the position
    // of one fade with the length of another.
    LockIfPrepared lock(isPrepared());
    m_fade = fade;
}

// ---- Plug-ins ------------------------------------------------------------------------

void AudioSource::setInstrument(std::shared_ptr<VInstrument> instrument, bool clearProgram)
{
    if (instrument == m_spInstrument)
        return;

    bool audioLoops = false;
    if (instrument != nullptr)
    {
        const auto description = instrument->getPluginDescription();
        audioLoops = description.pluginFormatName == "RUVI" && description.uniqueId == 7;
        instrument->setSource(this);
        // Preparing can be slow, so it happens before the lock and is skipped if the instrument
        // already has the right rate and block size.
        if (isPrepared()
            && (instrument->getPreparedSampleRate() != m_sampleRate
                || instrument->getPreparedBlockSize() != m_blockSize))
            instrument->prepareToPlay(m_sampleRate, m_blockSize);
    }
    m_audioLoops.store(audioLoops);

    std::shared_ptr<VInstrument> old;
    {
        LockIfPrepared lock(isPrepared());
        // Both locks are needed: the render reads the pointer under the block lock, the MIDI calls
        // read it under m_pluginsLock. The block lock comes first, as in echoInstrument() and
        // shallowCopyPlugins().
        std::lock_guard<kormi::PIRecursiveMutex> pluginsLock(m_pluginsLock);
        // The old instrument may meanwhile belong to another node, whose link must stay.
        if (m_spInstrument != nullptr && m_spInstrument->getSource() == this)
            m_spInstrument->setSource(nullptr);
        old = std::move(m_spInstrument);
        m_spInstrument = instrument;
        graphChanged();
        if (clearProgram)
            m_program.clear();
    }
    notify(instrument.get());
    // old is released here, outside every lock.
}

bool AudioSource::insertEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin)
{
    return insertEffect(chain, index, std::move(plugin), false);
}

// Appends with the stored flag set, so a latency that would make insertEffect() refuse a new
// plug-in is logged and accepted here.
bool AudioSource::appendStoredEffect(unsigned int chain, std::shared_ptr<AudioPlugin> plugin)
{
    return insertEffect(chain, -1, std::move(plugin), true);
}

bool AudioSource::insertEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin, bool stored)
{
    if (plugin == nullptr || chain > 1)
        return false;
    // Latency is looked at only on a prepared node; an unprepared one accepts the effect without
    // asking. A positive latency is refused unless the option ignores it or the effect comes from
    // stored data.
    if (isPrepared())
    {
        if (plugin->getPreparedSampleRate() != m_sampleRate || plugin->getPreparedBlockSize() != m_blockSize)
            plugin->prepareToPlay(m_sampleRate, m_blockSize);
        const int latency = plugin->getLatencySamples();
        if (latency > 0)
        {
            if (readOption(Settings::Id::plugins_latency_neglect) != 0)
                spdlog::error("Plug-in reports latency = {0} but it has been neglected by the settings", latency);
            else if (stored)
                spdlog::error("Effect \"{0}\" of \"{1}\" reports a latency of {2} samples, which is not compensated: "
                              "it is kept as stored and plays late by that much",
                              plugin->getName().toStdString(), getName().toStdString(), latency);
            else
                return false;
        }
    }
    auto& target = chain == chainPre ? m_preChain : m_postChain;
    {
        // The render looks at the chain before it takes the effects lock: the block lock first.
        LockIfPrepared blockLock(isPrepared());
        ChainsHold chains(*this);
        if (index < 0 || index >= (int) target.size())
            target.push_back(std::move(plugin));
        else
            target.insert(target.begin() + index, std::move(plugin));
    }
    notify(&target);
    return true;
}

void AudioSource::replaceEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin)
{
    auto& target = chain == chainPre ? m_preChain : m_postChain;
    jassert(index >= 0 && index < (int) target.size());
    if (plugin == nullptr || index < 0 || index >= (int) target.size())
        return;
    if (isPrepared()
        && (plugin->getPreparedSampleRate() != m_sampleRate || plugin->getPreparedBlockSize() != m_blockSize))
        plugin->prepareToPlay(m_sampleRate, m_blockSize);
    // Declared outside the locked scope: the replaced effect is released after the locks are left
    // and the listeners have been told.
    std::shared_ptr<AudioPlugin> old;
    {
        LockIfPrepared lock(isPrepared());
        ChainsHold chains(*this);
        old = std::move(target[(size_t) index]);
        target[(size_t) index] = std::move(plugin);
    }
    notify(&target);
}

void AudioSource::removeEffects(unsigned int chain)
{
    auto& target = chain == chainPre ? m_preChain : m_postChain;
    if (target.empty())
        return;
    // The swap leaves the chain empty within a short lock; the plug-ins themselves are released
    // when the method returns.
    std::vector<std::shared_ptr<AudioPlugin>> held;
    {
        LockIfPrepared blockLock(isPrepared());
        ChainsHold chains(*this);
        held.swap(target);
    }
    notify(&target);
}

// Indices refer to the chains as they are before the call, so their order and duplicates do not
// matter, and those out of range are ignored. Removing 0 and 2 from A, B, C leaves B. Returns how
// many effects were taken out.
int AudioSource::removeEffects(std::vector<int> const& pre, std::vector<int> const& post)
{
    std::vector<std::shared_ptr<AudioPlugin>> removed;
    {
        LockIfPrepared lock(isPrepared());
        ChainsHold chains(*this);
        for (auto const& [chain, chosen] : { std::pair { &m_preChain, &pre }, std::pair { &m_postChain, &post } })
        {
            std::vector<std::shared_ptr<AudioPlugin>> kept;
            kept.reserve(chain->size());
            for (int i = 0; i < (int) chain->size(); ++i)
            {
                auto& slot = (*chain)[(size_t) i];
                if (std::find(chosen->begin(), chosen->end(), i) != chosen->end())
                    removed.push_back(std::move(slot));
                else
                    kept.push_back(std::move(slot));
            }
            chain->swap(kept);
        }
    }
    // One notification covers both chains; it carries the address of the pre chain even when only
    // the post chain changed.
    if (!removed.empty())
        notify(&m_preChain);
    return (int) removed.size();
    // removed is released here, after the locks and the listeners.
}

// Exchanges two places in one chain and returns false if the chain or an index is out of range.
// The listeners are not told.
bool AudioSource::swapEffects(unsigned int chain, int first, int second)
{
    auto& target = chain == chainPre ? m_preChain : m_postChain;
    if (chain > 1 || first < 0 || second < 0 || first >= (int) target.size() || second >= (int) target.size())
        return false;
    LockIfPrepared lock(isPrepared());
    ChainsHold chains(*this);
    std::swap(target[(size_t) first], target[(size_t) second]);
    return true;
}

void AudioSource::bypassEffects(std::vector<int> const& pre, std::vector<int> const& post, bool bypassed)
{
    bool changed = false;
    {
        LockIfPrepared lock(isPrepared());
        ChainsHold chains(*this);
        for (auto const& [chain, chosen] : { std::pair { &m_preChain, &pre }, std::pair { &m_postChain, &post } })
            for (auto const i : *chosen)
                if (i >= 0 && i < (int) chain->size() && (*chain)[(size_t) i] != nullptr
                    && (*chain)[(size_t) i]->isBypassed() != bypassed)
                {
                    (*chain)[(size_t) i]->setBypassed(bypassed);
                    // Set only for effects whose state really differs, so a repeated index or a
                    // repeated call causes no notification.
                    changed = true;
                }
    }
    if (changed)
        notify(&m_preChain);
}

// Shares the other node's plug-ins instead of copying them: afterwards both nodes hold the same
// objects. The instrument's source link is left as it is, and no listener is told.
void AudioSource::shallowCopyPlugins(AudioSource const& other)
{
    // The old plug-ins are released after the locks are left.
    std::shared_ptr<VInstrument> oldInstrument, oldEcho;
    std::vector<std::shared_ptr<AudioPlugin>> oldPre, oldPost;
    LockIfPrepared lock(isPrepared());
    {
        ChainsHold chains(*this);
        oldPre = std::exchange(m_preChain, other.m_preChain);
        oldPost = std::exchange(m_postChain, other.m_postChain);
    }
    {
        std::lock_guard<kormi::PIRecursiveMutex> pluginsLock(m_pluginsLock);
        oldInstrument = std::exchange(m_spInstrument, other.m_spInstrument);
        oldEcho = std::exchange(m_spEchoInstrument, other.m_spEchoInstrument);
        graphChanged();
    }
}

// Switching on makes the current instrument the echo as well. If setInstrument() then puts in
// another one, the old instrument goes on rendering as the echo and receives only note-ends, so
// its notes can finish. Switching off lets it go. Returns the echo held before the call.
std::shared_ptr<VInstrument> AudioSource::echoInstrument(bool on)
{
    if (on)
    {
        if (!isAlive(true))
            return nullptr;
        std::shared_ptr<VInstrument> previous = m_spEchoInstrument;
        if (m_spInstrument != nullptr && m_spInstrument != m_spEchoInstrument)
        {
            // An earlier echo is about to be replaced, so it is told to release its events first.
            if (previous != nullptr)
                previous->releaseEvents(0);
            {
                LockIfPrepared lock(isPrepared());
                std::lock_guard<kormi::PIRecursiveMutex> pluginsLock(m_pluginsLock);
                m_spEchoInstrument = m_spInstrument;
                graphChanged();
            }
            notify(&m_spEchoInstrument);
        }
        return previous;
    }

    std::shared_ptr<VInstrument> previous = m_spEchoInstrument;
    // Without an echo nothing happens, so releaseResources() and midiPanic() can call this at any
    // time.
    if (previous == nullptr)
        return nullptr;
    // The local reference keeps the saved node alive while inherit() reads from it.
    std::shared_ptr<AudioSource> saved = m_spSavedState;
    if (saved != nullptr)
        inherit(*saved, true);
    {
        LockIfPrepared lock(isPrepared());
        std::lock_guard<kormi::PIRecursiveMutex> pluginsLock(m_pluginsLock);
        m_spEchoInstrument.reset();
        m_spSavedState.reset();
        graphChanged();
    }
    notify(&m_spEchoInstrument);
    return previous;
}

namespace
{
// A plug-in as inherit copies it in modes 1 (new instance) and 2 (placeholder).
template <class T>
std::shared_ptr<T> copiedPlugin(std::shared_ptr<T> const& plugin, int mode)
{
    // Mode 0 returns the same object, so both nodes share the plug-in.
    if (plugin == nullptr || mode == 0)
        return plugin;
    if (mode == 1)
    {
        auto& factory = InstanceFactory::get();
        auto object = factory.toObject(*plugin);
        if constexpr (std::is_same_v<T, VInstrument>)
            return factory.createInstrument(*object, nullptr);
        else
            return factory.createEffect(*object, nullptr);
    }
    // The placeholder takes over identity, state and bypass flag, so the settings are kept without
    // a second working instance.
    juce::PluginDescription description;
    plugin->fillInPluginDescription(description);
    auto placeholder =
        std::make_shared<Absent<T>>(description.pluginFormatName, PluginId::of(description), description.name);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    placeholder->setStateInformation(state.getData(), (int) state.getSize());
    placeholder->setBypassed(plugin->isBypassed());
    return placeholder;
}
} // namespace

// Takes over another node's mixer settings, plug-ins, sends, inputs and program, but not its place
// in the tree. It works through the setters, so locks are taken and listeners told step by step; a
// block rendered in between can find some settings new and others old.
void AudioSource::inherit(AudioSource const& other, bool keepName, int plugins)
{
    if (!keepName)
        setName(other.getName());
    setGain(other.getGain(), false);
    setPan(other.getPan());
    setMute(other.isMuted());
    setSolo(other.isSoloed(), false);
    // Replacing the instrument clears the program, which is why the program is copied at the very
    // end.
    setInstrument(copiedPlugin(other.m_spInstrument, plugins), true);
    for (unsigned int chain = 0; chain < 2; ++chain)
    {
        removeEffects(chain);
        for (auto const& plugin : other.getChain(chain))
            appendStoredEffect(chain, copiedPlugin(plugin, plugins));
    }

    // Sends are rebuilt by return name against this node's own container.
    std::vector<std::pair<juce::String, float>> wanted;
    // Remembered by name, because the other node may send to returns in a different container.
    for (auto const& s : other.m_sends)
        if (s->m_pReturn != nullptr)
            wanted.emplace_back(s->m_pReturn->getName(), s->m_level);
    // Collected first, since each send() with level 0 removes entries from m_sends, which must not
    // happen while it is being walked.
    std::vector<Return*> targets;
    for (auto const& s : m_sends)
        targets.push_back(s->m_pReturn);
    for (auto* target : targets)
        send(target, 0.0f);
    if (m_pParent != nullptr)
    {
        if (auto* container = m_pParent->returns())
        {
            for (auto* child : container->getChildren())
            {
                auto* target = dynamic_cast<Return*>(child);
                if (target == nullptr)
                    continue;
                // The first wanted send with a matching name is used; a name that no return here
                // carries is dropped.
                for (auto const& [name, level] : wanted)
                {
                    if (name == target->getName())
                    {
                        send(target, level);
                        break;
                    }
                }
            }
        }
    }

    // This can take the channels away from a sibling, which includes other itself if both have the
    // same parent.
    setInputChannels(other.getInputChannel(0), other.getInputChannel(1));
    if (!other.m_program.equalsIgnoreCase(m_program))
    {
        m_program = other.m_program;
        notify(&m_program);
    }
}

void AudioSource::withdrawSendsTo(Return* target)
{
    // Taken from the registry and not from the tree, so nodes that are not attached anywhere are
    // covered too. The registry lock is left before the block lock is taken. Listeners are not
    // told about the withdrawn sends.
    std::vector<AudioSource*> nodes;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        nodes.assign(registry().begin(), registry().end());
    }
    AudioBlock::Lock lock(true);
    for (auto* node : nodes)
    {
        auto& sends = node->m_sends;
        sends.erase(
            std::remove_if(sends.begin(), sends.end(), [target](auto const& s) { return s->m_pReturn == target; }),
            sends.end());
    }
}

// ---- Children reinstatement ----------------------------------------------------------

AudioSource::ReinstateChildren::ReinstateChildren(AudioSource& parent)
    : m_parent(parent), m_children(parent.getChildren())
{
    // Walks the copy made in the initialiser list, as each setAudioParent() call shortens the
    // parent's own list. Detaching from a prepared parent also releases the child's resources;
    // attaching it again prepares it anew.
    for (auto* child : m_children)
    {
        child->addListener(this);
        child->setAudioParent(nullptr, -1);
    }
}

AudioSource::ReinstateChildren::~ReinstateChildren()
{
    // Appending in the remembered order restores the order of the children; any child added to the
    // parent in the meantime stays in front of them. The parent has to outlive this object.
    for (auto* child : m_children)
    {
        child->removeListener(this);
        child->setAudioParent(&m_parent, -1);
    }
}

// A child deleted while it is detached is forgotten here, so the destructor does not attach a dead
// node.
void AudioSource::ReinstateChildren::sourceDestructed(AudioSource* source)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), source), m_children.end());
}
} // namespace vantelo
