// The download catalogue's reply as the download manager reads it into its list: no
// item may name a download file outside the downloads folder, nor an address of a
// protocol other than https (or http under a catalogue read over http).
#include "FuzzSupport.h"

#include "vantelo/ui/progress/DownloadManager.h"

using vantelo::ui::DownloadManager;

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add(
        "catalogue",
        juce::String(
            R"j([{"type":0,"title":"Vantelo","version":"5.1.8","url_download":"https://content.example/setup.bin","md5":"5d41402abc4b2a76b9719d911017c592"},
{"type":2,"title":"Styles","version":"2.0","url_download":"https://content.example/files%2Fstyles.zip?x=1"},
{"type":1,"title":"Library","version":"1.0.0.3","url_download":"https://content.example/lib.zip","file_download_name":"library.zip"},
{"type":3,"title":"SoundFont","url_download":"http://content.example/gm.sf2","url_website":"https://content.example","str_website":"site"}])j"));
    seeds.add(
        "hostile",
        juce::String(R"j([{"file_download_name":"~x"},{"file_download_name":"../x"},{"file_download_name":"/etc/x"},
{"url_download":"file:///etc/hostname"},{"url_download":"https://h/..%2F..%2Fx"},{"type":"3","version":"9.9.9.9.9"},5,null])j"));
    seeds.add("not-array", juce::String(R"j({"type":0})j"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);
    auto const downloads = DownloadManager::downloadsFolder();
    for (auto const mode : { DownloadManager::kModeUser, DownloadManager::kModeMissingContent })
    {
        auto const list = DownloadManager::readCatalogue(text, mode);
        for (auto const* d : list)
        {
            check(d->m_downloadFile == juce::File() || d->m_downloadFile.getParentDirectory() == downloads,
                  "a download file outside the downloads folder");
            auto const protocols = DownloadManager::downloadProtocols(d->m_download);
            check(protocols.isEmpty() || protocols == "https" || protocols == "http,https",
                  "an unexpected protocol set");
            if (protocols == "https")
                check(d->m_download.getScheme().equalsIgnoreCase("https"), "https allowed for another scheme");
        }
    }
}
