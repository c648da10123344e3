/*
 * Plays one channel of a FluidSynth node that other instruments may share, and saves and restores
 * the choice of file, preset and effects. set() claims a free channel on a shareable node of the
 * same file, or makes a new node. MIDI is queued on that node, and processBlock() copies the
 * channel's stereo pair out of the block the node has already rendered. The node reports preset
 * and effect changes back through the listener callbacks, which keep the copies that
 * getStateInformation() writes and onPrepared() applies again. m_lock guards the node pointer and
 * the held-note record and is taken before the node's own m_cs; FluidSynth::m_lock guards the
 * channel claims.
 */
#include "vantelo/plugins/SFInstrument.h"

#include "kormi/Deleter.h"
#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/ChannelMix.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/plugins/SoundfontList.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace vantelo
{
namespace
{
using ListLock = FluidSynth::ScopedLockType;

// The version written to new states and the highest one the reader accepts: 1 and 2 are read, 3 is
// refused.
constexpr uint32_t kStateVersion = 2;
constexpr char kTagState[] = "SFLD";
constexpr char kTagStrings[] = "SGTB";
constexpr char kTagProgram[] = "PRGM";
constexpr char kTagReverb[] = "RVRB";
constexpr char kTagChorus[] = "CHRS";
// Four 32-bit fields: the version at byte 0, a number the reader ignores at 4, the state tag at 8
// and the length of all chunks at 12.
constexpr int kHeaderSize = 16;
// A four-byte tag followed by the 32-bit size of the body, which does not count these eight bytes.
constexpr int kChunkHeaderSize = 8;

// Assembles the value from single bytes, low byte first, so it depends on neither the machine's
// byte order nor the alignment of p. The bytes 10 27 00 00 (hex) give 0x2710, which is 10000. The
// caller must make sure that four bytes are there.
uint32_t readU32(uint8_t const* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

int32_t readI32(uint8_t const* p) noexcept
{
    return (int32_t) readU32(p);
}

// The bits are copied with memcpy because reading an integer through a float pointer is undefined
// in C++.
float readF32(uint8_t const* p) noexcept
{
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Tags are stored as exactly four bytes, without the terminating zero of the literal.
void writeTag(juce::MemoryOutputStream& out, char const* tag)
{
    out.write(tag, 4);
}

/*  Reads a bare state. Every length comes from the data and is checked against it:
    a chunk running past the end ends the walk, a record shorter than its size is
    skipped, and the path is read only inside the string table.
*/
bool readBareState(uint8_t const* data, int size, juce::File& file, sf::Program& program, sf::Reverb& reverb,
                   sf::Chorus& chorus)
{
    // Twelve bytes are the least that hold the version and the tag. A false return leaves all the
    // output arguments as the caller set them.
    if (size < 12 || readU32(data) > kStateVersion || std::memcmp(data + 8, kTagState, 4) != 0)
        return false;
    // Version and tag were right but there is no room for the length field, so this counts as a
    // valid state without chunks.
    if (size < kHeaderSize)
        return true;

    const int64_t available = size - kHeaderSize;
    // The stored length is clamped to the bytes really present. A negative one becomes 0 and ends
    // the walk at once; 500 stored with 103 available becomes 103.
    int64_t remaining = juce::jlimit<int64_t>(0, available, readI32(data + 12));
    uint8_t const* chunk = data + kHeaderSize;
    uint8_t const* table = nullptr;
    uint32_t tableSize = 0;

    while (remaining >= kChunkHeaderSize)
    {
        const uint32_t chunkSize = readU32(chunk + 4);
        // Compared in 64 bits against what is left after the chunk header, so a huge size cannot
        // wrap round. With 20 bytes remaining, a body of 12 fits and one of 13 ends the walk;
        // chunks read before that keep their effect.
        if ((int64_t) chunkSize > remaining - kChunkHeaderSize)
            break;
        uint8_t const* body = chunk + kChunkHeaderSize;
        if (chunkSize >= 1)
        {
            if (std::memcmp(chunk, kTagStrings, 4) == 0)
            {
                // Only remembered here. The path is looked up when the program chunk is met, so
                // the string table has to come before it in the data.
                table = body;
                tableSize = chunkSize;
            }
            else if (std::memcmp(chunk, kTagReverb, 4) == 0 && chunkSize >= sizeof(sf::Reverb))
            {
                reverb.on = readI32(body);
                reverb.roomsize = readF32(body + 4);
                reverb.damp = readF32(body + 8);
                reverb.width = readF32(body + 12);
                reverb.level = readF32(body + 16);
            }
            else if (std::memcmp(chunk, kTagChorus, 4) == 0 && chunkSize >= sizeof(sf::Chorus))
            {
                chorus.on = readI32(body);
                chorus.nr = readI32(body + 4);
                chorus.level = readF32(body + 8);
                chorus.speed = readF32(body + 12);
                chorus.depth = readF32(body + 16);
                chorus.type = readI32(body + 20);
            }
            else if (std::memcmp(chunk, kTagProgram, 4) == 0 && chunkSize >= sizeof(sf::Program))
            {
                // The name is a byte offset into the string table, not an index of strings.
                program.name = readU32(body);
                program.bank = readI32(body + 4);
                program.program = readI32(body + 8);

                juce::String path;
                if (table != nullptr && program.name < tableSize)
                {
                    auto const* start = reinterpret_cast<char const*>(table + program.name);
                    const size_t limit = tableSize - program.name;
                    // The search for the terminating zero stops at the end of the table, so a last
                    // string without one is cut there and not read beyond.
                    const size_t length = strnlen(start, limit);
                    path = kormi::textFromBytes(start, length);
                }

                juce::File found;
                // A relative path is not turned into a File; found then stays empty and the lookup
                // by file name below takes over.
                if (juce::File::isAbsolutePath(path))
                    found = juce::File(path);
                if (path.isEmpty() || !found.existsAsFile())
                {
                    // A file that has moved can still be found by its bare name in the SoundFont
                    // list. For "/old/place/Piano.sf2" the list is asked for "Piano.sf2". When the
                    // list has no match, the stored path is kept even though no file is there.
                    const auto name = path.fromLastOccurrenceOf("/", false, false);
                    juce::File listed;
                    if (auto* list = SoundfontList::m_pInstance.load(); list != nullptr && name.isNotEmpty())
                        listed = list->findByFileName(name);
                    if (listed != juce::File())
                        found = listed;
                }
                file = found;
            }
        }
        // Unknown tags and records that are too short also arrive here and are stepped over by
        // their stated size, without padding between chunks.
        chunk = body + chunkSize;
        remaining -= kChunkHeaderSize + (int64_t) chunkSize;
    }
    return true;
}
} // namespace

SFInstrument::SFInstrument() : VInstrument(nullptr) {}

SFInstrument::~SFInstrument()
{
    // Has to come before the pointer is dropped: the node holds this object as a listener and the
    // channel as taken.
    leaveNode();
    m_spSynth.reset();
}

// ---- Node ------------------------------------------------------------------------------

void SFInstrument::leaveNode()
{
    // Gives the channel back but leaves m_spSynth set; the caller replaces or resets it
    // afterwards.
    auto const& node = m_spSynth;
    if (node == nullptr)
        return;
    {
        // The releases are queued while the channel is still claimed, so they cannot cut off notes
        // of the instrument that takes the channel next.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        releaseHeldLocked();
    }
    node->removeListener(this);
    const int channel = getChannel();
    // set() searches and claims the flags under this same lock. Flags count from 0 and channels
    // from 1, so channel 3 clears flag 2.
    const ListLock listLock(FluidSynth::m_lock);
    if (channel >= 1 && channel <= FluidSynth::kChannels)
        node->m_channelUsed[(size_t) (channel - 1)] = false;
}

// A null file keeps the node and changes the preset alone. A file equal to the node's, ignoring
// case, keeps both node and channel. If bank or program is -1 nothing is selected, and the node's
// present preset is taken over into m_program.
void SFInstrument::set(juce::File const* file, int bank, int program)
{
    if (file == nullptr && m_spSynth == nullptr)
        return;

    if (file != nullptr
        && (m_spSynth == nullptr || !m_spSynth->getFile().getFullPathName().equalsIgnoreCase(file->getFullPathName())))
    {
        leaveNode();

        std::shared_ptr<FluidSynth> node;
        int channel = 0;
        {
            // Held from the search to the claim, so that two instruments cannot take the same free
            // channel.
            const ListLock listLock(FluidSynth::m_lock);
            for (auto* candidate : FluidSynth::m_instances)
            {
                if (!candidate->isShareable()
                    || !candidate->getFile().getFullPathName().equalsIgnoreCase(file->getFullPathName()))
                    continue;
                auto it = std::find(candidate->m_channelUsed.begin(), candidate->m_channelUsed.end(), false);
                if (it == candidate->m_channelUsed.end())
                    continue;
                // The list holds plain pointers, so a node whose last owner has just let go may
                // still be in it. Taking a strong reference fails for such a node, and the flag is
                // set only once that reference is held.
                auto strong = candidate->weak_from_this().lock();
                if (strong == nullptr)
                    continue;
                *it = true;
                // If flags 0 and 1 are taken and flag 2 is free, the instrument gets channel 3.
                channel = (int) (it - candidate->m_channelUsed.begin()) + 1;
                node = std::move(strong);
                break;
            }
        }

        bool created = false;
        if (node == nullptr)
        {
            node = mtd::make_shared<FluidSynth>(*file, true);
            {
                const ListLock listLock(FluidSynth::m_lock);
                node->m_channelUsed[0] = true;
            }
            channel = 1;
            created = true;
        }

        // Before any of this instrument's MIDI can reach the node: a node whose groups do
        // not reach the channel grows first.
        if (!created)
            node->channelTaken(channel);

        // Declared outside the locked scope so that the old node, if this was its last reference,
        // is destroyed after both locks are released.
        std::shared_ptr<FluidSynth> previous;
        {
            AudioSource::AudioBlock::Lock blockLock(true);
            std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
            previous = std::move(m_spSynth);
            m_spSynth = node;
            m_channel.store(channel, std::memory_order_relaxed);
            // Counting starts at the node's present block. If it has rendered 40 blocks,
            // processBlock() expects number 41 next, and older audio is not copied.
            m_lastBlock = node->m_renderedBlocks.load(std::memory_order_acquire);
        }
        previous.reset();

        // A node made here still needs a place in the audio graph; a shared one is left where it
        // is.
        if (created)
            if (auto* graph = IAudioGraph::m_pInstance.load(); graph != nullptr && graph->audioRoot() != nullptr)
                node->setAudioParent(graph->audioRoot(), -1);

        node->addListener(this);
        m_path = file->getFullPathName();
    }

    // Never null here: a null file without a node returned at the top, and any other way through
    // has a node.
    auto& node = *m_spSynth;
    const int channel = getChannel();
    if (bank != -1 && program != -1)
    {
        // A node that is not prepared selects nothing yet: keep the choice, so that
        // onPrepared applies it once the synthesiser exists.
        if (!node.setProgram(channel, bank, program) && node.synth() == nullptr)
        {
            m_program.bank = bank;
            m_program.program = program;
        }
    }
    else
    {
        // No full choice was given, so the instrument adopts what the node already plays on this
        // channel. If the node has no answer, m_program stays as it was.
        int b = 0, p = 0;
        if (node.getProgram(channel, b, p))
        {
            m_program.bank = b;
            m_program.program = p;
        }
    }
}

// ---- MIDI --------------------------------------------------------------------------------

void SFInstrument::send(juce::MidiMessage const& message, int, int samplePosition, VInstrument*)
{
    const int channel = getChannel();
    if (channel < 1 || message.getRawDataSize() < 1)
        return;
    // Works on a copy because the channel is rewritten. Status bytes 0x80 to 0xEF carry a channel:
    // a note on with 0x90 sent to an instrument on channel 5 is queued as 0x94. System messages
    // from 0xF0 up go through unchanged.
    juce::MidiMessage copy(message);
    const auto status = copy.getRawData()[0];
    if (status >= 0x80 && status < 0xF0)
        copy.setChannel(channel);

    // Keeps set() from swapping the node between the check, the queueing and the record below.
    // Until the node is loaded, messages are dropped and not recorded.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    auto* node = m_spSynth.get();
    if (node == nullptr || !node->isLoaded())
        return;
    {
        std::lock_guard<kormi::PIRecursiveMutex> nodeLock(node->m_cs);
        node->addPending(copy, samplePosition);
    }
    // Recorded after the message is queued and still under m_lock, so releaseHeldLocked() finds
    // what the node was really sent.
    Host::set(copy, -1, nullptr);
}

void SFInstrument::shiftNote(int from, int to, int samplePosition) noexcept
{
    const int channel = getChannel();
    if (channel < 1 || channel > 16 || from < 0 || from > 127 || to < 0 || to > 127)
        return;
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    auto* node = m_spSynth.get();
    if (node == nullptr || !node->isLoaded())
        return;
    {
        std::lock_guard<kormi::PIRecursiveMutex> nodeLock(node->m_cs);
        node->addPending(FluidSynth::shiftMessage(channel, from, to), samplePosition);
    }
    // The held-note record releases the note by the key it now answers to.
    if (m_channels[(size_t) channel].m_counts[(size_t) from] > 0)
    {
        // When key 60 is shifted to 62 while held, the record moves from 60 to 62, and a later
        // release sends its note off for 62. A key that is not held leaves the record alone.
        eventOff(channel, from);
        eventOn(channel, to);
    }
}

// The caller must hold m_lock. Ends what the record says is held and then empties the record, so a
// second call sends nothing for the same notes.
void SFInstrument::releaseHeldLocked()
{
    auto* node = m_spSynth.get();
    const int channel = getChannel();
    if (node == nullptr || channel < 1 || channel > 16)
        return;
    auto const& held = m_channels[(size_t) channel];
    {
        std::lock_guard<kormi::PIRecursiveMutex> nodeLock(node->m_cs);
        // Entries 0 to 127 are keys; 128, 129 and 130 stand for the pedal controllers 64, 66 and
        // 67. Entry 129, for example, is released by sending controller 66 with value 0.
        for (int entry = held.m_lowest; entry <= juce::jmin(held.m_highest, 130); ++entry)
        {
            // A count above 1 still gives a single note off or pedal release.
            if (held.m_counts[(size_t) entry] < 1)
                continue;
            if (entry < 128)
                node->addPending(juce::MidiMessage::noteOff(channel, entry, (juce::uint8) 0), 0);
            else
                node->addPending(juce::MidiMessage::controllerEvent(channel,
                                                                    entry == 128   ? 64
                                                                    : entry == 129 ? 66
                                                                                   : 67,
                                                                    0),
                                 0);
        }
    }
    Host::reset();
}

void SFInstrument::releaseEvents(int)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    releaseHeldLocked();
}

void SFInstrument::getChannelEventsState(
    kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>& out) const
{
    // A channel outside the range leaves out untouched. The copy is made under m_lock, so it
    // cannot catch a change halfway.
    const int channel = getChannel();
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    if (channel >= 1 && channel < (int) m_channels.size())
        out = m_channels[(size_t) channel];
}

// ---- Rendering ---------------------------------------------------------------------------

void SFInstrument::prepareToPlay(double newSampleRate, int newBlockSize)
{
    m_preparedSampleRate = newSampleRate;
    m_preparedBlockSize = newBlockSize;
    auto* engine = Highlander<AudioEngine>::m_pInstance.load();
    // Without an engine the answer is true; otherwise it is the lowest bit of the engine's layer
    // mask.
    m_async.store(engine == nullptr || (engine->layerMask() & 1u) != 0, std::memory_order_relaxed);
    // The hosting node's asyncProcess() answers with it.
    AudioSource::graphChanged();
}

// Renders nothing itself: it adds this channel's share of the node's last block to the buffer. The
// early returns leave the buffer as it came, so it is not cleared here.
void SFInstrument::processBlock(juce::AudioBuffer<float>& buffer)
{
    auto* node = m_spSynth.get();
    if (node == nullptr)
        return;

    // The count after the highest value is 1, not 0.
    const uint64_t expected = m_lastBlock == std::numeric_limits<uint64_t>::max() ? 1 : m_lastBlock + 1;
    // Read with acquire before the dry buffer is touched, so the samples seen are not older than
    // the count.
    const uint64_t rendered = node->m_renderedBlocks.load(std::memory_order_acquire);
    const int channel = getChannel();
    auto const* dry = node->m_dry.get();
    // After block 7 only block 8 is copied. If the node still stands at 7 or is already at 9,
    // nothing is added, and the count found becomes the new starting point.
    if (rendered != expected || dry == nullptr || channel < 1 || buffer.getNumChannels() < 2)
    {
        // The node rendered no block, or more than one, since the last copy: one block
        // of silence resynchronises.
        m_lastBlock = rendered;
        return;
    }

    // Stored before the test for a sounding voice. Otherwise a silent channel would fall out of
    // step and lose the first block in which it sounds again.
    m_lastBlock = expected;
    // A channel without a sounding voice has a silent pair: nothing to add.
    if ((node->m_soundingChannels.load(std::memory_order_relaxed) & (1u << (channel - 1))) == 0)
        return;
    const int samples = juce::jmin(buffer.getNumSamples(), dry->getNumSamples());
    // The dry buffer holds a stereo pair for each channel in order: channel 1 uses 0 and 1,
    // channel 3 uses 4 and 5.
    channel_mix::addChannels(buffer, 0, *dry, 2 * channel - 2, 2, samples, 1.0f);
}

// ---- Names and description -----------------------------------------------------------

const juce::String SFInstrument::getName() const
{
    auto const& node = m_spSynth;
    if (node == nullptr)
        return "?";
    if (node->hasFailed())
        return kErrorName;
    // A preset the file does not hold: the file names the instrument.
    auto const name = node->getPresetName(m_program.bank, m_program.program);
    return name.isNotEmpty() ? name : node->getFile().getFileNameWithoutExtension();
}

void SFInstrument::fillInPluginDescription(juce::PluginDescription& description) const
{
    auto const& node = m_spSynth;
    description.name = kPluginName;
    if (node == nullptr)
        description.descriptiveName = "?";
    else if (node->hasFailed())
        description.descriptiveName = kErrorName;
    else
        description.descriptiveName = getName();
    description.pluginFormatName = "RUVI";
    description.category = "Synth";
    description.manufacturerName = "kormion";
    description.version = "1.0.0";
    // Empty without a node, and a description with an empty identifier yields a placeholder when
    // PluginsManager makes a plug-in from it.
    description.fileOrIdentifier = node != nullptr ? node->getFile().getFullPathName() : juce::String();
    description.deprecatedUid = kDeprecatedUid;
    description.uniqueId = kUniqueId;
    description.isInstrument = true;
    description.numInputChannels = 0;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}

// ---- State ---------------------------------------------------------------------------------

void SFInstrument::getStateInformation(juce::MemoryBlock& destData)
{
    // The chunks are gathered in a stream of their own because the header in front of them states
    // their total length.
    juce::MemoryOutputStream chunks;
    const auto path = m_path.toUTF8();
    // Counts UTF-8 bytes with the terminating zero, not characters. "/a.sf2" gives 7, so its chunk
    // takes 8 + 7 = 15 bytes.
    const auto pathBytes = (uint32_t) std::strlen(path.getAddress()) + 1;
    // The string table goes first, since the reader needs it when it reaches the program chunk.
    writeTag(chunks, kTagStrings);
    chunks.writeInt((int) pathBytes);
    chunks.write(path.getAddress(), pathBytes);

    writeTag(chunks, kTagProgram);
    chunks.writeInt((int) sizeof(sf::Program));
    // Offset 0 in the string table, as the path is the only string there.
    chunks.writeInt(0);
    chunks.writeInt(m_program.bank);
    chunks.writeInt(m_program.program);
    // Two more zeros make the body five 32-bit values. What is written must fill the size stated
    // above, or the reader would look for the next chunk in the wrong place.
    chunks.writeInt(0);
    chunks.writeInt(0);

    writeTag(chunks, kTagReverb);
    chunks.writeInt((int) sizeof(sf::Reverb));
    chunks.writeInt(m_reverb.on);
    chunks.writeFloat(m_reverb.roomsize);
    chunks.writeFloat(m_reverb.damp);
    chunks.writeFloat(m_reverb.width);
    chunks.writeFloat(m_reverb.level);

    writeTag(chunks, kTagChorus);
    chunks.writeInt((int) sizeof(sf::Chorus));
    chunks.writeInt(m_chorus.on);
    chunks.writeInt(m_chorus.nr);
    chunks.writeFloat(m_chorus.level);
    chunks.writeFloat(m_chorus.speed);
    chunks.writeFloat(m_chorus.depth);
    chunks.writeInt(m_chorus.type);

    // Appends to whatever destData already holds instead of replacing it.
    juce::MemoryOutputStream out(destData, true);
    out.writeInt((int) kStateVersion);
    out.writeInt(1);
    writeTag(out, kTagState);
    // With the path "/a.sf2" the chunks take 15 + 28 + 28 + 32 = 103 bytes, and the whole state 16
    // + 103 = 119.
    out.writeInt((int) chunks.getDataSize());
    out.write(chunks.getData(), chunks.getDataSize());
}

// Outputs whose chunk is absent keep the caller's values, so a true result does not mean that a
// file or preset was found.
bool SFInstrument::readStateInformation(void const* data, int size, juce::File& file, sf::Program& program,
                                        sf::Reverb& reverb, sf::Chorus& chorus)
{
    if (data == nullptr || size < 12)
        return false;

    // A state wrapped the way VST3 component states are: binary XML whose
    // "IComponent" child holds the bytes in base 64.
    if (auto xml = kormi::parseBinaryXml(data, (size_t) size))
    {
        for (auto* child : xml->getChildIterator())
        {
            // The first matching child decides the result, even when its content cannot be
            // decoded. XML without such a child falls through and is tried as a bare state.
            if (!child->getTagName().equalsIgnoreCase("IComponent"))
                continue;
            juce::MemoryBlock decoded;
            // The size is passed on as an int, so anything larger is refused before the cast.
            if (!kormi::fromBase64(child->getAllSubText().trim(), decoded)
                || decoded.getSize() > (size_t) std::numeric_limits<int>::max())
                return false;
            return readBareState(static_cast<uint8_t const*>(decoded.getData()), (int) decoded.getSize(), file, program,
                                 reverb, chorus);
        }
    }
    return readBareState(static_cast<uint8_t const*>(data), size, file, program, reverb, chorus);
}

void SFInstrument::setStateInformation(const void* data, int sizeInBytes)
{
    juce::File file;
    sf::Program program;
    sf::Reverb reverb;
    sf::Chorus chorus;
    readStateInformation(data, sizeInBytes, file, program, reverb, chorus);

    set(&file, program.bank, program.program);
    if (m_spSynth != nullptr)
    {
        // Read after set(), which may have moved the instrument to another channel.
        const int channel = getChannel();
        // The values go to the node, and onEffectChanged() stores them in this object when the
        // node reports them.
        m_spSynth->setEffect(channel, reverb, nullptr);
        m_spSynth->setEffect(channel, chorus, nullptr);
    }
}

// ---- Listener ------------------------------------------------------------------------------

void SFInstrument::notifySource()
{
    if (auto* source = getSource())
        source->notifyInstrumentChanged();
}

void SFInstrument::onSountfontChanged(juce::File const&, int channel, int bank, int program)
{
    // A shared node reports changes on all its channels, so those of other instruments are
    // filtered out here.
    if (channel != getChannel())
        return;
    m_program.bank = bank;
    m_program.program = program;
    notifySource();
}

void SFInstrument::onEffectChanged(int channel, sf::Reverb const& reverb, void const*)
{
    if (channel == getChannel())
        m_reverb = reverb;
}

void SFInstrument::onEffectChanged(int channel, sf::Chorus const& chorus, void const*)
{
    if (channel == getChannel())
        m_chorus = chorus;
}

// Completes what set() could not do on a node without a synthesiser: the kept preset and effects
// are applied to the one that now exists.
void SFInstrument::onPrepared(FluidSynth* synth)
{
    if (synth == nullptr)
        return;
    const int channel = getChannel();
    // Copies, so that the values sent are those held on entry even if a call below leads back into
    // onEffectChanged(), which overwrites the members.
    const sf::Reverb reverb = m_reverb;
    const sf::Chorus chorus = m_chorus;
    synth->setProgram(channel, m_program.bank, m_program.program);
    synth->setEffect(channel, reverb, nullptr);
    synth->setEffect(channel, chorus, nullptr);
}
} // namespace vantelo
