#pragma once

#include "kormi/audio/BungeeInputSource.h"
#include "kormi/audio/CircularBuffer.h"
#include "kormi/audio/Stretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <memory>
#include <set>

namespace kormi
{
/*  The settings the time-stretching source reads, kept here so the library needs no
    settings service; the application copies its options in (milliseconds).
*/
struct BungeeSettings
{
    std::atomic<int> tempoDelayReset { 1000 };
    std::atomic<double> outfadeDuration { 3.0 };
    std::atomic<double> infadeDuration { 1.33 };
    std::atomic<bool> enablePro { true };
};

/*  Plays an input source (an audio loop) at a target tempo and transposition. The
    stretching runs on a worker thread ("BungeeSource") that writes into rings; the
    audio thread only decides when the stretcher restarts, copies from the rings,
    plays a short bridge while a restarted stretcher warms up, and fades.

    Threads: the owner writes the control fields and calls getNextAudioBlock on the
    audio thread; prepareToPlay and releaseResources run on the preparing thread.
    The audio thread replaces m_spSource and the source handed to the worker, so it
    drops references to sources: the owner keeps every source alive elsewhere until
    nothing else holds it (aloop::Model does with its kormi::ReleasePool).
    The audio thread never builds or destroys a stretcher, reads the disk or allocates:
    every buffer is sized in prepareToPlay for the largest speed ratio.
*/
class BungeeSource : public juce::AudioSource
{
public:
    using InputSource = BungeeInputSource;
    class Thread;
    class BungeePool;

    static constexpr int RING_FRAMES_S = 8192;
    static constexpr int GRAIN_FRAMES_S = 4096;
    static constexpr int BRIDGE_FRAMES_S = 8192;
    /** The largest speed ratio the resampled bridge is sized for (240 / 40 bpm). */
    static constexpr double MAX_RATIO_S = 6.0;

    enum RestartFlags : unsigned int
    {
        TempoChanged = 2,
        SemitonesChanged = 4,
        Retriggered = 8,
        SourceChanged = 0x10,
        EditionChanged = 0x20,
        Jumped = 0x40,
        Stopped = 0x80,
    };

    using Settings = BungeeSettings;
    static inline Settings m_settings_S;

    struct Fade
    {
        enum State
        {
            Idle = 1,
            Crossfading = 2,
            FadingOut = 4,
            FadedOut = 5,
            FadingIn = 8,
            FadedIn = 9,
        };

        /** Applies the running fade to [start, start + count) of the buffer. */
        void process(juce::AudioBuffer<float>& buffer, int start, int count);

        bool isIdle() const noexcept { return (state & 1) != 0; }

        juce::AudioBuffer<float>* pBuffer = nullptr;
        int crossfadeLength = 0;
        int fadeOutLength = 0;
        int fadeOutTotal = 0;
        int fadeInLength = 0;
        int position = 0;
        int length = 0;
        int state = Idle;
        bool pendingFadeOut = false;
    };

    BungeeSource();
    ~BungeeSource() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override;

    // Control fields, written by the owner before each getNextAudioBlock.
    std::shared_ptr<InputSource> m_spSource;
    bool m_playing = false;
    int m_tempo = 120;
    int m_semitones = 0;
    bool m_resetOnTrigger = false;
    unsigned int m_forcedRestart = 0;
    int m_stopDistance = -1;
    int m_startMode = 1;
    bool m_basic = false;
    double m_position = 0.0;
    /** Offline rendering: each block waits for the worker's frames (up to
        kNonRealtimeWaitMs) instead of playing the bridge or silence, so a render
        gives the same audio however fast the worker runs. */
    bool m_nonRealtime = false;
    static constexpr int kNonRealtimeWaitMs = 2000;

    /** The worker, for tests and the benchmark; null while not prepared. */
    Thread* getThread() const noexcept { return m_thread.get(); }
    Fade const& getFade() const noexcept { return m_fade; }
    int getChannels() const noexcept { return m_channels; }

private:
    void restart(unsigned int flags);
    void fillBridge(int mode);
    void scheduleFadeOut(int n);
    void waitForFrames(int n);

    int m_blockSize = 0;
    double m_sampleRate = 0.0;
    int m_channels = 2;
    int m_delayLimit = 0;
    int m_delayCounter = 0;
    juce::AudioBuffer<float> m_bridge, m_bridgeInput;
    int m_bridgeRead = 0;
    int m_bridgeCount = 0;
    juce::AudioBuffer<float> m_fadeBuffer;
    Fade m_fade;
    std::unique_ptr<Thread> m_thread;
    bool m_registered = false;

    JUCE_DECLARE_NON_COPYABLE(BungeeSource)
};

/** One stretcher of one edition: the function table and its instance. */
class BungeeStretcher
{
public:
    BungeeStretcher(bool basic, int sampleRate, int channels);
    ~BungeeStretcher();

    stretch::Functions const& functions() const noexcept { return *m_functions; }
    void* instance() const noexcept { return m_instance; }
    bool isBasic() const noexcept { return m_basic; }

private:
    stretch::Functions const* m_functions;
    void* m_instance;
    bool m_basic;

    JUCE_DECLARE_NON_COPYABLE(BungeeStretcher)
};

/*  The worker behind one source: takes a stretcher from the pool at each restart,
    feeds the source through it grain by grain and appends the output to the rings.
*/
class BungeeSource::Thread : public juce::Thread
{
public:
    struct Params
    {
        bool changed = false;
        int tempo = -1;
        int semitones = 0;
        double position = 0.0;
        bool basic = false;
        std::shared_ptr<InputSource> source;
    };

    Thread(int channels, int sampleRate);
    ~Thread() override;

    void run() override;

    /*  One turn of the worker's loop: takes the parameters handed over, stretches the next
        grain and appends its output to the rings. False when the worker has to wait: no
        source, a restart discarding this stretch, or rings too full for another grain.
        Worker thread (or, while the thread is not running, the one thread driving it).
    */
    bool renderGrain();

    /** Guards the rings, the owner's bridge, the parameters and the discard flag. */
    juce::CriticalSection m_lock;
    CircularBufferArray<float> m_rings;
    Params m_params;
    bool m_discard = false;

    /** The request of the current stretcher (worker thread). */
    stretch::Request m_request;
    /** Whether the current stretcher is of the Basic edition (worker thread; for tests). */
    std::atomic<int> m_lastEdition { -1 };

private:
    bool takeParameters();
    void fillGrain(stretch::InputChunk const& chunk, InputSource& source);

    int m_channels;
    int m_sampleRate;
    std::unique_ptr<BungeeStretcher> m_stretcher;
    std::shared_ptr<InputSource> m_source;
    std::vector<float> m_grain; // channels x GRAIN_FRAMES_S
    juce::AudioBuffer<float> m_grainView;
    int m_previousEnd = 0;
};

/*  One per process: keeps stretchers of both editions built ahead, so a restart never
    waits for a build.
*/
class BungeeSource::BungeePool : public juce::Thread
{
public:
    BungeePool(int sampleRate, int channels);
    ~BungeePool() override;

    void run() override;

    static void registerSource(BungeeSource* source, double sampleRate, int channels);
    static void unregisterSource(BungeeSource* source);

    /*  Takes the oldest stretcher of the edition, building one at once when the queue is
        empty. Worker thread.
    */
    static std::unique_ptr<BungeeStretcher> take(bool basic, int sampleRate, int channels);

    /** The pool, or null. Use under lockInstance(). */
    static inline BungeePool* m_pInstance = nullptr;
    static juce::CriticalSection& instanceLock();

    size_t queued(bool basic) const;
    int getSampleRate() const noexcept { return m_sampleRate; }

private:
    bool refill();

    std::set<BungeeSource*> m_sources;
    std::deque<std::unique_ptr<BungeeStretcher>> m_basic, m_pro;
    mutable juce::CriticalSection m_lock;
    int m_sampleRate;
    int m_channels;
};
} // namespace kormi
