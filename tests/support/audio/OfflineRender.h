#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/IAudioGraph.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support
{
/*  Renders a tree of nodes without an audio device, block by block on the calling
    thread, the way the engine does: under the block lock, layer 0, then 1, then 2,
    every node after its children; a node answering rapidCreateNextAudioBlock() is
    done at once. Leaves get the device input; group nodes render without it. The
    root is rendered last (it sums its children) and its buffer is the output.

    While alive it is the graph's IAudioGraph: effect returns size their inputs for
    numAudioThreads(), and nodes that need the root find it here. Nodes can be given
    to pretend audio threads (their sends then use that thread's return input).
*/
class OfflineRender : public vantelo::IAudioGraph
{
public:
    explicit OfflineRender(vantelo::AudioSource& root, int numAudioThreads = 1);
    ~OfflineRender() override;

    /** Prepares the whole tree. */
    void prepare(int blockSize = 64, double sampleRate = 48000.0);
    void release();

    /** Renders one block; returns the root's output. */
    juce::AudioBuffer<float> const& renderBlock(const vantelo::AudioSource::InputBuffer* input = nullptr);
    /** Renders n blocks; returns the root's output of the last one. */
    juce::AudioBuffer<float> const& renderBlocks(int n);

    /** Renders the node on pretend thread index (0 = the device thread). */
    void assignThread(vantelo::AudioSource& node, int index);

    int numAudioThreads() override { return m_numAudioThreads; }
    vantelo::AudioSource* audioRoot() override { return &m_root; }

    vantelo::AudioSource& root() { return m_root; }

private:
    struct Thread : vantelo::AudioSource::IAudioThread
    {
        explicit Thread(int i) : index(i) {}
        int audioThreadIndex() const noexcept override { return index; }
        int index;
    };

    void renderLayer(vantelo::AudioSource& node, vantelo::AudioSource::Proc layer,
                     const vantelo::AudioSource::InputBuffer* input);
    /*  The walk, as the engine makes it: every node that is not bypassed, children before
        their parent, with its layer, into m_order. False when the tree outgrew the room
        prepare() reserved: the layers then walk the tree themselves. Kept from one block to
        the next until a change is announced (AudioSource::graphChanged), as the engine does.
    */
    bool gather(vantelo::AudioSource& node);

    vantelo::AudioSource& m_root;
    int m_numAudioThreads;
    std::vector<std::unique_ptr<Thread>> m_threads;
    std::vector<std::pair<vantelo::AudioSource*, vantelo::AudioSource::Proc>> m_order;
    bool m_gathered = false;
    vantelo::AudioSource::ByPassBlock::Resume m_resume;
};

/** First sample of a channel of a buffer (0 when the buffer is marked clear). */
float firstSample(juce::AudioBuffer<float> const& buffer, int channel);
} // namespace testing_support
