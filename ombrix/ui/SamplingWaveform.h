#pragma once

#include "ombrix/ui/SamplingComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace ombrix::ui
{
/*  The audio of the current sound: the part between sample start and end in the
    waveform colour, the parts before and after it dimmed, the loop area as a lighter
    band, four lines about the file and the audition position while the audition
    player sounds. Display only. The thumbnail is built on the thumbnail cache's
    thread; a 100 ms timer repaints until it is complete. Message thread.
*/
class SamplingComponent::Waveform : public juce::Component, private juce::Timer
{
public:
    explicit Waveform(SamplingComponent& owner);
    ~Waveform() override;

    /** Shows current (or nothing): reloads unless it is the sound already shown. */
    void show(std::shared_ptr<Sound> const& current);

    void paint(juce::Graphics& g) override;

    /** The cache key of a sound's audio: the samples file's path (the container's, or
        the sound's own file), the entry index and the entry's size. */
    static juce::int64 thumbnailHash(juce::String const& path, int index, juce::int64 size);

    /** The band of channel k of n in an inner area W x H at (4, 4). */
    static juce::Rectangle<int> band(int k, int n, int W, int H);
    /** The four lines about the shown sound's file; empty without a reader. */
    juce::String infoText() const;

    Hierarchy m_hierarchy;
    juce::AudioThumbnail m_thumbnail;
    std::weak_ptr<Sound> m_sound;
    juce::AudioFormatReader* m_pReader = nullptr;

    static constexpr int SOURCE_SAMPLES = 16;
    static constexpr int INSET = 4;
    static constexpr int LOAD_POLL_MS = 100;

private:
    void timerCallback() override;

    SamplingComponent& m_owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Waveform)
};
} // namespace ombrix::ui
