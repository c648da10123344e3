#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ombrix
{
/*  A layer's exclusive groups: notes that cut each other off, as an open and a closed
    hi-hat do. A note belongs to at most one group; groupOfNote gives each note's group
    (null when none). Groups are added on the message thread under the instrument's
    edit lock; the layer reads groupOfNote on the audio thread.
*/
class ExclusiveGroups
{
public:
    struct Group
    {
        juce::String name;
        std::vector<int> notes;
    };

    ExclusiveGroups() : groupOfNote(128, nullptr) {}

    /** Forgets the note table, then deletes the groups from the last to the first. */
    ~ExclusiveGroups()
    {
        groupOfNote.clear();
        groups.clear(true);
    }

    /** The group of note, or null (also for notes outside 0..127). */
    Group* groupOf(int note) const noexcept
    {
        return note >= 0 && note < static_cast<int>(groupOfNote.size()) ? groupOfNote[static_cast<size_t>(note)]
                                                                        : nullptr;
    }

    juce::OwnedArray<Group> groups;
    std::vector<Group*> groupOfNote;

    JUCE_DECLARE_NON_COPYABLE(ExclusiveGroups)
};
} // namespace ombrix
