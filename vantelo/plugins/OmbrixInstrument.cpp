/*
 * Runs the sampler plug-in as an instrument and gives it a direct link back to the host. The
 * constructor hands the plug-in a block with the host's address, and the plug-in's side registers
 * itself through set_client(). Program changes do not reach the plug-in as MIDI: send() looks them
 * up in a table shared by all instances and leaves the slot for handleAsyncUpdate(), which loads
 * the program from the message loop. Rendering goes straight into the node's buffer and pauses
 * after a long enough stretch of silence without new MIDI.
 */
#include "vantelo/plugins/OmbrixInstrument.h"

#include "vantelo/audio/PluginRunLoop.h"

#include "kormi/JSON.h"
#include "kormi/StaticGC.h"
#include "kormi/Strings.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/ContentKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/spdlog.h>

#include <list>
#include <map>
#include <mutex>
#include <string>

namespace vantelo
{
namespace
{
/** Made once (first by the table's filling), so MIDI threads never look it up in JUCE's string pool. */
juce::Identifier const& fullPathNameKey()
{
    static juce::Identifier const key("fullPathName");
    return key;
}

// One table for all instances, indexed by program slot. A void entry means that no program file
// was found for the slot.
std::vector<juce::var>& programs()
{
    static std::vector<juce::var> table;
    return table;
}

/** The block as the plug-in takes it: JUCE's VST3 host state with the bytes as the component's. */
juce::MemoryBlock hostStateOf(ombrix::ipc::ConnectBlock const& block)
{
    // The block travels as its raw bytes, so its memory layout is part of the agreement with the
    // plug-in.
    juce::MemoryBlock bytes(&block, sizeof block);
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary(state, binary);
    return binary;
}

bool isProgramChange(juce::MidiMessage const& message)
{
    // The size is tested before the first byte is read. The mask drops the channel: 0xC3 & 0xF0 is
    // 0xC0, a program change on whichever channel.
    return message.getRawDataSize() >= 2 && (message.getRawData()[0] & 0xF0) == 0xC0;
}
} // namespace

OmbrixInstrument::OmbrixInstrument(std::unique_ptr<juce::AudioPluginInstance> instance)
    : VInstrument(std::move(instance))
{
    m_connectBlock.setToken(ombrix::ipc::ensureProcessToken());
    // The cast to the host interface comes first because that base can lie at another address than
    // the object itself. The integer has to be the address of the interface, as that is what the
    // other side will use.
    m_connectBlock.hostAddress = reinterpret_cast<std::uintptr_t>(static_cast<ombrix::ipc::host*>(this));
    m_connectBlock.clientAddress = 0;

    if (m_instance != nullptr)
    {
        // The block is never kept: the plug-in copies what it needs before the call returns.
        auto const state = hostStateOf(m_connectBlock);
        m_instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    // After one filling the table has kProgramSlots entries even if no file was found, so later
    // instances do not search the folder again.
    if (programs().empty())
        fillProgramTable();
}

OmbrixInstrument::~OmbrixInstrument()
{
    // Comes first, so that no pending program load is delivered to an object that is being
    // destroyed.
    cancelPendingUpdate();
    // The plug-in holds this object's host interface, which is gone before the wrapper's
    // own destructor runs: the plug-in goes first.
    if (m_instance != nullptr)
    {
        m_instance->releaseResources();
        PluginRunLoop::destroyInstance(m_instance);
    }
}

juce::PluginDescription OmbrixInstrument::getPseudoDescr()
{
    juce::PluginDescription d;
    d.name = "ombrix";
    d.descriptiveName = "ombrix";
    d.pluginFormatName = "VST3";
    d.category = "Instrument";
    d.manufacturerName = "Kormion";
    d.uniqueId = PluginsManager::samplerUniqueId;
    d.fileOrIdentifier = getResourcesDirectory().getChildFile("VST3").getChildFile("ombrix.vst3").getFullPathName();
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    return d;
}

// ---- Programs ------------------------------------------------------------------------

std::vector<juce::var> const& OmbrixInstrument::programTable()
{
    return programs();
}

void OmbrixInstrument::clearProgramTable()
{
    programs().clear();
}

void OmbrixInstrument::fillProgramTable()
{
    auto& table = programs();
    // All slots exist from the start, so a slot number is also its index and gaps stay void.
    table.assign(kProgramSlots, juce::var());
    StaticGC::add([] { clearProgramTable(); });

    auto const folder = getPolvaneDirectory().getChildFile("Programs").getChildFile("Polvane Audio");
    for (auto const& file : folder.findChildFiles(juce::File::findFiles, true, "*.pjson"))
    {
        int slot = -1;
        juce::String name;
        // A file without a usable slot is skipped, except the default drum kit, which goes to the
        // last slot. That is the slot send() picks for percussion. If two files claim one slot,
        // the one read later stays.
        if (!GetGMFileInfo(file, slot, name) || slot < 0 || slot >= kProgramSlots)
        {
            if (file.getFileName() != kDefaultDrumKitFile)
                continue;
            slot = kProgramSlots - 1;
        }

        juce::var parsed;
        if (auto const result = kormi::parseJSON(kormi::loadText(file), parsed, file.getFullPathName());
            result.failed())
        {
            spdlog::warn("Failed to read the program {0}: {1}", file.getFullPathName().toStdString(),
                         result.getErrorMessage().toStdString());
            continue;
        }
        if (auto* object = parsed.getDynamicObject())
        {
            // The path is added to the parsed program itself: send() compares it to spot a
            // repeated program, and loadProgram() passes it on as the file.
            object->setProperty(fullPathNameKey(), file.getFullPathName());
            table[static_cast<size_t>(slot)] = parsed;
        }
    }
}

juce::String OmbrixInstrument::currentProgramPath() const
{
    // send() may change the string from another thread, so the copy is made under the lock.
    juce::SpinLock::ScopedLockType lock(m_programLock);
    return m_currentProgramPath;
}

// Ordinary messages go on to the base class. A program change is only noted here and loaded later;
// it is dropped when there is no source, no program in the slot, or when the same program is
// already current.
void OmbrixInstrument::send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin)
{
    if (!isProgramChange(message))
    {
        VInstrument::send(message, channel, samplePosition, origin);
        return;
    }
    if (getSource() == nullptr)
        return;

    int slot = message.getProgramChangeNumber();
    // For percussion the requested number is ignored: program 5 leads to the last slot just as
    // program 0 does. The question is put for the origin if there is one, since it stands for the
    // track that asked.
    if (isPercussionCallback && isPercussionCallback(origin != nullptr ? origin : this))
        slot = kProgramSlots - 1;

    auto const& table = programs();
    if (slot < 0 || static_cast<size_t>(slot) >= table.size()
        || table[static_cast<size_t>(slot)].getDynamicObject() == nullptr)
        return;
    auto const path = table[static_cast<size_t>(slot)].getProperty(fullPathNameKey(), {}).toString();
    {
        juce::SpinLock::ScopedLockType lock(m_programLock);
        if (path.equalsIgnoreCase(m_currentProgramPath))
            return;
        // Noted before the load has happened, so repeats that arrive before the message loop runs
        // are dropped as well.
        m_currentProgramPath = path;
    }

    // Loading replaces the node's instrument, this one among others: it runs from the
    // message loop, never inside the caller's own call on this instrument.
    m_pendingOrigin.store(origin, std::memory_order_relaxed);
    // Slot + 1 is stored so that 0 can mean "nothing pending": slot 0 is kept as 1 and turned back
    // in handleAsyncUpdate(). The release store follows the origin's store and pairs with the
    // acquire there, so whoever sees the slot also sees its origin. A newer request overwrites one
    // that has not been handled yet.
    m_pendingSlot.store(slot + 1, std::memory_order_release);
    triggerAsyncUpdate();
}

void OmbrixInstrument::handleAsyncUpdate()
{
    // The exchange takes the request and clears it in one step, so it is loaded once. The slot is
    // read before the origin, the reverse of the order in send().
    const int pending = m_pendingSlot.exchange(0, std::memory_order_acquire);
    auto* origin = m_pendingOrigin.exchange(nullptr, std::memory_order_relaxed);
    auto const& table = programs();
    if (pending <= 0 || static_cast<size_t>(pending - 1) >= table.size())
        return;
    loadProgram(table[static_cast<size_t>(pending - 1)], origin);
}

// Without an origin, this instrument's own source loads the program. With one, the origin's source
// loads it, while this source is only told which file is in use.
void OmbrixInstrument::loadProgram(juce::var const& program, VInstrument* origin)
{
    auto* object = program.getDynamicObject();
    if (object == nullptr)
        return;
    // Holds the program alive by its own reference for the whole call, whatever fromProgram() does
    // to this instrument.
    juce::DynamicObject::Ptr const keep(object);

    if (origin == nullptr)
    {
        if (auto* source = getSource())
            source->fromProgram(*keep, true); // may destroy this instrument: nothing follows
        return;
    }

    if (auto* originSource = origin->getSource())
        originSource->fromProgram(*keep, true);
    if (auto* source = getSource())
    {
        source->setProgram(juce::File(keep->getProperty(fullPathNameKey()).toString()));
        // The path is taken back from the source, so the next comparison in send() uses what the
        // source really holds. The lock is taken after that call and covers only the assignment.
        auto const applied = source->getProgram();
        juce::SpinLock::ScopedLockType lock(m_programLock);
        m_currentProgramPath = applied;
    }
}

// ---- Rendering -----------------------------------------------------------------------

void OmbrixInstrument::prepareToPlay(double newSampleRate, int newBlockSize)
{
    if (m_instance == nullptr)
        return;
    // Play head, every bus, the MIDI queues and the scratch channels of the wrapper; no
    // render buffer and no warm-up block: the sampler renders into its node's buffer.
    AudioPlugin::prepareToPlay(newSampleRate, newBlockSize);
    // Starts the count of quiet samples anew, so silence measured under the previous settings does
    // not count. Without a valid sample rate the limit is INT64_MAX, which in practice means never
    // resting.
    m_quietSamples = 0;
    m_restAfterSamples = newSampleRate > 0.0 ? static_cast<int64_t>(kRestAfterSeconds * newSampleRate) : INT64_MAX;
    if (auto* source = getSource())
        source->reallocateOutputBuffer(kOutputChannels, newBlockSize);
}

void OmbrixInstrument::setSource(AudioSource* source)
{
    VInstrument::setSource(source);
    // Covers a source that is attached after prepareToPlay(), which could not size its buffer
    // then. A prepared block size of 0 means that preparation is still to come and will do it.
    if (source != nullptr && m_preparedBlockSize != 0 && source->getOutputBuffer().getNumChannels() != kOutputChannels)
        source->reallocateOutputBuffer(kOutputChannels, m_preparedBlockSize);
}

void OmbrixInstrument::releaseResources()
{
    AudioPlugin::releaseResources();
}

void OmbrixInstrument::processBlock(juce::AudioBuffer<float>& buffer)
{
    if (m_instance == nullptr)
        return;
    const int needed = juce::jmax(m_instance->getTotalNumInputChannels(), m_instance->getTotalNumOutputChannels());
    // The plug-in needs a channel for each input or output, whichever are more: with 0 in and 2
    // out, a buffer of one channel takes the base class's path. The test comes before
    // takePendingMidi(), so the queued MIDI is still there for that path.
    if (buffer.getNumChannels() < needed)
    {
        AudioPlugin::processBlock(buffer);
        return;
    }
    auto& midi = takePendingMidi();
    // Skips the plug-in only if no MIDI waits, the output has been quiet long enough and its
    // window is not open for rendering. One new event is enough to render again.
    if (midi.isEmpty() && isResting() && !isWindowOpenForRendering())
    {
        // At rest: nothing to play and nothing left ringing.
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }
    // JUCE can treat a buffer marked as clear as silent without looking at its samples, so the
    // mark is removed before the plug-in writes. followQuiet() relies on real sample values.
    buffer.setNotClear();
    m_instance->processBlock(buffer, midi);
    midi.clear();
    followQuiet(buffer);
}

void OmbrixInstrument::followQuiet(juce::AudioBuffer<float> const& output) noexcept
{
    auto const samples = output.getNumSamples();
    // One channel at or above the floor ends the quiet stretch. The negated comparison also counts
    // a NaN magnitude as sound, since NaN < floor is false.
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        if (!(output.getMagnitude(channel, 0, samples) < kQuietFloor))
        {
            m_quietSamples = 0;
            return;
        }
    // Quiet blocks add up: three of 512 samples make 1536, and one louder block sets the count
    // back to 0.
    m_quietSamples += samples;
}

bool OmbrixInstrument::isResting() const noexcept
{
    return m_quietSamples >= m_restAfterSamples;
}

// ---- The host link -------------------------------------------------------------------

void OmbrixInstrument::set_client(ombrix::ipc::client* registered)
{
    // A null pointer is stored as 0, the same value the constructor sets, and client() then
    // returns null.
    m_connectBlock.clientAddress = reinterpret_cast<std::uintptr_t>(registered);
}

ombrix::ipc::client* OmbrixInstrument::client() const noexcept
{
    return reinterpret_cast<ombrix::ipc::client*>(static_cast<std::uintptr_t>(m_connectBlock.clientAddress));
}

bool OmbrixInstrument::get_primary_display_user_area(int& width, int& height)
{
    // Without a primary display the result is false and both sizes are left as the caller had
    // them.
    auto const* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return false;
    width = display->userArea.getWidth();
    height = display->userArea.getHeight();
    return true;
}

void OmbrixInstrument::set_percussion_instrument(bool percussion)
{
    m_percussion.store(percussion, std::memory_order_relaxed);
}

char const* OmbrixInstrument::get_default_aes_key(int index)
{
    // The plug-in keeps the pointers it gets: every text handed out lives as long as the
    // process, and a text that changed (a new key file) is added, not overwritten.
    static std::mutex lock;
    static std::map<int, std::string const*> byIndex;
    // A list never moves its elements as it grows, so pointers from c_str() stay valid. In a
    // vector, growth would move the strings, and short ones would change address.
    static std::list<std::string> texts;
    static char const empty[] = "";
    if (index < 0)
        return empty;

    auto const text = ContentKeys::entry(index).toStdString();
    std::lock_guard<std::mutex> guard(lock);
    // A new index starts with a null pointer, which adds its text. An unchanged text returns the
    // same pointer as before; a changed one gets a new list entry, and the index then points to
    // that.
    auto& slot = byIndex[index];
    if (slot == nullptr || *slot != text)
        slot = &texts.emplace_back(text);
    return slot->c_str();
}

int OmbrixInstrument::get_transposition()
{
    // The source is loaded once into a local, so the pointer tested is the one called. With none
    // set, the transposition is 0.
    auto* source = transpositionSource.load();
    return source != nullptr ? source() : 0;
}

bool OmbrixInstrument::key_pressed(int key_code, int modifiers, int text_character)
{
    // False tells the plug-in that the key was not used. Off the message thread the handler is not
    // called at all.
    if (!m_onUnusedKey_S || !juce::MessageManager::getInstance()->isThisTheMessageThread())
        return false;
    return m_onUnusedKey_S(
        juce::KeyPress(key_code, juce::ModifierKeys(modifiers), static_cast<juce::juce_wchar>(text_character)));
}
} // namespace vantelo
