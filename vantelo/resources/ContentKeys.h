#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/*  The content-key table: the key texts from which protected resources are read and
    written. The texts are never part of the program: they are read from the key file,
    whose path is the free setting "lib::content_keys_file" (default "content.keys" in
    the application-support folder). The file holds one key text per line (UTF-8; a
    trailing CR is dropped, empty lines are kept as empty entries so indices stay fixed).

    Layout of the table: entries 0..31 are picked by the key hints of a protected file
    (AESDeffaultStreamHandler); entry kKindBase + kind is the text of a resource kind
    (Resource::AESHandler). Indices wrap around the table's size.

    Loaded on first use and again when the setting names another file; thread-safe.
    Key texts are never logged.
*/
class ContentKeys
{
public:
    static constexpr int kHintEntries = 32;
    static constexpr int kKindBase = 32;

    /** Entry index (wrapping); "" when the table is empty. A negative index gives "". */
    static juce::String entry(int index);

    static int size();

    /** The key file the table is read from. */
    static juce::File file();

    /** Forgets the loaded table; the next use reads the key file again (after the file
        itself was replaced). */
    static void reload();
};
} // namespace vantelo
