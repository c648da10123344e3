/*
 * Forwards playback calls to one source picked from an owned list. m_sources holds the ownership
 * and m_current is a plain pointer into it, so add, remove and setCurrent keep the two in step.
 * The forwarding calls test m_current first, as it is null while the list is empty.
 */
#include "kormi/audio/MultiPositionableAudioSource.h"

namespace kormi
{
MultiPositionableAudioSource::~MultiPositionableAudioSource()
{
    m_current = nullptr;
    // A vector's own destructor promises no element order, so popping from the back fixes it.
    while (!m_sources.empty())
        m_sources.pop_back();
}

juce::PositionableAudioSource* MultiPositionableAudioSource::add(std::unique_ptr<juce::PositionableAudioSource> source)
{
    if (source == nullptr)
        return nullptr;
    auto* raw = source.get();
    m_sources.push_back(std::move(source));
    if (m_current == nullptr)
        m_current = raw;
    return raw;
}

void MultiPositionableAudioSource::remove(juce::PositionableAudioSource* source)
{
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it)
    {
        if (it->get() != source)
            continue;
        // Holds the source past the erase, so it is deleted on return, once m_current no longer
        // points to it.
        auto removed = std::move(*it);
        m_sources.erase(it);
        if (m_current == source)
            m_current = m_sources.empty() ? nullptr : m_sources.front().get();
        return;
    }
}

void MultiPositionableAudioSource::setCurrent(juce::PositionableAudioSource* source)
{
    // Also keeps the current source from having its own position and looping set again.
    if (source == m_current)
        return;
    for (auto& owned : m_sources)
    {
        if (owned.get() != source)
            continue;
        // The handover happens only after the source is found in the list, so an unknown or null
        // pointer changes nothing.
        if (m_current != nullptr)
        {
            source->setNextReadPosition(m_current->getNextReadPosition());
            source->setLooping(m_current->isLooping());
        }
        m_current = source;
        return;
    }
}

void MultiPositionableAudioSource::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    for (auto& source : m_sources)
        source->prepareToPlay(samplesPerBlockExpected, sampleRate);
}

void MultiPositionableAudioSource::releaseResources()
{
    for (auto& source : m_sources)
        source->releaseResources();
}

void MultiPositionableAudioSource::getNextAudioBlock(juce::AudioSourceChannelInfo const& info)
{
    // Without a current source only the region info describes is silenced; the rest of its buffer
    // stays untouched.
    if (m_current != nullptr)
        m_current->getNextAudioBlock(info);
    else
        info.clearActiveBufferRegion();
}

void MultiPositionableAudioSource::setNextReadPosition(juce::int64 newPosition)
{
    if (m_current != nullptr)
        m_current->setNextReadPosition(newPosition);
}

juce::int64 MultiPositionableAudioSource::getNextReadPosition() const
{
    return m_current != nullptr ? m_current->getNextReadPosition() : 0;
}

juce::int64 MultiPositionableAudioSource::getTotalLength() const
{
    return m_current != nullptr ? m_current->getTotalLength() : 0;
}

bool MultiPositionableAudioSource::isLooping() const
{
    return m_current != nullptr && m_current->isLooping();
}

void MultiPositionableAudioSource::setLooping(bool shouldLoop)
{
    if (m_current != nullptr)
        m_current->setLooping(shouldLoop);
}
} // namespace kormi
