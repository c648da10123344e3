/*
 * Limits what a zip archive may unpack to, in two stages. check() judges the directory alone, by
 * entry count and stated sizes, before anything is written. unpackEntry() then counts the bytes
 * that really come out, because stated sizes may be untrue. The caller carries totalLeft from one
 * entry to the next, which is what turns the per-entry copies into a bound on the whole archive.
 */
#include "kormi/ArchiveLimits.h"

#include "kormi/Strings.h"

#include <algorithm>
#include <memory>

namespace kormi
{
juce::String ArchiveLimits::tooLarge(juce::String const& entryName, juce::int64 limit)
{
    return entryName + " is larger than the limit of " + juce::String(limit) + " bytes";
}

juce::Result ArchiveLimits::check(juce::ZipFile& zip, juce::String const& archiveName) const
{
    auto const count = zip.getNumEntries();
    if (count > entries)
        return juce::Result::fail(archiveName + " holds " + juce::String(count) + " entries, more than the limit of "
                                  + juce::String(entries));
    juce::int64 total = 0; // at most entries of 4 GiB each: no overflow
    // A negative stated size counts as zero, so it cannot offset the sizes of other entries.
    for (int i = 0; i < count; ++i)
        if (auto const* entry = zip.getEntry(i); entry != nullptr)
            total += std::max<juce::int64>(0, entry->uncompressedSize);
    if (total > totalBytes)
        return juce::Result::fail(archiveName + " unpacks to " + juce::String(total) + " bytes, more than the limit of "
                                  + juce::String(totalBytes));
    return juce::Result::ok();
}

juce::Result unpackEntry(juce::ZipFile& zip, int index, juce::File const& file, ArchiveLimits const& limits,
                         juce::int64& totalLeft)
{
    auto const* entry = zip.getEntry(index);
    if (entry == nullptr)
        return juce::Result::fail("no entry " + juce::String(index));
    auto const name = wellFormed(entry->filename);
    // With entryBytes 1000 and totalLeft 300 the limit is 300. A spent or negative budget gives 0,
    // which still lets empty entries through.
    auto const limit = std::max<juce::int64>(0, std::min(limits.entryBytes, totalLeft));
    // Names the bound that applied: a limit below entryBytes means the archive's remaining budget
    // was the smaller one.
    auto const refusal = [&] {
        return limit < limits.entryBytes ? name + " unpacks past the limit of " + juce::String(limits.totalBytes)
                                               + " bytes for the whole archive"
                                         : ArchiveLimits::tooLarge(name, limits.entryBytes);
    };
    // Turns away an entry that admits its size before any file is created; one that understates it
    // is caught by the copy.
    if (entry->uncompressedSize > limit)
        return juce::Result::fail(refusal());
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (in == nullptr)
        return juce::Result::fail("cannot read " + name);
    // Lives outside the inner block so that its destructor removes the temporary file on every
    // early return, after the stream has closed. The block also closes the stream before the move,
    // as an open file cannot be replaced on some platforms.
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile(), 16384);
        if (!out.openedOk())
            return juce::Result::fail("cannot write " + file.getFullPathName() + ": "
                                      + out.getStatus().getErrorMessage());
        // The one extra byte tells a full entry from an oversized one: with a limit of 300,
        // copying 300 passes and 301 is refused.
        auto const copied = out.writeFromInputStream(*in, limit + 1);
        // Pushes buffered bytes out first, so that a late write error shows in the status tested
        // below.
        out.flush();
        if (copied > limit)
            return juce::Result::fail(refusal());
        if (copied < 0 || out.getStatus().failed())
            return juce::Result::fail("cannot write " + file.getFullPathName() + ": "
                                      + out.getStatus().getErrorMessage());
        // Charged once the copy has succeeded, so refused entries cost nothing, but a failed move
        // below does not give the bytes back.
        totalLeft -= copied;
    }
    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}
} // namespace kormi
