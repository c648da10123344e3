#pragma once

#include "ombrix/AESStreamHandlers.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace ombrix_testing
{
/*  A temporary home with the sampler's key file, and the settings table put back
    afterwards (it is static and outlives every library). The library itself is
    started by the tests that need it: startLibrary(). */
class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
    {
        for (int n = 0; n <= ombrix::Settings::total_elements; ++n)
            m_saved[static_cast<size_t>(n)] = ombrix::Settings::gSettingsOptions[n];
        juce::String keys;
        for (int i = 0; i < 34; ++i)
            keys << "test key text " << i << "\n";
        workingFolder().createDirectory();
        ombrix::KeyTable::file().replaceWithText(keys);
        ombrix::KeyTable::reload();
    }

    ~LibraryFixture() override
    {
        m_library.reset();
        for (int n = 0; n <= ombrix::Settings::total_elements; ++n)
            ombrix::Settings::gSettingsOptions[n] = m_saved[static_cast<size_t>(n)];
        ombrix::KeyTable::reload();
    }

    ombrix::lib& startLibrary()
    {
        m_library = std::make_unique<ombrix::lib>();
        return *m_library;
    }

    juce::File workingFolder() const { return m_home.folder().getChildFile(".ombrix"); }

    testing_support::TempHome m_home;
    std::unique_ptr<ombrix::lib> m_library;

private:
    std::array<ombrix::Settings::Option, ombrix::Settings::total_elements + 1> m_saved;
};
} // namespace ombrix_testing
