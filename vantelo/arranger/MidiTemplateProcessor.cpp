/*
 * Builds a two-bar template from a MIDI file and, in each audio block, works out which pitches
 * should sound for the keys now held. createStyle parses the file and setTemplate installs the
 * result; from then on processBlock notes the incoming keys, picks a tick, lets computeWanted fill
 * a velocity per pitch and sends the differences from what already sounds. The tick comes from the
 * host's position when synced, otherwise from the cursor, which is stepped at the end of the
 * block. m_lock guards the template, key states and cursor, and resetCursor, releaseOutput and
 * computeWanted expect their caller to hold it. The saved state carries the template file's own
 * bytes, so loading a state parses them again through createStyle.
 */
#include "vantelo/arranger/MidiTemplateProcessor.h"

#include "kormi/Strings.h"
#include "vantelo/plugins/DefaultInstanceFactory.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>

namespace vantelo
{
namespace
{
constexpr char const* kReference = "Reference";
constexpr char const* kTemplate = "Template";
constexpr int kDefaultTempo = 120;
// Slots 0 to 127 of a channel's counts are keys, so this index lies just past them.
constexpr int kSustain = 128; // event id of controller 64
// Bytes set aside in the scratch buffer before playback, so that ordinary blocks can add events
// without allocating.
constexpr size_t kMidiReserve = 4096;

bool isPedal(juce::MidiMessage const& message)
{
    if (!message.isController())
        return false;
    int const n = message.getControllerNumber();
    return n == 64 || n == 66 || n == 67;
}

/** Little-endian reader over a block that never reads past its end. */
class Reader
{
public:
    Reader(uint8_t const* data, size_t size) : m_data(data), m_size(size) {}

    bool read(void* out, size_t bytes)
    {
        // Comparing with what is left, instead of adding to the position, cannot overflow on a
        // huge length from the data. With 10 bytes and position 8, a read of 4 fails and consumes
        // nothing.
        if (bytes > m_size - m_position)
            return false;
        std::memcpy(out, m_data + m_position, bytes);
        m_position += bytes;
        return true;
    }
    template <class T>
    bool number(T& out)
    {
        uint8_t bytes[sizeof(T)];
        if (!read(bytes, sizeof(T)))
            return false;
        // Assembling the value byte by byte gives the same result on any host byte order: 01 02 00
        // 00 becomes 513. On a short read the caller's variable keeps its earlier value.
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= (uint64_t) bytes[i] << (8 * i);
        out = (T) value;
        return true;
    }
    // Returns a pointer into the block itself, not a copy, so it is good only while the caller's
    // data lives. A length of 0 succeeds and moves nothing.
    uint8_t const* take(size_t bytes)
    {
        if (bytes > m_size - m_position)
            return nullptr;
        auto const* at = m_data + m_position;
        m_position += bytes;
        return at;
    }

private:
    uint8_t const* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The writing counterpart of Reader::number: lowest byte first, appended to what the block already
// holds.
template <class T>
void putNumber(juce::MemoryBlock& block, T value)
{
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = (uint8_t) ((uint64_t) value >> (8 * i));
    block.append(bytes, sizeof(T));
}
} // namespace

void MidiTemplateProcessor::registerKind()
{
    DefaultInstanceFactory::addKind(FORMAT_NAME, [] { return std::make_unique<MidiTemplateProcessor>(); });
}

MidiTemplateProcessor::MidiTemplateProcessor()
    : ProcessorDefaults(BusesProperties()
                            .withInput("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // The cursor's implementation keeps its steps in line with m_clock, which is declared before
    // m_cursor and so is built before it and destroyed after it.
    m_cursor.setImpl(std::make_unique<Cursor::Audio>(m_cursor, &m_clock));
    auto sync = std::make_unique<juce::AudioParameterBool>(juce::ParameterID("sync_to_host", 1), "Sync To Host", true);
    auto sustain =
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID("apply_on_sustain", 1), "Apply On Sustain", false);
    // The plain pointers are taken before the moves below hand the parameters to the processor,
    // which owns them from then on.
    m_pSyncToHost = sync.get();
    m_pApplyOnSustain = sustain.get();
    addHostedParameter(std::move(sync));
    addHostedParameter(std::move(sustain));
    m_scratch.ensureSize(kMidiReserve);
}

MidiTemplateProcessor::~MidiTemplateProcessor() = default;

void MidiTemplateProcessor::fillInPluginDescription(juce::PluginDescription& description) const
{
    description.name = FORMAT_NAME;
    description.descriptiveName = DESCRIPTIVE_NAME;
    description.pluginFormatName = FORMAT_NAME;
    description.uniqueId = 0;
    description.isInstrument = false;
}

juce::String MidiTemplateProcessor::extractName(juce::File const& file)
{
    auto const name = file.getFileNameWithoutExtension();
    // The test is case-sensitive and cuts at the first dot: "t01.Slow.Arp.mid" gives "Slow.Arp",
    // while "tune.mid" has no dot left once its extension is gone and gives "".
    if (name.length() >= 3 && name.startsWith("t") && name.contains("."))
        return name.fromFirstOccurrenceOf(".", false, false);
    return {};
}

std::shared_ptr<Style> MidiTemplateProcessor::getTemplate() const
{
    // The returned copy keeps the style alive for the caller even if setTemplate replaces it right
    // afterwards.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_spStyle;
}

// ---- Template ------------------------------------------------------------------------------

std::shared_ptr<Style> MidiTemplateProcessor::createStyle(juce::InputStream& stream, juce::File const* file)
{
    // Parsing consumes the stream, so its starting point is kept for reading the raw bytes again
    // at the end.
    auto const start = stream.getPosition();
    juce::MidiFile midiFile;
    // A time format of 0 or below is not ticks per quarter note (negative means SMPTE frames), and
    // bars could not be laid out from it.
    if (!midiFile.readFrom(stream, true) || midiFile.getNumTracks() != 1 || midiFile.getTimeFormat() <= 0)
        return nullptr;

    auto* track = new Track();
    // Holds the track until the style takes it, so the early returns below free it.
    std::unique_ptr<Track> owned(track);
    kormi::midi::TimeSignature signature;
    bool signatureSeen = false;
    int tempo = kDefaultTempo;
    for (auto const* event : *midiFile.getTrack(0))
    {
        auto const& message = event->message;
        if (message.isNoteOnOrOff() || isPedal(message))
        {
            track->m_events.addEvent(message);
        }
        else if (message.isTimeSignatureMetaEvent())
        {
            // A second time signature refuses the file even if it equals the first, since both
            // bars are built with one signature.
            if (signatureSeen)
                return nullptr;
            signatureSeen = true;
            int numerator = 4, denominator = 4;
            message.getTimeSignatureInfo(numerator, denominator);
            if (numerator < 1 || denominator < 1)
                return nullptr;
            signature = { numerator, denominator };
        }
        else if (message.isTempoMetaEvent())
        {
            double const seconds = message.getTempoSecondsPerQuarterNote();
            // The last tempo in the file wins. The result is cut to whole beats per minute, at
            // least 1: 0.5 seconds gives 120, 0.7 seconds gives 85.
            if (seconds > 0.0)
                tempo = juce::jmax(1, (int) (60.0 / seconds));
        }
    }
    // Links each note-on to its note-off. computeWanted needs that link for a note's end and
    // treats a note without one as silent.
    track->m_events.updateMatchedPairs();

    auto style = std::make_shared<Style>();
    style->m_ppq = (unsigned) midiFile.getTimeFormat();
    style->m_tempo = tempo;
    style->m_events.addEvent(juce::MidiMessage::tempoMetaEvent(60000000 / tempo).withTimeStamp(0));
    style->m_events.addEvent(
        juce::MidiMessage::timeSignatureMetaEvent(signature.m_numerator, signature.m_denominator).withTimeStamp(0));
    track->setName(kTemplate);
    style->addTrack(owned.release(), true);
    // The order matters: section 0 is read as the reference and section 1 as the pattern wherever
    // the sections are used. Each is one bar long, starting at bars 1 and 2.
    if (style->addSection(kReference, 1, 1, signature) == nullptr
        || style->addSection(kTemplate, 2, 1, signature) == nullptr)
        return nullptr;
    style->createInstructions();
    style->updateSectionIterators(nullptr);

    // Members change only from here on, after the last possible refusal, so a failed load leaves
    // the previous data and name in place.
    juce::MemoryBlock data;
    stream.setPosition(start);
    stream.readIntoMemoryBlock(data);
    m_data = std::move(data);
    if (file != nullptr)
        m_name = extractName(*file);
    return style;
}

void MidiTemplateProcessor::setTemplate(std::shared_ptr<Style> style)
{
    // Both sections are indexed without further checks during playback, so a shorter style must be
    // stopped here. Null passes and removes the template.
    if (style != nullptr && style->m_sections.size() < 2)
    {
        jassertfalse;
        spdlog::error("A midi template needs a Reference and a Template section");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_spStyle, style);
        // Keys held across the change are forgotten, while m_output is kept because the next block
        // needs it to know which notes to end.
        m_input.reset();
        m_releasePending = true;
        resetCursor();
    }
    // The old template is released here, outside the lock.
}

void MidiTemplateProcessor::resetCursor()
{
    if (m_spStyle == nullptr)
        return;
    // A tempo of 0 is raised to 1 before it reaches the cursor.
    m_cursor.m_pImpl->setTempo((unsigned) juce::jmax(1, (int) m_spStyle->m_tempo));
    m_cursor.reset(m_spStyle.get(), m_spStyle->m_sections[1], 0);
}

// ---- Processing ------------------------------------------------------------------------------

void MidiTemplateProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The cursor reads its rate and block size from the clock, so both are set before the cursor
    // goes back to the start.
    m_clock.m_rate = sampleRate;
    m_clock.m_block = samplesPerBlock;
    m_scratch.ensureSize(kMidiReserve);
    m_input.reset();
    m_output.reset();
    m_releasePending = false;
    resetCursor();
}

void MidiTemplateProcessor::releaseOutput(juce::MidiBuffer& out)
{
    // Sends one note-off per sounding pitch, then clears the record, so calling it again with
    // nothing new sounding adds no events.
    auto const& record = m_output.m_channels[0];
    for (int pitch = 0; pitch < 128; ++pitch)
        if (record.m_counts[(size_t) pitch] > 0)
            out.addEvent(juce::MidiMessage(0x80, pitch, 0), 0);
    m_output.reset();
}

void MidiTemplateProcessor::computeWanted(Style const& style, double tick)
{
    // Cleared before any return, so a style without tracks leaves all pitches unwanted and the
    // caller ends what sounds.
    m_wanted.fill(0);
    auto const* reference = style.m_sections[0];
    auto const* pattern = style.m_sections[1];
    if (style.m_tracks.empty())
        return;
    auto const& events = style.m_tracks[0]->m_events;
    // The same distance into the reference bar as the tick is into the pattern bar. With the bars
    // starting at 0 and 1920, tick 2400 maps to 480.
    double const referenceTick = reference->m_start + tick - pattern->m_start;
    auto sounds = [](kormi::midi::EventHolder const* holder, double at) {
        // A note-on with velocity 0 counts as a note-off here. The span includes the start tick
        // but not the end tick, so of two notes that touch, just the later one sounds at the join.
        if (!holder->m_message.isNoteOn(false) || holder->m_pMatched == nullptr)
            return false;
        return holder->tick() <= at && at < holder->m_pMatched->tick();
    };

    auto const& keys = m_input.m_channels[0];
    for (int key = 0; key < 128; ++key)
    {
        if (keys.m_counts[(size_t) key] <= 0)
            continue;
        // The first reference note sounding at this place, in event order, serves the key. The
        // break at the section's end relies on the events being sorted by tick.
        int referenceNote = -1;
        for (auto const* holder : events)
        {
            if (holder->tick() >= reference->m_end)
                break;
            if (holder->tick() >= reference->m_start && sounds(holder, referenceTick))
            {
                referenceNote = holder->m_message.getNoteNumber();
                break;
            }
        }
        // Where the reference bar has a rest, the key contributes nothing, even if the pattern has
        // notes there.
        if (referenceNote < 0)
            continue;
        // Key 64 over reference note 60 gives 4, so a pattern note 67 goes out as 71.
        int const offset = key - referenceNote;
        int const played = keys.m_events[(size_t) key].velocity;
        for (auto const* holder : events)
        {
            if (holder->tick() > tick)
                break;
            // The Reference bar's notes share this event list and are skipped by their earlier
            // start.
            if (holder->tick() < pattern->m_start || !sounds(holder, tick))
                continue;
            // A note moved outside 0 to 127 is dropped rather than folded back into range.
            int const pitch = holder->m_message.getNoteNumber() + offset;
            if (pitch < 0 || pitch > 127)
                continue;
            // Pattern velocity 100 passes the played velocity on unchanged; 80 played at 110 gives
            // 88, and 127 played at 127 gives 161, capped to 127.
            int const velocity = juce::jmin(127, (int) (holder->m_message.getVelocity() / 100.0 * played));
            // When several keys ask for the same pitch the loudest wins. The floor of 1 keeps a
            // very soft note from reading as 0, which means silent.
            m_wanted[(size_t) pitch] = juce::jmax(m_wanted[(size_t) pitch], juce::jmax(1, velocity));
        }
    }
}

void MidiTemplateProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto const* style = m_spStyle.get();
    if (style == nullptr)
    {
        // With no template the host's messages pass through untouched, and the notes of the
        // removed one are ended once.
        if (m_releasePending)
        {
            releaseOutput(midi);
            m_releasePending = false;
        }
        return;
    }

    bool hostPlays = false;
    double hostQuarters = 0.0;
    if (auto* head = getPlayHead())
        if (auto const position = head->getPosition())
        {
            // The host's tempo is followed even while it is stopped, cut to a whole number: 128.7
            // becomes 128. Values below 1 are ignored.
            if (auto const bpm = position->getBpm(); bpm.hasValue() && *bpm >= 1.0)
                m_cursor.m_pImpl->setTempo((unsigned) *bpm);
            if (auto const quarters = position->getPpqPosition(); quarters.hasValue() && position->getIsPlaying())
            {
                hostPlays = true;
                // Hosts may report a negative position before the song start; it is held at 0 so
                // that the remainder below cannot be negative.
                hostQuarters = juce::jmax(0.0, *quarters);
            }
        }

    // The whole block is taken in before anything is decided, so a key or pedal change counts from
    // sample 0 wherever it falls. Keys are tracked even while the template does not apply, so
    // notes already held start the pattern once the pedal goes down.
    for (auto const metadata : midi)
    {
        auto const message = metadata.getMessage();
        if (auto* entry = m_input.set(message, 0, nullptr); entry != nullptr && message.isNoteOn(false))
            entry->velocity = message.getVelocity();
    }

    bool const onSustain = m_pApplyOnSustain->get();
    bool const applies = !onSustain || m_input.m_channels[0].m_counts[(size_t) kSustain] > 0;

    m_scratch.clear();
    for (auto const metadata : midi)
    {
        auto const message = metadata.getMessage();
        // With "Apply On Sustain" the pedal acts as a switch and is not passed on; without it, it
        // goes through like other controllers.
        bool const sustain = message.isControllerOfType(64);
        if (sustain && (onSustain || !applies))
            continue;
        if (applies && message.isNoteOnOrOff())
            continue;
        m_scratch.addEvent(message, metadata.samplePosition);
    }
    // These note-offs enter the scratch buffer before the new note-ons. Events at the same sample
    // keep their order of adding, so a pitch that ends and restarts here is not cut off.
    if (m_releasePending || !applies)
    {
        releaseOutput(m_scratch);
        m_releasePending = false;
    }
    if (!applies)
    {
        // The return comes before the cursor is stepped, so it stays where it was while the pedal
        // is up.
        midi.swapWith(m_scratch);
        return;
    }

    auto const* pattern = style->m_sections[1];
    bool const synced = m_pSyncToHost->get() && hostPlays;
    double tick = m_cursor.m_frameStart;
    if (synced)
    {
        // One loop is the Template bar plus its echo section, when it has one.
        double length = (double) pattern->m_end - pattern->m_start;
        if (pattern->m_pEcho != nullptr)
            length += (double) pattern->m_pEcho->m_end - pattern->m_pEcho->m_start;
        double const position = hostQuarters * style->m_ppq;
        // At 480 ticks per quarter and a loop of 1920, quarter 5.5 is tick 2640, which lands 720
        // ticks into the pattern. The test for an empty loop avoids a remainder by zero, which is
        // not a number.
        tick = pattern->m_start + (length > 0.0 ? std::fmod(position, length) : 0.0);
    }
    computeWanted(*style, tick);

    // Only changes are sent: a pitch that sounds and is still wanted gets no event, even if its
    // wanted velocity differs now. m_output must be updated with each event, since the next block
    // and releaseOutput rely on it.
    auto& sounding = m_output.m_channels[0];
    for (int pitch = 0; pitch < 128; ++pitch)
    {
        bool const wanted = m_wanted[(size_t) pitch] > 0;
        bool const on = sounding.m_counts[(size_t) pitch] > 0;
        if (on && !wanted)
        {
            m_scratch.addEvent(juce::MidiMessage(0x80, pitch, 0), 0);
            m_output.eventOff(0, pitch);
        }
        else if (wanted && !on)
        {
            m_scratch.addEvent(juce::MidiMessage(0x90, pitch, m_wanted[(size_t) pitch]), 0);
            m_output.eventOn(0, pitch);
        }
    }
    midi.swapWith(m_scratch);

    // When synced, the host's position sets the place, so the cursor is left alone. Otherwise it
    // moves only after this block's notes are chosen, which lets a first key sound the pattern's
    // very first tick.
    if (!synced)
    {
        bool held = false;
        auto const& keys = m_input.m_channels[0];
        for (int key = 0; key < 128 && !held; ++key)
            held = keys.m_counts[(size_t) key] > 0;
        if (!held)
        {
            // With no key held the cursor goes back to the start, so the next key begins the
            // pattern from its first tick.
            m_cursor.m_totalTicks = 0.0;
            m_cursor.set(pattern->m_start, pattern);
        }
        else
        {
            // A block that crosses a beat is two frames.
            ++m_cursor;
            if (m_cursor.m_remainder > 0.0)
                ++m_cursor;
        }
    }
}

// ---- State -----------------------------------------------------------------------------------

void MidiTemplateProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto const name = m_name.toRawUTF8();
    // The length counts UTF-8 bytes, not characters, plus the zero byte. A name "Arp" is stored
    // with length 4, and with no template data the whole state takes 32 bytes.
    auto const nameBytes = std::strlen(name);
    putNumber<uint32_t>(destData, STATE_VERSION);
    putNumber<uint64_t>(destData, (uint64_t) nameBytes + 1);
    destData.append(name, nameBytes + 1);
    putNumber<uint32_t>(destData, m_pSyncToHost->get() ? 1u : 0u);
    putNumber<uint32_t>(destData, m_pApplyOnSustain->get() ? 1u : 0u);
    putNumber<uint64_t>(destData, (uint64_t) m_data.getSize());
    if (m_data.getSize() > 0)
        destData.append(m_data.getData(), m_data.getSize());
}

void MidiTemplateProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    Reader reader(static_cast<uint8_t const*>(data), (size_t) sizeInBytes);
    uint32_t version = 0, sync = 0, sustain = 0;
    uint64_t nameLength = 0, dataSize = 0;
    uint8_t const* name = nullptr;
    uint8_t const* bytes = nullptr;
    // The fields are read in the order they were written, stopping at the first failure. Both
    // 64-bit lengths are compared with the block's size before they are narrowed to size_t, so a
    // huge value cannot wrap into a small one.
    bool const whole = reader.number(version) && reader.number(nameLength) && nameLength <= (uint64_t) sizeInBytes
                       && (name = reader.take((size_t) nameLength)) != nullptr && reader.number(sync)
                       && reader.number(sustain) && reader.number(dataSize) && dataSize <= (uint64_t) sizeInBytes
                       && (dataSize == 0 || (bytes = reader.take((size_t) dataSize)) != nullptr);
    if (version != STATE_VERSION || !whole)
    {
        spdlog::error("Failed to read the midi template state: {0}",
                      version != STATE_VERSION ? "unknown version" : "truncated data");
        return;
    }

    // The name up to its zero byte.
    auto const* end = static_cast<uint8_t const*>(std::memchr(name, 0, (size_t) nameLength));
    // A name field without a zero byte is taken whole.
    m_name = kormi::textFromBytes(name, end != nullptr ? (size_t) (end - name) : (size_t) nameLength);

    // A switch that already has the stored value is skipped, so the host is told of real changes
    // only. Any non-zero number counts as on.
    for (auto [parameter, value] : { std::pair { m_pSyncToHost, sync }, std::pair { m_pApplyOnSustain, sustain } })
        if (parameter->get() != (value != 0))
            parameter->setValueNotifyingHost(value != 0 ? 1.0f : 0.0f);

    if (dataSize == 0)
        return;
    // The stream reads the caller's bytes in place, which is enough because createStyle makes its
    // own copy. Passing no file keeps the name restored above.
    juce::MemoryInputStream stream(bytes, (size_t) dataSize, false);
    if (auto style = createStyle(stream, nullptr))
        setTemplate(std::move(style));
}
} // namespace vantelo
