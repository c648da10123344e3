/*
 * Renders the processor's stereo output block by block. While a preview loop is set it takes the
 * whole block; otherwise MIDI events and the play head's change point cut the block into segments,
 * and each is rendered through the one BungeeSource with the loop the model picks. One-shots
 * triggered by notes are mixed over the result. The model's mutex is held during rendering and
 * also guards the preview pointer and the exchange of the BungeeSource. Output is silent until
 * prepareToPlay has created that source, and again after releaseResources. Saved state is a
 * four-byte tag followed by the model's own stream.
 */
#include "aloop/Processor.h"

#include "vantelo/settings/Options.h"

#include <cmath>

namespace aloop
{
Processor::Processor()
    : ProcessorDefaults(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

// The preview pointer and the stretcher, whose m_spSource can hold a loop, are let go before the
// thumbnails are detached from their sources.
Processor::~Processor()
{
    {
        juce::ScopedLock lock(m_model.m_mutex);
        m_spPreview.reset();
    }
    m_bungee.reset();
    for (auto const& loop : m_model.getLoops())
        if (loop->m_thumbnail != nullptr)
            loop->m_thumbnail->setSource(nullptr);
}

bool Processor::isBusesLayoutSupported(BusesLayout const& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void Processor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // These settings are static, shared by every BungeeSource, and are filled in before the new
    // source is made.
    auto& settings = kormi::BungeeSource::m_settings_S;
    settings.tempoDelayReset = vantelo::Settings::getInt(vantelo::Settings::Id::bungee_tempo_delay_reset);
    settings.outfadeDuration = vantelo::Settings::getDouble(vantelo::Settings::Id::bungee_outfade_duration);
    settings.infadeDuration = vantelo::Settings::getDouble(vantelo::Settings::Id::bungee_infade_duration);
    settings.enablePro = vantelo::Settings::getBool(vantelo::Settings::Id::bungee_enable_pro);

    // Built outside the lock and only swapped inside it, so a block being rendered waits for no
    // more than a pointer exchange. The old source is likewise destroyed after the lock is
    // released.
    auto bungee = std::make_unique<kormi::BungeeSource>();
    {
        juce::ScopedLock lock(m_model.m_mutex);
        std::swap(bungee, m_bungee);
    }
    bungee.reset();
    // Both calls take the block size first, the reverse of this method's own parameters.
    m_bungee->prepareToPlay(samplesPerBlock, sampleRate);
    m_model.prepareToPlay(samplesPerBlock, sampleRate);
}

void Processor::releaseResources()
{
    std::unique_ptr<kormi::BungeeSource> bungee;
    {
        juce::ScopedLock lock(m_model.m_mutex);
        std::swap(bungee, m_bungee);
    }
    bungee.reset();
    m_model.releaseResources();
}

void Processor::getStateInformation(juce::MemoryBlock& destData)
{
    // False means the block's former content is replaced, not appended to.
    juce::MemoryOutputStream out(destData, false);
    out.writeInt(STATE_TAG_S);
    m_model.write(out);
}

void Processor::setStateInformation(void const* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 4)
        return;
    // Steps over the tag, so the model reads its version number first. The stream uses the host's
    // memory without copying it, which holds because the read ends before this method returns.
    // With exactly four bytes the stream is empty, and the model refuses it unchanged.
    juce::MemoryInputStream in(static_cast<char const*>(data) + 4, (size_t) (sizeInBytes - 4), false);
    m_model.read(in);
}

// Null ends the preview. A one-shot must then be stopped explicitly, because it sounds through the
// model's mixer and not through this pointer. Passing the same loop again rewinds it, as the
// restart flag is set either way.
void Processor::preview(std::shared_ptr<Model::Loop> loop)
{
    juce::ScopedLock lock(m_model.m_mutex);
    if (loop == nullptr && m_spPreview != nullptr && m_spPreview->isOneShot())
        m_spPreview->stopOneShot();
    m_spPreview = std::move(loop);
    m_previewRestart = true;
}

// Copies both values under one lock, so they belong together. The position counts quarter notes
// and advances only for stretched loops, not for one-shots.
std::pair<std::shared_ptr<Model::Loop>, double> Processor::getPreview() const
{
    juce::ScopedLock lock(m_model.m_mutex);
    return { m_spPreview, m_previewPosition };
}

bool Processor::isPreviewing() const
{
    juce::ScopedLock lock(m_model.m_mutex);
    return m_spPreview != nullptr;
}

// Takes no lock itself: m_oneShots holds plain pointers, so the caller must hold the model's
// mutex, as processBlock does.
bool Processor::isOneShotKey(int note) const
{
    for (auto const* shot : m_model.m_oneShots)
        if (shot->m_key == note)
            return true;
    return false;
}

// Fires the first one-shot that matches, at sample offset of the block, and returns true so that
// the caller consumes the note. The caller must hold the model's mutex.
bool Processor::triggerOneShot(int note, vantelo::AudioPlayHeadEx const& head, int cursor, int offset)
{
    auto const& half = head.halfAt(cursor);
    auto const mode = m_model.m_mode;
    bool const hasChord = half.chord.isChord();
    for (auto* shot : m_model.m_oneShots)
    {
        bool fires = false;
        if (hasChord)
        {
            unsigned int m = 0;
            if ((mode & Model::ByNote) != 0 && shot->m_key == note)
                m |= Model::ByNote;
            if ((mode & Model::ByChord) != 0)
            {
                auto const& chord = half.chord;
                // For a C chord over E this gives 4 with the bass option set and 0 without it.
                auto const pc = chord.m_hasBass && (m_model.m_options & Model::OPTION_BASS_NOTE_S) != 0
                                    ? chord.m_bass.pitchClass()
                                    : chord.m_root.pitchClass();
                // The range check has to come before the symbol test, since std::bitset::test
                // throws on an index outside the set.
                auto const type = Model::chordTypeId(chord);
                if (shot->m_notes.test((size_t) pc) && type >= 0 && type < vantelo::Scale::IDS_COUNT_S
                    && shot->m_symbols.test((size_t) type))
                    m |= Model::ByChord;
            }
            // Equality, not overlap: with both ByNote and ByChord in the mode, a matching key
            // under the wrong chord does not fire.
            fires = m == mode;
        }
        else
            fires = mode == Model::ByNote && shot->m_key == note;
        if (fires)
        {
            shot->trigger(offset);
            return true;
        }
    }
    return false;
}

void Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    auto* head = getPlayHead();
    auto const* ex = dynamic_cast<vantelo::AudioPlayHeadEx const*>(head);
    if (ex == nullptr || m_bungee == nullptr)
    {
        buffer.clear();
        return;
    }

    // Held to the end of the block, so loops, one-shots and preview cannot be exchanged under the
    // renderer.
    juce::ScopedLock lock(m_model.m_mutex);
    if (m_spPreview != nullptr)
    {
        playPreview(buffer);
        return;
    }

    m_previewPosition = 0.0;
    // Reset per block so that, when playback stops, the first rendered segment carries the Stopped
    // flag and later ones in the block do not. m_wasPlaying keeps it out of the following blocks.
    m_stopSent = false;
    bool playing = false, looping = false;
    if (auto const position = head->getPosition())
    {
        playing = position->getIsPlaying();
        looping = position->getIsLooping();
    }
    else
    {
        buffer.clear();
        // Forgets the last tempo factor, so the next loop rendered is not taken for a jump.
        m_lastTempoFactorValid = false;
    }

    auto const n = buffer.getNumSamples();
    int cursor = 0;
    bool triggered = false;
    for (auto const metadata : midi)
    {
        // Keeps every segment inside the buffer, even for an event stamped outside the block.
        auto const p = juce::jlimit(0, n, metadata.samplePosition);
        auto const message = metadata.getMessage();
        if (message.isNoteOn() && !m_model.m_oneShots.empty()
            && triggerOneShot(message.getNoteNumber(), *ex, cursor, p))
            continue;
        // True also counts a note-on with velocity 0 as a note-off.
        if (message.isNoteOff(true) && isOneShotKey(message.getNoteNumber()))
            continue;
        if (p != cursor)
        {
            // Renders up to the event before the event is applied, so these samples still sound
            // with the earlier notes. With events at 0 and 128 the first renders nothing and the
            // second renders samples 0 to 127.
            getBungeeBuffer(buffer, playing, looping, ex, cursor, p - cursor, triggered);
            cursor = p;
        }
        set(message, -1, nullptr);
        if (message.isNoteOn())
            triggered = true;
    }

    // The change point lies within the block; a render never starts before the cursor,
    // so no range is rendered twice.
    auto const k = ex->m_splitSample;
    // A k of -1 also becomes 0 here, which is why the tests below look at k itself.
    auto const changeAt = juce::jlimit(0, n, k);
    if (cursor == 0)
    {
        bool const anyChord = ex->m_chord.first.isChord() || ex->m_chord.second.isChord();
        if (k == -1 || k == 0 || !anyChord)
        {
            // When a style starts inside the block, everything before its start is silent.
            auto const start = ex->m_styleStarted && k != -1 ? changeAt : 0;
            if (start > 0)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.clear(c, 0, start);
            if (start < n)
                getBungeeBuffer(buffer, playing, looping, ex, start, n - start, triggered);
        }
        else
        {
            // With 512 samples and a change at 200, this renders 0 to 199 and then 200 to 511,
            // each with the chord and position of its own half.
            getBungeeBuffer(buffer, playing, looping, ex, 0, changeAt, triggered);
            if (changeAt < n)
                getBungeeBuffer(buffer, playing, looping, ex, changeAt, n - changeAt, triggered);
        }
    }
    else if (cursor < n)
    {
        // With the cursor at 100 and a style starting at 300, samples 100 to 299 are cleared and
        // rendering begins at 300. Otherwise the cleared range is empty.
        auto const start = ex->m_styleStarted && k != -1 ? juce::jmax(cursor, changeAt) : cursor;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.clear(c, cursor, start - cursor);
        if (start < n)
            getBungeeBuffer(buffer, playing, looping, ex, start, n - start, triggered);
    }

    // Mixed in last, because the clears above would wipe the one-shots out.
    m_model.mixOneShots(buffer);
    m_wasPlaying = playing;
}

// Renders one segment using the play head's half at its start. The stretcher's inputs are all set
// anew each time, since the preview drives the same object with other values. The caller must hold
// the model's mutex.
void Processor::getBungeeBuffer(juce::AudioBuffer<float>& buffer, bool playing, bool looping,
                                vantelo::AudioPlayHeadEx const* head, int start, int count, bool triggered)
{
    if (count <= 0 || m_bungee == nullptr)
        return;
    auto const& half = head->halfAt(start);

    bool jump = false;
    if (half.jumped)
    {
        // A jump reported again at the same position counts once. The -1 below rearms the check as
        // soon as a half without a jump is seen.
        if (half.position != m_lastJumpPosition)
        {
            jump = true;
            m_lastJumpPosition = half.position;
        }
    }
    else
        m_lastJumpPosition = -1.0;

    int transposition = 0;
    std::shared_ptr<Model::Loop> loop;
    if (playing)
        loop = m_model.get(*this, half.chord.isChord() ? &half.chord : nullptr, &transposition);
    if (loop != nullptr)
    {
        if (looping)
        {
            auto* reader = loop->getReader();
            auto const length = half.sectionEnd - half.sectionStart;
            if (reader != nullptr && (reader->m_loopPoints.ppqStart != 0.0 || reader->m_loopPoints.ppqEnd != length))
            {
                // Written only when the section length differs, so listeners are called on changes
                // alone, with the mutex held. A length of 16 quarter notes at tempo 120 and 44100
                // Hz requests 16 * 0.5 * 44100 = 352800 samples.
                reader->m_loopPoints = { 0.0, length };
                // Only asked for: the loop takes it under its file's lock where it renders,
                // as the message thread may be changing the tempo factor meanwhile.
                if (auto const tempo = reader->m_tempo.load(); length != 0.0 && tempo > 0.0)
                    reader->requestLoopLength((juce::int64)(length * (60.0 / tempo) * reader->sampleRate));
                for (auto* listener : m_model.m_listeners)
                    listener->onLoopPointsChanged(loop.get(), reader->m_loopPoints);
            }
        }
        // A factor other than that of the last rendered loop makes the stretcher restart as after
        // a jump.
        if (m_lastTempoFactorValid && m_lastTempoFactor != loop->m_tempoFactor)
            jump = true;
    }

    auto& bungee = *m_bungee;
    bungee.m_spSource = loop;
    if (loop != nullptr)
        loop->setLooping(true);
    bungee.m_playing = playing;
    bungee.m_tempo = half.tempo;
    bungee.m_semitones = transposition;
    bungee.m_resetOnTrigger = triggered && (m_model.m_mode & Model::ByNote) != 0;
    unsigned int forced = jump ? kormi::BungeeSource::Jumped : 0u;
    if (!playing && m_wasPlaying && !m_stopSent)
    {
        forced |= kormi::BungeeSource::Stopped;
        m_stopSent = true;
    }
    bungee.m_forcedRestart = forced;
    // Counted from this segment's start: a switch 300 samples into the block is 200 away for a
    // segment starting at 100. -1 means no switch is known.
    bungee.m_stopDistance = loop != nullptr && m_model.m_mode == Model::Constantly ? 0
                            : head->m_samplesToSwitch < 0                          ? -1
                                                                                   : head->m_samplesToSwitch - start;
    bungee.m_startMode = (int) m_model.m_startMode;
    bungee.m_basic = loop != nullptr && (loop->m_flags & Model::BasicEdition) != 0;
    bungee.m_nonRealtime = isNonRealtime();
    // Position within the section: 18 in a section starting at 16 gives 2.
    bungee.m_position = juce::jmax(0.0, half.position - half.sectionStart);

    bungee.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, start, count));

    if (loop != nullptr)
    {
        applyGain(buffer, start, count, loop->m_gain);
        m_lastTempoFactor = loop->m_tempoFactor;
        m_lastTempoFactorValid = true;
    }
}

void Processor::applyGain(juce::AudioBuffer<float>& buffer, int start, int count, float gain) const
{
    if (gain == 1.0f || buffer.hasBeenCleared())
        return;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGain(c, start, count, gain);
}

void Processor::playPreview(juce::AudioBuffer<float>& buffer)
{
    // This copy keeps the loop alive when m_spPreview is cleared below.
    auto const loop = m_spPreview;
    auto const n = buffer.getNumSamples();
    if (loop->m_status != Model::Playable)
    {
        m_spPreview = nullptr;
        buffer.clear();
        return;
    }
    if (!loop->isOneShot())
    {
        auto* reader = loop->getReader();
        auto const tempo = (double) loop->getTempo();
        if (m_previewRestart && reader != nullptr)
        {
            reader->requestLoopLength(0); // whole bars
            // Samples to quarter notes: 88200 samples at 44100 Hz last 2 seconds, which at tempo
            // 120 makes 4.
            reader->m_loopPoints = { 0.0,
                                     (double) reader->m_wholeBarLength.load() / reader->sampleRate / (60.0 / tempo) };
            m_previewPosition = 0.0;
        }
        // The preview runs on its own clock at the loop's own tempo, untransposed and independent
        // of the play head.
        auto& bungee = *m_bungee;
        bungee.m_playing = true;
        bungee.m_tempo = (int) tempo;
        bungee.m_semitones = 0;
        bungee.m_resetOnTrigger = false;
        bungee.m_forcedRestart = 0;
        bungee.m_stopDistance = -1;
        bungee.m_startMode = 1;
        bungee.m_basic = false;
        bungee.m_position = m_previewPosition;
        bungee.m_spSource = loop;
        loop->setLooping(true);
        bungee.getNextAudioBlock(juce::AudioSourceChannelInfo(buffer));
        if (tempo > 0.0 && m_model.m_sampleRate > 0.0)
        {
            // At tempo 120 and 44100 Hz, 441 samples advance the position by 0.01 / 0.5 = 0.02
            // quarter notes. The remainder then wraps it at the loop's end.
            m_previewPosition += n / m_model.m_sampleRate / (60.0 / tempo);
            auto const end = reader != nullptr ? reader->m_loopPoints.ppqEnd : 0.0;
            if (end > 0.0)
                m_previewPosition = std::fmod(m_previewPosition, end);
        }
        applyGain(buffer, 0, n, loop->m_gain);
        m_previewRestart = false;
        return;
    }

    buffer.clear();
    auto* transport = loop->getTransport();
    if (transport == nullptr)
        return;
    if (m_previewRestart)
    {
        transport->setPosition(0.0);
        // Together with the rewind, lets the shot sound from the first sample of this block.
        loop->m_oneShotStart = 0;
        if (!transport->isPlaying())
            transport->start();
        m_previewRestart = false;
        m_model.mixOneShots(buffer);
        return;
    }
    // Reaching the end finishes the preview by itself; the block stays silent.
    if (transport->getCurrentPosition() >= transport->getLengthInSeconds())
    {
        m_spPreview = nullptr;
        return;
    }
    m_model.mixOneShots(buffer);
}
} // namespace aloop
