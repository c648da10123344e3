#include "vantelo/audio/AudioEngine.h"

#include "kormi/XmlHelpers.h"
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vantelo
{
namespace
{
using Clock = kormi::audio::LoadMeasurement;

/** The core the calling thread runs on; -1 where the system does not tell. Any thread. */
int currentCore() noexcept
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

/** How many cores the process may run on; fallback where the system does not tell. */
size_t usableCores(size_t fallback)
{
#if defined(__linux__)
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return static_cast<size_t>(std::max(1, CPU_COUNT(&cores)));
#endif
    return fallback;
}

/*  A worker's hold on the cores it may run on: it keeps off the one the device thread
    renders on. The scheduler wakes a real-time thread on the core it last ran on as long
    as that core runs an ordinary thread, so a worker that once ran beside the device
    thread (an ordinary thread offline, one of lower priority under some drivers) is woken
    on its core at every layer, takes it for its whole share, and the device thread, its
    wakes of the other workers and its own share wait for it: a thread and a core lost in
    every layer. Worker thread only; one system call when the device thread's core
    changes, none otherwise.
*/
class CoreAvoidance
{
public:
    CoreAvoidance() noexcept
    {
#if defined(__linux__)
        CPU_ZERO(&m_allowed);
        m_known = sched_getaffinity(0, sizeof(m_allowed), &m_allowed) == 0;
#endif
    }

    /** Lets the calling thread run on every allowed core but `core`; moves it off `core` at once. */
    void keepOff(int core) noexcept
    {
        if (core < 0 || core == m_avoided)
            return;
        m_avoided = core;
#if defined(__linux__)
        if (!m_known || core >= CPU_SETSIZE)
            return;
        auto const cpu = static_cast<size_t>(core);
        if (!CPU_ISSET(cpu, &m_allowed) || CPU_COUNT(&m_allowed) < 2)
            return;
        cpu_set_t others = m_allowed;
        CPU_CLR(cpu, &others);
        sched_setaffinity(0, sizeof(others), &others);
#endif
    }

private:
#if defined(__linux__)
    cpu_set_t m_allowed;
    bool m_known = false;
#endif
    int m_avoided = -1;
};

// The settings the engine reads, in one place.
namespace engine_settings
{
juce::String text(unsigned int id)
{
    return Settings::getString(id);
}

int integer(unsigned int id)
{
    return Settings::getInt(id);
}

double decimal(unsigned int id)
{
    return Settings::getDouble(id);
}

bool propertyBool(char const* key, bool fallback)
{
    auto* manager = Settings::Manager::m_pInstance.load();
    return manager != nullptr ? manager->getBoolValue(key, fallback) : fallback;
}
} // namespace engine_settings

struct PthreadLock
{
    explicit PthreadLock(pthread_mutex_t& m) noexcept : m_mutex(m) { pthread_mutex_lock(&m_mutex); }
    ~PthreadLock() { pthread_mutex_unlock(&m_mutex); }
    pthread_mutex_t& m_mutex;
};

// Nodes a walk visits: the children of the node, pre-order, bypassed subtrees skipped.
// Written as plain recursion so that the device thread never builds a std::function.
// The block's first walk keeps each node's bypass state for the rest of the block.
template <typename Visit>
void walkChildren(AudioSource* node, Visit const& visit)
{
    for (auto* child : node->getChildren())
    {
        if (child->keepByPass())
            continue;
        visit(child);
        walkChildren(child, visit);
    }
}
} // namespace

// ---- Performance record ------------------------------------------------------------

void AudioEngine::Performance::Row::setName(char const* name) noexcept
{
    size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length >= static_cast<size_t>(kNameBytes))
    {
        length = kNameBytes - 1;
        // Never cut a UTF-8 sequence in half: step back over continuation bytes.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(m_name, name, length);
    m_name[length] = 0;
}

bool AudioEngine::Performance::Data::requestAndWait(int timeoutMs)
{
    while (m_ready.try_acquire())
    {
    }
    m_signalled.store(false, std::memory_order_release);
    m_request.store(true, std::memory_order_release);
    return m_ready.try_acquire_for(std::chrono::milliseconds(timeoutMs));
}

bool AudioEngine::Performance::Data::copyPublished(Rows& into, int timeoutMs)
{
    if (!requestAndWait(timeoutMs))
        return false;
    juce::SpinLock::ScopedLockType lock(m_publishing);
    into = static_cast<Rows const&>(*this);
    return true;
}

void AudioEngine::Performance::Data::publish(Rows& live) noexcept
{
    if (!m_request.load(std::memory_order_acquire))
        return;
    {
        juce::SpinLock::ScopedTryLockType lock(m_publishing);
        if (!lock.isLocked())
            return; // the view is copying: publish at the end of the next block
        static_cast<Rows&>(*this) = live;
    }
    live.m_engine = {};
    live.m_awakeness = {};
    for (auto& row : live.m_timers)
        row = {};
    for (auto& row : live.m_threads)
        row = {};
    for (auto& row : live.m_sources)
        row = {};
    if (m_request.exchange(false, std::memory_order_acq_rel))
        signalReady();
}

void AudioEngine::Performance::Data::signalReady() noexcept
{
    // At most one pending release: the semaphore is binary.
    if (!m_signalled.exchange(true, std::memory_order_acq_rel))
        m_ready.release();
}

void AudioEngine::Performance::Data::clearRows() noexcept
{
    juce::SpinLock::ScopedLockType lock(m_publishing);
    static_cast<Rows&>(*this) = Rows {};
}

// ---- Life cycle ----------------------------------------------------------------------

AudioEngine::AudioEngine()
    : m_recorder(std::make_unique<AudioRecorder>(*this)), m_performance(std::make_unique<Performance::Data>()),
      m_livePerformance(std::make_unique<Performance::Rows>())
{
    setName("Master");
    if (auto* manager = Settings::Manager::m_pInstance.load())
        manager->addListener(this);
}

AudioEngine::~AudioEngine()
{
    if (auto* manager = Settings::Manager::m_pInstance.load())
        manager->removeListener(this);
    {
        // Nobody is told of the dispose and release the destruction makes; the node's
        // listeners still hear of its end.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
        m_engineListeners.clear();
    }
    dispose();
    releaseResources();
    m_recorder.reset();
    m_threads.clear();
    m_metronome.reset();
    m_performance.reset();
    {
        PthreadLock lock(csTimerInterrupt());
        m_timers.clear();
    }
}

void AudioEngine::initialise()
{
    if (isInitialised())
        dispose();
    m_noDevice.store(false, std::memory_order_release);

    juce::String const state = engine_settings::text(kOptionState);
    if (state == "null")
    {
        m_noDevice.store(true, std::memory_order_release);
        return;
    }

    auto const xml = deviceSetupFromState(state);
    auto const error = m_deviceManager.initialise(0, 2, xml.get(), false, {}, nullptr);

    if (auto* device = m_deviceManager.getCurrentAudioDevice())
    {
        spdlog::info("Audio device {0} - {1} has been opened successfully", device->getName().toStdString(),
                     device->getTypeName().toStdString());
        m_deviceManager.addAudioCallback(this);
        m_monitor.store(engine_settings::propertyBool("lib::monitor_audio_block_lock", false),
                        std::memory_order_release);
        m_initialised.store(true, std::memory_order_release);
        notifyListeners(&Listener::onInitialised);
        return;
    }

    // Name the device asked for (or say it was the default one) and why it failed.
    auto const type =
        xml != nullptr ? xml->getStringAttribute("deviceType") : m_deviceManager.getCurrentAudioDeviceType();
    auto const name = xml != nullptr ? xml->getStringAttribute("audioOutputDeviceName") : juce::String();
    juce::String text = "Failed to open audio device ";
    text << (type.isNotEmpty() ? type : juce::String("(no device type)")) << ": "
         << (name.isNotEmpty() ? name : juce::String("(the default device)")) << " - "
         << (error.isNotEmpty() ? error : juce::String("no device could be opened"));
    spdlog::critical(text.toStdString());
}

std::unique_ptr<juce::XmlElement> AudioEngine::deviceSetupFromState(juce::String const& state)
{
    std::unique_ptr<juce::XmlElement> xml = kormi::parseXml(state);
    // The device manager takes only "DEVICESETUP"; a saved state may spell it in any case.
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase("DEVICESETUP"))
        xml->setTagName("DEVICESETUP");
    // The device manager reads the rate with JUCE's number reader, whose int exponent a
    // damaged state overflows: it is given the rate read here, or none when unusable.
    if (xml != nullptr && xml->hasAttribute("audioDeviceRate"))
    {
        auto const rate = kormi::doubleAttribute(*xml, "audioDeviceRate");
        while (xml->hasAttribute("audioDeviceRate"))
            xml->removeAttribute("audioDeviceRate");
        if (std::isfinite(rate) && rate > 0.0)
            xml->setAttribute("audioDeviceRate", rate);
    }
    // No input channel asked for: no input device either. A damaged state may name the
    // device more than once, and the device manager reads the first name left.
    if (xml != nullptr && xml->getStringAttribute("audioDeviceInChans") == "0")
        while (xml->hasAttribute("audioInputDeviceName"))
            xml->removeAttribute("audioInputDeviceName");
    return xml;
}

void AudioEngine::dispose()
{
    if (!isInitialised())
        return;
    m_deviceManager.removeAudioCallback(this);
    m_deviceManager.closeAudioDevice();
    spdlog::info("Audio device {0} has been closed successfully",
                 m_deviceManager.getCurrentAudioDeviceType().toStdString());
    m_initialised.store(false, std::memory_order_release);
    notifyListeners(&Listener::onDisposed);
}

AudioEngine::Reset::Reset()
{
    if (auto* engine = Highlander<AudioEngine>::m_pInstance.load())
    {
        engine->midiPanic();
        engine->dispose();
    }
}

AudioEngine::Reset::~Reset()
{
    if (auto* engine = Highlander<AudioEngine>::m_pInstance.load())
        engine->initialise();
}

void AudioEngine::onPropertyChanged(unsigned int id, juce::var const& value)
{
    if (id == kOptionThreadsCount)
    {
        midiPanic();
        dispose();
        initialise();
    }
    else if (id == kOptionMetronomeGain)
    {
        AudioBlock::Lock lock(true);
        if (m_metronome != nullptr)
            m_metronome->setMetronomeGain(static_cast<float>(static_cast<double>(value)));
    }
}

void AudioEngine::addListener(Listener* listener)
{
    // The block lock keeps a change of the list out of a delivery on the device-start
    // thread (prepareToPlay and releaseResources notify inside it).
    AudioBlock::Lock block(true);
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
    if (listener != nullptr
        && std::find(m_engineListeners.begin(), m_engineListeners.end(), listener) == m_engineListeners.end())
        m_engineListeners.push_back(listener);
}

void AudioEngine::removeListener(Listener* listener)
{
    AudioBlock::Lock block(true);
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
    m_engineListeners.erase(std::remove(m_engineListeners.begin(), m_engineListeners.end(), listener),
                            m_engineListeners.end());
}

bool AudioEngine::hasListener(Listener* listener) const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
    return std::find(m_engineListeners.begin(), m_engineListeners.end(), listener) != m_engineListeners.end();
}

void AudioEngine::forEachListener(std::function<void(Listener&)> const& call)
{
    if (notificationsSuppressed())
        return;
    std::vector<Listener*> snapshot;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_listenersLock);
        snapshot = m_engineListeners;
    }
    // Called outside the list lock, so a listener may add or remove listeners; one
    // removed by an earlier call is skipped.
    for (auto* listener : snapshot)
        if (hasListener(listener))
            call(*listener);
}

void AudioEngine::notifyListeners(void (Listener::*callback)())
{
    forEachListener([callback](Listener& listener) { (listener.*callback)(); });
}

// ---- Device callback -------------------------------------------------------------------

void AudioEngine::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepareToPlay(device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}

void AudioEngine::audioDeviceStopped()
{
    releaseResources();
}

void AudioEngine::audioDeviceError(juce::String const& message)
{
    spdlog::critical("Audio Device Error: {0}. You may need to restart the audio engine", message.toStdString());
}

void AudioEngine::audioDeviceIOCallbackWithContext(float const* const* inputChannelData, int numInputChannels,
                                                   float* const* outputChannelData, int numOutputChannels,
                                                   int numSamples, juce::AudioIODeviceCallbackContext const&) noexcept
{
    if (m_monitor.load(std::memory_order_relaxed))
    {
        AudioBlock::Lock::m_audioDeviceThreadId.store(pthread_self());
        m_monitor.store(false, std::memory_order_relaxed);
    }

    AudioRecorder::DeviceThreadScope deviceThread;
    auto const& buffer = getOutputBuffer();
    int const blockSize = getBlockSize();

    if (!isEnginePrepared() || blockSize <= 0 || numSamples <= 0)
    {
        for (int c = 0; c < numOutputChannels; ++c)
            if (outputChannelData[c] != nullptr)
                juce::FloatVectorOperations::clear(outputChannelData[c], juce::jmax(0, numSamples));
        return;
    }

    // The callback's own sizes rule the copy: a block of the prepared size is rendered
    // whenever the previous one has been handed out, so any callback size is served.
    // Input passes straight through only when every block of the callback starts at a
    // block boundary of it; otherwise it is gathered and rendered one block later.
    int const inputCount = inputChannelData != nullptr
                               ? juce::jmin(numInputChannels, kMaxInputChannels, m_inputStage.getNumChannels())
                               : 0;
    bool const direct = m_blockReadPosition >= blockSize && numSamples % blockSize == 0;
    for (int done = 0; done < numSamples;)
    {
        if (m_blockReadPosition >= blockSize)
        {
            float const* inputs[kMaxInputChannels] {};
            int channels = 0;
            if (direct)
            {
                channels = inputCount;
                for (int c = 0; c < channels; ++c)
                    inputs[c] = inputChannelData[c] != nullptr ? inputChannelData[c] + done : nullptr;
            }
            else
            {
                channels = m_inputStageChannels;
                for (int c = 0; c < channels; ++c)
                    inputs[c] = m_inputStage.getReadPointer(c);
            }
            InputBuffer const input { inputs, channels, blockSize };
            createNextAudioBlock(&input);
            m_blockReadPosition = 0;
        }

        int const n = juce::jmin(blockSize - m_blockReadPosition, numSamples - done);
        if (!direct)
        {
            for (int c = 0; c < inputCount; ++c)
            {
                if (inputChannelData[c] != nullptr)
                    m_inputStage.copyFrom(c, m_blockReadPosition, inputChannelData[c] + done, n);
                else
                    m_inputStage.clear(c, m_blockReadPosition, n);
            }
            if (m_blockReadPosition + n >= blockSize)
                m_inputStageChannels = inputCount;
        }
        for (int c = 0; c < numOutputChannels; ++c)
        {
            if (outputChannelData[c] == nullptr)
                continue;
            if (c < buffer.getNumChannels() && c < 2)
                juce::FloatVectorOperations::copy(outputChannelData[c] + done,
                                                  buffer.getReadPointer(c, m_blockReadPosition), n);
            else
                juce::FloatVectorOperations::clear(outputChannelData[c] + done, n);
        }

        if (m_recorder->isRecording() && buffer.getNumChannels() >= 2)
        {
            float const* channels[2] = { buffer.getReadPointer(0, m_blockReadPosition),
                                         buffer.getReadPointer(1, m_blockReadPosition) };
            m_recorder->write(channels, n);
        }

        m_blockReadPosition += n;
        done += n;
    }
}

void AudioEngine::setNonRealtime(bool nonRealtime)
{
    auto const apply = [nonRealtime](AudioSource const& source) {
        if (auto const& instrument = source.getInstrument())
            instrument->setNonRealtime(nonRealtime);
        for (auto const chain : { chainPre, chainPost })
            for (auto const& plugin : source.getChain((unsigned int) chain))
                if (plugin != nullptr)
                    plugin->setNonRealtime(nonRealtime);
    };
    apply(*this);
    callbackOnAudioSources([&apply](AudioSource* source) {
        apply(*source);
        return callbackDescend;
    });
}

// ---- Preparation -------------------------------------------------------------------------

void AudioEngine::prepareToPlay(int blockSize, double sampleRate)
{
    AudioBlock::Lock lock(true);
    if (isEnginePrepared())
        releaseResources();

    // Linux offers no audio workgroup: the worker count comes from the hardware threads.
    m_layerMask = static_cast<uint32_t>(engine_settings::integer(kOptionLayers));
    AudioSource::prepareToPlay(blockSize, sampleRate);
    createMetronome();
    createThreads(blockSize, sampleRate);
    // Room for every node of a layer, with a margin for nodes added while prepared.
    size_t nodes = 0;
    callbackOnAudioSources([&nodes](AudioSource*) {
        ++nodes;
        return callbackDescend;
    });
    m_layerNodes.assign(std::clamp<size_t>(2 * nodes, 1024, 0xffff), nullptr);
    m_layerCount = 0;
    for (auto& gathered : m_gathered)
    {
        gathered.m_nodes.assign(m_layerNodes.size(), nullptr);
        gathered.m_async.assign(m_layerNodes.size(), 0);
        gathered.m_treeOrder.assign(m_layerNodes.size(), nullptr);
        gathered.m_count = gathered.m_treeCount = 0;
    }
    m_useGathered = false;
    m_keptBlock = {};
    m_spreadChecks = {};
    m_budgetTicks = sampleRate > 0.0 ? static_cast<int64_t>(blockSize / sampleRate / Clock::secondsPerTick) : 0;

    std::unique_ptr<juce::XmlElement> limiter = kormi::parseXml(engine_settings::text(kOptionLimiter));
    m_protection.setup(limiter.get(), sampleRate, blockSize);

    m_blockReadPosition = blockSize;
    m_inputStage.setSize(kMaxInputChannels, blockSize);
    m_inputStage.clear();
    m_inputStageChannels = 0;
    m_prepared.store(true, std::memory_order_release);
    forEachListener([blockSize, sampleRate](Listener& listener) { listener.onPreparedToPlay(blockSize, sampleRate); });

    spdlog::info("Audio engine has started - Sample rate: {0}Hz, Buffer size: {1} samples, Threads count: {2}",
                 sampleRate, blockSize, m_threads.size());
    if (m_protection.isEnabled())
        spdlog::info("Master protection: ceiling at {0:.2f} dBFS, output delayed by {1} samples of look-ahead",
                     juce::Decibels::gainToDecibels(m_protection.ceiling(), -200.0f), m_protection.latencySamples());
}

void AudioEngine::releaseResources()
{
    AudioBlock::Lock lock(true);
    if (!isEnginePrepared())
        return;
    destroyThreads();
    AudioSource::releaseResources();
    m_metronome.reset();
    m_protection.reset();
    // The lists hold nodes that may go before the next preparation.
    m_useGathered = false;
    m_keptBlock = {};
    m_prepared.store(false, std::memory_order_release);
    notifyListeners(&Listener::onReleasedResources);
    spdlog::info("Audio engine has stopped");
}

juce::File AudioEngine::metronomeDirectory()
{
    return getResourcesDirectory().getChildFile("Media").getChildFile("Metronome");
}

void AudioEngine::createMetronome()
{
    m_metronome = MetronomeAudioSource::create(metronomeDirectory());
    if (m_metronome == nullptr)
        return;
    m_metronome->setMetronomeGain(static_cast<float>(engine_settings::decimal(kOptionMetronomeGain)));
    // Switched on by the arranger (the bypass flag) when the performer wants it.
    m_metronome->setByPass(true);
    m_metronome->setAudioParent(this, -1);
}

// ---- Threads ---------------------------------------------------------------------------------

int AudioEngine::computeNumAudioThreads(int maximum, int setting) noexcept
{
    return std::max(1, std::min(maximum, setting));
}

int AudioEngine::getNumAudioThreads(int& maximum, bool useExisting)
{
    if (useExisting && !m_threads.empty())
        return static_cast<int>(m_threads.size());
    maximum = juce::SystemStats::getNumCpus();
    return computeNumAudioThreads(maximum, engine_settings::integer(kOptionThreadsCount));
}

int AudioEngine::numAudioThreads()
{
    int maximum = 0;
    return getNumAudioThreads(maximum, true);
}

void AudioEngine::createThreads(int blockSize, double sampleRate)
{
    destroyThreads();
    int maximum = 0;
    int const n = getNumAudioThreads(maximum, false);
    m_threads.reserve(static_cast<size_t>(n));
    for (int index = 1; index < n; ++index)
    {
        auto thread = std::make_unique<ProcessThread>(this, index);
        if (thread->startWorker(blockSize, sampleRate))
            m_threads.push_back(std::move(thread));
    }
    m_threads.push_back(std::make_unique<ProcessThread>(this, 0));
    // More threads than the cores the process may run on cannot render at once: a
    // layer's share for a thread beyond them only waits for a core.
    m_usableCores = usableCores(m_threads.size());
    measureWakeCost();
}

void AudioEngine::destroyThreads()
{
    for (auto& thread : m_threads)
        thread->stopWorker();
    m_threads.clear();
}

AudioEngine::ProcessThread::ProcessThread(AudioEngine* engine, int index)
    : juce::Thread("Audio Thread " + juce::String(index)), m_pEngine(engine), m_index(index)
{
}

AudioEngine::ProcessThread::~ProcessThread()
{
    stopWorker();
}

bool AudioEngine::ProcessThread::startWorker(int blockSize, double sampleRate)
{
    RealtimeOptions options;
    options.priority = 10;
    options.workDurationMs =
        sampleRate > 0.0 ? static_cast<uint32_t>(juce::jmax(1.0, blockSize / sampleRate * 1000.0)) : 1u;

    m_realtime = !m_pEngine->m_refuseRealtime.load() && startRealtimeThread(options);
    if (m_realtime)
        return true;

    // JUCE refuses a real-time thread without the rights and then never runs it: an
    // ordinary thread keeps the block from waiting on a worker that does not exist.
    if (startThread(Priority::highest))
    {
        spdlog::warn("{0} runs without real-time priority", getThreadName().toStdString());
        return true;
    }
    spdlog::error("Failed to start {0}", getThreadName().toStdString());
    return false;
}

void AudioEngine::ProcessThread::stopWorker()
{
    if (!isThreadRunning())
        return;
    signalThreadShouldExit();
    notify();
    stopThread(-1);
}

namespace
{
inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

bool AudioEngine::ProcessThread::waitForWake()
{
    auto woken = [this] { return m_wakeCount.load(std::memory_order_acquire) != m_seenWakes; };
    // While the block goes on, the next layer's wake is a few microseconds away: a
    // short spin saves the sleep and the scheduler's wake-up. Not on the core the device
    // thread renders on: a real-time worker spinning there keeps the device thread, which
    // has the rest of the block to render, off its core until the spin runs out.
    int const core = currentCore();
    if (m_pEngine->m_blockInProgress.load(std::memory_order_relaxed)
        && (core < 0 || core != m_pEngine->m_deviceCpu.load(std::memory_order_relaxed)))
    {
        int64_t const until = Clock::now() + kSpinTicks;
        for (int spins = 0; !woken(); ++spins)
        {
            if (threadShouldExit())
                return false;
            pause();
            if ((spins & 63) == 63
                && (Clock::now() > until || !m_pEngine->m_blockInProgress.load(std::memory_order_relaxed)))
                break;
        }
    }
    while (!woken())
    {
        if (threadShouldExit())
            return false;
        // Announce the sleep before the last look: the device thread stores the wake
        // before it looks at the flag, so one of the two sees the other.
        m_workerSleeps.store(true, std::memory_order_seq_cst);
        if (!woken() && !threadShouldExit())
            wait(-1);
        m_workerSleeps.store(false, std::memory_order_relaxed);
    }
    m_seenWakes = m_wakeCount.load(std::memory_order_acquire);
    return !threadShouldExit();
}

void AudioEngine::ProcessThread::run()
{
    CoreAvoidance cores;
    while (waitForWake())
    {
        if (m_layer.load(std::memory_order_relaxed) >= 0)
        {
            cores.keepOff(m_pEngine->m_deviceCpu.load(std::memory_order_relaxed));
            process();
        }
        m_doneCount.store(m_seenWakes, std::memory_order_seq_cst);
        if (m_deviceSleeps.load(std::memory_order_seq_cst))
            m_done.signal();
    }
}

void AudioEngine::ProcessThread::wake() noexcept
{
    m_wakeCount.fetch_add(1, std::memory_order_seq_cst);
    if (m_workerSleeps.load(std::memory_order_seq_cst))
        notify();
}

void AudioEngine::ProcessThread::join() noexcept
{
    uint32_t const expected = m_wakeCount.load(std::memory_order_relaxed);
    auto done = [&] { return m_doneCount.load(std::memory_order_acquire) == expected; };
    int64_t const until = Clock::now() + kSpinTicks;
    for (int spins = 0; !done(); ++spins)
    {
        pause();
        if ((spins & 63) == 63 && Clock::now() > until)
            break;
    }
    // Then sleep without timeout: a late worker delays the block, it never drops a node.
    while (!done())
    {
        m_deviceSleeps.store(true, std::memory_order_seq_cst);
        if (!done())
            m_done.wait(-1);
        m_deviceSleeps.store(false, std::memory_order_relaxed);
    }
}

void AudioEngine::ProcessThread::process()
{
    int const layer = std::clamp<int>(m_layer.load(std::memory_order_relaxed), 0, 2);
    int64_t const start = Clock::now();
    m_wakeLatency[layer].store(std::max<int64_t>(0, start - m_wakeTime[layer].load(std::memory_order_relaxed)),
                               std::memory_order_relaxed);
    {
        // The nodes this worker claims are timed one after the other, one clock read each.
        kormi::audio::MeasurementRun run(start);
        m_pEngine->renderClaimed(*this);
    }
    int64_t const elapsed = std::max<int64_t>(1, Clock::now() - start);
    m_measured[layer].store(elapsed, std::memory_order_relaxed);

    kormi::audio::LoadFigure figure;
    figure.smoothed.store(m_load[layer].load(std::memory_order_relaxed), std::memory_order_relaxed);
    Clock::fold(figure, elapsed);
    m_load[layer].store(figure.smoothed.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

AudioSource* AudioEngine::claimNode() noexcept
{
    uint64_t const word = m_claim.fetch_add(1, std::memory_order_acq_rel);
    uint64_t const index = word & 0xffffffffu;
    uint64_t const count = (word >> 32) & 0xffffu;
    // The layer stays published, and its nodes unchanged, until every claimed node is
    // finished: the device thread waits for that before it touches either.
    return index < count ? m_layerNodes[static_cast<size_t>(index)] : nullptr;
}

void AudioEngine::renderClaimed(ProcessThread& thread) noexcept
{
    while (auto* node = claimNode())
    {
        // Its sends go to this thread's return inputs.
        node->setAssignedThread(&thread);
        node->createNextAudioBlock(m_pLayerInput);
        if (m_unfinished.fetch_sub(1, std::memory_order_seq_cst) == 1 && thread.m_index != 0)
        {
            m_layerFinished.store(Clock::now(), std::memory_order_relaxed);
            if (m_deviceWaits.load(std::memory_order_seq_cst))
                m_layerDone.signal();
        }
    }
}

void AudioEngine::measureWakeCost()
{
    // The round trip of a wake that finds the worker asleep, as the first wake of every
    // block does: the median of a few per worker (a loaded machine wakes late more often
    // than not), the largest over the workers. A layer's share must outweigh it before a
    // worker is worth waking. A worker woken at once, while it still runs, costs a
    // fraction of that and would let light layers pay more than they gain.
    m_wakeCost = 0;
    if (auto const forced = m_wakeCostOverride.load(); forced >= 0)
    {
        m_wakeCost = forced;
        return;
    }
    for (auto& thread : m_threads)
    {
        if (thread->m_index == 0)
            continue;
        thread->m_layer.store(-1, std::memory_order_relaxed);
        std::array<int64_t, 9> rounds {};
        for (auto& round : rounds)
        {
            // Let the worker reach its sleep (bounded: a worker that never announces it
            // is measured as it is).
            for (int k = 0; k < 100 && !thread->asleep(); ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            int64_t const start = Clock::now();
            thread->wake();
            thread->join();
            round = Clock::now() - start;
        }
        thread->m_layer.store(0, std::memory_order_relaxed);
        std::nth_element(rounds.begin(), rounds.begin() + rounds.size() / 2, rounds.end());
        m_wakeCost = std::max(m_wakeCost, rounds[rounds.size() / 2]);
    }
}

// ---- The block ---------------------------------------------------------------------------------

pthread_mutex_t& AudioEngine::csTimerInterrupt()
{
    return AudioBlock::Lock::m_cs;
}

double AudioEngine::interruptSampleRate() const
{
    return getSampleRate();
}

int AudioEngine::interruptSamplesPerBlock() const
{
    return getBlockSize();
}

void AudioEngine::createNextAudioBlock(InputBuffer const* input) noexcept
{
    AudioBlock::Lock lock(true);
    auto& buffer = getOutputBuffer();
    if (!isEnginePrepared())
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    buffer.setNotClear();
    auto& meter = levelMeter();
    meter.m_disabled.store(true, std::memory_order_relaxed);
    AudioSource::createNextAudioBlock(input);
    m_openBlock.reset();

    m_protection.process(buffer);

    meter.m_disabled.store(false, std::memory_order_relaxed);
    meter.compute(&buffer);

    if (m_performance->m_viewOpen.load(std::memory_order_relaxed))
        fillPerformance();
}

void AudioEngine::runTimers() noexcept
{
    for (auto* timer : m_timers)
    {
        int64_t const start = Clock::now();
        timer->run();
        Clock::fold(timer->m_load, Clock::now() - start);
    }
}

bool AudioEngine::processNextAudioBlock(InputBuffer const* input) noexcept
{
    runTimers();
    // After the timers, which may change what is bypassed. What the last walk gathered
    // holds while nothing was announced since it was made (see ByPassBlock). Open until
    // the root has summed its children too (createNextAudioBlock closes it).
    m_openBlock.emplace(m_keptBlock);
    if (!m_openBlock->resumed() || !m_useGathered)
        m_useGathered = gatherBlock();
    m_deviceCpu.store(currentCore(), std::memory_order_relaxed);
    m_blockInProgress.store(true, std::memory_order_relaxed);
    processProcLayer(input, procShared);
    processProcLayer(input, procSources);
    processProcLayer(input, procReturns);
    m_blockInProgress.store(false, std::memory_order_relaxed);
    return true;
}

inline size_t AudioEngine::gatherLayerNodes(Proc layer, int64_t& work) noexcept
{
    size_t count = 0;
    AudioSource* overflowLast = nullptr;
    m_pOverflowFirst = nullptr;
    // The gathered nodes are of this layer and their asyncProcess() is known already.
    auto const consider = [&](AudioSource* node, bool gathered, bool async) {
        if (!gathered && node->proc() != layer)
            return;
        if (node->rapidCreateNextAudioBlock() || !(gathered ? async : node->asyncProcess()))
        {
            // Rendered by no thread of this layer (the walk, when there is one, did it too).
            node->setAssignedThread(nullptr);
            return;
        }
        work += node->load().smoothed.load(std::memory_order_relaxed);
        if (count < m_layerNodes.size())
        {
            m_layerNodes[count++] = node;
            return;
        }
        // More nodes than were there when the engine was prepared: the device renders these.
        node->setNextAssigned(nullptr);
        if (overflowLast != nullptr)
            overflowLast->setNextAssigned(node);
        else
            m_pOverflowFirst = node;
        overflowLast = node;
    };
    if (m_useGathered)
    {
        auto const& gathered = m_gathered[static_cast<size_t>(layer)];
        for (size_t k = 0; k < gathered.m_count; ++k)
            consider(gathered.m_nodes[k], true, gathered.m_async[k] != 0);
    }
    else
    {
        walkChildren(this, [&](AudioSource* node) {
            node->setAssignedThread(nullptr);
            consider(node, false, false);
        });
    }
    return count;
}

inline void AudioEngine::wakeWorkers(Proc layer, size_t count, size_t used, int64_t start) noexcept
{
    // Publish the layer, wake the workers it pays for and claim nodes beside them.
    m_layerSerial = (m_layerSerial + 1) & 0xffffu;
    m_unfinished.store(static_cast<int>(count), std::memory_order_relaxed);
    m_claim.store((m_layerSerial << 48) | (static_cast<uint64_t>(count) << 32), std::memory_order_release);
    for (size_t k = 0; k + 1 < used; ++k)
    {
        auto& worker = *m_threads[k];
        worker.m_layer.store(layer, std::memory_order_relaxed);
        worker.m_wakeTime[layer].store(start, std::memory_order_relaxed);
        worker.wake();
    }
    if (auto const afterWakes = m_afterWakes.load(std::memory_order_relaxed))
        afterWakes();
}

inline bool AudioEngine::waitForWorkers(int64_t& resume, int64_t& now) noexcept
{
    // Wait for the nodes still rendering on workers: spin briefly, then sleep
    // without timeout (a late worker delays the block, it never drops a node).
    auto finished = [this] { return m_unfinished.load(std::memory_order_seq_cst) == 0; };
    if (finished())
        return false;
    int64_t const waitStart = Clock::now();
    int64_t const until = waitStart + ProcessThread::kSpinTicks;
    for (int spins = 0; !finished(); ++spins)
    {
        pause();
        if ((spins & 63) == 63 && Clock::now() > until)
            break;
    }
    while (!finished())
    {
        m_deviceWaits.store(true, std::memory_order_seq_cst);
        if (!finished())
            m_layerDone.wait(-1);
        m_deviceWaits.store(false, std::memory_order_relaxed);
    }
    now = Clock::now();
    resume = std::max<int64_t>(0, now - std::max(waitStart, m_layerFinished.load(std::memory_order_relaxed)));
    return true;
}

void AudioEngine::processProcLayer(InputBuffer const* input, Proc layer) noexcept
{
    if (m_threads.empty())
        return;

    bool const spread = layer == procSources || (layer == procShared && (m_layerMask & 1u) != 0)
                        || (layer == procReturns && (m_layerMask & 4u) != 0);

    // Gather the worker-eligible nodes of the layer in tree order, with their smoothed
    // loads of the previous blocks as the estimate of the layer's work.
    int64_t work = 0;
    size_t const count = gatherLayerNodes(layer, work);
    m_layerCount = count;

    // Spread over as many threads as the work pays for: a lone node, or a layer lighter
    // than a few wakes, stays on the device thread (its slot is last).
    size_t used = 1;
    if (spread && count > 1 && m_threads.size() > 1)
    {
        int64_t const share = std::max<int64_t>(1, m_wakeCost * ProcessThread::kWakesPerShare);
        used = static_cast<size_t>(std::clamp<int64_t>(work / share, 1, static_cast<int64_t>(m_threads.size())));
        used = std::min({ used, count, m_usableCores });
    }
    auto& check = m_spreadChecks[static_cast<size_t>(layer)];
    ++check.m_blocks;
    if (used > 1 && check.m_blocks < check.m_until && !m_keepSpreading.load(std::memory_order_relaxed))
        used = 1;
    auto& device = *m_threads.back();
    int64_t const start = Clock::now();
    int64_t resume = 0;
    {
        // Every node the device thread renders here is timed with one clock read.
        kormi::audio::MeasurementRun run(start);
        m_pLayerInput = input;
        if (used <= 1)
        {
            for (size_t k = 0; k < count; ++k)
            {
                m_layerNodes[k]->setAssignedThread(&device);
                m_layerNodes[k]->createNextAudioBlock(input);
            }
        }
        else
        {
            wakeWorkers(layer, count, used, start);
            renderClaimed(device);

            if (int64_t now = 0; waitForWorkers(resume, now))
                run.restart(now);
            else if (run.lap() == start)
            {
                // The workers rendered every node while the device thread was still waking
                // them: the layer ends now, not where it began.
                run.restart(Clock::now());
            }
            // Nothing is claimed from this layer any more.
            m_claim.store(m_layerSerial << 48, std::memory_order_release);
        }
        for (auto* node = m_pOverflowFirst; node != nullptr; node = node->nextAssigned())
        {
            node->setAssignedThread(&device);
            node->createNextAudioBlock(input);
        }
        device.m_resumeLatency[layer].store(resume, std::memory_order_relaxed);
        int64_t const elapsed = std::max<int64_t>(1, run.lap() - start);
        device.m_measured[layer].store(elapsed, std::memory_order_relaxed);
        auto const layerTime = m_layerTime.load(std::memory_order_relaxed);
        judgeSpread(check, used, layerTime != nullptr ? layerTime(static_cast<int>(layer), used, elapsed) : elapsed);

        if (m_useGathered)
        {
            auto const& gathered = m_gathered[static_cast<size_t>(layer)];
            for (size_t k = 0; k < gathered.m_treeCount; ++k)
                gathered.m_treeOrder[k]->createNextAudioBlock(nullptr);
        }
        else
        {
            renderTreeOrder(this, layer);
        }
    }
}

void AudioEngine::judgeSpread(SpreadCheck& check, size_t used, int64_t elapsed) noexcept
{
    if (used <= 1)
    {
        check.m_alone[check.m_aloneNext] = elapsed;
        check.m_aloneNext = (check.m_aloneNext + 1) % kAloneSamples;
        // Grown heavy while held: spreading may pay again. The times alone stay as they
        // are (this one among them): one slow block alone must not make a spread look
        // as if it paid, and a layer truly grown replaces them within a few blocks.
        if (check.m_blocks < check.m_until && elapsed > m_budgetTicks / 4)
            check.m_until = check.m_blocks;
        return;
    }
    // Whatever the layer's work, it is at most what its threads spent: alone, a layer
    // this light renders well within the block.
    auto const threads = static_cast<int64_t>(used);
    if (elapsed * threads > m_budgetTicks / 2)
        return;
    // The next kAloneSamples blocks render alone: every time alone is taken afresh.
    auto const timeAlone = [&check] { check.m_until = check.m_blocks + kAloneSamples + 1; };
    // Without every time alone yet, the layer is tried alone first.
    if (std::find(check.m_alone.begin(), check.m_alone.end(), 0) != check.m_alone.end())
    {
        timeAlone();
        return;
    }
    // Paid: faster than 0.9 of the layer alone. The time alone is taken again now and
    // then, so it follows the layer's work while the layer stays spread.
    int64_t const alone = *std::min_element(check.m_alone.begin(), check.m_alone.end());
    if (elapsed * 10 < alone * 9)
    {
        check.m_hold = 0;
        if (++check.m_paid >= kRecheckBlocks)
        {
            check.m_paid = 0;
            timeAlone();
        }
        return;
    }
    check.m_hold = std::clamp<uint64_t>(check.m_hold * 2, kHoldBlocks, kMaxHoldBlocks);
    // The next m_hold blocks render alone.
    check.m_until = check.m_blocks + check.m_hold + 1;
}

bool AudioEngine::gatherBlock() noexcept
{
    for (auto& gathered : m_gathered)
        gathered.m_count = gathered.m_treeCount = 0;
    m_gatherFull = false;
    gatherChildren(this, -1);
    return !m_gatherFull;
}

void AudioEngine::gatherChildren(AudioSource* node, int chain) noexcept
{
    // The walk of the layers (pre-order, bypassed subtrees skipped) and the tree-order
    // passes at once. A tree-order pass descends only through nodes of its own layer, so
    // a node belongs to one when every node above it, up to the root, is of its layer:
    // `chain` is that layer for the children of `node`, -2 when there is none.
    for (auto* child : node->getChildren())
    {
        if (child->keepByPass())
            continue;
        child->setAssignedThread(nullptr);
        int const layer = static_cast<int>(child->proc());
        if (layer < 0 || layer > 2)
        {
            // Of no layer: never rendered itself, but its children may be.
            gatherChildren(child, -2);
            continue;
        }
        auto& gathered = m_gathered[static_cast<size_t>(layer)];
        bool const async = child->asyncProcess();
        if (gathered.m_count < gathered.m_nodes.size())
        {
            gathered.m_async[gathered.m_count] = async ? 1 : 0;
            gathered.m_nodes[gathered.m_count++] = child;
        }
        else
        {
            m_gatherFull = true;
        }
        int const childChain = chain == -1 || chain == layer ? layer : -2;
        // Most nodes are leaves: no call that would find nothing to walk.
        if (!child->getChildren().empty())
            gatherChildren(child, childChain);
        if (childChain >= 0 && !async)
        {
            if (gathered.m_treeCount < gathered.m_treeOrder.size())
                gathered.m_treeOrder[gathered.m_treeCount++] = child;
            else
                m_gatherFull = true;
        }
    }
}

void AudioEngine::renderTreeOrder(AudioSource* node, Proc layer)
{
    // Children before their group (post-order): a group sums its children's blocks of
    // this very block, however deep the synchronous nodes sit.
    for (auto* child : node->getChildren())
    {
        if (child->keepByPass() || child->proc() != layer)
            continue;
        renderTreeOrder(child, layer);
        if (!child->asyncProcess())
            child->createNextAudioBlock(nullptr);
    }
}

void AudioEngine::fillPerformance() noexcept
{
    auto& data = *m_livePerformance;

    if (data.m_engine.m_name[0] == 0)
        data.m_engine.setName("Audio Engine");
    data.m_engine.raise(load().last.load(std::memory_order_relaxed));

    data.m_timerCount = 0;
    for (auto* timer : m_timers)
    {
        if (!timer->measurePerformance())
            continue;
        if (data.m_timerCount == Performance::kMaxTimers)
            break;
        auto& row = data.m_timers[data.m_timerCount++];
        row.setName(timer->name());
        row.raise(timer->m_load.last.load(std::memory_order_relaxed));
    }

    data.m_threadCount = 0;
    int64_t latency[6] {};
    for (size_t k = 0; k < m_threads.size() && k < static_cast<size_t>(Performance::kMaxThreads); ++k)
    {
        auto const& thread = *m_threads[k];
        auto& row = data.m_threads[k];
        data.m_threadCount = static_cast<int32_t>(k + 1);
        if (row.m_name[0] == 0)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Audio Thread %d", static_cast<int>(k + 1));
            row.setName(name);
        }
        row.raise(thread.m_measured[0].load(std::memory_order_relaxed)
                  + thread.m_measured[1].load(std::memory_order_relaxed)
                  + thread.m_measured[2].load(std::memory_order_relaxed));
        for (int layer = 0; layer < 3; ++layer)
        {
            latency[layer] = std::max(latency[layer], thread.m_wakeLatency[layer].load(std::memory_order_relaxed));
            latency[3 + layer] =
                std::max(latency[3 + layer], thread.m_resumeLatency[layer].load(std::memory_order_relaxed));
        }
    }

    if (data.m_awakeness.m_name[0] == 0)
        data.m_awakeness.setName("Awakeness");
    int64_t awake = 0;
    for (auto value : latency)
        awake += value;
    data.m_awakeness.raise(awake);

    data.m_sourceCount = 0;
    auto fillSources = [&](auto const& self, AudioSource* node, int depth) -> void {
        for (auto* child : node->getChildren())
        {
            if (child->isByPass() || child->suppressPerformance())
                continue;
            if (data.m_sourceCount == Performance::kMaxSources)
                return;
            auto& row = data.m_sources[data.m_sourceCount++];
            row.setName(child->getName().toRawUTF8());
            row.raise(child->load().last.load(std::memory_order_relaxed));
            row.m_depth = depth;
            self(self, child, depth + 1);
        }
    };
    fillSources(fillSources, this, 0);

    m_performance->publish(data);
}
} // namespace vantelo
