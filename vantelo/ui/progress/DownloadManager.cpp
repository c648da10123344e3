/*
 * Fetches the download catalogue, a JSON array, and turns it into the descriptions shown as rows.
 * getDescriptions() builds the address from the settings, sends the request under a size limit and
 * passes the body to readCatalogue(), which checks each item's file name and address; a failed
 * query gives an empty list. Each description finds its locally installed version when it is
 * constructed, which is also what missingContent() relies on, without any request. Messages go to
 * a sink shared under a lock, or to an alert window when none is set.
 */
#include "vantelo/ui/progress/DownloadManager.h"
#include "kormi/JSON.h"

#include "kormi/SafePath.h"
#include "kormi/curl/Request.h"
#include "kormi/ui/uidef.h"
#include "vantelo/engine/ApplicationVersion.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace vantelo::ui
{
namespace
{
constexpr long kCatalogueTimeoutMs = 5000;
constexpr juce::uint32 kOddRowColour = 0xFF283D57;
constexpr juce::uint32 kHeaderColour = 0xFF3F608A;

// Guards gSink, which is replaced and read through static methods that may run on different
// threads.
std::mutex gSinkLock;
DownloadManager::MessageSink gSink;

// Without a settings manager the fallback is returned, so the callers need no check of their own.
juce::String freeKey(char const* key, juce::String const& fallback)
{
    if (auto* manager = Settings::Manager::instance())
        return manager->getProperties().getValue(key, fallback);
    return fallback;
}

juce::String text(juce::var const& object, char const* key)
{
    return object.getProperty(key, juce::var()).toString();
}

// An item that names no type counts as type 0.
DownloadManager::Descr::Type typeOf(juce::var const& object)
{
    return static_cast<DownloadManager::Descr::Type>(
        kormi::jsonIntChecked(object.getProperty("type", 0), 0, "a download's type"));
}
} // namespace

using Descr = DownloadManager::Descr;

juce::File getOmbrixWorkingDirectory()
{
#if JUCE_LINUX
    // The folder of the sampler's own settings file, where its library, maps and samples
    // live (JUCE keeps an application's settings in "~/." and its name here): a library
    // imported elsewhere would be one the sampler never shows.
    return juce::File("~/.ombrix");
#else
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Kormion/Ombrix");
#endif
}

// Finds the local version by type. The library and the styles are read from a version.txt inside
// their folder, and the application's comes from the built-in version text.
Descr::Descr(Type type) : m_type(type)
{
    switch (type)
    {
        case Application: m_localVersion = kormi::version::fromText(vantelo::kApplicationVersionText); break;
        case SamplerLibrary:
            m_versionFile =
                getOmbrixWorkingDirectory().getChildFile("Library/(0) Polvane Audio/(0) Factory/version.txt");
            m_localVersion.ofTxtFile(m_versionFile);
            break;
        case FactoryStyles:
            m_versionFile = Resource::workingDirectory(Resource::Style).getChildFile("factory/version.txt");
            m_localVersion.ofTxtFile(m_versionFile);
            break;
        case SoundFont:
            if (getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2").existsAsFile())
                m_localVersion = { 1, 0, 0, 0 };
            break;
        case Header: m_localVersion = { 1, 0, 0, 0 }; break;
    }
}

// Slashes at the end of the endpoint are trimmed so that the path does not start with two. An
// empty result means that no endpoint is set, which getDescriptions() reports with a message of
// its own.
juce::String DownloadManager::catalogueAddress()
{
    auto const endpoint = freeKey(Settings::FreeKey::download_endpoint, {}).trimCharactersAtEnd("/");
    if (endpoint.isEmpty())
        return {};
    return endpoint + "/downloads/manager_v5?os=1";
}

juce::File DownloadManager::downloadsFolder()
{
    return getAppSupportDirectory().getChildFile("downloads");
}

// Marks the header row and is no address to fetch: its scheme is "about", for which
// downloadProtocols() gives an empty string.
juce::URL DownloadManager::downloadAllMarker()
{
    return juce::URL("about:vantelo-download-all");
}

void DownloadManager::setMessageSink(MessageSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkLock);
    gSink = std::move(sink);
}

void DownloadManager::showMessage(juce::String const& title, juce::String const& message, int width, int height)
{
    MessageSink sink;
    {
        // The sink is copied under the lock and called after its release, so a sink that calls
        // setMessageSink() or showMessage() itself does not deadlock.
        std::lock_guard<std::mutex> lock(gSinkLock);
        sink = gSink;
    }
    // The width and height reach only the sink; the alert window chooses its own size.
    if (sink)
        sink(title, message, width, height);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, message);
}

DownloadManager::Descriptions DownloadManager::getDescriptions(unsigned int modeFlags)
{
    Descriptions list;
    auto const address = catalogueAddress();

    kormi::curl::Request request;
    request.setUserAgent(juce::String("Vantelo/") + vantelo::kApplicationVersionText);
    request.setCredential(freeKey(Settings::FreeKey::download_credential, kDefaultDownloadCredential));
    auto const maxBytes = limits().catalogue;
    request.setMaxReplyBytes(maxBytes);
    // Stands for the reply when there is no address, so that case takes the same failure path
    // without a request. It lives at function scope because response may point to it until the
    // end.
    kormi::curl::Request::Response failedAtOnce;
    failedAtOnce.result = CURLE_URL_MALFORMAT;
    auto const* response = address.isEmpty() ? &failedAtOnce : request.get(address.toRawUTF8(), kCatalogueTimeoutMs);

    // Logged separately because the limit can be changed by a setting; the general failure
    // handling below still follows.
    if (response->result == CURLE_FILESIZE_EXCEEDED)
        spdlog::error("The download catalogue of {0} was refused: it is larger than the limit of {1} bytes ({2})",
                      address.toStdString(), maxBytes, Settings::FreeKey::download_max_catalogue_bytes);
    if (response->result != 0)
    {
        // Messages are shown only on the message thread, so a query from another thread fails with
        // just the empty list. The manager is looked up without creating it, as a worker must not
        // be the one to bring it into being.
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager != nullptr && messageManager->isThisTheMessageThread() && address.isEmpty())
            showMessage(NO_CATALOGUE_TITLE, NO_CATALOGUE_TEXT, 400, 250);
        else if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        {
            auto message =
                "Failed to query kormion server.\n(" + kormi::curl::Request::describe(response->result) + ")";
            auto const missing = (modeFlags & kModeMissingContent) != 0;
            if (missing)
                message << "\n\nVantelo requires additional content to be downloaded in order to run on its full "
                           "potential. Unfortunately, due to the error described above, the software cannot access "
                           "it. Please ensure you have a stable Internet connection and try again later.";
            // The longer text for missing content gets a larger box, 550 by 400 instead of 400 by
            // 250.
            showMessage("Query Failed", message, missing ? 550 : 400, missing ? 400 : 250);
        }
        return list;
    }

    return readCatalogue(response->body, modeFlags);
}

DownloadManager::Descriptions DownloadManager::readCatalogue(juce::String const& body, unsigned int modeFlags)
{
    Descriptions list;
    juce::var json;
    kormi::parseJSON(body, json);
    auto const* array = json.getArray();
    // A body that is not a JSON array gives an empty list and no message.
    if (array == nullptr)
        return list;

    auto const downloads = downloadsFolder();
    for (int i = 0; i < array->size(); ++i)
    {
        // In this mode the header takes the place of the first element, which is not read: five
        // elements give the header and four items. An empty array gives no header either.
        if ((modeFlags & kModeMissingContent) != 0 && i == 0)
        {
            auto* header = list.add(new Descr(Descr::Header));
            header->m_title = "VANTELO RESOURCES";
            header->m_info = "Vantelo requires additional content to be downloaded in order to run on its full "
                             "potential. It is strongly advised to review the resources below which can be "
                             "downloaded. You can always re-visit this window from the main menu.\n\nThank you for "
                             "using or trying out our software.";
            header->m_download = downloadAllMarker();
            header->m_rowColour = kHeaderColour;
            header->m_modeFlags = modeFlags;
            continue;
        }

        auto const& element = array->getReference(i);
        // An element that is not an object still gets a row, as an Application with empty texts.
        auto* d = list.add(new Descr(element.isObject() ? typeOf(element) : Descr::Application));
        // Only an Application item in an update check keeps the flags; the other items get 0.
        d->m_modeFlags = d->m_type == Descr::Application && (modeFlags & kModeUpdateCheck) != 0 ? modeFlags : 0;
        d->m_title = text(element, "title");
        d->m_info = text(element, "info");
        d->m_download = juce::URL(text(element, "url_download"));
        d->m_md5 = text(element, "md5");
        d->m_website = juce::URL(text(element, "url_website"));
        d->m_websiteText = text(element, "str_website");
        d->m_remoteVersion = kormi::version::fromText(text(element, "version"));

        // The name is only ever a plain file name inside the downloads folder; any other
        // leaves the item without a download file, and its download is refused.
        auto name = text(element, "file_download_name");
        // Falls back to the last part of the address. An encoded slash counts as a separator, so a
        // path ending in "packs%2Fdrums.zip" gives "drums.zip".
        if (name.isEmpty())
            name = d->m_download.toString(true).replace("%2F", "/").fromLastOccurrenceOf("/", false, false);
        if (auto const file = kormi::childInside(downloads, name);
            kormi::isPlainName(name) && file.getParentDirectory() == downloads)
            d->m_downloadFile = file;
        else
            spdlog::error(
                "Catalogue item \"{0}\": its download name \"{1}\" is refused, as it is not a plain file name",
                d->m_title.toStdString(), name.toStdString());
        // Only logs: the item stays in the list with its address. An item without an address is
        // not reported.
        if (d->m_download.toString(false).isNotEmpty() && downloadProtocols(d->m_download).isEmpty())
            spdlog::error("Catalogue item \"{0}\": its download address {1} is refused (only https, or http from a "
                          "catalogue read over http)",
                          d->m_title.toStdString(), d->m_download.toString(false).toStdString());

        // The colours alternate by the element's index, so under a header the first item, index 1,
        // gets the odd colour.
        d->m_rowColour = i % 2 == 0 ? kormi::ui::Constants::Color::BACKGROUND_TAB.getARGB() : kOddRowColour;
        // Comes after the versions and texts are filled in, since it replaces the catalogue's
        // texts with those for a current version.
        if (d->m_type == Descr::Application && d->isUpToDate())
        {
            d->m_info = "You are using the most recent version of the software.";
            d->m_websiteText = "See versions history";
        }
    }
    return list;
}

DownloadManager::Limits DownloadManager::limits()
{
    Limits result;
    auto read = [](char const* key, juce::int64 fallback) {
        auto const value = freeKey(key, {}).trim();
        auto const number = value.getLargeIntValue();
        // Only a positive number in plain digits counts: "2000" is taken, while "10MB", "-5" and
        // "0" give the fallback. An empty value passes the digit test but reads as 0, so it falls
        // back too.
        return value.containsOnly("0123456789") && number > 0 ? number : fallback;
    };
    // Each limit passes its own default as the fallback, so a missing or unusable setting leaves
    // it unchanged.
    result.catalogue = read(Settings::FreeKey::download_max_catalogue_bytes, result.catalogue);
    result.download = read(Settings::FreeKey::download_max_file_bytes, result.download);
    result.entry = read(Settings::FreeKey::download_max_entry_bytes, result.entry);
    return result;
}

// Gives the protocols a download may use, empty for a refused address. Plain http is accepted only
// when the catalogue's own address uses it, so a catalogue read over https cannot lead to an http
// download.
juce::String DownloadManager::downloadProtocols(juce::URL const& address)
{
    auto const scheme = address.getScheme().toLowerCase();
    if (scheme == "https")
        return "https";
    if (scheme == "http" && catalogueAddress().startsWithIgnoreCase("http://"))
        return "http,https";
    return {};
}

bool DownloadManager::isRequired(Descr::Type type)
{
    juce::ignoreUnused(type);
    return true;
}

// Switching the check off in the settings answers false at once; without a settings manager the
// check still runs. Since isRequired() accepts every type, one missing item among the four is
// enough, and the types after it are not looked at.
bool DownloadManager::missingContent(bool)
{
    if (auto* manager = Settings::Manager::instance())
        if (!manager->getBoolValue(Settings::FreeKey::check_missing_content, true))
            return false;
    for (auto type : { Descr::Application, Descr::SamplerLibrary, Descr::FactoryStyles, Descr::SoundFont })
        if (isRequired(type) && !Descr(type).isInstalled())
            return true;
    return false;
}
} // namespace vantelo::ui
