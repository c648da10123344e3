#pragma once

namespace vantelo
{
class IProgress;

/*  One-time conversion of the older single banks file "memory_banks.json" of the
    application-support folder into one file per bank, "Bank <index + 1>.json" in the
    banks folder (option 4). A bank file that already exists keeps its other slots.
    The empty marker file "memory_banks_v4_converted" beside the old file records that
    it was done; with the marker present nothing is read or reported. A file that does
    not parse logs "Failed to read memory banks {0}: {1}" and leaves no marker, so the
    next start tries again. The old file is left as it is.

    Start-up calls it once, before the banks registry exists; progress may be null.
*/
void convertMemoryBanks(IProgress* progress);
} // namespace vantelo
