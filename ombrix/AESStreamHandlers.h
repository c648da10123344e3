#pragma once

#include "kormi/crypto/AESStreamHandler.h"

#include <juce_core/juce_core.h>

namespace ombrix
{
/*  The sampler's key table: the key texts that protected sample entries are read and
    written with. The texts are never part of the program: they are read at run time
    from "content.keys" in the working folder (the folder of the settings file), one
    text per line, as the application's own content keys. Entries 0..31 are picked by
    the hints stored with a protected entry. Loaded on first use and again when the
    file's path changes; thread-safe. Key texts are never logged. This is
    obfuscation: it hides sample data from casual reading, it does not protect it.
*/
struct KeyTable
{
    static constexpr int kHintEntries = 32;

    /** Entry index (wrapping around the table); "" for a negative index or an empty table. */
    static juce::String entry(int index);

    /** The key file the table is read from. */
    static juce::File file();

    /** Forgets the loaded table; the next use reads the key file again. */
    static void reload();
};

/*  Key texts from the key table: key 1 is the entry of hint 1 and key 2 the entry of
    hint 2 (entries 0 and 1 while a hint is negative). A reading stream sets the hints
    from the entry's header before it asks for the texts. One handler per stream.
*/
class AESDeffaultStreamHandler : public kormi::crypto::AESStreamHandler
{
public:
    AESDeffaultStreamHandler() = default;

    juce::String AESKey1() const override;
    juce::String AESKey2() const override;
};

/*  The handler every container entry is written and read with. Without a key text
    its two hints are random numbers from 0 to 31; with a key text it keeps the text
    and its first hint is -1, and while hint 1 is -1 both key texts come from that
    text, so only a handler given the same text reads the entry back.
*/
class AESGenericStreamHandler : public AESDeffaultStreamHandler
{
public:
    AESGenericStreamHandler();
    explicit AESGenericStreamHandler(juce::String const& keyText);

    juce::String AESKey1() const override;
    juce::String AESKey2() const override;

private:
    juce::String m_keyText;
};
} // namespace ombrix
