#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace kormi
{
/*  A positionable source that owns several positionable sources and plays one of
    them, the current one. Preparing and releasing go to every source in the order
    they were added; reading, positioning, length and looping go to the current one.
    The first source added becomes current. While the list is empty the source reads
    silence, reports position and length 0 and does not loop.

    Sources are deleted with the multi-source, last added first. Changing the list or
    the current source is the owner's business to guard against a concurrent render.
*/
class MultiPositionableAudioSource : public juce::PositionableAudioSource
{
public:
    MultiPositionableAudioSource() = default;
    ~MultiPositionableAudioSource() override;

    /** Takes ownership; the first source added becomes current. Returns the source. */
    juce::PositionableAudioSource* add(std::unique_ptr<juce::PositionableAudioSource> source);

    /** Deletes a source of the list; when it was current, the first remaining one becomes current. */
    void remove(juce::PositionableAudioSource* source);

    /*  Makes a source of the list current, carrying over the read position and the
        looping of the previous current source. A source not in the list is ignored.
    */
    void setCurrent(juce::PositionableAudioSource* source);

    juce::PositionableAudioSource* getCurrent() const noexcept { return m_current; }
    int size() const noexcept { return (int) m_sources.size(); }

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override;
    void setNextReadPosition(juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping(bool shouldLoop) override;

private:
    std::vector<std::unique_ptr<juce::PositionableAudioSource>> m_sources;
    juce::PositionableAudioSource* m_current = nullptr;

    JUCE_DECLARE_NON_COPYABLE(MultiPositionableAudioSource)
};
} // namespace kormi
