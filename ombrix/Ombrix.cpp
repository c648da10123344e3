/*
 * Sets up and tears down the state that all processors of a process share, and turns files into
 * readers and stored paths. join() builds the library around its first processor: settings first,
 * then formats, clipboard, script host, folders and log. leave() undoes this with the last one.
 * Both createReaderFor() overloads end in tryFormats(), which takes over the stream: it ends up
 * owned by the returned reader or deleted. toRelative() and toAbsolute() are inverses for files
 * under a root, both starting from getRoot().
 */
#include "ombrix/Ombrix.h"

#include "ombrix/Clipboard.h"
#include "ombrix/js.h"

#include "kormi/InputMemoryMappedStream.h"
#include "kormi/KorgAudioFormat.h"
#include "kormi/audio/GuardedWavOpener.h"
#include "ombrix/Log.h"
#include "ombrix/HostLink.h"
#include "ombrix/Settings.h"

#include <algorithm>
#include <iostream>

namespace ombrix
{
namespace
{
// Has to match the number of registerFormat() calls in the constructor. With 4, a preferred index
// of 4 counts as no preference, so a format added at the end is never preferred until this grows
// too.
constexpr int kNumFormats = 4;

/*  Asks every format in index order, putting the stream back after each refusal. A WAVE
    stream passes kormi::GuardedWavOpener's check first: JUCE's WAV reader allocates
    whatever its chunks declare (a "smpl" chunk of gigabytes in a few bytes).
*/
juce::AudioFormatReader* tryFormats(juce::AudioFormatManager& formats, juce::InputStream* stream, juce::int64 position,
                                    int first)
{
    if (auto const checked = kormi::GuardedWavOpener::check(*stream); checked.failed())
    {
        log().error("Cannot read a sample: {0}", checked.getErrorMessage().toStdString());
        delete stream;
        return nullptr;
    }
    auto attempt = [&](int index) -> juce::AudioFormatReader* {
        // Passing false keeps a refusing format from deleting the stream, which the next format
        // still needs. The position is put back because a refusal may come after header bytes were
        // read.
        if (auto* reader = formats.getKnownFormat(index)->createReaderFor(stream, false))
            return reader;
        stream->setPosition(position);
        return nullptr;
    };
    // The preference changes only who is asked first. With first = 2 the order is 2, 0, 1, 2, 3,
    // so a wrong stored id still finds the right reader.
    if (first >= 0)
        if (auto* reader = attempt(first))
            return reader;
    for (int index = 0; index < formats.getNumKnownFormats(); ++index)
        if (auto* reader = attempt(index))
            return reader;
    delete stream;
    return nullptr;
}
} // namespace

lib::Hooks& lib::hooks()
{
    // Made on first use, so hooks can be set before any library exists, and they outlast each
    // library for the next one to use.
    static Hooks hooks;
    return hooks;
}

lib::EditorFactory& lib::editorFactory()
{
    static EditorFactory factory;
    return factory;
}

lib::lib()
{
    m_pSettings = std::make_unique<Settings::Manager>();

    int const zoom = Settings::getValue(Settings::ui_zsf);
    if (zoom != 100 && hooks().applyZoom)
        hooks().applyZoom(zoom);

    // The order of these calls is the format id stored in containers. Inserting or reordering a
    // format would make existing ids name another one; new formats go last.
    m_formatManager.registerFormat(new juce::WavAudioFormat(), true);
    m_formatManager.registerFormat(new juce::AiffAudioFormat(), false);
    m_formatManager.registerFormat(new juce::FlacAudioFormat(), false);
    m_formatManager.registerFormat(new kormi::KorgAudioFormat(), false);

    // The hooks are consulted just once, here; setting one later has no effect on a library that
    // already lives.
    if (hooks().createClipboard)
        m_clipboard = hooks().createClipboard();
    else
        m_clipboard = std::make_shared<Clipboard>();
    if (hooks().createScriptHost)
        m_js = hooks().createScriptHost();
    else
        m_js = std::make_shared<js>();

    m_workingDirectory = Settings::getOptions().getDefaultFile().getParentDirectory();

    auto const stored = Settings::getValue(Settings::lib_samples_directory).toString();
    // A stored path that is empty or relative is not used: the default "Samples" folder takes its
    // place and is written back to the settings.
    auto samples = juce::File::isAbsolutePath(stored) ? juce::File(stored) : juce::File();
    if (samples == juce::File())
    {
        samples = m_workingDirectory.getChildFile("Samples");
        Settings::Manager::setValue(Settings::lib_samples_directory, samples.getFullPathName());
    }
    setSamplesDirectory(samples);

    // Failures are left to the file operations that later need these folders.
    for (auto const& folder :
         { m_workingDirectory, m_workingDirectory.getChildFile("Library"),
           m_workingDirectory.getChildFile("SampleMaps"), samples, m_workingDirectory.getChildFile("Logs") })
        (void) folder.createDirectory();

    printBanner();
    // Comes after the loop above, which creates the "Logs" folder that the log file lies in.
    startLog(getRoot(Resource::Logs).getChildFile("log.txt"));

    log().info("Working Directory: {0}", m_workingDirectory.getFullPathName().toStdString());
    log().info("Read Ahead Implementation = {0}", static_cast<int>(Settings::getValue(Settings::lib_read_ahead_impl)));
}

lib::~lib()
{
    m_pSettings.reset(); // not saved
    m_js.reset();
    m_clipboard.reset();
    m_processors.clear();
    m_formatManager.clearFormats();
}

lib& lib::join(PluginProcessor* processor)
{
    // The check and the creation run outside the lock, so they rely on join() and leave() sharing
    // one thread. The lock guards only the list. A processor that joins twice is listed twice, and
    // one leave() removes both entries.
    auto* library = instance();
    if (library == nullptr)
        library = new lib();
    {
        std::lock_guard<std::mutex> guard(liveProcessorsLock());
        library->m_processors.push_back(processor);
    }
    refreshHostLink();
    return *library;
}

void lib::leave(PluginProcessor* processor)
{
    auto* library = instance();
    if (library == nullptr)
        return;
    // Decided under the lock but acted on after it, once the host link is gone as well.
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(liveProcessorsLock());
        auto& list = library->m_processors;
        list.erase(std::remove(list.begin(), list.end(), processor), list.end());
        empty = list.empty();
    }
    // The link goes with its processor, before the processor's host may.
    forgetHostLink(processor);
    if (empty)
        delete library;
}

void lib::printBanner() const
{
    juce::String const stars = juce::String::repeatedString("*", 81);
    // Both paddings are chosen so that a row is as wide as the 81 stars: the first text has 22
    // characters, and 2 + 28 + 22 + 27 + 2 = 81.
    auto line = [](int before, char const* text, int after) {
        return "**" + juce::String::repeatedString(" ", before) + text + juce::String::repeatedString(" ", after)
               + "**\n";
    };
    std::cout << "\n\n"
              << stars << "\n"
              << line(28, "Kormion Ombrix Sampler", 27) << line(25, "Inner Troubleshooting Logger", 24) << stars
              << "\n\n"
              << std::flush;
}

juce::File lib::getSamplesDirectory() const
{
    // Returns a copy made under the lock, so a worker thread never sees the path half replaced by
    // setSamplesDirectory().
    juce::SpinLock::ScopedLockType lock(m_samplesLock);
    return m_samplesDirectory;
}

void lib::setSamplesDirectory(juce::File const& folder)
{
    juce::SpinLock::ScopedLockType lock(m_samplesLock);
    m_samplesDirectory = folder;
}

juce::File lib::getRoot(Resource resource) const
{
    switch (resource)
    {
        case Resource::Library: return m_workingDirectory.getChildFile("Library");
        case Resource::Samples: return getSamplesDirectory();
        case Resource::SampleMaps: return m_workingDirectory.getChildFile("SampleMaps");
        case Resource::Logs: return m_workingDirectory.getChildFile("Logs");
    }
    return {};
}

int lib::formatIndexFor(juce::File const& file) const
{
    for (int index = 0; index < m_formatManager.getNumKnownFormats(); ++index)
        if (m_formatManager.getKnownFormat(index)->canHandleFile(file))
            return index;
    return -1;
}

juce::AudioFormatReader* lib::createReaderFor(juce::File const& file)
{
    auto* stream = new kormi::InputMemoryMappedStream(file);
    return tryFormats(m_formatManager, stream, stream->getPosition(), -1);
}

juce::AudioFormatReader* lib::createReaderFor(juce::InputStream* stream, int preferredFormat)
{
    if (stream == nullptr)
        return nullptr;
    if (preferredFormat >= juce::jmin(kNumFormats, m_formatManager.getNumKnownFormats()))
        preferredFormat = -1; // names no registered format
    return tryFormats(m_formatManager, stream, stream->getPosition(), preferredFormat);
}

juce::String lib::toRelative(juce::File const& file, Resource resource) const
{
    auto const root = getRoot(resource);
    if (root == juce::File())
        return {};
    if (file == root)
        return "/";
    if (!file.isAChildOf(root))
        return {};
    return "/" + file.getRelativePathFrom(root).replaceCharacter('\\', '/');
}

juce::File lib::toAbsolute(juce::String const& text, Resource resource) const
{
    auto const root = getRoot(resource);
    if (text.isEmpty() || root == juce::File())
        return {};
    // Dropped without being looked at: "/A/b.wav" leaves "A/b.wav", while "A/b.wav" leaves
    // "/b.wav", which is refused below.
    auto const rest = text.substring(1); // the separator toRelative put first
    if (rest.isEmpty())
        return root;
    if (juce::File::isAbsolutePath(rest) || rest.startsWithChar('/'))
        return {};
    for (auto const& component : juce::StringArray::fromTokens(rest, "/", ""))
        if (component == "..")
            return {};
    auto const file = root.getChildFile(rest);
    // Checks the resolved path once more, whatever the tests on the text let through.
    if (file != root && !file.isAChildOf(root))
        return {};
    return file;
}
} // namespace ombrix
