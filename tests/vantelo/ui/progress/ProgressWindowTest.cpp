/*
 * Tests the progress window on both sides of its connection to a worker process. The front end
 * turns show, message and value calls into small binary blocks; the worker applies them to a
 * window and sends one code back when Cancel is pressed. The early tests replace the connection
 * with recording classes and check bytes, order and state, the later ones use desktop windows, and
 * one starts a worker process. The window's main component and its question sink are static, so a
 * test that sets either resets it.
 */
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ThreadWakeups.h"
#include "support/XServer.h"
#include "support/net/WsClient.h"
#include "support/vapi/FakeModel.h"
#include "vantelo/ui/progress/ProgressWindowIPC.h"
#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <unistd.h>
#include <vector>

namespace
{
using vantelo::IProgress;
using vantelo::ui::ProgressWindow;
using vantelo::ui::ShowProgressWindowAsync;
using IPC = ProgressWindow::IPC;

using testing_support::withDesktopWindows;

// Widens the bytes through uint8, since plain char may be signed and 0xC3 would otherwise come out
// negative.
std::vector<int> bytesOf(juce::MemoryBlock const& block)
{
    std::vector<int> bytes;
    for (size_t i = 0; i < block.getSize(); ++i)
        bytes.push_back(static_cast<juce::uint8>(block[i]));
    return bytes;
}

// Each block is a four-byte little-endian code followed by its payload: UTF-8 text with a closing
// zero, an eight-byte double, or for show a flag byte and two four-byte integers, 13 bytes in all.
TEST(ProgressProtocol, BytesOnTheWire)
{
    EXPECT_EQ(bytesOf(IPC::text(IPC::kMessage, juce::String::charToString(0x00C4))),
              (std::vector<int> { 0x01, 0, 0, 0, 0xC3, 0x84, 0 }));
    EXPECT_EQ(bytesOf(IPC::value(0.5)), (std::vector<int> { 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F }));
    // The centre is given as 100 + 640 = 740 = 0x2E4, which goes out as E4 02 00 00, and 50 + 400
    // = 450 = 0x1C2, which goes out as C2 01 00 00. The odd width 1281 is halved by integer
    // division.
    EXPECT_EQ(bytesOf(IPC::show(true, 100 + 1281 / 2, 50 + 800 / 2)),
              (std::vector<int> { 0x04, 0, 0, 0, 0x01, 0xE4, 0x02, 0, 0, 0xC2, 0x01, 0, 0 }));
}

/** A front end over a fake connection: records the codes it sends. */
class FakeFrontEnd : public ShowProgressWindowAsync
{
public:
    // The codes alone, in the order sent; blocks keeps the same messages whole.
    std::vector<juce::uint32> sent;
    std::vector<juce::MemoryBlock> blocks;
    // Set to false to act as if the worker could not be started.
    bool launchSucceeds = true;
    int launches = 0;

    // Plays the loss of the connection by calling the handler directly.
    void loseWorker() { handleConnectionLost(); }

protected:
    void send(juce::MemoryBlock const& block) override
    {
        blocks.push_back(block);
        sent.push_back(juce::ByteOrder::littleEndianInt(block.getData()));
    }
    bool launch() override
    {
        ++launches;
        return launchSucceeds;
    }
};

// Codes in use here: 0 title, 1 message, 2 value, 4 show, 5 hide. The front end remembers what the
// worker last received and leaves out what has not changed, except after a relaunch, when it has
// to send everything again.
TEST(ProgressFrontEnd, SendsOnlyWhatChangedAndRefreshesANewWorker)
{
    FakeFrontEnd frontEnd;
    // Leaves a message and a value behind, so that the next show has something to reset.
    auto const leaveMessageAndValue = [](IProgress* p) {
        p->message("half");
        p->value(0.5);
    };

    EXPECT_TRUE(frontEnd.show("Loading", false, [](IProgress*) {}));
    EXPECT_EQ(frontEnd.sent, (std::vector<juce::uint32> { 0, 4, 5 })) << "no 1 and no 2 for unchanged texts";

    frontEnd.sent.clear();
    // The title is the same as before, so no 0 is sent; 1 and 2 come from the task, between show
    // and hide.
    frontEnd.show("Loading", false, leaveMessageAndValue);
    EXPECT_EQ(frontEnd.sent, (std::vector<juce::uint32> { 4, 1, 2, 5 }));

    frontEnd.sent.clear();
    // The task does nothing, yet 1 and 2 are sent, and ahead of 4: the leftovers "half" and 0.5
    // are cleared before the window appears.
    frontEnd.show("Loading", true, [](IProgress*) {});
    EXPECT_EQ(frontEnd.sent, (std::vector<juce::uint32> { 1, 2, 4, 5 }));

    frontEnd.show("Loading", false, leaveMessageAndValue);
    frontEnd.loseWorker();
    frontEnd.sent.clear();
    frontEnd.show("Loading", false, [](IProgress*) {});
    // One launch served all shows up to the loss, the second replaced the lost worker.
    EXPECT_EQ(frontEnd.launches, 2);
    // Guards the iterator arithmetic below, which needs three elements.
    ASSERT_GE(frontEnd.sent.size(), 3u);
    EXPECT_EQ(std::vector<juce::uint32>(frontEnd.sent.begin(), frontEnd.sent.begin() + 3),
              (std::vector<juce::uint32> { 0, 1, 2 }))
        << "a relaunched worker gets the texts and value in force";
}

TEST(ProgressFrontEnd, TheRemoteServerMirrorsTheWindowWholeAroundATaskAndFieldByFieldWithin)
{
    testing_support::FakeVapiModel model;
    // Port 0 lets the system pick a free port, which server.port() then tells.
    vapi::server server(model, 0);
    server.adapt();
    ASSERT_TRUE(server.isRunning());
    testing_support::WsClient client;
    // 101 is the HTTP status for switching to the WebSocket protocol.
    ASSERT_EQ(client.connect(server.port()), 101);
    ASSERT_TRUE(client.receive(2000).has_value()); // the tree

    FakeFrontEnd frontEnd;
    frontEnd.show("Rendering", true, [](IProgress* p) {
        p->message("half");
        p->value(0.5);
    });
    std::vector<std::string> frames;
    // Five frames belong to this task: the title, the whole node as the window appears, message,
    // value, and the whole node again once it is hidden.
    while (frames.size() < 5)
    {
        auto const frame = client.receive(2000);
        ASSERT_TRUE(frame.has_value()) << frames.size();
        frames.push_back(frame->payload);
    }
    // Each field node is built when sent, so it may already carry a later value.
    std::string const progress = R"({"id":82381,"value":{)";
    // rfind with position 0 is a test for the beginning of the string. What comes after is left
    // open, since a later value may already be in it.
    EXPECT_EQ(frames[0].rfind(progress + R"("id":77,)", 0), 0u) << frames[0];
    EXPECT_EQ(frames[1].rfind(progress + R"("visible":)", 0), 0u) << frames[1];
    EXPECT_EQ(frames[2].rfind(progress + R"("id":90,)", 0), 0u) << frames[2];
    EXPECT_EQ(frames[3].rfind(progress + R"("id":107,)", 0), 0u) << frames[3];
    // Compared in full, because after the task the values no longer move: the window is hidden and
    // its texts, value and cancel state are back at their defaults.
    EXPECT_EQ(frames[4], progress
                             + R"("visible":{"id":59,"value":false},"title":{"id":77,"value":""},)"
                               R"("message":{"id":90,"value":""},"value":{"id":107,"value":0.0},)"
                               R"("can_cancel":{"id":124,"value":false},"cancel":{"id":129,"value":null}}})");
    EXPECT_FALSE(client.receive(60).has_value());
    client.close();
}

TEST(ProgressFrontEnd, CancelFromTheWorkerAndFailedLaunch)
{
    FakeFrontEnd frontEnd;
    // The cancel code arrives while the task runs: the task sees it through p->cancel(), and show
    // returns false.
    EXPECT_FALSE(frontEnd.show("T", true, [&](IProgress* p) {
        frontEnd.handleMessageFromSlave(IPC::code(IPC::kCancelPressed));
        EXPECT_TRUE(p->cancel());
    }));
    // The title code has no meaning in this direction, so it must not disturb the show that
    // follows.
    frontEnd.handleMessageFromSlave(IPC::code(IPC::kTitle));
    EXPECT_TRUE(frontEnd.show("T", true, [](IProgress*) {})) << "a new show starts uncancelled";

    FakeFrontEnd offline;
    offline.launchSucceeds = false;
    bool ran = false;
    // Without a worker the task still has to run and show still returns true; the window is an
    // extra on which the work does not depend.
    EXPECT_TRUE(offline.show("T", true, [&](IProgress* p) {
        ran = true;
        p->title("other");
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(offline.sent.empty());
}

// A worker side without a connection: what it would send to the front end is kept for inspection.
class RecordingSlave : public IPC::Slave
{
public:
    std::vector<juce::MemoryBlock> sentBack;

protected:
    void send(juce::MemoryBlock const& block) override { sentBack.push_back(block); }
};

TEST(ProgressWorker, HandlesWhatItKnowsAndNothingElse)
{
    ProgressWindow window("Progress Window", true, true); // outlives the worker, as the worker's own frame does
    RecordingSlave slave;
    // Messages that arrive before there is a window are held back and applied by attach.
    slave.handleMessageFromMaster(IPC::text(IPC::kTitle, "Early")); // before the window is attached: replayed
    slave.attach(&window);
    auto* content = slave.content();
    ASSERT_EQ(content, &window);
    EXPECT_EQ(content->titleLabel().getText(), "Early");

    slave.handleMessageFromMaster(IPC::text(IPC::kMessage, juce::String::charToString(0x00C4)));
    EXPECT_EQ(content->messageLabel().getText(), juce::String::charToString(0x00C4));

    // A text without its zero byte is read to the end of the block, never past it.
    juce::MemoryBlock unterminated = IPC::text(IPC::kMessage, "abc");
    // Cuts off the closing zero, the last byte of the block.
    unterminated.setSize(unterminated.getSize() - 1);
    slave.handleMessageFromMaster(unterminated);
    EXPECT_EQ(content->messageLabel().getText(), "abc");

    slave.handleMessageFromMaster(IPC::value(0.25));
    EXPECT_EQ(content->valueRef(), 0.25);

    // Ignored: short blocks, the worker's own code 3, codes above 5.
    auto shortValue = IPC::value(0.75);
    // A value message needs 4 + 8 = 12 bytes and a show message 4 + 1 + 4 + 4 = 13, so each of
    // these two is one byte short.
    shortValue.setSize(11);
    auto shortShow = IPC::show(true, 10, 10);
    shortShow.setSize(12);
    for (auto const& ignored :
         { shortValue, shortShow, juce::MemoryBlock("\x01\x00", 2), IPC::code(IPC::kCancelPressed),
           IPC::code(static_cast<IPC::Code>(6)), IPC::text(static_cast<IPC::Code>(9), "x") })
        slave.handleMessageFromMaster(ignored);
    // The earlier state is still there: 0.25 and not the 0.75 of the short block, the button
    // visible, the text "abc".
    EXPECT_EQ(content->valueRef(), 0.25);
    EXPECT_TRUE(content->cancelButton()->isVisible());
    EXPECT_EQ(content->messageLabel().getText(), "abc");

    // The flag in the show message decides whether the Cancel button is visible, in both
    // directions.
    slave.handleMessageFromMaster(IPC::show(false, 0, 0));
    EXPECT_FALSE(content->cancelButton()->isVisible());
    slave.handleMessageFromMaster(IPC::show(true, 0, 0));
    EXPECT_TRUE(content->cancelButton()->isVisible());

    // triggerClick acts asynchronously, so the click takes effect once the message loop is pumped.
    content->cancelButton()->triggerClick();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !slave.sentBack.empty(); }, 1000));
    ASSERT_EQ(slave.sentBack.size(), 1u);
    EXPECT_EQ(bytesOf(slave.sentBack[0]), (std::vector<int> { 3, 0, 0, 0 }));
    slave.handleMessageFromMaster(IPC::code(IPC::kHide)); // no frame: nothing to hide
}

TEST(ProgressWindowLayout, SizesAndRows)
{
    {
        ProgressWindow window("T", true, true);
        EXPECT_EQ(window.getBounds().withZeroOrigin(), juce::Rectangle<int>(0, 0, 420, 140)) << "no main component";
        window.setSize(200, 100);
        // A margin of 7 on both sides leaves 200 - 14 = 186 for the labels. In the last row the
        // bar takes 136 and the button 50, so the button starts at 7 + 136 = 143; the row ends at
        // 77 + 16 = 93, again 7 above the bottom.
        EXPECT_EQ(window.titleLabel().getBounds(), juce::Rectangle<int>(7, 7, 186, 26));
        EXPECT_EQ(window.messageLabel().getBounds(), juce::Rectangle<int>(7, 54, 186, 16));
        EXPECT_EQ(window.progressBar()->getBounds(), juce::Rectangle<int>(7, 77, 136, 16));
        EXPECT_EQ(window.cancelButton()->getBounds(), juce::Rectangle<int>(143, 77, 50, 16));
    }
    // The window stays 10 smaller than the main component in each direction, up to 420 by 140: 300
    // by 100 gives 290 by 90, and the large one gives the full size.
    for (auto const& [main, expected] :
         { std::pair { juce::Rectangle<int>(0, 0, 300, 100), juce::Rectangle<int>(0, 0, 290, 90) },
           std::pair { juce::Rectangle<int>(0, 0, 1920, 1080), juce::Rectangle<int>(0, 0, 420, 140) } })
    {
        juce::Component mainComponent;
        mainComponent.setBounds(main);
        ProgressWindow::setMainComponent(&mainComponent);
        ProgressWindow window("T", false, false);
        // Reset at once, since the pointer is static and mainComponent lives for one round; the
        // window has taken its size in the constructor.
        ProgressWindow::setMainComponent(nullptr);
        EXPECT_EQ(window.getLocalBounds(), expected);
    }
}

TEST(ProgressWindowDeathTest, WorkerFrameStartsHiddenAndFollowsShowAndHide)
{
    withDesktopWindows([] {
        RecordingSlave slave;
        // Sent before createWindow, so the text has to be held back and show up once the content
        // exists.
        slave.handleMessageFromMaster(IPC::text(IPC::kMessage, "early"));
        slave.createWindow();
        ASSERT_NE(slave.frame(), nullptr);
        auto* content = slave.content();
        EXPECT_EQ(content->titleLabel().getText(), "Progress Window");
        EXPECT_EQ(content->messageLabel().getText(), "early");
        EXPECT_EQ(content->getLocalBounds(), juce::Rectangle<int>(0, 0, 420, 140));
        // Hidden, the frame has no native window (whose refresh timer would run on)
        // and its bar does not animate; both come back with every show.
        auto const expectShown = [&](bool shown, char const* when) {
            EXPECT_EQ(slave.frame()->isVisible(), shown) << when;
            EXPECT_EQ(slave.frame()->isOnDesktop(), shown) << when;
            EXPECT_EQ(slave.frame()->getPeer() != nullptr, shown) << when;
            EXPECT_EQ(content->progressBar()->isVisible(), shown) << when;
        };
        expectShown(false, "built");
        // Two rounds, because a window that is taken off the desktop has to come back with its bar
        // on the next show as well.
        for (int round = 0; round < 2; ++round)
        {
            slave.handleMessageFromMaster(IPC::show(true, 0, 0));
            expectShown(true, "shown");
            EXPECT_TRUE(slave.frame()->isAlwaysOnTop());
            EXPECT_TRUE(content->progressBar()->isShowing());
            slave.handleMessageFromMaster(IPC::code(IPC::kHide));
            expectShown(false, "hidden");
        }
    });
}

TEST(ProgressWindowDeathTest, ConfirmContinueYesAndNo)
{
    withDesktopWindows([] {
        for (auto const answer : { 1, 0 })
        {
            // Answers the question at once in place of a dialog: 1 for yes, 0 for no.
            ProgressWindow::setQuestionSink(
                [answer](juce::String const& title, juce::String const&, std::function<void(int)> done) {
                    EXPECT_EQ(title, "Continue?");
                    done(answer);
                });
            ProgressWindow window("Work", true, true);
            bool cancelled = true;
            // The task asks, then records whether the answer cancelled it: "no" makes cancel()
            // true, "yes" lets the work go on.
            window.m_task = [&](IProgress* p) {
                p->message("step");
                p->confirmContinue("Go on?");
                cancelled = p->cancel();
            };
            window.runThread();
            EXPECT_EQ(cancelled, answer != 1) << answer;
            EXPECT_FALSE(window.frame()->isVisible());
        }
        // The sink is static and would otherwise answer questions in later tests too.
        ProgressWindow::setQuestionSink(nullptr);
    });
}
TEST(ProgressWindowDeathTest, RealWorkerCancelsAndEndsWithTheFrontEnd)
{
    withDesktopWindows([] {
        // Yields an unused name without creating the file, so the file's existence can serve as
        // the worker's sign that it has ended.
        auto const done = juce::File::createTempFile("worker-done");
        // Set before the worker is started, because a child process receives its environment at
        // launch.
        setenv("VANTELO_TEST_WORKER_DONE", done.getFullPathName().toRawUTF8(), 1);
        {
            // The end of this block destroys the front end, and that is what has to make the
            // worker quit; the wait for the file therefore comes after it.
            ShowProgressWindowAsync frontEnd;
            frontEnd.setWorkerExecutable(
                juce::File(testing_support::build::buildFolder()).getChildFile("tests/progress_test_worker"));
            bool sawCancel = false;
            auto const shown = frontEnd.show("Scanning", true, [&](IProgress* p) {
                // The worker's Cancel is awaited, not a time in which it
                // usually comes: a loaded machine starts it late.
                for (int i = 0; i < 2000 && !p->cancel(); ++i)
                    juce::Thread::sleep(10);
                sawCancel = p->cancel();
            });
            // show has returned, yet the connection is still up: the worker is kept until the
            // front end goes.
            EXPECT_TRUE(frontEnd.isConnected());
            EXPECT_TRUE(sawCancel);
            EXPECT_FALSE(shown);
        }
        // The worker ends in a process of its own, so its file is polled for up to 20 s.
        auto const deadline = juce::Time::getMillisecondCounter() + 20000;
        while (!done.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(10);
        EXPECT_TRUE(done.existsAsFile()) << "the worker did not end within 20 s";
        done.deleteFile();
    });
}
// The worker's connection waits for its next message on a thread of its own, asleep:
// before, JUCE's pipe reader looked again every 30 ms on both sides for as long as the
// worker lived. A message still arrives at once, and closing the pipe still ends the
// wait at once (it wakes the reader itself).
TEST(ProgressWindowConnection, AnIdleConnectionSleepsAndStillHearsAMessage)
{
    struct End : juce::InterprocessConnection
    {
        End() : juce::InterprocessConnection(true) {} // callbacks on the message thread
        void connectionMade() override {}
        void connectionLost() override {}
        void messageReceived(juce::MemoryBlock const& message) override { received = message.toString(); }
        juce::String received;
    };
    // The process id keeps test programs running at the same time from meeting on one pipe.
    auto const name = "vantelo-test-pipe-" + juce::String(::getpid());
    End server, client;
    // The pipe has to exist before the client connects; the last argument makes the call fail if
    // the name is already taken.
    ASSERT_TRUE(server.createPipe(name, 2000, true));
    ASSERT_TRUE(client.connectToPipe(name, 2000));

    // Looks within 3 s for a stretch of 300 ms in which the "JUCE IPC" threads are quiet; the
    // start of the connection may be busy without failing the test.
    EXPECT_TRUE(
        testing_support::aQuietStretchComes(std::chrono::milliseconds(300), 2, std::chrono::seconds(3), "JUCE IPC"));

    juce::MemoryBlock const hello("hello", 5);
    ASSERT_TRUE(client.sendMessage(hello));
    // Callbacks come on the message thread, so the text cannot arrive unless the loop is pumped.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return server.received == "hello"; }, 2000));
    // Both ends are closed while the objects are still whole, so no callback can reach one that is
    // being destroyed.
    client.disconnect();
    server.disconnect();
}
} // namespace
