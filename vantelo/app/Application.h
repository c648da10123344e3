#pragma once

#include "kormi/MessageThreadWake.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/Toast.h"
#include "kormi/ui/uidef.h"
#include "vantelo/app/Startup.h"
#include "vantelo/plugins/PluginScanner.h"
#include "vantelo/ui/main/MainViews.h"
#include "vantelo/ui/progress/DownloadManager.h"
#include "vantelo/ui/progress/ProgressWindowIPC.h"
#include "vantelo/ui/style/UndoStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantelo::Settings
{
class Manager;
} // namespace vantelo::Settings

/*  The application object. One executable plays three roles, decided by initialise()
    from the command line before any setting is touched: the progress-window worker
    ("vantelo_progress"), the plug-in scanning worker ("vantelo_super_process") and, in
    every other case, the main application.

    In the main role it creates the settings, refuses a second instance, initialises
    libcurl and runs the main initialisation: the logger, the log console and the
    toast, the engines under a progress window, the main window, the start-up option
    and the update check. SIGINT and SIGTERM end the application in order, as a quit
    that asks nothing: changed styles and pads are kept as the style editor's backup,
    which the next start offers. One during start-up ends the plug-in scan in progress
    (and its worker process) and skips the remaining steps. Message thread only.
*/
class vanteloApplication : public juce::JUCEApplication
{
public:
    class MainWindow;
    class Views;
    class UpdateCheck;

    static constexpr char const* NAME = "Vantelo";
    static constexpr char const* VERSION = "5.1.7";
    /*  Names a folder that holds the single-instance lock in place of the machine-wide
        one (JUCE's lock file in the shared temporary folder): a test run gives each
        launch a lock of its own, so a copy of the application running beside it is not
        taken for this one's first instance. Unset or empty, the machine-wide lock holds.
    */
    static constexpr char const* INSTANCE_LOCK_FOLDER_ENV = "VANTELO_INSTANCE_LOCK_FOLDER";

    vanteloApplication();
    ~vanteloApplication() override;

    const juce::String getApplicationName() override { return NAME; }
    const juce::String getApplicationVersion() override { return VERSION; }
    /** The instance check is made by initialise itself, after the role is known. */
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    /** A second start's command line is dropped. */
    void anotherInstanceStarted(const juce::String&) override {}
    /** Refused while the arranger plays; otherwise every changed document is asked
        about (vantelo::ui::askToSaveBeforeQuit) and the message loop stops once all
        are answered; a Cancel keeps the application running. */
    void systemRequestedQuit() override;

    /** The main initialisation: runs once, after the main role's opening steps. */
    void initialise();

    /** The start-up chain (legacy-library question, missing content) from step, ending
        in the main initialisation; returns as soon as a modal step is open. */
    void initialiseInSequence(int step);

    /*  What the update check does with the catalogue's list: when it has an entry whose
        download address is set, the download manager's update pop-up (update-check mode),
        which opens only when something newer than what is installed is offered.
    */
    static void offerUpdates(vantelo::ui::DownloadManager::Descriptions& list);

private:
    /** Ends the message loop after a quit signal. */
    void quitOnSignal();
    /** True when another process holds the single-instance lock (see INSTANCE_LOCK_FOLDER_ENV). */
    bool anotherInstanceRuns();

    kormi::ui::DefaultLookAndFeel m_lookAndFeel;
    // The style editor's one history: made before any window, destroyed after them.
    vantelo::ui::UndoStyle m_undoStyle;
    std::unique_ptr<kormi::ui::OutputComponent> m_console;
    std::unique_ptr<kormi::ui::Toast> m_toast;
    /** The main window's views (their services with the platform's web view); outlive it. */
    std::unique_ptr<Views> m_views;
    std::unique_ptr<MainWindow> m_mainWindow;
    vantelo::ui::ShowProgressWindowAsync m_progress;
    vantelo::startup::PendingLogs m_pendingLogs;
    std::unique_ptr<vantelo::Settings::Manager> m_settings;
    bool m_firstRun = true;
    bool m_downloadsShown = false;
    bool m_shuttingDown = false;
    bool m_mainRole = false;
    bool m_curlInitialised = false;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    /** Runs quitOnSignal once a quit signal has woken the message thread. */
    std::unique_ptr<kormi::MessageThreadWake::Task> m_quitOnSignal;
    bool m_quittingOnSignal = false;
    std::unique_ptr<vantelo::PluginScanner::Subprocess> m_scanWorker;
    /** The progress-worker role's worker (a DeletedAtShutdown), deleted by shutdown(). */
    vantelo::ui::ProgressWindow::IPC::Slave* m_progressWorker = nullptr;
    /** The single-instance lock in the folder INSTANCE_LOCK_FOLDER_ENV names, held until the end. */
    std::unique_ptr<juce::InterProcessLock> m_instanceLock;
};

/*  The main window. Until the main component exists its content is a 1280 × 750
    stand-in holding the log console, on which the toast shows. Closing it asks the
    application to quit; destroying it stores its geometry record in option 95.
*/
class vanteloApplication::MainWindow : public juce::DocumentWindow
{
public:
    /** views (may be null: the stand-ins' own) outlive the window. It is made off the desktop: the
        application sets its title bar, resizing and place, then puts it there. */
    MainWindow(juce::String const& name, kormi::ui::OutputComponent* console, kormi::ui::Toast* toast,
               vantelo::ui::MainViews* views = nullptr);
    ~MainWindow() override;

    void activeWindowStatusChanged() override;
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    void closeButtonPressed() override;
};

/*  The application's views: the views factory's own, with services that add the
    platform's web view (only the main process, which serves its helper, makes them).
*/
class vanteloApplication::Views : public vantelo::ui::MainViews
{
public:
    vantelo::ui::ViewServices& services() override { return m_services; }

private:
    struct Services : vantelo::ui::ViewServices
    {
        std::unique_ptr<vantelo::ui::FileViewer::IWebView> makeWebView() override;
    };
    Services m_services;
};

/*  The background update check: reads the catalogue on a thread of its own and hands a
    list that offers a download to the message thread. The application waits for it
    (bounded) at shutdown before libcurl is cleaned up.
*/
class vanteloApplication::UpdateCheck : private juce::Thread
{
public:
    using Deliver = std::function<void(vantelo::ui::DownloadManager::Descriptions&)>;
    using Fetch = std::function<vantelo::ui::DownloadManager::Descriptions()>;

    /** The application's check: the catalogue in update-check mode, then offerUpdates. */
    UpdateCheck();
    UpdateCheck(Fetch fetch, Deliver deliver);
    /** Call stop() first; a check still running is waited for. */
    ~UpdateCheck() override;

    /** Drops any result not yet delivered and waits up to timeoutMs for the catalogue
        request to end; false when it is still running. Message thread. */
    bool stop(int timeoutMs);

private:
    void run() override;

    Fetch m_fetch;
    Deliver m_deliver;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
