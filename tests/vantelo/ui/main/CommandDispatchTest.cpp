/*
 * Runs the application's commands and checks where each one ends up. Some tests use a bare command
 * target whose state, handlers and services the test sets; others build the main component, so
 * that its tabs, key map and menus decide. Commands are performed before the call returns and file
 * choosers answer at once from a stored file, while message boxes are waited for on the message
 * loop. Where an engine is used it is made before the target or component that works on it, and so
 * outlives it. The last tests check the menus' items and the status line, as text and as pixels.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "kormi/InMemory.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "CommandTestKit.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace command_dispatch_test
{
using vantelo::ui::CommandTarget;
using vantelo::ui::MainComponent;
using State = CommandTarget::State;
using Module = CommandTarget::Module;

/** A command target over a state the test sets, asking the services it is given; Open Style's file is recorded. */
struct FakeTarget : CommandTarget
{
    // Registering asks the target for the info of its commands, which depends on m_state and the
    // handlers, so it happens in the body, when the members are set. Being the first target lets
    // invoke reach this object without any component on screen.
    explicit FakeTarget(vantelo::ui::ViewServices& services) : m_services(services)
    {
        m_commandManager.registerAllCommandsForTarget(this);
        m_commandManager.setFirstCommandTarget(this);
    }
    // The manager is inherited and outlives this part of the object, so it has to forget the
    // target before the rest is taken down.
    ~FakeTarget() override { m_commandManager.setFirstCommandTarget(nullptr); }
    State state() const override { return m_state; }
    vantelo::ui::ViewServices& services() override { return m_services; }
    // The false makes the manager perform the command before it returns, so its effect can be
    // checked on the next line. The result is false when the command is disabled.
    bool invoke(int id) { return m_commandManager.invokeDirectly(id, false); }
    // Asks for the info afresh instead of using what was registered, so the answer follows m_state
    // and the handler slots as they are at the moment of the call.
    bool enabled(int id)
    {
        juce::ApplicationCommandInfo info(id);
        getCommandInfo(id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }
    State m_state;
    // Borrowed: the services must be declared before the target in a test.
    vantelo::ui::ViewServices& m_services;
};

using testing_support::onTab;

/** Services whose file choosers answer with a file (empty: cancelled) and keep what they were asked. */
struct Dialogs
{
    // The request is stored first and then answered inside the same call, so a command with a
    // chooser is finished when invoke returns, and a cancelled request is counted as well. The
    // lambda holds this object's address, so the object must stay in place while the services are
    // in use.
    Dialogs()
    {
        services.onChoose = [this](CommandTarget::FileRequest const& r, std::function<void(juce::File const&)> done) {
            m_requests.push_back(r);
            done(m_answer);
        };
    }

    testing_support::RecordingServices services;
    std::vector<CommandTarget::FileRequest> m_requests;
    juce::File m_answer;
};

/** A one-bar style playing offline, with the settings of a fresh home. */
struct Engine : testing_support::ArrangerAtHome
{
    Engine() : ArrangerAtHome(1) {}
};

// Null when nothing is modal and also when the modal component is of another type, so the same
// call serves to wait for a box to open and for it to go.
kormi::ui::MsgBox* openBox()
{
    return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
}

// Play/Stop by the play state; Undo/Redo refused while a pad plays; Save by the page in front.
TEST(CommandDispatch, PlayUndoAndSaveGoWhereThePageSays)
{
    testing_support::withDesktopWindows([] {
        Engine engine;
        Dialogs dialogs;
        FakeTarget target(dialogs.services);
        auto& arranger = engine.m_rig->arranger();

        EXPECT_TRUE(target.invoke(CommandTarget::playStop));
        EXPECT_TRUE(arranger.isPlaying());
        EXPECT_TRUE(target.invoke(CommandTarget::playStop));
        EXPECT_FALSE(arranger.isPlaying());

        // Undo and Redo with the arranger stopped but a pad still sounding.
        int undos = 0, redos = 0;
        // The two queries answer true, so the history itself allows both commands and only the
        // play state is left to refuse them.
        target.m_handlers.styleHistory = { [] { return true; }, [] { return true; }, [&undos] { ++undos; },
                                           [&redos] { ++redos; } };
        target.m_state = onTab(Module::styleEditor);
        // Set by hand although the arranger was stopped above: the refusal follows the state the
        // target reports.
        target.m_state.arrangerPlaying = true;
        for (int const id : { CommandTarget::undo, CommandTarget::redo })
        {
            // The command counts as performed even though the undo is refused; the box is its
            // whole effect.
            EXPECT_TRUE(target.invoke(id));
            // A box opens once the one before it has gone.
            testing_support::pumpUntil([] { return openBox() != nullptr; }, 2000);
            // Looked up only after pumping, since the box need not be open yet when invoke
            // returns.
            auto* box = openBox();
            ASSERT_NE(box, nullptr) << id;
            EXPECT_EQ(box->m_child->m_title.getText(), "Arranger Is Playing");
            EXPECT_EQ(box->m_child->m_text.getText(), id == CommandTarget::undo
                                                          ? "Cannot Undo while the Arranger is playing"
                                                          : "Cannot Redo while the Arranger is playing");
            box->exitModalState(0);
            // Without this wait the second round could find the Undo box and compare it with the
            // Redo text.
            testing_support::pumpUntil([] { return openBox() == nullptr; }, 1000);
        }
        // Neither count can be negative, so a sum of zero clears both.
        EXPECT_EQ(undos + redos, 0) << "the history is untouched";
        target.m_state.arrangerPlaying = false;
        EXPECT_TRUE(target.invoke(CommandTarget::undo));
        EXPECT_TRUE(target.invoke(CommandTarget::redo));
        EXPECT_EQ(undos, 1);
        EXPECT_EQ(redos, 1);

        // Save and Save As on the arranger page: the preset dialog for both.
        int presetSaves = 0;
        target.m_state = onTab(Module::arranger);
        EXPECT_FALSE(target.enabled(CommandTarget::save)) << "no preset slot yet";
        target.m_handlers.savePreset = [&presetSaves] { ++presetSaves; };
        EXPECT_TRUE(target.invoke(CommandTarget::save));
        // Both commands go to the one preset slot here, which gives two calls and no file request.
        EXPECT_TRUE(target.invoke(CommandTarget::saveAs));
        EXPECT_EQ(presetSaves, 2);
        EXPECT_TRUE(dialogs.m_requests.empty());

        // On the style editor: the running style, to its own file, or to the file chosen.
        auto const styleFile = engine.m_home.folder().getChildFile("Styles/Pop.mid");
        // The chooser's start folder is derived from this path: Styles/Pop.mid makes it begin in
        // Styles.
        engine.m_rig->m_style->m_file = styleFile;
        std::vector<std::pair<std::shared_ptr<vantelo::Style>, juce::File>> styleSaves;
        target.m_handlers.saveStyle = [&styleSaves](std::shared_ptr<vantelo::Style> const& s, juce::File const& f) {
            styleSaves.emplace_back(s, f);
        };
        // The assignment replaces the whole state, so the two flags must be set after it.
        target.m_state = onTab(Module::styleEditor);
        target.m_state.hasStyle = target.m_state.styleModified = true;
        EXPECT_TRUE(target.invoke(CommandTarget::save));
        dialogs.m_answer = juce::File();
        EXPECT_TRUE(target.invoke(CommandTarget::saveAs));
        auto const chosen = engine.m_home.folder().getChildFile("Styles/Other.mid");
        dialogs.m_answer = chosen;
        EXPECT_TRUE(target.invoke(CommandTarget::saveAs));
        // Three commands ran: Save, a cancelled Save As and a completed one. That leaves two
        // saves, and also two requests, because Save opens no chooser.
        ASSERT_EQ(styleSaves.size(), 2u) << "the cancelled chooser saved nothing";
        EXPECT_EQ(styleSaves[0].first, engine.m_rig->m_style);
        // Save hands over an empty file, which stands for the style's own file; Pop.mid is not
        // passed along.
        EXPECT_EQ(styleSaves[0].second, juce::File());
        EXPECT_EQ(styleSaves[1].first, engine.m_rig->m_style);
        EXPECT_EQ(styleSaves[1].second, chosen);
        ASSERT_EQ(dialogs.m_requests.size(), 2u);
        EXPECT_EQ(dialogs.m_requests[1].title, "Save your style");
        EXPECT_EQ(dialogs.m_requests[1].start, styleFile.getParentDirectory());
        EXPECT_EQ(dialogs.m_requests[1].patterns, "*.mid");
        EXPECT_EQ(dialogs.m_requests[1].flags, 134);
    });
}

// Save As of a name typed without the kind's extension writes the name with the kind's
// first extension, so that the browsers list it; a name that becomes an existing file's
// is asked about first.
TEST(CommandDispatch, SaveAsGivesATypedNameTheKindsExtension)
{
    Engine engine;
    Dialogs dialogs;
    FakeTarget target(dialogs.services);
    auto const folder = engine.m_home.folder().getChildFile("Styles");
    folder.createDirectory();
    // Pop.mid is only named here, while Taken.mid is really written to disk. That is what makes a
    // name completed to Taken.mid raise the question.
    engine.m_rig->m_style->m_file = folder.getChildFile("Pop.mid");
    folder.getChildFile("Taken.mid").replaceWithText("kept");
    juce::StringArray questions;
    bool overwrite = false;
    // Puts a recorder in place of the question. It reads overwrite when it is asked, so each case
    // can set its own answer beforehand.
    vantelo::setOverwriteQuestion([&](juce::String const& title, juce::String const& text) {
        questions.add(title + "|" + text);
        return overwrite;
    });
    juce::Array<juce::File> written;
    target.m_handlers.saveStyle = [&written](std::shared_ptr<vantelo::Style> const&, juce::File const& f) {
        written.add(f);
    };
    // This slot takes a pointer; Save As gives it the chosen file, so it can be dereferenced.
    target.m_handlers.writeSong = [&written](juce::File const* f) { written.add(*f); };
    // Gives the song page a current file, as m_file does for the style page.
    target.m_handlers.songFile = [&folder] { return folder.getChildFile("Set.yaml"); };

    struct Case
    {
        Module module;
        char const* typed;
        // The answer given if the question comes up; it plays no part in a case where asked is
        // false.
        bool overwrite;
        char const* written; // "" when nothing is written
        bool asked;
    };
    // Groove2 has no extension and becomes Groove2.mid, while Groove2.sty already has one of the
    // kind's and stays. The .v1 in Groove2.v1 is not one of them, so .mid is added behind it and
    // does not replace it. Taken becomes Taken.mid, which exists: a refusal writes nothing, a
    // consent writes it. The song page completes with .yaml and also accepts .yml.
    Case const cases[] = {
        { Module::styleEditor, "Groove2", false, "Groove2.mid", false },
        { Module::styleEditor, "Groove2.sty", false, "Groove2.sty", false },
        { Module::styleEditor, "Groove2.v1", false, "Groove2.v1.mid", false },
        { Module::styleEditor, "Taken", false, "", true },
        { Module::styleEditor, "Taken", true, "Taken.mid", true },
        { Module::songEditor, "Set 2", false, "Set 2.yaml", false },
        { Module::songEditor, "Set 3.yml", false, "Set 3.yml", false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.typed);
        target.m_state = onTab(c.module);
        target.m_state.hasStyle = target.m_state.styleModified = true;
        dialogs.m_answer = folder.getChildFile(c.typed);
        overwrite = c.overwrite;
        // Both records start empty for each case, so the counts below belong to this name alone.
        written.clear();
        questions.clear();
        EXPECT_TRUE(target.invoke(CommandTarget::saveAs));
        if (*c.written == 0)
            EXPECT_TRUE(written.isEmpty());
        else
        {
            ASSERT_EQ(written.size(), 1);
            EXPECT_EQ(written[0], folder.getChildFile(c.written));
        }
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked)
        {
            // The question must name the completed file and not the typed name: typing Taken asks
            // about Taken.mid.
            EXPECT_TRUE(questions[0].endsWith(folder.getChildFile("Taken.mid").getFullPathName() + "?"))
                << questions[0];
        }
    }
    vantelo::setOverwriteQuestion({});
}

// An empty handler slot greys its command; filled, the command runs it with its folder.
TEST(CommandDispatch, EmptySlotsGreyTheirCommands)
{
    Engine engine;
    auto const presets = engine.m_home.folder().getChildFile("Presets");
    // The folder that New Preset is expected to offer at the end. Declared after the engine, so it
    // is destroyed while the engine's home is still there.
    vantelo::Settings::AutoReinstate folder(vantelo::Settings::Id::presets_directory, presets.getFullPathName());
    testing_support::RecordingServices services;
    FakeTarget target(services);
    target.m_state = onTab(Module::arranger);
    // Points into the target's own handlers, so filling a slot through the pointer changes what
    // the target finds at its next query.
    struct Slot
    {
        int id;
        std::function<void()>* slot;
    };
    int calls = 0;
    std::vector<Slot> const slots { { CommandTarget::search, &target.m_handlers.search },
                                    { CommandTarget::settings, &target.m_handlers.settings },
                                    { CommandTarget::melodyRanges, &target.m_handlers.melodyRanges },
                                    { CommandTarget::replaceInstruments, &target.m_handlers.replaceInstruments },
                                    { CommandTarget::downloadsManager, &target.m_handlers.downloads },
                                    { CommandTarget::bundleCreate, &target.m_handlers.createBundle },
                                    { CommandTarget::bundleImport, &target.m_handlers.importBundle } };
    // The slots are filled one after another, and each command is checked just before and just
    // after its own. A command that looked at a later slot would still be grey after its turn, and
    // one that looked at an earlier slot would be enabled too soon.
    for (auto const& s : slots)
    {
        SCOPED_TRACE(s.id);
        EXPECT_FALSE(target.enabled(s.id));
        EXPECT_FALSE(target.invoke(s.id));
        *s.slot = [&calls] { ++calls; };
        EXPECT_TRUE(target.enabled(s.id));
        EXPECT_TRUE(target.invoke(s.id));
    }
    // The refused invocations added nothing: seven slots, seven calls.
    EXPECT_EQ(calls, static_cast<int>(slots.size()));

    // Checked apart from the table because this handler takes a folder, which the table's plain
    // functions cannot receive.
    EXPECT_FALSE(target.invoke(CommandTarget::newPreset));
    juce::File offered;
    target.m_handlers.newPreset = [&offered](juce::File const& f) { offered = f; };
    EXPECT_TRUE(target.invoke(CommandTarget::newPreset));
    EXPECT_EQ(offered, presets);
    // A dynamic id performs only when the keyboard map assigned it.
    EXPECT_FALSE(target.perform(juce::ApplicationCommandTarget::InvocationInfo(45)));
    // Id 45 is looked up in slot 6 of the map; once that is non-zero, the call refused above is
    // performed.
    target.m_keyboardMap.m_assigned[6] = 1;
    EXPECT_TRUE(target.perform(juce::ApplicationCommandTarget::InvocationInfo(45)));
}

/** Views whose styles explorer records what it is given. */
struct RecordingViews : vantelo::ui::MainViews
{
    explicit RecordingViews(vantelo::ui::ViewServices& services) : m_services(services) {}
    vantelo::ui::ViewServices& services() override { return m_services; }
    vantelo::ui::ViewServices& m_services;
    struct Explorer : juce::Component, vantelo::ui::MainViews::Explorer
    {
        void setFile(juce::File const& file, bool preload) override { m_got.emplace_back(file, preload); }
        // A reference to the record kept by the views, so what was received can still be read when
        // the explorer itself is gone.
        std::vector<std::pair<juce::File, bool>>& m_got;
        explicit Explorer(std::vector<std::pair<juce::File, bool>>& got) : m_got(got) {}
    };
    // Each request for the styles explorer makes a new one, and nothing here keeps the pointer, so
    // it belongs to the caller. Other panels come from the base class.
    juce::Component* panel(Panel which) override
    {
        if (which == Panel::stylesExplorer)
            return new Explorer(m_got);
        return MainViews::panel(which);
    }
    std::vector<std::pair<juce::File, bool>> m_got;
};

// Open Style hands the chosen file to the styles explorer; the view options flip one at a time.
TEST(CommandDispatch, OpenStyleAndTheViewOptions)
{
    Engine engine;
    Dialogs dialogs;
    RecordingViews views(dialogs.services);
    {
        // Made after the views and destroyed before them, since it works through the pointer it is
        // given.
        MainComponent main(&views);
        auto const file = vantelo::Resource::workingDirectory(vantelo::Resource::Style).getChildFile("Bossa.sty");
        dialogs.m_answer = juce::File();
        // A cancelled chooser still counts as a performed command; it just never reaches the
        // explorer.
        EXPECT_TRUE(main.m_commandManager.invokeDirectly(CommandTarget::openStyle, false));
        EXPECT_TRUE(views.m_got.empty()) << "cancelled";
        dialogs.m_answer = file;
        EXPECT_TRUE(main.m_commandManager.invokeDirectly(CommandTarget::openStyle, false));
        ASSERT_EQ(views.m_got.size(), 1u);
        EXPECT_EQ(views.m_got[0].first, file);
        EXPECT_FALSE(views.m_got[0].second);
        // The cancelled request is one of the two, as it was recorded before the answer was given.
        ASSERT_EQ(dialogs.m_requests.size(), 2u);
        EXPECT_EQ(dialogs.m_requests[0].title, "Open Style");
        EXPECT_EQ(dialogs.m_requests[0].start, vantelo::Resource::workingDirectory(vantelo::Resource::Style));
        EXPECT_EQ(dialogs.m_requests[0].patterns, "*.mid;*.pmid;*.sty;*.prs");
        EXPECT_EQ(dialogs.m_requests[0].flags, 5);

        // Reads the tick from fresh command info, so it shows the setting as it stands now.
        auto ticked = [&main](int id) {
            juce::ApplicationCommandInfo info(id);
            main.getCommandInfo(id, info);
            return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
        };
        using vantelo::Settings::getBool;
        namespace Id = vantelo::Settings::Id;
        // The order matters: the three commands have consecutive ids from arrangerController, and
        // the one at offset i flips options[i]. Offset 0, arrangerController itself, therefore
        // goes with the keyboard option.
        std::array<unsigned, 3> const options { Id::arranger_keyboard_visible, Id::arranger_controller_visible,
                                                Id::arranger_mixer_visible };
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            // Taken anew in each round, because the earlier rounds have already flipped their
            // options and nothing puts them back.
            std::array<bool, 3> before { getBool(options[0]), getBool(options[1]), getBool(options[2]) };
            EXPECT_TRUE(main.m_commandManager.invokeDirectly(CommandTarget::arrangerController + i, false));
            for (int j = 0; j < 3; ++j)
            {
                // With i = 1, options 0 and 2 must keep their values and option 1 must be the
                // opposite of what it was. The tick in the menu has to agree with the setting for
                // all three.
                EXPECT_EQ(getBool(options[static_cast<size_t>(j)]),
                          i == j ? !before[static_cast<size_t>(j)] : before[static_cast<size_t>(j)]);
                EXPECT_EQ(ticked(CommandTarget::arrangerController + j), getBool(options[static_cast<size_t>(j)]));
            }
        }
    }
}

/** The arranger function map, recording what it is asked to do. */
struct RecordingFunctional : vantelo::MidiController::Functional
{
    explicit RecordingFunctional(std::vector<std::pair<int, int>>& calls) : Functional(nullptr), m_calls(calls) {}
    // Replaces the base's processing, so a mapped key leaves a record and does nothing else.
    void process(int id, int value) override { m_calls.emplace_back(id, value); }
    std::vector<std::pair<int, int>>& m_calls;
};

// Keys typed into the window: space plays and stops the arranger, shift + 1 as X11 gives it
// ('!' with shift) selects browser page 1, and arranger keys do nothing off the arranger page.
TEST(CommandKeys, KeysTypedIntoTheWindow)
{
    testing_support::withDesktopWindows([] {
        Engine engine;
        MainComponent main;
        std::vector<std::pair<int, int>> calls;
        // Put in before any key is typed, so that mapped keys end up in calls.
        main.m_keyboardMap.m_functional = std::make_unique<RecordingFunctional>(calls);
        // Puts the component in a window of its own; without one there is no peer to send keys to.
        main.addToDesktop(0);
        main.setVisible(true);
        auto* peer = main.getPeer();
        ASSERT_NE(peer, nullptr);
        auto& arranger = engine.m_rig->arranger();
        auto const shift = juce::ModifierKeys::shiftModifier;

        // Keys enter at the peer, where the window system delivers them, so focus and key mapping
        // take part. Space reaches the real arranger and leaves nothing in calls, as the
        // comparison further down shows.
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(' ', 0, ' ')));
        EXPECT_TRUE(arranger.isPlaying());
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(' ', 0, ' ')));
        EXPECT_FALSE(arranger.isPlaying());

        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress('!', shift, '!')));
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress('q', 0, 'q')));
        // One typed key gives two calls, value 0 and then 127: shift + 1 gives them for id 81 and
        // q for 301, in the order typed.
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>> { { 81, 0 }, { 81, 127 }, { 301, 0 }, { 301, 127 } }));
        calls.clear();
        main.m_tabs.setSelected(main.m_tabs.getTabs()[1]);
        // The result is left out because only the missing call matters here, not whether some
        // component used the key.
        peer->handleKeyPress(juce::KeyPress('q', 0, 'q'));
        EXPECT_TRUE(calls.empty()) << "not on the arranger page";
        main.removeFromDesktop();
    });
}

// The window commands: the auxiliary window opens then comes to the front, the lyrics viewer
// detaches and attaches again (the caption follows), help reports a browser that does not start.
TEST(CommandDispatch, WindowsAndHelp)
{
    testing_support::withDesktopWindows([] {
        Engine engine;
        testing_support::LogCapture log;
        testing_support::RecordingServices services; // no browser starts
        // Makes the launch report failure, which the help command below has to log.
        services.m_launched = false;
        testing_support::ServicesViews views(services);
        {
            MainComponent main(&views);
            auto invoke = [&main](int id) { return main.m_commandManager.invokeDirectly(id, false); };
            auto caption = [&main](int id) {
                juce::ApplicationCommandInfo info(id);
                main.getCommandInfo(id, info);
                return info.shortName;
            };
            EXPECT_TRUE(invoke(CommandTarget::auxiliaryWindow));
            auto* window = vantelo::ui::AuxiliaryWindow::instance();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(invoke(CommandTarget::auxiliaryWindow));
            EXPECT_EQ(vantelo::ui::AuxiliaryWindow::instance(), window) << "fronted, not made again";

            // The caption names what the command would do next, so it changes with each
            // invocation: Detach while there is no viewer window, Attach while there is one.
            EXPECT_EQ(caption(CommandTarget::lyricsViewerWindow), "Detach Lyrics Viewer");
            EXPECT_TRUE(invoke(CommandTarget::lyricsViewerWindow));
            EXPECT_NE(vantelo::ui::LyricsViewer::Window::instance(), nullptr);
            EXPECT_EQ(caption(CommandTarget::lyricsViewerWindow), "Attach Lyrics Viewer");
            EXPECT_TRUE(invoke(CommandTarget::lyricsViewerWindow));
            EXPECT_EQ(vantelo::ui::LyricsViewer::Window::instance(), nullptr);
            EXPECT_EQ(caption(CommandTarget::lyricsViewerWindow), "Detach Lyrics Viewer");

            // Performed even though the launch fails; the failure is only seen in the log.
            EXPECT_TRUE(invoke(CommandTarget::documentation));
            EXPECT_TRUE(log.contains("Failed to launch help", spdlog::level::err));
            EXPECT_TRUE(invoke(CommandTarget::quickStartGuide));
            // Both addresses were asked for, so a failed launch does not keep the next one from
            // being tried.
            ASSERT_EQ(services.urls.size(), 2u);
            EXPECT_EQ(services.urls[0].toString(false), vantelo::getHelpUrl({}).toString(false));
            EXPECT_EQ(services.urls[1].toString(false), CommandTarget::QUICK_START_URL);
            EXPECT_TRUE(invoke(CommandTarget::exitApp)) << "no application here: nothing to quit";
        }
        // The auxiliary window was left open on purpose: it has to be gone once the main component
        // is, which is why that lives in a block of its own.
        EXPECT_EQ(vantelo::ui::AuxiliaryWindow::instance(), nullptr);
    });
}

/** Command ids of a menu and its submenus, with their enabled state. */
void collect(juce::PopupMenu const& menu, std::map<int, bool>& items)
{
    // The iterator stays on one level, so submenus are reached by calling this function again.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        // An entry with a submenu is followed and not stored itself; entries with id 0, such as
        // separators, are left out. If an id turns up twice, the later flag replaces the earlier
        // one.
        if (item.subMenu != nullptr)
            collect(*item.subMenu, items);
        else if (item.itemID != 0)
            items[item.itemID] = item.isEnabled;
    }
}

// Lists one level only, with separators as "-", so that their places are compared as well.
std::vector<juce::String> texts(juce::PopupMenu const& menu)
{
    std::vector<juce::String> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        out.push_back(it.getItem().isSeparator ? juce::String("-") : it.getItem().text);
    return out;
}

// The result points into the given menu, which must be kept alive while it is used. It is null for
// an unknown name and also for an entry that has no submenu.
juce::PopupMenu const* subMenu(juce::PopupMenu const& menu, juce::String const& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// The menus per tab and play state.
TEST(CommandMenus, ItemsPerTabAndState)
{
    Engine engine;
    MainComponent main;
    // An empty slot would grey its command in any state. With these filled, the comparison of
    // stopped and playing shows the effect of the arranger alone.
    main.m_handlers.newStyle = main.m_handlers.newSong = main.m_handlers.newPreset = main.m_handlers.newProgram =
        main.m_handlers.newBank = main.m_handlers.newLyrics = main.m_handlers.newPattern = [](juce::File const&) {};
    main.m_handlers.settings = [] {};
    EXPECT_EQ(main.getMenuBarNames(), juce::StringArray({ "File", "Edit", "View", "Arranger", "Tools", "Help" }));
    // The six menus have indices 0 to 5; an index on either side of that gives an empty menu.
    EXPECT_EQ(main.getMenuForIndex(6, {}).getNumItems(), 0);
    EXPECT_EQ(main.getMenuForIndex(-1, {}).getNumItems(), 0);

    auto const file = main.getMenuForIndex(0, "File");
    EXPECT_EQ(texts(file), (std::vector<juce::String> { "New", "Open", "Save Preset...", "-", "Search...",
                                                        "Downloads Manager...", "Bundles", "-", "Exit" }));
    auto const* newMenu = subMenu(file, "New");
    ASSERT_NE(newMenu, nullptr);
    EXPECT_EQ(texts(*newMenu), (std::vector<juce::String> { "Style...", "Program...", "Bank...", "Preset...",
                                                            "Lyrics...", "Song...", "Recording", "Pattern..." }));
    ASSERT_NE(subMenu(*newMenu, "Recording"), nullptr);
    EXPECT_EQ(texts(*subMenu(*newMenu, "Recording")), (std::vector<juce::String> { "Audio...", "Midi..." }));
    // The index alone picks the menu, so an empty name will do.
    EXPECT_EQ(texts(main.getMenuForIndex(3, {})), (std::vector<juce::String> { "Play/Stop", "Melody Ranges..." }));
    EXPECT_EQ(texts(main.getMenuForIndex(5, {})),
              (std::vector<juce::String> { "Documentation...", "Quick Start Guide...", "-", "About..." }));
    EXPECT_EQ(texts(main.getMenuForIndex(4, {})),
              (std::vector<juce::String> { "Audio Engine", "Plugins", "Soundfonts", "Instruments", "Midi Panic", "-",
                                           "Settings..." }));
    EXPECT_EQ(texts(main.getMenuForIndex(2, {})),
              (std::vector<juce::String> { "Arranger", "Auxiliary Window...", "Detach Lyrics Viewer" }));

    std::map<int, bool> all;
    for (int i = 0; i < 6; ++i)
        collect(main.getMenuForIndex(i, {}), all);
    EXPECT_EQ(all.count(CommandTarget::openRecording), 0u) << "12 stands in no menu";
    EXPECT_EQ(all.count(CommandTarget::saveAs), 0u) << "no Save As on the arranger page";
    // Counts distinct ids, so a command that stood in two menus would count once.
    EXPECT_EQ(all.size(), 36u);
    EXPECT_FALSE(all[CommandTarget::undo]);
    EXPECT_FALSE(all[CommandTarget::redo]);

    // Stopped, then playing: what the Part greys while the arranger plays.
    std::vector<int> const greyedWhilePlaying { CommandTarget::newStyle,   CommandTarget::newSong,
                                                CommandTarget::settings,   CommandTarget::scanFast,
                                                CommandTarget::rescanSlow, CommandTarget::rescanSoundFonts };
    // Enabled while stopped is checked first; otherwise the greying below could have another cause
    // than the arranger.
    for (auto const id : greyedWhilePlaying)
        EXPECT_TRUE(all[id]) << id;
    ASSERT_TRUE(engine.m_rig->arranger().play());
    // The menus are fetched again, as the first map keeps the flags from before the start.
    std::map<int, bool> playing;
    for (int i = 0; i < 6; ++i)
        collect(main.getMenuForIndex(i, {}), playing);
    for (auto const id : greyedWhilePlaying)
        EXPECT_FALSE(playing[id]) << id;
    EXPECT_TRUE(playing[CommandTarget::openStyle]);
    EXPECT_TRUE(playing[CommandTarget::playStop]);
    engine.m_rig->arranger().stop();

    main.m_tabs.setSelected(main.m_tabs.getTabs()[1]);
    auto const styleFile = main.getMenuForIndex(0, {});
    // On the arranger page the fourth entry was the first separator; on this tab Save As stands
    // there instead.
    EXPECT_EQ(texts(styleFile)[3], "Save As...");
    std::map<int, bool> styleItems;
    collect(styleFile, styleItems);
    EXPECT_EQ(styleItems.count(CommandTarget::saveAs), 1u);
    main.m_tabs.setSelected(main.m_tabs.getTabs()[3]);
    std::map<int, bool> pool;
    collect(main.getMenuForIndex(1, {}), pool);
    // An id that is not in the map reads as false, so this holds for a greyed item and for one
    // that is not in the menu.
    EXPECT_FALSE(pool[CommandTarget::undo]);
    EXPECT_FALSE(pool[CommandTarget::redo]);
}

// The status line: the audio engine's rate and block, else the MIDI outputs.
TEST(MenuBarStatus, TextsOfBothEngines)
{
    using L = vantelo::ui::LookAndFeelMenuBar;
    // The rate is given in kHz with one decimal, even when that is zero: 48000 becomes 48.0 and
    // 44100 becomes 44.1.
    EXPECT_EQ(L::audioStatus(48000.0, 512), "Audio Engine: 48.0kHz - 512smpls");
    EXPECT_EQ(L::audioStatus(44100.0, 256), "Audio Engine: 44.1kHz - 256smpls");
    EXPECT_EQ(L::audioStatus(96000.0, 64), "Audio Engine: 96.0kHz - 64smpls");

    testing_support::ManualMidiTime time { 1000.0 };
    vantelo::LoopbackMidiPorts ports { time };
    // Each of the three objects is built on the one before it, so they are declared in this order
    // and destroyed in the reverse.
    vantelo::MidiEngine midi { ports };
    vantelo::AudioEngine audio; // never initialised: no device
    // Without a device that is said first, then the MIDI outputs.
    std::vector<juce::String> const expected { "No Audio Device Open - Midi Engine: No Output Device",
                                               "No Audio Device Open - Midi Engine: A",
                                               "No Audio Device Open - Midi Engine: A +1",
                                               "No Audio Device Open - Midi Engine: A +2" };
    // The status takes no arguments and finds the engines by itself, so having them alive is
    // enough.
    EXPECT_EQ(L::status(), expected[0]);
    int opened = 0;
    for (auto const* name : { "A", "B", "C" })
    {
        ASSERT_NE(midi.openDevice(ports.addOutput(name)), nullptr);
        // The count goes up before the lookup: opening A compares with entry 1, B with entry 2 and
        // C with entry 3. The first device keeps its name in the text and the others are only
        // counted.
        EXPECT_EQ(L::status(), expected[static_cast<size_t>(++opened)]);
    }
}

// A title is highlighted while the mouse is over it or its menu is open, else on the bar's colour.
TEST(MenuBarSnapshot, TitleHighlight)
{
    vantelo::ui::LookAndFeelMenuBar look;
    juce::MenuBarComponent bar;
    bar.setSize(600, 24); // the title font follows the bar's height
    for (auto const& [over, open] :
         { std::pair { false, false }, std::pair { true, false }, std::pair { false, true } })
    {
        juce::Image image(juce::Image::ARGB, 60, 24, true);
        juce::Graphics g(image);
        // Painted first, so that a title without highlight leaves this colour in the corner at (1,
        // 1).
        g.fillAll(kormi::ui::Constants::Color::TAB_HEADER);
        look.drawMenuBarItem(g, 60, 24, 0, "File", over, open, over, bar);
        EXPECT_EQ(image.getPixelAt(1, 1),
                  over || open ? kormi::ui::Constants::Color::SELECTION_MENU : kormi::ui::Constants::Color::TAB_HEADER)
            << over << open;
        // Nearly white pixels are the title's letters; they must be there in all three cases, so
        // the highlight may not cover them.
        EXPECT_GT(testing_support::countWhere(
                      image, image.getBounds(),
                      [](juce::Colour c) { return c.getSaturation() < 0.1f && c.getBrightness() > 0.9f; }),
                  10);
    }
}

// The menu bar as the performer sees it: header colour, titles, the status inked at the right over its underline.
TEST(MenuBarSnapshot, StatusAtTheRight)
{
    testing_support::ManualMidiTime time { 1000.0 };
    vantelo::LoopbackMidiPorts ports { time };
    vantelo::MidiEngine midi { ports };
    // Two outputs, so that the status has both a name and a count to show.
    ASSERT_NE(midi.openDevice(ports.addOutput("Digital Piano")), nullptr);
    ASSERT_NE(midi.openDevice(ports.addOutput("Sound Module")), nullptr);
    Engine engine;
    MainComponent main;
    auto& bar = *main.m_pMenuBar;
    auto const image = testing_support::snapshotOf(bar, "vantelo/ui/menu_bar.png");
    auto const w = image.getWidth(), h = image.getHeight();
    EXPECT_EQ(image.getPixelAt(w / 2, h / 2), kormi::ui::Constants::Color::TAB_HEADER);
    auto const text = vantelo::ui::LookAndFeelMenuBar::status();
    EXPECT_EQ(text, "No Audio Device Open - Midi Engine: Digital Piano +1") << "the rig's audio engine has no device";
    // Measured with the size the status is drawn in and rounded up; the rectangles below depend on
    // it to the pixel.
    auto const textWidth = static_cast<int>(std::ceil(juce::Font(12.0f).getStringWidthFloat(text)));
    // The bottom row under the text. With a bar 1000 wide and a text of 300, it runs from x = 683
    // to 992 and leaves 7 pixels free at the right.
    auto const underline = juce::Rectangle<int>(w - textWidth - 17, h - 1, textWidth + 10, 1);
    // The rectangle is one pixel high, so a count equal to its width means a line without gaps.
    EXPECT_EQ(
        testing_support::countWhere(image, underline, [](juce::Colour c) { return c == juce::Colours::whitesmoke; }),
        underline.getWidth());
    // Two pixels left of the line the bar's own colour is back, so the underline is no longer than
    // the status needs.
    EXPECT_EQ(image.getPixelAt(underline.getX() - 2, h - 1), kormi::ui::Constants::Color::TAB_HEADER);
    // One row short of the bar's height, so the underline is not counted as ink of the text.
    auto const status = juce::Rectangle<int>(w - textWidth - 10, 0, textWidth + 3, h - 1);
    EXPECT_GT(testing_support::countWhere(
                  image, status,
                  [](juce::Colour c) { return testing_support::isInk(c, kormi::ui::Constants::Color::TAB_HEADER); }),
              80);
    auto const titles = juce::Rectangle<int>(0, 0, 300, h - 1);
    EXPECT_GT(testing_support::countWhere(image, titles, [](juce::Colour c) { return c.getBrightness() > 0.9f; }), 80)
        << "File, Edit, View, Arranger, Tools, Help in white";
}
} // namespace command_dispatch_test
} // namespace
