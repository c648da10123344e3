/*
 * Checks SoundfontList::replaceInstruments, which walks a list of sources and swaps their
 * instruments in one of two directions. With a SoundFont description it moves General MIDI devices
 * and other SoundFonts to that file; with null it turns SoundFonts of a General MIDI set into MIDI
 * devices. Each test fills tracks through the add helpers, passes them in the order added, and
 * then reads the instruments, the log and the recorded progress. The group's name matters, as
 * error messages begin with it.
 */
#include "SoundfontTestRig.h"

#include "support/LogCapture.h"
#include "support/RecordingProgress.h"
#include "support/audio/TestInstrument.h"

#include "kormi/IProgress.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/SoundfontList.h"

using soundfont_test::Rig;
using vantelo::MidiInstrument;
using vantelo::SFInstrument;

namespace
{
/** Tracks under a group named "Style", with a General MIDI-shaped and a tiny SoundFont. */
class ReplaceInstrumentsTest : public ::testing::Test
{
protected:
    // Uses EXPECT because a fatal ASSERT needs a return, which a constructor does not allow.
    ReplaceInstrumentsTest()
    {
        m_group.setName("Style");
        m_group.setAudioParent(m_rig.m_engine.get(), -1);
        m_gm = m_rig.m_folder.getChildFile("gm.sf2");
        m_otherGm = m_rig.m_folder.getChildFile("other-gm.sf2");
        EXPECT_TRUE(testing_support::writeSineSoundfont(m_gm, testing_support::generalMidiPresets()));
        EXPECT_TRUE(testing_support::writeSineSoundfont(m_otherGm, testing_support::generalMidiPresets()));
    }

    ~ReplaceInstrumentsTest() override
    {
        // Tracks point to the group as their parent, so they go first; then the group lets go of
        // the engine while the rig still exists.
        m_tracks.clear();
        m_group.setAudioParent(nullptr, -1);
    }

    // The returned reference stays valid as more tracks are added, because the vector moves only
    // the owning pointers.
    vantelo::Track& addTrack(juce::String const& name, std::shared_ptr<vantelo::VInstrument> instrument)
    {
        auto track = std::make_unique<vantelo::Track>();
        track->setName(name);
        track->setAudioParent(&m_group, -1);
        if (instrument != nullptr)
            track->setInstrument(instrument, true);
        m_tracks.push_back(std::move(track));
        return *m_tracks.back();
    }

    vantelo::Track& addDevice(juce::String const& name, int kind, int program, int channel)
    {
        auto device = mtd::make_shared<MidiInstrument>();
        int const bank[2] = { 3, 4 };
        // The bank pair is passed for KIND_BANK alone; the other kinds get null.
        device->setInstrument(kind, kind == MidiInstrument::KIND_BANK ? bank : nullptr, program);
        auto& track = addTrack(name, device);
        // Set after the device is on its track, so the channel asked for is the last one written.
        device->setMidiOutputChannel(channel);
        return track;
    }

    vantelo::Track& addSoundfont(juce::String const& name, juce::File const& file, int bank, int program)
    {
        auto instrument = mtd::make_shared<SFInstrument>();
        instrument->set(&file, bank, program);
        return addTrack(name, instrument);
    }

    // Plain pointers in the order of adding; the tracks stay owned by the fixture.
    std::vector<vantelo::AudioSource*> sources() const
    {
        std::vector<vantelo::AudioSource*> all;
        for (auto const& t : m_tracks)
            all.push_back(t.get());
        return all;
    }

    // Null when the source has no instrument or one of another class, so it also serves as a type
    // check.
    static SFInstrument* soundfontOf(vantelo::AudioSource const& source)
    {
        return dynamic_cast<SFInstrument*>(source.getInstrument().get());
    }

    Rig m_rig;
    vantelo::AudioSource m_group;
    juce::File m_gm, m_otherGm;
    std::vector<std::unique_ptr<vantelo::Track>> m_tracks;
    vantelo::SoundfontList m_list;
};
} // namespace

TEST_F(ReplaceInstrumentsTest, DevicesAndSoundfontsMoveToTheChosenSoundfont)
{
    // Channel 10 marks drums: program 33 is not carried over, and the track gets bank 128, program
    // 0. On other channels the program is kept in bank 0, so 40 stays 40, while 200 lies outside 0
    // to 127 and becomes 0. The banked device is refused.
    auto& drums = addDevice("Drums", MidiInstrument::KIND_GM, 33, 10);
    auto& guitar = addDevice("Guitar", MidiInstrument::KIND_GM, 40, 2);
    auto& beyond = addDevice("Beyond", MidiInstrument::KIND_GM, 200, 3);
    auto& banked = addDevice("Banked", MidiInstrument::KIND_BANK, 5, 4);
    addTrack("Empty", nullptr);
    // A SoundFont changes file but keeps its bank and program, here 0 and 5.
    auto& piano = addSoundfont("Piano", m_otherGm, 0, 5);

    vantelo::SoundfontDescription const gm { m_gm, 2, 129, true, true };
    testing_support::LogCapture log;
    testing_support::RecordingProgress progress;
    m_list.replaceInstruments(sources(), &gm, &progress);

    struct Expected
    {
        vantelo::Track* track;
        int bank, program;
    };
    for (auto const& e : { Expected { &drums, 128, 0 }, Expected { &guitar, 0, 40 }, Expected { &beyond, 0, 0 },
                           Expected { &piano, 0, 5 } })
    {
        SCOPED_TRACE(e.track->getName());
        auto* sf = soundfontOf(*e.track);
        ASSERT_NE(sf, nullptr);
        EXPECT_EQ(sf->m_path, m_gm.getFullPathName());
        EXPECT_EQ(sf->m_program.bank, e.bank);
        EXPECT_EQ(sf->m_program.program, e.program);
    }
    EXPECT_NE(dynamic_cast<MidiInstrument*>(banked.getInstrument().get()), nullptr);
    EXPECT_TRUE(log.contains("Style|Banked: Cannot replace no GM midi instrument", spdlog::level::err));
    // Four of six: drums, guitar, beyond and piano. The empty track has nothing to replace, and
    // the banked device was refused.
    EXPECT_TRUE(log.contains("Total instruments replaced: 4", spdlog::level::info));
    ASSERT_EQ(progress.m_values.size(), 6u) << "every source advances, the banked device too";
    EXPECT_DOUBLE_EQ(progress.m_values.back(), 1.0);

    // A SoundFont that is no General MIDI set takes no device instrument.
    log.clear();
    auto& other = addDevice("Other", MidiInstrument::KIND_GM, 1, 5);
    vantelo::SoundfontDescription const tiny { m_rig.m_tiny, 1, 1, false, false };
    // Progress is optional, and null is passed here.
    m_list.replaceInstruments({ &other }, &tiny, nullptr);
    EXPECT_TRUE(log.contains("Style|Other: Cannot replace midi instrument with no std soundfont", spdlog::level::err));
    EXPECT_TRUE(log.contains("Total instruments replaced: 0", spdlog::level::info));
}

TEST_F(ReplaceInstrumentsTest, SoundfontsOfAGeneralMidiSetBecomeDevices)
{
    // The reverse of the drum rule: bank 128 must come back as channel 10, and bank 0 as some
    // other channel with its program, 48, unchanged.
    auto& kit = addSoundfont("Kit", m_gm, 128, 0);
    auto& strings = addSoundfont("Strings", m_gm, 0, 48);
    // Two tracks share the unsuitable file, to show that the error is reported for each source and
    // not once per file.
    auto& tinyA = addSoundfont("Tiny A", m_rig.m_tiny, 0, 0);
    auto& tinyB = addSoundfont("Tiny B", m_rig.m_tiny, 0, 0);
    // Already a device, so it is neither counted in the total nor reported as an error.
    addDevice("Device", MidiInstrument::KIND_GM, 7, 6);

    testing_support::LogCapture log;
    m_list.replaceInstruments(sources(), nullptr, nullptr);

    auto* drums = dynamic_cast<MidiInstrument*>(kit.getInstrument().get());
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->getMidiOutputChannel(), 10);
    EXPECT_EQ(drums->getKind(), MidiInstrument::KIND_GM);
    EXPECT_EQ(drums->getProgram(), 0);
    auto* device = dynamic_cast<MidiInstrument*>(strings.getInstrument().get());
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->getMidiOutputChannel(), 10);
    EXPECT_EQ(device->getProgram(), 48);

    EXPECT_NE(soundfontOf(tinyA), nullptr);
    EXPECT_NE(soundfontOf(tinyB), nullptr);
    auto const errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 2u) << "one error per source";
    // Errors follow the order of the sources.
    EXPECT_EQ(errors[0], "Style|Tiny A: Cannot replace no gm soundfont with midi instrument");
    EXPECT_EQ(errors[1], "Style|Tiny B: Cannot replace no gm soundfont with midi instrument");
    EXPECT_TRUE(log.contains("Total instruments replaced: 2", spdlog::level::info));
}

// A stop asked for in the progress window is taken between two sources; what was done stays.
TEST_F(ReplaceInstrumentsTest, CancelStopsBetweenTwoSources)
{
    auto& first = addDevice("First", MidiInstrument::KIND_GM, 40, 2);
    auto& second = addDevice("Second", MidiInstrument::KIND_GM, 41, 3);
    vantelo::SoundfontDescription const gm { m_gm, 2, 129, true, true };
    testing_support::LogCapture log;
    testing_support::RecordingProgress progress;
    // The cancel takes effect after one progress value. With two sources that value is 1 / 2 =
    // 0.5, and the second track keeps its device.
    progress.m_cancelAfter = 1;
    m_list.replaceInstruments(sources(), &gm, &progress);
    EXPECT_NE(soundfontOf(first), nullptr);
    EXPECT_NE(dynamic_cast<MidiInstrument*>(second.getInstrument().get()), nullptr) << "not reached";
    EXPECT_EQ(progress.m_values, (std::vector<double> { 0.5 }));
    EXPECT_TRUE(log.contains("Replacing instruments cancelled after 1 of 2 sources", spdlog::level::info));
    EXPECT_TRUE(log.contains("Total instruments replaced: 1", spdlog::level::info));
}

// Hosted plug-ins are neither SoundFonts nor devices: both modes leave them as they are.
TEST_F(ReplaceInstrumentsTest, PlugInsStayInBothModes)
{
    auto plugIn = testing_support::makeTestInstrument();
    auto& synth = addTrack("Synth", plugIn.instrument);
    vantelo::SoundfontDescription const gm { m_gm, 2, 129, true, true };
    // The cast gives both list elements one pointer type, which a bare nullptr would not. Null
    // selects the change to devices.
    for (auto const* soundfont : { &gm, static_cast<vantelo::SoundfontDescription const*>(nullptr) })
    {
        testing_support::LogCapture log;
        testing_support::RecordingProgress progress;
        m_list.replaceInstruments(sources(), soundfont, &progress);
        // Compares the pointers, so even an equal copy of the plug-in would fail.
        EXPECT_EQ(synth.getInstrument(), plugIn.instrument);
        EXPECT_TRUE(log.texts(spdlog::level::err).empty());
        // A source left alone still advances progress: 1 of 1 gives 1.0.
        EXPECT_EQ(progress.m_values, (std::vector<double> { 1.0 }));
        EXPECT_TRUE(log.contains("Total instruments replaced: 0", spdlog::level::info));
    }
}
