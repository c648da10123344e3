#include "vantelo/resources/Resource.h"

#include "kormi/Strings.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/Options.h"

#include <atomic>

namespace vantelo
{
thread_local juce::String const* Resource::m_bundleScope = nullptr;

namespace
{
constexpr char const* kPolvanePrefix = "@/Polvane";
constexpr char const* kBundlePrefix = "@/Bundle";

std::atomic<Resource::IBundleResolver*> gBundleResolver { nullptr };

constexpr char const* kNames[Resource::kCount] = {
    "style", "preset", "program",    "program lh1", "program rh1", "program rh3", "program rh2", "program gm", "",
    "song",  "audio",  "audio loop", "pattern",     "bank",        "lyrics",      "pad",         "bundle",
};

/** The directory option of each kind (kinds 7 and 8 derive from the programs folder). */
constexpr unsigned kDirectoryOption[Resource::kCount] = {
    Settings::Id::styles_directory,   Settings::Id::presets_directory,  Settings::Id::programs_directory,
    Settings::Id::programs_directory, Settings::Id::programs_directory, Settings::Id::programs_directory,
    Settings::Id::programs_directory, Settings::Id::programs_directory, Settings::Id::programs_directory,
    Settings::Id::songs_directory,    Settings::Id::audio_directory,    Settings::Id::audio_loops_directory,
    Settings::Id::patterns_directory, Settings::Id::banks_directory,    Settings::Id::lyrics_directory,
    Settings::Id::pads_directory,     Settings::Id::bundles_directory,
};

bool isValid(int type)
{
    return type >= 0 && type < Resource::kCount;
}

bool isProgramKind(Resource::Type type)
{
    return type >= Resource::Program && type <= Resource::ProgramRH2;
}

/** An absolute path with "." and ".." resolved (never above the root), no doubled or
    trailing separators. */
juce::String normalise(juce::String const& path)
{
    juce::StringArray parts;
    parts.addTokens(path, "/", {});
    juce::StringArray kept;
    for (auto const& part : parts)
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            if (!kept.isEmpty())
                kept.remove(kept.size() - 1);
            continue;
        }
        kept.add(part);
    }
    return "/" + kept.joinIntoString("/");
}

/** When path is base or lies below it, sets rest to what follows base ("" for base itself). */
bool within(juce::String const& path, juce::String const& base, juce::String& rest)
{
    if (base.isEmpty())
        return false;
    if (path == base)
    {
        rest = {};
        return true;
    }
    auto const prefix = base.endsWithChar('/') ? base : base + "/";
    if (!path.startsWith(prefix))
        return false;
    rest = path.substring(prefix.length() - 1);
    return true;
}

/** The stored tail of a path: rest ("/" when empty), ending with "/" for an existing folder. */
juce::String storedTail(juce::String const& rest, juce::File const& file)
{
    auto tail = rest.isEmpty() ? juce::String("/") : rest;
    if (file.isDirectory() && !tail.endsWithChar('/'))
        tail << "/";
    return tail;
}

juce::String pathOf(juce::File const& file)
{
    return file.getFullPathName().replaceCharacter('\\', '/');
}

/** Matches a prefix only as a whole path step: "@/Bundle" or "@/Bundle/...". */
bool hasPrefix(juce::String const& text, char const* prefix)
{
    return text.startsWith(prefix)
           && (text.length() == juce::String(prefix).length() || text[juce::String(prefix).length()] == '/');
}
} // namespace

juce::String Resource::toString(int type)
{
    return isValid(type) ? juce::String(kNames[type]) : juce::String();
}

Resource::Type Resource::fromString(juce::String const& name)
{
    if (name.isEmpty())
        return Unknown;
    for (int type = 0; type < kCount; ++type)
        if (name == kNames[type])
            return static_cast<Type>(type);
    if (name == "program lh2")
        return ProgramRH3;
    if (name == "recording")
        return Audio;
    if (name == "chords progression")
        return Pattern;
    return Unknown;
}

juce::File Resource::workingDirectory(Type type)
{
    if (!isValid(type))
        return {};
    auto const text = Settings::getString(kDirectoryOption[type]);
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return {};
    juce::File const folder(text);
    if (type == ProgramGM)
        return folder.getChildFile("GM Maps");
    if (type == ProgramGeneric)
        return folder.getChildFile("Generic Maps");
    return folder;
}

Resource::Type Resource::type(juce::File const& file)
{
    std::array<juce::String, kCount> directories;
    for (int kind = 0; kind < kCount; ++kind)
        directories[static_cast<size_t>(kind)] = pathOf(workingDirectory(static_cast<Type>(kind)));

    if (file == juce::File())
        return Unknown;
    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        auto const path = pathOf(folder);
        for (int kind = 0; kind < kCount; ++kind)
            if (directories[static_cast<size_t>(kind)].isNotEmpty()
                && path.equalsIgnoreCase(directories[static_cast<size_t>(kind)]))
                return static_cast<Type>(kind);
        if (folder.isRoot() || folder == juce::File())
            return Unknown;
    }
}

void Resource::supportedFileExtensions(Type type, juce::StringArray& extensions)
{
    static char const* const audio[] = { ".wav", ".ogg", ".flac", ".aiff" };
    switch (type)
    {
        case Style: extensions.addArray(juce::StringArray { ".mid", ".pmid", ".sty", ".prs" }); break;
        case Preset:
        case Program:
        case ProgramLH1:
        case ProgramRH1:
        case ProgramRH3:
        case ProgramRH2:
        case Pattern:
        case Bank: extensions.addArray(juce::StringArray { ".json", ".pjson" }); break;
        case Song: extensions.addArray(juce::StringArray { ".yaml", ".pyaml", ".yml" }); break;
        case Audio:
        case AudioLoop: extensions.addArray(juce::StringArray(audio, 4)); break;
        case Lyrics: extensions.add(".*"); break;
        case Pad:
            extensions.addArray(juce::StringArray { ".mid", ".pmid" });
            extensions.addArray(juce::StringArray(audio, 4));
            break;
        case Unknown:
        case ProgramGM:
        case ProgramGeneric:
        case Bundle: break;
    }
}

bool Resource::isFactory(Type type, juce::File const& file)
{
    juce::String rest;
    if (!within(pathOf(file), pathOf(workingDirectory(type)), rest))
        return false;
    juce::StringArray steps;
    steps.addTokens(rest, "/", {});
    steps.removeEmptyStrings();
    if (!steps.isEmpty())
        steps.remove(steps.size() - 1); // the file's own name
    for (auto const& step : steps)
        if (step.equalsIgnoreCase("factory"))
            return true;
    return false;
}

juce::File Resource::relativeToAbsolute(Type type, juce::String const& stored)
{
    // A stored path comes from a file or a peer: bytes that are not UTF-8 would be read
    // past their end by the path code below.
    auto const text = kormi::wellFormed(stored).replaceCharacter('\\', '/');

    if (hasPrefix(text, kPolvanePrefix))
        return juce::File(normalise(pathOf(getPolvaneDirectory()) + "/" + text.substring(9)));

    if (hasPrefix(text, kBundlePrefix))
    {
        auto const rest = text.substring(8).trimCharactersAtStart("/");
        auto const id = rest.upToFirstOccurrenceOf("/", false, false);
        auto* resolver = getBundleResolver();
        if (id.isEmpty() || resolver == nullptr)
            return {};
        auto const folder = resolver->bundleFolder(id, type);
        if (folder == juce::File())
            return {};
        return juce::File(normalise(pathOf(folder) + "/" + rest.fromFirstOccurrenceOf("/", false, false)));
    }

    auto const directory = workingDirectory(type);
    if (directory == juce::File())
        return {};
    return juce::File(normalise(pathOf(directory) + "/" + text));
}

juce::String Resource::absoluteToRelative(Type type, juce::File const& file)
{
    auto const path = pathOf(file);
    if (path.isEmpty() || !isValid(type))
        return {};

    juce::String rest;
    if (within(path, pathOf(workingDirectory(type)), rest))
    {
        auto const tail = storedTail(rest, file);
        if (m_bundleScope != nullptr && m_bundleScope->isNotEmpty() && !isFactory(type, file))
            return juce::String(kBundlePrefix) + "/" + *m_bundleScope + tail;
        return tail;
    }

    if (isProgramKind(type) && within(path, pathOf(getPolvaneDirectory()), rest))
        return juce::String(kPolvanePrefix) + storedTail(rest, file);

    juce::String id;
    juce::File folder;
    if (auto* resolver = getBundleResolver();
        resolver != nullptr && resolver->findBundle(file, type, id, folder) && within(path, pathOf(folder), rest))
        return juce::String(kBundlePrefix) + "/" + id + storedTail(rest, file);

    return {};
}

bool Resource::isContained(Type type, juce::File const& file)
{
    auto const path = pathOf(file);
    if (path.isEmpty() || !isValid(type))
        return false;
    juce::String rest;
    if (within(path, pathOf(workingDirectory(type)), rest) || within(path, pathOf(getPolvaneDirectory()), rest))
        return true;
    juce::String id;
    juce::File folder;
    auto* resolver = getBundleResolver();
    return resolver != nullptr && resolver->findBundle(file, type, id, folder) && within(path, pathOf(folder), rest);
}

Resource::BundleScope::BundleScope(juce::String bundleId) : m_id(std::move(bundleId)), m_pPrevious(m_bundleScope)
{
    m_bundleScope = &m_id;
}

Resource::BundleScope::~BundleScope()
{
    m_bundleScope = m_pPrevious;
}

juce::String Resource::bundleScope()
{
    return m_bundleScope != nullptr ? *m_bundleScope : juce::String();
}

void Resource::setBundleResolver(IBundleResolver* resolver) noexcept
{
    gBundleResolver.store(resolver);
}

Resource::IBundleResolver* Resource::getBundleResolver() noexcept
{
    return gBundleResolver.load();
}
} // namespace vantelo
