#include "vantelo/engine/ChildProcessThread.h"

#include "kormi/log/LogSink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
namespace child_process_test
{
class ChunkListener : public kormi::LogSink::Listener
{
public:
    void log(spdlog::details::log_msg const&) override {}
    void log_net(std::vector<char> const& chunk) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_chunks.push_back(chunk);
    }
    std::vector<std::vector<char>> chunks()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_chunks;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<char>> m_chunks;
};
} // namespace child_process_test
} // namespace

TEST(ChildProcessThread, CopiesTheOutputInZeroTerminatedChunksUnlessDispatchIsOff)
{
    for (bool const disabled : { false, true })
    {
        SCOPED_TRACE(disabled ? "dispatch off" : "dispatch on");
        kormi::LogSink sink;
        child_process_test::ChunkListener listener;
        sink.addListener(&listener);
        sink.setDispatchDisabled(disabled);
        ChildProcessThread reader;
        reader.m_pChildProcess = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE(reader.m_pChildProcess->start(juce::StringArray { "printf", "0123456789abcdefXYZ" }));
        reader.startThread();
        ASSERT_TRUE(reader.waitForThreadToExit(5000));
        sink.removeListener(&listener);

        auto const chunks = listener.chunks();
        if (disabled)
        {
            EXPECT_TRUE(chunks.empty());
            continue;
        }
        std::string text;
        for (auto const& chunk : chunks)
        {
            ASSERT_EQ(chunk.size(), 17u);
            EXPECT_EQ(chunk.back(), 0);
            text += chunk.data();
        }
        EXPECT_EQ(text, "0123456789abcdefXYZ");
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(std::string(chunks.back().data()), "XYZ");
    }
}

TEST(ChildProcessThread, EndsAtOnceWithoutAChildProcess)
{
    ChildProcessThread reader;
    reader.startThread();
    EXPECT_TRUE(reader.waitForThreadToExit(1000));
}
