/*
 * Hosts the insert effect list of the header's source and replaces the whole list when that source
 * changes.
 */
#include "vantelo/ui/style/pages/PageFxInsert.h"

namespace vantelo::ui
{
TrackComponent::PageFxInsert::PageFxInsert(TrackComponent& header) : Page(header)
{
    build();
}

void TrackComponent::PageFxInsert::build()
{
    auto* parent = m_header.m_pParent;
    // The header listens to the old list, so it is detached before that list is destroyed by the
    // assignment below.
    if (m_pInserts != nullptr)
        m_pInserts->removeMouseListener(&m_header);
    m_pInserts = std::make_unique<FxInsertComponent>(m_header.m_pSource, parent->getControlBackgroundColour());
    m_pInserts->onBeforeChange = [parent] { parent->snapshot(); };
    addAndMakeVisible(*m_pInserts);
    m_pInserts->addMouseListener(&m_header, true);
    // A new list starts without bounds, and the page's size need not change afterwards to trigger
    // a layout.
    resized();
}

void TrackComponent::PageFxInsert::resized()
{
    if (m_pInserts != nullptr)
        m_pInserts->setBounds(getLocalBounds());
}

// The list has no rebinding of its own: a list on the new source takes its place.
void TrackComponent::PageFxInsert::onSourceChanged()
{
    build();
}

void TrackComponent::PageFxInsert::updateUI()
{
    m_pInserts->list().updateContent();
    m_pInserts->list().repaint();
}

void TrackComponent::PageFxInsert::sourcePropertyChanged(AudioSource* source, void* property)
{
    m_pInserts->sourcePropertyChanged(source, property);
}
} // namespace vantelo::ui
