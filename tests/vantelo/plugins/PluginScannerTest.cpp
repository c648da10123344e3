/*
 * Checks plug-in scans that examine files in a separate worker process: what ends up in the known
 * list, the blacklist, the warnings and the files on disk when a plug-in loads, crashes, hangs, or
 * the pass is cancelled. The fixture fills a temporary folder with links to deliberately broken
 * objects, points the scanner at a test worker and collects warnings through a static hook. A scan
 * returns only when its pass is over, so the tests read the outcome straight from the scanner
 * afterwards. The last two tests feed messages directly to the two ends of the connection,
 * Subprocess for requests and Superprocess for answers.
 */
#include "PluginsFixture.h"

#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/NewChildProcesses.h"
#include "support/RecordingProgress.h"
#include "support/Watchdog.h"

#include "kormi/XmlHelpers.h"
#include "kormi/platform/ChildProcesses.h"
#include "kormi/platform/QuitRequest.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/plugins/PluginScanner.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstring>
#include <set>
#include <thread>

using namespace vantelo;
using testing_support::RecordingProgress;

namespace
{
// The kind is the base name of a shared object in the build's folder of broken plug-ins, so
// "abort" gives "abort.so". A kind without such a file makes addBundle fall back to a text file.
juce::File brokenObject(char const* kind)
{
    return juce::File(testing_support::build::brokenVst3Folder()).getChildFile(juce::String(kind) + ".so");
}

/** The progress front end of a test: runs each task with a recording reporter. */
class RecordingFront : public IShowProgressAsync
{
public:
    // Runs the task on the calling thread before it returns, so a test can check the results right
    // after the scan call without pumping messages.
    bool show(juce::String const& title, bool canCancel, std::function<void(IProgress*)> task) override
    {
        m_titles.add(title);
        m_canCancel.push_back(canCancel);
        task(&m_progress);
        return true;
    }

    // Titles and cancel flags are appended once per task and share an index. The progress reporter
    // is one object for all tasks, so its messages and values accumulate.
    juce::StringArray m_titles;
    std::vector<bool> m_canCancel;
    RecordingProgress m_progress;
};

/** Asks to cancel from its n-th question on. */
class CancelOnAsking : public RecordingProgress
{
public:
    explicit CancelOnAsking(int n) : m_n(n) {}
    // The count goes up before the comparison: with n = 3 the first two questions get false, the
    // third and later ones true.
    bool cancel() override { return ++m_asked >= m_n; }

    int m_asked = 0;

private:
    int m_n;
};

// A set, because the order in which files are found and blacklisted is not part of what the tests
// promise.
std::set<juce::String> blacklistOf(juce::KnownPluginList const& list)
{
    auto const& entries = list.getBlacklistedFiles();
    return { entries.begin(), entries.end() };
}

/** A manager whose scans use the test worker over a plug-in folder of its own. */
class PluginScanTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        useWorker();
        // The folder has to exist before addBundle and addGood create links in it; it starts out
        // empty, so a test scans just what it adds.
        m_folder.createDirectory();
        auto xml = kormi::toXmlElement(Settings::gSettingsOptions[Settings::Id::vst3_directories].key, "directory",
                                       { m_folder.getFullPathName() });
        manager().setValue(Settings::Id::vst3_directories, xml.get());
        // The hook is static and captures this fixture, so TearDown has to reset it before the
        // fixture is destroyed; otherwise a later warning would write to a dead object.
        PluginScanner::warningMessage_S = [this](juce::String const& text) { m_warnings.add(text); };
    }

    void TearDown() override
    {
        PluginScanner::warningMessage_S = nullptr;
        // The base teardown goes first, so the search for leftover worker processes sees the state
        // after everything has been shut down.
        PluginsFixture::TearDown();
        // Every worker a pass started has been ended.
        EXPECT_TRUE(kormi::platform::childProcessIds("--" + juce::String(PluginScanner::workerId) + ":").empty());
    }

    // The worker path belongs to the scanner of the current manager. Each makeManager() therefore
    // needs another call before the next scan.
    void useWorker()
    {
        scanner().getCustomScanner()->setWorkerExecutable(juce::File(testing_support::build::scanTestWorker()));
    }
    PluginScanner& scanner() { return m_plugins->m_scanner; }
    juce::KnownPluginList& known() { return scanner().getKnownList(); }
    // In milliseconds. It bounds the wait for one file, and tests choose it short to see a
    // time-out or long to prove that something else ended the wait.
    void setTimeout(int ms) { manager().getProperties().setValue(PluginScanner::timeoutKey, ms); }

    /** "<name>.vst3/Contents/<machine>-linux/<name>.so" in the plug-in folder, linking to object. */
    juce::File addBundle(juce::String const& name, juce::File const& object)
    {
        // Zeroed first, so the machine name reads as empty text should uname fail.
        struct utsname machine
        {};
        uname(&machine);
        auto const bundle = m_folder.getChildFile(name + ".vst3");
        auto const binaryFolder =
            bundle.getChildFile("Contents").getChildFile(juce::String(machine.machine) + "-linux");
        binaryFolder.createDirectory();
        auto const binary = binaryFolder.getChildFile(name + ".so");
        // An empty File, as passed for "Garbage", does not exist and gives a text file under the
        // name of a shared object: the bundle looks right from outside but cannot be loaded.
        if (object.existsAsFile())
            EXPECT_TRUE(object.createSymbolicLink(binary, true));
        else
            binary.replaceWithText("this is no shared object");
        return bundle;
    }

    /** The test instrument's bundle, linked into the plug-in folder. */
    juce::File addGood()
    {
        // The scan reports the path of this link, not of the bundle it points to, so tests compare
        // against the returned file.
        auto const link = m_folder.getChildFile("TestSynth.vst3");
        EXPECT_TRUE(testing_support::testVst3Bundle().createSymbolicLink(link, true));
        return link;
    }

    // Initialised from the base class's home folder, which is already constructed at this point.
    // SetUp creates the directory itself.
    juce::File m_folder = m_home.folder().getChildFile("vst3");
    juce::StringArray m_warnings;
    testing_support::NewChildProcesses m_newChildren;
};
} // namespace

// One pass over five bundles: one that loads, two that crash the worker and two that fail without
// crashing. Only crashes are blacklisted; failures to load are merely named in the warning.
TEST_F(PluginScanTest, ScanThroughTheWorkerListsBlacklistsAndWarns)
{
    auto const good = addGood();
    auto const crashA = addBundle("CrashA", brokenObject("abort"));
    auto const crashB = addBundle("CrashB", brokenObject("abort"));
    addBundle("Garbage", {});
    // Its output would fill a pipe that nobody reads and stall the worker.
    addBundle("Chatty", brokenObject("chatty"));
    // A crash is noticed as it happens, not when the time-out ends the wait.
    setTimeout(5000);
    testing_support::LogCapture log;

    // The front end is not passed to anyone: it only has to exist while scan runs for the manager
    // to show its progress through it.
    RecordingFront front;
    m_plugins->scan("VST3", false);
    auto const warnings = log.texts(spdlog::level::warn);
    // The streamed text is evaluated only if the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    EXPECT_EQ(front.m_titles, juce::StringArray("Scanning for VST3 plug-ins..."));
    EXPECT_EQ(front.m_canCancel, std::vector<bool> { true });
    EXPECT_EQ(front.m_progress.m_messages[0], "Preparing...");
    EXPECT_TRUE(front.m_progress.m_messages.contains("Scanning: " + crashA.getFullPathName()));
    ASSERT_FALSE(front.m_progress.m_values.empty());
    EXPECT_DOUBLE_EQ(front.m_progress.m_values.back(), 1.0);

    auto const types = known().getTypes();
    // The two bundles that fail to load add nothing to the known list, so the test instrument is
    // the single entry.
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].name, testing_support::testVst3Description().name);
    EXPECT_EQ(types[0].fileOrIdentifier, good.getFullPathName());
    EXPECT_EQ(blacklistOf(known()), (std::set<juce::String> { crashA.getFullPathName(), crashB.getFullPathName() }));
    // Each crash ended its worker; a later file started another.
    EXPECT_GE(scanner().getCustomScanner()->launches(), 2);
    // The record of crashed files is consumed by the end of the pass; left behind, it would
    // blacklist its entries again on the next plain pass.
    EXPECT_FALSE(PluginScanner::getCrashRecordFile().exists());

    // Both groups of files share a single warning, with the fatal errors first and the load
    // failures after a blank line.
    ASSERT_EQ(m_warnings.size(), 1);
    auto const fatal = juce::String("The following files encountered fatal errors during validation:\n\n");
    auto const failed =
        juce::String("The following files appeared to be plug-in files, but failed to load correctly:\n\n");
    auto const& text = m_warnings[0];
    EXPECT_TRUE(text.startsWith(fatal));
    // Cuts out the names after the second heading, which run to the end of the text. Either order
    // is accepted, since the folder is not listed in a fixed order.
    auto const failedNames = text.fromFirstOccurrenceOf("\n\n" + failed, false, false);
    EXPECT_TRUE(failedNames == "Chatty.vst3, Garbage.vst3" || failedNames == "Garbage.vst3, Chatty.vst3") << text;
    auto const crashed = text.fromFirstOccurrenceOf(fatal, false, false).upToFirstOccurrenceOf("\n", false, false);
    EXPECT_TRUE(crashed == "CrashA.vst3, CrashB.vst3" || crashed == "CrashB.vst3, CrashA.vst3") << crashed;

    // The list reached the descriptions and the file: a fresh registry reads it back.
    EXPECT_TRUE(std::any_of(m_plugins->m_descriptions.begin(), m_plugins->m_descriptions.end(),
                            [&](auto const& d) { return d.fileOrIdentifier == good.getFullPathName(); }));
    // Nothing is scanned after this point, so what the new manager knows can only come from the
    // saved file.
    makeManager();
    useWorker();
    ASSERT_EQ(known().getNumTypes(), 1);
    EXPECT_EQ(known().getTypes()[0].fileOrIdentifier, good.getFullPathName());
    EXPECT_EQ(blacklistOf(known()), (std::set<juce::String> { crashA.getFullPathName(), crashB.getFullPathName() }));
}

TEST_F(PluginScanTest, WorkerThatHangsOrStopsIsEndedAfterTheTimeOut)
{
    // Both kinds leave a worker that never answers, and both must end the same way: the file is
    // blacklisted as fatal and the process is gone.
    for (auto const* kind : { "hang", "stop" })
    {
        SCOPED_TRACE(kind);
        // Removes the previous round's bundle, whose link would otherwise already occupy the path
        // that addBundle links to.
        m_folder.deleteRecursively();
        m_folder.createDirectory();
        m_warnings.clear();
        setTimeout(300);
        auto const stuck = addBundle("Stuck", brokenObject(kind));

        // A null progress means a pass without any display, which must work as well; only the
        // time-out can end the wait here.
        scanner().scan("VST3", false, nullptr);

        EXPECT_EQ(blacklistOf(known()), std::set<juce::String> { stuck.getFullPathName() });
        EXPECT_EQ(m_warnings,
                  juce::StringArray("The following files encountered fatal errors during validation:\n\nStuck.vst3"));
        EXPECT_TRUE(m_newChildren().empty());
        // Both rounds use the same bundle path, so an entry left over from "hang" would satisfy
        // the check for "stop" without any scan.
        known().clearBlacklistedFiles();
    }
}

TEST_F(PluginScanTest, CancelIsHeardWhileTheWorkerExamines)
{
    // Long enough that only the cancel can end this wait.
    setTimeout(20000);
    auto const stuck = addBundle("Stuck", brokenObject("hang"));
    // By the third question the pass has heard "go on" twice, so the cancel arrives during the
    // work and not before it starts.
    CancelOnAsking progress(3);

    scanner().scan("VST3", false, &progress);

    EXPECT_GE(progress.m_asked, 3);
    // The user stopped the pass; the file was not proven bad. It must not be blacklisted, named in
    // a warning or left in the crash record.
    EXPECT_TRUE(known().getBlacklistedFiles().isEmpty());
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.joinIntoString("|");
    EXPECT_TRUE(m_newChildren().empty());
    EXPECT_FALSE(PluginScanner::getCrashRecordFile().exists());
}

TEST_F(PluginScanTest, AQuitSignalEndsThePassAndItsWorker)
{
    // Long enough that only the quit request can end this wait; a second hanging file
    // must not be started either.
    setTimeout(20000);
    addBundle("Stuck", brokenObject("hang"));
    addBundle("Stuck2", brokenObject("hang"));
    // Raised from inside the wait on the first file, as the signal handler would.
    struct QuitOnAsking : RecordingProgress
    {
        bool cancel() override
        {
            // Raised once, on the second question. Cancel itself keeps answering false, so the end
            // of the pass can only come from the quit request.
            if (++m_asked == 2)
                kormi::platform::requestQuit();
            return false;
        }
        int m_asked = 0;
    } progress;

    scanner().scan("VST3", false, &progress);
    // Read first, then cleared ahead of the expectations, so the request does not carry over into
    // whatever runs next in this process.
    bool const requested = kormi::platform::quitRequested();
    kormi::platform::clearQuitRequest();

    EXPECT_TRUE(requested);
    EXPECT_EQ(scanner().getCustomScanner()->launches(), 1) << "the pass ends with the file it examined";
    EXPECT_TRUE(known().getBlacklistedFiles().isEmpty()) << "a quit is no crash";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.joinIntoString("|");
    EXPECT_TRUE(m_newChildren().empty());
}

// A plain pass takes over the files a previous crash left in the record, whereas a rescan drops
// them to give them another chance. Either way the record is deleted.
TEST_F(PluginScanTest, CrashRecordBlacklistsOnAPlainPassOnly)
{
    for (bool rescan : { false, true })
    {
        SCOPED_TRACE(rescan);
        // The plain round runs first and fills the blacklist, so it is emptied here for the rescan
        // round to prove that nothing was added.
        known().clearBlacklistedFiles();
        auto const record = PluginScanner::getCrashRecordFile();
        // As the directory scanner writes it: UTF-16 with a byte-order mark, CR LF.
        ASSERT_TRUE(record.replaceWithText("/gone/Seeded.vst3\n\n/gone/Other.vst3", true, true));

        scanner().scan("VST3", rescan, nullptr);

        EXPECT_FALSE(record.exists());
        // The blank line between the two paths must not become an entry of its own, hence exactly
        // two files.
        auto const expected =
            rescan ? std::set<juce::String> {} : std::set<juce::String> { "/gone/Seeded.vst3", "/gone/Other.vst3" };
        EXPECT_EQ(blacklistOf(known()), expected);
        // The folder is empty and the recorded paths do not exist, so nothing needs examining and
        // no worker is started.
        EXPECT_EQ(scanner().getCustomScanner()->launches(), 0);
    }
}

// A rescan starts by dropping the scanned format's known plug-ins and blacklist entries, and
// leaves other formats alone. Whether the file on disk changes depends on a folder being
// configured.
TEST_F(PluginScanTest, RescanForgetsOnlyTheFormatsEntries)
{
    struct Case
    {
        const char* what;
        bool folderConfigured;
        bool fileWritten;
    };
    const Case cases[] = {
        { "a folder without plug-ins: the removals stay in memory", true, false },
        { "no folder configured: the list is saved", false, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        makeManager();
        useWorker();
        known().clear();
        known().clearBlacklistedFiles();
        known().addType(vantelo::testing::describe("VST3", "Gone", 0, 1, "/p/gone.vst3"));
        known().addType(vantelo::testing::describe("COUNT", "Kept", 0, 2, "/p/kept"));
        // Two entries belong to VST3, since the extension is matched without regard to case.
        // "/p/z.vst" only looks similar and must stay, as must the Audio Unit identifier.
        for (auto const* entry : { "/p/x.vst3", "/p/Y.VST3", "/p/z.vst", "AudioUnit:aufx" })
            known().addToBlacklist(entry);
        // Saved so that the file holds the entries the rescan will forget. Any later save then
        // changes its text, which is how the test detects one.
        ASSERT_TRUE(scanner().save());
        auto const before = PluginScanner::getFile().loadFileAsString();
        // Nothing here puts the folder setting back, so a case that needs a folder has to come
        // before this one.
        if (!c.folderConfigured)
        {
            auto xml =
                kormi::toXmlElement(Settings::gSettingsOptions[Settings::Id::vst3_directories].key, "directory", {});
            manager().setValue(Settings::Id::vst3_directories, xml.get());
        }

        scanner().scan("VST3", true, nullptr);

        ASSERT_EQ(known().getNumTypes(), 1);
        EXPECT_EQ(known().getTypes()[0].name, "Kept");
        EXPECT_EQ(blacklistOf(known()), (std::set<juce::String> { "/p/z.vst", "AudioUnit:aufx" }));
        // Compares two booleans: the text must differ exactly when the case expects a save.
        EXPECT_EQ(PluginScanner::getFile().loadFileAsString() != before, c.fileWritten);
    }
}

// Maps each scan kind to the progress windows it opens, in order, and to whether the manager
// rebuilds its descriptions from the known list.
TEST_F(PluginScanTest, ScanKindsRunTheirStepsUnderProgressWindows)
{
    struct Case
    {
        const char* kind;
        juce::StringArray titles;
        bool descriptionsRebuilt;
    };
    const Case cases[] = {
        { "ALL_NO_SF", { "Scanning for VST3 plug-ins..." }, true },
        { "ALL", { "Scanning for VST3 plug-ins...", "Scanning for ALL plug-ins..." }, true },
        { "SF", { "Scanning for soundfonts..." }, false },
        { "RUVI", { "Scanning for RUVI plug-ins..." }, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.kind);
        makeManager();
        useWorker();
        // Added to the known list only, behind the manager's back. It shows up among the
        // descriptions only if the scan rebuilds them, which makes it a probe for that step.
        known().addType(vantelo::testing::describe("COUNT", "Listed", 0, 7, "/p/listed"));
        RecordingFront front;

        m_plugins->scan(c.kind, false);

        EXPECT_EQ(front.m_titles, c.titles);
        auto const listed = std::any_of(m_plugins->m_descriptions.begin(), m_plugins->m_descriptions.end(),
                                        [](auto const& d) { return d.name == "Listed"; });
        EXPECT_EQ(listed, c.descriptionsRebuilt);
    }
    EXPECT_TRUE(m_warnings.isEmpty());
}

namespace
{
/** A worker that keeps what it would send to the application. */
class RecordingSubprocess : public PluginScanner::Subprocess
{
public:
    // VST3 is the only format this worker has, so a request for another one exercises the answer
    // for a missing format.
    RecordingSubprocess() { m_formats.add(new juce::VST3PluginFormat()); }

    std::vector<std::unique_ptr<juce::XmlElement>> takeAnswers()
    {
        // Answers may be stored from another thread than the one that collects them. Moving the
        // vector out leaves it empty, so each call returns just what arrived since the last.
        std::lock_guard<std::mutex> lock(m_lock);
        return std::move(m_answers);
    }

protected:
    bool send(juce::MemoryBlock const& block) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Text that does not parse is kept as a null entry, so the tests check for null before
        // they look inside an answer.
        m_answers.push_back(juce::parseXML(block.toString()));
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<juce::XmlElement>> m_answers;
};
} // namespace

TEST_F(PluginScanTest, RequestsAndAnswers)
{
    auto const request = PluginScanner::Superprocess::makeRequest("VST3", "/p/a.vst3");
    // Format and path are separated by a null byte and the path ends with one: 4 + 1 + 9 + 1 = 15
    // bytes, the last being the literal's own terminator.
    EXPECT_EQ(request, juce::MemoryBlock("VST3\0/p/a.vst3", 15));

    RecordingSubprocess worker;
    // An empty message holds no request and must be dropped without an answer. Pumping briefly
    // gives a wrongly queued one time to show up.
    worker.handleMessageFromCoordinator({});
    testing_support::pumpMessages(20);
    EXPECT_TRUE(worker.takeAnswers().empty());

    // Off the message thread, a VST3 file waits for it, and a later request waits behind it.
    auto const good = testing_support::testVst3Bundle().getFullPathName();
    // The message thread is blocked in join() meanwhile, so handling a request must queue it and
    // return; waiting for the message thread here would deadlock.
    std::thread([&] {
        worker.handleMessageFromCoordinator(PluginScanner::Superprocess::makeRequest("VST3", good));
        worker.handleMessageFromCoordinator(PluginScanner::Superprocess::makeRequest("AU", good));
    }).join();
    // No messages have been pumped since the requests were made, so neither may be answered yet,
    // not even the AU one that has no need to wait.
    EXPECT_TRUE(worker.takeAnswers().empty());
    std::vector<std::unique_ptr<juce::XmlElement>> answers;
    testing_support::pumpUntil(
        [&] {
            // Answers can arrive over several rounds of pumping, so they are gathered here until
            // both are in or 5 seconds have passed.
            for (auto& answer : worker.takeAnswers())
                answers.push_back(std::move(answer));
            return answers.size() >= 2;
        },
        5000);
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_NE(answers[0], nullptr);
    EXPECT_EQ(answers[0]->getTagName(), "LIST");
    ASSERT_EQ(answers[0]->getNumChildElements(), 1);
    EXPECT_EQ(answers[0]->getChildElement(0)->getTagName(), "PLUGIN");
    ASSERT_NE(answers[1], nullptr);
    EXPECT_EQ(answers[1]->getTagName(), "LIST");
    // The second answer belongs to the AU request: an empty list, in the order the requests were
    // made.
    EXPECT_EQ(answers[1]->getNumChildElements(), 0);

    // Through the real worker, a format it does not have: an empty list, not a crash.
    juce::OwnedArray<juce::PluginDescription> found;
    // True means the worker answered, even though it found nothing; the empty result is checked
    // separately.
    EXPECT_TRUE(scanner().getCustomScanner()->findPluginTypesFor(*m_counting, found, "/p/listed"));
    EXPECT_TRUE(found.isEmpty());
    // No scan runs around this call, so the end of the pass is signalled by hand; TearDown expects
    // no worker to be left.
    scanner().getCustomScanner()->scanFinished();
}

// Every message yields a result at once, but only a plain list yields XML. A refused answer looks
// like one without plug-ins, so the scan can move on instead of waiting.
TEST(PluginScanAnswers, HostileAnswersFromTheWorkerAreRefusedAndNeverHang)
{
    struct Case
    {
        char const* what;
        juce::MemoryBlock block;
        bool listed;
    };
    // The length excludes the terminator, so the reader gets exactly the bytes shown and cannot
    // rely on a closing null.
    auto const bytes = [](char const* text) { return juce::MemoryBlock(text, std::strlen(text)); };
    Case const cases[] = {
        { "a list", bytes("<LIST><PLUGIN name=\"A\"/></LIST>"), true },
        { "a processing instruction followed by text", bytes("<LIST>a<?x?> b/>"), false },
        { "a document type", bytes("<!DOCTYPE l [<!ENTITY a \"a\">]><LIST>&a;</LIST>"), false },
        { "bytes that are no UTF-8", bytes("<LIST>\xff\xfe<?x?>\x80</LIST>"), false },
        { "nothing", juce::MemoryBlock(), false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh coordinator per case, so that no answer from an earlier one can be taken for
        // this one's.
        PluginScanner::Superprocess coordinator;
        {
            // The watchdog covers just the parsing, which is where a malformed text could loop; it
            // is gone before the result is read.
            testing_support::Watchdog watchdog(std::string("reading the worker's answer: ") + c.what, 20000);
            coordinator.handleMessageFromWorker(c.block);
        }
        // With no time to wait, the answer must already have been stored by the call above.
        auto const response = coordinator.wait(0, nullptr);
        EXPECT_EQ(response.state, PluginScanner::Superprocess::State::gotResult);
        EXPECT_EQ(response.xml != nullptr, c.listed);
    }
}
