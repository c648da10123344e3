#include "ombrix/AESStreamHandlers.h"

#include "kormi/crypto/KeyFile.h"
#include "ombrix/Settings.h"

#include "ombrix/Log.h"

#include <memory>
#include <mutex>

namespace ombrix
{
namespace
{
std::mutex gLock;
std::shared_ptr<juce::StringArray const> gTable;
juce::File gTableFile;

std::shared_ptr<juce::StringArray const> table()
{
    auto const keyFile = KeyTable::file();
    std::lock_guard<std::mutex> lock(gLock);
    if (gTable != nullptr && gTableFile == keyFile)
        return gTable;
    gTable = std::make_shared<juce::StringArray const>(kormi::crypto::readKeyFile(keyFile));
    gTableFile = keyFile;
    if (gTable->isEmpty())
        log().warn("Key file {0} is missing or empty: protected samples cannot be read",
                     keyFile.getFullPathName().toStdString());
    return gTable;
}
} // namespace

juce::File KeyTable::file()
{
    return Settings::getOptions().getDefaultFile().getParentDirectory().getChildFile("content.keys");
}

juce::String KeyTable::entry(int index)
{
    auto const keys = table();
    if (index < 0 || keys->isEmpty())
        return {};
    return (*keys)[index % keys->size()];
}

void KeyTable::reload()
{
    std::lock_guard<std::mutex> lock(gLock);
    gTable.reset();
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

AESGenericStreamHandler::AESGenericStreamHandler(juce::String const& keyText)
    : AESGenericStreamHandler()
{
    m_keyText = keyText;
    m_hintKey1 = -1;
}

juce::String AESGenericStreamHandler::AESKey1() const
{
    return hintKey1() < 0 && m_keyText.isNotEmpty() ? m_keyText : AESDeffaultStreamHandler::AESKey1();
}

juce::String AESGenericStreamHandler::AESKey2() const
{
    return hintKey1() < 0 && m_keyText.isNotEmpty() ? m_keyText : AESDeffaultStreamHandler::AESKey2();
}
} // namespace ombrix
