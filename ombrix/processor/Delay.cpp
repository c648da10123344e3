/*
 * Delays audio by whole samples through one ring per channel, filled with zeros up front so that
 * writing runs ahead of reading by the delay. Sets of rings cross threads through two atomic
 * slots: a rebuilt set waits in the pending slot, process swaps it in and parks the old one in the
 * retired slot, and a later message-thread call deletes that. This way process neither allocates
 * nor frees a set.
 */
#include "ombrix/processor/Delay.h"

#include "ombrix/StoredTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ombrix
{
Processor::Delay::Delay()
{
    m_name = "Delay";
    addParameter<float>(Time, "Time", Parameter<float>::ShortTime, 0.0f, 0.0f, 1.0f, 1e-38f, 1);
}

Processor::Delay::~Delay()
{
    delete m_pending.exchange(nullptr);
    freeRetired();
}

void Processor::Delay::freeRetired()
{
    delete m_retired.exchange(nullptr);
}

std::unique_ptr<Processor::Delay::Lines> Processor::Delay::buildLines(float time) const
{
    if (!(time >= 0.0001f)) // none, negative or NaN
        return nullptr;
    // A stored time past the longest (a damaged file) gets the longest line, not a huge one.
    auto const longest = floatParameter(Time)->maximum;
    // The product in float, as the line lengths have always been counted (0.01 s is 480 samples at 48 kHz).
    auto const d = samplesOfTime(static_cast<double>(std::min(time, longest) * static_cast<float>(sampleRate)), 1.0,
                                 std::numeric_limits<int>::max() - std::int64_t { blockSize });
    // A ring holds the delay plus one block because process writes a block before it reads one.
    // With a delay of 480 samples and blocks of 512 it has 992 places, so the write cannot run
    // over the 480 samples still unread.
    auto lines = std::make_unique<Lines>();
    lines->delay = d;
    for (auto& line : lines->line)
    {
        line.capacity = d + blockSize;
        line.samples.assign(static_cast<size_t>(line.capacity), 0.0f);
        // The d zeros leave count at d and the write position d places ahead of the read position,
        // and that gap is the delay.
        line.write(nullptr, static_cast<int>(d));
    }
    return lines;
}

void Processor::Delay::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    delete m_pending.exchange(nullptr);
    freeRetired();
    preparedTime = floatValue(Time);
    m_lines = buildLines(preparedTime);
}

void Processor::Delay::releaseResources()
{
    Processor::releaseResources();
    delete m_pending.exchange(nullptr);
    freeRetired();
    m_lines.reset();
}

void Processor::Delay::parameterChanged(Parameter<float>* p)
{
    // With a block size of 0 there is nothing to build yet; prepareToPlay picks up the stored
    // value later.
    if (p == nullptr || p->id != Time || blockSize == 0)
        return;
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        postParameterChanged(Time); // rebuilt on the message thread
        return;
    }
    freeRetired();
    preparedTime = p->value;
    auto fresh = buildLines(preparedTime);
    // Without lines the hand-over carries an empty set, so the delay stops.
    auto* handed = fresh ? fresh.release() : new Lines();
    // A set that comes back from the exchange was not taken by the audio thread, so it can be
    // deleted here; the newest change wins.
    delete m_pending.exchange(handed);
}

std::int64_t Processor::Delay::delaySamples() const noexcept
{
    return m_lines ? m_lines->delay : 0;
}

std::int64_t Processor::Delay::lineCapacity() const noexcept
{
    return m_lines ? m_lines->line[0].capacity : 0;
}

void Processor::Delay::Line::write(float const* source, int n)
{
    for (int i = 0; i < n; ++i)
    {
        samples[static_cast<size_t>(writePosition)] = source != nullptr ? source[i] : 0.0f;
        if (++writePosition == capacity)
            writePosition = 0;
    }
    count = std::min(capacity, count + n);
}

void Processor::Delay::Line::read(float* destination, int n)
{
    for (int i = 0; i < n; ++i)
    {
        destination[i] = samples[static_cast<size_t>(readPosition)];
        if (++readPosition == capacity)
            readPosition = 0;
    }
    count -= n;
}

void Processor::Delay::process(Contexter*, juce::AudioBuffer<float>& view, int n)
{
    // The swap waits for an empty retired slot, since storing over an occupied one would leak its
    // set. The pending set simply stays for a later block.
    if (m_retired.load() == nullptr)
        if (auto* fresh = m_pending.exchange(nullptr))
        {
            // Releasing first leaves m_lines empty, so the reset below deletes nothing on the
            // audio thread.
            m_retired.store(m_lines.release());
            m_lines.reset(fresh); // an empty set (capacity 0) means no delay
        }
    if (!m_lines || m_lines->line[0].capacity == 0 || n <= 0)
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& line = m_lines->line[ch];
        bool const present = ch < view.getNumChannels();
        if (line.capacity >= n)
            line.write(present ? view.getReadPointer(ch) : nullptr, n);
        // The block is already in the ring at this point, so overwriting the view with delayed
        // samples loses no input.
        if (present && line.count >= n && line.capacity >= n)
            line.read(view.getWritePointer(ch), n);
    }
}
} // namespace ombrix
