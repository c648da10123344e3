/*
 * Reports changes below a set of folders to listeners on the message thread, using inotify where
 * it can and periodic snapshots where it cannot. One background thread owns the watches: it turns
 * kernel events or snapshot differences into a dirty mark on a root folder, waits out a latency,
 * then puts the folder in a shared list and triggers an async update. handleAsyncUpdate empties
 * that list and calls the listeners. New folders travel the other way, through a list under the
 * same mutex and a wake-up of the thread.
 */
#include "kormi/platform/FileSystemWatcher.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// IN_ONLYDIR makes the kernel refuse a path that is not a folder, which watchTree counts on when
// an entry has been replaced since it was listed.
constexpr uint32_t WATCH_MASK = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
                                | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The character after the prefix must be a slash, so /a/bc does not count as being under /a/b
// while /a/b/c does.
bool isUnder(const std::string& path, const std::string& dir)
{
    return path == dir
           || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// Names, kinds, sizes and modification times of everything below path, as one number.
size_t snapshotOf(const std::string& path)
{
    namespace fs = std::filesystem;
    size_t hash = 1469598103934665603ull;
    auto mix = [&hash](size_t v) { hash = (hash ^ v) * 1099511628211ull; };
    std::error_code ec;
    // A missing path gives 0, and an existing one starts from a mixed hash, so a folder that
    // disappears or comes back shows as a difference between two snapshots.
    if (!fs::exists(path, ec))
        return 0;
    mix(1);
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
    {
        mix(std::hash<std::string> {}(it->path().native()));
        std::error_code e;
        // Looks at a link itself and not its target, in line with watchTree, which does not follow
        // links either.
        const auto status = it->symlink_status(e);
        mix(static_cast<size_t>(status.type()));
        if (status.type() == fs::file_type::regular)
            mix(static_cast<size_t>(it->file_size(e)));
        mix(static_cast<size_t>(it->last_write_time(e).time_since_epoch().count()));
    }
    return hash;
}
} // namespace

// Works on two threads. The public methods touch only what m_lock guards, while m_roots and
// m_watches belong to the background thread and are used without a lock. A root is known by its
// index in m_roots, which stays valid because roots are only ever appended.
class FileSystemWatcher::Impl
{
public:
    Impl(FileSystemWatcher& owner, Options options) : m_owner(owner), m_options(options)
    {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0)
            spdlog::warn("File system watcher: inotify unavailable ({0}), polling instead",
                         std::string(std::strerror(errno)));
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Started last, when both descriptors exist, since run uses them at once.
        m_thread = std::thread([this] { run(); });
    }

    ~Impl()
    {
        // The flag is set before the wake-up so that the thread sees it when poll returns. The
        // descriptors are closed only after the join, because the thread polls and reads them
        // until then.
        m_stop = true;
        wake();
        m_thread.join();
        if (m_inotify >= 0)
            close(m_inotify);
        if (m_wake >= 0)
            close(m_wake);
    }

    // Message thread.
    void addRoot(const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();
        std::unique_lock<std::mutex> lock(m_lock);
        // Paths are compared as text. A folder already added returns at once, without waiting for
        // its first walk.
        for (auto const& root : m_shared)
            if (root.path == path)
                return;
        // The folder's own watch is placed here, so changes made right after
        // addFolder() returns are seen; the thread learns of it under the same
        // lock before it can look the watch up.
        int wd = -1;
        if (m_inotify >= 0)
            wd = inotify_add_watch(m_inotify, path.c_str(), WATCH_MASK);
        m_newRoots.push_back({ folder, path, wd });
        m_shared.push_back({ path, false, false });
        // Released before waking so that the thread can take the new root without first blocking
        // on this mutex.
        lock.unlock();
        wake();
        // The folders below are watched by the thread's first walk of the tree: a change
        // in one of them before its watch is placed would be lost, so the walk is waited
        // for (a while at most, whatever the disk does).
        lock.lock();
        m_scanned.wait_for(lock, std::chrono::seconds(2), [&] {
            for (auto const& root : m_shared)
                if (root.path == path)
                    return root.scanned;
            return true;
        });
    }

    bool isPolling(const juce::File& folder) const
    {
        // Answers from the shared copy because the Root itself belongs to the background thread; a
        // folder that was never added gives false.
        const auto path = folder.getFullPathName().toStdString();
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto const& root : m_shared)
            if (root.path == path)
                return root.polling;
        return false;
    }

    std::vector<juce::File> takeChanged()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Takes the list and leaves it empty in one locked step, so a folder reported meanwhile
        // lands in the next batch.
        return std::exchange(m_changed, {});
    }

private:
    struct NewRoot
    {
        juce::File folder;
        std::string path;
        int wd;
    };

    struct SharedRoot
    {
        std::string path;
        bool polling;
        bool scanned; // every folder below is watched, or the folder is polled
    };

    // Owned by the background thread.
    struct Root
    {
        juce::File folder;
        std::string path;
        bool polling = false;
        bool scanned = false;
        bool dirty = false;
        Clock::time_point due;
        size_t snapshot = 0;
        Clock::time_point nextPoll;
    };

    struct Watch
    {
        std::string path;
        // Indices into m_roots. There can be several, since the kernel gives one descriptor per
        // folder and added folders may lie inside each other.
        std::vector<size_t> roots;
    };

    // Adds to the eventfd counter, which makes it readable and ends the thread's poll. Several
    // calls before the thread runs merge into one wake-up.
    void wake()
    {
        if (m_wake >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] auto written = write(m_wake, &one, sizeof(one));
        }
    }

    void run()
    {
        std::vector<char> buffer(64 * 1024);
        while (!m_stop)
        {
            pollfd fds[2] = { { m_wake, POLLIN, 0 }, { m_inotify, POLLIN, 0 } };
            // Without inotify only the wake descriptor is polled, and the second entry is never
            // looked at.
            const nfds_t count = m_inotify >= 0 ? 2 : 1;
            ::poll(fds, count, timeoutMs());
            if (m_stop)
                break;

            if (fds[0].revents & POLLIN)
            {
                // Reading resets the counter to zero; otherwise the next poll would return
                // immediately, again and again.
                uint64_t value = 0;
                [[maybe_unused]] auto got = read(m_wake, &value, sizeof(value));
            }

            // New roots are taken and walked before events are read, so that their descriptors are
            // already in m_watches when the events are looked up. Delivery comes last, so a mark
            // whose latency has run out goes out in the same pass.
            takeNewRoots();
            scanNewRoots();
            if (count == 2 && (fds[1].revents & POLLIN))
                readEvents(buffer);
            pollRoots();
            deliverDue();
        }
    }

    int timeoutMs() const
    {
        auto next = Clock::time_point::max();
        for (auto const& root : m_roots)
        {
            // A root taken in while events were being handled has missed this pass's walk, so the
            // next pass must start without waiting.
            if (!root.scanned)
                return 0;
            if (root.dirty)
                next = std::min(next, root.due);
            if (root.polling)
                next = std::min(next, root.nextPoll);
        }
        // Nothing is dirty or polled, so poll sleeps until an event or a wake-up arrives.
        if (next == Clock::time_point::max())
            return -1;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // The cast drops fractions, so one millisecond is added to avoid waking just before the
        // deadline: 249.6 ms left becomes 249, then 250. A deadline already past gives 0 or 1, and
        // the wait is capped at an hour.
        return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60 * 60 * 1000));
    }

    void takeNewRoots()
    {
        std::vector<NewRoot> added;
        {
            // The lock covers only the swap, because switchToPolling below locks the same mutex,
            // which is not recursive.
            std::lock_guard<std::mutex> lock(m_lock);
            added.swap(m_newRoots);
        }
        for (auto& n : added)
        {
            Root root;
            root.folder = n.folder;
            root.path = n.path;
            m_roots.push_back(root);
            const size_t index = m_roots.size() - 1;
            // addRoot has already placed this watch; it only needs recording here. With no
            // descriptor the root is polled, and the reason is left out when inotify itself
            // failed, as the constructor has logged that.
            if (n.wd >= 0)
                adoptWatch(index, n.wd, n.path);
            else
                switchToPolling(index, m_inotify >= 0 ? "cannot watch" : nullptr);
        }
    }

    void scanNewRoots()
    {
        std::vector<std::string> scanned;
        for (size_t i = 0; i < m_roots.size(); ++i)
        {
            auto& root = m_roots[i];
            if (root.scanned)
                continue;
            root.scanned = true;
            // A polled root needs no walk, since its snapshot covers the whole tree, but it still
            // counts as scanned so that addRoot stops waiting.
            if (!root.polling && !watchTree(i, root.path))
                switchToPolling(i, "out of watches");
            scanned.push_back(root.path);
        }
        if (scanned.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Published only after the walks, in a separate locked step, because switchToPolling
            // takes m_lock too.
            for (auto& shared : m_shared)
                if (std::find(scanned.begin(), scanned.end(), shared.path) != scanned.end())
                    shared.scanned = true;
        }
        m_scanned.notify_all();
    }

    void adoptWatch(size_t root, int wd, const std::string& path)
    {
        // Watching the same folder again returns the same descriptor, so a repeated walk refreshes
        // the path and does not list the root twice.
        auto& watch = m_watches[wd];
        watch.path = path;
        if (std::find(watch.roots.begin(), watch.roots.end(), root) == watch.roots.end())
            watch.roots.push_back(root);
    }

    // Watches dir and every folder below it for root; false when out of watches.
    bool watchTree(size_t root, const std::string& dir)
    {
        std::vector<std::string> stack { dir };
        while (!stack.empty())
        {
            const auto path = std::move(stack.back());
            stack.pop_back();

            // The watch is placed before the folder is listed. A sub-folder created in between is
            // then seen by the listing, by an event or by both, and seeing it twice does no harm.
            const int wd = inotify_add_watch(m_inotify, path.c_str(), WATCH_MASK);
            if (wd < 0)
            {
                if (errno == ENOSPC)
                    return false;
                continue; // vanished meanwhile, unreadable or not a folder: nothing to watch
            }
            // A negative maxWatches means no limit. Only a descriptor not yet known counts against
            // it: with a limit of 2 and two watches held, a third folder fails, but walking the
            // first two again succeeds.
            if (m_options.maxWatches >= 0 && m_watches.count(wd) == 0
                && static_cast<int>(m_watches.size()) >= m_options.maxWatches)
            {
                inotify_rm_watch(m_inotify, wd);
                return false;
            }
            adoptWatch(root, wd, path);

            if (DIR* d = opendir(path.c_str()))
            {
                while (dirent* entry = readdir(d))
                {
                    const std::string name = entry->d_name;
                    if (name == "." || name == "..")
                        continue;
                    const auto child = path + "/" + name;
                    bool isDir = entry->d_type == DT_DIR;
                    // Some file systems do not fill in d_type, so the kind has to be asked for.
                    if (entry->d_type == DT_UNKNOWN)
                    {
                        struct stat st;
                        isDir = lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                    }
                    if (isDir) // symbolic links are not followed: no cycles, no foreign trees
                        stack.push_back(child);
                }
                closedir(d);
            }
        }
        return true;
    }

    // A watch follows the folder and not its name, so after a move it would go on reporting under
    // the old path. The IN_IGNORED event that each removal causes finds no entry in m_watches and
    // is dropped by handle.
    void unwatchTree(const std::string& dir)
    {
        for (auto it = m_watches.begin(); it != m_watches.end();)
        {
            if (isUnder(it->second.path, dir))
            {
                inotify_rm_watch(m_inotify, it->first);
                it = m_watches.erase(it);
            }
            else
                ++it;
        }
    }

    // One-way: a polled root does not go back to inotify. Must be called without m_lock held, as
    // it takes the lock at the end. A null reason switches without logging.
    void switchToPolling(size_t index, const char* reason)
    {
        auto& root = m_roots[index];
        if (root.polling)
            return;
        root.polling = true;
        if (reason != nullptr)
            spdlog::warn("File system watcher: {0} for {1}, polling instead", reason, root.path);

        for (auto it = m_watches.begin(); it != m_watches.end();)
        {
            // Drops this root from each watch, and removes the watch itself only when no other
            // root still uses it.
            auto& roots = it->second.roots;
            roots.erase(std::remove(roots.begin(), roots.end(), index), roots.end());
            if (roots.empty())
            {
                inotify_rm_watch(m_inotify, it->first);
                it = m_watches.erase(it);
            }
            else
                ++it;
        }
        // The baseline for pollRoots. It does not mark the root dirty, so a caller that knows of a
        // change calls markDirty itself.
        root.snapshot = snapshotOf(root.path);
        root.nextPoll = Clock::now() + std::chrono::milliseconds(m_options.pollIntervalMs);

        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& shared : m_shared)
            if (shared.path == root.path)
                shared.polling = true;
    }

    void markDirty(size_t index)
    {
        auto& root = m_roots[index];
        // The deadline counts from the first change and is not pushed back by later ones. With a
        // latencyMs of 200, changes at 0 and 150 ms go out together at 200 ms, and a steady stream
        // of changes cannot hold the report off.
        if (!root.dirty)
        {
            root.dirty = true;
            root.due = Clock::now() + std::chrono::milliseconds(m_options.latencyMs);
        }
    }

    void readEvents(std::vector<char>& buffer)
    {
        for (;;)
        {
            // The descriptor is non-blocking, so the loop drains the queue and ends when read
            // fails for want of events.
            const auto got = read(m_inotify, buffer.data(), buffer.size());
            if (got <= 0)
                return;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                handle(*event);
                // Records vary in size: len counts the name with its padding and is 0 for an event
                // about the watched folder itself.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void handle(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW)
        {
            // Events were lost: every folder may have changed, and new sub-folders
            // may have gone unwatched.
            for (size_t i = 0; i < m_roots.size(); ++i)
            {
                markDirty(i);
                if (!m_roots[i].polling && !watchTree(i, m_roots[i].path))
                    switchToPolling(i, "out of watches");
            }
            return;
        }

        auto it = m_watches.find(event.wd);
        if (it == m_watches.end())
        {
            // addRoot places the watch and queues the root under one lock, so if this event came
            // from such a watch, its root is in the list once the lock is obtained.
            takeNewRoots(); // a folder added after this pass began
            it = m_watches.find(event.wd);
            if (it == m_watches.end())
                return;
        }
        // A copy, because the code below erases from m_watches and adds to it, which can destroy
        // the entry while its roots are being walked.
        const auto watch = it->second;

        // The kernel has dropped the watch, for instance because the folder was deleted. For a
        // sub-folder it is enough to forget the entry.
        if (event.mask & IN_IGNORED)
        {
            m_watches.erase(it);
            for (auto root : watch.roots)
                if (m_roots[root].path == watch.path) // the folder itself went: wait for it by polling
                {
                    markDirty(root);
                    switchToPolling(root, nullptr);
                }
            return;
        }

        for (auto root : watch.roots)
            markDirty(root);

        // Inotify does not watch below a folder by itself, so a sub-folder that appears gets
        // watches for its whole tree. Anything put in it earlier is covered by the dirty mark just
        // set.
        if ((event.mask & IN_ISDIR) && event.len > 0)
        {
            const auto child = watch.path + "/" + event.name;
            if (event.mask & IN_MOVED_FROM)
                unwatchTree(child);
            if (event.mask & (IN_CREATE | IN_MOVED_TO))
                for (auto root : watch.roots)
                    if (!m_roots[root].polling && !watchTree(root, child))
                        switchToPolling(root, "out of watches");
        }
    }

    void pollRoots()
    {
        const auto now = Clock::now();
        for (size_t i = 0; i < m_roots.size(); ++i)
        {
            auto& root = m_roots[i];
            if (!root.polling || now < root.nextPoll)
                continue;
            root.nextPoll = now + std::chrono::milliseconds(m_options.pollIntervalMs);
            const auto snapshot = snapshotOf(root.path);
            // Comparing with the last snapshot means a change is marked once, not at each poll
            // after it.
            if (snapshot != root.snapshot)
            {
                root.snapshot = snapshot;
                markDirty(i);
            }
        }
    }

    void deliverDue()
    {
        const auto now = Clock::now();
        bool any = false;
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& root : m_roots)
        {
            if (!root.dirty || now < root.due)
                continue;
            // Cleared on delivery, so the next change starts a new latency period.
            root.dirty = false;
            // The message thread may not have fetched the previous batch yet; a folder still
            // waiting there is not listed twice.
            if (std::find(m_changed.begin(), m_changed.end(), root.folder) == m_changed.end())
                m_changed.push_back(root.folder);
            any = true;
        }
        // Pending async updates merge into one, which is why the folders are gathered in m_changed
        // and not tied to a single update.
        if (any)
            m_owner.triggerAsyncUpdate();
    }

    FileSystemWatcher& m_owner;
    const Options m_options;
    int m_inotify = -1;
    int m_wake = -1;
    std::atomic<bool> m_stop { false };

    mutable std::mutex m_lock; // guards the three below
    std::condition_variable m_scanned; // a new root's first walk is done
    std::vector<NewRoot> m_newRoots;
    std::vector<SharedRoot> m_shared;
    std::vector<juce::File> m_changed;

    std::vector<Root> m_roots; // background thread only
    std::unordered_map<int, Watch> m_watches; // background thread only
    std::thread m_thread;
};

FileSystemWatcher::FileSystemWatcher() : FileSystemWatcher(Options {}) {}

FileSystemWatcher::FileSystemWatcher(Options options) : m_pImpl(std::make_unique<Impl>(*this, options)) {}

FileSystemWatcher::~FileSystemWatcher()
{
    // Turns the weak reference held by a running handleAsyncUpdate to null, so that it returns
    // without touching members when a listener destroys the watcher.
    masterReference.clear();
    m_pImpl.reset(); // joins the thread: nothing triggers an update after this
    // Comes after the join, since until then the thread could trigger another update for an object
    // that is going away.
    cancelPendingUpdate();
}

void FileSystemWatcher::addFolder(const juce::File& folder)
{
    m_pImpl->addRoot(folder);
}

void FileSystemWatcher::addListener(Listener* listener)
{
    // Null and repeated listeners are ignored. The list has no lock and handleAsyncUpdate reads it
    // on the message thread, so listeners are added and removed there.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void FileSystemWatcher::removeListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool FileSystemWatcher::isPolling(const juce::File& folder) const
{
    return m_pImpl->isPolling(folder);
}

void FileSystemWatcher::handleAsyncUpdate()
{
    const auto changed = m_pImpl->takeChanged();
    juce::WeakReference<FileSystemWatcher> self(this);
    for (auto const& folder : changed)
    {
        // Iterates over a copy, as a callback may change m_listeners. A listener added during a
        // callback hears from the next folder on.
        const auto listeners = m_listeners;
        for (auto* listener : listeners)
        {
            // A listener may remove others, or destroy this watcher, from its callback.
            if (self == nullptr)
                return;
            if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
                listener->folderChanged(folder);
        }
        // The last listener called may have destroyed the watcher, and the next round would read
        // m_listeners.
        if (self == nullptr)
            return;
    }
}
