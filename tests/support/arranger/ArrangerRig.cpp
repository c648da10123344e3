/*
 * Plays a built style through the audio engine without a device, calling the device callback by
 * hand. Each rendered block adds one entry to m_played and moves the instruments' MIDI into
 * m_events, so a block's index gives both its bar and its sample time.
 */
#include "support/arranger/ArrangerRig.h"

#include <cmath>

namespace testing_support
{
using namespace vantelo;

ArrangerRig::ArrangerRig(StyleBuilder& builder, int blockSize, double sampleRate)
    : m_blockSize(blockSize), m_sampleRate(sampleRate)
{
    m_style = builder.build();
    for (auto* track : m_style->m_tracks)
    {
        // Child tracks get an entry too, though it is not attached, so an index here matches the
        // one in m_tracks.
        m_instruments.push_back(makeTestInstrument());
        if (track->m_pParentTrack == nullptr)
            track->setInstrument(m_instruments.back().instrument, false);
    }
    m_style->setAudioParent(&m_audio, -1);
    m_audio.prepareToPlay(blockSize, sampleRate);
    m_out.setSize(2, blockSize);
    m_arranger = std::make_unique<Arranger>(m_time);
    m_arranger->initialise();
    m_arranger->setStyle(m_style, m_style->m_sections.empty() ? nullptr : m_style->m_sections.front());
    m_played.reserve(1 << 14);
    m_events.reserve(1 << 14);
}

ArrangerRig::~ArrangerRig()
{
    // The arranger goes first, while the style and the engine it was using still exist.
    m_arranger->stop();
    m_arranger.reset();
    m_audio.releaseResources();
    m_style->setAudioParent(nullptr, -1);
}

Style::Section const* ArrangerRig::section(juce::String const& name) const
{
    return m_style->section(name);
}

void ArrangerRig::render(int blocks)
{
    juce::AudioIODeviceCallbackContext context;
    for (int b = 0; b < blocks; ++b)
    {
        m_out.clear();
        m_audio.audioDeviceIOCallbackWithContext(nullptr, 0, m_out.getArrayOfWritePointers(), 2, m_blockSize, context);
        auto const playing = m_arranger->m_pEngine->playing();
        m_played.push_back(playing != nullptr ? playing->m_pSection : nullptr);
        for (size_t t = 0; t < m_instruments.size(); ++t)
        {
            auto* processor = m_instruments[t].processor;
            // m_played already counts this block, hence the minus one: offset 10 in the third
            // block of 512 is sample 1034.
            for (auto const& e : processor->events())
                m_events.push_back({ (int) t, e.message, (long) (m_played.size() - 1) * m_blockSize + e.offset });
            processor->clearEvents();
        }
    }
}

int ArrangerRig::renderUntilStopped(int blocks)
{
    int b = 0;
    while (b < blocks && m_arranger->isPlaying())
    {
        render(1);
        ++b;
    }
    return b;
}

Style::Section const* ArrangerRig::sectionAtBar(int bar) const
{
    // A bar lasts two seconds: 187.5 blocks at 48 kHz and 512 samples, so bar 1 reads block 281
    // (1.5 x 187.5, cut down).
    auto const blocksPerBar = 2.0 * m_sampleRate / m_blockSize;
    auto const block = (size_t) ((bar + 0.5) * blocksPerBar);
    return block < m_played.size() ? m_played[block] : nullptr;
}

std::vector<juce::String> ArrangerRig::bars(int count) const
{
    std::vector<juce::String> names;
    for (int bar = 0; bar < count; ++bar)
    {
        auto const* s = sectionAtBar(bar);
        names.push_back(s != nullptr ? s->m_name : juce::String("-"));
    }
    return names;
}

std::vector<PlaybackRig::Event> ArrangerRig::take()
{
    auto result = m_events;
    m_events.clear();
    return result;
}
} // namespace testing_support
