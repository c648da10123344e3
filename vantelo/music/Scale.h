#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

namespace vantelo
{
/*  A chord type: a name and its interval list (semitones above the root, ascending,
    starting at 0), with a fixed id and a group.

    The table of all chord types, m_pScales, is built once by createScales() at start-up
    on the message thread and freed by deleteScales() at shutdown; between the two it is
    read-only and may be read from any thread. Chords hold pointers to its entries.

    Ids are fixed (they are stored in chord-transposition rules as bit numbers) and
    below IDS_COUNT_S; id 2 is the major chord written without a suffix, id 3 "maj" is
    the same triad under another name.

    Equality and HashScale look at the interval list only, so a Scale built from a set
    of held keys finds the table entry with the same intervals.
*/
class Scale
{
public:
    enum Group : int
    {
        Intervals = 0, // "1+8", "1+5": not chords
        Major = 1,
        Minor = 2,
        Seventh = 3
    };

    // Slots of m_variants: 0 is the scale itself, INCOMPLETE_VARIANT the shorter form
    // (a note left out) that the chord seeker also accepts. The other slots are empty.
    static constexpr int VARIANTS_COUNT_S = 9;
    static constexpr int INCOMPLETE_VARIANT_S = 6;
    static constexpr int IDS_COUNT_S = 38;

    using Ids = std::bitset<IDS_COUNT_S>;
    using Table = std::map<juce::String, Scale*>;

    /** A pattern only (no id, no name): for looking up the table by intervals. */
    explicit Scale(std::vector<int> intervals);
    Scale(int id, int group, juce::String name, std::vector<int> intervals);
    ~Scale();

    /** Copies the type with its own copy of the incomplete variant (a lookup key). */
    Scale(Scale const& other);
    Scale& operator=(Scale const& other);

    bool operator==(Scale const& other) const noexcept { return m_intervals == other.m_intervals; }

    /** Number of notes of the chord type (2 to 5 in the table). */
    size_t size() const noexcept { return m_intervals.size(); }

    /** The incomplete variant, or null. Owned by this scale. */
    Scale const* incomplete() const noexcept { return m_variants[INCOMPLETE_VARIANT_S]; }

    /*  Builds m_pScales with the 37 chord types and loads the user groups from the
        settings. Does nothing when the table exists.
    */
    static void createScales();

    /** Deletes every chord type, then the table, and clears m_pScales. */
    static void deleteScales();

    /** The entry of that exact name (case-sensitive), or null (also without a table). */
    static Scale const* find(juce::String const& name);

    /** The entry with that id, or null. */
    static Scale const* byId(int id);

    /*  Stores the user groups into options 92 to 94 ("lib::scales_user_1" to
        "lib::scales_user_3") as the ids in ascending order separated by ",", writing
        only the options whose text changes. Returns whether any changed (the caller
        then saves the settings). Does nothing without a settings manager.
        Message thread.
    */
    static bool saveUserGroups();

    /** The user groups as option text ("2,14,25") and back; unknown ids are skipped. */
    static juce::String userGroupToString(Ids const& ids);
    static Ids userGroupFromString(juce::String const& text);

    int m_id = -1;
    int m_group = Intervals;
    juce::String m_name;
    std::vector<int> m_intervals;
    std::array<Scale*, VARIANTS_COUNT_S> m_variants {};

    /** The chord-type table by name, iterated in name order; null outside start-up..shutdown. */
    static inline Table* m_pScales = nullptr;

    /** Three user-defined sets of chord-type ids (user groups 1 to 3). Message thread. */
    static inline std::array<Ids, 3> m_userGroups {};

private:
    // Reads the user groups from options 92 to 94; empty groups when unset.
    // Settings reads need no manager.
    static void loadUserGroups();

    std::unique_ptr<Scale> m_incomplete;
};

struct HashScale
{
    size_t operator()(Scale const& scale) const noexcept;
};
} // namespace vantelo
