// The download task of a catalogue item and its installation by type.

#include "kormi/ArchiveLimits.h"
#include "kormi/AsyncTask.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "kormi/SafePath.h"
#include "kormi/Strings.h"
#include "kormi/crypto/Digest.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/progress/DownloadManager.h"
#include "kormi/MessageThread.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>

namespace vantelo::ui
{
namespace
{
using Response = kormi::curl::Request::Response;
using Descr = DownloadManager::Descr;

std::atomic<int> gDownloadsInProgress { 0 };

/** Creates the version file with its folders and writes the version as 8-bit text. */
bool writeVersionFile(Descr const& d)
{
    return d.m_versionFile.getParentDirectory().createDirectory().wasOk()
           && d.m_versionFile.replaceWithText(d.m_remoteVersion.toString(), false, false, nullptr);
}

/** The target folder of a kind folder name, only for the resource kinds 0..15. */
juce::File targetFolder(juce::String const& kindFolder)
{
    bool known = false;
    for (int type = 0; type < 16 && !known; ++type)
        known = Bundle::folderName(type).isNotEmpty() && Bundle::folderName(type) == kindFolder;
    if (!known)
        return {};
    auto const id = Settings::findId("lib::" + kindFolder + "_directory");
    if (id < 0)
        return {};
    auto const path = Settings::getString(static_cast<unsigned>(id));
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}

/** The download file while it is written: the final name with ".part" added. */
juce::File partFileOf(juce::File const& file)
{
    return file.getSiblingFile(file.getFileName() + ".part");
}

/** The open file of a transfer and the bytes it may take. */
struct Sink
{
    FILE* file = nullptr;
    juce::int64 written = 0;
    juce::int64 limit = 0;
    bool exceeded = false;
};

size_t writeBounded(void* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<Sink*>(target);
    auto const total = static_cast<juce::int64>(size * count);
    if (sink->written + total > sink->limit)
    {
        sink->exceeded = true;
        return 0; // libcurl ends the transfer
    }
    sink->written += total;
    return kormi::curl::Request::write_file_callback_static(data, size, count, sink->file);
}

/*  The transfer itself (task thread), into the part file beside d's download file,
    which takes the final name only once the transfer succeeded. A refused address or a
    download past the limit leaves no file.
*/
void transfer(kormi::curl::Request& r, Descr const& d, DownloadManager::IRow& row, juce::String const& protocols,
              juce::int64 limit)
{
    auto& response = r.response();
    auto const address = d.m_download.toString(true);
    r.setProgressFunction([&row](void* user, long total, long now, long upTotal, long upNow) {
        return row.progressCallback(user, total, now, upTotal, upNow);
    });

    auto* h = r.handle();
    if (protocols.isEmpty() || !kormi::curl::Request::restrictProtocols(h, protocols))
    {
        spdlog::error("Download of {0} refused: only https is accepted, or http from a catalogue read over http",
                      d.m_download.toString(false).toStdString());
        response.result = CURLE_UNSUPPORTED_PROTOCOL;
        return;
    }

    auto const part = partFileOf(d.m_downloadFile);
    Sink sink;
    sink.limit = limit;
    sink.file = d.m_downloadFile.isDirectory() ? nullptr : std::fopen(part.getFullPathName().toRawUTF8(), "wb");
    if (sink.file == nullptr)
    {
        response.status = -1;
        response.result = kormi::curl::Request::kCannotOpenFile;
        return;
    }

    curl_easy_setopt(h, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &kormi::curl::Request::progress_callback_static);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBounded);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    response.result = static_cast<int>(curl_easy_perform(h));
    if (response.result == 0)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    auto const flushed = std::fflush(sink.file) == 0;
    auto const closed = std::fclose(sink.file) == 0;

    if (sink.exceeded || response.result == CURLE_FILESIZE_EXCEEDED)
    {
        response.result = CURLE_FILESIZE_EXCEEDED;
        spdlog::error("Download of {0} stopped: it is larger than the limit of {1} bytes ({2})",
                      d.m_download.toString(false).toStdString(), limit, Settings::FreeKey::download_max_file_bytes);
    }
    else if (response.result == 0 && !(flushed && closed))
    {
        response.result = CURLE_WRITE_ERROR;
    }
    if (response.result == 0 && !part.moveFileTo(d.m_downloadFile))
    {
        response.status = -1;
        response.result = kormi::curl::Request::kCannotOpenFile;
    }
    if (response.result != 0)
        part.deleteFile(); // nothing of a failed transfer stays
}

/** Installs a checked download by type; true when the installation succeeded. */
bool install(Descr& d, DownloadManager::IRow& row, DownloadManager::Limits const& limits)
{
    switch (d.m_type)
    {
        case Descr::SoundFont:
        {
            auto const target = getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2");
            return target.getParentDirectory().createDirectory().wasOk() && d.m_downloadFile.moveFileTo(target);
        }
        case Descr::FactoryStyles:
        {
            auto const unpacked = DownloadManager::unpackStyles(d.m_downloadFile, row.m_progress, limits.entry);
            auto const ok = unpacked && writeVersionFile(d);
            d.m_downloadFile.deleteFile();
            return ok;
        }
        case Descr::SamplerLibrary:
        {
            auto* client = d.m_sampler != nullptr ? d.m_sampler->client() : nullptr;
            if (client == nullptr)
            {
                // Without the sampler nothing is imported and the installed version stays.
                spdlog::error("The sampler library {0} was not imported: the sampler plug-in could not be loaded",
                              d.m_downloadFile.getFullPathName().toStdString());
                kormi::onMessageThread(
                    [&row] { row.showStatus("The sampler is not available: the library was not imported."); });
                return false;
            }
            // The sampler advances a plain double; the row's bar shows it once the import ended.
            double imported = 0.0;
            auto const folder = getOmbrixWorkingDirectory().getChildFile("Library");
            auto const whole = client->import_native(d.m_downloadFile.getFullPathName().toRawUTF8(),
                                                     folder.getFullPathName().toRawUTF8(), &imported);
            row.m_progress = imported;
            if (!whole)
            {
                // Nothing of the package is in place (the sampler's log names the cause): the
                // installed version stays, and the package goes as a rejected download does.
                spdlog::error("The sampler library {0} was not imported",
                              d.m_downloadFile.getFullPathName().toStdString());
                kormi::onMessageThread(
                    [&row] { row.showStatus("The library could not be imported: see the sampler's log."); });
                d.m_downloadFile.deleteFile();
                return false;
            }
            auto const ok = writeVersionFile(d);
            d.m_downloadFile.deleteFile();
            return ok;
        }
        case Descr::Application:
        case Descr::Header: return true; // the installer stays in the downloads folder
    }
    return false;
}

/** The download task (task thread): transfer, check, install. */
Response const* runDownload(kormi::curl::Request& r, Descr& d, DownloadManager::IRow& row,
                            juce::String const& protocols, DownloadManager::Limits const& limits)
{
    auto& response = r.response();
    // Only a plain name directly in the downloads folder is ever written.
    if (!kormi::isPlainName(d.m_downloadFile.getFileName())
        || d.m_downloadFile.getParentDirectory() != DownloadManager::downloadsFolder())
    {
        spdlog::error("Download of {0} refused: its file \"{1}\" is not a plain name in the downloads folder",
                      d.m_download.toString(false).toStdString(), d.m_downloadFile.getFullPathName().toStdString());
        response.result = kormi::curl::Request::kRefusedName;
        return &response;
    }
    transfer(r, d, row, protocols, limits.download);
    if (response.result != 0)
        return &response;
    if (d.m_downloadFile == juce::File() || !d.m_downloadFile.existsAsFile())
    {
        response.result = kormi::curl::Request::kFileMissing;
        return &response;
    }
    if (d.m_md5.isNotEmpty())
    {
        kormi::onMessageThread([&row] { row.showStatus("Verifying file integrity..."); });
        row.m_progress = 0.0;
        auto const digest = kormi::crypto::md5Hex(d.m_downloadFile);
        if (digest.isEmpty() || digest != d.m_md5) // exact: an upper-case digest never matches
        {
            d.m_downloadFile.deleteFile(); // a rejected download does not stay
            response.result = kormi::curl::Request::kIntegrityFailed;
            return &response;
        }
    }
    if (d.m_type == Descr::SamplerLibrary || d.m_type == Descr::FactoryStyles)
    {
        auto const name = d.m_downloadFile.getFileName();
        kormi::onMessageThread([&row, name] { row.showStatus("Extracting " + name + "..."); });
        row.m_progress = 0.0;
    }
    // The installed version moves only once the installation succeeded.
    auto const target = d.m_remoteVersion;
    if (install(d, row, limits))
        kormi::onMessageThread([&d, target] { d.m_localVersion = target; });
    return &response;
}
} // namespace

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

void DownloadManager::startDownload(IRow& row, Descr& d)
{
    row.m_downloading = true;
    row.m_cancelRequested = false;
    row.m_progress = 0.0;
    auto request = std::make_shared<kormi::curl::Request>();
    ++gDownloadsInProgress;
    if (d.m_downloadFile != juce::File())
        d.m_downloadFile.getParentDirectory().createDirectory();

    // The sampler that imports a library download; the download manager may run before
    // the engines are built, and then a manager of its own loads it.
    if (d.m_type == Descr::SamplerLibrary && d.m_sampler == nullptr)
        d.m_sampler = PluginsManager::createOmbrixForIPCAnyTime();

    // Read here, on the message thread, for the task thread.
    auto const protocols = downloadProtocols(d.m_download);
    auto const bounds = limits();
    new kormi::AsyncTask<Response const*>(
        [request, &d, &row, protocols, bounds] { return runDownload(*request, d, row, protocols, bounds); },
        [request, &row](Response const* const& response) mutable {
            row.m_downloading = false;
            --gDownloadsInProgress;
            row.downloadFinished(*response);
            request.reset();
        });
}

bool DownloadManager::unpackStyles(juce::File const& archive, std::atomic<double>& progress)
{
    return unpackStyles(archive, progress, limits().entry);
}

bool DownloadManager::unpackStyles(juce::File const& archive, std::atomic<double>& progress, juce::int64 maxEntryBytes)
{
    juce::ZipFile zip(archive);
    auto const count = zip.getNumEntries();
    if (count == 0)
        return false;
    kormi::ArchiveLimits limits;
    limits.entryBytes = maxEntryBytes;
    // An entry past its limit is left out; too many entries, or more bytes than the whole
    // may unpack to, refuse the archive.
    if (auto const checked = limits.check(zip, archive.getFileName()); checked.failed())
    {
        spdlog::error("The archive {0} was not unpacked: {1}", archive.getFullPathName().toStdString(),
                      checked.getErrorMessage().toStdString());
        return false;
    }
    auto totalLeft = limits.totalBytes;
    bool ok = true;
    for (int i = 0; i < count; progress = static_cast<double>(++i) / count)
    {
        auto const* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink)
            continue;
        // The archive keeps a name's bytes as stored: one that is not UTF-8 is refused
        // before any string operation reads past its end.
        if (!kormi::isWellFormed(entry->filename))
        {
            spdlog::error("Archive entry {0} of {1} was not unpacked: its name is not UTF-8",
                          kormi::wellFormed(entry->filename).toStdString(), archive.getFullPathName().toStdString());
            ok = false;
            continue;
        }
        auto const name = entry->filename.replaceCharacter('\\', '/');
        if (name.isEmpty() || !name.containsChar('/'))
            continue;
        auto const target = targetFolder(name.upToFirstOccurrenceOf("/", false, false));
        auto const path = name.fromFirstOccurrenceOf("/", false, false);
        if (target == juce::File() || path.isEmpty())
            continue;
        // Folders too: nothing may resolve outside its target.
        auto const file = kormi::childInside(target, path);
        if (file == juce::File())
            continue;
        if (name.endsWithChar('/'))
        {
            ok = file.createDirectory().wasOk() && ok;
            continue;
        }
        if (!file.getParentDirectory().createDirectory().wasOk())
        {
            ok = false;
            continue;
        }
        // Written beside the target and moved into place once complete; the copy stops
        // one byte past the limit, whatever size the entry claims.
        if (auto const unpacked = kormi::unpackEntry(zip, i, file, limits, totalLeft); unpacked.failed())
        {
            auto const limited =
                entry->uncompressedSize > maxEntryBytes || unpacked.getErrorMessage().contains(" limit ");
            spdlog::error("Archive entry {0} of {1} was not unpacked: {2}{3}", name.toStdString(),
                          archive.getFullPathName().toStdString(), unpacked.getErrorMessage().toStdString(),
                          limited ? std::string(" (") + Settings::FreeKey::download_max_entry_bytes + ")"
                                  : std::string());
            ok = false;
            continue;
        }
        file.setLastModificationTime(entry->fileTime);
        file.setLastAccessTime(entry->fileTime);
    }
    return ok;
}
} // namespace vantelo::ui
