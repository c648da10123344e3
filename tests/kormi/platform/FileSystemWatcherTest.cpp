/*
 * Changes real files and folders under temporary directories and checks which calls a folder
 * watcher makes to its listeners. Those calls arrive through the message loop, so a test has to
 * pump it before a count can move. Where the watcher is declared by value, the tree and the
 * listener come before it, so it is destroyed first, while both still exist.
 */
#include "kormi/platform/FileSystemWatcher.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::pumpMessages;
using testing_support::pumpPostedMessages;
using testing_support::pumpUntil;

namespace
{
// Waits are generous: the machine may be loaded; nothing here measures time.
constexpr int WAIT_MS = 10000;

// Two separate directories: one to watch, and one for preparing a tree unseen or for use as a
// second watched folder. createTempFile() only picks an unused name, so the constructor has to
// create the directories.
struct TempTree
{
    juce::File root = juce::File::createTempFile("watch");
    juce::File outside = juce::File::createTempFile("outside");
    TempTree()
    {
        root.createDirectory();
        outside.createDirectory();
    }
    ~TempTree()
    {
        root.deleteRecursively();
        outside.deleteRecursively();
    }
};

struct Counter : FileSystemWatcher::Listener
{
    void folderChanged(juce::File folder) override
    {
        ++calls;
        folders.add(folder);
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            offMessageThread = true;
        // Kept last because the callback may destroy the watcher that is making this call; the
        // count and the folder are already recorded by then.
        if (onCall)
            onCall();
    }

    int calls = 0;
    bool offMessageThread = false;
    juce::Array<juce::File> folders;
    std::function<void()> onCall;
};

// Short intervals that the pauses in the tests rely on: pumping for 300 ms spans two 150 ms
// latency windows, and sleeping for 600 ms spans four.
FileSystemWatcher::Options quick()
{
    FileSystemWatcher::Options options;
    options.latencyMs = 150;
    options.pollIntervalMs = 100;
    return options;
}
} // namespace

TEST(FileSystemWatcher, FollowsASubfolderCreatedAfterTheWatchStarts)
{
    TempTree tree;
    Counter counter;
    FileSystemWatcher watcher(quick());
    watcher.addListener(&counter);
    watcher.addListener(&counter);
    watcher.addFolder(tree.root); // returns after the first walk: only the event can bring "later" in

    auto sub = tree.root.getChildFile("later");
    ASSERT_TRUE(sub.createDirectory());
    // Waiting for this call gives the watcher time to take the new folder in; the operations below
    // all happen inside it.
    ASSERT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));

    auto file = sub.getChildFile("take.txt");
    auto renamed = sub.getChildFile("take2.txt");
    const std::vector<std::pair<const char*, std::function<bool()>>> operations {
        { "create", [&] { return file.replaceWithText("one"); } },
        { "modify", [&] { return file.appendText("two"); } },
        { "rename", [&] { return file.moveFileTo(renamed); } },
        { "delete", [&] { return renamed.deleteFile(); } },
    };
    for (auto const& [label, operation] : operations)
    {
        SCOPED_TRACE(label);
        pumpMessages(300); // let the previous burst be delivered
        // Reset only after the pause; otherwise a late call for "create" could be counted as the
        // answer to "modify".
        counter.calls = 0;
        ASSERT_TRUE(operation());
        EXPECT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    }

    EXPECT_FALSE(counter.offMessageThread);
    // The list is not cleared with the counter, so this covers the calls for the new subfolder and
    // for all four operations.
    for (auto const& folder : counter.folders)
        EXPECT_EQ(folder, tree.root) << "the watched folder is reported, not the changed one";
}

/** The inotify watches this process holds, from the kernel's own account of its descriptors. */
static int inotifyWatches()
{
    // The kernel prints one "inotify wd:" line per watch in the entry of the descriptor that owns
    // it. The total covers the whole process, so a caller has to compare counts taken before and
    // after.
    int watches = 0;
    for (auto const& entry : juce::File("/proc/self/fdinfo").findChildFiles(juce::File::findFiles, false))
    {
        juce::StringArray lines;
        lines.addLines(entry.loadFileAsString());
        for (auto const& line : lines)
            watches += line.startsWith("inotify wd:") ? 1 : 0;
    }
    return watches;
}

TEST(FileSystemWatcher, EveryFolderBelowIsWatchedWhenAddFolderReturns)
{
    // A change made right after addFolder() deep in the tree is seen: the folders below
    // are not left to be watched some time later, when the change would be missed.
    TempTree tree;
    constexpr int kFolders = 200;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(tree.root.getChildFile("f" + juce::String(i) + "/inner").createDirectory());
    Counter counter;
    FileSystemWatcher watcher(quick());
    watcher.addListener(&counter);
    int const before = inotifyWatches();
    watcher.addFolder(tree.root);
    // One watch for the root, 200 for the "f" folders and 200 for their "inner" folders make 401.
    // No messages are pumped before this count, so the watches must exist when addFolder()
    // returns.
    EXPECT_GE(inotifyWatches() - before, 1 + 2 * kFolders);

    ASSERT_TRUE(tree.root.getChildFile("f" + juce::String(kFolders / 2) + "/inner").deleteRecursively());
    EXPECT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
}

TEST(FileSystemWatcher, ABurstOfWritesGivesAtMostTwoCalls)
{
    TempTree tree;
    Counter counter;
    FileSystemWatcher watcher; // the default one-second window
    watcher.addListener(&counter);
    watcher.addFolder(tree.root);

    auto file = tree.root.getChildFile("burst.txt");
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(file.appendText(juce::String(i) + "\n"));

    ASSERT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    // Two and a half one-second windows, long enough for a surplus third call to arrive and be
    // counted.
    pumpMessages(2500);
    EXPECT_GE(counter.calls, 1);
    // Two are allowed because the hundred writes may straddle the end of a window, which leaves
    // the rest for a second call.
    EXPECT_LE(counter.calls, 2);
}

TEST(FileSystemWatcher, NoCallbackAfterDestruction)
{
    TempTree tree;
    Counter counter;
    {
        // This watcher is destroyed right after the write, most likely while its 150 ms window is
        // still open.
        FileSystemWatcher watcher(quick());
        watcher.addListener(&counter);
        watcher.addFolder(tree.root);
        tree.root.getChildFile("a.txt").replaceWithText("a");
    }
    {
        // Let the thread post its update, then destroy before the message loop runs it.
        FileSystemWatcher watcher(quick());
        watcher.addListener(&counter);
        watcher.addFolder(tree.root);
        tree.root.getChildFile("b.txt").replaceWithText("b");
        // Sleeping instead of pumping blocks the message thread, so an update posted meanwhile
        // stays queued until after the destructor has run.
        juce::Thread::sleep(600);
    }
    ASSERT_TRUE(pumpPostedMessages()); // the update a destroyed watcher left, had it left one
    EXPECT_EQ(counter.calls, 0);
}

TEST(FileSystemWatcher, AListenerMayDestroyTheWatcherInItsCallback)
{
    TempTree tree;
    auto second = tree.outside;
    auto watcher = std::make_unique<FileSystemWatcher>(quick());
    Counter first, other;
    // The watcher is destroyed from inside its own notification, so after this returns it must not
    // touch its members or go on to the next listener.
    first.onCall = [&] { watcher.reset(); };
    // The expected counts depend on this order: "first" has to be called ahead of "other".
    watcher->addListener(&first);
    watcher->addListener(&other);
    watcher->addFolder(tree.root);
    watcher->addFolder(second);

    tree.root.getChildFile("x.txt").replaceWithText("x");
    // Changes in two watched folders give the watcher a second folder to report. The single call
    // expected below shows that this report is dropped once the watcher is gone.
    second.getChildFile("y.txt").replaceWithText("y");
    ASSERT_TRUE(pumpUntil([&] { return watcher == nullptr; }, WAIT_MS));
    ASSERT_TRUE(pumpPostedMessages());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(other.calls, 0);
}

TEST(FileSystemWatcher, FollowsAFolderTreeMovedIn)
{
    TempTree tree;
    auto moved = tree.outside.getChildFile("pack");
    // The tree is complete before the watch starts. Moving it in raises an event for "pack" alone,
    // so the watcher has to walk the folders below to find "inner/deep".
    ASSERT_TRUE(moved.getChildFile("inner/deep").createDirectory());

    Counter counter;
    FileSystemWatcher watcher(quick());
    watcher.addListener(&counter);
    watcher.addFolder(tree.root); // returns after the first walk: only the event can bring "pack" in

    auto target = tree.root.getChildFile("pack");
    ASSERT_TRUE(moved.moveFileTo(target));
    ASSERT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    pumpMessages(300);

    counter.calls = 0;
    target.getChildFile("inner/deep/new.txt").replaceWithText("n");
    EXPECT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    // Rules out the fallback: the new file deep in the tree was noticed through watches, not by
    // polling.
    EXPECT_FALSE(watcher.isPolling(tree.root));
}

TEST(FileSystemWatcher, PollsWhenOutOfWatches)
{
    TempTree tree;
    ASSERT_TRUE(tree.root.getChildFile("a/b/c").createDirectory());

    auto options = quick();
    options.maxWatches = 2; // fewer than the tree's four folders
    Counter counter;
    FileSystemWatcher watcher(options);
    watcher.addListener(&counter);
    watcher.addFolder(tree.root);
    // The file is written only once polling is on, so the call that follows tests the fallback.
    ASSERT_TRUE(pumpUntil([&] { return watcher.isPolling(tree.root); }, WAIT_MS));

    tree.root.getChildFile("a/b/c/deep.txt").replaceWithText("d");
    EXPECT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    // getFirst() gives a default File when the array is empty, so a missing call fails this
    // comparison instead of reading out of range.
    EXPECT_EQ(counter.folders.getFirst(), tree.root);
}

TEST(FileSystemWatcher, AFolderThatAppearsLaterIsNoticed)
{
    TempTree tree;
    auto missing = tree.root.getChildFile("not yet");
    Counter counter;
    FileSystemWatcher watcher(quick());
    watcher.addListener(&counter);
    watcher.addFolder(missing);
    // A path that does not exist cannot hold an inotify watch, so the watcher has to poll for it.
    // Waiting here ensures that the folder is created after polling has begun.
    ASSERT_TRUE(pumpUntil([&] { return watcher.isPolling(missing); }, WAIT_MS));

    ASSERT_TRUE(missing.createDirectory());
    EXPECT_TRUE(pumpUntil([&] { return counter.calls >= 1; }, WAIT_MS));
    EXPECT_EQ(counter.folders.getFirst(), missing);
}
