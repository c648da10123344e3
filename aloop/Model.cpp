/*
 * Keeps the list of loops, turns audio files into loops, picks the loop that fits the held keys
 * and chord, and mixes the playing one-shots. A file passes from a search over extensions to
 * decryption and a guarded reader; tempo, time signature and chord then decide its status, and a
 * file that fails still becomes a loop that carries the reason. The mutex covers the lists and the
 * scratch buffer, while opening, decoding and list notifications happen outside it. A nonzero
 * block size marks the model as prepared, and loops opened in that state are prepared at once.
 */
#include "aloop/Model.h"

#include "kormi/Highlander.h"
#include "kormi/InputMemoryMappedStream.h"
#include "kormi/Strings.h"
#include "kormi/audio/GuardedWavOpener.h"
#include "kormi/crypto/AESInputStream.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace aloop
{
namespace
{
// For a C chord over E this gives E when the bass option is on and C when it is off.
int chordPitchClass(vantelo::Chord const& chord, unsigned int options)
{
    if (chord.m_hasBass && (options & Model::OPTION_BASS_NOTE_S) != 0)
        return chord.m_bass.pitchClass();
    return chord.m_root.pitchClass();
}

// Keys outside 0 to 127 count as not held, which also keeps the index within the counts.
bool isKeyHeld(Model::Keys const& keys, int key)
{
    // Any channel: a key struck on channel 5 selects its loop as one struck on channel 1.
    for (auto const& record : keys.m_channels)
        if (key >= 0 && key < 128 && record.m_counts[(size_t) key] > 0)
            return true;
    return false;
}
} // namespace

// Chord-type id 2 is the major chord written without a suffix; loops count it as "maj".
int Model::chordTypeId(vantelo::Chord const& chord)
{
    // Needs a chord that has a scale; the callers here pass chords for which isChord() held.
    auto const id = chord.m_pScale->m_id;
    return id == 2 ? 3 : id;
}

Model::Model()
{
    // The model itself is the format manager given to the file opener and to each loop's
    // thumbnail, so the formats must be known before a loop is made.
    registerBasicFormats();
}

Model::~Model()
{
    // The one-shot list holds plain pointers into the loops, so it is emptied first. The release
    // pool is the last member declared and is therefore destroyed before the thumbnail cache and
    // the mutex.
    juce::ScopedLock lock(m_mutex);
    m_oneShots.clear();
    m_loops.clear();
}

bool Model::findFileIgnoreExtension(juce::File& file, juce::File* folder)
{
    // An existing file wins even when a folder is given. Otherwise the order of the extensions
    // decides: with Beat.wav and Beat.flac both present, Beat.wav is taken. The file is left as it
    // was when nothing is found.
    if (file.existsAsFile())
        return true;
    for (auto const* extension : { ".wav", ".aiff", ".flac" })
    {
        auto const candidate = folder != nullptr ? folder->getChildFile(file.getFileName()).withFileExtension(extension)
                                                 : file.withFileExtension(extension);
        if (candidate.existsAsFile())
        {
            file = candidate;
            return true;
        }
    }
    return false;
}

bool Model::parseKeyword(juce::String const& name, juce::String const& keyword, juce::String& value)
{
    // The value runs from the keyword to the next underscore: "Groove_T120_CAm" with "_T" gives
    // "120". The search is case-sensitive and stops at the first occurrence; an empty value counts
    // as not found.
    auto const index = name.indexOf(keyword);
    if (index < 0)
        return false;
    value = name.substring(index + keyword.length()).upToFirstOccurrenceOf("_", false, false);
    return value.isNotEmpty();
}

bool Model::parseTempo(juce::String const& value, int& tempo)
{
    // Leading digits are enough, so "120bpm" gives 120. At most four digits are converted, which
    // keeps the number far from overflowing. Values outside 40 to 240 are refused, and tempo is
    // then unchanged.
    auto const digits = value.initialSectionContainingOnly("0123456789");
    if (digits.isEmpty() || digits.length() > 4)
        return false;
    auto const parsed = digits.getIntValue();
    if (parsed < 40 || parsed > 240)
        return false;
    tempo = parsed;
    return true;
}

bool Model::parseTimesignature(juce::String const& value, kormi::midi::TimeSignature& signature)
{
    kormi::midi::TimeSignature parsed;
    // File names cannot hold a slash, so "3.4" stands for 3/4. Parsing into a local leaves the
    // caller's signature alone on failure.
    if (!parsed.parse(value.replaceCharacter('.', '/')))
        return false;
    signature = parsed;
    return true;
}

bool Model::parseChord(juce::String const& value, vantelo::Chord& chord)
{
    vantelo::Chord parsed;
    // Text that parses but is not a chord is refused too, and the caller's chord keeps its value.
    if (!parsed.parse(value) || !parsed.isChord())
        return false;
    chord = parsed;
    return true;
}

std::shared_ptr<Model::Loop> Model::keep(std::shared_ptr<Loop> loop)
{
    // The pool takes its reference before the loop is handed out, so it already holds one when
    // another thread first sees the loop.
    m_releasePool.add(loop);
    return loop;
}

std::shared_ptr<Model::Loop> Model::createLoop(juce::File const& file, bool)
{
    return keep(openLoop(file));
}

// The result is a loop in every case; callers read m_status to learn whether it can play.
std::shared_ptr<Model::Loop> Model::openLoop(juce::File const& file)
{
    auto stream = std::make_unique<kormi::crypto::AESInputStream>(
        new kormi::InputMemoryMappedStream(file), new vantelo::Resource::AESHandler(vantelo::Resource::AudioLoop));
    // The error text has to be read here, because the opener takes the stream over below.
    if (stream->getErrorText().isNotEmpty())
    {
        auto loop = std::make_shared<Loop>(this, file, CannotOpen);
        loop->m_message = stream->getErrorText();
        return loop;
    }

    juce::String error;
    auto formatReader = kormi::GuardedWavOpener::open(*this, std::move(stream), error);
    if (formatReader == nullptr)
    {
        spdlog::error("Cannot open the audio loop {0}: {1}", file.getFullPathName().toStdString(), error.toStdString());
        auto loop = std::make_shared<Loop>(this, file, CannotOpen);
        loop->m_message = error;
        return loop;
    }

    auto reader = std::make_unique<Reader>(std::shared_ptr<juce::AudioFormatReader>(std::move(formatReader)));
    double metadataTempo = 0.0;
    for (auto const& value : reader->metadataValues.getAllValues())
    {
        if (value.startsWith("Tempo:"))
        {
            // Six is the length of "Tempo:", so "Tempo:120" gives 120. The first such value ends
            // the search, whatever number it holds.
            metadataTempo = kormi::toDouble(value.substring(6));
            break;
        }
    }

    auto loop = std::make_shared<Loop>(this, file, Playable);
    loop->attachReader(std::move(reader));
    auto* r = loop->m_pReader;

    auto const name = file.getFileNameWithoutExtension();
    auto const folder = file.getParentDirectory().getFileName();
    // The file name is asked before its folder. A keyword in the name whose value does not parse
    // also falls through to the folder, so one folder name can serve many files.
    auto findKeyword = [&](char const* keyword, auto&& parse) {
        juce::String value;
        if (parseKeyword(name, keyword, value) && parse(value))
            return true;
        return parseKeyword(folder, keyword, value) && parse(value);
    };

    // A positive tempo in the metadata wins over the keywords, and the 40 to 240 range of
    // parseTempo() does not apply to it.
    double tempo = metadataTempo > 0.0 ? metadataTempo : 0.0;
    if (tempo <= 0.0)
    {
        int parsed = 0;
        if (findKeyword("_T", [&](juce::String const& v) { return parseTempo(v, parsed); }))
            tempo = parsed;
    }
    if (tempo > 0.0)
    {
        // The tempo comes first because the length in whole bars, which decides between Playable
        // and TooShort, depends on it.
        r->setTempo(tempo, 1.0);
        if (r->m_wholeBarLength == 0)
            loop->m_status = TooShort;
    }
    else
        loop->m_status = NoTempo;

    if (loop->m_status == Playable)
    {
        kormi::midi::TimeSignature signature;
        if (findKeyword("_TS", [&](juce::String const& v) { return parseTimesignature(v, signature); }))
            r->setTimeSignature(signature.m_numerator, signature.m_denominator);
        // The time signature changes the length of a bar, so the test is made again: a file that
        // holds one bar of 3/4 may be too short for 4/4.
        if (r->m_wholeBarLength == 0)
            loop->m_status = TooShort;

        vantelo::Chord chord;
        if (findKeyword("_C", [&](juce::String const& v) { return parseChord(v, chord); }))
        {
            auto const pitchClass = chord.m_root.pitchClass();
            auto const type = chordTypeId(chord);
            // The loop starts out selected by exactly its own chord: one root and, if its id fits,
            // one chord type. The range is tested first because std::bitset::set throws on an
            // index outside it.
            loop->m_notes.reset();
            loop->m_symbols.reset();
            loop->m_notes.set((size_t) pitchClass);
            if (type >= 0 && type < vantelo::Scale::IDS_COUNT_S)
                loop->m_symbols.set((size_t) type);
            loop->setChord(pitchClass, type);
            notify(loop.get(), &loop->m_notes);
        }
    }

    // The model's own prepareToPlay() reaches listed loops alone, and this one is not in the list
    // yet.
    if (m_blockSize != 0 && loop->m_status == Playable)
        loop->prepareToPlay(m_blockSize, m_sampleRate);
    return loop;
}

std::shared_ptr<Model::Loop> Model::findAndCreateLoop(juce::File const& file)
{
    auto found = file;
    if (findFileIgnoreExtension(found, nullptr))
        return createLoop(found);
    // A missing file still takes its place in the list, under the path that was asked for.
    return keep(std::make_shared<Loop>(this, file, FileNotFound));
}

void Model::append(std::shared_ptr<Loop> const& loop)
{
    // Every loop added after the first takes the next trigger key, whatever its status.
    bool nextKey = false;
    {
        juce::ScopedLock lock(m_mutex);
        if (!m_loops.empty())
        {
            // The key follows that of the last loop in the list, not the highest one in use: 24
            // gives 25, and 126 and 127 both give 127.
            loop->m_key = juce::jmin(m_loops.back()->m_key, 126) + 1;
            nextKey = true;
        }
        m_loops.push_back(loop);
    }
    if (nextKey)
        notify(loop.get(), &loop->m_key);
    notify(&m_loops);
}

std::shared_ptr<Model::Loop> Model::add(juce::File const& file)
{
    auto loop = findAndCreateLoop(file);
    append(loop);
    return loop;
}

std::shared_ptr<Model::Loop> Model::get(Keys& keys, vantelo::Chord const* chord, int* transposition)
{
    juce::ScopedLock lock(m_mutex);
    int dummy = 0;
    auto& t = transposition != nullptr ? *transposition : dummy;
    // Cleared up front, so each early return below reports no transposition.
    t = 0;

    std::shared_ptr<Loop> best;
    int bestT = 0;
    for (auto const& loop : m_loops)
    {
        if (loop->m_status != Playable || loop->isOneShot())
            continue;
        if (m_mode == Constantly)
            return loop;

        // Collects the conditions this loop meets as mode bits; the loop fits once they equal
        // m_mode, which is 2 for key, 4 for chord and 6 for both.
        unsigned int m = 0;
        if ((m_mode & ByNote) != 0 && isKeyHeld(keys, loop->m_key))
        {
            if (m_mode == ByNote)
                return loop;
            m = ByNote;
        }
        if ((m_mode & ByChord) != 0)
        {
            // Without a chord no loop can fit in a chord mode, not even one whose key is held.
            if (chord == nullptr || !chord->isChord())
                return {};
            auto const pc = chordPitchClass(*chord, m_options);
            auto const type = chordTypeId(*chord);
            bool const typeMatches =
                type >= 0 && type < vantelo::Scale::IDS_COUNT_S && loop->m_symbols.test((size_t) type);
            if (loop->m_notes.test((size_t) pc) && typeMatches)
            {
                if (m_mode == ByChord)
                    return loop;
                m |= ByChord;
            }
            else if ((m | ByChord) == m_mode && typeMatches && loop->m_root != -1)
            {
                // The shift is folded to at most six semitones either way: from root C to B, 11
                // becomes -1, and from A to D, -7 becomes 5. The loop gets here when its type
                // matches and nothing but the note is wrong.
                int candidate = pc - loop->m_root;
                if (std::abs(candidate) > 6)
                    candidate += candidate > 0 ? -12 : 12;
                bool const allowed = (candidate < 0 && candidate >= loop->m_transpositionMin)
                                     || (candidate > 0 && candidate <= loop->m_transpositionMax);
                // The smallest shift wins, and on a tie the loop nearer the top of the list. It is
                // just a candidate: a later loop that fits exactly is still returned first.
                if (allowed && (best == nullptr || std::abs(candidate) < std::abs(bestT)))
                {
                    best = loop;
                    bestT = candidate;
                }
            }
        }
        if (m == m_mode)
            return loop;
    }
    if (best != nullptr)
        t = bestT;
    return best;
}

void Model::prepareToPlay(int blockSize, double sampleRate)
{
    // Stored before the loops are prepared, since they read the model's rate when working out
    // their ratio.
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    // Loops may decode their files here: never under the mutex the audio thread takes.
    for (auto& loop : getLoops())
        loop->prepareToPlay(blockSize, sampleRate);
    juce::ScopedLock lock(m_mutex);
    m_scratch.setSize(2, blockSize);
}

void Model::releaseResources()
{
    // With the block size already zero, stopOneShot() re-attaches each source without preparing
    // its transport again. One-shots are stopped before their loop's memory is released.
    m_sampleRate = 0.0;
    m_blockSize = 0;
    for (auto& loop : getLoops())
    {
        loop->stopOneShot();
        loop->releaseResources();
    }
    juce::ScopedLock lock(m_mutex);
    m_scratch.setSize(0, 0);
}

void Model::mixOneShots(juce::AudioBuffer<float>& out)
{
    juce::ScopedLock lock(m_mutex);
    auto const n = juce::jmin(out.getNumSamples(), m_scratch.getNumSamples());
    if (n <= 0)
        return;
    for (auto* loop : m_oneShots)
    {
        auto* transport = loop->getTransport();
        if (loop->m_status != Playable || transport == nullptr || !transport->isPlaying())
            continue;
        // A trigger at offset 100 in a block of 512 renders 412 frames from frame 100 on. The
        // transport leaves the first 100 untouched, so they are cleared of what an earlier
        // one-shot left there.
        auto const k = juce::jlimit(0, n, loop->m_oneShotStart);
        if (k > 0)
            m_scratch.clear();
        juce::AudioSourceChannelInfo info(&m_scratch, k, n - k);
        transport->getNextAudioBlock(info);
        // The offset counts for the block of the trigger; following blocks play from their first
        // frame.
        loop->m_oneShotStart = 0;

        for (int c = 0; c < juce::jmin(2, out.getNumChannels()); ++c)
        {
            // A mono one-shot sounds on both sides.
            auto const source = c < loop->getNumChannels() ? juce::jmin(c, m_scratch.getNumChannels() - 1) : 0;
            // A buffer flagged as cleared holds zeros, so copying gives the same as adding. Once
            // samples are written the flag drops and later channels and one-shots are added.
            if (out.hasBeenCleared())
                out.copyFrom(c, 0, m_scratch.getReadPointer(source), n, loop->m_gain);
            else
                out.addFrom(c, 0, m_scratch, source, 0, n, loop->m_gain);
        }
    }
}

void Model::addListener(Listener* listener)
{
    // A listener registered twice is still told once.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Model::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void Model::remove(std::vector<Loop*> const& loops)
{
    std::vector<std::shared_ptr<Loop>> removed; // released after the mutex
    {
        juce::ScopedLock lock(m_mutex);
        for (auto* loop : loops)
        {
            // The plain pointer leaves the one-shot list in the same locked step as the loop, so
            // mixOneShots() does not meet a loop that is gone.
            m_oneShots.erase(std::remove(m_oneShots.begin(), m_oneShots.end(), loop), m_oneShots.end());
            for (auto it = m_loops.begin(); it != m_loops.end();)
                if (it->get() == loop)
                {
                    removed.push_back(*it);
                    it = m_loops.erase(it);
                }
                else
                    ++it;
        }
    }
    notify(&m_loops);
}

bool Model::move(int from, int to)
{
    {
        juce::ScopedLock lock(m_mutex);
        int const count = (int) m_loops.size();
        if (from < 0 || to < 0 || from >= count || to >= count || from == to)
            return false;
        // The target index counts after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
        auto loop = m_loops[(size_t) from];
        m_loops.erase(m_loops.begin() + from);
        m_loops.insert(m_loops.begin() + to, std::move(loop));
    }
    notify(&m_loops);
    return true;
}

bool Model::replace(Loop* old, std::shared_ptr<Loop> const& replacement)
{
    std::shared_ptr<Loop> released;
    {
        juce::ScopedLock lock(m_mutex);
        auto it = std::find_if(m_loops.begin(), m_loops.end(), [old](auto const& loop) { return loop.get() == old; });
        if (it == m_loops.end() || replacement == nullptr)
            return false;
        // This reference outlives the lock, so the old loop is not destroyed while the mutex is
        // held.
        released = *it;
        *it = replacement;
        auto shot = std::find(m_oneShots.begin(), m_oneShots.end(), old);
        if (shot != m_oneShots.end())
        {
            // The replacement is listed as a one-shot once, where the old one was.
            m_oneShots.erase(std::remove(m_oneShots.begin(), m_oneShots.end(), replacement.get()), m_oneShots.end());
            // The erase above may have shifted the entries, so the old loop is looked up again.
            shot = std::find(m_oneShots.begin(), m_oneShots.end(), old);
            *shot = replacement.get();
        }
    }
    notify(&m_loops);
    return true;
}

std::vector<std::shared_ptr<Model::Loop>> Model::getLoops() const
{
    juce::ScopedLock lock(m_mutex);
    // The copy shares ownership, so callers can do slow work on the loops without the mutex, even
    // while the list changes.
    return m_loops;
}

void Model::notify(void* what)
{
    // Changes made while suspended are dropped, not queued. The list is walked in place, so a
    // listener must not add or remove listeners from inside the call.
    if (m_notificationsSuspended)
        return;
    for (auto* listener : m_listeners)
        listener->propertyChanged(this, what);
}

void Model::notify(Loop* loop, void* what)
{
    if (m_notificationsSuspended)
        return;
    for (auto* listener : m_listeners)
        listener->propertyChanged(loop, what);
}
} // namespace aloop
