#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace kormi::crypto
{
/*  Reads a key file: one key text per line (UTF-8; a trailing CR is dropped). Empty
    lines inside the file are kept as empty entries so the indices of later lines stay
    fixed; the line breaks at the end add no entries. A missing or unreadable file
    gives an empty table. Key texts are secrets: callers never log them.
*/
juce::StringArray readKeyFile(juce::File const& file);
} // namespace kormi::crypto

namespace kormi::crypto
{
/*  A key file read once and kept until the file it names changes or `reload` is
    called. Safe from any thread (a short lock; the file is read under it the first
    time only, never on the audio thread). `onEmpty` is told once per read that gives
    an empty table, so each product can word its own warning; it never sees a key.
*/
class CachedKeyFile
{
public:
    using EmptyReporter = void (*)(juce::File const& file);

    explicit CachedKeyFile(EmptyReporter onEmpty) noexcept : m_onEmpty(onEmpty) {}

    /** Entry `index` of `file` (wrapping around the table); "" for a negative index or an empty table. */
    juce::String entry(juce::File const& file, int index);

    /** The number of entries of `file`. */
    int size(juce::File const& file);

    /** Forgets the loaded table; the next use reads the key file again. */
    void reload();

private:
    std::shared_ptr<juce::StringArray const> table(juce::File const& file);

    EmptyReporter m_onEmpty;
    std::mutex m_lock;
    std::shared_ptr<juce::StringArray const> m_table;
    juce::File m_file;
};
} // namespace kormi::crypto
