#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/*  Watches folders and everything below them, and tells its listeners, on the
    message thread, which watched folder has changed. Our Linux layer in place of
    the macOS file-system event streams.

    - A background thread per watcher reads inotify; every folder below a watched
      one is watched too, including folders created or moved in later.
    - A burst of changes is coalesced: the first change below a folder starts a
      window of Options::latencyMs (1 s), at whose end the listeners get one
      folderChanged(folder) for it. A lost-events overflow counts as a change of
      every folder.
    - When inotify cannot be had, or the system runs out of watches, the folder is
      polled instead (a signature of names, sizes and times every pollIntervalMs).
    - Callbacks arrive through the JUCE message queue, so they work wherever JUCE's
      message loop runs: the application's main loop or a plug-in host's.

    Threads: create, use and destroy the watcher on the message thread. A listener
    may destroy the watcher from inside folderChanged (the browsers rebuild theirs
    there); once the watcher is destroyed no callback comes.
*/
class FileSystemWatcher : private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Something below folder (as given to addFolder) changed. Message thread. */
        virtual void folderChanged(juce::File folder) = 0;
    };

    struct Options
    {
        int latencyMs = 1000; // coalescing window after the first change
        int pollIntervalMs = 2000; // period of the polling fallback
        int maxWatches = -1; // our own cap on inotify watches (tests); -1: the system's
    };

    FileSystemWatcher();
    explicit FileSystemWatcher(Options options);
    ~FileSystemWatcher() override;

    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

    /** Starts watching folder and everything below it; a folder already watched is
        not added twice. A folder that does not exist (yet) is polled. Returns once every
        folder below is watched (waiting two seconds at most), so that a change made
        anywhere below right after it is seen. */
    void addFolder(const juce::File& folder);

    /** Adds a listener; one already present is not added twice. */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** True once the background thread watches folder by polling rather than by
        inotify (false until it has taken the folder up). */
    bool isPolling(const juce::File& folder) const;

private:
    class Impl;

    void handleAsyncUpdate() override;

    std::vector<Listener*> m_listeners;
    std::unique_ptr<Impl> m_pImpl;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FileSystemWatcher)
};
