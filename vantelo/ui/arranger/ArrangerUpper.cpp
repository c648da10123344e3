#include "vantelo/ui/arranger/ArrangerUpper.h"

#include "vantelo/ui/LyricsViewer.h"
#include "vantelo/ui/MainComponent.h"

namespace vantelo::ui
{
ArrangerComponent::Upper::Upper()
    : m_pMelodyMixer(ArrangerComponent::makeMixer()), m_pPhysicalMixer(ArrangerComponent::makeMixer())
{
    addAndMakeVisible(m_left);
    m_right.m_position = juce::Justification::top;
    m_right.addTab(new kormi::ui::TabsComponent::Tab("MELODY", m_pMelodyMixer.get(), false));
    m_right.addTab(new kormi::ui::TabsComponent::Tab("PHYSICAL", m_pPhysicalMixer.get(), false));
    m_right.addTab(new kormi::ui::TabsComponent::Tab("INSTRUMENTS", &m_instruments, false));
    m_right.addTab(new kormi::ui::TabsComponent::Tab("LYRICS", &m_lyrics, false));
    m_right.setSelected(m_right.getTabs().front());
    addAndMakeVisible(m_right);
    takeViews();
}

ArrangerComponent::Upper::~Upper()
{
    // The hosts let go of the shared views; they belong to the main component.
    m_left.attach(nullptr);
    m_instruments.attach(nullptr);
    m_lyrics.attach(nullptr);
}

void ArrangerComponent::Upper::resized()
{
    auto area = getLocalBounds();
    m_right.setBounds(area.removeFromRight(juce::roundToInt(static_cast<float>(area.getWidth()) * RIGHT_SHARE)));
    m_left.setBounds(area);
}

void ArrangerComponent::Upper::takeViews()
{
    if (auto* styles = MainComponent::panel(MainViews::Panel::stylesExplorer); styles != nullptr && m_left.m_pHosted != styles)
        m_left.attach(styles);
    if (auto* instruments = MainComponent::panel(MainViews::Panel::instrumentsExplorer);
        instruments != nullptr && m_instruments.m_pHosted != instruments)
        m_instruments.attach(instruments);
    if (auto* viewer = LyricsViewer::instance();
        viewer != nullptr && LyricsViewer::Window::instance() == nullptr && m_lyrics.m_pHosted != viewer)
        m_lyrics.attach(viewer);
}
} // namespace vantelo::ui
