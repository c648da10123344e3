/*
 * Builds the fixed table of chord types, looks entries up by name or id, and converts the user's
 * sets of ids to and from settings text. createScales() fills the name map and the id vector
 * together from one static list and then loads the user groups; find() and byId() return null
 * until it has run. The map owns the entries and the vector only borrows them, so deleteScales()
 * empties both. Each scale holds a pointer to itself among its variants, which is why copying is
 * written out by hand.
 */
#include "vantelo/music/Scale.h"

#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
// One row of the chord-type table. The id is not a field, because createScales() takes it from the
// row's position.
struct Entry
{
    int group;
    char const* name;
    std::vector<int> intervals;
    std::vector<int> incomplete; // empty when the type has no incomplete variant
};

// The chord-type table in id order. The names "", "m", "7", "m7", "1+5", "1+8", "maj",
// "maj7" and "7(b9)" are looked up by the chord seeker and by songs; "maj", "add",
// "sus4", "sus2" and "sus" are fragments the chord font draws as glyphs.
// No name begins with "#", "b" or "/" or contains "/", so a chord symbol reads
// unambiguously as root, type and bass; no two entries share an interval list except
// "" and "maj".
std::vector<Entry> const& entries()
{
    // A new type belongs at the end: a row inserted or removed earlier would shift the later ids,
    // and stored user groups would then name other chords. That is why "m6(9)" and "9sus" stand
    // after the sevenths, out of group order. The 37 rows take ids 0 to 36, and ids must stay
    // below IDS_COUNT_S (38).
    static std::vector<Entry> const table {
        { 0, "1+8", { 0, 12 }, {} },
        { 0, "1+5", { 0, 7 }, {} },
        { 1, "", { 0, 4, 7 }, { 0, 4 } },
        { 1, "maj", { 0, 4, 7 }, { 0, 4 } },
        { 1, "6", { 0, 4, 7, 9 }, {} },
        { 1, "6(9)", { 0, 2, 4, 7, 9 }, {} },
        { 1, "maj7", { 0, 4, 7, 11 }, { 0, 4, 11 } },
        { 1, "maj7(9)", { 0, 2, 4, 7, 11 }, {} },
        { 1, "maj7(#11)", { 0, 4, 6, 7, 11 }, {} },
        { 1, "add9", { 0, 2, 4, 7 }, {} },
        { 1, "aug", { 0, 4, 8 }, {} },
        { 1, "maj7aug", { 0, 4, 8, 11 }, {} },
        { 1, "sus4", { 0, 5, 7 }, {} },
        { 1, "sus2", { 0, 2, 7 }, {} },
        { 2, "m", { 0, 3, 7 }, { 0, 3 } },
        { 2, "m6", { 0, 3, 7, 9 }, {} },
        { 2, "m7", { 0, 3, 7, 10 }, { 0, 3, 10 } },
        { 2, "m7b5", { 0, 3, 6, 10 }, {} },
        { 2, "madd9", { 0, 2, 3, 7 }, {} },
        { 2, "m7(9)", { 0, 2, 3, 7, 10 }, {} },
        { 2, "m7(11)", { 0, 3, 5, 7, 10 }, {} },
        { 2, "mmaj7", { 0, 3, 7, 11 }, {} },
        { 2, "mmaj7(9)", { 0, 2, 3, 7, 11 }, {} },
        { 2, "dim", { 0, 3, 6 }, {} },
        { 2, "dim7", { 0, 3, 6, 9 }, {} },
        { 3, "7", { 0, 4, 7, 10 }, { 0, 4, 10 } },
        { 3, "7sus4", { 0, 5, 7, 10 }, {} },
        { 3, "7b5", { 0, 4, 6, 10 }, {} },
        { 3, "7(9)", { 0, 2, 4, 7, 10 }, {} },
        { 3, "7(#11)", { 0, 4, 6, 7, 10 }, {} },
        { 3, "7(13)", { 0, 4, 7, 9, 10 }, {} },
        { 3, "7(b9)", { 0, 1, 4, 7, 10 }, {} },
        { 3, "7(b13)", { 0, 4, 7, 8, 10 }, {} },
        { 3, "7(#9)", { 0, 3, 4, 7, 10 }, {} },
        { 3, "7aug", { 0, 4, 8, 10 }, {} },
        { 2, "m6(9)", { 0, 2, 3, 7, 9 }, {} },
        { 3, "9sus", { 0, 2, 5, 7, 10 }, {} },
    };
    return table;
}

// Ids in table order, for byId() without walking the map.
std::vector<Scale*> byIdTable_S;
} // namespace

Scale::Scale(std::vector<int> intervals) : m_intervals(std::move(intervals))
{
    m_variants[0] = this;
}

Scale::Scale(int id, int group, juce::String name, std::vector<int> intervals)
    : m_id(id), m_group(group), m_name(std::move(name)), m_intervals(std::move(intervals))
{
    m_variants[0] = this;
}

// A memberwise copy would leave m_variants pointing into the other scale, so the pointers are set
// anew for this object and its own copy of the variant.
Scale::Scale(Scale const& other)
    : m_id(other.m_id), m_group(other.m_group), m_name(other.m_name), m_intervals(other.m_intervals)
{
    m_variants[0] = this;
    if (other.m_incomplete != nullptr)
    {
        m_incomplete = std::make_unique<Scale>(*other.m_incomplete);
        m_variants[INCOMPLETE_VARIANT_S] = m_incomplete.get();
    }
}

Scale& Scale::operator=(Scale const& other)
{
    if (this != &other)
    {
        // Copying first leaves this scale unchanged if an allocation throws. It also allows other
        // to be this scale's own incomplete variant, which is destroyed when m_incomplete is
        // replaced.
        Scale copy(other);
        m_id = copy.m_id;
        m_group = copy.m_group;
        m_name = std::move(copy.m_name);
        m_intervals = std::move(copy.m_intervals);
        m_incomplete = std::move(copy.m_incomplete);
        // The pointers are rebuilt instead of taken from copy, whose slot 0 points to the local
        // object. Slot 6 becomes null when there is no incomplete variant.
        m_variants = {};
        m_variants[0] = this;
        m_variants[INCOMPLETE_VARIANT_S] = m_incomplete.get();
    }
    return *this;
}

Scale::~Scale() = default;

void Scale::createScales()
{
    if (m_pScales != nullptr)
        return;

    auto table = std::make_unique<Table>();
    byIdTable_S.clear();
    int id = 0;
    for (auto const& entry : entries())
    {
        // Names in the list must be unique: a repeated one would replace the map's pointer to the
        // earlier scale, which deleteScales() could then no longer reach.
        auto* scale = new Scale(id, entry.group, entry.name, entry.intervals);
        if (!entry.incomplete.empty())
        {
            // The variant answers for its full chord type: same id, group and name.
            scale->m_incomplete = std::make_unique<Scale>(id, entry.group, entry.name, entry.incomplete);
            scale->m_variants[INCOMPLETE_VARIANT_S] = scale->m_incomplete.get();
        }
        (*table)[scale->m_name] = scale;
        byIdTable_S.push_back(scale);
        ++id;
    }
    // The table is published only once it is filled, and from here on deleteScales() is
    // responsible for freeing it.
    m_pScales = table.release();
    loadUserGroups();
}

void Scale::deleteScales()
{
    if (m_pScales == nullptr)
        return;
    // The map holds plain pointers, so its destructor would not free the scales. Each scale frees
    // its incomplete variant itself.
    for (auto& [name, scale] : *m_pScales)
        delete scale;
    delete m_pScales;
    m_pScales = nullptr;
    byIdTable_S.clear();
}

Scale const* Scale::find(juce::String const& name)
{
    if (m_pScales == nullptr)
        return nullptr;
    // Unlike operator[], find() adds no entry for an unknown name. The empty name is a real key
    // and yields the major chord.
    auto const it = m_pScales->find(name);
    return it == m_pScales->end() ? nullptr : it->second;
}

Scale const* Scale::byId(int id)
{
    if (m_pScales == nullptr || id < 0 || id >= (int) byIdTable_S.size())
        return nullptr;
    return byIdTable_S[(size_t) id];
}

juce::String Scale::userGroupToString(Ids const& ids)
{
    juce::StringArray list;
    for (size_t id = 0; id < ids.size(); ++id)
        if (ids.test(id))
            list.add(juce::String((int) id));
    return list.joinIntoString(",");
}

Scale::Ids Scale::userGroupFromString(juce::String const& text)
{
    Ids ids;
    for (auto const& token : juce::StringArray::fromTokens(text, ",", ""))
    {
        auto const trimmed = token.trim();
        // The test for an empty token is needed because containsOnly() accepts an empty string,
        // which would then read as 0 and select "1+8". From "14, x,-3,40,14" only id 14 remains:
        // "x" and "-3" are not all digits, 40 is out of range, and a repeat sets the same bit
        // again.
        if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789"))
            continue;
        auto const id = trimmed.getIntValue();
        if (id >= 0 && id < IDS_COUNT_S)
            ids.set((size_t) id);
    }
    return ids;
}

namespace
{
// The position in this array is the index into m_userGroups, for loading and saving alike, so both
// must keep the same order and length.
unsigned const userGroupOptions_S[3] = { Settings::Id::scales_user_1, Settings::Id::scales_user_2,
                                         Settings::Id::scales_user_3 };
} // namespace

void Scale::loadUserGroups()
{
    for (size_t group = 0; group < m_userGroups.size(); ++group)
        m_userGroups[group] = userGroupFromString(Settings::getString(userGroupOptions_S[group]));
}

bool Scale::saveUserGroups()
{
    auto* manager = Settings::Manager::m_pInstance.load();
    if (manager == nullptr)
        return false;

    bool changed = false;
    for (size_t group = 0; group < m_userGroups.size(); ++group)
    {
        auto const text = userGroupToString(m_userGroups[group]);
        // Texts are compared, not sets: a stored "14, 2" names the same ids as "2,14" but counts
        // as changed and is rewritten in the ascending form.
        if (text != Settings::getString(userGroupOptions_S[group]))
        {
            manager->setValue(userGroupOptions_S[group], text);
            changed = true;
        }
    }
    return changed;
}

// Hashes only the intervals, in step with operator==, so equal scales hash alike. For { 0, 4, 7 }
// the bits are 1 + 16 + 128 = 145, and 145 * 31 + 3 = 4498 goes into std::hash. The order of the
// intervals is lost here, and operator== tells such lists apart.
size_t HashScale::operator()(Scale const& scale) const noexcept
{
    // Intervals are small (0..12): one bit each, and the count to tell lists with
    // repeated values apart.
    size_t bits = 0;
    for (auto i : scale.m_intervals)
        bits |= size_t(1) << (size_t(i) & 63);
    return std::hash<size_t>()(bits * 31 + scale.m_intervals.size());
}
} // namespace vantelo
