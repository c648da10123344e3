/*
 * Plays a style without a sound device by calling the audio callback by hand, block after block.
 * The constructors attach the style to the audio engine, then prepare() sizes the buffers and
 * joins preset, arranger and playback engine. After play(), render() runs the blocks and collect()
 * turns what the recording instruments received into events stamped with absolute samples, which
 * take() hands over. m_blocks is the clock behind those stamps.
 */
#include "support/arranger/PlaybackRig.h"

#include <gtest/gtest.h>

namespace testing_support
{
using namespace vantelo;

bool TestArranger::play()
{
    if (m_pEngine == nullptr || !m_pEngine->canStart())
        return false;
    m_pEngine->start();
    return true;
}

void TestArranger::stop()
{
    // Counted even when no engine is set.
    ++m_stops;
    if (m_pEngine != nullptr)
        m_pEngine->stop();
}

bool TestArranger::setSection(Style::Section const* section, unsigned)
{
    m_preset.m_pSection = section;
    return true;
}

PlaybackRig::PlaybackRig(StyleBuilder& builder, int blockSize, double sampleRate) : m_blockSize(blockSize)
{
    m_style = attach(builder);
    prepare(sampleRate);
}

PlaybackRig::PlaybackRig(StyleBuilder& builder, StyleBuilder& other, int blockSize, double sampleRate)
    : m_blockSize(blockSize)
{
    m_style = attach(builder);
    m_other = attach(other);
    prepare(sampleRate);
}

PlaybackRig::PlaybackRig(std::function<std::shared_ptr<Style>()> const& makeStyle, bool ownInstruments, int blockSize,
                         double sampleRate)
    : m_blockSize(blockSize)
{
    m_style = attach(makeStyle(), ownInstruments);
    prepare(sampleRate);
}

PlaybackRig::PlaybackRig(std::shared_ptr<Style> style, int blockSize, double sampleRate) : m_blockSize(blockSize)
{
    m_style = attach(std::move(style), false);
    prepare(sampleRate);
}

std::shared_ptr<Style> PlaybackRig::attach(StyleBuilder& builder)
{
    return attach(builder.build(), false);
}

std::shared_ptr<Style> PlaybackRig::attach(std::shared_ptr<Style> style, bool ownInstruments)
{
    if (!ownInstruments)
        for (auto* track : style->m_tracks)
        {
            // Nested tracks use up an entry too, though only main tracks are given theirs, so an
            // event's track number matches the position in m_tracks. A second style counts on from
            // there: after a first style of 3 tracks, its track 0 reports as 3.
            m_instruments.push_back(makeTestInstrument());
            if (track->m_pParentTrack == nullptr)
                track->setInstrument(m_instruments.back().instrument, false);
        }
    style->setAudioParent(&m_audio, -1);
    return style;
}

void PlaybackRig::prepare(double sampleRate)
{
    m_audio.prepareToPlay(m_blockSize, sampleRate);
    m_out.setSize(2, m_blockSize);
    m_arranger.m_pEngine = &m_engine;
    m_arranger.m_preset.m_pStyle = m_style;
    // A style without sections starts with a null section; otherwise the first one is preset.
    m_arranger.m_preset.m_pSection = m_style->m_sections.empty() ? nullptr : m_style->m_sections[0];
    m_engine.initialise(&m_arranger);
    m_events.reserve(1 << 16);
}

PlaybackRig::~PlaybackRig()
{
    if (m_engine.isStarted())
        m_engine.stop();
    // The styles may outlive the rig through other shared pointers, so their link to m_audio is
    // cleared below, after the engine has stopped and left the timers.
    m_audio.removeTimer(&m_engine);
    m_audio.releaseResources();
    m_style->setAudioParent(nullptr, -1);
    if (m_other != nullptr)
        m_other->setAudioParent(nullptr, -1);
}

void PlaybackRig::play(Style::Section const* section)
{
    if (section != nullptr)
        m_arranger.m_preset.m_pSection = section;
    // A refused start records a fatal failure but leaves only this function; the calling test goes
    // on.
    ASSERT_TRUE(m_arranger.play());
}

void PlaybackRig::addWaitingStyle(std::shared_ptr<Style> style, bool ownInstruments)
{
    // Bypassed before it is attached, so the running engine never has it as an active style.
    style->setByPass(true);
    m_other = attach(std::move(style), ownInstruments);
}

void PlaybackRig::render(int blocks)
{
    juce::AudioIODeviceCallbackContext context;
    for (int b = 0; b < blocks; ++b)
    {
        m_out.clear();
        m_audio.audioDeviceIOCallbackWithContext(nullptr, 0, m_out.getArrayOfWritePointers(), 2, m_blockSize, context);
        m_blockPeaks.push_back(m_out.getMagnitude(0, m_blockSize));
        if (m_keepAudio)
            for (int c = 0; c < 2; ++c)
                m_audioOut[c].insert(m_audioOut[c].end(), m_out.getReadPointer(c),
                                     m_out.getReadPointer(c) + m_blockSize);
        // Must come before the block count goes up, since offsets count from the start of the
        // block just rendered: offset 10 in block 3 of 512 samples gives 3 * 512 + 10 = 1546.
        collect();
        ++m_blocks;
    }
}

void PlaybackRig::collect()
{
    for (size_t t = 0; t < m_instruments.size(); ++t)
    {
        auto* processor = m_instruments[t].processor;
        for (auto const& e : processor->events())
            m_events.push_back({ (int) t, e.message, m_blocks * m_blockSize + e.offset });
        processor->clearEvents();
    }
}

std::vector<PlaybackRig::Event> PlaybackRig::take()
{
    collect();
    // Copying and then clearing keeps the reserved capacity of m_events.
    auto result = m_events;
    m_events.clear();
    return result;
}
} // namespace testing_support
