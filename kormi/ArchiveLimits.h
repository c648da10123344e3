#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  Bounds on what unpacking an archive from outside may write: a few hundred
    kilobytes of deflated zeros inflate to any size, and an entry's stated size is only
    what the archive says. One set serves every unpacker (the styles' download archive,
    the sampler's packages).
*/
struct ArchiveLimits
{
    /** The most bytes one entry may unpack to. */
    juce::int64 entryBytes = juce::int64(1) << 30;
    /** The most bytes all entries together may unpack to. */
    juce::int64 totalBytes = juce::int64(16) << 30;
    /** The most entries an archive may hold. */
    int entries = 100000;

    /** Fails, naming the limit, when zip holds more entries than allowed or its entries
        state more bytes together than allowed; reads the directory only (an entry's own
        size is checked as it unpacks). archiveName goes into the message. */
    juce::Result check(juce::ZipFile& zip, juce::String const& archiveName) const;

    /** The message of an entry refused for its size. */
    static juce::String tooLarge(juce::String const& entryName, juce::int64 limit);
};

/** Unpacks entry index of zip into file: written to a temporary file beside it and moved
    into place once complete. The copy stops one byte past the smaller of
    limits.entryBytes and totalLeft, whatever size the entry states, and fails there; on
    that or any read or write failure nothing of the entry stays and the result names
    the cause. totalLeft loses the bytes written. file's folder must exist. */
juce::Result unpackEntry(juce::ZipFile& zip, int index, juce::File const& file, ArchiveLimits const& limits,
                         juce::int64& totalLeft);
} // namespace kormi
