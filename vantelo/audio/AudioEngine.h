#pragma once

#include "kormi/Highlander.h"
#include "kormi/audio/Timer.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/audio/MasterProtection.h"
#include "vantelo/settings/Manager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <vector>

namespace vantelo
{
class AudioRecorder;
class MetronomeAudioSource;

/*  The root of the audio graph ("Master") and the application's audio device callback.

    It opens the device from the saved device state, prepares and releases the whole tree
    when the device starts and stops, and in every block: runs the audio-clock timers in
    registration order, renders processing layers 0, 1 and 2 over its audio threads,
    applies master protection, meters the result, copies it to the device and hands it
    to the recorder.

    Without a sound device (state "null", or an open that failed) the engine stays
    uninitialised but can still be prepared and rendered offline: call prepareToPlay()
    and then audioDeviceIOCallbackWithContext() or createNextAudioBlock() on any thread.

    Threads
    - Message thread: construction, initialise, dispose, Reset, onPropertyChanged, listeners.
    - The thread that starts or stops the device: prepareToPlay, releaseResources (they take
      the block lock, so they never overlap a block).
    - Device thread: the block, everything under it, and the worker threads it wakes.
*/
class AudioEngine : public AudioSource,
                    public juce::AudioIODeviceCallback,
                    public kormi::audio::Timer::Interrupt,
                    public Highlander<AudioEngine>,
                    public Settings::Manager::Listener,
                    public IAudioGraph
{
public:
    class ProcessThread;

    /*  The performance record shared with the performance view: the busiest parts of the
        block, as maxima since the view last read it. While the view is open the engine
        gathers the maxima in rows of its own on the device thread; at the end of a block
        with a request pending it publishes them into the shared record, under a lock it
        only tries (a busy lock leaves the request for the next block), and starts its own
        rows again from zero. The view asks with requestAndWait() or takes a copy with
        copyPublished(). The engine never blocks on the view.
    */
    struct Performance
    {
        static constexpr int kNameBytes = 128;
        static constexpr int kMaxTimers = 5;
        static constexpr int kMaxThreads = 48;
        static constexpr int kMaxSources = 256;

        struct Row
        {
            char m_name[kNameBytes] {};
            int64_t m_value = 0;

            /** Copies a UTF-8 name, cut at a character boundary to fit. */
            void setName(char const* name) noexcept;
            void raise(int64_t value) noexcept { m_value = std::max(m_value, value); }
        };

        struct SourceRow : Row
        {
            int32_t m_depth = 0;
        };

        /** The figures of one record: fixed size, copied whole without allocation. */
        struct Rows
        {
            Row m_engine;
            Row m_awakeness;
            int32_t m_timerCount = 0;
            Row m_timers[kMaxTimers];
            int32_t m_threadCount = 0;
            Row m_threads[kMaxThreads];
            int32_t m_sourceCount = 0;
            SourceRow m_sources[kMaxSources];
        };

        struct Data : Rows
        {
            /** Set by the view to ask for the next complete fill. */
            std::atomic<bool> m_request { false };
            /** Set while the performance view exists; the engine fills only then. */
            std::atomic<bool> m_viewOpen { false };

            /*  View side: asks for a fill and waits up to timeoutMs for the engine to finish
                one. True when the rows now hold a complete block.
            */
            bool requestAndWait(int timeoutMs);
            /*  View side: requestAndWait(), then the published rows copied into into under
                the publishing lock. False (into untouched) when no block answered in time.
            */
            bool copyPublished(Rows& into, int timeoutMs);
            /*  Engine side (device thread), at the end of a block: with a request pending and
                the lock free, copies live into the record, zeroes live, and signals the view.
                Never blocks.
            */
            void publish(Rows& live) noexcept;
            /** Engine side (device thread): signals a waiting view; never blocks. */
            void signalReady() noexcept;
            /** View side: zeroes every row and count. */
            void clearRows() noexcept;

        private:
            juce::SpinLock m_publishing;
            std::binary_semaphore m_ready { 0 };
            std::atomic<bool> m_signalled { false };
        };
    };

    /*  Observer of the engine's life cycle. onInitialised and onDisposed come on the
        message thread; onPreparedToPlay and onReleasedResources on the thread that
        starts or stops the device, inside the block lock. A listener may add or
        remove listeners from its call; one removed meanwhile is not called.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onInitialised() {}
        virtual void onPreparedToPlay(int /*blockSize*/, double /*sampleRate*/) {}
        virtual void onDisposed() {}
        virtual void onReleasedResources() {}
    };

    /*  Scope object for device changes (message thread): note-offs to the whole tree and
        dispose() when made, initialise() when it ends.
    */
    class Reset
    {
    public:
        Reset();
        ~Reset();
        Reset(Reset const&) = delete;
        Reset& operator=(Reset const&) = delete;
    };

    /** Settings option ids the engine reads. */
    static constexpr unsigned int kOptionState = 35;
    static constexpr unsigned int kOptionThreadsCount = 39;
    static constexpr unsigned int kOptionLayers = 40;
    static constexpr unsigned int kOptionLimiter = 41;
    static constexpr unsigned int kOptionMetronomeGain = 72;
    /** Device input channels handed down the tree; more are ignored. */
    static constexpr int kMaxInputChannels = 64;

    AudioEngine();
    ~AudioEngine() override;

    /** Opens the audio device from the saved state (message thread). */
    void initialise();

    /*  The device set-up the saved state (option 35) gives the device manager: null when
        the text is no readable XML (the manager then opens the default device); the root
        renamed "DEVICESETUP" when it is so named in another letter case; the rate read
        without JUCE's exponent overflow (dropped when not a positive number); an input
        device dropped when the state asks for no input channel. Any thread.
    */
    static std::unique_ptr<juce::XmlElement> deviceSetupFromState(juce::String const& state);
    /** Closes the audio device; the tree is released first (message thread). */
    void dispose();

    bool isInitialised() const noexcept { return m_initialised.load(std::memory_order_acquire); }
    bool isEnginePrepared() const noexcept { return m_prepared.load(std::memory_order_acquire); }
    bool hasNoDevice() const noexcept { return m_noDevice.load(std::memory_order_acquire); }

    // juce::AudioIODeviceCallback
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(juce::String const& message) override;
    void audioDeviceIOCallbackWithContext(float const* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          juce::AudioIODeviceCallbackContext const& context) noexcept override;

    /*  Prepares the tree, the metronome, the audio threads and master protection for a
        block size and sample rate. A second call releases the first preparation.
    */
    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    /*  Offline rendering on or off (message thread): every hosted plug-in of the tree,
        instruments and effects, is told with setNonRealtime, so plug-ins that would
        cut corners to keep up with a device (the audio-loop player waiting for its
        stretch worker) render in full.
    */
    void setNonRealtime(bool nonRealtime);

    /** One block of the graph into the engine's output buffer (device thread or offline). */
    void createNextAudioBlock(InputBuffer const* input) noexcept override;
    /** The timers, then layers 0, 1 and 2. Called by the root's own render. */
    bool processNextAudioBlock(InputBuffer const* input) noexcept override;

    /** Renders one processing layer: distribute, wake, join, then the tree-order pass. */
    void processProcLayer(InputBuffer const* input, Proc layer) noexcept;

    /*  Number of audio threads, the device thread included. With useExisting and threads
        running, their number. Otherwise max(1, min(maximum, option 39)) where maximum
        (returned too) is the hardware's thread count: Linux has no audio workgroup.
    */
    int getNumAudioThreads(int& maximum, bool useExisting);
    /** max(1, min(maximum, setting)). */
    static int computeNumAudioThreads(int maximum, int setting) noexcept;

    /*  Settings listener (message thread): option 39 restarts the engine with the new
        thread count; option 72 updates the metronome's gain.
    */
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    // kormi::audio::Timer::Interrupt
    pthread_mutex_t& csTimerInterrupt() override;
    double interruptSampleRate() const override;
    int interruptSamplesPerBlock() const override;

    // IAudioGraph
    int numAudioThreads() override;
    AudioSource* audioRoot() override { return this; }

    /*  Any thread but the audio thread. Both wait for the block lock, so once
        removeListener() returns the device-start thread never calls the listener again.
    */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    bool hasListener(Listener* listener) const;

    juce::AudioDeviceManager& deviceManager() noexcept { return m_deviceManager; }
    AudioRecorder& recorder() noexcept { return *m_recorder; }
    /** The metronome while the engine is prepared and its clicks loaded, else null. */
    MetronomeAudioSource* metronome() noexcept { return m_metronome.get(); }
    Performance::Data& performance() noexcept { return *m_performance; }
    /** The master protection as prepared; its latencySamples() is the delay it adds to the
        output (also logged when the engine starts). */
    MasterProtection const& protection() const noexcept { return m_protection; }
    uint32_t layerMask() const noexcept { return m_layerMask; }
    /** The audio threads: real threads (index 1 to n-1) first, the device thread's slot (index 0) last. */
    std::vector<std::unique_ptr<ProcessThread>> const& audioThreads() const noexcept { return m_threads; }

    /** The folder the metronome clicks are read from: Resources/Media/Metronome. */
    static juce::File metronomeDirectory();

private:
    void createThreads(int blockSize, double sampleRate);
    void destroyThreads();
    void createMetronome();
    void runTimers() noexcept;
    void renderTreeOrder(AudioSource* node, Proc layer);
    /*  The walk of the tree (device thread), made by the first block after a change was
        announced (AudioSource::graphChanged): every node that is not bypassed, by layer,
        in tree order, and the nodes each layer's tree-order pass renders, in that order.
        False when the tree outgrew the lists since prepareToPlay: the layers then walk
        the tree themselves, in every block.
    */
    bool gatherBlock() noexcept;
    void gatherChildren(AudioSource* node, int chain) noexcept;
    void measureWakeCost();
    struct SpreadCheck;
    /** After a layer rendered over `used` threads in `elapsed` ticks: hold it alone when spreading did not pay. */
    void judgeSpread(SpreadCheck& check, size_t used, int64_t elapsed) noexcept;
    // Steps of processProcLayer, on the device thread. The layer's worker-eligible nodes in
    // tree order into m_layerNodes (those past its size into the overflow list), their
    // smoothed loads added to work; their count.
    size_t gatherLayerNodes(Proc layer, int64_t& work) noexcept;
    /** Publishes the layer's count nodes and wakes the used - 1 workers it pays for. */
    void wakeWorkers(Proc layer, size_t count, size_t used, int64_t start) noexcept;
    /** Waits for the workers' last nodes; false when none was left (resume and now untouched). */
    bool waitForWorkers(int64_t& resume, int64_t& now) noexcept;
    void notifyListeners(void (Listener::*callback)());
    void forEachListener(std::function<void(Listener&)> const& call);
    void fillPerformance() noexcept;

    juce::AudioDeviceManager m_deviceManager;
    std::atomic<bool> m_initialised { false };
    std::atomic<bool> m_prepared { false };
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<MetronomeAudioSource> m_metronome;
    std::unique_ptr<Performance::Data> m_performance;
    std::unique_ptr<Performance::Rows> m_livePerformance; // device thread only
    MasterProtection m_protection;
    std::vector<std::unique_ptr<ProcessThread>> m_threads;
    uint32_t m_layerMask = 7;
    /*  Set while the device thread renders the layers of a block: a worker that has
        finished its share spins briefly for the next layer instead of sleeping.
    */
    std::atomic<bool> m_blockInProgress { false };
    /** The core the device thread rendered the current block on; -1 before any or where unknown. */
    std::atomic<int> m_deviceCpu { -1 };
    /*  Host ticks a worker's wake and join cost the device thread, measured once when
        the threads start. A layer is spread only over as many threads as its estimated
        work (its nodes' smoothed loads) pays for: kWakesPerShare wakes per thread.
    */
    int64_t m_wakeCost = 0;
    /** The cores the process may run on (its affinity when the threads start): a layer uses no more threads. */
    size_t m_usableCores = 1;
    /*  What spreading gave each layer. Its estimated work comes from its nodes' loads,
        which rise when the nodes render on other cores with cold caches, so a light
        layer once spread looks heavy enough to stay spread although it renders slower.
        The device thread compares a spread layer's time with the layer's time on its
        own: the least of its last kAloneSamples blocks alone, since one time alone is
        easily too long (the first block alone after spreads finds the nodes' buffers in
        other cores' caches, a disturbed block is slower) and a spread compared with it
        would look as if it paid for kRecheckBlocks blocks. A layer light enough to
        render alone at no risk whose spread did not pay stays on the device thread for
        a while (kHoldBlocks, doubling while spreads keep failing, up to
        kMaxHoldBlocks); the time alone is taken again, over kAloneSamples blocks, after
        kRecheckBlocks spreads that paid. Device thread only; reset by prepareToPlay.
    */
    static constexpr size_t kAloneSamples = 4;
    struct SpreadCheck
    {
        /** The layer's last times alone, oldest overwritten first; 0 where none yet. */
        std::array<int64_t, kAloneSamples> m_alone {};
        size_t m_aloneNext = 0;
        uint64_t m_blocks = 0;
        uint64_t m_until = 0;
        uint64_t m_hold = 0;
        uint64_t m_paid = 0;
    };
    static constexpr uint64_t kHoldBlocks = 64;
    /** Spreads that paid, in a row, after which a light layer is timed alone again. */
    static constexpr uint64_t kRecheckBlocks = 256;
    static constexpr uint64_t kMaxHoldBlocks = 1024;
    std::array<SpreadCheck, 3> m_spreadChecks {};
    /** The block's length in host ticks (its real-time budget). */
    int64_t m_budgetTicks = 0;

    /*  The worker-eligible nodes of the layer being rendered, in tree order, which the
        device thread and the woken workers claim one at a time: a worker woken late, or
        kept off its core, simply claims fewer. Sized in prepareToPlay; nodes past its
        capacity stay on the device thread (m_pOverflowFirst, linked by nextAssigned).
    */
    std::vector<AudioSource*> m_layerNodes;
    size_t m_layerCount = 0;
    /*  What gatherBlock() found: per layer, its nodes (pre-order) and the nodes of its
        tree-order pass (children before their parent); each sized like m_layerNodes.
    */
    struct Gathered
    {
        std::vector<AudioSource*> m_nodes;
        /** Per node of m_nodes: its asyncProcess() in this block (1 or 0). */
        std::vector<uint8_t> m_async;
        size_t m_count = 0;
        std::vector<AudioSource*> m_treeOrder;
        size_t m_treeCount = 0;
    };
    std::array<Gathered, 3> m_gathered;
    bool m_gatherFull = false;
    bool m_useGathered = false;
    /*  The key the last block kept every node's answers under: while no change is
        announced (AudioSource::graphChanged) the next block opens under it and renders
        from m_gathered as it is. Device thread; cleared by prepareToPlay.
    */
    ByPassBlock::Resume m_keptBlock;
    /** The block's kept answers, open from after the timers to the root's own sum. */
    std::optional<ByPassBlock> m_openBlock;
    AudioSource* m_pOverflowFirst = nullptr;
    /*  The claim word: bits 48-63 the layer's serial, 32-47 its node count, 0-31 the next
        index to claim. One atomic increment hands out a node together with the layer
        it belongs to, so a worker that comes late to a finished layer claims nothing.
    */
    std::atomic<uint64_t> m_claim { 0 };
    uint64_t m_layerSerial = 0;
    /** The device input of the block being rendered (written before a layer is published). */
    InputBuffer const* m_pLayerInput = nullptr;
    /** Claimed nodes of the current layer not yet rendered; the device waits for 0. */
    std::atomic<int> m_unfinished { 0 };
    /** The device thread sleeps for the last node of a layer; the worker finishing it signals. */
    std::atomic<bool> m_deviceWaits { false };
    juce::WaitableEvent m_layerDone { false };
    /** When the last node of the current layer was finished on a worker (host ticks). */
    std::atomic<int64_t> m_layerFinished { 0 };

    /*  Claims the next node of the current layer (any rendering thread): the node, or
        null when the layer has none left.
    */
    AudioSource* claimNode() noexcept;
    /** Renders claimed nodes of the current layer as `thread` until none is left. */
    void renderClaimed(ProcessThread& thread) noexcept;
    std::atomic<bool> m_monitor { false };
    std::atomic<bool> m_noDevice { false };
    /*  The life-cycle listeners, beside the node's own (AudioSource::Listener) ones. Guarded
        by the node's listener lock (m_listenersLock); changed only inside the block lock as
        well. The node's switch (suppressNotifications) silences both.
    */
    std::vector<Listener*> m_engineListeners;

    /*  Serves device callbacks whose size differs from the prepared block size: the
        rendered block is handed out from this position on before the next is rendered.
        Equal sizes pass straight through.
    */
    int m_blockReadPosition = 0;

    /*  What a test may change of this engine's threading, through AudioEngineTesting
        (AudioEngineTesting.h); the application leaves them as they are. Each is one
        relaxed or sequentially consistent load where it is read.
    */
    friend class AudioEngineTesting;
    /** Behave as a system that refuses real-time threads (read as the workers start). */
    std::atomic<bool> m_refuseRealtime { false };
    /** A wake cost (host ticks) to use instead of the measured one; -1 measures (read as the threads start). */
    std::atomic<int64_t> m_wakeCostOverride { -1 };
    /** Spread every layer the wake cost allows, whether spreading paid or not (device thread). */
    std::atomic<bool> m_keepSpreading { false };
    /*  The time of a layer (host ticks) the spread check judges instead of the measured
        one, from the layer, the threads it used and the measured time (device thread).
    */
    using LayerTime = int64_t (*)(int layer, size_t used, int64_t measured);
    std::atomic<LayerTime> m_layerTime { nullptr };
    /** Called on the device thread after it woke the workers for a layer, before it claims nodes. */
    std::atomic<void (*)()> m_afterWakes { nullptr };

    /*  Device input for callbacks that do not deliver whole blocks: each callback's
        input is gathered here beside the output it receives, and the next block is
        rendered from the gathered one, so input arrives one block late but complete.
        Callbacks of whole blocks hand their input straight down. Sized in prepareToPlay.
    */
    juce::AudioBuffer<float> m_inputStage;
    int m_inputStageChannels = 0;
};

/*  One audio worker, "Audio Thread N". Index 0 is the device thread's slot: never
    started, its share is rendered on the device thread. The others are started as
    real-time threads; where the system refuses (Linux without the rights) they run as
    ordinary high-priority threads, so a block never waits on a thread that never ran.
*/
class AudioEngine::ProcessThread : public juce::Thread, public AudioSource::IAudioThread
{
public:
    ProcessThread(AudioEngine* engine, int index);
    ~ProcessThread() override;

    /*  Starts the worker: real-time priority 10 with one block of work per wake, else
        an ordinary thread of the highest priority. False when no thread could run.
    */
    bool startWorker(int blockSize, double sampleRate);
    /** Asks the thread to end, wakes it and waits for it without limit. */
    void stopWorker();
    bool isRealtime() const noexcept { return m_realtime; }

    void run() override;
    /** Renders what it can claim of the current layer (worker side of a wake). */
    void process();

    int audioThreadIndex() const noexcept override { return m_index; }

    /** Bound of a spin before sleeping, on either side of a wake, in host ticks. */
    static constexpr int64_t kSpinTicks = 40000;
    /*  Work, in wakes' worth, that a thread's share of a layer must carry. The nodes
        are claimed one at a time, so a worker that wakes late only claims less and the
        device thread never waits for a wake; but a worker that wakes after the layer's
        work is gone has cost the device thread its wake for nothing.
    */
    static constexpr int64_t kWakesPerShare = 2;

    /** Device thread: wakes the worker to claim nodes of the current layer. */
    void wake() noexcept;
    /** Device thread: waits, without timeout, until the worker has finished its wake. */
    void join() noexcept;
    /** True once the worker has announced that it goes to sleep for its next wake. */
    bool asleep() const noexcept { return m_workerSleeps.load(std::memory_order_seq_cst); }

    AudioEngine* m_pEngine;
    juce::WaitableEvent m_done { false };
    int32_t m_index;
    /** The layer the worker is woken for; -1 for a wake that only measures the round trip. */
    std::atomic<int32_t> m_layer { 0 };
    /** Per layer, host-clock ticks: the last render's time and its smoothed figure. */
    std::atomic<int64_t> m_measured[3] {};
    std::atomic<int64_t> m_load[3] {};
    /** Per layer: wake time set by the device thread and the latency until the worker ran;
        on the device slot, the latency from the layer's last node finishing on a worker
        (or the device starting to wait, if later) until the device thread resumed. */
    std::atomic<int64_t> m_wakeTime[3] {};
    std::atomic<int64_t> m_wakeLatency[3] {};
    std::atomic<int64_t> m_resumeLatency[3] {};

private:
    /** Worker: waits for the next wake; false when asked to exit. */
    bool waitForWake();

    bool m_realtime = false;
    /** Counted wakes and finished shares: the device thread and the worker compare them. */
    std::atomic<uint32_t> m_wakeCount { 0 };
    std::atomic<uint32_t> m_doneCount { 0 };
    uint32_t m_seenWakes = 0;
    /** Set by a side about to sleep: the other side then signals its event. */
    std::atomic<bool> m_workerSleeps { false };
    std::atomic<bool> m_deviceSleeps { false };
};

} // namespace vantelo
