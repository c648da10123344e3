/*
 * Key texts are loaded from a file and served by index from a cached table that is replaced, not
 * altered, so a shared pointer already handed out stays valid after reload().
 */
#include "kormi/crypto/KeyFile.h"

#include "kormi/Strings.h"

namespace kormi::crypto
{
juce::StringArray readKeyFile(juce::File const& file)
{
    juce::StringArray keys;
    if (!file.existsAsFile())
        return keys;
    keys.addLines(kormi::loadText(file));
    while (!keys.isEmpty() && keys.strings.getLast().isEmpty())
        keys.remove(keys.size() - 1); // the final line break adds no entry
    return keys;
}

std::shared_ptr<juce::StringArray const> CachedKeyFile::table(juce::File const& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_table != nullptr && m_file == file)
        return m_table;
    m_table = std::make_shared<juce::StringArray const>(readKeyFile(file));
    m_file = file;
    // An empty table is cached too, so the report is not repeated on each use. It runs under
    // m_lock and must not call back into this object.
    if (m_table->isEmpty() && m_onEmpty != nullptr)
        m_onEmpty(file);
    return m_table;
}

juce::String CachedKeyFile::entry(juce::File const& file, int index)
{
    auto const keys = table(file);
    if (index < 0 || keys->isEmpty())
        return {};
    // With 32 entries, index 35 gives entry 3.
    return (*keys)[index % keys->size()];
}

int CachedKeyFile::size(juce::File const& file)
{
    return table(file)->size();
}

void CachedKeyFile::reload()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_table.reset();
}
} // namespace kormi::crypto
