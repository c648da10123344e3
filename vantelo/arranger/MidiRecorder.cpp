/*
 * Records the style and melody tracks into a multi-track MIDI file. Arming gives each recorded
 * track an output channel and notes its instrument; starting then attaches the recorder to the
 * playback cursor. Cursor callbacks and write() turn sample offsets into ticks and put messages
 * into a fixed queue under m_writeLock, while a timer moves them into one sequence per channel.
 * Stopping fixes the end tick, and finish() closes the notes, writes the file and disarms, so
 * every recording needs a new arm() before start().
 */
#include "vantelo/arranger/MidiRecorder.h"

#include "vantelo/resources/GMFiles.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/midi/MidiLevels.h"
#include "vantelo/plugins/SFInstrument.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantelo
{
namespace
{
// The queue has to hold what arrives between two collections; what does not fit is dropped and
// counted.
constexpr int kCollectIntervalMs = 50;
constexpr int kFileBuffer = 16384;
constexpr int kCasmDrumsA = 8; // CASM destination index that also plays on channel 10

using Iterator = kormi::midi::InstructionsIterator;

// MIDI stores a time signature's denominator as a power of two: 4 gives 2 and 8 gives 3. A value
// between powers rounds up (6 gives 3), 1 or less gives 0, and the result stops at 7.
int denominatorExponent(int denominator)
{
    int exponent = 0;
    while ((1 << exponent) < denominator && exponent < 7)
        ++exponent;
    return exponent;
}

int& slot(Iterator& state, int channel, Iterator::Value value)
{
    return state.m_channels[(size_t) channel].m_slots[(size_t) value].m_value;
}
} // namespace

// AbstractFifo keeps one slot free to tell full from empty, so two entries are the least that can
// hold a message.
MidiRecorder::MidiRecorder(int queueEntries)
    : m_fifo(std::max(queueEntries, 2)), m_entries((size_t) std::max(queueEntries, 2))
{
}

MidiRecorder::~MidiRecorder()
{
    stopTimer();
    if (m_pCursor != nullptr)
        m_pCursor->removeListener(this);
}

// ---- Arming ----------------------------------------------------------------------------

bool MidiRecorder::arm(IArranger::Preset const& preset, std::vector<Track*> const& melody, bool stopped)
{
    // This shared pointer, kept in m_spStyle, holds the style and its tracks alive until finish()
    // or disarm(). The preset is kept as a plain pointer and has to outlive the recording.
    auto style = preset.m_pStyle;
    if (style == nullptr)
    {
        spdlog::error("Cannot start midi recording without a style has been set");
        return false;
    }
    if (!stopped || isRecording())
    {
        spdlog::error("Cannot start midi recording while the arranger is already playing");
        return false;
    }

    m_spStyle = style;
    m_pPreset = &preset;
    // Both tables are indexed by the track's own channel or part number; 0 means the track is not
    // recorded.
    m_styleChannels.fill(0);
    m_melodyChannels.fill(0);
    m_melodyTracks.fill(nullptr);
    std::array<bool, CHANNELS> used {};

    for (auto const* track : style->m_tracks)
    {
        int const own = track->m_channel;
        if (own < 1 || own > 16)
            continue;
        int channel = own;
        // CASM destinations count from 0 and MIDI channels from 1: destination 3 becomes channel
        // 4, while kCasmDrumsA goes to the drum channel. A track without an entry keeps its own
        // channel. Several style tracks may end up on one channel.
        if (auto const* entry = style->ctab(nullptr, track))
            channel = entry->destination == kCasmDrumsA ? kChannelDrums : entry->destination + 1;
        channel = juce::jlimit(1, 16, channel);
        m_styleChannels[(size_t) own] = channel;
        used[(size_t) channel] = true;
    }

    // Melody parts take the lowest channels the style leaves free, in list order. With the style
    // on 1, 2 and 10, the first two parts get 3 and 4. The candidate moves past each channel
    // taken, so no two parts share one; a part that finds none is not recorded.
    int candidate = 1;
    for (auto* track : melody)
    {
        int const part = track != nullptr ? track->m_channel : 0;
        if (part < 1 || part > MELODY_PARTS || track->getInstrument() == nullptr || candidate >= CHANNELS)
            continue;
        for (int c = candidate; c < CHANNELS; ++c)
            if (!used[(size_t) c])
            {
                m_melodyChannels[(size_t) part] = c;
                m_melodyTracks[(size_t) part] = track;
                candidate = c + 1;
                break;
            }
    }

    // Zero tempo and signature match no real value, so the first ones seen count as changes and
    // are written.
    m_pState = std::make_unique<Iterator>();
    m_pState->m_tempo = 0;
    m_pState->m_timeSignature = { 0, 0 };
    m_pans.fill(0.0f);

    Iterator const styleState(&style->m_instructions, 0);
    m_startSignature = styleState.m_timeSignature;
    for (auto const* track : recordedTracks())
    {
        int const c = channelOf(track);
        slot(*m_pState, c, Iterator::VOLUME) = midiVolumeOfGain(track->getGain());
        m_pans[(size_t) c] = track->getPan();

        // Tracks sharing a channel share this entry, so the later track in recordedTracks() order
        // overrides the earlier one.
        auto& instrument = m_instruments[(size_t) c];
        auto const* plugin = track->getInstrument().get();
        int program = instrument.program;
        juce::String name;
        if (auto const* device = dynamic_cast<MidiInstrument const*>(plugin))
        {
            instrument = { device->getBankMsb(), device->getBankLsb(), device->getProgram() };
        }
        else if (auto const* soundFont = dynamic_cast<SFInstrument const*>(plugin))
        {
            // Only the program number comes from a SoundFont. On the drum channel even that is
            // left as it was.
            if (c != kChannelDrums)
                instrument.program = soundFont->m_program.program;
        }
        else if (track->getProgram().isNotEmpty()
                 && (GetGMFileInfo(juce::File::getCurrentWorkingDirectory().getChildFile(track->getProgram()), program,
                                   name)
                     || name.isNotEmpty()))
        {
            instrument = { 0, 0, program };
        }
        else
        {
            auto const& record = styleState.channel(track->m_channel);
            instrument = { record[Iterator::BANK_MSB].m_value, record[Iterator::BANK_LSB].m_value,
                           record[Iterator::PROGRAM].m_value };
        }
    }
    // Set last, when all tables are filled: start() relies on an armed recorder having a style and
    // a state.
    m_armed.store(true);
    return true;
}

bool MidiRecorder::enable(bool on)
{
    // Switching off reports success even during a recording, which disarm() leaves running.
    if (!on)
    {
        disarm();
        return true;
    }
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset == nullptr)
    {
        spdlog::error("Cannot start midi recording without a style has been set");
        return false;
    }
    std::vector<Track*> melody;
    if (preset->m_pMelody != nullptr)
        for (auto* track : preset->m_pMelody->m_tracks)
            melody.push_back(track);
    return arm(*preset, melody, arranger->m_state.load() == 1);
}

void MidiRecorder::disarm()
{
    // A running recording still needs the style and preset; finish() releases them.
    if (isRecording())
        return;
    m_armed.store(false);
    m_spStyle.reset();
    m_pPreset = nullptr;
}

std::vector<Track const*> MidiRecorder::recordedTracks() const
{
    std::vector<Track const*> tracks;
    if (m_spStyle != nullptr)
        for (auto const* track : m_spStyle->m_tracks)
            if (channelOf(track) != 0)
                tracks.push_back(track);
    for (int part = 1; part <= MELODY_PARTS; ++part)
        if (m_melodyTracks[(size_t) part] != nullptr)
            tracks.push_back(m_melodyTracks[(size_t) part]);
    return tracks;
}

int MidiRecorder::channelOf(Track const* track) const noexcept
{
    if (track == nullptr || m_spStyle == nullptr)
        return 0;
    int const index = track->m_channel;
    // The parent is compared because channel numbers repeat between styles: a track of another
    // style with the same number must not be recorded.
    if (track->getAudioParent() == m_spStyle.get())
        return index >= 1 && index <= 16 ? m_styleChannels[(size_t) index] : 0;
    // Anything else records only when it is one of the melody tracks armed with it.
    if (index >= 1 && index <= MELODY_PARTS && m_melodyTracks[(size_t) index] == track)
        return m_melodyChannels[(size_t) index];
    return 0;
}

// ---- Recording ---------------------------------------------------------------------------

void MidiRecorder::start(Cursor& cursor)
{
    if (!isArmed() || isRecording())
        return;
    m_pFile = std::make_unique<juce::MidiFile>();
    m_pFile->setTicksPerQuarterNote((int) m_spStyle->m_ppq);
    for (auto& sequence : m_sequences)
        sequence.clear();
    // Names go straight into the sequences, which is possible because no collection runs yet.
    // Tracks sharing a channel each leave a name there.
    for (auto const* track : recordedTracks())
        m_sequences[(size_t) channelOf(track)].addEvent(juce::MidiMessage::textMetaEvent(3, track->getName()), 0.0);
    // Sequence 0 belongs to no channel; it carries the tempo and time signature events.
    m_sequences[0].addEvent(juce::MidiMessage::textMetaEvent(3, "Meta Events"), 0.0);
    m_dropped.store(0);
    m_tooLong.store(0);
    // Resetting the queue needs it idle, so this comes before m_recording lets writers in.
    m_fifo.reset();
    {
        // The flag changes together with the position, so a writer that sees the recording running
        // cannot use the previous one's tick. A frame tick of -1 means no frame has been seen and
        // holds back the tempo.
        juce::SpinLock::ScopedLockType lock(m_writeLock);
        m_blockTick = 0;
        m_ticksPerSample = 0.0;
        m_initialWritten = false;
        m_frameTick = -1.0;
        m_recording.store(true);
    }
    // Called by hand before registering, so the starting signature, levels and programs are queued
    // without waiting for the cursor to move.
    onCursorChanged(&cursor);
    m_pCursor = &cursor;
    cursor.addListener(this);
    startTimer(kCollectIntervalMs);
}

void MidiRecorder::start()
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->m_pEngine == nullptr || !isArmed() || isRecording())
        return;
    // Set before the cursor can call back, since onCursorChanged() prefers the tempo of the
    // engine's playing preset to that of the armed one.
    m_pEngine = arranger->m_pEngine.get();
    start(arranger->m_pEngine->m_cursor);
    m_pArranger = arranger;
    arranger->addListener(this);
}

void MidiRecorder::onCursorChanged(Cursor const* cursor)
{
    if (cursor == nullptr || !isRecording())
        return;
    juce::SpinLock::ScopedLockType lock(m_writeLock);
    // Tested again under the lock because stop() may have ended the recording since the first
    // test; write() does the same.
    if (!isRecording())
        return;
    // With a step of 8 ticks over 256 samples this is 0.03125. A frame at tick 772 that begins at
    // sample 128 then puts the block's start at 768, and a message at offset 128 lands on 772.
    m_ticksPerSample = cursor->getIncrement() / cursor->getFrameSize();
    // Senders give offsets from the block's first sample, also in the second frame of a
    // block split at a beat: the timeline is kept at the block's start.
    double const blockStart = cursor->m_totalTicks - cursor->m_frameRange.getStart() * m_ticksPerSample;
    m_blockTick = (uint32_t) std::max(0L, std::lround(blockStart));
    // The state at the recording's start is written whole; later only what changed.
    bool const initial = !m_initialWritten;
    auto& state = *m_pState;

    // After each frame walked, the tempo that frame was played at (whatever set it: the
    // style, a song, the player), from where the frame started. Followed only once the
    // cursor has moved on: a section switch or a jump back of the timeline (the end of a
    // count-in) notifies before the frame's tempo is known.
    auto const* playing = m_pEngine != nullptr ? m_pEngine->m_pPlaying.get() : nullptr;
    int const tempo = playing != nullptr ? playing->m_tempo : m_pPreset != nullptr ? m_pPreset->m_tempo : 0;
    if (tempo > 0 && tempo != state.m_tempo && m_frameTick >= 0.0 && cursor->m_totalTicks > m_frameTick)
    {
        // Remembered even when no event fits, so it is not tried again at each frame: below 4 bpm
        // the microseconds exceed 24 bits.
        state.m_tempo = tempo;
        // A tempo event carries 24 bits of microseconds per quarter and is never 0.
        if (60000000 / tempo <= 0xFFFFFF)
        {
            // 120 bpm gives 500000, sent high byte first as 07 A1 20.
            int const micros = 60000000 / tempo;
            auto const at = std::max(0L, std::lround(m_frameTick));
            uint8_t const bytes[] = {
                0xFF, 0x51, 0x03, (uint8_t) (micros >> 16), (uint8_t) (micros >> 8), (uint8_t) micros
            };
            push(0, (double) at, bytes, (int) sizeof(bytes));
        }
    }
    // Moved on only after the tempo test, which needs the previous frame's position.
    m_frameTick = cursor->m_totalTicks;

    // Tempo is checked at every callback, but signature, volume and pan only when the cursor's
    // instructions changed.
    if (!initial && !cursor->m_instructions.m_changed)
        return;
    auto const time = (double) m_blockTick;

    // Recording starts before the engine puts its cursor on the style: until then the
    // style's own signature at its start stands.
    auto const signature =
        cursor->m_pStyle == m_spStyle.get() ? cursor->m_instructions.m_timeSignature : m_startSignature;
    if (signature.m_numerator != state.m_timeSignature.m_numerator
        || signature.m_denominator != state.m_timeSignature.m_denominator)
    {
        state.m_timeSignature = signature;
        uint8_t const bytes[] = {
            0xFF, 0x58, 0x04, (uint8_t) signature.m_numerator, (uint8_t) denominatorExponent(signature.m_denominator),
            0x01, 0x60
        };
        push(0, time, bytes, (int) sizeof(bytes));
    }

    if (m_spStyle != nullptr)
        for (auto const* track : m_spStyle->m_tracks)
            if (int const c = channelOf(track); c != 0)
                writeMixer(*track, c, initial);
    for (int part = 1; part <= MELODY_PARTS; ++part)
        if (auto const* track = m_melodyTracks[(size_t) part])
            writeMixer(*track, m_melodyChannels[(size_t) part], initial);
    m_initialWritten = true;
}

void MidiRecorder::writeMixer(Track const& track, int c, bool initial)
{
    // The caller must hold m_writeLock, which guards both this state and the queue.
    auto& state = *m_pState;
    auto const time = (double) m_blockTick;
    int const volume = midiVolumeOfGain(track.getGain());
    // Volume is compared as its MIDI value, so a gain change too small to alter it writes nothing.
    // Pan is compared before conversion.
    if (initial || volume != slot(state, c, Iterator::VOLUME))
    {
        pushMessage(c, time, juce::MidiMessage::controllerEvent(c, 7, volume));
        slot(state, c, Iterator::VOLUME) = volume;
    }
    float const pan = track.getPan();
    if (initial || pan != m_pans[(size_t) c])
    {
        pushMessage(c, time, juce::MidiMessage::controllerEvent(c, 10, midiPanOfPan(pan)));
        m_pans[(size_t) c] = pan;
    }
    if (initial)
    {
        auto const& instrument = m_instruments[(size_t) c];
        // Bank select has to precede the program change, because it takes effect with the next
        // one. Equal times keep their order in the sequence. The slots are filled too, so write()
        // drops the same values when a track sends them again.
        pushMessage(c, 0.0, juce::MidiMessage::controllerEvent(c, 0, instrument.bankMsb & 0x7F));
        pushMessage(c, 0.0, juce::MidiMessage::controllerEvent(c, 32, instrument.bankLsb & 0x7F));
        pushMessage(c, 0.0, juce::MidiMessage::programChange(c, instrument.program & 0x7F));
        slot(state, c, Iterator::BANK_MSB) = instrument.bankMsb & 0x7F;
        slot(state, c, Iterator::BANK_LSB) = instrument.bankLsb & 0x7F;
        slot(state, c, Iterator::PROGRAM) = instrument.program & 0x7F;
    }
}

void MidiRecorder::write(Track const* track, juce::MidiMessage const& message, int sampleOffset)
{
    if (!isRecording() || track == nullptr)
        return;
    juce::SpinLock::ScopedLockType lock(m_writeLock);
    if (!isRecording())
        return;
    int const c = channelOf(track);
    if (c == 0)
        return;

    auto& state = *m_pState;
    // Stores a new value and returns true, or returns false for a repeat: program 5 sent twice in
    // a row is recorded once. Messages not tested below, such as notes, always pass, since their
    // repeats matter.
    auto keep = [&](Iterator::Value value, int newValue) {
        int& recorded = slot(state, c, value);
        if (recorded == newValue)
            return false;
        recorded = newValue;
        return true;
    };
    if (message.isController())
    {
        int const number = message.getControllerNumber();
        int const value = message.getControllerValue();
        if (number == 0 && !keep(Iterator::BANK_MSB, value))
            return;
        if (number == 32 && !keep(Iterator::BANK_LSB, value))
            return;
        if (number == 11 && !keep(Iterator::EXPRESSION, value))
            return;
    }
    else if (message.isPitchWheel())
    {
        if (!keep(Iterator::PITCH_WHEEL, message.getPitchWheelValue()))
            return;
    }
    else if (message.isProgramChange())
    {
        if (!keep(Iterator::PROGRAM, message.getProgramChangeNumber()))
            return;
    }

    // Only status bytes 0x80 to 0xEF carry a channel. The copy is moved to the track's output
    // channel and the sender's message stays unchanged.
    juce::MidiMessage copy(message);
    auto const* raw = copy.getRawData();
    if (copy.getRawDataSize() > 0 && raw[0] >= 0x80 && raw[0] < 0xF0)
        copy.setChannel(c);
    pushMessage(c, m_blockTick + sampleOffset * m_ticksPerSample, copy);
}

void MidiRecorder::pushMessage(int channel, double time, juce::MidiMessage const& message) noexcept
{
    push(channel, time, message.getRawData(), message.getRawDataSize());
}

void MidiRecorder::push(int channel, double time, uint8_t const* bytes, int size) noexcept
{
    // Nothing here waits or allocates, as it runs while music plays. Oversized messages and a full
    // queue are only counted, and finish() reports the counts. The queue allows one writer at a
    // time, so callers hold m_writeLock.
    if (size <= 0 || size > (int) sizeof(Entry::bytes))
    {
        m_tooLong.fetch_add(1);
        return;
    }
    int start1, size1, start2, size2;
    m_fifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
    {
        m_dropped.fetch_add(1);
        return;
    }
    auto& entry = m_entries[(size_t) (size1 > 0 ? start1 : start2)];
    entry.time = time;
    entry.channel = (uint8_t) channel;
    entry.size = (uint8_t) size;
    std::memcpy(entry.bytes, bytes, (size_t) size);
    // Publishes the entry to collect(), so it must follow the copying of all its fields.
    m_fifo.finishedWrite(1);
}

void MidiRecorder::collect()
{
    // Keeps the queue to a single reader and guards the sequences against finish().
    std::lock_guard<std::mutex> lock(m_collectLock);
    int start1, size1, start2, size2;
    m_fifo.prepareToRead(m_fifo.getNumReady(), start1, size1, start2, size2);
    auto take = [this](int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            auto const& entry = m_entries[(size_t) i];
            juce::MidiMessage message(entry.bytes, entry.size, entry.time);
            // addEvent() sorts by time, so a tempo event queued one frame late still lands at the
            // start of its frame.
            m_sequences[entry.channel].addEvent(message);
        }
    };
    // Entries that wrap around the end of the buffer come as two ranges; taking them in this order
    // keeps the order of arrival.
    take(start1, size1);
    take(start2, size2);
    m_fifo.finishedRead(size1 + size2);
}

void MidiRecorder::timerCallback()
{
    collect();
    // Completes a stop() made on another thread; the exchange lets each request run once.
    if (m_finishPending.exchange(false))
        finish();
}

// ---- Ending ------------------------------------------------------------------------------

void MidiRecorder::onStyleChanged(std::shared_ptr<Style> style)
{
    // The channel tables belong to the armed style, so tracks of another would have no channel.
    // Being told of the same style again changes nothing.
    if (style != m_spStyle && isRecording())
    {
        spdlog::error("Midi Recording will be stopped because the style has been changed");
        stop();
    }
}

void MidiRecorder::stop()
{
    {
        // Waits for a message being queued; later writers find the flag cleared. A second stop()
        // returns here.
        juce::SpinLock::ScopedLockType lock(m_writeLock);
        if (!isRecording())
            return;
        m_recording.store(false);
        m_stopTick = m_blockTick;
    }
    // Done after releasing m_writeLock: removal may wait for a cursor walk whose callback is
    // itself waiting for that lock, which would deadlock.
    if (m_pCursor != nullptr)
        m_pCursor->removeListener(this);
    // Writing the file would hold up a clock thread, so other threads leave it to the timer, which
    // is still running.
    if (juce::MessageManager::existsAndIsCurrentThread())
        finish();
    else
        m_finishPending.store(true);
}

void MidiRecorder::finish()
{
    stopTimer();
    m_pCursor = nullptr;
    m_pEngine = nullptr;
    // The stored arranger is used only while it is still the current instance, so one already gone
    // is not touched.
    if (m_pArranger != nullptr && Highlander<Arranger>::instance() == m_pArranger)
        m_pArranger->removeListener(this);
    m_pArranger = nullptr;
    // Fetches the last queued messages. It must come before the lock below, because collect()
    // takes the same non-recursive mutex.
    collect();
    std::lock_guard<std::mutex> lock(m_collectLock);
    auto const end = (double) m_stopTick;
    for (int c = 0; c < CHANNELS; ++c)
    {
        auto& sequence = m_sequences[(size_t) c];
        if (sequence.getNumEvents() == 0)
            continue;
        sequence.updateMatchedPairs();
        // Notes still sounding at the stop have no matching note-off and would hang. Their endings
        // are gathered first because adding events while iterating would change the sequence.
        std::vector<juce::MidiMessage> closing;
        for (auto const* event : sequence)
            if (event->message.isNoteOn(false) && event->noteOffObject == nullptr)
                closing.push_back(juce::MidiMessage::noteOff(event->message.getChannel(),
                                                             event->message.getNoteNumber(), (juce::uint8) 0));
        for (auto& off : closing)
            sequence.addEvent(off, end);
        sequence.addEvent(juce::MidiMessage::endOfTrack(), end);
        m_pFile->addTrack(sequence);
    }

    auto const path = m_outputFile.getFullPathName().toStdString();
    bool written = false;
    // Without an output file nothing is written, and the recording is logged as failed and
    // discarded.
    if (m_outputFile != juce::File())
    {
        // The target is replaced only after a complete write, so a failure leaves an existing file
        // as it was. The inner scope closes the stream before the replacement.
        juce::TemporaryFile temporary(m_outputFile);
        {
            juce::FileOutputStream stream(temporary.getFile(), kFileBuffer);
            written =
                stream.openedOk() && stream.setPosition(0) && stream.truncate().wasOk() && m_pFile->writeTo(stream, 1);
            // Buffered data may fail only when flushed, so the status is read afterwards.
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
        written = written && temporary.overwriteTargetFileWithTemporary();
    }
    if (written)
        spdlog::warn("Midi recording file has been created at {0}", path);
    else
        spdlog::critical("Failed to write midi file {0}", path);
    if (int const lost = m_dropped.load(); lost > 0)
        spdlog::error("Midi recording lost {0} messages: its queue was full", lost);
    if (int const tooLong = m_tooLong.exchange(0); tooLong > 0)
        spdlog::warn("Midi recording left out {0} messages", tooLong);

    for (auto& sequence : m_sequences)
        sequence.clear();
    // Cleared after a failure too: the next recording needs its own output file as well as arming.
    m_outputFile = juce::File();
    m_pFile.reset();
    m_armed.store(false);
    m_spStyle.reset();
    m_pPreset = nullptr;
}
} // namespace vantelo
