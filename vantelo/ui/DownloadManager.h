#pragma once

#include "kormi/Version.h"
#include "kormi/curl/Request.h"
#include "vantelo/plugins/OmbrixInstrument.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vantelo::ui
{
/** The sampler's working folder: the user's application-data folder / "Kormion/Ombrix". */
juce::File getOmbrixWorkingDirectory();

/*  The download catalogue of the content server, the installed versions of its items
    and the missing-content check. The window and its rows come later; their state
    lives behind DownloadManager::IRow.
*/
class DownloadManager
{
public:
    /** Mode flags of a list and of the window. */
    enum Mode : unsigned int
    {
        kModeUser = 0,
        kModeUpdateCheck = 1,
        kModeMissingContent = 2
    };

    struct Descr
    {
        enum Type : int
        {
            Application = 0, // the download is the application's installer
            SamplerLibrary = 1,
            FactoryStyles = 2,
            SoundFont = 3,
            Header = 4 // the missing-content list's header row, never from the catalogue
        };

        /** Empty texts and addresses, remote version none, and the installed version
            found from the local files as the type says. */
        explicit Descr(Type type);

        Type m_type;
        juce::String m_title;
        juce::String m_info;
        juce::URL m_download;
        juce::File m_downloadFile;
        juce::String m_md5; // 32 lower-case hex digits; empty: no check
        juce::String m_websiteText;
        juce::URL m_website;
        kormi::version m_remoteVersion;
        juce::File m_versionFile; // types 1 and 2 only
        kormi::version m_localVersion;
        unsigned int m_modeFlags = 0;
        juce::uint32 m_rowColour = 0;
        /** The sampler that imports a library download (type 1); made when the download starts. */
        std::unique_ptr<vantelo::OmbrixInstrument> m_sampler;

        bool isInstalled() const noexcept { return ! m_localVersion.isNone(); }
        bool isUpToDate() const noexcept { return isInstalled() && m_localVersion >= m_remoteVersion; }
    };

    using Descriptions = juce::OwnedArray<Descr>;

    /*  What a download needs of its row: the flags and the progress value shared with
        the task thread, and the message-thread reports. The row, its description and
        the window outlive every download they start.
    */
    class IRow
    {
    public:
        virtual ~IRow() = default;

        /** Message thread: the download button hidden, the text shown, progress 0. */
        virtual void showStatus(juce::String const& text) = 0;
        /** Message thread: the download ended with this outcome (0 = success); the
            request dies right after. */
        virtual void downloadFinished(kormi::curl::Request::Response const& response) = 0;

        /** The request's progress function (task thread): -1 once cancel was requested
            (libcurl ends with 42), else stores dlnow / dltotal and returns 0. */
        int progressCallback(void*, long dltotal, long dlnow, long, long);

        std::atomic<bool> m_downloading { false };
        std::atomic<bool> m_cancelRequested { false };
        std::atomic<double> m_progress { 0.0 };
    };

    /** Message thread: downloads d's file on a background task, checks its MD5, installs
        it by type and reports to the row. */
    static void startDownload(IRow& row, Descr& d);
    /** Downloads started and not yet completed (message thread). */
    static int downloadsInProgress() noexcept;

    /** Unpacks a factory-styles archive into the resource folders: an entry
        "<kind folder>/<path>" goes to the option "lib::<kind folder>_directory" for
        the folders of the resource kinds 0..15 only; entries that leave their target,
        symbolic links and anything else are skipped. Sets progress per entry. False
        when the archive cannot be read or an entry failed to be written. */
    static bool unpackStyles(juce::File const& archive, std::atomic<double>& progress);
    /** As above; an entry larger than maxEntryBytes is logged and not written (nothing of it stays). */
    static bool unpackStyles(juce::File const& archive, std::atomic<double>& progress, juce::int64 maxEntryBytes);

    /*  Size limits, in bytes, from the free settings "lib::download_max_catalogue_bytes",
        "lib::download_max_file_bytes" and "lib::download_max_entry_bytes"; a missing or
        non-positive value gives the default. A limit that stops a transfer or an entry is
        logged, and nothing of it stays on disk.
    */
    struct Limits
    {
        juce::int64 catalogue = juce::int64(1) << 20;
        juce::int64 download = juce::int64(8) << 30;
        juce::int64 entry = juce::int64(1) << 30;
    };
    static Limits limits();

    /*  The protocols a download from this address may use, for libcurl: "https" for an
        https address; "http,https" for an http address only while the catalogue itself is
        read over http (the catalogue then says so); empty when the address is refused
        (file:, any other scheme, or http under an https catalogue).
    */
    static juce::String downloadProtocols(juce::URL const& address);

    /** Reads the catalogue (blocks up to 10 s). A failed request shows "Query Failed"
        through the message sink when called on the message thread, nothing elsewhere;
        any failure gives an empty list. In missing-content mode the element at index 0
        is replaced by the header row. */
    static Descriptions getDescriptions(unsigned int modeFlags);
    /*  The list a catalogue's text gives (what getDescriptions does with the reply): not a
        JSON array gives an empty list. Download names that are not plain file names leave
        their item without a download file; refused addresses are logged.
    */
    static Descriptions readCatalogue(juce::String const& body, unsigned int modeFlags);

    /** True when "ui::check_missing_content" is on and the sampler library, the factory
        styles or the SoundFont is not installed. Reads local files only; the argument
        has no effect. */
    static bool missingContent(bool);

    /** The catalogue's address: the endpoint setting + "/downloads/manager_v5?os=1";
        empty when no endpoint is set. */
    static juce::String catalogueAddress();

    /** Where downloads are saved: getAppSupportDirectory() / "downloads". */
    static juce::File downloadsFolder();

    /** The header row's download address: a "Download All" button. */
    static juce::URL downloadAllMarker();

    /** Shows a message box with only OK, without waiting: (title, text, width, height).
        Default: juce::AlertWindow. Tests replace it; null puts the default back. */
    using MessageSink = std::function<void(juce::String const&, juce::String const&, int, int)>;
    static void setMessageSink(MessageSink sink);
    static void showMessage(juce::String const& title, juce::String const& text, int width, int height);
};

/** Default of the free setting "lib::download_credential". */
inline constexpr char const* kDefaultDownloadCredential = "mobe:trix";
} // namespace vantelo::ui
