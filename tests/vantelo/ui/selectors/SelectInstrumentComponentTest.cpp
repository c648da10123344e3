#include "vantelo/ui/selectors/SelectInstrumentComponent.h"

#include "kormi/Deleter.h"
#include "kormi/GC.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/ui/mixer/MidiInstrumentEditor.h"
#include "vantelo/ui/plugins/PluginEditors.h"
#include "vantelo/ui/plugins/PluginWindow.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/VtechoInstrument.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"

#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/plugins/FakeDescriptions.h"
#include "support/arranger/SimpleArranger.h"
#include "support/audio/SineSoundfont.h"
#include "support/midi/ManualMidiTime.h"
#include "support/ui/BrowserDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
namespace select_instrument_test
{
using S = vantelo::ui::SelectInstrumentComponent;
using vantelo::MidiInstrument;

constexpr auto plugin = &testing_support::pluginDescription;

/** A watcher that records what it is asked. */
struct FakeWatcher : vantelo::ui::IMidiEventsWatcher
{
    vantelo::AudioSource* watchedSource() const override { return m_pSource; }
    void reset() override
    {
        ++m_resets;
        m_pSource = nullptr;
    }
    void watch(vantelo::AudioSource* source) override { m_pSource = source; }
    juce::Component* view() override { return &m_view; }

    vantelo::AudioSource* m_pSource = nullptr;
    int m_resets = 0;
    juce::Component m_view;
};

/*  A registry [effect, VST3 A (maker M), native X, VST3 B (maker N), GM synthesiser],
    two SoundFonts, a shared pool with A (1 route) and B (2 routes), a style pool, one
    MIDI output and the arranger.
*/
class SelectInstrumentTest : public ::testing::Test
{
protected:
    SelectInstrumentTest()
    {
        // The windows and the MIDI device editor open as the main window has them open.
        vantelo::ui::installPluginEditors();
        SFInstrument_editor = vantelo::SFInstrument::m_createEditor_S;
        vantelo::SFInstrument::m_createEditor_S = nullptr; // windows open as "UI Not Available" boxes
        m_plugins.m_descriptions.add(plugin("VST3", "Echo FX", "M", 11, false));
        m_plugins.m_descriptions.add(plugin("VST3", "Alpha", "M", 12, true));
        m_plugins.m_descriptions.add(plugin("RUVI", "Xeno", "Native", 13, true));
        m_plugins.m_descriptions.add(plugin("VST3", "Beta", "N", 14, true));
        m_plugins.m_descriptions.add(plugin("VST3", "GM Synth", "Sys", 15, true));
        m_plugins.m_dlsDescription = m_plugins.m_descriptions.getLast();
        for (auto const* name : { "One", "Two" })
        {
            auto const file = m_home.folder().getChildFile(juce::String(name) + ".sf2");
            EXPECT_TRUE(testing_support::writeSineSoundfont(file));
            vantelo::SoundfontDescription entry;
            entry.file = file;
            m_plugins.m_soundfonts.add(entry);
        }
        m_pool.setName("Memory Pool");
        auto* a = m_pool.add("A", plugin("VST3", "PoolA", "P", 21, true));
        auto* b = m_pool.add("B", plugin("VST3", "PoolB", "P", 22, true));
        b->m_routes.front().m_name = "x";
        b->m_routes.push_back({});
        b->m_routes.back().m_name = "y";
        juce::ignoreUnused(a);
        m_stylePool = std::make_shared<vantelo::Style::MemoryPool>();
        m_stylePool->setName("Style Pool");
        m_stylePool->add("S", plugin("VST3", "PoolS", "P", 23, true));
        m_arranger.preset().m_pStyle->m_spMemoryPool = m_stylePool;
        m_midi.openDevice(m_ports.addOutput("Synth"));
    }

    ~SelectInstrumentTest() override
    {
        delete Highlander<vantelo::ui::AuxiliaryWindow>::instance();
        m_arranger.preset().m_pStyle->m_spMemoryPool.reset();
        testing_support::pumpMessages(1);
        vantelo::SFInstrument::m_createEditor_S = SFInstrument_editor;
    }

    /** A track playing a MIDI output on channel 3, program 5. */
    std::unique_ptr<vantelo::Track> trackWithMidi()
    {
        auto track = std::make_unique<vantelo::Track>();
        auto midi = mtd::make_shared<MidiInstrument>();
        track->setInstrument(midi, true);
        midi->setInstrument(MidiInstrument::KIND_GM, nullptr, 5);
        midi->setMidiOutputChannel(3);
        return track;
    }

    static std::string outcome(vantelo::AudioSource const& source)
    {
        auto const& instrument = source.getInstrument();
        if (instrument == nullptr)
            return "none";
        juce::PluginDescription d;
        instrument->fillInPluginDescription(d);
        if (auto const* midi = dynamic_cast<MidiInstrument const*>(instrument.get()))
            return "midi p" + std::to_string(midi->getProgram()) + " ch" + std::to_string(midi->getMidiOutputChannel())
                   + " in" + std::to_string(midi->getAudioInputChannel());
        if (auto const* sf = dynamic_cast<vantelo::SFInstrument const*>(instrument.get()))
            return "sf " + sf->getSynth()->getFile().getFileName().toStdString();
        auto text = std::string(vantelo::isAbsent(instrument.get()) ? "absent " : "plugin ")
                    + d.pluginFormatName.toStdString() + " " + d.descriptiveName.toStdString();
        if (instrument->getProgramChange() >= 0)
            text += " pc" + std::to_string(instrument->getProgramChange());
        return text;
    }

    testing_support::TempHome m_home;
    vantelo::Settings::AutoReinstate m_programs { vantelo::Settings::Id::programs_directory,
                                                  m_home.folder().getChildFile("programs").getFullPathName() };
    std::function<juce::AudioProcessorEditor*(vantelo::SFInstrument&)> SFInstrument_editor;
    vantelo::PluginsManager m_plugins;
    vantelo::MemoryPool::Shared m_pool;
    std::shared_ptr<vantelo::Style::MemoryPool> m_stylePool;
    testing_support::SimpleArranger m_arranger;
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiEngine m_midi { m_ports };
    FakeWatcher m_watcher;
};

/** Every (id, caption) of a menu, submenus included, with the path of submenu names. */
std::vector<std::pair<int, std::string>> itemsOf(juce::PopupMenu const& menu, std::string const& path = {})
{
    std::vector<std::pair<int, std::string>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        auto const name = path + item.text.toStdString();
        if (item.subMenu != nullptr)
        {
            auto const inner = itemsOf(*item.subMenu, name + "/");
            items.insert(items.end(), inner.begin(), inner.end());
        }
        else if (item.itemID != 0)
            items.emplace_back(item.itemID, name);
    }
    return items;
}

// The whole menu of the mixer's alternative controller, applied item by item to a track
// that plays a MIDI output: each id gives the instrument its caption promises.
TEST_F(SelectInstrumentTest, EveryItemOfTheFullMenuGivesItsInstrument)
{
    testing_support::withDesktopWindows([this] {
        auto const menuSource = trackWithMidi();
        auto const items = itemsOf(*S::getInstrumentsMenuStatic(menuSource.get(), 0x3EF));
        std::map<std::string, int> ids;
        for (auto const& [id, caption] : items)
            ids[caption] = id;

        // The non-GM entries, in menu order.
        std::vector<std::pair<int, std::string>> named;
        for (auto const& item : items)
            if (item.first < 1 || (item.first > 200 && item.first < 1000000 && (item.first < 201 || item.first > 329)))
                named.push_back(item);
        std::vector<std::pair<int, std::string>> const expected {
            { 5001, "VST3/M/Alpha" },
            { 5003, "VST3/N/Beta" },
            { -7, "Native/Sampler" },
            { 5002, "Native/Xeno" },
            { 500000, "Soundfonts/One" },
            { 500001, "Soundfonts/Two" },
            { 125000, "Memory Pool/A" },
            { 125001, "Memory Pool/B/x" },
            { 125002, "Memory Pool/B/y" },
            { 1005, "Watch Midi Events..." },
            { 1002, "Edit..." },
            { 1003, "Save As Program..." },
            { 1004, "Remove" },
        };
        EXPECT_EQ(named, expected);
        EXPECT_EQ(ids["VST3/Sys/GM Synth/Piano/Acoustic Grand Piano"], 201);
        EXPECT_EQ(ids["VST3/Sys/GM Synth/Percussion"], 329);
        EXPECT_EQ(ids["Midi Output/GM/Organ/Drawbar Organ"], 17);
        EXPECT_EQ(ids["Midi Output/GM/Percussion"], 129);
        EXPECT_EQ(ids["Midi Output/Generic..."], 200);
        EXPECT_EQ(ids["Midi Output Channel/16"], 1000015);
        EXPECT_EQ(ids["Audio Input Channels/63|64"], 1000078);
        EXPECT_EQ(ids.count("Style Pool/S"), 0u) << "bit 4 is not in 0x3EF";
        EXPECT_EQ(ids.count("Notes Memory"), 0u) << "not a melody source";

        // Applied one by one to fresh tracks playing a MIDI output on channel 3.
        // "Save As Program..." opens the program dialog on the programs folder for the track.
        std::vector<std::string> saved;
        std::map<std::string, std::string> const outcomes {
            { "VST3/M/Alpha", "absent VST3 Alpha" },
            { "VST3/N/Beta", "absent VST3 Beta" },
            { "Native/Sampler", "absent VST3 " + vantelo::PluginsManager::samplerDescription().name.toStdString() },
            { "Native/Xeno", "absent RUVI Xeno" },
            { "Soundfonts/One", "sf One.sf2" },
            { "Soundfonts/Two", "sf Two.sf2" },
            { "Memory Pool/A", "absent MPVT A|Main" },
            { "Memory Pool/B/x", "absent MPVT B|x" },
            { "Memory Pool/B/y", "absent MPVT B|y" },
            { "VST3/Sys/GM Synth/Strings/Violin", "absent VST3 GM Synth pc40" },
            { "VST3/Sys/GM Synth/Percussion", "absent VST3 GM Synth pc128" },
            { "Midi Output/GM/Strings/Violin", "midi p40 ch3" },
            { "Midi Output/GM/Percussion", "midi p0 ch10" },
            { "Midi Output/Generic...", "midi p5 ch3" },
            { "Midi Output Channel/16", "midi p5 ch16" },
            { "Audio Input Channels/3|4", "midi p5 ch3 in2" },
            { "Edit...", "midi p5 ch3" },
            { "Save As Program...", "midi p5 ch3" },
            { "Remove", "none" },
            { "Watch Midi Events...", "midi p5 ch3" },
        };
        int boxes = 0;
        for (auto const& [caption, want] : outcomes)
        {
            ASSERT_EQ(ids.count(caption), 1u) << caption;
            auto const track = trackWithMidi();
            S::selectInstrument(track.get(), ids[caption], {}, {});
            auto got = outcome(*track);
            if (got.rfind("midi", 0) == 0 && want.find(" in") == std::string::npos)
                got = got.substr(0, got.find(" in"));
            EXPECT_EQ(got, want) << caption;
            if (caption == "Watch Midi Events...")
            {
                EXPECT_EQ(m_watcher.watchedSource(), track.get());
            }
            if (auto* dialog = vantelo::ui::ProgramDefinitionComponent::instance())
            {
                saved.push_back(dialog->m_file.getFileName().toStdString()
                                + (dialog->m_pTarget == track.get() ? " source" : ""));
                dialog->m_cancel.triggerClick();
                ASSERT_TRUE(testing_support::pumpUntil(
                    [] { return vantelo::ui::ProgramDefinitionComponent::instance() == nullptr; }, 2000));
            }
            m_watcher.m_pSource = nullptr;
        }
        // The boxes open one after the other.
        while (!testing_support::BrowserDriver::answerBox(1, 300).isEmpty())
            ++boxes;
        EXPECT_EQ(saved, std::vector<std::string>({ "programs source" }));
        // The windows that cannot open say so: three plug-ins, the sampler, the SoundFonts (no editor
        // installed here). Generic and Edit open the MIDI device's own editor.
        EXPECT_EQ(boxes, 6);
    });
}

// The creation and removal checks stop everything; a known plug-in already playing only opens its window.
TEST_F(SelectInstrumentTest, ChecksGateCreationAndRemoval)
{
    testing_support::withDesktopWindows([this] {
        auto const track = trackWithMidi();
        std::vector<std::string> asked;
        auto const refuse = [&asked](juce::String const& format, PluginId const& id) {
            asked.push_back(format.toStdString() + " " + std::to_string(id.uid));
            return false;
        };
        for (int id : { 5001, 500000, 125000, 4999, 17, -7, 201 })
            S::selectInstrument(track.get(), id, refuse, {});
        EXPECT_EQ(asked,
                  std::vector<std::string>({ "VST3 12", "RUVI 0", "MPVT 0", "VTVT 0", "VTMI 0", "VST3 0", "VST3 15" }));
        EXPECT_EQ(outcome(*track), "midi p5 ch3 in0");

        S::selectInstrument(track.get(), 1004, {}, [](vantelo::VInstrument*) { return false; });
        EXPECT_EQ(outcome(*track), "midi p5 ch3 in0");

        S::selectInstrument(track.get(), 4999, {}, {});
        EXPECT_NE(dynamic_cast<vantelo::VtechoInstrument const*>(track->getInstrument().get()), nullptr);
        S::selectInstrument(track.get(), 5001, {}, {});
        auto const* first = track->getInstrument().get();
        S::selectInstrument(track.get(), 5001, refuse, {});
        EXPECT_EQ(track->getInstrument().get(), first) << "the same plug-in is kept, its window opened";
        EXPECT_EQ(asked.size(), 7u) << "and nothing asked";
        S::selectInstrument(track.get(), 5000 + 99, {}, {});
        EXPECT_EQ(outcome(*track), "absent  ") << "beyond the list: a default description";
        while (!testing_support::BrowserDriver::answerBox(1, 100).isEmpty())
        {
        }
    });
}

// Percussion on a MIDI output on channel 3 moves it to 10; a program then moves it off 10;
// the MIDI output instrument is kept throughout.
TEST_F(SelectInstrumentTest, MidiOutputPercussionAndProgramsMoveTheChannel)
{
    // A style track: a program asks for the first free channel of the style.
    auto* track = m_arranger.preset().m_pStyle->m_tracks.front();
    auto midi = mtd::make_shared<MidiInstrument>();
    track->setInstrument(midi, true);
    midi->setMidiOutputChannel(3);
    S::selectInstrument(track, 129, {}, {});
    EXPECT_EQ(track->getInstrument(), midi);
    EXPECT_EQ(outcome(*track), "midi p0 ch10 in0");
    S::selectInstrument(track, 41, {}, {});
    EXPECT_EQ(track->getInstrument(), midi);
    EXPECT_EQ(midi->getProgram(), 40);
    EXPECT_NE(midi->getMidiOutputChannel(), 10);
    EXPECT_EQ(midi->getKind(), MidiInstrument::KIND_GM);

    // A track without an instrument gets a new MIDI output instrument, on 10 for percussion.
    vantelo::Track empty;
    S::selectInstrument(&empty, 129, {}, {});
    EXPECT_EQ(outcome(empty), "midi p0 ch10 in0");
}

/** The MIDI device editor inside an open plug-in window, or null. */
MidiInstrument::Editor* midiEditorIn(juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<MidiInstrument::Editor*>(component))
        return editor;
    for (auto* child : component->getChildren())
        if (auto* editor = midiEditorIn(child))
            return editor;
    return nullptr;
}

// "Midi Output" > "Generic..." gives the strip a MIDI device instrument and opens its
// editor; the device, channel and program chosen there are stored with the strip, come
// back when it is read again, and decide where its notes go. Any output opening closes
// the editor, so the list it shows is never stale.
TEST_F(SelectInstrumentTest, GenericMidiOutputEditorChoosesTheDeviceAndChannelOfTheNotes)
{
    testing_support::withDesktopWindows([this] {
        auto const drums = m_ports.addOutput("Drums");
        m_midi.openDevice(drums);
        auto* track = m_arranger.preset().m_pStyle->m_tracks.front();
        S::selectInstrument(track, S::ID_MIDI_GENERIC, {}, {});
        auto* midi = dynamic_cast<MidiInstrument*>(track->getInstrument().get());
        ASSERT_NE(midi, nullptr);
        ASSERT_NE(midi->getWindow(), nullptr);
        auto* editor = midiEditorIn(midi->getWindow());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), MidiInstrument::Editor::WIDTH);
        EXPECT_EQ(editor->getHeight(), MidiInstrument::Editor::HEIGHT);

        auto& devices = editor->deviceBox();
        ASSERT_EQ(devices.getNumItems(), 3);
        EXPECT_EQ(devices.getItemText(0), "All");
        EXPECT_EQ(devices.getItemText(1), "Synth");
        EXPECT_EQ(devices.getItemText(2), "Drums");
        EXPECT_EQ(devices.getSelectedId(), MidiInstrument::Editor::ALL_DEVICES_ID);
        devices.setSelectedItemIndex(2, juce::sendNotificationSync);
        editor->channelBox().setSelectedId(12, juce::sendNotificationSync);
        editor->changeEditor().m_sliders[2].setValue(48, juce::sendNotificationSync);
        EXPECT_EQ(midi->getDeviceIdentifier(), drums);
        EXPECT_EQ(midi->getMidiOutputChannel(), 12);
        EXPECT_EQ(midi->getProgram(), 48);
        EXPECT_EQ(midi->getKind(), MidiInstrument::KIND_GM);
        EXPECT_EQ(midi->getWindow()->getName(), midi->getName());

        // Stored with the strip and read back into a strip of its own.
        auto const stored = juce::JSON::toString(juce::var(track->toObject(true).get()));
        vantelo::Track reread;
        reread.setAudioParent(m_arranger.preset().m_pStyle.get(), -1);
        juce::var json;
        ASSERT_TRUE(juce::JSON::parse(stored, json).wasOk());
        ASSERT_NE(json.getDynamicObject(), nullptr);
        reread.fromObject(*json.getDynamicObject());
        auto* back = dynamic_cast<MidiInstrument*>(reread.getInstrument().get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getDeviceIdentifier(), drums);
        EXPECT_EQ(back->getDeviceName(), "Drums");
        EXPECT_EQ(back->getMidiOutputChannel(), 12);
        EXPECT_EQ(back->getProgram(), 48);

        // The notes go to the chosen device alone, on the chosen channel, after the program.
        auto const synth = m_ports.getAvailableOutputs()[0].identifier;
        m_ports.output(synth)->clear();
        m_ports.output(drums)->clear();
        back->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 1, 0, nullptr);
        EXPECT_TRUE(m_ports.output(synth)->bytes().empty());
        auto const sent = m_ports.output(drums)->bytes();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), (std::vector<uint8_t> { 0x9B, 60, 100 }));
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<uint8_t> { 0xCB, 48 }), sent.end());
        reread.setInstrument(nullptr, false);

        // A device that is not open is named as such; an output opening closes the window.
        juce::MidiDeviceInfo gone("Gone", "gone-id");
        midi->setDeviceInfo(gone);
        midi->closeWindow();
        midi->showWindow();
        editor = midiEditorIn(midi->getWindow());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->deviceBox().getText(), "Gone (Not Opened)");
        m_midi.openDevice(m_ports.addOutput("Later"));
        EXPECT_EQ(midi->getWindow(), nullptr);
    });
}

// With only bit 7 the menu is "Save As Program..."; bit 1 without an output adds no "Midi Output".
TEST_F(SelectInstrumentTest, FlagsChooseTheSections)
{
    auto const track = trackWithMidi();
    EXPECT_EQ(itemsOf(*S::getInstrumentsMenuStatic(track.get(), 0x80)),
              (std::vector<std::pair<int, std::string>> { { 1003, "Save As Program..." } }));
    EXPECT_EQ(itemsOf(*S::getInstrumentsMenuStatic(track.get(), 0x180)),
              (std::vector<std::pair<int, std::string>> { { 1003, "Save As Program..." }, { 1004, "Remove" } }));

    auto const withOutput = itemsOf(*S::getInstrumentsMenuStatic(track.get(), 0x6));
    EXPECT_EQ(withOutput.back(), (std::pair<int, std::string> { 200, "Midi Output/Generic..." }));
    m_midi.closeDevice(m_ports.addOutput("Synth"));
    for (auto const& device : m_midi.devices())
        m_midi.closeDevice(device->output->getIdentifier());
    auto const without = itemsOf(*S::getInstrumentsMenuStatic(track.get(), 0x6));
    for (auto const& [id, caption] : without)
        EXPECT_EQ(caption.rfind("Midi Output", 0), std::string::npos) << caption;

    // Bit 4 lists the style's pool; a melody track gets "Notes Memory".
    auto const stylePool = itemsOf(*S::getInstrumentsMenuStatic(track.get(), 0x11));
    EXPECT_EQ(stylePool.back(), (std::pair<int, std::string> { 250000, "Style Pool/S" }));
    auto* melody = m_arranger.preset().m_pMelody->track(0);
    auto const melodyItems = itemsOf(*S::getInstrumentsMenuStatic(melody, 0x4));
    EXPECT_EQ(melodyItems.back(), (std::pair<int, std::string> { 1006, "Notes Memory" }));
}

// The selector's text: nothing, a program file's GM name, a plug-in's name, a placeholder in the alert colour.
TEST_F(SelectInstrumentTest, ShownTextFollowsTheInstrument)
{
    // The plug-ins' windows open as boxes.
    testing_support::withDesktopWindows([this] {
        vantelo::Track track;
        S box(&track);
        struct Case
        {
            int id;
            juce::String program;
            juce::String text;
            bool missing;
        };
        auto const gmFile = m_home.folder().getChildFile("(5) Strings/(0) Violin.json").getFullPathName();
        for (auto const& c : { Case { 0, {}, S::NO_INSTRUMENT, false }, Case { 5001, {}, "Alpha", true },
                               Case { 5001, gmFile, "Violin", false }, Case { 4999, {}, "Vtecho", false } })
        {
            if (c.id != 0)
                S::selectInstrument(&track, c.id, {}, {});
            if (c.program.isNotEmpty())
                track.setProgram(juce::File(c.program));
            box.updateUI();
            EXPECT_EQ(box.m_textButton.getButtonText(), c.text);
            EXPECT_EQ(box.m_missing, c.missing) << c.text;
            EXPECT_EQ(box.m_onClick == nullptr, c.id == 4999) << c.text;
        }
        while (!testing_support::BrowserDriver::answerBox(1, 100).isEmpty())
        {
        }
    });
}

// A style track's program changes are filtered out once an instrument is chosen, not when the menu is dismissed.
TEST_F(SelectInstrumentTest, ChoosingForAStyleTrackFiltersItsProgramChanges)
{
    // 1005 shows the watcher in the auxiliary window.
    testing_support::withDesktopWindows([this] {
        auto& style = *m_arranger.preset().m_pStyle;
        ASSERT_FALSE(style.m_tracks.empty());
        auto* track = style.m_tracks.front();
        style.m_eventsFilter.set(kormi::midi::EventId::ProgramChange, true);
        track->m_pEventsFilter.reset();
        S box(track);
        for (int dismissed : { 0, 1002, 1003, 1004, 1005, 1006 })
        {
            box.onSelectInstrument(dismissed);
            EXPECT_EQ(track->m_pEventsFilter, nullptr) << dismissed;
        }
        box.onSelectInstrument(17);
        ASSERT_NE(track->m_pEventsFilter, nullptr);
        EXPECT_FALSE(track->m_pEventsFilter->is(kormi::midi::EventId::ProgramChange));
        EXPECT_TRUE(style.m_eventsFilter.is(kormi::midi::EventId::ProgramChange))
            << "the style's default is left as it is";
    });
}

// The notes memory of a melody track comes and goes; going, it releases what it holds.
TEST_F(SelectInstrumentTest, NotesMemoryTogglesOnAMelodyTrack)
{
    auto* melody = m_arranger.preset().m_pMelody->track(0);
    melody->m_pAutoSustain.reset();
    S::selectInstrument(melody, 1006, {}, {});
    ASSERT_NE(melody->m_pAutoSustain, nullptr);
    EXPECT_FALSE(melody->m_pAutoSustain->m_active) << "the arranger is stopped";
    kormi::GC gc;
    S::selectInstrument(melody, 1006, {}, {});
    EXPECT_EQ(melody->m_pAutoSustain, nullptr);
    EXPECT_EQ(gc.size(), 1u) << "kept a little while for a delivery in flight";
    EXPECT_TRUE(testing_support::pumpUntil([&gc] { return gc.size() == 0; }, 2000));
}

// The velocity-mode speed curve of the gain sliders.
TEST(SliderSpeedCurve, FollowsTheSensitivityAndOffset)
{
    namespace Id = vantelo::Settings::Id;
    vantelo::Settings::AutoReinstate s(Id::slider_sensitivity, 2.0);
    vantelo::Settings::AutoReinstate o(Id::slider_offset, 0.0);
    using vantelo::ui::gglobal::sliderVelocityModeSpeedCallback;
    EXPECT_NEAR(sliderVelocityModeSpeedCallback(1.0, 10.0), 0.0, 1e-9) << "sin(1.5 pi) = -1";
    EXPECT_NEAR(sliderVelocityModeSpeedCallback(6.0, 10.0), 0.4, 1e-9) << "offset 0.5: sin(2 pi) = 0";
    EXPECT_NEAR(sliderVelocityModeSpeedCallback(100.0, 10.0), 0.4, 1e-9) << "capped at 0.5";
}
} // namespace select_instrument_test
} // namespace
