/*
 * Moves a playing position through a style, one audio block or MIDI clock at a time. Each ++ takes
 * the step size in ticks from the current Impl, cuts the step at a beat, loops the section and the
 * echo, brings the instruction iterator to the new place and then tells the listeners. A block
 * that contains a beat is therefore handed out as two frames, with m_remainder carrying the part
 * after the beat to the next step. set and reset seek by running the same ++ with listeners muted,
 * then notify once.
 */
#include "vantelo/arranger/Cursor.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
// Bounds the seek loops, so that they end even when the position never meets its target.
constexpr int kMaxSeekSteps = 1 << 22;

double roundHalfAway(double value) noexcept
{
    return std::round(value);
}

// The upper limit on the denominator keeps a beat at least one tick long, since a beat is 4 * ppq
// / denominator ticks. The sign tests come first, as the cast would turn a negative denominator
// into a large number.
bool isValidSignature(kormi::midi::TimeSignature const& signature, unsigned ppq) noexcept
{
    return signature.m_numerator > 0 && signature.m_denominator > 0 && (unsigned) signature.m_denominator <= 4u * ppq;
}
} // namespace

//==============================================================================
// Implementations

Cursor::Audio::Audio(Cursor& cursor, kormi::audio::Timer::Interrupt const* source) : Impl(cursor), m_pSource(source) {}

// An explicit source wins over the global engine. The result can be null, which both callers test.
kormi::audio::Timer::Interrupt const* Cursor::Audio::clock() const
{
    if (m_pSource != nullptr)
        return m_pSource;
    return Highlander<AudioEngine>::instance();
}

// Ticks per block. At 480 ticks per quarter and 50 blocks per beat this is 9.6.
double Cursor::Audio::getIncrement() const
{
    if (m_cursor.m_pStyle == nullptr)
        return 1.0;
    return m_cursor.ppq() / m_blocksPerBeat;
}

// Stores how many blocks a beat lasts: 480 samples at 48000 Hz are 10 ms, so 120 bpm gives 60000 /
// (10 * 120) = 50. Without a clock, with a zero tempo or with an unusable rate or block size the
// earlier value stays.
void Cursor::Audio::setTempo(unsigned int bpm)
{
    auto const* source = clock();
    if (source == nullptr || bpm == 0)
        return;
    auto const rate = source->interruptSampleRate();
    auto const block = source->interruptSamplesPerBlock();
    if (rate <= 0.0 || block <= 0)
        return;
    m_blocksPerBeat = 60000.0 / ((block * 1000.0 / rate) * bpm);
}

int Cursor::Audio::getFrameSize() const
{
    auto const* source = clock();
    auto const block = source != nullptr ? source->interruptSamplesPerBlock() : 0;
    return std::max(1, block);
}

double Cursor::Midi::getIncrement() const
{
    if (m_cursor.m_pStyle == nullptr)
        return 1.0;
    // MIDI clock runs at 24 pulses per quarter note, so 480 ticks per quarter make 20 ticks a
    // pulse.
    return m_cursor.ppq() / 24.0;
}

int Cursor::Midi::getFrameSize() const
{
    return std::max(1, (int) getIncrement());
}

//==============================================================================
// Cursor

Cursor::Cursor()
{
    m_chordPoint.m_option = Settings::Id::arranger_chord_precision;
    m_sectionPoint.m_option = Settings::Id::arranger_style_section_precision;
    m_listeners.reserve(8);
}

Cursor::~Cursor() = default;

void Cursor::setImpl(std::unique_ptr<Impl> impl)
{
    m_pImpl = std::move(impl);
}

// The result is always finite and above zero, because operator++ divides by it and must move
// forward.
double Cursor::getIncrement() const
{
    if (m_pImpl == nullptr || m_pStyle == nullptr)
        return 1.0;
    auto const increment = m_pImpl->getIncrement();
    return increment > 0.0 && std::isfinite(increment) ? increment : 1.0;
}

int Cursor::getFrameSize() const
{
    return m_pImpl != nullptr ? std::max(1, m_pImpl->getFrameSize()) : 1;
}

unsigned int Cursor::ppq() const noexcept
{
    if (m_pStyle == nullptr || m_pStyle->m_ppq < MIN_PPQ)
        return Style::DEFAULT_PPQ;
    return m_pStyle->m_ppq;
}

// Adding a listener twice has no effect. The spin lock is not re-entrant, so taking it again
// inside a callback would hang the thread. notify walks by index and reads the size anew, so
// growth of the vector during the walk is harmless and the newcomer is called in the same round.
void Cursor::addListener(Listener* listener)
{
    auto const add = [this, listener] {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back(listener);
    };
    if (m_notifying_S == this)
    {
        add(); // from a callback: this thread holds the lock already
        return;
    }
    juce::SpinLock::ScopedLockType lock(m_listenersLock);
    add();
}

void Cursor::removeListener(Listener* listener)
{
    if (m_notifying_S == this)
    {
        // From a callback: the walk in progress skips the emptied places and drops them.
        std::replace(m_listeners.begin(), m_listeners.end(), listener, static_cast<Listener*>(nullptr));
        return;
    }
    // Waits for a walk on another thread to finish, so that walk no longer calls the listener once
    // this returns.
    juce::SpinLock::ScopedLockType lock(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Runs the callbacks with the list locked, so a callback must not make this same cursor notify
// again.
void Cursor::notify()
{
    if (m_silent)
        return;
    juce::SpinLock::ScopedLockType lock(m_listenersLock);
    // Saved and put back because a callback may make another cursor notify on this thread.
    auto const* outer = m_notifying_S;
    m_notifying_S = this;
    for (size_t i = 0; i < m_listeners.size(); ++i)
        if (auto* listener = m_listeners[i])
            listener->onCursorChanged(this);
    m_notifying_S = outer;
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), nullptr), m_listeners.end());
}

// Takes the time signature in at the start of a beat, so a change inside a beat waits for the next
// one. An unusable signature keeps the beats per bar already in force, or 4 at first, over quarter
// notes.
void Cursor::beginBeat()
{
    auto signature = m_instructions.m_timeSignature;
    if (!isValidSignature(signature, ppq()))
        signature = kormi::midi::TimeSignature(m_beatsPerBar > 0 ? (int) m_beatsPerBar : 4, 4);
    // In 6/8 at 480 ticks per quarter a beat is 480 * 4 / 8 = 240 ticks, and the bar has six of
    // them.
    m_ticksPerBeat = std::trunc(ppq() * 4.0 / signature.m_denominator);
    if (m_ticksPerBeat < 1.0)
        m_ticksPerBeat = 1.0;
    for (auto* point : { &m_chordPoint, &m_sectionPoint })
    {
        auto const n = Settings::getInt(point->m_option);
        // The first point after the beat itself; the beat start is a hit without it.
        if (n > 0)
            point->m_next = m_ticksPerBeat / n;
    }
    m_beatsPerBar = (uint32_t) signature.m_numerator;
}

// Marks the steps nearest to the n even divisions of a beat. With a beat of 480, n = 4 and steps
// of 50, the points are 120, 240 and 360: position 100 hits since 120 < 125, then 250 hits as it
// has passed 240. A setting of zero or less makes every step a hit. Call it after m_posInBeat has
// moved.
void Cursor::updatePoint(Point& point, double step)
{
    if (m_posInBeat == 0.0)
    {
        point.m_hit = true;
        return;
    }
    auto const n = Settings::getInt(point.m_option);
    if (n <= 0)
    {
        point.m_hit = true;
        return;
    }
    point.m_hit = false;
    // The last division is the next beat, which the test for position zero reports.
    if (point.m_next >= m_ticksPerBeat)
        return;
    if (m_posInBeat >= point.m_next || point.m_next < m_posInBeat + step / 2.0)
    {
        point.m_hit = true;
        point.m_next += m_ticksPerBeat / n;
    }
}

Cursor& Cursor::operator++()
{
    auto const increment = getIncrement();
    auto const frameSize = getFrameSize();
    // Ticks per sample, the tolerance for all the comparisons below: positions are sums of doubles
    // and rarely land on a beat exactly.
    auto const tps = increment / frameSize;

    if (m_posInBeat == 0.0)
        beginBeat();
    auto const beat = m_ticksPerBeat;

    double step = increment;
    double length = increment;
    bool crossed = false;
    bool onBeatAtBlockEnd = false;
    // The step before stopped at a beat inside the block; this one covers the rest of that block,
    // and the frame after it is a full one again.
    if (m_remainder > 0.0)
    {
        step = m_remainder;
        length = increment;
        m_remainder = 0.0;
        crossed = m_posInBeat + step >= beat - tps;
    }
    else if (std::abs(m_posInBeat + increment - beat) <= tps || m_posInBeat + increment > beat)
    {
        // From position 470 with a beat of 480 and an increment of 20, the step is 10 and the
        // overshoot 10 becomes both the remainder and the length of the frame on the beat. An
        // overshoot within a sample counts as landing on the beat, as it would leave a frame with
        // no samples.
        auto const overshoot = m_posInBeat + increment - beat;
        step = beat - m_posInBeat;
        crossed = true;
        if (std::abs(overshoot) <= tps)
        {
            m_remainder = 0.0;
            length = step;
            onBeatAtBlockEnd = true;
        }
        else
        {
            m_remainder = overshoot;
            length = overshoot;
        }
    }

    m_barPosition = m_beat * beat + m_posInBeat;
    // Set to exactly zero, since the beat tests compare with 0.0 and rounding errors must not
    // carry over.
    m_posInBeat = crossed ? 0.0 : m_posInBeat + step;
    updatePoint(m_chordPoint, step);
    updatePoint(m_sectionPoint, step);

    m_totalTicks += step;
    m_frameStart += step;
    m_echoStart += step;

    // Bars, section and echo turn over only on a beat. Going back to the stored start tick also
    // sheds the rounding error gathered in the loop; the echo wraps separately and leaves the bar
    // count alone.
    if (m_posInBeat == 0.0 && step > 0.0)
    {
        if (++m_beat >= m_beatsPerBar)
        {
            m_beat = 0;
            ++m_bar;
        }
        if (m_pSection != nullptr && m_frameStart >= (double) m_pSection->m_end - tps)
        {
            m_frameStart = m_pSection->m_start;
            m_bar = 0;
            ++m_loops;
        }
        if (m_pEcho != nullptr && m_echoStart >= (double) m_pEcho->m_end - tps)
        {
            m_echoStart = m_pEcho->m_start;
            ++m_echoLoops;
        }
    }

    auto const toBeatEnd = beat - m_posInBeat;
    // A frame never reaches past the end of its beat: at position 470 of 480 an increment of 20 is
    // clipped to 10.
    m_frameEnd = std::min(m_frameStart + length, m_frameStart + toBeatEnd);
    m_echoEnd = std::min(m_echoStart + length, m_echoStart + toBeatEnd);

    if (!m_seeking)
    {
        // Ticks back to samples: 10 of 20 ticks in a block of 480 are 240 samples. The frame up to
        // the beat gets 0 to 240 and the one after it 240 to 480. Seeking skips this, so the range
        // of the last played step survives.
        auto const n = (int) roundHalfAway((m_frameEnd - m_frameStart) * frameSize / increment);
        auto const previousEnd = m_frameRange.getEnd();
        // A frame after a beat met within a sample of the block's end starts the next block,
        // though rounding left the frame before a sample short of it.
        if (n == frameSize || previousEnd >= frameSize || onBeatAtBlockEnd)
            m_frameRange = { 0, std::max(n, 0) };
        else
            m_frameRange = { previousEnd, std::max(previousEnd, frameSize) };
        if (m_frameRange.isEmpty() && !m_errorLogged)
        {
            m_errorLogged = true;
            spdlog::critical("Cursor implementation error, m_frameRange.getLength() == 0");
        }
    }

    // Must come before notify, so that listeners find the instructions of the new position.
    followInstructions();
    notify();
    return *this;
}

// Brings the iterator to the frame start, rounded to a whole tick. Going forward it advances by
// the difference; going back, as at a section loop, it is rebuilt and walked from tick 0, so that
// a tempo or signature set before the section still holds. All changes are then flagged, since any
// of them may differ from what listeners last saw.
void Cursor::followInstructions()
{
    auto const target = std::max(0.0, roundHalfAway(m_frameStart));
    auto const reached = (double) m_instructions.tick();
    if (target == reached)
        return; // advancing by nothing would clear the changes a fresh iterator reports
    if (target > reached)
    {
        m_instructions += (unsigned) (target - reached);
        return;
    }
    auto const accumulate = m_instructions.m_accumulate;
    m_instructions = kormi::midi::InstructionsIterator(m_pStyle != nullptr ? &m_pStyle->m_instructions : nullptr, 0);
    m_instructions.m_accumulate = true;
    m_instructions += (unsigned) target;
    m_instructions.m_changed = m_instructions.m_tempoChanged = m_instructions.m_timeSignatureChanged = true;
    m_instructions.m_accumulate = accumulate;
}

// Puts the cursor on the first beat of a section, which must not be null, and keeps the frame
// length. beginBeat comes last because it reads the signature that followInstructions has just
// reached. The remainder, the echo and the total tick count are left to the caller.
void Cursor::restartAt(Style::Section const* section)
{
    auto const length = m_frameEnd - m_frameStart;
    m_posInBeat = 0.0;
    m_beat = 0;
    m_bar = 0;
    m_loops = 0;
    m_chordPoint.m_hit = m_sectionPoint.m_hit = true;
    m_pSection = section;
    m_frameStart = section->m_start;
    m_frameEnd = m_frameStart + length;
    followInstructions();
    beginBeat();
}

// Moves to a tick in a section, or does nothing if the tick lies outside it. Without a section it
// looks one up and refuses an echo.
void Cursor::set(unsigned int tick, Style::Section const* section)
{
    if (m_pStyle == nullptr)
        return;
    if (section != nullptr)
    {
        if (tick < section->m_start || tick >= section->m_end)
            return;
    }
    else
    {
        bool inEcho = false;
        section = m_pStyle->findSection(0, m_pStyle->m_sections.size(), tick, inEcho);
        if (section == nullptr || inEcho)
            return;
    }

    m_startTick = tick;
    auto const quarter = (double) ppq();
    kormi::midi::InstructionsIterator walker(&m_pStyle->m_instructions, section->m_start);
    double barStart = section->m_start;
    uint32_t barIndex = 0;
    for (int guard = 0; guard < kMaxSeekSteps; ++guard)
    {
        auto signature = walker.m_timeSignature;
        if (!isValidSignature(signature, ppq()))
            signature = kormi::midi::TimeSignature(4, 4);
        // A 3/4 bar at 480 ticks per quarter is 1440 ticks. The minimum of one tick keeps the walk
        // moving.
        auto const barLength = std::max(1.0, quarter * signature.m_numerator * 4.0 / signature.m_denominator);
        auto const barEnd = std::min(barStart + barLength, (double) section->m_end);
        if (tick < barEnd)
            break;
        walker += (unsigned) (barEnd - barStart);
        barStart = barEnd;
        ++barIndex;
    }

    auto const length = m_frameEnd - m_frameStart;
    m_pSection = section;
    m_frameStart = barStart;
    m_posInBeat = 0.0;
    m_beat = 0;
    m_bar = barIndex;
    m_loops = 0;
    // The seek starts on a bar line, so no part of an earlier block may shorten its first step.
    m_remainder = 0.0;
    m_chordPoint.m_hit = m_sectionPoint.m_hit = true;
    followInstructions();

    auto const accumulate = m_instructions.m_accumulate;
    auto const seeking = m_seeking;
    auto const silent = m_silent;
    m_instructions.m_accumulate = m_seeking = m_silent = true;
    // Steps from the bar start until the frame start is at or past the tick, which keeps beat, bar
    // and points in step. From 1920 in steps of 9.6, tick 1930 ends at 1939.2.
    for (int guard = 0; m_frameStart < tick && guard < kMaxSeekSteps; ++guard)
        ++(*this);
    m_instructions.m_accumulate = accumulate;
    m_seeking = seeking;
    m_silent = silent;
    m_frameEnd = m_frameStart + length;
    notify();
}

// Changes the section, and the style if it differs; a null section or the current one is ignored.
// Mode 0, a new style, no section yet or a cursor still at its section's start begins at the first
// beat. Otherwise the beat and the position within it carry over, so the music keeps its place in
// the bar.
void Cursor::reset(Style const* style, Style::Section const* section, int mode)
{
    if (section == nullptr || section == m_pSection)
        return;
    auto const fullRestart = mode == 0 || style != m_pStyle || m_pSection == nullptr
                             || std::abs(m_frameStart - m_pSection->m_start) <= oneSample();
    bool const newStyle = style != m_pStyle;
    if (newStyle)
    {
        m_pStyle = style;
        m_instructions = kormi::midi::InstructionsIterator(style != nullptr ? &style->m_instructions : nullptr, 0);
    }
    m_startTick = section->m_start;

    if (fullRestart)
    {
        restartAt(section);
        // A new style's whole instruction state is news to the listeners, whatever the
        // walk to the section passed: a tempo at tick 0 is taken in when the iterator is
        // made, and no advance reports it (the arranger would keep the old tempo).
        if (newStyle)
            m_instructions.m_changed = m_instructions.m_tempoChanged = m_instructions.m_timeSignatureChanged = true;
        notify();
        return;
    }

    auto target = m_beat;
    if (mode == 2)
    {
        auto const half = m_beatsPerBar / 2;
        // Mode 2 enters in the second half of the bar: in a bar of four, beat 1 becomes beat 3.
        if (target < half)
            target += half;
    }
    // Saved here because restartAt and the seek below overwrite them.
    auto const remainder = m_remainder;
    auto const position = m_posInBeat;
    auto const totalTicks = m_totalTicks;
    auto const length = m_frameEnd - m_frameStart;

    restartAt(section);
    // The new section may have a shorter bar: beat 3 in a bar of three becomes beat 0.
    target %= std::max(1u, m_beatsPerBar);

    auto const accumulate = m_instructions.m_accumulate;
    auto const seeking = m_seeking;
    auto const silent = m_silent;
    m_instructions.m_accumulate = m_seeking = m_silent = true;
    for (int guard = 0; guard < kMaxSeekSteps; ++guard)
    {
        // Steps need not fall on the old position exactly, so within half a frame is near enough.
        if (m_beat == target && std::abs(m_posInBeat - position) <= length / 2.0)
            break;
        if (m_loops > 0)
            break; // the section is shorter than the beat asked for
        ++(*this);
    }
    m_instructions.m_accumulate = accumulate;
    m_seeking = seeking;
    m_silent = silent;
    // The seek is not played time, so the total is put back, and the remainder too, so that the
    // next step completes the block in progress.
    m_totalTicks = totalTicks;
    m_remainder = remainder;
    m_frameEnd = m_frameStart + length;
    notify();
}
} // namespace vantelo
