#pragma once

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"

#include <memory>

namespace testing_support
{
/*  The arranger page over the real arranger offline ("Main A" of two bars, one "Bass"
    track), its mixers stand-ins, its own timer stopped. make() builds it, so that a
    fixture first builds what the page must find (the browsers); the page goes first.
*/
struct StandInPage
{
    void make()
    {
        m_builder.section("Main A", 100, 2);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<ArrangerRig>(m_builder);
        m_page = std::make_unique<vantelo::ui::ArrangerComponent>(
            [] { return std::make_unique<vantelo::ui::StandInMixer>(); });
        m_page->stopTimer();
    }
    ~StandInPage()
    {
        m_page.reset();
        m_rig.reset();
    }

    StyleBuilder m_builder;
    std::unique_ptr<ArrangerRig> m_rig;
    std::unique_ptr<vantelo::ui::ArrangerComponent> m_page;
};
} // namespace testing_support
