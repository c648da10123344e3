/*
 * Sends log records through a live sink into a console view and a toast, then checks what each of
 * them shows, drops and removes. A record goes from the logger to the sink, which passes it to its
 * registered listeners; raw child output enters the same sink through log_net. Display changes may
 * wait for the message loop, so the tests pump messages or poll with a time limit before they
 * look. The console's command line is driven by simulated Return keys, the toast by simulated
 * mouse releases. One test creates and destroys views while a second thread keeps logging.
 */
#include "kormi/log/LogSink.h"
#include "kormi/log/Logging.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/Toast.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testing_support::pumpMessages;
using testing_support::pumpUntil;

namespace
{
// A live LogSink behind a synchronous logger with the program's pattern; the views
// register with it when they are made.
class LogViews : public ::testing::Test
{
protected:
    // Must stay declared above the logger: members are initialised in declaration order, and the
    // logger is built from this pointer.
    std::shared_ptr<kormi::LogSink> sink = std::make_shared<kormi::LogSink>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("views", sink);

    LogViews()
    {
        logger->set_pattern(kormi::logging::PATTERN);
        // spdlog loggers start at info, which would drop trace and debug before the sink. With
        // trace let through, the toast test shows that the toast itself does the filtering.
        logger->set_level(spdlog::level::trace);
    }
};

// Answers each command with a fixed yes or no and notes it as "name:command". Handlers share one
// vector by reference, so its contents also give the order in which they were asked.
struct Handler : kormi::ICmdHandler
{
    Handler(bool accept, std::vector<juce::String>& calls, const char* name)
        : m_accept(accept), m_calls(calls), m_name(name)
    {
    }
    bool execute(juce::String const& command) override
    {
        // Noted before the answer is returned, so a declined command appears in the list too.
        m_calls.push_back(juce::String(m_name) + ":" + command);
        return m_accept;
    }
    bool m_accept;
    std::vector<juce::String>& m_calls;
    const char* m_name;
};

// A mouse release at (5, 5) whose event component is on.
juce::MouseEvent releaseOn(juce::Component& on)
{
    const auto now = juce::Time::getCurrentTime();
    // Down and up positions and times are equal, with one click and no drag, so this reads as a
    // plain click and not as the end of a drag.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { 5.0f, 5.0f },
             juce::ModifierKeys(),
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &on,
             &on,
             now,
             { 5.0f, 5.0f },
             now,
             1,
             false };
}

void pressReturn(juce::TextEditor& editor, juce::String const& text)
{
    // The false suppresses the editor's change notification; only the Return key that follows
    // should cause a reaction.
    editor.setText(text, false);
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages(20); // the editor reports Return through a posted message
}
} // namespace

// Handlers are asked in the order they were added until one returns true: "a" declines, "b" takes
// the command, and "c" is not asked.
TEST_F(LogViews, CommandsGoToTheFirstHandlerThatTakesThem)
{
    testing_support::LogCapture capture;
    kormi::ui::OutputComponent console;
    EXPECT_EQ(Highlander<kormi::ui::OutputComponent>::m_pInstance, &console);

    std::vector<juce::String> calls;
    Handler declines(false, calls, "a"), accepts(true, calls, "b"), never(true, calls, "c");
    console.addCommandHandler(&declines);
    console.addCommandHandler(&accepts);
    // Adding the same handler again must not register it twice. The single removal further down
    // proves it: "bogus 1" then reaches only "a".
    console.addCommandHandler(&accepts);
    console.addCommandHandler(&never);

    pressReturn(console.getCommand(), "reset midi");
    EXPECT_EQ(calls, (std::vector<juce::String> { "a:reset midi", "b:reset midi" }));
    EXPECT_TRUE(console.getCommand().isEmpty()) << "the line is cleared";
    EXPECT_TRUE(capture.records().empty());

    calls.clear();
    console.removeCommandHandler(&accepts);
    console.removeCommandHandler(&never);
    // Only the declining handler is left, so nobody takes this command and the console has to log
    // an error that quotes it.
    pressReturn(console.getCommand(), "bogus 1");
    EXPECT_EQ(calls, (std::vector<juce::String> { "a:bogus 1" }));
    EXPECT_TRUE(capture.contains("Failed to handle command \"bogus 1\"", spdlog::level::err));

    calls.clear();
    capture.clear();
    // The declining handler is still registered, so an empty call list means that blank input is
    // dropped before dispatch, and without the error that an unhandled command gives.
    pressReturn(console.getCommand(), "");
    pressReturn(console.getCommand(), "   ");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(LogViews, ConsoleShowsRecordsAndChildOutput)
{
    kormi::ui::OutputComponent console;
    console.setSize(400, 300);
    EXPECT_TRUE(sink->hasListener(&console.getLogger()));

    logger->info("Loaded style {0}", "Pop.sty");
    // The buffer holds "child", a zero, "x" and a zero. Only "child" may appear, and the check for
    // a missing "x" works because the log message above contains none.
    sink->log_net({ 'c', 'h', 'i', 'l', 'd', '\0', 'x', '\0' });
    EXPECT_TRUE(pumpUntil([&] { return console.getLogger().getText().contains("child"); }, 5000));

    const auto text = console.getLogger().getText();
    EXPECT_TRUE(text.contains("] Loaded style Pop.sty\n")) << text;
    EXPECT_TRUE(text.startsWith("[")) << "with the pattern's time";
    EXPECT_FALSE(text.contains("x")) << "child output ends at its first zero";

    // A long session keeps only the latest text, shown or still waiting.
    auto& view = console.getLogger();
    EXPECT_EQ(view.getMaxChars(), kormi::ui::OutputComponent::Logger::DEFAULT_MAX_CHARS);
    // Each round writes 400 records with 60 filler characters apiece, over 24000 characters
    // against a limit of 3000, so most of the text has to be discarded.
    view.setMaxChars(3000);
    // The first round grows past the limit from a short text; the second starts with a view that
    // has already been trimmed.
    for (int round = 0; round < 2; ++round)
    {
        // Nothing pumps messages inside this loop, so the records pile up before the view can show
        // them.
        for (int i = 0; i < 400; ++i)
            logger->info("line {0}:{1} {2}", round, i, std::string(60, 'x'));
        EXPECT_TRUE(pumpUntil([&] { return view.getText().contains("line " + juce::String(round) + ":399 "); }, 5000));
        EXPECT_LE(view.getTotalNumChars(), 3000);
        // The pattern begins each record with a bracket, so any other first character would mean
        // that a record was cut in the middle.
        EXPECT_TRUE(view.getText().startsWith("[")) << "cut at a line start";
    }

    // Hiding the command line gives its space to the log, which then fills all 300 pixels; showing
    // it again takes the space back from the bottom.
    console.setCommandVisible(false);
    EXPECT_EQ(console.getLogger().getHeight(), 300);
    console.setCommandVisible(true);
    EXPECT_LT(console.getLogger().getHeight(), 300);
    EXPECT_EQ(console.getCommand().getBottom(), 300);
}

TEST_F(LogViews, ToastKeepsOnlyWarningsAndAbove)
{
    kormi::ui::Toast toast;
    EXPECT_EQ(toast.getDelay(), kormi::ui::Toast::DEFAULT_DELAY_MS);
    EXPECT_TRUE(sink->hasListener(&toast));

    logger->trace("trace");
    logger->debug("debug");
    logger->info("info");
    logger->warn("warn {0}", 1);
    logger->error("error");
    logger->critical("critical");
    pumpMessages(50);

    auto messages = toast.getMessages();
    ASSERT_EQ(messages.size(), 3u);
    // The toast keeps the bare message, without the time and other pattern text that the console
    // shows.
    EXPECT_EQ(messages[0].text, "warn 1");
    EXPECT_EQ(messages[0].level, spdlog::level::warn);
    EXPECT_EQ(messages[1].text, "error");
    EXPECT_EQ(messages[2].text, "critical");
    EXPECT_FALSE(toast.isVisible()) << "no parent yet: the messages wait";
}

TEST_F(LogViews, ToastShowsOnItsParentForTheDelay)
{
    juce::Component parent;
    parent.setSize(800, 600);
    kormi::ui::Toast toast;
    toast.setDelay(150);

    // Logged while the toast has no parent, so it must be kept until setParent can show it.
    logger->error("before the parent");
    toast.setParent(&parent);
    // Setting the same parent again must change nothing: the toast stays attached and visible.
    toast.setParent(&parent);
    EXPECT_EQ(toast.getParentComponent(), &parent);
    EXPECT_TRUE(toast.isVisible()) << "waiting messages show at once";
    EXPECT_TRUE(parent.getLocalBounds().contains(toast.getBounds()));

    EXPECT_TRUE(pumpUntil([&] { return !toast.isVisible(); }, 5000));
    EXPECT_TRUE(toast.getMessages().empty());

    logger->warn("later");
    EXPECT_TRUE(pumpUntil([&] { return toast.isVisible(); }, 5000));

    // A delay of 0 also hides a toast that is already showing; no messages are pumped before the
    // check, so this has to happen inside the call.
    toast.setDelay(0);
    EXPECT_FALSE(toast.isVisible());
    logger->critical("ignored");
    pumpMessages(50);
    EXPECT_TRUE(toast.getMessages().empty()) << "a delay of 0 shows nothing";
}

TEST_F(LogViews, ClickingTheToastRunsItsAction)
{
    juce::Component parent;
    parent.setSize(800, 600);
    kormi::ui::Toast toast;
    toast.setParent(&parent);
    int clicks = 0;
    toast.onClick = [&] { ++clicks; };

    logger->error("click me");
    ASSERT_TRUE(pumpUntil([&] { return toast.isVisible(); }, 5000));
    // The check follows with no pumping, so it is the click that hides the toast and not its delay
    // running out.
    toast.mouseUp(releaseOn(toast));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(toast.isVisible());

    logger->error("dismiss me");
    ASSERT_TRUE(pumpUntil([&] { return toast.isVisible(); }, 5000));
    toast.mouseUp(releaseOn(parent)); // as the parent's mouse listener
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(toast.isVisible());
}

// A listener made and removed at the same moments as a view, the way a view removes
// itself, but kept alive to the end: every record that reaches it after its removal is
// a late delivery, counted rather than left to the sanitizer.
struct LateProbe : kormi::LogSink::Listener
{
    explicit LateProbe(std::atomic<int>& late) : m_late(late) {}
    void log(spdlog::details::log_msg const&) override { count(); }
    void log_net(std::vector<char> const&) override { count(); }
    void count()
    {
        // The flag is set only after removeListener has returned, so a delivery that finishes
        // before that is not counted as late.
        if (m_removed.load())
            ++m_late;
    }
    std::atomic<int>& m_late;
    std::atomic<bool> m_removed { false };
};

TEST_F(LogViews, ViewsDestroyedWhileRecordsArriveReceiveNothingAfterwards)
{
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    // Logs through both entry points without a pause, to make it likely that a record is under way
    // whenever a view is destroyed.
    std::thread writer([&] {
        while (!stop.load())
        {
            logger->warn("record {0}", written++);
            sink->log_net({ 'n', 'e', 't', '\0' });
        }
    });

    std::atomic<int> late { 0 };
    // Keeps the probes alive until the writer has been joined, so a late delivery lands on a live
    // object and can be counted.
    std::vector<std::unique_ptr<LateProbe>> probes;
    juce::Component parent;
    parent.setSize(400, 300);
    for (int i = 0; i < 60; ++i)
    {
        auto console = std::make_unique<kormi::ui::OutputComponent>();
        console->setSize(400, 300);
        // A small limit keeps the text layout cheap while the writer floods the console.
        console->getLogger().setMaxChars(2000);
        auto toast = std::make_unique<kormi::ui::Toast>();
        toast->setParent(&parent);
        auto& probe = *probes.emplace_back(std::make_unique<LateProbe>(late));
        sink->addListener(&probe);
        pumpMessages(1);
        // Alternates which view goes first, so that each kind is destroyed both before and after
        // the other.
        if (i % 2 == 0)
        {
            toast.reset();
            console.reset();
        }
        else
        {
            console.reset();
            toast.reset();
        }
        sink->removeListener(&probe);
        // Setting this before the removal would count records that were still rightly delivered to
        // a registered listener.
        probe.m_removed = true;
    }
    // Records keep coming for a while after the last view went.
    const int target = written.load() + 1000;
    while (written.load() < target)
        std::this_thread::yield();
    stop = true;
    writer.join();
    // Runs whatever the destroyed views may have left in the message queue, so that a leftover
    // callback would act now, within the test.
    pumpMessages(50);
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    EXPECT_EQ(late.load(), 0);
}

TEST_F(LogViews, ConsoleShowsASteadyLogInAtMostOneChangePerInterval)
{
    // Each change of the view lays its whole text out again: records arriving while
    // the message thread runs are shown by the timer, one change per interval at most,
    // never one change per record.
    kormi::ui::OutputComponent console;
    console.setSize(400, 300);
    struct Changes : juce::TextEditor::Listener
    {
        void textEditorTextChanged(juce::TextEditor&) override { ++count; }
        int count = 0;
    } changes;
    auto& view = console.getLogger();
    view.addListener(&changes);

    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; i < 200; ++i)
    {
        logger->info("steady {0}", i);
        // Gives the message loop a turn after each record; a view that redrew per record would
        // reach about 200 changes here.
        pumpMessages(1);
    }
    EXPECT_TRUE(pumpUntil([&] { return view.getText().contains("steady 199\n"); }, 2000));
    const auto elapsed = static_cast<int>(juce::Time::getMillisecondCounter() - start);
    pumpMessages(5); // the last change's notice
    // The limit grows with the time really taken, so a slow machine does not fail. The division
    // drops a part interval, and the 2 leaves room for changes at either end.
    EXPECT_LE(changes.count, elapsed / kormi::ui::OutputComponent::Logger::FLUSH_INTERVAL_MS + 2) << elapsed << " ms";
    EXPECT_GE(changes.count, 1);

    logger->info("flushed at once");
    // Must show the text within the call: nothing is pumped between this line and the check.
    view.flushPending();
    EXPECT_TRUE(view.getText().contains("flushed at once"));
    // The counter is declared after the console and so is destroyed first; it has to be
    // unregistered while both still exist.
    view.removeListener(&changes);
}
