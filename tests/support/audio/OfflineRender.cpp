/*
 * Drives a node tree through whole blocks on the calling thread. prepare() readies the tree and
 * reserves the list that renderBlock() fills with the nodes to render and then runs through once
 * per layer. The list is reused from block to block while the bypass state can be resumed; if it
 * does not fit its reserved room, renderLayer() walks the tree recursively instead. Nodes may hold
 * raw pointers to the Thread objects owned here, so the root must outlive this object, whose
 * destructor clears those pointers.
 */
#include "support/audio/OfflineRender.h"

#include "kormi/audio/MeasurementRun.h"

#include <algorithm>

namespace testing_support
{
using vantelo::AudioSource;

// At least one pretend thread is made, so index 0 can be assigned even when 0 or a negative number
// is asked for.
OfflineRender::OfflineRender(AudioSource& root, int numAudioThreads)
    : m_root(root), m_numAudioThreads(juce::jmax(1, numAudioThreads))
{
    for (int i = 0; i < m_numAudioThreads; ++i)
        m_threads.push_back(std::make_unique<Thread>(i));
}

OfflineRender::~OfflineRender()
{
    // Releases first, then detaches the threads: the Thread objects die with this object, and a
    // node still pointing at one would be left dangling.
    release();
    m_root.setAssignedThread(nullptr);
    m_root.callbackOnAudioSources([](AudioSource* node) {
        node->setAssignedThread(nullptr);
        return AudioSource::callbackDescend;
    });
}

void OfflineRender::prepare(int blockSize, double sampleRate)
{
    m_root.prepareToPlay(blockSize, sampleRate);
    size_t nodes = 0;
    m_root.callbackOnAudioSources([&nodes](AudioSource*) {
        ++nodes;
        return AudioSource::callbackDescend;
    });
    m_order.clear();
    // Room for twice the nodes counted now, and at least 64, lets the tree grow somewhat without
    // an allocation during a render: 10 nodes reserve 64 places, 100 nodes reserve 200.
    m_order.reserve(std::max<size_t>(64, 2 * nodes));
    // Forgets the earlier walk, so the first block after prepare() gathers the nodes anew.
    m_gathered = false;
    m_resume = {};
}

void OfflineRender::release()
{
    if (m_root.isPrepared())
        m_root.releaseResources();
}

void OfflineRender::assignThread(AudioSource& node, int index)
{
    jassert(index >= 0 && index < m_numAudioThreads);
    node.setAssignedThread(m_threads[(size_t) index].get());
}

// Descends into a child before looking at the child's own layer, so a node of this layer is found
// even below a parent of another one. A child with keepByPass() set is skipped together with
// everything beneath it.
void OfflineRender::renderLayer(AudioSource& node, AudioSource::Proc layer, const AudioSource::InputBuffer* input)
{
    for (auto* child : node.getChildren())
    {
        if (child->keepByPass())
            continue;
        renderLayer(*child, layer, input);
        if (child->proc() != layer)
            continue;
        if (child->rapidCreateNextAudioBlock())
            continue;
        child->createNextAudioBlock(child->asyncProcess() ? input : nullptr);
    }
}

bool OfflineRender::gather(AudioSource& node)
{
    for (auto* child : node.getChildren())
    {
        if (child->keepByPass())
            continue;
        // Stops rather than let the vector grow. The entries gathered so far are then incomplete,
        // and renderBlock() ignores them because the result is false.
        if (!gather(*child) || m_order.size() == m_order.capacity())
            return false;
        m_order.emplace_back(child, child->proc());
    }
    return true;
}

juce::AudioBuffer<float> const& OfflineRender::renderBlock(const AudioSource::InputBuffer* input)
{
    AudioSource::AudioBlock::Lock lock(true);
    // As the engine: the last walk holds while nothing was announced since it was made.
    AudioSource::ByPassBlock const bypass(m_resume);
    // As the engine's renderers: the nodes are timed one after the other.
    kormi::audio::MeasurementRun const run;
    // A walk that failed is tried again on the next block, even when nothing in the tree was
    // announced as changed.
    if (!bypass.resumed() || !m_gathered)
    {
        m_order.clear();
        m_gathered = gather(m_root);
    }
    if (m_gathered)
    {
        for (auto layer : { AudioSource::procShared, AudioSource::procSources, AudioSource::procReturns })
            for (auto const& [node, proc] : m_order)
                if (proc == layer && !node->rapidCreateNextAudioBlock())
                    node->createNextAudioBlock(node->asyncProcess() ? input : nullptr);
    }
    else
    {
        for (auto layer : { AudioSource::procShared, AudioSource::procSources, AudioSource::procReturns })
            renderLayer(m_root, layer, input);
    }
    // gather() and renderLayer() handle only children, so the root is rendered here, once, after
    // all three layers.
    m_root.createNextAudioBlock(input);
    return m_root.getOutputBuffer();
}

// Renders at least one block, since there must be an output to return: n = 3 gives two in the loop
// and one at the end, while n = 0 still gives one.
juce::AudioBuffer<float> const& OfflineRender::renderBlocks(int n)
{
    for (int i = 0; i < n - 1; ++i)
        renderBlock();
    return renderBlock();
}

float firstSample(juce::AudioBuffer<float> const& buffer, int channel)
{
    if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels() || buffer.getNumSamples() == 0)
        return 0.0f;
    return buffer.getSample(channel, 0);
}
} // namespace testing_support
