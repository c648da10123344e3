#pragma once

#include "ombrix/Log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
/*  Records what reaches the sampler's own log (which is not spdlog's default logger
    once a library has started) for the length of a scope, with each record's level.
    records() first waits, at most a second, until everything logged before the call
    has passed the logger's queue. Needs a started library. */
class SamplerLogCapture
{
public:
    struct Record
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    SamplerLogCapture()
    {
        for (auto const& sink : ombrix::log().sinks())
            if (auto dist = std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt>(sink))
            {
                m_dist = dist;
                dist->add_sink(m_sink);
            }
    }

    ~SamplerLogCapture()
    {
        if (m_dist != nullptr)
            m_dist->remove_sink(m_sink);
    }

    std::vector<Record> records()
    {
        auto const marker = "log capture marker " + juce::Uuid().toString().toStdString();
        ombrix::log().info("{0}", marker);
        for (int attempt = 0; attempt < 200 && !m_sink->saw(marker); ++attempt)
            juce::Thread::sleep(5);
        return m_sink->take(marker);
    }

    /** The texts at the level, in order. */
    std::vector<std::string> texts(spdlog::level::level_enum level)
    {
        std::vector<std::string> out;
        for (auto const& r : records())
            if (r.level == level)
                out.push_back(r.text);
        return out;
    }

    bool contains(std::string const& text, spdlog::level::level_enum level)
    {
        for (auto const& r : records())
            if (r.level == level && r.text == text)
                return true;
        return false;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        bool saw(std::string const& marker)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto const& r : m_records)
                if (r.text == marker)
                    return true;
            return false;
        }

        /** Everything but the markers. */
        std::vector<Record> take(std::string const&)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<Record> out;
            for (auto const& r : m_records)
                if (r.text.rfind("log capture marker ", 0) != 0)
                    out.push_back(r);
            return out;
        }

    protected:
        void sink_it_(spdlog::details::log_msg const& msg) override
        {
            m_records.push_back({ msg.level, std::string(msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override {}

    private:
        std::vector<Record> m_records;
    };

    std::shared_ptr<Sink> m_sink = std::make_shared<Sink>();
    std::shared_ptr<spdlog::sinks::dist_sink_mt> m_dist;
};
} // namespace testing_support
