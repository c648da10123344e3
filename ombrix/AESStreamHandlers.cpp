/*
 * Turns a handler's two hints into its two key texts, taken from one key file cached for the whole
 * process, or from the text the handler was given. The file's path is worked out again on each
 * lookup.
 */
#include "ombrix/AESStreamHandlers.h"

#include "kormi/crypto/KeyFile.h"
#include "ombrix/Settings.h"

#include "ombrix/Log.h"

namespace ombrix
{
namespace
{
kormi::crypto::CachedKeyFile gKeys([](juce::File const& keyFile) {
    log().warn("Key file {0} is missing or empty: protected samples cannot be read",
               keyFile.getFullPathName().toStdString());
});
} // namespace

juce::File KeyTable::file()
{
    return Settings::getOptions().getDefaultFile().getParentDirectory().getChildFile("content.keys");
}

juce::String KeyTable::entry(int index)
{
    return gKeys.entry(file(), index);
}

void KeyTable::reload()
{
    gKeys.reload();
}

//==============================================================================
juce::String AESDeffaultStreamHandler::AESKey1() const
{
    return KeyTable::entry(hintKey1() >= 0 ? hintKey1() : 0);
}

juce::String AESDeffaultStreamHandler::AESKey2() const
{
    return KeyTable::entry(hintKey2() >= 0 ? hintKey2() : 1);
}

//==============================================================================
AESGenericStreamHandler::AESGenericStreamHandler()
{
    juce::Random random;
    random.setSeedRandomly();
    m_hintKey1 = random.nextInt(KeyTable::kHintEntries);
    m_hintKey2 = random.nextInt(KeyTable::kHintEntries);
}

AESGenericStreamHandler::AESGenericStreamHandler(juce::String const& keyText) : AESGenericStreamHandler()
{
    m_keyText = keyText;
    // Marking hint 1 alone is enough, because AESKey2() tests it too; hint 2 keeps its random
    // value.
    m_hintKey1 = -1;
}

juce::String AESGenericStreamHandler::AESKey1() const
{
    // Once hint 1 is 0 or more the table is used, even if a key text was given. With -1 and no
    // text, key 1 is entry 0.
    return hintKey1() < 0 && m_keyText.isNotEmpty() ? m_keyText : AESDeffaultStreamHandler::AESKey1();
}

juce::String AESGenericStreamHandler::AESKey2() const
{
    return hintKey1() < 0 && m_keyText.isNotEmpty() ? m_keyText : AESDeffaultStreamHandler::AESKey2();
}
} // namespace ombrix
