/*
 * Runs the registered timers once per clock pulse, whether the pulse comes from the
 * high-resolution timer or from a followed MIDI input; both paths end in runTimers with m_lock
 * held. fromXml decides what each path has to work with: it leaves a followed input with a new
 * tempo meter, or a list of output ports, or neither. The callbacks for closed devices take those
 * entries out again. setTempo sets the tick period without looking at the mode.
 */
#include "vantelo/midi/MidiClock.h"

#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantelo
{
namespace
{
using Lock = std::lock_guard<kormi::PIRecursiveMutex>;

constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kContinue = 0xFB;
constexpr uint8_t kStop = 0xFC;
constexpr uint8_t kSongPosition = 0xF2;
} // namespace

// The pulse that stores the 24th sample still returns -1; the next one computes the mean, and its
// own interval is not sampled. With pulses 20 ms apart each sample is 60000 / (20 × 24) = 125, so
// pulse 26 returns 125 and the next result comes at pulse 51.
int MidiClock::TempoMeter::measure(double nowMs)
{
    if (last == 0.0)
    {
        last = nowMs;
        return -1;
    }
    if (samples.size() < SAMPLES)
    {
        double const interval = nowMs - last;
        // A zero interval would divide by zero and a negative one would pull the mean down.
        if (interval > 0.0)
            samples.push_back(60000.0 / (interval * PULSES_PER_BEAT));
        last = nowMs;
        return -1;
    }
    double const mean = std::accumulate(samples.begin(), samples.end(), 0.0) / (double) samples.size();
    samples.clear();
    last = nowMs;
    return (int) std::nearbyint(mean); // the default rounding mode: halves to even
}

MidiClock::MidiClock(Listener* listener, MidiTime& time)
    : HighResolutionTimer(time), m_pListener(listener), m_time(time)
{
}

MidiClock::~MidiClock()
{
    // Stopped here because the base class destructor runs only after m_lock, m_outputs and
    // m_timers are gone, and a tick uses all three.
    stopTimer();
    if (auto* devices = MidiInputDevices::m_pInstance.load())
        devices->removeListener(this);
    if (auto* engine = MidiEngine::m_pInstance.load())
        engine->removeListener(this);
}

void MidiClock::fromXml()
{
    auto const xml = Settings::getXml(OPTION_ID);
    if (xml == nullptr)
        return;

    // Off the input listeners before taking m_lock: a pulse in flight may be waiting for it.
    auto* devices = MidiInputDevices::m_pInstance.load();
    if (devices != nullptr)
        devices->removeListener(this);
    auto* engine = MidiEngine::m_pInstance.load();
    // Joined before m_lock is taken: MidiEngine::notify holds its listener lock while
    // onMidiOutputDeviceClosed waits for m_lock, so the opposite order could deadlock. Repeated
    // calls add no second entry.
    if (engine != nullptr)
        engine->addListener(this);

    Lock lock(m_lock);
    uint32_t const mode = (uint32_t) xml->getIntAttribute("mode", AUDIO_CLOCK);
    m_mode.store(mode);
    m_inputInfo.reset();
    m_outputsInfo.clear();
    for (auto* child : xml->getChildIterator())
    {
        juce::MidiDeviceInfo const info { child->getStringAttribute("name"), child->getStringAttribute("id") };
        if (child->getTagName().equalsIgnoreCase("input_device"))
            m_inputInfo = info;
        else if (child->getTagName().equalsIgnoreCase("output_device"))
            m_outputsInfo.push_back(info);
    }
    // Cleared before the branches below, so a failed input leaves the clock following nothing and
    // driving no output.
    m_pInput.store(nullptr);
    m_outputs.clear();

    // Following wins when both SLAVE and MASTER are set, since this branch returns. SLAVE without
    // a configured input falls through to the master test.
    if ((mode & SLAVE) && m_inputInfo.has_value())
    {
        auto const input = devices != nullptr ? devices->findInput(m_inputInfo->identifier) : nullptr;
        if (input == nullptr)
        {
            spdlog::critical("MidiClock: Failed to open midi input device {0}", m_inputInfo->name.toStdString());
            return;
        }
        m_pInput.store(input.get());
        // A new meter keeps intervals of an earlier input out of the mean. It and m_pInput are set
        // before the clock joins the listeners, so the first pulse finds both.
        m_tempoMeter = std::make_unique<TempoMeter>();
        devices->addListenerAtFront(this);
        return;
    }
    if ((mode & MASTER) && !(mode & SILENT))
    {
        for (auto const& info : m_outputsInfo)
        {
            auto* device = engine != nullptr ? engine->findDevice(info.identifier) : nullptr;
            if (device != nullptr)
                m_outputs.push_back(device->output.get());
            else
                spdlog::critical("MidiClock: Failed to open midi output device {0}", info.name.toStdString());
        }
    }
}

void MidiClock::setTempo(int bpm)
{
    double const period = bpm > 0 ? 60000.0 / ((double) bpm * PULSES_PER_BEAT) : 0.0;
    // An exact comparison works because the same bpm gives the same double; restarting would
    // disturb the phase of the running ticks.
    if (period == getTimerInterval())
        return;
    startTimer(period);
}

void MidiClock::hiResTimerCallback()
{
    Lock lock(m_lock);
    uint32_t const mode = m_mode.load(std::memory_order_relaxed);
    if (!(mode & SILENT))
    {
        int const position = (mode & SPP) && m_pListener != nullptr ? m_pListener->midiClockSPP() : -1;
        juce::MidiMessage const clock(kTimingClock);
        // Splits the position into two 7-bit halves, low first: 200 becomes 72 and 1. With -1 the
        // message is built but not sent.
        juce::MidiMessage const spp(kSongPosition, position & 0x7F, (position >> 7) & 0x7F);
        for (auto* output : m_outputs)
        {
            output->sendMessageNow(clock);
            if (position != -1)
                output->sendMessageNow(spp);
        }
    }
    runTimers();
}

void MidiClock::runTimers()
{
    // Needs m_lock held. An index is used because a timer may add another from its callback, which
    // can reallocate the vector.
    for (size_t i = 0; i < m_timers.size(); ++i)
        if (m_timers[i]->m_bActive.load(std::memory_order_acquire))
            m_timers[i]->midiClockInterrupt();
}

bool MidiClock::onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message)
{
    if (input == nullptr || input != m_pInput.load() || message.getRawDataSize() < 1)
        return true;
    auto const* data = message.getRawData();
    switch (data[0])
    {
        case kTimingClock:
        {
            Lock lock(m_lock);
            // The lock covers the meter because fromXml may replace it. The listener hears the
            // tempo before the timers run, so a change can apply to this pulse's frame.
            int const tempo = m_tempoMeter != nullptr ? m_tempoMeter->measure(m_time.getMillisecondCounterHiRes()) : -1;
            if (m_pListener != nullptr)
                m_pListener->midiClockTempo(tempo);
            runTimers();
            return false;
        }
        case kStart:
            if (m_pListener != nullptr)
                m_pListener->midiClockStarted();
            return false;
        case kContinue:
            if (m_pListener != nullptr)
                m_pListener->midiClockContinue();
            return false;
        case kStop:
            if (m_pListener != nullptr)
                m_pListener->midiClockStopped();
            return false;
        case kSongPosition:
            // The length test protects the reads of data[1] and data[2], which reverse the split
            // made in hiResTimerCallback: 72 | (1 << 7) = 200.
            if (!(mode() & SPP) || message.getRawDataSize() < 3)
                return true;
            if (m_pListener != nullptr)
                m_pListener->midiClockSPP(data[1] | (data[2] << 7));
            return false;
        default: return true;
    }
}

void MidiClock::onInputMidiDevicedClosed(juce::String const& identifier)
{
    Lock lock(m_lock);
    if (m_pInput.load() != nullptr && m_inputInfo.has_value() && m_inputInfo->identifier == identifier)
        m_pInput.store(nullptr);
}

void MidiClock::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info)
{
    // Waits for a tick in progress, so no tick uses the port once this returns. The port still
    // exists here, which lets its identifier be read.
    Lock lock(m_lock);
    m_outputs.erase(std::remove_if(m_outputs.begin(), m_outputs.end(),
                                   [&info](MidiOutputPort* port) { return port->getIdentifier() == info.identifier; }),
                    m_outputs.end());
}

void MidiClock::addTimer(Timer* timer)
{
    Lock lock(m_lock);
    if (timer != nullptr && std::find(m_timers.begin(), m_timers.end(), timer) == m_timers.end())
        m_timers.push_back(timer);
}

void MidiClock::removeTimer(Timer* timer)
{
    Lock lock(m_lock);
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

// Does nothing unless fromXml filled m_outputs, which it does only for a master that is neither
// silent nor following an input.
void MidiClock::sendToOutputs(juce::MidiMessage const& message)
{
    Lock lock(m_lock);
    for (auto* output : m_outputs)
        output->sendMessageNow(message);
}
} // namespace vantelo
