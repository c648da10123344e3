// The download task of a catalogue item and its installation by type.

#include "kormi/AsyncTask.h"
#include "vantelo/Bundles.h"
#include "vantelo/Folders.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/DownloadManager.h"

#include <juce_cryptography/juce_cryptography.h>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace vantelo::ui
{
namespace
{
using Response = kormi::curl::Request::Response;
using Descr = DownloadManager::Descr;

// Number of downloads started and not yet finished: startDownload raises it before the task is
// created, and the task's completion callback lowers it once, on success and on failure alike. It
// is atomic because threads other than the one that changes it may read it.
std::atomic<int> gDownloadsInProgress { 0 };

/** Runs f on the message thread: at once when already there, else posted. */
void onMessageThread(std::function<void()> f)
{
    // Asks for the message manager without creating one, so a task thread never brings it into
    // being as a side effect.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        f();
    else
        juce::MessageManager::callAsync(std::move(f));
}

/** 32 lower-case hex digits of the file's MD5, read in 4096-byte chunks; "" on failure. */
juce::String md5Of(juce::File const& file)
{
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return {};
    // The whole file is gathered here before it is hashed, so memory use grows with the size of
    // the download.
    juce::MemoryBlock data;
    juce::MemoryOutputStream out(data, false);
    char buffer[4096];
    for (;;)
    {
        auto const n = in.read(buffer, sizeof(buffer));
        // A read error part way through gives "", which runDownload treats like a wrong digest. A
        // read of 0 bytes is the normal end, so an empty file still gets a digest.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        out.write(buffer, static_cast<size_t>(n));
    }
    // The stream may have grown the block beyond the bytes written; flushing trims it to the exact
    // length. Without this the digest would also cover the spare bytes.
    out.flush();
    return juce::MD5(data).toHexString();
}

/** Creates the version file with its folders and writes the version as 8-bit text. */
bool writeVersionFile(Descr const& d)
{
    return d.m_versionFile.getParentDirectory().createDirectory().wasOk()
           && d.m_versionFile.replaceWithText(d.m_remoteVersion.toString(), false, false, nullptr);
}

/** The target folder of a kind folder name, only for the resource kinds 0..15. */
juce::File targetFolder(juce::String const& kindFolder)
{
    // The name comes from an archive entry, so it has to equal a known folder name before it is
    // used to build a settings key. Kinds without a folder name are passed over, so an empty
    // kindFolder matches nothing.
    bool known = false;
    for (int type = 0; type < 16 && ! known; ++type)
        known = Bundle::folderName(type).isNotEmpty() && Bundle::folderName(type) == kindFolder;
    if (! known)
        return {};
    auto const id = Settings::findId("lib::" + kindFolder + "_directory");
    // A negative id means no such setting. It has to be caught before the cast below, which would
    // turn -1 into a huge index.
    if (id < 0)
        return {};
    auto const path = Settings::getString(static_cast<unsigned>(id));
    // An unset or relative path gives the empty File, which unpackStyles takes as "skip this
    // entry".
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}

/** The transfer itself (task thread). */
void transfer(kormi::curl::Request& r, Descr const& d, DownloadManager::IRow& row)
{
    auto& response = r.response();
    auto const address = d.m_download.toString(true);
    // The row is held by reference and is called during the transfer, so it must outlive the
    // request's use of this function.
    r.setProgressFunction([&row](void* user, long total, long now, long upTotal, long upNow)
                          { return row.progressCallback(user, total, now, upTotal, upNow); });

    auto* file = std::fopen(d.m_downloadFile.getFullPathName().toRawUTF8(), "wb");
    if (file == nullptr)
    {
        response.status = -1;
        response.result = kormi::curl::Request::kCannotOpenFile;
        return;
    }

    auto* h = r.handle();
    curl_easy_setopt(h, CURLOPT_URL, address.toRawUTF8());
    // 0 switches progress reports on. They are also how a cancel reaches libcurl, so without this
    // line a running transfer could not be stopped.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // Makes HTTP answers of 400 and above fail. Otherwise the server's error page would be saved
    // as the download and the result would be 0.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &kormi::curl::Request::progress_callback_static);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &kormi::curl::Request::write_file_callback_static);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // A null handle has made the option calls above fail without effect; it is reported as
    // CURLE_FAILED_INIT instead of being performed.
    response.result = h != nullptr ? static_cast<int>(curl_easy_perform(h)) : static_cast<int>(CURLE_FAILED_INIT);
    if (response.result == 0)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    std::fflush(file);
    std::fclose(file);
    // The handle lives on in the request after the file is closed, so it must not keep the stale
    // pointer.
    if (h != nullptr)
        curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
}

/** Installs a checked download by type; true when the installation succeeded. */
bool install(Descr& d, DownloadManager::IRow& row)
{
    switch (d.m_type)
    {
        case Descr::SoundFont:
        {
            // The name is fixed, whatever the download was called, so a new sound font takes the
            // place of the one installed before.
            auto const target = getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2");
            return target.getParentDirectory().createDirectory().wasOk() && d.m_downloadFile.moveFileTo(target);
        }
        case Descr::FactoryStyles:
        {
            auto const unpacked = DownloadManager::unpackStyles(d.m_downloadFile, row.m_progress);
            // The version is written only after a complete unpacking. The archive is deleted in
            // both cases, while files already put in place by a failed unpacking stay there.
            auto const ok = unpacked && writeVersionFile(d);
            d.m_downloadFile.deleteFile();
            return ok;
        }
        case Descr::SamplerLibrary:
            // The sampler that imports its library is not part of this build: nothing is
            // imported and the installed version stays as it was.
            onMessageThread([&row] { row.showStatus("The sampler is not available: the library was not imported."); });
            return false;
        case Descr::Application:
        case Descr::Header:
            return true; // the installer stays in the downloads folder
    }
    return false;
}

/** The download task (task thread): transfer, check, install. */
Response const* runDownload(kormi::curl::Request& r, Descr& d, DownloadManager::IRow& row)
{
    auto& response = r.response();
    transfer(r, d, row);
    // Covers a cancel too: progressCallback returns -1, libcurl aborts, and the result is not 0.
    if (response.result != 0)
        return &response;
    if (d.m_downloadFile == juce::File() || ! d.m_downloadFile.existsAsFile())
    {
        response.result = kormi::curl::Request::kFileMissing;
        return &response;
    }
    // An item without a digest is installed unchecked.
    if (d.m_md5.isNotEmpty())
    {
        onMessageThread([&row] { row.showStatus("Verifying file integrity..."); });
        row.m_progress = 0.0;
        auto const digest = md5Of(d.m_downloadFile);
        if (digest.isEmpty() || digest != d.m_md5) // exact: an upper-case digest never matches
        {
            response.result = kormi::curl::Request::kIntegrityFailed;
            return &response;
        }
    }
    if (d.m_type == Descr::SamplerLibrary || d.m_type == Descr::FactoryStyles)
    {
        // The name is copied into the lambda because the status may be shown later, when this
        // block has already ended.
        auto const name = d.m_downloadFile.getFileName();
        onMessageThread([&row, name] { row.showStatus("Extracting " + name + "..."); });
        row.m_progress = 0.0;
    }
    // The installed version moves only once the installation succeeded.
    auto const target = d.m_remoteVersion;
    // A failed installation leaves response.result at 0, so the row is still told of a completed
    // download and the callback in startDownload does not delete the file.
    if (install(d, row))
        onMessageThread([&d, target] { d.m_localVersion = target; });
    return &response;
}
} // namespace

// A return other than 0 makes libcurl abort the transfer. The total is 0 while the size is
// unknown, and progress then stays at 0.0 rather than dividing by zero; 50 of 200 bytes gives
// 0.25.
int DownloadManager::IRow::progressCallback(void*, long dltotal, long dlnow, long, long)
{
    if (m_cancelRequested)
        return -1;
    m_progress = dltotal > 0 ? static_cast<double>(dlnow) / static_cast<double>(dltotal) : 0.0;
    return 0;
}

int DownloadManager::downloadsInProgress() noexcept
{
    return gDownloadsInProgress.load();
}

// Starts the task and returns without waiting for it. Both row and d are captured by reference and
// must live until the completion callback has run. The flags are set first because the task reads
// m_cancelRequested and writes m_progress.
void DownloadManager::startDownload(IRow& row, Descr& d)
{
    row.m_downloading = true;
    row.m_cancelRequested = false;
    row.m_progress = 0.0;
    auto request = std::make_shared<kormi::curl::Request>();
    ++gDownloadsInProgress;
    d.m_downloadFile.getParentDirectory().createDirectory();

    // Both lambdas share the request, since the response that the task returns by pointer lives
    // inside it.
    new kormi::AsyncTask<Response const*>(
        [request, &d, &row] { return runDownload(*request, d, row); },
        [request, &d, &row](Response const* const& response) mutable
        {
            if (response->result != 0)
                d.m_downloadFile.deleteFile(); // a partial or rejected download does not stay
            // The flag and the count are settled before downloadFinished, so code called from
            // there already sees this download as over.
            row.m_downloading = false;
            --gDownloadsInProgress;
            row.downloadFinished(*response);
            request.reset();
        });
}

// Unpacks entries of the form "kind/rest" into the folder set for that kind. Entries that don't
// fit are skipped without counting as failures; a failed write makes the result false, but the
// remaining entries are still tried.
bool DownloadManager::unpackStyles(juce::File const& archive, std::atomic<double>& progress)
{
    juce::ZipFile zip(archive);
    auto const count = zip.getNumEntries();
    if (count == 0)
        return false;
    bool ok = true;
    // Progress advances in the loop header so that a skipped entry counts as well: after the first
    // of 4 entries it reads 0.25, after the last 1.0.
    for (int i = 0; i < count; progress = static_cast<double>(++i) / count)
    {
        auto const* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink)
            continue;
        // Archives may use either separator; with one form the split and the path checks below
        // hold for both.
        auto const name = entry->filename.replaceCharacter('\\', '/');
        if (name.isEmpty() || ! name.containsChar('/'))
            continue;
        auto const target = targetFolder(name.upToFirstOccurrenceOf("/", false, false));
        auto const path = name.fromFirstOccurrenceOf("/", false, false);
        // In "kind//x" the rest is "/x", which getChildFile would take as an absolute path and not
        // as one below the target.
        if (target == juce::File() || path.isEmpty() || path.startsWithChar('/'))
            continue;
        auto const file = target.getChildFile(path);
        // getChildFile has already resolved any ".." parts, so the test has to be made on the
        // resulting file and not on the entry's text.
        if (! file.isAChildOf(target)) // folders too: nothing may resolve outside its target
            continue;
        if (name.endsWithChar('/'))
        {
            // The folder call stands before ok, so an earlier failure does not short-circuit it.
            ok = file.createDirectory().wasOk() && ok;
            continue;
        }
        // An archive need not list a folder ahead of the files in it.
        if (! file.getParentDirectory().createDirectory().wasOk())
        {
            ok = false;
            continue;
        }
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr)
        {
            ok = false;
            continue;
        }
        // Written beside the target and moved into place once complete.
        juce::TemporaryFile temp(file);
        {
            // The inner block closes the stream before the move below. The explicit flush brings a
            // failed late write, such as on a full disk, into the status while the old file is
            // still untouched.
            juce::FileOutputStream out(temp.getFile(), 16384);
            if (! out.openedOk() || out.writeFromInputStream(*in, -1) < 0 || (out.flush(), out.getStatus().failed()))
            {
                ok = false;
                continue;
            }
        }
        if (! temp.overwriteTargetFileWithTemporary())
        {
            ok = false;
            continue;
        }
        file.setLastModificationTime(entry->fileTime);
        file.setLastAccessTime(entry->fileTime);
    }
    return ok;
}
} // namespace vantelo::ui
