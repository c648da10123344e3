#pragma once

#include "vantelo/audio/AudioPlugin.h"

namespace vantelo
{
/*  A hosted plug-in used as a node's sound generator. The node sends it MIDI and,
    each block, asks it to add its sound to the node's output: the plug-in renders
    into the instrument's own render buffer and the pair of outputs starting at the
    audio input channel is mixed into the node (or, when that is a plain copy into a
    clear output of the same shape, straight into the node's output).

    Threads: prepareToPlay/releaseResources on the message thread (by the node);
    processBlock(AudioBuffer&) on the audio thread that renders the node.
*/
class VInstrument : public AudioPlugin
{
public:
    explicit VInstrument(std::unique_ptr<juce::AudioPluginInstance> instance);
    ~VInstrument() override;

    /*  Prepares the plug-in (adding output buses up to 2 × output pairs channels
        when it allows), asks every output bus for stereo and sizes the render buffer;
        renders one silent block so that the first real block is not the plug-in's first
        (not for the built-in processors).
    */
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;

    /*  Renders one block and adds it to out (audio thread). A plug-in that does not
        accept MIDI leaves out untouched. A mono plug-in sounds on both sides.
        No allocation. getRenderBuffer() holds the block only with m_keepsRenderBuffer.
    */
    void processBlock(juce::AudioBuffer<float>& out) override;
    using AudioPlugin::processBlock;

    /** Releases what is held on the old channel before switching. */
    void setMidiOutputChannel(int channel) override;

    /*  128 selects the drum channel 10; 0 to 127 leaves channel 10 for 1 and queues a
        program change; other values are only stored.
    */
    void setProgramChange(int program) override;

    /** Whether a worker thread may render the node that plays this instrument. */
    virtual bool asyncProcess() const { return true; }
    /** A MIDI buffer of the instrument's own (silent MIDI instrument); null here. */
    virtual juce::MidiBuffer* getMidiBufferBlock() { return nullptr; }
    /** Whether the sampler's current instrument is a drum kit delivering one stereo pair per return. */
    virtual bool isOmbrixPercussion() const { return false; }

    /*  Whether the instrument can move one sounding note to another key without striking
        it again, whatever the other notes of its channel do (the pitch-shift rule of a
        chord change). False here: a caller bends the channel's wheel or strikes again.
    */
    virtual bool canShiftNotes() const noexcept { return false; }
    /*  Moves the note held on key from (the key it was struck on or last moved to) to key
        to, without a new attack; its note-off then comes for to. In order with the MIDI
        sent to the instrument. Nothing here. Any thread that sends MIDI; no allocation.
    */
    virtual void shiftNote(int from, int to, int samplePosition) noexcept
    {
        juce::ignoreUnused(from, to, samplePosition);
    }

    /** Where the plug-in renders; memory-pool instruments read it. Null until prepared. */
    juce::AudioBuffer<float>* getRenderBuffer() const noexcept { return m_renderBuffer.get(); }

    /** Stereo output pairs the plug-in is asked to offer (memory pools set the number of routes). */
    int m_outputPairs = 1;
    /*  Set (before the instrument first renders) for an instance whose render buffer others
        read after the block (memory pools): it always renders there. Otherwise a block added
        to a clear node buffer of the render buffer's shape is rendered in that buffer itself.
    */
    bool m_keepsRenderBuffer = false;

protected:
    std::unique_ptr<juce::AudioBuffer<float>> m_renderBuffer;
    // The render buffer's shape, kept beside the pointer: a block compares it with the
    // node's buffer without reading the render buffer's own fields.
    int32_t m_renderChannels = 0;
    int32_t m_renderSamples = 0;
};
} // namespace vantelo
