#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  Whether a file name is that of a writer's temporary file: the copy a save writes
    beside its target before moving it into place. juce::TemporaryFile (every save of
    ours goes through it, juce::File::replaceWithText and replaceWithData included)
    names it "<name>_temp<hex><extension>" after the target, with a leading "." when
    hidden and, should that name be taken, more digits after the hex. A write cut
    short (the process killed, the power gone) leaves one behind: the browsers and the
    remote API never list it, and the start removes it. A name typed for a resource
    must not be one (a file so named would never be shown).

    Header-only: the remote API's listing, which links no library of ours, asks it too.
*/
inline bool isWriterTemporaryName(juce::String const& fileName)
{
    auto name = fileName.startsWithChar('.') ? fileName.substring(1) : fileName;
    if (auto const dot = name.lastIndexOfChar('.'); dot > 0)
        name = name.substring(0, dot);
    auto const marker = name.lastIndexOf("_temp");
    if (marker < 0)
        return false;
    auto const tail = name.substring(marker + 5);
    // 32 random bits in hex, and a few digits more at most.
    return tail.isNotEmpty() && tail.length() <= 12 && tail.containsOnly("0123456789abcdef");
}
} // namespace kormi
