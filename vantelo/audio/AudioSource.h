#pragma once

#include "kormi/PIRecursiveMutex.h"
#include "kormi/audio/LevelMeter.h"
#include "kormi/audio/LoadMeasurement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <utility>
#include <vector>

namespace vantelo
{
class AudioPlugin;
class VInstrument;

/*  A node of the audio graph: a channel strip with at most one instrument, two chains
    of insert effects (pre and post), sends to effect returns and mixer settings (name,
    gain, pan, mute, solo, bypass, input channels, program file). Its children are
    mixed into its own output. Tracks, styles, pads, buses, the effect returns and the
    engine root are all nodes.

    Threads
    - Message thread: setters, tree changes, plug-in slots, JSON and programs.
    - Audio threads (device thread or a worker, one per node per block): rendering
      (createNextAudioBlock and what it calls) and, from the arranger's timer, send().
    - MIDI driver threads: send() and sendToInserts().
    While a node is prepared, every change that rendering reads takes the global
    block lock AudioBlock::Lock::m_cs, which the engine holds for the whole of every
    block, so changes land between two blocks. Lock order: m_cs, then a node's
    effects lock, then its plug-ins lock. A render takes no effects lock: what
    changes the chains or prepares their plug-ins holds a ChainsHold, which the
    render meets through two flags and never waits for. Plug-ins leaving the graph are released
    after the locks are left, never by an audio thread.

    Listeners are called on the thread that made the change (message thread), except
    sourceMidiEvent, which comes from the thread that called send().

    Ownership: the tree holds plain pointers; a node is owned by whoever created it.
    The destructor detaches the node from its parent and its children from it but
    deletes no child (see deleteSources).
*/
class AudioSource : public juce::AudioSource
{
public:
    class Return;
    class Returns;
    class ReinstateChildren;

    /** A node's contribution to an effect return; level is linear. */
    struct Send
    {
        Return* m_pReturn = nullptr;
        float m_level = 0.0f;
        /** Position of the return among its container's children when the send was made; -1 if unknown. */
        int32_t m_returnIndex = -1;
    };

    /** Device input handed down the tree by the device callback. */
    struct InputBuffer
    {
        const float* const* m_channels = nullptr;
        int32_t m_numChannels = 0;
        int32_t m_numSamples = 0;
    };

    /** Processing layer: shared generators, ordinary sources, effect returns. */
    enum Proc : int32_t
    {
        procShared = 0,
        procSources = 1,
        procReturns = 2
    };

    /** Answer of a tree-walk callback. */
    enum CallbackResult : int32_t
    {
        callbackDescend = 0,
        callbackSkip = 1,
        callbackStop = 2
    };

    /*  The worker that renders a node in the current layer. The engine's audio threads
        implement it; index 0 is the device thread's slot, 1 to n-1 the real threads.
        Sends of a node go to the return input of its thread's index.
    */
    class IAudioThread
    {
    public:
        virtual ~IAudioThread() = default;
        virtual int audioThreadIndex() const noexcept = 0;
    };

    /*  Observer of a node. The second argument of sourcePropertyChanged is the address
        of the member that changed (compare it with the node's member addresses), or,
        for an instrument change, the new instrument (a VInstrument*, possibly null).
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sourcePropertyChanged(AudioSource* source, void* property) = 0;
        virtual void sourceDestructed(AudioSource* source) = 0;
        /** Called on the thread that sent the message (MIDI driver, audio or message thread). */
        virtual void sourceMidiEvent(AudioSource* /*source*/, const juce::MidiMessage& /*message*/) {}
    };

    /*  What a strip control applies a change through: to the one node it is given, or to
        each node of a set the owner keeps (several selected tracks). Message thread.
    */
    class MultiSet
    {
    public:
        virtual ~MultiSet() = default;
        virtual void process(AudioSource* source, std::function<void(AudioSource*)> fn) = 0;
    };

    /*  The global block lock. The engine holds m_cs for the whole of every block;
        every structural change of a prepared tree takes it. Recursive.
    */
    struct AudioBlock
    {
        class Lock
        {
        public:
            Lock() noexcept = default;
            /** Takes the lock at once when enterNow is true. */
            explicit Lock(bool enterNow) noexcept
            {
                if (enterNow)
                    enter();
            }
            ~Lock()
            {
                if (m_entered)
                    pthread_mutex_unlock(&m_cs);
            }
            Lock(const Lock&) = delete;
            Lock& operator=(const Lock&) = delete;

            void enter() noexcept
            {
                if (!m_entered)
                {
                    pthread_mutex_lock(&m_cs);
                    m_entered = true;
                }
            }

            static pthread_mutex_t m_cs;
            /** The device callback thread, recorded when lock monitoring is on. */
            static std::atomic<pthread_t> m_audioDeviceThreadId;

        private:
            bool m_entered = false;
        };
    };

    /*  Linear ramp advanced once per block. A length of 0 applies targets at once.
        Touched only by the rendering thread or under the block lock.
    */
    struct Ramp
    {
        float m_current = 1.0f;
        float m_target = 1.0f;
        int32_t m_countdown = 0;
        float m_step = 0.0f;
        int32_t m_length = 0;

        void setTarget(float target) noexcept;
        float next() noexcept;
        /** Jumps to a value and clears countdown, step and length. */
        void reset(float value) noexcept;
    };

    /*  Fade in (mode 1) or out (mode 2) driven block by block; mode 0 is none. The
        factor follows r^2.665 of the fade's progress r and holds its end value for
        repeats + 1 blocks before the record returns to mode 0.
    */
    struct Fade
    {
        int32_t m_position = 0;
        int32_t m_length = 0;
        /** Remaining repeats of the end value (the arranger's reset length, in blocks). */
        int32_t m_repeats = 0;
        int32_t m_mode = 0;

        float factor() const noexcept
        {
            // Inline: asked for every node in every block, nearly always with no fade on.
            return (m_mode != 1 && m_mode != 2) || m_length <= 0 ? 1.0f : fadingFactor();
        }
        void advance() noexcept;
        /** factor() while a fade is on (mode 1 or 2, a length above 0). */
        float fadingFactor() const noexcept;
    };

    static constexpr int chainPre = 0;
    static constexpr int chainPost = 1;

    AudioSource();
    ~AudioSource() override;

    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // ---- Resources and rendering -------------------------------------------------

    /*  Prepares the node, its plug-ins and every child (block size, sample rate).
        Sizes the output buffer (2 channels) and the meter; sets the ramp lengths to
        0.5 ms worth of blocks. Not on an audio thread.
    */
    void prepareToPlay(int blockSize, double sampleRate) override;
    void releaseResources() override;
    /** Renders with createNextAudioBlock(nullptr) and copies the node's channels out. */
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    /*  Renders the node's block into its output buffer (audio thread): own sound, sum
        of the children (already rendered), alive fade, post chain, gain and pan,
        fade record, sends, meter with overload protection. Never allocates.
    */
    virtual void createNextAudioBlock(const InputBuffer* input) noexcept;
    /** A chance to finish the block without a worker thread; false here. */
    virtual bool rapidCreateNextAudioBlock();
    /** The node's own sound before its children: device input and instrument. */
    virtual bool processNextAudioBlock(const InputBuffer* input) noexcept;
    /** Whether a worker thread may render the node: leaves only. */
    virtual bool asyncProcess() const;

    // ---- MIDI --------------------------------------------------------------------

    /*  Sends a message to the instrument at a sample offset in the next block (any
        thread); release events also reach the echo instrument. True when someone
        took it.
    */
    virtual bool send(juce::MidiMessage const& message, int samplePosition);
    /** Whether the instrument can move one held note to another key (VInstrument::canShiftNotes). Any thread. */
    bool canShiftNotes() const;
    /*  Moves the instrument's note held on key from to key to without a new attack
        (VInstrument::shiftNote); false when the instrument cannot. Any thread.
    */
    bool shiftNote(int from, int to, int samplePosition);
    /** Sends a message to every post-chain plug-in that accepts MIDI (any thread). */
    virtual void sendToInserts(juce::MidiMessage const& message, int samplePosition);
    /** Note-offs and a sustain release to the instruments, ends the echo, then the children. */
    void midiPanic();

    // ---- Queries -----------------------------------------------------------------

    /** True when bypassed, when there is nothing to render, or when an ancestor is bypassed. */
    virtual bool isByPass() const;

    /*  Keeps every node's isByPass() for one block. While one is open (by a renderer,
        under the block lock), the block's first walk asks each node once (keepByPass) and
        the rest of the block reads that answer (isByPassInBlock) instead of asking the
        node and its ancestors again and again. Opening or closing one (nested or not)
        drops every kept answer.

        A renderer that opens its blocks with a Resume may keep the answers, and whatever
        it gathered with them, from one block to the next: the block then opens under the
        previous block's key when nothing was announced to graphChanged() since that block
        opened and no other block was opened since it closed (resumed() tells which).
        Everything that isByPass(), isAlive(), proc() or asyncProcess() read is announced
        there when it changes, so a resumed block asks nothing again. What a block finds
        holds for the block: a change announced while it renders counts from the next.
    */
    class ByPassBlock
    {
    public:
        /** The key of a renderer's last block and the announced changes it opened at. */
        struct Resume
        {
            uint64_t m_block = 0;
            uint64_t m_changes = 0;
        };

        ByPassBlock() noexcept;
        /** Opens under resume's key when it still holds, else under a new one kept in resume. */
        explicit ByPassBlock(Resume& resume) noexcept;
        ~ByPassBlock();
        ByPassBlock(const ByPassBlock&) = delete;
        ByPassBlock& operator=(const ByPassBlock&) = delete;

        /** True when the block opened under the previous block's key. */
        bool resumed() const noexcept { return m_resumed; }

    private:
        bool m_resumed = false;
    };

    /*  isByPass(), kept for the rest of the open block. Writes the kept answer: for walks
        on the rendering thread while no other thread renders.
    */
    bool keepByPass() const;
    /** The answer kept in this block, else isByPass(); writes nothing (any rendering thread). */
    bool isByPassInBlock() const
    {
        // Inline: every child of every group asks it in every block.
        auto const block = m_openBlock_S.load(std::memory_order_relaxed);
        if ((block & 1u) != 0 && m_byPassBlock.load(std::memory_order_acquire) == block)
            return m_byPassKept.load(std::memory_order_relaxed);
        return isByPass();
    }
    /*  isAlive(true), kept for the rest of the open block (any rendering thread): the
        renders ask a parent's answer for every child's sends and every descendant's, and
        what it reads changes only under the block lock or with an announcement. Every
        announced change (graphChanged) drops every kept answer, also one made inside the
        block by the rendering thread. Outside a block it is isAlive(true).
    */
    [[gnu::always_inline]] bool isAliveInBlock() const { return keptAliveInBlock<true>(); }
    /*  isAlive(false), kept the same way: every render asks its node's own answer. Read
        and kept by the thread that renders the node.
    */
    [[gnu::always_inline]] bool isAliveAloneInBlock() const { return keptAliveInBlock<false>(); }
    /*  Announces a change of what the engine's walk or a kept answer read (any thread, after
        the change is made): the tree, a bypass, mute or solo flag, an instrument or echo
        instrument, the input channels, or what an overriding node answers to isByPass(),
        isAlive(), proc() or asyncProcess() (its instrument's asyncProcess() included).
        Drops every answer kept so far; the engine walks the tree again at its next block.
    */
    static void graphChanged() noexcept { m_graphChanges_S.fetch_add(1, std::memory_order_release); }

    /*  False when muted, bypassed, or silenced by a soloed sibling; with withAncestors,
        also when any ancestor is not alive.
    */
    virtual bool isAlive(bool withAncestors) const;
    virtual Proc proc() const { return procSources; }
    virtual bool suppressPerformance() const { return false; }
    /** Whether this is a style (vantelo/style), for the code below the styles that treats
        a style's channels apart. */
    virtual bool isStyle() const noexcept { return false; }
    virtual bool hasAudioLoops() const { return m_audioLoops.load(std::memory_order_relaxed); }

    /** Gain times every ancestor's gain and fade factor. */
    float grossGain() const;
    /** Pan folded with every ancestor's pan (same signs multiply, opposite signs add). */
    float grossPan() const;

    // ---- JSON and programs -------------------------------------------------------

    /** The source object; the full form adds the instrument and both chains. Message thread. */
    virtual juce::DynamicObject::Ptr toObject(bool full) const;
    /** Applies a source object. Message thread. */
    virtual void fromObject(juce::DynamicObject const& object);
    /** The program file object {"program": {...}}, version 3. */
    virtual juce::DynamicObject::Ptr toProgram() const;
    /*  Applies a program file object; false (with a critical log line, node unchanged)
        for a wrong shape or an unsupported version. With snapshot and an echo
        instrument, the program is also kept as the state restored when the echo ends.
    */
    virtual bool fromProgram(juce::DynamicObject const& file, bool snapshot);
    /** Applies an effect array to chain 0 (pre) or 1 (post), reusing plug-ins in place. */
    void readEffects(unsigned int chain, juce::var const& value, bool legacy);

    // ---- Tree --------------------------------------------------------------------

    /*  Moves the node under a parent at an index (-1 appends; null makes it a root).
        Attaching under a prepared parent prepares the node; detaching from a prepared
        parent releases it.
    */
    virtual void setAudioParent(AudioSource* parent, int index);
    /*  Copies another node's strip (settings, plug-ins, sends by return name). plugins
        says how the plug-ins are copied: 0 shares the same instances; 1 gives new
        instances made through the instance factory from each plug-in's JSON object;
        2 gives placeholders (Absent) keeping each plug-in's description, state and
        bypass flag, loading nothing.
    */
    virtual void inherit(AudioSource const& other, bool keepName, int plugins = 0);
    virtual int getChildIPCIndex(AudioSource const*) const { return 0; }
    /** The returns container this node's sends may use: the system-wide one by default. */
    virtual Returns* returns();

    AudioSource* getAudioParent() const noexcept { return m_pParent; }
    std::vector<AudioSource*> const& getChildren() const noexcept { return m_children; }
    /** Deletes every descendant, depth first. Message thread. */
    void deleteSources();
    /*  Pre-order walk over the descendants (not this node). callbackSkip skips a
        node's subtree, callbackStop ends the walk. Returns false when stopped.
    */
    bool callbackOnAudioSources(std::function<CallbackResult(AudioSource*)> const& callback) const;

    // ---- Mixer settings (message thread; each notifies with the member's address) ----

    void setName(const juce::String& name);
    /** Stores a program file path (compared ignoring case); nothing is loaded. */
    void setProgram(const juce::File& file);
    /** With ramp the applied gain glides over 0.5 ms; without, it jumps and later changes jump too until the next prepareToPlay. */
    void setGain(float const& gain, bool ramp);
    void setPan(const float& pan);
    /** Unmuting also clears the meter's overload flag and held peaks. */
    void setMute(const bool& mute);
    /** exclusive un-solos every soloed sibling first. */
    void setSolo(bool const& solo, bool exclusive);
    void setByPass(const bool& bypass);
    /** Input channels are exclusive among siblings: a sibling using either loses both. */
    void setInputChannels(int left, int right);
    /** Sets the send level to a return; 0 removes the send. */
    void send(Return* target, float const& level);
    /*  Points the sends to each first return of moves at its second one, keeping their
        levels, in one hold of the block lock while prepared (the audio thread sees all
        old targets or all new ones); the new positions are taken from the new targets'
        container. A null new target leaves its send as it is.
    */
    void retargetSends(std::vector<std::pair<Return*, Return*>> const& moves);
    /** A new output buffer when the channel count differs (instruments with more outputs). */
    void reallocateOutputBuffer(int channels, int samples);
    /** Writes the fade record (the arranger's fade in and out). */
    void setFade(Fade const& fade);
    /** Skips the sends in rendering while set. */
    void suppressSends(bool suppress) noexcept { m_sendsSuppressed.store(suppress, std::memory_order_relaxed); }
    void suppressNotifications(bool suppress) noexcept
    {
        m_notificationsSuppressed.store(suppress, std::memory_order_relaxed);
    }

    // ---- Plug-ins (message thread) -------------------------------------------------

    /** Replaces the instrument; with clearProgram the program path is emptied. */
    void setInstrument(std::shared_ptr<VInstrument> instrument, bool clearProgram);
    /** Inserts into chain 0 or 1 at an index (-1 appends); false for a plug-in with latency unless the settings allow it. */
    bool insertEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin);
    bool pushEffect(unsigned int chain, std::shared_ptr<AudioPlugin> plugin)
    {
        return insertEffect(chain, -1, std::move(plugin));
    }
    /*  Appends an effect that stored content (a style, preset or program, a node being
        cloned) holds: as insertEffect, but a plug-in with latency that the settings
        would refuse is kept all the same, with an error in the log saying that its
        latency is not compensated. Stored content is never dropped. false only for no
        plug-in or a chain other than 0 or 1.
    */
    bool appendStoredEffect(unsigned int chain, std::shared_ptr<AudioPlugin> plugin);
    /** Replaces the plug-in at a valid index. */
    void replaceEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin);
    /** Empties a chain; the plug-ins are released outside the locks. */
    void removeEffects(unsigned int chain);
    /*  Removes the effects at the given indices of the pre and the post chain (order and
        repeats do not matter; indices outside a chain are ignored), keeping the order of
        the others. Takes the block lock when prepared, then the effects lock; tells the
        listeners with the pre chain's address; the removed plug-ins are released after
        the locks and the notification. Returns how many were removed.
    */
    int removeEffects(std::vector<int> const& pre, std::vector<int> const& post);
    /*  Swaps two effects of a chain under the block lock when prepared, then the effects
        lock, so a render never sees the chain half swapped. No notification. False for an
        index outside the chain.
    */
    bool swapEffects(unsigned int chain, int first, int second);
    /*  Sets the bypass flag of the effects at the given indices of both chains, under the
        same locks; tells the listeners with the pre chain's address when any flag changed.
    */
    void bypassEffects(std::vector<int> const& pre, std::vector<int> const& post, bool bypassed);
    /** Shares other's instrument, echo and both chains (same objects); no notification. */
    void shallowCopyPlugins(AudioSource const& other);
    /*  true: keeps the instrument sounding as the echo (receives releases only) so that
        a replaced instrument's notes end naturally; false: ends the echo, restoring the
        saved state. Returns the previous echo.
    */
    std::shared_ptr<VInstrument> echoInstrument(bool on);

    // ---- Observers -----------------------------------------------------------------

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    /*  Tells the listeners that what the instrument plays changed (its bank or program),
        as a change of instrument to the same instrument. Message thread.
    */
    void notifyInstrumentChanged() { notify(m_spInstrument.get()); }

    // ---- Read access ---------------------------------------------------------------

    /** The members whose address sourcePropertyChanged passes. */
    enum class Property
    {
        name,
        program,
        gain,
        pan,
        mute,
        solo,
        bypass,
        inputChannels,
        echoInstrument,
        preChain,
        postChain,
        sends
    };
    /** Address of a member, to compare with the property of sourcePropertyChanged. */
    void const* addressOf(Property property) const noexcept;
    /** Tells the listeners of a change made while notifications were suppressed (allocates). */
    void notifyChanged(Property property);

    juce::Uuid const& getIdentity() const noexcept { return m_identity; }
    juce::String const& getName() const noexcept { return m_name; }
    juce::String const& getProgram() const noexcept { return m_program; }
    float getGain() const noexcept { return m_gain.load(std::memory_order_relaxed); }
    float getPan() const noexcept { return m_pan.load(std::memory_order_relaxed); }
    bool isMuted() const noexcept { return m_mute.load(std::memory_order_relaxed); }
    bool isSoloed() const noexcept { return m_solo.load(std::memory_order_relaxed); }
    bool isByPassFlag() const noexcept { return m_bypass.load(std::memory_order_relaxed); }
    int getInputChannel(int side) const noexcept
    {
        return m_inputChannels[(size_t) (side & 1)].load(std::memory_order_relaxed);
    }
    double getSampleRate() const noexcept { return m_sampleRate; }
    int getBlockSize() const noexcept { return m_blockSize; }
    bool isPrepared() const noexcept { return m_blockSize != 0; }
    std::shared_ptr<VInstrument> const& getInstrument() const noexcept { return m_spInstrument; }
    std::shared_ptr<VInstrument> const& getEchoInstrument() const noexcept { return m_spEchoInstrument; }
    std::vector<std::shared_ptr<AudioPlugin>> const& getChain(unsigned int chain) const noexcept
    {
        return chain == chainPre ? m_preChain : m_postChain;
    }
    std::vector<std::unique_ptr<Send>> const& getSends() const noexcept { return m_sends; }
    Fade getFade() const noexcept { return m_fade; }
    juce::AudioBuffer<float>& getOutputBuffer() noexcept { return m_outputBuffer; }
    juce::AudioBuffer<float> const& getOutputBuffer() const noexcept { return m_outputBuffer; }
    kormi::audio::LevelMeter& levelMeter() noexcept { return m_levelMeter; }
    kormi::audio::LoadFigure& load() noexcept { return m_load; }
    IAudioThread* getAssignedThread() const noexcept { return m_pAssignedThread; }
    /** Set by the engine's distribution before a layer renders (device thread). */
    void setAssignedThread(IAudioThread* thread) noexcept { m_pAssignedThread = thread; }
    /*  The next node of the same layer given to the same thread, in tree order; set with
        the assigned thread by the engine's distribution (device thread).
    */
    AudioSource* nextAssigned() const noexcept { return m_pNextAssigned; }
    void setNextAssigned(AudioSource* next) noexcept { m_pNextAssigned = next; }

    /** Which resources prepareToPlay and releaseResources handle (bits 0 to 3). */
    uint32_t m_resourceFlags = 15;

    /** The system-wide container of effect returns, published at start-up. */
    static inline Returns* m_pReturns = nullptr;

protected:
    /*  Holds the block lock when asked to (while a node is prepared): unprepared nodes
        are never rendered, so their members are written without it.
    */
    class LockIfPrepared
    {
    public:
        explicit LockIfPrepared(bool prepared) noexcept
        {
            if (prepared)
                m_lock.enter();
        }

    private:
        AudioBlock::Lock m_lock;
    };

    /*  Gain, fade factor and pan on the output buffer (audio thread), in one pass with the
        check that every sample is then finite; returns that (true for a clear buffer).
    */
    bool applyMixer() noexcept;
    /** The gains applyMixer() applies to the even and the odd channels; advances the gain ramp. */
    void mixerGains(float& left, float& right) noexcept;
    /*  Meter and overload protection (step 10 of the render), after multiplying the even
        channels by left and the odd ones by right in the meter's pass (1 leaves them).
    */
    [[gnu::always_inline]] void meterAndProtect(float left = 1.0f, float right = 1.0f) noexcept
    {
        // The meter reads the first channels only, and nothing while disabled: the others
        // (a percussion instrument's send pairs) must be finite too.
        if (!m_levelMeter.scaleAndCompute(m_outputBuffer, left, right))
            m_levelMeter.m_over.store(true, std::memory_order_release);
        if (m_levelMeter.m_over.load(std::memory_order_acquire))
            silenceOverload();
    }
    /** The rest of meterAndProtect for a block that overloads: cleared, the node muted. */
    void silenceOverload() noexcept;
    /*  Held by a thread that changes the chains or prepares or releases their plug-ins
        (never an audio thread): the effects lock, then m_chainsHeld raised, then a wait
        for a render inside the post chain to leave it. A render that comes while it is
        held does not run the chain: that node's block is silent. Nests on one thread.
    */
    class ChainsHold
    {
    public:
        explicit ChainsHold(AudioSource const& node) noexcept;
        ~ChainsHold();
        ChainsHold(const ChainsHold&) = delete;
        ChainsHold& operator=(const ChainsHold&) = delete;

    private:
        AudioSource const& m_node;
    };

    /** Calls sourcePropertyChanged on every listener unless suppressed. */
    void notify(void* property);
    bool notificationsSuppressed() const noexcept { return m_notificationsSuppressed.load(std::memory_order_relaxed); }
    /** True when some child of this node is soloed. */
    bool hasSoloedChild() const noexcept { return m_soloedChildren.load(std::memory_order_relaxed) > 0; }
    /** Takes a child out of m_children, keeping the count of soloed children. */
    void eraseChild(AudioSource* child) noexcept;
    /** Mutes the node after an overload (message thread). */
    void muteForOverload();
    /** Removes every node's sends to a return that is going away (message thread). */
    static void withdrawSendsTo(Return* target);

    // What a render reads comes first, together, so that a block touches a few cache
    // lines of the node and not every one of them; the rest follows the output buffer.
    AudioSource* m_pParent = nullptr;
    std::vector<AudioSource*> m_children;
    int32_t m_blockSize = 0;
    std::atomic<float> m_gain { 1.0f };
    std::atomic<float> m_pan { 0.0f };
    std::atomic<bool> m_mute { false };
    std::atomic<bool> m_solo { false };
    std::atomic<bool> m_bypass { false };
    // keepByPass' answer and the block it holds for (see ByPassBlock).
    mutable std::atomic<bool> m_byPassKept { false };
    std::atomic<bool> m_sendsSuppressed { false };
    // The render's side of ChainsHold: set while it runs the post chain.
    std::atomic<bool> m_chainRendering { false };
    // How many ChainsHold a thread holds on the node (see ChainsHold).
    mutable std::atomic<int32_t> m_chainsHeld { 0 };
    // How many of m_children are soloed: changed with m_solo and with m_children, under
    // the block lock when prepared, so a render reads it instead of asking every sibling.
    std::atomic<int> m_soloedChildren { 0 };
    mutable std::atomic<uint64_t> m_byPassBlock { 0 };
    // An alive answer and the key (block and changes) it holds for.
    struct KeptAlive
    {
        std::atomic<bool> m_alive { false };
        std::atomic<uint64_t> m_key { 0 };
    };
    // isAliveInBlock's and isAliveAloneInBlock's.
    mutable KeptAlive m_keptAlive;
    mutable KeptAlive m_keptAliveAlone;
    Ramp m_smoothedGain;
    Ramp m_smoothedAlive;
    std::array<std::atomic<int32_t>, 2> m_inputChannels { -1, -1 };
    Fade m_fade;
    std::shared_ptr<VInstrument> m_spInstrument;
    std::shared_ptr<VInstrument> m_spEchoInstrument;
    std::vector<std::shared_ptr<AudioPlugin>> m_postChain;
    std::vector<std::unique_ptr<Send>> m_sends;
    kormi::audio::LoadFigure m_load;
    IAudioThread* m_pAssignedThread = nullptr;
    AudioSource* m_pNextAssigned = nullptr;
    juce::AudioBuffer<float> m_outputBuffer;
    kormi::audio::LevelMeter m_levelMeter;
    /** Set by an audio thread that found an overload; the message thread mutes the node. */
    std::atomic<bool> m_overMutePending { false };
    /** Guards both chains between their editors, sendToInserts and the returns' renders. */
    mutable kormi::PIRecursiveMutex m_effectsLock;

    double m_sampleRate = 0.0;
    juce::Uuid m_identity;
    juce::String m_name;
    juce::String m_program;
    std::atomic<bool> m_audioLoops { false };
    std::shared_ptr<AudioSource> m_spSavedState;
    std::vector<std::shared_ptr<AudioPlugin>> m_preChain;
    /** Guards the instrument and echo pointers that send() reads on MIDI threads. */
    mutable kormi::PIRecursiveMutex m_pluginsLock;
    std::vector<Listener*> m_listeners;
    mutable kormi::PIRecursiveMutex m_listenersLock;
    std::atomic<bool> m_notificationsSuppressed { false };

private:
    friend class OverloadWatcher;

    /*  Odd while a ByPassBlock is open; each opening and closing moves it on, so an answer
        kept under an earlier value is never read again.
    */
    static inline std::atomic<uint64_t> m_openBlock_S { 0 };
    static inline std::atomic<int> m_openBlocks_S { 0 };
    /** Every announced change (graphChanged) counts here. */
    static inline std::atomic<uint64_t> m_graphChanges_S { 0 };

    /** isAlive(withAncestors) kept for the open block, asked when none is kept under its key. */
    template <bool withAncestors>
    [[gnu::always_inline]] bool keptAliveInBlock() const
    {
        auto const block = m_openBlock_S.load(std::memory_order_relaxed);
        if ((block & 1u) == 0)
            return isAlive(withAncestors);
        // Both counts only grow, so a later block or a later change never meets an older key.
        auto const key = block + 2 * m_graphChanges_S.load(std::memory_order_relaxed);
        auto& kept = withAncestors ? m_keptAlive : m_keptAliveAlone;
        if (kept.m_key.load(std::memory_order_acquire) == key)
            return kept.m_alive.load(std::memory_order_relaxed);
        return keepAlive(kept, key, withAncestors);
    }
    /** Asks isAlive(withAncestors) and keeps it under key. */
    bool keepAlive(KeptAlive& kept, uint64_t key, bool withAncestors) const;

    /** Value of a settings option the node reads (by option id). */
    static int readOption(unsigned int id);
    /** insertEffect; with stored, a plug-in with latency is kept (appendStoredEffect). */
    bool insertEffect(unsigned int chain, int index, std::shared_ptr<AudioPlugin> plugin, bool stored);
    /** The program file of a stored program path (resource kind "program"). */
    static juce::File programFileOf(juce::String const& stored);
    /** The stored form of a program file's path (resource kind "program"). */
    static juce::String storedProgramPathOf(juce::File const& file);
    /** Sends to every return of this node's container by name; unnamed returns lose theirs. */
    void applySendsByName(juce::var const& sends);
    /** The sends array of the source and program objects; void when there is none. */
    juce::var sendsToVar() const;
};

/*  Scope object for changes of the audio device: detaches every child of a parent,
    keeping their order, and re-attaches those still alive when it ends.
*/
class AudioSource::ReinstateChildren : public AudioSource::Listener
{
public:
    explicit ReinstateChildren(AudioSource& parent);
    ~ReinstateChildren() override;

    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource* source) override;

private:
    AudioSource& m_parent;
    std::vector<AudioSource*> m_children;
};
} // namespace vantelo
