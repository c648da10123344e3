/*
 * Shows the send levels of the header's source and follows the returns group found through the
 * source's parent. One watcher is registered on the group and its buses; bus changes go to the
 * panel, and destruction of the group clears the pointer. Registration works on m_pReturns, so
 * that pointer must change only between leaving and joining.
 */
#include "vantelo/ui/style/pages/PageFxSend.h"

namespace vantelo::ui
{
AudioSource::Returns* TrackComponent::PageFxSend::returnsOf(AudioSource* source)
{
    auto* parent = source != nullptr ? source->getAudioParent() : nullptr;
    return parent != nullptr ? parent->returns() : nullptr;
}

TrackComponent::PageFxSend::PageFxSend(TrackComponent& header)
    : Page(header), m_sends(header.m_pSource, returnsOf(header.m_pSource)), m_pReturns(returnsOf(header.m_pSource))
{
    listenParentSinks(true);
    m_watcher.m_onProperty = [this](AudioSource* source, void* property) {
        // Changes of the group itself are dropped; only those of its buses reach the panel.
        if (source != m_pReturns)
            m_sends.sourcePropertyChanged(source, property);
    };
    m_watcher.m_onDestructed = [this](AudioSource* source) {
        // With the pointer cleared, listenParentSinks() returns early instead of touching a
        // destroyed group.
        if (source == m_pReturns)
            m_pReturns = nullptr;
    };
    addAndMakeVisible(m_sends);
}

TrackComponent::PageFxSend::~PageFxSend()
{
    listenParentSinks(false);
}

void TrackComponent::PageFxSend::listenParentSinks(bool listen)
{
    if (m_pReturns == nullptr)
        return;
    auto apply = [this, listen](AudioSource* source) {
        if (listen)
            source->addListener(&m_watcher);
        else
            source->removeListener(&m_watcher);
    };
    apply(m_pReturns);
    for (auto* bus : m_pReturns->getChildren())
        apply(bus);
}

void TrackComponent::PageFxSend::resized()
{
    m_sends.setBounds(getLocalBounds());
}

void TrackComponent::PageFxSend::onSourceChanged()
{
    listenParentSinks(false);
    m_pReturns = returnsOf(m_header.m_pSource);
    listenParentSinks(true);
    // Reads source and group when it runs, so a posted reset uses the values current by then.
    auto reset = [](PageFxSend& page) { page.m_sends.reset(page.m_header.m_pSource, page.m_pReturns); };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        reset(*this);
        return;
    }
    juce::WeakReference<PageFxSend> weak(this);
    juce::MessageManager::callAsync([weak, reset] {
        if (auto* page = weak.get())
            reset(*page);
    });
}

void TrackComponent::PageFxSend::updateUI()
{
    m_sends.updateUI();
}

void TrackComponent::PageFxSend::sourcePropertyChanged(AudioSource* source, void* property)
{
    m_sends.sourcePropertyChanged(source, property);
}
} // namespace vantelo::ui
