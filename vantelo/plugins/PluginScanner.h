#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantelo
{
class IProgress;

/*  Holder of the known plug-ins: the list of plug-in types found by scanning, with its
    blacklist, and the properties file "vantelo.plugins" that stores it under the value
    "Plugins" (the XML of juce::KnownPluginList::createXml). Message thread.

    Scanning: a pass examines the files of one format, one by one, each in the scanning
    worker process (CustomImpl, installed into the known list), saving the list after
    every file. While a file is examined it is named in the crash record
    "vantelo.plugins.blacklist" beside the list; a file still named there when the next
    pass starts crashed the application and gets blacklisted.
*/
class PluginScanner
{
public:
    static constexpr const char* pluginsKey = "Plugins";
    /** The document and value names of JUCE's XML properties file. */
    static constexpr const char* propertiesTag = "PROPERTIES";
    static constexpr const char* nameAttribute = "name";
    static constexpr const char* fileName = "vantelo.plugins";
    static constexpr const char* crashRecordName = "vantelo.plugins.blacklist";
    /** The command-line id of the scanning worker role. */
    static constexpr const char* workerId = "vantelo_super_process";
    /** Free settings key: the longest wait for the worker's answer on one file, in
        milliseconds. A worker that takes longer is ended and the file counts as a crash. */
    static constexpr const char* timeoutKey = "lib::plugins_scan_timeout_ms";
    static constexpr int defaultTimeoutMs = 60000;

    class CustomImpl;
    class Superprocess;
    class Subprocess;
    class ScanJob;

    /** Receives the warnings of a finished pass (newly blacklisted files, files that
        yielded nothing); empty until the application installs a function. */
    static inline std::function<void(juce::String const&)> warningMessage_S;

    PluginScanner();
    ~PluginScanner();

    /** "vantelo.plugins" in the application-support folder. */
    static juce::File getFile();
    /** "vantelo.plugins.blacklist" beside it. */
    static juce::File getCrashRecordFile();

    /*  Opens "vantelo.plugins" (creating its folder when missing) and rebuilds the known
        list from its value "Plugins": cleared first; refilled only when the value is XML
        whose root is "KNOWNPLUGINS" (any case), child by child ("BLACKLISTED" adds its
        "id" to the blacklist; a child that is no description is skipped).

        A file that checkListFile() refuses is logged (file, reason and where it went),
        moved aside to "vantelo.plugins.unreadable" (replacing an older one) and the list
        starts empty; wasUnreadable() then tells the start-up to scan afresh.
    */
    void open();

    /** Why the file cannot serve as the plug-ins list, "" when it can: unreadable, not
        UTF-8, XML that JUCE's reader must not be given, what Settings::readPropertiesFile
        refuses (no "PROPERTIES" document, a value mixing text with elements), or a value
        "Plugins" that is not "KNOWNPLUGINS" XML. Never hands the text to JUCE's reader
        unchecked. Any thread. */
    static juce::String checkListFile(juce::File const& file);
    /** checkListFile() that also gives the file's values (added to values). */
    static juce::String readListFile(juce::File const& file, juce::StringPairArray& values);

    /** Whether the last open() put an unreadable list aside (so nothing is known). */
    bool wasUnreadable() const noexcept { return m_unreadable; }

    /** Writes the known list into "Plugins" and saves the file (replaced once complete). False on failure. */
    bool save();

    /** Installs a new CustomImpl as the known list's custom scanner (ending the worker of
        the one it replaces) and returns it; the list owns it. */
    CustomImpl* installCustomScanner();
    /** The custom scanner installed last, or null. */
    CustomImpl* getCustomScanner() const noexcept { return m_pCustomScanner; }

    /*  One pass over the format named formatName (a format of the registry), on the
        calling thread: applies and deletes the crash record (applied only when not
        rescan); on rescan first forgets the format's types and blacklist entries; then
        examines every candidate file of the format's folder option (26 for "VST3", 27
        for "AudioUnit"; no other format has folders) not yet listed up to date, until
        none is left or progress->cancel() is true, which is also polled while the
        worker examines a file. Finally hands the warnings to warningMessage_S and ends
        the worker. progress may be null.
    */
    void scan(juce::String const& formatName, bool rescan, IProgress* progress);

    /** Examines the next file of the pass in progress; returns whether files remain. */
    bool doNextScan(IProgress* progress);

    /*  The scanning worker role: when the command line carries the worker id, makes the
        worker (its only format VST3), connects it to the application that started it and
        returns it; null otherwise. The caller keeps it and runs the message loop, which
        stops once the connection is lost; then it deletes it. Message thread.
    */
    static std::unique_ptr<Subprocess> startWorker(juce::String const& commandLine);

    juce::KnownPluginList& getKnownList() noexcept { return m_knownList; }
    juce::KnownPluginList const& getKnownList() const noexcept { return m_knownList; }

private:
    /** The warnings of the pass in progress, "" when there are none. */
    juce::String collectWarnings(juce::StringArray const& blacklistBefore) const;

    juce::KnownPluginList m_knownList;
    // The file's values as open() read them, and the file save() writes (none when an
    // unreadable list could not be moved aside, or before open()).
    juce::StringPairArray m_values;
    juce::File m_target;
    // After the list: destroying it tells the list that the pass finished.
    std::unique_ptr<juce::PluginDirectoryScanner> m_directoryScanner;
    CustomImpl* m_pCustomScanner = nullptr;
    bool m_unreadable = false;
};

/*  Runs the file steps of a pass until none is left, the job is asked to exit or the
    progress asks to cancel. The scanner runs it directly on its own thread.
*/
class PluginScanner::ScanJob : public juce::ThreadPoolJob
{
public:
    ScanJob(PluginScanner& scanner, IProgress* progress);
    JobStatus runJob() override;

private:
    PluginScanner& m_scanner;
    IProgress* m_pProgress;
};

/*  The application's end of the scanning worker: started at the first file that needs
    examining, it sends one request per file (the format name and the file or
    identifier, each UTF-8 with a terminating zero byte) and waits for the answer, the
    XML text of an element "LIST" with one plug-in description per type found.
    Destroying it ends the worker process.
*/
class PluginScanner::Superprocess : public juce::ChildProcessCoordinator
{
public:
    enum class State
    {
        timeOut,
        gotResult,
        connectionLost,
        cancelled,
    };

    /** The outcome of one wait: the state and the answer (null unless gotResult). */
    struct Response
    {
        State state = State::timeOut;
        std::unique_ptr<juce::XmlElement> xml;
    };

    Superprocess() = default;
    /** Ends the worker: closes the connection, then ends and reaps the process. */
    ~Superprocess() override;

    /*  Starts executable as the worker and connects to it. False when that failed.
        JUCE's launch waits (up to its time-out of seconds) until the new worker opens
        its end of the request pipe, which a worker still starting up does late: when
        shouldStop (may be empty; asked from another thread) says so meanwhile, the pipe
        is given a reader of this process's own, so the launch returns at once and the
        caller hears the stop.
    */
    bool launch(juce::File const& executable, std::function<bool()> const& shouldStop = {});

    /** The request block of one file. */
    static juce::MemoryBlock makeRequest(juce::String const& formatName, juce::String const& fileOrIdentifier);

    /** Sends the request; false when it cannot be sent. */
    bool send(juce::String const& formatName, juce::String const& fileOrIdentifier);

    /*  Waits in steps of 50 ms for an answer or a lost connection, at most timeoutMs
        in all; before each step asks shouldStop (may be empty) and gives up with
        "cancelled" when it says so. Clears what it reports.
    */
    Response wait(int timeoutMs, std::function<bool()> const& shouldStop);

    /** The worker's process id, 0 when unknown. */
    int workerPid() const noexcept { return m_workerPid; }

    // Connection thread.
    void handleMessageFromWorker(juce::MemoryBlock const& block) override;
    void handleConnectionLost() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::unique_ptr<juce::XmlElement> m_reply;
    bool m_connectionLost = false;
    bool m_gotResult = false;
    int m_workerPid = 0;
    int m_stopReader = -1; // the request pipe's reader opened by a stop during the launch
};

/*  The known list's custom scanner: examines each file in the scanning worker process,
    so that a plug-in that crashes ends only the worker. A lost worker, or one that does
    not answer within the time-out, makes the file count as a crash (the list
    blacklists it); the next file starts a new worker. The pass ends the worker with
    scanFinished. Message thread.
*/
class PluginScanner::CustomImpl : public juce::KnownPluginList::CustomScanner
{
public:
    CustomImpl();
    ~CustomImpl() override;

    /*  True with what the file holds (possibly nothing); false when the worker was lost
        or timed out. A cancel (shouldStop) ends the worker and returns true with nothing.
    */
    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                            juce::String const& fileOrIdentifier) override;
    void scanFinished() override;

    /** The executable started as worker; default the running one. */
    void setWorkerExecutable(juce::File executable) { m_workerExecutable = std::move(executable); }
    /** Asked while the worker examines a file; true cancels. Empty: never. */
    void setShouldStop(std::function<bool()> shouldStop) { m_shouldStop = std::move(shouldStop); }

    /** Workers started so far. */
    int launches() const noexcept { return m_launches; }
    /** The file whose examination the last cancel stopped, "" when none. */
    juce::String const& cancelledFile() const noexcept { return m_cancelledFile; }
    void clearCancelledFile() { m_cancelledFile.clear(); }

    /** The per-file time-out: the free settings key timeoutKey, else defaultTimeoutMs. */
    static int timeoutMs();

private:
    std::unique_ptr<Superprocess> m_superprocess;
    juce::File m_workerExecutable;
    std::function<bool()> m_shouldStop;
    juce::String m_cancelledFile;
    int m_launches = 0;
};

/*  The scanning worker (in the worker process). Requests arrive on the connection
    thread; a format that may be examined there is examined at once, any other (VST3
    among them) on the message thread, in the order the requests came. Every request
    but an empty one gets one answer, an empty "LIST" when nothing was found. A lost
    connection stops the message loop; should the message thread stay stuck in a
    plug-in, the process exits by itself shortly after.
*/
class PluginScanner::Subprocess : public juce::ChildProcessWorker, private juce::AsyncUpdater
{
public:
    Subprocess();
    ~Subprocess() override;

    void handleMessageFromCoordinator(juce::MemoryBlock const& block) override;
    void handleConnectionLost() override;

    /*  Reads a request and, when this thread may examine it (the message thread, or a
        format that needs the message thread free), lists its types into found and
        returns true; false leaves it for the message thread.
    */
    bool doScan(juce::MemoryBlock const& block, juce::OwnedArray<juce::PluginDescription>& found);
    /** Answers with "LIST" holding one child per description. */
    void sendResults(juce::OwnedArray<juce::PluginDescription> const& found);

    /** The worker's formats; the set-up fills them. */
    juce::OwnedArray<juce::AudioPluginFormat> m_formats;

protected:
    /** Sends a block to the application, when connected. */
    virtual bool send(juce::MemoryBlock const& block) { return sendMessageToCoordinator(block); }

private:
    void handleAsyncUpdate() override;

    std::mutex m_mutex;
    std::deque<juce::MemoryBlock> m_queue;
};
} // namespace vantelo
