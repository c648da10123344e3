// A foreign style chosen in the style browser of the application: its tracks play
// through the General MIDI SoundFont with the programs the file asks for, carry the
// names of their channel entries, and no mapping warning is given.

#include "kormi/ui/MsgBox.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/SimpleArranger.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace foreign_style_load
{
juce::File const GM_SOUNDFONT("/usr/share/sounds/sf2/TimGM6mb.sf2");

void entry(std::vector<uint8_t>& cseg, int source, char const* name, int destination)
{
    std::vector<uint8_t> e { uint8_t(source) };
    auto const padded = juce::String(name).paddedRight(' ', 8);
    for (int i = 0; i < 8; ++i)
        e.push_back(uint8_t(padded[i]));
    // Destination, editable, no mutes, source chord C major, root transposition with
    // the chord table, high key B, limits 0-127, pitch shift.
    for (int v : { destination, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 11, 0, 127, 1 })
        e.push_back(uint8_t(v));
    for (auto c : juce::String("Ctab"))
        cseg.push_back(uint8_t(c));
    for (int shift = 24; shift >= 0; shift -= 8)
        cseg.push_back(uint8_t(e.size() >> shift));
    cseg.insert(cseg.end(), e.begin(), e.end());
}

/** Drums on channel 11 (XG kit by bank 127) and a bass on channel 3 (program 33 in an XG bank). */
void writeStyle(juce::File const& file)
{
    vantelo::MidiFile f;
    f.m_format = 1;
    f.m_ppq = 480;
    f.m_tracks.resize(2);
    auto add = [&](int track, juce::MidiMessage m, double tick) {
        m.setTimeStamp(tick);
        f.m_tracks[(size_t) track].addEvent(m);
    };
    add(0, juce::MidiMessage::tempoMetaEvent(750000), 0);
    add(0, juce::MidiMessage::textMetaEvent(6, "Main A"), 0);
    add(1, juce::MidiMessage::controllerEvent(11, 0, 127), 0);
    add(1, juce::MidiMessage::programChange(11, 0), 0);
    add(1, juce::MidiMessage::controllerEvent(3, 0, 0), 0);
    add(1, juce::MidiMessage::controllerEvent(3, 32, 112), 0);
    add(1, juce::MidiMessage::programChange(3, 33), 0);
    for (int channel : { 3, 11 })
    {
        add(1, juce::MidiMessage::noteOn(channel, 36, (juce::uint8) 100), 10);
        add(1, juce::MidiMessage::noteOff(channel, 36), 400);
    }
    f.m_trackEnds = { 1920.0, 1920.0 };

    std::vector<uint8_t> cseg;
    for (auto c : juce::String("Sdec"))
        cseg.push_back(uint8_t(c));
    for (int v : { 0, 0, 0, 6 })
        cseg.push_back(uint8_t(v));
    for (auto c : juce::String("Main A"))
        cseg.push_back(uint8_t(c));
    entry(cseg, 10, "Drums", 9);
    entry(cseg, 2, "Bass", 10);
    juce::MemoryOutputStream casm;
    vantelo::MidiFile::writeChunk(casm, "CSEG", cseg.data(), cseg.size());
    f.m_chunks.push_back({ "CASM", casm.getMemoryBlock() });
    juce::FileOutputStream out(file);
    ASSERT_TRUE(f.write(out));
}

TEST(ForeignStyleLoad, PlaysThroughTheGMSoundFontWithTheEntriesNamesAndNoWarning)
{
    if (!GM_SOUNDFONT.existsAsFile())
        GTEST_SKIP() << "the General MIDI SoundFont of scripts/setup.sh is not installed";
    // The main window fills the resolver; later tests in this process read foreign styles without it.
    struct ClearResolver
    {
        ~ClearResolver() { vantelo::Style::m_foreignInstrumentResolver = nullptr; }
    } const clearResolver;
    testing_support::TempHome home;
    auto const soundfonts = vantelo::getAppUserDirectory().getChildFile("soundfonts");
    ASSERT_TRUE(soundfonts.createDirectory());
    auto const linked = soundfonts.getChildFile("FluidR3 GM.sf2");
    ASSERT_TRUE(GM_SOUNDFONT.createSymbolicLink(linked, true));

    auto manager = vantelo::Settings::Manager::create(); // option 30 empty: "Default Soundfont"
    // The warning is logged on every load; its box (shown once) would only wait for a click here.
    manager->getProperties().setValue(kormi::ui::MsgBox::settingsKey("msb_lsb_prg_f"), true);
    vantelo::PluginsManager plugins;
    testing_support::SimpleArranger arranger;
    testing_support::ManualMidiTime time { 1000.0 };
    vantelo::LoopbackMidiPorts ports { time };
    vantelo::MidiEngine midi { ports };
    auto const file = home.folder().getChildFile("Foreign.sty");
    writeStyle(file);
    {
        vantelo::ui::MainComponent main;
        testing_support::LogCapture log;
        bool done = false;
        vantelo::ui::StyleTreeComponent::setStyle(file, [&] { done = true; });
        ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }, 2000));
        auto const style = arranger.preset().m_pStyle;
        ASSERT_NE(style, nullptr);
        ASSERT_EQ(style->m_file, file);
        EXPECT_FALSE(style->m_unmappableInstruments);
        EXPECT_FALSE(log.contains("Failed to map the style msb/lsb/program instruments correctly", spdlog::level::err));

        struct Expected
        {
            int channel;
            char const* name;
            int bank, program;
        };
        Expected const tracks[] = { { 3, "Bass", 0, 33 }, { 11, "Drums", 128, 0 } };
        ASSERT_EQ(style->m_tracks.size(), std::size(tracks));
        for (size_t i = 0; i < std::size(tracks); ++i)
        {
            auto* track = style->m_tracks[i];
            SCOPED_TRACE(tracks[i].name);
            EXPECT_EQ(track->m_channel, tracks[i].channel);
            EXPECT_EQ(track->getName(), tracks[i].name);
            auto* sf = dynamic_cast<vantelo::SFInstrument*>(track->getInstrument().get());
            ASSERT_NE(sf, nullptr) << "no instrument";
            EXPECT_EQ(juce::File(sf->m_path), linked);
            EXPECT_EQ(sf->m_program.bank, tracks[i].bank);
            EXPECT_EQ(sf->m_program.program, tracks[i].program);
            // The file's own bank and program messages no longer choose the sound.
            ASSERT_NE(track->m_pEventsFilter, nullptr);
            EXPECT_FALSE(track->m_pEventsFilter->is(131));
            EXPECT_FALSE(track->m_pEventsFilter->is(137));
        }
        EXPECT_EQ(arranger.preset().m_tempo, 80) << "the style's own tempo";
    }
}
} // namespace foreign_style_load
} // namespace
