/*
 * Records settings change notices as (id, value) pairs in order of arrival, so that a test can
 * check which settings changed and how often.
 */
#pragma once

#include "vantelo/settings/SettingsFixture.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantelo::testing
{
/** Every settings notice, in order. */
struct SettingsNotices : Settings::Manager::Listener
{
    void onPropertyChanged(unsigned id, juce::var const& value) override { seen.push_back({ id, value }); }
    int count(unsigned id) const
    {
        return (int) std::count_if(seen.begin(), seen.end(), [id](auto const& p) { return p.first == id; });
    }
    // Repeats are kept: notices for 3, 5, 3 give { 3, 5, 3 }, and count(3) is 2.
    std::vector<unsigned> ids() const
    {
        std::vector<unsigned> out;
        for (auto const& p : seen)
            out.push_back(p.first);
        return out;
    }
    std::vector<std::pair<unsigned, juce::var>> seen;
};

/** A settings fixture whose manager's notices are recorded in m_notices. */
struct SettingsNoticesFixture : SettingsFixture
{
    void SetUp() override
    {
        // Must come first: it creates the manager that manager() dereferences.
        SettingsFixture::SetUp();
        manager().addListener(&m_notices);
    }
    void TearDown() override
    {
        // Must precede the base TearDown, which destroys the manager.
        manager().removeListener(&m_notices);
        SettingsFixture::TearDown();
    }
    SettingsNotices m_notices;
};
} // namespace vantelo::testing
