/*
 * Tests the settings dialog in two ways. The window tests open it through Window::show with
 * engines that journal each step, then compare the journal with the expected opening and closing
 * orders. Opening is finished when show returns, but closing runs from the message loop, so those
 * tests pump until the last step, "adaptRemote", is logged and then until the dialog is gone. The
 * frame tests build the component directly, with probe pages from a factory, and feed it clicks.
 * The remembered tree node is static and outlives every dialog, so tests set it before they start
 * and put it back afterwards.
 */
#include "vantelo/ui/settings/SettingsComponent.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "vantelo/audio/AudioSource.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/ui/settings/SettingsSoundDevices.h"
#include "vantelo/settings/SettingsFixture.h"
#include "vantelo/ui/settings/SettingsFilesManager.h"

#include <gtest/gtest.h>

namespace
{
namespace settings_window_test
{
using vantelo::ui::SettingsComponent;

/** Records what the window does to the engines, in order. */
struct RecordingEngines final : SettingsComponent::Engines
{
    void midiPanic() override { log("midiPanic"); }
    void clearFade() override { log("clearFade"); }
    void releaseChordKeys() override { log("releaseChordKeys"); }
    void detachControllers() override { log("detachControllers"); }
    void disposeAudio() override { log("disposeAudio"); }
    // The window asks once while opening and once while closing. Changing m_outputsOpen between
    // the two is what brings "resetInstrumentBrowser" into the closing sequence.
    bool hasMidiOutputs() override
    {
        log("hasMidiOutputs");
        return m_outputsOpen;
    }
    // One call with two journal words: "hold" belongs to the opening and "release" is the first
    // step of the closing.
    void holdAudioNotifications(bool hold) override { log(hold ? "hold" : "release"); }
    void removeAudioFromSettings() override
    {
        log("removeAudioFromSettings");
        // Really detaches the listener, as its counterpart really attaches it, so that the test
        // can measure afterwards whether notices arrive again.
        m_settings->removeListener(&m_audioListener);
    }
    // This query, like inputs and isArrangerPageSelected, is not journalled, so the expected
    // sequences say nothing about how often it is asked.
    vantelo::AudioSource* audioRoot() override { return &m_root; }
    vantelo::MidiInputDevices* inputs() override { return m_pInputs; }
    void initialiseMidiOutputs() override { log("initialiseMidiOutputs"); }
    void initialiseAudio() override { log("initialiseAudio"); }
    void resetInstrumentBrowser() override { log("resetInstrumentBrowser"); }
    void reapplyLyricsFont() override { log("reapplyLyricsFont"); }
    bool isArrangerPageSelected() override { return true; }
    void rebuildMixers() override { log("rebuildMixers"); }
    void midiClockFromXml() override { log("midiClockFromXml"); }
    void resetCursorTypes() override { log("resetCursorTypes"); }
    void addAudioToSettings() override
    {
        log("addAudioToSettings");
        m_settings->addListener(&m_audioListener);
    }
    void resetControllers() override { log("resetControllers"); }
    void attachControllersAtFront() override { log("attachControllersAtFront"); }
    void readSoundfonts() override { log("readSoundfonts"); }
    void adaptRemote() override { log("adaptRemote"); }

    void log(char const* step)
    {
        m_journal.add(step);
        // "adaptRemote" is the last journalled step. Taking the number of children at this moment
        // shows whether the sources were attached before or after it.
        if (juce::String(step) == "adaptRemote")
            m_childrenAtRemote = m_root.getChildren().size();
    }

    // Plays the part of the audio engine as a listener to the settings and counts the notices that
    // reach it.
    struct CountingListener : vantelo::Settings::Manager::Listener
    {
        void onPropertyChanged(unsigned, juce::var const&) override { ++calls; }
        int calls = 0;
    };

    // Not owned, and it must be set before the window opens, because removing and adding the
    // listener go through it.
    vantelo::Settings::Manager* m_settings = nullptr;
    // May stay null: the sequence test runs without MIDI inputs.
    vantelo::MidiInputDevices* m_pInputs = nullptr;
    CountingListener m_audioListener;
    vantelo::AudioSource m_root;
    bool m_outputsOpen = false;
    juce::StringArray m_journal;
    size_t m_childrenAtRemote = 0;
};

// Compared in full straight after show returns, so a step that is added, dropped or moved breaks
// the test.
juce::StringArray const kOpening = {
    "midiPanic",      "clearFade", "releaseChordKeys",       "detachControllers", "disposeAudio",
    "hasMidiOutputs", "hold",      "removeAudioFromSettings"
};
// The closing order is cut in two because the steps between the parts vary:
// "resetInstrumentBrowser" when the outputs changed and "reapplyLyricsFont" after Cancel.
juce::StringArray const kClosingHead = { "release", "initialiseMidiOutputs", "initialiseAudio", "hasMidiOutputs" };
juce::StringArray const kClosingTail = { "rebuildMixers",      "midiClockFromXml", "resetCursorTypes",
                                         "addAudioToSettings", "resetControllers", "attachControllersAtFront",
                                         "readSoundfonts",     "adaptRemote" };

juce::StringArray concat(std::initializer_list<juce::StringArray> parts)
{
    juce::StringArray all;
    for (auto const& p : parts)
        all.addArray(p);
    return all;
}

using SettingsWindowTest = vantelo::testing::SettingsFixture;

// The opening and closing sequences in order, for both results; a source destroyed while
// the window is open is not attached again; the audio engine listens again, once.
TEST_F(SettingsWindowTest, OpeningAndClosingSequences)
{
    testing_support::withDesktopWindows([this] {
        // 1 stands for OK and 0 for Cancel, the same results the dialog ends with.
        for (int result : { 1, 0 })
        {
            RecordingEngines engines;
            engines.m_settings = m_manager.get();
            // Attached first, as a running audio engine would be, so that the opening has a
            // listener to take away.
            m_manager->addListener(&engines.m_audioListener);
            // Declared after the engines so that it is destroyed before the root it hangs on.
            vantelo::AudioSource kept;
            kept.setAudioParent(&engines.m_root, -1);
            // On the heap, so that it can be deleted while the window is open.
            auto* doomed = new vantelo::AudioSource();
            doomed->setAudioParent(&engines.m_root, -1);

            SettingsComponent::Window::show(&engines);
            EXPECT_EQ(engines.m_journal, kOpening);
            // Both sources are off the root while the window is open, so the root's own list
            // cannot tell the window what to bring back.
            EXPECT_TRUE(engines.m_root.getChildren().empty());
            auto* dialog = Highlander<SettingsComponent>::instance();
            ASSERT_NE(dialog, nullptr);
            // 800 x 530 at least: without a window manager the dialog's frame adds its border.
            EXPECT_GE(dialog->getWidth(), 800);
            EXPECT_GE(dialog->getHeight(), 530);
            // Deleted while detached. The closing must notice that it is gone and bring back only
            // the other source.
            delete doomed;
            engines.m_journal.clear();
            engines.m_outputsOpen = true; // outputs appeared: the instrument browser is rebuilt

            m_manager->setValue(1, "/tmp"); // a change to save
            (result == 1 ? dialog->m_ok : dialog->m_cancel).triggerClick();
            // The click is posted, so the closing happens while pumping. Waiting for the last
            // journalled step makes the comparison below see the whole sequence.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return engines.m_journal.contains("adaptRemote"); }, 2000));
            auto expected = concat({ kClosingHead, { "resetInstrumentBrowser" } });
            // Only Cancel needs this step, and it comes after the browser reset and before the
            // fixed tail.
            if (result == 0)
                expected.add("reapplyLyricsFont");
            expected.addArray(kClosingTail);
            EXPECT_EQ(engines.m_journal, expected) << "result " << result;
            EXPECT_FALSE(m_manager->isModified()) << "saved when closing";
            // No child was attached during the last journalled step, yet one is there now, so the
            // sources return after it.
            EXPECT_EQ(engines.m_childrenAtRemote, 0u) << "the sources come back last";
            ASSERT_EQ(engines.m_root.getChildren().size(), 1u);
            EXPECT_EQ(engines.m_root.getChildren()[0], &kept);
            EXPECT_TRUE(
                testing_support::pumpUntil([] { return Highlander<SettingsComponent>::instance() == nullptr; }, 2000));

            // Compared as a difference, so notices from earlier in the round do not matter.
            int const before = engines.m_audioListener.calls;
            m_manager->setValue(2, "/tmp");
            EXPECT_EQ(engines.m_audioListener.calls, before + 1) << "listening again, once";
            // The listener lives inside the engines, which end with this round, while the manager
            // carries on into the next one and would keep a dangling pointer.
            m_manager->removeListener(&engines.m_audioListener);
            kept.setAudioParent(nullptr, -1);
        }
    });
}

// The window rebuilds the inputs from option 20 when it opens; the MIDI page switches
// them at once; Cancel brings back the stored inputs and roles, OK keeps the page's.
TEST_F(SettingsWindowTest, CancelRestoresTheStoredInputs)
{
    testing_support::withDesktopWindows([this] {
        // The order matters: the ports use the clock, and the inputs and outputs use the ports.
        // Destruction runs the other way, so each object outlives its users.
        testing_support::ManualMidiTime time { 1000.0 };
        vantelo::LoopbackMidiPorts ports { time };
        vantelo::MidiInputDevices inputs { ports };
        vantelo::MidiEngine outputs { ports };
        auto const keys = ports.addInput("Keys");
        auto const pads = ports.addInput("Pads");
        // Names only Keys, with role 2. Pads is present as a port but not in the option, so it
        // must come up disabled with role 1.
        m_manager->setValue(
            vantelo::MidiInputDevices::OPTION_ID,
            "<lib::midi_input_devices><device id=\"Keys\" name=\"Keys\" role=\"2\"/></lib::midi_input_devices>");
        // Packs two facts into one number: the role if the input is enabled, the negated role if
        // it is not, and 0 for an unknown identifier. So 2 is an enabled input with role 2, and -1
        // a disabled one with role 1.
        auto role = [&inputs](juce::String const& id) {
            for (auto const& info : inputs.m_devicesInfo)
                if (info.identifier == id)
                    return info.enabled ? info.role : -info.role;
            return 0;
        };
        // The dialog opens on the remembered node, which makes the MIDI page the active one
        // without a click.
        SettingsComponent::TreeItem::m_selectedId = SettingsComponent::MIDI;
        // Cancel goes first because it leaves the stored inputs as they were. The second round can
        // then start from the same roles; OK keeps the changed ones.
        for (int result : { 0, 1 })
        {
            RecordingEngines engines;
            engines.m_settings = m_manager.get();
            engines.m_pInputs = &inputs;
            SettingsComponent::Window::show(&engines);
            EXPECT_EQ(role(keys), 2);
            EXPECT_EQ(role(pads), -1);
            auto* dialog = Highlander<SettingsComponent>::instance();
            ASSERT_NE(dialog, nullptr);
            auto* page = dynamic_cast<SettingsComponent::SoundDevices::Midi*>(dialog->activePage());
            ASSERT_NE(page, nullptr) << "the remembered MIDI page";
            // Row 1 is Pads and row 0 is Keys. Disabling Keys while Pads is enabled hands role 2
            // to Pads and leaves Keys disabled with role 1, hence 2 and -1 below.
            page->enableInput(1, true);
            page->enableInput(0, false);
            EXPECT_EQ(role(pads), 2) << "Default handed over";
            EXPECT_EQ(role(keys), -1);
            (result == 1 ? dialog->m_ok : dialog->m_cancel).triggerClick();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return engines.m_journal.contains("adaptRemote"); }, 2000));
            if (result == 0)
            {
                EXPECT_EQ(role(keys), 2) << "Cancel: as stored";
                EXPECT_EQ(role(pads), -1);
                // The roles alone would not show that the ports were switched back, so the open
                // inputs are checked as well: Keys is found again and Pads is not.
                EXPECT_NE(inputs.findInput(keys), nullptr);
                EXPECT_EQ(inputs.findInput(pads), nullptr);
            }
            else
            {
                EXPECT_EQ(role(pads), 2) << "OK: as the page left them";
                EXPECT_EQ(role(keys), -1);
            }
            ASSERT_TRUE(
                testing_support::pumpUntil([] { return Highlander<SettingsComponent>::instance() == nullptr; }, 2000));
        }
        // Static, so the MIDI page would otherwise still be remembered in the tests that follow.
        SettingsComponent::TreeItem::m_selectedId = SettingsComponent::STYLES;
        inputs.closeAll();
    });
}

/** A page that records its calls into a journal and refuses when told. */
struct ProbePage final : SettingsComponent::Base
{
    // Keeps a reference to the journal, not a copy, so the journal must outlive the page. Here it
    // is a fixture member, while the dialogs that own the pages are locals of the tests.
    ProbePage(int id, bool refuses, juce::StringArray& journal) : m_id(id), m_refuses(refuses), m_journal(journal) {}
    int id() const override { return m_id; }
    bool validate() const override
    {
        // Allowed in a const method because the journal is a reference: const covers the page, not
        // the object referred to.
        m_journal.add("validate " + juce::String(m_id));
        return !m_refuses;
    }
    void update() override { m_journal.add("update " + juce::String(m_id)); }
    // The suffix tells the buttons apart: "A" for Apply and "O" for OK.
    void apply(bool fromApply) override { m_journal.add("apply " + juce::String(m_id) + (fromApply ? " A" : " O")); }
    int m_id;
    bool m_refuses;
    juce::StringArray& m_journal;
};

// Resets the remembered node before and after each test, so that no test depends on which page an
// earlier one left selected.
struct FrameFixture : vantelo::testing::SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        SettingsComponent::TreeItem::m_selectedId = SettingsComponent::STYLES;
    }
    void TearDown() override
    {
        SettingsComponent::TreeItem::m_selectedId = SettingsComponent::STYLES;
        SettingsFixture::TearDown();
    }

    /** Probe pages on 30, 23 (refusing) and 29, journalled; the table's elsewhere. */
    SettingsComponent::PageFactory probes()
    {
        return [this](int id) -> std::unique_ptr<SettingsComponent::Base> {
            if (id == 30 || id == 23 || id == 29)
                return std::make_unique<ProbePage>(id, id == 23, m_journal);
            // A null answer leaves the dialog to make its own page, which is how the real Styles
            // page appears beside the probes.
            return nullptr;
        };
    }

    // Lists direct children only, so the groups and the pages inside one group can be compared
    // separately.
    static juce::StringArray names(juce::TreeViewItem& item)
    {
        juce::StringArray n;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            n.add(item.getSubItem(i)->getUniqueName());
        return n;
    }

    // Searches depth first below the root and returns null when no node has the id. The cast
    // relies on every item under the root being a TreeItem.
    static SettingsComponent::TreeItem* node(SettingsComponent& dialog, int id)
    {
        // A std::function and not auto, because the lambda calls itself by name.
        std::function<SettingsComponent::TreeItem*(juce::TreeViewItem*)> find =
            [&](juce::TreeViewItem* item) -> SettingsComponent::TreeItem* {
            for (int i = 0; i < item->getNumSubItems(); ++i)
            {
                auto* child = static_cast<SettingsComponent::TreeItem*>(item->getSubItem(i));
                if (child->id() == id)
                    return child;
                if (auto* found = find(child))
                    return found;
            }
            return nullptr;
        };
        return find(dialog.m_pRootItem.get());
    }

    // Must return void for ASSERT_NE to compile. A failed assertion leaves only this helper; the
    // calling test goes on.
    static void click(SettingsComponent& dialog, int id)
    {
        auto* item = node(dialog, id);
        ASSERT_NE(item, nullptr) << id;
        // A hand-made single click without modifiers or dragging, passed straight to the item, so
        // neither a window nor the message loop is needed.
        juce::MouseEvent const e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                 &dialog.m_tree, &dialog.m_tree, juce::Time::getCurrentTime(), {},
                                 juce::Time::getCurrentTime(), 1, false);
        item->itemClicked(e);
    }

    juce::StringArray m_journal;
};

// The tree: the groups in order, "Debugging" only while option 0 is 1 or more; the
// remembered node across openings; a group click empties the page and is remembered.
TEST_F(FrameFixture, TreeGroupsAndRememberedNode)
{
    for (int debugLog : { 0, 5 })
    {
        // Comes before the dialog because the tree decides on its "Debugging" group while it is
        // being built.
        vantelo::Settings::AutoReinstate option(0, debugLog);
        SettingsComponent dialog(probes());
        juce::StringArray groups = { "Resources Manager", "Sound Devices", "Plug-ins", "Modules", "User Interface" };
        if (debugLog > 0)
            groups.add("Debugging");
        EXPECT_EQ(names(*dialog.m_pRootItem), groups) << debugLog;
        EXPECT_EQ(names(*dialog.m_pRootItem->getSubItem(2)),
                  juce::StringArray({ "General", "VST3", "Audio Units", "Soundfonts" }));
        if (debugLog > 0)
        {
            EXPECT_EQ(names(*dialog.m_pRootItem->getSubItem(5)), juce::StringArray({ "Logger" }));
        }
    }

    {
        SettingsComponent dialog(probes());
        dialog.setSize(800, 530);
        ASSERT_NE(dialog.activePage(), nullptr) << "first opening shows Styles";
        EXPECT_EQ(dialog.activePage()->id(), 2);
        EXPECT_TRUE(node(dialog, 2)->isSelected());
        // The widths add up to the window: 200 for the tree, a gap of 7 and 593 for the page make
        // 800. Below 490 lies the button bar of 40, which is 7 + 26 + 7.
        EXPECT_EQ(dialog.activePage()->getBounds(), juce::Rectangle<int>(207, 0, 593, 490));
        EXPECT_EQ(dialog.m_tree.getBounds(), juce::Rectangle<int>(0, 0, 200, 490));
        // From 479, a button of 100 and a gap of 7 lead to 586 for the middle button and then to
        // 693 for Apply, which ends 7 short of the right edge.
        EXPECT_EQ(dialog.m_ok.getBounds(), juce::Rectangle<int>(479, 497, 100, 26));
        EXPECT_EQ(dialog.m_apply.getBounds(), juce::Rectangle<int>(693, 497, 100, 26));

        // The first click creates page 30, which logs no update. The second finds it already
        // shown, and the click on 2 brings Styles back. Only the fourth shows a kept page again,
        // so the journal holds a single "update 30".
        click(dialog, 30);
        click(dialog, 30); // the page shown already: nothing
        click(dialog, 2);
        click(dialog, 30);
        EXPECT_EQ(m_journal, juce::StringArray({ "update 30" })) << "a kept page is updated when shown again";
        // Styles and page 30: going back and forth reuses them and creates no further pages.
        EXPECT_EQ(dialog.keptPages().size(), 2u);

        click(dialog, SettingsComponent::MODULES);
        EXPECT_EQ(dialog.activePage(), nullptr) << "a group empties the page area";
        EXPECT_EQ(SettingsComponent::TreeItem::m_selectedId, SettingsComponent::MODULES);
        // Chosen last so that the next dialog has a page to remember; this one ends with the
        // block, and only the static id survives.
        click(dialog, 29);
    }
    {
        SettingsComponent dialog(probes());
        ASSERT_NE(dialog.activePage(), nullptr);
        EXPECT_EQ(dialog.activePage()->id(), 29) << "the next opening shows the page chosen last";
        EXPECT_TRUE(node(dialog, 29)->isSelected());
    }
    {
        // The logger's node exists only while option 0 is at least 1, so with 0 the remembered id
        // matches nothing in the new tree.
        SettingsComponent::TreeItem::m_selectedId = SettingsComponent::LOGGER;
        vantelo::Settings::AutoReinstate option(0, 0);
        SettingsComponent dialog(probes());
        EXPECT_EQ(dialog.activePage(), nullptr) << "a remembered node that is gone selects nothing";
    }
}

// OK and Apply walk the kept pages in creation order and stop at the first refusal; the
// window stays; Apply keeps it open; OK ends with 1 once every page passed; Cancel with 0.
TEST_F(FrameFixture, OkAndApplyWalkThePagesInCreationOrder)
{
    SettingsComponent dialog(probes());
    std::vector<int> results;
    // The dialog is not run modally here, so its result is caught in a list. An empty list means
    // that the window would have stayed open.
    dialog.m_exitModal = [&results](int r) { results.push_back(r); };
    m_journal.clear();
    click(dialog, 30);
    click(dialog, 23);
    click(dialog, 29);
    dialog.buttonClicked(&dialog.m_ok);
    // Each page is validated and applied before the next one is asked. When 23 refuses, 30 has
    // already been applied and stays so, and 29 is not reached.
    EXPECT_EQ(m_journal, juce::StringArray({ "validate 30", "apply 30 O", "validate 23" }));
    EXPECT_TRUE(results.empty()) << "a refusal keeps the window open";

    // The kept pages are Styles, 30, 23 and 29 at positions 0 to 3, so position 2 is the refusing
    // probe and the cast is valid.
    auto& refusing = static_cast<ProbePage&>(*dialog.keptPages()[2]);
    refusing.m_refuses = false;
    m_journal.clear();
    dialog.buttonClicked(&dialog.m_apply);
    EXPECT_EQ(m_journal, juce::StringArray({ "validate 30", "apply 30 A", "validate 23", "apply 23 A", "validate 29",
                                             "apply 29 A" }));
    EXPECT_TRUE(results.empty()) << "Apply keeps the window open";
    dialog.buttonClicked(&dialog.m_ok);
    dialog.buttonClicked(&dialog.m_cancel);
    // The OK gives 1 now that page 23 no longer refuses, and the Cancel after it gives 0. The
    // replaced exit leaves the dialog alive, so both can be pressed in turn.
    EXPECT_EQ(results, std::vector<int>({ 1, 0 }));
    EXPECT_EQ(dialog.keptPages()[0]->id(), 2) << "Styles, shown first, is walked first";
}

// The window as the performer sees it: tree, Styles page, OK/Cancel/Apply.
TEST_F(FrameFixture, ScreenshotOfTheStylesPage)
{
    SettingsComponent dialog(probes());
    dialog.setSize(800, 530);
    auto image = testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                             "settings/window_styles.png");
    EXPECT_EQ(image.getWidth(), 800);
    // The point lies below 490, where the bar begins, and left of the OK button at 479, so it hits
    // bare background and not a button.
    EXPECT_EQ(image.getPixelAt(400, 520), kormi::ui::Constants::Color::BACKGROUND_TRACK) << "the button bar";
    EXPECT_FALSE(
        testing_support::boundsWhere(
            image, { 0, 0, 200, 200 },
            [](juce::Colour c) { return testing_support::isInk(c, kormi::ui::Constants::Color::BACKGROUND_WINDOW); })
            .isEmpty())
        << "the tree's names";
}
} // namespace settings_window_test
} // namespace
