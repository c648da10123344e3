/*
 * Exercises the style browser against the offline arranger, with test doubles that record host
 * commands and progress windows. A shared fixture writes two styles whose names differ in case
 * alone. The tests then start loads through the static setStyle, which gets its style object from
 * the preload slot, from the styles open in the editor or from the file. Outcomes are read back
 * from the arranger's preset, the host's command list, the progress titles and the log. Tests that
 * open message boxes run inside withDesktopWindows and answer the box after the call that opened
 * it has returned.
 */
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include "kormi/InMemory.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/SimpleArranger.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

namespace
{
namespace style_browser_test
{
using vantelo::Style;
using vantelo::ui::StyleTreeComponent;
namespace Id = vantelo::Settings::Id;

/** The real arranger offline, the styles folder with "Pop.sty" (Main A, Intro A) and
    "pop.sty" (Main B), the preload slot, a counting progress front and the host stand-in. */
class StyleBrowserTest : public ::testing::Test
{
protected:
    // Both files are written before the browser initialises, so it starts on a filled folder. The
    // pair needs a case-sensitive file system: elsewhere the second write would land on the first
    // file, and the tests that tell Pop.sty from pop.sty would fail.
    StyleBrowserTest()
    {
        m_pop = m_folders.m_styles.getChildFile("Pop.sty");
        testing_support::writePadStyle(m_pop, { { "Main A", 100 }, { "Intro A", 0 } }, 1);
        m_lowerPop = m_folders.m_styles.getChildFile("pop.sty");
        testing_support::writePadStyle(m_lowerPop, { { "Main B", 101 } }, 1);
        m_browser.initialise();
    }

    // Returns a shared pointer, so a test can keep the old style alive across a load and compare
    // by object identity. Equal pointers mean the very same object, not an equal copy.
    std::shared_ptr<Style> playing() { return m_rig->preset().m_pStyle; }
    // Reads a fresh style past the browser, so the read does not show up in loads(). A failed read
    // is reported but still returns the object.
    std::shared_ptr<Style> held(juce::File const& file)
    {
        auto style = std::make_shared<Style>();
        EXPECT_TRUE(style->read(file, nullptr));
        return style;
    }
    // Counts file reads by their progress title. The match is case-sensitive, so "Loading Style
    // Pads..." with its capital S is not counted. Clearing m_shown starts the count again at zero.
    int loads() const
    {
        int n = 0;
        for (auto const& s : m_front.m_shown)
            n += s.title.startsWith("Loading style ") ? 1 : 0;
        return n;
    }

    // Declaration order matters here: members are destroyed in reverse, so the browser goes before
    // the slot, host, progress front and folders declared above it.
    testing_support::SimpleArranger m_arranger;
    // Non-owning shortcut into m_arranger, which must therefore be declared first and outlive it.
    testing_support::ArrangerRig* m_rig = m_arranger.m_rig.get();
    testing_support::PresetFolders m_folders;
    testing_support::FakeProgressFront m_front;
    testing_support::RecordingExplorerHost m_host;
    // Tests fill this slot to feed setStyle a prepared object. The static call is not handed the
    // slot, yet it takes from this one.
    kormi::InMemory m_slot;
    StyleTreeComponent m_browser;
    // Empty until the constructor body assigns them, because they are declared after the browser.
    juce::File m_pop, m_lowerPop;
};

TEST_F(StyleBrowserTest, WhereTheStyleComesFrom)
{
    EXPECT_EQ(m_browser.getName(), "Styles Explorer");
    auto const before = playing();

    // Unreadable and audio styles: the arranger keeps its style, done never runs.
    auto const broken = m_folders.m_styles.getChildFile("Broken.sty");
    broken.replaceWithText("not a style");
    auto const audio = m_folders.m_styles.getChildFile("Voice.vast");
    audio.replaceWithText("x");
    for (auto const& file : { broken, audio })
    {
        // A new capture for each file keeps the records of one attempt out of the next one's
        // check.
        testing_support::LogCapture log;
        bool done = false;
        // The callback captures a local by reference. That works because setStyle has run it, or
        // dropped it, by the time it returns.
        StyleTreeComponent::setStyle(file, [&] { done = true; });
        EXPECT_FALSE(done) << file.getFileName();
        EXPECT_EQ(playing(), before) << file.getFileName();
        if (file == audio)
        {
            EXPECT_TRUE(log.contains("Vantelo Audio Style is disabled", spdlog::level::err));
            EXPECT_EQ(StyleTreeComponent::createStyle(audio), nullptr);
        }
    }

    // Preloaded: taken without a read, the slot emptied; the next choice reads again.
    m_front.m_shown.clear();
    m_browser.setFile(m_pop, true);
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(playing(), before) << "a preload does not play";
    // Taking the style out gives its address for the identity check below, but also empties the
    // slot. It has to be put back, or setStyle would read the file and loads() would become 2.
    auto const preloaded = m_slot.take<Style>(m_pop);
    ASSERT_NE(preloaded, nullptr);
    m_slot.set(m_pop, preloaded);
    bool done = false;
    StyleTreeComponent::setStyle(m_pop, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(playing(), preloaded);
    EXPECT_EQ(loads(), 1);
    EXPECT_TRUE(m_slot.isEmpty());
    // With the slot now empty the same file is read again, even though it is already playing:
    // loads() goes from 1 to 2 and a new object plays.
    StyleTreeComponent::setStyle(m_pop, {});
    EXPECT_EQ(loads(), 2);
    EXPECT_NE(playing(), preloaded);
    EXPECT_EQ(playing()->m_file, m_pop);

    // Open in the style editor: the very object, no read; pop.sty is another file.
    auto const edited = held(m_lowerPop);
    // Three entries probe the lookup: a null that must be skipped, a style with Pop.sty's content
    // but another path, and the real match for pop.sty.
    m_host.m_editorStyles = { nullptr, held(m_pop), edited };
    // The lookup goes by m_file, not by content. A request for Pop.sty now matches neither
    // Other.sty nor pop.sty, so it falls through to a file read and loads() becomes 3.
    m_host.m_editorStyles[1]->m_file = m_folders.m_styles.getChildFile("Other.sty");
    StyleTreeComponent::setStyle(m_lowerPop, {});
    EXPECT_EQ(playing(), edited);
    EXPECT_EQ(loads(), 2);
    StyleTreeComponent::setStyle(m_pop, {});
    EXPECT_EQ(loads(), 3) << "Pop.sty is not pop.sty";
    EXPECT_EQ(playing()->m_file, m_pop);

    // The edit command plays the style, then the editor comes to the front.
    m_host.take();
    m_browser.editFile(m_lowerPop);
    EXPECT_EQ(playing(), edited);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "selectStyleEditor" }));
}

TEST_F(StyleBrowserTest, TheSaveQuestionComesFirst)
{
    struct Case
    {
        int answer;
        bool saved, loaded;
    };
    // Answer 1 saves and then loads, 0 loads without saving, and -1 cancels both, which leaves
    // pop.sty playing and the callback uncalled.
    for (auto const& c : { Case { 1, true, true }, Case { 0, false, true }, Case { -1, false, false } })
    {
        // Puts pop.sty back as the playing style while nothing is marked unsaved, so this load
        // raises no question.
        StyleTreeComponent::setStyle(m_lowerPop, {});
        ASSERT_EQ(playing()->m_file, m_lowerPop);
        m_host.m_unsaved = true;
        m_host.m_saveAnswer = c.answer;
        bool saved = false, done = false;
        // Runs in the middle of setStyle, at the moment of saving. Seeing pop.sty still playing
        // there proves the save comes before the switch; a check after the call could not tell the
        // order.
        m_host.m_onSave = [&] {
            saved = true;
            EXPECT_EQ(playing()->m_file, m_lowerPop) << "saved before the load";
        };
        StyleTreeComponent::setStyle(m_pop, [&] { done = true; });
        EXPECT_EQ(saved, c.saved) << c.answer;
        EXPECT_EQ(done, c.loaded) << c.answer;
        EXPECT_EQ(playing()->m_file, c.loaded ? m_pop : m_lowerPop) << c.answer;
        // Must be cleared before the next round, whose first setStyle would otherwise meet the
        // question too.
        m_host.m_unsaved = false;
    }
}

TEST_F(StyleBrowserTest, PadsAndThePreselectedPreset)
{
    // Looks the pads up on each call, so no pointer to them is kept across a style load.
    auto pads = [&] { return m_rig->preset().m_pPads.get(); };
    std::vector<juce::File> wavs;
    for (int n = 0; n < 4; ++n)
    {
        wavs.push_back(m_folders.m_pads.getChildFile("Rain" + juce::String(n) + ".wav"));
        testing_support::writeWav(wavs.back(), 4800);
    }
    auto const wav = wavs[0];
    // Fills just the empty pads, giving pad n the file Rain<n>.wav. The round with option 2 leaves
    // all four empty, so the round with option 1 starts by filling them again.
    auto fill = [&] {
        for (int n = 0; n < 4; ++n)
            if (pads()->pad(n)->m_type.load() == vantelo::ArrangerPad::EMPTY)
                pads()->assign(n, vantelo::ArrangerPad::AUDIO, wavs[(size_t) n], nullptr);
    };
    auto kinds = [&] {
        std::vector<int> k;
        for (int n = 0; n < 4; ++n)
            k.push_back(pads()->pad(n)->m_type.load());
        return k;
    };
    // Counts one call for each cleared pad, which shows that the pads were released through the
    // listeners and not just found empty.
    struct Deassigned : vantelo::ArrangerPads::Listener
    {
        void onPadDeassigned(vantelo::ArrangerPad*) override { ++count; }
        int count = 0;
    };

    // Without pads: bit 1 of option 77 clears all four, otherwise they stay.
    for (int option : { 2, 1 })
    {
        // Option 2 is binary 10, so bit 1 is set and the four pads are cleared. Option 1 is binary
        // 01, so they stay and the listener hears nothing.
        vantelo::Settings::AutoReinstate padsOption(Id::pads_serialization, option);
        fill();
        Deassigned listener;
        pads()->addListener(&listener);
        m_slot.set(m_pop, held(m_pop));
        StyleTreeComponent::setStyle(m_pop, {});
        // The listener lives on this round's stack and has to be unregistered before the round
        // ends.
        pads()->removeListener(&listener);
        EXPECT_EQ(listener.count, option == 2 ? 4 : 0) << option;
        EXPECT_EQ(kinds(), option == 2 ? std::vector<int>(4, 0) : std::vector<int>(4, 2)) << option;
    }

    // With pads: they come through a preset read under "Loading Style Pads...".
    {
        // A separate preset serves to produce pad data in the serialized form a style carries. It
        // never becomes the arranger's own preset.
        vantelo::IArranger::Preset source;
        source.createPads();
        // Pad 1 gets Rain0.wav on purpose. The earlier fill left Rain1.wav on that pad, so finding
        // Rain0.wav after the load proves the pad came from the style and was not simply left
        // over.
        source.m_pPads->assign(1, vantelo::ArrangerPad::AUDIO, wav, nullptr);
        juce::var object;
        source.write(object, "pads", vantelo::IArranger::Preset::FLAG_PADS);
        auto style = held(m_lowerPop);
        style->m_pads = object;
        m_slot.set(m_lowerPop, style);
        // The clearing bit is set here as well, yet pad 1 ends up assigned: the style's own pads
        // win over the clearing.
        vantelo::Settings::AutoReinstate padsOption(Id::pads_serialization, 2);
        m_front.m_shown.clear();
        StyleTreeComponent::setStyle(m_lowerPop, {});
        ASSERT_FALSE(m_front.m_shown.empty());
        EXPECT_EQ(m_front.m_shown.back().title, "Loading Style Pads...");
        EXPECT_EQ(pads()->pad(1)->m_type.load(), vantelo::ArrangerPad::AUDIO);
        EXPECT_EQ(pads()->pad(1)->m_file, wav);
    }

    // Presets [F, T, F, T] (index 0 and 2 carry a header without the mark): 1 is selected while option 77 reads 0;
    // then 5 again, the settings neither marked modified nor announced.
    {
        auto manager = vantelo::Settings::Manager::create();
        struct Announced : vantelo::Settings::Manager::Listener
        {
            void onPropertyChanged(unsigned int id, juce::var const&) override { ids.push_back((int) id); }
            std::vector<int> ids;
        } announced;
        // Registered before the option is set to 5, so the final check for an empty list covers
        // that change as well as the switch to 0 and back.
        manager->addListener(&announced);
        vantelo::Settings::AutoReinstate padsOption(Id::pads_serialization, 5);
        // Cleared after the option is set, so the later check reports on the load alone.
        manager->setModified(false);
        auto style = held(m_pop);
        for (int n = 0; n < 4; ++n)
        {
            // The var takes over this reference-counted object, so nothing has to delete it.
            auto* object = new juce::DynamicObject();
            object->setProperty("this", juce::var(new juce::DynamicObject()));
            style->m_presets[(size_t) n] = juce::var(object);
            // Odd indexes get the mark, so both 1 and 3 qualify. The single "selectStylePreset 1"
            // expected below shows that the first marked preset wins and the search stops there.
            vantelo::IArranger::Preset::setPreselect(style->m_presets[(size_t) n], n % 2 == 1);
        }
        m_slot.set(m_pop, style);
        // Starts at -1, so a hook that never ran cannot be mistaken for an option that read 0.
        int during = -1;
        // Samples the option from inside the preset selection. This is the one point where the
        // temporary 0 can be seen, since it reads 5 again once setStyle returns.
        m_host.m_onSelectStylePreset = [&](int) { during = vantelo::Settings::getInt(Id::pads_serialization); };
        m_host.take();
        StyleTreeComponent::setStyle(m_pop, {});
        EXPECT_EQ(m_host.take(), std::vector<std::string>({ "selectStylePreset 1" }));
        EXPECT_EQ(during, 0);
        EXPECT_EQ(vantelo::Settings::getInt(Id::pads_serialization), 5);
        // Lets notices posted to the message loop arrive first; without this a late announcement
        // would slip past the two checks below.
        testing_support::pumpMessages(5);
        EXPECT_FALSE(manager->isModified());
        EXPECT_TRUE(announced.ids.empty());
        // announced is declared after the manager and so destroyed before it, which is why it must
        // be unregistered here.
        manager->removeListener(&announced);
    }
}

TEST_F(StyleBrowserTest, UnmappableInstrumentsAreLoggedOnEveryLoad)
{
    for (int load = 0; load < 2; ++load)
    {
        auto style = held(m_pop);
        // The flag is set by hand, on in the first round and off in the second. The slot hands
        // over this same object, so the flag reaches the load as set; a file read would bring a
        // new style.
        style->m_unmappableInstruments = load == 0;
        m_slot.set(m_pop, style);
        // Capturing anew in each round keeps the first round's error from satisfying the second
        // round's check.
        testing_support::LogCapture log;
        StyleTreeComponent::setStyle(m_pop, {});
        EXPECT_EQ(playing(), style) << "loaded all the same";
        EXPECT_EQ(log.contains("Failed to map the style msb/lsb/program instruments correctly", spdlog::level::err),
                  load == 0);
    }
}

TEST_F(StyleBrowserTest, DeleteRenameMenuAndOptions)
{
    StyleTreeComponent::setStyle(m_pop, {});
    juce::String reason;
    EXPECT_FALSE(m_browser.canDelete(m_pop, reason));
    EXPECT_EQ(reason, "You may not delete the active style");
    EXPECT_TRUE(m_browser.canDelete(m_lowerPop, reason)) << "Pop.sty and pop.sty are different files";
    EXPECT_TRUE(m_browser.m_filter.isSelected(m_pop));
    EXPECT_FALSE(m_browser.m_filter.isSelected(m_lowerPop));

    // Collects the row's menu texts. A null menu gives an empty list.
    auto items = [&](juce::File const& file) {
        std::vector<std::string> names;
        if (auto menu = m_browser.createMenu(file))
            for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
                names.push_back(it.getItem().text.toStdString());
        return names;
    };
    auto has = [](std::vector<std::string> const& v, char const* s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // The item belongs to the row of the playing style, while the recording item belongs to folder
    // rows.
    EXPECT_TRUE(has(items(m_pop), "Adapt style to the current mixer state"));
    EXPECT_FALSE(has(items(m_lowerPop), "Adapt style to the current mixer state"));
    EXPECT_FALSE(has(items(m_pop), "New Midi Recording..."));
    EXPECT_TRUE(has(items(m_folders.m_styles), "New Midi Recording..."));

    // A rename of another style changes nothing; of the playing one, it follows.
    auto const moved = m_folders.m_styles.getChildFile("Pop Ballad.sty");
    // The test moves nothing on disk. It only reports a rename, and the playing style's m_file is
    // what should follow.
    m_browser.onFileRenamed(m_lowerPop, moved);
    EXPECT_EQ(playing()->m_file, m_pop);
    m_browser.onFileRenamed(m_pop, moved);
    EXPECT_EQ(playing()->m_file, moved);
    EXPECT_EQ(m_browser.fileTypeName(true, true), "Style");
    EXPECT_EQ(m_browser.fileTypeName(false, false), "style");
}

/*  The notice on loading a style whose bank and program choices the generic map cannot
    play: read from the file, shown (not blocking) on each load until its show-once box is
    ticked, logged on every load; the style plays all the same.
*/
TEST_F(StyleBrowserTest, UnmappableInstrumentsNoticeUntilTicked)
{
    testing_support::withDesktopWindows([&] {
        auto manager = vantelo::Settings::Manager::create(); // option 31: no generic map
        auto const banks = m_folders.m_styles.getChildFile("Banks.mid");
        {
            vantelo::MidiFile f;
            f.m_ppq = 480;
            f.m_tracks.resize(1);
            // Time stamps are in ticks, at the 480 per quarter note set above.
            auto add = [&](juce::MidiMessage m, double tick) {
                m.setTimeStamp(tick);
                f.m_tracks[0].addEvent(m);
            };
            // Meta event type 6 is a MIDI marker, and its text names the section.
            add(juce::MidiMessage::textMetaEvent(6, "Main A"), 0);
            // Controller 0 is the high byte of the bank number. With no low byte sent, the choice
            // made here and on the next line is bank 8, low byte 0, program 25, which must come
            // before the note.
            add(juce::MidiMessage::controllerEvent(1, 0, 8), 0);
            add(juce::MidiMessage::programChange(1, 25), 0);
            add(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 10);
            add(juce::MidiMessage::noteOff(1, 60), 400);
            // 1920 ticks are four quarter notes of 480, one 4/4 bar, so the section lasts longer
            // than its note.
            f.m_trackEnds = { 1920.0 };
            // The stream closes with this block, so the file is complete on disk before the first
            // load reads it.
            juce::FileOutputStream out(banks);
            ASSERT_TRUE(f.write(out));
        }
        auto const text = juce::String(
            "The selected style contains msb/lsb/program instructions for the instruments which "
            "cannot be mapped correctly. This may result the style to not sound as it is supposed to.\n\nYou may "
            "consider editting the style in the Style Editor and manually apply instruments of your choice.");
        struct Load
        {
            bool tick; // tick the show-once box before OK
            bool boxExpected;
        };
        // The order carries the test: an OK without the tick lets the box return, the tick in the
        // second load is remembered, and the third load shows no box but still logs.
        for (auto const& load : { Load { false, true }, Load { true, true }, Load { false, false } })
        {
            testing_support::LogCapture log;
            bool done = false;
            StyleTreeComponent::setStyle(banks, [&] { done = true; });
            EXPECT_TRUE(done) << "the box does not block";
            ASSERT_NE(playing(), nullptr);
            EXPECT_EQ(playing()->m_file, banks);
            EXPECT_TRUE(playing()->m_unmappableInstruments);
            EXPECT_TRUE(
                log.contains("Failed to map the style msb/lsb/program instruments correctly", spdlog::level::err));
            if (!load.boxExpected)
            {
                EXPECT_EQ(testing_support::BrowserDriver::answerBox(1, 300), "") << "ticked before: no box";
                continue;
            }
            // The box opens after setStyle has returned, so messages must be pumped until it is
            // there before its parts are touched.
            ASSERT_TRUE(
                testing_support::pumpUntil([] { return testing_support::BrowserDriver::openBox() != nullptr; }, 2000));
            auto* box = testing_support::BrowserDriver::openBox();
            EXPECT_EQ(box->getWidth(), 550);
            EXPECT_EQ(box->getHeight(), 400);
            // Has to be set before the next call presses OK and closes the box.
            box->m_child->m_toggle.setToggleState(load.tick, juce::dontSendNotification);
            EXPECT_EQ(testing_support::BrowserDriver::answerBox(1), "Banks|" + text);
        }

        // A style whose programs the chosen map holds loads without a notice.
        auto const map =
            m_folders.m_home.folder().getChildFile("programs").getChildFile("Generic Maps").getChildFile("XG");
        ASSERT_TRUE(map.getChildFile("Guitar").createDirectory());
        // The three numbers in the name match the file's choice of bank 8, low byte 0 and program
        // 25, so the map now covers the instrument.
        ASSERT_TRUE(map.getChildFile("Guitar").getChildFile("(8 0 25) 12-str.Gt.json").replaceWithText("{}"));
        manager->setValue(Id::programs_directory, m_folders.m_home.folder().getChildFile("programs").getFullPathName());
        manager->setValue(Id::generic_map_directory, "XG");
        // Undoes the tick from the second load. Otherwise the box would stay away in any case, and
        // its absence would say nothing about the map.
        manager->getProperties().setValue(kormi::ui::MsgBox::settingsKey("msb_lsb_prg_f"), true);
        testing_support::LogCapture log;
        StyleTreeComponent::setStyle(banks, {});
        EXPECT_FALSE(playing()->m_unmappableInstruments);
        EXPECT_FALSE(log.contains("Failed to map the style msb/lsb/program instruments correctly", spdlog::level::err));
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(1, 300), "");
    });
}

/*  "Adapt style to the current mixer state" asks first: Yes writes the playing style,
    with the mixer's settings of its tracks, to its file; No or Cancel leave the file as
    it was. A style inside a bundle is not offered the item.
*/
TEST_F(StyleBrowserTest, AdaptStyleAsksBeforeWriting)
{
    testing_support::withDesktopWindows([&] {
        // Returns a copy of the item's action, which outlives the menu, or an empty function when
        // the row does not offer the item.
        auto adapt = [&](juce::File const& file) -> std::function<void()> {
            if (auto menu = m_browser.createMenu(file))
                for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
                    if (it.getItem().text == "Adapt style to the current mixer state")
                        return it.getItem().action;
            return {};
        };
        struct Case
        {
            int button; // 1 Yes, 2 No, 3 Cancel
            bool written;
        };
        // Yes comes last because it changes the file. The No and Cancel rounds expect the gain of
        // 1 and pan of 0 that the file starts with.
        for (auto const& c : { Case { 2, false }, Case { 3, false }, Case { 1, true } })
        {
            // Reads the file again, which discards the gain and pan set on the playing style in
            // the previous round.
            StyleTreeComponent::setStyle(m_pop, {});
            ASSERT_EQ(playing()->m_file, m_pop);
            juce::MemoryBlock before;
            ASSERT_TRUE(m_pop.loadFileAsData(before));
            ASSERT_FALSE(playing()->m_tracks.empty());
            playing()->m_tracks[0]->setGain(0.25f, false);
            playing()->m_tracks[0]->setPan(-0.5f);

            auto const action = adapt(m_pop);
            ASSERT_TRUE(action) << c.button;
            // Opens the question and returns; the button is pressed by answerBox on the next line.
            action();
            EXPECT_EQ(testing_support::BrowserDriver::answerBox(c.button),
                      "Adapt Style|Write the current mixer settings of the style's tracks into \"Pop.sty\"?");
            juce::MemoryBlock after;
            ASSERT_TRUE(m_pop.loadFileAsData(after));
            EXPECT_EQ(after != before, c.written) << c.button;
            // Reads the file into a separate style, so the values checked are those on disk and
            // not those of the playing object.
            auto const back = held(m_pop);
            ASSERT_FALSE(back->m_tracks.empty());
            EXPECT_FLOAT_EQ(back->m_tracks[0]->getGain(), c.written ? 0.25f : 1.0f) << c.button;
            EXPECT_FLOAT_EQ(back->m_tracks[0]->getPan(), c.written ? -0.5f : 0.0f) << c.button;
        }

        // Playing a bundle's style: not offered (and not deletable, being the playing one).
        auto const bundles = m_folders.m_home.folder().getChildFile("bundles");
        // Makes the folder above the packed style count as the bundles folder before the style's
        // menu is asked for.
        vantelo::Settings::AutoReinstate bundlesDirectory(Id::bundles_directory, bundles.getFullPathName());
        auto const packed = bundles.getChildFile("pack").getChildFile("styles").getChildFile("Packed.sty");
        ASSERT_TRUE(packed.getParentDirectory().createDirectory());
        testing_support::writePadStyle(packed, { { "Main A", 100 } }, 1);
        StyleTreeComponent::setStyle(packed, {});
        ASSERT_EQ(playing()->m_file, packed);
        juce::String reason;
        EXPECT_FALSE(m_browser.canDelete(packed, reason));
        EXPECT_FALSE(adapt(packed)) << "a bundle's style is not rewritten";
        EXPECT_FALSE(adapt(m_pop)) << "nor is a style that is not playing";
    });
}

/** The tree under a window: sections listed while the song editor shows the browser,
    the keys and the clipboard texts, and the snapshot. */
TEST_F(StyleBrowserTest, SectionsAndTheClipboard)
{
    testing_support::withDesktopWindows([&] {
        testing_support::BrowserDriver driver(m_browser);
        EXPECT_FALSE(driver.row("Pop.sty")->mightContainSubItems()) << "no sections outside the song editor";

        m_browser.m_filter.m_showSections = true;
        // The rows have to be built anew for the changed filter, so row pointers fetched earlier
        // are not reused and Pop.sty is looked up again below.
        m_browser.resetRootItem();
        testing_support::pumpMessages(20);
        auto* pop = driver.row("Pop.sty");
        ASSERT_NE(pop, nullptr);
        ASSERT_TRUE(pop->mightContainSubItems());
        pop->setOpen(true);
        testing_support::pumpMessages(20);
        ASSERT_EQ(pop->getNumSubItems(), 2);
        auto* mainA = dynamic_cast<StyleTreeComponent::Item*>(pop->getSubItem(0));
        ASSERT_NE(mainA, nullptr);
        EXPECT_EQ(mainA->m_sectionName, "Main A");
        // Sections of one style share its path, so the section name is added to keep sibling rows
        // apart.
        EXPECT_EQ(mainA->getUniqueName(), m_pop.getFullPathName() + "Main A");
        EXPECT_TRUE(mainA->getDragSourceDescription().isVoid()) << "sections are not dragged";

        auto const shot = testing_support::snapshotOf(m_browser, "vantelo/ui/browsers/styles_sections.png");
        // Accepts shades near red 146 and green 161, that is 117 to 175 and 132 to 190, with
        // little blue, so blended icon edges count too.
        auto const isOlive = [](juce::Colour c) {
            return std::abs(c.getRed() - 0x92) < 30 && std::abs(c.getGreen() - 0xA1) < 30 && c.getBlue() < 70;
        };
        EXPECT_GT(testing_support::countWhere(shot, shot.getBounds(), isOlive), 20) << "the section icons";

        // A double click on a section does nothing.
        auto const before = playing();
        mainA->setSelected(true, true, juce::dontSendNotification);
        // The row's position is relative to the tree view and must be converted to window
        // coordinates, where the driver clicks.
        auto const onMain =
            driver.m_window.getLocalPoint(m_browser.m_pTreeView.get(), mainA->getItemPosition(true).getCentre())
                .toFloat();
        driver.doubleClick(onMain);
        testing_support::pumpMessages(20);
        EXPECT_EQ(playing(), before);

        mainA->setSelected(true, true, juce::dontSendNotification);
        m_browser.m_pTreeView->grabKeyboardFocus();
        juce::SystemClipboard::copyTextToClipboard("");
        EXPECT_TRUE(m_browser.keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
        // The path is relative to the styles folder with a leading slash, and both parts are
        // quoted so names with spaces stay whole.
        EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "\"/Pop.sty\", \"Main A\"");

        // Tried with a capital C here and a small c further down, as the letter may arrive in
        // either case while Shift is held.
        EXPECT_TRUE(m_browser.keyPressed(juce::KeyPress(
            'C', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0)));
        auto const first = juce::SystemClipboard::getTextFromClipboard();
        auto const lines = juce::StringArray::fromLines(first);
        ASSERT_EQ(lines.size(), 4) << first;
        EXPECT_EQ(lines[0], "#" + juce::String::repeatedString("-", 52));
        EXPECT_TRUE(lines[1].startsWith("MainA_")) << lines[1];
        EXPECT_TRUE(lines[1].endsWith(":"));
        // Cuts out the part between the underscore and the colon: "MainA_0123abcd:" gives
        // "0123abcd", eight digits. The length is checked separately because containsOnly also
        // accepts an empty text.
        auto const hex = lines[1].fromFirstOccurrenceOf("_", false, false).upToLastOccurrenceOf(":", false, false);
        EXPECT_EQ(hex.length(), 8);
        EXPECT_TRUE(hex.containsOnly("0123456789abcdef")) << hex;
        // Together the lines form a song segment ready to paste: a label, its style and section,
        // and an empty chord list.
        EXPECT_EQ(lines[2], "    style:      [\"/Pop.sty\", \"Main A\"]");
        EXPECT_EQ(lines[3], "    chords:     []");
        EXPECT_FALSE(first.endsWith("\n"));
        m_browser.keyPressed(juce::KeyPress(
            'c', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0));
        EXPECT_NE(juce::SystemClipboard::getTextFromClipboard(), first) << "each copy gets its own label";
        EXPECT_FALSE(m_browser.keyPressed(juce::KeyPress('x', juce::ModifierKeys::commandModifier, 0)));

        // On a style row Ctrl+C is the frame's; closing the row removes its sections.
        pop->setSelected(true, true, juce::dontSendNotification);
        // A known text goes in first, so it can be seen that the section copy does not overwrite
        // it when a style row is selected.
        juce::SystemClipboard::copyTextToClipboard("kept");
        m_browser.keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0));
        EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "kept");
        // Once the row is closed its section rows are gone, so mainA must not be used after this
        // line.
        pop->setOpen(false);
        EXPECT_EQ(pop->getNumSubItems(), 0);
    });
}

} // namespace style_browser_test
} // namespace
