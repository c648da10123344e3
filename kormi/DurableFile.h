#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kormi
{
/*  Durable replacement of a file through a temporary file beside it. A rename alone
    can reach the disk before the data it names, so a power cut just after a save
    could leave an empty file where the old one was: the temporary file's data is
    flushed to the disk (fsync) first, then it replaces the target, then the folder
    entry is flushed. Every save that replaces a file goes through here. Not on the
    audio thread.
*/

/** Flushes a file's data (or a folder's entries) to the disk; false when it cannot. */
bool syncToDisk(juce::File const& file);

/*  Flushes temp's file to the disk and moves it over its target. False, with the
    target untouched, when either step fails (the caller reports it).
*/
bool replaceTargetDurably(juce::TemporaryFile& temp);

/** Test seam: called with every file syncToDisk() flushes, before it does; empty by default. */
void setSyncObserver(std::function<void(juce::File const&)> observer);
} // namespace kormi
