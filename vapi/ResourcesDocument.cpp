/*
 * Keeps the records of the current style, preset, bank and lyrics, writes them as JSON nodes and
 * carries out the clients' commands on them. Model callbacks copy a new state into the records
 * under the notification lock and queue a builder, which reads the records when the notification
 * thread runs it. Commands travel the other way: handle() checks a message against the records and
 * containedFile() checks a path, then the action is posted to the message thread. A command does
 * not touch the records itself; they change when the model calls back.
 */
#include "vapi/Server.h"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace vapi
{
namespace object
{
namespace
{
namespace resources_document
{
template <class List, class Each>
void array(List const& list, Json& value, Allocator& allocator, Each&& each)
{
    // A node built for the first time arrives as null and becomes an array here. Later refreshes
    // empty it and write the list anew; the texts they replace stay in the pool until
    // compactTree() clears it.
    if (!value.IsArray())
        value.SetArray();
    value.Clear();
    for (auto const& item : list)
    {
        Json element(rapidjson::kObjectType);
        each(item, element);
        value.PushBack(element, allocator);
    }
}

// Copies the text into the pool: the records' strings are cleared and reassigned while the tree
// still stands, so the tree must not point into them.
Json text(std::string const& s, Allocator& allocator)
{
    return Json(s.data(), (rapidjson::SizeType) s.size(), allocator);
}
} // namespace resources_document
} // namespace

template <>
void toValue<std::vector<document::style_section>>(std::vector<document::style_section> const& r, Json& value,
                                                   Allocator& allocator)
{
    resources_document::array(r, value, allocator, [&](document::style_section const& s, Json& e) {
        e.AddMember("name", resources_document::text(s.name, allocator), allocator);
        e.AddMember("type", Json(s.type), allocator);
    });
}

template <>
void toValue<std::vector<document::style_memory>>(std::vector<document::style_memory> const& r, Json& value,
                                                  Allocator& allocator)
{
    resources_document::array(r, value, allocator, [&](document::style_memory const& m, Json& e) {
        e.AddMember("name", resources_document::text(m.name, allocator), allocator);
        e.AddMember("type", resources_document::text(m.type, allocator), allocator);
        e.AddMember("embedded", Json(m.embedded), allocator);
    });
}

template <>
void toValue<std::vector<document::bank_memory>>(std::vector<document::bank_memory> const& r, Json& value,
                                                 Allocator& allocator)
{
    resources_document::array(r, value, allocator, [&](document::bank_memory const& m, Json& e) {
        e.AddMember("file", resources_document::text(m.file, allocator), allocator);
        e.AddMember("type", resources_document::text(m.type, allocator), allocator);
    });
}

template <>
void toValue<document::resources::style_object>(document::resources::style_object const& r, Json& value,
                                                Allocator& allocator)
{
    children(value, allocator, r.m_file, r.m_sections, r.m_sectionActive, r.m_sectionSuccessor, r.m_memories,
             r.m_memoryActive);
}

template <>
void toValue<document::resources::preset_object>(document::resources::preset_object const& r, Json& value,
                                                 Allocator& allocator)
{
    children(value, allocator, r.m_file);
}

template <>
void toValue<document::resources::bank_object>(document::resources::bank_object const& r, Json& value,
                                               Allocator& allocator)
{
    children(value, allocator, r.m_file, r.m_memories, r.m_memoryActive);
}

template <>
void toValue<document::resources::lyrics_object>(document::resources::lyrics_object const& r, Json& value,
                                                 Allocator& allocator)
{
    children(value, allocator, r.m_file);
}

template <>
void toValue<document::resources::object>(document::resources::object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_style, r.m_preset, r.m_bank, r.m_lyrics);
}
} // namespace object

//==============================================================================
// Records

void server::populateStyle(StyleState const* style, int32_t section, bool onlySection)
{
    // A null or absent style empties the record. With onlySection the file, sections and memories
    // stay as they are and the active section is taken from the section argument. The active
    // memory goes back to -1 on every path.
    auto& s = m_resources.m_value.m_style.m_value;
    juce::ScopedLock lock(m_pNThread->m_lock);
    s.m_memoryActive.m_value = -1;
    if (style == nullptr || !style->present)
    {
        s.m_file.m_value.clear();
        s.m_sections.m_value.clear();
        s.m_sectionActive.m_value = 0;
        s.m_memories.m_value.clear();
        return;
    }
    if (!onlySection)
    {
        s.m_file.m_value = style->file;
        s.m_sections.m_value.clear();
        for (auto const& section_ : style->sections)
            s.m_sections.m_value.push_back({ section_.name, section_.type });
        // An unassigned slot still gets an entry, so a position in this list equals the slot
        // number by which handle() looks it up.
        s.m_memories.m_value.clear();
        for (auto const& memory : style->memories)
            s.m_memories.m_value.push_back(memory.assigned
                                               ? document::style_memory { memory.name, memory.type, memory.embedded }
                                               : document::style_memory {});
    }
    // An index outside the list leaves the stored one as it was: with 3 sections, 0 to 2 are
    // taken, -1 and 3 are not.
    if (section >= 0 && section < (int32_t) s.m_sections.m_value.size())
        s.m_sectionActive.m_value = section;
}

void server::populateBank(BankState const* bank, bool onlyActive)
{
    auto& b = m_resources.m_value.m_bank.m_value;
    juce::ScopedLock lock(m_pNThread->m_lock);
    // Starts from no active memory; the check at the end sets a slot again if it qualifies, so a
    // bank that is absent, or whose active slot is -1, ends at -1.
    b.m_memoryActive.m_value = -1;
    if (bank == nullptr || !bank->present)
    {
        b.m_file.m_value.clear();
        b.m_memories.m_value.clear();
        return;
    }
    if (!onlyActive)
    {
        b.m_file.m_value = bank->file;
        b.m_memories.m_value.clear();
        for (auto const& memory : bank->memories)
            b.m_memories.m_value.push_back(memory.assigned ? document::bank_memory { memory.file, memory.type }
                                                           : document::bank_memory {});
    }
    auto const slot = bank->memoryActive;
    // An empty slot is never the active memory.
    if (slot >= 0 && slot < (int32_t) bank->memories.size() && bank->memories[(size_t) slot].assigned)
        b.m_memoryActive.m_value = slot;
}

//==============================================================================
// Callbacks

void server::onStyleChanged(StyleState const& style)
{
    // populateStyle() takes and releases the lock by itself. Testing m_serving and queueing then
    // happen under one hold of it, so adapt() cannot clear the queue between the two and leave a
    // builder behind.
    populateStyle(&style, style.sectionActive, false);
    juce::ScopedLock lock(m_pNThread->m_lock);
    if (m_serving)
        m_pNThread->notify(N_RESOURCES,
                           [this] { return object::toJSON(&m_resources.m_value.m_style, nullptr, m_allocator); });
}

void server::onSectionChanged(bool present, int32_t index, int32_t successor, bool successorKnown)
{
    auto& s = m_resources.m_value.m_style.m_value;
    juce::ScopedLock lock(m_pNThread->m_lock);
    if (present && index >= 0 && index < (int32_t) s.m_sections.m_value.size())
        s.m_sectionActive.m_value = index;
    if (present && successorKnown)
        s.m_sectionSuccessor.m_value = successor;
    if (!m_serving)
        return;
    // The two fields go out as separate frames under the same path. Without a style just the
    // active section is sent, with the value the record already holds.
    m_pNThread->notify(N_ACTIVE_SECTION,
                       [this, &s] { return object::toJSON(&s.m_sectionActive, nullptr, m_allocator); });
    if (present)
        m_pNThread->notify(N_ACTIVE_SECTION,
                           [this, &s] { return object::toJSON(&s.m_sectionSuccessor, nullptr, m_allocator); });
}

void server::onPresetChanged(std::string const& path)
{
    juce::ScopedLock lock(m_pNThread->m_lock);
    // The record is updated even while the server is not serving; only the frame depends on
    // m_serving.
    m_resources.m_value.m_preset.m_value.m_file.m_value = path;
    if (m_serving)
        m_pNThread->notify(N_RESOURCES,
                           [this] { return object::toJSON(&m_resources.m_value.m_preset, nullptr, m_allocator); });
}

void server::onLyricsChanged(std::string const& path)
{
    juce::ScopedLock lock(m_pNThread->m_lock);
    m_resources.m_value.m_lyrics.m_value.m_file.m_value = path;
    if (m_serving)
        m_pNThread->notify(N_RESOURCES,
                           [this] { return object::toJSON(&m_resources.m_value.m_lyrics, nullptr, m_allocator); });
}

void server::onBankSet(BankState const& bank)
{
    populateBank(&bank, false);
    juce::ScopedLock lock(m_pNThread->m_lock);
    if (m_serving)
        m_pNThread->notify(N_RESOURCES,
                           [this] { return object::toJSON(&m_resources.m_value.m_bank, nullptr, m_allocator); });
}

void server::onBankMemoriesChanged(BankState const& bank)
{
    onBankSet(bank);
}

void server::onMemorySet(int32_t slot)
{
    auto& b = m_resources.m_value.m_bank.m_value;
    juce::ScopedLock lock(m_pNThread->m_lock);
    // Decided from the stored records, since the callback brings a slot number alone. A slot out
    // of range or one whose type is "None" becomes -1: with 16 memories, slot 16 gives -1.
    bool const assigned =
        slot >= 0 && slot < (int32_t) b.m_memories.m_value.size() && b.m_memories.m_value[(size_t) slot].type != "None";
    b.m_memoryActive.m_value = assigned ? slot : -1;
    if (m_serving)
        m_pNThread->notify(N_ACTIVE_BANK_MEMORY,
                           [this, &b] { return object::toJSON(&b.m_memoryActive, nullptr, m_allocator); });
}

//==============================================================================
// Paths

namespace
{
namespace resources_paths
{
/** The canonical form of an existing path (links resolved), "" when it does not exist. */
std::string canonical(std::string const& path)
{
    if (path.empty())
        return {};
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool within(std::string const& path, std::string const& folder)
{
    // An empty folder must not match: a root that does not exist comes out of canonical() as "",
    // which is a prefix of every path.
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // The prefix has to end at a component boundary. For folder /a/b, path /a/b/x has '/' at index
    // 4 and passes, while /a/bc has 'c' there and fails. A folder ending in '/', such as the root,
    // has its boundary inside the prefix.
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char) std::tolower(c); });
    return text;
}
} // namespace resources_paths
} // namespace

std::string server::containedFile(int kind, std::string const& stored)
{
    using namespace resources_paths;
    auto const refuse = [&] {
        m_badMessages.warn("API: Refused path {0}", stored);
        return std::string();
    };
    // The path and its roots are compared in canonical form, so ".." and symbolic links are
    // resolved before the test. The path must exist for that; a stored path that leads to nothing
    // is refused here.
    auto const resolved = m_model.resolve(kind, stored);
    auto const path = canonical(resolved);
    if (path.empty())
        return refuse();
    bool inside = false;
    for (auto const& root : m_model.roots(kind, resolved))
        inside = inside || within(path, canonical(root));
    if (!inside)
        return refuse();
    // stat, never open: a device or a pipe is refused without being read.
    struct stat info
    {};
    // The type and size are those of a link's target, as path is canonical. A size equal to
    // MAX_FILE_BYTES still passes.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_FILE_BYTES)
        return refuse();
    // The extension is that of the resolved file, not of a link that led to it. A file without one
    // passes just when the kind accepts ".*".
    auto const extension = lower(std::filesystem::path(path).extension().string());
    for (auto const& allowed : m_model.extensions(kind))
        if (allowed == ".*" || (!extension.empty() && lower(allowed) == extension))
            return path;
    return refuse();
}

//==============================================================================
// Commands

void server::handle(document::resources&, Json const& command)
{
    using fields = document::resources::object;
    // A command holds two levels: the outer id names the resource, the inner id its field, and the
    // inner value is the new setting. A missing part is reported by its place and ends the
    // command.
    auto const id = command.FindMember(key::id);
    if (id == command.MemberEnd())
        return m_badMessages.missing("resources", key::id);
    auto const value = command.FindMember(key::value);
    if (value == command.MemberEnd())
        return m_badMessages.missing("resources", key::value);
    // FindMember() must not be called on a value that is not an object, so such a value is
    // replaced by an empty object and reported as lacking its id.
    static Json const empty(rapidjson::kObjectType);
    auto const& field = value->value.IsObject() ? value->value : empty;
    auto const fieldId = field.FindMember(key::id);
    if (fieldId == field.MemberEnd())
        return m_badMessages.missing("resources/value", key::id);
    auto const fieldValue = field.FindMember(key::value);
    if (fieldValue == field.MemberEnd())
        return m_badMessages.missing("resources/value", key::value);
    // An id that is not a whole number names nothing.
    int64_t const resource = id->value.IsInt64() ? id->value.GetInt64() : -1;
    int64_t const which = fieldId->value.IsInt64() ? fieldId->value.GetInt64() : -1;
    auto const& v = fieldValue->value;
    if (which == document::resources::file::id && !v.IsString())
        return m_badMessages.isFalse("resources::object::file::id", "IsString");

    int kindOf = -1;
    switch (resource)
    {
        case fields::style::id: kindOf = kind::style; break;
        case fields::preset::id: kindOf = kind::preset; break;
        case fields::bank::id: kindOf = kind::bank; break;
        case fields::lyrics::id: kindOf = kind::lyrics; break;
        default: return;
    }
    if (which == document::resources::file::id)
    {
        // The path is checked on the calling thread, and the canonical form, not the client's
        // text, is what gets opened on the message thread.
        auto const path = containedFile(kindOf, std::string(v.GetString(), v.GetStringLength()));
        if (!path.empty())
            post([kindOf, path](Model& m) { m.open(kindOf, path); });
        return;
    }
    if (resource != fields::style::id)
        return;
    if (which == document::resources::style_object::section_active::id)
    {
        if (!v.IsInt())
            return m_badMessages.isFalse("resources::style::section_active::id", "IsInt");
        int const index = v.GetInt();
        {
            // No style, or an index outside its sections: nothing.
            juce::ScopedLock lock(m_pNThread->m_lock);
            if (index < 0 || index >= (int) m_resources.m_value.m_style.m_value.m_sections.m_value.size())
                return;
        }
        // The lock is released before posting, and the style may change before the message thread
        // gets to the call, so setSection() has to check the index again against the style it
        // finds.
        post([index](Model& m) { m.setSection(index); });
        return;
    }
    if (which == document::resources::style_object::memory_active::id)
    {
        if (!v.IsInt())
            return m_badMessages.isFalse("resources::style::memory_active::id", "IsInt");
        int const slot = v.GetInt();
        {
            // No style, a slot outside 0 to 3 or an empty one: nothing.
            juce::ScopedLock lock(m_pNThread->m_lock);
            auto const& memories = m_resources.m_value.m_style.m_value.m_memories.m_value;
            if (slot < 0 || slot > 3 || slot >= (int) memories.size() || memories[(size_t) slot].type == "None")
                return;
        }
        post([slot](Model& m) { m.selectStylePreset(slot); });
    }
}
} // namespace vapi
