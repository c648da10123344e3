#pragma once

#include "kormi/Highlander.h"
#include "kormi/crypto/AESStreamHandler.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vantelo
{
/*  The script engine for maintenance work on the user's library. A line typed into the
    log console runs here: a line ending in ".js" names a script file, anything else is
    script. All commands run in the one engine, so what a script defines stays defined
    for the commands that follow.

    Scripts reach the application through four native objects:
        Studio.resaveStylesInDirectory(folder)
        Studio.applyMidiRangeToPresetsInDirectory(folder)
        Logger.info(text), Logger.warn(text), Logger.err(text)
        Preferences.set(key, value)
        Protector.encrypt(path [, typeName, keyText])
    Every method returns undefined and reports failures in the log only.

    One instance, owned by the engine singleton; message thread only.
*/
class js : public Highlander<js>
{
public:
    class Lib;
    class Log;
    class Settings;
    class Crypto;

    static constexpr char const* LIB_NAME = "Studio";
    static constexpr char const* LOG_NAME = "Logger";
    static constexpr char const* SETTINGS_NAME = "Preferences";
    static constexpr char const* CRYPTO_NAME = "Protector";

    /** Makes the engine and registers the four objects. */
    js();
    ~js() override;

    /*  Runs a console command: a text ending in ".js" (case-sensitive) is the path of a
        script file ("~" is the home folder, a relative path is taken from the current
        folder); false when nothing exists there. Any other text runs as script. A
        failed run logs the engine's message at critical level. True otherwise.
    */
    bool execute(juce::String const& command);

    juce::JavascriptEngine m_engine;

private:
    void run(juce::String const& code);
};

/** Maintenance of the library's folders. */
class js::Lib : public juce::DynamicObject
{
public:
    Lib();
    ~Lib() override = default;

    static juce::var resaveStylesInDirectory(juce::var::NativeFunctionArgs const& args);
    static juce::var applyMidiRangeToPresetsInDirectory(juce::var::NativeFunctionArgs const& args);
};

/** The application log: info at info level, warn at error level, err at critical level. */
class js::Log : public juce::DynamicObject
{
public:
    Log();
    ~Log() override = default;

    static juce::var info(juce::var::NativeFunctionArgs const& args);
    static juce::var warn(juce::var::NativeFunctionArgs const& args);
    static juce::var err(juce::var::NativeFunctionArgs const& args);
};

/** One option of the settings table, set and saved at once. */
class js::Settings : public juce::DynamicObject
{
public:
    Settings();
    ~Settings() override = default;

    static juce::var set(juce::var::NativeFunctionArgs const& args);
};

/** Conversion of plain files into protected resources, in place. */
class js::Crypto : public juce::DynamicObject
{
public:
    Crypto();
    ~Crypto() override = default;

    static juce::var encrypt(juce::var::NativeFunctionArgs const& args);
};

/*  The key handler of the three-argument encrypt: key 1 is the key text given by the
    script (the default handler's key 1 when it is empty), key 2 the resource kind's
    own. Both hints are -1, so the header names the handler's own texts.
*/
class AESCryptoHandler : public Resource::AESHandler
{
public:
    AESCryptoHandler(Resource::Type type, juce::String key);
    ~AESCryptoHandler() override = default;

    juce::String AESKey1() const override;

    Resource::Type const m_type;
    juce::String const m_key;
};

/*  Converts one plain file into a protected one, in place: the content goes through
    the writing handler into a temporary file beside it, which then replaces the file.
    The reading handler serves the stream that reads the file; each stream owns its
    own. False, with a critical record, when the file cannot be opened or is protected
    already; the file is then untouched. Null handlers give false without a record.
*/
bool encrypt(juce::File const& file, std::unique_ptr<kormi::crypto::AESStreamHandler> readHandler,
             std::unique_ptr<kormi::crypto::AESStreamHandler> writeHandler);
} // namespace vantelo
