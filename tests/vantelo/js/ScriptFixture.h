#pragma once

#include "../settings/SettingsFixture.h"
#include "support/LogCapture.h"
#include "support/FakeProgressFront.h"
#include "vantelo/js/Js.h"

#include <vector>

namespace vantelo::testing
{
/** Settings in a temporary home, the script engine, a progress front end and the log. */
class ScriptFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_js = std::make_unique<js>();
        m_log = std::make_unique<testing_support::LogCapture>();
    }

    void TearDown() override
    {
        m_log.reset();
        m_js.reset();
        SettingsFixture::TearDown();
    }

    bool run(juce::String const& command) { return m_js->execute(command); }

    /** Texts of the records at exactly this level. */
    std::vector<std::string> at(spdlog::level::level_enum level) const
    {
        std::vector<std::string> texts;
        for (auto const& record : m_log->records())
            if (record.level == level)
                texts.push_back(record.text);
        return texts;
    }

    /** A JavaScript string literal of a path. */
    static juce::String quoted(juce::File const& file) { return "\"" + file.getFullPathName() + "\""; }

    testing_support::FakeProgressFront m_front;
    std::unique_ptr<js> m_js;
    std::unique_ptr<testing_support::LogCapture> m_log;
};
} // namespace vantelo::testing
