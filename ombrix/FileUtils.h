#pragma once

#include <juce_core/juce_core.h>

namespace ombrix
{
/*  Stateless helpers on file names.

    makeUnique gives every file an import creates a name no earlier import can have
    taken, by inserting a unique tag (a dot and the 32 hex digits of a new UUID)
    between the name and its extension. displayName and displayRelativePath show such
    names as the user knows them: without the tag and without the leading number in
    parentheses that legacy program names carry.
*/
struct FileUtils
{
    enum DisplayFlags : unsigned int
    {
        stripUniqueTag = 1, // a trailing "." and 32 characters go
        stripNumberPrefix = 2, // a leading "(...)" and the white space after it go
    };

    /** The sibling of file named name + unique tag + extension. The disk is not consulted. */
    static juce::File makeUnique(juce::File const& file);

    /** The display form of one name; pass names without their extension. */
    static juce::String displayName(juce::String const& name, unsigned int flags);

    /** Each "/"-separated component through displayName; empty components are skipped.
        Empty for a path without components, otherwise always starting with "/". */
    static juce::String displayRelativePath(juce::String const& path, unsigned int flags);
};
} // namespace ombrix
