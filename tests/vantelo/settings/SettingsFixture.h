#pragma once

#include "support/TempHome.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

namespace vantelo::testing
{
/** A temporary home with a fresh settings manager; reload() simulates the next start. */
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override { m_manager = Settings::Manager::create(); }

    void TearDown() override
    {
        m_manager.reset();
        Settings::resetToDefaults();
    }

    Settings::Manager& manager() { return *m_manager; }

    /** Saves, drops the manager and the in-memory values, and loads the file again. */
    void reload()
    {
        ASSERT_TRUE(m_manager->save());
        m_manager.reset();
        Settings::resetToDefaults();
        m_manager = Settings::Manager::create();
    }

    testing_support::TempHome m_home;
    std::unique_ptr<Settings::Manager> m_manager;
};
} // namespace vantelo::testing
