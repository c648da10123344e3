#pragma once

#include "ombrix/Processor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace ombrix
{
/*  Delays a bus chain's output by "Time" seconds. Every bus chain owns one after its
    processor list.

    A change of "Time" builds new lines on the message thread and hands them over; the
    audio thread takes them at the start of its next process call, where it cannot be
    inside the old lines, and the message thread frees the old ones later. A change
    made on another thread only stores the value and asks the message thread for the
    rebuild. prepareToPlay (audio stopped) installs the lines directly.
*/
class Processor::Delay : public Processor
{
public:
    enum FloatParameter : unsigned
    {
        Time = 0
    };

    Delay();
    ~Delay() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "DLAY"; }
    bool isGhost() const override { return false; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void parameterChanged(Parameter<int>*) override {}
    void parameterChanged(Parameter<float>*) override;
    void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) override;
    int getClass() const override { return DelayClass; }

    /** True while it delays nothing: no lines in use and none handed over (audio thread). */
    bool isIdle() const noexcept
    {
        return (m_lines == nullptr || m_lines->line[0].capacity == 0)
               && m_pending.load(std::memory_order_relaxed) == nullptr;
    }
    /** The delay in samples of the lines in use (0 without lines). */
    std::int64_t delaySamples() const noexcept;
    std::int64_t lineCapacity() const noexcept;

    float preparedTime = 0.0f;

private:
    struct Line
    {
        std::vector<float> samples;
        std::int64_t readPosition = 0, writePosition = 0, count = 0, capacity = 0;

        void write(float const* source, int n); // source null writes zeros
        void read(float* destination, int n);
    };
    struct Lines
    {
        Line line[2];
        std::int64_t delay = 0;
    };

    std::unique_ptr<Lines> buildLines(float time) const;
    void freeRetired();

    std::unique_ptr<Lines> m_lines;
    std::atomic<Lines*> m_pending { nullptr };
    std::atomic<Lines*> m_retired { nullptr };
};
} // namespace ombrix
