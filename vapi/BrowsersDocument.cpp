/*
 * Lets clients browse the application's folders, one browser record per kind of file, and turns
 * those records into JSON. A request names a browser and a folder; handle() unpacks it, and
 * listFolder() resolves the folder, refuses it unless it lies inside the roots of that kind, and
 * reads the entries the kind accepts. The disk is read without the server's lock, which is taken
 * only to swap the finished list into the shared record. A second, separate locking then notifies
 * the clients.
 */
#include "vapi/Server.h"

#include "kormi/WriterTemporary.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace vapi
{
namespace object
{
template <>
void toValue<std::vector<document::file>>(std::vector<document::file> const& r, Json& value, Allocator& allocator)
{
    if (!value.IsArray())
        value.SetArray();
    // The array is rebuilt in full each time; entries are not matched with earlier ones.
    value.Clear();
    value.Reserve((rapidjson::SizeType) r.size(), allocator);
    for (auto const& entry : r)
    {
        Json element(rapidjson::kObjectType);
        element.AddMember("is_directory", Json(entry.is_directory), allocator);
        // The path is copied through the allocator because listFolder() later swaps out the
        // strings it comes from. The member names are literals and need no copy.
        element.AddMember("relative_path",
                          Json(entry.relative_path.data(), (rapidjson::SizeType) entry.relative_path.size(), allocator),
                          allocator);
        value.PushBack(element, allocator);
    }
}

template <>
void toValue<document::browser_object>(document::browser_object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_currentDirectory, r.m_files);
}

template <>
void toValue<document::browsers::object>(document::browsers::object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_styles, r.m_programs, r.m_presets, r.m_banks, r.m_songs, r.m_audio, r.m_lyrics,
             r.m_patterns);
}
} // namespace object

namespace
{
namespace browsers_listing
{
namespace fs = std::filesystem;

// Resolves links and ".." and returns an empty string on failure, which withinAny() treats as
// outside. Without mustExist, the part of the path that does not exist is kept as written.
std::string canonicalOf(std::string const& path, bool mustExist)
{
    std::error_code error;
    auto const result = mustExist ? fs::canonical(path, error) : fs::weakly_canonical(path, error);
    return error ? std::string() : result.string();
}

// Compares text only, so both paths must be canonical already. The character after the prefix has
// to be a separator: "/data/styles" contains "/data/styles/a" but not "/data/styles2". A folder
// that ends in a slash, such as the root, needs no further one.
bool within(std::string const& path, std::string const& folder)
{
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool withinAny(std::string const& path, std::vector<std::string> const& folders)
{
    return !path.empty() && std::any_of(folders.begin(), folders.end(), [&](auto const& f) { return within(path, f); });
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower() is undefined for the negative values that
    // bytes of UTF-8 text can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char) std::tolower(c); });
    return text;
}

/** Calls f with the browser record of an id; false for an id that names none. */
template <class F>
bool withBrowser(document::browsers::object& b, int64_t id, F&& f)
{
    using o = document::browsers::object;
    // The comma operator discards what f returns, so true means that the id was known, not that f
    // succeeded.
    switch (id)
    {
        case o::styles::id: return f(b.m_styles, o::styles::kind), true;
        case o::programs::id: return f(b.m_programs, o::programs::kind), true;
        case o::presets::id: return f(b.m_presets, o::presets::kind), true;
        case o::banks::id: return f(b.m_banks, o::banks::kind), true;
        case o::songs::id: return f(b.m_songs, o::songs::kind), true;
        case o::audio::id: return f(b.m_audio, o::audio::kind), true;
        case o::lyrics::id: return f(b.m_lyrics, o::lyrics::kind), true;
        case o::patterns::id: return f(b.m_patterns, o::patterns::kind), true;
        default: return false;
    }
}
} // namespace browsers_listing
} // namespace

bool server::populateBrowser(document::browser_object& browser, int kind, std::string const& directory)
{
    return listFolder(browser, kind, directory, true);
}

bool server::listFolder(document::browser_object& browser, int kind, std::string const& directory, bool logRefusal)
{
    using namespace browsers_listing;
    auto const resolved = m_model.resolve(kind, directory);
    // Roots that cannot be resolved are left out; if none remain, every folder is refused.
    std::vector<std::string> roots;
    for (auto const& root : m_model.roots(kind, resolved))
        if (auto const c = canonicalOf(root, true); !c.empty())
            roots.push_back(c);
    auto const folder = canonicalOf(resolved, false);
    if (!withinAny(folder, roots))
    {
        if (logRefusal)
            m_badMessages.warn("API: Refused path {0}", directory);
        return false;
    }

    // Kept apart so that folders come before files in the result. Within each group the order is
    // that of the directory iterator, which is unspecified.
    std::vector<document::file> folders, files;
    auto const extensions = m_model.extensions(kind);
    bool const everyFile = std::find(extensions.begin(), extensions.end(), ".*") != extensions.end();
    bool full = false;
    auto const limit = m_listingLimit.load();
    std::error_code error;
    // The error_code overloads end the loop instead of throwing. A folder that does not exist but
    // lies inside a root therefore gives an empty list and still returns true.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        // Only accepted entries count towards the limit. The test comes before the next entry is
        // examined, so exactly limit entries with nothing after them do not count as cut short.
        if (folders.size() + files.size() >= limit)
        {
            full = true;
            break;
        }
        auto const& path = it->path();
        std::error_code statError;
        bool const isFolder = fs::is_directory(path, statError); // links followed
        if (!isFolder)
        {
            // A save's copy on its way to its target, or what a write cut short left.
            if (kormi::isWriterTemporaryName(juce::String::fromUTF8(path.filename().c_str())))
                continue;
            // Only the file's side is lowered: "Song.MID" matches ".mid", but an extension the
            // model gives in capitals would match nothing.
            auto const extension = lower(path.extension().string());
            if (!everyFile && std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                continue;
            if (extension.empty() && !everyFile)
                continue;
        }
        // A link that leads out of the kind's folders is not listed. Other entries of a
        // canonical folder are inside it already.
        if (it->is_symlink(statError) && !withinAny(canonicalOf(path.string(), true), roots))
            continue;
        auto stored = m_model.toStored(kind, path.string());
        if (stored.empty())
            continue;
        (isFolder ? folders : files).push_back({ std::move(stored), isFolder });
    }
    if (full)
        spdlog::warn("API: Listing of {0} stopped at {1} entries", directory, limit);
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));

    // Declared after folders, so the lock is released before the old entries, now held by folders,
    // are freed. The directory is published as the client sent it, not as resolved.
    juce::ScopedLock lock(m_pNThread->m_lock);
    browser.m_currentDirectory.m_value = directory;
    browser.m_files.m_value.swap(folders);
    return true;
}

void server::handle(document::browsers&, Json const& command)
{
    auto const id = command.FindMember(key::id);
    if (id == command.MemberEnd())
        return m_badMessages.missing("browsers", key::id);
    auto const value = command.FindMember(key::value);
    if (value == command.MemberEnd())
        return m_badMessages.missing("browsers", key::value);
    // A value that is not an object is treated as an empty one, so it ends in the missing-member
    // message; FindMember() may only be called on an object.
    static Json const empty(rapidjson::kObjectType);
    auto const& field = value->value.IsObject() ? value->value : empty;
    auto const fieldId = field.FindMember(key::id);
    if (fieldId == field.MemberEnd())
        return m_badMessages.missing("browsers/value", key::id);
    auto const fieldValue = field.FindMember(key::value);
    if (fieldValue == field.MemberEnd())
        return m_badMessages.missing("browsers/value", key::value);
    // current_directory is the only field a client can set; other ids are ignored without a log
    // line.
    if (!fieldId->value.IsInt64() || fieldId->value.GetInt64() != document::browser_object::current_directory::id)
        return;
    auto const& v = fieldValue->value;
    if (!v.IsString())
        return m_badMessages.isFalse("browser::current_directory", "IsString");
    int64_t const browserId = id->value.IsInt64() ? id->value.GetInt64() : -1;
    std::string const directory(v.GetString(), v.GetStringLength());
    browsers_listing::withBrowser(m_browsers.m_value, browserId, [&](auto& record, int kind) {
        // Shared by every client: the folder last asked for is the one published.
        if (!populateBrowser(record.m_value, kind, directory))
            return;
        // populateBrowser() has released the lock by now, so m_serving is tested under a new one.
        // A refused folder returns before this point: the record keeps its last list and nobody is
        // notified.
        juce::ScopedLock lock(m_pNThread->m_lock);
        if (m_serving)
            m_pNThread->notify(N_BROWSERS, [this, &record] { return object::toJSON(&record, nullptr, m_allocator); });
    });
}
} // namespace vapi
