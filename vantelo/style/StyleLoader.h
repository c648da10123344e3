#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kormi
{
class InMemory;
} // namespace kormi

namespace vantelo
{
class Style;

/*  Turns a style file into a Style: the one place that decides where a style comes
    from and in which order its sources are consulted.

    load() is a choice of a style to play: the style preloaded into the cache for the
    same, unchanged file (taken, so the cache is empty afterwards), else the style
    editor's own open copy of the file (unsaved edits included, the very object), else a
    fresh read. preload() reads the file into the cache for the next load(). read() is
    the fresh read alone, for callers that keep their own copies or must not see the
    editor's (songs, the remote model without a main window, the editor's backups).

    What the style holds that is the caller's business (pads, preselected presets,
    instruments that cannot be mapped) is left to the caller.

    Message thread only: the cache has no lock and the read shows the progress window.
*/
class StyleLoader
{
public:
    /*  The style editor's open documents. The engine cannot see the editor: the
        application answers for it through the explorer host its main window makes.
    */
    class IEditorCopies
    {
    public:
        virtual ~IEditorCopies() = default;
        /** The style of the first open style-editor document of that file, or null. */
        virtual std::shared_ptr<Style> editorStyleOf(juce::File const& file) const = 0;
    };

    /** Whether a read runs under the progress window "Loading style <file name>". */
    enum class Progress
    {
        shown,
        silent
    };

    /** What a read does with an audio style (".vast"): refuse it with a logged error,
        or hand it to the audio style reader (which loads none yet). */
    enum class AudioStyles
    {
        refused,
        read
    };

    /** Either may be null, and that source is then skipped. Neither is owned; both
        outlive the loader. */
    StyleLoader(kormi::InMemory* cache, IEditorCopies const* editorCopies) noexcept;

    /** The cache's style for the file, else the editor's copy, else read(file); null
        when none has it and the file cannot be read (logged). */
    std::shared_ptr<Style> load(juce::File const& file) const;

    /** read(file) kept in the cache for the next load of the same, unchanged file;
        false when it cannot be read (logged), the cache left as it was. */
    bool preload(juce::File const& file) const;

    /** A new style read from the file; null when it cannot be read or the read was
        cancelled (the reader logs why) and for a refused audio style (logged). The
        style's last reference is dropped on the message thread. */
    static std::shared_ptr<Style> read(juce::File const& file, Progress progress = Progress::shown,
                                       AudioStyles audioStyles = AudioStyles::refused);

private:
    kormi::InMemory* m_pCache;
    IEditorCopies const* m_pEditorCopies;
};
} // namespace vantelo
