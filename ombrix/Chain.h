#pragma once

#include "ombrix/Context.h"
#include "ombrix/Processor.h"

#include <memory>
#include <vector>

namespace ombrix
{
class ILayer;
class ISound;

/*  An ordered list of processors through which one signal path runs.

    A per-voice chain keeps one Subscriber per possible voice, each holding that voice's
    contexts (one per processor and modulator, in visiting order: a processor, then for
    each of its modulators that modulator's own modulators and then the modulator). A
    bus chain processes a mixed buffer: it has no contexts and owns a delay and, on
    request, sends, which run after its processor list.

    noteOn, noteOff, midiMessage and process run on the audio thread; addProcessor,
    createSubscribers, prepareToPlay and releaseResources while the audio thread does
    not use the chain (under the instrument's edit lock, or with playback stopped).
*/
class Chain : public Entity
{
public:
    class Subscriber : public Contexter
    {
    public:
        Context* context(int index) override
        {
            return index >= 0 && index < static_cast<int>(contexts.size()) ? contexts[static_cast<size_t>(index)].get()
                                                                            : nullptr;
        }
        /** Deletes the contexts from the last to the first. */
        ~Subscriber() override;

        std::vector<std::unique_ptr<Context>> contexts;
        bool busy = false;
    };

    enum IntParameter : unsigned
    {
        Trigger = 0,
        Retrigger = 1
    };

    Chain(ILayer* synth, bool perVoice, bool withSends);
    ~Chain() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "CHIN"; }
    /** True when every processor of the list is a ghost (also when it is empty). */
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;

    /** Takes ownership, numbers p's class ordinal and links portamento and scale. */
    void addProcessor(Processor* p);
    /** (Re)builds the subscribers and their contexts. */
    void createSubscribers();
    void createContexts(Subscriber* s);

    /** The subscriber the new voice keeps; grows the pool by 8 when all are busy. */
    Subscriber* noteOn(juce::MidiMessage const& m);
    void noteOff(Subscriber* s);
    void midiMessage(Subscriber* s, juce::MidiMessage const& m);
    /** Returns whether anything ran; a bypassed chain returns false and leaves the buffer. */
    bool process(Subscriber* s, juce::AudioBuffer<float>& buffer, int sampleCount);

    int numProcessors() const noexcept { return static_cast<int>(m_processors.size()); }
    Processor* processor(int i) const noexcept { return m_processors[static_cast<size_t>(i)].get(); }
    int numSubscribers() const noexcept { return static_cast<int>(m_subscribers.size()); }
    Subscriber* subscriber(int i) const noexcept { return m_subscribers[static_cast<size_t>(i)].get(); }
    Subscriber* defaultSubscriber() noexcept { return &m_defaultSubscriber; }
    Processor::Delay* delay() const noexcept { return m_delay.get(); }
    Processor::Sends* sends() const noexcept { return m_sends.get(); }
    bool isPerVoice() const noexcept { return m_perVoice; }

    ILayer* synth = nullptr;
    ISound* sound = nullptr;

private:
    template <typename F>
    void forEachModulator(F&& f) const;
    void deleteSubscribers();
    int subscriberCount() const;

    bool m_perVoice;
    std::unique_ptr<Processor::Delay> m_delay;
    std::unique_ptr<Processor::Sends> m_sends;
    std::vector<std::unique_ptr<Processor>> m_processors;
    std::vector<std::unique_ptr<Subscriber>> m_subscribers;
    Subscriber m_defaultSubscriber;
};
} // namespace ombrix
