#pragma once

#include "aloop/Model.h"
#include "kormi/audio/BungeeSource.h"
#include "kormi/audio/ProcessorDefaults.h"
#include "kormi/midi/EventsState.h"
#include "vantelo/audio/AudioPlayHeadEx.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>

namespace aloop
{
/*  The built-in audio-loop instrument "Audio Loops": chooses, block by block, the loop
    that fits the arrangement's chord and the held keys and plays it through the
    time-stretching source at the arrangement's tempo, transposed to the chord,
    following section starts, ends and stops. One-shot loops are triggered by notes
    and mixed on top.

    Threads: processBlock runs on the audio thread and holds the model's mutex for the
    whole block; prepare, release, state and preview run on the message thread.
*/
class Processor : public kormi::audio::ProcessorDefaults<juce::AudioProcessor>,
                  public kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>
{
public:
    static constexpr int STATE_TAG_S = 1;

    Processor();
    ~Processor() override;

    juce::String const getName() const override { return "Audio Loops"; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(BusesLayout const& layouts) const override;

    bool acceptsMidi() const override { return true; }

    /*  The loop editor belongs to the views, which are not part of the engine library:
        they set the factory when they are linked in (aloop::Editor::linkToProcessor).
        Without it the player has no editor.
    */
    static inline std::function<juce::AudioProcessorEditor*(Processor&)> m_editorFactory_S;
    bool hasEditor() const override { return m_editorFactory_S != nullptr; }
    juce::AudioProcessorEditor* createEditor() override
    {
        return m_editorFactory_S ? m_editorFactory_S(*this) : nullptr;
    }

    /** One int 1, then the model record. */
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(void const* data, int sizeInBytes) override;

    /** Auditions a loop; null ends the preview. Message thread. */
    void preview(std::shared_ptr<Model::Loop> loop);
    bool isPreviewing() const;
    /** The auditioned loop (null: none) and its position in beats of its play range, read together. */
    std::pair<std::shared_ptr<Model::Loop>, double> getPreview() const;

    /*  Renders the loop into [start, start + count) of the buffer for the half of the
        play head that holds start. Audio thread, under the model's mutex.
    */
    void getBungeeBuffer(juce::AudioBuffer<float>& buffer, bool playing, bool looping,
                         vantelo::AudioPlayHeadEx const* head, int start, int count, bool triggered);

    Model& getModel() noexcept { return m_model; }
    kormi::BungeeSource* getBungeeSource() const noexcept { return m_bungee.get(); }

private:
    bool triggerOneShot(int note, vantelo::AudioPlayHeadEx const& head, int cursor, int offset);
    bool isOneShotKey(int note) const;
    void playPreview(juce::AudioBuffer<float>& buffer);
    void applyGain(juce::AudioBuffer<float>& buffer, int start, int count, float gain) const;

    Model m_model;
    std::unique_ptr<kormi::BungeeSource> m_bungee;
    std::shared_ptr<Model::Loop> m_spPreview;
    double m_previewPosition = 0.0;
    bool m_previewRestart = true;
    double m_lastJumpPosition = -1.0;
    int m_lastTempoFactor = 100;
    bool m_lastTempoFactorValid = false;
    bool m_wasPlaying = false;
    bool m_stopSent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};
} // namespace aloop
