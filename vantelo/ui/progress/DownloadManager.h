#pragma once

#include "kormi/Highlander.h"
#include "kormi/Version.h"
#include "kormi/curl/Request.h"
#include "kormi/ui/Panel.h"
#include "vantelo/plugins/OmbrixInstrument.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace vantelo::ui
{
/** The sampler's working folder: the user's application-data folder / "Kormion/Ombrix". */
juce::File getOmbrixWorkingDirectory();

/*  The download manager window: one row per catalogue item, with its versions, a
    download button, a website link and a progress bar; and, as statics, the download
    catalogue of the content server, the installed versions of its items and the
    missing-content check.

    One window at a time, modal, message thread only. Every row's component is made
    when the window is built and lives as long as the window, so a row keeps its
    download state however the list scrolls; the list box only hosts it.
*/
class DownloadManager : public juce::DocumentWindow, public Highlander<DownloadManager>, public juce::ListBoxModel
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

        bool isInstalled() const noexcept { return !m_localVersion.isNone(); }
        bool isUpToDate() const noexcept { return isInstalled() && m_localVersion >= m_remoteVersion; }
    };

    using Descriptions = juce::OwnedArray<Descr>;

    class Item;

    /*  Opens the window (modeFlags: Mode bits). With a list, its descriptions are moved
        into the window and the caller's list is left empty; without one the catalogue is
        queried under a progress window. In update-check mode the list is filtered first:
        nothing newer opens nothing (the callback is not called), only the application
        newer keeps the first row. An empty result calls callback with 0 at once. When a
        window is open it only comes to the front. callback (may be null) is called with 0
        when the window closes, and belongs to the modal manager.
    */
    static void show(unsigned int modeFlags, Descriptions* list, juce::ModalComponentManager::Callback* callback);

    /** What a query says on the message thread when no catalogue address is set. */
    static constexpr char const* NO_CATALOGUE_TITLE = "No Content Catalogue";
    static constexpr char const* NO_CATALOGUE_TEXT =
        "No content catalogue is set, so there is nothing to download.\n\n(Its address is the setting "
        "lib::download_endpoint.)";

    /** Refuses with "Cannot Exit" while downloads run; otherwise leaves the modal state
        with 0 and deletes the window. */
    void closeButtonPressed() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool isSelected, juce::Component* existing) override;

    ~DownloadManager() override;

    /** The row's component (owned by the window), null outside 0..rows-1. */
    Item* item(int row) const;

    juce::ListBox m_listBox;
    Descriptions m_descriptions;
    int m_downloading = 0;

    /** Size of a multi-row window; a closing one stores its size here (this process only). */
    static inline int m_width = 830;
    static inline int m_height = 570;
    static constexpr int kRowHeight = 140;
    static constexpr int kSingleWidth = 520;
    static constexpr int kSingleHeight = 154;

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

    /** True when "ui::check_missing_content" is on and a required item (isRequired) of
        the sampler library, the factory styles and the SoundFont is not installed. Reads
        local files only; the argument has no effect. */
    static bool missingContent(bool);
    /** Whether the start waits for an item: on Linux the sampler library is not made
        (the catalogue may still offer it), elsewhere every item counts. */
    static bool isRequired(Descr::Type type);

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

private:
    explicit DownloadManager(Descriptions&& list);

    std::vector<std::unique_ptr<Item>> m_items;
};

/*  One row: a panel titled with the item's title holding the row's Child. */
class DownloadManager::Item : public juce::Component
{
public:
    class Child;

    Item(DownloadManager& window, Descr& d);
    ~Item() override;
    void resized() override;

    Child& child() const { return *m_child; }

    kormi::ui::Panel m_panel;

private:
    Child* m_child;
};

/*  The row's content and its download state (IRow): info text, download, website and
    dismiss buttons, status text, progress bar and the option switch of the mode.
*/
class DownloadManager::Item::Child : public juce::Component, public juce::Button::Listener, public DownloadManager::IRow
{
public:
    Child(DownloadManager& window, Descr& d);
    ~Child() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** One-row windows: shows "Dismiss", which closes the window. */
    void makeExitVisible();
    /** Shows the row's state; response: the outcome of a download that just ended. */
    void updateUI(kormi::curl::Request::Response const* response);

    // IRow
    void showStatus(juce::String const& text) override;
    void downloadFinished(kormi::curl::Request::Response const& response) override;

    DownloadManager& m_window;
    Descr* m_descr;
    juce::Label m_info;
    juce::HyperlinkButton m_download;
    juce::HyperlinkButton m_website;
    juce::Label m_status;
    double m_progressValue = 0.0;
    juce::ProgressBar m_progressBar { m_progressValue };
    juce::HyperlinkButton m_dismiss;
    juce::ToggleButton m_option;

private:
    void timerTick();
    std::unique_ptr<juce::Timer> m_timer;
};

/** Default of the free setting "lib::download_credential". */
inline constexpr char const* kDefaultDownloadCredential = "mobe:trix";
} // namespace vantelo::ui
