#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <memory>

namespace vantelo::ui
{
/*  The upper pane of the arranger page, as far as it is built: the styles explorer on
    the left, and the right-hand tabs "MELODY" and "PHYSICAL" (their mixers),
    "INSTRUMENTS" (the instruments explorer) and "LYRICS" (the lyrics viewer). The
    explorers and the viewer belong to the main component; the pane only hosts them,
    and takes them back from the editors' shared area when the page comes to the front.
    Message thread only.
*/
class ArrangerComponent::Upper : public juce::Component, public Highlander<ArrangerComponent::Upper>
{
public:
    static constexpr float RIGHT_SHARE = 0.4f;

    Upper();
    ~Upper() override;

    void resized() override;
    /** Hosts the shared explorers and the lyrics viewer again where they went elsewhere. */
    void takeViews();

    ArrangerMixer& melodyMixer() noexcept { return *m_pMelodyMixer; }
    ArrangerMixer& physicalMixer() noexcept { return *m_pPhysicalMixer; }
    kormi::ui::TabsComponent& rightTabs() noexcept { return m_right; }
    kormi::ui::HostComponent& lyricsHost() noexcept { return m_lyrics; }

private:
    std::unique_ptr<ArrangerMixer> m_pMelodyMixer;
    std::unique_ptr<ArrangerMixer> m_pPhysicalMixer;
    kormi::ui::HostComponent m_left;
    kormi::ui::HostComponent m_instruments;
    kormi::ui::HostComponent m_lyrics;
    kormi::ui::TabsComponent m_right;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Upper)
};
} // namespace vantelo::ui
