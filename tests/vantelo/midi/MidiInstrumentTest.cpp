/*
 * Checks MidiInstrument mostly by the raw bytes that its sends leave on loopback outputs. The
 * instrument keeps kind, bank, program and channel; send() puts these and the levels ahead of a
 * note as option 37 asks, and they go to the chosen device or, with none chosen, to both open
 * ones. Volume and pan come from the strip that carries the instrument. The state tests write a
 * record and read it back, or build one byte by byte to reach older versions and bad values. The
 * last tests cover display names and the choice of a channel within a group of strips.
 */
#include "vantelo/midi/MidiInstrument.h"

#include "support/LogCapture.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiLevels.h"
#include "vantelo/settings/AutoReinstate.h"

#include <fluidsynth.h>
#include "MidiTestMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
using vantelo::AudioSource;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiEngine;
using vantelo::MidiInstrument;
using MidiInstrumentBytes = std::vector<std::vector<uint8_t>>;

using midi_testing::noteOff;
using midi_testing::noteOn;

/** An engine over loopback outputs "Synth" and "Drums", and an instrument playing a strip. */
class MidiInstrumentFixture : public ::testing::Test
{
protected:
    // Opens both outputs before the instrument joins the strip. No device is chosen here, so a
    // test that does not call bind() plays to both.
    MidiInstrumentFixture()
    {
        m_synthId = m_ports.addOutput("Synth");
        m_drumsId = m_ports.addOutput("Drums");
        m_engine.openDevice(m_synthId);
        m_engine.openDevice(m_drumsId);
        m_source.setName("Strip");
        m_source.setInstrument(m_instrument, false);
    }

    // Takes the instrument off the strip while the engine and the ports still exist.
    ~MidiInstrumentFixture() override { m_source.setInstrument(nullptr, false); }

    // One inner vector per message, status byte first, in the order of sending.
    MidiInstrumentBytes sent(juce::String const& id) { return m_ports.output(id)->bytes(); }
    // Drops what earlier steps sent, so that the next comparison sees just the messages after this
    // call.
    void clearOutputs()
    {
        m_ports.output(m_synthId)->clear();
        m_ports.output(m_drumsId)->clear();
    }
    void bind(juce::String const& id, juce::String const& name)
    {
        juce::MidiDeviceInfo info;
        info.identifier = id;
        info.name = name;
        m_instrument->setDeviceInfo(info);
    }

    // The order of these members matters: the ports take the time and the engine takes the ports.
    // On destruction the instrument and the strip go first and the engine goes before its ports.
    testing_support::ManualMidiTime m_time { 1000.0 };
    LoopbackMidiPorts m_ports { m_time };
    MidiEngine m_engine { m_ports };
    juce::String m_synthId, m_drumsId;
    AudioSource m_source;
    std::shared_ptr<MidiInstrument> m_instrument = std::make_shared<MidiInstrument>();
};

// Builds a record by hand: six 32-bit integers, low byte first, then zeros where the name and
// identifier go. Channel 5, at index 3, fills bytes 12 to 15 with 5, 0, 0, 0. Negative values pass
// through uint32_t before the shift, so -3 becomes FD FF FF FF.
std::vector<uint8_t> state(int version, int kind, int program, int channel, int msb, int lsb)
{
    std::vector<uint8_t> bytes((size_t) MidiInstrument::STATE_SIZE, 0);
    int const values[] = { version, kind, program, channel, msb, lsb };
    for (size_t i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + (size_t) b] = (uint8_t) ((uint32_t) values[i] >> (8 * b));
    return bytes;
}
} // namespace

// Option 37 decides when bank and program precede a note; volume and pan follow each
// program change and then track the strip.
TEST_F(MidiInstrumentFixture, NotesCarryBankAndProgramAsTheOptionAsks)
{
    // Channel 3 appears as 2 in the low half of each status byte. Bank 1/2 goes out on controllers
    // 0 and 32 ahead of program 5, because a receiver applies the bank at the program change. The
    // closing volume and pan are the levels stored for the device, 0 after the reset in the loop.
    MidiInstrumentBytes const selection = {
        { 0xB2, 0, 1 }, { 0xB2, 32, 2 }, { 0xC2, 5 }, { 0xB2, 7, 0 }, { 0xB2, 10, 0 }
    };
    // The levels of the untouched strip: gain 1 is volume 127 and centre pan is 64.
    MidiInstrumentBytes const levels = { { 0xB2, 7, 127 }, { 0xB2, 10, 64 } };
    MidiInstrumentBytes const levelsAgain = { { 0xB2, 7, 127 }, { 0xB2, 10, 64 } };
    std::vector<uint8_t> const on = { 0x92, 60, 100 }, off = { 0x82, 60, 0 };

    struct Case
    {
        int option;
        MidiInstrumentBytes expected;
    };
    // Option 0 sends the selection once, before the first note; the second note-on goes out bare.
    MidiInstrumentBytes const optionZero = [&] {
        MidiInstrumentBytes b = selection;
        b.insert(b.end(), levels.begin(), levels.end());
        b.push_back(on);
        b.push_back(off);
        b.push_back(on);
        return b;
    }();
    // Option 1 sends the selection before each note-on, but not before the note-off between them.
    MidiInstrumentBytes const optionOne = [&] {
        MidiInstrumentBytes b = selection;
        b.insert(b.end(), levels.begin(), levels.end());
        b.push_back(on);
        b.push_back(off);
        // Again everything, and the repeats now carry the stored 127/64.
        MidiInstrumentBytes again = { { 0xB2, 0, 1 }, { 0xB2, 32, 2 }, { 0xC2, 5 } };
        // One pair of levels is enough this time: the stored values already equal those of the
        // strip, so nothing has to follow to correct them.
        again.insert(again.end(), levelsAgain.begin(), levelsAgain.end());
        b.insert(b.end(), again.begin(), again.end());
        b.push_back(on);
        return b;
    }();
    // Option 2 leaves out bank and program, yet the levels still come before the first note.
    MidiInstrumentBytes const optionTwo = { levels[0], levels[1], on, off, on };

    for (auto const& c : { Case { 0, optionZero }, Case { 1, optionOne }, Case { 2, optionTwo } })
    {
        SCOPED_TRACE(c.option);
        vantelo::Settings::AutoReinstate option(MidiInstrument::PROGRAM_OPTION_ID, c.option);
        MidiEngine::Device* synth = m_engine.findDevice(m_synthId);
        // Engine and instrument live on from row to row. Without this reset the second row would
        // start from stored levels 127/64 and not send the zeros that its expectation holds.
        synth->channels = {};
        clearOutputs();
        int const bank[] = { 1, 2 };
        m_instrument->setInstrument(MidiInstrument::KIND_BANK, bank, 5);
        m_instrument->setMidiOutputChannel(3);
        bind(m_synthId, "Synth");

        m_instrument->send(noteOn(60), 1, 0, nullptr);
        m_instrument->send(noteOff(60), 1, 0, nullptr);
        m_instrument->send(noteOn(60), 1, 0, nullptr);

        EXPECT_EQ(sent(m_synthId), c.expected);
        // Once a device is chosen, the other open device must hear nothing.
        EXPECT_TRUE(sent(m_drumsId).empty());
    }
}

// Independent check: the stream a device receives, played into FluidSynth, leaves the
// channel on the selected bank and program with the strip's volume and pan.
TEST_F(MidiInstrumentFixture, FluidSynthReadsTheSelection)
{
    int const bank[] = { 1, 2 };
    m_instrument->setInstrument(MidiInstrument::KIND_BANK, bank, 5);
    m_instrument->setMidiOutputChannel(3);
    m_source.setGain(0.5f, false);
    m_source.setPan(-0.5f);
    bind(m_synthId, "Synth");
    m_instrument->send(noteOn(60), 1, 0, nullptr);

    fluid_settings_t* settings = new_fluid_settings();
    // In this mode FluidSynth computes the bank as controller 0 × 128 + controller 32, so both
    // halves of the bank count. It has to be set before the synth is created from these settings.
    fluid_settings_setstr(settings, "synth.midi-bank-select", "mma");
    fluid_synth_t* synth = new_fluid_synth(settings);
    for (auto const& m : sent(m_synthId))
    {
        fluid_midi_event_t* event = new_fluid_midi_event();
        fluid_midi_event_set_type(event, m[0] & 0xF0);
        fluid_midi_event_set_channel(event, m[0] & 0x0F);
        // A program change has just one data byte, so m[2] must not be read for it.
        if ((m[0] & 0xF0) == 0xC0)
            fluid_midi_event_set_program(event, m[1]);
        else
        {
            // Key and velocity are the event's two general data fields. For a control change they
            // hold controller and value, so this branch serves notes and controllers alike.
            fluid_midi_event_set_key(event, m[1]);
            fluid_midi_event_set_velocity(event, m[2]);
        }
        fluid_synth_handle_midi_event(synth, event);
        delete_fluid_midi_event(event);
    }
    int sfont = 0, bankNumber = 0, program = 0, volume = 0, pan = 0;
    // FluidSynth counts channels from 0, so channel 3 is 2 here.
    fluid_synth_get_program(synth, 2, &sfont, &bankNumber, &program);
    fluid_synth_get_cc(synth, 2, 7, &volume);
    fluid_synth_get_cc(synth, 2, 10, &pan);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    // Bank 1/2 gives 130. Volume 70 and pan 32 are what gain 0.5 and pan -0.5 convert to, as
    // listed in the MidiLevels test.
    EXPECT_EQ(bankNumber, 1 * 128 + 2);
    EXPECT_EQ(program, 5);
    EXPECT_EQ(volume, 70);
    EXPECT_EQ(pan, 32);
}

// Controllers 0 and 32 are kept as the bank; a program change is passed on and
// switches the selection; the next note sends the kept bank.
TEST_F(MidiInstrumentFixture, BankControllersAreKeptBackAndAProgramChangeSelects)
{
    bind(m_synthId, "Synth");
    m_instrument->send(juce::MidiMessage::controllerEvent(1, 0, 3), 1, 0, nullptr);
    m_instrument->send(juce::MidiMessage::controllerEvent(1, 32, 4), 1, 0, nullptr);
    EXPECT_TRUE(sent(m_synthId).empty());

    m_instrument->send(juce::MidiMessage::programChange(1, 10), 1, 0, nullptr);
    EXPECT_EQ(sent(m_synthId), (MidiInstrumentBytes { { 0xC0, 10 } }));
    // The kept bank 3/4 makes this a bank selection, whose name is built as bank MSB, bank LSB and
    // program.
    EXPECT_EQ(m_instrument->getKind(), MidiInstrument::KIND_BANK);
    EXPECT_EQ(m_instrument->getName(), "3:4:10");

    clearOutputs();
    m_instrument->send(noteOn(64), 1, 0, nullptr);
    auto const bytes = sent(m_synthId);
    // Guards the three indexed reads below. Levels and the note follow these messages and are not
    // compared here.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], (std::vector<uint8_t> { 0xB0, 0, 3 }));
    EXPECT_EQ(bytes[1], (std::vector<uint8_t> { 0xB0, 32, 4 }));
    EXPECT_EQ(bytes[2], (std::vector<uint8_t> { 0xC0, 10 }));

    // Bank 0/0 with a program change is a General MIDI selection.
    m_instrument->send(juce::MidiMessage::controllerEvent(1, 0, 0), 1, 0, nullptr);
    m_instrument->send(juce::MidiMessage::controllerEvent(1, 32, 0), 1, 0, nullptr);
    m_instrument->send(juce::MidiMessage::programChange(1, 0), 1, 0, nullptr);
    EXPECT_EQ(m_instrument->getKind(), MidiInstrument::KIND_GM);
    EXPECT_EQ(m_instrument->getName(), "Acoustic Grand Piano");
}

// With every device, each device gets its own stored volume and pan back after its
// program change, once.
TEST_F(MidiInstrumentFixture, EveryDeviceGetsItsOwnStoredLevelsBack)
{
    // Different volumes on channel 1, 100 and 50, make visible whose stored value each device gets
    // back. No pan is stored, so that stays 0.
    m_engine.sendVolumeChange(m_engine.findDevice(m_synthId), 1, 100, false);
    m_engine.sendVolumeChange(m_engine.findDevice(m_drumsId), 1, 50, false);
    clearOutputs();
    // A General MIDI selection needs no bank, so the pointer may be null and no controller 0 or 32
    // is expected below.
    m_instrument->setInstrument(MidiInstrument::KIND_GM, nullptr, 7);
    m_instrument->send(noteOn(60), 1, 0, nullptr);

    // The order is program change, the device's stored pair, the strip's pair, then the note.
    // Synth thus goes from 100 to 127 and Drums from 50 to 127, and both end on the levels of the
    // strip.
    MidiInstrumentBytes const synth = { { 0xC0, 7 },      { 0xB0, 7, 100 }, { 0xB0, 10, 0 },
                                        { 0xB0, 7, 127 }, { 0xB0, 10, 64 }, { 0x90, 60, 100 } };
    MidiInstrumentBytes const drums = { { 0xC0, 7 },      { 0xB0, 7, 50 },  { 0xB0, 10, 0 },
                                        { 0xB0, 7, 127 }, { 0xB0, 10, 64 }, { 0x90, 60, 100 } };
    EXPECT_EQ(sent(m_synthId), synth);
    EXPECT_EQ(sent(m_drumsId), drums);
}

// A chosen device that is not open gets nothing and nothing goes elsewhere; a device
// closed under the instrument is dropped, also while another thread keeps sending.
TEST_F(MidiInstrumentFixture, ADeviceNotOpenGetsNothing)
{
    bind("no-such-device", "Gone");
    m_instrument->send(noteOn(60), 1, 0, nullptr);
    EXPECT_TRUE(sent(m_synthId).empty());
    EXPECT_TRUE(sent(m_drumsId).empty());

    bind(m_synthId, "Synth");
    EXPECT_NE(m_instrument->getDevice(), nullptr);
    m_engine.closeDevice(m_synthId);
    // The instrument learns of the closing from the engine; nothing was called on it here.
    EXPECT_EQ(m_instrument->getDevice(), nullptr);
    m_instrument->send(noteOn(61), 1, 0, nullptr);
    // Losing its device must not turn the instrument into one that plays to every open device.
    EXPECT_TRUE(sent(m_drumsId).empty());

    // Reopened: the engine's report binds it again.
    m_engine.openDevice(m_synthId);
    EXPECT_NE(m_instrument->getDevice(), nullptr);
    m_instrument->send(noteOn(62), 1, 0, nullptr);
    EXPECT_FALSE(sent(m_synthId).empty());

    testing_support::LogCapture quiet; // the opening and closing lines
    std::atomic<bool> running { true };
    // Keeps send() running while the main thread closes, rebinds and reopens the device. Which
    // notes arrive depends on timing, so no bytes are compared; the two threads just have to get
    // through.
    std::thread sender([&] {
        int note = 0;
        while (running.load())
        {
            m_instrument->send(noteOn(note), 1, 0, nullptr);
            m_instrument->send(noteOff(note), 1, 0, nullptr);
            // Wraps from 127 to 0 to stay within the range of MIDI notes.
            note = (note + 1) & 127;
        }
    });
    for (int i = 0; i < 50; ++i)
    {
        m_engine.closeDevice(m_synthId);
        // Alternates between an empty identifier and that of the device, so the choice changes
        // under the sender as well as the device itself.
        bind(i % 2 == 0 ? juce::String() : m_synthId, "Synth");
        m_engine.openDevice(m_synthId);
    }
    // The sender uses the instrument, so it has to be stopped and joined before the fixture takes
    // the instrument apart.
    running.store(false);
    sender.join();
}

// The pan's side follows the gross pan; the strip's gain is capped at 1.
TEST_F(MidiInstrumentFixture, LevelsFollowTheStrip)
{
    AudioSource group;
    m_source.setAudioParent(&group, -1);
    group.setPan(-0.5f);
    // The strip itself is still centred, so 32 can come from the group alone. Next the roles are
    // swapped: 0.5 on the strip with a centred group gives 95.
    EXPECT_EQ(MidiInstrument::panValueOf(m_source), 32);
    m_source.setPan(0.5f);
    group.setPan(0.0f);
    EXPECT_EQ(MidiInstrument::panValueOf(m_source), 95);
    m_source.setPan(-1.0f);
    EXPECT_EQ(MidiInstrument::panValueOf(m_source), 0);

    bind(m_synthId, "Synth");
    // Gain 1 is already volume 127, the top of the MIDI range, so 1.5 is stored as 1.0.
    m_source.setGain(1.5f, false);
    EXPECT_FLOAT_EQ(m_source.getGain(), 1.0f);
    m_source.setGain(0.5f, false);
    m_source.setPan(0.0f);
    vantelo::Settings::AutoReinstate option(MidiInstrument::PROGRAM_OPTION_ID, 2);
    // Cleared last, so that the levels sent by the steps above do not count.
    clearOutputs();
    // A gain change goes out at once, without waiting for a note. The unchanged pan is not
    // repeated, which leaves the single message with volume 38.
    m_source.setGain(0.25f, false);
    EXPECT_EQ(sent(m_synthId), (MidiInstrumentBytes { { 0xB0, 7, 38 } }));
    // The group is a local and is destroyed before the fixture's strip, so the strip has to leave
    // it first.
    m_source.setAudioParent(nullptr, -1);

    AudioSource loud;
    // The cap also reaches a gain set earlier: 1.5 drops to 1.0 when the instrument is put on the
    // strip.
    loud.setGain(1.5f, false);
    loud.setInstrument(std::make_shared<MidiInstrument>(), false);
    EXPECT_FLOAT_EQ(loud.getGain(), 1.0f);
    loud.setInstrument(nullptr, false);
}

TEST(MidiLevels, GainAndPanConversions)
{
    // Volume is not proportional to gain: 0.5 gives 70, not 64. A negative gain ends at 0.
    for (auto [gain, volume] :
         { std::pair { 1.0, 127 }, { 0.5, 70 }, { 0.25, 38 }, { 0.1, 17 }, { 0.0, 0 }, { -1.0, 0 } })
        EXPECT_EQ(vantelo::midiVolumeOfGain(gain), volume) << gain;
    // The pairs fit (pan + 1) × 63.5, rounded: 0.5 gives 95.25 and so 95, the centre gives 63.5
    // and so 64, and -0.5 gives 31.75 and so 32.
    for (auto [pan, value] : { std::pair { 1.0, 127 }, { 0.5, 95 }, { 0.0, 64 }, { -0.5, 32 }, { -1.0, 0 } })
        EXPECT_EQ(vantelo::midiPanOfPan(pan), value) << pan;
}

// ---- State ---------------------------------------------------------------------------

TEST_F(MidiInstrumentFixture, StateRoundTripsAndConvertsOlderVersions)
{
    int const bank[] = { 3, 4 };
    m_instrument->setInstrument(MidiInstrument::KIND_BANK, bank, 48);
    m_instrument->setMidiOutputChannel(5);
    bind(m_synthId, "Synth");
    juce::MemoryBlock block;
    block.append("x", 1); // the record is appended
    m_instrument->getStateInformation(block);
    // The byte in front shows in the size, so a record that replaced the block's content would
    // fail here.
    ASSERT_EQ(block.getSize(), 1u + MidiInstrument::STATE_SIZE);

    MidiInstrument copy;
    // Skips the byte in front. The record may then start at an odd address, and its integers have
    // to be read correctly from there too.
    copy.setStateInformation(static_cast<char const*>(block.getData()) + 1, MidiInstrument::STATE_SIZE);
    EXPECT_EQ(copy.getKind(), MidiInstrument::KIND_BANK);
    EXPECT_EQ(copy.getBankMsb(), 3);
    EXPECT_EQ(copy.getBankLsb(), 4);
    EXPECT_EQ(copy.getProgram(), 48);
    EXPECT_EQ(copy.getMidiOutputChannel(), 5);
    EXPECT_EQ(copy.getDeviceName(), "Synth");
    EXPECT_EQ(copy.getDeviceIdentifier(), m_synthId);
    // The copy was given neither the engine nor a device; the identifier in the record is enough
    // to bind it to the open one.
    EXPECT_EQ(copy.getDevice(), m_engine.findDevice(m_synthId));
    EXPECT_EQ(copy.getName(), "3:4:48");

    // The first four values go into the record, the last three must come out of it.
    struct Case
    {
        int version, kind, msb, lsb;
        int kindRead, msbRead, lsbRead;
    };
    // Version 1 turns kind 2 into 1, keeps kind 0, and drops bank 5/6 to 0/0 in both rows. Version
    // 2 decides kind 2 by the bank: 0/1 gives kind 0, while 0/0 gives kind 1. Version 3 is taken
    // as it stands, so kind 0 keeps bank 7/8.
    for (auto const& c : { Case { 1, 2, 5, 6, 1, 0, 0 }, Case { 1, 0, 5, 6, 0, 0, 0 }, Case { 2, 2, 0, 1, 0, 0, 1 },
                           Case { 2, 2, 0, 0, 1, 0, 0 }, Case { 3, 0, 7, 8, 0, 7, 8 } })
    {
        // Shows 12 for version 1 with kind 2; the two rows of version 2 both show 22.
        SCOPED_TRACE(c.version * 10 + c.kind);
        MidiInstrument read;
        // Program 9 and channel 2 are the same in each row, because no conversion may touch them.
        auto const bytes = state(c.version, c.kind, 9, 2, c.msb, c.lsb);
        read.setStateInformation(bytes.data(), (int) bytes.size());
        EXPECT_EQ(read.getKind(), c.kindRead);
        EXPECT_EQ(read.getBankMsb(), c.msbRead);
        EXPECT_EQ(read.getBankLsb(), c.lsbRead);
        EXPECT_EQ(read.getProgram(), 9);
        EXPECT_EQ(read.getMidiOutputChannel(), 2);
    }

    // One byte short, the record is ignored as a whole: neither its program 9 nor its channel 2
    // may show, and the defaults stay.
    MidiInstrument untouched;
    auto const shortState = state(3, 0, 9, 2, 1, 1);
    untouched.setStateInformation(shortState.data(), MidiInstrument::STATE_SIZE - 1);
    EXPECT_EQ(untouched.getProgram(), 0);
    EXPECT_EQ(untouched.getMidiOutputChannel(), 1);
    EXPECT_EQ(untouched.getKind(), MidiInstrument::KIND_GM);
}

// Long, unterminated and non-UTF-8 names and channels out of range stay harmless.
TEST_F(MidiInstrumentFixture, HostileStatesAndNames)
{
    // Takes a name through a record and back. The name field starts at byte 24 and takes at most
    // 254 bytes of text, so its byte 254 has to be zero however long the name is.
    auto nameOf = [](juce::String const& name) {
        MidiInstrument instrument;
        juce::MidiDeviceInfo info(name, "id");
        instrument.setDeviceInfo(info);
        juce::MemoryBlock block;
        instrument.getStateInformation(block);
        auto const* bytes = static_cast<uint8_t const*>(block.getData());
        EXPECT_EQ(bytes[24 + 254], 0);
        MidiInstrument read;
        read.setStateInformation(block.getData(), (int) block.getSize());
        return read.getDeviceName();
    };
    EXPECT_EQ(nameOf(juce::String::repeatedString("n", 300)), juce::String::repeatedString("n", 254));
    // Cut at a whole character: 1 + 126 × 2 bytes.
    juce::String const accents = "a" + juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 200);
    // The kept text uses 253 bytes. One more accented letter would need two and pass the limit of
    // 254, so it is left out whole, which leaves 1 + 126 = 127 characters.
    EXPECT_EQ(nameOf(accents), accents.substring(0, 127));

    // A name field with no zero byte, not UTF-8, ends at the field end.
    auto bytes = state(3, 1, 0, 1, 0, 0);
    // Fills the field to its last byte. The identifier begins right behind it, at 24 + 256 = 280,
    // so a read that ran on would take in "dev" as well. Each 0xFF byte comes out as one
    // character, hence length 256.
    std::memset(bytes.data() + 24, 0xFF, 256);
    std::memcpy(bytes.data() + 280, "dev", 3);
    {
        MidiInstrument read;
        read.setStateInformation(bytes.data(), (int) bytes.size());
        EXPECT_EQ(read.getDeviceName().length(), 256);
        EXPECT_EQ(read.getDeviceIdentifier(), "dev");
        // No open device is called "dev", so the identifier is kept but nothing is bound.
        EXPECT_EQ(read.getDevice(), nullptr);
    }

    testing_support::LogCapture log;
    // Valid channels run from 1 to 16; 0 and 17 are the nearest values outside. Both ways in, the
    // record and the setter, must fall back to channel 1.
    for (int channel : { 0, 17, 99, -3 })
    {
        MidiInstrument read;
        auto const b = state(3, 1, 0, channel, 0, 0);
        read.setStateInformation(b.data(), (int) b.size());
        EXPECT_EQ(read.getMidiOutputChannel(), 1) << channel;
        read.setMidiOutputChannel(channel);
        EXPECT_EQ(read.getMidiOutputChannel(), 1) << channel;
    }
    EXPECT_TRUE(log.contains("Failed to assign midi channel", spdlog::level::err));
}

TEST(MidiInstrument, DisplayNameAndDescription)
{
    MidiInstrument instrument;
    instrument.setInstrument(MidiInstrument::KIND_GM, nullptr, 0);
    EXPECT_EQ(instrument.getName(), "Acoustic Grand Piano");
    // On channel 10 the name is Percussion whatever the program; the next step goes back to
    // channel 1 so that programs name the instrument again.
    instrument.setMidiOutputChannel(10);
    EXPECT_EQ(instrument.getName(), "Percussion");
    instrument.setMidiOutputChannel(1);
    // General MIDI programs end at 127, so 128 is the first without a name and gives an empty one.
    instrument.setInstrument(MidiInstrument::KIND_GM, nullptr, 128);
    EXPECT_EQ(instrument.getName(), "");
    int const bank[] = { 0, 3 };
    instrument.setInstrument(MidiInstrument::KIND_BANK, bank, 48);
    EXPECT_EQ(instrument.getName(), "0:3:48");

    // The name is a fixed word, while descriptiveName follows the display name of the current
    // selection.
    auto const description = instrument.getPluginDescription();
    EXPECT_EQ(description.name, "midi");
    EXPECT_EQ(description.descriptiveName, "0:3:48");
    EXPECT_EQ(description.pluginFormatName, "VTMI");
    EXPECT_EQ(description.uniqueId, 0);
    EXPECT_EQ(description.fileOrIdentifier, "None");
    EXPECT_TRUE(instrument.hasEditor());
    EXPECT_EQ(instrument.getProgramName(0), "?");
}

// ---- Channel assignment ------------------------------------------------------------------

TEST(MidiInstrumentChannels, AssignmentInTheStyleAndMelodyGroups)
{
    struct Case
    {
        char const* group;
        // Channels held by other strips in the same group. A request of 0 asks for a free channel,
        // and other values ask for that very channel.
        std::vector<int> taken;
        int request;
        int expected;
        char const* error; // null: no error
    };
    // A request of 0 searches upward in the group's own range: Style from 5, passing over 10, so
    // with 5 to 9 taken it gets 11; Melody from 1 to 4. With nothing free, or in the group Bus,
    // the result is 1 and an error. A channel asked for by number is assigned even when it
    // conflicts, and the conflict is just logged. Bus has no reserved range, so its shared channel
    // 3 raises no error.
    std::vector<Case> const cases = {
        { "Style", { 5, 6 }, 0, 7, nullptr },
        { "Style", { 5, 6, 7, 8, 9 }, 0, 11, nullptr },
        { "Style",
          { 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16 },
          0,
          1,
          "Failed to find available midi channel for Me. Please set it manually" },
        { "Melody", { 1, 2, 3 }, 0, 4, nullptr },
        { "Melody", { 1, 2, 3, 4 }, 0, 1, "Failed to find available midi channel for Me. Please set it manually" },
        { "Bus", {}, 0, 1, "Failed to find available midi channel for Me. Please set it manually" },
        { "Style", {}, 2, 2, "Channel conflict for Me. Channels 1-4 are reserved for the melody" },
        { "Melody", {}, 10, 10, "Channel conflict for Me. Percussion is reserved for the style" },
        { "Melody", {}, 12, 12, "Channel conflict for Me. Channels 5-16 are reserved for the style" },
        { "Style", { 6 }, 6, 6, "Channel conflict for Me. Channel 6 is already reserved by Style:Other 6" },
        { "Melody", { 3 }, 3, 3, "Channel conflict for Me. Channel 3 is already reserved by Melody:Other 3" },
        { "Bus", { 3 }, 3, 3, nullptr },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.request));
        AudioSource group;
        group.setName(c.group);
        std::vector<std::unique_ptr<AudioSource>> others;
        for (int channel : c.taken)
        {
            auto other = std::make_unique<AudioSource>();
            // The name shows up in the conflict message behind that of the group, as in
            // "Style:Other 6".
            other->setName("Other " + juce::String(channel));
            auto instrument = std::make_shared<MidiInstrument>();
            // Set before the instrument joins a strip in the group, so the number is taken without
            // a check against the others.
            instrument->setMidiOutputChannel(channel);
            other->setInstrument(instrument, false);
            other->setAudioParent(&group, -1);
            others.push_back(std::move(other));
        }
        AudioSource me;
        me.setName("Me");
        me.setAudioParent(&group, -1);
        auto instrument = std::make_shared<MidiInstrument>();
        me.setInstrument(instrument, false);

        // Capturing starts after the set-up, so the comparison covers just what the request itself
        // logs.
        testing_support::LogCapture log;
        instrument->setMidiOutputChannel(c.request);
        EXPECT_EQ(instrument->getMidiOutputChannel(), c.expected);
        auto const errors = log.texts(spdlog::level::err);
        if (c.error == nullptr)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, std::vector<std::string> { c.error });

        // Instruments and parent links are undone while the group and the strips still exist.
        me.setInstrument(nullptr, false);
        me.setAudioParent(nullptr, -1);
        for (auto& other : others)
        {
            other->setInstrument(nullptr, false);
            other->setAudioParent(nullptr, -1);
        }
    }

    // Without a strip there is no group to search, so 0 falls back to channel 1 with the general
    // error, while 9 is accepted as given.
    MidiInstrument alone;
    testing_support::LogCapture log;
    alone.setMidiOutputChannel(0);
    EXPECT_EQ(alone.getMidiOutputChannel(), 1);
    EXPECT_TRUE(log.contains("Failed to assign midi channel", spdlog::level::err));
    alone.setMidiOutputChannel(9);
    EXPECT_EQ(alone.getMidiOutputChannel(), 9);
}
