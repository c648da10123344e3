#pragma once

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"

#include <memory>

namespace testing_support
{
/** The real arranger offline over a plain style ("Main A", two bars, one bass note), for
    views that only need an arranger to talk to. The calling thread is the message thread. */
struct SimpleArranger
{
    SimpleArranger()
    {
        juce::MessageManager::getInstance();
        m_builder.section("Main A", 100, 2);
        m_builder.note(m_builder.track("Bass"), 0, 100, 36);
        m_rig = std::make_unique<ArrangerRig>(m_builder);
    }

    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }

    StyleBuilder m_builder;
    std::unique_ptr<ArrangerRig> m_rig;
};
} // namespace testing_support
