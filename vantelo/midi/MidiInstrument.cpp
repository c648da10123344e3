/*
 * Sends a strip's notes and controllers to MIDI output devices and keeps the bank, program,
 * channel and device they need. The main path is send(): ahead of a note-on, sendSelection()
 * brings bank and program up to date, then volume and pan follow, then the note itself. Selection
 * and device handle are atomics, while work meant for the message thread is flagged and picked up
 * in handleAsyncUpdate(). Gain and pan changes of the source travel through
 * sourcePropertyChanged(). Devices opening or closing refresh or clear the handle, from which
 * canSend() decides whether messages go out.
 */
#include "vantelo/midi/MidiInstrument.h"

#include "kormi/Strings.h"
#include "kormi/SuppressLogger.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/midi/MidiLevels.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <tuple>
#include <array>
#include <cstring>
#include <vector>

namespace vantelo
{
namespace
{

// State record offsets.
constexpr size_t kOffsetVersion = 0;
constexpr size_t kOffsetKind = 4;
constexpr size_t kOffsetProgram = 8;
constexpr size_t kOffsetChannel = 12;
constexpr size_t kOffsetBankMsb = 16;
constexpr size_t kOffsetBankLsb = 20;
// Six four-byte integers fill bytes 0 to 23 and the two text fields follow. These positions are
// the saved format, so moving one would make states stored earlier read wrongly.
constexpr size_t kOffsetName = 24;
constexpr size_t kOffsetIdentifier = kOffsetName + MidiInstrument::NAME_FIELD_SIZE;

// The groups whose channels the instrument coordinates.
constexpr char const* kGroupStyle = "Style";
constexpr char const* kGroupMelody = "Melody";
// Candidates for automatic assignment, tried in this order. Channel 10, the General MIDI
// percussion channel, is left out, so it is given only on explicit request.
constexpr std::array<int, 11> kStyleChannels { 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16 };

// Writes the lowest byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void putInt(uint8_t* at, int32_t value)
{
    auto const u = (uint32_t) value;
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t) (u >> (8 * i));
}

int32_t getInt(uint8_t const* at)
{
    // Assembled unsigned, because shifting a top byte of 0x80 or more into a signed int would
    // overflow.
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= (uint32_t) at[i] << (8 * i);
    return (int32_t) u;
}

/** Stores a text as UTF-8, cut to whole characters within the field's byte budget. */
void putText(uint8_t* at, juce::String const& text)
{
    juce::CharPointer_UTF8 p = text.toUTF8();
    auto const* start = p.getAddress();
    size_t used = 0;
    while (!p.isEmpty())
    {
        auto next = p;
        ++next;
        auto const bytes = (size_t) (next.getAddress() - p.getAddress());
        // A character that does not fit is dropped whole: with one byte of budget left, a two-byte
        // "é" ends the text.
        if (used + bytes > (size_t) MidiInstrument::NAME_MAX_BYTES)
            break;
        used += bytes;
        p = next;
    }
    // No zero byte is written here; what follows the text is the zero fill of the caller's record.
    std::memcpy(at, start, used);
}

/** A text field up to its zero byte, or to its end when it has none. */
juce::String getText(uint8_t const* at)
{
    auto const* end = std::find(at, at + MidiInstrument::NAME_FIELD_SIZE, (uint8_t) 0);
    return kormi::textFromBytes(at, (size_t) (end - at));
}

enum class Group
{
    none,
    style,
    melody
};

Group groupOf(AudioSource const* parent)
{
    if (parent == nullptr)
        return Group::none;
    // A parent counts as style by its flag or by its name, and this test comes before the melody
    // name.
    if (parent->isStyle() || parent->getName() == kGroupStyle)
        return Group::style;
    if (parent->getName() == kGroupMelody)
        return Group::melody;
    return Group::none;
}

// Recognises bank select, controllers 0 (MSB) and 32 (LSB). For any controller message `which` is
// set even when the answer is false; for other messages it is left untouched.
bool isBankController(juce::MidiMessage const& message, int& which)
{
    if (!message.isController())
        return false;
    which = message.getControllerNumber();
    return which == 0 || which == 32;
}
} // namespace

MidiInstrument::MidiInstrument() : VInstrument(nullptr)
{
    m_pEngine = MidiEngine::m_pInstance.load();
    if (m_pEngine != nullptr)
        m_pEngine->addListener(this);
}

MidiInstrument::~MidiInstrument()
{
    // Comes first, so that no pending handleAsyncUpdate() runs on an object being torn down.
    cancelPendingUpdate();
    if (m_pListenedSource != nullptr)
        m_pListenedSource->removeListener(this);
    // The stored engine pointer is used only while that engine is still the current instance;
    // otherwise it may point to a destroyed one.
    if (m_pEngine != nullptr && MidiEngine::m_pInstance.load() == m_pEngine)
        m_pEngine->removeListener(this);
}

const juce::String MidiInstrument::getName() const
{
    // A bank selection is named by its numbers, for example "0:3:12" for MSB 0, LSB 3, program 12.
    // It is tested before the drum channel, so it keeps this form there too.
    if (getKind() == KIND_BANK)
        return juce::String(getBankMsb()) + ":" + juce::String(getBankLsb()) + ":" + juce::String(getProgram());
    if (getMidiOutputChannel() == kChannelDrums)
        return "Percussion";
    int const program = getProgram();
    // The program may come unchecked from a saved state, so it is limited to the 128 General MIDI
    // names before the lookup.
    if (program < 0 || program > 127)
        return {};
    return juce::MidiMessage::getGMInstrumentName(program);
}

void MidiInstrument::fillInPluginDescription(juce::PluginDescription& description) const
{
    description.name = "midi";
    description.descriptiveName = getName();
    description.pluginFormatName = FORMAT_NAME;
    description.uniqueId = 0;
    description.fileOrIdentifier = "None";
}

// ---- State -------------------------------------------------------------------------

void MidiInstrument::getStateInformation(juce::MemoryBlock& destData)
{
    // Zero-filled, so the unused bytes of the text fields are defined and a short text is followed
    // by a zero.
    std::array<uint8_t, STATE_SIZE> record {};
    putInt(record.data() + kOffsetVersion, STATE_VERSION);
    putInt(record.data() + kOffsetKind, getKind());
    putInt(record.data() + kOffsetProgram, getProgram());
    putInt(record.data() + kOffsetChannel, getMidiOutputChannel());
    putInt(record.data() + kOffsetBankMsb, getBankMsb());
    putInt(record.data() + kOffsetBankLsb, getBankLsb());
    putText(record.data() + kOffsetName, m_deviceName);
    putText(record.data() + kOffsetIdentifier, m_deviceIdentifier);
    destData.append(record.data(), record.size());
}

void MidiInstrument::setStateInformation(const void* data, int sizeInBytes)
{
    // A block shorter than a full record is ignored whatever its version, leaving the current
    // state as it is. The fixed-offset reads below depend on this check.
    if (data == nullptr || sizeInBytes < STATE_SIZE)
        return;
    auto const* record = static_cast<uint8_t const*>(data);
    int const version = getInt(record + kOffsetVersion);
    int kind = getInt(record + kOffsetKind);
    int msb = 0, lsb = 0;
    // Bank numbers are read only from version 2 on. There a legacy kind is resolved by the bank:
    // 0:0 becomes KIND_GM and 0:5 becomes KIND_BANK. Older records get bank 0:0, and their legacy
    // kind becomes KIND_GM.
    if (version > 1)
    {
        msb = getInt(record + kOffsetBankMsb);
        lsb = getInt(record + kOffsetBankLsb);
        if (kind == KIND_LEGACY)
            kind = (msb == 0 && lsb == 0) ? KIND_GM : KIND_BANK;
    }
    else if (kind == KIND_LEGACY)
    {
        kind = KIND_GM;
    }
    m_kind.store(kind);
    m_bankMsb.store(msb);
    m_bankLsb.store(lsb);
    m_program.store(getInt(record + kOffsetProgram));
    instrumentChanged();

    // Records before version 3 leave the device choice unchanged.
    if (version >= 3)
    {
        juce::MidiDeviceInfo info;
        info.name = getText(record + kOffsetName);
        info.identifier = getText(record + kOffsetIdentifier);
        setDeviceInfo(info);
    }

    kormi::SuppressLogger quiet;
    // A stored channel of 0 goes through the automatic choice when a source is set; other values
    // are checked against the siblings of the strip.
    setMidiOutputChannel(getInt(record + kOffsetChannel));
}

// ---- Selection and device ------------------------------------------------------------

void MidiInstrument::setInstrument(int kind, int const* bank, int program)
{
    m_kind.store(kind);
    // `bank` points to two values, MSB then LSB; null selects bank 0:0.
    m_bankMsb.store(bank != nullptr ? bank[0] : 0);
    m_bankLsb.store(bank != nullptr ? bank[1] : 0);
    m_program.store(program);
    instrumentChanged();
}

void MidiInstrument::setDeviceInfo(juce::MidiDeviceInfo const& info)
{
    m_deviceName = info.name;
    m_deviceIdentifier = info.identifier;
    MidiEngine::Device* device = nullptr;
    // An identifier whose device cannot be found leaves the handle null while the flag below is
    // raised, so messages are held back until that device opens.
    if (info.identifier.isNotEmpty() && m_pEngine != nullptr)
        device = m_pEngine->findDevice(info.identifier);
    // Handle first: a sender seeing the flag raised with no handle drops its message.
    m_pDevice.store(device, std::memory_order_release);
    m_hasIdentifier.store(info.identifier.isNotEmpty(), std::memory_order_release);
}

void MidiInstrument::onMidiOutputDeviceOpened(juce::MidiDeviceInfo const& info)
{
    if (m_deviceIdentifier.isNotEmpty() && info.identifier == m_deviceIdentifier && m_pEngine != nullptr)
        m_pDevice.store(m_pEngine->findDevice(info.identifier), std::memory_order_release);
    closeEditorWindow();
}

void MidiInstrument::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info)
{
    // Only the handle is cleared. The identifier and its flag stay, so canSend() turns false
    // rather than treating the instrument as having no chosen device, and a later opening restores
    // the handle.
    if (m_deviceIdentifier.isNotEmpty() && info.identifier == m_deviceIdentifier)
        m_pDevice.store(nullptr, std::memory_order_release);
    closeEditorWindow();
}

juce::AudioProcessorEditor* MidiInstrument::createEditor()
{
    return m_createEditor_S ? m_createEditor_S(*this) : nullptr;
}

void MidiInstrument::closeEditorWindow()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        closeWindow();
        return;
    }
    // The flag is set before the update is triggered, so the handler cannot run for this request
    // and miss it.
    m_closeWindowPending.store(true);
    triggerAsyncUpdate();
}

bool MidiInstrument::canSend() const noexcept
{
    // Without an identifier a null device is a valid target; with one, null means the chosen
    // device is not open and nothing may be sent.
    return !m_hasIdentifier.load(std::memory_order_acquire) || getDevice() != nullptr;
}

void MidiInstrument::instrumentChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* source = getSource())
            source->notifyInstrumentChanged();
        return;
    }
    m_changePending.store(true);
    triggerAsyncUpdate();
}

void MidiInstrument::handleAsyncUpdate()
{
    // Two independent jobs share one async update. Each exchange consumes its flag, so several
    // requests made before the handler runs lead to one action.
    if (m_closeWindowPending.exchange(false))
        closeWindow();
    if (m_changePending.exchange(false))
        if (auto* source = getSource())
            source->notifyInstrumentChanged();
}

// ---- Source ------------------------------------------------------------------------

void MidiInstrument::setSource(AudioSource* source)
{
    // Detaches from the previous source before the pointer is replaced, since the destructor and
    // sourceDestructed() know only the latest one.
    if (m_pListenedSource != nullptr && m_pListenedSource != source)
        m_pListenedSource->removeListener(this);
    VInstrument::setSource(source);
    m_pListenedSource = source;
    if (source == nullptr)
        return;
    source->addListener(this);
    // A device's volume cannot go above 127.
    if (source->getGain() > 1.0f)
        source->setGain(1.0f, false);
    source->levelMeter().setNumChannels(2);
}

void MidiInstrument::sourceDestructed(AudioSource* source)
{
    if (source != m_pListenedSource)
        return;
    // The source is going away, so the pointer is just forgotten. The base setter is called
    // directly because this class's setSource() would call removeListener() on the dying source.
    m_pListenedSource = nullptr;
    VInstrument::setSource(nullptr);
}

void MidiInstrument::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source == nullptr || source != getSource())
        return;
    // Properties are told apart by address, so the pointer is compared and not read.
    bool const gain = property == source->addressOf(AudioSource::Property::gain);
    bool const pan = property == source->addressOf(AudioSource::Property::pan);
    if (!gain && !pan)
        return;
    if (gain && source->getGain() > 1.0f)
    {
        // The source reports the corrected gain again.
        source->setGain(1.0f, false);
        // Nothing is sent for the excessive gain; the report of the corrected value comes through
        // here again and does the sending.
        return;
    }
    auto* engine = MidiEngine::m_pInstance.load();
    if (engine == nullptr || !canSend())
        return;
    sendLevels(*engine, *source, gain, pan);
}

// Maps pan to the MIDI range with 64 as centre. The sides have different factors because there are
// 64 steps below the centre and 63 above: -0.5 gives 32, -1 gives 0, 0.5 gives 95 (95.5 cut) and 1
// gives 127.
int MidiInstrument::panValueOf(AudioSource const& source)
{
    // The side comes from the gross pan: a strip panned by its group alone moves too.
    double const gross = source.grossPan();
    if (gross < 0.0)
        return (int) (64.0 - 64.0 * std::abs(gross));
    if (gross > 0.0)
        return (int) (64.0 + 63.0 * std::min(1.0, gross));
    return 64;
}

void MidiInstrument::sendLevels(MidiEngine& engine, AudioSource& source, bool volume, bool pan)
{
    auto* device = getDevice();
    int const channel = getMidiOutputChannel();
    if (volume)
        engine.sendVolumeChange(device, channel, midiVolumeOfGain(source.grossGain()), true);
    if (pan)
        engine.sendPanChange(device, channel, panValueOf(source), true);
}

// ---- Channel -------------------------------------------------------------------------

void MidiInstrument::setMidiOutputChannel(int channel)
{
    // Zero is accepted as a request for automatic choice; 1 to 16 are real channels.
    if (channel < 0 || channel > 16)
    {
        spdlog::error("Failed to assign midi channel");
        return;
    }
    auto* source = getSource();
    if (source == nullptr)
    {
        // With no source there are no siblings to compare with, so an automatic choice cannot be
        // made and the channel stays as it was.
        if (channel == 0)
            spdlog::error("Failed to assign midi channel");
        else
            AudioPlugin::setMidiOutputChannel(channel);
        return;
    }

    auto* parent = source->getAudioParent();
    Group const group = groupOf(parent);
    juce::String const groupName = group == Group::style ? kGroupStyle : group == Group::melody ? kGroupMelody : "";

    // The channels of the other external-device strips of the group, with their owners.
    std::array<AudioSource const*, 17> users {};
    // The array is indexed by channel, with slot 0 unused. The first sibling on a channel is kept
    // as its owner, and siblings without a MidiInstrument count as channel 0 and are passed over.
    if (group != Group::none)
        for (auto* sibling : parent->getChildren())
        {
            if (sibling == source)
                continue;
            auto const* other = dynamic_cast<MidiInstrument const*>(sibling->getInstrument().get());
            int const c = other != nullptr ? other->getMidiOutputChannel() : 0;
            if (c >= 1 && c <= 16 && users[(size_t) c] == nullptr)
                users[(size_t) c] = sibling;
        }

    if (channel == 0)
    {
        int found = 0;
        if (group == Group::style)
        {
            // Takes the first free candidate: with siblings on 5, 6 and 8 the strip gets 7.
            for (int c : kStyleChannels)
                if (users[(size_t) c] == nullptr)
                {
                    found = c;
                    break;
                }
        }
        else if (group == Group::melody)
        {
            for (int c = 1; c <= 4 && found == 0; ++c)
                if (users[(size_t) c] == nullptr)
                    found = c;
        }
        // Reached when all candidates are taken, and also for a strip outside both groups, which
        // has none. The old channel remains.
        if (found == 0)
        {
            spdlog::error("Failed to find available midi channel for {0}. Please set it manually",
                          source->getName().toStdString());
            return;
        }
        AudioPlugin::setMidiOutputChannel(found);
        return;
    }

    // An explicit channel is assigned at the end whatever is found here; conflicts are only
    // logged. The drum test precedes the wider melody test, which would match it as well.
    std::string const name = source->getName().toStdString();
    if (group == Group::style && channel <= 4)
        spdlog::error("Channel conflict for {0}. Channels 1-4 are reserved for the melody", name);
    else if (group == Group::melody && channel == kChannelDrums)
        spdlog::error("Channel conflict for {0}. Percussion is reserved for the style", name);
    else if (group == Group::melody && channel >= 5)
        spdlog::error("Channel conflict for {0}. Channels 5-16 are reserved for the style", name);
    // The owner of a channel is reported only inside the group's own range, so a channel outside
    // it yields a single message.
    bool const inRange = (group == Group::style && channel > 4) || (group == Group::melody && channel < 5);
    if (inRange && users[(size_t) channel] != nullptr)
        spdlog::error("Channel conflict for {0}. Channel {1} is already reserved by {2}:{3}", name, channel,
                      groupName.toStdString(), users[(size_t) channel]->getName().toStdString());
    AudioPlugin::setMidiOutputChannel(channel);
}

// ---- Sending ---------------------------------------------------------------------------

void MidiInstrument::send(juce::MidiMessage const& message, int, int sampleOffset, VInstrument*)
{
    if (!canSend())
        return;
    auto* engine = MidiEngine::m_pInstance.load();
    if (engine == nullptr)
        return;
    int const channel = getMidiOutputChannel();

    // With `false`, a note-on of velocity 0 does not count as a note-on: it takes the other branch
    // and is sent like a note-off.
    if (message.isNoteOn(false))
    {
        auto* source = getSource();
        // Only note-ons are held back here. Note-offs still pass, so notes already sounding can
        // end.
        if (source != nullptr && !source->isAlive(true))
            return;
        auto* device = getDevice();
        int const option = Settings::getInt(PROGRAM_OPTION_ID);
        // The empty call is made only for its result, which tells whether any target device is
        // there to receive the selection.
        int const open = engine->forEachDevice(device, [](MidiEngine::Device&) {});
        if (option != 2 && open > 0)
            sendSelection(*engine, device, channel, option);
        // Comes after the selection, which may have just restored older stored levels on the
        // device.
        if (source != nullptr)
            sendLevels(*engine, *source, true, true);
    }
    else
    {
        int controller = -1;
        if (isBankController(message, controller))
        {
            (controller == 0 ? m_bankMsb : m_bankLsb).store(message.getControllerValue());
            // Bank select is stored and not forwarded. sendSelection() passes the bank on at a
            // later note-on, if the option allows it.
            return;
        }
        if (message.isProgramChange())
        {
            // The bank received so far decides the kind: 0:0 means a General MIDI program,
            // anything else a bank program. The message itself is still sent below.
            bool const noBank = getBankMsb() == 0 && getBankLsb() == 0;
            m_kind.store(noBank ? KIND_GM : KIND_BANK);
            m_program.store(message.getProgramChangeNumber());
            instrumentChanged();
        }
    }

    juce::MidiMessage copy(message);
    // Only channel messages (status 0x80 to 0xEF) are moved to the output channel: 0x90 on channel
    // 3 becomes 0x92. From 0xF0 up the low bits belong to the message type.
    auto const* raw = copy.getRawData();
    if (copy.getRawDataSize() > 0 && raw[0] < 0xF0 && raw[0] >= 0x80)
        copy.setChannel(channel);
    engine->send(getDevice(), copy, sampleOffset);
    // Taken only after the engine call, so this lock is not held while the message is sent.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    set(copy, -1, nullptr);
}

// Option 1 sends bank and program before each note-on; otherwise a device gets them only when its
// record differs. The caller skips this method for option 2.
void MidiInstrument::sendSelection(MidiEngine& engine, MidiEngine::Device* target, int channel, int option)
{
    using Device = MidiEngine::Device;
    int const msb = getBankMsb(), lsb = getBankLsb(), program = getProgram();
    auto const slot = (size_t) channel;

    bool bankSent = false;
    engine.forEachDevice(target, [&](Device& d) {
        auto& record = d.channels[slot];
        if (option != 1 && record[Device::BANK_MSB] == msb && record[Device::BANK_LSB] == lsb)
            return;
        d.output->sendMessageNow(juce::MidiMessage::controllerEvent(channel, 0, msb & 0x7F));
        d.output->sendMessageNow(juce::MidiMessage::controllerEvent(channel, 32, lsb & 0x7F));
        // The full values are recorded although only seven bits are sent, so the comparison at the
        // next note matches the stored selection.
        record[Device::BANK_MSB] = msb;
        record[Device::BANK_LSB] = lsb;
        bankSent = true;
    });

    // A new bank takes effect only with a program change, so one is sent even if the program is
    // unchanged: going from 0:0 program 5 to 0:3 program 5 sends both. A bank sent to one device
    // makes all targets get the program.
    bool const always = bankSent || option == 1;
    engine.forEachDevice(target, [&](Device& d) {
        auto& record = d.channels[slot];
        if (!always && record[Device::PROGRAM] == program)
            return;
        d.output->sendMessageNow(juce::MidiMessage::programChange(channel, program & 0x7F));
        record[Device::PROGRAM] = program;
        // A program change resets many devices' volume and pan: each device gets its own
        // stored values back once.
        d.output->sendMessageNow(juce::MidiMessage::controllerEvent(channel, 7, record[Device::VOLUME] & 0x7F));
        d.output->sendMessageNow(juce::MidiMessage::controllerEvent(channel, 10, record[Device::PAN] & 0x7F));
    });
}
} // namespace vantelo
