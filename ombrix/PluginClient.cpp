// The plug-in's side of the direct link to Vantelo: folders, instruments by stored
// path, package import, and the enumeration and streaming of an instrument's files.

#include "ombrix/PluginProcessor.h"
#include "kormi/Strings.h"

#include <cstring>

#include "ombrix/Log.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Packages.h"

#include <sys/stat.h>

#include <atomic>
#include <stdexcept>

namespace ombrix
{
namespace
{
/** One enumeration of an instrument's files: maps first, then samples files. */
struct BundleWorker : Instrument
{
    // bundle_begin fills both lists through findDepenencies. They stay empty for an instrument
    // stored under the factory folder.
    std::vector<juce::File> maps;
    std::vector<juce::File> samples;
    std::size_t nextMap = 0;
    std::size_t nextSamples = 0;
};

/** The one open enumeration of the process; one caller at a time. */
std::atomic<BundleWorker*> pBundleWorker { nullptr };

void writeText(juce::String const& text, char* buffer, int size)
{
    ipc::copyText(text.toRawUTF8(), buffer, size);
}

juce::String fromUtf8(char const* text)
{
    // The host is another process: its text is checked as any outside bytes are.
    return text == nullptr ? juce::String() : kormi::textFromBytes(text, std::strlen(text));
}

/** One byte per character (128..255 are U+0080..U+00FF). */
juce::String fromBytes(char const* text)
{
    juce::String result;
    // The unsigned cast matters: byte 0xE9 becomes U+00E9, while a signed char would first turn
    // into a negative number. Null gives an empty string.
    if (text != nullptr)
        for (auto const* p = reinterpret_cast<unsigned char const*>(text); *p != 0; ++p)
            result += static_cast<juce::juce_wchar>(*p);
    return result;
}

long long modificationMillis(juce::File const& file)
{
    struct stat info
    {};
    // A failed stat gives 0, so a caller has to read 0 as "time unknown".
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    // The seconds are widened before the multiplication so that it runs in 64 bits. 12 s and
    // 345678901 ns give 12000 + 345 = 12345.
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// The cast is valid only because bundle_create_stream converts to juce::InputStream* before the
// pointer becomes void*. A derived pointer stored directly could have another address.
juce::InputStream* asStream(void* handle)
{
    return static_cast<juce::InputStream*>(handle);
}
} // namespace

void PluginProcessor::get_working_directory(char* buffer, int size)
{
    auto* library = lib::instance();
    writeText(library != nullptr ? library->m_workingDirectory.getFullPathName() : juce::String(), buffer, size);
}

void PluginProcessor::get_directory_of(int code, char* buffer, int size)
{
    auto* library = lib::instance();
    juce::String path;
    // The range is tested before the cast to Resource; code 4, for example, or a null library
    // leaves the path empty.
    if (library != nullptr && code >= 0 && code <= 3)
        path = library->getRoot(static_cast<Resource>(code)).getFullPathName();
    writeText(path, buffer, size);
}

void PluginProcessor::set_instrument(char const* storedPath)
{
    auto const path = fromUtf8(storedPath);
    auto* library = lib::instance();
    // Without a library the default File has an empty path, so the next test rejects it and the
    // current instrument stays.
    auto const file = library != nullptr ? library->toAbsolute(path, Resource::Library) : juce::File();
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        log().critical("set_instrument FAILED: {0}", path.toStdString());
        return;
    }
    // The new object is initialised and read completely before setInstrument publishes it, so
    // blocks rendered meanwhile go on using the old one.
    auto next = std::make_shared<Instrument>();
    next->initialise();
    next->read(file);
    setInstrument(std::move(next));
}

bool PluginProcessor::import_native(char const* package, char const* folder, double* progress)
{
    // Only success or failure reaches the caller; the result's error message is dropped here.
    return Importer::native(juce::File(fromUtf8(package)), juce::File(fromUtf8(folder)), nullptr, progress).wasOk();
}

void PluginProcessor::oinst_file(char* buffer, int size) const
{
    // The local shared pointer keeps the instrument alive while its path is read, even if another
    // thread replaces it now.
    auto const current = instrument();
    writeText(current != nullptr ? current->file.getFullPathName() : juce::String(), buffer, size);
}

bool PluginProcessor::bundle_begin(char const* data, int size)
{
    // Ends an enumeration left open, since storing the new worker would otherwise leak the old
    // one.
    bundle_end();
    auto* worker = new BundleWorker();
    pBundleWorker.store(worker);
    // Set before initialise and read, so that both run with the option on.
    worker->options |= Instrument::noReadAhead;
    worker->initialise();
    try
    {
        worker->read(data, size);
    }
    catch (std::runtime_error const&)
    {
        // Cleared before the delete, so that the global pointer does not hold a freed address.
        pBundleWorker.store(nullptr);
        delete worker;
        return false;
    }
    auto* library = lib::instance();
    auto const stored = library != nullptr ? library->toRelative(worker->file, Resource::Library) : juce::String();
    // Such an instrument counts as opened but lists nothing: the first bundle_next_file returns
    // false with empty text.
    if (stored.startsWith("/(0) Polvane Audio/(0) Factory"))
        return true;
    worker->findDepenencies(worker->maps, worker->samples, true);
    return true;
}

bool PluginProcessor::bundle_next_file(char* buffer, int size, int& kind)
{
    // Emptied first so that the caller can tell two kinds of false apart: empty text means the end
    // or no open enumeration, other text names a missing file.
    writeText({}, buffer, size);
    auto* worker = pBundleWorker.load();
    auto* library = lib::instance();
    if (worker == nullptr || library == nullptr)
        return false;
    // With two maps and three samples files, all present, calls 1 and 2 give kind 0, calls 3 to 5
    // give kind 1, and the sixth returns false. kind is written only on success.
    if (worker->nextMap < worker->maps.size())
    {
        auto const& f = worker->maps[worker->nextMap];
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
        {
            writeText(f.getFileName(), buffer, size);
            kind = 0;
            ++worker->nextMap;
            return true;
        }
        writeText("Missing resource samples map " + library->toRelative(f, Resource::SampleMaps), buffer, size);
        return false;
    }
    if (worker->nextSamples < worker->samples.size())
    {
        auto const& f = worker->samples[worker->nextSamples++];
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
        {
            writeText(f.getFileName(), buffer, size);
            kind = 1;
            return true;
        }
        writeText("Missing resource samples " + library->toRelative(f, Resource::Samples), buffer, size);
        return false;
    }
    return false;
}

void PluginProcessor::bundle_end()
{
    // The exchange takes and clears the pointer in one step, so a second call gets null, and
    // deleting null does nothing.
    delete pBundleWorker.exchange(nullptr);
}

// The caller owns the returned stream and ends it with budle_stream_delete. Null means that no
// stream could be opened.
void* PluginProcessor::bundle_create_stream(int kind, char const* nameText, long long& modificationTime,
                                            char const* keyText)
{
    auto* library = lib::instance();
    auto const name = fromBytes(nameText);
    juce::File file;
    // An absolute path to an existing file is used as it is and needs no library. Other names are
    // looked up with a leading slash under the folder that kind selects.
    if (name.isNotEmpty() && juce::File::isAbsolutePath(name) && juce::File(name).existsAsFile())
        file = juce::File(name);
    else if (library == nullptr)
        return nullptr;
    else if (kind == 0)
        file = library->toAbsolute("/" + name, Resource::SampleMaps);
    else if (kind == 1)
        file = library->toAbsolute("/" + name, Resource::Samples);
    else
        return nullptr;
    // Still needed here because the absolute-path branch does not look at kind.
    if (kind != 0 && kind != 1)
        return nullptr;
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return nullptr;

    modificationTime = modificationMillis(file);
    // A samples map, or any file requested without a key, is streamed as stored.
    if (kind == 0 || keyText == nullptr)
        return static_cast<juce::InputStream*>(new juce::FileInputStream(file));
    bool hintsOk = false;
    // A samples file that is not encrypted yet goes through a stream built with the key text,
    // whose bytes are taken one per character.
    if (!Monolithic::isEncrypted(file, &hintsOk))
        return static_cast<juce::InputStream*>(new Monolithic::EnrypterStream(file, fromBytes(keyText)));
    // An already encrypted file is passed on unchanged, but only if the check also set hintsOk;
    // otherwise the caller gets null.
    if (hintsOk)
        return static_cast<juce::InputStream*>(new juce::FileInputStream(file));
    return nullptr;
}

long long PluginProcessor::bundle_stream_get_total_length(void* stream)
{
    return stream != nullptr ? asStream(stream)->getTotalLength() : 0;
}

long long PluginProcessor::bundle_stream_get_position(void* stream)
{
    return stream != nullptr ? asStream(stream)->getPosition() : 0;
}

bool PluginProcessor::bundle_stream_set_position(void* stream, long long position)
{
    return stream != nullptr && asStream(stream)->setPosition(position);
}

bool PluginProcessor::budle_stream_is_exhausted(void* stream)
{
    // A null stream counts as exhausted, so a loop that reads until the end stops at once.
    return stream == nullptr || asStream(stream)->isExhausted();
}

int PluginProcessor::budle_stream_read(void* stream, void* buffer, int count)
{
    return stream != nullptr && buffer != nullptr && count > 0 ? asStream(stream)->read(buffer, count) : 0;
}

void PluginProcessor::budle_stream_delete(void* stream)
{
    // The concrete stream type does not matter here, because juce::InputStream has a virtual
    // destructor.
    delete asStream(stream);
}
} // namespace ombrix
