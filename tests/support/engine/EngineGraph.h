#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/Returns.h"

#include <atomic>
#include <memory>
#include <vector>

/*  Test nodes and the reference graph the engine tests and the engine benchmark render.

    Every signal is a multiple of 1/1024 well inside ±1 and every gain a power of two, so
    each sum the graph makes is exact in single precision whatever order the threads
    add in: two renders of the same graph must then agree bit for bit.
*/
namespace engine_graph
{
using vantelo::AudioSource;

/** A leaf that plays a deterministic signal; counts its renders. */
class ToneSource : public AudioSource
{
public:
    ToneSource(int id, Proc layer) : m_id(id), m_layer(layer) { setName("Tone " + juce::String(id)); }

    bool isByPass() const override { return isByPassFlag(); }
    Proc proc() const override { return m_layer; }

    bool processNextAudioBlock(InputBuffer const*) noexcept override
    {
        auto& buffer = getOutputBuffer();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, sample(m_id, m_block, i, c));
        ++m_block;
        m_renders.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    static float sample(int id, int64_t block, int i, int c)
    {
        return static_cast<float>((id * 37 + block * 11 + i * 3 + c * 5) % 64 - 32) / 1024.0f;
    }

    int m_id;
    Proc m_layer;
    int64_t m_block = 0;
    std::atomic<int> m_renders { 0 };
};

/*  A layer-1 leaf that reads a layer-0 node of the same block: it must find the
    producer's block already rendered. Counts reads of a stale producer.
*/
class ConsumerSource : public AudioSource
{
public:
    explicit ConsumerSource(ToneSource& producer) : m_producer(producer) { setName("Consumer"); }

    bool isByPass() const override { return isByPassFlag(); }

    bool processNextAudioBlock(InputBuffer const*) noexcept override
    {
        if (m_producer.m_block != m_block + 1)
            m_stale.fetch_add(1, std::memory_order_relaxed);
        ++m_block;
        auto& buffer = getOutputBuffer();
        auto const& source = m_producer.getOutputBuffer();
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom(c, 0, source, c, 0, buffer.getNumSamples());
            buffer.applyGain(c, 0, buffer.getNumSamples(), 0.5f);
        }
        m_renders.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    ToneSource& m_producer;
    int64_t m_block = 0;
    std::atomic<int> m_renders { 0 };
    std::atomic<int> m_stale { 0 };
};

/** A group node that counts its renders. */
class GroupSource : public AudioSource
{
public:
    explicit GroupSource(juce::String const& name) { setName(name); }

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
    {
        m_renders.fetch_add(1, std::memory_order_relaxed);
        return AudioSource::processNextAudioBlock(input);
    }

    std::atomic<int> m_renders { 0 };
};

/*  The reference graph under a root: a layer-0 producer read by a layer-1 consumer,
    24 tracks under 2 groups, each track with a send to one of two returns of
    "Returns (M)". Inserts, when a factory is given, go into every track's post chain.
*/
struct Graph
{
    using InsertFactory = std::function<std::shared_ptr<vantelo::AudioPlugin>()>;

    Graph(AudioSource& root, InsertFactory const& makeInsert = {})
    {
        producer = std::make_unique<ToneSource>(1000, AudioSource::procShared);
        producer->setName("Producer");
        producer->setAudioParent(&root, -1);

        for (int g = 0; g < 2; ++g)
        {
            groups.push_back(std::make_unique<GroupSource>("Group " + juce::String(g + 1)));
            groups.back()->setAudioParent(&root, -1);
        }

        returns = std::make_unique<AudioSource::Returns>();
        returns->setName("Returns (M)");
        for (int r = 0; r < 2; ++r)
        {
            returnNodes.push_back(std::make_unique<AudioSource::Return>());
            returnNodes.back()->setName("Return " + juce::String(r + 1));
            returnNodes.back()->setGain(0.5f, false);
            returnNodes.back()->setAudioParent(returns.get(), -1);
        }

        for (int t = 0; t < 24; ++t)
        {
            auto track = std::make_unique<ToneSource>(t, AudioSource::procSources);
            track->setGain(t % 3 == 0 ? 0.5f : 0.25f, false);
            if (makeInsert)
                track->insertEffect(AudioSource::chainPost, -1, makeInsert());
            track->setAudioParent(groups[(size_t) (t % 2)].get(), -1);
            track->send(returnNodes[(size_t) (t % 2)].get(), t % 4 == 0 ? 0.5f : 0.25f);
            tracks.push_back(std::move(track));
        }

        consumer = std::make_unique<ConsumerSource>(*producer);
        consumer->setAudioParent(&root, -1);
        returns->setAudioParent(&root, -1);
    }

    ~Graph()
    {
        consumer.reset();
        tracks.clear();
        returnNodes.clear();
        returns.reset();
        groups.clear();
        producer.reset();
    }

    /** Every counted node rendered exactly `blocks` times. */
    bool renderedOncePerBlock(int blocks) const
    {
        bool ok = producer->m_renders == blocks && consumer->m_renders == blocks;
        for (auto const& track : tracks)
            ok = ok && track->m_renders == blocks;
        for (auto const& group : groups)
            ok = ok && group->m_renders == blocks;
        return ok;
    }

    std::unique_ptr<ToneSource> producer;
    std::vector<std::unique_ptr<GroupSource>> groups;
    std::unique_ptr<AudioSource::Returns> returns;
    std::vector<std::unique_ptr<AudioSource::Return>> returnNodes;
    std::vector<std::unique_ptr<ToneSource>> tracks;
    std::unique_ptr<ConsumerSource> consumer;
};
} // namespace engine_graph
