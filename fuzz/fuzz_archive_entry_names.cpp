// Archive entry names as a downloaded styles archive and an imported bundle meet them:
// the input is a list of names (split at each zero byte), stored as they are in a ZIP
// archive (uncompressed, the UTF-8 flag set), each entry holding its own index. Both
// readers must write only inside their folders, and only under names that are UTF-8.
#include "FuzzSupport.h"

#include "kormi/Strings.h"
#include "ombrix/ipc/ipc.h"
#include "support/ZipBytes.h"
#include "vantelo/bundles/BundleImport.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** A sampler that names its maps and samples folders and nothing else. */
class FolderSampler : public ombrix::ipc::client
{
public:
    void get_working_directory(char* buffer, int size) override { ombrix::ipc::copyText("", buffer, size); }
    void get_directory_of(int code, char* buffer, int size) override
    {
        // Both named folders lie below out(), so checkAndEmpty() sees whatever is put there. For
        // other codes the answer is an empty string; the "none" path is built but not handed over.
        auto const folder = fuzz::scratchFile(code == 2 ? "out/maps" : code == 1 ? "out/samples" : "none");
        ombrix::ipc::copyText(code == 1 || code == 2 ? folder.getFullPathName().toRawUTF8() : "", buffer, size);
    }
    void set_instrument(char const*) override {}
    // Reports success without touching the file, whereas the bundle methods below refuse: no
    // stream is created, lengths are zero and reads return nothing.
    bool import_native(char const*, char const*, double*) override { return true; }
    void oinst_file(char* buffer, int size) const override { ombrix::ipc::copyText("", buffer, size); }
    bool bundle_begin(char const*, int) override { return false; }
    bool bundle_next_file(char*, int, int&) override { return false; }
    void* bundle_create_stream(int, char const*, long long&, char const*) override { return nullptr; }
    void bundle_end() override {}
    long long bundle_stream_get_total_length(void*) override { return 0; }
    long long bundle_stream_get_position(void*) override { return 0; }
    bool bundle_stream_set_position(void*, long long) override { return false; }
    bool budle_stream_is_exhausted(void*) override { return true; }
    int budle_stream_read(void*, void*, int) override { return 0; }
    void budle_stream_delete(void*) override {}
};

juce::File out()
{
    return fuzz::scratchFile("out");
}

vantelo::Settings::Manager& settings()
{
    // Made once and kept for the process. The settings hold path strings, so they stay valid
    // although checkAndEmpty() deletes the folders between readers.
    static auto manager = [] {
        auto made = vantelo::Settings::Manager::create();
        made->setValue(vantelo::Settings::Id::styles_directory, out().getChildFile("styles").getFullPathName());
        made->setValue(vantelo::Settings::Id::bundles_directory, out().getChildFile("bundles").getFullPathName());
        return made;
    }();
    return *manager;
}

/** Checks everything below out() and the SoundFont folder, then empties them. */
void checkAndEmpty()
{
    // The SoundFont folder is asked for separately, because the importer chooses it and it is not
    // one of the paths set in settings().
    auto const fonts = vantelo::BundleImport::soundFontFolder();
    auto found = out().findChildFiles(juce::File::findFilesAndDirectories, true);
    found.addArray(fonts.findChildFiles(juce::File::findFilesAndDirectories, true));
    for (auto const& f : found)
    {
        auto const path = f.getFullPathName();
        // Works on the raw bytes of the full path, so one bad byte in a parent folder's name fails
        // the check as well as one in the file name.
        fuzz::check(kormi::isValidUTF8(path.toRawUTF8(), std::strlen(path.toRawUTF8())),
                    "a name that is not UTF-8 was written");
        fuzz::check(!f.isSymbolicLink(), "a symbolic link was written");
    }
    // out() is created again and left empty, while the SoundFont folder is only removed. The
    // listing above is complete before anything is deleted.
    out().deleteRecursively();
    out().createDirectory();
    fonts.deleteRecursively();
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto const add = [&](char const* name, std::vector<std::string> const& names) {
        // Each name is followed by a zero byte, so the names "a" and "b" make four bytes. The byte
        // is added as a std::string of length 1, because appending the literal "\0" would add
        // nothing, and the size is passed on since the data holds zeros.
        std::string bytes;
        for (auto const& n : names)
            bytes += n + std::string(1, '\0');
        seeds.add(name, bytes.data(), bytes.size());
    };
    add("styles", { "styles/Pop/a.sty", "styles/Pop/", "patterns/p.pat", "info.json" });
    add("bundle", { "info.json", "styles/Latin/Samba.sty", "__SAMPLER__/__MAPS__/a.osamp",
                    "__SAMPLER__/__SAMPLES__/a.ospl", "soundfonts/Piano.sf2" });
    // The first name has a two-byte UTF-8 character, the second a backslash, which is a separator
    // on some platforms and an ordinary character on others.
    add("accented", { "styles/caf\xC3\xA9.sty", "styles/\\x.sty" });
    add("malformed", testing_support::malformedNameBytes());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    // Must come before the readers run, so that the styles and bundles directories already point
    // below out().
    settings();
    std::vector<testing_support::ZipEntryBytes> entries;
    std::string const input(reinterpret_cast<char const*>(data), size);
    // Takes at most 64 names; empty ones are skipped and do not count. For the four bytes a, 0, 0,
    // b the starts are 0, 2, 3 and 5: "a" is stored with content "0", the empty name is dropped,
    // and "b" gets content "1".
    for (size_t start = 0; start <= input.size() && entries.size() < 64;)
    {
        auto end = input.find('\0', start);
        // The last name needs no closing zero. Here end becomes the input's size, so the next
        // start lies one past it and the loop stops.
        if (end == std::string::npos)
            end = input.size();
        auto name = input.substr(start, end - start);
        if (!name.empty())
        {
            // info.json gets an object, so that the bundle's readers get past it.
            auto content =
                name == "info.json" ? std::string(R"({"id":"f","name":"F"})") : std::to_string(entries.size());
            entries.push_back({ std::move(name), std::move(content) });
        }
        start = end + 1;
    }
    if (entries.empty())
        return;
    auto const bytes = testing_support::zipBytes(entries);
    auto const archive = writeScratch("input.zip", static_cast<uint8_t const*>(bytes.getData()), bytes.getSize());
    // Clears what an earlier input may have left and makes sure out() exists before the first
    // reader writes.
    checkAndEmpty();

    std::atomic<double> progress { 0.0 };
    vantelo::ui::DownloadManager::unpackStyles(archive, progress, 1 << 20);
    // Run between the two readers, so that a bad file is reported right after the one that wrote
    // it and the second starts from empty folders.
    checkAndEmpty();

    // Needed again because the check above has just removed everything below out().
    out().getChildFile("bundles").createDirectory();
    (void) vantelo::BundleImport::readName(archive);
    // Declared before the import, which keeps a bare pointer to it, so it is destroyed after the
    // import.
    FolderSampler sampler;
    vantelo::BundleImport import;
    import.m_file = archive;
    import.m_name = "F";
    import.m_pSamplerClient = &sampler;
    import.run(nullptr);
    // The error text may quote entry names, and checkAndEmpty() looks only at files, so it is
    // tested on its own.
    check(kormi::isWellFormed(import.m_error), "an error message that is not UTF-8");
    checkAndEmpty();
}
