/*
 * Pins down the chord-type table that other code refers to by name and by id, then the sets of ids
 * and notes built around it. The table is static: it is created and deleted around each table
 * test, and lookups return pointers into it, or null when there is no match or no table. User
 * groups are static as well; they are saved as comma-separated ids in the settings and read back
 * when the table is created.
 */
#include "../settings/SettingsFixture.h"
#include "ScalesFixture.h"
#include "vantelo/music/MultiChord.h"
#include "vantelo/music/Scale.h"

#include <set>
#include <unordered_map>

using vantelo::Scale;

using ScaleTable = testing_support::ScalesFixture;

TEST_F(ScaleTable, HoldsTheFixedIdsAndGroups)
{
    ASSERT_NE(Scale::m_pScales, nullptr);
    EXPECT_EQ(Scale::m_pScales->size(), 37u);

    struct Case
    {
        int id;
        char const* name;
        int group;
    };
    // The ids are fixed numbers, not positions within a group: 35 and 36 come after the run of
    // group 3, yet 35 belongs to group 2.
    Case const fixed[] = { { 0, "1+8", 0 },  { 1, "1+5", 0 },    { 2, "", 1 },       { 3, "maj", 1 },
                           { 6, "maj7", 1 }, { 14, "m", 2 },     { 16, "m7", 2 },    { 24, "dim7", 2 },
                           { 25, "7", 3 },   { 31, "7(b9)", 3 }, { 35, "m6(9)", 2 }, { 36, "9sus", 3 } };
    for (auto const& c : fixed)
    {
        auto const* scale = Scale::find(c.name);
        ASSERT_NE(scale, nullptr) << c.name;
        EXPECT_EQ(scale->m_id, c.id) << c.name;
        EXPECT_EQ(scale->m_group, c.group) << c.name;
        // Lookup by id and by name must reach the same object, not equal copies.
        EXPECT_EQ(Scale::byId(c.id), scale);
    }

    // Names looked up by the chord seeker, songs and the chord font.
    for (auto const* name : { "", "m", "7", "m7", "1+5", "1+8", "maj", "maj7", "7(b9)", "sus4", "sus2", "add9" })
        EXPECT_NE(Scale::find(name), nullptr) << name;
    // Names are case sensitive: "maj7" and "m7" exist, "M7" does not.
    EXPECT_EQ(Scale::find("M7"), nullptr);
    EXPECT_EQ(Scale::byId(37), nullptr);
    EXPECT_EQ(Scale::byId(-1), nullptr);

    // Groups 1 to 3 hold ids 2-13, 14-24 + 35, 25-34 + 36.
    for (int id = 0; id < 37; ++id)
    {
        // Reads as ranges tested in order: id 20 fails the first two tests and passes id < 25,
        // giving group 2. Past 34 only 35 and 36 are left, in groups 2 and 3.
        int const expected = id < 2 ? 0 : id < 14 ? 1 : id < 25 ? 2 : id < 35 ? 3 : id == 35 ? 2 : 3;
        EXPECT_EQ(Scale::byId(id)->m_group, expected) << id;
    }
}

TEST_F(ScaleTable, IntervalListsAreAscendingFromZeroAndUniqueButForMajor)
{
    // Collects interval lists and ids over the whole table. Since a set drops duplicates, 37
    // collected ids at the end mean that no two entries share one.
    std::set<std::vector<int>> seen;
    std::set<int> ids;
    for (auto const& [name, scale] : *Scale::m_pScales)
    {
        EXPECT_EQ(name, scale->m_name);
        ids.insert(scale->m_id);
        EXPECT_LT(scale->m_id, Scale::IDS_COUNT_S);
        auto const& list = scale->m_intervals;
        ASSERT_GE(list.size(), 2u) << name;
        EXPECT_LE(list.size(), 5u) << name;
        EXPECT_EQ(list.front(), 0) << name;
        // A sorted list may still repeat a value, so the second condition rules out equal
        // neighbours. Together they require strictly rising intervals.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())
                    && std::adjacent_find(list.begin(), list.end()) == list.end())
            << name;
        EXPECT_LE(list.back(), 12) << name;
        // "maj" has the same intervals as the unnamed major type and is the one duplicate allowed.
        if (name != "maj")
        {
            EXPECT_TRUE(seen.insert(list).second) << "duplicate intervals: " << name;
        }

        // A chord symbol must read back as root, type and bass.
        EXPECT_FALSE(name.startsWithChar('#') || name.startsWithChar('b') || name.containsChar('/')) << name;

        // Slot 0 points back at the entry itself. Apart from the incomplete form, the other slots
        // must be null.
        EXPECT_EQ(scale->m_variants[0], scale);
        for (int slot = 1; slot < Scale::VARIANTS_COUNT_S; ++slot)
        {
            if (slot != Scale::INCOMPLETE_VARIANT_S)
            {
                EXPECT_EQ(scale->m_variants[(size_t) slot], nullptr);
            }
        }
    }
    EXPECT_EQ(ids.size(), 37u);
    // Equality looks at the intervals alone, because these two entries differ in name and in id.
    EXPECT_TRUE(*Scale::find("") == *Scale::find("maj"));
}

TEST_F(ScaleTable, IncompleteVariantsAreShorterFormsOfTheirType)
{
    struct Case
    {
        char const* name;
        std::vector<int> incomplete;
    };
    Case const cases[] = { { "", { 0, 4 } },  { "maj", { 0, 4 } },    { "maj7", { 0, 4, 11 } },
                           { "m", { 0, 3 } }, { "m7", { 0, 3, 10 } }, { "7", { 0, 4, 10 } } };
    int withVariant = 0;
    // Adds 1 for each entry that has an incomplete form. The total of 6 matches the cases listed
    // above, so no other type may have one.
    for (auto const& [name, scale] : *Scale::m_pScales)
        withVariant += scale->incomplete() != nullptr;
    EXPECT_EQ(withVariant, 6);

    for (auto const& c : cases)
    {
        auto const* scale = Scale::find(c.name);
        ASSERT_NE(scale->incomplete(), nullptr) << c.name;
        EXPECT_EQ(scale->incomplete()->m_intervals, c.incomplete) << c.name;
        // The shorter form carries the id of its full type, so a chord recognised by it still maps
        // to that type.
        EXPECT_EQ(scale->incomplete()->m_id, scale->m_id);
    }
}

TEST_F(ScaleTable, HashLookupByIntervalsFindsTheEntry)
{
    // The keys are built from intervals only, so hashing and equality must both ignore name and
    // id. "maj" is left out because it equals the unnamed type and would compete for the same key,
    // leaving 37 - 1 = 36 entries.
    std::unordered_map<Scale, Scale const*, vantelo::HashScale> lookup;
    for (auto const& [name, scale] : *Scale::m_pScales)
        if (name != "maj")
            lookup.try_emplace(Scale(scale->m_intervals), scale);
    EXPECT_EQ(lookup.size(), 36u);

    auto const it = lookup.find(Scale({ 0, 1, 4, 7, 10 }));
    ASSERT_NE(it, lookup.end());
    EXPECT_EQ(it->second->m_name, "7(b9)");
    EXPECT_EQ(lookup.find(Scale({ 0, 1, 2 })), lookup.end());
}

TEST_F(ScaleTable, CreatingTwiceKeepsTheTableAndDeletingClearsIt)
{
    auto const* table = Scale::m_pScales;
    auto const* major = Scale::find("");
    Scale::createScales();
    // A second creation must not rebuild: pointers to entries obtained earlier would otherwise
    // dangle.
    EXPECT_EQ(Scale::m_pScales, table);
    EXPECT_EQ(Scale::find(""), major);
    // The fixture's TearDown deletes once more, so deleting has to accept that the table is
    // already gone.
    Scale::deleteScales();
    EXPECT_EQ(Scale::m_pScales, nullptr);
    EXPECT_EQ(Scale::find(""), nullptr);
    EXPECT_EQ(Scale::byId(2), nullptr);
}

// Runs without the table, since the conversion works on the bits alone. Id 37 is therefore valid
// here although the table ends at 36.
TEST(ScaleUserGroups, OptionTextRoundTripsAndSkipsUnknownIds)
{
    Scale::Ids ids;
    ids.set(0).set(2).set(25).set(37);
    EXPECT_EQ(Scale::userGroupToString(ids), "0,2,25,37");
    EXPECT_EQ(Scale::userGroupFromString("0,2,25,37"), ids);
    // Spaces around a number are ignored, and order does not matter. Items that are empty, not
    // numbers, negative or above 37 are dropped without spoiling the rest.
    EXPECT_EQ(Scale::userGroupFromString(" 2 , x, 38, -1, 25,,0,37"), ids);
    EXPECT_TRUE(Scale::userGroupFromString("").none());
}

// The root and the type are filled in only when their set has exactly one member. Both none and
// several give -1, so a caller must look at the sets to tell these apart.
TEST(MultiChord, SingleMembersAreFoundOnlyWhenAlone)
{
    vantelo::MultiChord::Notes notes;
    Scale::Ids types;
    vantelo::MultiChord empty(notes, types);
    EXPECT_EQ(empty.m_root, -1);
    EXPECT_EQ(empty.m_scale, -1);

    notes.set(3);
    types.set(37);
    vantelo::MultiChord single(notes, types);
    EXPECT_EQ(single.m_root, 3);
    EXPECT_EQ(single.m_scale, 37);

    notes.set(0);
    types.set(2);
    vantelo::MultiChord several(notes, types);
    EXPECT_EQ(several.m_root, -1);
    EXPECT_EQ(several.m_scale, -1);
    EXPECT_EQ(several.m_notes, notes);
    EXPECT_EQ(several.m_scales, types);
}

namespace
{
// Builds no table in SetUp, so the test decides when creation reads the settings. TearDown clears
// the static table and groups, which would otherwise carry over into later tests in the same
// process.
class ScaleUserGroupSettings : public vantelo::testing::SettingsFixture
{
protected:
    void TearDown() override
    {
        Scale::deleteScales();
        Scale::m_userGroups = {};
        SettingsFixture::TearDown();
    }
};
} // namespace

TEST_F(ScaleUserGroupSettings, GroupsAreStoredInTheirOptionsAndReadBackAtCreation)
{
    Scale::m_userGroups = {};
    Scale::m_userGroups[0].set(2).set(3).set(14);
    Scale::m_userGroups[2].set(36);
    // Clears the flag first, so that finding it set afterwards can only come from the save.
    manager().setModified(false);

    EXPECT_TRUE(Scale::saveUserGroups());
    // Group index 0 is stored in option 1, index 2 in option 3. A group with no ids is stored as
    // an empty string.
    EXPECT_EQ(vantelo::Settings::getString(vantelo::Settings::Id::scales_user_1), "2,3,14");
    EXPECT_EQ(vantelo::Settings::getString(vantelo::Settings::Id::scales_user_2), "");
    EXPECT_EQ(vantelo::Settings::getString(vantelo::Settings::Id::scales_user_3), "36");
    EXPECT_TRUE(manager().isModified());

    manager().setModified(false);
    EXPECT_FALSE(Scale::saveUserGroups()); // nothing changed: the settings stay unmodified
    EXPECT_FALSE(manager().isModified());

    auto const saved = Scale::m_userGroups;
    reload();
    // Emptied before creation, so the groups compared below can only have come from the stored
    // options.
    Scale::m_userGroups = {};
    Scale::createScales();
    EXPECT_EQ(Scale::m_userGroups, saved);
}
