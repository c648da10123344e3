#pragma once

#include "kormi/Highlander.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace juce
{
class AudioProcessorEditor;
} // namespace juce

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix
{
class PluginProcessor;

namespace Settings
{
class Manager;
} // namespace Settings

/** The roots that stored paths are resolved against. Any other value names no root. */
enum class Resource : int32_t
{
    Library = 0, // "Library" under the working directory: instrument files
    Samples = 1, // the samples directory: audio files and monolithic containers
    SampleMaps = 2, // "SampleMaps" under the working directory
    Logs = 3, // "Logs" under the working directory: "log.txt"
};

/*  The process-wide core of the plug-in, shared by every plug-in instance of a host
    process: the settings, the audio formats every sample is read through, the
    working folders, the log, the clipboard and the script host, and the list of live
    processors.

    The first processor creates it through join() and the last one to leave() deletes
    it; both run on the host's message thread. The reading operations
    (createReaderFor, toRelative, toAbsolute, the folders) may run on worker threads.

    Audio-format ids are indices into m_formatManager and are stored in monolithic
    containers: 0 WAV, 1 AIFF, 2 FLAC, 3 KORG ".ksf", -1 none.
*/
class lib : public Highlander<lib>
{
public:
    /** Made by the processors that register: the clipboard and the script host,
        created with the library and deleted before it (the script host first). Unset
        hooks give the built-in ones. */
    struct Hooks
    {
        std::function<std::shared_ptr<void>()> createClipboard;
        std::function<std::shared_ptr<void>()> createScriptHost;
        /** Applies the stored zoom percentage (not 100) to the views; the library calls
            it when it starts, after reading its settings. Set by the views
            (ui::registerEditorFactory). */
        std::function<void(int percent)> applyZoom;
    };
    static Hooks& hooks();

    /** Makes a processor's editor; set by the plug-in's entry point (and by tests), as
        the views live apart from the engine. Unset, or a null editor: the processor
        shows its placeholder. Message thread. */
    using EditorFactory = std::function<juce::AudioProcessorEditor*(PluginProcessor&)>;
    static EditorFactory& editorFactory();

    lib();
    ~lib() override;

    /** Registers a processor, creating the library when none lives. */
    static lib& join(PluginProcessor* processor);

    /** Removes every entry of the processor; deletes the library when none is left. */
    static void leave(PluginProcessor* processor);

    /** A reader for the file, read through a memory mapping; the caller owns it. Null
        when no format reads the file. */
    juce::AudioFormatReader* createReaderFor(juce::File const& file);

    /** A reader owning the stream, trying preferredFormat first (-1, or an index past
        the formats: no preference). Null when no format reads it, the stream then
        deleted; a null stream gives null. */
    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, int preferredFormat);

    /** The stored form of a file under the resource's root: "/" for the root itself,
        "/A/b.wav" below it, "" for a file outside it. */
    juce::String toRelative(juce::File const& file, Resource resource) const;

    /** The file a stored path names under the resource's root. An empty text, or one
        that would leave the root (".." components, an absolute or home path), gives
        an empty file: stored paths come from files anyone may hand us. */
    juce::File toAbsolute(juce::String const& text, Resource resource) const;

    /** The folder of the resource; an empty file for a value that names no root. */
    juce::File getRoot(Resource resource) const;

    /** The samples folder; replaced at run time by the editor in one exchange. */
    juce::File getSamplesDirectory() const;
    void setSamplesDirectory(juce::File const& folder);

    /** The index of the first format that handles the file's name, or -1. */
    int formatIndexFor(juce::File const& file) const;

    juce::AudioFormatManager m_formatManager;
    juce::File m_workingDirectory;
    std::vector<PluginProcessor*> m_processors;

private:
    void printBanner() const;

    std::unique_ptr<Settings::Manager> m_pSettings;
    std::shared_ptr<void> m_clipboard;
    std::shared_ptr<void> m_js;
    juce::File m_samplesDirectory;
    mutable juce::SpinLock m_samplesLock;

    JUCE_DECLARE_NON_COPYABLE(lib)
};
} // namespace ombrix
