#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vantelo
{
/*  Resource kinds, their working directories and the stored form of resource paths.

    A stored path is relative to the working directory of its kind and begins with "/"
    ("/" alone is the working directory), or it begins with "@/Polvane" (the factory
    sound library, getPolvaneDirectory()) or "@/Bundle/<id>" (the kind's folder inside
    an installed bundle). Paths use "/" whatever the platform.

    Every function here is static and callable on any thread: working directories are
    read from the settings options, the bundle scope is per thread, and the bundle
    resolver must itself be safe to call from any converting thread.
*/
class Resource
{
public:
    enum Type : int
    {
        Unknown = -1,
        Style = 0,
        Preset = 1,
        Program = 2,
        ProgramLH1 = 3,
        ProgramRH1 = 4,
        ProgramRH3 = 5,
        ProgramRH2 = 6,
        ProgramGM = 7, // General MIDI program maps
        ProgramGeneric = 8, // generic (bank and program) maps; the kind has no name
        Song = 9,
        Audio = 10,
        AudioLoop = 11,
        Pattern = 12,
        Bank = 13,
        Lyrics = 14,
        Pad = 15,
        Bundle = 16,
    };

    static constexpr int kCount = 17;

    /** Every kind, in order. */
    static constexpr std::array<Type, kCount> Types = {
        Style, Preset, Program,   ProgramLH1, ProgramRH1, ProgramRH3, ProgramRH2, ProgramGM, ProgramGeneric,
        Song,  Audio,  AudioLoop, Pattern,    Bank,       Lyrics,     Pad,        Bundle,
    };

    /** One bit per kind, for kind filters; the program sub-kinds and maps have none. */
    static constexpr std::array<uint32_t, kCount> Bitwises = {
        0x1, 0x2, 0x4, 0, 0, 0, 0, 0, 0, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400,
    };

    /** The kind's stored name ("style", "program lh1", "" for kind 8); "" outside 0..16. */
    static juce::String toString(int type);

    /** The kind of a stored name, compared exactly (case matters), also accepting the
        older names "program lh2" (5), "recording" (10) and "chords progression" (12);
        Unknown (-1) for any other text, the empty text included. */
    static Type fromString(juce::String const& name);

    /** The kind's working directory from its directory option (kinds 7 and 8 are the
        "GM Maps" and "Generic Maps" folders of the programs directory). An empty file
        when the option is empty or not an absolute path; it need not exist. */
    static juce::File workingDirectory(Type type);

    /** The kind whose working directory is the nearest ancestor of the file, starting
        at its parent folder and comparing paths without regard to case; the lowest kind
        wins when several share a folder. Unknown when no working directory contains it. */
    static Type type(juce::File const& file);

    /** Appends the kind's file extensions, each with its leading dot, in the kind's order
        (a leading "p" marks the protected form; ".*" stands for every file). */
    static void supportedFileExtensions(Type type, juce::StringArray& extensions);

    /** True when the file lies below the kind's working directory inside a folder named
        "Factory" (any case). */
    static bool isFactory(Type type, juce::File const& file);

    /** The file a stored path names. "\\" reads as "/"; "@/Polvane..." resolves in the
        factory library, "@/Bundle/<id>..." in that bundle's folder for the kind (an
        empty file when no resolver knows the id); any other text is appended to the
        working directory. "." and ".." steps are resolved, so the result may lie
        outside: callers that must stay inside check isContained(). An empty file when
        the kind has no working directory. */
    static juce::File relativeToAbsolute(Type type, juce::String const& stored);

    /** The stored form of a file: inside the working directory, its rest from there
        ("/" for the directory itself), or "@/Bundle/<scope>" + rest while this thread
        holds a bundle scope and the file is not factory content; for program kinds
        (2..6) inside the factory library "@/Polvane" + rest; inside an installed bundle
        "@/Bundle/<id>" + rest. An existing folder ends with "/". "" for any other file. */
    static juce::String absoluteToRelative(Type type, juce::File const& file);

    /** True when the file is the kind's working directory or lies inside it, inside the
        factory library, or inside an installed bundle's folder for the kind. */
    static bool isContained(Type type, juce::File const& file);

    /** While one lives, absoluteToRelative on this thread writes the user files of the
        working directories in the bundle form of the given id. Scopes nest; each thread
        has its own, so a conversion on another thread never sees it. */
    class BundleScope
    {
    public:
        explicit BundleScope(juce::String bundleId);
        ~BundleScope();
        BundleScope(BundleScope const&) = delete;
        BundleScope& operator=(BundleScope const&) = delete;

    private:
        juce::String m_id;
        juce::String const* m_pPrevious;
    };

    /** The calling thread's bundle scope, "" when none. */
    static juce::String bundleScope();

    /** Finds installed bundles for path conversion; the bundle registry implements it
        and registers itself. Called on any thread that converts paths. */
    class IBundleResolver
    {
    public:
        virtual ~IBundleResolver() = default;
        /** The folder of the kind inside the installed bundle with that id (it need not
            exist), or an empty file when no bundle has the id. */
        virtual juce::File bundleFolder(juce::String const& id, Type type) const = 0;
        /** The installed bundle whose folder for the kind is or contains the file: sets
            its id and that folder and returns true; false when there is none. */
        virtual bool findBundle(juce::File const& file, Type type, juce::String& id, juce::File& folder) const = 0;
    };

    /** Registers the resolver (null unregisters). The caller keeps it alive until it is
        unregistered and no conversion still runs. */
    static void setBundleResolver(IBundleResolver* resolver) noexcept;
    static IBundleResolver* getBundleResolver() noexcept;

    /** The resource search service, implemented by the resource search window; it may be
        absent (m_pInstance null), and callers then skip the relocation. */
    class Search : public Highlander<Search>
    {
    public:
        ~Search() override = default;
        /** Looks the file's name without extension up among indexed resources of the
            kind: when exactly one matches, replaces file with it and returns true;
            otherwise returns false and leaves file alone. */
        virtual bool findMissingResource(Type type, juce::File& file) = 0;
    };

    class AESHandler; // AESDeffaultStreamHandler.h

private:
    static thread_local juce::String const* m_bundleScope;
};
} // namespace vantelo
