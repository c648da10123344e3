#pragma once

#include "kormi/IShowProgressAsync.h"
#include "vantelo/ui/progress/ProgressWindow.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vantelo::ui
{
/*  The progress window drawn by a worker process ("vantelo_progress"). Every message is
    a 32-bit little-endian code and a payload: 0 title, 1 message (UTF-8 text and a zero
    byte), 2 value (8-byte double), 4 show (1-byte cancel flag, two 32-bit coordinates of
    the point to centre on), 5 hide; the worker answers 3 when Cancel is pressed.
*/
class ProgressWindow::IPC
{
public:
    enum Code : juce::uint32
    {
        kTitle = 0,
        kMessage = 1,
        kValue = 2,
        kCancelPressed = 3,
        kShow = 4,
        kHide = 5
    };

    static constexpr char const* kWorkerId = "vantelo_progress";

    static juce::MemoryBlock text(Code code, juce::String const& text);
    static juce::MemoryBlock value(double value);
    static juce::MemoryBlock show(bool canCancel, int x, int y);
    static juce::MemoryBlock code(Code code);

    /*  The main process's side: an IProgress whose calls become messages to the worker,
        sending only what differs from the last one sent.
    */
    class Master : public juce::ChildProcessCoordinator, public IProgress
    {
    public:
        Master();
        ~Master() override;

        void handleMessageFromWorker(juce::MemoryBlock const& block) override { handleMessageFromSlave(block); }
        /** Connection thread: a first byte 3 means Cancel was pressed. */
        void handleMessageFromSlave(juce::MemoryBlock const& block) override;
        void handleConnectionLost() override;

        void title(juce::String const& text) override;
        void message(juce::String const& text) override;
        juce::String const& getCurrentMessage() const override { return m_lastTitleMessage[1]; }
        void value(double const& fraction) override;
        bool cancel() override { return m_cancelled.load(); }
        /** Asks nothing: the worker has no question box. */
        void confirmContinue(juce::String const&) override {}

        /** The executable started as worker; default the running one. */
        void setWorkerExecutable(juce::File executable) { m_workerExecutable = std::move(executable); }
        bool isConnected() const noexcept { return m_connected.load(); }

    protected:
        /** Launches a worker when none is connected, then resends the current texts and
            value to a newly launched one. */
        void ensureWorker();
        /** Hands the block to the connection, when there is one. */
        virtual void send(juce::MemoryBlock const& block);
        /** Starts the worker process; true once connected. */
        virtual bool launch();

        juce::String m_lastTitleMessage[2];
        double m_lastValue = 0.0;
        std::atomic<bool> m_cancelled { false };
        std::atomic<bool> m_connected { false };
        juce::File m_workerExecutable;
    };

    /*  The worker's side: shows the content of its frame as told and sends 3 when
        Cancel is pressed. Messages that come before the window exists wait and are
        replayed. The process ends when the connection is lost.
    */
    class Slave : public juce::ChildProcessWorker, public juce::Button::Listener, public juce::DeletedAtShutdown
    {
    public:
        Slave() = default;
        ~Slave() override;

        void handleMessageFromCoordinator(juce::MemoryBlock const& block) override { handleMessageFromMaster(block); }
        /** Any thread. Ignores 3, codes above 5 and blocks too short for their code;
            never reads past a block. */
        void handleMessageFromMaster(juce::MemoryBlock const& block) override;
        void handleConnectionMade() override {}
        void handleConnectionLost() override;
        void buttonClicked(juce::Button* button) override;

        /** Builds the hidden frame and attaches its content. Message thread. */
        void createWindow();
        /** Shows this content from now on and replays what came before. The frame, when
            there is one, is shown and hidden by codes 4 and 5. Message thread. */
        void attach(ProgressWindow* content);

        ProgressWindow* content() const noexcept { return m_pContent.load(); }
        ProgressWindow::Parent* frame() const noexcept { return m_pFrame.get(); }

    protected:
        /** Sends the block to the front end, when connected. */
        virtual void send(juce::MemoryBlock const& block) { sendMessageToCoordinator(block); }

    private:
        /** Shown: on the desktop again, its bar running. Hidden: off the desktop (no
            native window, no refresh timer), its bar still. Message thread. */
        static void showFrame(ProgressWindow::Parent& frame, bool shown);

        std::unique_ptr<ProgressWindow::Parent> m_pFrame;
        std::atomic<ProgressWindow*> m_pContent { nullptr };
        std::recursive_mutex m_lock;
        juce::Array<juce::MemoryBlock> m_pending;
    };

    /** The worker role: when the command line names "vantelo_progress", creates the
        Slave (deleted at shutdown), connects it and builds its window; returns it.
        Null for any other command line. A test worker passes its own Slave. Message
        thread. */
    static Slave* startWorker(juce::String const& commandLine, std::unique_ptr<Slave> slave = nullptr);
};

/*  The application's progress front end: runs a task under the worker's window. The
    application object holds it; destroying it ends the worker.
*/
class ShowProgressWindowAsync : public IShowProgressAsync, public ProgressWindow::IPC::Master
{
public:
    ~ShowProgressWindowAsync() override;
    bool show(juce::String const& title, bool canCancel, std::function<void(IProgress*)> task) override;
};
} // namespace vantelo::ui
