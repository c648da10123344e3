#include "vantelo/app/Application.h"

#include "kormi/MessageLoopTimers.h"
#include "kormi/MessageThreadWake.h"
#include "kormi/ui/FrameAlignment.h"

#include "aloop/ui/Editor.h"
#include "vantelo/app/LocalContent.h"
#include "vantelo/app/StartupChain.h"

#include "kormi/Strings.h"
#include "kormi/log/Logging.h"
#include "kormi/platform/QuitRequest.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/uiAudio.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/WriteLeftovers.h"
#include "kormi/GC.h"
#include "vantelo/engine/Lib.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/ui/plugins/PluginWindow.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/ToolkitSettings.h"
#include "vantelo/app/WebView.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace vantelo;

namespace
{
/** Main-window content size until the main component exists. */
/** How long shutdown waits for a running update check before libcurl is cleaned up. */
constexpr int UPDATE_CHECK_WAIT_MS = 2000;

// The handler only raises the request and wakes the message thread (an atomic and a
// write(), both safe in a signal handler): the scan in progress and the start-up steps
// ask for it and end, the message thread then stops its loop.
void onQuitSignal(int)
{
    kormi::platform::requestQuit();
    kormi::MessageThreadWake::wake();
}

/** The message-box size value nearest the asked size (the callers use the box's sizes). */
int messageBoxSize(int width, int height)
{
    using Options = kormi::ui::MsgBox::Options;
    if (width <= 372 && height <= 200)
        return Options::SMALL;
    if (width <= 400 && height <= 250)
        return Options::MEDIUM;
    if (width <= 550 && height <= 400)
        return Options::LARGE;
    return Options::HUGE;
}

void installQuitSignals()
{
    struct sigaction action
    {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace

//==============================================================================
vanteloApplication::vanteloApplication() = default;

vanteloApplication::~vanteloApplication()
{
    m_scanWorker.reset();
    m_updateCheck.reset();
    m_settings.reset();
    m_mainWindow.reset();
    m_toast.reset();
    m_console.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

bool vanteloApplication::anotherInstanceRuns()
{
    auto const* folder = std::getenv(INSTANCE_LOCK_FOLDER_ENV);
    if (folder == nullptr || *folder == 0)
        return sendCommandLineToPreexistingInstance();
    // The lock JUCE's check takes, in the named folder: an absolute name is taken as the
    // lock file's path. A second start there has nobody to forward its command line to
    // on this platform, as with the machine-wide lock.
    auto const path = juce::File::getCurrentWorkingDirectory()
                          .getChildFile(kormi::textFromBytes(folder, std::strlen(folder)))
                          .getChildFile(juce::String("juceAppLock_") + NAME);
    m_instanceLock = std::make_unique<juce::InterProcessLock>(path.getFullPathName());
    return !m_instanceLock->enter(0);
}

void vanteloApplication::initialise(const juce::String& commandLine)
{
    // Every role's timers are called by its own message loop: no timer thread wakes for them.
    kormi::runTimersOnMessageLoop();
    // First, before the role is known: every role draws with the application's palette.
    juce::LookAndFeel::setDefaultLookAndFeel(&m_lookAndFeel);

    // Progress-worker role: the window waits hidden for the main process's messages.
    if (auto* worker = vantelo::ui::ProgressWindow::IPC::startWorker(commandLine))
    {
        m_progressWorker = worker;
        return;
    }
    // Scanning-worker role: it serves the main process's scan requests until the
    // connection is lost.
    if (auto worker = PluginScanner::startWorker(commandLine))
    {
        m_scanWorker = std::move(worker);
        return;
    }

    m_mainRole = true;
    // Only this process serves the web view's helper process (through JUCE's entry point):
    // its views' services make the web view.
    m_views = std::make_unique<Views>();
    // The audio-loop player's editor lives with the views.
    aloop::Editor::linkToProcessor();
    // Messages for the user go to the toolkit's message box, on the message thread.
    vantelo::ui::DownloadManager::setMessageSink(
        [](juce::String const& title, juce::String const& text, int width, int height) {
            juce::MessageManager::callAsync([title, text, width, height] {
                kormi::ui::MsgBox::Options options;
                options.flags = kormi::ui::MsgBox::Options::OK | messageBoxSize(width, height);
                kormi::ui::MsgBox::show(title, text, options, nullptr);
            });
        });
    m_quitOnSignal = std::make_unique<kormi::MessageThreadWake::Task>(
        [this] { return kormi::platform::quitRequested() && !m_quittingOnSignal; },
        [this] {
            m_quittingOnSignal = true;
            quitOnSignal();
        });
    installQuitSignals();

    auto const settingsFile = Settings::getOptions().getDefaultFile();
    m_firstRun = !settingsFile.existsAsFile();
    m_settings = Settings::Manager::create();
    vantelo::ui::connectToolkitSettings();

    if (anotherInstanceRuns())
    {
        juce::AlertWindow::showAsync(
            juce::MessageBoxOptions()
                .withIconType(juce::MessageBoxIconType::InfoIcon)
                .withTitle("Vantelo is running")
                .withMessage("An instance of Vantelo is already running.\n"
                             "You may not run more than one instances of the software simultaneously.")
                .withButton("OK"),
            [](int) { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        return;
    }

    if (auto const code = curl_global_init(CURL_GLOBAL_ALL); code != CURLE_OK)
        m_pendingLogs.push(spdlog::level::critical, "Failed to initialize curl (code = " + juce::String((int) code)
                                                        + "). Communication with the server may be problematic");
    else
        m_curlInitialised = true;

    PluginScanner::warningMessage_S = [](juce::String const& text) {
        vantelo::ui::DownloadManager::showMessage("Scan Complete", text, 640, 480);
    };

    initialiseInSequence(0);
}

void vanteloApplication::initialiseInSequence(int step)
{
    auto chain = std::make_shared<vantelo::startup::Chain>();
    chain->settings = m_settings != nullptr ? &m_settings->getProperties() : nullptr;
    chain->saveSettings = [this] {
        if (m_settings != nullptr)
            m_settings->save();
    };
    vantelo::startup::Chain::useApplicationSteps(*chain, m_progress, vantelo::startup::LocalContent::systemSoundFont());
    chain->finish = [this](bool downloadsShown) {
        // A quit while a step was open: the application is going, nothing more starts.
        if (m_shuttingDown)
            return;
        m_downloadsShown = m_downloadsShown || downloadsShown;
        initialise();
        if (m_mainWindow == nullptr)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    };
    vantelo::startup::Chain::run(std::move(chain), step);
}

void vanteloApplication::initialise()
{
    kormi::logging::installDefaultLogger();
    m_console = std::make_unique<kormi::ui::OutputComponent>();
    m_toast = std::make_unique<kormi::ui::Toast>();
    m_pendingLogs.flush(*spdlog::default_logger());

    (void) juce::MidiInput::getAvailableDevices();
    m_settings.reset();

    m_progress.show("Initialising Vantelo Library", false, [](IProgress* progress) {
        try
        {
            // No write of ours is under way yet: what one cut short left goes before
            // the engines read the folders.
            WriteLeftovers::removeAtStart();
            lib::initialise(progress);
        }
        catch (std::exception const& e)
        {
            spdlog::critical("Failed to initialise the engines: {0}", e.what());
        }
    });

    m_console->setCommandVisible(Settings::getBool(Settings::Id::output_command_visible));
    if (Highlander<lib>::instance() != nullptr)
        m_console->addCommandHandler(Highlander<lib>::instance());

    auto const appSupport = getAppSupportDirectory();
    auto* plugins = Highlander<PluginsManager>::instance();
    // An unreadable list was put aside: the plug-ins it named are found again.
    bool const listLost = plugins != nullptr && plugins->m_scanner.wasUnreadable();
    if (!kormi::platform::quitRequested()
        && (listLost
            || startup::shouldScanPlugins(Settings::getBool(Settings::Id::plugins_startup_scan), m_firstRun,
                                          appSupport)))
        if (plugins != nullptr)
            plugins->scan("ALL", false);

    // A quit signal during the steps above: the rest is skipped and the application
    // quits as soon as the message loop runs, not a poll of the timer later.
    if (kormi::platform::quitRequested())
    {
        quitOnSignal();
        return;
    }

    kormi::ui::assumeUsualRefreshRate();
    m_mainWindow = std::make_unique<MainWindow>(getApplicationName(), m_console.get(), m_toast.get(), m_views.get());
    startup::Geometry const fitted { m_mainWindow->getWidth(), m_mainWindow->getHeight(), false };
    auto const record = Settings::getXml(Settings::Id::main_window);
    auto const saved =
        startup::savedGeometry(fitted, record.get(), Settings::getBool(Settings::Id::reinstate_windows_pos));
    std::optional<juce::Rectangle<int>> area;
    if (auto const* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    auto const placement = startup::place(area, saved);
    if (placement.centre)
        m_mainWindow->centreWithSize(placement.geometry.width, placement.geometry.height);
    // The window is put on the desktop once, as it stays: a change of its title bar or
    // of its resizing once it is there would make its desktop window again, and the one
    // shown first would flash up and go.
    m_mainWindow->setResizable(true, false);
    m_mainWindow->setUsingNativeTitleBar(true);
    // Full screen off the desktop takes the display's area; on it, the desktop window is
    // told it is full screen (a window manager maximises it).
    if (placement.geometry.fullScreen)
        m_mainWindow->setFullScreen(true);
    m_mainWindow->addToDesktop();
    m_mainWindow->setFullScreen(placement.geometry.fullScreen);
    if (placement.limits)
        m_mainWindow->setResizeLimits(startup::MIN_WIDTH, startup::MIN_HEIGHT, startup::MAX_SIZE, startup::MAX_SIZE);
    m_mainWindow->setVisible(true);
    vantelo::ui::ProgressWindow::setMainComponent(m_mainWindow->getContentComponent());

    startup::Recall recall;
    recall.state = [](juce::var const& state, IProgress* progress) {
        auto preset = std::make_shared<IArranger::Preset>();
        if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && preset->read(state, progress))
            arranger->setPreset(preset);
    };
    recall.preset = [](juce::File const& file, IProgress* progress) {
        auto preset = std::make_shared<IArranger::Preset>();
        if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && preset->read(file, progress))
            arranger->setPreset(preset);
    };
    startup::applyStartupOption(Settings::getString(Settings::Id::arranger_recall_state), appSupport, recall);
    // Strips the start left without an instrument sound at once: a piano of the GM SoundFont.
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr
                                                           && arranger->preset()->m_pMelody != nullptr
                                                           && plugins != nullptr)
        startup::LocalContent::givePianoToEmptyStrips(arranger->preset()->m_pMelody->m_tracks, *plugins);

    auto* settings = Settings::Manager::instance();
    // Start-up's own writes are done: what changes from here on is the user's.
    if (settings != nullptr)
        settings->beginUserChanges();
    if (!m_downloadsShown && settings != nullptr && settings->getBoolValue("ui::message_box_version_update", true))
        m_updateCheck = std::make_unique<UpdateCheck>();
}

void vanteloApplication::offerUpdates(vantelo::ui::DownloadManager::Descriptions& list)
{
    if (list.isEmpty() || list.getFirst()->m_download.isEmpty())
        return;
    vantelo::ui::DownloadManager::show(vantelo::ui::DownloadManager::kModeUpdateCheck, &list, nullptr);
}

void vanteloApplication::quitOnSignal()
{
    // A signal quits in order and asks nothing: changed styles and pads are kept as the
    // style editor's backup, which the next start offers.
    if (m_mainWindow != nullptr)
        vantelo::ui::keepRecoveryCopy();
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void vanteloApplication::systemRequestedQuit()
{
    // An arranger that only waits for its clock (no audio device) has played nothing: it
    // stops and the quit goes on; otherwise that quit would be refused for good.
    if (auto* arranger = Highlander<Arranger>::instance();
        arranger != nullptr && arranger->isPlaying(true) && !arranger->stopIfOnlyWaiting())
    {
        vantelo::ui::DownloadManager::showMessage("Arranger is playing", "Cannot exit while the arranger is playing",
                                                  372, 200);
        return;
    }
    // Every changed document is asked about; Cancel on any keeps the application open.
    vantelo::ui::askToSaveBeforeQuit([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
}

void vanteloApplication::shutdown()
{
    m_shuttingDown = true;
    m_quitOnSignal.reset();
    // The worker's window and its timers go while JUCE's own shut-down objects (the
    // timer thread among them) still exist; left to DeletedAtShutdown they would go after.
    if (m_progressWorker != nullptr)
    {
        delete m_progressWorker;
        m_progressWorker = nullptr;
    }
    if (!m_mainRole)
        return;

    // The remote API's threads end first, on every way out (a quit or a signal): while
    // the log still writes what they hold and before anything they call into goes.
    if (auto* instance = Highlander<lib>::instance())
        instance->releaseServer();

    // Plug-in editors go next, while their instruments, the main window and the
    // engines are all still there (whichever way the quit came).
    PluginWindow::closeAll();
    // So does a pop-up still open (a strip's panel, the numeric pad): its controls watch
    // the tree's nodes and the engines.
    delete kormi::ui::PopUpWindow::instance();
    // Boxes and the download window still up (a quit during the start-up chain or with
    // messages waiting) go while the look and feel they draw with still exists.
    kormi::ui::MsgBox::closeAll();
    delete vantelo::ui::DownloadManager::instance();

    // libcurl goes only once no request can be running: a check that does not end in
    // time keeps it (the process is ending anyway).
    bool curlIdle = true;
    if (m_updateCheck != nullptr)
    {
        curlIdle = m_updateCheck->stop(UPDATE_CHECK_WAIT_MS);
        if (curlIdle)
            m_updateCheck.reset();
        else
            (void) m_updateCheck.release();
    }
    if (m_curlInitialised && curlIdle)
        curl_global_cleanup();

    if (auto* settings = Settings::Manager::instance())
    {
        settings->holdNotifications(true);
        // Without an arranger page the state is written as if it were the selected tab.
        if (Settings::getString(Settings::Id::arranger_recall_state) == "1")
            if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
                arranger->preset()->write(getAppSupportDirectory().getChildFile(startup::ARRANGER_STATE_FILE),
                                          IArranger::Preset::FLAGS_STATE);
        if (m_console != nullptr)
        {
            settings->setValue(Settings::Id::output_command_visible, m_console->getCommand().isVisible() ? 1 : 0);
            if (Highlander<lib>::instance() != nullptr)
                m_console->removeCommandHandler(Highlander<lib>::instance());
        }
    }

    if (auto* instance = Highlander<lib>::instance(); instance != nullptr && instance->m_pGC != nullptr)
    {
        instance->m_pGC->stopTimer();
        instance->m_pGC.reset();
    }

    vantelo::ui::ProgressWindow::setMainComponent(nullptr);
    m_mainWindow.reset();
    // Split sizes of views still alive reach the settings before their last save.
    if (auto* settings = Settings::Manager::instance())
        kormi::ui::StretchableContainer::detachAll(&settings->getProperties());

    // From here on nothing is written to the log.
    spdlog::apply_all([](std::shared_ptr<spdlog::logger> logger) { logger->set_level(spdlog::level::off); });
    spdlog::set_level(spdlog::level::off);

    lib::shutdown();
    spdlog::shutdown();
}

//==============================================================================
vanteloApplication::MainWindow::MainWindow(juce::String const& name, kormi::ui::OutputComponent* console,
                                           kormi::ui::Toast* toast, vantelo::ui::MainViews* views)
    : juce::DocumentWindow(
        name, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::allButtons, false)
{
    // The log console is shown by the auxiliary window, which finds it as the live
    // instance; the main component sets the toast up itself.
    juce::ignoreUnused(console, toast);
    setContentOwned(new vantelo::ui::MainComponent(views), true);
}

std::unique_ptr<vantelo::ui::FileViewer::IWebView> vanteloApplication::Views::Services::makeWebView()
{
    return vantelo::app::makeWebView();
}

vanteloApplication::MainWindow::~MainWindow()
{
    startup::Geometry const geometry { getWidth(), getHeight(), isFullScreen() };
    if (auto* settings = Settings::Manager::instance())
        settings->setValue(Settings::Id::main_window, startup::geometryRecord(geometry).get());
    if (auto* toast = kormi::ui::Toast::instance())
        toast->setParent(nullptr);
    clearContentComponent();
}

void vanteloApplication::MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow())
        kormi::ui::onMainWindowActivated();
    kormi::ui::checkApplicationActivityLater();
}

void vanteloApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
vanteloApplication::UpdateCheck::UpdateCheck()
    : UpdateCheck(
        [] { return vantelo::ui::DownloadManager::getDescriptions(vantelo::ui::DownloadManager::kModeUpdateCheck); },
        [](vantelo::ui::DownloadManager::Descriptions& list) { offerUpdates(list); })
{
}

vanteloApplication::UpdateCheck::UpdateCheck(Fetch fetch, Deliver deliver)
    : juce::Thread("Update Check"), m_fetch(std::move(fetch)), m_deliver(std::move(deliver))
{
    startThread(juce::Thread::Priority::low);
}

vanteloApplication::UpdateCheck::~UpdateCheck()
{
    m_alive->store(false);
    waitForThreadToExit(-1);
}

bool vanteloApplication::UpdateCheck::stop(int timeoutMs)
{
    m_alive->store(false);
    signalThreadShouldExit();
    return waitForThreadToExit(timeoutMs);
}

void vanteloApplication::UpdateCheck::run()
{
    auto list = std::make_shared<vantelo::ui::DownloadManager::Descriptions>(m_fetch());
    if (threadShouldExit() || !m_alive->load())
        return;
    juce::MessageManager::callAsync([alive = m_alive, list, deliver = m_deliver] {
        if (alive->load())
            deliver(*list);
    });
}
