/*
 * Renders one audio file of the list, as a loop or a one-shot, and reports its tempo, length and
 * read position. Sound comes from a position source that switches between the file's reader and a
 * decoded copy in memory, and passes through a resampler when the file and device rates differ; a
 * one-shot pulls the same position source through a transport. A reader must be attached and the
 * loop prepared before a block holds anything but silence. Loop renders, seeks and source swaps
 * hold the file entry's lock; where the model's mutex is needed too, it is taken second, and
 * keeping that order avoids a deadlock.
 */
#include "aloop/Model.h"

#include "kormi/Highlander.h"
#include "kormi/crypto/AESFileInputSource.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>

namespace aloop
{
Model::Loop::Loop(Model* model, juce::File const& file, unsigned int status)
    : m_pModel(model), m_spFilePool(HighlanderRef<kormi::FilePool>::addRef()), m_file(file), m_status(status)
{
    // The entry's m_lock guards the reader and the sources built on it; the destructor hands the
    // entry back to the pool.
    m_pFileEntry = m_spFilePool->addRef(file);
    // The model doubles as the format manager the thumbnail opens files with; 512 file samples
    // make one thumbnail point.
    m_thumbnail = std::make_unique<juce::AudioThumbnail>(512, *model, model->m_thumbnailCache);
    m_thumbnail->addChangeListener(this);
}

Model::Loop::~Loop()
{
    // The order matters: the transport and the resampler hold plain pointers to the position
    // source, so they go first. The position source owns the reader source, which in turn deletes
    // the reader. The file entry goes back last, once nothing here reads the file.
    m_thumbnail->removeChangeListener(this);
    m_thumbnail->setSource(nullptr);
    m_thumbnail.reset();
    m_spTransport.reset();
    m_spResampler.reset();
    m_spPositionSource.reset();
    m_spFilePool->release(m_pFileEntry);
}

void Model::Loop::attachReader(std::unique_ptr<Reader> reader)
{
    // Plain pointers are kept before ownership moves on: the reader source deletes the reader (the
    // true below), and the position source owns the reader source. Both pointers stay valid as
    // long as that reader source is not removed.
    m_pReader = reader.get();
    m_spPositionSource = std::make_shared<kormi::MultiPositionableAudioSource>();
    auto source = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    m_pReaderSource = source.get();
    m_spPositionSource->add(std::move(source));
    m_pOutput = m_spPositionSource.get();
}

void Model::Loop::setChord(int pitchClass, int type)
{
    m_root = pitchClass;
    m_chordType = type;
}

namespace
{
// The largest tempo factor a loop takes, in percent: above it the loop's tempo in beats
// per minute no longer fits the player's figures.
constexpr int kMaximumTempoFactor = 10000;
} // namespace

// The bar test takes the percentage as a fraction, so 150 is tried as 1.5. It applies to loops
// playable in their own right: a nonzero m_savedStatus marks one that plays merely because it is a
// one-shot. Without a reader or a base tempo, the range tests alone decide.
juce::String Model::Loop::checkTempoFactor(int percent) const
{
    if (percent <= 0)
        return "the tempo factor " + juce::String(percent) + " % of " + m_file.getFileName() + " is not positive";
    if (percent > kMaximumTempoFactor)
        return "the tempo factor " + juce::String(percent) + " % of " + m_file.getFileName() + " is above "
               + juce::String(kMaximumTempoFactor) + " %";
    // A one-shot shorter than a bar plays its whole file whatever the tempo.
    if (m_status == Playable && m_savedStatus == 0 && m_pReader != nullptr && m_pReader->m_baseTempo > 0.0
        && m_pReader->getBarsAt(percent / 100.0) == 0)
        return "at a tempo factor of " + juce::String(percent) + " % one bar is longer than the loop "
               + m_file.getFileName();
    return {};
}

bool Model::Loop::setTempoFactor(int percent)
{
    // An unchanged factor succeeds without a check, a recalculation or a notification.
    if (percent == m_tempoFactor)
        return true;
    auto const problem = checkTempoFactor(percent);
    if (problem.isNotEmpty())
    {
        spdlog::error("Tempo factor refused: {0}", problem.toStdString());
        return false;
    }
    m_tempoFactor = percent;
    if (m_pReader != nullptr && m_pReader->m_baseTempo > 0.0)
    {
        // The reader's length is read by renders under the file's lock.
        juce::ScopedLock file(m_pFileEntry->m_lock);
        // The base tempo is passed with the new fraction, not the tempo last in force, so going
        // from 200 to 50 asks for 0.5 of the base.
        m_pReader->setTempo(m_pReader->m_baseTempo, percent / 100.0);
        if (m_savedStatus != 0 && m_pReader->m_wholeBarLength == 0)
            m_pReader->playWholeFile();
    }
    // The file's lock is already released here, so listeners may call back into the loop. The
    // member's address tells them what changed.
    m_pModel->notify(this, &m_tempoFactor);
    return true;
}

void Model::Loop::prepareToPlay(int blockSize, double sampleRate)
{
    if (m_status != Playable || m_pReader == nullptr)
        return;

    // The stretch worker may be reading this loop (under the file's lock) and the
    // player's block may be reading the in-memory copy (under the model's mutex): the
    // sources are swapped under both, the file is read under the file's lock.
    bool const loadIntoMemory =
        vantelo::Settings::getBool(vantelo::Settings::Id::audio_loops_audio_load) || isOneShot();
    if (!loadIntoMemory)
    {
        // The reader source becomes current before the memory source is removed, so the position
        // source is not left pointing at a deleted one. The buffer is emptied after that, because
        // the memory source refers to it without a copy.
        if (m_pMemorySource != nullptr)
        {
            juce::ScopedLock file(m_pFileEntry->m_lock);
            juce::ScopedLock model(m_pModel->m_mutex);
            m_spPositionSource->setCurrent(m_pReaderSource);
            m_spPositionSource->remove(m_pMemorySource);
            m_pMemorySource = nullptr;
        }
        m_memory.setSize(0, 0);
        juce::ScopedLock file(m_pFileEntry->m_lock);
        // readBridge() takes its frames from this cache when there is no copy in memory.
        m_pReader->fillStartCache();
    }
    else if (m_pMemorySource == nullptr)
    {
        // Decoding is slow and takes the file's lock slice by slice, so it runs before the two
        // locks below are held for the swap. A loop already in memory skips this branch and is not
        // decoded again.
        decodeIntoMemory();
        auto memory = std::make_unique<juce::MemoryAudioSource>(m_memory, false, false);
        juce::ScopedLock file(m_pFileEntry->m_lock);
        juce::ScopedLock model(m_pModel->m_mutex);
        m_pMemorySource = memory.get();
        m_spPositionSource->add(std::move(memory));
        m_spPositionSource->setCurrent(m_pMemorySource);
    }
    prepareOutput(blockSize, sampleRate);
}

void Model::Loop::decodeIntoMemory()
{
    static constexpr int SLICE_FRAMES_S = 1 << 16;
    auto const channels = juce::jmin(2, (int) m_pReader->numChannels);
    int length = 0;
    {
        // A pending length is applied first, so the copy has the length that renders will use. For
        // 150000 frames the slices below are 65536, 65536 and 18928 long.
        juce::ScopedLock file(m_pFileEntry->m_lock);
        m_pReader->applyLoopLength();
        length = (int) m_pReader->lengthInSamples;
    }
    // At least one silent frame is allocated, even for a length of zero.
    m_memory.setSize(channels, juce::jmax(1, length));
    m_memory.clear();
    for (int done = 0; done < length; done += SLICE_FRAMES_S)
    {
        juce::ScopedLock file(m_pFileEntry->m_lock);
        // AudioFormatReader::read scales integer samples to -1..1 and clears what it cannot fill.
        m_pReader->read(&m_memory, done, juce::jmin(SLICE_FRAMES_S, length - done), done, true, channels > 1);
    }
}

void Model::Loop::prepareOutput(int blockSize, double sampleRate)
{
    // File frames consumed per device frame: a 48000 Hz file on a 32000 Hz device gives 1.5. Equal
    // rates bypass the resampler altogether.
    auto const ratio = m_pReader->sampleRate / sampleRate;
    if (ratio == 1.0)
    {
        m_spResampler.reset();
        m_pOutput = m_spPositionSource.get();
    }
    else
    {
        // An existing resampler is kept and just gets the new ratio. The false leaves ownership of
        // the position source with the loop.
        if (m_spResampler == nullptr)
            m_spResampler = std::make_shared<juce::ResamplingAudioSource>(m_spPositionSource.get(), false,
                                                                          (int) m_pReader->numChannels);
        m_spResampler->setResamplingRatio(ratio);
        m_pOutput = m_spResampler.get();
    }
    m_pOutput->prepareToPlay(blockSize, sampleRate);
    if (m_spTransport != nullptr)
        m_spTransport->prepareToPlay(blockSize, sampleRate);
    // Until this is set, getNextAudioBlock() gives silence and readBridge() gives no frames.
    m_prepared = true;
}

void Model::Loop::releaseResources()
{
    if (m_status != Playable || m_pReader == nullptr)
        return;
    if (m_pOutput != nullptr)
        m_pOutput->releaseResources();
    if (m_spTransport != nullptr)
        m_spTransport->releaseResources();
    if (m_pMemorySource != nullptr)
    {
        juce::ScopedLock file(m_pFileEntry->m_lock);
        juce::ScopedLock model(m_pModel->m_mutex);
        // As when preparing, the reader source takes over before the memory source goes, and the
        // buffer behind it is emptied last.
        m_spPositionSource->setCurrent(m_pReaderSource);
        m_spPositionSource->remove(m_pMemorySource);
        m_pMemorySource = nullptr;
    }
    m_memory.setSize(0, 0);
    m_prepared = false;
}

void Model::Loop::getNextAudioBlock(juce::AudioSourceChannelInfo const& info)
{
    // The lock is held for the whole render, so seeks, tempo changes and source swaps fall between
    // blocks. The pending length is applied before the test on lengthInSamples, which therefore
    // sees the new value.
    juce::ScopedLock lock(m_pFileEntry->m_lock);
    // A length and looping the player asked for are taken here, where nothing reads the
    // reader or its source.
    if (m_pReader != nullptr)
        m_pReader->applyLoopLength();
    if (m_spPositionSource != nullptr && m_spPositionSource->isLooping() != m_looping.load())
        m_spPositionSource->setLooping(m_looping.load());
    // The reader's source wraps its position modulo the length: a loop without a whole
    // bar plays silence rather than dividing by zero.
    if (m_status != Playable || m_pOutput == nullptr || !m_prepared || m_pReader->lengthInSamples <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }
    m_pOutput->getNextAudioBlock(info);
}

// Whole beats per minute, rounded down: 98.7 gives 98. Zero stands for no usable tempo, and the
// position calculations refuse it. The limit comes before the cast because converting a double
// outside the range of int is undefined.
int Model::Loop::getTempo() const
{
    if (m_pReader == nullptr)
        return 0;
    auto const tempo = m_pReader->m_tempo.load();
    if (!std::isfinite(tempo))
        return 0;
    return (int) juce::jlimit(0.0, (double) std::numeric_limits<int>::max(), tempo);
}

juce::int64 Model::Loop::getLengthInSamples() const
{
    return m_pReader != nullptr ? m_pReader->getPlayedLength() : 0;
}

int Model::Loop::getNumChannels() const
{
    // Files with more than two channels count as stereo, and so does a loop without a reader.
    return m_pReader != nullptr && m_pReader->numChannels == 1 ? 1 : 2;
}

double Model::Loop::getSampleRateRatio() const
{
    // The ratio counts when the resampler is the current output; in other cases file frames and
    // device frames are the same.
    return m_spResampler != nullptr && m_pOutput == m_spResampler.get() && m_pModel->m_sampleRate > 0.0
               ? m_pReader->sampleRate / m_pModel->m_sampleRate
               : 1.0;
}

juce::int64 Model::Loop::getNextReadPosition() const
{
    if (m_spPositionSource == nullptr)
        return 0;
    juce::ScopedLock file(m_pFileEntry->m_lock);
    return m_spPositionSource->getNextReadPosition();
}

void Model::Loop::setNextReadPosition(juce::int64 position)
{
    // The stretch worker's restart: renders and the preparing thread's source swap use
    // the same source under the file's lock. Never the audio thread.
    if (m_spPositionSource == nullptr)
        return;
    juce::ScopedLock file(m_pFileEntry->m_lock);
    m_spPositionSource->setNextReadPosition(position);
}

void Model::Loop::setNextReadPPQPosition(double beats)
{
    auto const tempo = (double) getTempo();
    if (m_pReader == nullptr || tempo <= 0.0)
        return;
    // Positions count frames at the file's own rate, not the device's: at 44100 Hz and 120 beats
    // per minute, beat 4 is frame 88200.
    setNextReadPosition((juce::int64) std::llround(m_pReader->sampleRate * (60.0 / tempo) * beats));
}

void Model::Loop::setLooping(bool looping)
{
    // The player's block: only asked for; getNextAudioBlock takes it under the file's lock.
    m_looping = looping;
}

juce::AudioPlayHead::LoopPoints Model::Loop::getLoopPoints() const
{
    return m_pReader != nullptr ? m_pReader->m_loopPoints : juce::AudioPlayHead::LoopPoints {};
}

juce::int64 Model::Loop::getLoopLengthInSamples() const
{
    return m_pReader != nullptr ? m_pReader->m_loopLength.load() : 0;
}

bool Model::Loop::triggerResetsPosition() const
{
    return (m_flags & RetriggerRestarts) != 0;
}

int Model::Loop::readBridge(double beats, juce::AudioBuffer<float>& dest, int frames)
{
    // Audio thread: only the in-memory copy or the reader's start cache, never the disk,
    // and never the read position the stretch worker moves.
    auto const tempo = (double) getTempo();
    if (m_status != Playable || m_pReader == nullptr || tempo <= 0.0 || !m_prepared)
        return 0;
    auto const start = (double) std::llround(m_pReader->sampleRate * (60.0 / tempo) * beats);
    auto const step = getSampleRateRatio();
    bool const memory = m_pMemorySource != nullptr;
    auto const available = memory ? m_memory.getNumSamples() : m_pReader->getCachedFrames();
    auto const channels = juce::jmin(2, dest.getNumChannels());
    auto const sourceChannels = memory ? m_memory.getNumChannels() : (int) m_pReader->numChannels;
    // Interpolation needs the frame after the current one, so a start on the last available frame
    // or beyond gives nothing.
    if (start < 0.0 || start + 1.0 >= available || sourceChannels <= 0)
        return 0;

    int done = 0;
    for (; done < juce::jmin(frames, dest.getNumSamples()); ++done)
    {
        // Linear interpolation between neighbouring file frames: with start 1000 and step 1.5,
        // output frame 3 falls at 1004.5, halfway between frames 1004 and 1005.
        auto const at = start + done * step;
        auto const i = (int) at;
        // The result can be shorter than asked; the caller learns from the returned count how many
        // frames were written.
        if (i + 1 >= available)
            break;
        auto const fraction = (float) (at - i);
        for (int c = 0; c < channels; ++c)
        {
            // A mono source feeds both output channels.
            auto const sc = juce::jmin(c, sourceChannels - 1);
            auto const a = memory ? m_memory.getSample(sc, i) : m_pReader->getCachedSample(sc, i);
            auto const b = memory ? m_memory.getSample(sc, i + 1) : m_pReader->getCachedSample(sc, i + 1);
            dest.setSample(c, done, a + (b - a) * fraction);
        }
    }
    return done;
}

void Model::Loop::setOneShot(bool on)
{
    if (on == isOneShot())
        return;
    if (on)
    {
        // The flag is set first because prepareToPlay() below asks isOneShot() when it decides to
        // decode into memory.
        m_flags |= OneShot;
        if (m_status == NoTempo || m_status == TooShort)
        {
            if (m_pReader == nullptr)
                return;
            juce::ScopedLock file(m_pFileEntry->m_lock);
            // A loop without a usable tempo or a whole bar gets a nominal 120 beats per minute so
            // that it can play. Its former status is saved below for the switch back.
            m_pReader->setTempo(120.0, 1.0);
            // A one-shot shorter than one bar (a single hit) plays its whole file.
            if (m_pReader->m_wholeBarLength == 0)
                m_pReader->playWholeFile();
            m_savedStatus = m_status;
            m_status = Playable;
        }
        if (m_status == Playable && m_pReader != nullptr)
        {
            // The transport is set up in a local variable and published at the end under the
            // model's mutex, so the player's block meets it fully prepared. With no read-ahead, it
            // renders on the thread that calls it.
            auto transport = std::make_shared<juce::AudioTransportSource>();
            transport->setSource(m_spPositionSource.get(), 0, nullptr, m_pReader->sampleRate,
                                 juce::jmin(2, (int) m_pReader->numChannels));
            {
                // The stretch worker may still be rendering the loop it played last.
                juce::ScopedLock file(m_pFileEntry->m_lock);
                // Both are cleared: with the request left on, the next render would turn looping
                // on again.
                m_looping = false;
                m_spPositionSource->setLooping(false);
            }
            if (m_pModel->m_blockSize != 0)
            {
                prepareToPlay(m_pModel->m_blockSize, m_pModel->m_sampleRate);
                // prepareToPlay() prepares just the transport held in m_spTransport, which this
                // one is not yet.
                transport->prepareToPlay(m_pModel->m_blockSize, m_pModel->m_sampleRate);
            }
            juce::ScopedLock lock(m_pModel->m_mutex);
            m_pModel->m_oneShots.push_back(this);
            m_spTransport = std::move(transport);
        }
    }
    else
    {
        m_flags &= ~(unsigned int) OneShot;
        if (m_status != FileNotFound)
        {
            // The transport leaves the loop under the mutex but is detached and destroyed after
            // it, so the audio thread does not wait for that.
            std::shared_ptr<juce::AudioTransportSource> dropped;
            {
                juce::ScopedLock lock(m_pModel->m_mutex);
                auto& shots = m_pModel->m_oneShots;
                shots.erase(std::remove(shots.begin(), shots.end(), this), shots.end());
                dropped = std::move(m_spTransport);
            }
            if (dropped != nullptr)
                dropped->setSource(nullptr);
            // Zero means nothing was saved, as zero is also Playable. A loop that had no tempo
            // becomes unplayable again here.
            if (m_savedStatus != 0)
            {
                m_status = m_savedStatus;
                m_savedStatus = 0;
            }
        }
    }
    m_pModel->notify(this, &m_flags);
}

void Model::Loop::trigger(int offset)
{
    if (m_spTransport == nullptr)
        return;
    // A retrigger while playing just rewinds. The offset is used up by the next mixOneShots(),
    // which sets it back to zero.
    m_spTransport->setPosition(0.0);
    m_oneShotStart = offset;
    if (!m_spTransport->isPlaying())
        m_spTransport->start();
}

void Model::Loop::stopOneShot()
{
    auto const transport = m_spTransport;
    if (transport == nullptr || !transport->isPlaying() || m_pReader == nullptr)
        return;
    transport->setSource(nullptr);
    // The same source is attached again so that a later trigger has something to play; the new
    // attachment is prepared if the model is.
    transport->setSource(m_spPositionSource.get(), 0, nullptr, m_pReader->sampleRate,
                         juce::jmin(2, (int) m_pReader->numChannels));
    if (m_pModel->m_blockSize != 0)
        transport->prepareToPlay(m_pModel->m_blockSize, m_pModel->m_sampleRate);
}

void Model::Loop::prepareWaveform()
{
    // A file the guarded opener refused is never handed to the thumbnail's own reader.
    if (m_waveformRequests++ != 0 || m_pReader == nullptr)
        return;
    // The thumbnail owns this input source and reads the file through it, apart from m_pReader.
    m_thumbnail->setSource(new kormi::crypto::AESFileInputSource(
        m_file, [] { return std::make_unique<vantelo::Resource::AESHandler>(vantelo::Resource::AudioLoop); }));
}

void Model::Loop::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Progress in drawing the waveform is passed on as a change of the loop, with the thumbnail as
    // the thing changed.
    if (source == m_thumbnail.get())
        m_pModel->notify(this, m_thumbnail.get());
}
} // namespace aloop
