/*
 * Drives a real Arranger through hand-called audio callbacks. The audio engine is prepared before
 * the arranger is created, and styles join later through attach() or instrument(). Each rendered
 * block is followed by collect(), which empties the recording instruments into m_events.
 */
#include "support/arranger/SongRig.h"

namespace testing_support
{
using namespace vantelo;

SongRig::SongRig(int blockSize, double sampleRate) : m_blockSize(blockSize)
{
    m_audio.prepareToPlay(blockSize, sampleRate);
    m_out.setSize(2, blockSize);
    m_arranger = std::make_unique<Arranger>();
    m_arranger->initialise();
    m_instruments.reserve(64);
    m_events.reserve(1 << 16);
}

SongRig::~SongRig()
{
    if (m_arranger->isPlaying())
        m_arranger->stop();
    // The arranger goes while the audio engine is still alive, and before the attached styles lose
    // their audio parent.
    m_arranger.reset();
    m_audio.releaseResources();
    for (auto const& style : m_attached)
        style->setAudioParent(nullptr, -1);
}

std::shared_ptr<Style> SongRig::attach(StyleBuilder& builder)
{
    auto style = builder.build();
    instrument(*style);
    style->setAudioParent(&m_audio, -1);
    m_attached.push_back(style);
    return style;
}

void SongRig::instrument(Style& style)
{
    // Only main tracks take an entry here, unlike in PlaybackRig: for main, variation, main the
    // event indices are 0 and 1, not 0 and 2.
    for (auto* track : style.m_tracks)
        if (track->m_pParentTrack == nullptr)
        {
            m_instruments.push_back(makeTestInstrument());
            track->setInstrument(m_instruments.back().instrument, false);
        }
}

void SongRig::render(int blocks)
{
    juce::AudioIODeviceCallbackContext context;
    for (int b = 0; b < blocks; ++b)
    {
        m_out.clear();
        m_audio.audioDeviceIOCallbackWithContext(nullptr, 0, m_out.getArrayOfWritePointers(), 2, m_blockSize, context);
        collect();
        ++m_blocks;
    }
}

void SongRig::renderUntil(double tick)
{
    // sampleOf() assumes PPQ 768, 120 bpm and 48 kHz. Tick 768 is sample 24000, reached after 47
    // blocks of 512 (24064 samples).
    while (renderedSamples() < sampleOf(tick))
        render(1);
}

void SongRig::collect()
{
    for (size_t i = 0; i < m_instruments.size(); ++i)
    {
        auto* processor = m_instruments[i].processor;
        for (auto const& e : processor->events())
            m_events.push_back({ (int)i, e.message, m_blocks * m_blockSize + e.offset });
        processor->clearEvents();
    }
}

std::vector<PlaybackRig::Event> SongRig::take()
{
    collect();
    auto result = m_events;
    m_events.clear();
    return result;
}
} // namespace testing_support
